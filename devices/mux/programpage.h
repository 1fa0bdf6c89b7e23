#pragma once

// The program page of the new multiplexer's output ports, without widgets:
// which node opens which page, the rules of the PID grid, and the OK checks
// of the three page modes (transport stream ID, EMM entry, output program)
// with the output PMT, SDT and CAT kept in step. An OK that is refused
// leaves the window's tables as they were before it.

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/gridcellframes.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxtables.h"
#include "psi/tableitems.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace mux {

enum class PageMode { None, TS, EMMPID, Program };

// What an open program page edits (set when it opens).
struct ProgramPageState {
    PageMode mode = PageMode::None;
    int slot = -1;
    int emmEntry = -1;
    int pmtIndex = -1;
    bool generic = false;
    psi::OldPIDArray oldPids;
};

// The page a node of the output tree opens: `level` is the node's depth (0
// the port), the kinds are bits 16-23 of the tags of the node and of its
// parent. `climb` receives how many levels up the edited node is.
PageMode PageModeFor(int level, uint32_t kind, uint32_t parentKind, PageMode previous, int *climb);

// The service type list: item index of a service_type (14 "Unknown type"
// for an unlisted value), and the service_type of an item (none for 14).
int ServiceTypeIndex(int serviceType);
// The 15 items of the list: the names of the 14 service types and "Unknown type".
QStringList ServiceTypeItems();
[[nodiscard]] std::optional<int> ServiceTypeOfIndex(int index);

// "ASI IN1" .. "ASI IN<n>".
QStringList InputPortItems(int inputCount);


// The slot's PIDs as they are when the page opens.
psi::OldPIDArray MakeOldPids(const OutputTSTable &out, int slot);

// ---- PID grid rules (rows as GridRows: row 0 titles, 4 columns) ----
// Whether a cell may be edited.
[[nodiscard]] bool ProgramCellEditable(const GridRows &rows, int col, int row, bool genericProgram);
// The key filter mode of a cell (FilterKeyPress modes; AnyKeyMode takes every key).
inline constexpr int AnyKeyMode = -1;
int ProgramCellKeyMode(int col, int row, const psi::OldPIDArray &oldPids);
// A change of column 1 of stream row `row`; the message to show, if any.
struct StreamTypeEdit {
    std::optional<QString> message;
    bool frame = false; // frame column 1 in red
};
StreamTypeEdit EditStreamTypeCell(GridRows &rows, int row);
// The pick list of a cell that reads "Disable" offers the other state.
void TogglePickList(QString &cell, QStringList &pickList);
// "Delete PID" on row `row`. `col2IsPickList` and `col2PickList` are column
// 2's button style and pick list, which a first deletion sets. True when the
// row counts as deleted.
[[nodiscard]] bool DeletePidRow(GridRows &rows, int row, bool &col2IsPickList, QStringList &col2PickList);

// ---- OK ----
struct ProgramPageValues {
    QString serviceName;
    QString providerName;
    int serviceTypeIndex = 0;
    bool genericProgram = false;
    bool pidRowsDeleted = false;
    // The names are checked trimmed; stored trimmed too, or as typed (the
    // new multiplexer's page, so that an OK without an edit keeps blanks the
    // device's names hold).
    bool storeTrimmedNames = true;
};
// The refusal of a program page's name (trimmed): `tooLong` past its 40
// bytes, the encoders' refusal for a character with no 8-bit code (the
// caption is the field's label, trimmed); empty when it may be stored.
QString PageNameRefusal(const QString &name, const QString &label, const QString &tooLong);

struct ProgramCheck {
    bool ok = false;
    std::optional<CellFrame> frame;
    bool restoreServiceName = false;
    bool restoreProviderName = false;
};
// The checks of the program page's OK, storing each accepted value into the
// slot as it goes (the caller keeps a copy to put back).
ProgramCheck CheckProgramPids(GridRows &rows, const ProgramPageValues &values, OutputTSTable &out, int slot,
                              std::vector<uint16_t> *portProgramNumbers = nullptr);

// The port-wide PID list of the used slots checked row by row; remapped
// output PIDs are aligned in `out`. On a conflict: false and the label.
struct ConflictCheck {
    bool ok = true;
    QString label;
};
// `otherPmtInput`: the input value of the other programs' PMT rows (the IP
// encoder gives them 8190); none takes each program's input PMT PID from
// its input-port table. Two rows that met in `stored` (the clashes of the
// table before the edit) are not this edit's conflict.
ConflictCheck CheckPIDConflicts(OutputTSTable &out, int editedSlot, std::span<const InputPortTable> inputs,
                                std::optional<uint16_t> otherPmtInput = std::nullopt, const PidClashes &stored = {});

// Removes the PIDs whose output PID has bit 14 set.
void RemoveDisabledPids(OutputTSTable &out, int slot);

struct ProgramEdit {
    bool ok = false;
    ProgramCheck check;
    QString conflictLabel; // frame the output cells of the rows with this label in purple
};
// OK in program mode for slot `slot` of output port `port`: the checks, the
// conflict list, the output PMT (entry `pmtIndex`) and SDT. Refused: the
// tables are left as they were.
ProgramEdit CommitProgramEdit(GridRows &rows, const ProgramPageValues &values, NewMuxTables &tables, int port,
                              int slot, int pmtIndex, const psi::OldPIDArray &oldPids,
                              std::optional<uint16_t> otherPmtInput = std::nullopt, const CaPidOwners &ca = {});

// The output and then the input value of OK in EMM mode, each 0-8191: the
// output value, or nothing after the message (a text that is not a number
// gives the number parser's conversion error, a number out of range the
// range message under the field's title).
[[nodiscard]] std::optional<uint16_t> ReadEmmValues(const QString &outputText, const QString &inputText);

// OK in EMM mode for EMM entry `entry` of port `port`; false after the message.
[[nodiscard]] bool CommitEmmEdit(const QString &outputText, const QString &inputText, NewMuxTables &tables, int port, int entry,
                                 const CaPidOwners &ca = {});

// OK in TS mode; false after the message (the edit then shows the stored TS ID).
[[nodiscard]] bool CommitTsIdEdit(const QString &text, NewMuxTables &tables, int port);

} // namespace mux
