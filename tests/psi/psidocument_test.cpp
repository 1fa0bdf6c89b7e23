/*
 * Tests that a PSI document survives being written to a block of section bytes and read back, and
 * that deleting from it or editing its PAT leaves lengths, section numbers and PIDs consistent.
 * Most tests start from a fixture document, run an operation, and compare the result with a second
 * document changed by hand or with bytes put together by expectedBlock(). Refusal tests check that
 * the document or output buffer is as it was, and several also that MessageLog holds the expected
 * message. Parsing stores the CRC of an SDT, which the fixtures leave zero, so comparing a parsed
 * document with a fixture that has SDTs goes through withoutSdtCrcs().
 */
#include "psi/crc32.h"
#include "psi/psidocument.h"
#include "psi/psidocumentadd.h"
#include "psi/psidocumentdisplay.h"
#include "psi/psidocumenttexts.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "support/psidocfixtures.h"
#include "support/messagelog.h"
#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <set>
#include <vector>

using namespace psi;
using namespace psitest;

namespace {

// Packs a node state from the top down: kind from bit 28, entry from bit 20, owner from bit 12 and
// position from bit 8, with the low byte left zero. state(12, 1, 2, 0) is 0xC0102000 and names
// stream 1 of PMT 2. Nothing is masked, so a position of 16 would run into the owner bits; keep it
// below 16 here.
uint32_t state(unsigned kind, unsigned entry, unsigned owner, unsigned position)
{
    return kind << 28 | entry << 20 | owner << 12 | position << 8;
}

// The same sections in the block order, built record by record.
QByteArray expectedBlock(const TPSIDocument &doc)
{
    QByteArray out;
    auto add = [&](const auto &s) {
        // A section_length of 0 marks a record that holds no section, so it adds no bytes to the
        // block.
        if (s.header.sectionLength() > 0) {
            EXPECT_TRUE(AppendSection(s, out));
        }
    };
    auto addSet = [&](const TPSISectionSet &set) {
        add(set.nit);
        add(set.bat);
        add(set.sdt);
    };
    // Set 0 comes first, then the CAT, PAT and PMTs, and sets 1 and 2 follow. This order has to
    // stay the same as in BuildPSIDocumentSections(), or the byte comparisons fail.
    addSet(doc.sets[0]);
    add(doc.cat);
    add(doc.pat);
    for (const auto &p : doc.pmts)
        add(p);
    addSet(doc.sets[1]);
    addSet(doc.sets[2]);
    return out;
}

// Takes the document by value, so the caller's copy keeps its CRCs.
TPSIDocument withoutSdtCrcs(TPSIDocument doc)
{
    for (auto &set : doc.sets)
        set.sdt.crc = {};
    return doc;
}

// Uses EXPECT because gtest's ASSERT macros return without a value and so can't stand in a
// function that returns one. After a failure the caller goes on with whatever the buffer holds.
QByteArray serialise(const TPSIDocument &doc)
{
    QByteArray out;
    EXPECT_TRUE(BuildPSIDocumentSections(doc, out));
    return out;
}

TPSIDocument parsed(const QByteArray &bytes)
{
    TPSIDocument doc;
    EXPECT_TRUE(ParsePSIDocument(bytes, bytes.size(), doc));
    return doc;
}

} // namespace

TEST(PsiDocument, RealisticDocumentRoundTripsAtByteLevel)
{
    const TPSIDocument doc = realisticDocument();
    const QByteArray bytes = serialise(doc);
    EXPECT_EQ(bytes, expectedBlock(doc));
    EXPECT_EQ(bytes.size(), PSIDocumentByteSize(doc));

    const TPSIDocument back = parsed(bytes);
    EXPECT_EQ(withoutSdtCrcs(back), doc);
    EXPECT_EQ(back.setCount, 3);
    EXPECT_EQ(back.batCount, 2);
    EXPECT_EQ(back.pmtCount(), 4);
    // The SDT keeps the CRC it arrived with; the document re-serialises identically.
    QByteArray sdt0;
    // The fixture's own crc field is zero, so the expected value comes from writing this SDT
    // alone: its last four bytes are the CRC.
    ASSERT_TRUE(AppendSection(doc.sets[0].sdt, sdt0));
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(back.sets[0].sdt.crc.data()), 4), sdt0.right(4));
    EXPECT_EQ(serialise(back), bytes);
    EXPECT_EQ(parsed(serialise(back)), back);
}

TEST(PsiDocument, EverySerialisedSectionChecksToZero)
{
    const QByteArray bytes = serialise(realisticDocument());
    qsizetype pos = 0;
    int sections = 0;
    while (pos < bytes.size()) {
        // The length is the low 4 bits of byte 1 followed by byte 2. It counts what comes after
        // these first three bytes, hence the + 3 below. The casts matter: where char is signed, a
        // byte of 0x80 or more would turn negative and spoil the sum.
        const int len = (static_cast<uint8_t>(bytes[pos + 1]) & 0x0F) << 8 | static_cast<uint8_t>(bytes[pos + 2]);
        const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData()) + pos;
        // Running the CRC over a section together with its stored CRC gives 0, so no expected
        // value has to be kept for each section.
        EXPECT_EQ(Crc32Mpeg2(std::span<const uint8_t>(p, static_cast<std::size_t>(len) + 3)), 0u);
        pos += len + 3;
        ++sections;
    }
    EXPECT_EQ(pos, bytes.size());
    EXPECT_EQ(sections, 3 + 3 + 2 + 1 + 1 + 4); // NIT, SDT, BAT, CAT, PAT, PMTs
}

