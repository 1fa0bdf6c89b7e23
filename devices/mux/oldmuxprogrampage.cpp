/*
 * Turns one program slot of the output table into a text grid for editing and, on OK, writes the
 * grid back into the table and the output PSI. Grid row 0 holds the titles, rows 1 to 3 the
 * program number, PMT PID and PCR PID, and row 4 + i the PID entry i; columns 0 to 3 are label,
 * stream type, input value and output value. OpenProgram must run first, because it records the
 * slot and the PIDs as they were, which the later PMT update compares with. The OK checks write
 * into the live table while they read the grid, so ApplyProgramPage keeps a copy and puts it back
 * on a refusal. The PSI is changed on a copy that replaces the real one only at the end. The
 * transport stream and EMM pages have shorter paths of their own at the bottom.
 */
#include "devices/mux/oldmuxprogrampage.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/oldmuxassignment.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/mux/programpage.h"
#include "psi/outputderivation.h"
#include "psi/psimessages.h"

#include <algorithm>

namespace mux {

namespace T = OldMuxTexts;

namespace {

const QColor Red(Qt::red);

// QList::value gives a default for an index out of range, so a missing row or cell reads as empty
// text and callers need no bounds check.
QString cellOf(const GridRows &rows, int row, int col) { return rows.value(row).value(col); }

void setCellOf(GridRows &rows, int row, int col, const QString &text)
{
    // A write to a row that does not exist is dropped; rows are added only by AddPidRow.
    if (row < 0 || row >= rows.size())
        return;
    // A short row is padded up to the column first: writing column 3 of a row with one cell
    // appends three empty cells.
    while (rows[row].size() <= col)
        rows[row].append(QString());
    rows[row][col] = text;
}

// Shows the low byte only, in two digits: 6 gives "06" and 0x1b gives "1b".
QString hex2(uint16_t v) { return QStringLiteral("%1").arg(v & 0xFF, 2, 16, QLatin1Char('0')); }

void inform(const QString &text) { ShowMainMessage(QString(), text, 0, 2, 0); }

// Decimal text to a value; nothing for text that is not a number.
std::optional<qlonglong> number(const QString &text)
{
    // toLongLong also fails on empty text, so an empty cell counts as not a number. Negative
    // values do parse, which is why callers test the lower bound themselves.
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    return ok ? std::optional<qlonglong>(v) : std::nullopt;
}

// Hexadecimal text (empty is 0) to a value; nothing when it does not parse.
std::optional<qlonglong> hexNumber(const QString &text)
{
    const HexText h = ParseHexText(text.trimmed());
    return h.error == HexTextError::None ? std::optional<qlonglong>(h.value) : std::nullopt;
}

// The grid label of a stream type, with the "Generic " prefix kept.
QString labelFor(const QString &current, int streamType)
{
    return (current.contains(QLatin1String("Generic")) ? T::GenericPrefix : QString()) + GetStreamTypeName(streamType);
}

// The label of a row with its "Generic " prefix taken off.
QString plainLabel(const QString &label)
{
    return label.startsWith(T::GenericPrefix) ? label.mid(T::GenericPrefix.size()) : label;
}

// Returns false in every case, so that a check can tell the message, mark the cell and fail in one
// return statement.
bool refuse(PageRefusal &r, const QString &text, int col, int row)
{
    inform(text);
    r.frame = FramedCell{col, row, Red};
    return false;
}

} // namespace

QString PageModeFor(int level, uint32_t kind, uint32_t parentKind, const QString &keep)
{
    // A kind that matches nothing leaves the page as it is (`keep`). A TSID node counts only on
    // level 1; as the parent of a level 2 node it falls through to `keep`.
    const auto byKind = [&](uint32_t k, bool tsAllowed) {
        if (k == OldNodeKind::TSID && tsAllowed)
            return OldMuxPageMode::TS;
        if (k == OldNodeKind::Emm)
            return OldMuxPageMode::EMM;
        if (k == OldNodeKind::Program)
            return OldMuxPageMode::Program;
        return keep;
    };
    // Level 1 is judged by the node's own kind and level 2 by its parent's, so a node below a
    // program or EMM node opens that node's page. Deeper levels show the program page whatever
    // their kind.
    switch (level) {
    case 0: return OldMuxPageMode::TS;
    case 1: return byKind(kind, true);
    case 2: return byKind(parentKind, false);
    default: return OldMuxPageMode::Program;
    }
}

int ServiceTypeItem(uint16_t type) { return ServiceTypeIndex(type); }

uint16_t ServiceTypeOfItem(int item, const QString &hexText)
{
    // A list item that names a type wins over the hex edit; the edit is read only when the item
    // stands for no type, and is cut to 16 bits.
    if (const std::optional<int> type = ServiceTypeOfIndex(item))
        return uint16_t(*type);
    return uint16_t(HexStrToBytes(hexText.trimmed()) & 0xFFFF);
}

// The whole value is shown, not its low byte: OK reads the edit back, so a
// value cut to two digits would change a program nobody edited.
QString ServiceTypeHexText(uint16_t serviceType)
{
    return QStringLiteral("%1").arg(serviceType, 2, 16, QLatin1Char('0'));
}

// Takes the snapshot before an edit touches the slot. The output PID words are stored with their
// flag bits, so a PID that was disabled at opening can still be told apart later. Index i here
// matches grid row 4 + i, and AddPidRow keeps it that way.
void OpenProgram(MuxProgramPage &page, const MuxOutputTable &out, int slot)
{
    page.slot = slot;
    page.generic = out.inputPort(slot) == GenericInputPort;
    page.oldPids.clear();
    for (int p = 0; p < out.pidCount(slot); ++p)
        page.oldPids.push_back({out.pidU16(slot, p, MuxPid::StreamType), out.pidU16(slot, p, MuxPid::OutputPid), std::nullopt});
}

GridRows MuxProgramGridRows(const OldMuxTables &t, int slot)
{
    // The titles go in first, which moves the built rows down by one and puts PID entry 0 on row
    // 4.
    GridRows rows{T::GridTitles};
    rows.append(BuildProgramGrid(t.output.program(slot), InputPmtPidOf(t.inputs, t.output, slot), false).rows);
    // A disabled PID stays in the program and reads "Disable" where "Delete
    // PID" put it, so that an OK without an edit keeps it disabled.
    for (int i = 0; i < t.output.pidCount(slot); ++i)
        if (t.output.pidU16(slot, i, MuxPid::OutputPid) & DisabledPidFlag)
            setCellOf(rows, 4 + i, 1, T::Disable);
    return rows;
}

// The tests run from general to special, and their order matters: the output column is open on all
// rows below the titles, before the generic and row range rules can close it.
bool PidCellEditable(const GridRows &rows, bool generic, int col, int row)
{
    if (row < 1)
        return false;
    if (col == 3)
        return true;
    // On a generic page only the labels and the stream type cells of the three fixed rows are
    // closed.
    if (generic)
        return !(col == 0 || (col == 1 && row <= 3));
    const QString label = cellOf(rows, row, 0);
    const QString c1 = cellOf(rows, row, 1);
    if (col == 2)
        return label.contains(QLatin1String("Generic"));
    if (row < 4 || row > 24)
        return false;
    const bool ecm = label == T::EcmLabel;
    // Looks at the clicked cell itself, not at the row's stream type: a cell that reads "Disable"
    // or "Enable" is a switch, and stays open even on an ECM row or in the label column.
    const bool toggled = [&] {
        const QString text = cellOf(rows, row, col);
        return text == T::Disable || text == QLatin1String("Enable");
    }();
    if (col == 1)
        return !ecm || toggled;
    return col == 0 && toggled;
}

int PidCellKeyMode(const MuxProgramPage &page, int col, int row)
{
    if (col == 2 || col == 3) {
        const int i = row - 4;
        // The row may have no snapshot entry, so the index is checked on both sides before it is
        // used. Row 4 looks at entry 0; if that PID was disabled at opening, its input cell takes
        // the other key mode instead of decimal digits.
        if (col == 2 && i >= 0 && std::size_t(i) < page.oldPids.size() && (page.oldPids[std::size_t(i)].previousPid & DisabledPidFlag))
            return OldMuxAnyKeyMode;
        return KeyFilterDecimal;
    }
    return KeyFilterHex;
}

// Brings the row's label in line with the typed stream type and returns the message to show, if
// there is one. The text may be corrected in place on the way; only text that is not hexadecimal
// sets the frame.
std::optional<QString> StreamTypeEdited(GridRows &rows, int row, std::optional<FramedCell> &frame)
{
    if (row < 4)
        return std::nullopt;
    std::optional<QString> message;
    QString text = cellOf(rows, row, 1);
    // "Disable" is a state, not a stream type: it is not cut to two characters.
    if (text == T::Disable)
        return std::nullopt;
    // Keeps the last two characters, so "1234" becomes "34".
    if (text.size() > 2) {
        text = text.right(2);
        setCellOf(rows, row, 1, text);
    }
    const QString lower = text.toLower();
    // The forbidden values keep their first digit and get 0 as the second: "7e" and "7f" become
    // "70", "ff" becomes "f0". The code then goes on, so the label follows the corrected value.
    if (lower == QLatin1String("7e") || lower == QLatin1String("7f") || lower == QLatin1String("ff")) {
        message = T::StreamTypeForbidden;
        text = text.left(1) + QLatin1Char('0');
        setCellOf(rows, row, 1, text);
    }
    const QString label = cellOf(rows, row, 0);
    // Empty and blank text must be caught before hexNumber, which trims its input and would read
    // both as 0. Their names are looked up under 512 and 256, numbers the last lookup cannot reach
    // because it masks to 0xFF.
    if (text.isEmpty()) {
        setCellOf(rows, row, 0, GetStreamTypeName(512));
    } else if (text == QLatin1String(" ")) {
        setCellOf(rows, row, 0, GetStreamTypeName(256));
    } else if (const auto v = hexNumber(text)) {
        setCellOf(rows, row, 0, labelFor(label, int(*v & 0xFF)));
    } else {
        message = label + QLatin1Char(' ') + T::StreamTypeRange;
        frame = FramedCell{1, row, Red};
    }
    return message;
}

bool DeletePidRow(GridRows &rows, int row)
{
    // Rows 0 to 3 are the titles and the program's own values, which have no PID entry to disable.
    if (row < 4 || row >= rows.size())
        return false;
    // Only the text changes and the row stays. On OK, checkStreamRow turns the text into the
    // disabled flag on the output PID.
    setCellOf(rows, row, 1, T::Disable);
    return true;
}

bool DeletePidOffersInputValue(const GridRows &rows, int row)
{
    const QString type = cellOf(rows, row, 1);
    return !type.isEmpty() && type != QStringLiteral(" ") && type != T::Disable;
}

// Swaps the cell with the pick list, so the old value is not lost: a cell "1b" becomes "Disable"
// with "1b" in the list, and the next drop swaps them back.
void PickListDropped(GridRows &rows, int row, int col, QStringList &pickList)
{
    const QString text = cellOf(rows, row, col);
    if (text == T::Disable) {
        // The list must be read before it is replaced below. An empty list gives an empty cell.
        setCellOf(rows, row, col, pickList.value(0).trimmed());
        pickList = QStringList{T::Disable};
    } else {
        pickList = QStringList{text.trimmed()};
        setCellOf(rows, row, col, T::Disable);
    }
}

bool AddPidRow(GridRows &rows, MuxProgramPage &page)
{
    // Tested before the page or the grid changes, so a refused row leaves both as they were.
    if (rows.size() >= MaxPidGridRows) {
        inform(T::PIDExceedLimit);
        return false;
    }
    // These two flags steer the OK: `generic` lowers the limit for the PMT and PCR PIDs from 32 to
    // 0, and `rowsChanged` turns on the second pass that stores the input side of the rows.
    page.generic = true;
    page.rowsChanged = true;
    rows.append(QStringList{QString(), QString(), QString(), QString()});
    // Keeps the snapshot as long as the PID rows. With five PID rows before, the grid now has 10
    // rows and `want` is 6: the list is brought to 5 entries and the marker for the new row
    // becomes the sixth. The grid must already hold the titles and the three fixed rows, or `want
    // - 1` would wrap around.
    const std::size_t want = std::size_t(rows.size() - 4);
    while (page.oldPids.size() + 1 < want)
        page.oldPids.push_back({});
    page.oldPids.resize(want - 1);
    page.oldPids.push_back({0, AddedRowFlag, std::nullopt});
    return true;
}

// Must follow AddPidRow, since it fills the last grid row and attaches the input stream to the
// last snapshot entry. The output cell is left empty here, and an empty output cell is refused on
// OK as not a number.
void FillAddedRow(GridRows &rows, MuxProgramPage &page, const psi::TPMTStream *stream)
{
    const int row = int(rows.size()) - 1;
    if (row < 4)
        return;
    if (stream) {
        const uint16_t pid = stream->elementaryPid.low13();
        setCellOf(rows, row, 1, hex2(stream->streamType));
        setCellOf(rows, row, 0, T::GenericPrefix + GetStreamTypeName(stream->streamType));
        setCellOf(rows, row, 2, QString::number(pid));
        if (!page.oldPids.empty())
            page.oldPids.back().inputStream = *stream;
        return;
    }
    // Without an input stream the type is proposed from the position: row 4 gives 1, row 5 gives
    // 2.
    const int type = row - 3;
    setCellOf(rows, row, 1, QString::number(type));
    setCellOf(rows, row, 0, T::GenericPrefix + GetStreamTypeName(type));
}

// ---- OK ----

namespace {

// Reads one of the fixed PID rows into its slot field. On a refusal the cell gets the stored PID
// back, without the bits above the 13 of a PID, so the grid shows what the table still holds.
bool checkPid(MuxOutputTable &out, int slot, std::size_t field, GridRows &rows, int row, int low, const QString &range,
              const QString &format, PageRefusal &r)
{
    const QString text = cellOf(rows, row, 3);
    const auto v = number(text);
    const auto restore = [&] { setCellOf(rows, row, 3, QString::number(out.slotU16(slot, field) & 0x1FFF)); };
    if (!v) {
        restore();
        return refuse(r, format, 3, row);
    }
    if (*v < low || *v > 8191) {
        restore();
        return refuse(r, range + QString::number(low) + T::Range8191Tail, 3, row);
    }
    out.setSlotU16(slot, field, uint16_t(*v));
    return true;
}

bool checkNames(MuxOutputTable &out, int slot, const ProgramPanel &panel, PageRefusal &r)
{
    const QString name = panel.serviceName.trimmed();
    const QString provider = panel.provider.trimmed();
    const QString tooLong = T::ExceedLengthLimitSpaced + QStringLiteral("40");
    // Both names are judged before either is stored. The flag tells the page which edit to put
    // back.
    if (const QString refusal = PageNameRefusal(name, T::ServiceNameLabel, tooLong); !refusal.isEmpty()) {
        inform(refusal);
        r.restoreServiceName = true;
        return false;
    }
    if (const QString refusal = PageNameRefusal(provider, T::ServiceProviderLabel, tooLong); !refusal.isEmpty()) {
        inform(refusal);
        r.restoreProvider = true;
        return false;
    }
    // The provider is written only when the service name was taken.
    return out.putPageName(slot, MuxSlot::ServiceName, panel.serviceName, name)
        && out.putPageName(slot, MuxSlot::ProviderName, panel.provider, provider);
}

bool checkProgramNumber(MuxOutputTable &out, const MuxProgramPage &page, GridRows &rows, PageRefusal &r)
{
    const int slot = page.slot;
    const auto v = number(cellOf(rows, 1, 3));
    const QString old = QString::number(out.outputProgramNumber(slot));
    // A number past 16 bits is refused like text: stored, it would be cut to
    // another program number.
    if (!v || *v < 0 || *v > 0xFFFF) {
        setCellOf(rows, 1, 3, old);
        return refuse(r, T::ProgNoFormat, 3, 1);
    }
    const auto &numbers = page.portProgramNumbers;
    // The list holds this program's own number too, so an unchanged number has to pass before the
    // search. With programs 5 and 7, program 5 may stay 5 but not become 7.
    if (*v != out.outputProgramNumber(slot) && std::find(numbers.begin(), numbers.end(), uint16_t(*v)) != numbers.end()) {
        ShowMainMessage(T::ProgNo, T::ConflictWithOtherProgNo, 0, 2, 0);
        setCellOf(rows, 1, 3, old);
        return false;
    }
    out.setSlotU16(slot, MuxSlot::OutputProgramNumber, uint16_t(*v));
    return true;
}

// Stores the output PID and stream type of one PID row; the input side is left to secondPass. The
// output PID is already written when the stream type is refused, so a failure relies on the caller
// to restore the table.
bool checkStreamRow(MuxOutputTable &out, int slot, int i, GridRows &rows, PageRefusal &r)
{
    const int row = 4 + i;
    const QString n = cellOf(rows, row, 0);
    // Rows labelled generic may use the whole PID range, the others start at 32.
    const int low = n.contains(QLatin1String("Generic")) ? 0 : 32;
    const auto restoreOut = [&] { setCellOf(rows, row, 3, QString::number(out.pidU16(slot, i, MuxPid::OutputPid) & 0x1FFF)); };
    const auto restoreType = [&] { setCellOf(rows, row, 1, hex2(out.pidU16(slot, i, MuxPid::StreamType))); };
    const auto v = number(cellOf(rows, row, 3));
    if (!v) {
        restoreOut();
        return refuse(r, n + QLatin1Char(' ') + T::OutputValueFormatBang, 3, row);
    }
    if (*v < low || *v > 8191) {
        restoreOut();
        return refuse(r,
                      n + QLatin1Char(' ') + T::OutputValueWord + T::ExceedValueRange + QLatin1Char(' ')
                          + QString::number(low) + T::Range8191Tail,
                      3, row);
    }
    // A row that reads "Disable" keeps its PID disabled.
    const bool disabled = cellOf(rows, row, 1).trimmed() == T::Disable;
    out.setPidU16(slot, i, MuxPid::OutputPid, uint16_t(*v) | (disabled ? DisabledPidFlag : 0));
    // "Disable" is not hexadecimal and would be refused as a type, so a disabled row keeps the
    // stream type already stored.
    if (!disabled) {
        const auto type = hexNumber(cellOf(rows, row, 1));
        if (!type || *type < 0 || *type > 0xFF) {
            restoreType();
            return refuse(r, n + QLatin1Char(' ') + T::StreamTypeWord + T::ExceedValueRange + T::Range0xff, 1, row);
        }
        // An ECM row reads " " (no stream type of its own); a generic one keeps
        // its ECM type too, or an OK without an edit would store 0 over it.
        if (plainLabel(n) != T::EcmLabel)
            out.setPidU16(slot, i, MuxPid::StreamType, uint16_t(*type));
    }
    return true;
}

// Runs only after rows were added, once the first pass has stored the output side and the new PID
// count is set. It fills in the input PID and finds the ports that belong to it.
bool secondPass(MuxOutputTable &out, int slot, int i, GridRows &rows, PageRefusal &r)
{
    const int row = 4 + i;
    const QString n = cellOf(rows, row, 0);
    const QString c1 = cellOf(rows, row, 1);
    const bool disable = c1 == T::Disable;
    // A single blank is how an ECM row shows its type. It must be tested before hexNumber, which
    // would trim it to empty text and store 0.
    if (c1 == QLatin1String(" ")) {
        out.setPidU16(slot, i, MuxPid::StreamType, StreamCode::Ecm);
    } else if (!disable) {
        const auto type = hexNumber(c1);
        if (!type || *type < 0 || *type > 0xFF) {
            setCellOf(rows, row, 1, hex2(out.pidU16(slot, i, MuxPid::StreamType)));
            return refuse(r, n + QLatin1Char(' ') + T::StreamTypeWord + T::ExceedValueRange + T::Range0xff, 1, row);
        }
        out.setPidU16(slot, i, MuxPid::StreamType, uint16_t(*type));
    }
    const auto in = number(cellOf(rows, row, 2));
    const auto restoreIn = [&] { setCellOf(rows, row, 2, QString::number(out.pidU16(slot, i, MuxPid::InputPid) & 0x1FFF)); };
    if (!in) {
        restoreIn();
        return refuse(r, n + QLatin1Char(' ') + T::InputValueFormat, 2, row);
    }
    if (*in < 0 || *in > 8191) {
        restoreIn();
        return refuse(r, n + QLatin1Char(' ') + T::InputValueWord + T::ExceedValueRange + T::Range8191, 2, row);
    }
    // This is the starting value; the loop below may replace it with the port of another entry
    // that has the same input PID.
    if (n.contains(QLatin1String("Generic")))
        out.setPidU8(slot, i, MuxPid::InputPort, uint8_t(GenericInputPort));
    out.setPidU16(slot, i, MuxPid::InputPid, uint16_t(*in));
    // Takes the ports from the entries with the same input PID, the last match deciding. If
    // entries 0 and 3 both read PID 256, entry 0 ends with the ports of entry 3. An entry also
    // matches itself, which changes nothing, so a PID found nowhere else keeps its ports.
    for (int j = 0; j < out.pidCount(slot); ++j) {
        if (out.pidU16(slot, j, MuxPid::InputPid) != uint16_t(*in))
            continue;
        out.setPidU8(slot, i, MuxPid::InputPort, out.pidU8(slot, j, MuxPid::InputPort));
        out.setPidU8(slot, i, MuxPid::OutputPort, out.pidU8(slot, j, MuxPid::OutputPort));
        if (disable)
            out.setPidU16(slot, i, MuxPid::OutputPid, out.pidU16(slot, i, MuxPid::OutputPid) | DisabledPidFlag);
    }
    return true;
}

} // namespace

// Writes the grid into `out` as it checks, so after a false return the slot may be partly changed
// and the caller must put its own copy back.
bool CheckProgramPids(MuxOutputTable &out, MuxProgramPage &page, const ProgramPanel &panel, GridRows &rows,
                      PageRefusal &r)
{
    const int slot = page.slot;
    page.portProgramNumbers.clear();
    // Collected before the new number is stored, so that checkProgramNumber compares with the
    // numbers the output held up to now.
    for (int s = 0; s < MaxPrograms; ++s)
        if (out.used(s))
            page.portProgramNumbers.push_back(out.outputProgramNumber(s));
    if (!checkNames(out, slot, panel, r))
        return false;
    out.setSlotU16(slot, MuxSlot::ServiceType, ServiceTypeOfItem(panel.serviceTypeItem, panel.serviceTypeHex));
    if (!checkProgramNumber(out, page, rows, r))
        return false;
    const int low = page.generic ? 0 : 32;
    if (!checkPid(out, slot, MuxSlot::PmtPid, rows, 2, low, T::PMTPIDRange, T::PMTPIDFormat, r)
        || !checkPid(out, slot, MuxSlot::OutputPcrPid, rows, 3, low, T::PCRPIDRange, T::PCRPIDFormat, r))
        return false;
    const int pidRows = std::max(0, int(rows.size()) - 4);
    for (int i = 0; i < pidRows; ++i)
        if (!checkStreamRow(out, slot, i, rows, r))
            return false;
    // The count has to be set between the passes: secondPass searches up to pidCount, and would
    // miss the added rows under the old count.
    out.setPidCount(slot, pidRows);
    if (page.rowsChanged)
        for (int i = 0; i < pidRows; ++i)
            if (!secondPass(out, slot, i, rows, r))
                return false;
    return true;
}

// Collects the PIDs of all used programs one by one and tests each against those gathered so far,
// beginning with the reserved ones. `own` marks the rows of the edited program, and `held` carries
// the clashes that were there before the edit.
bool CheckPIDConflicts(OldMuxTables &t, const MuxProgramPage &page, QString &label, const PidClashes &stored)
{
    MuxOutputTable &out = t.output;
    const StoredMeeting held = StoredMeetingOf(stored);
    if (out.usedCount() == 0) {
        inform(T::NoOutputMuxProg);
        return false;
    }
    std::vector<PIDInfoRow> rows = ReservedPidRows();
    rows.reserve(3200);
    const auto check = [&](PIDInfoRow row, bool own) {
        rows.push_back(std::move(row));
        return !ProgramPidRowConflicts(rows, label, own, out.bytes(), held);
    };
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const bool own = s == page.slot;
        const int group = out.inputPort(s);
        const QString name = QString::fromLatin1(out.serviceName(s));
        if (out.pmtPid(s) != 0) {
            uint16_t inPmt = 0;
            // Only real input ports index t.inputs. For other groups, and for a program number the
            // input does not list, the input PMT PID stays 0.
            if (group < OldMuxInputPorts) {
                const InputPortTable &in = t.inputs[std::size_t(group)];
                for (int k = 0; k < MaxPrograms; ++k)
                    if (in.programNumber(k) == out.inputProgramNumber(s))
                        inPmt = in.pmtPid(k) & 0x1FFF;
            }
            if (!check({inPmt, quint16(out.pmtPid(s) & 0x1FFF), group, T::PMTPIDLabel, name, s, -1}, own))
                return false;
        }
        // Input PCR PIDs 0 and 8191 add no PCR row; 8191 is the null packet PID, which a PMT uses
        // to say that the program has no PCR.
        if (out.inputPcrPid(s) > 0 && out.inputPcrPid(s) < 8191
            && !check({out.inputPcrPid(s), quint16(out.outputPcrPid(s) & 0x1FFF), group, T::PCRPIDLabel, name, s, -1}, own))
            return false;
        for (int l = 0; l < out.pidCount(s); ++l) {
            const uint16_t word = out.pidU16(s, l, MuxPid::OutputPid);
            // A disabled PID is not sent, so its number is free for others.
            if (word & DisabledPidFlag)
                continue;
            const bool generic = out.pidU8(s, l, MuxPid::InputPort) == GenericInputPort;
            if (!check({quint16(out.pidU16(s, l, MuxPid::InputPid) & 0x1FFF), word, group,
                        ConflictLabel(out.pidU16(s, l, MuxPid::StreamType), generic), name, s, l},
                       own))
                return false;
        }
    }
    return true;
}

