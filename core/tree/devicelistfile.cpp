#include "core/tree/devicelistfile.h"

#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/settings/appstate.h"
#include "core/settings/settings.h"
#include "core/tree/devicelisttexts.h"
#include "core/tree/devicetree.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <limits>
#include <optional>

namespace {
using boxcodes::ButtonsOk;
using boxcodes::DialogError;
constexpr int FieldCount = 10;
const QByteArray LineEnd = QByteArrayLiteral("\r\n");

void ShowError(const QString &text)
{
    ShowMainMessage(QString(), text, 0, ButtonsOk, DialogError);
}

// Leading and trailing blanks and control characters.
QString TrimField(const QString &field)
{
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
    for (QChar &c : text)
        if (c == u',' || c == u'\r' || c == u'\n')
            c = u' ';
    return text;
}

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
    const QChar keyChar = line.at(DeviceListText::SortPrefix.size());
    int key = keyChar.unicode() - u'0';
    if (key > 2)
        key = 0;
    app.sortKey = key;
    const qsizetype ascend = line.indexOf(DeviceListText::AscendPrefix);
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
    return StartsWithSortDigit(line) && line.count(u',') < FieldCount - 1;
}

// What a node line gave beyond its record.
struct NodeLineCheck {
    bool damaged = false;     // a field was missing, extra or not a number
    bool levelKnown = true;   // false: the level must come from the parent
};

// Fills a record from the first nine fields. A damaged line keeps what it
// can: a malformed alarm word reads as 0 (as every saved one is), a
// malformed level is left to the parent.
NodeLineCheck ParseNodeLine(const QString &line, TDevicenode &record)
{
    NodeLineCheck check;
    QStringList fields = line.split(u',');
    check.damaged = fields.size() != FieldCount;
    while (fields.size() < FieldCount)
        fields.append(QString());
    for (QString &f : fields)
        f = TrimField(f);
    const auto alarm = ParseInt(fields[4], std::numeric_limits<qint64>::min(),
                                std::numeric_limits<qint64>::max());
    const auto level = ParseInt(fields[8], std::numeric_limits<qint16>::min(),
                                std::numeric_limits<qint16>::max());
    check.damaged = check.damaged || !alarm || !level;
    check.levelKnown = level.has_value();
    record.SN = fields[0];
    record.Name = fields[1];
    record.IP = fields[2];
    record.SortIP = PadIPForSort(record.IP);
    record.TypeKey = fields[3];
    record.AlarmWord = quint64(alarm.value_or(0));
    record.HardwareVersion = fields[5];
    record.SoftwareVersion = fields[6];
    record.ParentName = fields[7];
    record.Level = qint16(level.value_or(0));
    record.Online = 0;
    return check;
}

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

// Keeps the file as it was read beside it, before the close writes the tree
// back over it. Saves never touch this copy.
bool KeepDamagedOriginal(const QString &path, const QByteArray &bytes, bool bytesRead)
{
    const QString kept = DeviceListBackupPath(path);
    if (!bytesRead) {
        QFile::remove(kept);
        return QFile::copy(path, kept);
    }
    QSaveFile file(kept);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit();
}

void ReportDamage(const QString &path, bool kept, bool tooLarge)
{
    QString text = DeviceListText::ListError;
    if (tooLarge)
        text += DeviceListText::TooLarge;
    text += kept ? DeviceListText::KeptIn + QFileInfo(DeviceListBackupPath(path)).fileName()
                 : DeviceListText::NotKept;
    ShowError(text);
}

void FinishLoad(DeviceTreeModel &tree, const std::function<void(const QModelIndex &)> &expandNode)
{
    if (expandNode) {
        for (int position : {2, 1, 0})
            if (DeviceTreeNode *n = tree.nodeAt(position))
                expandNode(tree.indexOf(n));
    }
    ReportProgress(DeviceListText::Refreshing, QString(), 0.1);
}
}  // namespace

QString DeviceListBackupPath(const QString &path) { return path + QStringLiteral(".bak"); }

QByteArray ReadBoundedBytes(QIODevice &device, qint64 limit)
{
    // Memory is asked for what the device says it holds, not for the limit:
    // a read of the limit would ask for all of it at every load.
    const qint64 held = std::clamp<qint64>(device.size() - device.pos(), 0, limit);
    QByteArray bytes = device.read(held + 1);
    // Grown since its size was taken: read on, up to one byte over the limit.
    while (bytes.size() <= limit && !device.atEnd()) {
        const QByteArray more = device.read(std::min<qint64>(limit + 1 - bytes.size(), 1 << 20));
        if (more.isEmpty())
            break;
        bytes += more;
    }
    return bytes;
}

