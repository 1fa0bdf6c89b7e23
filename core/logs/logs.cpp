/*
 * Builds log records, turns them into numbered table rows, and writes those rows to one text file
 * per day. An event goes into a record first; an operation record can gather up to 64 entries
 * under a bit mask before AddLogRows or QueueLogRows turns them into rows. The model holds two
 * lists, the rows in view and the rows queued for the next event loop turn, and clearing or saving
 * has to deal with both. Saving finds a row's day by cutting up its time text, so the time format
 * and the file code depend on each other.
 */
#include "core/logs/logs.h"

#include "core/messages/sharedtexts.h"
#include "core/settings/appstate.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <limits>
#include <map>

// ---------------------------------------------------------------- the model

LogRowsModel::LogRowsModel(QObject *parent) : QAbstractTableModel(parent) {}

// A valid parent means a cell, and cells in a table have no children; Qt expects 0 here and in
// columnCount.
int LogRowsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int LogRowsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

// Columns after the number are shifted by one: column 3 shows SubItems[2], the device name.
QVariant LogRowsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const LogRow &row = m_rows[std::size_t(index.row())];
    const int col = index.column();
    if (role == Qt::DisplayRole)
        return col == ColNum ? row.Num : row.SubItems[std::size_t(col - 1)];
    if (role == Qt::CheckStateRole && col == ColNum)
        return row.Checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

// The check box is the one editable part of a row. A partially checked value is stored as
// unchecked.
bool LogRowsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != ColNum || role != Qt::CheckStateRole ||
        index.row() >= int(m_rows.size()))
        return false;
    m_rows[std::size_t(index.row())].Checked =
        value.value<Qt::CheckState>() == Qt::Checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

QVariant LogRowsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < LogColumnText::Columns.size())
        return LogColumnText::Columns[section];
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags LogRowsModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == ColNum)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

// Rows queued earlier go in first; otherwise this newer row would stand above them.
void LogRowsModel::appendRow(LogRow row)
{
    appendQueuedRows();
    const int at = int(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.push_back(std::move(row));
    endInsertRows();
}

// The call is posted just for the first row of a batch, so a burst of 100 rows costs one
// insertion. Nothing locks the list, so call this on the model's own thread.
void LogRowsModel::queueRow(LogRow row)
{
    m_queued.push_back(std::move(row));
    if (m_queued.size() == 1)
        QMetaObject::invokeMethod(this, &LogRowsModel::appendQueuedRows, Qt::QueuedConnection);
}

void LogRowsModel::appendQueuedRows()
{
    // Empty is normal here: appendRow or removeAllRows may have drained the queue before the
    // posted call ran.
    if (m_queued.empty())
        return;
    // The queue is emptied before any signal goes out, so a row queued by a listener starts a new
    // batch instead of changing the list being inserted.
    std::vector<LogRow> rows = std::exchange(m_queued, {});
    const int at = int(m_rows.size());
    // The last index is inclusive: 3 rows added to 10 are announced as 10 to 12.
    beginInsertRows({}, at, at + int(rows.size()) - 1);
    m_rows.insert(m_rows.end(), std::make_move_iterator(rows.begin()),
                  std::make_move_iterator(rows.end()));
    endInsertRows();
    showRowSoon(rowCount() - 1);
}

// The queue is cleared as well, or rows logged before the clearing would turn up after it.
void LogRowsModel::removeAllRows()
{
    m_queued.clear();
    if (m_rows.empty())
        return;
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

// A non-negative m_rowToShow means a call is already posted. Later requests merely replace the
// row, so many additions cause one scroll, to the latest row.
void LogRowsModel::showRowSoon(int row)
{
    const bool queued = m_rowToShow >= 0;
    m_rowToShow = row;
    if (queued)
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Reset before the signal, so that a listener that adds rows can post a new request.
            // The row is checked again because the table may have been cleared in the meantime.
            const int row = m_rowToShow;
            m_rowToShow = -1;
            if (row >= 0 && row < rowCount())
                emit rowShouldBeVisible(row);
        },
        Qt::QueuedConnection);
}

// ---------------------------------------------------------------- records

