/*
 * Turns a stored mosaic descriptor into a grid of elementary cells and back, and in between
 * resizes the grid, spreads an edit over a logical cell and serves the cell dialog's form.
 * DecodeMosaic gives each cell an origin, its index in the decoded grid, and the resize functions
 * carry it along. EncodeMosaic groups the cells into logical cells and, given a readable stored
 * descriptor, lets OverStored follow the origins to copy unchanged entries byte for byte and
 * rewrite the changed ones. Otherwise it encodes the whole grid afresh.
 */
#include "psieditor/mosaiccells.h"

#include "core/messages/mainmessages.h"
#include "core/windows/formutils.h"
#include "psi/byteutils.h"
#include "psieditor/editorgridrows.h"
#include "psieditor/editorutils.h"
#include "psieditor/sdttexts.h"

#include <algorithm>
#include <map>

namespace psieditor::mosaic {

namespace t = sdttexts;

namespace {


// Bounded reader of the descriptor data; `ok` drops on the first read past it.
struct Reader {
    const psi::TDescriptorSlot &d;
    bool ok = true;
    // Gives 0 past the end instead of stopping, so ReadEntries can walk a whole entry and test
    // `ok` once.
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

// One logical cell entry of a stored descriptor.
struct StoredEntry {
    int at = 0;   // first data byte
    int size = 0; // bytes
    psi::TMosaicCell record; // what its members decode to (CellIndex aside)
    std::vector<uint8_t> memberBytes; // as stored, reserved bits included
    uint8_t id() const { return LogicalCellId(record); }
};

// The entries of the descriptor from data byte 1 on; nothing when one is
// cut short by the end.
std::optional<std::vector<StoredEntry>> ReadEntries(const psi::TDescriptorSlot &d)
{
    Reader r{d};
    std::vector<StoredEntry> entries;
    int p = 1;
    // An entry takes 3 bytes, its members, the linkage byte and that linkage's identifiers. Two
    // members make 3 + 2 + 3 = 8 bytes with linkage 1 and 3 + 2 + 9 = 14 with linkage 4. `p` grows
    // by at least 4 a turn, so the loop ends whatever the counts say.
    while (p < d.length) {
        StoredEntry e;
        e.at = p;
        psi::TMosaicCell &first = e.record;
        Marked(first) = 1;
        InUse(first) = 1;
        // The ID is the upper six bits, so 0x17 gives 5. The two bits below are not decoded;
        // EntryOver takes them from the stored bytes.
        LogicalCellId(first) = r.at(p) >> 2;
        Presentation(first) = r.at(p + 1) & 7;
        const int n = r.at(p + 2);
        for (int k = 0; k < n; ++k)
            e.memberBytes.push_back(r.at(p + 3 + k));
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
            // `p` already stands behind the service ID here, so the event ID is read at `p`
            // itself.
            if (Linkage(first) == 4) {
                first.eventId = r.be16(p);
                p += 2;
            }
            break;
        default:
            // Linkage 0 and values above 4 are taken to carry no identifiers: only the linkage
            // byte is passed.
            p += 1;
            break;
        }
        // One cut entry rejects the whole descriptor; a shortened list would lose the tail when
        // written back.
        if (!r.ok)
            return std::nullopt;
        e.size = p - e.at;
        entries.push_back(std::move(e));
    }
    return entries;
}

// Strips the two reserved top bits: 0xC5 and 0x05 both name cell 5. The result is 0 to 63, hence
// the 64 flags in OverStored::members.
int MemberIndex(uint8_t memberByte) { return memberByte & 0x3F; }

} // namespace

// -1 stands for a cell added since decoding and for an index `origins` does not cover, so callers
// need not check the index first.
int MosaicLayout::origin(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < origins.size() ? origins[static_cast<std::size_t>(index)]
                                                                          : -1;
}

// The ID and the index are equal while a cell is free. DecodeMosaic gives the same values to cells
// that no entry names.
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
    // Cells lie row by row: row r, column c has index r * cols + c, the order the resize functions
    // rely on.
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

// `out` is assigned only on success, so a refused descriptor leaves the caller's layout as it was.
// A descriptor without data is refused; one with the head byte alone gives a grid of free cells.
bool DecodeMosaic(const psi::TDescriptorSlot &d, MosaicLayout &out)
{
    if (d.length < 1)
        return false;
    const std::optional<std::vector<StoredEntry>> entries = ReadEntries(d);
    if (!entries)
        return false;
    const uint8_t head = d.data[0];
    MosaicLayout l;
    // Columns and rows are stored less one: 0xB3 gives entry point 1, column item 3 (4 columns),
    // reserved bit 0 and row item 3 (4 rows).
    l.entryPointItem = head >> 7;
    l.colsItem = (head >> 4) & 7;
    l.rowsItem = head & 7;
    l.headReserved = head & 0x08;
    const int count = l.rows() * l.cols();
    l.cells.assign(static_cast<std::size_t>(count), psi::TMosaicCell{});
    // A cell holds one logical cell: a cell that entries of two ids name
    // cannot be shown.
    std::vector<int> owner(static_cast<std::size_t>(count), -1);
    for (const StoredEntry &e : *entries) {
        for (uint8_t b : e.memberBytes) {
            const std::size_t m = static_cast<std::size_t>(MemberIndex(b));
            // A member beyond the grid is refused as well, which keeps the indexing by member
            // below in range. Two entries of the same ID may name one cell; the later entry's
            // record then wins.
            if (m >= owner.size() || (owner[m] >= 0 && owner[m] != e.id()))
                return false;
            owner[m] = e.id();
        }
        for (uint8_t b : e.memberBytes) {
            psi::TMosaicCell &cell = l.cells[static_cast<std::size_t>(MemberIndex(b))];
            cell = e.record;
            CellIndex(cell) = static_cast<uint8_t>(MemberIndex(b));
        }
    }
    for (int i = 0; i < count; ++i) {
        psi::TMosaicCell &cell = l.cells[static_cast<std::size_t>(i)];
        if (InUse(cell) == 0) {
            CellIndex(cell) = static_cast<uint8_t>(i);
            LogicalCellId(cell) = static_cast<uint8_t>(i);
            Linkage(cell) = 1;
        }
        // Right after decoding each cell is its own origin; a change of the column count breaks
        // this.
        l.origins.push_back(i);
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
    std::vector<int> origins(n, -1);
    // Rows come and go at the bottom, so kept cells stay at their index. Going from 2 to 3 rows of
    // 3 columns, cells 0 to 5 stay and 6 to 8 are free with origin -1.
    for (std::size_t i = 0; i < n; ++i) {
        const bool kept = i < layout.cells.size();
        cells[i] = kept ? layout.cells[i] : FreeCell(static_cast<int>(i));
        if (kept)
            origins[i] = layout.origin(static_cast<int>(i));
    }
    layout.cells = std::move(cells);
    layout.origins = std::move(origins);
}

void ResizeCols(MosaicLayout &layout, int newCols)
{
    newCols = std::clamp(newCols, 1, 8);
    // Must be read before `colsItem` changes: the old width is needed to find each cell's previous
    // index.
    const int oldCols = layout.cols();
    const int rows = layout.rows();
    layout.colsItem = newCols - 1;
    const std::size_t n = static_cast<std::size_t>(rows * newCols);
    if (n == layout.cells.size())
        return;
    psi::MosaicCellArray cells(n);
    std::vector<int> origins(n, -1);
    // A new width shifts the rows after the first. From 3 to 4 columns, the cell at row 1, column
    // 0 moves from index 3 to 4 and keeps its origin, while index 3 becomes a free cell.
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
            origins[static_cast<std::size_t>(f)] = layout.origin(static_cast<int>(old));
            // A free cell's ID follows its index; a cell in use keeps the ID it shares with its
            // logical cell.
            if (InUse(cell) == 0)
                LogicalCellId(cell) = static_cast<uint8_t>(f);
            CellIndex(cell) = static_cast<uint8_t>(f);
        }
    }
    layout.cells = std::move(cells);
    layout.origins = std::move(origins);
}

