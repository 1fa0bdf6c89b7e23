/*
 * Exercises the IP encoder-multiplexer's data layer without a window: the 92-byte parameter block,
 * the intake of loaded blocks, the port trees, the preparation of an apply and the backup file.
 * Builders make recognisable byte blocks, which the tests push through the code as a device load
 * or a backup file. Apply tests turn the prepared arguments into a send plan and look at the block
 * names and sizes in it, so nothing reaches a device. The node's capability word selects TS over
 * IP with bit 0x1000 and the encoder channel count with its low part.
 */
#include "core/operations/sendsequences.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencmuxbackup.h"
#include "devices/muxscr/ipencmuxdata.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "psi/sectionbuild.h"

#include <gtest/gtest.h>

#include <ostream>

// GoogleTest finds this overload by argument-dependent lookup and prints a failed QString
// comparison as quoted text. It has to stand in the global namespace beside QString, not in the
// unnamed one below.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ipencmux;
namespace T = IPEncMuxTexts;

// The text lengths matter: RoundTripsEveryRow adds them up to find the capability word in the
// file, so changing a text here means changing that sum.
TDevicenode Node(quint32 capability)
{
    TDevicenode n;
    n.SN = "SN7";
    n.Name = "IPEncMux 1";
    n.IP = "192.168.1.30";
    n.TypeKey = "IPEncMux";
    n.SoftwareVersion = "2.2.0";
    n.Capability = capability;
    return n;
}

QByteArray ParamBlock()
{
    QByteArray b(ParamSize, '\0');
    // The fields are written over this pattern afterwards, which leaves it standing in bytes 12 to
    // 67 and 90 to 91, where a lost or shifted reserved byte shows up.
    for (int i = 0; i < ParamSize; ++i)
        b[i] = char(0xA0 + i % 16);  // every reserved byte recognisable
    // Numbers stand low byte first: 0x40, 0x1F gives 0x1F40, which is 8000. The eighth byte, 0xEE,
    // belongs to no decoded field. The last four are the interval bytes, of which 0 and 6 lie
    // outside the lists.
    const quint8 head[] = {0x40, 0x1F, 0x00, 0x00, 1, 0, 0x35, 0xEE, 1, 2, 0, 6};  // 8000 kbps
    for (int i = 0; i < 12; ++i)
        b[i] = char(head[i]);
    // Four addresses of four bytes and a six-byte MAC make 22 bytes and fill 68 to 89: host at 68,
    // netmask at 72, gateway at 76, alarm address at 80, MAC at 84.
    const quint8 host[] = {192, 168, 1, 30, 255, 255, 255, 0, 192, 168, 1, 1, 10, 0, 0, 9,
                           0x12, 0x34, 0x56, 0x78, 0xAA, 0xAB};
    for (int i = 0; i < 22; ++i)
        b[68 + i] = char(host[i]);
    return b;
}

// ---- the 92-byte block and "Basic Parameters" ----

TEST(IPEncMuxParam, DecodesTheFieldsAndKeepsReservedBytes)
{
    const QByteArray block = ParamBlock();
    TIPEncMuxParam p = DecodeIPEncMuxParam(block);
    EXPECT_EQ(p.OutputBitrate, 8000u);
    EXPECT_EQ(p.PacketLength, 1);
    EXPECT_EQ(p.OutputMode, 0);
    EXPECT_EQ(p.PSIEnable, 0x35);
    EXPECT_EQ(p.Intervals, (std::array<quint8, 4>{1, 2, 0, 6}));
    EXPECT_EQ(p.HostIP, 0x1E01A8C0u);  // first dotted number in the lowest byte
    EXPECT_EQ(p.AlarmIP, 0x0900000Au);
    EXPECT_EQ(MacText(p.HostMAC), "12-34-56-78-AA-AB");

    p.OutputBitrate = 160000;
    p.AlarmIP = 0x0101A8C0;
    const QByteArray out = EncodeIPEncMuxParam(p);
    ASSERT_EQ(out.size(), ParamSize);
    EXPECT_EQ(out[7], block[7]);
    EXPECT_EQ(out.mid(12, 56), block.mid(12, 56));
    EXPECT_EQ(out.mid(90, 2), block.mid(90, 2));
    EXPECT_EQ(out.mid(68, 12), block.mid(68, 12));  // host address, netmask and gateway as loaded
    EXPECT_EQ(out.mid(80, 4), QByteArray::fromHex("c0a80101"));
    // 160000 is 0x00027100, and stored low byte first that is 00 71 02 00.
    EXPECT_EQ(out.left(4), QByteArray::fromHex("00710200"));
}

