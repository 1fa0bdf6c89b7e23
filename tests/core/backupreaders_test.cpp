/*
 * Writes backup files for the different device types into a temporary folder, loads them back and
 * compares the result with the blocks that went in. Data runs from patterned blocks through a
 * type's writer into a file, then through LoadBackupFile into a LoadResult and the node it was
 * given. A recording sink stands in for the main window, so a test sees message texts and progress
 * statuses as well as return values. The shared list of type cases drives both the round trip and
 * the truncation test, so a type added there gets both.
 */
#include "core/backup/backupreaders.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/operationtexts.h"
#include "core/operations/operationthread.h"
#include "psi/psidocument.h"
#include "support/devicejournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>

namespace {

// 31 is odd, so the bytes run through all 256 values before they repeat, and two seeds that differ
// by less than 256 differ at every position. Pattern(3, 1) gives 1, 32, 63. Blocks made with
// different seeds therefore show up if they are swapped.
QByteArray Pattern(int size, int seed)
{
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i)
        b[i] = char((i * 31 + seed) & 0xFF);
    return b;
}

// The default versions are high enough for both encoder types to carry their IP block (see
// OptionalIPBlocks for the limits). Lowering them would leave slot 2 empty in the encoder round
// trips.
TDevicenode Node(const QString &type, const QString &sw = QStringLiteral("2.3.1"),
                 const QString &hw = QStringLiteral("1.2.0"))
{
    TDevicenode n;
    n.SN = QStringLiteral("SN0001");
    n.Name = type + QStringLiteral("-dev");
    n.IP = QStringLiteral("192.168.1.20");
    n.TypeKey = type;
    n.SoftwareVersion = sw;
    n.HardwareVersion = hw;
    return n;
}

// Builds blocks whose parts agree: programs holds programCount records, progBitRates has as many
// rates, and progHeadResult is the same count. ScrBlocks(3, 2, false) gives three entries, two
// programs and the rates 1000 and 1001.
ScrBackupBlocks ScrBlocks(int acCount, int programCount, bool ip)
{
    ScrBackupBlocks b;
    b.subType = 10;
    b.progHeadResult = programCount;
    b.acEntries = Pattern(acCount * DeviceBlocks::ScrACEntry, 1);
    b.record = Pattern(DeviceBlocks::ScrParam, 2);
    if (ip) {
        b.ipBlock = Pattern(DeviceBlocks::IPScrIPParam, 3);
        b.hostIPBlock = Pattern(DeviceBlocks::IPScrHostIPParam, 4);
    }
    b.programs = Pattern(programCount * DeviceBlocks::ScrProgram, 5);
    // Four different bytes, so a byte order that differs between writer and reader cannot give the
    // same number back.
    b.tsBitRate = 0x01020304;
    for (int i = 0; i < programCount; ++i)
        b.progBitRates << quint32(1000 + i);
    return b;
}

QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// ASSERT_TRUE returns from this helper, not from the calling test, which carries on with the
// failure recorded.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class BackupReadersTest : public ::testing::Test {
protected:
    // The sink has to be in place before a reader or writer runs, and is taken out again before
    // the fixture that owns it is destroyed.
    void SetUp() override { SetMainWindowSink(&sink); }
    void TearDown() override { SetMainWindowSink(nullptr); }
    QString path(const QString &name = QStringLiteral("b.bac")) const { return dir.filePath(name); }
    QStringList texts() const
    {
        QStringList out;
        for (const TMessageBoxRequest &m : sink.messages)
            out << m.Text;
        return out;
    }

    RecordingSink sink;
    QTemporaryDir dir;
};

// One type's file: how it is written and read back, and what must come back.
struct TypeCase {
    QString name;
    TDevicenode node;
    std::function<bool(const QString &, const TDevicenode &)> write;
    std::function<void(const LoadResult &)> check;
};

