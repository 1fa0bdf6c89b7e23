// The device record every tree node carries, and the naming rules shared by
// discovery, the device list file and the device windows.
#pragma once

#include <QString>
#include <array>
#include <cstdint>

struct NetDeviceRecord;

// Texts are 8-bit byte strings from devices and files, held as Latin-1 so the
// decoding is lossless both ways. The fields a discovery pass compares come
// first, together: a pass over thousands of devices is bound by the cache
// lines it reads of each.
struct TDevicenode {
    QString SN;
    QString TypeKey;
    QString IP;
    QString SortIP;
    QString HardwareVersion;
    QString SoftwareVersion;
    QString ModelName;
    quint8 Online = 0;
    qint16 Level = 0;
    quint32 Capability = 0;
    quint64 AlarmWord = 0;
    quint8 MarkFlag = 0;
    std::array<quint8, 6> CardType{};
    std::array<quint8, 6> SlotInfo{};
    std::array<quint32, 6> CardVersion{};
    QString Name;
    QString ParentName;

    bool operator==(const TDevicenode &) const = default;
};

// A tree record held across a thread or a queued call: its address with the
// identity of the tree node that held it when it was taken. Tree nodes come
// from a pool and are reused, so the address alone may later be the record
// of another device; an identity is never given twice.
struct DeviceRecordRef {
    TDevicenode *record = nullptr;
    quint64 identity = 0;
};

// Copies a library record into a record of our own (texts copied, never kept).
TDevicenode DeviceRecordFromNet(const NetDeviceRecord &net);
// The reverse, for the stand-in library's tests and tools.
void DeviceRecordToNet(const TDevicenode &node, NetDeviceRecord &net);

namespace NodeKind {
inline const QString Console = QStringLiteral("Console");
inline const QString Local = QStringLiteral("Local");
inline const QString Remote = QStringLiteral("Remote");
inline const QString Describe = QStringLiteral("Describe");
inline const QString Parent = QStringLiteral("Parent");
inline const QString Other = QStringLiteral("Other");
}

inline const QString RootName = QStringLiteral("RodEdavora");

// Device type keys; the first thirteen open a device window.
inline const std::array<QString, 14> DeviceTypeKeys = {
    QStringLiteral("Mux"),      QStringLiteral("NewMux"), QStringLiteral("Scr"),
    QStringLiteral("IPScr"),    QStringLiteral("Qam"),    QStringLiteral("Enc"),
    QStringLiteral("HDEnc"),    QStringLiteral("HDEnc4"), QStringLiteral("MultiEnc"),
    QStringLiteral("Vek"),      QStringLiteral("MuxScr"), QStringLiteral("IPEncMux"),
    QStringLiteral("IPEnc"),    QStringLiteral("QPSKMod")};

[[nodiscard]] bool IsDeviceTypeKey(const QString &key);
[[nodiscard]] bool HasDeviceWindow(const QString &typeKey);

enum DeviceTreeImage : int {
    ImageGroup = 0,
    ImageRoot = 1,
    ImageOffline = 2,
    ImageAlarm = 3,
    ImageNormal = 4,
    ImageParent = 13,
    ImageDescribe = 32,
};
[[nodiscard]] inline bool IsDeviceImage(int image) { return image >= ImageOffline && image <= ImageNormal; }

// Tree sort keys, also the caption rule.
enum SortKeyValue : int { SortByName = 0, SortBySN = 1, SortByIP = 2 };

QString Last4(const QString &sn);
QString PadIPForSort(const QString &address);
// The display name discovery composes; `previous` is kept where the rule
// leaves the name unchanged (an "HDEnc4" of unknown variant).
QString DeviceDisplayName(const QString &typeKey, quint32 capability, const QString &sn,
                          const QString &previous = QString());
QString NodeCaption(const TDevicenode &record, int sortKey);

// "Vek": the chassis alarm word is derived from its slot alarm words.
quint64 VekAlarmWord(const std::array<quint32, 6> &cardVersion);
