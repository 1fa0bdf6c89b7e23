#include "devices/mux/newmuxtables.h"
#include "devices/muxscr/muxscrprogramsderived.h"
#include "devices/muxscr/muxscrscramble.h"
#include "psi/cadescriptors.h"
#include "psi/recordviews.h"

#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using namespace muxscr;

constexpr int TableSize = 124328;

// An output table with used slots of program number 100 + slot and
// `streams` PID entries each (output PIDs 0x100 + 16 x slot + k).
QByteArray Table(int slotCount, int streams)
{
    QByteArray t(TableSize, '\0');
    const auto w = psi::TOutputTSTableWriter(psi::bytesOf(t));
    w.setU16(psi::OutputLayout.programCountAt, quint16(slotCount));
    for (int s = 0; s < slotCount; ++s) {
        w.setUsed(std::size_t(s), true);
        const auto p = w.program(std::size_t(s));
        p.setU16(6, quint16(100 + s));
        p.setU16(psi::OutputLayout.pidCountAt, quint16(streams));
        for (int k = 0; k < streams; ++k)
            p.pid(std::size_t(k)).setOutputPidWord(quint16(0x100 + 16 * s + k));
    }
    return t;
}

TEST(MuxScrScramble, ProgramAndStreamTicksFollowTheModeRules)
{
    QByteArray t = Table(2, 3);
    EXPECT_EQ(FindProgramSlot(t, 101), 1);
    EXPECT_EQ(FindProgramSlot(t, 555), -1);

    TickProgram(t, 0);
    EXPECT_EQ(ScrambleMode(t, 0), 1);
    // One stream unticked while the program was whole: the others keep their ticks.
    UntickStream(t, 0, 1, {{0, true}, {1, false}, {2, true}});
    EXPECT_EQ(ScrambleMode(t, 0), 2);
    EXPECT_TRUE(StreamScrambled(t, 0, 0));
    EXPECT_FALSE(StreamScrambled(t, 0, 1));
    EXPECT_TRUE(StreamScrambled(t, 0, 2));
    // Unticking the last flagged streams makes the program clear.
    UntickStream(t, 0, 0, {});
    UntickStream(t, 0, 2, {});
    EXPECT_EQ(ScrambleMode(t, 0), 0);

    EXPECT_TRUE(TickStream(t, 1, 2));
    EXPECT_FALSE(TickStream(t, 1, 2));
    EXPECT_EQ(ScrambleMode(t, 1), 2);
    EXPECT_FALSE(UntickProgram(t, 1));  // mode 2 stays
    EXPECT_EQ(ScrambleMode(t, 1), 2);
    TickProgram(t, 1);
    EXPECT_TRUE(UntickProgram(t, 1));
    EXPECT_EQ(ScrambleMode(t, 1), 0);
    EXPECT_FALSE(StreamScrambled(t, 1, 2));

    EXPECT_EQ(ProgramImage(23, 1), 56);
    EXPECT_EQ(ProgramImage(55, 0), 33);
    EXPECT_EQ(ProgramImage(4, 2), 57);
    EXPECT_EQ(ProgramImage(7, 1), 7);
}

TEST(MuxScrScramble, FieldsLiveAtTheirSlotOffsets)
{
    QByteArray t = Table(1, 2);
    SetACIndex(t, 0, -1, 2, 7);
    SetACIndex(t, 0, 1, 1, 9);
    psi::PMTArray none;
    SetEcmPid(t, 0, -1, 1, 0x0123, none, 0x4AD0);
    SetEcmPid(t, 0, 1, 2, 0x0456, none, 0x4AD0);
    const int slotAt = int(psi::OutputLayout.programsAt);
    EXPECT_EQ(quint8(t[slotAt + 101]), 7);
    EXPECT_EQ(quint8(t[slotAt + 102]), 0x23);
    EXPECT_EQ(quint8(t[slotAt + 108 + 18 + 12]), 9);
    EXPECT_EQ(quint8(t[slotAt + 108 + 18 + 16]), 0x56);
    EXPECT_EQ(ACIndexOf(t, 0, -1, 2), 7);
    EXPECT_EQ(EcmPidOf(t, 0, 1, 2), 0x0456);
    // Out-of-range slots, entries and channels change nothing.
    const QByteArray before = t;
    SetACIndex(t, 80, -1, 1, 1);
    SetACIndex(t, 0, 80, 1, 1);
    SetEcmPid(t, 0, -1, 3, 1, none, 0);
    EXPECT_EQ(t, before);
}