std::vector<TypeCase> TypeCases()
{
    std::vector<TypeCase> cases;
    {
        const ScrBackupBlocks b = ScrBlocks(3, 2, false);
        cases.push_back({"Scr", Node("Scr"), [b](auto &p, auto &n) { return WriteACDataBlock(p, n, b); },
                         [b](const LoadResult &r) {
                             EXPECT_EQ(r.indexCell, 10);
                             EXPECT_EQ(r.progHeadResult, 2);
                             EXPECT_EQ(r.slot[1], b.acEntries);
                             EXPECT_EQ(r.slot[2], b.record);
                             EXPECT_EQ(r.slot[3], b.programs);
                             EXPECT_FALSE(r.slot[6]);
                             EXPECT_EQ(r.scrTSBitRates[0], b.tsBitRate);
                             EXPECT_EQ(r.progBitRates, b.progBitRates);
                         }});
    }
    {
        const ScrBackupBlocks b = ScrBlocks(1, 1, true);
        cases.push_back({"IPScr", Node("IPScr"), [b](auto &p, auto &n) { return WriteIPScrACDataBlock(p, n, b); },
                         [b](const LoadResult &r) {
                             EXPECT_EQ(r.slot[1], b.acEntries);
                             EXPECT_EQ(r.slot[2], b.record);
                             EXPECT_EQ(r.slot[6], b.ipBlock);
                             EXPECT_EQ(r.slot[7], b.hostIPBlock);
                             EXPECT_EQ(r.slot[3], b.programs);
                         }});
    }
    {
        // The third member, the sections, is empty here: the load then brings neither section
        // bytes nor a PSI document, unlike the short but non-empty block tested further down.
        const QamBackupBlocks b{Pattern(320, 6), Pattern(3 * 4, 7), {}};
        cases.push_back({"Qam", Node("Qam"), [b](auto &p, auto &n) { return WriteQAMModBlock(p, n, b); },
                         [b](const LoadResult &r) {
                             EXPECT_EQ(r.slot[1], b.record);
                             EXPECT_EQ(r.slot[2], b.lut);
                             EXPECT_TRUE(r.bitRateBytes.isEmpty());
                             EXPECT_FALSE(r.psiDocument);
                         }});
    }
    {
        const EncoderBackupBlocks b{Pattern(232, 8), Pattern(44, 9)};
        cases.push_back({"HDEnc", Node("HDEnc"), [b](auto &p, auto &n) { return WriteEncoderBlock(p, n, b); },
                         [b](const LoadResult &r) {
                             EXPECT_EQ(r.slot[1], b.record);
                             EXPECT_EQ(r.slot[2], b.ipBlock);
                         }});
    }
    {
        const EncoderBackupBlocks b{Pattern(324, 10), Pattern(44, 11)};
        cases.push_back({"Enc", Node("Enc"), [b](auto &p, auto &n) { return WriteSDEncoderBlock(p, n, b); },
                         [b](const LoadResult &r) {
                             EXPECT_EQ(r.slot[1], b.record);
                             EXPECT_EQ(r.slot[2], b.ipBlock);
                         }});
    }
    {
        const HDEnc4BackupBlocks b{Pattern(1440, 12), Pattern(400, 13), Pattern(320, 14)};
        cases.push_back({"HDEnc4", Node("HDEnc4"), [b](auto &p, auto &n) { return WriteHDEnc4Backup(p, n, b); },
                         [b](const LoadResult &r) {
                             EXPECT_EQ(r.slot[1], b.channels);
                             EXPECT_EQ(r.slot[2], b.ipOutputs);
                             EXPECT_EQ(r.slot[3], b.output);
                         }});
    }
    {
        // Slots 1, 3 and 4 stay without a block. The check compares the whole array, so an empty
        // slot that comes back filled, or a block that comes back one slot off, fails too.
        ChassisBackupBlocks b;
        b.blocks[0] = Pattern(684, 15);
        b.blocks[2] = Pattern(292, 16);
        b.blocks[5] = Pattern(292, 17);
        cases.push_back({"MultiEnc", Node("MultiEnc"),
                         [b](auto &p, auto &n) { return WriteMultiEncBackup(p, n, b); },
                         [b](const LoadResult &r) { EXPECT_EQ(r.chassis, b.blocks); }});
    }
    {
        ChassisBackupBlocks b;
        b.blocks[0] = Pattern(816, 18);
        b.blocks[1] = Pattern(816, 19);
        b.blocks[4] = Pattern(816, 20);
        TDevicenode n = Node("Vek");
        // The writer goes by these card types when it decides which slot blocks to store, so the
        // filled slots 0, 1 and 4 have to be marked as cards. Slots 2 and 3 are $81 cards without
        // a block, which must come back empty.
        n.CardType = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00};
        n.CardVersion = {1, 2, 3, 4, 5, 6};
        cases.push_back({"Vek", n, [b](auto &p, auto &node) { return WriteVekBackup(p, node, b); },
                         [b](const LoadResult &r) { EXPECT_EQ(r.chassis, b.blocks); }});
    }
    return cases;
}

