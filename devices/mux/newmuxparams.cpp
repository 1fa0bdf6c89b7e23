/*
 * Translates between the multiplexer's stored byte blocks and the text its window shows, and
 * assembles what an Apply sends. Port parameters and lookup entries are decoded into structs,
 * turned into control texts and grid rows, and read back from them. The same rows also become PID
 * owner records, which the output tables are checked against before anything is handed on.
 * PrepareApply ties these together in a fixed order: parameters, lookup table, then each output
 * port's sections and block; MakeSetNewMuxArgs then puts the result into operation slots. The
 * functions keep no state of their own, so stored blocks, tables and grids come in as arguments.
 */
#include "devices/mux/newmuxparams.h"

#include "devices/mux/listitems.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/outputpidcheck.h"
#include "psi/sectionbuild.h"

#include <algorithm>

namespace mux {

namespace {

using psi::LeView;
namespace T = NewMuxTexts;

constexpr int MaxPid = MaxLutPid;

// Gives an empty text for a row or column past the end, so a short row reads like one with blank
// cells and fails number conversion instead of indexing out of range.
QString cell(const GridRows &rows, int r, int c)
{
    return r < rows.size() && c < rows[r].size() ? rows[r][c] : QString();
}

// Pads a short row with empty cells up to column `c`; a row past the end is ignored, never
// created.
void setCell(GridRows &rows, int r, int c, const QString &text)
{
    if (r >= rows.size())
        return;
    while (rows[r].size() <= c)
        rows[r].append(QString());
    rows[r][c] = text;
}

// The title row plus one blank row numbered 1. LutGridRows overwrites that blank row with its
// first entry, so the row has to exist.
GridRows emptyLutGrid()
{
    return {{T::LutNumber, T::LutInputPort, T::LutInputPID, T::LutOutputPID}, {QStringLiteral("1"), {}, {}, {}}};
}

// One lookup grid into `entries`; false after "ParamFormatError" or the range message.
bool readLutGrid(const GridRows &rows, int port, std::vector<LutEntry> &entries, const ApplyDialogs &dialogs)
{
    // Rows are gathered here first and joined to `entries` only when the whole grid has read, so a
    // refused grid adds nothing.
    std::vector<LutEntry> read;
    for (int r = 1; r < rows.size(); ++r) {
        const auto n = ReadLutRowNumbers(cell(rows, r, 1), cell(rows, r, 2), cell(rows, r, 3));
        // The shown port counts from 1 and is stored less one in a byte, so 1 to 256 becomes 0 to
        // 255.
        if (!n || n->port < 1 || n->port > 256) {
            dialogs.inform(T::Lut, T::ParamFormatError, 0);
            return false;
        }
        read.push_back({static_cast<uint8_t>(n->port - 1), static_cast<uint8_t>(port), n->inputPid, n->outputPid});
    }
    entries.insert(entries.end(), read.begin(), read.end());
    return true;
}

} // namespace

// Reads the three cells of a lookup row, or nothing if one of them is not a number. The first four
// characters of the port text are dropped before conversion, so a text of four characters or fewer
// fails. PIDs are accepted up to 65535, not 8191, and the port's range is left to the caller:
// readLutGrid checks it.
std::optional<LutRowNumbers> ReadLutRowNumbers(const QString &port, const QString &inputPid, const QString &outputPid)
{
    bool okPort = false, okIn = false, okOut = false;
    const int input = port.trimmed().mid(4).toInt(&okPort);
    const uint inPid = inputPid.trimmed().toUInt(&okIn);
    const uint outPid = outputPid.trimmed().toUInt(&okOut);
    if (!okPort || !okIn || !okOut || inPid > 0xFFFF || outPid > 0xFFFF)
        return std::nullopt;
    return LutRowNumbers{input, uint16_t(inPid), uint16_t(outPid)};
}

// Rows that do not read are skipped, so a position in the result does not match the grid. Use
// `gridRow` to get back to the row; grid row 0 holds the titles.
std::vector<LutRowNumbers> ReadableLutRows(const GridRows &rows)
{
    std::vector<LutRowNumbers> read;
    for (int r = 1; r < rows.size(); ++r)
        if (auto n = ReadLutRowNumbers(cell(rows, r, 1), cell(rows, r, 2), cell(rows, r, 3))) {
            n->gridRow = r;
            read.push_back(*n);
        }
    return read;
}

// Row 0 stands for all readable rows, since the title row has no PID of its own. PIDs are cut to
// 13 bits: 8200 gives 8.
std::vector<uint16_t> LutRowPids(const GridRows &rows, int row)
{
    std::vector<uint16_t> pids;
    for (const LutRowNumbers &n : ReadableLutRows(rows))
        if (row == 0 || n.gridRow == row)
            pids.push_back(n.outputPid & 0x1FFF);
    return pids;
}

// Compares entry by entry in order, so the same rows in another order count as different. The
// output port is not compared.
bool SameLutRows(const std::vector<LutEntry> &a, const std::vector<LutEntry> &b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const LutEntry &x, const LutEntry &y) {
        return x.inputPort == y.inputPort && x.inputPid == y.inputPid && x.outputPid == y.outputPid;
    });
}