// Expects the cell at `edited` to be changed already, with its previous ID in `oldId`. Matching
// the new ID too merges logical cells: if cells 0 and 1 had ID 5, cell 4 has ID 7 and cell 0 is
// edited to 7, cells 1 and 4 both take its record. Freeing the edited cell frees the others of its
// old ID likewise.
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
        // Marked free cells join the edited cell only when it is in use itself.
        const bool joins = InUse(cell) == 0 && Marked(cell) != 0 && InUse(e) != 0;
        if (sameLogical || joins) {
            // The whole record is copied, mark included, so the index has to be put back.
            cell = e;
            CellIndex(cell) = static_cast<uint8_t>(h);
        }
    }
}

namespace {

// What a cell says of its logical cell: the encoded fields.
bool SameRecord(const psi::TMosaicCell &a, const psi::TMosaicCell &b)
{
    // The mark and the cell index are left out; unchanged() compares positions through the origins
    // instead.
    return (InUse(a) != 0) == (InUse(b) != 0) && LogicalCellId(a) == LogicalCellId(b)
           && Presentation(a) == Presentation(b) && Linkage(a) == Linkage(b) && a.bouquetId == b.bouquetId
           && a.originalNetworkId == b.originalNetworkId && a.transportStreamId == b.transportStreamId
           && a.serviceId == b.serviceId && a.eventId == b.eventId;
}

// The data bytes of one logical cell as a fresh encode writes it.
std::vector<uint8_t> FreshEntry(const psi::MosaicCellArray &cells, const psi::TMosaicLogical &logical)
{
    psi::TDescriptorSlot scratch;
    int length = 0;
    if (!psi::CheckDescriptorLength(scratch, cells, {logical}, length))
        return {}; // one logical cell of at most 64 members always fits
    // `length` counts the head byte at 0, which belongs to the descriptor and not to an entry, so
    // the copy starts at 1.
    return {scratch.data.begin() + 1, scratch.data.begin() + length};
}

// An edited logical cell written over its stored entry: the entry's
// reserved bits (id byte bits 1-0, presentation byte bits 7-3, member
// bits 7-6) and its member order stay; `memberBytes` are the members.
std::vector<uint8_t> EntryOver(const std::vector<uint8_t> &fresh, const psi::TDescriptorSlot &stored, int at,
                               const std::vector<uint8_t> &memberBytes)
{
    // The fresh entry's own count locates its linkage part. `memberBytes` can be longer, since a
    // member stored twice in one entry is kept twice.
    const std::size_t freshMembers = fresh[2];
    // A fresh ID byte 0x14 over a stored 0x17 gives 0x17: ID 5 with both reserved bits kept.
    std::vector<uint8_t> out{static_cast<uint8_t>(fresh[0] | (stored.data[std::size_t(at)] & 0x03)),
                             static_cast<uint8_t>(fresh[1] | (stored.data[std::size_t(at) + 1] & 0xF8)),
                             static_cast<uint8_t>(memberBytes.size())};
    out.insert(out.end(), memberBytes.begin(), memberBytes.end());
    out.insert(out.end(), fresh.begin() + 3 + std::ptrdiff_t(freshMembers), fresh.end());
    return out;
}

// The layout written over the stored descriptor: the logical cells of the
// decoded layout are followed, through the cells' origins, to the logical
// cells of `logical` (the current ones).
class OverStored {
public:
    // Holds references to the layout, the logical cells and the stored mosaic, so it must not
    // outlive them.
    OverStored(const MosaicLayout &layout, const psi::MosaicLogicalArray &logical, const StoredMosaic &stored,
               std::vector<StoredEntry> entries)
        : m_layout(layout), m_logical(logical), m_stored(stored), m_entries(std::move(entries))
    {
        // Inverts the origins: after widening from 3 to 4 columns, decoded cell 3 maps to current
        // cell 4. Decoded cells cut off by a resize stay at -1.
        m_current.assign(stored.decoded.cells.size(), -1);
        for (int i = 0; i < int(layout.cells.size()); ++i)
            if (const int o = layout.origin(i); o >= 0 && o < int(m_current.size()))
                m_current[std::size_t(o)] = i;
        m_claimed.assign(logical.size(), false);
        // Claims run in the order of `logical`; the first to reach a decoded ID gets its entries.
        for (std::size_t g = 0; g < logical.size(); ++g)
            claim(g);
    }

