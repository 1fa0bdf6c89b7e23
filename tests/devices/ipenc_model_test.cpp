/*
 * Checks the IP encoder's blocks, capability gates, program tables, outgoing operations and backup
 * file on plain data, without a window or a device. OlderData provides a data set with an output
 * table, AddInputProgram puts a program on an input port, and Add moves it to the output as a tree
 * selection would. PrepareApply then turns the data into operation arguments, with Answering in
 * place of the user, while WriteBackup and ReadBackup take it through a file. Several tests damage
 * a length or a count on purpose, to show that the operation is refused and the loaded bytes stay.
 */
#include "devices/muxscr/ipencapply.h"
#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/ipencprograms.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "psi/sectionbuild.h"

#include "tests/devices/support/muxscrblocks.h"
#include "tests/devices/support/nitfixtures.h"
#include "tests/devices/support/oldmuxfixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

// googletest finds PrintTo through the argument's namespace. QString is in the global one, so this
// has to stay outside the anonymous namespace; failures then show the text in quotes.
inline void PrintTo(const QString &s, std::ostream *os) { *os << '"' << s.toStdString() << '"'; }

using namespace ipenc;
namespace T = IPEncTexts;

namespace {

// The capability word and the software version are the two inputs that decide which pages and
// backup items exist, so the tests vary these and leave the rest fixed.
TDevicenode Node(quint32 capability, const QString &version = "1.2.0")
{
    TDevicenode n;
    n.SN = "SN7";
    n.Name = "IPEnc 7";
    n.IP = "192.168.1.70";
    n.TypeKey = "IPEnc";
    n.SoftwareVersion = version;
    n.Capability = capability;
    return n;
}

void AddInputProgram(IPEncData &d, int port, int k)
{
    mux::InputPortTable &in = d.mux.input(port);
    // The count only grows: adding program 1 after program 0 makes it 2, and touching program 0
    // again leaves it at 2. This lets a test fill a port by calling with k = 0, 1, 2 and so on.
    in.setHead(100, 1, uint16_t(port), uint16_t(std::max(in.programCount(), k + 1)));
    const std::vector<mux::InputPortTable::Pid> pids{{2, 41}, {4, 42}};
    in.setProgram(k, uint16_t(100 + k), uint16_t(500 + k), 40, 1, "Name", "Prov", pids);
}

mux::AssignReport Add(IPEncData &d, int port, int k)
{
    // The node value packs the selection: the port in the low byte and the program index in the
    // byte above. Port 1 with program 1 gives 0x130101.
    const mux::SelectedInputNode node{1, 0x130000u + uint32_t(port) + 256u * uint32_t(k)};
    return AddPrograms(d, std::span(&node, 1));
}

// Each block gets its own filler byte, so a swapped pair would show in a comparison. The eight
// rates also differ, which makes a rate traceable to its port: port index 1 has 2000.
IPEncData OlderData()
{
    IPEncData d;
    d.freeDeviceData();
    d.hasOutputTable = true;
    d.param = QByteArray(ParamSize, char(0x11));
    d.encParam = QByteArray(EncBlockSize, char(0x22));
    d.ipParam = QByteArray(IPParamSize, char(0x33));
    d.portRates = {1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000};
    return d;
}

// One input section of `port`: one program with one PID and `emms` EMM PIDs.
QByteArray InputSection(quint16 port, int emms)
{
    QByteArray s;
    // Appends 16 bits low byte first, whatever the byte order of the machine.
    auto u16 = [&](int v) { s.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // The length counts the whole section including itself: 8 bytes of head, 4 for the program
    // entry, 96 for the record, 2 for the EMM count and 2 per EMM PID. With 51 EMM PIDs this gives
    // 212.
    u16(8 + 4 + 96 + 2 + 2 * emms);
    u16(1);
    u16(port);
    u16(1);
    u16(5);    // program number
    u16(0x100);
    // The record length also includes itself: five more 16-bit fields would be one too many, as 2
    // + 8 bytes of numbers, 80 bytes of text and 6 bytes for the single PID entry make 96.
    u16(96);   // record length
    u16(5);
    u16(0);
    u16(0x101);
    u16(1);
    s.append(QByteArray(80, 'n'));
    u16(1);
    u16(2);
    u16(0x101);
    u16(emms);
    for (int j = 0; j < emms; ++j)
        u16(0x1E00 + j);
    return s;
}

muxscr::SendDialogs Answering(bool yes, QStringList *asked)
{
    // Both callbacks write to the caller's list through a pointer, so that list must outlive the
    // dialogs. inform logs only the text and confirm logs "title|text"; an empty list therefore
    // proves that nothing was shown.
    muxscr::SendDialogs dialogs;
    dialogs.inform = [asked](const QString &, const QString &text) { *asked << text; };
    dialogs.confirm = [asked, yes](const QString &title, const QString &text) {
        *asked << title + QLatin1Char('|') + text;
        return yes;
    };
    return dialogs;
}

} // namespace

// ---- blocks ----

TEST(IPEncParam, FieldsAtTheirOffsetsAndReservedBytesKept)
{
    QByteArray block(ParamSize, '\0');
    // Each byte holds its own offset, so the decoded values reveal where a field is read: the
    // alarm address comes out as 80, 81, 82, 83.
    for (int i = 0; i < ParamSize; ++i)
        block[i] = char(i);
    auto p = DecodeParam(block);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->OutputBitrate, 0x03020100u);
    EXPECT_EQ(p->PacketLength, 4);
    EXPECT_EQ(p->HostIP, (IPv4Bytes{68, 69, 70, 71}));
    EXPECT_EQ(p->AlarmIP, (IPv4Bytes{80, 81, 82, 83}));
    EXPECT_EQ(p->HostMAC, (MacBytes{84, 85, 86, 87, 88, 89}));
    p->OutputBitrate = 70000;
    p->AlarmIP = {10, 0, 0, 9};
    const QByteArray out = EncodeParam(*p);
    QByteArray expected = block;
    // 70000 is 0x00011170, hence 70 11 01 00 with the low byte first. Comparing against the
    // patched input also proves that the reserved bytes were carried through.
    expected.replace(0, 4, QByteArray::fromHex("70110100"));
    expected.replace(80, 4, QByteArray::fromHex("0a000009"));
    EXPECT_EQ(out, expected);
    EXPECT_FALSE(DecodeParam(QByteArray(91, '\0')));
}

