/*
 * Backs the editing of grids, programs and PIDs in the device windows. Grid checks run on a
 * GridRows copy: cells are read out, trimmed and validated, then written back together with the
 * refused cell, which is how the frame reaches the screen. The output table routines change the
 * caller's QByteArray in place through psi writers and read it through views that return
 * optionals, so a field that cannot be read falls back to a default. The PID checks compare the 13
 * bits under PidMask and report a conflict in a message box before returning. Their return values
 * differ in sense: CheckECMPIDConflict gives true when the PID may be used, ValidatePIDRemap gives
 * true when an error was shown.
 */
#include "core/windows/devicewindowroutines.h"

#include "core/messages/mainmessages.h"
#include "core/operations/initialloads.h"
#include "core/windows/formutils.h"
#include "widgets/impstringgrid.h"

#include <algorithm>
#include <vector>

namespace {

using namespace RoutineTexts;

bool Flag(const QList<bool> &flags, int c) { return c >= 0 && c < flags.size() && flags[c]; }

// Reads outside the grid give an empty string, so rows of different lengths can be compared
// without bounds checks.
QString Cell(const GridRows &rows, int r, int c) { return rows.value(r).value(c); }

// Row r must exist already; a row that is too short is padded with empty cells up to column c.
void SetCell(GridRows &rows, int r, int c, const QString &text)
{
    QStringList &row = rows[r];
    while (row.size() <= c)
        row.append(QString());
    row[c] = text;
}

int ColumnCount(const GridRows &rows)
{
    qsizetype n = 0;
    for (const QStringList &row : rows)
        n = std::max(n, row.size());
    return int(n);
}

// Row 0 is the header, so r already counts data rows from 1, while c counts from 0 and needs the +
// 1: r = 2, c = 0 reads as row 2, column 1.
QString CellPlace(int r, int c)
{
    return No + QString::number(r) + QLatin1Char(' ') + Row + QLatin1Char(',') + NoShort + QLatin1Char(' ')
           + QString::number(c + 1) + QLatin1Char(' ') + Col + QLatin1Char(' ');
}

// Shows the message and builds the matching result in one step, so a check can return it directly.
GridCheck Refuse(const QString &title, const QString &text, int r, int c, const QColor &frame)
{
    ShowMainMessage(title, text, 0, 2, 0);
    return {-1, GridIssue{r, c, frame}};
}

// Whether every masked column has repeated an earlier row by now. A masked
// column that is not checked for repeats never counts as repeated.
bool MaskedColumnsRepeated(const std::vector<bool> &repeated, int columns, quint32 mask)
{
    // Stays false when the mask selects none of the existing columns; such a mask then refuses
    // nothing. The limit of 32 keeps the shift within the width of the mask.
    bool anyColumn = false;
    for (int c = 0; c < columns && c < 32; ++c)
        if ((mask >> c) & 1u) {
            if (!repeated[std::size_t(c)])
                return false;
            anyColumn = true;
        }
    return anyColumn;
}

// Pads to at least `digits` but never cuts: Hex(2, 2) gives "02", Hex(256, 2) gives "100".
QString Hex(int value, int digits) { return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0')); }

constexpr quint16 PidMask = 0x1FFF;
// The same number as PidMask, all 13 bits set; it stands in below for a PID that could not be
// read.
constexpr quint16 NoPid = 8191;

// Stream entries that fit in the slot, at most what the slot announces.
std::size_t StreamCount(const OutputProgramView &program)
{
    // The size is tested before the subtraction because both operands are unsigned and a short
    // slot would wrap to a huge count. The division then drops a partly present last entry.
    const psi::OutputTableLayout *layout = program.layout();
    if (!layout || program.size() < layout->pidEntriesAt)
        return 0;
    const std::size_t fits = (program.size() - layout->pidEntriesAt) / layout->pidEntrySize;
    return std::min<std::size_t>(program.pidCount().value_or(0), fits);
}

}  // namespace

// ---- grids -------------------------------------------------------------------------

static GridCheck CheckGridRows(const QString &title, GridRows &rows, const QList<bool> &notEmpty,
                               const QList<bool> &unique, quint32 groupMask);

GridCheck ValidateGridCells(const QString &title, GridRows &rows, const QList<bool> &notEmpty,
                            const QList<bool> &unique, quint32 groupMask)
{
    GridCheck check = CheckGridRows(title, rows, notEmpty, unique, groupMask);
    // Stored on success too, where it is empty, so a frame request left by an earlier check does
    // not survive a passing one.
    rows.refused = check.issue;
    return check;
}

static GridCheck CheckGridRows(const QString &title, GridRows &rows, const QList<bool> &notEmpty,
                               const QList<bool> &unique, quint32 groupMask)
{
    const int columns = ColumnCount(rows);
    const int dataRows = int(rows.size()) - 1;
    // A lone row that is blank apart from its number in column 0 is accepted before the notEmpty
    // flags are looked at; otherwise a grid with nothing entered yet would be refused.
    if (dataRows == 1) {
        bool empty = true;
        for (int c = 1; c < columns; ++c)
            empty = empty && Cell(rows, 1, c).trimmed().isEmpty();
        if (empty)
            return {1, std::nullopt};
    }
    // Under a group mask a column's repeat flag, once set by any row, stays set.
    std::vector<bool> repeated(std::size_t(std::max(columns, 0)), false);
    for (int r = 1; r <= dataRows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const QString cell = Cell(rows, r, c).trimmed();
            // Writing back also pads short rows to the full width. A refusal ends the walk, so the
            // cells after the refused one keep their spaces.
            SetCell(rows, r, c, cell);
            if (Flag(notEmpty, c) && cell.isEmpty())
                return Refuse(title, CellPlace(r, c) + (dataRows == 1 ? CannotBeEmptyOne : CannotBeEmpty), r, c,
                              EmptyCellFrame);
            // Row 1 has no earlier row to repeat. Empty cells compare equal like any others, so
            // two blanks in a unique column count as a repeat unless notEmpty has refused the
            // first of them.
            if (!Flag(unique, c) || r < 2)
                continue;
            for (int q = 1; q < r; ++q) {
                if (Cell(rows, q, c).trimmed() != cell)
                    continue;
                // Without a mask the first repeat refuses the cell. With one it only marks the
                // column: for mask 6 with columns 1 and 2 unique, the rows (A,1), (A,2), (B,2)
                // mark column 1 at row 2 and column 2 at row 3, so row 3 is refused.
                if (groupMask == 0)
                    return Refuse(title, CellPlace(r, c) + CanNotRepeat, r, c, RepeatCellFrame);
                repeated[std::size_t(c)] = true;
            }
        }
        // Tested after the row's last column, so that marks set anywhere in this row count. The
        // issue concerns the row as a whole and is placed on column 0.
        if (groupMask != 0 && MaskedColumnsRepeated(repeated, columns, groupMask))
            return Refuse(title, No + QString::number(r) + QLatin1Char(' ') + Row + CannotRepeatRow, r, 0,
                          RepeatCellFrame);
    }
    return {0, std::nullopt};
}

