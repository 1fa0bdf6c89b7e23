#pragma once

// Program editing of the multiplexer-scrambler, without widgets: the PID
// bands of its input ports, adding input programs and EMM PIDs to the output
// table (with output PMT, SDT and CAT kept in step), removing them, the
// parse preparation, and what "Apply Program" and "Start Multiplexing" hand
// to their operations. Refused steps leave the tables as they were.

#include "core/operations/operationargs.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/newmuxparse.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/muxscrdata.h"
#include "psi/psimessages.h"

#include <QString>

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace muxscr {

// PCR and stream bands of input port p (the stream bands of a device
// without encoder boards step by 450 per port from port 1 on).
mux::PidBands PidBandsFor(int inputPort, bool encoderBoards);

// Adds the selected input nodes (first selected first) to the output.
// `load` reads the PSI tables an item needs before it is added. An EMM PID
// whose output EMM PID (8000 + 50 × port + n, sent with its low 13 bits)
// is reserved or taken by another output PID is left out and its output PID
// listed in `conflicts` (mux::IsOutputPidTaken).
mux::AssignReport AddSelected(MuxScrData &data, std::span<const mux::SelectedInputNode> selection,
                              bool encoderBoards, const mux::TableLoader &load,
                              std::vector<uint16_t> *conflicts = nullptr);
// The same against `owners`: the lookup rows and tables as the pages show
// them (ShownOwners), which the next send carries.
mux::AssignReport AddSelected(MuxScrData &data, std::span<const mux::SelectedInputNode> selection,
                              bool encoderBoards, const mux::TableLoader &load, const mux::CaPidOwners &owners,
                              std::vector<uint16_t> *conflicts = nullptr);

// A node of the output tree that Remove takes: its kind (0x12, 0x13) and data.
struct OutputNodeRef {
    uint32_t kind = 0;
    int data = -1;
};
// Removes the nodes in the given order (programs typed in with input port
// 255 stay). `load` reads the output CAT, PMT and SDT before a program.
mux::AssignReport RemoveNodes(MuxScrData &data, std::span<const OutputNodeRef> nodes, const mux::TableLoader &load);

// The parse port list of the selected input port nodes (first selected
// first): the ports from the last selected to the first; with encoder boards
// only ASI ports (8 and up).
QByteArray ParsePortList(std::span<const uint32_t> selectedStates, bool encoderBoards);
// "Parse Program" of the family over output port 0 (mux::PrepareParse): an
// output SDT whose length question was answered No goes with the section
// bytes held before, its change bit set. The loads go into `data`'s tables;
// the parse itself works on a copy, handed back in `parsed` for the window
// to take once the operation has started. False for an output table that
// did not decode: the device's programs were never read. A parse sends no
// parameters and no lookup table, so the table it leaves meets the owners
// the device goes on carrying (`held`: its channels, lookup rows and the
// tables its block sends), not the pages' unsent ones.
[[nodiscard]] bool PrepareFamilyParse(MuxScrData &data, const QByteArray &ports, const mux::ParseLoaders &loaders,
                                      const mux::CaPidOwners &held, mux::ParseData &parse,
                                      std::unique_ptr<mux::NewMuxTables> &parsed);
// "ParseMuxScr": the output program block, the change mask, the port list
// and the section bytes of output port 0.
OperationArgs MakeParseArgs(const mux::ParseData &parse);

// Questions and messages of the program send.
struct SendDialogs {
    std::function<void(const QString &title, const QString &text)> inform;
    std::function<bool(const QString &title, const QString &text)> confirm; // true for Yes
    QString deviceName;  // the title of the program send's error box
};
// The title of a length question for output port 1 (`suffix` " SDT" or " NIT").
QString OutputPortTitle(const QString &suffix);
// Tells the operator which table could not be built for a send; nothing to send.
std::nullopt_t RefuseSend(const SendDialogs &dialogs, const psi::TableRefusal &refusal);
// The sections of output port 1 built for a send, the mask of those built
// (mux::SendBit); a table not loaded stays empty.
struct OutputSections {
    quint32 mask = 0;
    QByteArray pmt, cat, sdt, nit;
};
// Runs on the port's tables before its PMT is built; the table it could not
// prepare, or nothing.
using PmtPreparation = std::function<std::optional<psi::TableRefusal>(mux::OutputPortPsi &ps)>;
// The loaded output tables built, PMT first (after `preparePmt`, when given).
// A loaded PMT not in step with `out` (a step the device took in part) is
// built from `out` first (mux::PmtsFromTable, through `inputPmts`). Nothing
// when such a PMT cannot be built (the operator is told the port), a table
// could not be built (the operator is told which) or a length question about
// SDT or NIT was answered No; `ps` is then as it was, else it holds the PMTs
// and their PIDs as built.
[[nodiscard]] std::optional<OutputSections> BuildOutputSections(mux::OutputPortPsi &ps, const mux::OutputTSTable &out,
                                                               const mux::InputPmtsOf &inputPmts,
                                                               const SendDialogs &dialogs,
                                                               const PmtPreparation &preparePmt = {});
// "Apply Program": the CA descriptors of the loaded output PMT and CAT put in
// place, the loaded output sections built (mask bits 1 CAT, 2 PMT, 4 SDT,
// 8 NIT), the output program block built, and the operation "SetMuxScrProg"
// prepared. Nothing when a PMT out of step with the programs cannot be
// built from them, a CA descriptor or a section could not be built (the operator is told which
// table and program) or a length question was answered No; the tables are
// then unchanged; nothing either when the device's output program block did
// not decode ("ErrorInSettingParam"). Without
// `caDescriptors` (a family member without a scrambler) the PMT and CAT are
// built as they stand. `carries`: the tables the output sends (none: those
// of the multiplexer-scrambler's parameter block `data.param`).
[[nodiscard]] std::optional<OperationArgs> PrepareProgramSend(MuxScrData &data, bool fromBackup, bool encoderBoards,
                                                const SendDialogs &dialogs, bool caDescriptors = true,
                                                const std::optional<mux::CarriedTables> &carries = std::nullopt);
// "Start Multiplexing"'s check: whether the summed program bitrates of the
// output pass its bitrate plus 500 kbps (an output without programs never does).
[[nodiscard]] bool OutputWillOverflow(const MuxScrData &data);

// Before a send that derives the output CAT: reads (`readCat`) the CAT of
// each input port with tables whose EMM entry the loaded output CAT lacks a
// descriptor for and the window has not read (as after a window opened
// afresh on a step the device took in part). False when a read failed.
[[nodiscard]] bool ReadEmmInputCats(const MuxScrData &data, bool encoderBoards,
                                    const std::function<bool(int inputPort)> &readCat);
OperationArgs MakeStartArgs();

} // namespace muxscr
