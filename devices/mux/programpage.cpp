/*
 * Turns the edited cells of a mux program page into changes of one output table, and puts the
 * table back when a check refuses them. CommitProgramEdit is the main path: it keeps the table's
 * bytes, lets CheckProgramPids write the cells into the table, runs CheckPIDConflicts and
 * FindNewPidClash on the result, then derives PMT and SDT on copies that are stored when both
 * succeed. The checks write as they go, so their order matters and a refusal relies on the kept
 * bytes. The grid and the table share one numbering: rows 1 to 3 are the program number, PMT PID
 * and PCR PID, and stream i stands in row i + 4. EMM entries and the transport stream ID have
 * shorter commits of their own at the end.
 */
#include "devices/mux/programpage.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/common/framemodel.h"
#include "devices/common/namechars.h"
#include "devices/mux/emmcat.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/outputpidcheck.h"
#include "psi/outputderivation.h"
#include "psi/psimessages.h"
#include "psi/valuenames.h"

#include <algorithm>

namespace mux {

namespace T = NewMuxPageTexts;

namespace {

// A PID is 13 bits, 0 to 8191. The stored words carry flags above them, so a word is masked before
// it is shown or compared as a PID.
constexpr uint16_t PidMask = 0x1FFF;
// Set in a stream's output PID word while the stream is disabled; the PID itself stays readable
// under PidMask.
constexpr uint16_t DisabledBit = psi::NotRoutedFlag;
// Row 6, for example, is stream 2 of the slot.
constexpr int FirstStreamRow = 4;
// Limits the type and input cells of programs that are not generic; the output column and generic
// programs are not held to it.
constexpr int LastEditableStreamRow = 24;
// Port byte that marks a stream as generic. CheckPIDConflicts tests for it when it builds a row's
// label.
constexpr uint16_t GenericPort = 255;
const QColor RefusedFrame(Qt::red);

void inform(const QString &text, const QString &title = QString()) { ShowMainMessage(title, text, 0, 2, 0); }

QString hex2(int value) { return QString::number(value, 16).toUpper().rightJustified(2, QLatin1Char('0')); }

// A row or column outside the grid reads as an empty string, so callers need no bounds check of
// their own.
QString cellAt(const GridRows &rows, int row, int col) { return rows.value(row).value(col); }

void setCell(GridRows &rows, int row, int col, const QString &text)
{
    // A missing row is ignored, while a short row is padded with empty cells up to the column.
    if (row < 0 || row >= rows.size())
        return;
    QStringList &r = rows[row];
    while (r.size() <= col)
        r.append(QString());
    r[col] = text;
}

// Empty or malformed text gives no value. A negative number does parse, so callers must still
// check the range.
std::optional<qint64> decimal(const QString &text)
{
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

std::optional<qint64> hexValue(const QString &text)
{
    const HexText h = ParseHexText(text.trimmed());
    return h.error == HexTextError::None ? std::optional<qint64>(h.value) : std::nullopt;
}

// The label of a row with its "Generic " prefix taken off.
QString plainLabel(const QString &label)
{
    return label.startsWith(T::GenericPrefix) ? label.mid(T::GenericPrefix.size()) : label;
}

} // namespace

PageMode PageModeFor(int level, uint32_t kind, uint32_t parentKind, PageMode previous, int *climb)
{
    // An unknown kind keeps the previous mode. So does 0x11 when it is a parent's kind, because
    // level 2 passes tsAllowed as false.
    const auto byKind = [&](uint32_t k, bool tsAllowed) {
        if (k == 0x11 && tsAllowed)
            return PageMode::TS;
        if (k == 0x12)
            return PageMode::EMMPID;
        if (k == 0x13)
            return PageMode::Program;
        return previous;
    };
    // Levels to go up from the selected node: 1 when the parent's kind decides, 2 at level 3. At
    // level 2 under parent kind 0x12, for example, the mode is EMMPID and the climb is 1.
    int up = 0;
    PageMode mode = previous;
    switch (level) {
    case 0: mode = PageMode::TS; break;
    case 1: mode = byKind(kind, true); break;
    case 2:
        mode = byKind(parentKind, false);
        up = 1;
        break;
    case 3:
        mode = PageMode::Program;
        up = 2;
        break;
    default: break;
    }
    if (climb)
        *climb = up;
    return mode;
}

// The items are the PSI library's named service types in their order, then
// "Unknown type".
int ServiceTypeIndex(int serviceType)
{
    const auto types = psi::ServiceTypeNames();
    const auto it = std::find_if(types.begin(), types.end(),
                                 [serviceType](const psi::ServiceTypeName &t) { return t.code == serviceType; });
    // A code without a name gives the end of the list, which is the index of the "Unknown type"
    // item.
    return int(it - types.begin());
}

std::optional<int> ServiceTypeOfIndex(int index)
{
    const auto types = psi::ServiceTypeNames();
    // The "Unknown type" item lies one past the named types and has no code, so CheckProgramPids
    // refuses an edit that leaves it selected.
    if (index < 0 || index >= int(types.size()))
        return std::nullopt;
    return types[std::size_t(index)].code;
}

QStringList ServiceTypeItems()
{
    return psi::ServiceTypeItems() << GetServiceTypeName(0);
}

QStringList InputPortItems(int inputCount)
{
    QStringList items;
    for (int i = 1; i <= inputCount; ++i)
        items << T::AsiIn + QString::number(i);
    return items;
}

psi::OldPIDArray MakeOldPids(const OutputTSTable &out, int slot)
{
    psi::OldPIDArray old;
    // The output PID word is taken unmasked: ProgramCellKeyMode looks for the disabled bit in it.
    for (int t = 0; t < out.pidCount(slot); ++t)
        old.push_back({out.pidU16(slot, t, OutputPidField::StreamType), out.pidU16(slot, t, OutputPidField::OutputPid),
                       std::nullopt});
    return old;
}

// ---- grid rules ----

bool ProgramCellEditable(const GridRows &rows, int col, int row, bool genericProgram)
{
    // Row 0 and anything beyond column 3 cannot be edited. From row 1 down, the output column
    // always can.
    if (row < 1 || col < 0 || col > 3)
        return false;
    if (col == 3)
        return true;
    if (genericProgram)
        return col == 2 || (col == 1 && row >= FirstStreamRow);
    if (row < FirstStreamRow || row > LastEditableStreamRow)
        return false;
    const QString text = cellAt(rows, row, col);
    // A cell that reads Enable or Disable stays open even on an ECM row, so that the operator can
    // switch it back.
    const bool toggled = text == T::Enable || text == T::Disable;
    if (col == 1)
        return cellAt(rows, row, 0) != T::EcmLabel || toggled;
    return toggled;
}

int ProgramCellKeyMode(int col, int row, const psi::OldPIDArray &oldPids)
{
    // The input cell of a stream stored as disabled may have to take a word instead of digits, so
    // its keys are not filtered. Other cells take decimal digits from column 2 on and hex digits
    // before it.
    if (col == 2 && row >= FirstStreamRow) {
        const std::size_t i = std::size_t(row - FirstStreamRow);
        if (i < oldPids.size() && (oldPids[i].previousPid & DisabledBit))
            return AnyKeyMode;
    }
    return col >= 2 ? KeyFilterDecimal : KeyFilterHex;
}

StreamTypeEdit EditStreamTypeCell(GridRows &rows, int row)
{
    StreamTypeEdit result;
    if (row < FirstStreamRow || row >= rows.size())
        return result;
    QString text = cellAt(rows, row, 1);
    // A generic row keeps its "Generic " prefix through a new stream type:
    // the prefix is all the grid holds of the row's generic input (OK reads
    // it for the PID's lower bound and its input port), so dropping it would
    // have OK judge the row as another kind than the record holds.
    const bool generic = cellAt(rows, row, 0).startsWith(T::GenericPrefix);
    const auto setLabel = [&](int code) {
        setCell(rows, row, 0, (generic ? T::GenericPrefix : QString()) + GetStreamTypeName(code));
    };
    // "Disable" is a state, not a stream type: it is not cut to its last two
    // characters ("le"), which would leave the row neither disabled nor typed.
    if (text == T::Disable)
        return result;
    // A single space stands for an ECM row. It has to be caught before the hex parsing below,
    // which expects digits.
    if (text == QStringLiteral(" ")) {
        setLabel(psi::EcmEntryTypeWide);
        return result;
    }
    // Keeps the last two characters, so "0x1B" becomes "1B".
    if (text.size() > 2)
        text = text.right(2);
    const QString lower = text.toLower();
    // A forbidden type is told and its second digit set to 0, so "7E" becomes "70" and "ff"
    // becomes "f0". The row then goes on and is labelled by that new type.
    if (lower == QStringLiteral("7e") || lower == QStringLiteral("7f") || lower == QStringLiteral("ff")) {
        result.message = T::StreamTypeForbidden;
        text = text.left(1) + QLatin1Char('0');
    }
    setCell(rows, row, 1, text);
    // An empty type cell marks an EMM row and is no format error.
    if (text.isEmpty()) {
        setLabel(psi::EmmEntryTypeWide);
        return result;
    }
    if (const auto v = hexValue(text)) {
        setLabel(int(*v & 0xFF));
    } else {
        // The unreadable text stays in the cell and the label keeps its old type; the caller gets
        // the message and the request for a frame.
        result.message = cellAt(rows, row, 0) + QLatin1Char(' ') + T::StreamTypeRange;
        result.frame = true;
    }
    return result;
}

void TogglePickList(QString &cell, QStringList &pickList)
{
    // Cell and list trade places: "1B" becomes Disable with "1B" in the list, and the next toggle
    // brings "1B" back. With an empty list the cell comes back empty.
    if (cell == T::Disable) {
        cell = pickList.value(0).trimmed();
        pickList = QStringList{T::Disable};
    } else {
        pickList = QStringList{cell.trimmed()};
        cell = T::Disable;
    }
}

bool DeletePidRow(GridRows &rows, int row, bool &col2IsPickList, QStringList &col2PickList)
{
    // The row stays in the grid and is only marked; RemoveDisabledPids drops its entry from the
    // table when the edit is committed. The first three value rows cannot be deleted.
    if (row < FirstStreamRow || row >= rows.size())
        return false;
    const QString type = cellAt(rows, row, 1);
    if (type == T::Disable)
        return true;
    // The input PID is kept as the pick list's single choice. A cell that already is a pick list
    // is left alone, or the value saved earlier would be overwritten.
    if (!type.isEmpty() && type != QStringLiteral(" ") && !col2IsPickList) {
        col2PickList = QStringList{cellAt(rows, row, 2)};
        col2IsPickList = true;
    }
    setCell(rows, row, 1, T::Disable);
    return true;
}

// ---- program checks ----

namespace {

// One pass of CheckProgramPids over the stream rows; false after its message.
class StreamRows {
public:
    // Holds references to the caller's objects, so values written for earlier rows remain in the
    // table when a later row refuses.
    StreamRows(GridRows &rows, OutputTSTable &out, int slot, ProgramCheck &check)
        : rows_(rows), out_(out), slot_(slot), check_(check)
    {
    }

