#include "psieditor/mosaiccells.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "psi/byteutils.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/editorutils.h"
#include "psieditor/sdttexts.h"

#include <algorithm>

namespace psieditor::mosaic {

namespace t = sdttexts;

namespace {


// Bounded reader of the descriptor data; `ok` drops on the first read past it.
struct Reader {
    const psi::TDescriptorSlot &d;
    bool ok = true;
    uint8_t at(int i)
    {
        if (i < 0 || i >= d.length) {
            ok = false;
            return 0;
        }
        return d.data[static_cast<std::size_t>(i)];
    }
    uint16_t be16(int i) { return static_cast<uint16_t>(at(i) << 8 | at(i + 1)); }
};

} // namespace

psi::TMosaicCell FreeCell(int index)
{
    psi::TMosaicCell c;
    LogicalCellId(c) = static_cast<uint8_t>(index);
    CellIndex(c) = static_cast<uint8_t>(index);
    Linkage(c) = 1;
    return c;
}

psi::MosaicCellArray DefaultCells(int rows, int cols)
{
    psi::MosaicCellArray cells;
    for (int i = 0; i < rows * cols; ++i)
        cells.push_back(FreeCell(i));
    return cells;
}

MosaicLayout DefaultLayout()
{
    MosaicLayout l;
    l.cells = DefaultCells(l.rows(), l.cols());
    return l;
}

bool DecodeMosaic(const psi::TDescriptorSlot &d, MosaicLayout &out)
{
    Reader r{d};
    const uint8_t head = r.at(0);
    if (!r.ok)
        return false;
    MosaicLayout l;
    l.entryPointItem = head >> 7;
    l.colsItem = (head >> 4) & 7;
    l.rowsItem = head & 7;
    l.headReserved = head & 0x08;
    const int count = l.rows() * l.cols();
    l.cells.assign(static_cast<std::size_t>(count), psi::TMosaicCell{});
    int p = 1;
    while (p < d.length) {
        psi::TMosaicCell first;
        Marked(first) = 1;
        InUse(first) = 1;
        LogicalCellId(first) = r.at(p) >> 2;
        Presentation(first) = r.at(p + 1) & 7;
        const int n = r.at(p + 2);
        std::vector<int> members;
        for (int k = 0; k < n; ++k) {
            const int member = r.at(p + 3 + k) & 0x3F;
            if (member >= count)
                return false;
            members.push_back(member);
        }
        p += 3 + n;
        Linkage(first) = r.at(p);
        switch (Linkage(first)) {
        case 1:
            first.bouquetId = r.be16(p + 1);
            p += 3;
            break;
        case 2:
        case 3:
        case 4:
            first.originalNetworkId = r.be16(p + 1);
            first.transportStreamId = r.be16(p + 3);
            first.serviceId = r.be16(p + 5);
            p += 7;
            if (Linkage(first) == 4) {
                first.eventId = r.be16(p);
                p += 2;
            }
            break;
        default:
            p += 1;
            break;
        }
        if (!r.ok)
            return false;
        for (int member : members) {
            psi::TMosaicCell &cell = l.cells[static_cast<std::size_t>(member)];
            cell = first;
            CellIndex(cell) = static_cast<uint8_t>(member);
        }
    }
    for (int i = 0; i < count; ++i) {
        psi::TMosaicCell &cell = l.cells[static_cast<std::size_t>(i)];
        if (InUse(cell) == 0) {
            CellIndex(cell) = static_cast<uint8_t>(i);
            LogicalCellId(cell) = static_cast<uint8_t>(i);
            Linkage(cell) = 1;
        }
    }
    out = std::move(l);
    return true;
}

void ResizeRows(MosaicLayout &layout, int newRows)
{
    newRows = std::clamp(newRows, 1, 8);
    layout.rowsItem = newRows - 1;
    const std::size_t n = static_cast<std::size_t>(newRows * layout.cols());
    if (n == layout.cells.size())
        return;
    psi::MosaicCellArray cells(n);
    for (std::size_t i = 0; i < n; ++i)
        cells[i] = i < layout.cells.size() ? layout.cells[i] : FreeCell(static_cast<int>(i));
    layout.cells = std::move(cells);
}

void ResizeCols(MosaicLayout &layout, int newCols)
{
    newCols = std::clamp(newCols, 1, 8);
    const int oldCols = layout.cols();
    const int rows = layout.rows();
    layout.colsItem = newCols - 1;
    const std::size_t n = static_cast<std::size_t>(rows * newCols);
    if (n == layout.cells.size())
        return;
    psi::MosaicCellArray cells(n);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < newCols; ++c) {
            const int f = r * newCols + c;
            const std::size_t old = static_cast<std::size_t>(r * oldCols + c);
            psi::TMosaicCell &cell = cells[static_cast<std::size_t>(f)];
            if (c >= oldCols || old >= layout.cells.size()) {
                cell = FreeCell(f);
                continue;
            }
            cell = layout.cells[old];
            if (InUse(cell) == 0)
                LogicalCellId(cell) = static_cast<uint8_t>(f);
            CellIndex(cell) = static_cast<uint8_t>(f);
        }
    }
    layout.cells = std::move(cells);
}

void PropagateEdit(psi::MosaicCellArray &cells, int edited, uint8_t oldId)
{
    if (edited < 0 || static_cast<std::size_t>(edited) >= cells.size())
        return;
    const psi::TMosaicCell e = cells[static_cast<std::size_t>(edited)];
    const uint8_t newId = LogicalCellId(e);
    for (std::size_t h = 0; h < cells.size(); ++h) {
        if (static_cast<int>(h) == edited)
            continue;
        psi::TMosaicCell &cell = cells[h];
        const bool sameLogical = InUse(cell) != 0 && (LogicalCellId(cell) == oldId || LogicalCellId(cell) == newId);
        const bool joins = InUse(cell) == 0 && Marked(cell) != 0 && InUse(e) != 0;
        if (sameLogical || joins) {
            cell = e;
            CellIndex(cell) = static_cast<uint8_t>(h);
        }
    }
}

