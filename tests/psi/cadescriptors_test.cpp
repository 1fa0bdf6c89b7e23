/*
 * Checks how conditional-access descriptors are added to PMT and CAT sections, edited, removed and
 * derived afresh from a device's records. Two fixtures supply matching parameter bytes, program
 * records, PMTs and a CAT: one for a multiplexer-scrambler with two channels, one for a scrambler
 * with four. Tests run an operation on a fixture and compare the tables with hand-built ones, or
 * count what is left. Applying twice, or applying and then clearing, has to be free of side
 * effects, so several tests keep a copy from before and compare with it.
 */
#include "psi/cadescriptors.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"

#include "support/outputtables.h"
#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>

using namespace psi;
using psitest::desc;
using psitest::fixLengths;
using psitest::OutputTableBytes;
using psitest::PidRow;
using psitest::sectionBytes;

namespace {

// Joins the serialised PMTs in array order with the CAT at the end, so one comparison covers
// content, order and lengths of all the tables.
QByteArray allBytes(const PMTArray &pmts, const TCATSection &cat)
{
    QByteArray out;
    for (const auto &p : pmts)
        out += sectionBytes(p);
    return out + sectionBytes(cat);
}

void putLe16(QByteArray &b, int at, uint16_t v)
{
    b[at] = char(v & 0xFF);
    b[at + 1] = char(v >> 8);
}

// Channel 1: CAS 0x0B00, EMM 0x500; channel 2: CAS 0x0C00, EMM 0x600.
QByteArray muxScrParamBytes()
{
    // The two channel blocks start at 20 and 44. In each, the EMM PID lies at +12 and the CAS ID
    // at +14; everything else stays zero.
    QByteArray b(68, '\0');
    putLe16(b, 20 + 12, 0x500);
    putLe16(b, 20 + 14, 0x0B00);
    putLe16(b, 44 + 12, 0x600);
    putLe16(b, 44 + 14, 0x0C00);
    return b;
}

// Four channel blocks of 20 bytes start at offset 20, and the values rise by 0x100 per channel.
// Channel 4 (c = 3) has its EMM PID 0x800 at byte 88 and its CAS ID 0x0E00 at byte 94.
QByteArray scrParamBytes()
{
    QByteArray b(100, '\0');
    for (int c = 0; c < 4; ++c) {
        putLe16(b, 20 + 20 * c + 8, uint16_t(0x500 + 0x100 * c));
        putLe16(b, 20 + 20 * c + 12, 0x0001);                          // Sub CAS ID
        putLe16(b, 20 + 20 * c + 14, uint16_t(0x0B00 + 0x100 * c)); // CAS ID
    }
    return b;
}

TPMTStream stream(uint8_t type, uint16_t pid)
{
    TPMTStream s;
    s.streamType = type;
    // The three bits above the 13-bit PID are set, as a PMT carries them: PID 0x201 is stored as
    // 0xE201. The length below likewise has its four upper bits set and a value of 0.
    s.elementaryPid.set(uint16_t(0xE000 | pid));
    s.esInfoLength.set(0xF000);
    return s;
}

TPMTSection pmtOf(uint16_t programNumber, std::initializer_list<TPMTStream> streams)
{
    TPMTSection s;
    s.header.bytes = {0x02, 0xB0, 0, uint8_t(programNumber >> 8), uint8_t(programNumber), 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0};
    // Every PMT built here starts with this one descriptor, which is not a CA descriptor. The
    // counts in the tests therefore include it, and the first CA descriptor of a program stands at
    // index 1.
    s.programDescriptors.push_back(desc(0x52, {1}));
    for (const auto &st : streams)
        s.streams.push_back(st);
    // Has to come after the last descriptor and stream, since the header above is written with its
    // lengths still at zero.
    fixLengths(s);
    return s;
}

const TDescriptorSlot Ca(uint16_t cas, uint16_t pid) { return MakeCADescriptor(cas, pid); }

// Slot 0: program 20 scrambled whole (ECMs 0x700/0x701). Slot 1: program 21
// by stream: video and audio scrambled, a type-127 entry between them, data clear.
struct MuxScrFixture {
    QByteArray param = muxScrParamBytes();
    OutputTableBytes table;
    // The PMTs stand in the reverse order of the table slots: pmts[0] is program 21 from slot 1,
    // pmts[1] is program 20 from slot 0. A pass that took the slot number for the PMT index would
    // change the wrong program.
    PMTArray pmts{pmtOf(21, {stream(2, 0x201), stream(4, 0x202), stream(6, 0x203)}), pmtOf(20, {stream(2, 0x101)})};
    TCATSection cat = psitest::cat(0);

    MuxScrFixture()
    {
        auto p0 = table.program(0, 1, 20, 0x20, 0x101);
        // Mode 1 scrambles the program as a whole, with one ECM PID per channel; mode 2, used for
        // the other slot, goes by the flags and ECM PIDs of its streams.
        p0.setScrambleMode(1);
        p0.setChannelEcmPid(0, 0x700);
        p0.setChannelEcmPid(1, 0x701);
        auto p1 = table.program(1, 2, 21, 0x21, 0x201);
        p1.setScrambleMode(2);
        // A row holds input PID, type, output PID, scrambled flag and the ECM PIDs of channels 1
        // and 2. The second row is flagged as scrambled but has no stream in the PMT; the fourth
        // has ECM PIDs but is not scrambled, so neither may leave a descriptor.
        table.setPids(1, {{0x201, 2, 0x201, 1, 0x710, 0x711},
                          {0x150, 127, 0x150, 1, 0x7F0, 0x7F1},
                          {0x202, 4, 0x202, 1, 0x720, 0x721},
                          {0x203, 6, 0x203, 0, 0x730, 0x731}});
    }
    TMuxScrParam view() const { return TMuxScrParam(bytesOf(param)); }
    // By default both channels are in use. A channel out of use has its descriptors taken out, not
    // just left alone.
    bool apply(QStringView key, MuxScrChannelUse use = {true, true})
    {
        return ApplyMuxScrCADescriptors(key, view(), table.view(), pmts, cat, use);
    }
};

} // namespace

