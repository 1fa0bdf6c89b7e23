/*
 * Checks how log rows are made, numbered, shown and saved. Alarm and operation records become rows
 * of a LogRowsModel, either at once or through a queue that the event loop empties, and
 * SaveLogFiles then writes the rows to day files under month directories, whose bytes are read
 * back and compared. The fixture supplies a fresh model and a recording sink, registered globally
 * while a test runs, so that message boxes and progress reports can be inspected. Tests that wait
 * for queued rows or scrolling create the test application first, because they turn the event loop
 * themselves.
 */
#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/settings/appstate.h"
#include "support/testapp.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Keeps message boxes and progress reports in the order they arrive. Node refreshes and log
// records are dropped, since the tests here add rows straight to the model.
class LogSink : public MainWindowSink {
public:
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> progress;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.push_back(r);
        // Answers at once, so a save that reports a failure runs on to its end without a user.
        return ResultOk;
    }
    void showProgress(const TProgressReport &r) override { progress.push_back(r); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Text that does not match the pattern gives an invalid QDateTime, so test times need the full
// zero-padded form, such as "2024-03-05 08:01:00".
QDateTime at(const char *text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Sets just the fields that the log rows and files show; the others keep their defaults.
TDevicenode device(const char *name, const char *sn, const char *type, const char *ip,
                   const char *software)
{
    TDevicenode d;
    d.Name = QString::fromLatin1(name);
    d.SN = QString::fromLatin1(sn);
    d.TypeKey = QString::fromLatin1(type);
    d.IP = QString::fromLatin1(ip);
    d.SoftwareVersion = QString::fromLatin1(software);
    return d;
}

// Goes past the queue: the row is in the model when this returns. The time travels inside the
// record, so AddLogRows needs no time argument here, unlike for operation records.
void addAlarm(LogRowsModel &model, const TDevicenode &d, const QString &text, quint64 code,
              const char *time)
{
    AddLogRows(LogText::KindAlarm, MakeAlarmLogRecord(d, text, code, at(time)), model);
}

// A file that cannot be opened yields a marker with its path instead of empty bytes, so a failed
// comparison tells a missing file from an empty one.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing " + path.toLatin1() + ">";
    return f.readAll();
}

class LogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The registered pointer is global and refers to a member of this fixture, hence TearDown
        // must unset it before the sink is destroyed.
        SetMainWindowSink(&sink);
        // The forbidden list belongs to the application state shared by all tests in the process,
        // so entries left by an earlier test are removed first.
        App().forbiddenIPs.clear();
    }
    void TearDown() override { SetMainWindowSink(nullptr); }
    LogSink sink;
    LogRowsModel model;
};

}  // namespace

TEST(FormatLogTime, PadsAllButTheYear)
{
    EXPECT_EQ(FormatLogTime(at("2024-03-05 08:07:09")), QStringLiteral("2024-03-05 08:07:09"));
    EXPECT_EQ(FormatLogTime(at("2024-12-31 23:59:59")), QStringLiteral("2024-12-31 23:59:59"));
}

TEST(CurrentLogTime, ShowsTheSecondOfEachCallAcrossASecondTurning)
{
    auto clockText = [] { return FormatLogTime(QDateTime::currentDateTime()); };
    // A single round would also pass if the text were made once and kept. In the second round such
    // a kept text would sort before the new "before" and fail.
    for (int round = 0; round < 2; ++round) {
        const QString before = clockText();
        const QString made = CurrentLogTime();
        const QString after = clockText();
        // Comparing as strings works because the fields run from year to second with fixed widths,
        // so text order is time order. The bounds allow a second to turn between the calls; a
        // clock set back meanwhile would break the check.
        EXPECT_TRUE(before <= made && made <= after) << qPrintable(before + " " + made + " " + after);
        // The second time round, the clock has moved on by a second.
        while (clockText() == after)
            QThread::msleep(20);
    }
}