bool CheckGridItemLimit(const QString &gridName, GridRows &rows, int maximum, const QList<bool> &notEmpty,
                        const QList<bool> &unique, quint32 groupMask, int *currentRow,
                        std::optional<GridIssue> *refused)
{
    // Both outputs are reset first, so they hold defined values on the early return for a full
    // grid as well.
    if (currentRow)
        *currentRow = -1;
    if (refused)
        refused->reset();
    // The size includes the header. With a maximum of 4, a header and 3 data rows pass and may
    // grow to 4 data rows; a header and 4 data rows are refused.
    if (rows.size() > maximum) {
        ShowMainMessage(QString(), ExceedMaxItemLimit + QString::number(maximum), 0, 2, 0);
        return false;
    }
    const GridCheck check = ValidateGridCells(gridName, rows, notEmpty, unique, groupMask);
    if (refused)
        *refused = check.issue;
    if (check.result == -1)
        return false;
    if (check.result == 0) {
        // The new row is as wide as the widest one, and at least one cell wide so that column 0
        // can take its number.
        rows.append(QStringList(std::max(1, ColumnCount(rows)), QString()));
        for (int r = 1; r < rows.size(); ++r)
            SetCell(rows, r, 0, QString::number(r));
        if (currentRow)
            *currentRow = int(rows.size()) - 1;
    } else if (check.result == 1) {
        // The single blank row serves as the new row: nothing is appended, and currentRow stays at
        // -1.
        SetCell(rows, 1, 0, QStringLiteral("1"));
    }
    return true;
}