TEST(IPEncParam, InputPortsTakeFiftyOneEmmPidsAndABadPortIsRefusedAlone)
{
    IPEncData d = OlderData();
    // 51 EMM PIDs are the most a port takes, so 52 spoils this section. It stands between two good
    // ones to show that decoding goes on after it.
    const QByteArray bad = InputSection(2, 52);
    EXPECT_FALSE(DecodeInputBlock(d, InputSection(0, 51) + bad + InputSection(5, 0)));
    EXPECT_EQ(d.mux.input(0).emmCount(), 51);
    EXPECT_FALSE(d.mux.input(2).hasData());
    EXPECT_EQ(d.mux.input(5).programCount(), 1);
    EXPECT_EQ(d.mux.refusedInputPorts, std::vector<int>{2});
    // A later block that decodes cleanly empties the list of refused ports, so an old refusal does
    // not stick.
    EXPECT_TRUE(DecodeInputBlock(d, InputSection(0, 51)));
    EXPECT_TRUE(d.mux.refusedInputPorts.empty());
}

TEST(IPEncGates, CapabilityAndFirmware)
{
    // The low bits give the number of channel tabs, and bit 0x1000, the TS-over-IP board, does not
    // affect it. A value such as 3 matches no known count and gives nothing.
    EXPECT_EQ(ChannelTabs(0x1004), 4);
    EXPECT_EQ(ChannelTabs(0x0002), 2);
    EXPECT_EQ(ChannelTabs(0x0008), 8);
    EXPECT_FALSE(ChannelTabs(0x0003));
    EXPECT_FALSE(IPPageGeneration("1.1.5"));
    EXPECT_FALSE(IPPageGeneration("10.0.0")); // compared as text
    EXPECT_TRUE(IPPageGeneration("2.0.1"));
    // The old firmware locks the bitrate edit only together with the board bit; the same 1.1.5
    // without the board leaves it open.
    EXPECT_FALSE(BitrateEditEnabled(0x1004, "1.1.5"));
    EXPECT_TRUE(BitrateEditEnabled(0x1004, "1.2.0"));
    EXPECT_TRUE(BitrateEditEnabled(0x0004, "1.1.5"));
}

