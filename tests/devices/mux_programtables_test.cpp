/*
 * Checks how the input and output tables are read from and written to the device's little-endian
 * blocks. Small builders put records together word by word, so the expected bytes do not come from
 * the code under test. Input blocks are decoded into one table per port; output blocks are
 * decoded, built again and compared byte for byte. Refused blocks must leave the table as it was,
 * while padded or slightly irregular ones must still read. The last test takes its blocks from the
 * simulated device through the real loader.
 */
#include "devices/mux/outputassignment.h"
#include "devices/mux/programtables.h"
#include "devices/mux/newmuxtables.h"
#include "devices/mux/oldmuxtables.h"

#include "core/operations/initialloads.h"
#include "core/network/netbridge.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

using namespace mux;

namespace {

// Little-endian byte builder for hand-made blocks.
struct Le {
    QByteArray b;
    Le &u8(int v)
    {
        b.append(char(v & 0xFF));
        return *this;
    }
    // Low byte first: 0x1234 becomes 34 12. u8 masks its argument, so bits above 16 are dropped.
    Le &u16(int v) { return u8(v).u8(v >> 8); }
    // Writes exactly n bytes: longer text is cut, shorter text is filled up with zeros.
    Le &text(const char *s, int n)
    {
        QByteArray t(s);
        b.append(t.left(n).leftJustified(n, '\0'));
        return *this;
    }
    Le &zeros(int n)
    {
        b.append(QByteArray(n, '\0'));
        return *this;
    }
};

struct Prog {
    int number, pmt, pcr, type;
    const char *name;
    std::vector<std::pair<int, int>> pids; // (stream type, pid)
};

// Builds one program's detail record. The fixed part is five words, two names of 40 bytes and the
// PID count, 10 + 80 + 2 = 92 bytes, and a PID adds 4. With two PIDs the length word reads 100.
QByteArray detail(const Prog &p)
{
    Le d;
    d.u16(92 + 4 * int(p.pids.size())).u16(p.number).u16(p.pmt).u16(p.pcr).u16(p.type);
    d.text(p.name, 40).text("Prov", 40).u16(int(p.pids.size()));
    for (auto [t, pid] : p.pids)
        d.u16(t).u16(pid);
    return d.b;
}

// One port record; `order` gives the order of the detail records.
QByteArray portRecord(int port, int tsid, const std::vector<Prog> &progs, std::vector<int> order = {},
                      std::vector<int> emms = {})
{
    // Without an order given, the details follow the program list.
    if (order.empty())
        for (int i = 0; i < int(progs.size()); ++i)
            order.push_back(i);
    QByteArray details;
    for (int i : order)
        details.append(detail(progs[std::size_t(i)]));
    Le r;
    // The length covers the whole record: four head words, 4 bytes per program in the list, the
    // details, the EMM count and 2 bytes per EMM PID. One program with one PID gives 8 + 4 + 96 +
    // 2 = 110.
    r.u16(8 + 4 * int(progs.size()) + int(details.size()) + 2 + 2 * int(emms.size())).u16(tsid).u16(port);
    r.u16(int(progs.size()));
    for (const Prog &p : progs)
        r.u16(p.number).u16(p.pmt);
    r.b.append(details);
    r.u16(int(emms.size()));
    for (int e : emms)
        r.u16(e);
    return r.b;
}

std::vector<InputPortTable> tables(int n = NewMuxInputPorts) { return std::vector<InputPortTable>(std::size_t(n)); }

} // namespace

TEST(MuxProgramTables, EmptyBlocksLeaveZeroTables)
{
    auto in = tables();
    EXPECT_TRUE(DecodeAllTSBlock({}, NewMuxAllTSRecordLimit, in));
    for (const auto &t : in)
        EXPECT_EQ(t.bytes(), InputPortTable().bytes());
    // The constructor's argument shows up as the TS ID, and an empty block leaves it alone.
    OutputTSTable out(3);
    EXPECT_TRUE(DecodeOutputTSBlock({}, out));
    EXPECT_EQ(out, OutputTSTable(3));
    EXPECT_EQ(out.tsid(), 3);
}

