/*
 * Turns the JSON entries of configuration and control commands into DeviceConfig and FailureRule
 * values, and converts a device's stored blocks to saved JSON text and back. Parsing is all or
 * nothing: a refused field makes the whole entry nullopt, so a caller does not receive a half-read
 * device. Saving writes each block as base64 under a text key made by storeKey; loading splits
 * that key again with parseStoreKey, so the two must change together. No state is kept between
 * calls.
 */
#include "netsim/sim_config.h"

#include <QJsonArray>

namespace netsim {

// Negative numbers, an undefined value and text with trailing characters all give nullopt. A
// fraction in a JSON number is cut off, so 2.7 reads as 2.
std::optional<uint64_t> ParseConfigWord(const QJsonValue &v)
{
    if (v.isDouble() && v.toDouble() >= 0)
        return uint64_t(v.toDouble());
    if (!v.isString())
        return std::nullopt;
    const QString text = v.toString().trimmed();
    bool ok = false;
    // The base is passed explicitly: "0x10" reads as 16, "10" as 10, and "010" also as 10 rather
    // than as octal.
    const uint64_t value = text.startsWith("0x", Qt::CaseInsensitive) ? text.mid(2).toULongLong(&ok, 16)
                                                                      : text.toULongLong(&ok, 10);
    return ok ? std::optional<uint64_t>(value) : std::nullopt;
}

namespace {


// Entries are positional: [3, 5] sets slots 0 and 1 and leaves the others at their defaults. A
// missing field is accepted, but a null or an array longer than N is refused. Entries before a bad
// one are already written by then, so the caller must discard `out` on false.
template <typename T, std::size_t N>
bool parseSlots(const QJsonValue &v, std::array<T, N> &out)
{
    if (v.isUndefined())
        return true;
    const QJsonArray array = v.toArray();
    if (!v.isArray() || array.size() > qsizetype(N))
        return false;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const auto word = ParseConfigWord(array[i]);
        if (!word)
            return false;
        out[std::size_t(i)] = T(*word);
    }
    return true;
}

// Chassis slot numbers, 1 to 5.
bool parseAbsentSlots(const QJsonValue &v, std::array<bool, 6> &out)
{
    if (v.isUndefined())
        return true;
    if (!v.isArray())
        return false;
    // Here the entries are slot numbers, not positions: [2, 4] marks out[2] and out[4]. A repeated
    // number has no further effect, and 0 is refused because the main slot is never absent.
    for (const QJsonValue &entry : v.toArray()) {
        const auto slot = ParseConfigWord(entry);
        if (!slot || *slot < 1 || *slot >= out.size())
            return false;
        out[std::size_t(*slot)] = true;
    }
    return true;
}

QString storeKey(const BlockKey &key)
{
    return QString::fromLatin1(key.first.c_str()) + "#" + QString::number(key.second);
}

std::optional<BlockKey> parseStoreKey(const QString &text)
{
    // Splits at the last '#' because a stored name may itself begin with one: "#SubType#0" gives
    // "#SubType" and 0. A position of 0 would mean an empty name, and -1 no separator.
    const qsizetype hash = text.lastIndexOf('#');
    if (hash <= 0)
        return std::nullopt;
    bool ok = false;
    const int index = text.mid(hash + 1).toInt(&ok);
    if (!ok)
        return std::nullopt;
    return BlockKey{Latin1(text.left(hash)), index};
}

}  // namespace

