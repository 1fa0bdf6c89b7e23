// The log view's rows and the daily log files they are written to at close.
#pragma once

#include "core/messages/logrecord.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"

#include <QAbstractTableModel>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace LogText {
inline const QString KindAlarm = QStringLiteral("Alarm");
inline const QString KindOperation = QStringLiteral("Operation");
inline const QString KindManagement = QStringLiteral("Management");
inline const QString Star = QStringLiteral("*");
inline const QString LogTarget = QStringLiteral("Log");
// Daily files
inline const QByteArray FileHead = QByteArrayLiteral("Log FileHead");
inline const QByteArray LineEnd = QByteArrayLiteral("\r\n");
inline const QByteArray FileEnd1 = QByteArrayLiteral("LogFileEnd_1");
inline const QByteArray FileEnd2 = QByteArrayLiteral("LogFileEnd_2");
inline const QByteArray FileEnd3 = QByteArrayLiteral("LogFileEnd_3");
inline const QByteArray FileEnd4 = QByteArrayLiteral("LogFileEnd_4");
inline const QByteArray FileEnd5 = QByteArrayLiteral("LogFileEnd_5");
inline const QByteArray TotalNumber = QByteArrayLiteral("*Log total number");
inline const QByteArray Pieces = QByteArrayLiteral("Pieces");
inline const QByteArray PiecesEnd = QByteArrayLiteral("Pieces*");
inline const QByteArray FullWidthComma = QByteArrayLiteral("\xA3\xAC");  // U+FF0C in GBK
inline const QByteArray IncludingOperation = QByteArrayLiteral("Including Operation");
inline const QByteArray AlarmWord = QByteArrayLiteral("Alarm");
inline const QByteArray ManagementWord = QByteArrayLiteral("Management");
inline const QString LogExtension = QStringLiteral(".log");
// Messages and progress
inline const QString CannotCreateDirectory = QStringLiteral("Can not Create Directory!");
inline const QString CannotWriteFile = QStringLiteral("Can not Write Log File!");
inline const QString WritingLog = QStringLiteral("WritingLog");
// Type names of rows without a device record, by the serial number's first two digits.
inline const std::array<QString, 5> DeviceTypeNames = {
    QString(), QStringLiteral("Mux"), QStringLiteral("Scr"), QStringLiteral("Qam"),
    QStringLiteral("Enc")};
}  // namespace LogText

// One row of the log view: the "Num" caption, six sub-items (the sixth is
// never shown), the device snapshot and the check box.
struct LogRow {
    QString Num;
    std::array<QString, 6> SubItems;  // Time, Type, Device Name, SN, Status, hidden
    std::optional<TDevicenode> Device;
    bool Checked = false;
    int StateImage = 0;  // -10 for the start row

    const QString &time() const { return SubItems[0]; }
    const QString &type() const { return SubItems[1]; }
    const QString &deviceName() const { return SubItems[2]; }
    const QString &serialNumber() const { return SubItems[3]; }
    const QString &statusDescription() const { return SubItems[4]; }
    const QString &hiddenItem() const { return SubItems[5]; }
};

class LogRowsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { ColNum = 0, ColTime, ColType, ColDeviceName, ColSerial, ColStatus, ColumnCount };

    explicit LogRowsModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const LogRow &rowAt(int row) const { return m_rows.at(std::size_t(row)); }
    const std::vector<LogRow> &rows() const { return m_rows; }
    void appendRow(LogRow row);
    // Appends `row` once control returns to the event loop, together with the
    // other rows queued until then: a pass that logs thousands of rows costs
    // views one insertion. An appendRow meanwhile goes after them.
    void queueRow(LogRow row);
    // Rows queued and not yet appended, in their order.
    const std::vector<LogRow> &queuedRows() const { return m_queued; }
    void appendQueuedRows();
    // Removes every row, queued ones too; the row number carries on.
    void removeAllRows();
    // Asks the view to scroll `row` into view once control returns to the
    // event loop: rows added in one burst cost one scroll, not one each.
    void showRowSoon(int row);

    // Number of the next row; 1 after a reset.
    quint32 nextRowNumber() const { return m_nextNumber; }
    quint32 takeRowNumber() { return m_nextNumber++; }
    void setNextRowNumber(quint32 n) { m_nextNumber = n; }