QString FormatLogTime(const QDateTime &t)
{
    // SaveLogFiles cuts year, month and day out of this text at positions 0, 5 and 8, so the
    // padding and order must stay: month 3 has to appear as 03.
    const QDate d = t.date();
    const QTime tm = t.time();
    auto two = [](int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); };
    return QString::number(d.year()) + QLatin1Char('-') + two(d.month()) + QLatin1Char('-') +
           two(d.day()) + QLatin1Char(' ') + two(tm.hour()) + QLatin1Char(':') +
           two(tm.minute()) + QLatin1Char(':') + two(tm.second());
}

QString CurrentLogTime()
{
    // The text is rebuilt when the second changes, which spares the formatting in bursts. Each
    // thread has its own cache, so no lock is needed, and the minimum start value makes the first
    // call format.
    thread_local qint64 cachedSecond = std::numeric_limits<qint64>::min();
    thread_local QString cachedText;
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != cachedSecond) {
        cachedText = FormatLogTime(QDateTime::fromSecsSinceEpoch(second));
        cachedSecond = second;
    }
    return cachedText;
}

// Pads to four digits but does not cut: 26 gives "001A" and 0x12345 gives "12345".
QString FormatLogCode(quint64 code)
{
    return QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

namespace {

// Both MakeAlarmLogRecord overloads end here and differ just in the source of the time.
TLogStruct makeAlarmLogRecordAt(const TDevicenode &node, const QString &text, quint64 code,
                                const QString &time)
{
    TLogStruct r;
    r.Time = time;
    r.Kind = LogText::KindAlarm;
    r.DeviceName = node.Name;
    r.SN = node.SN;
    r.Code = FormatLogCode(code);
    r.Text = text;
    r.Device = node;
    r.HasDevice = true;
    return r;
}

}  // namespace

TLogStruct MakeAlarmLogRecord(const TDevicenode &node, const QString &text, quint64 code)
{
    return makeAlarmLogRecordAt(node, text, code, CurrentLogTime());
}

TLogStruct MakeAlarmLogRecord(const TDevicenode &node, const QString &text, quint64 code,
                              const QDateTime &now)
{
    return makeAlarmLogRecordAt(node, text, code, FormatLogTime(now));
}

// `pendingText` acts as a gate: when empty, nothing is stored and the result is false. What gets
// stored is `text`. Clearing the gate afterwards means the same pending operation is not entered
// twice.
bool AddOperationLogEntry(TOperationLog &log, const TDevicenode *node, const QString &text,
                          quint64 code, QString &pendingText)
{
    if (pendingText.isEmpty())
        return false;
    // Takes the lowest free slot: a mask of binary 0111 gives slot 3 and becomes 1111. The search
    // stops at 63, so once all slots are taken, slot 63 is overwritten.
    int i = 0;
    while (i < 63 && (log.PendingMask >> i) & 1u)
        ++i;
    // A record has one device for all its entries, so the device of the latest call applies to the
    // earlier ones too.
    log.HasDevice = node != nullptr;
    log.Device = node ? *node : TDevicenode{};
    // Keeps the low 32 bits. Readers must cast back to quint32 before widening, or a code stored
    // as a negative number would print with extra leading F digits.
    log.Codes[std::size_t(i)] = qint32(quint32(code & 0xFFFFFFFFu));
    log.Texts[std::size_t(i)] = text;
    log.PendingMask |= quint64(1) << i;
    pendingText.clear();
    return true;
}

// An alarm replaces whatever the record held and ignores `pendingText`; operation and management
// entries add to an existing operation record. An unknown kind returns false and leaves the record
// alone.
bool MakeLogRecord(const QString &kind, const TDevicenode *node, const QString &text, quint64 code,
                   LogRecordVariant &record, QString &pendingText)
{
    if (kind == LogText::KindAlarm) {
        if (node) {
            record = MakeAlarmLogRecord(*node, text, code);
        } else {
            TLogStruct r = MakeAlarmLogRecord(TDevicenode{}, text, code);
            // The helper marks the device as present, which would be untrue for the blank one
            // passed here.
            r.HasDevice = false;
            record = r;
        }
        return true;
    }
    if (kind == LogText::KindOperation || kind == LogText::KindManagement) {
        // Must precede std::get, which throws when the variant holds another type. An alarm held
        // until now is dropped here, even if the entry is then refused.
        if (!std::holds_alternative<TOperationLog>(record))
            record = TOperationLog{};
        return AddOperationLogEntry(std::get<TOperationLog>(record), node, text, code, pendingText);
    }
    return false;
}

namespace {

enum class RowInsertion { Now, Queued };

// `now` null: the current time, read only when a row needs it.
void addLogRowsAt(const QString &kind, const LogRecordVariant &record, LogRowsModel &model,
                  const QDateTime *now, RowInsertion insertion = RowInsertion::Now)
{
    // Now makes one table insertion per row, Queued one for the whole batch.
    const auto add = [&model, insertion](LogRow row) {
        if (insertion == RowInsertion::Queued) {
            model.queueRow(std::move(row));
        } else {
            model.appendRow(std::move(row));
        }
    };
    // Queued rows ask for the scroll once they are in.
    const auto showLastRow = [&model, insertion] {
        if (insertion == RowInsertion::Now)
            model.showRowSoon(model.rowCount() - 1);
    };
    if (kind == LogText::KindAlarm) {
        // Kind and record type have to agree; a mismatch adds no row and raises no error.
        const auto *alarm = std::get_if<TLogStruct>(&record);
        if (!alarm)
            return;
        LogRow row;
        row.Num = QString::number(model.takeRowNumber());
        // An alarm puts its text in the fifth item, where an operation row has its code, and
        // leaves the sixth empty. Its time is the one stored when the record was made, so `now`
        // has no effect here.
        row.SubItems = {alarm->Time, kind, alarm->DeviceName, alarm->SN, alarm->Text, QString()};
        if (alarm->HasDevice)
            row.Device = alarm->Device;
        add(std::move(row));
        showLastRow();
        return;
    }
    if (kind != LogText::KindOperation && kind != LogText::KindManagement)
        return;
    const auto *op = std::get_if<TOperationLog>(&record);
    if (!op || op->PendingMask == 0)
        return;
    // Entries carry no time of their own: all rows of the record get this one, the time they are
    // added.
    const QString time = now ? FormatLogTime(*now) : CurrentLogTime();
    const QString name = op->HasDevice ? op->Device.Name : LogText::Star;
    const QString sn = op->HasDevice ? op->Device.SN : LogText::Star;
    // Rows come out in slot order: a mask of binary 101 gives two rows, from slots 0 and 2. The
    // record is const and its mask stays set, so passing it again unchanged adds the same rows
    // again.
    for (int i = 0; i < 64; ++i) {
        if (!((op->PendingMask >> i) & 1u))
            continue;
        LogRow row;
        row.Num = QString::number(model.takeRowNumber());
        row.SubItems = {time, kind, name, sn,
                        FormatLogCode(quint32(op->Codes[std::size_t(i)])),
                        op->Texts[std::size_t(i)]};
        if (op->HasDevice)
            row.Device = op->Device;
        add(std::move(row));
    }
    showLastRow();
}

}  // namespace

void AddLogRows(const QString &kind, const LogRecordVariant &record, LogRowsModel &model)
{
    addLogRowsAt(kind, record, model, nullptr);
}

void AddLogRows(const QString &kind, const LogRecordVariant &record, LogRowsModel &model,
                const QDateTime &now)
{
    addLogRowsAt(kind, record, model, &now);
}

namespace {

// Null stands for an unknown kind, and both callers then add nothing.
const QString *LogKindText(quint8 kind)
{
    switch (kind) {
    case LogKindAlarm: return &LogText::KindAlarm;
    case LogKindOperation: return &LogText::KindOperation;
    case LogKindManagement: return &LogText::KindManagement;
    default: return nullptr;
    }
}

}  // namespace

void AddLogRows(LogRowsModel &model, const LogRecordVariant &record, quint8 kind)
{
    if (const QString *text = LogKindText(kind))
        addLogRowsAt(*text, record, model, nullptr);
}

// Row numbers are taken at the time of this call, although the rows reach the table later.
void QueueLogRows(LogRowsModel &model, const LogRecordVariant &record, quint8 kind)
{
    if (const QString *text = LogKindText(kind))
        addLogRowsAt(*text, record, model, nullptr, RowInsertion::Queued);
}

// The marker row of stars starts a new stretch of the log, and numbering begins again at 1 after
// it. Mode 2 keeps the earlier rows above it; other modes clear them, which makes the marker
// number 0. The shared forbidden-IP list is emptied in any mode.
void ResetLogView(LogRowsModel &model, int mode, const QDateTime &now)
{
    App().forbiddenIPs.clear();
    if (mode != 2)
        model.removeAllRows();
    LogRow row;
    row.Num = QString::number(model.rowCount());
    row.SubItems = {FormatLogTime(now), LogText::Star, LogText::Star, LogText::Star, LogText::Star,
                    QString()};
    row.StateImage = -10;
    model.appendRow(std::move(row));
    model.setNextRowNumber(1);
}

// ---------------------------------------------------------------- daily files

QString LogDeviceTypeName(const QString &serialColumn)
{
    // The first two characters, read as a decimal number, index the name table: a serial number
    // starting with 07 gives entry 7. Entry 0, a number past the table and text that is not a
    // number give an empty name.
    bool ok = false;
    const int n = serialColumn.left(2).toInt(&ok, 10);
    if (!ok || n < 1 || n >= int(LogText::DeviceTypeNames.size()))
        return {};
    return LogText::DeviceTypeNames[std::size_t(n)];
}

QByteArray EncodeLogText(const QString &text)
{
    // The output is not in one encoding throughout: characters up to 0xFF become that single byte,
    // so the result cannot be read as plain UTF-8.
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u <= 0xFF) {
            out.append(char(u));
        } else if (u == 0x3001) {  // ideographic comma
            out.append("\xA1\xA2", 2);
        } else if (u == 0xFF01) {  // full-width exclamation mark
            out.append("\xA3\xA1", 2);
        } else if (u == 0xFF0C) {  // full-width comma
            out.append(LogText::FullWidthComma);
        } else {
            // Typed by the operator (a renamed node); kept rather than dropped.
            out.append(QString(c).toUtf8());
        }
    }
    return out;
}

