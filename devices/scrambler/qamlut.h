// The modulator's PID lookup table ("Lut" as read, "QamLut" as written):
// 4-byte entries that send a PID of an input port out under another PID,
// and the grid rows the window edits it in (row 0 the titles, column 0 the
// row number, then port, input PID and output PID).
#pragma once

#include "core/device/blocksizes.h"
#include "core/windows/devicewindowroutines.h"
#include "devices/scrambler/qamparam.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

namespace qam {

constexpr int LutEntrySize = DeviceBlocks::QamLutEntry;
constexpr int LutMaxRows = 80;
constexpr int LutColumns = 4;
constexpr quint16 PidLimit = 8191;

struct TQAMPidEntry {
    quint16 inputWord = 0;  // bits 0-12 input PID, bits 13-15 input port
    quint16 outputPID = 0;
    int port() const { return inputWord >> 13; }
    int inputPID() const { return inputWord & 0x1FFF; }
    friend bool operator==(const TQAMPidEntry &, const TQAMPidEntry &) = default;
};
using TQAMPidTable = QList<TQAMPidEntry>;

// The whole entries among the first `received` bytes of the loader's area;
// nullopt (no table) when the device returned none.
[[nodiscard]] std::optional<TQAMPidTable> DecodeQamLut(const std::optional<QByteArray> &area, qint32 received);
QByteArray EncodeQamLut(const TQAMPidTable &table);

// "ASI1", "ASI2", "DS3" for the inputs the block says are installed.
QStringList LutPortPickList(const TQamParam &p);
// Port code 0 "ASI1", 1 "ASI2", 2 "DS3"; empty for another code.
QString LutPortText(int port);
// The code of a (trimmed) port text ("ASI" counts as "ASI1"); nullopt for another.
[[nodiscard]] std::optional<int> LutPortCode(const QString &text);

// The column titles: "Number", "InputPort", "Input PID", "Output PID".
const QStringList &LutTitles();

// The grid of a table: one row per entry, at least one (empty) row.
GridRows LutGridRows(const std::optional<TQAMPidTable> &table);

// "Add": inserts an empty row at the current data row, or appends one when
// the current row is the last (or none). False, with the grid unchanged,
// when it already holds 80 data rows.
[[nodiscard]] bool LutAddRow(GridRows &rows, int currentRow);
// "Delete": removes the current row; a lone row is emptied instead.
void LutDeleteRow(GridRows &rows, int currentRow);
QString LutLimitMessage();

// Validates the grid and, when every check passed, rebuilds `table` from it
// (entries beyond the grid dropped, an empty lone row dropping the table).
// Returns the message of the first finding (empty when the table was
// rebuilt); `emptyCell` receives (column, row) of an empty cell.
struct LutStore {
    QString message;
    int emptyCol = -1;
    int emptyRow = -1;
    [[nodiscard]] bool ok() const { return message.isEmpty(); }
};
LutStore StoreLUTTable(const GridRows &rows, std::optional<TQAMPidTable> &table);

}  // namespace qam