TEST(PsiDocument, PatProgramsZeroAndReservedGetNoPmt)
{
    TPSIDocument doc;
    // The PAT has three entries but parsing makes one PMT slot, with PID 0x100. Slots come from
    // the PAT, so this one exists although the block has no PMT section; its section_length of 0
    // shows that nothing filled it.
    doc.pat = patWithNitEntry(1);
    const TPSIDocument back = parsed(serialise(doc));
    ASSERT_EQ(back.pmtCount(), 1);
    EXPECT_EQ(back.pmtPids[0], 0x100);
    EXPECT_EQ(back.pat.programs.size(), 3u);
    EXPECT_EQ(back.pmts[0].header.sectionLength(), 0); // no PMT section came for it
}

TEST(PsiDocument, OnlyPatSerialisesToExactlyThatSection)
{
    TPSIDocument doc;
    doc.pat = pat(1);
    const QByteArray bytes = serialise(doc);
    ASSERT_EQ(bytes.size(), 16);
    // section_length 0x0D is 13: 5 header bytes after the length field, 4 for the one program and
    // 4 of CRC. With the first 3 bytes that makes 16. E1 00 is PID 0x100 below three reserved bits
    // set to 1.
    EXPECT_EQ(bytes.left(12), hex("00 B0 0D 00 01 C1 00 00 00 01 E1 00"));
    EXPECT_EQ(Crc32Mpeg2(std::span<const uint8_t>(reinterpret_cast<const uint8_t *>(bytes.constData()), 16)), 0u);
}

TEST(PsiDocument, EmptyDocumentAndEmptyBlock)
{
    // Starts non-empty to show that a successful build replaces the buffer and does not append to
    // it, even with nothing to write.
    QByteArray out = "stale";
    EXPECT_TRUE(BuildPSIDocumentSections(TPSIDocument{}, out));
    EXPECT_TRUE(out.isEmpty());

    TPSIDocument doc = realisticDocument();
    // An empty block is valid input and yields an empty document: what doc held before is dropped,
    // not merged.
    EXPECT_TRUE(ParsePSIDocument(QByteArray(), 0, doc));
    EXPECT_EQ(doc, TPSIDocument{});
}

TEST(PsiDocument, NitSectionsZeroAndOneWithOneSdt)
{
    QByteArray block;
    // Each kind of table fills the sets on its own, so the SDT between the two NITs still lands in
    // set 0 beside the first NIT. The second NIT opens set 1, where the SDT stays empty.
    ASSERT_TRUE(AppendSection(nit(0x40, 1, 0, 1), block));
    ASSERT_TRUE(AppendSection(sdt(0x42, 1, 0, 1), block));
    ASSERT_TRUE(AppendSection(nit(0x40, 1, 1, 1), block));
    const TPSIDocument doc = parsed(block);
    EXPECT_EQ(doc.setCount, 2);
    EXPECT_EQ(doc.batCount, 0);
    EXPECT_EQ(doc.sets[1].nit.header.sectionNumber(), 1);
    EXPECT_EQ(doc.sets[1].sdt.header.sectionLength(), 0);
}

TEST(PsiDocument, PmtsFollowTheirProgramsWhenOneIsAbsent)
{
    TPSIDocument doc = realisticDocument();
    // Three PMT sections are now written for four programs. The one for program 3 has to come back
    // in slot 2 and leave slot 1 empty, so PMTs must be matched by program number and not by order
    // of arrival.
    doc.pmts[1] = TPMTSection{}; // program 2 has no PMT
    const TPSIDocument back = parsed(serialise(doc));
    EXPECT_EQ(withoutSdtCrcs(back), doc);
}

namespace {

// A PMT whose section is exactly `total` bytes (program descriptors fill it).
TPMTSection pmtOfSize(uint16_t programNumber, int total)
{
    // A PMT without streams or descriptors takes 16 bytes: 8 of header, 2 for the PCR PID, 2 for
    // program_info_length and 4 of CRC. Descriptors of up to 2 + 255 bytes fill the rest: a total
    // of 1024 leaves 1008, taken as 257, 257, 257 and 237. The total must be 16 or at least 18, as
    // a single byte can't hold a descriptor.
    TPMTSection s = pmt(programNumber, 0x300, 0);
    s.programDescriptors.clear();
    int rest = total - 16;
    while (rest > 0) {
        int take = std::min(rest, 257);
        // A descriptor needs at least its tag and length byte, so a remainder of 1 could not be
        // filled. With 258 to go, taking 256 leaves 2 instead.
        if (rest - take == 1)
            take = 256;
        TDescriptorSlot d;
        d.tag = 0x80;
        d.length = static_cast<uint8_t>(take - 2);
        s.programDescriptors.push_back(d);
        rest -= take;
    }
    fixLengths(s);
    return s;
}

TPSIDocument documentOfSize(int total)
{
    TPSIDocument doc;
    doc.pat = pat(10); // 52 bytes
    // Nine PMTs of 1024 bytes (section_length 1021) and the PAT take 9268 bytes. The tenth PMT
    // gets what is left: 972 bytes for a total of 10240, 973 for 10241. PMTs and PIDs are pushed
    // in step because they share an index.
    int rest = total - 52;
    for (int i = 0; i < 10; ++i) {
        const int size = i < 9 ? 1024 : rest;
        doc.pmts.push_back(pmtOfSize(static_cast<uint16_t>(i + 1), size));
        doc.pmtPids.push_back(static_cast<uint16_t>(0x100 + i));
        rest -= size;
    }
    return doc;
}

} // namespace

