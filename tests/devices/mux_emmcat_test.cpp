// The EMM descriptors of the output CAT after an EMM PID edit and the TS ID
// of the output SDT, through the OK routines of both multiplexer pages.

#include "devices/mux/emmcat.h"
#include "devices/mux/newmuxtables.h"
#include "devices/mux/oldmuxprogrampage.h"
#include "devices/mux/programpage.h"

#include "support/oldmuxfixtures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace mux;

namespace {

// Builds an MPEG CA descriptor: tag 9, four payload bytes, a CA system ID of 0x0B00, then three
// set reserved bits above the 13-bit PID. The shift binds tighter than the OR, so PID 8000
// (0x1F40) becomes the bytes 0xFF, 0x40.
psi::TDescriptorSlot CADescriptor(uint16_t pid)
{
    return {9, 4, {0x0B, 0x00, uint8_t(0xE0 | pid >> 8), uint8_t(pid)}};
}

// Returns a CAT of a single section whose descriptors stand in the order of the PIDs given. The
// tests compare whole vectors, so that order matters.
psi::CATArray CatWith(std::initializer_list<uint16_t> pids)
{
    psi::TCATSection cat;
    psi::InitCATSectionRecord(cat);
    for (uint16_t pid : pids)
        EXPECT_TRUE(psi::AddCATDescriptor(CADescriptor(pid), cat, pid));
    return {cat};
}

// Reads only the first section, so the CAT must not be empty, and dereferences the PID field
// unchecked, so its descriptors must all be CA descriptors. The mask drops the three reserved bits
// that CADescriptor sets.
std::vector<uint16_t> CaPids(const psi::CATArray &cats)
{
    std::vector<uint16_t> pids;
    for (const auto &d : cats.front().descriptors)
        pids.push_back(*psi::caPidField(d) & 0x1FFF);
    return pids;
}

// EMM entries 8000 and 8001 from input 0 (input EMM PIDs 0x20, 0x21) and
// 8050 from input 1 (0x30), their descriptors in the output CAT.
const std::vector<OutputEmmEntry> Entries{{0, 0, 0x20, 0, 8000}, {0, 0, 0x21, 0, 8001}, {1, 0, 0x30, 0, 8050}};

struct EmmEditCase {
    int entry;
    const char *output;
    std::vector<uint16_t> cat;
};
// The new PID is expected at the position of the edited entry: entry 2 moves 8050 to 7000 in the
// last place, entry 0 moves 8000 to 7000 in the first. The last case types the PID entry 1 already
// has, and must neither lose nor double its descriptor.
const std::vector<EmmEditCase> EmmEdits{
    {2, "7000", {8000, 8001, 7000}},
    {0, "7000", {7000, 8001, 8050}},
    {1, "8001", {8000, 8001, 8050}},
};

template <typename Tables>
void FillInputCats(Tables &t)
{
    t.inputPsi[0].cat = CatWith({0x20, 0x21});
    t.inputPsi[1].cat = CatWith({0x30});
}

} // namespace

TEST(EmmCat, OldMultiplexerKeepsOneDescriptorPerEntry)
{
    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard{&sink};
    for (const EmmEditCase &c : EmmEdits) {
        // Fresh tables for each case, so that one edit does not feed the next.
        auto t = std::make_unique<OldMuxTables>();
        t->reset();
        FillInputCats(*t);
        for (int e = 0; e < int(Entries.size()); ++e)
            t->output.setEmm(e, Entries[std::size_t(e)]);
        t->output.setEmmCount(int(Entries.size()));
        t->outputPsi.cat = CatWith({8000, 8001, 8050});
        MuxProgramPage page;
        page.emmIndex = c.entry;
        ASSERT_TRUE(ApplyEmmPage(*t, page, QStringLiteral("32"), QString::fromLatin1(c.output))) << c.entry;
        EXPECT_EQ(CaPids(t->outputPsi.cat), c.cat) << c.entry;
    }
}

