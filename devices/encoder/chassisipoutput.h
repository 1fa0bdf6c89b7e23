// The eleven TS-over-IP outputs of a chassis main block (TIPOutputParam:
// 40-byte records from offset 204 of the SD chassis's main block, 48-byte
// records from offset 240 of the HD chassis's), what each output's source
// list offers, and the read-back of an output's controls, built on a copy.
#pragma once

#include "devices/common/netaddress.h"
#include "devices/encoder/chassisblocks.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace chassis {

using TIPOutputParam = ipout::TIPOutputParam;

// Output n (1-11) of a main block; nullopt when the block is not the
// layout's main block or n is outside 1-11.
[[nodiscard]] std::optional<TIPOutputParam> IPOutputOf(const QByteArray &mainBlock, Kind kind, int n);
// The main block with output n written over its record.
QByteArray WithIPOutput(QByteArray mainBlock, Kind kind, int n, const TIPOutputParam &param);

// The slot (1-5) whose channel feeds output n (1-10); 0 for the multiplex output 11.
inline int SlotOfOutput(int n) { return n >= 1 && n <= 10 ? (n + 1) / 2 : 0; }
// "Not used", then "Mux" for output 11, or the output's own channel when
// its slot holds a card.
QStringList IPOutputSourceItems(int n, const SlotPresence &present);
// The item a stored source code shows: its name when the list offers it,
// otherwise "Not used".
QString IPOutputSourceText(quint8 source, int n, const SlotPresence &present);
// A FEC list position of a stored value: values outside 4..16 show no item
// (-1), so an unedited apply keeps them.
int FECShownIndex(quint8 value);

// The controls of one output group.
using ipout::IPOutField;
struct IPOutputInput : ipout::ControlsInput {
    QString sourceText;           // the "Output Source" item
};
struct IPOutputCheck {
    bool ok = false;
    QString message;              // empty when ok
    IPOutField restore = IPOutField::SourcePort;
    TIPOutputParam value;
};
// ReadIPOutput of output n (1-11): both ports 0~65535, then the record.
IPOutputCheck CheckIPOutput(const TIPOutputParam &stored, const IPOutputInput &in, int n);

}  // namespace chassis
