#pragma once

// The new multiplexer's parameter block ("NewMuxParam": one 68-byte
// TNewMuxPortParam per output port), its lookup table ("NewMuxLut": 6-byte
// TPidTableEntry records) and the apply that turns the window's sheets and
// tables into the "SetNewMux" operation. Everything is checked on copies;
// the caller's data changes only when the whole apply passed.

#include "core/device/blocksizes.h"
#include "core/operations/operationargs.h"
#include "core/windows/devicewindowroutines.h"
#include "devices/mux/muxportpsi.h"
#include "devices/mux/newmuxtables.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace mux {

inline constexpr int PortParamSize = DeviceBlocks::NewMuxPortParam;
// The largest PID a lookup cell takes.
inline constexpr int MaxLutPid = 8191;
inline constexpr int LutEntrySize = DeviceBlocks::MuxLutEntry;
// The entries the lookup table holds.
inline constexpr int MaxLutRows = DeviceBlocks::MuxLutTable / LutEntrySize;

// The numbers of a lookup grid row at an Apply: the port number after
// "ASI " and both PIDs. Nothing when a cell is not a number or past
// what the entry holds; a PID above 8191 the device gave goes back as it
// came (typed ones are put to "0" when the cell is left).
struct LutRowNumbers {
    int port = 0;
    uint16_t inputPid = 0;
    uint16_t outputPid = 0;
    int gridRow = 0; // the grid row it was read from (ReadableLutRows)
};
[[nodiscard]] std::optional<LutRowNumbers> ReadLutRowNumbers(const QString &port, const QString &inputPid,
                                                             const QString &outputPid);

// The rows of a lookup grid whose cells all read (ReadLutRowNumbers), in
// grid order: what an edit or "Add" checks before the Apply reads the grid.
[[nodiscard]] std::vector<LutRowNumbers> ReadableLutRows(const GridRows &rows);
// The output PIDs (13 bits) of the rows that read: grid row `row` alone,
// or every such row for 0. What a grid's own check judges (ClashesBesidePids).
[[nodiscard]] std::vector<uint16_t> LutRowPids(const GridRows &rows, int row = 0);

struct PortParam {
    uint32_t bitrate = 0;     // kbps
    uint8_t packetLength = 0; // 0: 188 bytes, 1: 204
    uint8_t enables = 0;      // bit 0 PAT, 1 PMT, 2 NIT, 3 SDT
    std::array<uint8_t, 4> intervals{}; // PAT, PMT, NIT, SDT: 1-5 = 100-500 ms
    friend bool operator==(const PortParam &, const PortParam &) = default;
};
// Port `port` of the block; nothing when the block does not hold it.
[[nodiscard]] std::optional<PortParam> ReadPortParam(const QByteArray &block, int port);
// Writes the fields the window owns; the other bytes stay. False outside the block.
[[nodiscard]] bool WritePortParam(QByteArray &block, int port, const PortParam &param);

struct LutEntry {
    uint8_t inputPort = 0; // 0-based
    uint8_t outputPort = 0;
    uint16_t inputPid = 0;
    uint16_t outputPid = 0;
    friend bool operator==(const LutEntry &, const LutEntry &) = default;
};
// The same rows in the same order, the output-port byte left aside (the old
// multiplexer's grid neither shows nor changes it).
[[nodiscard]] bool SameLutRows(const std::vector<LutEntry> &a, const std::vector<LutEntry> &b);
std::vector<LutEntry> DecodeLut(const QByteArray &bytes);
QByteArray EncodeLut(const std::vector<LutEntry> &entries);

// Lookup grid rows (row 0 the titles, column 0 the number; one empty row
// "1" without entries) of the entries of one output port, or of all without
// a port. "ASI n" names input port n - 1 + firstPort.
GridRows LutGridRows(const std::vector<LutEntry> &entries, std::optional<int> outputPort, int firstPort = 0);
// "ASI 1" .. "ASI count", the lookup grid's "InputPort" choices.
QStringList AsiPortNames(int count);
// The "InputPort" pick list: "ASI 1" .. "ASI 10" or "ASI 16"; empty for other input counts.
QStringList LutPortPickList(int inputCount);
// The lookup cell check made when another cell is selected: cells of the
// PID columns above 8191 or not a number become "0"; one message per
// refused cell, row by row, in the order they are to be shown.
// A value above 8191 that an entry of `stored` holds in that column is the
// device's: it stays, for the owner check to name (it goes out masked).
[[nodiscard]] QStringList CheckLutCellMessages(GridRows &rows, const std::vector<LutEntry> &stored = {});
// The owners the lookup block gives each output port and the tables the
// parameter block has each port send (CaPidOwners::atPort).
[[nodiscard]] CaPidOwners NewMuxOwners(const QByteArray &lutBlock, const QByteArray &param);
// `ca` with the tables each port of parameter block `param` sends.
[[nodiscard]] CaPidOwners WithCarriedTables(CaPidOwners ca, const QByteArray &param);
// `ca` with the tables the sheets' block `sheetParam` and the device's block
// `heldParam` send: "Apply " sends the lookup table before the parameters,
// so its rows meet a table the device sends until the block that turns it
// off is taken (WithHeldTables).
[[nodiscard]] CaPidOwners WithLutRowTables(CaPidOwners ca, const QByteArray &sheetParam, const QByteArray &heldParam);
// The lookup grid of output port `port` (`rows`) with the entries of the
// other ports in `storedLut`, against the port's programs and EMM entries
// and the tables `sheetParam` and `heldParam` send (WithLutRowTables):
// false after the refusal of a clash the device's tables did not hold on the
// output PID of grid row `row` (0: of any row that reads).
[[nodiscard]] bool CheckPortLutOwners(const NewMuxTables &tables, int port, const GridRows &rows,
                                      const QByteArray &storedLut, const QByteArray &sheetParam,
                                      const QByteArray &heldParam, int row = 0);
