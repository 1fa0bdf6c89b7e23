#pragma once

// The old multiplexer's parameter block ("MuxParam", TMuxParam, 16 bytes),
// its lookup table ("MuxLut"), the program send of "Apply Program", the
// output overflow check of "Start Multiplexing", and the arguments of the
// operations "SetMuxParam", "SetMuxProg", "StartMux" and "ParseMux". The
// sends are prepared on copies; the window's data changes only when the
// whole preparation passed.

#include "core/operations/operationargs.h"
#include "core/windows/devicewindowroutines.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/oldmuxtables.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <vector>

namespace mux {

inline constexpr uint32_t MaxMuxBitrate = 200000;
inline constexpr int OverflowMargin = 500;

// What the "Configuration" sheet shows of the parameter block. A list index
// of -1 (a stored byte that no item names) selects nothing.
struct MuxParamControls {
    QString bitrate;
    int packetLength = 0;            // item index
    int outputMode = 0;              // item index
    std::array<bool, 4> enables{};   // PAT, PMT, NIT, SDT
    std::array<int, 4> intervals{};  // item indexes 0-4
};
uint32_t MuxParamBitrate(const QByteArray &param);
MuxParamControls MuxControlsOf(const QByteArray &param);
// Writes the sheet into the block (bytes 0-10); bytes 11-15 stay, and so
// does the byte of a list without a selection. A block shorter than 16
// bytes is first made 16 bytes long.
void WriteMuxParam(QByteArray &param, const MuxParamControls &controls);
// The bitrate check of "Apply Parameters": the message for a value above
// 200000 or not a number; nothing for an acceptable value.
[[nodiscard]] std::optional<QString> CheckApplyBitrate(const QString &text);

// Lookup grid rows of all entries (row 0 the titles, column 0 the number).
// "ASI n" names port index n - 1 + firstPort.
GridRows MuxLutGridRows(const std::vector<LutEntry> &entries, int firstPort = 0);
QStringList MuxLutPickList();
// Reads the lookup grid into `lut` (the entries' output-port bytes are
// kept). False after the grid's or "Lut" message; `lut` is then unchanged.
// An empty grid gives no entries and `hasLut` false.
[[nodiscard]] bool ReadMuxLutGrid(GridRows &rows, std::vector<LutEntry> &lut, bool &hasLut, int firstPort = 0);
// The lookup table `lut` as "Apply Parameters" would send it, against the
// output's programs and EMM entries: false after the refusal of a clash the
// device's tables did not hold.
// `param` is the parameter block going out with it (its NIT and SDT enables).
[[nodiscard]] bool CheckMuxLutOwners(const OldMuxTables &t, const std::vector<LutEntry> &lut, bool hasLut,
                                     const QByteArray &param, const std::vector<int> &gridRows = {});
// The same for the rows of the lookup grid that read (an edit, "Add"), with
// the boxes of `param`: only a clash on the output PID of grid row `row` (0:
// of any row that reads) refuses.
[[nodiscard]] bool CheckMuxLutGridOwners(const OldMuxTables &t, const GridRows &rows, const QByteArray &param,
                                         int row = 0, int firstPort = 0);


// What "Apply Program" sends.
struct MuxProgramSend {
    quint32 changeMask = 0;
    QByteArray pmt, cat, sdt, nit;
    QByteArray outputBlock;
    // The PMTs sent when the loaded ones were not in step with the table.
    std::optional<PortPmts> pmtInStep;
    // The sections built, with every table brought in step for them.
    PortPsiSections built;
};
// Builds the sections of the loaded output tables and the output block.
// Loaded tables not in step with the table are brought in step with it. Nothing when a
// table cannot be built or a length question was not answered Yes. The output table gets its Length words.
// The table's PIDs meet `owners` (MuxSheetOwners: the lookup rows and tables
// the device holds and those the sheet shows, as the program page judged
// them); without it, the rows and boxes the window holds.
// A clash on a PID the table claims nothing of is not the programs' to refuse.
[[nodiscard]] std::optional<MuxProgramSend> PrepareMuxProgramSend(OldMuxTables &t, const MuxDialogs &dialogs,
                                                                  const std::optional<CaPidOwners> &owners = std::nullopt);

// The summed program bitrates pass the output bitrate plus 500 kbps; an
// output without programs or EMM entries never does.
[[nodiscard]] bool MuxOutputWillOverflow(const OldMuxTables &t);

OperationArgs MakeSetMuxParamArgs(const OldMuxTables &t);
// `fromBackup` adds the input tables (mask bits 4-11) and the input block.
OperationArgs MakeSetMuxProgArgs(const OldMuxTables &t, const MuxProgramSend &send, bool fromBackup);
OperationArgs MakeStartMuxArgs();

// ---- parse ----

struct MuxParseSend {
    quint32 changeMask = 0;
    QByteArray parseList; // input ports, one byte each
    QByteArray cat, pmt, sdt;
    QByteArray outputBlock;
    // The output table and PSI as the parse leaves them (TakeMuxParse).
    MuxOutputTable output;
    OutputPortPsi outputPsi;
};
// Loads output tables by output flags (MuxLoad::OutCat, ...).
using MuxOutputLoader = std::function<bool(unsigned flags)>;
// Takes the programs and EMM entries of the listed inputs out of the output
// table and the output PSI and builds what "ParseMux" sends. Works on copies:
// nothing of `t` but its loaded tables changes; the window takes the parsed
// tables with TakeMuxParse when the send starts. The output table that goes
// out keeps one owner per PID (CheckOutputPids).
[[nodiscard]] std::optional<MuxParseSend> PrepareMuxParse(OldMuxTables &t, const QByteArray &parseList, const MuxOutputLoader &load,
                                            const MuxDialogs &dialogs);
void TakeMuxParse(OldMuxTables &t, MuxParseSend &send);
OperationArgs MakeParseMuxArgs(const MuxParseSend &send);

} // namespace mux
