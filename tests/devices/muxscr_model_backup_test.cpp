/*
 * Checks that a device backup written to bytes reads back unchanged, and that unsuitable or
 * damaged input is refused. Node and Data build a device description and a matching set of blocks.
 * Most tests pass these to WriteMuxScrBackup and hand the bytes to ReadMuxScrBackup, whose node
 * must agree with the file in type and layout. Refused reads are checked for leaving the target
 * untouched. Later tests go through real files with a message sink installed, and through the
 * window's data, from which a second save must give identical bytes.
 */
#include "devices/muxscr/muxscrbackup.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrencmod.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "psi/cadescriptors.h"
#include "psi/psimessages.h"
#include "psi/sectionbuild.h"
#include "psi/tableitems.h"
#include "support/oldmuxfixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include "tests/devices/support/blocktestsupport.h"

#include <gtest/gtest.h>

namespace {

using namespace muxscr;

// The capability has to suit the port count given to Data: here 0x14 goes with 11 ports and 0x10
// with 10. The default version is one at which the writer adds the other-SDT row.
TDevicenode Node(quint32 capability, const QString &version = "2.3.0")
{
    TDevicenode n;
    n.SN = "SN1";
    n.Name = "MuxScr 1";
    n.IP = "192.168.1.20";
    n.TypeKey = "MuxScr";
    n.SoftwareVersion = version;
    n.Capability = capability;
    return n;
}

psi::CATArray Cats(quint16 emmPid)
{
    psi::CATArray cats;
    EXPECT_TRUE(psi::InitDeviceSection(cats, 0x01, 0));
    // The descriptor is pushed straight into the section, which leaves the header's length as it
    // was, so the next step has to raise it or the section would not build.
    cats[0].descriptors.push_back(psi::MakeCADescriptor(0x4AD0, emmPid));
    // The 6 bytes are tag, length, a two-byte CA system ID and a two-byte PID. Only the low length
    // byte is raised, without a carry into the byte before it, which is enough for one short
    // descriptor.
    cats[0].header.bytes[2] = quint8(cats[0].header.bytes[2] + 6);  // section length takes the descriptor
    return cats;
}

// Inputs hold their CAT as section bytes while the output holds parsed sections, hence the two
// forms of the same table.
QByteArray CatBytes(quint16 emmPid)
{
    QByteArray bytes;
    EXPECT_TRUE(psi::BuildCATSection(Cats(emmPid), bytes));
    return bytes;
}

// The output program block of a table with TS ID 1 and no program.
QByteArray EmptyOutputBlock()
{
    mux::OutputTSTable table(1);
    const std::optional<QByteArray> block = mux::BuildOutputBlock(table);
    EXPECT_TRUE(block);
    // A failed EXPECT does not leave the function, so an empty optional must not be dereferenced
    // here.
    return block.value_or(QByteArray());
}

// Each fixed block has its own fill byte, so rows swapped by the writer or the reader show up as a
// mismatch. The port count must be 11 or 10, the two layouts the tests use.
MuxScrBackupData Data(int ports)
{
    MuxScrBackupData d;
    d.param = QByteArray(MuxScrParamSize, char(0x11));
    d.encoder = QByteArray(EncoderBlockSize, char(0x22));
    d.modulator = QByteArray(ModBlockSize, char(0x33));
    d.acList = EncodeMuxScrACList(ACArray{{"VIP", QByteArray::fromHex("0a1b")}});
    d.inputBlock = QByteArray(300, char(0x44));
    d.outputBlock = EmptyOutputBlock();
    // With 11 ports only three carry a port bitrate, the ASI inputs numbered 8 to 10; with 10
    // ports each has one.
    for (int i = 0; i < (ports == 11 ? 3 : 10); ++i)
        d.portBitrates << quint32(1000 + i);
    d.progBitrates = {7, 8, 9};
    d.lut = {{8, 0, 100, 200}, {9, 0, 101, 201}};
    for (int p = 0; p < ports; ++p) {
        MuxScrPortSections s;
        // Only port 0 gets a CAT, so the round trip also covers empty section rows.
        s.cat = p == 0 ? CatBytes(0x30) : QByteArray();
        s.pmtInfo = {quint16(0x100 + p)};
        s.pat = QByteArray(4, char(p));
        d.inputs << s;
    }
    d.output.cats = Cats(0x31);
    d.output.pmtInfo = {0x200, 0x201};
    return d;
}

TEST(MuxScrBackup, RoundTripsEveryRow)
{
    // A bit in the high byte shows that the capability word is kept whole, not just the part that
    // picks the layout.
    const TDevicenode node = Node(0x0114);
    const MuxScrBackupData d = Data(11);
    const BackupWriter w = WriteMuxScrBackup(node, d);
    ASSERT_TRUE(w.ok());

    MuxScrBackupData r;
    ASSERT_EQ(ReadMuxScrBackup(w.bytes(), node, r), MuxScrBackupError::None);
    EXPECT_EQ(r.capability, 0x0114);
    EXPECT_EQ(r.param, d.param);
    EXPECT_EQ(r.encoder, d.encoder);
    EXPECT_EQ(r.modulator, d.modulator);
    EXPECT_EQ(r.acList, d.acList);
    EXPECT_EQ(r.inputBlock, d.inputBlock);
    EXPECT_EQ(r.outputBlock, d.outputBlock);
    EXPECT_EQ(r.portBitrates, d.portBitrates);
    EXPECT_EQ(r.progBitrates, d.progBitrates);
    EXPECT_EQ(r.lut, d.lut);
    ASSERT_EQ(r.inputs.size(), 11);
    EXPECT_EQ(r.inputs[0].cat, d.inputs[0].cat);
    // Data fills only the bytes of an input CAT; the parsed sections compared here are made by the
    // reader.
    ASSERT_EQ(r.inputs[0].cats.size(), 1u);
    EXPECT_EQ(r.inputs[0].cats[0].descriptors.size(), 1u);
    EXPECT_EQ(r.inputs[3].pmtInfo, d.inputs[3].pmtInfo);
    EXPECT_EQ(r.inputs[3].pat, d.inputs[3].pat);
    EXPECT_EQ(r.output.pmtInfo, d.output.pmtInfo);
    EXPECT_EQ(r.output.cats.size(), 1u);
    EXPECT_TRUE(r.output.otherSet);

    // The row layout: the head's five strings, then the capability row.
    const QByteArray head = w.bytes();
    // Each string is one length byte and its text: SN1 (3), MuxScr 1 (8), the address (12), MuxScr
    // (6) and 2.3.0 (5), 39 bytes in all. Changing a text in Node shifts this offset.
    const int afterHead = 1 + 3 + 1 + 8 + 1 + 12 + 1 + 6 + 1 + 5;
    // A length of 2, then 0x0114 with the low byte first.
    EXPECT_EQ(head.mid(afterHead, 3), QByteArray::fromHex("021401"));
    // The three fixed-size blocks follow the 3-byte capability row without a length of their own,
    // which is why their sizes simply add up.
    EXPECT_EQ(quint8(head[afterHead + 3 + MuxScrParamSize + EncoderBlockSize + ModBlockSize]), 1);  // AC count
}

// A section block of the file that does not parse refuses the file with
// one message: the parser's own, or, where it stops without one (a section
// of another table), "ErrorInSettingParam" titled with the table.
TEST(MuxScrBackup, ASectionBlockThatDoesNotParseIsToldOnce)
{
    // The length is right, so the table ID is what matters: 0x00D says 13 bytes follow the first
    // three, and 16 are present.
    const QByteArray patSection = QByteArray::fromHex("00B00D0001C1000000010100" "00000000");
    const struct {
        const char *what;
        QByteArray inputCat;
        psi::Message told;
    } cases[] = {
        {"PAT section in a CAT block", patSection,
         {psi::MessageStyle::Warning, "CAT", "ErrorInSettingParam"}},
        {"CAT cut inside its section", CatBytes(0x30).left(12),
         {psi::MessageStyle::Warning, "Port 1 CAT", "Error PSI Data!"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MuxScrBackupData d = Data(10);
        d.inputs[0].cat = c.inputCat;
        const QByteArray file = WriteMuxScrBackup(Node(0x10), d).bytes();
        std::vector<psi::Message> shown;
        // The sink writes into shown by reference, so shown is declared first and outlives it.
        const psi::ScopedMessageSink sink([&shown](const psi::Message &m) { shown.push_back(m); });
        MuxScrBackupData r;
        EXPECT_EQ(ReadMuxScrBackup(file, Node(0x10), r), MuxScrBackupError::ParseFailed);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.told);
    }
}

TEST(MuxScrBackup, OtherSdtRowOnlyFromFirmwareTwoThree)
{
    const MuxScrBackupData d = Data(10);
    const QByteArray newer = WriteMuxScrBackup(Node(0x10, "2.3.0"), d).bytes();
    const QByteArray older = WriteMuxScrBackup(Node(0x10, "2.2.9"), d).bytes();
    // Both version strings have five characters, so the heads are equally long and the difference
    // is just the row, empty in this data.
    EXPECT_EQ(newer.size() - older.size(), 2);
    MuxScrBackupData r;
    ASSERT_EQ(ReadMuxScrBackup(older, Node(0x10, "2.2.9"), r), MuxScrBackupError::None);
    EXPECT_FALSE(r.output.otherSet);
    EXPECT_EQ(r.inputs.size(), 10);
    EXPECT_EQ(r.portBitrates.size(), 10);
}

TEST(MuxScrBackup, RefusesOtherTypesLayoutsAndDamagedFiles)
{
    const QByteArray withBoards = WriteMuxScrBackup(Node(0x14), Data(11)).bytes();
    const QByteArray without = WriteMuxScrBackup(Node(0x10), Data(10)).bytes();
    MuxScrBackupData r;
    // A marker that each refused read below must leave alone.
    r.param = "kept";
    EXPECT_EQ(ReadMuxScrBackup(withBoards, Node(0x10), r), MuxScrBackupError::DeviceDifferent);
    EXPECT_EQ(ReadMuxScrBackup(without, Node(0x14), r), MuxScrBackupError::DeviceDifferent);
    TDevicenode other = Node(0x14);
    other.TypeKey = "IPEncMux";
    EXPECT_EQ(ReadMuxScrBackup(withBoards, other, r), MuxScrBackupError::WrongType);
    // The head takes 39 bytes, so a cut at 40 keeps just the length byte of the capability row;
    // the last cut lacks a single byte.
    for (int cut : {40, 3000, int(withBoards.size()) - 1})
        EXPECT_EQ(ReadMuxScrBackup(withBoards.left(cut), Node(0x14), r), MuxScrBackupError::Malformed) << cut;
    EXPECT_EQ(r.param, "kept");

    // A node without a capability word takes the file's.
    ASSERT_EQ(ReadMuxScrBackup(without, Node(0), r), MuxScrBackupError::None);
    EXPECT_EQ(r.capability, 0x10);
}

TEST(MuxScrBackup, OutputBlockThatDoesNotDecodeRefusesTheFile)
{
    MuxScrBackupData d = Data(11);
    QByteArray bytes = WriteMuxScrBackup(Node(0x14), d).bytes();
    // The search starts behind the input block, so equal bytes in an earlier row are not taken for
    // the output block.
    const qsizetype at = bytes.indexOf(d.outputBlock, bytes.indexOf(d.inputBlock) + d.inputBlock.size());
    ASSERT_GE(at, 0);
    // Both bytes become 0xFF, which is 65535 in either byte order. The block keeps its size, so
    // the rows around it still line up and only its decoding fails.
    bytes[at + 4] = char(0xFF); // a program count past the table's 80 slots
    bytes[at + 5] = char(0xFF);
    MuxScrBackupData r;
    r.param = "kept";
    EXPECT_EQ(ReadMuxScrBackup(bytes, Node(0x14), r), MuxScrBackupError::Malformed);
    EXPECT_EQ(r.param, "kept");
}

TEST(MuxScrBackup, TooLargeBlocksFailTheWriterInsteadOfWrapping)
{
    MuxScrBackupData d = Data(10);
    // In 16 bits 65536 would wrap to 0 and the 70000 entries below to 4464, and the file would no
    // longer match its own counts.
    d.inputs[0].pat = QByteArray(65536, '\0');
    EXPECT_FALSE(WriteMuxScrBackup(Node(0x10), d).ok());
    // Starting afresh makes the second failure the bitrates' alone.
    d = Data(10);
    d.progBitrates = QList<quint32>(70000, 1);
    EXPECT_FALSE(WriteMuxScrBackup(Node(0x10), d).ok());
}

TEST(MuxScrBackup, FilesWithMessages)
{
    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard(&sink);
    QTemporaryDir dir;
    const QString path = dir.filePath("m.bac");
    TDevicenode node = Node(0);
    ASSERT_TRUE(SaveMuxScrBackupFile(path, Node(0x14), Data(11)));
    MuxScrBackupData r;
    ASSERT_TRUE(LoadMuxScrBackupFile(path, node, r));
    // Loading also writes to the node: its capability was 0, so it takes the file's.
    EXPECT_EQ(node.Capability, 0x14u);

    TDevicenode plain = Node(0x10);
    EXPECT_FALSE(LoadMuxScrBackupFile(path, plain, r));
    EXPECT_TRUE(sink.sawText(MuxScrPageTexts::DeviceTypeDifferent));
    EXPECT_FALSE(LoadMuxScrBackupFile(dir.filePath("none.bac"), plain, r));
    EXPECT_TRUE(sink.sawText("Can not OpenFile"));
}

// The input SDT bytes a file holds are kept by the window's data and
// written into the next file: save, load, save gives the same bytes.
TEST(MuxScrBackup, InputSdtBytesSurviveLoadAndSaveAgain)
{
    const TDevicenode node = Node(0x0014);
    MuxScrData first;
    MuxScrBackupData file;
    file.param = QByteArray(MuxScrParamSize, char(0x11));
    first.inputSdtBytes[2] = QByteArray::fromHex("4200aa");
    // Index 10 is the last of the 11 ports, so a loop ending one port early would lose it.
    first.inputSdtBytes[10] = QByteArray(40, char(0x42));
    CollectFamilyTables(first, file, 11);
    const BackupWriter w1 = WriteMuxScrBackup(node, file);
    ASSERT_TRUE(w1.ok());

    MuxScrBackupData read;
    ASSERT_EQ(ReadMuxScrBackup(w1.bytes(), node, read), MuxScrBackupError::None);
    EXPECT_EQ(read.inputs[2].sdt, QByteArray::fromHex("4200aa"));
    MuxScrData second;
    TakeFamilyTables(second, read, MaxInputPorts);
    EXPECT_EQ(second.inputSdtBytes[10], QByteArray(40, char(0x42)));
    MuxScrBackupData again;
    // The files are compared whole, so the parameter block has to be carried over as well; the
    // family tables do not bring it.
    again.param = read.param;
    CollectFamilyTables(second, again, 11);
    EXPECT_EQ(WriteMuxScrBackup(node, again).bytes(), w1.bytes());
}

// An output table that cannot be built is never written as an empty block:
// the writer fails, the save names the table and an earlier file stays whole.
TEST(MuxScrBackup, AnOutputTableThatCannotBeBuiltRefusesTheSave)
{
    MuxScrBackupData d = Data(10);
    // The length now claims one byte more than the section holds, so it cannot be built. The
    // output's CAT is used because input CATs are stored as ready bytes.
    d.output.cats.front().header.setSectionLength(uint16_t(d.output.cats.front().header.sectionLength() + 1));
    EXPECT_FALSE(WriteMuxScrBackup(Node(0x10), d).ok());

    oldmuxtest::AnsweringSink sink;
    oldmuxtest::SinkGuard guard(&sink);
    QTemporaryDir dir;
    const QString path = dir.filePath("m.bac");
    {
        // The inner scope closes the file, so its content is on disk before the save is tried.
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier");
    }
    EXPECT_FALSE(SaveMuxScrBackupFile(path, Node(0x10), d));
    ASSERT_FALSE(sink.boxes.empty());
    EXPECT_EQ(sink.boxes.front().Title, "CAT");
    EXPECT_EQ(sink.boxes.front().Text, "Can not Build Section");
    EXPECT_EQ(sink.progress.back().Status, "UnFinish");
    QFile kept(path);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("earlier"));
}

}  // namespace