TEST(MuxProgramTables, DetailRecordsFillSlotsByProgramNumber)
{
    const std::vector<Prog> progs = {{101, 0x100, 0x200, 1, "One", {{2, 0x200}, {4, 0x201}}},
                                     {102, 0x110, 0x210, 2, "Two", {{3, 0x211}}},
                                     {103, 0x120, 0x220, 1, "Three", {}}};
    // The details come in the order 103, 101, 102, while the program list runs 101, 102, 103.
    // Matching by position would mix up the programs; the slots have to follow the list.
    const QByteArray block = portRecord(1, 0x77, progs, {2, 0, 1}, {0x1F0, 0x1F1});
    auto in = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(block), NewMuxAllTSRecordLimit, in));
    const InputPortTable &t = in[1];
    EXPECT_EQ(t.length(), block.size());
    EXPECT_EQ(t.tsid(), 0x77);
    EXPECT_EQ(t.portIndex(), 1);
    ASSERT_EQ(t.programCount(), 3);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(t.programNumber(k), progs[std::size_t(k)].number);
        EXPECT_EQ(t.pmtPid(k), progs[std::size_t(k)].pmt);
        EXPECT_EQ(t.pcrPid(k), progs[std::size_t(k)].pcr);
        EXPECT_EQ(t.serviceName(k), QByteArray(progs[std::size_t(k)].name));
        ASSERT_EQ(t.pidCount(k), int(progs[std::size_t(k)].pids.size()));
        for (int j = 0; j < t.pidCount(k); ++j) {
            EXPECT_EQ(t.pidStreamType(k, j), progs[std::size_t(k)].pids[std::size_t(j)].first);
            EXPECT_EQ(t.pid(k, j), progs[std::size_t(k)].pids[std::size_t(j)].second);
        }
    }
    EXPECT_EQ(t.emmCount(), 2);
    EXPECT_EQ(t.emmPid(1), 0x1F1);
    EXPECT_FALSE(in[0].hasData());
}

TEST(MuxProgramTables, RecordLimitAndForeignPortsAreHonoured)
{
    QByteArray block;
    // Port 40 has no table here. Its record still counts towards the limit: with a limit of 2,
    // ports 0 and 40 use it up and port 2 is not reached.
    for (int port : {0, 40, 2})
        block.append(portRecord(port, 10 + port, {{1, 0x100, 0x100, 1, "P", {{2, 0x100}}}}));
    auto in = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(block), 2, in));
    EXPECT_EQ(in[0].tsid(), 10);
    EXPECT_FALSE(in[2].hasData()); // third record beyond the limit
    in = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(block), 3, in));
    EXPECT_EQ(in[2].tsid(), 12); // port 40 was read past, not stored
}

// A length word below 8 ends the block, as in an output block: the short
// record and what follows it are not read, and no table takes anything of it.
TEST(MuxProgramTables, ShortLengthWordEndsTheBlock)
{
    const QByteArray first = portRecord(1, 0x11, {{1, 0x100, 0x100, 1, "P", {{2, 0x100}}}});
    // The short record has length 2, followed by words that would read as TS ID 0x10 and port 1.
    // Taking them would overwrite the good record of port 1.
    const QByteArray block = first + Le().u16(2).u16(0x10).u16(1).b
        + portRecord(3, 0x33, {{7, 0x170, 0x170, 1, "Q", {{2, 0x171}}}});
    auto in = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(block), NewMuxAllTSRecordLimit, in));
    auto alone = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(first), NewMuxAllTSRecordLimit, alone));
    for (std::size_t i = 0; i < in.size(); ++i)
        EXPECT_EQ(in[i].bytes(), alone[i].bytes()) << "port " << i;
    EXPECT_EQ(in[1].tsid(), 0x11);
    EXPECT_FALSE(in[3].hasData());
}