CaPidOwners NewMuxOwners(const QByteArray &lutBlock, const QByteArray &param)
{
    return WithCarriedTables(WithLookup({}, DecodeLut(lutBlock), true), param);
}

// Rebuilds the list from scratch with one element per output port, because its index is the port
// number. A port the block is too short for gets an empty element, which keeps the later ports in
// their places.
CaPidOwners WithCarriedTables(CaPidOwners ca, const QByteArray &param)
{
    ca.carriesByPort.clear();
    for (int p = 0; p < NewMuxOutputPorts; ++p) {
        const auto port = ReadPortParam(param, p);
        ca.carriesByPort.push_back(port ? CarriedByEnables(port->enables) : CarriedTables{});
    }
    return ca;
}

// Joins two states: the tables carried under the sheet's parameters and, as held ones, those
// carried under the parameters the device still has.
CaPidOwners WithLutRowTables(CaPidOwners ca, const QByteArray &sheetParam, const QByteArray &heldParam)
{
    return WithHeldTables(WithCarriedTables(std::move(ca), sheetParam), WithCarriedTables({}, heldParam));
}

// Judges one port's grid as it stands on screen against that port's output table. `row` limits the
// PIDs examined to one grid row, or takes all of them when 0. A port number outside the range
// passes, as there is no table to check.
bool CheckPortLutOwners(const NewMuxTables &tables, int port, const GridRows &rows, const QByteArray &storedLut,
                        const QByteArray &sheetParam, const QByteArray &heldParam, int row)
{
    if (port < 0 || port >= NewMuxOutputPorts)
        return true;
    std::vector<LutEntry> lut;
    std::vector<int> gridRows;
    // Runs parallel to `lut`: each push to one needs a push to the other. Entries that come from
    // the stored table get 0, as they have no row in this grid.
    for (const LutEntry &e : DecodeLut(storedLut))
        if (e.outputPort != port) {
            // Only other ports' entries are taken from the stored table; this port's come from the
            // grid, so a row just edited or deleted is not judged by its old value.
            lut.push_back(e);
            gridRows.push_back(0);
        }
    for (const LutRowNumbers &n : ReadableLutRows(rows)) {
        lut.push_back({uint8_t(n.port - 1), uint8_t(port), n.inputPid, n.outputPid});
        gridRows.push_back(n.gridRow);
    }
    const OutputTSTable &out = tables.outputs[std::size_t(port)];
    const CaPidOwners ca = WithLutRowTables(WithLookup({}, lut, true, gridRows), sheetParam, heldParam).atPort(port);
    return CheckLeftLutRow(out, tables.storedClashes[std::size_t(port)], ca, LutRowPids(rows, row), row);
}

// Returns a copy of the parameters in which only the enable bits follow the sheet; unlike the
// Apply, it leaves bitrate, packet length and intervals as stored.
QByteArray WithSheetEnables(QByteArray param, std::span<const PortControls> controls)
{
    for (std::size_t p = 0; p < controls.size(); ++p) {
        std::optional<PortParam> port = ReadPortParam(param, int(p));
        // Ports lie one after another in the block, so once one does not fit, none after it can.
        if (!port)
            break;
        // The upper four bits have no control here and are kept. With 0xF5 stored and only the
        // first two boxes ticked, the result is 0xF0 + 0x03 = 0xF3.
        port->enables &= 0xF0;
        for (std::size_t b = 0; b < 4; ++b)
            if (controls[p].enables[b])
                port->enables |= uint8_t(1u << b);
        // The port was just read from the block: it is written back in place.
        (void)WritePortParam(param, int(p), *port);
    }
    return param;
}

