/*
 * Checks how device backups are framed as bytes, saved to disk and sent to the right writer or
 * reader by form name or device type. Byte tests build data with BackupWriter and read it back
 * with BackupReader, comparing against fixed bytes as well, so that a matching mistake on both
 * sides still shows. File tests work in a temporary folder and look at the messages and statuses
 * that the code under test sends to the main window. The fixture puts a recording sink in the main
 * window's place for the length of each test.
 */
#include "core/backup/backupfiles.h"
#include "core/backup/backupreaders.h"
#include "core/messages/sharedtexts.h"
#include "support/devicejournal.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class BackupFilesTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowSink(&sink); }
    // The sink is a member of the fixture and dies with it, so the global pointer must be cleared
    // first.
    void TearDown() override { SetMainWindowSink(nullptr); }

    QString path(const QString &name) const { return dir.filePath(name); }
    // The texts in the order they were sent. Tests compare the whole list, so an extra message
    // fails as surely as a missing one.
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

// The values are short so that the expected bytes can be read by eye. The software version is left
// unset, which gives the head an empty last text.
TDevicenode SmallNode()
{
    TDevicenode n;
    n.SN = QStringLiteral("A1");
    n.Name = QStringLiteral("N");
    n.IP = QStringLiteral("1.2.3.4");
    n.TypeKey = QStringLiteral("Enc");
    return n;
}

TEST_F(BackupFilesTest, HeadGoldenBytes)
{
    BackupWriter w;
    WriteBackupHead(w, SmallNode());
    ASSERT_TRUE(w.ok());
    EXPECT_EQ(w.bytes(), QByteArray::fromHex("024131014e07312e322e332e3403456e6300"));

    BackupReader r(w.bytes());
    BackupHead head;
    ASSERT_TRUE(ReadBackupHead(r, head));
    EXPECT_EQ(head.SN, QStringLiteral("A1"));
    EXPECT_EQ(head.IP, QStringLiteral("1.2.3.4"));
    EXPECT_EQ(head.TypeKey, QStringLiteral("Enc"));
    EXPECT_TRUE(head.SoftwareVersion.isEmpty());
    EXPECT_EQ(r.remaining(), 0);
}

TEST_F(BackupFilesTest, HeadTextsAreCutTo255Bytes)
{
    TDevicenode n = SmallNode();
    // The single length byte can state 255 at most. The name is cut and the save goes on, and the
    // length written must be that of the cut text, or the fields after it would be read from the
    // wrong place.
    n.Name = QString(300, QLatin1Char('x'));
    BackupWriter w;
    WriteBackupHead(w, n);
    BackupReader r(w.bytes());
    BackupHead head;
    ASSERT_TRUE(ReadBackupHead(r, head));
    EXPECT_EQ(head.Name.size(), 255);
}