GridRows GridCells(const TImpStringgrid &grid)
{
    GridRows rows;
    for (int r = 0; r < grid.RowCount(); ++r) {
        QStringList row;
        // The grid addresses cells by column then row, GridRows by row then column.
        for (int c = 0; c < grid.ColCount(); ++c)
            row.append(grid.Cells(c, r));
        rows.append(row);
    }
    return rows;
}

static void MarkIssue(TImpStringgrid &grid, const std::optional<GridIssue> &issue);

void SetGridCells(TImpStringgrid &grid, const GridRows &rows)
{
    // Only the row count follows the data. The grid keeps its columns: missing cells are written
    // as empty and surplus ones are dropped.
    grid.SetRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < grid.ColCount(); ++c)
            grid.SetCells(c, r, rows[r].value(c));
    MarkIssue(grid, rows.refused);
}

// Frames the cell a grid check refused.
static void MarkIssue(TImpStringgrid &grid, const std::optional<GridIssue> &issue)
{
    if (issue)
        grid.MarkCell(issue->col, issue->row, issue->frame);
}

bool CheckGridItemLimit(const QString &name, TImpStringgrid &grid, int maximum, const QList<bool> &notEmpty,
                        const QList<bool> &unique, quint32 groupMask)
{
    GridRows rows = GridCells(grid);
    int current = -1;
    const bool ok = CheckGridItemLimit(name, rows, maximum, notEmpty, unique, groupMask, &current);
    // Written back after a refusal too, since the trimmed cells and the frame of the refused cell
    // reach the grid this way.
    SetGridCells(grid, rows);
    // Column 0 holds the row number, so the cursor goes to column 1 or beyond.
    if (current > 0)
        grid.SetCurrentCell(std::max(1, grid.Col()), current);
    return ok;
}

// ---- output tables -------------------------------------------------------------------

void AssignMuxDefaultPIDs(QByteArray &table)
{
    const auto out = psi::TMuxOutputTSTableWriter(psi::bytesOf(table));
    const psi::OutputTableLayout &layout = out.layout();
    // An unreadable count becomes 0. EMM entries are 8 bytes apart with the PID at offset 6, so
    // entry 2 is written at emmEntriesAt + 22, and the loop ends at the first write that does not
    // succeed.
    const int emmCount = out.emmRouteCount().value_or(0);
    for (int i = 0; i < emmCount; ++i)
        if (!out.setU16(layout.emmEntriesAt + 8 * std::size_t(i) + 6, quint16(4500 + i)))
            break;
    for (std::size_t i = 0; i < psi::OutputSlotCount; ++i) {
        if (out.u8(layout.usedFlagsAt + i).value_or(0) == 0)
            continue;
        const auto program = out.program(i);
        const auto view = OutputProgramView(psi::LeView<const uint8_t>(program.bytes()), program.layout());
        const quint16 pcrIn = program.inputPcrPid().value_or(NoPid);
        program.setPmtPid(quint16(256 + i));
        // A default that stands unless a stream below carries the input PCR. For slot 1 the PMT
        // gets 257, the PCR 562, and streams 0 and 1 get 563 and 564; if stream 1 carries the PCR,
        // the output PCR becomes 564. The step of 50 leaves room for 49 streams before the next
        // slot's PCR.
        program.setOutputPcrPid(quint16(512 + 50 * i));
        const std::size_t streams = StreamCount(view);
        for (std::size_t j = 0; j < streams; ++j) {
            const auto pid = program.pid(j);
            const quint16 value = quint16(512 + 50 * i + 1 + j);
            // Flag bits above the PID stay as they are: renumbering must not
            // bring back a stream the operator disabled (writing the whole
            // word would clear its mark and send it again).
            pid.setOutputPidWord(quint16((pid.outputPidWord().value_or(0) & ~PidMask) | value));
            if (pid.inputPid().value_or(NoPid) == pcrIn)
                program.setOutputPcrPid(value);
        }
    }
}