TEST(FormatLogCode, UpperHexAtLeastFourDigits)
{
    EXPECT_EQ(FormatLogCode(0x10), QStringLiteral("0010"));
    EXPECT_EQ(FormatLogCode(0), QStringLiteral("0000"));
    // Four digits is a minimum, not a limit: longer codes keep all their digits.
    EXPECT_EQ(FormatLogCode(0x1ABCDE), QStringLiteral("1ABCDE"));
    // With the top bit set the code must still be handled as an unsigned 64-bit value, giving
    // sixteen digits and no sign.
    EXPECT_EQ(FormatLogCode(0x8000000000000001ull), QStringLiteral("8000000000000001"));
}

TEST(LogDeviceTypeName, FirstTwoCharactersAsNumber)
{
    // Characters after the second are ignored, so "04x" reads as 4, and a lone "3" is enough.
    // Zero, 5, non-numbers such as "A1" and the "*" of a row without a device give an empty name.
    const std::pair<const char *, const char *> cases[] = {
        {"01AB", "Mux"}, {"02", "Scr"}, {"3", "Qam"}, {"04x", "Enc"}, {"05", ""},
        {"*", ""},       {"", ""},      {"A1", ""},   {"00", ""},
    };
    for (const auto &[sn, name] : cases)
        EXPECT_EQ(LogDeviceTypeName(QString::fromLatin1(sn)), QString::fromLatin1(name)) << sn;
}

TEST_F(LogsTest, AlarmRowsCarryTheRecordAndNumberOn)
{
    ResetLogView(model, 2, at("2024-03-05 08:00:00"));
    const TDevicenode qam = device("Qam0042", "AB0042", "Qam", "10.0.0.5", "1.0");
    addAlarm(model, qam, QStringLiteral(" ASI  InputLost"), 0x80, "2024-03-05 08:01:00");

    ASSERT_EQ(model.rowCount(), 2);
    const LogRow &start = model.rowAt(0);
    // The start row's number is the count of rows logged before it, here none, and it takes no
    // number of its own: the alarm after it is "1".
    EXPECT_EQ(start.Num, QStringLiteral("0"));
    // This state image marks a start row; the queue test below recognises one by the same value.
    EXPECT_EQ(start.StateImage, -10);
    EXPECT_FALSE(start.Device.has_value());
    const LogRow &row = model.rowAt(1);
    EXPECT_EQ(row.Num, QStringLiteral("1"));
    // The alarm text is stored unchanged, with its leading and double spaces. The code 0x80
    // appears in none of the six items, and the last one stays empty.
    EXPECT_EQ(row.SubItems, (std::array<QString, 6>{QStringLiteral("2024-03-05 08:01:00"),
                                                    QStringLiteral("Alarm"), QStringLiteral("Qam0042"),
                                                    QStringLiteral("AB0042"),
                                                    QStringLiteral(" ASI  InputLost"), QString()}));
    ASSERT_TRUE(row.Device.has_value());
    EXPECT_EQ(*row.Device, qam);
    EXPECT_FALSE(row.Checked);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::CheckStateRole).value<Qt::CheckState>(), Qt::Unchecked);
    EXPECT_EQ(model.headerData(5, Qt::Horizontal).toString(), QStringLiteral("Status Description"));

    // Clear All Log keeps numbering; a reset restarts it and empties the forbidden list.
    model.removeAllRows();
    // The table is empty now, yet the alarm numbered "1" still counts, so this one becomes "2".
    addAlarm(model, qam, QStringLiteral("Get Normal"), 0, "2024-03-05 08:02:00");
    EXPECT_EQ(model.rowAt(0).Num, QStringLiteral("2"));
    App().forbiddenIPs.add(QStringLiteral("10.0.0.5"));
    // Mode 0 drops the rows and then adds a start row, which is why one row is left rather than
    // none.
    ResetLogView(model, 0, at("2024-03-05 08:03:00"));
    EXPECT_TRUE(App().forbiddenIPs.items().isEmpty());
    ASSERT_EQ(model.rowCount(), 1);
    addAlarm(model, qam, QStringLiteral("Get Normal"), 0, "2024-03-05 08:04:00");
    EXPECT_EQ(model.rowAt(1).Num, QStringLiteral("1"));
    // Mode 2 keeps the rows; the start row's caption is the count before it.
    ResetLogView(model, 2, at("2024-03-05 08:05:00"));
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.rowAt(2).Num, QStringLiteral("2"));
}

