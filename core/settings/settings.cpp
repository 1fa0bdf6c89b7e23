/*
 * Reads and writes the INI configuration and supplies the values it falls back on. ReadConfigIni
 * splits the file into lines, looks each key up with IniValue and converts the text through
 * ParseInteger, so a missing or malformed number becomes its default. Without a file, the local
 * IPv4 addresses fill the listen and broadcast fields. WriteConfigIni edits the same kind of line
 * list in place, which keeps unrelated keys and comments, and replaces the file in one go.
 * ParseKeyLine and IniValueText must stay a matching pair, or saved values would read back
 * changed.
 */
#include "core/settings/settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSaveFile>
#include <algorithm>
#include <cctype>
#include <limits>
#include <optional>

namespace {

// Empty means no override; ProgramDirectory then finds the folder itself.
QString g_programDirOverride;

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

// One "key=value" line of an INI file.
struct IniLine {
    QString key;    // empty when the line is not a key line
    QString value;  // trimmed, surrounding quotes removed
};

// Blanks inside the brackets are dropped, so "[ a ]" names "a". "[]" is a section with an empty
// name, not nullopt.
std::optional<QString> SectionName(const QString &line)
{
    const QString t = line.trimmed();
    if (t.size() >= 2 && t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']')))
        return t.mid(1, t.size() - 2).trimmed();
    return std::nullopt;
}

IniLine ParseKeyLine(const QString &line)
{
    const QString t = line.trimmed();
    if (t.isEmpty() || t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('[')))
        return {};
    const qsizetype eq = t.indexOf(QLatin1Char('='));
    // Refuses a line without "=" and one that starts with it, so a returned key is not empty. The
    // first "=" splits: a=b=c gives key "a" and value "b=c".
    if (eq <= 0)
        return {};
    QString value = t.mid(eq + 1).trimmed();
    // A single quote character is no pair and stays. One pair at most is removed, which
    // IniValueText relies on.
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == QLatin1Char('"') || first == QLatin1Char('\'')) && value.back() == first)
            value = value.mid(1, value.size() - 2);
    }
    return {t.left(eq).trimmed(), value};
}

QStringList ReadIniLines(const QString &path, bool *ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    QString text = QString::fromLatin1(file.readAll());
    // Pairs go first; replacing the lone "\r" first would turn each "\r\n" into two line ends.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = text.split(QLatin1Char('\n'));
    // Text that ends in a line break splits into one extra empty item. Kept, it would add a blank
    // line to the file on each save.
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

// The first value of `key` in `section`; nullopt when absent.
std::optional<QString> IniValue(const QStringList &lines, const QString &section, const QString &key)
{
    bool inSection = false;
    for (const QString &line : lines) {
        if (const auto name = SectionName(line)) {
            inSection = name->compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection)
            continue;
        const IniLine kv = ParseKeyLine(line);
        if (!kv.key.isEmpty() && kv.key.compare(key, Qt::CaseInsensitive) == 0)
            return kv.value;
    }
    return std::nullopt;
}

// The text to write for `value` so that ParseKeyLine reads it back as it
// is: a value with blanks at either end, or one that the reader would take
// as quoted, is put in one more pair of double quotes, which the reader
// strips again.
QString IniValueText(const QString &value)
{
    const bool trimmedAway = value.trimmed() != value;
    // A list such as "a b","c d" also starts and ends with a quote; unwrapped, the reader would
    // strip those two and damage both items.
    const bool looksQuoted = value.size() >= 2
                             && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
                             && value.back() == value.front();
    return trimmedAway || looksQuoted ? QLatin1Char('"') + value + QLatin1Char('"') : value;
}

// Sets `key` in `section` of `lines`: the first occurrence is replaced, a
// missing key goes after the section's last key line, a missing section at the end.
void SetIniValue(QStringList &lines, const QString &section, const QString &key, const QString &value)
{
    const QString entry = key + QLatin1Char('=') + IniValueText(value);
    qsizetype sectionStart = -1;
    qsizetype insertAt = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i])) {
            // Only the first section of that name is edited. IniValue searches from the top, so a
            // key added here is found before one in a later section of the same name.
            if (sectionStart >= 0)
                break;
            if (name->compare(section, Qt::CaseInsensitive) == 0) {
                sectionStart = i;
                // For a section without keys the entry goes right under its header.
                insertAt = i + 1;
            }
            continue;
        }
        if (sectionStart < 0)
            continue;
        const IniLine kv = ParseKeyLine(lines[i]);
        if (kv.key.isEmpty())
            continue;
        if (kv.key.compare(key, Qt::CaseInsensitive) == 0) {
            lines[i] = entry;
            return;
        }
        insertAt = i + 1;
    }
    if (sectionStart < 0) {
        lines.append(QLatin1Char('[') + section + QLatin1Char(']'));
        lines.append(entry);
        return;
    }
    lines.insert(insertAt, entry);
}

}  // namespace

// The shared settings object. ReadConfigIni returns a separate TSysInfo and does not change this
// one.
TSysInfo &SysInfo()
{
    static TSysInfo info;
    return info;
}

QString ProgramDirectory()
{
    if (!g_programDirOverride.isEmpty())
        return WithSlash(g_programDirOverride);
    // applicationDirPath needs the application object; before it exists, the link to the running
    // executable gives the folder.
    if (QCoreApplication::instance())
        return WithSlash(QCoreApplication::applicationDirPath());
    return WithSlash(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath());
}

void SetProgramDirectory(const QString &folder) { g_programDirOverride = folder; }

