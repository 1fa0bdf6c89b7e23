/*
 * Restores the device tree from a text file and writes it back. Loading empties the tree, then
 * treats each line either as the sort line, whose values go into App(), or as a node line, which
 * is parsed into a record and hung under a parent already in the tree. Parents must therefore
 * stand before their children, an order that saving gets from the tree walk. Failures end in an
 * error box and a false result.
 */
#include "core/devicelistfile.h"

#include "core/appstate.h"
#include "core/devicetree.h"
#include "core/mainmessages.h"
#include "core/settings.h"
#include "core/texts_devtools.h"

#include <QFile>
#include <QSaveFile>
#include <QTreeView>

#include <limits>
#include <optional>

namespace {
constexpr quint8 ButtonsOk = 2;
constexpr quint8 DialogError = 3;
// Loading uses the first nine fields; the tenth, the online flag, is written but not read back.
constexpr int FieldCount = 10;
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

void ShowError(const QString &text)
{
    ShowMainMessage(QString(), text, 0, ButtonsOk, DialogError);
}

// Leading and trailing blanks and control characters.
QString TrimField(const QString &field)
{
    // The two ends close in on each other, so a field of nothing but blanks ends with begin equal
    // to end and gives an empty text.
    qsizetype begin = 0, end = field.size();
    while (begin < end && field[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && field[end - 1].unicode() <= 0x20)
        --end;
    return field.mid(begin, end - begin);
}

// A device text that slipped past the checks must not break the line apart.
QString StorableText(QString text)
{
    // Replaces one character by one blank, so the line keeps its field count. The text was passed
    // by value, so the caller's record stays unchanged.
    for (QChar &c : text)
        if (c == u',' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

// Kinds not named here, device types among them, get the offline image, which fits a load that
// sets every record offline.
int ImageOfKind(const QString &kind)
{
    if (kind == NodeKind::Console)
        return ImageRoot;
    if (kind == NodeKind::Local || kind == NodeKind::Remote)
        return ImageGroup;
    if (kind == NodeKind::Parent)
        return ImageParent;
    if (kind == NodeKind::Describe)
        return ImageDescribe;
    return ImageOffline;
}

// Both limits are inclusive. An empty text does not convert and counts as malformed, not as zero.
std::optional<qint64> ParseInt(const QString &text, qint64 min, qint64 max)
{
    bool ok = false;
    const qint64 v = text.toLongLong(&ok, 10);
    if (!ok || v < min || v > max)
        return std::nullopt;
    return v;
}

// The sort line sets the key and the flag; the flag is stored inverted with
// respect to what the start-up sort command toggles.
void ApplySortLine(const QString &line)
{
    AppState &app = App();
    // Relies on IsSortLine having found a digit here; at() must not be called past the end of the
    // line.
    const QChar keyChar = line.at(DeviceListText::SortPrefix.size());
    int key = keyChar.unicode() - u'0';
    // Digits 3 to 9 fall back to sorting by name, which also keeps the index into sortAscending
    // within 0 to 2.
    if (key > 2)
        key = 0;
    app.sortKey = key;
    const qsizetype ascend = line.indexOf(DeviceListText::AscendPrefix);
    // Without the second part the key is still taken and its flag keeps its present value.
    if (ascend < 0)
        return;
    const qsizetype at = ascend + DeviceListText::AscendPrefix.size();
    const bool one = at < line.size() && line.at(at) == u'1';
    app.sortAscending[std::size_t(key)] = !one;
}

bool StartsWithSortDigit(const QString &line)
{
    const qsizetype at = DeviceListText::SortPrefix.size();
    return line.startsWith(DeviceListText::SortPrefix) && line.size() > at
           && line.at(at) >= u'0' && line.at(at) <= u'9';
}

// Only a line that starts with "sort=" and a digit, and is too short to be a
// node line, is the sort line: a node's first field may start the same way.
bool IsSortLine(const QString &line)
{
    // A line from NodeLine holds at least nine commas, so fewer than nine rules out a complete
    // node line.
    return StartsWithSortDigit(line) && line.count(u',') < FieldCount - 1;
}

// Fills a record from the first nine fields; false when a number is malformed.
bool ParseNodeLine(const QString &line, TDevicenode &record)
{
    // Padding keeps the fixed indexes below valid for short lines. A line of fewer than nine
    // fields is still refused, because its empty level does not parse.
    QStringList fields = line.split(u',');
    while (fields.size() < FieldCount)
        fields.append(QString());
    for (QString &f : fields)
        f = TrimField(f);
    // Read as a signed number and converted to unsigned bits afterwards: "-1" becomes a word with
    // all 64 bits set.
    const auto alarm = ParseInt(fields[4], std::numeric_limits<qint64>::min(),
                                std::numeric_limits<qint64>::max());
    const auto level = ParseInt(fields[8], std::numeric_limits<qint16>::min(),
                                std::numeric_limits<qint16>::max());
    // Checked before the first assignment, so a refused line leaves the record untouched.
    if (!alarm || !level)
        return false;
    record.SN = fields[0];
    record.Name = fields[1];
    record.IP = fields[2];
    // The sort form is not in the file and is derived again from the address.
    record.SortIP = PadIPForSort(record.IP);
    record.TypeKey = fields[3];
    record.AlarmWord = quint64(*alarm);
    record.HardwareVersion = fields[5];
    record.SoftwareVersion = fields[6];
    record.ParentName = fields[7];
    record.Level = qint16(*level);
    record.Online = 0;
    return true;
}

// The field order must match the indexes ParseNodeLine uses. The alarm word is written as 0, so
// alarms do not outlive a run.
QByteArray NodeLine(const TDevicenode &r)
{
    const QStringList fields = {
        StorableText(r.SN),
        StorableText(r.Name),
        StorableText(r.IP),
        StorableText(r.TypeKey),
        QStringLiteral("0"),
        StorableText(r.HardwareVersion),
        StorableText(r.SoftwareVersion),
        StorableText(r.ParentName),
        QString::number(r.Level),
        r.Online ? QStringLiteral("1") : QStringLiteral("0"),
    };
    return fields.join(u',').toLatin1() + LineEnd;
}

void FinishLoad(DeviceTreeModel &tree, QTreeView *view)
{
    // Positions count in tree order; for the bare skeleton they are the root and its two groups. A
    // smaller tree gives null and is skipped.
    if (view) {
        for (int position : {2, 1, 0})
            if (DeviceTreeNode *n = tree.nodeAt(position))
                view->expand(tree.indexOf(n));
    }
    ReportProgress(DeviceListText::Refreshing, QString(), 0.1);
}
}  // namespace

QString DeviceListFilePath()
{
    return ProgramDirectory() + DeviceListText::FileName;
}

// Characters above 0xFF are refused because the line is written as Latin-1, which cannot hold
// them.
bool IsStorableNodeText(const QString &text)
{
    for (const QChar c : text)
        if (c == u',' || c == u'\r' || c == u'\n' || c.unicode() > 0xFF)
            return false;
    return true;
}

bool LoadDeviceList(DeviceTreeModel &tree, const QString &path, QTreeView *view)
{
    // Happens before the file is looked at, so a file that cannot be opened or read leaves an
    // empty tree.
    tree.clear();
    QFile file(path);
    if (!file.exists()) {
        CreateTreeRoots(tree);
        FinishLoad(tree, view);
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        ShowError(DeviceListText::ListError);
        FinishLoad(tree, view);
        return false;
    }
    const QList<QByteArray> lines = file.readAll().split('\n');
    // Must be read before close(), which can reset the error state.
    const bool readFailed = file.error() != QFileDevice::NoError;
    file.close();
    // A malformed line is skipped and the rest is still read: the tree is
    // written back at close, so stopping here would drop every later device.
    bool ok = !readFailed;
    for (const QByteArray &raw : lines) {
        if (readFailed)
            break;
        QString line = QString::fromLatin1(raw);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.isEmpty())
            continue;
        if (IsSortLine(line)) {
            ApplySortLine(line);
            continue;
        }
        if (line.startsWith(DeviceListText::SortPrefix) && !StartsWithSortDigit(line))
            App().sortKey = 0;  // "sort=" without a digit: a node line after all
        auto record = std::make_unique<TDevicenode>();
        if (!ParseNodeLine(line, *record)) {
            ok = false;
            continue;
        }
        // Copied now because the record is moved away in the call below.
        const QString kind = record->TypeKey;
        // A line whose parent is not in the tree is dropped.
        if (DeviceTreeNode *node = InsertDeviceNode(tree, std::move(record)))
            tree.setImage(node, ImageOfKind(kind));
    }
    // One box for the whole load, however many lines were malformed. Lines dropped for want of a
    // parent do not count as errors.
    if (!ok)
        ShowError(DeviceListText::ListError);
    FinishLoad(tree, view);
    return ok;
}

bool SaveDeviceList(const DeviceTreeModel &tree, const QString &path, int sortKey, bool reverse)
{
    // Taken before opening, to choose between the message for a file that cannot be written and
    // the one for a file that cannot be created.
    const bool existed = QFile::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowError(existed ? DeviceListText::FileError : DeviceListText::CannotCreate + path);
        return false;
    }
    const int count = tree.nodeCount();
    int i = 0;
    bool writeOk = true;
    tree.forEach([&](DeviceTreeNode *node) {
        // With four nodes this reports 0, 0.25, 0.5 and 0.75; the 1.0 follows only after the
        // commit.
        ReportProgress(DeviceListText::Writing, QString(), count ? double(i) / count : 0.0);
        ++i;
        const QByteArray line = NodeLine(node->record());
        writeOk = file.write(line) == line.size();
        // Returning false stops the walk at the first short write and leaves writeOk false for the
        // check below.
        return writeOk;
    });
    const QByteArray sortLine = (DeviceListText::SortPrefix + QString::number(sortKey) + u','
                                 + DeviceListText::AscendPrefix + (reverse ? u'1' : u'0'))
                                    .toLatin1()
                                + LineEnd;
    // The order of the tests matters: commit() puts the new file in place of the old one, so it is
    // reached only when every line has been written in full.
    if (!writeOk || file.write(sortLine) != sortLine.size() || !file.commit()) {
        file.cancelWriting();
        ShowError(DeviceListText::FileError);
        return false;
    }
    ReportProgress(DeviceListText::Free, QString(), 1.0);
    return true;
}