    // The entries' bytes from data byte 1 on.
    std::vector<uint8_t> data() const
    {
        std::vector<uint8_t> out;
        std::vector<bool> written(64, false);
        // Stored order is kept. An entry is copied as it stands when its ID holds no decoded cell
        // (an empty member list) or its logical cell is unchanged. For a changed one, the first
        // entry of the ID is rewritten and later ones are dropped, as members() has gathered
        // theirs. An entry whose ID was held but is claimed by no current logical cell meets
        // neither branch and is left out.
        for (const StoredEntry &e : m_entries) {
            const auto first = m_stored.descriptor.data.begin() + e.at;
            const auto group = m_groupOfId.find(e.id());
            if (!decodedIdInUse(e.id()) || (group != m_groupOfId.end() && unchanged(e.id(), group->second))) {
                out.insert(out.end(), first, first + e.size);
            } else if (group != m_groupOfId.end() && !written[e.id()]) {
                written[e.id()] = true;
                const std::vector<uint8_t> entry = EntryOver(FreshEntry(m_layout.cells, m_logical[group->second]),
                                                             m_stored.descriptor, e.at, members(e.id(), group->second));
                out.insert(out.end(), entry.begin(), entry.end());
            }
        }
        // Logical cells with no stored entry to write over, new or split off, follow at the end.
        for (std::size_t g = 0; g < m_logical.size(); ++g) {
            if (m_claimed[g])
                continue;
            const std::vector<uint8_t> entry = FreshEntry(m_layout.cells, m_logical[g]);
            out.insert(out.end(), entry.begin(), entry.end());
        }
        return out;
    }

private:
    const psi::TMosaicCell &decodedCell(int origin) const { return m_stored.decoded.cells[std::size_t(origin)]; }
    bool decodedIdInUse(uint8_t id) const
    {
        return std::any_of(m_stored.decoded.cells.begin(), m_stored.decoded.cells.end(),
                           [id](const psi::TMosaicCell &c) { return InUse(c) != 0 && LogicalCellId(c) == id; });
    }