// The device may send zero bytes after its last record: however many, the
// block reads as its records, and port 0's programs are never overwritten.
TEST(MuxProgramTables, InputBlockPaddingReadsAsItsRecords)
{
    const QByteArray records =
        portRecord(0, 0x10, {{1, 0x100, 0x101, 1, "A", {{2, 0x102}}}, {2, 0x110, 0x111, 1, "B", {{4, 0x112}}}}, {},
                   {0x1F0})
        + portRecord(2, 0x12, {{9, 0x190, 0x191, 1, "C", {{2, 0x192}}}});
    auto expected = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(records), NewMuxAllTSRecordLimit, expected));
    ASSERT_EQ(expected[0].programCount(), 2);
    // Eight zero bytes have the shape of a record head: length 0, TS ID 0, port 0, no programs.
    // Unless the zero length word stops the reading, such a head would wipe port 0. The sizes
    // include odd ones, which end in half a word.
    for (int padding : {0, 1, 2, 7, 8, 15, 16, 17, 40, 64, 65, 200, 1000, 2000}) {
        SCOPED_TRACE(padding);
        const QByteArray block = records + QByteArray(padding, '\0');
        for (int limit : {OldMuxAllTSRecordLimit, NewMuxAllTSRecordLimit}) {
            auto in = tables();
            ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(block), limit, in));
            for (std::size_t i = 0; i < in.size(); ++i)
                EXPECT_EQ(in[i].bytes(), expected[i].bytes()) << "port " << i;
            EXPECT_EQ(in[0].programNumber(1), 2);
            EXPECT_EQ(in[0].pmtPid(0), 0x100);
        }
    }
}

// Malformed blocks are refused and leave the tables as they were.
TEST(MuxProgramTables, MalformedInputBlocksChangeNothing)
{
    const QByteArray good = portRecord(0, 5, {{1, 0x100, 0x100, 1, "P", {{2, 0x100}}}});
    QByteArray tooManyPrograms = good;
    // The changed bytes are the low bytes of count words. Byte 6 is the program count. The PID
    // count follows 8 bytes of head, 4 of program list and 90 of the detail record. The EMM count
    // is the last word.
    tooManyPrograms[6] = char(81);
    QByteArray tooManyPids = good;
    tooManyPids[8 + 4 + 90] = char(81);
    QByteArray tooManyEmms = good;
    tooManyEmms[good.size() - 2] = char(51);
    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut in the detail record", good.left(40)},
        {"cut before the EMM count", good.left(good.size() - 1)},
        {"81 programs", tooManyPrograms},
        {"81 PIDs", tooManyPids},
        {"51 EMM PIDs", tooManyEmms},
        {"one stray byte", QByteArray(1, '\x09')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto in = tables();
        // Gives the table some content first, so that a decoder which clears it before refusing
        // the block is noticed.
        in[0].setHead(1, 2, 3, 0);
        const QByteArray before = in[0].bytes();
        EXPECT_FALSE(DecodeAllTSBlock(psi::bytesOf(c.bytes), NewMuxAllTSRecordLimit, in));
        EXPECT_EQ(in[0].bytes(), before);
    }
}