TEST(IPEncMuxParam, ShortBlockIsPaddedNotOverread)
{
    // E8 03 read low byte first is 0x03E8, or 1000; the missing upper bytes of the number count as
    // zero.
    const TIPEncMuxParam p = DecodeIPEncMuxParam(QByteArray::fromHex("e803"));
    EXPECT_EQ(p.OutputBitrate, 1000u);
    EXPECT_EQ(EncodeIPEncMuxParam(p).size(), ParamSize);
}

TEST(IPEncMuxParam, IntervalsOutsideTheListShowNoSelection)
{
    const BasicControls c = BasicControlsOf(DecodeIPEncMuxParam(ParamBlock()));
    // A list position is the stored byte less one. The loaded 1 and 2 become positions 0 and 1,
    // while 0 and 6 match no item and become -1.
    EXPECT_EQ(c.intervals, (std::array<int, 4>{0, 1, -1, -1}));
    EXPECT_EQ(c.enables, (std::array<bool, 4>{true, false, true, false}));
    EXPECT_EQ(c.bitrate, "8000");
}

struct BitrateCase {
    const char *text;
    bool ok;
    quint32 stored;
    const char *message;
};

class IPEncMuxBitrate : public testing::TestWithParam<BitrateCase> {};

TEST_P(IPEncMuxBitrate, RangeOfTheOutputBitrate)
{
    const BitrateCase &c = GetParam();
    TIPEncMuxParam p = DecodeIPEncMuxParam(ParamBlock());
    BasicControls in = BasicControlsOf(p);
    in.bitrate = c.text;
    in.packetLength = 0;
    // The second and fourth boxes give binary 1010, or 0x0A; with the upper half 3 of the loaded
    // 0x35 the stored byte becomes 0x3A.
    in.enables = {false, true, false, true};
    // A position is stored plus one, so 4, 0 and 1 give the bytes 5, 1 and 2.
    in.intervals = {4, -1, 0, 1};
    in.alarmIP = 0x04030201;
    const BasicStore r = StoreBasicParams(in, p);
    EXPECT_EQ(r.ok, c.ok);
    EXPECT_EQ(r.message, QString::fromLatin1(c.message));
    EXPECT_EQ(p.OutputBitrate, c.stored);
    if (QByteArray(c.text).trimmed().isEmpty())
        return;  // a text that is no number stores nothing
    // The other fields are stored even when the bitrate is refused.
    EXPECT_EQ(p.PacketLength, 0);
    EXPECT_EQ(p.PSIEnable, 0x3A);  // bits 4-7 as loaded
    // The PMT list without a selection keeps the loaded byte.
    EXPECT_EQ(p.Intervals, (std::array<quint8, 4>{5, DecodeIPEncMuxParam(ParamBlock()).Intervals[1], 1, 2}));
    EXPECT_EQ(p.AlarmIP, 0x04030201u);
}

// 1000 and 160000 are accepted, so the range includes both ends; 999 and 160001 lie one step
// outside.
INSTANTIATE_TEST_SUITE_P(
    Cases, IPEncMuxBitrate,
    testing::Values(BitrateCase{"1000", true, 1000, ""}, BitrateCase{"160000", true, 160000, ""},
                    BitrateCase{"999", false, 8000, "Output Bitrate Exceed Value Range:1000~160000!"},
                    BitrateCase{"160001", false, 8000, "Output Bitrate Exceed Value Range:1000~160000!"},
                    BitrateCase{"", false, 8000, "'' is not a valid integer value"}));

// A list shows no item for a byte it does not list; storing its position
// (-1) would send 0xFF, so the byte goes back as it was loaded.
TEST(IPEncMuxParam, ListWithoutSelectionKeepsTheLoadedByte)
{
    TIPEncMuxParam p = DecodeIPEncMuxParam(ParamBlock());
    p.PacketLength = 7;
    p.OutputMode = 9;
    p.Intervals = {0, 2, 6, 9};
    BasicControls in = BasicControlsOf(p);
    in.packetLength = -1;
    in.outputMode = -1;
    ASSERT_TRUE(StoreBasicParams(in, p).ok);
    EXPECT_EQ(p.PacketLength, 7);
    EXPECT_EQ(p.OutputMode, 9);
    // Interval bytes the lists cannot show go back as loaded.
    EXPECT_EQ(p.Intervals, (std::array<quint8, 4>{0, 2, 6, 9}));
}