    // A current logical cell takes the decoded one of its first member that
    // was in use there, unless an earlier one took it.
    void claim(std::size_t g)
    {
        // Matching goes by origin, not by current ID, so a logical cell renamed from 5 to 9 still
        // takes the entry of 5 and is rewritten in its place. When ID 5 is split in two, the part
        // that comes first in `logical` takes the entry and the other is appended fresh.
        for (uint8_t member : m_logical[g].elementaryCellIds) {
            const int o = m_layout.origin(member);
            if (o < 0 || o >= int(m_stored.decoded.cells.size()) || InUse(decodedCell(o)) == 0)
                continue;
            const uint8_t id = LogicalCellId(decodedCell(o));
            if (m_groupOfId.count(id) == 0) {
                m_groupOfId[id] = g;
                m_claimed[g] = true;
            }
            // The first member with an origin in use decides, even when its ID is already taken;
            // further members are not tried.
            return;
        }
    }

    // The logical cell holds the cells that held the decoded id, in their
    // places, each as decoded.
    bool unchanged(uint8_t id, std::size_t g) const
    {
        std::size_t decodedMembers = 0;
        // Counts cells, not stored member bytes, which may name a cell twice.
        for (const psi::TMosaicCell &c : m_stored.decoded.cells)
            decodedMembers += InUse(c) != 0 && LogicalCellId(c) == id;
        const std::vector<uint8_t> &members = m_logical[g].elementaryCellIds;
        return members.size() == decodedMembers && std::all_of(members.begin(), members.end(), [&](uint8_t m) {
                   const int o = m_layout.origin(m);
                   // `o == m` has to come first: it rules out -1 before `o` is used as an index.
                   // It also makes a moved cell count as changed, because its member byte must be
                   // rewritten.
                   return o == m && o < int(m_stored.decoded.cells.size())
                          && SameRecord(m_layout.cells[m], decodedCell(o)) && LogicalCellId(decodedCell(o)) == id;
               });
    }

    // The member bytes of an edited logical cell: the stored members of the
    // decoded id that are still its members, where they are now (a cell an
    // earlier entry of the id named once only); then its new members.
    std::vector<uint8_t> members(uint8_t id, std::size_t g) const
    {
        const std::vector<uint8_t> &now = m_logical[g].elementaryCellIds;
        std::vector<uint8_t> out;
        std::vector<bool> listed(64, false);
        for (const StoredEntry &e : m_entries) {
            if (e.id() != id)
                continue;
            // The snapshot lets a member repeated within one entry stay repeated, while one listed
            // by an earlier entry is skipped.
            const std::vector<bool> listedBefore = listed;
            for (uint8_t b : e.memberBytes) {
                // Needs `decoded` to be the decode of this same descriptor: DecodeMosaic refuses
                // members outside the grid, which keeps this index in range.
                const int at = m_current[std::size_t(MemberIndex(b))];
                if (at >= 0 && !listedBefore[std::size_t(at)] && std::find(now.begin(), now.end(), at) != now.end()) {
                    // A stored 0xC3 whose cell now lies at index 4 becomes 0xC4.
                    out.push_back(static_cast<uint8_t>((b & 0xC0) | at));
                    listed[std::size_t(at)] = true;
                }
            }
        }
        // Current members that no stored entry of the ID supplied go last, as plain indexes.
        for (uint8_t m : now)
            if (!listed[m])
                out.push_back(m);
        return out;
    }