PageVerdict EncodeMosaic(const MosaicLayout &layout, psi::TDescriptorSlot &out, int *badCell)
{
    psi::MosaicCellArray cells = layout.cells;
    if (cells.size() != static_cast<std::size_t>(layout.rows() * layout.cols()))
        cells = DefaultCells(layout.rows(), layout.cols());
    psi::MosaicLogicalArray logical;
    const int bad = CheckMosaicNeighbours(cells, logical, layout.cols(), layout.rows());
    if (bad >= 0) {
        if (badCell)
            *badCell = bad;
        return EditorMessage::shown();
    }
    psi::TDescriptorSlot d;
    int length = 0;
    if (!psi::CheckDescriptorLength(d, cells, logical, length))
        return EditorMessage::shown();
    d.data[0] = static_cast<uint8_t>((layout.entryPointItem & 1) * 128 + (layout.colsItem & 7) * 16
                                     + (layout.headReserved & 0x08) + (layout.rowsItem & 7));
    d.tag = 0x51;
    d.length = static_cast<uint8_t>(length);
    out = d;
    return std::nullopt;
}

// ---- Cell dialog -----------------------------------------------------------------

LinkageFieldStates FieldStatesOfLinkage(int item)
{
    switch (item) {
    case 1: return {true, false, false};
    case 2:
    case 3: return {false, true, false};
    case 4: return {false, true, true};
    default: return {};
    }
}

CellForm FormOfCell(const psi::TMosaicCell &cell)
{
    CellForm f;
    f.inUse = InUse(cell) != 0;
    f.id = psi::HexText(LogicalCellId(cell), 2);
    if (Presentation(cell) < 4) {
        f.presentationItem = Presentation(cell);
    } else {
        f.presentationItem = PresentationUnknownItem;
        f.presentation = QString::number(Presentation(cell));
    }
    if (Linkage(cell) > 4) {
        f.linkageItem = LinkageUnknownItem;
        f.linkage = psi::HexText(Linkage(cell), 2);
    } else {
        f.linkageItem = Linkage(cell);
    }
    // A known linkage shows every identifier the cell holds, the unused ones
    // disabled: another linkage chosen then writes them as the cell held
    // them, and OK never sets the ones its linkage does not use.
    if (f.linkageItem >= 1 && f.linkageItem <= 4) {
        f.bouquetId = psi::HexText(cell.bouquetId, 4);
        f.originalNetworkId = psi::HexText(cell.originalNetworkId, 4);
        f.transportStreamId = psi::HexText(cell.transportStreamId, 4);
        f.serviceId = psi::HexText(cell.serviceId, 4);
        f.eventId = psi::HexText(cell.eventId, 4);
    }
    return f;
}

PageVerdict ApplyForm(const CellForm &form, psi::TMosaicCell &cell, bool *resetId)
{
    const qint64 id = HexStrToBytes(form.id);
    if (id < 0)
        return EditorMessage::shown(); // not hexadecimal: reported by HexStrToBytes
    if (id > 0x1F) {
        if (resetId)
            *resetId = true;
        return EditorMessage::local(t::LogicCellIdRange);
    }
    psi::TMosaicCell c = cell;
    // A stored in-use value other than 1 stays while the box stays checked.
    InUse(c) = form.inUse ? std::max<uint8_t>(InUse(cell), 1) : 0;
    LogicalCellId(c) = static_cast<uint8_t>(id);

    if (form.presentationItem >= 0 && form.presentationItem < PresentationUnknownItem) {
        Presentation(c) = static_cast<uint8_t>(form.presentationItem);
    } else {
        if (form.presentation.isEmpty()) {
            ShowMainMessage(t::MosaicLabel2, t::InputUserValue, TextAsKey, ButtonsOk, DialogInformation);
            return EditorMessage::shown();
        }
        bool ok = false;
        const int v = form.presentation.trimmed().toInt(&ok);
        if (!ok || v < 0 || v > 255)
            return EditorMessage::local(t::ErrorDataFormatBang);
        Presentation(c) = static_cast<uint8_t>(v);
    }

    if (form.linkageItem >= 0 && form.linkageItem < LinkageUnknownItem) {
        Linkage(c) = static_cast<uint8_t>(form.linkageItem);
    } else {
        if (form.linkage.isEmpty()) {
            ShowMainMessage(t::MosaicLabel3, t::InputUserValue, TextAsKey, ButtonsOk, DialogInformation);
            return EditorMessage::shown();
        }
        const qint64 v = HexStrToBytes(form.linkage);
        if (v < 0 || v > 0xFF)
            return EditorMessage::shown();
        Linkage(c) = static_cast<uint8_t>(v);
    }

    auto id16 = [](const QString &text) { return static_cast<uint16_t>(HexStrToBytes(text) & 0xFFFF); };
    // A linkage that carries no identifiers leaves the cell's as they were:
    // its fields are empty and disabled.
    if (Linkage(c) == 1) {
        c.bouquetId = id16(form.bouquetId);
    } else if (Linkage(c) >= 2 && Linkage(c) <= 4) {
        c.originalNetworkId = id16(form.originalNetworkId);
        c.transportStreamId = id16(form.transportStreamId);
        c.serviceId = id16(form.serviceId);
        if (Linkage(c) == 4)
            c.eventId = id16(form.eventId);
    }
    cell = c;
    return std::nullopt;
}

} // namespace psieditor::mosaic