    // Puts the stored value back into the cell and frames it.
    bool refuse(int row, int col, const QString &message)
    {
        inform(message);
        setCell(rows_, row, col, storedText(row, col));
        check_.frame = CellFrame{col, row, RefusedFrame};
        return false;
    }

    // Gives a cell's text from the table in the form the grid uses: PIDs without flag bits, types
    // as two hex digits and the ECM type as a single space. Rows 1 to 3 have one value each, so
    // the column does not matter there.
    QString storedText(int row, int col) const
    {
        if (row == 1)
            return QString::number(out_.outputProgramNumber(slot_));
        if (row == 2)
            return QString::number(out_.pmtPid(slot_) & PidMask);
        if (row == 3)
            return QString::number(out_.outputPcrPid(slot_) & PidMask);
        const int i = row - FirstStreamRow;
        if (col == 1) {
            const uint16_t type = out_.pidU16(slot_, i, OutputPidField::StreamType);
            return type == psi::EcmEntryTypeWide ? QStringLiteral(" ") : hex2(type & 0xFF);
        }
        if (col == 2)
            return QString::number(out_.pidU16(slot_, i, OutputPidField::InputPid));
        return QString::number(out_.pidU16(slot_, i, OutputPidField::OutputPid) & PidMask);
    }

    bool firstPass(int row)
    {
        const int i = row - FirstStreamRow;
        const QString n = cellAt(rows_, row, 0);
        // PIDs below 32 are refused except on generic rows, which may use the whole range from 0.
        const int low = n.contains(T::Generic) ? 0 : 32;
        const QString typeText = cellAt(rows_, row, 1).trimmed();
        const bool disabled = typeText == T::Disable || cellAt(rows_, row, 2).trimmed() == T::Disable;
        const auto output = decimal(cellAt(rows_, row, 3));
        if (!output)
            return refuse(row, 3, n + QLatin1Char(' ') + T::OutputValueFormatBang);
        if (*output < low || *output > 8191)
            return refuse(row, 3,
                          n + QLatin1Char(' ') + T::OutputValueWord + T::ExceedValueRange + QLatin1Char(' ')
                              + QString::number(low) + T::Range8191Tail);
        // A PID that reads "Disable" stays disabled: clearing the bit here
        // would enable a stream on an OK that changed nothing.
        out_.setPidU16(slot_, i, OutputPidField::OutputPid, uint16_t(*output | (disabled ? DisabledBit : 0)));
        // A disabled row shows no type to parse, so the type stored in the table stays as it is.
        if (typeText == T::Disable)
            return true;
        const auto type = hexValue(typeText);
        if (!type)
            return refuse(row, 3, n + QLatin1Char(' ') + T::OutputValueFormatBang);
        if (*type < 0 || *type > 0xFF) {
            refuse(row, 1, n + QLatin1Char(' ') + T::StreamTypeWord + T::ExceedValueRange + T::Range0xff);
            return false;
        }
        // An ECM row reads " " (no stream type of its own); a generic one keeps
        // its ECM type too, or an OK without an edit would store 0 over it.
        if (plainLabel(n) != T::EcmLabel)
            out_.setPidU16(slot_, i, OutputPidField::StreamType, uint16_t(*type));
        return true;
    }