TEST(MuxScrScramble, EcmPidCountPerChannelInUse)
{
    QByteArray t = Table(16, 1);
    psi::PMTArray none;
    for (int s = 0; s < 16; ++s) {
        TickProgram(t, s);
        SetEcmPid(t, s, -1, 1, quint16(0x200 + s), none, 0);
        SetEcmPid(t, s, -1, 2, quint16(0x300 + s % 4), none, 0);
    }
    EXPECT_EQ(CheckEcmPidCount(t, {true, true}), 1);
    EXPECT_EQ(CheckEcmPidCount(t, {false, true}), 0);
    EXPECT_EQ(EcmPidCountMessage(1),
              "Channel 1 ECMPID Number can not be more then 15!Please reduce the scrambled program!");
    EXPECT_EQ(EcmPidCountMessage(3).left(24), "Channel 1 and Channel 2 ");

    // Sixteen programs sharing fewer PIDs pass; stream PIDs count for mode 2.
    SetEcmPid(t, 15, -1, 1, 0x200, none, 0);
    EXPECT_EQ(CheckEcmPidCount(t, {true, true}), 0);
    UntickProgram(t, 15);
    EXPECT_TRUE(TickStream(t, 15, 0));
    SetEcmPid(t, 15, 0, 1, 0x999, none, 0);
    EXPECT_EQ(CheckEcmPidCount(t, {true, false}), 1);
}

TEST(MuxScrScramble, EcmPidTextAndDescriptorMove)
{
    EXPECT_EQ(CheckEcmPidText("").text, "0");
    const EcmPidText refused = CheckEcmPidText("9000");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(refused.text, "8191");
    EXPECT_EQ(CheckEcmPidText("8191").value, 8191);

    QByteArray t = Table(1, 1);
    TickProgram(t, 0);
    psi::PMTArray pmts(1);
    pmts[0].header.bytes[3] = 0;
    pmts[0].header.bytes[4] = 100;
    pmts[0].programDescriptors.push_back(psi::MakeCADescriptor(0x4AD0, 0x100));
    SetEcmPid(t, 0, -1, 1, 0x100, pmts, 0x4AD0);
    SetEcmPid(t, 0, -1, 1, 0x101, pmts, 0x4AD0);
    EXPECT_EQ(EcmPidOf(t, 0, -1, 1), 0x101);
    ASSERT_EQ(pmts[0].programDescriptors.size(), 1u);
    EXPECT_EQ(pmts[0].programDescriptors[0], psi::MakeCADescriptor(0x4AD0, 0x101));
}

}  // namespace