TEST(PsiDocument, SizeLimitExactlyAtAndOnePast)
{
    MessageLog log;
    const TPSIDocument atLimit = documentOfSize(10240);
    QByteArray out;
    ASSERT_TRUE(BuildPSIDocumentSections(atLimit, out));
    EXPECT_EQ(out.size(), 10240);
    EXPECT_EQ(parsed(out), atLimit);
    EXPECT_TRUE(log.messages.empty());

    const TPSIDocument tooBig = documentOfSize(10241);
    ASSERT_EQ(PSIDocumentByteSize(tooBig), 10241);
    // A failed build must leave the caller's buffer alone, unlike a successful one, which replaces
    // it. PSIDocumentByteSize() above applies no limit, so it can confirm that the document is one
    // byte too long.
    out = "kept";
    EXPECT_FALSE(BuildPSIDocumentSections(tooBig, out));
    EXPECT_EQ(out, QByteArray("kept"));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].title, QString());
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Section Length Exceed Length Limit 10240"));
}

TEST(PsiDocument, InconsistentRecordIsNotSerialised)
{
    MessageLog log;
    TPSIDocument doc = realisticDocument();
    // A transport stream entry alone takes 6 bytes, so a loop length of 3 can't match any list of
    // them. The builder refuses such a record and does not correct the length.
    doc.sets[1].nit.transportStreamLoopLength.setLow12(3);
    QByteArray out = "kept";
    EXPECT_FALSE(BuildPSIDocumentSections(doc, out));
    EXPECT_EQ(out, QByteArray("kept"));
    EXPECT_EQ(log.messages.size(), 1u);
}

namespace {

// A block that the parser must refuse. It is a function so that it gets built inside the loop,
// under the trace of its own case. The title is the one expected on the message: the table at
// fault, or PSI where no known table is.
struct MalformedCase {
    const char *name;
    std::function<QByteArray()> block;
    const char *title;
    qsizetype extraCount = 0; // added to the byte count
};

} // namespace