TEST(IPEncOutputParams, BitrateRangeAndFormat)
{
    struct Case {
        QString text;
        QString message;
        quint32 stored;
    };
    // Both limits are included, and blanks around the number are ignored. The faulty rows expect
    // 5000, the value set before the call.
    const Case cases[] = {
        {"70000", "", 70000},
        {" 1000 ", "", 1000},
        {"70001", "Output Bitrate Exceed Value Range:1000~70000!", 5000},
        {"999", "Output Bitrate Exceed Value Range:1000~70000!", 5000},
        {"12a", "Output Bitrate Error Data Format", 5000},
    };
    for (const Case &c : cases) {
        TIPEncParam p;
        p.OutputBitrate = 5000;
        const OutputRead r = ReadOutputParams(p, {c.text, 1, {1, 2, 3, 4}}, false);
        EXPECT_EQ(r.message, c.message) << c.text.toStdString();
        // restore tells the window to put the stored bitrate back into the edit. On a fault the
        // function ends before the packet length and alarm address, so both still have their
        // initial values.
        EXPECT_EQ(r.restore, !c.message.isEmpty());
        EXPECT_EQ(p.OutputBitrate, c.stored);
        EXPECT_EQ(p.PacketLength, c.message.isEmpty() ? 1 : 0);
        EXPECT_EQ(p.AlarmIP, (c.message.isEmpty() ? IPv4Bytes{1, 2, 3, 4} : IPv4Bytes{}));
    }
    // A loaded packet length the list cannot show (no selection) goes back
    // as loaded.
    for (const quint8 loaded : {quint8(0), quint8(1), quint8(2), quint8(255)}) {
        TIPEncParam p;
        p.PacketLength = loaded;
        EXPECT_TRUE(ReadOutputParams(p, {"5000", -1, {}}, false).message.isEmpty());
        EXPECT_EQ(p.PacketLength, loaded);
    }
    TIPEncParam p;
    p.OutputBitrate = 5000;
    // With the last argument true the bitrate text is not read at all: "bad" causes no message and
    // 5000 remains, while the alarm address is still taken.
    EXPECT_TRUE(ReadOutputParams(p, {"bad", 1, {9, 9, 9, 9}}, true).message.isEmpty());
    EXPECT_EQ(p.OutputBitrate, 5000u);
    EXPECT_EQ(p.AlarmIP, (IPv4Bytes{9, 9, 9, 9}));
}

// ---- programs ----

TEST(IPEncPrograms, ThirdPortNumberingAndNoDuplicate)
{
    IPEncData d = OlderData();
    AddInputProgram(d, 2, 0);
    d.syncProgramRates();
    EXPECT_EQ(Add(d, 2, 0).programsAdded, 1);
    // Adding the same input program again changes nothing and reports 0, so repeated selections
    // cannot fill the table.
    EXPECT_EQ(Add(d, 2, 0).programsAdded, 0);
    const mux::OutputTSTable &out = d.mux.output();
    EXPECT_EQ(out.usedCount(), 1);
    // A first program from port index 2 gets number 161, where one from port 0 gets 1. Its PMT PID
    // is the number plus 256, so 417.
    EXPECT_EQ(out.outputProgramNumber(0), 161);
    EXPECT_EQ(out.pmtPid(0), 417);
    EXPECT_TRUE(IsInOutput(d, 2, 100));
    // The match needs the port as well as the program number; 100 on port index 1 is a different
    // program.
    EXPECT_FALSE(IsInOutput(d, 1, 100));
}

TEST(IPEncPrograms, TreesCountAPortRatePerProgram)
{
    IPEncData d = OlderData();
    AddInputProgram(d, 1, 0);
    AddInputProgram(d, 1, 1);
    d.syncProgramRates();
    Add(d, 1, 0);
    Add(d, 1, 1);
    const muxscr::TreeNode root = BuildMuxOutputTree(d, 0);
    // Both programs come from port index 1 with rate 2000. The output counts that rate once per
    // program, 2 x 2000 = 4000, not once per port.
    EXPECT_EQ(root.text, "ASI OUT(Bitrate:4000Kbps)");
    const std::vector<muxscr::TreeNode> inputs = BuildInputTreeEnc(d, 0);
    ASSERT_EQ(inputs.size(), 8u);
    EXPECT_EQ(inputs[0].text, "ENC IN 1");
    EXPECT_EQ(inputs[7].text, "ENC IN 8");
    const muxscr::TreeNode &program = inputs[1].children.back();
    EXPECT_TRUE(program.text.endsWith("  (Bitrate:2000Kbps)")) << program.text.toStdString();
    // The tree text counts ports from 1, so port index 1 appears as "ENC IN 2".
    EXPECT_TRUE(root.children.back().children.front().text == "Input Port:ENC IN 2");
}