QByteArray LogFileLine(const LogRow &row)
{
    // All three branches add six fields to the first three, so a line has nine and its columns
    // stay aligned. Stars fill places with no value, and without a device the type name is derived
    // from the serial number.
    const QString &star = LogText::Star;
    QStringList fields{row.time(), row.type(), row.deviceName()};
    if (row.type() == star) {
        fields << star << star << star << star << row.statusDescription() << row.hiddenItem();
    } else if (row.Device) {
        fields << row.Device->SN << row.Device->TypeKey << row.Device->SoftwareVersion
               << row.Device->IP << row.statusDescription() << star;
    } else {
        fields << row.serialNumber() << LogDeviceTypeName(row.serialNumber()) << star << star
               << row.statusDescription() << star;
    }
    return EncodeLogText(fields.join(QLatin1Char('\t')));
}

namespace {

// The counters cover the rows of this save, not lines already in the file.
struct DayFile {
    QString monthDir;
    QString path;
    QByteArray body;  // the new lines
    int rows = 0, operations = 0, alarms = 0, managements = 0;
};

QByteArray numberBytes(int n) { return QByteArray::number(n); }

QByteArray dayEndLine(const DayFile &f)
{
    using namespace LogText;
    return FileEnd1 + ' ' + numberBytes(f.rows) + FileEnd2 + ' ' + numberBytes(f.operations) +
           ' ' + FileEnd3 + ' ' + numberBytes(f.alarms) + ' ' + FileEnd4 + ' ' +
           numberBytes(f.managements) + FileEnd5 + LineEnd;
}

QByteArray totalEndLine(const DayFile &f)
{
    using namespace LogText;
    return TotalNumber + ' ' + numberBytes(f.rows) + Pieces + FullWidthComma + IncludingOperation +
           ' ' + numberBytes(f.operations) + ' ' + Pieces + FullWidthComma + AlarmWord + ' ' +
           numberBytes(f.alarms) + ' ' + Pieces + FullWidthComma + ManagementWord + ' ' +
           numberBytes(f.managements) + PiecesEnd + LineEnd;
}

// The test for empty is needed because all_of is true for an empty range, and a row without a time
// yields empty parts.
bool allDigits(const QString &s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c.isDigit(); });
}