    const MosaicLayout &m_layout;
    const psi::MosaicLogicalArray &m_logical;
    const StoredMosaic &m_stored;
    std::vector<StoredEntry> m_entries;
    std::vector<int> m_current; // decoded index -> current index, -1 when gone
    std::map<uint8_t, std::size_t> m_groupOfId; // decoded id -> current logical cell
    std::vector<bool> m_claimed;
};

} // namespace

PageVerdict EncodeMosaic(const MosaicLayout &layout, psi::TDescriptorSlot &out, int *badCell, const StoredMosaic *stored)
{
    psi::MosaicCellArray cells = layout.cells;
    // Cells that do not match the grid's size are replaced by a free grid.
    if (cells.size() != static_cast<std::size_t>(layout.rows() * layout.cols()))
        cells = DefaultCells(layout.rows(), layout.cols());
    psi::MosaicLogicalArray logical;
    // Fills `logical`, which both ways of encoding below need. A result of 0 or more is the index
    // of the refused cell.
    const int bad = CheckMosaicNeighbours(cells, logical, layout.cols(), layout.rows());
    if (bad >= 0) {
        if (badCell)
            *badCell = bad;
        return EditorMessage::shown();
    }
    psi::TDescriptorSlot d;
    int length = 0;
    // A null `stored` and a stored descriptor with a cut entry both lead to a fresh encode.
    const std::optional<std::vector<StoredEntry>> entries =
        stored ? ReadEntries(stored->descriptor) : std::nullopt;
    // The sizes differ when the free grid was put in above. OverStored reads the cells of `layout`
    // itself, which would then not fit `logical`.
    if (entries && cells.size() == layout.cells.size()) {
        const std::vector<uint8_t> data = OverStored(layout, logical, *stored, *entries).data();
        // Has to precede the copy, since std::copy checks no bound. The 1 is the head byte.
        if (!psi::MosaicDataFits(1 + data.size()))
            return EditorMessage::shown();
        std::copy(data.begin(), data.end(), d.data.begin() + 1);
        length = int(1 + data.size());
    } else if (!psi::CheckDescriptorLength(d, cells, logical, length)) {
        return EditorMessage::shown();
    }
    // Reverses the split in DecodeMosaic: 1 * 128 + 3 * 16 + 0 + 3 = 179, which is 0xB3 again.
    d.data[0] = static_cast<uint8_t>((layout.entryPointItem & 1) * 128 + (layout.colsItem & 7) * 16
                                     + (layout.headReserved & 0x08) + (layout.rowsItem & 7));
    d.tag = 0x51;
    d.length = static_cast<uint8_t>(length);
    // Assigned last, so a refusal above leaves the caller's slot untouched.
    out = d;
    return std::nullopt;
}

// ---- Cell dialog -----------------------------------------------------------------

LinkageFieldStates FieldStatesOfLinkage(int item)
{
    // The flags follow what ApplyForm reads: the bouquet ID for 1, the network, stream and service
    // IDs for 2 to 4, and the event ID too for 4. Other items enable nothing.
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
    // A value without an item of its own selects the unknown item and is given as text:
    // presentation 5 in decimal, linkage 9 in hexadecimal. ApplyForm parses each in the same base.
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

// Fills a copy and assigns it at the end, so a refusal leaves `cell` unchanged. The first field
// refused ends the check.
PageVerdict ApplyForm(const CellForm &form, psi::TMosaicCell &cell, bool *resetId)
{
    const qint64 id = HexStrToBytes(form.id);
    if (id < 0)
        return EditorMessage::shown(); // not hexadecimal: reported by HexStrToBytes
    if (id > 0x1F) {
        // Set only for an ID above 0x1F and never cleared here, so the caller has to start it at
        // false.
        if (resetId)
            *resetId = true;
        return EditorMessage::local(t::LogicCellIdRange);
    }
    psi::TMosaicCell c = cell;
    // A stored in-use value other than 1 stays while the box stays checked.
    InUse(c) = form.inUse ? std::max<uint8_t>(InUse(cell), 1) : 0;
    LogicalCellId(c) = static_cast<uint8_t>(id);

    // Below the unknown item the item number is the value itself; otherwise, also with nothing
    // selected, the text field counts.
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
        // Only the identifiers of the new linkage are read: changing 2 to 1 sets the bouquet ID
        // and keeps the cell's network, stream and service IDs.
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