TEST(IPEncPrograms, RemoveLeavesTheOutputCat)
{
    IPEncData d = OlderData();
    AddInputProgram(d, 0, 0);
    d.syncProgramRates();
    mux::OutputPortPsi &ps = d.mux.outputPsi();
    ps.catLoaded = ps.pmtLoaded = ps.sdtLoaded = true;
    // 0x01 is the table id of a CAT. The section holds no descriptors, and its built bytes serve
    // as the reference before and after the removal.
    EXPECT_TRUE(psi::InitDeviceSection(ps.cat, 0x01, 0));
    Add(d, 0, 0);
    ASSERT_EQ(ps.pmt.size(), 1u);
    QByteArray catBefore;
    EXPECT_TRUE(psi::BuildCATSection(ps.cat, catBefore));
    // The output node is addressed by its slot, 0, and not by its program number.
    const muxscr::OutputNodeRef node{muxscr::TreeNodeKind::Program, 0};
    RemovePrograms(d, std::span(&node, 1), [](int, int) { return true; });
    EXPECT_EQ(d.mux.output().usedCount(), 0);
    EXPECT_TRUE(ps.pmt.empty());
    QByteArray catAfter;
    EXPECT_TRUE(psi::BuildCATSection(ps.cat, catAfter));
    EXPECT_EQ(catAfter, catBefore);
}

// ---- applies ----

// Four programs and three PMTs (a step the device took in part): the
// missing PMT is derived from its program, the others kept, and the four go
// out, where every Apply used to be refused.
TEST(IPEncApply, APmtMissingForAProgramIsBuiltFromIt)
{
    namespace B = muxscrblocks;
    IPEncData d = OlderData();
    for (int k = 0; k < 4; ++k)
        AddInputProgram(d, 0, k);
    mux::OutputPortPsi &ps = d.mux.outputPsi();
    ps.pmtLoaded = true;
    for (int k = 0; k < 4; ++k)
        Add(d, 0, k);
    // The copy is taken before the damage, so the rebuilt section can be compared in full with the
    // one Add derived.
    const psi::PMTArray added = ps.pmt;
    // The sections and their PIDs are parallel lists and must lose their last entry together, or
    // the remaining PIDs would belong to other programs.
    ps.pmt.pop_back();
    ps.pmtPids.pop_back();
    QStringList asked;
    const std::optional<OperationArgs> a = PrepareApply(d, false, false, Answering(true, &asked));
    ASSERT_TRUE(a) << asked.join('|').toStdString();
    EXPECT_TRUE(asked.isEmpty());
    const auto sent = B::DecodeSections(*OpBlock(a->data[3]));
    ASSERT_TRUE(sent);
    std::vector<unsigned> numbers, expected;
    // Table id 2 marks a PMT, and its extension field is the program number. Any other table is
    // entered as 0, which no expected number equals, so it would fail the comparison.
    for (const B::Section &sec : *sent)
        numbers.push_back(sec.tableId == 2 ? sec.extension : 0);
    for (int k = 0; k < 4; ++k)
        expected.push_back(d.mux.output().outputProgramNumber(k));
    EXPECT_EQ(numbers, expected);
    // The PMT derived again is the one Add derived.
    ASSERT_EQ(ps.pmt.size(), 4u);
    EXPECT_EQ(ps.pmt, added);
}

// An output block from the device that does not decode leaves an empty
// table that is not the device's: neither an Apply nor a backup may send or
// save it in place of the device's programs.
TEST(IPEncApply, AnOutputBlockThatDidNotDecodeIsNeitherSentNorSaved)
{
    IPEncData programs = OlderData();
    AddInputProgram(programs, 0, 0);
    Add(programs, 0, 0);
    QByteArray block = mux::BuildOutputBlock(programs.mux.output()).value();
    block[4] = char(0xFF);  // a program count past the table's 80 slots
    block[5] = char(0xFF);
    LoadResult load;
    // Slot 6 carries the output block, and its length travels separately in length[2]. The length
    // is set correctly, which leaves the program count as the only fault.
    load.slot[6] = block;
    load.length[2] = qint32(block.size());
    IPEncData d = OlderData();
    ASSERT_FALSE(TakeLiveLoad(d, load, false));
    QStringList asked;
    muxscr::SendDialogs dialogs = Answering(true, &asked);
    dialogs.deviceName = QStringLiteral("IPEnc 3");
    // The shared helper logs only the text. This replacement adds the title, because the device
    // name must be shown there.
    dialogs.inform = [&asked](const QString &title, const QString &text) { asked << title + '|' + text; };
    EXPECT_FALSE(PrepareApply(d, false, false, dialogs));
    EXPECT_EQ(asked, QStringList{"IPEnc 3|ErrorInSettingParam\r\nIPEncOutputTS OutputPort1"});
    EXPECT_FALSE(WriteBackup(Node(0x1004), d).ok());
}

