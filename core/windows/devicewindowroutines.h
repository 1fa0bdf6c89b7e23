// Routines the device windows share while the operator edits programs, PIDs
// and grid tables: grid validation and row limits, the old multiplexer's
// default output PIDs, free program slots, the program grid, the scramblers'
// ECM PID conflicts and remapped output PIDs. Model functions work on cell
// lists and record views; the grid overloads copy a TImpStringgrid in and out.
#pragma once

#include "core/device/devicenode.h"
#include "core/windows/windowtexts.h"
#include "psi/recordviews.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <functional>
#include <vector>

class TImpStringgrid;

// Frames drawn around a refused cell.
inline const QColor EmptyCellFrame(128, 0, 128);
inline const QColor RepeatCellFrame(166, 202, 240);

struct GridIssue {
    int row = 0;
    int col = 0;
    QColor frame;
};

// A grid's cells by row, then column; row 0 the header, column 0 the row
// number. They carry the cell their last check refused, so that writing
// them back to the grid frames that cell wherever the check ran.
struct GridRows : QList<QStringList> {
    using QList<QStringList>::QList;
    GridRows() = default;
    GridRows(const QList<QStringList> &rows) : QList<QStringList>(rows) {}  // NOLINT: implicit by design
    GridRows(QList<QStringList> &&rows) : QList<QStringList>(std::move(rows)) {}  // NOLINT
    std::optional<GridIssue> refused;
};
struct GridCheck {
    int result = -1;  // -1 refused, 0 valid, 1 one empty row
    std::optional<GridIssue> issue;
};

// Validates the data rows (trimming every visited cell in place). Flags are
// per column (missing entries are false). With a group mask, a unique
// column's cell equal to the same column of an earlier row marks that column
// as repeated, and the marks are kept from row to row: a row is refused once
// every masked column has been marked, by it or by any row before it.
GridCheck ValidateGridCells(const QString &title, GridRows &rows, const QList<bool> &notEmpty,
                            const QList<bool> &unique, quint32 groupMask);
// Validates and, when it may, adds an empty row and renumbers column 0.
// `currentRow` receives the row to make current (-1 for none); `refused`
// the cell the validation refused (nothing otherwise).
[[nodiscard]] bool CheckGridItemLimit(const QString &gridName, GridRows &rows, int maximum, const QList<bool> &notEmpty,
                        const QList<bool> &unique, quint32 groupMask, int *currentRow = nullptr,
                        std::optional<GridIssue> *refused = nullptr);

GridRows GridCells(const TImpStringgrid &grid);
void SetGridCells(TImpStringgrid &grid, const GridRows &rows);
// CheckGridItemLimit on a grid's own cells, titled `name`. Writing checked
// rows back to a grid (SetGridCells) frames the cell their check refused.
[[nodiscard]] bool CheckGridItemLimit(const QString &name, TImpStringgrid &grid, int maximum, const QList<bool> &notEmpty,
                                      const QList<bool> &unique, quint32 groupMask);

// The old multiplexer's output table (TMuxOutputTSTable bytes): EMM entry i
// gets 4500 + i; used slot i PMT 256 + i, PCR 512 + 50 i, stream j
// 512 + 50 i + 1 + j (the PCR follows the stream that carries it). The flag
// bits above a stream's PID are kept, so a disabled stream stays disabled.
void AssignMuxDefaultPIDs(QByteArray &table);
int FindFreeMuxSlot(const QByteArray &table);
int FindFreeOutputSlot(const QByteArray &table);

// The program grid: columns label, stream type, input, output.
struct ProgramGrid {
    GridRows rows;                     // rows 1.. (row 0, the header, is left alone)
    std::optional<quint16> pickPid;    // a disabled stream's input PID for column 2's pick list
};
using OutputProgramView = psi::BasicOutputProgram<const uint8_t>;
ProgramGrid BuildProgramGrid(const OutputProgramView &program, quint16 inputPmtPid, bool newerDevice);
void FillProgramGrid(TImpStringgrid &grid, const OutputProgramView &program, quint16 inputPmtPid);

// The output overflow question is not asked: both let the caller go on.
[[nodiscard]] bool CheckOutputOverflow();
[[nodiscard]] bool CheckMuxScrOutputOverflow();

// Scrambler kind 10 only; any other kind may use any PID.
[[nodiscard]] bool CheckECMPIDConflict(quint16 ecmPid, const psi::SCRProgArray &programs, int scramblerKind,
                         const TDevicenode &device, int currentProgram, int currentChannel, int currentEcm,
                         int currentStream);

// One row of a window's PID table.
struct PIDInfoRow {
    quint16 inputPid = 0;
    quint16 outputPid = 0;
    int group = 0;
    QString label;  // "PMT PID", "PCR PID" or a stream label
    QString name;
    int slot = 0;
    int stream = 0;
};
// Whether two rows meeting on one output PID met there in the table as the
// device holds it: such a meeting is the device's, not the edit's.
using StoredMeeting = std::function<bool(const PIDInfoRow &current, const PIDInfoRow &earlier)>;
// Checks row `current` against the rows before it; true when an error was
// reported. An output PMT PID that any other row shares is a conflict,
// unless `stored` says the two met there already.
// Remapped PIDs are propagated through `rows` and the output
// table (TMuxOutputTSTable layout).
[[nodiscard]] bool ValidatePIDRemap(std::vector<PIDInfoRow> &rows, int current, QString &fieldName, int fieldNameLength,
                      bool takeCurrent, QByteArray &outputTable, const StoredMeeting &stored = {});
