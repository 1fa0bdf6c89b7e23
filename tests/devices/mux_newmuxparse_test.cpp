/*
 * Tests how parsing a list of inputs changes the multiplexer's output tables. PrepareParse takes
 * the inputs' programs and EMM entries off the output ports they feed, brings PMT and SDT into
 * line, and fills a ParseData with the parse list, change mask and output blocks, which
 * MakeParseNewMuxArgs turns into operation arguments. The fixture gives the tests two inputs
 * feeding two ports, loaders that stand for reading a port's tables, and a sink that records
 * messages. A refused parse must return false and leave the tables as they were.
 */
#include "devices/mux/newmuxparse.h"

#include "core/messages/mainmessages.h"
#include "devices/mux/outputassignment.h"
#include "psi/outputderivation.h"
#include "tests/devices/muxtestsupport.h"

#include <gtest/gtest.h>

#include <memory>

using namespace mux;

namespace {

using Pid = InputPortTable::Pid;

// Ports and slots count from 0 here. After SetUp, port 0 holds input 0 in slot 0 and input 1 in
// slot 1, with one EMM entry for each; port 1 holds input 0 in slot 0 and no EMM entry. The
// expected counts and masks below rest on this layout.
class NewMuxParseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetMainWindowSink(&sink);
        t = std::make_unique<NewMuxTables>();
        t->reset();
        // Adding the index to the numbers keeps the inputs apart: program 10 with PIDs 0x100 and
        // 0x200 against program 11 with 0x101 and 0x201.
        for (int i = 0; i < 2; ++i) {
            InputPortTable &in = t->inputs[std::size_t(i)];
            in.setHead(100, uint16_t(i), uint16_t(i), 1);
            const std::vector<Pid> pids{{2, uint16_t(0x100 + i)}, {4, uint16_t(0x200 + i)}};
            in.setProgram(0, uint16_t(10 + i), uint16_t(0x50 + i), uint16_t(0x100 + i), 1, "S", "P", pids);
            const std::array<uint16_t, 1> emm{uint16_t(0x30 + i)};
            in.setEmmPids(emm);
        }
        // Port 0 carries both inputs' programs and EMMs, port 1 input 0's program.
        add(0, 0);
        add(1, 0);
        add(0, 1);
        // PMT and SDT are marked loaded while CAT and NIT are not, which matches the expected mask
        // having just the PMT and SDT bits.
        for (int p = 0; p < 2; ++p)
            t->outputPsi[std::size_t(p)].pmtLoaded = t->outputPsi[std::size_t(p)].sdtLoaded = true;
        ASSERT_TRUE(AddEmmEntry(t->outputs[0], t->inputs[0], 0, 0, 0));
        ASSERT_TRUE(AddEmmEntry(t->outputs[0], t->inputs[1], 1, 0, 0));
    }
    // The sink is a member of the fixture, so the global pointer to it has to be cleared before
    // the fixture is destroyed.
    void TearDown() override { SetMainWindowSink(nullptr); }

    // Mirrors a real add: the program gets its slot first, because the PMT and SDT updates both
    // work from that slot's contents.
    void add(int input, int port)
    {
        OutputTSTable &out = t->outputs[std::size_t(port)];
        OutputPortPsi &ps = t->outputPsi[std::size_t(port)];
        const int slot = AddOutputProgram(t->inputs[std::size_t(input)], input, 0, out, port);
        ASSERT_GE(slot, 0);
        ASSERT_TRUE(psi::UpdateOutputPMT(psi::keys::Add, out.programWriter(slot), nullptr, nullptr, 0, ps.pmtPids, ps.pmt));
        ASSERT_TRUE(psi::UpdateOutputSDT(psi::keys::Add, out.program(slot), 0, ps.sdt, out.view()));
    }

    RecordingSink sink;
    std::unique_ptr<NewMuxTables> t;
    std::vector<int> loadedOutputs;
    // The output loader notes each port it is asked for; the comma expression then yields true, so
    // both loaders report success.
    ParseLoaders loaders{[this](int p) { return loadedOutputs.push_back(p), true; }, [](int) { return true; }};
};

} // namespace

TEST(NewMuxParse, ParseListRunsFromTheLastSelected)
{
    // The order is reversed and 0x0011 gives 1, 0x2503 gives 3. The explicit size of 3 in the
    // expected value is needed because its first byte is zero and would otherwise end the string.
    const std::array<uint32_t, 3> tags{0x2503, 0x0011, 0x0000};
    EXPECT_EQ(ParseListOf(tags), QByteArray("\x00\x01\x03", 3));
}

