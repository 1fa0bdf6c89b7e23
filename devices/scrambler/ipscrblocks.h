// The IP scrambler's two IP blocks: the 56-byte IP record (host address,
// receive and send streams) and the 24-byte host IP record, with their
// explicit little-endian codecs and the stores of the pages that show them.
// Bytes no field covers travel back as loaded.
#pragma once

#include "core/device/blocksizes.h"
#include "devices/common/netaddress.h"
#include "devices/scrambler/scrchannels.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace ipscr {

constexpr int IPParamSize = DeviceBlocks::IPScrIPParam;
constexpr int HostIPParamSize = DeviceBlocks::IPScrHostIPParam;

// Addresses hold the first dotted number in the lowest byte.
struct TIPScrIPParam {
    QByteArray raw = QByteArray(IPParamSize, '\0');  // the record as loaded
    quint32 HostIP = 0;
    quint32 HostNetMask = 0;
    quint32 HostGateway = 0;
    quint8 ReceiveProtocol = 0;  // 0 "UDP", 1 "RTP"
    quint32 ReceiveDestIP = 0;
    quint16 ReceiveDestPort = 0;
    quint8 SendEnable = 0;       // 0 "Disable", 1 "Enable"
    quint8 SendProtocol = 0;
    quint16 SendSourcePort = 0;
    quint32 SendDestIP = 0;
    quint16 SendDestPort = 0;
};

struct TIPScrHostIPParam {
    QByteArray raw = QByteArray(HostIPParamSize, '\0');
    quint32 HostIP = 0;
    quint32 HostNetMask = 0;
    quint32 HostGateway = 0;
};

// Nothing for a block shorter than the record.
[[nodiscard]] std::optional<TIPScrIPParam> DecodeIPScrIPParam(const QByteArray &bytes);
QByteArray EncodeIPScrIPParam(const TIPScrIPParam &param);
[[nodiscard]] std::optional<TIPScrHostIPParam> DecodeIPScrHostIPParam(const QByteArray &bytes);
QByteArray EncodeIPScrHostIPParam(const TIPScrHostIPParam &param);

// An IPv4 multicast group: first dotted number 224 to 239.
[[nodiscard]] bool IsMulticastGroup(const IPv4Bytes &address);

// The "IP Parameters" page as the operator left it. A combo position of -1
// (nothing selected) keeps the stored value.
struct IPPageInput {
    IPv4Bytes hostIP{}, hostNetMask{}, hostGateway{};
    int receiveProtocol = 0;
    IPv4Bytes receiveDestIP{};
    QString receiveDestPort;
    int sendEnable = 0;
    int sendProtocol = 0;
    QString sendSourcePort;
    IPv4Bytes sendDestIP{};
    QString sendDestPort;
};
enum class IPPageEdit { None, ReceiveDestPort, SendSourcePort, SendDestPort };
struct IPStoreResult {
    bool ok = true;                        // false: a port was refused and kept its stored value
    QString message;                       // the first refusal
    IPPageEdit restore = IPPageEdit::None; // the edit that gets its stored value back
    QList<scr::FieldRefusal<IPPageEdit>> refused;  // every refused port, in order
};
// Writes the page into the record. A port shown as loaded goes back as
// loaded; an edited one must fit its 16-bit field, or it keeps the stored
// value. A receive destination that is not a multicast group becomes the
// host IP just stored.
IPStoreResult StoreIPParams(const IPPageInput &in, TIPScrIPParam &param);

// The "Host IP Parameters" group: address, subnet mask, default gateway.
void StoreHostIPParams(const IPv4Bytes &hostIP, const IPv4Bytes &netMask, const IPv4Bytes &gateway,
                       TIPScrHostIPParam &param);

}  // namespace ipscr