static int FindFreeSlot(const QByteArray &table, const psi::OutputTableLayout &layout)
{
    const psi::LeView<const uint8_t> view(psi::bytesOf(table));
    // Compared as an optional, so a flag beyond the end of the table is not taken for a free slot;
    // a table too short to hold a free one yields -1.
    for (std::size_t i = 0; i < psi::OutputSlotCount; ++i)
        if (view.u8(layout.usedFlagsAt + i) == std::optional<uint8_t>(0))
            return int(i);
    return -1;
}

// The two tables keep their used flags under different layouts, so the function must match the
// table passed.
int FindFreeMuxSlot(const QByteArray &table) { return FindFreeSlot(table, psi::MuxOutputLayout); }
int FindFreeOutputSlot(const QByteArray &table) { return FindFreeSlot(table, psi::OutputLayout); }

// ---- program grid ---------------------------------------------------------------------

ProgramGrid BuildProgramGrid(const OutputProgramView &program, quint16 inputPmtPid, bool newerDevice)
{
    ProgramGrid grid;
    const auto num = [](std::optional<uint16_t> v) { return QString::number(v.value_or(0)); };
    grid.rows.append({ProgramNo, QString(), num(program.inputProgramNumber()), num(program.outputProgramNumber())});
    grid.rows.append({PMTPID, QString(), QString::number(inputPmtPid & PidMask), num(program.pmtPid())});
    grid.rows.append({PCRPID, QString(), num(program.inputPcrPid()),
                      QString::number(program.outputPcrPid().value_or(0) & PidMask)});
    // A port that is missing or 0xFFFF counts as no port.
    const bool programHasPort = program.inputPort().value_or(0xFFFF) != 0xFFFF;
    const std::size_t streams = StreamCount(program);
    for (std::size_t k = 0; k < streams; ++k) {
        const auto s = program.pid(k);
        const int type = s.streamType().value_or(0);
        const bool generic = s.inputPort().value_or(0) == 0xFF;
        // Type 256 does not fit in two hex digits and gets a blank instead.
        QStringList row{(generic ? Generic : QString()) + GetStreamTypeName(type),
                        type == 256 ? QStringLiteral(" ") : Hex(type, 2), QString::number(s.inputPid().value_or(0)),
                        QString::number(s.outputPid().value_or(0))};
        if (newerDevice) {
            // In a program that has a port, a generic stream shows no input PID.
            if (programHasPort && generic)
                row[2].clear();
            if (s.notRouted().value_or(false)) {
                if (type == 256) {
                    row[1] = Disable;
                } else {
                    // The cell is about to show Disable in place of the input PID, so the number
                    // is kept for the pick list. The column has a single list, so the last such
                    // stream wins.
                    grid.pickPid = s.inputPid().value_or(0);
                    row[2] = Disable;
                }
            }
        }
        grid.rows.append(row);
    }
    return grid;
}

static void FillGrid(TImpStringgrid &grid, const ProgramGrid &fill)
{
    // One row more than the fill, because row 0 keeps the header and the data starts at row 1.
    grid.SetRowCount(int(fill.rows.size()) + 1);
    for (int r = 0; r < fill.rows.size(); ++r)
        for (int c = 0; c < 4; ++c)
            grid.SetCells(c, r + 1, fill.rows[r].value(c));
    // The list is replaced only when there is a PID to offer and the column already has a pick
    // list.
    if (fill.pickPid && grid.Columns().Count() > 2) {
        TImpColumn *column = grid.Columns().GetColumn(2);
        if (column->HasPickList()) {
            column->GetPickList().clear();
            column->GetPickList().append(QString::number(*fill.pickPid));
            column->SetButtonStyle(cbsPicklist);
        }
    }
}