signals:
    // The view should scroll this row into view.
    void rowShouldBeVisible(int row);

private:
    std::vector<LogRow> m_rows;
    std::vector<LogRow> m_queued;
    quint32 m_nextNumber = 1;
    int m_rowToShow = -1;  // -1: no scroll pending
};

// Year without leading zeros, the rest two digits: 2024-03-05 08:07:09.
QString FormatLogTime(const QDateTime &t);
// FormatLogTime of the current local time. A pass logs thousands of rows in
// the same second: the text is made once a second (per thread) and reused.
QString CurrentLogTime();
// The code text of a log entry: upper-case hexadecimal, at least four digits.
QString FormatLogCode(quint64 code);

// Alarm entry of a device, made now or at `now`.
TLogStruct MakeAlarmLogRecord(const TDevicenode &node, const QString &text, quint64 code);
TLogStruct MakeAlarmLogRecord(const TDevicenode &node, const QString &text, quint64 code,
                              const QDateTime &now);
// Operation and management entries wait in `log` until posted; the entry is
// only made while `pendingText` is not empty, which is then emptied.
[[nodiscard]] bool AddOperationLogEntry(TOperationLog &log, const TDevicenode *node, const QString &text,
                          quint64 code, QString &pendingText);
// "Alarm" replaces `record` by a fresh alarm entry; "Operation" and
// "Management" add an entry to the TOperationLog held in `record`. Any other
// kind does nothing. Returns whether an entry was made.
[[nodiscard]] bool MakeLogRecord(const QString &kind, const TDevicenode *node, const QString &text, quint64 code,
                   LogRecordVariant &record, QString &pendingText);

// Turns a posted record into rows ("Alarm": one row; "Operation" and
// "Management": one per pending entry, timed now or at `now`; an alarm row
// shows its record's time).
void AddLogRows(const QString &kind, const LogRecordVariant &record, LogRowsModel &model);
void AddLogRows(const QString &kind, const LogRecordVariant &record, LogRowsModel &model,
                const QDateTime &now);
// The same by the log kind number of PostLogRecord (0 alarm, 1 operation, 2 management).
void AddLogRows(LogRowsModel &model, const LogRecordVariant &record, quint8 kind);
// The same, the rows queued (LogRowsModel::queueRow) with their numbers and
// times taken now.
void QueueLogRows(LogRowsModel &model, const LogRecordVariant &record, quint8 kind);

// Empties the forbidden-IP list, removes every row unless mode is 2, adds
// the start row and restarts row numbering at 1.
void ResetLogView(LogRowsModel &model, int mode, const QDateTime &now = QDateTime::currentDateTime());

// The type name of a row without a device record ("Mux", "Scr", "Qam", "Enc" or empty).
QString LogDeviceTypeName(const QString &serialColumn);
// The bytes of a row's line in a daily file, without the line end.
QByteArray LogFileLine(const LogRow &row);
// Texts are held as Latin-1 (lossless for device bytes); the few GBK
// punctuation marks the system writes go back to their two bytes.
QByteArray EncodeLogText(const QString &text);

struct LogSaveResult {
    QStringList writtenFiles;
    QStringList failedFiles;  // files or directories that could not be written
    bool ok() const { return failedFiles.isEmpty(); }
};

// Writes the rows to <logDir>/YYYY-MM/YYYY-MM-DD.log, each row to the file
// of its own date. Called once, when the main window closes.
LogSaveResult SaveLogFiles(const LogRowsModel &model, const QString &logDir);