// "Delete" on a lookup grid with `current` the current data row.
void DeleteLutRow(GridRows &rows, int current);

// What the "Parameters Setting" sheet of a port shows. A list index of -1
// (a stored byte that no item names) selects nothing and keeps the byte.
struct PortControls {
    QString bitrate;
    int packetLength = 0;
    std::array<bool, 4> enables{};
    std::array<int, 4> intervals{}; // list item indexes 0-4
};
PortControls ControlsOf(const PortParam &param);
// `param` with the "PAT:" .. "SDT:" switches of ports 0 .. controls.size() - 1
// as their sheets show them; a port the block does not hold is left out.
[[nodiscard]] QByteArray WithSheetEnables(QByteArray param, std::span<const PortControls> controls);
// The owners each output port's next send carries, as the sheets show them,
// beside the lookup rows the device holds: the rows that read of the lookup
// grid of each port shown (`grids[p]`, numbered as the grid numbers them),
// the entries of `storedLut` no grid row carries on their PID (a row deleted
// in a grid owns its PID until the lookup table goes out, WithHeldLookup),
// and the tables `sheetParam` and `heldParam` (the device's) have each port
// send (WithHeldTables).
[[nodiscard]] CaPidOwners SheetOwners(std::span<const GridRows> grids, const QByteArray &storedLut,
                                      const QByteArray &sheetParam, const QByteArray &heldParam);

// Messages and questions of an apply (the window shows them).
using ApplyDialogs = MuxDialogs;

// Leaving a bitrate field: the message for a value above 200000 or not a
// number; nothing for an acceptable value.
[[nodiscard]] std::optional<QString> CheckBitrateOnLeave(const QString &text);

struct NewMuxApplyData {
    // Per output port; an empty block: the port is not sent.
    QList<QByteArray> outputBlocks, outputCat, outputPmt, outputSdt, outputNit;
    QList<QByteArray> inputCat, inputPmt, inputPat;                             // per input port
    quint32 changeMask = 0;
    QByteArray param;
    QByteArray lut;
    std::optional<QByteArray> inputBlock; // opened from a backup file only
};

struct ApplyRequest {
    int outputCount = 2;
    int inputCount = 0;
    QByteArray param;                       // the stored block
    std::array<PortControls, 4> controls;   // ports 0 .. outputCount - 1
    std::array<GridRows, 4> lutGrids;
    QByteArray storedLut;                   // the lookup block as the window holds it
    bool fromBackup = false;
    QByteArray inputBlock;
};
struct ApplyResult {
    bool ok = false;
    bool lutRefused = false; // a lookup grid stopped the apply
    NewMuxApplyData data;
    // The bitrate texts the fields show afterwards (a refused value is put back).
    std::array<QString, 4> bitrateTexts;
    std::array<GridRows, 4> lutGrids; // trimmed
    // The output tables with the Length words of the built blocks: the
    // window takes a port's table once the device took its block.
    std::array<OutputTSTable, NewMuxOutputPorts> outputs;
    // The PMTs sent for a port whose loaded PMTs were not in step with its
    // table: the window takes them with the PMT sections.
    std::array<std::optional<PortPmts>, NewMuxOutputPorts> pmtsInStep;
    // Each port's sections, with the tables brought in step for them.
    std::array<PortPsiSections, NewMuxOutputPorts> built;
};
// Reads the sheets, checks the lookup grids, builds the PSI sections of the
// loaded tables and the output blocks.
[[nodiscard]] ApplyResult PrepareApply(const ApplyRequest &request, const NewMuxTables &tables,
                                       const ApplyDialogs &dialogs);

// The "SetNewMux" arguments of a prepared apply.
OperationArgs MakeSetNewMuxArgs(const NewMuxApplyData &data);

} // namespace mux