TEST_F(BackupReadersTest, RoundTripPerType)
{
    for (const TypeCase &c : TypeCases()) {
        SCOPED_TRACE(c.name.toStdString());
        // Cleared so that the last status belongs to this case. Messages are left to add up, as no
        // case may raise one.
        sink.progress.clear();
        ASSERT_TRUE(c.write(path(), c.node));
        EXPECT_EQ(sink.statuses().last(), StatusText::Free);
        // A copy, because the load may write into the node, as it does with the card types of a
        // Vek.
        TDevicenode node = c.node;
        LoadResult out;
        ASSERT_TRUE(LoadBackupFile(path(), node, out));
        EXPECT_EQ(out.backupOpenMode, BackupOpenModeFile);
        EXPECT_EQ(sink.statuses().last(), StatusText::Free);
        c.check(out);
        EXPECT_TRUE(sink.messages.isEmpty()) << texts().join(',').toStdString();
    }
}

TEST_F(BackupReadersTest, EveryTruncationEndsCleanly)
{
    for (const TypeCase &c : TypeCases()) {
        SCOPED_TRACE(c.name.toStdString());
        ASSERT_TRUE(c.write(path(QStringLiteral("whole.bac")), c.node));
        const QByteArray whole = ReadFile(path(QStringLiteral("whole.bac")));
        // The full size is left out, as the uncut file loads. For a file of 1000 bytes the loop
        // tests cuts 0 to 256, then 261, 290 and so on in steps of 29, and from 984 to 999 every
        // one.
        for (qsizetype cut = 0; cut < whole.size(); ++cut) {
            // Every cut around the head and the item boundaries near the end,
            // a sample of the long fixed blocks in between.
            if (cut > 256 && cut < whole.size() - 16 && cut % 29 != 0)
                continue;
            WriteFile(path(), whole.left(cut));
            sink.messages.clear();
            TDevicenode node = c.node;
            // Card types and the marker in typeKey are set up so that the checks below show
            // whether a load that fails halfway has already changed the node or the result.
            node.CardType = {};
            LoadResult out;
            out.typeKey = QStringLiteral("untouched");
            ASSERT_FALSE(LoadBackupFile(path(), node, out)) << cut;
            ASSERT_EQ(texts(), QStringList{BackupTexts::ErrorInLoadingParam}) << cut;
            EXPECT_EQ(out.typeKey, QStringLiteral("untouched"));
            EXPECT_EQ(node.CardType, (std::array<quint8, 6>{}));
            EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
        }
    }
}