TEST(IPEncMuxParam, LookupTablePortNames)
{
    // The flag tells whether the device has encoders. With them the ASI inputs are ports 8 and 9,
    // so port 8 is named "ASI 1"; without them all ten ports are listed as ASI and port 0 takes
    // that name.
    EXPECT_EQ(LutPortNames(true), (QStringList{"ASI 1", "ASI 2"}));
    EXPECT_EQ(LutPortNames(false).size(), 10);
    EXPECT_EQ(LutPortNames(false).back(), "ASI 10");
    EXPECT_EQ(LutPortText(8, true), "ASI 1");
    EXPECT_EQ(LutPortText(9, true), "ASI 2");
    EXPECT_EQ(LutPortText(0, false), "ASI 1");
    EXPECT_EQ(LutFirstPort(true), 8);
    EXPECT_EQ(LutFirstPort(false), 0);
    EXPECT_EQ(ChannelTabs(0x1004), 4);
    EXPECT_EQ(ChannelTabs(0x8008), 8);
    EXPECT_EQ(ChannelTabs(0x0006), 0);
}

// ---- load and apply ----

// One input section of `port` with one program (number 1, PMT PID 0x100,
// one PID) and `emms` EMM PIDs.
QByteArray InputSection(quint16 port, int emms = 0)
{
    QByteArray s;
    auto u16 = [&](quint16 v) { s.append(char(v & 0xFF)).append(char(v >> 8)); };
    // The length counts its own two bytes: 8 for the head, 4 for program number and PMT PID, 96
    // for the record with one PID, 2 for the EMM count and 2 per EMM PID. Without EMM PIDs that is
    // 110, with 51 it is 212.
    const int length = 8 + 4 + 92 + 4 + 2 + 2 * emms;
    u16(length);
    u16(1);      // TS ID
    u16(port);
    u16(1);      // programs
    u16(1);      // program number
    u16(0x100);  // PMT PID
    u16(92 + 4); // record length
    u16(1);
    u16(0);
    u16(0x101);  // PCR PID
    u16(1);      // service type
    s.append(QByteArray(80, 'n'));
    u16(1);      // PID count
    u16(2);      // stream type
    u16(0x101);
    u16(quint16(emms));
    for (int j = 0; j < emms; ++j)
        u16(quint16(0x1E00 + j));
    return s;
}

// Slot 1 holds the parameter block, 2 the input sections, 3 the TS-over-IP block, 4 the lookup
// table and 5 the encoder block. Slots 2 and 4 are longer than their contents, so the lengths say
// how much counts. The input length stands in length[1], not under the slot's own number.
LoadResult Load(const QByteArray &input)
{
    LoadResult l;
    l.slot[1] = ParamBlock();
    l.slot[3] = QByteArray(184, char(0x33));
    l.slot[4] = QByteArray::fromHex("080064006400") + QByteArray(1194, '\0');
    l.slotLength[4] = 6;
    l.slot[5] = QByteArray(2592, char(0x44));
    l.slot[2] = input + QByteArray(200, '\0');
    l.length[1] = qint32(input.size());
    l.portBitRates = {3000, 4000, 5000};
    l.progBitRates = {700};
    return l;
}

TEST(IPEncMuxLoad, TakesTheBlocksIntoTenPorts)
{
    IPEncMuxData d;
    // The section of port 10 has no table in this window and is dropped.
    ASSERT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(8) + InputSection(10))));
    EXPECT_EQ(d.param.OutputBitrate, 8000u);
    EXPECT_EQ(d.ipParam, QByteArray(184, char(0x33)));
    ASSERT_TRUE(d.mux.lut);
    EXPECT_EQ(d.mux.lut->size(), 6);
    EXPECT_EQ(d.mux.encParam->size(), 2592);
    EXPECT_EQ(d.mux.portRates, (QList<quint32>{3000, 4000}));
    EXPECT_EQ(d.mux.input(8).programCount(), 1);
    EXPECT_FALSE(d.mux.input(10).hasData());
    // Both sections count here, 220 bytes, though the one of port 10 was dropped: the raw length
    // follows what was loaded, not what was kept.
    EXPECT_EQ(d.mux.rawInputLength, InputSection(8).size() * 2);
}