TEST(PsiCADescriptors, MuxScrApplyAddsPerProgramPerStreamAndCat)
{
    MuxScrFixture f;
    ASSERT_TRUE(f.apply(keys::All));

    PMTArray expected = f.pmts;
    // Built from scratch and not from the applied tables, with the descriptors in channel order
    // behind those already there. Stream 2, the clear one, gets none.
    expected[0] = pmtOf(21, {stream(2, 0x201), stream(4, 0x202), stream(6, 0x203)});
    expected[0].streams[0].descriptors.push_back(Ca(0x0B00, 0x710));
    expected[0].streams[0].descriptors.push_back(Ca(0x0C00, 0x711));
    expected[0].streams[1].descriptors.push_back(Ca(0x0B00, 0x720)); // entry 2 is stream 1
    expected[0].streams[1].descriptors.push_back(Ca(0x0C00, 0x721));
    expected[1] = pmtOf(20, {stream(2, 0x101)});
    expected[1].programDescriptors.push_back(Ca(0x0B00, 0x700));
    expected[1].programDescriptors.push_back(Ca(0x0C00, 0x701));
    // The added descriptors change the section lengths, which the byte comparison includes.
    for (auto &p : expected)
        fixLengths(p);
    TCATSection expectedCat = psitest::cat(0);
    expectedCat.descriptors.push_back(Ca(0x0B00, 0x500));
    expectedCat.descriptors.push_back(Ca(0x0C00, 0x600));
    fixLengths(expectedCat);
    EXPECT_EQ(allBytes(f.pmts, f.cat), allBytes(expected, expectedCat));

    // A second apply with the same settings changes nothing.
    const QByteArray once = allBytes(f.pmts, f.cat);
    ASSERT_TRUE(f.apply(keys::All));
    EXPECT_EQ(allBytes(f.pmts, f.cat), once);

    // Channel 2 out of use: its descriptors go, channel 1's stay.
    ASSERT_TRUE(f.apply(keys::All, {true, false}));
    // The fixed 0x52 descriptor and channel 1's.
    EXPECT_EQ(f.pmts[1].programDescriptors.size(), 2u);
    EXPECT_EQ(f.pmts[1].programDescriptors[1], Ca(0x0B00, 0x700));
    EXPECT_EQ(f.cat.descriptors.size(), 1u);
}

TEST(PsiCADescriptors, MuxScrAddThenClearRestoresTheOriginalSections)
{
    MuxScrFixture f;
    const QByteArray original = allBytes(f.pmts, f.cat);
    ASSERT_TRUE(f.apply(keys::All));
    // Without this, an apply that did nothing would pass the comparison at the end.
    ASSERT_NE(allBytes(f.pmts, f.cat), original);

    // Both ways of being clear are covered: slot 0 changes its mode to 0, while slot 1 stays in
    // by-stream mode with each of its four entries switched off. The CAT is emptied by the
    // channels being out of use.
    f.table.slot(0).setScrambleMode(0);
    for (std::size_t j = 0; j < 4; ++j)
        f.table.slot(1).pid(j).setScrambled(0);
    ASSERT_TRUE(f.apply(keys::All, {false, false}));
    EXPECT_EQ(allBytes(f.pmts, f.cat), original);
}

TEST(PsiCADescriptors, TableKeySelectsThePasses)
{
    MuxScrFixture f;
    const TCATSection catBefore = f.cat;
    const PMTArray pmtsBefore = f.pmts;
    ASSERT_TRUE(f.apply(keys::PMT));
    EXPECT_EQ(f.cat, catBefore);
    EXPECT_NE(f.pmts, pmtsBefore);

    // A second fixture starts out identical to the first, so the PMTs saved from that one serve as
    // the reference here and below.
    MuxScrFixture g;
    ASSERT_TRUE(g.apply(keys::CAT));
    EXPECT_EQ(g.pmts, pmtsBefore);
    EXPECT_EQ(g.cat.descriptors.size(), 2u);

    // An absent program table skips the PMTs; the CAT still runs.
    MuxScrFixture h;
    ASSERT_TRUE(ApplyMuxScrCADescriptors(keys::All, h.view(), std::nullopt, h.pmts, h.cat, {true, true}));
    EXPECT_EQ(h.pmts, pmtsBefore);
    EXPECT_EQ(h.cat.descriptors.size(), 2u);
}