TEST(PsiDocument, MalformedBlocksAreRefusedAndLeaveTheDocument)
{
    const QByteArray good = serialise(realisticDocument());
    const std::vector<MalformedCase> cases = {
        {"section runs past the bytes", [&] { return good.left(good.size() - 1); }, "SDT"},
        {"only a header", [] { return hex("40 F0"); }, "NIT"},
        {"unknown table", [&] { return good + hex("70 70 05 00 00 00 00 00"); }, "PSI"},
        {"stuffing after the sections", [&] { return good + QByteArray(4, '\xFF'); }, "PSI"},
        {"byte count past the buffer", [&] { return good; }, "PSI", 1},
        {"NIT loop longer than the section",
         [] {
             // Index 15 comes after 8 header bytes, the 2-byte network_descriptors_length and 5
             // bytes of descriptors. section_length is not adjusted, so the loop claims more than
             // its section has.
             QByteArray b = sectionBytes(nit(0x40, 1, 0, 1));
             b[15] = static_cast<char>(0xF0); // transport_stream_loop_length
             b[16] = static_cast<char>(200);
             return b;
         },
         "NIT"},
        {"descriptor past its loop",
         [] {
             QByteArray b = sectionBytes(cat(1));
             b[9] = 10; // descriptor length 10 in a 6-byte loop
             return b;
         },
         "CAT"},
        {"fourth NIT section",
         [] {
             // A document has three sets with room for one NIT section each, so a fourth has no
             // place to go.
             QByteArray b;
             for (int i = 0; i < 4; ++i)
                 b += sectionBytes(nit(0x40, 1, static_cast<uint8_t>(i), 1));
             return b;
         },
         "NIT"},
        {"PMT before the PAT", [] { return sectionBytes(pmt(1, 0x200, 1)) + sectionBytes(pat(1)); }, "PMT"},
        {"more PMTs than programs",
         [] { return sectionBytes(pat(1)) + sectionBytes(pmt(1, 0x200, 1)) + sectionBytes(pmt(2, 0x200, 1)); },
         "PMT"},
        {"second PAT", [] { return sectionBytes(pat(1)) + sectionBytes(pat(2)); }, "PAT"},
        {"more descriptors than the CAT holds",
         [] {
             // 51 descriptors without data take 102 bytes. With 8 of header and 4 of CRC that is
             // 114, so section_length is 111. The length agrees with the contents and is far from
             // the section limit; it is the number of descriptors that is too high.
             QByteArray b = hex("01 B0 00 FF FF C1 00 00");
             for (int i = 0; i < 51; ++i)
                 b += hex("09 00");
             const int len = b.size() + 4 - 3;
             b[1] = static_cast<char>(0xB0 | len >> 8);
             b[2] = static_cast<char>(len);
             return b + QByteArray(4, '\0');
         },
         "CAT"},
        {"section_length above 1021",
         [] {
             QByteArray b = hex("42 F3 FE 00 01 C1 00 00 00 01 FF");
             b += QByteArray(1021 + 3 - b.size(), '\0');
             return b;
         },
         "SDT"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew in each round, so the count below covers the messages of this block alone.
        MessageLog log;
        TPSIDocument doc = realisticDocument();
        const QByteArray block = c.block();
        EXPECT_FALSE(ParsePSIDocument(block, block.size() + c.extraCount, doc));
        // In cases such as the second PAT, valid sections come before the one that fails. Equality
        // shows that none of them reached the caller's document.
        EXPECT_EQ(doc, realisticDocument());
        ASSERT_EQ(log.messages.size(), 1u);
        EXPECT_EQ(log.messages[0].title, QString::fromLatin1(c.title));
        EXPECT_EQ(log.messages[0].text, QStringLiteral("ErrorInSettingParam"));
    }
}

// Deleting a descriptor: the document equals one rebuilt with the slot
// erased and every length recomputed from the loops.
TEST(PsiDocument, DeletingDescriptorsKeepsLengthsAndCrcs)
{
    // The state names the descriptor to delete, and expect makes the same change by hand on a
    // second copy. The owner part is an index into sets, or into pmts for kinds 6 and 12; the
    // entry part picks the transport stream, service or stream. state(3, 2, 0, 0) is thus
    // descriptor 0 of transportStreams[2] in set 0.
    struct Case {
        const char *name;
        uint32_t state;
        std::function<void(TPSIDocument &)> expect;
    };
    const std::vector<Case> cases = {
        {"NIT network", state(1, 0, 1, 0),
         [](TPSIDocument &d) {
             d.sets[1].nit.networkDescriptors.erase(0);
             fixLengths(d.sets[1].nit);
         }},
        {"CAT", state(2, 0, 0, 1),
         [](TPSIDocument &d) {
             d.cat.descriptors.erase(1);
             fixLengths(d.cat);
         }},
        {"NIT transport stream", state(3, 2, 0, 0),
         [](TPSIDocument &d) {
             d.sets[0].nit.transportStreams[2].descriptors.erase(0);
             fixLengths(d.sets[0].nit);
         }},
        {"SDT service", state(5, 1, 1, 0),
         [](TPSIDocument &d) {
             d.sets[1].sdt.services[1].descriptors.erase(0);
             fixLengths(d.sets[1].sdt);
         }},
        {"PMT program", state(6, 0, 3, 0),
         [](TPSIDocument &d) {
             d.pmts[3].programDescriptors.erase(0);
             fixLengths(d.pmts[3]);
         }},
        {"BAT bouquet", state(7, 0, 1, 0),
         [](TPSIDocument &d) {
             d.sets[1].bat.bouquetDescriptors.erase(0);
             fixBatLengths(d.sets[1].bat);
         }},
        {"BAT transport stream", state(11, 1, 0, 0),
         [](TPSIDocument &d) {
             d.sets[0].bat.transportStreams[1].descriptors.erase(0);
             fixBatLengths(d.sets[0].bat);
         }},
        {"PMT stream", state(12, 1, 2, 0),
         [](TPSIDocument &d) {
             d.pmts[2].streams[1].descriptors.erase(0);
             fixLengths(d.pmts[2]);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TPSIDocument doc = realisticDocument();
        TPSIDocument expected = realisticDocument();
        c.expect(expected);
        // The position is also passed separately, because the state has just 4 bits for it.
        EXPECT_TRUE(DeleteDocDescriptor(doc, c.state, int(PSINodeState::position(c.state))));
        EXPECT_EQ(doc, expected);
        EXPECT_EQ(serialise(doc), expectedBlock(expected));
    }
}

TEST(PsiDocument, DescriptorStatesNamingNothingChangeNothing)
{
    // Each state misses in one part: set 3, transport stream 5, service descriptor 4, PMT 4,
    // stream 3, kind 13, and CAT descriptor 2 where the fixture has 0 and 1.
    for (uint32_t s : {state(1, 0, 3, 0), state(3, 5, 0, 0), state(5, 0, 0, 4), state(6, 0, 4, 0),
                       state(12, 3, 0, 0), state(13, 0, 0, 0), state(2, 0, 0, 2)}) {
        TPSIDocument doc = realisticDocument();
        EXPECT_FALSE(DeleteDocDescriptor(doc, s, int(PSINodeState::position(s)))) << std::hex << s;
        EXPECT_EQ(doc, realisticDocument());
    }
}

// The node state keeps 4 bits of a descriptor's position; a loop holds up to
// 40. Deleting through the displayed node removes the chosen descriptor.
TEST(PsiDocument, DeletesTheChosenDescriptorAtAnyLoopPosition)
{
    TPSIDocument base = realisticDocument();
    // Filling starts at the current size, so the data byte of an added descriptor equals its
    // position. The fillers therefore differ, and a deletion in the wrong place shows in the
    // comparison.
    for (int k = int(base.cat.descriptors.size()); k < 40; ++k)
        base.cat.descriptors.push_back(desc(0x80, {uint8_t(k)}));
    fixLengths(base.cat);
    while (base.pmts[1].programDescriptors.size() < 40)
        base.pmts[1].programDescriptors.push_back(desc(0x81, {uint8_t(base.pmts[1].programDescriptors.size())}));
    fixLengths(base.pmts[1]);
    // Cut to 4 bits, 16 reads as 0, 17 as 1 and 39 as 7, so a deletion that trusted the state
    // would take the wrong descriptor. 15 is the last position the state can express.
    for (int position : {0, 15, 16, 17, 39}) {
        for (int kind : {2, 6}) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " position " << position);
            TPSIDocument doc = base;
            PsiTree view;
            DispPSIDocument(&doc, view, kind == 2 ? QStringLiteral("CAT") : QStringLiteral("PMT"));
            const PsiTreeNode *chosen = nullptr;
            // Walks the tree and matches the full position in n.ref, taking the kind and owner
            // from the state. PMTs need the owner test, since another PMT can have a descriptor at
            // the same position. The pointer found leads into view, which must live until the
            // deletion is done.
            std::function<void(const PsiTreeNode &)> find = [&](const PsiTreeNode &n) {
                if (n.ref.target == DataRef::Target::Descriptor && n.ref.descriptor == position
                    && int(PSINodeState::kind(n.state)) == kind && (kind == 2 || PSINodeState::owner(n.state) == 1))
                    chosen = &n;
                for (const auto &c : n.children)
                    find(*c);
            };
            find(view.top);
            ASSERT_TRUE(chosen);
            ASSERT_TRUE(DeleteDocDescriptor(doc, *chosen));
            TPSIDocument expected = base;
            if (kind == 2) {
                expected.cat.descriptors.erase(std::size_t(position));
                fixLengths(expected.cat);
            } else {
                expected.pmts[1].programDescriptors.erase(std::size_t(position));
                fixLengths(expected.pmts[1]);
            }
            EXPECT_EQ(doc, expected);
        }
    }
}

// The rule's letter writes 1011 there; the stored bits stay.
TEST(PsiDocument, PmtDescriptorDeletionKeepsTheStoredTopBits)
{
    TPSIDocument doc = realisticDocument();
    // The low four bits kept here are the high bits of section_length. The deletion shortens the
    // section and so has to update the length without touching the upper half of this byte.
    doc.pmts[0].header.bytes[1] = static_cast<uint8_t>(0xF0 | (doc.pmts[0].header.bytes[1] & 0x0F));
    ASSERT_TRUE(DeleteDocDescriptor(doc, state(6, 0, 0, 0), 0));
    EXPECT_EQ(doc.pmts[0].header.bytes[1] & 0xF0, 0xF0);
}

TEST(PsiDocument, DeletingTheLastDescriptorOfALoop)
{
    TPSIDocument doc = realisticDocument();
    const int before = doc.sets[0].nit.header.sectionLength();
    ASSERT_TRUE(DeleteDocDescriptor(doc, state(1, 0, 0, 0), 0));
    EXPECT_TRUE(doc.sets[0].nit.networkDescriptors.empty());
    // The length part is now 0 and the reserved bits are still 1111. The 5 bytes missing from
    // section_length are the descriptor's tag, length and 3 data bytes.
    EXPECT_EQ(doc.sets[0].nit.networkDescriptorsLength.value(), 0xF000);
    EXPECT_EQ(doc.sets[0].nit.header.sectionLength(), before - 5);
}

TEST(PsiDocument, DeletingLoopEntriesNeedsTheirWireSize)
{
    TPSIDocument doc = realisticDocument();
    TPSIDocument expected = realisticDocument();
    // On the wire an entry is its descriptors plus 6 bytes of ids and length; for a service,
    // further down, it is plus 5. A size that is off by one gets the deletion refused.
    const int tsSize = doc.sets[0].nit.transportStreams[1].transportDescriptorsLength.low12() + 6;
    EXPECT_FALSE(DeleteDocNITTransportStream(0, 1, tsSize - 1, doc));
    EXPECT_EQ(doc, expected);
    EXPECT_TRUE(DeleteDocNITTransportStream(0, 1, tsSize, doc));
    expected.sets[0].nit.transportStreams.erase(1);
    fixLengths(expected.sets[0].nit);
    EXPECT_EQ(doc, expected);

    const int svSize = doc.sets[0].sdt.services[3].statusAndLength.low12() + 5;
    EXPECT_TRUE(DeleteDocSDTService(0, 3, svSize, doc));
    expected.sets[0].sdt.services.erase(3);
    fixLengths(expected.sets[0].sdt);
    EXPECT_EQ(doc, expected);
    EXPECT_FALSE(DeleteDocSDTService(0, 3, svSize, doc));
    EXPECT_EQ(serialise(doc), expectedBlock(expected));
}

TEST(PsiDocument, DeletingNitSectionRenumbersTheRest)
{
    TPSIDocument doc = realisticDocument();
    // Renumbering goes by table_id and network id, so all three sets get the same ones here.
    for (auto &set : doc.sets) { // one network's table of three sections
        set.nit.header.bytes[0] = 0x40;
        set.nit.header.bytes[3] = 0x00;
        set.nit.header.bytes[4] = 0x01;
    }
    // 0x40 >> 8 is 0, so this state names the NIT of set 0 with position 0.
    ASSERT_TRUE(DeleteDocSection(doc, state(1, 0, 0, 0x40 >> 8)));
    EXPECT_EQ(doc.sets[0].nit.header.sectionLength(), 0);
    EXPECT_EQ(doc.sets[0].nit.header.tableId(), 0);
    EXPECT_EQ(doc.sets[0].nit.header.bytes[1] & 0xF0, 0xF0);
    EXPECT_TRUE(doc.sets[0].nit.transportStreams.empty());
    // Sets 1 and 2 stay where they are and just get new numbers, 0 and 1. Set 0 remains as an
    // empty record, which the builder skips.
    for (int s : {1, 2}) {
        EXPECT_EQ(doc.sets[s].nit.header.sectionNumber(), s - 1);
        EXPECT_EQ(doc.sets[s].nit.header.lastSectionNumber(), 1);
    }
    const QByteArray bytes = serialise(doc);
    EXPECT_EQ(bytes, expectedBlock(doc));
}

TEST(PsiDocument, DeletingBatSectionRenumbersItsBouquetOnly)
{
    TPSIDocument doc = realisticDocument();
    // Number 5 fits no sequence in this document, so a renumbering that took in the other bouquet
    // would show.
    doc.sets[2].bat = bat(0x0033, 5, 1);
    doc.batCount = 3;
    ASSERT_TRUE(DeleteDocSection(doc, state(7, 0, 0, 0)));
    EXPECT_EQ(doc.sets[0].bat.header.sectionLength(), 0);
    EXPECT_EQ(doc.sets[1].bat.header.sectionNumber(), 0);
    EXPECT_EQ(doc.sets[1].bat.header.lastSectionNumber(), 0);
    EXPECT_EQ(doc.sets[2].bat.header.sectionNumber(), 5); // another bouquet
}

namespace {

// What a receiver makes of a sent block's SDT sections: for each table
// (table_id, transport_stream_id), the section numbers met and the
// last_section_number each of them carries. Read straight from the bytes.
struct ReceivedSdtTable {
    std::set<int> numbers;
    // More than one value here means that the sections disagree on where the table ends.
    std::set<int> lasts;
};
std::map<std::pair<int, int>, ReceivedSdtTable> receivedSdtTables(const QByteArray &block)
{
    std::map<std::pair<int, int>, ReceivedSdtTable> tables;
    const auto byte = [&](int i) { return static_cast<uint8_t>(block.at(i)); };
    int at = 0;
    while (at + 3 <= block.size()) {
        const int size = 3 + ((byte(at + 1) & 0x0F) << 8 | byte(at + 2));
        // ADD_FAILURE marks the test as failed without leaving the function; the break then
        // prevents reading past the block. Tables found so far are still returned.
        if (at + size > block.size()) {
            ADD_FAILURE() << "a section runs past the block at " << at;
            break;
        }
        // Worked out bit by bit and not with Crc32Mpeg2(), so this check does not depend on the
        // function the other tests use.
        uint32_t crc = 0xFFFFFFFF; // MPEG-2 CRC-32 over the whole section is 0
        for (int i = at; i < at + size; ++i) {
            crc ^= uint32_t(byte(i)) << 24;
            for (int k = 0; k < 8; ++k)
                crc = crc & 0x80000000 ? crc << 1 ^ 0x04C11DB7 : crc << 1;
        }
        EXPECT_EQ(crc, 0u) << "section at " << at;
        // Bytes 3 and 4 are the transport_stream_id, 6 the section_number and 7 the
        // last_section_number. The key needs the table_id as well, because 0x42 and 0x46 are
        // separate tables even for equal ids.
        if (byte(at) == 0x42 || byte(at) == 0x46) {
            ReceivedSdtTable &t = tables[{byte(at), byte(at + 3) << 8 | byte(at + 4)}];
            t.numbers.insert(byte(at + 6));
            t.lasts.insert(byte(at + 7));
        }
        at += size;
    }
    return tables;
}

} // namespace

// A deleted SDT section leaves its table numbered 0 .. last with one
// last_section_number, so a receiver completes it; other tables keep theirs.
TEST(PsiDocument, DeletingSdtSectionRenumbersItsTable)
{
    struct Case {
        const char *name;
        std::array<TSDTSection, 3> sets;
        int deleted;
        std::map<std::pair<int, int>, std::set<int>> tables; // numbers each table is sent with
    };
    // Byte 7 is last_section_number, which sdt() has no argument for, so each case sets it to suit
    // its sections.
    const auto numbered = [](TSDTSection s, uint8_t last) {
        s.header.bytes[7] = last;
        return s;
    };
    const std::vector<Case> cases = {
        {"the middle one of three",
         {numbered(sdt(0x42, 0x10, 0, 2), 2), numbered(sdt(0x42, 0x10, 1, 1), 2), numbered(sdt(0x42, 0x10, 2, 1), 2)},
         1,
         {{{0x42, 0x10}, {0, 1}}}},
        {"the first one of three",
         {numbered(sdt(0x46, 0x20, 0, 1), 2), numbered(sdt(0x46, 0x20, 1, 1), 2), numbered(sdt(0x46, 0x20, 2, 1), 2)},
         0,
         {{{0x46, 0x20}, {0, 1}}}},
        {"another table between keeps its number",
         {numbered(sdt(0x42, 0x10, 0, 1), 1), numbered(sdt(0x46, 0x20, 0, 1), 0), numbered(sdt(0x42, 0x10, 1, 1), 1)},
         0,
         {{{0x42, 0x10}, {0}}, {{0x46, 0x20}, {0}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TPSIDocument doc;
        doc.setCount = 3;
        for (int s = 0; s < 3; ++s)
            doc.sets[s].sdt = c.sets[std::size_t(s)];
        // The owner part carries the index of the set. In the first case number 1 of 0, 1, 2 goes,
        // and the section numbered 2 has to be sent as 1.
        ASSERT_TRUE(DeleteDocSection(doc, state(5, 0, unsigned(c.deleted), 0)));
        const auto received = receivedSdtTables(serialise(doc));
        ASSERT_EQ(received.size(), c.tables.size());
        for (const auto &[key, numbers] : c.tables) {
            ASSERT_EQ(received.count(key), 1u);
            const ReceivedSdtTable &t = received.at(key);
            EXPECT_EQ(t.numbers, numbers);
            // The highest expected number is the one last_section_number allowed: numbers {0, 1}
            // require {1}.
            EXPECT_EQ(t.lasts, std::set<int>{*numbers.rbegin()});
        }
    }
}

TEST(PsiDocument, DeletingSdtAndCatSections)
{
    TPSIDocument doc = realisticDocument();
    ASSERT_TRUE(DeleteDocSection(doc, state(5, 0, 1, 0)));
    EXPECT_EQ(doc.sets[1].sdt.header.sectionLength(), 0);
    EXPECT_EQ(doc.sets[2].sdt.header.sectionNumber(), 0);
    ASSERT_TRUE(DeleteDocSection(doc, state(2, 0, 0, 0)));
    // An emptied CAT keeps 1011 at the top of byte 1, whereas the emptied NIT tested earlier keeps
    // 1111.
    EXPECT_EQ(doc.cat.header.bytes[0], 0);
    EXPECT_EQ(doc.cat.header.bytes[1], 0xB0);
    EXPECT_EQ(doc.cat.header.sectionLength(), 0);
    const TPSIDocument back = parsed(serialise(doc));
    EXPECT_EQ(back.cat.header.sectionLength(), 0);
    EXPECT_EQ(back.sets[1].sdt.header.tableId(), 0x46); // set 2's SDT moves up on the wire
}

TEST(PsiDocument, DeletingAProgramRemovesItsPatEntryPidAndPmt)
{
    TPSIDocument doc = realisticDocument();
    TPSIDocument expected = realisticDocument();
    // PMT index 1 belongs to PAT entry 2, since program 0 has an entry but no PMT. The deletion
    // must shift pmts and pmtPids together to keep them parallel.
    ASSERT_TRUE(DeleteDocSection(doc, state(6, 0, 1, 0)));
    expected.pat.programs.erase(2); // entry 0 is program 0
    fixLengths(expected.pat);
    expected.pmts.erase(1);
    expected.pmtPids.erase(1);
    EXPECT_EQ(doc, expected);
    EXPECT_EQ(doc.pmtCount(), 3);
    EXPECT_EQ(withoutSdtCrcs(parsed(serialise(doc))), expected);
    // Three PMTs are left, with indices 0 to 2.
    EXPECT_FALSE(DeleteDocSection(doc, state(6, 0, 3, 0)));
}

TEST(PsiDocument, CreatingTheCat)
{
    MessageLog log;
    TPSIDocument doc;
    // Creating the CAT in an empty document also makes setCount 1. Its length of 9 is 5 header
    // bytes and 4 of CRC. A repeated call succeeds while the CAT has no descriptors; once it holds
    // some, the call is refused.
    ASSERT_TRUE(AddDocumentCATSection(doc));
    EXPECT_EQ(doc.setCount, 1);
    EXPECT_EQ(serialise(doc).left(8), hex("01 B0 09 FF FF FF 00 00"));
    EXPECT_TRUE(AddDocumentCATSection(doc));

    doc.cat = cat(1);
    EXPECT_FALSE(AddDocumentCATSection(doc));
    EXPECT_EQ(doc.cat, cat(1));
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].title, QStringLiteral("CAT"));
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Section Exceed MaxItem Limit 1"));
}

TEST(PsiDocumentPat, AddModifyDeleteAndFind)
{
    MessageLog log;
    TPSIDocument doc;
    // New programs go to the end although index 0 is passed, and the indices below rely on that. A
    // program takes 4 bytes, so section_length goes 13, 17, 21 and is 17 again after the deletion.
    ASSERT_TRUE(EditPATProgram(QStringLiteral("Add"), doc, 0, 0x100, 1));
    EXPECT_EQ(doc.pat.header.sectionLength(), 13);
    EXPECT_EQ(doc.pat.header.bytes[5], 0xC1);
    EXPECT_EQ(doc.pmtCount(), 1);
    ASSERT_TRUE(EditPATProgram(QStringLiteral("Add"), doc, 0, 0x101, 2));
    ASSERT_TRUE(EditPATProgram(QStringLiteral("Add"), doc, 0, 0x102, 3));

    ASSERT_TRUE(EditPATProgram(QStringLiteral("Modify"), doc, 1, 0x111, 22));
    int index = 0;
    EXPECT_EQ(FindPATProgram(doc.pat, 22, index), 0x111);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(doc.pmtPids[1], 0x111);

    ASSERT_TRUE(EditPATProgram(QStringLiteral("Delete"), doc, 0, 0, 0));
    EXPECT_EQ(doc.pat.programs.size(), 2u);
    EXPECT_EQ(doc.pat.programs[0].programNumber.value(), 22);
    EXPECT_EQ(doc.pat.header.sectionLength(), 17);
    EXPECT_EQ(doc.pmtPids[0], 0x111);
    EXPECT_EQ(doc.pmtPids[1], 0x102);
    EXPECT_EQ(doc.pmtCount(), 2);

    // A number that is not in the PAT gives PID 0 and sets the index to -1.
    EXPECT_EQ(FindPATProgram(doc.pat, 999, index), 0);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(EditPATProgram(QStringLiteral("Delete"), doc, 2, 0, 0));
    // An action other than the three above returns true and gives no message.
    EXPECT_TRUE(EditPATProgram(QStringLiteral("Other"), doc, 0, 0, 0));
    EXPECT_TRUE(log.messages.empty());
}

// "Modify" writes the 13 PID bits over the stored PID word: the reserved bits
// of the PAT entry stay as the document holds them, whether the caller
// passes a bare PID (the PMT editor over a parsed document) or a whole word.
// The written document differs from the stored one in that PID only.
TEST(PsiDocumentPat, ModifyKeepsTheStoredReservedBitsOfThePIDWord)
{
    struct Case {
        const char *caller;
        // The expected word joins the top 3 bits of storedWord with the low 13 of given: 0xA101
        // and 0x1FFF make 0xA000 | 0x1FFF = 0xBFFF.
        uint16_t storedWord, given, word;
    };
    const Case cases[] = {
        {"bare PID over reserved 111", 0xE101, 0x0111, 0xE111},
        {"whole word over reserved 000", 0x0101, 0xE111, 0x0111},
        {"bare PID 1FFF over reserved 101", 0xA101, 0x1FFF, 0xBFFF},
        {"other high bits over reserved 010", 0x4101, 0xA005, 0x4005},
    };
    for (const Case &c : cases) {
        TPSIDocument stored = realisticDocument();
        int k = -1;
        // Looks up the PAT index of program 2, which is not its PMT index 1. A failed search gives
        // -1, and the ASSERT stops the test before that is used as an index.
        FindPATProgram(stored.pat, 2, k);
        ASSERT_GE(k, 0);
        stored.pat.programs[std::size_t(k)].pid.set(c.storedWord);
        TPSIDocument doc = parsed(serialise(stored));
        ASSERT_TRUE(EditPATProgram(QStringLiteral("Modify"), doc, 1, c.given, 2)) << c.caller;
        EXPECT_EQ(doc.pat.programs[std::size_t(k)].pid.value(), c.word) << c.caller;
        EXPECT_EQ(doc.pmtPids[1], c.given & 0x1FFF) << c.caller;
        stored.pat.programs[std::size_t(k)].pid.set(c.word);
        stored.pmtPids[1] = c.given & 0x1FFF;
        EXPECT_EQ(serialise(doc).toHex(' ').toStdString(), serialise(stored).toHex(' ').toStdString()) << c.caller;
    }
}

TEST(PsiDocumentPat, EightyFirstProgramIsRefused)
{
    MessageLog log;
    TPSIDocument doc;
    doc.pat = pat(80);
    // The PAT is full at 80 programs. The refusal must not leave a half-added entry, so a copy is
    // kept to compare with.
    const TPATSection before = doc.pat;
    EXPECT_FALSE(EditPATProgram(QStringLiteral("Add"), doc, 0, 0x100, 81));
    EXPECT_EQ(doc.pat, before);
    ASSERT_EQ(log.messages.size(), 1u);
    EXPECT_EQ(log.messages[0].title, QStringLiteral("Program"));
    EXPECT_EQ(log.messages[0].text, QStringLiteral("Exceed MaxItem Limit 80"));
}

TEST(PsiDocumentPat, UniquenessSkipsTheOwnIndex)
{
    const TPSIDocument doc = realisticDocument();
    // The last argument is the index of the entry being edited, which is not compared with itself.
    // Program 2 sits at index 1: with own index 1 it counts as unique, with 0 it collides.
    EXPECT_TRUE(IsProgramNumberUnique(doc, 2, 1));
    EXPECT_FALSE(IsProgramNumberUnique(doc, 2, 0));
    EXPECT_TRUE(IsPMTPIDUnique(doc, 0x101, 1));
    EXPECT_FALSE(IsPMTPIDUnique(doc, 0x101, 2));
}