TEST(IPEncMuxLoad, FiftyOneEmmPidsReadAndABadPortIsRefusedAlone)
{
    QByteArray bad = InputSection(9);
    bad[6] = char(81); // more programs than a port holds
    IPEncMuxData d;
    // Port 3 stands behind the refused section, so reading it shows that the reader steps over a
    // bad section and goes on. The load as a whole still succeeds.
    EXPECT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(8, 51) + bad + InputSection(3))));
    EXPECT_EQ(d.mux.input(8).emmCount(), 51);
    EXPECT_EQ(d.mux.input(8).emmPid(50), 0x1E00 + 50);
    EXPECT_FALSE(d.mux.input(9).hasData());
    EXPECT_EQ(d.mux.input(3).programCount(), 1);
    EXPECT_EQ(d.mux.refusedInputPorts, std::vector<int>{9});
}

TEST(IPEncMuxLoad, NoLookupEntriesMeansNoTable)
{
    IPEncMuxData d;
    LoadResult l = Load(InputSection(8));
    // The slot still holds 1200 bytes; only its length says there are no entries.
    l.slotLength[4] = 0;
    EXPECT_TRUE(TakeIPEncMuxLoad(d, l));
    EXPECT_FALSE(d.mux.lut);
}

TEST(IPEncMuxTrees, AlwaysTenPortsEncoderAndAsi)
{
    IPEncMuxData d;
    EXPECT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(9))));
    for (quint32 cap : {0x0u, 0x1008u}) {
        const auto roots = BuildInputTree(d, cap, 0);
        ASSERT_EQ(roots.size(), 10u);
        EXPECT_EQ(roots[0].text, "ENC IN 1");
        EXPECT_EQ(roots[7].text, "ENC IN 8");
        EXPECT_TRUE(roots[8].text.startsWith("ASI IN 1"));
        EXPECT_TRUE(roots[9].text.startsWith("ASI IN 2"));
        // 4000 is the second port bitrate: the rates belong to the ASI inputs, so port 9 takes
        // entry 1.
        EXPECT_TRUE(roots[9].text.contains("4000"));
        EXPECT_FALSE(roots[9].children.empty());
    }
}

// A size of -1 means the call has no buffer, which is not the same as a buffer of 0 bytes.
struct SentBlock {
    QString op;
    QString block;
    qsizetype bytes;
};

// Plans the sequence the arguments would run and keeps its calls in sending order, so tests may
// rely on a block's position. Steps of other kinds are left out.
QList<SentBlock> Sets(const OperationArgs &a)
{
    QList<SentBlock> out;
    for (const SendStep &s : PlanSendSequence(a).steps)
        if (s.kind == StepKind::Call)
            out << SentBlock{s.op, QString::fromLatin1(s.block), s.buffer ? s.buffer->size() : -1};
    return out;
}

bool Sends(const QList<SentBlock> &sets, const QString &block)
{
    return std::any_of(sets.begin(), sets.end(), [&](const SentBlock &b) { return b.block == block; });
}

// Answers each question with yes. The pointer is captured as it is, so a list given here has to
// outlive the dialogs.
muxscr::SendDialogs Quiet(QStringList *informed = nullptr)
{
    muxscr::SendDialogs d;
    d.inform = [informed](const QString &, const QString &text) {
        if (informed)
            *informed << text;
    };
    d.confirm = [](const QString &, const QString &) { return true; };
    return d;
}

TEST(IPEncMuxApply, ApplyWithoutTsOverIpAndWithoutLookupTable)
{
    IPEncMuxData d;
    EXPECT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(8))));
    // A window without a lookup table still sends the lookup block, with 0 bytes, whereas the
    // TS-over-IP and encoder blocks are left out altogether.
    d.mux.lut.reset();
    const TDevicenode node = Node(0x0000);
    const std::optional<OperationArgs> a = PrepareIPEncMuxApply(d, node, false, false, Quiet());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->operation, T::SetIPEncMux);
    EXPECT_EQ(a->changeMask, 0u);
    EXPECT_FALSE(OpPresent(a->table[7]));  // no raw input block
    const QList<SentBlock> sets = Sets(*a);
    EXPECT_FALSE(Sends(sets, "IPEncMuxIPParam"));
    EXPECT_FALSE(Sends(sets, "IPEncMuxAllEncParam"));
    ASSERT_TRUE(Sends(sets, "IPEncMuxLut"));
    for (const SentBlock &b : sets) {
        if (b.block == "IPEncMuxLut") {
            EXPECT_EQ(b.bytes, 0);
        } else if (b.block == "IPEncMuxParam") {
            EXPECT_EQ(b.bytes, ParamSize);
        }
    }
    EXPECT_TRUE(Sends(sets, "IPEncMuxAllProg"));
}