TEST_F(BackupReadersTest, HostileLengths)
{
    struct Case {
        const char *name;
        QString type;
        QByteArray body;
    };
    const QByteArray vekCards = QByteArray::fromHex("8004000000008104000000008104000000008104000000008104000000000004"
                                                    "00000000");
    // The modulator case does supply the 32768 bytes it announces, so its section is refused for
    // its size and not for missing bytes. The scrambler case ends on a count of 255 (ff) with no
    // record after it.
    const Case cases[] = {
        // A slot block whose length is not a slot's.
        {"multienc slot length 1", "MultiEnc", Pattern(684, 1) + QByteArray::fromHex("000141") + QByteArray(8, 0)},
        // A slot length running past the end of the file.
        {"vek slot past end", "Vek", vekCards + Pattern(816, 2) + QByteArray::fromHex("ffff")},
        // A card record that announces more bytes than the file has.
        {"vek card length", "Vek", QByteArray::fromHex("80ff0000")},
        // Modulator sections at or over 32768 bytes.
        {"qam section 32768", "Qam", Pattern(320, 3) + QByteArray::fromHex("00") + QByteArray::fromHex("8000")
                                         + QByteArray(32768, '\0')},
        // A program count whose records are missing.
        {"scr program count", "Scr", QByteArray::fromHex("0a0000") + Pattern(100, 4) + QByteArray::fromHex("ff")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The head comes from the real writer and names the type being loaded, so the reader gets
        // past it and the refusal comes from the body.
        BackupWriter w;
        WriteBackupHead(w, Node(c.type));
        WriteFile(path(), w.bytes() + c.body);
        sink.messages.clear();
        TDevicenode node = Node(c.type);
        LoadResult out;
        EXPECT_FALSE(LoadBackupFile(path(), node, out));
        EXPECT_EQ(texts(), QStringList{BackupTexts::ErrorInLoadingParam});
    }
}

TEST_F(BackupReadersTest, TypeKeyCheckedByScramblersAndSDEncoderOnly)
{
    struct Case {
        QString fileType;
        QString nodeType;
        bool refused;
    };
    // The node's type picks the reader, not the file's. So the HDEnc, Enc row means that the SD
    // encoder reader refuses an HD file, while the HD reader accepts an SD one: it needs 232 + 44
    // = 276 bytes after the head, and the file has 324 + 44 = 368.
    const Case cases[] = {{"IPScr", "Scr", true}, {"Scr", "IPScr", true}, {"HDEnc", "Enc", true},
                          {"Enc", "HDEnc", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE((c.fileType + "->" + c.nodeType).toStdString());
        sink.messages.clear();
        const TDevicenode fileNode = Node(c.fileType);
        if (c.fileType == QLatin1String("IPScr"))
            ASSERT_TRUE(WriteIPScrACDataBlock(path(), fileNode, ScrBlocks(0, 0, true)));
        else if (c.fileType == QLatin1String("Scr"))
            ASSERT_TRUE(WriteACDataBlock(path(), fileNode, ScrBlocks(0, 0, false)));
        else if (c.fileType == QLatin1String("HDEnc"))
            ASSERT_TRUE(WriteEncoderBlock(path(), fileNode, {Pattern(232, 1), Pattern(44, 2)}));
        else
            ASSERT_TRUE(WriteSDEncoderBlock(path(), fileNode, {Pattern(324, 1), Pattern(44, 2)}));
        TDevicenode node = Node(c.nodeType);
        LoadResult out;
        const bool ok = LoadBackupFile(path(), node, out);
        if (c.refused) {
            EXPECT_FALSE(ok);
            // A wrong type has its own text, which replaces the general loading error instead of
            // joining it. The title is the name of the node being loaded, not the one the file was
            // written for.
            ASSERT_EQ(texts(), QStringList{BackupTexts::UnMatchTypeWithParam});
            EXPECT_EQ(sink.messages[0].Title, node.Name);
            EXPECT_EQ(sink.messages[0].DialogType, 0);
        } else {
            // An SD encoder file is longer than an HD one: the reader reads
            // its head and the blocks it expects, without comparing the key.
            EXPECT_TRUE(ok);
            EXPECT_TRUE(texts().isEmpty());
        }
    }
}

TEST_F(BackupReadersTest, ScramblerWithoutProgramTableOrAccessCriteria)
{
    ScrBackupBlocks b = ScrBlocks(0, 0, false);
    // Stored as result + 1, so -1 fits in a count byte as 0 and the load has to subtract the one
    // again.
    b.progHeadResult = -1;
    ASSERT_TRUE(WriteACDataBlock(path(), Node("Scr"), b));
    const QByteArray file = ReadFile(path());
    // The raw bytes are checked too, since a mistake made alike in writer and reader would pass a
    // round trip.
    BackupReader r(file);
    BackupHead head;
    ASSERT_TRUE(ReadBackupHead(r, head));
    QByteArray items;
    ASSERT_TRUE(r.fixed(3, items));
    EXPECT_EQ(items, QByteArray::fromHex("0a0000"));  // sub-type, result + 1 = 0, no entries

    TDevicenode node = Node("Scr");
    LoadResult out;
    ASSERT_TRUE(LoadBackupFile(path(), node, out));
    EXPECT_EQ(out.progHeadResult, -1);
    // A table of no entries comes back as a slot without a value, not as a value holding an empty
    // array.
    EXPECT_FALSE(out.slot[1]);
    EXPECT_FALSE(out.slot[3]);
    EXPECT_TRUE(out.pmts.empty());
}

TEST_F(BackupReadersTest, OptionalIPBlocks)
{
    struct Case {
        TDevicenode node;
        bool sd;
        int expectedBodySize;
    };
    // The rows sit on both sides of the limits: an HD encoder has its IP block from hardware
    // version 1.1.4, an SD encoder from software version 2.0.0. The software version of the HD
    // rows stays at 1.4.0, so the hardware version alone decides.
    const Case cases[] = {
        {Node("HDEnc", "1.4.0", "1.1.3"), false, 232},
        {Node("HDEnc", "1.4.0", "1.1.4"), false, 232 + 44},
        {Node("Enc", "1.9.9"), true, 324},
        {Node("Enc", "2.0.0"), true, 324 + 44},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.node.TypeKey + c.node.SoftwareVersion + c.node.HardwareVersion).toStdString());
        // The IP block is handed over in each case; it is the writer that leaves it out for an
        // older device.
        const EncoderBackupBlocks b{Pattern(c.sd ? 324 : 232, 1), Pattern(44, 2)};
        ASSERT_TRUE(c.sd ? WriteSDEncoderBlock(path(), c.node, b) : WriteEncoderBlock(path(), c.node, b));
        BackupWriter head;
        WriteBackupHead(head, c.node);
        EXPECT_EQ(ReadFile(path()).size(), head.bytes().size() + c.expectedBodySize);
        TDevicenode node = c.node;
        LoadResult out;
        ASSERT_TRUE(LoadBackupFile(path(), node, out));
        // True for the two bodies with an IP block: 276 matches the second test and 368 is above
        // 324. The bodies of 232 and 324 bytes match neither.
        EXPECT_EQ(out.slot[2].has_value(), c.expectedBodySize > 324 || c.expectedBodySize == 232 + 44);
    }
}