// Golden bytes of a small output table: used slots 0, 3 and 7 are packed in
// slot order; the table's and the slots' Length words are written.
TEST(MuxProgramTables, OutputBlockGoldenBytesAndRoundTrip)
{
    OutputTSTable t(2);
    // The gaps between the used slots show that the block leaves unused slots out. Slot s gets n
    // PIDs, which gives the three records different lengths.
    const int usedSlots[] = {0, 3, 7};
    for (int n = 0; n < 3; ++n) {
        const int s = usedSlots[n];
        t.setUsed(s, true);
        t.setSlotU16(s, OutputSlot::InputPort, uint16_t(n));
        t.setSlotU16(s, OutputSlot::OutputProgramNumber, uint16_t(100 + n));
        t.setSlotU16(s, OutputSlot::PidCount, uint16_t(n));
        for (int j = 0; j < n; ++j)
            t.setPidU16(s, j, OutputPidField::OutputPid, uint16_t(0x300 + j));
    }
    t.setProgramCount(3);
    t.setEmm(0, {1, 0, 0x20, 0, 8050});
    t.setEmmCount(1);

    const QByteArray block = BuildOutputBlock(t).value();
    // 6 bytes of head, three slots of 108 bytes plus 18 per PID, the EMM count and one 8-byte
    // entry: 6 + 108 + 126 + 144 + 2 + 8 = 394.
    const int total = 6 + (108 + 0) + (108 + 18) + (108 + 36) + 2 + 8;
    ASSERT_EQ(block.size(), total);
    Le head;
    head.u16(total).u16(2).u16(3);
    EXPECT_EQ(block.left(6), head.b);
    // Slot records: Length word, input port, output program number at 0, 2, 6.
    int at = 6;
    for (int n = 0; n < 3; ++n) {
        Le rec;
        rec.u16(108 + 18 * n).u16(n).u16(0).u16(100 + n);
        EXPECT_EQ(block.mid(at, 8), rec.b) << n;
        at += 108 + 18 * n;
    }
    Le pid;
    pid.u16(0x300);
    // Skips the head, the first slot without PIDs and the fixed part of the second slot. The
    // output PID sits 6 bytes into its 18-byte entry, at offset 228.
    EXPECT_EQ(block.mid(6 + 108 + 108 + 6, 2), pid.b);
    Le emm;
    emm.u16(1).u8(1).u8(0).u16(0x20).u16(0).u16(8050);
    EXPECT_EQ(block.right(10), emm.b);
    // Building the block also writes the lengths into the table it was given, so the caller's
    // table changes. Slot 3 is the second one used and has one PID: 108 + 18 = 126.
    EXPECT_EQ(t.length(), total);
    EXPECT_EQ(t.slotU16(3, OutputSlot::Length), 108 + 18);

    // Decoding fills slots from 0 on, so slots 3 and 7 come back as 1 and 2. The table differs
    // from the first one, yet it builds the same block.
    OutputTSTable back(2);
    ASSERT_TRUE(DecodeOutputTSBlock(psi::bytesOf(block), back));
    for (int n = 0; n < 3; ++n) {
        EXPECT_TRUE(back.used(n));
        EXPECT_EQ(back.outputProgramNumber(n), 100 + n);
        EXPECT_EQ(back.pidCount(n), n);
    }
    EXPECT_FALSE(back.used(3));
    EXPECT_EQ(back.emm(0), t.emm(0));
    EXPECT_EQ(BuildOutputBlock(back), block);
}

TEST(MuxProgramTables, EmptyOutputTableEncodesToEightBytes)
{
    OutputTSTable t(4);
    Le expected;
    // What is left without programs is the 6-byte head and an EMM count of 0.
    expected.u16(8).u16(4).u16(0).u16(0);
    EXPECT_EQ(BuildOutputBlock(t), expected.b);
}

TEST(MuxProgramTables, EightyPidProgramEncodes1548ByteRecord)
{
    OutputTSTable t(1);
    t.setUsed(0, true);
    t.setProgramCount(1);
    t.setSlotU16(0, OutputSlot::PidCount, 80);
    t.setPidU16(0, 79, OutputPidField::OutputPid, 0x1234);
    const QByteArray block = BuildOutputBlock(t).value();
    EXPECT_EQ(block.size(), 6 + 1548 + 2);
    Le last;
    last.u16(0x1234);
    // The last of 80 entries starts at 6 + 108 + 18 * 79 = 1536, and its output PID lies 6 bytes
    // further on.
    EXPECT_EQ(block.mid(6 + 108 + 18 * 79 + 6, 2), last.b);
}

