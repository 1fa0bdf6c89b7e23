/*
 * Translates device records between the library's fixed-size layout and the Qt-based TDevicenode,
 * and derives the texts the tree shows and sorts by. Both directions walk the single field list in
 * NetFields: DeviceRecordFromNet passes it a FromNet visitor, DeviceRecordToNet a ToNet visitor,
 * and the visitor's overloads pick the copy by field type. The remaining functions keep no state
 * and work from their arguments and the constant tables alone.
 */
#include "core/device/devicenode.h"

#include "netsim/netdll_abi.h"

#include <algorithm>
#include <cstring>

namespace {

// The fixed display texts of the types whose name is not simply the type key.
const QString MuxScrDisplayText = QStringLiteral("MuxScr");
const QString MuxScrSdiDisplayText = QStringLiteral("SDIMuxScr");
const QString HDEncDisplayText = QStringLiteral("HDEnc");
const QString HDEnc4HdDisplayText = QStringLiteral("4HDEnc");
const QString HDEnc4SdDisplayText = QStringLiteral("4SDEnc");
const QString MultiEncModelPrefix = QStringLiteral("MultiEnc");
const QString VekModelPrefix = QStringLiteral("Vek");
const QString IPEncMuxDisplayText = QStringLiteral("IPEncMux");

// The stored length is capped at the array's size and the text then ends at the first zero byte,
// so neither an oversized length nor a missing terminator reads past the array.
QString textFromNet(const NetText &t)
{
    const auto len = std::min<std::size_t>(t.length, sizeof t.chars);
    const auto end = std::find(t.chars, t.chars + len, '\0');
    return QString::fromLatin1(t.chars, end - t.chars);
}

// Keeps one byte free for the terminating zero, so a text that fills the array loses its tail. The
// length written counts the bytes kept, without that zero.
void textToNet(const QString &s, NetText &t)
{
    const QByteArray bytes = s.toLatin1().left(sizeof t.chars - 1);
    std::memset(t.chars, 0, sizeof t.chars);
    std::memcpy(t.chars, bytes.constData(), bytes.size());
    t.length = static_cast<uint32_t>(bytes.size());
}

// Pads without cutting: "7" becomes "007", an empty part "000", and a part longer than three
// characters stays whole.
QString padPart(const QString &part) { return part.rightJustified(3, QLatin1Char('0')); }

} // namespace

namespace {

// The record's fields beside the library record's, in one list that both
// directions walk: `field` gets the record's field and the library's.
template <typename Record, typename Net, typename Visit>
void NetFields(Record &r, Net &net, Visit &&field)
{
    // A field missing from this list is dropped both ways: it keeps its default when reading and
    // stays zero when writing.
    field(r.SN, net.sn);
    field(r.Name, net.name);
    field(r.ModelName, net.modelName);
    field(r.IP, net.ip);
    field(r.SortIP, net.sortIp);
    field(r.TypeKey, net.typeKey);
    field(r.HardwareVersion, net.hardwareVersion);
    field(r.SoftwareVersion, net.softwareVersion);
    field(r.ParentName, net.parentName);
    field(r.Online, net.online);
    field(r.Level, net.level);
    field(r.AlarmWord, net.alarmWord);
    field(r.Capability, net.capability);
    field(r.MarkFlag, net.markFlag);
    field(r.CardType, net.cardType);
    field(r.SlotInfo, net.slotInfo);
    field(r.CardVersion, net.cardVersion);
}

// The array overload needs the same element count on both sides. If the counts differ, only the
// plain assignment is left to match, and that does not compile.
struct FromNet {
    void operator()(QString &to, const NetText &from) const { to = textFromNet(from); }
    template <typename T, typename U>
    void operator()(T &to, const U &from) const { to = from; }
    template <typename T, std::size_t N, typename U>
    void operator()(std::array<T, N> &to, const U (&from)[N]) const
    {
        std::copy(std::begin(from), std::end(from), to.begin());
    }
};

struct ToNet {
    void operator()(const QString &from, NetText &to) const { textToNet(from, to); }
    template <typename T, typename U>
    void operator()(const T &from, U &to) const { to = from; }
    template <typename T, std::size_t N, typename U>
    void operator()(const std::array<T, N> &from, U (&to)[N]) const { std::copy(from.begin(), from.end(), to); }
};

} // namespace