TEST_F(NewMuxParseTest, ParsedInputLeavesEveryPort)
{
    ParseData d;
    ASSERT_TRUE(PrepareParse(*t, QByteArray(1, '\0'), 2, loaders, d));
    EXPECT_EQ(loadedOutputs, (std::vector<int>{0, 1}));
    // Port 0 keeps input 1's program; port 1 is empty.
    EXPECT_EQ(t->outputs[0].programCount(), 1);
    // The surviving program stays in slot 1 although the count is now 1, so the count can't be
    // used as a bound when walking slots.
    EXPECT_EQ(t->outputs[0].inputPort(1), 1);
    EXPECT_TRUE(t->outputs[0].used(1));
    EXPECT_EQ(t->outputs[1].programCount(), 0);
    EXPECT_EQ(t->outputPsi[0].pmt.size(), 1u);
    EXPECT_EQ(t->outputPsi[0].pmt[0].header.idField(), t->outputs[0].outputProgramNumber(1));
    EXPECT_TRUE(t->outputPsi[1].pmt.empty());
    ASSERT_EQ(t->outputPsi[0].sdt[0][0].services.size(), 1u);
    EXPECT_EQ(t->outputPsi[0].sdt[0][0].services[0].serviceId.value(), t->outputs[0].outputProgramNumber(1));
    // The EMM of input 0 keeps its place with the null PID; that of input 1 stays.
    ASSERT_EQ(t->outputs[0].emmCount(), 2);
    EXPECT_EQ(t->outputs[0].emm(0).inputPort, 0);
    EXPECT_EQ(t->outputs[0].emm(0).outputEmmPid, 8191);
    EXPECT_EQ(t->outputs[0].emm(1).inputPort, 1);
    EXPECT_EQ(t->outputs[0].emm(1).outputEmmPid, 8050);
    // PMT and SDT of both ports are sent, with one output block each.
    EXPECT_EQ(d.changeMask, 0x66u);
    EXPECT_EQ(d.outputBlocks.size(), 2);
    OutputTSTable back(1);
    ASSERT_TRUE(DecodeOutputTSBlock(psi::bytesOf(d.outputBlocks[0]), back));
    EXPECT_EQ(back.usedCount(), 1);

    const OperationArgs a = MakeParseNewMuxArgs(d);
    EXPECT_EQ(a.operation, QStringLiteral("ParseNewMux"));
    EXPECT_EQ(*OpBlock(a.data[3]), QByteArray(1, '\0'));
    EXPECT_EQ(OpCell(a.data[2]), qint32(0x66));
    EXPECT_EQ(OpBlocks(a.table[1])->size(), 2);
}

// Input 1 owns the last EMM entry, so the count drops from 2 to 1. In the test above the cleared
// entry came first and had to stay, since entry 1 behind it was still in use.
TEST_F(NewMuxParseTest, NullEmmEntriesAtTheEndLeaveTheCount)
{
    ParseData d;
    ASSERT_TRUE(PrepareParse(*t, QByteArray(1, '\1'), 2, loaders, d));
    ASSERT_EQ(t->outputs[0].emmCount(), 1);
    EXPECT_EQ(t->outputs[0].emm(0).inputPort, 0);
    EXPECT_EQ(t->outputs[0].emm(0).outputEmmPid, 8000);
}

TEST_F(NewMuxParseTest, ProgramWithoutInputPortKeepsItsPmtAndCount)
{
    OutputTSTable &out = t->outputs[0];
    // With input port 0xFFFF, slot 1 belongs to no input. Parsing input 0 then clears its used
    // flag and its SDT service too, but the count falls by just one, from 2 to 1, and the PMT left
    // is that of slot 1.
    ASSERT_TRUE(out.setSlotU16(1, OutputSlot::InputPort, 0xFFFF));
    ParseData d;
    ASSERT_TRUE(PrepareParse(*t, QByteArray(1, '\0'), 1, loaders, d));
    EXPECT_FALSE(out.used(1));
    EXPECT_EQ(out.programCount(), 1);
    ASSERT_EQ(t->outputPsi[0].pmt.size(), 1u);
    EXPECT_EQ(t->outputPsi[0].pmt[0].header.idField(), out.outputProgramNumber(1));
    EXPECT_TRUE(t->outputPsi[0].sdt.empty() || t->outputPsi[0].sdt[0][0].services.empty());
}

// Input 5 feeds neither port, so no output is loaded, yet both output blocks are still handed
// over, port 0's being identical to one built before the parse.
TEST_F(NewMuxParseTest, InputFeedingNothingChangesNothing)
{
    OutputTSTable before = t->outputs[0];
    const QByteArray block = BuildOutputBlock(before).value();
    ParseData d;
    ASSERT_TRUE(PrepareParse(*t, QByteArray(1, '\x05'), 2, loaders, d));
    EXPECT_TRUE(loadedOutputs.empty());
    EXPECT_EQ(t->outputs[0], before);
    EXPECT_EQ(d.outputBlocks[0], block);
    EXPECT_EQ(d.parseList, QByteArray(1, '\x05'));
    EXPECT_EQ(d.outputBlocks.size(), 2);
}