// Builds the owners for all ports from unsaved grids, the index of a grid being its output port.
// The stored lookup table and parameters are added as held ones, so both the new and the present
// state are represented.
CaPidOwners SheetOwners(std::span<const GridRows> grids, const QByteArray &storedLut, const QByteArray &sheetParam,
                        const QByteArray &heldParam)
{
    std::vector<LutEntry> lut;
    std::vector<int> gridRows;
    for (std::size_t p = 0; p < grids.size(); ++p)
        for (const LutRowNumbers &n : ReadableLutRows(grids[p])) {
            lut.push_back({uint8_t(n.port - 1), uint8_t(p), n.inputPid, n.outputPid});
            gridRows.push_back(n.gridRow);
        }
    return WithHeldTables(
        WithCarriedTables(WithHeldLookup(WithLookup({}, lut, true, gridRows), DecodeLut(storedLut), true), sheetParam),
        WithCarriedTables({}, heldParam));
}

namespace {

// The port's parameters from its sheet; a refused bitrate keeps the stored one.
PortParam readPortParam(int port, const PortControls &c, const PortParam &stored, QString &bitrateText,
                        const ApplyDialogs &dialogs)
{
    // Starting from the stored values lets a refused bitrate fall back without further work.
    PortParam p = stored;
    const QString prefix = T::OutputPortWord + QString::number(port + 1) + QLatin1Char(' ') + T::OutputBitrateLabel
        + QLatin1Char(' ');
    bool ok = false;
    const qlonglong value = c.bitrate.trimmed().toLongLong(&ok);
    bitrateText = c.bitrate;
    // A bad bitrate does not stop the Apply: the operator is told, the stored value is sent, and
    // `bitrateText` returns that value for the edit.
    if (!ok || value < 1000 || value > 50000) {
        dialogs.inform(QString(), prefix + (ok ? T::ExceedValueRange1000 : T::ErrorDataFormat), 0);
        bitrateText = QString::number(stored.bitrate);
    } else {
        p.bitrate = static_cast<uint32_t>(value);
    }
    p.packetLength = ListByteOf(c.packetLength, 0, stored.packetLength);
    p.enables = stored.enables & 0xF0;
    for (std::size_t b = 0; b < 4; ++b) {
        if (c.enables[b])
            p.enables |= uint8_t(1u << b);
        p.intervals[b] = ListByteOf(c.intervals[b], 1, stored.intervals[b]);
    }
    return p;
}

} // namespace

// Layout within a port's record: bitrate in four bytes at 0, packet length at 4, enables at 6, the
// four intervals at 8 to 11. WritePortParam must use the same offsets.
std::optional<PortParam> ReadPortParam(const QByteArray &block, int port)
{
    const LeView<const uint8_t> v(psi::bytesOf(block));
    // A negative port would wrap to a huge unsigned offset, so it is raised to 0 here and refused
    // by the next test.
    const std::size_t at = PortParamSize * std::size_t(std::max(port, 0));
    if (port < 0 || !v.contains(at, PortParamSize))
        return std::nullopt;
    PortParam p;
    p.bitrate = *v.u32(at);
    p.packetLength = *v.u8(at + 4);
    p.enables = *v.u8(at + 6);
    for (std::size_t i = 0; i < 4; ++i)
        p.intervals[i] = *v.u8(at + 8 + i);
    return p;
}

// Overwrites the record in place and never grows the block. Bytes 5 and 7 are not touched and keep
// what they held; on false nothing has been written.
bool WritePortParam(QByteArray &block, int port, const PortParam &p)
{
    const LeView<uint8_t> v(psi::bytesOf(block));
    const std::size_t at = PortParamSize * std::size_t(std::max(port, 0));
    if (port < 0 || !v.contains(at, PortParamSize))
        return false;
    v.setU32(at, p.bitrate);
    v.setU8(at + 4, p.packetLength);
    v.setU8(at + 6, p.enables);
    for (std::size_t i = 0; i < 4; ++i)
        v.setU8(at + 8 + i, p.intervals[i]);
    return true;
}

