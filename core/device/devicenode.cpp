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

QString textFromNet(const NetText &t)
{
    const auto len = std::min<std::size_t>(t.length, sizeof t.chars);
    const auto end = std::find(t.chars, t.chars + len, '\0');
    return QString::fromLatin1(t.chars, end - t.chars);
}

void textToNet(const QString &s, NetText &t)
{
    const QByteArray bytes = s.toLatin1().left(sizeof t.chars - 1);
    std::memset(t.chars, 0, sizeof t.chars);
    std::memcpy(t.chars, bytes.constData(), bytes.size());
    t.length = static_cast<uint32_t>(bytes.size());
}

QString padPart(const QString &part) { return part.rightJustified(3, QLatin1Char('0')); }

} // namespace

TDevicenode DeviceRecordFromNet(const NetDeviceRecord &net)
{
    TDevicenode r;
    r.SN = textFromNet(net.sn);
    r.Name = textFromNet(net.name);
    r.ModelName = textFromNet(net.modelName);
    r.IP = textFromNet(net.ip);
    r.SortIP = textFromNet(net.sortIp);
    r.TypeKey = textFromNet(net.typeKey);
    r.HardwareVersion = textFromNet(net.hardwareVersion);
    r.SoftwareVersion = textFromNet(net.softwareVersion);
    r.ParentName = textFromNet(net.parentName);
    r.Online = net.online;
    r.Level = net.level;
    r.AlarmWord = net.alarmWord;
    r.Capability = net.capability;
    r.MarkFlag = net.markFlag;
    std::copy(std::begin(net.cardType), std::end(net.cardType), r.CardType.begin());
    std::copy(std::begin(net.slotInfo), std::end(net.slotInfo), r.SlotInfo.begin());
    std::copy(std::begin(net.cardVersion), std::end(net.cardVersion), r.CardVersion.begin());
    return r;
}

void DeviceRecordToNet(const TDevicenode &r, NetDeviceRecord &net)
{
    std::memset(&net, 0, sizeof net);
    textToNet(r.SN, net.sn);
    textToNet(r.Name, net.name);
    textToNet(r.ModelName, net.modelName);
    textToNet(r.IP, net.ip);
    textToNet(r.SortIP, net.sortIp);
    textToNet(r.TypeKey, net.typeKey);
    textToNet(r.HardwareVersion, net.hardwareVersion);
    textToNet(r.SoftwareVersion, net.softwareVersion);
    textToNet(r.ParentName, net.parentName);
    net.online = r.Online;
    net.level = r.Level;
    net.alarmWord = r.AlarmWord;
    net.capability = r.Capability;
    net.markFlag = r.MarkFlag;
    std::copy(r.CardType.begin(), r.CardType.end(), net.cardType);
    std::copy(r.SlotInfo.begin(), r.SlotInfo.end(), net.slotInfo);
    std::copy(r.CardVersion.begin(), r.CardVersion.end(), net.cardVersion);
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
    default:
        return record.Name;
    }
}

quint64 VekAlarmWord(const std::array<quint32, 6> &cardVersion)
{
    return std::any_of(cardVersion.begin(), cardVersion.end(), [](quint32 w) { return w != 0; })
               ? 1
               : 0;
}