// A program scrambled as a whole keeps its streams' scrambling descriptors
// while their channel is in use; once the channel is switched off nothing
// sends those ECMs, and the next Apply takes the descriptors out (the
// program-level ones go by the CA pass itself).
TEST(MuxScrScramble, WholeProgramDropsStreamDescriptorsOfAChannelSwitchedOff)
{
    struct Case {
        psi::MuxScrChannelUse use;
        bool kept;
    };
    const Case cases[] = {{{true, false}, true}, {{false, true}, false}, {{false, false}, false}};
    for (const Case &c : cases) {
        mux::OutputTSTable out;
        out.bytes() = Table(1, 2);
        ASSERT_TRUE(out.setSlotU16(0, mux::OutputSlot::ScrambleMode, 1));
        QByteArray param(68, '\0');
        param[34] = char(0x00), param[35] = char(0x0B);  // channel 1's CAS ID 0x0B00
        param[58] = char(0x00), param[59] = char(0x0C);  // channel 2's CAS ID 0x0C00
        psi::TPMTSection pmt;
        pmt.header.bytes = {0x02, 0xB0, 0, 0, 100, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0};
        for (const uint16_t pid : {0x101, 0x100}) {
            psi::TPMTStream stream;
            stream.streamType = 2;
            stream.elementaryPid.set(uint16_t(0xE000 | pid));
            stream.esInfoLength.set(0xF006);
            stream.descriptors.push_back(psi::MakeCADescriptor(0x0B00, 0x700));
            pmt.streams.push_back(stream);
        }
        mux::OutputPortPsi ps;
        ps.pmt.push_back(pmt);
        ps.pmtLoaded = true;
        ScramblingDescriptorsInStep(ps, out, psi::TMuxScrParam(psi::bytesOf(param)), c.use);
        for (const psi::TPMTStream &stream : ps.pmt.front().streams)
            EXPECT_EQ(stream.descriptors.size(), c.kept ? 1u : 0u) << c.use[0] << c.use[1];
    }
}

// A stream scrambled on its own keeps its descriptor (rewritten to its ECM
// PID) on the PMT stream of its PID entry's output PID, whatever order the
// PMT lists its streams in; the stream of an entry not scrambled loses one.
TEST(MuxScrScramble, StreamDescriptorsInStepFollowTheEntrysPid)
{
    struct Case {
        const char *name;
        std::vector<uint16_t> pmtOrder;  // stream PIDs as the PMT lists them
        std::vector<uint16_t> heldOn;    // streams that start with a console descriptor
    };
    const Case cases[] = {{"list order", {0x100, 0x101}, {0x100, 0x101}},
                          {"reverse order", {0x101, 0x100}, {0x100, 0x101}},
                          {"reverse order, the other stream's alone", {0x101, 0x100}, {0x101}}};
    for (const Case &c : cases) {
        QByteArray t = Table(1, 2);
        ASSERT_TRUE(TickStream(t, 0, 0));  // entry 0 (PID 0x100) scrambled alone
        psi::PMTArray none;
        SetEcmPid(t, 0, 0, 1, 0x700, none, 0);
        mux::OutputTSTable out;
        out.bytes() = t;
        QByteArray param(68, '\0');
        param[34] = char(0x00), param[35] = char(0x0B);  // channel 1's CAS ID 0x0B00
        psi::TPMTSection pmt;
        pmt.header.bytes = {0x02, 0xB0, 0, 0, 100, 0xC1, 0, 0, 0xE1, 0x00, 0xF0, 0};
        for (const uint16_t pid : c.pmtOrder) {
            psi::TPMTStream stream;
            stream.streamType = 2;
            stream.elementaryPid.set(uint16_t(0xE000 | pid));
            const bool held = std::find(c.heldOn.begin(), c.heldOn.end(), pid) != c.heldOn.end();
            stream.esInfoLength.set(held ? 0xF006 : 0xF000);
            if (held)
                stream.descriptors.push_back(psi::MakeCADescriptor(0x0B00, 0x6FF));  // an ECM PID since changed
            pmt.streams.push_back(stream);
        }
        mux::OutputPortPsi ps;
        ps.pmt.push_back(pmt);
        ps.pmtLoaded = true;
        ScramblingDescriptorsInStep(ps, out, psi::TMuxScrParam(psi::bytesOf(param)), {true, false});
        for (const psi::TPMTStream &stream : ps.pmt.front().streams) {
            const uint16_t pid = stream.elementaryPid.low13();
            const bool keeps = pid == 0x100 && std::find(c.heldOn.begin(), c.heldOn.end(), pid) != c.heldOn.end();
            ASSERT_EQ(stream.descriptors.size(), keeps ? 1u : 0u) << c.name << ", stream " << pid;
            if (keeps)
                EXPECT_EQ(stream.descriptors[0], psi::MakeCADescriptor(0x0B00, 0x700)) << c.name;
        }
    }
}