TEST(PsiCADescriptors, ARefusalLeavesPmtsAndCatUntouched)
{
    MuxScrFixture f;
    // Program 20's PMT is 6 bytes short of 363: one CA descriptor fits, two do not.
    TPMTSection &pmt = f.pmts[1];
    // Both sizes are worked out before the loop starts, so the second still sees the unpadded
    // length of 21: 356 - 200 - 21 = 135. Two pads are needed because one descriptor's length is a
    // single byte and cannot cover 335.
    for (int need : {200, 356 - 200 - pmt.header.sectionLength()}) {
        TDescriptorSlot pad;
        pad.tag = 0x5F;
        // The tag and the length byte are part of the space to fill but are not counted in the
        // length.
        pad.length = static_cast<uint8_t>(need - 2);
        pmt.programDescriptors.push_back(pad);
    }
    fixLengths(pmt);
    // A CA descriptor takes 6 bytes, so the first brings the section to 362, within the limit of
    // 363, and the second would make it 368.
    ASSERT_EQ(pmt.header.sectionLength(), 356);
    const PMTArray pmtsBefore = f.pmts;
    const TCATSection catBefore = f.cat;
    TableRefusal refusal;
    EXPECT_FALSE(ApplyMuxScrCADescriptors(keys::All, f.view(), f.table.view(), f.pmts, f.cat, {true, true}, &refusal));
    // Program 21 has room for its descriptors and its PMT stands first in the array, yet it has to
    // stay as it was too: the operation takes effect as a whole or not at all.
    EXPECT_EQ(f.pmts, pmtsBefore);
    EXPECT_EQ(f.cat, catBefore);
    // The operator is told which program's PMT could not take its descriptor.
    EXPECT_EQ(refusal.table, QStringLiteral("PMT"));
    EXPECT_EQ(refusal.programNumber, std::optional<uint16_t>(20));
    EXPECT_TRUE(refusal.caDescriptor);
    EXPECT_EQ(RefusalMessage(refusal), (Message{MessageStyle::Information, QStringLiteral("PMT"),
                                                QStringLiteral("Can not Add CA Descriptor Of Program 20")}));
    // With one channel in use the same full PMT takes its single descriptor, so the refusal above
    // was about the second.
    EXPECT_TRUE(f.apply(keys::All, {true, false}));
}

TEST(PsiCADescriptors, AFullCatIsNamedInTheRefusal)
{
    MuxScrFixture f;
    // Fills the list by its number of places, so the refusal comes from having no free slot for
    // channel 1's descriptor.
    while (!f.cat.descriptors.full())
        f.cat.descriptors.push_back(desc(0x5F, {1, 2}));
    fixLengths(f.cat);
    TableRefusal refusal;
    EXPECT_FALSE(ApplyMuxScrCADescriptors(keys::CAT, f.view(), f.table.view(), f.pmts, f.cat, {true, false}, &refusal));
    EXPECT_EQ(refusal.table, QStringLiteral("CAT"));
    // A CAT belongs to no program, so the refusal carries no number.
    EXPECT_FALSE(refusal.programNumber);
}

TEST(PsiCADescriptors, ShortCatIsResetAndMissingPmtIsReported)
{
    std::vector<Message> shown;
    // Collects the messages for as long as the object lives.
    ScopedMessageSink sink([&](const Message &m) { shown.push_back(m); });
    MuxScrFixture f;
    // Even an empty CAT needs 9: five header bytes after the length and four of CRC. A length of 5
    // is therefore impossible, and the pass starts over with an empty CAT, dropping the descriptor
    // added below.
    f.cat.header.setSectionLength(5);
    f.cat.descriptors.push_back(Ca(0x0B00, 0x500));
    f.pmts.pop_back(); // program 20 has no PMT
    // Slot 0 is still set to whole-program scrambling, so its PMT is looked for even though no
    // channel is in use. Not finding it gives a message, but the apply still succeeds.
    ASSERT_TRUE(f.apply(keys::All, {false, false}));
    EXPECT_TRUE(f.cat.descriptors.empty());
    EXPECT_EQ(sectionBytes(f.cat).left(8), psitest::hex("01 B0 09 FF FF C1 00 00"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], (Message{MessageStyle::Information, "PMT", "CannotFindCorrespondingPSI"}));
}