TEST(EmmCat, NewMultiplexerKeepsOneDescriptorPerEntry)
{
    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard{&sink};
    for (const EmmEditCase &c : EmmEdits) {
        auto t = std::make_unique<NewMuxTables>();
        t->reset();
        FillInputCats(*t);
        OutputTSTable &out = t->outputs[0];
        for (int e = 0; e < int(Entries.size()); ++e)
            ASSERT_TRUE(out.setEmm(e, Entries[std::size_t(e)]));
        out.setEmmCount(int(Entries.size()));
        t->outputPsi[0].cat = CatWith({8000, 8001, 8050});
        ASSERT_TRUE(CommitEmmEdit(QString::fromLatin1(c.output), QStringLiteral("32"), *t, 0, c.entry)) << c.entry;
        EXPECT_EQ(CaPids(t->outputPsi[0].cat), c.cat) << c.entry;
    }
}

TEST(EmmCat, DescriptorsOfOtherPidsStay)
{
    psi::CATArray in = CatWith({0x20});
    OutputTSTable out;
    out.setEmm(0, {0, 0, 0x20, 0, 7000});
    out.setEmmCount(1);
    psi::CATArray cat = CatWith({0x500, 8000});
    // The PIDs the EMM entries had before the edit; the output table already holds 7000. Since
    // 0x500 is not among them it must survive, while 8000 gives way to 7000.
    const std::array<uint16_t, 1> previous{8000};
    ASSERT_TRUE(RebuildEmmCATDescriptors(previous, out.view(), [&in](uint8_t) { return &in.front(); }, cat));
    EXPECT_EQ(CaPids(cat), (std::vector<uint16_t>{0x500, 7000}));
    // Five bytes between the length field and the descriptors plus four of CRC make 9; each
    // descriptor takes 2 header and 4 payload bytes, so the length is 21.
    EXPECT_EQ(cat.front().header.sectionLength(), 9 + 2 * 6);
}

TEST(EmmCat, DescriptorsNeedNoInputCatOfTheirPort)
{
    // Only the edited entry's input CAT is loaded: the other entry's
    // descriptor comes from the output CAT itself.
    psi::CATArray in = CatWith({0x20});
    OutputTSTable out;
    out.setEmm(0, {0, 0, 0x20, 0, 7000});
    out.setEmm(1, {1, 0, 0x30, 0, 8050});
    out.setEmmCount(2);
    psi::CATArray cat = CatWith({8000, 8050});
    const std::array<uint16_t, 2> previous{8000, 8050};
    const InputCatOf onlyPortZero = [&in](uint8_t port) { return port == 0 ? &in.front() : nullptr; };
    ASSERT_TRUE(RebuildEmmCATDescriptors(previous, out.view(), onlyPortZero, cat));
    EXPECT_EQ(CaPids(cat), (std::vector<uint16_t>{7000, 8050}));
}

TEST(EmmCat, TsIdGoesToEverySdtActualSection)
{
    psi::SDTArray sdt(2);
    for (auto &pair : sdt) {
        psi::TSDTSection actual, other;
        // Table ID 0x42 is the SDT of the actual stream, 0x46 that of another one. Only the first
        // may take the new ID.
        actual.header.bytes = {0x42, 0xF0, 0, 0x00, 0x01, 0xC1, 0, 1};
        other.header.bytes = {0x46, 0xF0, 0, 0x00, 0x02, 0xC1, 0, 1};
        pair.push_back(actual);
        pair.push_back(other);
    }
    SetSDTTransportStreamId(sdt, 1000);
    for (const auto &pair : sdt) {
        // 1000 is 0x03E8, stored high byte first in bytes 3 and 4 of the section header. The 0x46
        // section keeps its own ID, 2.
        EXPECT_EQ(pair[0].header.bytes[3], 0x03);
        EXPECT_EQ(pair[0].header.bytes[4], 0xE8);
        EXPECT_EQ(pair[1].header.bytes[3], 0x00);
        EXPECT_EQ(pair[1].header.bytes[4], 0x02);
    }
}