QStringList LocalIPv4Addresses()
{
    QStringList list;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        // Interfaces that are down or loopback are skipped, and an address found twice is listed
        // once.
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()
                && !list.contains(a.toString()))
                list.append(a.toString());
        }
    }
    return list;
}

QString GetLocalIPList() { return LocalIPv4Addresses().join(QLatin1String("\r\n")); }

// Takes decimal, or hexadecimal after "$" or "0x", with one optional sign in front: "$1F" gives 31
// and "-0x10" gives -16. Empty text, a bare prefix, a second sign or a value outside qint32 gives
// nullopt.
std::optional<qint32> ParseInteger(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (!t.isEmpty() && (t.front() == QLatin1Char('-') || t.front() == QLatin1Char('+'))) {
        negative = t.front() == QLatin1Char('-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(QLatin1Char('$'))) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    // toLongLong accepts blanks and signs of its own: allow digits only.
    if (t.isEmpty() || !std::all_of(t.begin(), t.end(), [base](QChar c) {
            return base == 16 ? isxdigit(c.unicode()) && c.unicode() < 128 : c.isDigit() && c.unicode() < 128;
        }))
        return std::nullopt;
    bool ok = false;
    const qint64 magnitude = t.toLongLong(&ok, base);
    // Digits alone can still overflow 64 bits; toLongLong reports that through ok.
    if (!ok)
        return std::nullopt;
    const qint64 value = negative ? -magnitude : magnitude;
    // Checked after the sign is applied, so -2147483648 passes while 2147483648 is refused.
    if (value < std::numeric_limits<qint32>::min() || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

qint32 IniInteger(const QString &text, qint32 fallback) { return ParseInteger(text).value_or(fallback); }

// Any nonzero integer is true. Text that is no integer, such as "yes", gives the fallback.
bool IniBool(const QString &text, bool fallback) { return IniInteger(text, fallback ? 1 : 0) != 0; }

TSysInfo ReadConfigIni(const QString &fileName)
{
    return ReadConfigIni(fileName, ProgramDirectory(), LocalIPv4Addresses());
}

TSysInfo ReadConfigIni(const QString &fileName, const QString &programDir, const QStringList &localIPs)
{
    using namespace SettingsTexts;
    TSysInfo info;
    const QString dir = WithSlash(programDir);
    info.LogDir = dir + LogDirName;
    const bool present = QFileInfo::exists(fileName) || QFileInfo::exists(dir + fileName);
    if (present) {
        // Read from the program folder even when only the current folder has
        // the file: the keys then take their defaults.
        bool ok = false;
        const QStringList lines = ReadIniLines(dir + fileName, &ok);
        // An absent key becomes an empty string, which does not parse as an integer, so absent and
        // malformed values share one default.
        info.AutoRefresh = IniBool(IniValue(lines, Section, KeyAutoRefresh).value_or(QString()), false);
        info.RefreshInterval = IniInteger(IniValue(lines, Section, KeyRefreshInterval).value_or(QString()), 10);
        info.BroadcastIP = IniValue(lines, Section, KeyBroadcastIP).value_or(QString());
        // Returns before the address fallback: with a file present, an empty BroadcastIP stays
        // empty and ListenIP is not set.
        return info;
    }
    info.AutoRefresh = false;
    info.RefreshInterval = 10;
    // With addresses A and B, ListenIP becomes A and BroadcastIP "A,B".
    if (localIPs.size() > 1) {
        info.ListenIP = localIPs.front();
        info.BroadcastIP = localIPs.join(QLatin1Char(','));
    } else {
        // One address or none: the list as GetLocalIPList gives it.
        info.BroadcastIP = localIPs.join(QLatin1String("\r\n"));
    }
    return info;
}

// A null refreshInterval leaves that key as the file has it. A missing file starts from an empty
// list, so the section and its keys are created.
bool WriteConfigIni(const QString &path, bool autoRefresh, const qint32 *refreshInterval,
                    const QString &broadcastIP)
{
    using namespace SettingsTexts;
    bool readOk = false;
    QStringList lines = QFileInfo::exists(path) ? ReadIniLines(path, &readOk) : QStringList();
    if (QFileInfo::exists(path) && !readOk)
        return false;  // never replace a file we could not read
    SetIniValue(lines, Section, KeyAutoRefresh, autoRefresh ? QStringLiteral("1") : QStringLiteral("0"));
    if (refreshInterval)
        SetIniValue(lines, Section, KeyRefreshInterval, QString::number(*refreshInterval));
    SetIniValue(lines, Section, KeyBroadcastIP, broadcastIP);

    // QSaveFile writes to a temporary file and replaces the target only in commit(), so the early
    // returns below leave the old settings intact.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray bytes;
    // Latin-1 matches what ReadIniLines decodes, and every line gets "\r\n" whatever ending it had
    // before.
    for (const QString &line : lines)
        bytes += line.toLatin1() + "\r\n";
    if (file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}

QString JoinBroadcastList(const QStringList &items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QString &item : items) {
        // Quotes only items that would be ambiguous in a comma-separated list, doubling inner
        // quotes: the items a,b and c become "a,b",c.
        const bool quote = item.contains(QLatin1Char(' ')) || item.contains(QLatin1Char(','))
                           || item.contains(QLatin1Char('"'));
        if (quote) {
            QString inner = item;
            inner.replace(QLatin1String("\""), QLatin1String("\"\""));
            parts.append(QLatin1Char('"') + inner + QLatin1Char('"'));
        } else {
            parts.append(item);
        }
    }
    return parts.join(QLatin1Char(','));
}