TEST(PsiCADescriptors, MatchRulesOfTheItemOperations)
{
    // The program loop holds channel 1's ECM 0x740 with the reserved bits set
    // and channel 2's ECM 0x000 exactly; stream 0 holds channel 1's 0x710
    // with the reserved bits and channel 2's 0x711 exactly. "Add" runs with
    // channel 2 out of use, so its exact descriptor is stripped.
    struct Case {
        const char *name;
        QStringView operation;
        QStringView scope;
        // Before the operation the program loop holds three descriptors and the stream two. Adding
        // at stream level, for example, does not recognise 0xE710 as 0x710, so it appends an exact
        // one and strips channel 2's: still two. Removal at stream level takes out 0x711 alone and
        // leaves one.
        std::size_t programDescriptors; // after the operation (0x52 included)
        std::size_t streamDescriptors;
    } cases[] = {
        {"program add finds the reserved-bit form", keys::Add, keys::Prog, 2, 2},
        {"stream add does not, and adds an exact one", keys::Add, keys::PID, 3, 2},
        {"program removal does not match it", keys::Delete, keys::Prog, 2, 2},
        {"stream removal matches exact PIDs only", keys::Delete, keys::PID, 3, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MuxScrFixture f;
        f.table.slot(1).setChannelEcmPid(0, 0x740);
        TPMTSection &pmt = f.pmts[0];
        pmt.programDescriptors.push_back(Ca(0x0B00, 0xE740));
        pmt.programDescriptors.push_back(Ca(0x0C00, 0x0000));
        pmt.streams[0].descriptors.push_back(Ca(0x0B00, 0xE710));
        pmt.streams[0].descriptors.push_back(Ca(0x0C00, 0x0711));
        fixLengths(pmt);
        const bool add = c.operation == QStringView(keys::Add);
        // Removal runs with both channels in use, so what it takes out depends on the match and
        // not on a channel being switched off.
        const MuxScrChannelUse use = add ? MuxScrChannelUse{true, false} : MuxScrChannelUse{true, true};
        // The program is given by its table slot, here 1, and found in the PMT array at index 0.
        ASSERT_TRUE(ApplyMuxScrItemCADescriptors(c.operation, c.scope, f.view(), f.table.view(), f.pmts, 1, 0, use));
        EXPECT_EQ(f.pmts[0].programDescriptors.size(), c.programDescriptors);
        EXPECT_EQ(f.pmts[0].streams[0].descriptors.size(), c.streamDescriptors);
        sectionBytes(f.pmts[0]);
    }
}

// A stream's CA descriptor goes to the PMT stream on its entry's output PID,
// wherever the entry stands in the PID list: derived streams stand in the
// reverse order of the list, and ECM, EMM and unrouted entries have no
// stream. Channel 1 (CAS 0x0B00) in use; program 21 scrambled by stream.
TEST(PsiCADescriptors, AStreamDescriptorLandsOnTheStreamOfItsEntry)
{
    struct Case {
        const char *what;
        std::vector<PidRow> entries;
        std::vector<uint16_t> streams;                      // the PMT's, in order
        std::map<uint16_t, std::vector<uint16_t>> ecmsOn; // stream PID -> ECM PIDs of its CA descriptors
    };
    const std::vector<Case> cases = {
        {"streams in the reverse order of the entries",
         {{0x201, 2, 0x201, 1, 0x710}, {0x202, 4, 0x202, 0, 0x720}},
         {0x202, 0x201},
         {{0x201, {0x710}}}},
        {"an ECM entry before the stream", {{0x150, 256, 0x150, 1, 0x7E0}, {0x201, 2, 0x201, 1, 0x710}}, {0x201},
         {{0x201, {0x710}}}},
        {"an EMM entry before the stream", {{0x160, 512, 0x160, 1, 0x7E0}, {0x201, 2, 0x201, 1, 0x710}}, {0x201},
         {{0x201, {0x710}}}},
        {"an unrouted entry before the stream: its own goes nowhere",
         {{0x301, 2, 0x4301, 1, 0x7A0}, {0x302, 4, 0x302, 1, 0x720}},
         {0x302},
         {{0x302, {0x720}}}},
        {"an output PID apart from the input PID", {{0x201, 2, 0x301, 1, 0x710}, {0x202, 4, 0x302, 1, 0x720}},
         {0x302, 0x301},
         {{0x301, {0x710}}, {0x302, {0x720}}}},
        {"a type-127 entry between: still by PID",
         {{0x201, 2, 0x201, 1, 0x710}, {0x150, 127, 0x150, 1, 0x7F0}, {0x202, 4, 0x202, 1, 0x720}},
         {0x201, 0x202},
         {{0x201, {0x710}}, {0x202, {0x720}}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MuxScrFixture f;
        f.table.setPids(1, c.entries);
        // Rebuilt with the case's streams in the case's order, so their positions need not agree
        // with the positions of the entries in the PID list.
        TPMTSection pmt = pmtOf(21, {});
        for (uint16_t pid : c.streams)
            pmt.streams.push_back(stream(2, pid));
        fixLengths(pmt);
        f.pmts[0] = pmt;
        ASSERT_TRUE(f.apply(keys::PMT, {true, false}));
        for (const TPMTStream &s : f.pmts[0].streams) {
            std::vector<uint16_t> ecms;
            for (const TDescriptorSlot &d : s.descriptors) {
                ASSERT_EQ(d.tag, CADescriptorTag);
                EXPECT_EQ(d.data[0] << 8 | d.data[1], 0x0B00);
                // The descriptor data is the system id in bytes 0 and 1 and the PID in bytes 2 and
                // 3. The mask drops the three bits above the PID.
                ecms.push_back(uint16_t((d.data[2] << 8 | d.data[3]) & 0x1FFF));
            }
            // A stream the case does not list has to carry no CA descriptor, so a missing key
            // stands for an empty list.
            const auto want = c.ecmsOn.find(s.elementaryPid.low13());
            EXPECT_EQ(ecms, want == c.ecmsOn.end() ? std::vector<uint16_t>{} : want->second)
                << "stream " << s.elementaryPid.low13();
        }
        // A CA system edit finds the same streams.
        ASSERT_TRUE(SetMuxScrCAParam(keys::SuperCASID, {}, f.pmts, nullptr, f.table.view(), 0, 0, 0x500, 0x0B00,
                                     0x0D00)
                    || c.ecmsOn.empty());
        for (const TPMTStream &s : f.pmts[0].streams)
            for (const TDescriptorSlot &d : s.descriptors)
                EXPECT_EQ(d.data[0] << 8 | d.data[1], 0x0D00) << "stream " << s.elementaryPid.low13();
    }
}

TEST(PsiCADescriptors, RemovalTakesOutOnlyTheFirstOfTwoIdenticalDescriptors)
{
    MuxScrFixture f;
    TPMTSection &pmt = f.pmts[1];
    pmt.programDescriptors.push_back(Ca(0x0B00, 0x700));
    pmt.programDescriptors.push_back(Ca(0x0B00, 0x700));
    fixLengths(pmt);
    // Channel 2's descriptor 0x701 was not put in; having nothing to remove for a channel is no
    // failure.
    ASSERT_TRUE(ApplyMuxScrItemCADescriptors(keys::Delete, keys::Prog, f.view(), f.table.view(), f.pmts, 0, 0,
                                             {true, true}));
    // The 0x52 descriptor and the second of the two copies remain.
    ASSERT_EQ(f.pmts[1].programDescriptors.size(), 2u);
    EXPECT_EQ(f.pmts[1].programDescriptors[1], Ca(0x0B00, 0x700));
}

// --- scramblers ---------------------------------------------------------------

namespace {

struct ScrFixture {
    QByteArray param = scrParamBytes();
    SCRProgArray programs;
    // The program record lists three streams but the PMT has two, so record stream 2 (PID 0x102)
    // is PMT stream 1. Lookups have to go by PID.
    PMTArray pmts{pmtOf(5, {stream(2, 0x101), stream(4, 0x102)})};
    TCATSection cat = psitest::cat(0);

    ScrFixture()
    {
        TScrProgram p;
        p.setStreamCount(3);
        p.setStream(0, 0x101, 2);
        p.setStream(1, 0x1FF, 127); // a PID without a PMT stream
        p.setStream(2, 0x102, 4);
        for (std::size_t c = 0; c < 4; ++c) {
            // The last digit of each ECM PID is the channel: channel 4 has 0x803 for the program,
            // 0x813 for stream 0 and 0x833 for stream 2. Channel 1's program ECM PID 0x800 equals
            // channel 4's EMM PID, but the one belongs in a PMT and the other in the CAT.
            p.setProgramEcm(c, 0, uint16_t(0x800 + c));
            p.setStreamEcm(c, 0, 0, uint16_t(0x810 + c));
            p.setStreamEcm(c, 2, 0, uint16_t(0x830 + c));
        }
        // State 2 scrambles by stream, following the flags set below; state 1 scrambles the whole
        // program and 0 leaves it clear.
        p.setScrambleState(2);
        p.setStreamScrambled(0, 1);
        p.setStreamScrambled(2, 1);
        programs.push_back(p);
    }
    TScrParam view() const { return TScrParam(bytesOf(param)); }
    // Channels 1 and 4 are in use by default, so a pass that took the second descriptor for
    // channel 2 would show the wrong CAS ID.
    bool apply(ScrChannelUse use = {true, false, false, true})
    {
        return ApplyScrCADescriptors(keys::All, view(), &programs, pmts, cat, use);
    }
};

} // namespace

TEST(PsiCADescriptors, ScramblerStreamsThenWholeProgram)
{
    ScrFixture f;
    const QByteArray original = allBytes(f.pmts, f.cat);
    ASSERT_TRUE(f.apply());
    const auto &s = f.pmts[0].streams;
    EXPECT_EQ(s[0].descriptors.size(), 2u);
    EXPECT_EQ(s[0].descriptors[0], Ca(0x0B00, 0x810));
    EXPECT_EQ(s[0].descriptors[1], Ca(0x0E00, 0x813));
    EXPECT_EQ(s[1].descriptors[1], Ca(0x0E00, 0x833)); // stream 2 of the record is PMT stream 1
    EXPECT_EQ(f.cat.descriptors.size(), 2u);
    // The CAT holds one descriptor for each channel in use, with its EMM PID: 0x500 for channel 1
    // and 0x800 for channel 4.
    EXPECT_EQ(f.cat.descriptors[1], Ca(0x0E00, 0x800));

    // Whole-program scrambling removes the stream-level descriptors on a scrambler.
    f.programs[0].setScrambleState(1);
    ASSERT_TRUE(f.apply());
    // The 0x52 descriptor and one for each of the two channels in use.
    EXPECT_EQ(f.pmts[0].programDescriptors.size(), 3u);
    EXPECT_TRUE(f.pmts[0].streams[0].descriptors.empty());
    EXPECT_TRUE(f.pmts[0].streams[1].descriptors.empty());

    f.programs[0].setScrambleState(0);
    ASSERT_TRUE(f.apply({false, false, false, false}));
    // The stream flags are still set here; a state of 0 and no channel in use are enough to bring
    // back the original bytes.
    EXPECT_EQ(allBytes(f.pmts, f.cat), original);
}

// The counterpart to the scrambler's rule above: here a change from by-stream to whole-program
// scrambling adds the program's descriptors and leaves those of the streams in place.
TEST(PsiCADescriptors, MuxScrKeepsStreamDescriptorsWhenSwitchedToWholeProgram)
{
    MuxScrFixture f;
    ASSERT_TRUE(f.apply(keys::PMT));
    f.table.slot(1).setScrambleMode(1);
    ASSERT_TRUE(f.apply(keys::PMT));
    EXPECT_EQ(f.pmts[0].streams[0].descriptors.size(), 2u);
    EXPECT_EQ(f.pmts[0].programDescriptors.size(), 3u);
}

// --- set operations -----------------------------------------------------------

TEST(PsiCADescriptors, MatchCADescriptor)
{
    // The mode names the field to change, and `match` has to agree with the other one. Under CAID,
    // `match` is the system id and the values are PIDs; under SystemID, `match` is the PID and the
    // values are system ids.
    struct Case {
        QStringView mode;
        uint16_t match, oldValue, newValue;
        bool changed;
        TDescriptorSlot after;
    } cases[] = {
        {keys::CAID, 0x0B00, 0x0700, 0x0777, true, Ca(0x0B00, 0x0777)},
        {keys::CAID, 0x0C00, 0x0700, 0x0777, false, Ca(0x0B00, 0x0700)},
        {keys::SystemID, 0x0700, 0x0B00, 0x0D00, true, Ca(0x0D00, 0x0700)},
        {keys::SystemID, 0x0701, 0x0B00, 0x0D00, false, Ca(0x0B00, 0x0700)},
        {u"Other", 0x0B00, 0x0700, 0x0777, false, Ca(0x0B00, 0x0700)},
        // The PID field by its 13 bits, the three above them kept.
        {keys::CAID, 0x0B00, 0xE700, 0x0777, true, Ca(0x0B00, 0x0777)},
        {keys::SystemID, 0xE700, 0x0B00, 0x0D00, true, Ca(0x0D00, 0x0700)},
    };
    for (const auto &c : cases) {
        TDescriptorSlot d = Ca(0x0B00, 0x0700);
        EXPECT_EQ(MatchCADescriptor(c.mode, d, c.match, c.oldValue, c.newValue), c.changed);
        // Compared for the refused cases too, so a call that returns false must also leave the
        // descriptor as it was.
        EXPECT_EQ(d, c.after);
    }
    // The stored PID field is 0xE700 this time: the search value 0x0700 finds it by its low 13
    // bits, and the new PID 0x0777 goes in below the kept upper bits, giving 0xE777.
    TDescriptorSlot reserved = Ca(0x0B00, 0xE700);
    EXPECT_TRUE(MatchCADescriptor(keys::CAID, reserved, 0x0B00, 0x0700, 0x0777));
    EXPECT_EQ(reserved, Ca(0x0B00, 0xE777));
}

TEST(PsiCADescriptors, SetCAParam)
{
    MuxScrFixture f;
    ASSERT_TRUE(f.apply(keys::All));
    // ECM PID of channel 1 of program 20 (PMT index 1), then of a stream.
    EXPECT_TRUE(SetMuxScrCAParam(keys::EcmPid, keys::Prog, f.pmts, &f.cat, f.table.view(), 1, 0, 0x0B00, 0x700, 0x7A0));
    EXPECT_EQ(f.pmts[1].programDescriptors[1], Ca(0x0B00, 0x7A0));
    EXPECT_TRUE(SetMuxScrCAParam(keys::EcmPid, keys::PID, f.pmts, &f.cat, f.table.view(), 0, 1, 0x0C00, 0x721, 0x7A1));
    EXPECT_EQ(f.pmts[0].streams[1].descriptors[1], Ca(0x0C00, 0x7A1));
    // This family does not accept the scope name MuxScrProg, and the next line shows the same for
    // an unknown field. Both return false.
    EXPECT_FALSE(SetMuxScrCAParam(keys::EcmPid, keys::MuxScrProg, f.pmts, &f.cat, f.table.view(), 1, 0, 0x0B00, 0x7A0, 1));
    EXPECT_FALSE(SetMuxScrCAParam(u"pcrpid", keys::Prog, f.pmts, &f.cat, f.table.view(), 1, 0, 0x0B00, 0x7A0, 1));
    // EMM PID in the CAT; no CAT, no change.
    EXPECT_TRUE(SetMuxScrCAParam(keys::EmmPid, {}, f.pmts, &f.cat, f.table.view(), 0, 0, 0x0C00, 0x600, 0x6A0));
    EXPECT_EQ(f.cat.descriptors[1], Ca(0x0C00, 0x6A0));
    EXPECT_FALSE(SetMuxScrCAParam(keys::EmmPid, {}, f.pmts, nullptr, f.table.view(), 0, 0, 0x0C00, 0x6A0, 1));

    // CA system id of channel 1 everywhere: whole program, scrambled streams, CAT.
    f.table.slot(0).setChannelEcmPid(0, 0x7A0);
    // Here the matched value is the channel's EMM PID 0x500, used for the CAT; in the PMTs the
    // descriptors are found by the ECM PIDs in the table.
    EXPECT_TRUE(SetMuxScrCAParam(keys::SuperCASID, {}, f.pmts, &f.cat, f.table.view(), 0, 0, 0x500, 0x0B00, 0x0D00));
    EXPECT_EQ(f.pmts[1].programDescriptors[1], Ca(0x0D00, 0x7A0));
    EXPECT_EQ(f.pmts[0].streams[0].descriptors[0], Ca(0x0D00, 0x710));
    EXPECT_EQ(f.pmts[0].streams[1].descriptors[0], Ca(0x0D00, 0x720));
    EXPECT_EQ(f.cat.descriptors[0], Ca(0x0D00, 0x500));
    EXPECT_EQ(f.pmts[0].streams[1].descriptors[1], Ca(0x0C00, 0x7A1)); // channel 2 untouched
}

TEST(PsiCADescriptors, SuperCASIDWithoutScrambledProgramsStillChangesTheCat)
{
    ScrFixture f;
    // With the program clear, the apply puts channel 2's descriptor into the CAT and nothing into
    // the PMT, so the edit has just the CAT to change.
    f.programs[0].setScrambleState(0);
    ASSERT_TRUE(f.apply({false, true, false, false}));
    EXPECT_TRUE(SetScrCAParam(keys::SuperCASID, {}, f.pmts, &f.cat, &f.programs, 1, 0, 0x600, 0x0C00, 0x0F00));
    EXPECT_EQ(f.cat.descriptors[0], Ca(0x0F00, 0x600));
    // The old system id is gone after the first edit, so repeating it finds nothing and returns
    // false.
    EXPECT_FALSE(SetScrCAParam(keys::SuperCASID, {}, f.pmts, &f.cat, &f.programs, 1, 0, 0x600, 0x0C00, 0x0F00));

    // The scramblers take "MuxScrPID" for "PID".
    f.programs[0].setScrambleState(2);
    ASSERT_TRUE(f.apply({true, false, false, false}));
    // The stream is given by its place in the PMT: index 1 is PID 0x102, which is stream 2 of the
    // record and so has ECM PID 0x830.
    EXPECT_TRUE(SetScrCAParam(keys::EcmPid, keys::MuxScrPID, f.pmts, &f.cat, &f.programs, 0, 1, 0x0B00, 0x830, 0x8A0));
    EXPECT_EQ(f.pmts[0].streams[1].descriptors[0], Ca(0x0B00, 0x8A0));
}

// The scramblers' descriptors derived afresh: a CAT and a PMT holding what a
// cut step left (a descriptor for a value no longer held, one stored with
// the reserved bits above its PID, one put in by hand) against the records.
// Channel 1 (CAS 0x0B00, EMM 0x500) and 4 (CAS 0x0E00, EMM 0x800) in use.
TEST(PsiCADescriptors, DerivedFromTheRecordsWhateverTheTablesHeld)
{
    // Neither its system id nor its PID belongs to one of the four channels, which is what marks
    // it as foreign and lets it survive a derivation.
    const TDescriptorSlot handMade = Ca(0x1234, 0x064);
    const TDescriptorSlot reserved = Ca(0x0B00, 0xE500);  // channel 1's, bits '111' above the PID
    struct Case {
        const char *what;
        std::vector<TDescriptorSlot> catHeld;
        std::vector<TDescriptorSlot> catWant;
    };
    const std::vector<Case> cases = {
        {"an EMM PID no longer held takes the missing one's place",
         {Ca(0x0B00, 0x501), handMade, Ca(0x0E00, 0x800)},
         {Ca(0x0B00, 0x500), handMade, Ca(0x0E00, 0x800)}},
        {"a spare beside the channel's own goes", {Ca(0x0B00, 0x501), Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)},
         {Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)}},
        {"a CA system no longer held, on a channel's EMM PID", {Ca(0x0BFF, 0x500), Ca(0x0E00, 0x800)},
         {Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)}},
        {"reserved bits: the channel's own, kept as stored, and no second", {reserved, Ca(0x0E00, 0x800)},
         {reserved, Ca(0x0E00, 0x800)}},
        {"a channel out of use takes its own out", {Ca(0x0C00, 0x600), Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)},
         {Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)}},
        {"one put in by hand stays; a missing one is appended", {handMade}, {handMade, Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)}},
        {"twice the same: once", {Ca(0x0B00, 0x500), Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)}, {Ca(0x0B00, 0x500), Ca(0x0E00, 0x800)}},
    };
    for (const Case &c : cases) {
        ScrFixture f;
        // Each one is inserted at the current end, so the CAT holds them in the order listed.
        for (const TDescriptorSlot &d : c.catHeld)
            ASSERT_TRUE(InsertTableDescriptor(LocCAT, d, f.cat, int(f.cat.descriptors.size()))) << c.what;
        ASSERT_TRUE(DeriveScrCADescriptors(f.view(), &f.programs, f.pmts, f.cat, {true, false, false, true})) << c.what;
        // Order counts here: a corrected descriptor has to stand where the outdated one stood, and
        // a newly added one at the end.
        EXPECT_EQ(std::vector<TDescriptorSlot>(f.cat.descriptors.begin(), f.cat.descriptors.end()), c.catWant) << c.what;
    }
}