// Takes whole entries only; leftover bytes at the end that do not make up an entry are ignored.
std::vector<LutEntry> DecodeLut(const QByteArray &bytes)
{
    const LeView<const uint8_t> v(psi::bytesOf(bytes));
    std::vector<LutEntry> out;
    for (std::size_t at = 0; v.contains(at, LutEntrySize); at += LutEntrySize)
        out.push_back({*v.u8(at), *v.u8(at + 1), *v.u16(at + 2), *v.u16(at + 4)});
    return out;
}

QByteArray EncodeLut(const std::vector<LutEntry> &entries)
{
    // The size is fixed before the view is taken, because the view writes into this buffer and the
    // array must not be resized while it is in use.
    QByteArray out(static_cast<qsizetype>(entries.size() * LutEntrySize), '\0');
    const LeView<uint8_t> v(psi::bytesOf(out));
    std::size_t at = 0;
    for (const LutEntry &e : entries) {
        v.setU8(at, e.inputPort);
        v.setU8(at + 1, e.outputPort);
        v.setU16(at + 2, e.inputPid);
        v.setU16(at + 4, e.outputPid);
        at += LutEntrySize;
    }
    return out;
}

// Without `outputPort` the entries of all ports are listed. `firstPort` shifts the shown input
// number: stored port 0 is shown as 1 when it is 0, and as 0 when it is 1.
GridRows LutGridRows(const std::vector<LutEntry> &entries, std::optional<int> outputPort, int firstPort)
{
    GridRows rows = emptyLutGrid();
    bool first = true;
    for (const LutEntry &e : entries) {
        if (outputPort && e.outputPort != *outputPort)
            continue;
        // The title row makes `rows.size()` the next row number: after the first entry the size is
        // 2, so the second entry is numbered 2.
        const QStringList row{QString::number(first ? 1 : rows.size()), T::AsiPrefix + QString::number(e.inputPort + 1 - firstPort),
                              QString::number(e.inputPid), QString::number(e.outputPid)};
        if (first)
            rows[1] = row;
        else
            rows.append(row);
        first = false;
    }
    return rows;
}

QStringList AsiPortNames(int count)
{
    QStringList list;
    for (int i = 1; i <= count; ++i)
        list << T::AsiPrefix + QString::number(i);
    return list;
}

// Device sizes other than 10 or 16 inputs get an empty list.
QStringList LutPortPickList(int inputCount)
{
    return inputCount == 10 || inputCount == 16 ? AsiPortNames(inputCount) : QStringList();
}

// Corrects the PID cells of `rows` in place and returns one message per corrected cell. Blank
// cells pass, as a new row starts out blank.
QStringList CheckLutCellMessages(GridRows &rows, const std::vector<LutEntry> &stored)
{
    // Looks for the value in the same column of any stored entry, not in the same row. With 9000
    // stored as an input PID, 9000 stays in an input cell but becomes "0" in an output cell.
    const auto isStored = [&](int column, qlonglong v) {
        return std::any_of(stored.begin(), stored.end(), [&](const LutEntry &e) {
            return (column == 2 ? e.inputPid : e.outputPid) == v;
        });
    };
    QStringList messages;
    for (int r = 1; r < rows.size(); ++r) {
        for (int c = 2; c <= 3; ++c) {
            const QString text = cell(rows, r, c).trimmed();
            if (text.isEmpty())
                continue;
            bool ok = false;
            const qlonglong v = text.toLongLong(&ok);
            if (ok && v >= 0 && (v <= MaxPid || isStored(c, v)))
                continue;
            // A negative number still converts, so it gets the range message rather than the
            // format one.
            messages << (ok ? T::ExceedValueRange8191 : T::ParamFormatErrorSpaced);
            setCell(rows, r, c, QStringLiteral("0"));
        }
    }
    return messages;
}