TEST(IPEncMuxApply, TsOverIpAndBackupMasks)
{
    IPEncMuxData d;
    EXPECT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(8))));
    // "Apply " in a window opened from a backup file that held every port.
    d.mux.inputAllLoaded.fill(true);
    // The first flag marks a window opened from a backup file, the second the separate backup
    // apply. Input port p has bit 4 + p in the mask: with encoders this apply covers ports 0 to 2,
    // giving 0x70.
    auto a = PrepareIPEncMuxApply(d, Node(0x1008), true, false, Quiet());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->changeMask, 0x70u);
    EXPECT_EQ(OpBlock(a->table[7])->size(), d.mux.rawInputLength);
    EXPECT_TRUE(Sends(Sets(*a), "IPEncMuxIPParam"));
    EXPECT_FALSE(Sends(Sets(*a), "IPEncMuxAllEncParam"));
    a = PrepareIPEncMuxApply(d, Node(0x1000), true, false, Quiet());
    // Without encoders all ten ports count, bits 4 to 13, which gives 0x3FF0.
    EXPECT_EQ(a->changeMask, 0x3FF0u);
    // "Apply  Backup Parameters": input ports 0 and 1, the encoder block too.
    a = PrepareIPEncMuxApply(d, Node(0x1008), false, true, Quiet());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->operation, T::SetIPEncMuxBackupParam);
    EXPECT_EQ(a->changeMask, 0x30u);
    const QList<SentBlock> sets = Sets(*a);
    ASSERT_FALSE(sets.isEmpty());
    EXPECT_EQ(sets.front().block, "IPEncMuxAllEncParam");
    EXPECT_TRUE(Sends(sets, "IPEncMuxAllInPutProg"));
    EXPECT_TRUE(Sends(sets, "IPEncMuxInputCAT"));

    // Ports the file did not hold keep the device's input tables.
    d.mux.inputAllLoaded.fill(false);
    // Ports 0 and 2 give bits 4 and 6, or 0x50. The backup apply stops at port 1, so port 2 drops
    // out and 0x10 is left.
    d.mux.inputAllLoaded[0] = d.mux.inputAllLoaded[2] = true;
    EXPECT_EQ(PrepareIPEncMuxApply(d, Node(0x1008), true, false, Quiet())->changeMask, 0x50u);
    EXPECT_EQ(PrepareIPEncMuxApply(d, Node(0x1000), true, false, Quiet())->changeMask, 0x50u);
    EXPECT_EQ(PrepareIPEncMuxApply(d, Node(0x1008), false, true, Quiet())->changeMask, 0x10u);
}

// A PMT held over no program (a step the device took in part) is dropped
// and the PMT table of the programs goes out, where every Apply used to be
// refused.
TEST(IPEncMuxApply, APmtOfNoProgramIsDroppedAndTheApplyGoesOut)
{
    IPEncMuxData d;
    EXPECT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(8))));
    d.mux.outputPsi().pmtLoaded = true;
    psi::TPMTSection pmt;
    d.mux.outputPsi().pmt.push_back(pmt);  // one PMT, no program
    // The PID list runs beside the PMT list, one entry per section, so both must shrink together.
    d.mux.outputPsi().pmtPids.resize(1);
    QStringList informed;
    const std::optional<OperationArgs> a = PrepareIPEncMuxApply(d, Node(0x1000), false, false, Quiet(&informed));
    ASSERT_TRUE(a) << informed.join('|').toStdString();
    EXPECT_TRUE(informed.isEmpty());
    EXPECT_TRUE(a->changeMask & 0x2u);  // the PMT goes out
    EXPECT_TRUE(d.mux.outputPsi().pmt.empty());
    EXPECT_TRUE(d.mux.outputPsi().pmtPids.empty());
}