void FillProgramGrid(TImpStringgrid &grid, const OutputProgramView &program, quint16 inputPmtPid)
{
    FillGrid(grid, BuildProgramGrid(program, inputPmtPid, true));
}

bool CheckOutputOverflow() { return true; }
bool CheckMuxScrOutputOverflow() { return true; }

// ---- ECM PIDs ----------------------------------------------------------------------------

bool CheckECMPIDConflict(quint16 ecmPid, const psi::SCRProgArray &programs, int scramblerKind,
                         const TDevicenode &device, int currentProgram, int currentChannel, int currentEcm,
                         int currentStream)
{
    if (scramblerKind != 10)
        return true;
    // Flag bits above the PID are dropped here and on each compared value, so they cannot hide a
    // match.
    const quint16 pid = ecmPid & PidMask;
    const QString title = ECMPID + QString::number(pid);
    const auto refuse = [&](const psi::TScrProgram &p, const QString &text) {
        ShowMainMessage(title, text + QString::fromLatin1(p.programName().left(31)), 0, 2, 0);
        return false;
    };
    // First pass: the PID must not equal a PMT, PCR or stream PID of any program, the current one
    // included. The stream count is capped at the array size because it comes from the record.
    for (const psi::TScrProgram &p : programs) {
        bool clash = (p.pmtPid() & PidMask) == pid || (p.pcrPid() & PidMask) == pid;
        const std::size_t streams = std::min<std::size_t>(p.streamCount(), psi::TScrProgram::MaxStreams);
        for (std::size_t j = 0; j < streams && !clash; ++j)
            clash = (p.streamPid(j) & PidMask) == pid;
        if (clash)
            return refuse(p, ConflictWithProgPID);
    }
    // The comparison among ECM PIDs is skipped for software below 3.1.7 and for PID 8191, which
    // several ECMs may therefore share.
    if (CompareVersion(device.SoftwareVersion, QStringLiteral("3.1.7")) < 0 || pid == NoPid)
        return true;
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const psi::TScrProgram &p = programs[i];
        const bool current = int(i) == currentProgram;
        const int mode = p.scrambleState();
        bool clash = false;
        for (std::size_t e = 0; e < psi::TScrProgram::MaxEcms && !clash; ++e) {
            if (mode == 1) {
                const bool same = (p.programEcmPid(e) & PidMask) == pid;
                // Inside the current program any other ECM index with this PID clashes. Another
                // program may share it on the same channel: with currentChannel 2, its ECM on
                // channel 2 passes and one on channel 3 is refused.
                clash = same && (current ? int(e) != currentEcm : p.programEcmChannel(e) != currentChannel);
            } else if (mode == 2) {
                if (current) {
                    // In mode 2 ECM PIDs belong to streams. For the current program just the
                    // edited stream is compared, and the range test must come before the cast,
                    // which would turn a negative index into a huge one.
                    if (currentStream >= 0 && currentStream < int(psi::TScrProgram::MaxStreams))
                        clash = (p.streamEcmPid(e, std::size_t(currentStream)) & PidMask) == pid
                                && int(e) != currentEcm;
                } else {
                    // For other programs all stream positions are searched, with the same
                    // allowance for an equal channel as in mode 1.
                    for (std::size_t j = 0; j < psi::TScrProgram::MaxStreams && !clash; ++j)
                        clash = (p.streamEcmPid(e, j) & PidMask) == pid
                                && p.streamEcmChannel(e, j) != currentChannel;
                }
            }
        }
        if (clash)
            return refuse(p, ConflictWithECMPID);
    }
    return true;
}

// ---- PID remapping ---------------------------------------------------------------------------