TEST_F(BackupReadersTest, VekSlotNotACardIsEmptyAndCardTypesComeFromTheFile)
{
    // Slot 3 holds a block but its type is $22, so the slot has to load as empty. The node used
    // for loading starts with $81 in slots 3 and 5, to show that the load replaces its types by
    // those in the file.
    TDevicenode writer = Node("Vek");
    writer.CardType = {0x80, 0x81, 0x81, 0x22, 0x81, 0x00};
    ChassisBackupBlocks b;
    b.blocks[0] = Pattern(816, 1);
    b.blocks[3] = Pattern(816, 2);  // held, but slot 3 is not a $81 card
    ASSERT_TRUE(WriteVekBackup(path(), writer, b));

    TDevicenode node = Node("Vek");
    node.CardType = {0x80, 0x81, 0x81, 0x81, 0x81, 0x81};
    LoadResult out;
    ASSERT_TRUE(LoadBackupFile(path(), node, out));
    EXPECT_FALSE(out.chassis[3]);
    EXPECT_EQ(node.CardType, writer.CardType);
}

TEST_F(BackupReadersTest, QamSectionsThatDoNotParseAreRefused)
{
    // Sixteen bytes, so long enough to be taken as a section, unlike the five bytes in the next
    // test. Sections that cannot be parsed make the whole load fail, and the result stays
    // untouched.
    const QamBackupBlocks b{Pattern(320, 1), {}, QByteArray::fromHex("02b00d0001c100000001e100ffffffff")};
    ASSERT_TRUE(WriteQAMModBlock(path(), Node("Qam"), b));
    TDevicenode node = Node("Qam");
    LoadResult out;
    out.typeKey = QStringLiteral("untouched");
    EXPECT_FALSE(LoadBackupFile(path(), node, out));
    EXPECT_TRUE(texts().contains(BackupTexts::ErrorInSettingParam));
    EXPECT_EQ(out.typeKey, QStringLiteral("untouched"));
}

// The window reads a block of fewer than 9 bytes as no section and saves
// it as it came; its file opens again with those bytes and an empty document.
TEST_F(BackupReadersTest, QamSectionsTooShortForASectionOpenAgain)
{
    const QByteArray sections = QByteArray::fromHex("1c5cdb474d");
    ASSERT_TRUE(WriteQAMModBlock(path(), Node("Qam"), QamBackupBlocks{Pattern(320, 1), {}, sections}));
    TDevicenode node = Node("Qam");
    LoadResult out;
    ASSERT_TRUE(LoadBackupFile(path(), node, out));
    EXPECT_EQ(out.bitRateBytes, sections);
    // The document is there but equal to a newly made one, whereas a file with no section bytes
    // gives no document at all.
    ASSERT_TRUE(out.psiDocument);
    EXPECT_TRUE(*out.psiDocument == *std::make_unique<psi::TPSIDocument>());
    EXPECT_TRUE(texts().isEmpty());
}