// The block's Length word has 16 bits: the longest block that fits is built,
// one longer is refused and leaves the table (its Length words too) as it was.
TEST(MuxProgramTables, OutputBlockLongerThanItsLengthWordIsRefused)
{
    struct Case {
        int lastPids, emms; // 42 programs of 80 PIDs, then one of `lastPids`
        int size;
        bool built;
    };
    // 8 + 42 x 1548 + 108 + 18 x PIDs + 8 x EMM entries
    const Case cases[] = {{1, 48, 65534, true}, {2, 46, 65536, false}, {80, 50, 66972, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        OutputTSTable t(1);
        for (int s = 0; s <= 42; ++s) {
            t.setUsed(s, true);
            t.setPidCount(s, s < 42 ? 80 : c.lastPids);
        }
        t.setProgramCount(43);
        for (int h = 0; h < c.emms; ++h)
            t.setEmm(h, {0, 0, uint16_t(0x20 + h), 0, uint16_t(0x100 + h)});
        t.setEmmCount(c.emms);
        const OutputTSTable before = t;
        const std::optional<QByteArray> block = BuildOutputBlock(t);
        ASSERT_EQ(block.has_value(), c.built);
        if (c.built) {
            EXPECT_EQ(block->size(), c.size);
            EXPECT_EQ(t.length(), c.size);
        } else {
            EXPECT_EQ(t, before);
        }
    }
    EXPECT_EQ(OutputBlockRefusalTitle(1), QStringLiteral("OutputPort2"));
    EXPECT_EQ(OutputBlockRefusalText(), QStringLiteral("ExceedLengthLimit 65535"));
}

// A block that would not go back whole does not read and leaves the table
// as it was, so that nothing built from it goes out over the device's: a
// record cut short, counts past the table, a second record.
TEST(MuxProgramTables, MalformedOutputBlocksChangeNothing)
{
    OutputTSTable src(1);
    src.setUsed(0, true);
    src.setProgramCount(1);
    src.setSlotU16(0, OutputSlot::PidCount, 2);
    const QByteArray good = BuildOutputBlock(src).value();
    // Returns a copy with one byte changed, so the good block stays intact for the other cases. It
    // is 6 + 108 + 36 + 2 = 152 bytes long, with the program count at byte 4 and the PID count 106
    // bytes into the slot.
    const auto with = [&good](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    const struct {
        const char *name;
        QByteArray block;
    } cases[] = {
        {"cut inside a slot", good.left(50)},
        {"81 programs", with(4, char(81))},
        {"81 PIDs", with(6 + 106, char(81))},
        {"51 EMM entries", with(good.size() - 2, char(51))},
        {"length word past the bytes, no program count", QByteArray::fromHex("c3080001")},
        {"a second record", good + good},
        {"a byte past the record that starts a record", good + QByteArray(1, '\x08')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OutputTSTable t(1);
        // A mark in a slot that the block does not touch, so that resetting the table on a refusal
        // would show.
        t.setSlotU16(5, OutputSlot::PmtPid, 99);
        const OutputTSTable before = t;
        EXPECT_FALSE(DecodeOutputTSBlock(psi::bytesOf(c.block), t));
        EXPECT_EQ(t, before);
    }
    // What reads goes back byte for byte.
    OutputTSTable t(1);
    ASSERT_TRUE(DecodeOutputTSBlock(psi::bytesOf(good), t));
    EXPECT_EQ(BuildOutputBlock(t).value(), good);
}

// Forms the devices' blocks are read in although the window would not
// build them: the reading ends at a length word below 8 (or past the
// bytes), and a record may end before its EMM count. They read with the
// program shown; unedited, the block goes back as stored; edited, it is
// built from the table's records.
TEST(MuxProgramTables, OutputBlocksReadAsTheDevicesReadThemGoBackAsStored)
{
    OutputTSTable src(1);
    src.setUsed(0, true);
    src.setProgramCount(1);
    src.setSlotU16(0, OutputSlot::OutputProgramNumber, 77);
    src.setSlotU16(0, OutputSlot::PidCount, 2);
    const QByteArray good = BuildOutputBlock(src).value();
    const auto with = [&good](int at, char value) {
        QByteArray b = good;
        b[at] = value;
        return b;
    };
    QByteArray noEmmCount = good.left(good.size() - 2);
    // The record is now 150 bytes, and its length fits in the low byte, so changing byte 0 is
    // enough.
    noEmmCount[0] = char(noEmmCount.size());
    const struct {
        const char *name;
        QByteArray block;
        int programs;
    } cases[] = {
        {"as built", good, 1},
        {"one zero byte after the record", good + QByteArray(1, '\0'), 1},
        {"64 zero bytes after the record", good + QByteArray(64, '\0'), 1},
        {"a byte below 8 after the record", good + QByteArray(1, '\x07'), 1},
        {"length word one short", with(0, char(good.size() - 1)), 1},
        {"length word past the bytes", with(1, char(0x7F)), 1},
        {"slot length word off", with(6, char(0x11)), 1},
        {"no EMM count", noEmmCount, 1},
        {"all zero: no record", QByteArray(8, '\0'), 0},
        {"a record after zero bytes: not data", good + QByteArray(4, '\0') + good, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        OutputTSTable t(1);
        ASSERT_TRUE(DecodeOutputTSBlock(psi::bytesOf(c.block), t));
        EXPECT_EQ(t.usedCount(), c.programs);
        if (c.programs) {
            EXPECT_EQ(t.outputProgramNumber(0), 77);
        }
        StoredOutputBlock stored;
        // Keeps the bytes together with the table they were read into. As long as the table has
        // not been edited, OutputBlockToSend returns these bytes instead of building new ones.
        stored.keep(psi::bytesOf(c.block), t);
        EXPECT_EQ(OutputBlockToSend(t, stored, BuildOutputBlock).value(), c.block);
        // A second send of the same table (its Length words now written) too.
        EXPECT_EQ(OutputBlockToSend(t, stored, BuildOutputBlock).value(), c.block);
        ASSERT_TRUE(t.setSlotU16(0, OutputSlot::ServiceType, 2));
        // The expected block is built from a copy, because building writes lengths into its table.
        OutputTSTable edited = t;
        EXPECT_EQ(OutputBlockToSend(t, stored, BuildOutputBlock), BuildOutputBlock(edited));
    }
}

// ---- the stand-in's default "NewMux" blocks, read through the real loader ----

namespace {

class StandInNewMux : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // State goes into this test's own temporary folder and no configuration is named, so the
        // simulated device starts with its defaults whatever earlier runs left behind.
        qputenv("NETSIM_STATE", dir.filePath(QStringLiteral("state")).toLocal8Bit());
        qunsetenv("NETSIM_CONFIG");
        // The library folder is where the running test program lies, found through the Linux link
        // /proc/self/exe and not the working directory.
        NetBridge::SetLibraryFolder(
            QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath());
        node.TypeKey = QStringLiteral("NewMux");
        node.IP = QStringLiteral("192.168.10.12");
        node.Name = QStringLiteral("NewMux-SIM");
        node.SoftwareVersion = QStringLiteral("4.0.2");
        node.Capability = 0x0208;
        node.Online = 1;
    }
    QTemporaryDir dir;
    TDevicenode node;
};

} // namespace

TEST_F(StandInNewMux, DefaultBlocksDecodeAndOutputRoundTrips)
{
    LoadResult load;
    ASSERT_TRUE(LoadNewMuxParams(node, load, MakeStopFlag()));
    ASSERT_TRUE(load.slot[2].has_value());
    // The loaded buffer is cut to the length reported for it. Lengths are indexed apart from the
    // buffers: slot 2 goes with length 1, and output slot 6 + port with length 2 + port.
    const QByteArray all = load.slot[2]->left(*load.length[1]);

    auto in = tables();
    ASSERT_TRUE(DecodeAllTSBlock(psi::bytesOf(all), NewMuxAllTSRecordLimit, in));
    EXPECT_EQ(in[0].programCount(), 3);
    EXPECT_EQ(in[1].programCount(), 2);
    EXPECT_FALSE(in[2].hasData());
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(in[0].pidCount(k), 2);
        EXPECT_FALSE(in[0].serviceName(k).isEmpty());
    }

    for (int port = 0; port < 2; ++port) {
        const auto &slot = load.slot[std::size_t(6 + port)];
        ASSERT_TRUE(slot.has_value());
        const QByteArray outBlock = slot->left(*load.length[std::size_t(2 + port)]);
        OutputTSTable out(uint16_t(port + 1));
        ASSERT_TRUE(DecodeOutputTSBlock(psi::bytesOf(outBlock), out));
        EXPECT_EQ(BuildOutputBlock(out), outBlock);
    }

    // A filled output table survives encode and decode.
    OutputTSTable out(1);
    for (int k = 0; k < 3; ++k)
        ASSERT_GE(AddOutputProgram(in[0], 0, k, out, 0), 0);
    // Together with the three programs above this fills slots 0 to 3 without a gap. That is why
    // the decoded table can equal the whole original below; with gaps the programs would come back
    // in other slots.
    ASSERT_GE(AddOutputProgram(in[1], 1, 1, out, 0), 0);
    const QByteArray block = BuildOutputBlock(out).value();
    OutputTSTable back(1);
    ASSERT_TRUE(DecodeOutputTSBlock(psi::bytesOf(block), back));
    EXPECT_EQ(back, out);
}