TEST(IPEncMuxApply, EncoderChannelOperations)
{
    const QByteArray block(2592, char(1));
    // -1 stands for all channels, a channel number for one. Both get the whole block of 2592
    // bytes, but the one-channel operation sends a single record: 2592 / 8 is 324.
    const OperationArgs all = EncoderApplyArgs(block, -1);
    EXPECT_EQ(all.operation, T::SetIPEncMuxEncParam);
    const OperationArgs one = EncoderApplyArgs(block, 3);
    EXPECT_EQ(one.operation, T::SetIPEncMuxOneEncParam);
    const QList<SentBlock> sets = Sets(one);
    ASSERT_EQ(sets.size(), 1);
    EXPECT_EQ(sets[0].block, "IPEncMuxOneEncParam");
    EXPECT_EQ(sets[0].bytes, 324);
}

// ---- backup file ----

IPEncMuxBackupData File()
{
    // Blocks differ in size or fill byte, and each port has its own PMT PID and PAT, so a row read
    // out of place does not match. The output program block stays empty.
    IPEncMuxBackupData f;
    f.param = ParamBlock();
    f.encoder = QByteArray(2592, char(0x22));
    f.ipParam = QByteArray(184, char(0x33));
    f.inputBlock = InputSection(8);
    f.portBitrates = {3000, 4000};
    f.progBitrates = {7, 8};
    f.lut = {{8, 0, 100, 200}};
    for (int p = 0; p < 10; ++p) {
        muxscr::MuxScrPortSections s;
        s.pmtInfo = {quint16(0x100 + p)};
        s.pat = QByteArray(4, char(p));
        f.inputs << s;
    }
    f.output.pmtInfo = {0x200};
    return f;
}

TEST(IPEncMuxBackup, RoundTripsEveryRow)
{
    const TDevicenode node = Node(0x1008);
    const IPEncMuxBackupData f = File();
    const BackupWriter w = WriteIPEncMuxBackup(node, f);
    ASSERT_TRUE(w.ok());
    IPEncMuxBackupData r;
    ASSERT_EQ(ReadIPEncMuxBackup(w.bytes(), node, r), muxscr::MuxScrBackupError::None);
    EXPECT_EQ(r.capability, 0x1008);
    EXPECT_EQ(r.param, f.param);
    EXPECT_EQ(r.encoder, f.encoder);
    EXPECT_EQ(r.ipParam, f.ipParam);
    EXPECT_EQ(r.inputBlock, f.inputBlock);
    EXPECT_TRUE(r.outputBlock.isEmpty());
    EXPECT_EQ(r.portBitrates, f.portBitrates);
    EXPECT_EQ(r.progBitrates, f.progBitrates);
    EXPECT_EQ(r.lut, f.lut);
    ASSERT_EQ(r.inputs.size(), 10);
    EXPECT_EQ(r.inputs[9].pmtInfo, f.inputs[9].pmtInfo);
    EXPECT_EQ(r.inputs[9].pat, f.inputs[9].pat);
    EXPECT_EQ(r.output.pmtInfo, f.output.pmtInfo);

    // The five node texts are each written as a length byte and their characters, 43 bytes in all.
    // After them comes the capability word as a 2-byte row: 02, then 0x1008 low byte first.
    const int afterHead = 1 + 3 + 1 + 10 + 1 + 12 + 1 + 8 + 1 + 5;
    EXPECT_EQ(w.bytes().mid(afterHead, 3), QByteArray::fromHex("020810"));
    // Row 11: ten input ports, one output port.
    EXPECT_NE(w.bytes().indexOf(QByteArray::fromHex("0a01")), -1);
}

TEST(IPEncMuxBackup, AnOutputTableThatCannotBeBuiltFailsTheWriter)
{
    IPEncMuxBackupData f = File();
    // The same data is written once before the damage, so the failure below can only come from the
    // CAT.
    ASSERT_TRUE(WriteIPEncMuxBackup(Node(0x1008), f).ok());
    ASSERT_TRUE(psi::InitDeviceSection(f.output.cats, 0x01, 0));
    f.output.cats.front().header.setSectionLength(15); // counts a descriptor it does not hold
    EXPECT_FALSE(WriteIPEncMuxBackup(Node(0x1008), f).ok());
}