TEST_F(BackupReadersTest, TablesOverACountByteAreNotWritten)
{
    // 256 programs cannot be counted in one byte: the file would read back
    // as something else, so nothing is written, and the operator is told
    // the program table is too large.
    ASSERT_TRUE(WriteACDataBlock(path(), Node("Scr"), ScrBlocks(1, 1, false)));
    const QByteArray before = ReadFile(path());
    EXPECT_FALSE(WriteACDataBlock(path(), Node("Scr"), ScrBlocks(1, 256, false)));
    EXPECT_EQ(ReadFile(path()), before);
    EXPECT_EQ(texts(), QStringList{LoadTexts::TooManyProg});
    EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);

    sink.messages.clear();
    // 100 bytes where an SD encoder record has 324. A block of the wrong size is refused as well,
    // with the general saving error in place of the text about programs.
    EncoderBackupBlocks shortRecord{Pattern(100, 1), Pattern(44, 1)};
    EXPECT_FALSE(WriteSDEncoderBlock(path(), Node("Enc"), shortRecord));
    EXPECT_EQ(texts(), QStringList{BackupTexts::ErrorInSavingParamSpaced});
}

TEST_F(BackupReadersTest, BackupOperationsWriteWhatTheWriterWrites)
{
    RegisterBackupOperations();
    const TDevicenode node = Node("IPScr");
    const ScrBackupBlocks b = ScrBlocks(2, 3, true);
    ASSERT_TRUE(WriteIPScrACDataBlock(path(QStringLiteral("direct.bac")), node, b));

    // ScrBackupArgs fills in the blocks and the operation name, here Backup plus the type. Node
    // and file path are the caller's to add before the work runs.
    OperationArgs args = ScrBackupArgs(QStringLiteral("IPScr"), b);
    EXPECT_EQ(args.operation, QStringLiteral("BackupIPScr"));
    args.node = node;
    args.filePath = path(QStringLiteral("op.bac"));
    const OperationWorkFn work = FindOperationWork(args.operation);
    ASSERT_TRUE(work);
    OperationResult result;
    EXPECT_TRUE(work(args, result, MakeStopFlag()));
    EXPECT_FALSE(result.givenUp);
    EXPECT_EQ(ReadFile(path(QStringLiteral("op.bac"))), ReadFile(path(QStringLiteral("direct.bac"))));

    // A write that fails is given up, so the operation does not end "Free".
    args.filePath = path(QStringLiteral("no/such/dir.bac"));
    OperationResult failed;
    EXPECT_FALSE(work(args, failed, MakeStopFlag()));
    EXPECT_TRUE(failed.givenUp);

    for (const char *op : {"BackupScr", "BackupQam", "BackupEnc", "BackupHDEnc"})
        EXPECT_TRUE(FindOperationWork(QLatin1String(op))) << op;
}

TEST_F(BackupReadersTest, BlocksFromAWindowsLoadRoundTrip)
{
    const ScrBackupBlocks b = ScrBlocks(2, 2, false);
    ASSERT_TRUE(WriteACDataBlock(path(QStringLiteral("first.bac")), Node("Scr"), b));
    TDevicenode node = Node("Scr");
    LoadResult load;
    ASSERT_TRUE(LoadBackupFile(path(QStringLiteral("first.bac")), node, load));
    // Saving again what the window was opened with gives the same file.
    ASSERT_TRUE(WriteACDataBlock(path(QStringLiteral("second.bac")), node, ScrBlocksFromLoad(load)));
    EXPECT_EQ(ReadFile(path(QStringLiteral("second.bac"))), ReadFile(path(QStringLiteral("first.bac"))));
}

// A modulator opened from a file keeps the file's sections in its load; a
// save from that load writes them back, not an empty section block.
TEST_F(BackupReadersTest, QamSectionsOfAFileLoadAreSavedAgain)
{
    const QamBackupBlocks b{Pattern(320, 1), {}, QByteArray::fromHex("1c5cdb474d")};
    ASSERT_TRUE(WriteQAMModBlock(path(QStringLiteral("first.bac")), Node("Qam"), b));
    TDevicenode node = Node("Qam");
    LoadResult load;
    ASSERT_TRUE(LoadBackupFile(path(QStringLiteral("first.bac")), node, load));
    const std::optional<OperationArgs> args = BackupArgsFromLoad(load, node.TypeKey);
    ASSERT_TRUE(args);
    EXPECT_EQ(QamBlocksFromArgs(*args).sections, b.sections);
    ASSERT_TRUE(WriteQAMModBlock(path(QStringLiteral("second.bac")), node, QamBlocksFromArgs(*args)));
    EXPECT_EQ(ReadFile(path(QStringLiteral("second.bac"))), ReadFile(path(QStringLiteral("first.bac"))));
}

}  // namespace