void DeleteLutRow(GridRows &rows, int current)
{
    const int dataRows = int(rows.size()) - 1;
    // The grid never loses its last data row: it is blanked instead, whatever `current` is. An
    // empty grid gets the default titles as well.
    if (dataRows <= 1) {
        rows = GridRows{rows.value(0, emptyLutGrid()[0]), {QStringLiteral("1"), {}, {}, {}}};
        return;
    }
    if (current < 1 || current > dataRows)
        return;
    rows.removeAt(current);
    // The first column holds the row number, so it is rewritten after a removal: deleting row 2 of
    // 3 turns the old row 3 into 2.
    for (int r = 1; r < rows.size(); ++r)
        setCell(rows, r, 0, QString::number(r));
}

PortControls ControlsOf(const PortParam &p)
{
    PortControls c;
    c.bitrate = QString::number(p.bitrate);
    c.packetLength = ListItemOf(p.packetLength, 0, 1);
    for (std::size_t b = 0; b < 4; ++b) {
        c.enables[b] = (p.enables >> b) & 1u;
        c.intervals[b] = ListItemOf(p.intervals[b], 1, 5);
    }
    return c;
}

// Returns the message to show, or nothing when the text passes. Leaving the edit allows 0 to
// 200000; the narrower 1000 to 50000 is applied in readPortParam, so 100000 passes here and is
// refused on Apply.
std::optional<QString> CheckBitrateOnLeave(const QString &text)
{
    bool ok = false;
    const qlonglong v = text.trimmed().toLongLong(&ok);
    if (!ok || v < 0)
        return T::OutputBitrateLabel + T::ParamFormatErrorSpaced;
    if (v > 200000)
        return T::OutputBitrateLabel + T::ExceedValueRangeSpaced + T::Range200000;
    return std::nullopt;
}

