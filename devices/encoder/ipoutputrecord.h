// The TS-over-IP output record of the four-channel HD encoder and of both
// encoder chassis (TIPOutputParam): source, protocol, the source interface
// and port from byte 1 at the same offsets in every layout, then the
// destination, FEC and IGMP fields where the layout puts them. With the
// read-back of an output's controls: both ports 0~65535, then the record,
// built on a copy.
#pragma once

#include "devices/common/framemodel.h"
#include "devices/common/netaddress.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace ipout {

struct TIPOutputParam {
    quint8 Source = 0;
    quint8 Protocol = 0;          // 0 UDP, 1 RTP, 2 with Pro-MPEG FEC
    quint32 SourceIP = 0;
    quint32 SourceNetMask = 0;
    quint32 SourceGateway = 0;
    quint16 SourcePort = 0;
    quint32 DestIP = 0;
    quint16 DestPort = 0;
    quint8 FECColumnOffset = 0;   // 4..16
    quint8 FECColumnNA = 0;
    quint8 IGMP = 0;              // 0 Disable, 1 Enable
    QByteArray raw;               // the record as stored
};

// Where a layout puts the fields after the source port.
struct RecordLayout {
    int size;
    int destIPAt, destPortAt, fecOffsetAt, fecNAAt, igmpAt;
};

// nullopt unless the record has the layout's size.
[[nodiscard]] std::optional<TIPOutputParam> Decode(const QByteArray &record, const RecordLayout &layout);
// The stored bytes (cut or zero-filled to the layout's size) with every field written over them.
QByteArray Encode(const TIPOutputParam &param, const RecordLayout &layout);

// The controls every output's page has besides its source.
enum class IPOutField { SourcePort, DestPort };
struct ControlsInput {
    int protocol = -1, fecOffset = -1, fecNA = -1, igmp = -1;
    IPv4Bytes sourceIP{}, sourceNetMask{}, sourceGateway{}, destIP{};
    QString sourcePort, destPort;
};

// The two port checks of output `number` in their order; their range
// messages start with "IP Output <number>", and `check` says what the
// format messages carry.
struct PortsCheck {
    bool ok = false;
    QString message;
    IPOutField failed = IPOutField::SourcePort;
    quint16 sourcePort = 0, destPort = 0;
};
using FieldCheck = FieldResult (*)(const QString &text, const IntegerField &field);
PortsCheck CheckPorts(const ControlsInput &in, int number, FieldCheck check);
// The checked ports and the four addresses stored into `param`.
void StoreAddresses(TIPOutputParam &param, const ControlsInput &in, const PortsCheck &ports);

}  // namespace ipout