TEST_F(NewMuxParseTest, RefusalsLeaveTheTablesAlone)
{
    const QByteArray before = t->outputs[0].bytes();
    ParseData d;
    // A failed load.
    ParseLoaders failing{[](int) { return false; }, [](int) { return true; }};
    EXPECT_FALSE(PrepareParse(*t, QByteArray(1, '\0'), 2, failing, d));
    EXPECT_EQ(t->outputs[0].bytes(), before);
}

// PMTs out of step with the programs (a step the device took in part) are
// no dead end: the parse sends PMTs built from its own table.
TEST_F(NewMuxParseTest, PmtsOutOfStepAreBuiltFromTheParsedTable)
{
    // Two PMTs now stand against port 1's single program. Input 1 doesn't feed that port, so the
    // rebuild is not a side effect of removing a program; bit 5 is the PMT bit of port 1 (bit 1
    // plus 4).
    t->outputPsi[1].pmt.push_back(t->outputPsi[1].pmt[0]);
    ParseData d;
    ASSERT_TRUE(PrepareParse(*t, QByteArray(1, '\x01'), 2, loaders, d));
    EXPECT_TRUE(sink.shown.isEmpty()) << sink.shown.join(',').toStdString();
    EXPECT_EQ(int(t->outputPsi[1].pmt.size()), t->outputs[1].usedCount());
    EXPECT_EQ(t->outputPsi[1].pmtPids.size(), t->outputPsi[1].pmt.size());
    EXPECT_TRUE(d.changeMask & (1u << 5));
}

TEST_F(NewMuxParseTest, APmtThatCannotBeBuiltStopsTheParse)
{
    // Port 1's PMT with a section_length that disagrees with its loops.
    psi::TPMTSection &pmt = t->outputPsi[1].pmt[0];
    // The bad PMT is on port 1, while the parsed input feeds port 0. Port 0's unchanged bytes and
    // SDT therefore show that a failure on one port also holds back the changes due on another.
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + 1));
    const QByteArray before = t->outputs[0].bytes();
    const std::size_t sdtBefore = t->outputPsi[0].sdt.size();
    ParseData d;
    EXPECT_FALSE(PrepareParse(*t, QByteArray(1, '\x01'), 2, loaders, d));
    EXPECT_EQ(sink.shown, QStringList{"PMT:Can not Build Section Of Program " + QString::number(pmt.header.idField())});
    EXPECT_EQ(t->outputs[0].bytes(), before);
    EXPECT_EQ(t->outputPsi[0].sdt.size(), sdtBefore);
    EXPECT_EQ(d.changeMask, 0u);
}

// What a parse leaves on a port meets the tables and lookup rows the device
// sends on that port, not those of another port: input 1's EMM entry on
// port 1 goes out on 16 (and on 8050 before it is moved there).
TEST_F(NewMuxParseTest, LeftTableMeetsItsOwnPortsTablesAndLookupRows)
{
    struct Case {
        bool nit0, nit1;
        int lutPort; // a lookup row onto 8050 on this output port; -1: none
        uint16_t emmPid;
        const char *refusal; // nullptr: the parse goes through
    };
    // Input 0 is parsed each time, leaving input 1's EMM entry on port index 0. PID 16 is the
    // NIT's, so it clashes when nit0 is set and passes when just nit1 is. Likewise a lookup row
    // onto 8050 clashes with lutPort 0 and passes with lutPort 1.
    const Case cases[] = {
        {false, true, -1, 16, nullptr},
        {true, false, -1, 16, "EMM PID 16, NIT PID 16:Conflict With Other PID!"},
        {true, true, 1, 8050, nullptr},
        {true, true, 0, 8050, "EMM PID 8050, Port 1 Lut 1:Output PID:Conflict With Other PID!"},
    };
    // A parse that goes through alters the tables, so every case starts again from this copy.
    const NewMuxTables start = *t;
    for (const Case &c : cases) {
        *t = start;
        sink.shown.clear();
        OutputEmmEntry entry = t->outputs[0].emm(1);
        entry.outputEmmPid = c.emmPid;
        ASSERT_TRUE(t->outputs[0].setEmm(1, entry));
        CaPidOwners carried;
        // The middle flag of each port says whether it carries the NIT; the other two stay true
        // throughout.
        carried.carriesByPort = {{true, c.nit0, true}, {true, c.nit1, true}};
        if (c.lutPort >= 0)
            carried.lookup.push_back({c.lutPort, 1, 1, 0x300, 8050});
        ParseData d;
        const QString at = QStringLiteral("NIT %1/%2, lookup port %3").arg(c.nit0).arg(c.nit1).arg(c.lutPort);
        EXPECT_EQ(PrepareParse(*t, QByteArray(1, '\0'), 2, loaders, d, carried), !c.refusal) << at.toStdString();
        EXPECT_EQ(sink.shown, c.refusal ? QStringList{QLatin1String(c.refusal)} : QStringList{})
            << at.toStdString() << sink.shown.join('|').toStdString();
    }
}