// A pass that logs many alarms asks the view for one scroll, to the last row,
// once control is back in the event loop.
TEST_F(LogsTest, RowsAddedInABurstScrollOnce)
{
    EnsureTestApp();
    std::vector<int> scrolled;
    // The lambda refers to a local vector while the model lives on in the fixture, so anything
    // that makes the model emit has to happen before the test body ends.
    QObject::connect(&model, &LogRowsModel::rowShouldBeVisible,
                     [&scrolled](int row) { scrolled.push_back(row); });
    const TDevicenode qam = device("Qam0042", "AB0042", "Qam", "10.0.0.5", "1.0");
    for (int i = 0; i < 3; ++i)
        addAlarm(model, qam, QStringLiteral("Get Normal"), 0, "2024-03-05 08:01:00");
    // Adding rows merely schedules the scroll; nothing is emitted until events are processed.
    EXPECT_TRUE(scrolled.empty());
    QCoreApplication::processEvents();
    // Three rows have the indexes 0 to 2, and the one request names the last.
    EXPECT_EQ(scrolled, std::vector<int>{2});

    // Rows gone before the event loop runs: no scroll to a missing row.
    addAlarm(model, qam, QStringLiteral("Get Normal"), 0, "2024-03-05 08:02:00");
    model.removeAllRows();
    QCoreApplication::processEvents();
    // Unchanged from before: the request made for the removed row was dropped.
    EXPECT_EQ(scrolled, std::vector<int>{2});
}

TEST_F(LogsTest, OperationEntriesWaitForPendingTextAndBecomeRows)
{
    LogRecordVariant record = TOperationLog{};
    QString pending;
    const TDevicenode mux = device("Mux0001", "010001", "Mux", "10.0.0.1", "2.0");
    // With an empty pending text the call refuses and adds no entry, which the mask of 0x3 after
    // two later successes confirms.
    EXPECT_FALSE(MakeLogRecord(LogText::KindOperation, &mux, QStringLiteral("t"), 5, record, pending));
    pending = QStringLiteral("x");
    // A successful call empties the pending text, so it has to be filled again before the next
    // entry.
    EXPECT_TRUE(MakeLogRecord(LogText::KindOperation, &mux, QStringLiteral("first"), 0x1FFFFFFFFull,
                              record, pending));
    EXPECT_TRUE(pending.isEmpty());
    pending = QStringLiteral("x");
    EXPECT_TRUE(MakeLogRecord(LogText::KindManagement, nullptr, QStringLiteral("second"), 0x2A,
                              record, pending));
    const auto &op = std::get<TOperationLog>(record);
    // One bit per filled slot: two entries set bits 0 and 1, giving 0x3.
    EXPECT_EQ(op.PendingMask, 0x3u);
    EXPECT_EQ(op.Codes[0], -1);  // low 32 bits
    EXPECT_FALSE(op.HasDevice);  // the latest entry's device

    pending = QStringLiteral("x");
    // A kind that is neither operation nor management is refused even though text is pending.
    EXPECT_FALSE(MakeLogRecord(QStringLiteral("Other"), &mux, QStringLiteral("t"), 1, record, pending));

    // One record gives a row per pending entry. The kind and time passed here apply to both rows,
    // so "first" shows as Management although it was entered as an operation.
    AddLogRows(LogText::KindManagement, record, model, at("2024-03-05 09:00:00"));
    ASSERT_EQ(model.rowCount(), 2);
    // The device columns are "*" because the latest entry had no device, although this one was
    // made with the Mux. The stored -1 is shown as its 32 bits, FFFFFFFF, not widened to sixteen
    // digits.
    EXPECT_EQ(model.rowAt(0).SubItems,
              (std::array<QString, 6>{QStringLiteral("2024-03-05 09:00:00"), QStringLiteral("Management"),
                                      QStringLiteral("*"), QStringLiteral("*"),
                                      QStringLiteral("FFFFFFFF"), QStringLiteral("first")}));
    EXPECT_EQ(model.rowAt(1).SubItems[4], QStringLiteral("002A"));
    EXPECT_EQ(model.rowAt(1).SubItems[5], QStringLiteral("second"));

    TOperationLog full;
    // All 64 slots are taken, so the new entry is still accepted but goes into the last slot,
    // index 63.
    full.PendingMask = ~quint64(0);
    pending = QStringLiteral("x");
    EXPECT_TRUE(AddOperationLogEntry(full, &mux, QStringLiteral("last"), 7, pending));
    EXPECT_EQ(full.Texts[63], QStringLiteral("last"));
}