bool ApplyProgramPage(OldMuxTables &t, MuxProgramPage &page, const ProgramPanel &panel, GridRows &rows,
                      PageRefusal &refusal)
{
    // The owners are read here, before the edit changes the table.
    return ApplyProgramPage(t, page, panel, rows, refusal, MuxOutputOwners(t));
}

// Runs the grid checks, the clash test among programs, the clash test against `owners` and the PMT
// update, in that order, and commits only when all passed. Corrections made to the grid's cells
// are not undone with the table, so the operator sees the restored values.
bool ApplyProgramPage(OldMuxTables &t, MuxProgramPage &page, const ProgramPanel &panel, GridRows &rows,
                      PageRefusal &refusal, const CaPidOwners &owners)
{
    MuxOutputTable &out = t.output;
    const int slot = page.slot;
    if (!out.used(slot))
        return false;
    const int port = out.inputPort(slot);
    const uint16_t oldNumber = out.outputProgramNumber(slot);
    // The whole table is copied, not just the slot, because the checks below write straight into
    // it.
    const MuxOutputTable kept = out;
    // A clash the output held before is not this edit's.
    const PidClashes stored = StoredPidClashes(out, owners);
    // `stored` has to be complete before this call: taken afterwards, it would count the edit's
    // own clashes as old ones and let them through.
    if (!CheckProgramPids(out, page, panel, rows, refusal)) {
        out = kept;
        return false;
    }
    if (!CheckPIDConflicts(t, page, refusal.conflictLabel, stored)) {
        out = kept;
        return false;
    }
    // A second test on the finished table: it also sees the PIDs in `owners`, which the program
    // rows above do not include.
    if (const auto clash = FindNewPidClash(stored, out, owners)) {
        out = kept;
        TellOutputPidClash(*clash);
        refusal.conflictLabel = clash->label;
        return false;
    }
    // Until the move at the end, a refusal needs to restore only the table; the PSI copy is simply
    // dropped.
    OutputPortPsi work = t.outputPsi;
    // A program that does not come from a real input port has no input PMTs to draw on, and passes
    // null.
    const psi::PMTArray *inputs = port < OldMuxInputPorts ? &t.inputPsi[std::size_t(port)].pmt : nullptr;
    if (!psi::UpdateMuxOutputPMT(psi::keys::Modify, out.programWriter(slot), inputs, &page.oldPids, page.pmtIndex,
                                 work.pmtPids, work.pmt)) {
        // Told, not dropped silently: the operator learns the edit was not taken.
        TellTableRefused(QString::fromLatin1(psi::texts::TitlePMT), out.outputProgramNumber(slot));
        refusal.tableRefused = true;
        out = kept;
        return false;
    }
    // Moving the services to the new number keeps the SDT's size, so this is never refused.
    (void)psi::UpdateMuxOutputSDT(psi::keys::Modify, out.program(slot), oldNumber, work.sdt, out.view());
    // Disabled PIDs stay in the program, marked not routed: the PMT leaves
    // them out, the program block keeps them, and a later opening shows them
    // as "Disable" so they can be enabled again.
    t.outputPsi = std::move(work);
    return true;
}