TEST(PsiCADescriptors, DerivedPmtDescriptorsFollowTheProgramRecord)
{
    ScrFixture f;
    const ScrChannelUse use{true, false, false, true};
    ASSERT_TRUE(f.apply(use));
    // The reference for the repair below: deriving has to undo the two altered descriptors
    // exactly.
    const PMTArray applied = f.pmts;
    // What a cut step leaves: stream 0's channel-1 ECM PID moved to 0x811
    // in the PMT only, a CA system no longer held on stream 2, one by hand.
    TDescriptorSlot &moved = f.pmts[0].streams[0].descriptors[0];
    // Used here as a plain editing tool that puts the PMT out of step with the record, which still
    // holds 0x810.
    ASSERT_TRUE(MatchCADescriptor(keys::CAID, moved, 0x0B00, 0x810, 0x811));
    TDescriptorSlot &other = f.pmts[0].streams[1].descriptors[1];
    ASSERT_TRUE(MatchCADescriptor(keys::SystemID, other, 0x833, 0x0E00, 0x0EEE));
    // Position 1 is directly behind the 0x52 descriptor; the expected PMT gets it in the same
    // place.
    ASSERT_TRUE(InsertTableDescriptor(LocPMTProgram, Ca(0x1234, 0x064), f.pmts[0], 1));
    ASSERT_TRUE(DeriveScrCADescriptors(f.view(), &f.programs, f.pmts, f.cat, use));
    PMTArray want = applied;
    ASSERT_TRUE(InsertTableDescriptor(LocPMTProgram, Ca(0x1234, 0x064), want[0], 1));
    // The CAT is the same on both sides, so the comparison is about the PMTs.
    EXPECT_EQ(allBytes(f.pmts, f.cat), allBytes(want, f.cat));
    // The record scrambled as a whole: the streams' descriptors go, the
    // program's come; unscrambled, only the one by hand stays.
    f.programs[0].setScrambleState(1);
    ASSERT_TRUE(DeriveScrCADescriptors(f.view(), &f.programs, f.pmts, f.cat, use));
    // The 0x52 descriptor, the one put in by hand and those of channels 1 and 4.
    EXPECT_EQ(f.pmts[0].programDescriptors.size(), 4u);
    EXPECT_TRUE(f.pmts[0].streams[0].descriptors.empty());
    f.programs[0].setScrambleState(0);
    f.programs[0].setStreamScrambled(0, 0);
    f.programs[0].setStreamScrambled(2, 0);
    ASSERT_TRUE(DeriveScrCADescriptors(f.view(), &f.programs, f.pmts, f.cat, use));
    // Both channels are still in use here; the program and its streams being clear is enough to
    // take their descriptors out of the PMT.
    EXPECT_EQ(f.pmts[0].programDescriptors.size(), 2u);
    EXPECT_EQ(f.pmts[0].programDescriptors[1], Ca(0x1234, 0x064));
}