// A PMT whose lengths disagree with its loops cannot be built: the Apply is
// refused with the program named, and the window keeps the sections it had.
TEST(IPEncApply, APmtThatCannotBeBuiltStopsTheApply)
{
    IPEncData d = OlderData();
    AddInputProgram(d, 0, 0);
    mux::OutputPortPsi &ps = d.mux.outputPsi();
    ps.pmtLoaded = true;
    Add(d, 0, 0);
    ASSERT_EQ(ps.pmt.size(), 1u);
    psi::TPMTSection &pmt = ps.pmt[0];
    // One byte too many in the section length is enough: the loops inside still have their old
    // size, so the section no longer adds up.
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + 1));
    // A marker that no builder could produce. If it is still there afterwards, the failed apply
    // has not replaced the loaded bytes.
    ps.pmtBytes = QByteArray("loaded");
    QStringList asked;
    EXPECT_FALSE(PrepareApply(d, false, false, Answering(true, &asked)));
    EXPECT_EQ(asked, QStringList{"Can not Build Section Of Program " + QString::number(pmt.header.idField())});
    EXPECT_EQ(ps.pmtBytes, QByteArray("loaded"));
}

TEST(IPEncApply, LongNitAsksForOutputPortOne)
{
    // The same oversized table is offered twice: a "no" must give no operation at all, and a "yes"
    // must send it.
    for (const bool yes : {false, true}) {
        IPEncData d = OlderData();
        mux::OutputPortPsi &ps = d.mux.outputPsi();
        ps.nitLoaded = true;
        // Five sections of 80 transport streams pass 2048 bytes.
        ps.nit = nitfixture::OversizedNit();
        QStringList asked;
        const auto args = PrepareApply(d, false, false, Answering(yes, &asked));
        ASSERT_EQ(asked.size(), 1);
        EXPECT_EQ(asked[0], "OutputPort1 NIT|ExceedLengthLimit 2048\r\nConfirmDataLost");
        EXPECT_EQ(bool(args), yes);
        if (args) {
            // Only the NIT was marked as loaded, so only its bit is set. After a "yes" the full
            // section data goes out, even though it is longer than 2048 bytes.
            EXPECT_EQ(args->changeMask, SendBit::NIT);
            EXPECT_GT(std::get<QByteArray>(args->table[2]).size(), 2048);
        }
    }
}

TEST(IPEncApply, ArgumentsOfBothOperations)
{
    IPEncData d = OlderData();
    d.rawInput = QByteArray(muxscr::RawInputSize, char(0x44));
    // The buffer has its full fixed size, but only 300 bytes of it count. The backup operation
    // below must send those 300 and not the whole buffer.
    d.rawInputLength = 300;
    d.mux.outputPsi().catLoaded = true;
    QStringList asked;
    auto live = PrepareApply(d, false, false, Answering(true, &asked));
    ASSERT_TRUE(live);
    EXPECT_EQ(live->operation, T::SetIPEnc);
    EXPECT_EQ(live->changeMask, SendBit::CAT);
    EXPECT_EQ(std::get<QByteArray>(live->table[3]), d.param);
    EXPECT_EQ(std::get<QByteArray>(live->table[4]), d.ipParam);
    // A live apply leaves out the raw input programs and the encoder block; these two go only with
    // the backup operation.
    EXPECT_FALSE(std::holds_alternative<QByteArray>(live->table[7]));
    EXPECT_FALSE(std::holds_alternative<QByteArray>(live->data[5]));
    // PrepareApply also stores the output block it built in the data, so what was sent and what
    // the window holds agree.
    EXPECT_EQ(std::get<QByteArray>(live->data[1]), d.mux.outputBlock);
    EXPECT_FALSE(d.mux.outputBlock.isEmpty());

    auto backup = PrepareApply(d, true, true, Answering(true, &asked));
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->operation, T::SetIPEncBackupParam);
    EXPECT_EQ(std::get<QByteArray>(backup->table[7]).size(), 300);
    EXPECT_EQ(std::get<QByteArray>(backup->data[5]), d.encParam);
    EXPECT_TRUE(asked.isEmpty());
}