// A block starts with a two-byte length, high byte first: 1024 is 04 00 and 65535 is ff ff. A body
// of 65536 bytes does not fit, so the writer must fail and hold no bytes, not even a prefix.
TEST_F(BackupFilesTest, ByteBlockFraming)
{
    struct Case {
        int size;
        QByteArray prefix;
        bool ok;
    };
    const Case cases[] = {{0, QByteArray::fromHex("0000"), true},
                          {1024, QByteArray::fromHex("0400"), true},
                          {1025, QByteArray::fromHex("0401"), true},
                          {65535, QByteArray::fromHex("ffff"), true},
                          {65536, QByteArray(), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        QByteArray body(c.size, '\0');
        // Multiplying by 7 runs through all 256 byte values before repeating, so lost or shifted
        // bytes show in the comparison.
        for (int i = 0; i < c.size; ++i)
            body[i] = char(i * 7);
        BackupWriter w;
        WriteByteBlock(w, body);
        EXPECT_EQ(w.ok(), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(w.bytes().isEmpty());
            continue;
        }
        EXPECT_EQ(w.bytes(), c.prefix + body);
        BackupReader r(w.bytes());
        // Starts filled so that the block of size 0 proves the target is replaced. The return
        // value for that block is 0, which is a success; failure is -1.
        QByteArray back = "stale";
        EXPECT_EQ(ReadByteBlock(r, back), c.size);
        EXPECT_EQ(back, body);
    }
}

TEST_F(BackupFilesTest, ShortBlocksLeaveTheReaderAndTheTargetAlone)
{
    // The prefix promises five bytes and only three follow.
    const QByteArray file = QByteArray::fromHex("0005") + "abc";
    BackupReader r(file);
    QByteArray target = "keep";
    EXPECT_EQ(ReadByteBlock(r, target), -1);
    EXPECT_EQ(target, QByteArray("keep"));
    EXPECT_EQ(r.remaining(), file.size());
    EXPECT_FALSE(ReadFixedBlock(r, target, 6));
    // All five bytes, prefix included, can still be read, which shows that neither failed read
    // moved the position.
    EXPECT_TRUE(ReadFixedBlock(r, target, 5));
    EXPECT_EQ(target, file);

    BackupReader one(QByteArray::fromHex("05") + "ab");
    QString text = QStringLiteral("keep");
    EXPECT_FALSE(one.text(text));
    EXPECT_EQ(text, QStringLiteral("keep"));
}

// A writer that has failed must be noticed before the target is touched, so the user keeps the
// older backup.
TEST_F(BackupFilesTest, FailedSaveKeepsThePreviousFile)
{
    const QString file = path(QStringLiteral("a.bac"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("previous");
    }
    BackupWriter w;
    WriteBackupHead(w, SmallNode());
    // 70000 is above the 65535 that the two-byte length can state, so the writer is no longer ok
    // although the head went in well.
    w.byteBlock(QByteArray(70000, 'x'));  // cannot be framed
    EXPECT_FALSE(SaveBackupBytes(file, SmallNode(), w));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("previous"));
    EXPECT_EQ(texts(), QStringList{BackupTexts::ErrorInSavingParam});
    EXPECT_EQ(sink.messages.value(0).Title, QStringLiteral("N"));
    EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
}

TEST_F(BackupFilesTest, UncreatableFileIsAFileError)
{
    BackupWriter w;
    WriteBackupHead(w, SmallNode());
    // The writer is in order here; the folder does not exist and is not created by the save, so
    // the error is that of the file and has its own text.
    EXPECT_FALSE(SaveBackupBytes(path(QStringLiteral("missing/dir/a.bac")), SmallNode(), w));
    ASSERT_EQ(sink.messages.size(), 1);
    EXPECT_EQ(sink.messages[0].Text, BackupTexts::FileError);
    EXPECT_EQ(sink.messages[0].DialogType, 3);
    EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
}

// A number at the end of a form name is ignored, so FrmMuxSCR2 finds FrmMuxSCR. The longer name
// has to win over one it begins with: FrmMuxSCR must not stop at FrmMux, and FrmHDEnc4 has an
// entry of its own and is not FrmHDEnc with a number.
TEST_F(BackupFilesTest, FormNameDispatch)
{
    struct Case {
        const char *form;
        const char *entry;  // null: no writer
        BackupWriterKind kind;
    };
    const Case cases[] = {
        {"FrmMuxSCR", "FrmMuxSCR", BackupWriterKind::WindowWriter},
        {"FrmMuxSCR2", "FrmMuxSCR", BackupWriterKind::WindowWriter},
        {"FrmMux", "FrmMux", BackupWriterKind::WindowWriter},
        {"FrmIPEncMux", "FrmIPEncMux", BackupWriterKind::WindowWriter},
        {"FrmIPEnc1", "FrmIPEnc", BackupWriterKind::WindowWriter},
        {"FrmHDEnc4", "FrmHDEnc4", BackupWriterKind::WindowWriter},
        {"FrmHDEnc", "FrmHDEnc", BackupWriterKind::Operation},
        {"FrmOldScr3", "FrmOldScr", BackupWriterKind::Operation},
        {"FrmEncoder", "FrmEncoder", BackupWriterKind::Operation},
        {"FrmNewMux", nullptr, BackupWriterKind::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.form);
        const BackupFormEntry *entry = FindBackupForm(QLatin1String(c.form));
        if (!c.entry) {
            EXPECT_EQ(entry, nullptr);
            continue;
        }
        // Stops the test here, since the next lines read through the pointer.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->formName, QLatin1String(c.entry));
        EXPECT_EQ(entry->kind, c.kind);
    }
    EXPECT_EQ(FindBackupForm(DeviceFormName(QStringLiteral("Scr")))->progressWord, BackupTexts::WritingSCR);
    EXPECT_EQ(FindBackupForm(DeviceFormName(QStringLiteral("Qam")))->progressWord, BackupTexts::WritingQAMMod);
}

TEST_F(BackupFilesTest, LoadDispatchByType)
{
    // The multiplexing family's windows read the file themselves.
    for (const char *type : {"Mux", "MuxScr", "IPEnc", "IPEncMux"}) {
        TDevicenode n = SmallNode();
        n.TypeKey = QLatin1String(type);
        LoadResult out;
        // The file does not exist, yet the load succeeds: for these types it only passes on the
        // mode, the file name and the type, and opens nothing.
        EXPECT_TRUE(LoadBackupFile(path(QStringLiteral("absent.bac")), n, out)) << type;
        EXPECT_EQ(out.backupOpenMode, BackupOpenModeFile);
        EXPECT_EQ(out.backupFileName, path(QStringLiteral("absent.bac")));
        EXPECT_EQ(out.typeKey, QLatin1String(type));
    }
    EXPECT_TRUE(sink.messages.isEmpty());

    // No section defined: refused.
    TDevicenode newMux = SmallNode();
    newMux.TypeKey = QStringLiteral("NewMux");
    LoadResult out;
    // The same absent file gives the general loading error and not a message about opening, so the
    // refusal comes from the type.
    EXPECT_FALSE(LoadBackupFile(path(QStringLiteral("absent.bac")), newMux, out));
    EXPECT_EQ(texts(), QStringList{BackupTexts::ErrorInLoadingParam});
}

TEST_F(BackupFilesTest, MissingFileMessagesPerReader)
{
    struct Case {
        const char *type;
        QString text;
    };
    // Two wordings are in use, and which one appears depends on the reader for the type.
    const Case cases[] = {{"Scr", BackupTexts::CannotOpenFile},       {"IPScr", BackupTexts::CannotOpenFile},
                          {"Enc", BackupTexts::CannotOpenFile},       {"Qam", BackupTexts::CannotOpenFileSpaced},
                          {"HDEnc", BackupTexts::CannotOpenFileSpaced}, {"Vek", BackupTexts::CannotOpenFileSpaced}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        // One sink serves all the cases, so without this the count of one message would fail from
        // the second case on.
        sink.messages.clear();
        TDevicenode n = SmallNode();
        n.TypeKey = QLatin1String(c.type);
        LoadResult out;
        EXPECT_FALSE(LoadBackupFile(path(QStringLiteral("absent.bac")), n, out));
        ASSERT_EQ(sink.messages.size(), 1);
        EXPECT_EQ(sink.messages[0].Text, c.text);
        EXPECT_TRUE(sink.messages[0].Title.isEmpty());
        EXPECT_EQ(sink.messages[0].DialogType, 3);
        EXPECT_EQ(sink.statuses().last(), StatusText::UnFinish);
    }
}

}  // namespace
