#pragma once

// The PSI sections of one output port as both multiplexers' Apply sends
// them: the port's loaded PMT, CAT, SDT and NIT built into sections, the
// length questions of SDT and NIT, and the dialogs that ask them.

#include "devices/mux/newmuxtables.h"
#include "psi/psimessages.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

namespace mux {

inline constexpr int MuxSdtLimit = 65536;
inline constexpr int MuxNitLimit = 2048;

// Questions and messages of the sends (the window shows them).
struct MuxDialogs {
    std::function<void(const QString &title, const QString &text, int dialogType)> inform; // OK box
    std::function<bool(const QString &title, const QString &text)> confirm; // true for Yes
    QString deviceName; // the title of a refusal of the device's own tables
};

// Tells why nothing built from an output table whose block did not read
// is sent over the device's.
void InformUnreadOutput(const MuxDialogs &dialogs, const QString &blockName, int port);

// Bits of a port's change mask: its CAT, PMT, SDT and NIT sections built.
namespace SendBit {
inline constexpr quint32 CAT = 1u << 0;
inline constexpr quint32 PMT = 1u << 1;
inline constexpr quint32 SDT = 1u << 2;
inline constexpr quint32 NIT = 1u << 3;
} // namespace SendBit

// Forgets the tables of `sendBits` (the window no longer knows what the
// device holds in them): emptied and marked not loaded, for the next use to
// read them from the device.
void ForgetOutputTables(OutputPortPsi &ps, quint32 sendBits);

// The sections of one port and the SendBit of each one built.
struct PortPsiSections {
    quint32 changeMask = 0;
    QByteArray cat, pmt, sdt, nit;
};

// Builds the loaded tables of an output port, PMT first. Nothing when the
// PMTs do not match the port's `programCount` ("PMTNOMatchWithProg"), a
// table cannot be built (the operator is told which) or a length question
// about SDT or NIT (titled `portName` and the table) is not answered Yes.
[[nodiscard]] std::optional<PortPsiSections> BuildPortPsiSections(const OutputPortPsi &psi, int programCount,
                                                                  const QString &portName, const MuxDialogs &dialogs);

// "ExceedLengthLimit <limit>" and the data-loss question below it.
QString LengthLimitQuestion(int limit);
// Tells the operator which table could not be built.
void InformRefusal(const MuxDialogs &dialogs, const psi::TableRefusal &refusal);

} // namespace mux