std::optional<DeviceConfig> ParseDeviceConfig(const QJsonObject &o)
{
    DeviceConfig d;
    d.sn = Latin1(o.value("sn").toString());
    d.ip = Latin1(o.value("ip").toString());
    d.type = Latin1(o.value("type").toString());
    d.model = Latin1(o.value("model").toString());
    d.hardware = Latin1(o.value("hw").toString());
    d.software = Latin1(o.value("sw").toString());
    // toString() yields an empty string for a missing or non-string value, so this one test covers
    // both. Model, hardware and software may stay empty.
    if (d.sn.empty() || d.ip.empty() || d.type.empty())
        return std::nullopt;
    if (o.contains("capability")) {
        const auto cap = ParseConfigWord(o.value("capability"));
        if (!cap)
            return std::nullopt;
        d.capability = uint32_t(*cap);
    }
    if (o.contains("alarm")) {
        const auto alarm = ParseConfigWord(o.value("alarm"));
        if (!alarm)
            return std::nullopt;
        d.alarm = *alarm;
    }
    if (o.contains("programs")) {
        const QJsonValue v = o.value("programs");
        // Tested before ParseConfigWord, which refuses negatives. Only the JSON number -1 is
        // taken; the string "-1" is refused.
        if (v.isDouble() && v.toDouble() == -1) {
            d.programs = -1;  // no program table at all
        } else {
            const auto programs = ParseConfigWord(v);
            if (!programs || *programs > uint64_t(kScrMaxPrograms))
                return std::nullopt;
            d.programs = int(*programs);
        }
    }
    if (o.contains("subType")) {
        const auto subType = ParseConfigWord(o.value("subType"));
        if (!subType || *subType > 0xFF)
            return std::nullopt;
        d.subType = uint8_t(*subType);
    }
    d.remoteOnly = o.value("remoteOnly").toBool(false);
    d.online = o.value("online").toBool(true);
    if (!parseSlots(o.value("cardTypes"), d.cardTypes) || !parseSlots(o.value("cardVersions"), d.cardVersions)
        || !parseSlots(o.value("slotInfo"), d.slotInfo)
        || !parseAbsentSlots(o.value("absentSlots"), d.absentSlots))
        return std::nullopt;
    return d;
}

std::optional<FailureRule> ParseFailureRule(const QJsonObject &o)
{
    FailureRule rule;
    rule.ip = Latin1(o.value("ip").toString());
    rule.op = Latin1(o.value("op").toString());
    rule.block = Latin1(o.value("block").toString());
    // toInt falls back to its default for anything but a whole JSON number, so a count given as
    // "3" becomes 1.
    rule.remaining = o.value("count").toInt(1);
    rule.skip = o.value("skip").toInt(0);
    rule.answerLost = o.value("answerLost").toBool(false);
    if (rule.ip.empty() || rule.remaining < 0 || rule.skip < 0)
        return std::nullopt;
    return rule;
}

namespace {

// A JSON string literal of `text`.
void AppendJsonString(QByteArray &out, const QString &text)
{
    out.append('"');
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\')
            out.append('\\').append(c);
        else if (uchar(c) < 0x20)
            out.append("\\u00").append(QByteArray::number(uchar(c), 16).rightJustified(2, '0'));
        else
            out.append(c);
    }
    out.append('"');
}

// Blocks as {"name#index": base64, ...}.
void AppendBlockStore(QByteArray &out, const BlockStore &store)
{
    out.append('{');
    bool first = true;
    for (const auto &[key, bytes] : store) {
        if (!first)
            out.append(',');
        first = false;
        AppendJsonString(out, storeKey(key));
        out.append(':').append('"').append(bytes.toBase64()).append('"');
    }
    out.append('}');
}

}  // namespace

// Written as text directly: the stand-in saves a device on every Set, and
// building a QJsonObject of every block each time made the saves most of the
// cost of a send.
QByteArray DeviceStateJson(const std::string &sn, const BlockStore &blocks, const BlockStore *snapshot)
{
    QByteArray out;
    out.append("{\"sn\":");
    AppendJsonString(out, QString::fromLatin1(sn.c_str()));
    out.append(",\"blocks\":");
    AppendBlockStore(out, blocks);
    // A null pointer omits the member, while an empty snapshot is still written as {}.
    if (snapshot) {
        out.append(",\"snapshot\":");
        AppendBlockStore(out, *snapshot);
    }
    out.append('}');
    return out;
}

void OverlayBlockStore(const QJsonObject &o, BlockStore &store)
{
    // A saved block replaces the stored one whole, size included, or is added if new; blocks
    // without a saved entry keep their contents.
    for (auto it = o.begin(); it != o.end(); ++it) {
        const auto key = parseStoreKey(it.key());
        if (key && it.value().isString())
            store[*key] = QByteArray::fromBase64(it.value().toString().toLatin1());
    }
}

}  // namespace netsim