// The CAT pass of both families finds a channel's descriptor stored with the
// reserved bits above its PID, keeps it as stored and takes it out for a
// channel out of use.
TEST(PsiCADescriptors, TheCatPassMatchesThe13BitPid)
{
    ScrFixture f;
    ASSERT_TRUE(InsertTableDescriptor(LocCAT, Ca(0x0B00, 0xE500), f.cat, 0));
    ASSERT_TRUE(ApplyScrCATDescriptors(f.view(), f.cat, {true, false, false, false}));
    // Still one: had the stored 0xE500 not been recognised as PID 0x500, a second descriptor would
    // have been appended.
    ASSERT_EQ(f.cat.descriptors.size(), 1u);
    EXPECT_EQ(f.cat.descriptors[0], Ca(0x0B00, 0xE500));
    ASSERT_TRUE(ApplyScrCATDescriptors(f.view(), f.cat, {false, false, false, false}));
    EXPECT_TRUE(f.cat.descriptors.empty());

    MuxScrFixture m;
    ASSERT_TRUE(InsertTableDescriptor(LocCAT, Ca(0x0B00, 0xE500), m.cat, 0));
    ASSERT_TRUE(ApplyMuxScrCATDescriptors(m.view(), m.cat, {true, false}));
    ASSERT_EQ(m.cat.descriptors.size(), 1u);
    EXPECT_EQ(m.cat.descriptors[0], Ca(0x0B00, 0xE500));
}