    // Takes over types and input PIDs after rows were deleted. It must follow the first pass over
    // all rows, since it sets the disabled bit on output words that pass has written and searches
    // the entries of the whole slot.
    bool secondPass(int row, int pidCount)
    {
        const int i = row - FirstStreamRow;
        const QString n = cellAt(rows_, row, 0);
        const QString typeCell = cellAt(rows_, row, 1);
        const bool disable = typeCell == T::Disable;
        if (!disable) {
            if (typeCell == QStringLiteral(" ")) {
                out_.setPidU16(slot_, i, OutputPidField::StreamType, psi::EcmEntryTypeWide);
            } else {
                const auto type = hexValue(typeCell);
                if (!type)
                    return refuse(row, 1, n + QLatin1Char(' ') + T::StreamTypeWord + QLatin1Char(' ') + T::ErrorDataFormat);
                if (*type < 0 || *type > 0xFF)
                    return refuse(row, 1, n + QLatin1Char(' ') + T::StreamTypeWord + T::ExceedValueRange + T::Range0xff);
                out_.setPidU16(slot_, i, OutputPidField::StreamType, uint16_t(*type));
            }
        }
        // The input PID; a disabled row that still reads "Disable" keeps its stored one.
        uint16_t inputPid = out_.pidU16(slot_, i, OutputPidField::InputPid);
        const QString inputText = cellAt(rows_, row, 2).trimmed();
        if (!disable && inputText != T::Disable) {
            const auto value = decimal(inputText);
            if (!value)
                return refuse(row, 2, n + QLatin1Char(' ') + T::InputValueFormat);
            if (*value < 0 || *value > 8191)
                return refuse(row, 2, n + QLatin1Char(' ') + T::InputValueWord + T::ExceedValueRange + T::Range8191);
            if (n.contains(T::Generic))
                out_.setPidU8(slot_, i, OutputPidField::InputPort, GenericPort);
            inputPid = uint16_t(*value);
            out_.setPidU16(slot_, i, OutputPidField::InputPid, inputPid);
        } else if (const auto value = decimal(inputText); value && *value >= 0 && *value <= 8191) {
            // On a disabled row the typed number merely chooses which entries to match below; the
            // stored input PID is not changed.
            inputPid = uint16_t(*value);
        }
        // Entries with the same input PID lend this one their input and output port. The last
        // match wins: if entries 1 and 5 match entry 3, it ends with the ports of 5. With no other
        // match it keeps its own.
        for (int j = 0; j < pidCount; ++j) {
            if (out_.pidU16(slot_, j, OutputPidField::InputPid) != inputPid)
                continue;
            const QByteArray &b = out_.bytes();
            const std::size_t at = OutputTSTable::slotAt(slot_) + OutputSlot::Pids + OutputSlot::PidSize * std::size_t(j);
            const auto inPort = uint8_t(b.at(qsizetype(at + OutputPidField::InputPort)));
            const auto outPort = uint8_t(b.at(qsizetype(at + OutputPidField::OutputPort)));
            out_.setPidU8(slot_, i, OutputPidField::InputPort, inPort);
            out_.setPidU8(slot_, i, OutputPidField::OutputPort, outPort);
        }
        // A row that reads "Disable" is disabled whether or not another entry
        // shares its input PID: left to a match, a changed input value would
        // enable the PID the row shows as disabled.
        if (disable) {
            const uint16_t word = out_.pidU16(slot_, i, OutputPidField::OutputPid);
            out_.setPidU16(slot_, i, OutputPidField::OutputPid, uint16_t(word | DisabledBit));
        }
        return true;
    }

private:
    GridRows &rows_;
    OutputTSTable &out_;
    int slot_;
    ProgramCheck &check_;
};

} // namespace

QString PageNameRefusal(const QString &name, const QString &label, const QString &tooLong)
{
    // Forty bytes still pass and 41 are refused. The length is tested first, so a name that is
    // both too long and badly spelt gets the length message.
    if (name.toLatin1().size() > 40)
        return tooLong;
    return devcommon::NameCharsRefusal(name, label.trimmed());
}

// Writes each value into `out` as soon as it passes, so a refusal leaves the earlier ones behind
// and the caller must restore the table. `ok` is set at the very end; a slot out of range or a
// name that cannot be stored fails without a message.
ProgramCheck CheckProgramPids(GridRows &rows, const ProgramPageValues &values, OutputTSTable &out, int slot,
                              std::vector<uint16_t> *portProgramNumbers)
{
    ProgramCheck check;
    if (slot < 0 || slot >= MaxPrograms)
        return check;
    // Rows 1 to 3 are read and may be framed below, so they must exist. A row added here is empty
    // and is refused as a format error.
    while (rows.size() < FirstStreamRow)
        rows.append(QStringList(4));
    StreamRows streams(rows, out, slot, check);

    // Collected before the edited slot takes its new number, so the list includes the slot's old
    // one.
    std::vector<uint16_t> numbers;
    for (int s = 0; s < MaxPrograms; ++s)
        if (out.used(s))
            numbers.push_back(out.outputProgramNumber(s));
    if (portProgramNumbers)
        *portProgramNumbers = numbers;

    // The checks judge the trimmed names, whereas storeTrimmedNames decides whether the trimmed or
    // the typed text is stored.
    const QString name = values.serviceName.trimmed();
    const QString provider = values.providerName.trimmed();
    if (const QString refusal = PageNameRefusal(name, T::ServiceNameLabel, T::ExceedLengthLimit40);
        !refusal.isEmpty()) {
        inform(refusal);
        check.restoreServiceName = true;
        return check;
    }
    if (const QString refusal = PageNameRefusal(provider, T::ServiceProviderLabel, T::ExceedLengthLimit40);
        !refusal.isEmpty()) {
        inform(refusal);
        check.restoreProviderName = true;
        return check;
    }
    if (!out.putPageName(slot, OutputSlot::ServiceName, values.serviceName,
                         values.storeTrimmedNames ? name : values.serviceName)
        || !out.putPageName(slot, OutputSlot::ProviderName, values.providerName,
                            values.storeTrimmedNames ? provider : values.providerName))
        return check;

    const auto type = ServiceTypeOfIndex(values.serviceTypeIndex);
    if (!type) {
        inform(T::ServiceTypeLabel + T::InvalidType);
        return check;
    }
    out.setSlotU16(slot, OutputSlot::ServiceType, uint16_t(*type));

    const auto number = decimal(cellAt(rows, 1, 3));
    // Number 0 is refused because a PAT uses it for the network PID, not for a program.
    if (!number || *number < 1 || *number > 65535) {
        streams.refuse(1, 3, number ? T::ProgNoRange : T::ProgNoFormat);
        return check;
    }
    // An unchanged number is not compared, since it would meet itself in the list. With 5 and 7 in
    // use, the slot holding 5 may keep 5 but not take 7.
    if (*number != out.outputProgramNumber(slot)
        && std::find(numbers.begin(), numbers.end(), uint16_t(*number)) != numbers.end()) {
        ShowMainMessage(T::ProgNo, T::ConflictWithOtherProgNo, 0, 2, 0);
        setCell(rows, 1, 3, QString::number(out.outputProgramNumber(slot)));
        return check;
    }
    out.setSlotU16(slot, OutputSlot::OutputProgramNumber, uint16_t(*number));

    const int low = values.genericProgram ? 0 : 32;
    const auto pidCell = [&](int row, const QString &range, const QString &format, std::size_t field) {
        const auto v = decimal(cellAt(rows, row, 3));
        if (!v)
            return streams.refuse(row, 3, format);
        if (*v < low || *v > 8191)
            return streams.refuse(row, 3, range + QString::number(low) + T::Range8191Tail);
        out.setSlotU16(slot, field, uint16_t(*v));
        return true;
    };
    if (!pidCell(2, T::PMTPIDRange, T::PMTPIDFormat, OutputSlot::PmtPid)
        || !pidCell(3, T::PCRPIDRange, T::PCRPIDFormat, OutputSlot::OutputPcrPid))
        return check;

    // Rows beyond the slot's capacity are not read. The padding above keeps the result from going
    // below zero.
    const int streamRows = std::min<int>(int(rows.size()) - FirstStreamRow, MaxProgramPids);
    for (int i = 0; i < streamRows; ++i)
        if (!streams.firstPass(FirstStreamRow + i))
            return check;
    const int pidCount = std::max(0, streamRows);
    // The grid decides the stream count: 7 rows give 3 streams. Disabled ones are still counted
    // here.
    out.setSlotU16(slot, OutputSlot::PidCount, uint16_t(pidCount));
    if (values.pidRowsDeleted)
        for (int i = 0; i < streamRows; ++i)
            if (!streams.secondPass(FirstStreamRow + i, pidCount))
                return check;
    check.ok = true;
    return check;
}

// ---- PID conflicts ----

namespace {

void writeBack(OutputTSTable &out, const PIDInfoRow &row)
{
    // The reserved rows belong to the output itself and have no slot, so a change to one of them
    // is dropped.
    if (row.slot < 0 || row.slot >= MaxPrograms)
        return;
    // Replaces the 13 PID bits and keeps the flags above them, so moving a disabled stream to
    // another PID does not enable it.
    const auto keepHigh = [&](uint16_t old) { return uint16_t((old & ~PidMask) | (row.outputPid & PidMask)); };
    if (row.label == T::PMTPIDLabel)
        out.setSlotU16(row.slot, OutputSlot::PmtPid, keepHigh(out.pmtPid(row.slot)));
    else if (row.label == T::PCRPIDLabel)
        out.setSlotU16(row.slot, OutputSlot::OutputPcrPid, keepHigh(out.outputPcrPid(row.slot)));
    else
        out.setPidU16(row.slot, row.stream, OutputPidField::OutputPid,
                      keepHigh(out.pidU16(row.slot, row.stream, OutputPidField::OutputPid)));
}

} // namespace

// Adds the rows of the used slots one at a time and checks the list after each, so a row is judged
// against those before it. The first conflict ends the run. PIDs the check aligns are written to
// `out` on the way, even if a later row then fails.
ConflictCheck CheckPIDConflicts(OutputTSTable &out, int editedSlot, std::span<const InputPortTable> inputs,
                                std::optional<uint16_t> otherPmtInput, const PidClashes &stored)
{
    const StoredMeeting held = StoredMeetingOf(stored);
    ConflictCheck result;
    if (out.usedCount() == 0) {
        ShowMainMessage(QString(), T::NoOutputMuxProg, 0, 2, 0);
        return {false, QString()};
    }
    std::vector<PIDInfoRow> rows = ReservedPidRows();
    rows.reserve(3200);

    QByteArray scratch; // the library aligns rows of its own table layout; this table is written below
    const auto check = [&](bool ownRow) {
        // The check may change PIDs in the list, so a copy shows which rows to write back.
        // Indexing both lists alike relies on the check adding and removing no row.
        const std::vector<PIDInfoRow> before = rows;
        QString label;
        if (ProgramPidRowConflicts(rows, label, ownRow, scratch, held)) {
            result = {false, label};
            return false;
        }
        for (std::size_t r = 0; r < rows.size(); ++r)
            if (rows[r].outputPid != before[r].outputPid)
                writeBack(out, rows[r]);
        return true;
    };
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int group = out.inputPort(s);
        const QString name = QString::fromLatin1(out.serviceName(s));
        const bool own = s == editedSlot;
        if (out.pmtPid(s) > 0) {
            // `otherPmtInput` replaces the input PMT PID of the slots not being edited; the edited
            // slot always uses its own.
            const uint16_t input = !own && otherPmtInput ? *otherPmtInput : InputPmtPidOf(inputs, out, s);
            rows.push_back({input, uint16_t(out.pmtPid(s) & PidMask), group, T::PMTPIDLabel, name, s, 0});
            if (!check(own))
                return result;
        }
        const uint16_t inPcr = out.inputPcrPid(s);
        // A PCR PID of 8191 means the program has no PCR, and 0 is treated the same way; neither
        // gets a row.
        if (inPcr > 0 && inPcr < 8191) {
            rows.push_back({uint16_t(inPcr & PidMask), uint16_t(out.outputPcrPid(s) & PidMask), group, T::PCRPIDLabel, name,
                            s, 0});
            if (!check(own))
                return result;
        }
        for (int l = 0; l < out.pidCount(s); ++l) {
            // The mask matters where char is signed: a byte of 255 would read as -1 and never
            // equal GenericPort.
            const bool generic = (out.bytes().at(qsizetype(OutputTSTable::slotAt(s) + OutputSlot::Pids
                                                           + OutputSlot::PidSize * std::size_t(l)))
                                  & 0xFF)
                == GenericPort;
            // Disabled streams get a row too, with their flag masked off, so their PIDs still
            // count as taken.
            rows.push_back({uint16_t(out.pidU16(s, l, OutputPidField::InputPid) & PidMask),
                            uint16_t(out.pidU16(s, l, OutputPidField::OutputPid) & PidMask), group,
                            ConflictLabel(out.pidU16(s, l, OutputPidField::StreamType), generic), name, s, l});
            if (!check(own))
                return result;
        }
    }
    return result;
}

void RemoveDisabledPids(OutputTSTable &out, int slot)
{
    const int count = out.pidCount(slot);
    const std::size_t base = OutputTSTable::slotAt(slot) + OutputSlot::Pids;
    QByteArray &b = out.bytes();
    int kept = 0;
    for (int t = 0; t < count; ++t) {
        if (out.pidU16(slot, t, OutputPidField::OutputPid) & DisabledBit)
            continue;
        // Entries move toward the front, and `kept` never passes `t`, so no unread entry is
        // overwritten. With entry 1 of 4 disabled, 2 moves to 1, 3 moves to 2 and the count
        // becomes 3; the old bytes past the count remain.
        if (kept != t)
            b.replace(qsizetype(base + OutputSlot::PidSize * std::size_t(kept)), OutputSlot::PidSize,
                      b.mid(qsizetype(base + OutputSlot::PidSize * std::size_t(t)), OutputSlot::PidSize));
        ++kept;
    }
    out.setSlotU16(slot, OutputSlot::PidCount, uint16_t(kept));
}

// On failure the port's table and its PSI are as before, though cells in `rows` may have been
// reset to stored values. A port or slot out of range fails without a message.
ProgramEdit CommitProgramEdit(GridRows &rows, const ProgramPageValues &values, NewMuxTables &tables, int port,
                              int slot, int pmtIndex, const psi::OldPIDArray &oldPids,
                              std::optional<uint16_t> otherPmtInput, const CaPidOwners &ca)
{
    ProgramEdit edit;
    if (port < 0 || port >= NewMuxOutputPorts || slot < 0 || slot >= MaxPrograms)
        return edit;
    OutputTSTable &out = tables.outputs[std::size_t(port)];
    const QByteArray saved = out.bytes();
    const CaPidOwners owners = ca.atPort(port);
    // A clash the port held before is not this edit's.
    const PidClashes stored = StoredPidClashes(out, owners);
    // Must be read before CheckProgramPids writes the new number, because the SDT update is given
    // the old one as well.
    const uint16_t previousNumber = out.outputProgramNumber(slot);
    edit.check = CheckProgramPids(rows, values, out, slot);
    if (!edit.check.ok) {
        out.bytes() = saved;
        return edit;
    }
    const ConflictCheck conflicts = CheckPIDConflicts(out, slot, tables.inputs, otherPmtInput, stored);
    if (!conflicts.ok) {
        out.bytes() = saved;
        edit.conflictLabel = conflicts.label;
        return edit;
    }
    // Covers owners the program rows leave out, such as EMM entries, CA channels and lookup rows.
    // It comes after CheckPIDConflicts, which may still have moved PIDs.
    if (const auto clash = FindNewPidClash(stored, out, owners)) {
        out.bytes() = saved;
        TellOutputPidClash(*clash);
        edit.conflictLabel = clash->label;
        return edit;
    }
    OutputPortPsi &ps = tables.outputPsi[std::size_t(port)];
    // The updates work on copies because the PMT can succeed and the SDT then fail; the port's own
    // tables must not keep half an edit.
    psi::PMTArray pmt = ps.pmt;
    psi::PMTInfoArray pmtPids = ps.pmtPids;
    psi::SDTArray sdt = ps.sdt;
    const int inputPort = out.inputPort(slot);
    const psi::PMTArray *inputPmts =
        inputPort >= 0 && inputPort < NewMuxInputPorts ? &tables.inputPsi[std::size_t(inputPort)].pmt : nullptr;
    // A table that cannot be derived is told, and the edit is not taken.
    const char *refused = nullptr;
    // The SDT is tried once the PMT has succeeded, so a single refusal names the table that failed
    // first.
    if (!psi::UpdateOutputPMT(psi::keys::Modify, out.programWriter(slot), inputPmts, &oldPids, pmtIndex, pmtPids, pmt))
        refused = psi::texts::TitlePMT;
    else if (!psi::UpdateOutputSDT(psi::keys::Modify, out.program(slot), previousNumber, sdt, out.view()))
        refused = psi::texts::TitleSDT;
    if (refused) {
        TellTableRefused(QString::fromLatin1(refused), out.outputProgramNumber(slot));
        out.bytes() = saved;
        return edit;
    }
    // Waits until the tables are derived: removing entries earlier would shift the later streams
    // against `oldPids`, which MakeOldPids fills by stream index.
    if (values.pidRowsDeleted)
        RemoveDisabledPids(out, slot);
    ps.pmt = std::move(pmt);
    ps.pmtPids = std::move(pmtPids);
    ps.sdt = std::move(sdt);
    edit.ok = true;
    return edit;
}

// Both texts must be PIDs from 0 to 8191, but the input value is merely checked and the output PID
// alone is returned. The first bad text is told and ends the reading.
std::optional<uint16_t> ReadEmmValues(const QString &outputText, const QString &inputText)
{
    std::optional<uint16_t> output;
    for (const auto &[text, title] : {std::pair{outputText, T::EMMOutputTitle}, std::pair{inputText, T::EMMInputTitle}}) {
        const auto v = decimal(text);
        if (!v) {
            ShowMainMessage(QString(), ConversionErrorMessage(text), 0, 2, 0);
            return std::nullopt;
        }
        if (*v < 0 || *v > 8191) {
            ShowMainMessage(title, T::ExceedValueRange8191, 0, 2, 0);
            return std::nullopt;
        }
        // The output text comes first in the loop, so the value kept is the output PID and the
        // input's does not replace it.
        if (!output)
            output = uint16_t(*v);
    }
    return output;
}

bool CommitEmmEdit(const QString &outputText, const QString &inputText, NewMuxTables &tables, int port, int entry,
                   const CaPidOwners &ca)
{
    // The texts are judged before port and entry, so a bad value is told even when no valid entry
    // is selected. A bad port or entry fails silently.
    const auto output = ReadEmmValues(outputText, inputText);
    if (!output)
        return false;
    if (port < 0 || port >= NewMuxOutputPorts)
        return false;
    OutputTSTable &out = tables.outputs[std::size_t(port)];
    if (entry < 0 || entry >= out.emmCount())
        return false;
    // The new PID is judged by the owners of this output port, and the port's CAT is handed over
    // to be changed along with the entry.
    return ChangeEmmOutputPid(out, entry, uint16_t(*output), FirstInputCats(tables.inputPsi),
                              tables.outputPsi[std::size_t(port)].cat, ca.atPort(port));
}

bool CommitTsIdEdit(const QString &text, NewMuxTables &tables, int port)
{
    const QString caption = T::TSIDLabel.trimmed();
    const auto value = decimal(text);
    if (!value) {
        ShowMainMessage(QString(), caption + T::ParamFormatError, 0, 2, 0);
        return false;
    }
    // The ID is a 16-bit field, so 65535 passes and 65536 is refused before the cast could wrap it
    // to 0.
    if (*value < 0 || *value > 65535) {
        ShowMainMessage(QString(), caption + QLatin1Char(':') + T::ExceedValueRange + T::Range65535, 0, 2, 0);
        return false;
    }
    if (port < 0 || port >= NewMuxOutputPorts)
        return false;
    // An SDT carries the transport stream ID as well, so the port's SDT goes along with its output
    // table.
    ChangeOutputTsid(tables.outputs[std::size_t(port)], tables.outputPsi[std::size_t(port)].sdt, uint16_t(*value));
    return true;
}

} // namespace mux