TEST_F(LogsTest, StartRowAloneWritesHeadLineAndTotal)
{
    QTemporaryDir dir;
    ResetLogView(model, 2, at("2024-03-05 08:07:09"));
    const LogSaveResult result = SaveLogFiles(model, dir.path() + QStringLiteral("/Log"));
    EXPECT_TRUE(result.ok());
    // The start row fills the same nine tab-separated fields as a device row: the time, seven "*"
    // and an empty last one. It counts in the total of 1 but in none of the three kinds. The bytes
    // A3 AC are the GBK full-width comma.
    EXPECT_EQ(readFile(dir.path() + QStringLiteral("/Log/2024-03/2024-03-05.log")),
              QByteArray("Log FileHead\r\n"
                         "2024-03-05 08:07:09\t*\t*\t*\t*\t*\t*\t*\t\r\n"
                         "*Log total number 1Pieces\xA3\xAC"
                         "Including Operation 0 Pieces\xA3\xAC"
                         "Alarm 0 Pieces\xA3\xAC"
                         "Management 0Pieces*\r\n"));
    ASSERT_FALSE(sink.progress.empty());
    EXPECT_EQ(sink.progress.front().Status, QStringLiteral("WritingLog"));
    EXPECT_EQ(sink.progress.back().Status, QStringLiteral("Free"));
    EXPECT_EQ(sink.progress.back().DeviceName, QStringLiteral("Log"));
    // The closing report must give exactly 1.0, so the comparison has no tolerance.
    EXPECT_EQ(sink.progress.back().Fraction, 1.0);
}

TEST_F(LogsTest, RowsOnBothSidesOfMidnightGoToTwoFiles)
{
    QTemporaryDir dir;
    const QString logDir = dir.path() + QStringLiteral("/missing/Log");  // made with its parents
    const TDevicenode mux = device("Mux0001", "010001", "Mux", "10.0.0.1", "2.0");
    ResetLogView(model, 2, at("2024-03-05 23:58:00"));
    addAlarm(model, mux, QString::fromUtf8("Input Port ASI 1\u3001ASI 3 InputLost!"), 0x0500000000000001ull,
             "2024-03-05 23:59:00");
    addAlarm(model, mux, QStringLiteral("Get Normal"), 0, "2024-03-06 00:01:00");

    const LogSaveResult result = SaveLogFiles(model, logDir);
    EXPECT_TRUE(result.ok());
    // The earlier day closes with a LogFileEnd line instead of the total line, with its counts in
    // the same order: 2 rows, 0 operations, 1 alarm, 0 management. The literal is split after A1
    // A2 because the "A" of "ASI" would otherwise be read as part of the hex escape.
    EXPECT_EQ(readFile(logDir + QStringLiteral("/2024-03/2024-03-05.log")),
              QByteArray("Log FileHead\r\n"
                         "2024-03-05 23:58:00\t*\t*\t*\t*\t*\t*\t*\t\r\n"
                         "2024-03-05 23:59:00\tAlarm\tMux0001\t010001\tMux\t2.0\t10.0.0.1\t"
                         "Input Port ASI 1\xA1\xA2" "ASI 3 InputLost!\t*\r\n"
                         "LogFileEnd_1 2LogFileEnd_2 0 LogFileEnd_3 1 LogFileEnd_4 0LogFileEnd_5\r\n"));
    // The counts start afresh for this file: 1 row and 1 alarm, not the 3 rows of the whole save.
    EXPECT_EQ(readFile(logDir + QStringLiteral("/2024-03/2024-03-06.log")),
              QByteArray("Log FileHead\r\n"
                         "2024-03-06 00:01:00\tAlarm\tMux0001\t010001\tMux\t2.0\t10.0.0.1\tGet Normal\t*\r\n"
                         "*Log total number 1Pieces\xA3\xAC"
                         "Including Operation 0 Pieces\xA3\xAC"
                         "Alarm 1 Pieces\xA3\xAC"
                         "Management 0Pieces*\r\n"));
}