std::optional<QString> CheckTsIdText(const QString &text)
{
    const auto v = number(text);
    const QString label = T::TSIDLabel.trimmed();
    // Negative numbers get the format message and numbers that are too large the range message:
    // "-1" is a format error, "70000" exceeds the range.
    if (!v || *v < 0)
        return label + QLatin1Char(' ') + T::ParamFormatErrorSpaced;
    if (*v > 65535)
        return label + QLatin1Char(':') + T::ExceedValueRangeSpaced + T::Range65535;
    return std::nullopt;
}

// Only builds the message and shows nothing. `fieldLabel` names the edit at fault, so one check
// can serve more than one field.
std::optional<QString> CheckEmmText(const QString &fieldLabel, const QString &text)
{
    const auto v = number(text);
    const QString head = T::EMMPIDLabel.trimmed() + QLatin1Char(' ') + fieldLabel.trimmed();
    if (!v || *v < 0)
        return head + QLatin1Char(' ') + T::ParamFormatErrorSpaced;
    if (*v > 8191)
        return head + QLatin1Char(':') + T::ExceedValueRangeSpaced + T::Range8191;
    return std::nullopt;
}

bool ApplyEmmPage(OldMuxTables &t, const MuxProgramPage &page, const QString &inputText, const QString &outputText)
{
    return ApplyEmmPage(t, page, inputText, outputText, MuxOutputOwners(t));
}