// ---- backup file ----

TEST(IPEncBackup, RoundTripKeepsBlocksTablesAndRates)
{
    const TDevicenode node = Node(0x1004);
    IPEncData d = OlderData();
    AddInputProgram(d, 0, 0);
    d.syncProgramRates();
    d.mux.outputPsi().pmtLoaded = d.mux.outputPsi().sdtLoaded = true;
    Add(d, 0, 0);
    // 40000 does not fit a signed 16-bit number, so this size shows that the length is written and
    // read as unsigned: 0x9C40.
    d.rawInput = QByteArray(40000, char(0x7E));
    d.rawInputLength = 40000;
    const BackupWriter w = WriteBackup(node, d);
    ASSERT_TRUE(w.ok());
    // The input-program block's length, high byte first.
    const int at = w.bytes().indexOf(QByteArray(40000, char(0x7E)));
    // The two length bytes directly before the block are read next, so the block must not begin at
    // the start of the file.
    ASSERT_GT(at, 2);
    EXPECT_EQ(w.bytes().mid(at - 2, 2), QByteArray::fromHex("9c40"));

    IPEncData r;
    quint16 cap = 0;
    // The reading node has another channel count than the file, 8 against 4. The file is still
    // accepted, and cap returns the file's word 0x1004.
    ASSERT_EQ(ReadBackup(w.bytes(), Node(0x1008), r, cap), BackupError::None);
    EXPECT_EQ(cap, 0x1004);
    EXPECT_EQ(r.param, d.param);
    EXPECT_EQ(r.encParam, d.encParam);
    EXPECT_EQ(r.ipParam, d.ipParam);
    EXPECT_EQ(r.rawInputLength, 40000);
    // rawInputLength says how much is valid; the buffer itself may be longer, so only that part is
    // compared.
    EXPECT_EQ(r.rawInput.left(40000), d.rawInput);
    EXPECT_EQ(r.portRates, d.portRates);
    EXPECT_TRUE(r.hasOutputTable);
    EXPECT_EQ(r.mux.output().usedCount(), 1);
    EXPECT_EQ(r.mux.output().outputProgramNumber(0), 1);
    EXPECT_EQ(r.mux.outputPsi().pmt.size(), 1u);
    EXPECT_EQ(r.mux.outputPsi().sdt.size(), d.mux.outputPsi().sdt.size());
    // The source marked only the PMT and SDT as loaded. After reading a file the CAT and NIT are
    // marked too.
    EXPECT_TRUE(r.mux.outputPsi().catLoaded && r.mux.outputPsi().nitLoaded);
}

TEST(IPEncBackup, NewerFirmwareHoldsNoProgramTables)
{
    // The low bits give two channels and the board bit is clear, so this file has neither program
    // tables nor an IP parameter block.
    const TDevicenode node = Node(0x0002, "2.0.1");
    IPEncData d;
    d.freeDeviceData();
    d.param = QByteArray(ParamSize, char(0x11));
    d.encParam = QByteArray(EncBlockSize, char(0x22));
    const BackupWriter w = WriteBackup(node, d);
    ASSERT_TRUE(w.ok());
    // Items 10-17: two empty blocks, a zero count, four empty blocks and an empty PID list.
    EXPECT_TRUE(w.bytes().endsWith(QByteArray(2 + 2 + 1 + 2 + 2 + 2 + 2 + 2, '\0')));
    IPEncData r;
    quint16 cap = 0;
    ASSERT_EQ(ReadBackup(w.bytes(), node, r, cap), BackupError::None);
    EXPECT_FALSE(r.hasOutputTable);
    EXPECT_EQ(r.rawInputLength, 0);
    EXPECT_TRUE(r.portRates.isEmpty());
    EXPECT_TRUE(r.ipParam.isEmpty()); // the file holds none without the TS-over-IP board
}