TEST_F(LogsTest, ExistingDayFileIsExtendedWithoutSecondHead)
{
    QTemporaryDir dir;
    const QString month = dir.path() + QStringLiteral("/2024-03");
    QDir().mkpath(month);
    {
        // The inner block closes the file, so its bytes are on disk before SaveLogFiles opens it.
        QFile old(month + QStringLiteral("/2024-03-05.log"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("Log FileHead\r\nold line\r\nold end\r\n");
    }
    LogRecordVariant record = TOperationLog{};
    QString pending = QStringLiteral("x");
    ASSERT_TRUE(MakeLogRecord(LogText::KindOperation, nullptr, QStringLiteral("done"), 0x12, record, pending));
    AddLogRows(LogText::KindOperation, record, model, at("2024-03-05 10:00:00"));

    EXPECT_TRUE(SaveLogFiles(model, dir.path()).ok());
    // A row without a device record: the serial column "*" has no type name.
    EXPECT_EQ(readFile(month + QStringLiteral("/2024-03-05.log")),
              QByteArray("Log FileHead\r\nold line\r\nold end\r\n"
                         "2024-03-05 10:00:00\tOperation\t*\t*\t\t*\t*\t0012\t*\r\n"
                         "*Log total number 1Pieces\xA3\xAC"
                         "Including Operation 1 Pieces\xA3\xAC"
                         "Alarm 0 Pieces\xA3\xAC"
                         "Management 0Pieces*\r\n"));
}

TEST_F(LogsTest, EachRowGoesToItsOwnDayAndOneFailureKeepsTheOthers)
{
    QTemporaryDir dir;
    // A plain file where the March directory should go.
    {
        // A directory cannot be created under a name that a file already holds, so both March days
        // fail while April is unaffected.
        QFile blocker(dir.path() + QStringLiteral("/2024-03"));
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }
    const TDevicenode qam = device("Qam0042", "AB0042", "Qam", "10.0.0.5", "1.0");
    addAlarm(model, qam, QStringLiteral("a"), 1, "2024-04-01 10:00:00");
    addAlarm(model, qam, QStringLiteral("b"), 1, "2024-03-31 10:00:00");  // clock set back
    addAlarm(model, qam, QStringLiteral("d"), 1, "2024-03-30 10:00:00");
    addAlarm(model, qam, QStringLiteral("c"), 1, "2024-04-01 11:00:00");

    const LogSaveResult result = SaveLogFiles(model, dir.path());
    // Failed files are listed in the order their days first appear in the rows, not by date: the
    // 31st comes before the 30th.
    EXPECT_EQ(result.failedFiles, (QStringList{dir.path() + QStringLiteral("/2024-03/2024-03-31.log"),
                                               dir.path() + QStringLiteral("/2024-03/2024-03-30.log")}));
    // One box for the month directory, not one per day in it.
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Can not Create Directory!") + dir.path() +
                                      QStringLiteral("/2024-03"));
    // The same button and dialog values as the warning case of the PSI message test: an OK box,
    // not a question.
    EXPECT_EQ(sink.boxes[0].Buttons, 2);
    EXPECT_EQ(sink.boxes[0].DialogType, 2);
    // Rows "a" and "c" are apart in the model but share a day, so they go into one file with one
    // head line and a total of 2.
    EXPECT_EQ(readFile(dir.path() + QStringLiteral("/2024-04/2024-04-01.log")),
              QByteArray("Log FileHead\r\n"
                         "2024-04-01 10:00:00\tAlarm\tQam0042\tAB0042\tQam\t1.0\t10.0.0.5\ta\t*\r\n"
                         "2024-04-01 11:00:00\tAlarm\tQam0042\tAB0042\tQam\t1.0\t10.0.0.5\tc\t*\r\n"
                         "*Log total number 2Pieces\xA3\xAC"
                         "Including Operation 0 Pieces\xA3\xAC"
                         "Alarm 2 Pieces\xA3\xAC"
                         "Management 0Pieces*\r\n"));
    // Days were lost: the close does not end as if all went well.
    EXPECT_EQ(sink.progress.back().Status, QStringLiteral("UnFinish"));
}

TEST(EncodeLogText, DeviceBytesAndGbkPunctuation)
{
    // Characters up to U+00FF go out as the single byte of the same value, so bytes taken from a
    // device text survive unchanged.
    EXPECT_EQ(EncodeLogText(QString::fromLatin1("A\xE9\xFF")), QByteArray("A\xE9\xFF"));
    // Full-width punctuation becomes GBK byte pairs: U+3001 gives A1 A2, U+FF01 gives A3 A1 and
    // U+FF0C gives A3 AC.
    EXPECT_EQ(EncodeLogText(QString::fromUtf8("\u3001\uFF01\uFF0C")),
              QByteArray("\xA1\xA2\xA3\xA1\xA3\xAC"));
}

// Rows queued in one turn of the event loop go in with one insertion, in the
// order they were queued, each with its own number and time; a row appended
// meanwhile goes after them, a reset drops them, and the close's files have them.
TEST_F(LogsTest, QueuedRowsGoInTogetherInTheirOrder)
{
    EnsureTestApp();
    ResetLogView(model, 2, at("2024-03-05 08:00:00"));
    std::vector<std::pair<int, int>> inserted;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&inserted](const QModelIndex &, int first, int last) { inserted.emplace_back(first, last); });
    const TDevicenode mux = device("Mux0001", "010001", "Mux", "10.0.0.1", "2.0");
    // Two times are equal and one differs, so a time shared by the whole batch would show up in
    // the checks below.
    const char *times[] = {"2024-03-05 08:01:59", "2024-03-05 08:02:00", "2024-03-05 08:02:00"};
    for (int i = 0; i < 3; ++i)
        QueueLogRows(model, MakeAlarmLogRecord(mux, QString::number(i), 1, at(times[i])), LogKindAlarm);
    // Just the start row: queued rows wait for the event loop.
    EXPECT_EQ(model.rowCount(), 1);

    QCoreApplication::processEvents();
    // A single signal covers rows 1 to 3; separate insertions would give three pairs.
    ASSERT_EQ(inserted, (std::vector<std::pair<int, int>>{{1, 3}}));
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const LogRow &row = model.rowAt(1 + i);
        EXPECT_EQ(row.Num, QString::number(1 + i));
        EXPECT_EQ(row.time(), QString::fromLatin1(times[i]));
        EXPECT_EQ(row.statusDescription(), QString::number(i));
    }

    // The reset in mode 2 puts the waiting row in before its own start row. Four rows plus these
    // two make six, with the queued one at index 4.
    QueueLogRows(model, MakeAlarmLogRecord(mux, QStringLiteral("queued"), 1, at(times[2])), LogKindAlarm);
    ResetLogView(model, 2, at("2024-03-05 08:03:00"));  // appends the start row
    ASSERT_EQ(model.rowCount(), 6);
    EXPECT_EQ(model.rowAt(4).statusDescription(), QStringLiteral("queued"));
    EXPECT_EQ(model.rowAt(5).StateImage, -10);

    QueueLogRows(model, MakeAlarmLogRecord(mux, QStringLiteral("written"), 1, at(times[2])), LogKindAlarm);
    QTemporaryDir dir;
    // Events are not processed first, so the save itself has to bring in the waiting row. It is
    // then the last line before the total, which is 7 with both start rows counted.
    ASSERT_TRUE(SaveLogFiles(model, dir.path()).ok());
    EXPECT_TRUE(readFile(dir.path() + QStringLiteral("/2024-03/2024-03-05.log"))
                    .contains("Mux0001\t010001\tMux\t2.0\t10.0.0.1\twritten\t*\r\n*Log total number 7"));

    ResetLogView(model, 0, at("2024-03-05 08:04:00"));
    // Turning the event loop after the reset must bring back no earlier row; the new start row
    // stays alone.
    QCoreApplication::processEvents();
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.rowAt(0).time(), QStringLiteral("2024-03-05 08:04:00"));
}