bool ApplyEmmPage(OldMuxTables &t, const MuxProgramPage &page, const QString &inputText, const QString &outputText,
                  const CaPidOwners &owners)
{
    MuxOutputTable &out = t.output;
    const int e = page.emmIndex;
    // The page may hold an index that names no EMM entry; nothing is changed then.
    if (e < 0 || e >= out.emmCount())
        return false;
    // The output text is the first argument here, the reverse of this method's own order. Both
    // texts are read before the table is touched, and only the output value goes on to the change.
    const auto output = ReadEmmValues(outputText, inputText);
    if (!output)
        return false;
    return ChangeEmmOutputPid(out, e, *output, MuxInputCats(t), t.outputPsi.cat, owners);
}

// Tests the same limits as CheckTsIdText but shows the message itself, so it can be called without
// that check.
bool ApplyTsPage(OldMuxTables &t, const QString &text)
{
    const auto v = number(text);
    if (!v || *v < 0) {
        inform(T::ParamFormatError);
        return false;
    }
    if (*v > 65535) {
        inform(T::TSIDLabel.trimmed() + QLatin1Char(':') + T::ExceedValueRange + T::Range65535);
        return false;
    }
    // The SDT carries the transport stream ID as well, so it is changed along with the output
    // table. The range test above makes the cast to 16 bits lossless.
    ChangeOutputTsid(t.output, t.outputPsi.sdt, uint16_t(*v));
    return true;
}

} // namespace mux