TEST(IPEncMuxBackup, TsOverIpRowFollowsTheCapabilityWord)
{
    const IPEncMuxBackupData f = File();
    const QByteArray with = WriteIPEncMuxBackup(Node(0x1008), f).bytes();
    const QByteArray without = WriteIPEncMuxBackup(Node(0x0008), f).bytes();
    // The difference is exactly the 184 bytes of the block: the capability word alone tells
    // whether the row is there, and the row has no mark or length of its own.
    EXPECT_EQ(with.size() - without.size(), 184);
    // A node with the bit reads a file without it by the file's word.
    IPEncMuxBackupData r;
    ASSERT_EQ(ReadIPEncMuxBackup(without, Node(0x1008), r), muxscr::MuxScrBackupError::None);
    EXPECT_EQ(r.capability, 0x0008);
    EXPECT_FALSE(r.ipParam);
    // Had the reader gone by the node's word, it would have taken 184 bytes from the next rows and
    // lost its place.
    EXPECT_EQ(r.inputs.size(), 10);
}

TEST(IPEncMuxBackup, EncoderAndNoEncoderFilesAreNotMixed)
{
    const IPEncMuxBackupData f = File();
    const QByteArray encoderFile = WriteIPEncMuxBackup(Node(0x1008), f).bytes();
    const QByteArray plainFile = WriteIPEncMuxBackup(Node(0x1000), f).bytes();
    IPEncMuxBackupData r;
    // The file's encoder state has to match the node's in both directions, but a node whose
    // capability word is 0 takes either file.
    EXPECT_EQ(ReadIPEncMuxBackup(encoderFile, Node(0x1000), r), muxscr::MuxScrBackupError::DeviceDifferent);
    EXPECT_EQ(ReadIPEncMuxBackup(plainFile, Node(0x1004), r), muxscr::MuxScrBackupError::DeviceDifferent);
    EXPECT_EQ(ReadIPEncMuxBackup(encoderFile, Node(0), r), muxscr::MuxScrBackupError::None);
    EXPECT_EQ(ReadIPEncMuxBackup(plainFile, Node(0), r), muxscr::MuxScrBackupError::None);
    TDevicenode other = Node(0x1008);
    other.TypeKey = "IPEnc";
    EXPECT_EQ(ReadIPEncMuxBackup(encoderFile, other, r), muxscr::MuxScrBackupError::WrongType);
}

TEST(IPEncMuxBackup, MalformedFilesAreRefusedWhole)
{
    IPEncMuxBackupData f = File();
    for (int p = 0; p < 2; ++p)
        f.inputs << muxscr::MuxScrPortSections{};  // twelve ports: more than the window holds
    const BackupWriter tooMany = WriteIPEncMuxBackup(Node(0x1000), f);
    EXPECT_FALSE(tooMany.ok());

    const QByteArray good = WriteIPEncMuxBackup(Node(0x1000), File()).bytes();
    IPEncMuxBackupData r;
    r.param = "kept";
    // The cuts fall inside the 43-byte head, in the later rows and just before the last byte, so a
    // file short by one byte is refused as well.
    for (int cut : {20, 200, int(good.size()) - 1})
        EXPECT_EQ(ReadIPEncMuxBackup(good.left(cut), Node(0x1000), r), muxscr::MuxScrBackupError::Malformed) << cut;
    EXPECT_EQ(r.param, "kept");
}

TEST(IPEncMuxBackup, TakingAFileWithEmptyProgramBlocks)
{
    IPEncMuxData d;
    // The load fills port 8 first, so the empty input block of the file has something to clear.
    EXPECT_TRUE(TakeIPEncMuxLoad(d, Load(InputSection(8))));
    IPEncMuxBackupData f = File();
    f.inputBlock.clear();
    TakeBackupData(d, f);
    for (int p = 0; p < InputPorts; ++p)
        EXPECT_FALSE(d.mux.input(p).hasData()) << p;
    EXPECT_EQ(d.mux.output().usedCount(), 0);
    // An empty output block gives a fresh table with TS ID 1, and that table counts as loaded.
    EXPECT_EQ(d.mux.output().tsid(), 1);
    EXPECT_TRUE(d.mux.outputAllLoaded);
    EXPECT_TRUE(d.mux.inputPsi(9).patLoaded);

    // The window's data as a file again: ten ports, the two port bitrates.
    const IPEncMuxBackupData back = BackupDataOf(d, 0x1000);
    EXPECT_EQ(back.inputs.size(), 10);
    EXPECT_EQ(back.portBitrates.size(), 2);
    EXPECT_FALSE(back.outputBlock.isEmpty());
    EXPECT_EQ(DecodeIPEncMuxParam(back.param).OutputBitrate, 8000u);
}

}  // namespace