// Channel 1's CAT descriptor (CAS 0x0B00, EMM PID 0x500) as a device may
// store it: the bits above the 13-bit PID clear, the standard '111', or any
// other. Every pass and edit finds it as the channel's and keeps those bits.
TEST(PsiCADescriptors, ACatDescriptorIsTheChannelsWhateverTheBitsAboveItsPid)
{
    // One way of changing a CAT together with its expected outcome. `after` takes the PID field as
    // stored and returns the descriptor that should be left, or no value if it should be gone.
    struct Operation {
        const char *what;
        std::function<bool(TCATSection &)> run;
        // A plain function pointer, so the lambdas given for it cannot capture anything.
        std::optional<TDescriptorSlot> (*after)(uint16_t stored); // none: taken out
    };
    // Shared by all rounds, since the operations read just the channel parameters from them and
    // change the CAT they are handed.
    const ScrFixture scr;
    const MuxScrFixture mux;
    const auto kept = [](uint16_t stored) { return std::optional(Ca(0x0B00, stored)); };
    const auto gone = [](uint16_t) { return std::optional<TDescriptorSlot>(); };
    const std::vector<Operation> operations = {
        {"scrambler CAT pass, channel in use",
         [&](TCATSection &cat) { return ApplyScrCATDescriptors(scr.view(), cat, {true, false, false, false}); }, kept},
        {"scrambler CAT pass, channel out of use",
         [&](TCATSection &cat) { return ApplyScrCATDescriptors(scr.view(), cat, {false, false, false, false}); }, gone},
        {"scrambler derivation, channel in use",
         [&](TCATSection &cat) {
             // With no PMTs and no program records, the CAT is all the derivation can change.
             PMTArray pmts;
             return DeriveScrCADescriptors(scr.view(), nullptr, pmts, cat, {true, false, false, false});
         },
         kept},
        {"scrambler derivation, channel out of use",
         [&](TCATSection &cat) {
             PMTArray pmts;
             return DeriveScrCADescriptors(scr.view(), nullptr, pmts, cat, {false, false, false, false});
         },
         gone},
        {"multiplexer-scrambler CAT pass, channel in use",
         [&](TCATSection &cat) { return ApplyMuxScrCATDescriptors(mux.view(), cat, {true, false}); }, kept},
        {"multiplexer-scrambler CAT pass, channel out of use",
         [&](TCATSection &cat) { return ApplyMuxScrCATDescriptors(mux.view(), cat, {false, false}); }, gone},
        {"EMM PID edit",
         [](TCATSection &cat) {
             PMTArray pmts;
             // The edit searches for PID 0x500 under system id 0x0B00. The new PID replaces the
             // low 13 bits and keeps the rest, so 0xE500 becomes 0xE5A0 and 0x2500 becomes 0x25A0.
             return SetScrCAParam(keys::EmmPid, {}, pmts, &cat, nullptr, 0, 0, 0x0B00, 0x500, 0x5A0);
         },
         [](uint16_t stored) { return std::optional(Ca(0x0B00, uint16_t((stored & 0xE000) | 0x5A0))); }},
        {"CA system edit",
         [](TCATSection &cat) {
             PMTArray pmts;
             return SetScrCAParam(keys::SuperCASID, {}, pmts, &cat, nullptr, 0, 0, 0x500, 0x0B00, 0x0D00);
         },
         [](uint16_t stored) { return std::optional(Ca(0x0D00, stored)); }},
    };
    // The same 13-bit PID 0x500 with the bits above it clear, all set, and with just the lowest of
    // the three set.
    for (const uint16_t stored : {uint16_t(0x0500), uint16_t(0xE500), uint16_t(0x2500)}) {
        for (const Operation &op : operations) {
            SCOPED_TRACE(testing::Message() << op.what << ", PID field 0x" << std::hex << stored);
            // A new CAT for each pair of stored form and operation, so no result carries over into
            // the next round.
            TCATSection cat = psitest::cat(0);
            ASSERT_TRUE(InsertTableDescriptor(LocCAT, Ca(0x0B00, stored), cat, 0));
            ASSERT_TRUE(op.run(cat));
            const std::optional<TDescriptorSlot> want = op.after(stored);
            // Compares the whole list, so a duplicate added beside the stored descriptor fails as
            // much as a changed one.
            EXPECT_EQ(std::vector<TDescriptorSlot>(cat.descriptors.begin(), cat.descriptors.end()),
                      want ? std::vector<TDescriptorSlot>{*want} : std::vector<TDescriptorSlot>{});
        }
    }
}
