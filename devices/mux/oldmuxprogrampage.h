#pragma once

// The old multiplexer's program page as a model: what an opening edits (the
// output's TS ID, one EMM entry or one output program), the PID grid and its
// editing rules, and the checks of "OK" that write the values back and keep
// the output PMT, SDT and CAT in step. Messages go through the main window's
// message service; the window only moves texts between its controls and
// these functions.

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/gridcellframes.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/oldmuxtables.h"
#include "psi/tableitems.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace mux {

inline constexpr int MaxPidGridRows = 53;
// A key filter mode that lets every key through.
inline constexpr int OldMuxAnyKeyMode = 99;

using FramedCell = CellFrame;

// Page state of the last opening.
struct MuxProgramPage {
    QString mode;          // "TS", "EMMPID" or "Program"
    int slot = -1;         // the edited program
    int emmIndex = -1;     // the edited EMM entry
    int pmtIndex = -1;     // its PMT in the output PMT array
    bool generic = false;  // typed-in program or rows added
    bool rowsChanged = false;
    psi::OldPIDArray oldPids;
    std::vector<uint16_t> portProgramNumbers;
};

namespace OldMuxPageMode {
inline const QString TS = QStringLiteral("TS");
inline const QString EMM = QStringLiteral("EMMPID");
inline const QString Program = QStringLiteral("Program");
} // namespace OldMuxPageMode

// The page mode of an output tree node by its level and kinds (its own and
// its parent's); `keep` when the node names nothing new.
QString PageModeFor(int level, uint32_t kind, uint32_t parentKind, const QString &keep);

// Service type list: the item of a service_type (14 "Unknown type" for a
// value the list does not hold) and the service_type of an item.
int ServiceTypeItem(uint16_t serviceType);
uint16_t ServiceTypeOfItem(int item, const QString &hexText);
// The hexadecimal edit's text for an unlisted service type: at least two
// digits, the whole 16-bit value.
QString ServiceTypeHexText(uint16_t serviceType);

// A fresh opening of a program: the page state and the grid rows (row 0
// the titles).
void OpenProgram(MuxProgramPage &page, const MuxOutputTable &out, int slot);
GridRows MuxProgramGridRows(const OldMuxTables &t, int slot);

// Editing rules of the grid.
[[nodiscard]] bool PidCellEditable(const GridRows &rows, bool generic, int col, int row);
int PidCellKeyMode(const MuxProgramPage &page, int col, int row);
// Column 1 of a PID row was edited: fixes the cell and the label; the
// message to show, if any.
[[nodiscard]] std::optional<QString> StreamTypeEdited(GridRows &rows, int row, std::optional<FramedCell> &frame);
// "Delete PID" on a row (4 or below): column 1 reads "Disable". True when the
// row is marked deleted, also when it already read "Disable".
[[nodiscard]] bool DeletePidRow(GridRows &rows, int row);
// Whether "Delete PID" on the row hands its input value to the input
// column's pick list: not for an EMM row (type cell empty) or an ECM row
// (type cell " "), which only read "Disable" afterwards.
[[nodiscard]] bool DeletePidOffersInputValue(const GridRows &rows, int row);
// A cell's pick list drops down: a "Disable" cell takes the list's text
// back and the list offers "Disable"; any other cell reads "Disable" and the
// list offers its value.
void PickListDropped(GridRows &rows, int row, int col, QStringList &pickList);
// "Add": appends a row and its OldPIDArray element; false (with the limit
// message) at 53 rows.
[[nodiscard]] bool AddPidRow(GridRows &rows, MuxProgramPage &page);
// The added last row filled from a chosen input stream, or as a typed-in row.
void FillAddedRow(GridRows &rows, MuxProgramPage &page, const psi::TPMTStream *stream);

// What the program panel holds at OK.
struct ProgramPanel {
    QString serviceName;
    QString provider;
    int serviceTypeItem = 0;
    QString serviceTypeHex;
};
// Which edits a refused OK puts back.
struct PageRefusal {
    std::optional<FramedCell> frame;
    bool restoreServiceName = false;
    bool restoreProvider = false;
    QString conflictLabel; // CheckPIDConflicts: the rows to frame purple
    bool tableRefused = false; // the output PMT could not be derived (after the message)
};

// The program checks of OK; stores every accepted value into the slot.
[[nodiscard]] bool CheckProgramPids(MuxOutputTable &out, MuxProgramPage &page, const ProgramPanel &panel, GridRows &rows,
                      PageRefusal &refusal);
// Output-wide PID conflicts; false with the conflicting label. Two rows that
// met in `stored` (the clashes of the table before the edit) pass.
[[nodiscard]] bool CheckPIDConflicts(OldMuxTables &t, const MuxProgramPage &page, QString &label,
                                     const PidClashes &stored = {});
// The whole OK of mode "Program": the slot is put back when a check fails.
// `owners`: the lookup rows and tables the next sends carry (MuxSheetOwners);
// none given, those the window holds.
[[nodiscard]] bool ApplyProgramPage(OldMuxTables &t, MuxProgramPage &page, const ProgramPanel &panel, GridRows &rows,
                      PageRefusal &refusal);
[[nodiscard]] bool ApplyProgramPage(OldMuxTables &t, MuxProgramPage &page, const ProgramPanel &panel, GridRows &rows,
                                    PageRefusal &refusal, const CaPidOwners &owners);
// OK of mode "EMMPID".
[[nodiscard]] bool ApplyEmmPage(OldMuxTables &t, const MuxProgramPage &page, const QString &inputText, const QString &outputText);
[[nodiscard]] bool ApplyEmmPage(OldMuxTables &t, const MuxProgramPage &page, const QString &inputText,
                                const QString &outputText, const CaPidOwners &owners);
// OK of mode "TS"; false after its message (the edit shows the TS ID again).
[[nodiscard]] bool ApplyTsPage(OldMuxTables &t, const QString &text);

// Leaving the edits: the message for a refused text, or nothing.
[[nodiscard]] std::optional<QString> CheckTsIdText(const QString &text);
[[nodiscard]] std::optional<QString> CheckEmmText(const QString &fieldLabel, const QString &text);

} // namespace mux