TDevicenode DeviceRecordFromNet(const NetDeviceRecord &net)
{
    TDevicenode r;
    NetFields(r, net, FromNet{});
    return r;
}

void DeviceRecordToNet(const TDevicenode &r, NetDeviceRecord &net)
{
    // Must come before the walk, which writes the listed fields only; the clearing gives
    // everything else in the record a defined value.
    std::memset(&net, 0, sizeof net);
    NetFields(r, net, ToNet{});
}

bool IsDeviceTypeKey(const QString &key)
{
    return std::find(DeviceTypeKeys.begin(), DeviceTypeKeys.end(), key) != DeviceTypeKeys.end();
}

bool HasDeviceWindow(const QString &typeKey)
{
    return IsDeviceTypeKey(typeKey) && typeKey != QLatin1String("QPSKMod");
}

QString Last4(const QString &sn) { return sn.size() <= 4 ? sn : sn.right(4); }

QString PadIPForSort(const QString &address)
{
    QString rest = address;
    QString result;
    for (int step = 0; step < 4; ++step) {
        const int dot = rest.indexOf(QLatin1Char('.'));
        if (dot >= 0) {
            result += padPart(rest.left(dot)) + QLatin1Char('.');
            rest = rest.mid(dot + 1);
        } else {
            result += padPart(rest);
        }
    }
    return result;
}

// For "NewMux" the two low capability bytes are printed as numbers: 0x0208 with a serial number
// ending in 1234 gives "8*2Mux1234". A type without a rule of its own gets its key followed by the
// last four characters.
QString DeviceDisplayName(const QString &typeKey, quint32 capability, const QString &sn,
                          const QString &previous)
{
    const QString last4 = Last4(sn);
    const unsigned byte0 = capability & 0xFF;
    const unsigned byte1 = (capability >> 8) & 0xFF;
    const bool bit15 = capability & 0x8000;
    if (typeKey == QLatin1String("NewMux"))
        return QString::number(byte0) + QLatin1Char('*') + QString::number(byte1) +
               QLatin1String("Mux") + last4;
    if (typeKey == QLatin1String("MuxScr"))
        return (bit15 ? MuxScrSdiDisplayText : MuxScrDisplayText) + last4;
    if (typeKey == QLatin1String("HDEnc"))
        return HDEncDisplayText + last4;
    if (typeKey == QLatin1String("HDEnc4")) {
        if (byte1 == 0)
            return HDEnc4HdDisplayText + last4;
        if (byte1 == 1)
            return HDEnc4SdDisplayText + last4;
        return previous;
    }
    if (typeKey == QLatin1String("MultiEnc"))
        return MultiEncModelPrefix + QString::number(byte0) + QLatin1Char('-') + last4;
    if (typeKey == QLatin1String("Vek"))
        return VekModelPrefix + last4;
    if (typeKey == QLatin1String("IPEncMux"))
        return IPEncMuxDisplayText + last4;
    return typeKey + last4;
}

QString NodeCaption(const TDevicenode &record, int sortKey)
{
    switch (sortKey) {
    case SortBySN:
        return record.Name + QLatin1String(" SN:") + record.SN;
    case SortByIP:
        return record.Name + QLatin1String(" IP:") + record.IP;
    // Sorting by name and any unknown key show the bare name.
    default:
        return record.Name;
    }
}

// Folds the slot words to 0 or 1, so the result tells that some slot has an alarm but not which
// one.
quint64 VekAlarmWord(const std::array<quint32, 6> &cardVersion)
{
    return std::any_of(cardVersion.begin(), cardVersion.end(), [](quint32 w) { return w != 0; })
               ? 1
               : 0;
}