namespace {

void WriteOutputPid(QByteArray &table, const PIDInfoRow &row)
{
    const auto out = psi::TMuxOutputTSTableWriter(psi::bytesOf(table));
    if (row.slot < 0 || row.slot >= int(psi::OutputSlotCount))
        return;
    const auto program = out.program(std::size_t(row.slot));
    // The label decides which field is written. A row with another label and a negative stream
    // writes nothing.
    if (row.label == PMTPID) {
        program.setPmtPid(row.outputPid);
    } else if (row.label == PCRPID) {
        program.setOutputPcrPid(row.outputPid);
    } else if (row.stream >= 0) {
        const auto pid = program.pid(std::size_t(row.stream));
        // Replaces the low 13 bits and keeps the flags: a word of 0xE100 with output PID 0x0205
        // becomes 0xE205.
        pid.setOutputPidWord(quint16((pid.outputPidWord().value_or(0) & ~PidMask) | (row.outputPid & PidMask)));
    }
}

void Propagate(std::vector<PIDInfoRow> &rows, int a, bool takeCurrent, QByteArray &table)
{
    // With takeCurrent each earlier row of the same group and input PID takes the current output
    // PID. Otherwise the current row takes theirs one after another, so the last differing row
    // decides. Row and table are updated together to stay in step.
    for (int i = 0; i < a; ++i) {
        PIDInfoRow &row = rows[std::size_t(i)];
        PIDInfoRow &cur = rows[std::size_t(a)];
        if (row.group != cur.group || row.inputPid != cur.inputPid || row.outputPid == cur.outputPid)
            continue;
        if (takeCurrent) {
            row.outputPid = cur.outputPid;
            WriteOutputPid(table, row);
        } else {
            cur.outputPid = row.outputPid;
            WriteOutputPid(table, cur);
        }
    }
}

}  // namespace

bool ValidatePIDRemap(std::vector<PIDInfoRow> &rows, int a, QString &fieldName, int fieldNameLength,
                      bool takeCurrent, QByteArray &outputTable, const StoredMeeting &stored)
{
    if (a < 0 || a >= int(rows.size()))
        return false;
    const PIDInfoRow &cur = rows[std::size_t(a)];
    // Names the field whose value is in question, the current row's or the earlier one's, cut to
    // the caller's length; a negative length gives an empty name.
    const auto setField = [&](const PIDInfoRow &other) {
        fieldName = (takeCurrent ? cur.label : other.label).left(std::max(0, fieldNameLength));
    };
    // First case: the same input PID in the same group already goes to a different output PID. PMT
    // rows take no part in this.
    for (int i = 0; i < a; ++i) {
        const PIDInfoRow &row = rows[std::size_t(i)];
        if (row.group != cur.group || (row.inputPid & PidMask) != (cur.inputPid & PidMask)
            || row.outputPid == cur.outputPid || row.label == PMTPID || cur.label == PMTPID)
            continue;
        // Both rows describe the same stream, which can have one output PID, so the difference is
        // reported instead of propagated.
        if (row.slot == cur.slot && row.stream == cur.stream) {
            setField(row);
            ShowMainMessage(InputPID + QString::number(cur.inputPid), OutputValueMustBe + QString::number(row.outputPid),
                            0, 2, 0);
            return true;
        }
        // Propagate visits all earlier rows itself, so the first match is enough. It changes
        // elements without resizing the vector, which keeps `cur` and `row` valid.
        Propagate(rows, a, takeCurrent, outputTable);
        return false;
    }
    // Second case: the output PID is already in use. Inputs 100 and 200 both sent to 600 conflict,
    // while two rows for input 100 in one group may share 600.
    for (int i = 0; i < a; ++i) {
        const PIDInfoRow &row = rows[std::size_t(i)];
        if ((row.outputPid & PidMask) != (cur.outputPid & PidMask))
            continue;
        // A PMT PID carries only its PMT: sharing it is a conflict whichever
        // of the two rows comes first.
        const bool pmt = cur.label == PMTPID || row.label == PMTPID;
        const bool conflict = pmt || row.group != cur.group || row.inputPid != cur.inputPid;
        // `stored` may be empty, so it is tested before the call.
        if (!conflict || (stored && stored(cur, row)))
            continue;
        setField(row);
        const QString &name = takeCurrent ? cur.name : row.name;
        ShowMainMessage(name + QLatin1Char(':') + fieldName + QLatin1Char(' ') + OutputValue, ConflictWithOtherPID, 0, 2,
                        0);
        return true;
    }
    return false;
}