TEST(IPEncBackup, DeviceChecks)
{
    struct Case {
        quint32 fileCap;
        quint32 nodeCap;
        QString nodeType;
        BackupError error;
    };
    // Two things are compared: the board bit must be equal, and the channel bits must be both zero
    // or both set. A node whose whole word is zero is let through, and the type key is checked as
    // well.
    const Case cases[] = {
        {0x0004, 0x0008, "IPEnc", BackupError::None},            // channel counts themselves not compared
        {0x0004, 0x0000, "IPEnc", BackupError::None},            // a node without a word takes the file's
        {0x1004, 0x0004, "IPEnc", BackupError::DeviceDifferent}, // TS-over-IP board differs
        {0x0004, 0x1004, "IPEnc", BackupError::DeviceDifferent},
        {0x0000, 0x0004, "IPEnc", BackupError::DeviceDifferent}, // zero and non-zero channel counts
        {0x0004, 0x0004, "MuxScr", BackupError::WrongType},
    };
    for (const Case &c : cases) {
        IPEncData d = OlderData();
        const BackupWriter w = WriteBackup(Node(c.fileCap), d);
        TDevicenode target = Node(c.nodeCap);
        target.TypeKey = c.nodeType;
        IPEncData r;
        quint16 cap = 0;
        EXPECT_EQ(ReadBackup(w.bytes(), target, r, cap), c.error) << std::hex << c.fileCap << " " << c.nodeCap;
    }
}

// A table that cannot be built is written neither empty nor as the bytes it
// was loaded with: the save names it and an earlier file stays whole.
TEST(IPEncBackup, AnOutputTableThatCannotBeBuiltRefusesTheSave)
{
    IPEncData d = OlderData();
    AddInputProgram(d, 0, 0);
    mux::OutputPortPsi &ps = d.mux.outputPsi();
    ps.pmtLoaded = true;
    Add(d, 0, 0);
    psi::TPMTSection &pmt = ps.pmt[0];
    // As in the apply test, one extra byte in the length makes the section impossible to build.
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + 1));
    ps.pmtBytes = QByteArray("loaded");
    EXPECT_FALSE(WriteBackup(Node(0x1004), d).ok());

    oldmuxtest::AnsweringSink sink;
    // The guard is declared after the sink and so is destroyed first, which means the sink is
    // never in use after its lifetime has ended.
    oldmuxtest::SinkGuard guard(&sink);
    QTemporaryDir dir;
    const QString path = dir.filePath("e.bac");
    {
        // The inner scope closes the file, so its contents are on disk before the save is tried.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    EXPECT_FALSE(SaveBackupFile(path, Node(0x1004), d));
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_EQ(sink.boxes.front().Title, "PMT");
    // The message names the program by the section's id field, so the user learns which one blocks
    // the save.
    EXPECT_EQ(sink.boxes.front().Text, "Can not Build Section Of Program " + QString::number(pmt.header.idField()));
    EXPECT_EQ(ps.pmtBytes, QByteArray("loaded"));
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The refused save must not even have truncated the earlier file; opening it for writing
    // before building the contents would leave it empty.
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
}

TEST(IPEncBackup, OutputBlockThatDoesNotDecodeRefusesTheFile)
{
    IPEncData d = OlderData();
    AddInputProgram(d, 0, 0);
    ASSERT_EQ(Add(d, 0, 0).programsAdded, 1);
    const std::optional<QByteArray> block = mux::BuildOutputBlock(d.mux.output());
    ASSERT_TRUE(block);
    QByteArray bytes = WriteBackup(Node(0x1004), d).bytes();
    // The block is located by its contents, so the test does not depend on the sizes of the items
    // written before it.
    const qsizetype at = bytes.indexOf(*block);
    ASSERT_GE(at, 0);
    bytes[at + 4] = char(0xFF); // a program count past the table's 80 slots
    bytes[at + 5] = char(0xFF);
    IPEncData r;
    quint16 cap = 0;
    // The file's length and structure are still intact, so only decoding the output block can
    // notice the count of 0xFFFF.
    EXPECT_EQ(ReadBackup(bytes, Node(0x1004), r, cap), BackupError::Malformed);
}

TEST(IPEncBackup, TruncatedFileIsRefused)
{
    IPEncData d = OlderData();
    const BackupWriter w = WriteBackup(Node(0x1004), d);
    IPEncData r;
    quint16 cap = 0;
    // Cutting three bytes off the end leaves the items before it complete, so the reader has to
    // check the remaining length up to the last item.
    EXPECT_EQ(ReadBackup(w.bytes().chopped(3), Node(0x1004), r, cap), BackupError::Malformed);
}