QString DeviceListFilePath()
{
    return ProgramDirectory() + DeviceListText::FileName;
}

bool IsStorableNodeText(const QString &text)
{
    for (const QChar c : text)
        if (c == u',' || c == u'\r' || c == u'\n' || c.unicode() > 0xFF)
            return false;
    return true;
}

namespace {
struct ReadOutcome {
    bool ok = true;
    bool kept = false;      // the file as read is in the backup
    bool tooLarge = false;
};

// Fills the emptied tree from the file (see LoadDeviceList).
ReadOutcome ReadDeviceList(DeviceTreeModel &tree, const QString &path)
{
    QFile file(path);
    if (!file.exists()) {
        CreateTreeRoots(tree);
        return {};
    }
    // Whatever goes wrong below, the tree works (it has at least the skeleton)
    // and the file as read is kept beside it before the close rewrites it.
    const auto damaged = [&](const QByteArray &bytes, bool bytesRead, bool tooLarge) {
        if (tree.isEmpty())
            CreateTreeRoots(tree);
        return ReadOutcome{false, KeepDamagedOriginal(path, bytes, bytesRead), tooLarge};
    };
    if (file.size() > MaxDeviceListFileBytes)
        return damaged({}, false, true);
    if (!file.open(QIODevice::ReadOnly))
        return damaged({}, false, false);
    const QByteArray bytes = ReadBoundedBytes(file, MaxDeviceListFileBytes);
    const bool readFailed = file.error() != QFileDevice::NoError || !file.atEnd();
    file.close();
    if (readFailed)
        return damaged({}, false, bytes.size() > MaxDeviceListFileBytes);

    // A damaged line is kept as far as it goes and the rest is still read:
    // the tree is written back at close.
    bool anyDamage = false;
    bool anyNodeLine = false;
    DeviceNodeInserter inserter(tree);
    for (const QByteArray &raw : bytes.split('\n')) {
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
        anyNodeLine = true;
        auto record = std::make_unique<TDevicenode>();
        const NodeLineCheck check = ParseNodeLine(line, *record);
        anyDamage = anyDamage || check.damaged;
        const QString kind = record->TypeKey;
        DeviceTreeNode *node = check.levelKnown ? inserter.insert(std::move(record))
                                                : inserter.insertUnderNamedParent(std::move(record));
        if (node)
            tree.setImage(node, ImageOfKind(kind));
        else
            anyDamage = true;  // no parent: only the kept original has it
    }
    // A file without node lines (empty, or a sort line alone) gives an empty
    // tree: the first discovery pass builds the skeleton, and the close
    // writes it. Node lines without their root line have no place in the
    // tree: only the kept original has them.
    if (anyDamage || (anyNodeLine && tree.isEmpty()))
        return damaged(bytes, true, false);
    return {};
}
}  // namespace

bool LoadDeviceList(DeviceTreeModel &tree, const QString &path,
                    const std::function<void(const QModelIndex &)> &expandNode)
{
    ReadOutcome outcome;
    {
        // Views see the loaded tree in one reset, not node by node.
        DeviceTreeModel::Rebuild rebuild(tree);
        outcome = ReadDeviceList(tree, path);
    }
    if (!outcome.ok)
        ReportDamage(path, outcome.kept, outcome.tooLarge);
    FinishLoad(tree, expandNode);
    return outcome.ok;
}

bool SaveDeviceList(const DeviceTreeModel &tree, const QString &path, int sortKey, bool reverse)
{
    const bool existed = QFile::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        ShowError(existed ? DeviceListText::FileError : DeviceListText::CannotCreate + path);
        return false;
    }
    const int count = tree.nodeCount();
    int i = 0;
    bool writeOk = true;
    int lastStep = -1;
    tree.forEach([&](DeviceTreeNode *node) {
        // Reported when the bar (300 steps) would move, not for every node.
        const double fraction = count ? double(i) / count : 0.0;
        if (const int step = int(fraction * 300); step != lastStep) {
            lastStep = step;
            ReportProgress(DeviceListText::Writing, QString(), fraction);
        }
        ++i;
        const QByteArray line = NodeLine(node->record());
        writeOk = file.write(line) == line.size();
        return writeOk;
    });
    const QByteArray sortLine = (DeviceListText::SortPrefix + QString::number(sortKey) + u','
                                 + DeviceListText::AscendPrefix + (reverse ? u'1' : u'0'))
                                    .toLatin1()
                                + LineEnd;
    if (!writeOk || file.write(sortLine) != sortLine.size() || !file.commit()) {
        file.cancelWriting();
        ShowError(DeviceListText::FileError);
        return false;
    }
    ReportProgress(StatusText::Free, QString(), 1.0);
    return true;
}