// Works on copies and leaves `tables` and the request unchanged. `ok` is set only at the very end,
// so after an early return `data` may be partly filled and must not be sent; `lutRefused` marks
// the returns caused by the lookup grids.
ApplyResult PrepareApply(const ApplyRequest &req, const NewMuxTables &tables, const ApplyDialogs &dialogs)
{
    ApplyResult res;
    const int outputs = std::clamp(req.outputCount, 0, NewMuxOutputPorts);
    NewMuxApplyData &d = res.data;
    d.param = req.param;
    for (int p = 0; p < outputs; ++p) {
        // Read from `d.param`, which began as the request's block, so each port's own stored
        // values back up its sheet.
        const PortParam stored = ReadPortParam(d.param, p).value_or(PortParam{});
        // A parameter block too short for the port cannot carry its values.
        if (!WritePortParam(d.param, p, readPortParam(p, req.controls[std::size_t(p)], stored,
                                                      res.bitrateTexts[std::size_t(p)], dialogs))) {
            dialogs.inform(T::OutputPortTitle + QString::number(p + 1), T::ErrorDataFormat, 2);
            return res;
        }
    }

    std::vector<LutEntry> lut;
    res.lutGrids = req.lutGrids;
    for (int p = 0; p < outputs; ++p) {
        GridRows &rows = res.lutGrids[std::size_t(p)];
        if (rows.isEmpty())
            continue;
        const QString title = T::PortLutPrefix + QString::number(p + 1) + T::PortLutSuffix;
        const GridCheck check = ValidateGridCells(title, rows, {false, true, true, true}, {}, 0);
        // A port skipped here or for an empty grid adds no entries, and the stored ones are not
        // brought back below, so its old rows leave the table that is sent.
        if (check.result == 1)
            continue;
        if (check.result == -1 || !readLutGrid(rows, p, lut, dialogs)) {
            res.lutRefused = true;
            return res;
        }
    }
    // Entries for an output port whose grid is not read (ports 3 and 4 of a
    // two-output device, or a port byte beyond the four) were never shown:
    // they go back as they came, so an Apply does not drop them.
    for (const LutEntry &e : DecodeLut(req.storedLut))
        if (e.outputPort >= outputs)
            lut.push_back(e);
    d.lut = EncodeLut(lut);
    // The lookup rows own their output PIDs on their port: a row onto a PID
    // a program or EMM entry holds stops the Apply with both named.
    // (A port without rows is the program send's to check.) The table goes
    // out before the parameters, so its rows meet the tables the device
    // still sends too.
    const CaPidOwners owners = WithCarriedTables(WithLookup({}, lut, true), d.param);
    const CaPidOwners lutOwners = WithLutRowTables(WithLookup({}, lut, true), d.param, req.param);
    for (int p = 0; p < outputs; ++p) {
        const CaPidOwners rows = lutOwners.atPort(p);
        if (!rows.lookup.empty()
            && !CheckOutputPids(tables.outputs[std::size_t(p)], tables.storedClashes[std::size_t(p)], rows)) {
            res.lutRefused = true;
            return res;
        }
    }

    std::array<OutputTSTable, NewMuxOutputPorts> &outs = res.outputs;
    // The sections and blocks below are built from this copy, which goes back to the caller in the
    // result.
    outs = tables.outputs;
    // A port whose block did not read holds no table of the device's:
    // nothing of it goes out (an empty entry keeps the ports' places), the
    // rest of the Apply does, and the operator is told which port first.
    for (int p = 0; p < outputs; ++p)
        if (tables.outputUnread[std::size_t(p)])
            InformUnreadOutput(dialogs, T::NewMuxOutputBlockName, p);
    for (int p = 0; p < outputs; ++p) {
        if (tables.outputUnread[std::size_t(p)]) {
            for (QList<QByteArray> *list : {&d.outputCat, &d.outputPmt, &d.outputSdt, &d.outputNit, &d.outputBlocks})
                list->append(QByteArray());
            continue;
        }
        const QString portName = T::OutputPortTitle + QString::number(p + 1);
        const std::optional<PortPsiSections> built = BuildPortPsiSections(
            tables.outputPsi[std::size_t(p)], outs[std::size_t(p)], LoadedInputPmts(tables.inputPsi), portName, dialogs,
            LoadedInputCats(tables.inputPsi));
        if (!built)
            return res;
        res.pmtsInStep[std::size_t(p)] = built->pmtInStep;
        res.built[std::size_t(p)] = *built;
        // Each output port has four bits of the mask: port index 2 uses bits 8 to 11. The input
        // ports start at bit 16.
        d.changeMask |= built->changeMask << (4 * p);
        d.outputCat << built->cat;
        d.outputPmt << built->pmt;
        d.outputSdt << built->sdt;
        d.outputNit << built->nit;
        const std::optional<QByteArray> block =
            OutputBlockToSend(outs[std::size_t(p)], tables.storedOutputs[std::size_t(p)], BuildOutputBlock);
        if (!block) {
            dialogs.inform(OutputBlockRefusalTitle(p), OutputBlockRefusalText(), 0);
            return res;
        }
        // This check covers ports without lookup rows too, and uses the new parameters alone,
        // unlike the lookup check above.
        if (!CheckOutputPids(outs[std::size_t(p)], tables.storedClashes[std::size_t(p)], owners.atPort(p)))
            return res;
        d.outputBlocks << *block;
    }
    for (const InputPortPsi &in : tables.inputPsi) {
        d.inputCat << in.catBytes;
        d.inputPmt << in.pmtBytes;
        d.inputPat << in.patBytes;
    }
    if (req.fromBackup) {
        const int inputs = std::clamp(req.inputCount, 0, 16);
        // One bit per input from bit 16 up: 10 inputs give 0x3FF, shifted to 0x03FF0000. The limit
        // of 16 keeps the bits within 32.
        d.changeMask |= ((1u << inputs) - 1u) << 16;
        d.inputBlock = req.inputBlock;
    }
    res.ok = true;
    return res;
}

// The slot numbers are the agreement with the operation that reads them, so an entry cannot be
// moved here alone. The output lists are indexed by port, with an empty element for a port that
// did not read.
OperationArgs MakeSetNewMuxArgs(const NewMuxApplyData &d)
{
    OperationArgs a;
    a.operation = NewMuxTexts::SetNewMux;
    a.data[1] = d.outputBlocks;
    a.data[2] = d.outputCat;
    a.data[3] = d.outputPmt;
    a.table[1] = d.outputSdt;
    a.table[2] = d.outputNit;
    a.table[3] = d.inputCat;
    a.table[4] = d.inputPmt;
    a.table[5] = d.inputPat; // handed over with the others; the sequence sends no PAT
    // Filled only for an Apply from a backup; otherwise slot 7 keeps its default.
    if (d.inputBlock)
        a.table[7] = *d.inputBlock;
    a.table[11] = d.param;
    a.table[12] = d.lut;
    a.changeMask = d.changeMask;
    return a;
}

} // namespace mux
