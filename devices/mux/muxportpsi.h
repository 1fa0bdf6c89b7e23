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
#include <vector>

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

// The PMTs of a port and their PMT PIDs, one of each per program.
struct PortPmts {
    psi::PMTArray pmt;
    psi::PMTInfoArray pids;
};

// The loaded PMTs of an input port; null when none are loaded.
using InputPmtsOf = std::function<const psi::PMTArray *(int inputPort)>;

// The loaded input PMTs of an array of input port PSI (the array outlives the result).
template <typename InputPsiArray>
InputPmtsOf LoadedInputPmts(const InputPsiArray &inputs)
{
    return [&inputs](int port) -> const psi::PMTArray * {
        return port >= 0 && std::size_t(port) < inputs.size() && inputs[std::size_t(port)].pmtLoaded
            ? &inputs[std::size_t(port)].pmt
            : nullptr;
    };
}

// The loaded first CAT section of an input port of an array of input port
// PSI; null when none is loaded (the array outlives the result).
template <typename InputPsiArray>
psi::InputCatLookup LoadedInputCats(const InputPsiArray &inputs)
{
    return [&inputs](uint8_t port) -> const psi::TCATSection * {
        return port < inputs.size() && inputs[port].catLoaded && !inputs[port].cat.empty() ? &inputs[port].cat.front()
                                                                                         : nullptr;
    };
}

// True when every derived table of the port loaded in `ps` is in step with
// `table`: PMT (PmtsInStep), actual SDT and CAT (psi::OutputSDTInStep,
// psi::OutputCATInStep). A table not loaded is not judged.
[[nodiscard]] bool DerivedTablesInStep(const OutputTableImage &table, const OutputPortPsi &ps);
// A parse's removals keep tables that were in step with the table in step;
// the SDT or CAT a step cut short had left out of step (`sdtWasInStep`,
// `catWasInStep` before the removals) is brought in step with `table`
// afterwards (an SDT whose derived services do not fit stays as it is).
// False when the CAT has no room.
[[nodiscard]] bool BringInStepAfterCut(const OutputTableImage &table, OutputPortPsi &ps, bool sdtWasInStep,
                                       bool catWasInStep, const psi::InputCatLookup &inputCats);
// The input ports the programs and EMM entries of `table` come from.
std::vector<int> FeedingInputs(const OutputTableImage &table);

// True when `pmts` holds one PMT per program of `table` (its program count)
// and one of each used slot's output program number.
[[nodiscard]] bool PmtsInStep(const OutputTableImage &table, const psi::PMTArray &pmts);
// One PMT per used slot of `table`, in slot order: the first PMT of `held`
// with the slot's output program number not yet given to another slot, else
// one derived from the slot (through its input's PMT when `inputPmts` has
// one loaded). A step the device took in part leaves a program block and a
// PMT of different steps; these bring the PMT back in step with the block.
// Nothing when a derived PMT could not be built.
[[nodiscard]] std::optional<PortPmts> PmtsFromTable(OutputTableImage table, const psi::PMTArray &held,
                                                    const InputPmtsOf &inputPmts);

// One Set of a program parse: a port's program block (bit 0) or one of its
// tables (SendBit).
struct ParseSet {
    int port = 0;
    quint32 bit = 0;
};
// The Sets of a program parse in the order it sends them: every port's
// block, then per port its CAT, PMT and SDT where `changeMask` has their
// bit (bit 4p + 0, 1, 2 for port p).
std::vector<ParseSet> ParseSetOrder(int ports, quint32 changeMask);
// The table a parse cut short after `taken` Sets failed on: of the tables it
// put back, the only one the device may hold otherwise (its answer may have
// been lost). Nothing when the failing Set carried a block or none failed.
std::optional<ParseSet> FailedParseTable(const std::vector<ParseSet> &order, qsizetype taken);

// The sections of one port and the SendBit of each one built.
struct PortPsiSections {
    quint32 changeMask = 0;
    QByteArray cat, pmt, sdt, nit;
    // The PMTs sent when the loaded ones were not in step with the table.
    std::optional<PortPmts> pmtInStep;
    // The same for the SDT and the CAT.
    std::optional<psi::SDTArray> sdtInStep;
    std::optional<psi::CATArray> catInStep;
};

// Builds the loaded tables of an output port, PMT first. A loaded PMT, SDT
// or CAT not in step with `table` (a step cut short left a block and a table
// of different steps) is brought in step with it first (PmtsFromTable,
// psi::BringOutputSDTInStep, psi::BringOutputCATInStep through `inputCats`):
// every Apply sends the tables its blocks give. Nothing when a
// table cannot be built (the operator is told which, a PMT with the port
// `portName`) or a length question about SDT or NIT (titled `portName` and
// the table) is not answered Yes.
[[nodiscard]] std::optional<PortPsiSections> BuildPortPsiSections(const OutputPortPsi &psi, const OutputTableImage &table,
                                                                  const InputPmtsOf &inputPmts, const QString &portName,
                                                                  const MuxDialogs &dialogs,
                                                                  const psi::InputCatLookup &inputCats = {});

// Puts the table of `bit` (SendBit::CAT, PMT, else SDT) back as `was` holds it.
void PutTableBack(OutputPortPsi &psi, const OutputPortPsi &was, quint32 bit);
// The window takes the table of `bit` (SendBit) the device took: its sent
// `section` bytes and, where the port's tables were brought in step for the
// send, the records they were built from.
void TakeSentTable(OutputPortPsi &psi, quint32 bit, const QByteArray &section, const PortPsiSections &built);

// "ExceedLengthLimit <limit>" and the data-loss question below it.
QString LengthLimitQuestion(int limit);
// Tells the operator which table could not be built.
void InformRefusal(const MuxDialogs &dialogs, const psi::TableRefusal &refusal);

} // namespace mux