// Writes one day's file in one go: a new file gets the head line, an existing
// one keeps its bytes and gets the new lines after them.
bool writeDayFile(const DayFile &f, const QByteArray &endLine)
{
    QByteArray content;
    QFile existing(f.path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return false;
        content = existing.readAll();
        // readAll returns what it got even after an error. Going on with a short read would
        // replace the old file with a truncated copy.
        const bool readOk = existing.error() == QFileDevice::NoError;
        existing.close();
        if (!readOk)
            return false;
    } else {
        content = LogText::FileHead + LogText::LineEnd;
    }
    content += f.body;
    content += endLine;
    // An uncommitted QSaveFile leaves the previous file as it was.
    QSaveFile out(f.path);
    // The order matters: commit, which puts the new file in place, runs only if the full length
    // was accepted.
    return out.open(QIODevice::WriteOnly) && out.write(content) == content.size() && out.commit();
}

void warn(const QString &text)
{
    ShowMainMessage(QString(), text, 1, 2, 2, 0);
}

}  // namespace

// Works in two passes: first it sorts the lines into days in memory, then it writes each day's
// file once. The model is not changed, so saving the same rows again appends them again.
LogSaveResult SaveLogFiles(const LogRowsModel &model, const QString &logDir)
{
    LogSaveResult result;
    // Rows still queued for the view are written after the others.
    std::vector<const LogRow *> rows;
    // The pointers lead into the model's own lists, so those must not change until the loop below
    // has finished.
    rows.reserve(model.rows().size() + model.queuedRows().size());
    for (const auto *list : {&model.rows(), &model.queuedRows()})
        for (const LogRow &row : *list)
            rows.push_back(&row);
    const int total = int(rows.size());

    // Days in the order their first row appears; the day of the last row
    // closes the run with the total line.
    std::vector<DayFile> days;
    std::map<QString, std::size_t> dayIndex;
    // Stays -1 if no row has a usable date; then there are no days and no file is written.
    int lastDay = -1;
    for (int i = 0; i < total; ++i) {
        const LogRow &row = *rows[std::size_t(i)];
        const QString yyyy = row.time().mid(0, 4), mm = row.time().mid(5, 2),
                      dd = row.time().mid(8, 2);
        if (allDigits(yyyy) && allDigits(mm) && allDigits(dd)) {
            const QString key = yyyy + QLatin1Char('-') + mm + QLatin1Char('-') + dd;
            // days.size() is the index the new day is about to get. Indexes are kept rather than
            // pointers because the vector moves its elements as it grows.
            auto [it, added] = dayIndex.try_emplace(key, days.size());
            if (added) {
                DayFile f;
                f.monthDir = logDir + QLatin1Char('/') + yyyy + QLatin1Char('-') + mm;
                f.path = f.monthDir + QLatin1Char('/') + key + LogText::LogExtension;
                days.push_back(std::move(f));
            }
            DayFile &f = days[it->second];
            f.body += LogFileLine(row) + LogText::LineEnd;
            // Marker rows of stars count here but under none of the three kinds, so this can
            // exceed their sum.
            f.rows += 1;
            f.alarms += row.type() == LogText::KindAlarm;
            f.operations += row.type() == LogText::KindOperation;
            f.managements += row.type() == LogText::KindManagement;
            // This is the day of the last dated row, not the latest date; the two differ if the
            // clock was set back.
            lastDay = int(it->second);
        } else {
            // A row without a readable date has no file to go to; it is listed by its number and
            // the rest carry on.
            result.failedFiles << QStringLiteral("row ") + row.Num;
        }
        ReportProgress(LogText::WritingLog, QString(), total ? double(i) / total : 0.0);
    }

    QStringList failedDirs;  // each told once, however many days it holds
    for (std::size_t d = 0; d < days.size(); ++d) {
        const DayFile &f = days[d];
        // mkpath also succeeds when the directory exists. A directory that failed is not tried
        // again, but each of its days is still listed as failed.
        if (failedDirs.contains(f.monthDir) || !QDir().mkpath(f.monthDir)) {
            result.failedFiles << f.path;
            if (!failedDirs.contains(f.monthDir)) {
                failedDirs << f.monthDir;
                warn(LogText::CannotCreateDirectory + f.monthDir);
            }
            continue;
        }
        const QByteArray end = int(d) == lastDay ? totalEndLine(f) : dayEndLine(f);
        if (writeDayFile(f, end)) {
            result.writtenFiles << f.path;
        } else {
            result.failedFiles << f.path;
            warn(LogText::CannotWriteFile + f.path);
        }
    }
    // Other days are still written after one fails, but the close must not
    // look complete when a day's rows were lost.
    ReportProgress(result.failedFiles.isEmpty() ? StatusText::Free : StatusText::UnFinish,
                   LogText::LogTarget, 1.0);
    return result;
}
