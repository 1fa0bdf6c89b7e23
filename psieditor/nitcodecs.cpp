/*
 * Converts the name, multilingual name, generic and linkage fields of the NIT sheet to descriptor
 * bytes and back, and adds rows to its entry grids. A decoder hands out more than the fields show
 * (the stored slot, the loaded entries, spare hand-over bits), and the matching encoder takes it
 * back so that an edit leaves the rest of the descriptor alone. For a grid the order is fixed:
 * decode into LoadedEntries, build an EntryWriter, validate, encode row by row, then WriteEntries.
 * Encoders stop at the first refusal. Nothing is kept here between calls; all state travels in the
 * arguments.
 */
#include "psieditor/nitcodecs.h"

#include "psi/descriptordecoder.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorutils.h"
#include "psieditor/linkagewire.h"
#include "psieditor/nittexts.h"

#include <algorithm>
#include <climits>

namespace psieditor::nit {

namespace T = nittexts;

namespace {

constexpr int MaxData = 255;

QString Hex4(quint16 v) { return psi::HexText(v, 4); }

// A hex field: nothing when HexStrToInt64 refused it (it said why) or the
// value is wider than `maxValue`.
std::optional<quint32> HexField(const QString &text, quint32 maxValue, PageVerdict *why)
{
    // Parsed as 64 bits so that a refusal (negative) and a value too wide for the field can both
    // be told apart before the result is narrowed to 32 bits.
    const qint64 v = HexStrToInt64(text.trimmed());
    if (v < 0) {
        *why = EditorMessage::shown();
        return std::nullopt;
    }
    if (v > qint64(maxValue)) {
        *why = EditorMessage::local(T::ErrorDataFormat);
        return std::nullopt;
    }
    return quint32(v);
}

// Clamps the range to the descriptor's length, so a field cut short gives fewer characters: with
// length 5, from 3 and count 4 the end is 5 and two characters come back. A start at or past the
// end gives an empty text.
QString Latin1Bytes(const psi::TDescriptorSlot &d, int from, int count)
{
    const int end = std::min(from + count, int(d.length));
    if (from >= end)
        return {};
    return QString::fromLatin1(reinterpret_cast<const char *>(d.data.data() + from), end - from);
}

// A slot whose length reads above 255 is treated as 255 bytes long, which bounds the loops that
// walk its data.
int LengthTo(const psi::TDescriptorSlot &d) { return std::min<int>(d.length, MaxData); }

} // namespace

// ---- Entry grids over their stored bytes ----

QStringList RowCells(const GridCells &grid, int row)
{
    QStringList cells;
    for (int c = 1; c < grid.colCount(); ++c)
        cells.append(grid.cell(c, row));
    return cells;
}

EntryWriter::EntryWriter(const GridCells &grid, const LoadedEntries *loaded) : m_loaded(loaded)
{
    for (int r = 1; r < grid.rowCount(); ++r)
        m_rows.push_back(RowCells(grid, r));
    // Without loaded entries every row stays at -1, and that is what keeps entry() from touching a
    // null m_loaded.
    m_match.assign(m_rows.size(), -1);
    if (!loaded)
        return;
    // Rows are matched to the loaded entries as the longest common
    // subsequence of their cells, so that an edited, added or deleted row
    // leaves the others with their own entries; a tie goes to the entry at
    // the row's own place (entries may read alike and differ in bits no
    // cell shows).
    const std::size_t n = m_rows.size();
    const std::size_t m = loaded->cells.size();
    // One matched pair must outweigh all the same-place bonuses together, which holds below 1000
    // pairs: two pairs out of place score 2000, one pair in place only 1001.
    constexpr int Match = 1000;
    // best[i][j] is the top score for rows from i on against entries from j on. The extra row and
    // column of zeros stand for "nothing left", so the last row and entry need no special case.
    std::vector<std::vector<int>> best(n + 1, std::vector<int>(m + 1, 0));
    auto matched = [&](std::size_t i, std::size_t j) { return Match + (i == j ? 1 : 0) + best[i + 1][j + 1]; };
    // Filled from the end backwards, because each score reads its neighbours at i + 1 and j + 1.
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;) {
            best[i][j] = std::max(best[i + 1][j], best[i][j + 1]);
            if (m_rows[i] == loaded->cells[j])
                best[i][j] = std::max(best[i][j], matched(i, j));
        }
    // Walks forward along one best alignment. With entries A, B, C loaded and B's row deleted, row
    // A takes entry 0; row C then differs from B, skipping the row would lose score, so j moves on
    // and C takes entry 2, giving m_match {0, 2}.
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        if (m_rows[i] == loaded->cells[j] && best[i][j] == matched(i, j))
            m_match[i++] = int(j++);
        else if (best[i][j] == best[i + 1][j])
            ++i;
        else
            ++j;
    }
}

// Column 0 is not in the snapshot, hence col - 1; a request for it, or for a row without a loaded
// entry, falls through to the live grid. The row >= 1 test comes before i is used, since row 0
// would wrap to a huge index.
QString EntryWriter::cell(const GridCells &grid, int col, int row) const
{
    const std::size_t i = std::size_t(row - 1);
    if (row >= 1 && i < m_match.size() && m_match[i] >= 0 && col >= 1)
        return m_rows[i].value(col - 1);
    return grid.cell(col, row);
}

QByteArray EntryWriter::entry(int row, const QByteArray &encoded) const
{
    const std::size_t i = std::size_t(row - 1);
    if (row >= 1 && i < m_match.size() && m_match[i] >= 0)
        return m_loaded->bytes[std::size_t(m_match[i])];
    return encoded;
}

// The span `loaded->end` is the stretch of stored data that the new head and entries replace. With
// nothing loaded, the empty slot and a span of 0 make it a new descriptor.
PageVerdict WriteEntries(quint8 tag, const QByteArray &head, const QByteArray &entries, const LoadedEntries *loaded,
                         psi::TDescriptorSlot &out)
{
    if (!WriteOverStored(tag, head + entries, loaded ? loaded->stored : std::nullopt, loaded ? loaded->end : 0, out))
        return EditorMessage::local(T::DataExceed255);
    return std::nullopt;
}

// ---- Texts ended by a zero byte (network name, stuffing) ----

namespace {

// Data bytes before the first zero byte.
int TextEnd(const psi::TDescriptorSlot &d)
{
    const int len = LengthTo(d);
    int n = 0;
    while (n < len && d.data[std::size_t(n)] != 0)
        ++n;
    return n;
}

} // namespace

// With "AB", a zero byte and 05 stored, the span is 3, so editing the text to "ABC" gives "ABC", a
// zero byte and 05. The comparison is made on bytes up to the first zero, and an unchanged text
// copies the whole slot, so a stored text that had no zero byte does not gain one.
PageVerdict EncodeZeroEndedText(quint8 tag, const QByteArray &text, const StoredSlot &stored, psi::TDescriptorSlot &out)
{
    int span = 0; // the stored text and its zero byte
    if (stored) {
        const int end = TextEnd(*stored);
        if (QByteArray(reinterpret_cast<const char *>(stored->data.data()), end) == text) {
            out = *stored;
            return std::nullopt;
        }
        span = end + 1;
    }
    if (!WriteOverStored(tag, text + '\0', stored, span, out))
        return EditorMessage::local(T::DataExceed255);
    return std::nullopt;
}

QString ZeroEndedText(const psi::TDescriptorSlot &d) { return Latin1Bytes(d, 0, TextEnd(d)); }

// ---- Network name ----

PageVerdict EncodeNetworkName(const QString &name, psi::TDescriptorSlot &out)
{
    return EncodeNetworkName(TextFields{TrimBlanks(name), std::nullopt}, out);
}

// The text is taken as it stands, unlike in the overload above: trimming it here would make a
// stored name with outer blanks differ from its own bytes and be rewritten as an edit.
PageVerdict EncodeNetworkName(const TextFields &f, psi::TDescriptorSlot &out)
{
    const std::optional<QByteArray> latin1 = Latin1Of(f.text);
    if (!latin1)
        return NotLatin1(T::NetworkNameLabel);
    return EncodeZeroEndedText(0x40, *latin1, f.stored, out);
}

QString DecodeNetworkName(const psi::TDescriptorSlot &d) { return ZeroEndedText(d); }

TextFields DecodeNetworkNameFields(const psi::TDescriptorSlot &d) { return {DecodeNetworkName(d), d}; }

// ---- Multilingual network name ----

PageVerdict EncodeMultilingualNetworkName(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark,
                                          const LoadedEntries *loaded)
{
    EntryWriter writer(grid, loaded);
    // A negative result is a refusal the validation has already shown. Only 0 leads to the rows
    // being encoded; a positive one skips the loop, and the descriptor is written without whole
    // entries.
    const qint16 valid = ValidateGridRows(T::MLTitle, grid, {false, true, true}, {}, mark);
    if (valid < 0)
        return EditorMessage::shown();
    QByteArray entries;
    for (int r = 1; valid == 0 && r < grid.rowCount(); ++r) {
        // Cells are read through the writer rather than the grid, so a loaded row is checked as it
        // read before the validation could rewrite it.
        const std::optional<QByteArray> codeBytes = Latin1Of(writer.cell(grid, 1, r));
        const std::optional<QByteArray> nameBytes = Latin1Of(writer.cell(grid, 2, r));
        if (!codeBytes || !nameBytes)
            return NotLatin1(T::MLTitle);
        const QByteArray &code = *codeBytes;
        if (code.size() != 3)
            return EditorMessage::local(T::RowPrefix + QString::number(r) + QLatin1Char(' ') + T::LanguageCodeLength);
        const QByteArray &name = *nameBytes;
        // The name's length goes into one byte, so it must be checked before the cast to char
        // below. Code "eng" with name "Net" becomes 65 6E 67 03 4E 65 74.
        if (name.size() > 0xFF)
            return EditorMessage::local(T::DataExceed255);
        entries += writer.entry(r, code + char(name.size()) + name);
        if (entries.size() > MaxData)
            return EditorMessage::local(T::DataExceed255);
    }
    return WriteEntries(0x5B, {}, entries, loaded, out);
}

// Entries are appended to `loaded`, so it must come in empty. The grid is cut to its header and
// one blank row first, because a descriptor without whole entries must still leave one row to type
// in; row 1 therefore exists already and only later rows grow the grid.
void DecodeMultilingualNetworkName(const psi::TDescriptorSlot &d, GridCells &grid, LoadedEntries *loaded)
{
    grid.setRowCount(2);
    for (int c = 0; c < grid.colCount(); ++c)
        grid.setCell(c, 1, QString());
    grid.setCell(0, 1, QStringLiteral("1"));
    const int len = LengthTo(d);
    const char *data = reinterpret_cast<const char *>(d.data.data());
    int row = 1;
    int pos = 0;
    // An entry whose name runs past the descriptor is a partial one.
    while (pos + 4 <= len && pos + 4 + d.data[std::size_t(pos + 3)] <= len) {
        const int nameLength = d.data[std::size_t(pos + 3)];
        if (row > 1)
            grid.setRowCount(row + 1);
        grid.setCell(0, row, QString::number(row));
        grid.setCell(1, row, Latin1Bytes(d, pos, 3));
        grid.setCell(2, row, Latin1Bytes(d, pos + 4, nameLength));
        if (loaded) {
            // Taken back from the grid, not from the bytes, so that EntryWriter later compares
            // cells with cells read the same way.
            loaded->cells.push_back(RowCells(grid, row));
            loaded->bytes.push_back(QByteArray(data + pos, 4 + nameLength));
        }
        pos += 4 + nameLength;
        ++row;
    }
    if (loaded) {
        loaded->stored = d;
        // Marks where whole entries stop. In 10 bytes, a first entry with a 2-byte name ends at 6;
        // if the next one claims 3 name bytes it would need 13, so `end` stays 6 and the last 4
        // bytes count as the partial entry.
        loaded->end = pos;
    }
    grid.setCurrentRow(grid.rowCount() - 1);
}

// ---- Generic ----

PageVerdict EncodeGeneric(const GenericFields &f, psi::TDescriptorSlot &out)
{
    // The lambda refuses a tag above 0xFF, since the descriptor's tag is a single byte.
    const GenericDescriptorRule rule{250, EditorMessage::main(T::PrivateDataTitle, T::CanNotBeEmpty),
                                     T::GenericDataExceed, false, [](qint64 tag) -> PageVerdict {
                                         if (tag > 0xFF)
                                             return EditorMessage::local(T::ErrorDataFormat);
                                         return std::nullopt;
                                     }};
    return EncodeGenericDescriptor(f.tag, f.data, rule, out);
}

// ---- Linkage ----

PageVerdict EncodeLinkage(const LinkageFields &f, psi::TDescriptorSlot &out)
{
    // Everything is gathered in `wire`, and `out` is written only by the last call, so a refusal
    // at any field leaves the caller's slot untouched.
    PageVerdict why;
    LinkageWire wire;
    const auto ts = HexField(f.tsId, 0xFFFF, &why);
    if (!ts)
        return why;
    const auto onid = HexField(f.originalNetworkId, 0xFFFF, &why);
    if (!onid)
        return why;
    const auto sid = HexField(f.serviceId, 0xFFFF, &why);
    if (!sid)
        return why;
    wire.transportStreamId = quint16(*ts);
    wire.originalNetworkId = quint16(*onid);
    wire.serviceId = quint16(*sid);

    // Items 0 to 8 are the linkage_type itself and item 9 takes it from the hex field. Item 10 and
    // an empty selection carry no value to write and are refused.
    if (f.linkageType >= 0 && f.linkageType <= LinkageMobileHandOver) {
        wire.linkageType = quint8(f.linkageType);
    } else if (f.linkageType == LinkageUserDefined) {
        if (f.userLinkageType.trimmed().isEmpty())
            return EditorMessage::main(T::LinkTypeLabel, T::InputUserValue);
        const auto user = HexField(f.userLinkageType, 0xFF, &why);
        if (!user)
            return why;
        wire.linkageType = quint8(*user);
    } else {
        return EditorMessage::main(T::LinkTypeLabel, T::InvalidType);
    }

    wire.handOverPart = f.linkageType == LinkageMobileHandOver;
    if (wire.handOverPart) {
        quint32 handOver = 0;
        if (f.handOverType >= 0 && f.handOverType < HandOverUnknown) {
            handOver = quint32(f.handOverType);
        } else if (f.handOverType == HandOverUnknown) {
            if (f.userHandOverType.trimmed().isEmpty())
                return EditorMessage::main(T::HandOverTypeLabel, T::InputUserValue);
            const auto user = HexField(f.userHandOverType, 0xF, &why);
            if (!user)
                return why;
            handOver = *user;
        } else {
            return EditorMessage::main(T::HandOverTypeLabel, T::InvalidType);
        }
        wire.handOver = LinkageHandOverByte(handOver, f.originType == OriginSDT, f.keptHandOverBits);
        const auto networkId = HexField(f.networkId, 0xFFFF, &why);
        if (!networkId)
            return why;
        wire.networkId = quint16(*networkId);
        // The initial service ID is parsed only when the origin is not the SDT, so leftover text
        // in that field cannot block OK when it is not going to be written.
        wire.initialServicePart = !wire.originSDT();
        if (wire.initialServicePart) {
            const auto initial = HexField(f.initialServiceId, 0xFFFF, &why);
            if (!initial)
                return why;
            wire.initialServiceId = quint16(*initial);
        }
    }

    const QString data = f.privateData.trimmed(); // hex digits only: a blank or line end is no byte
    // Two hex digits make one byte; the size is checked before the digits are parsed, so an
    // overlong text gets its own message.
    if (data.size() / 2 > MaxLinkagePrivateData)
        return EditorMessage::local(T::LinkDataExceed);
    const std::optional<QByteArray> bytes = HexPairs(data);
    if (!bytes)
        return EditorMessage::shown();
    wire.privateData = *bytes;
    WriteLinkage(wire, out);
    return std::nullopt;
}

LinkageFields DecodeLinkage(const psi::TDescriptorSlot &d, bool networkLoop, LinkageStates *states)
{
    const LinkageWire wire = ReadLinkage(d);
    LinkageFields f;
    LinkageStates s;
    f.tsId = Hex4(wire.transportStreamId);
    f.originalNetworkId = Hex4(wire.originalNetworkId);
    f.serviceId = Hex4(wire.serviceId);
    const quint8 t = wire.linkageType;
    // Types up to 8 are their own list item. 0x80 to 0xFE show as user defined; the remaining
    // ones, 0x09 to 0x7F and 0xFF, show as item 10, which EncodeLinkage refuses until another item
    // is picked. Both groups also show the raw value in hex.
    if (t <= LinkageMobileHandOver)
        f.linkageType = t;
    else
        f.linkageType = t >= 0x80 && t <= 0xFE ? LinkageUserDefined : LinkageUnknown;
    if (t > LinkageMobileHandOver) {
        f.userLinkageType = psi::HexText(t, 2);
        s.userLinkageVisible = true;
    }
    if (wire.handOverPart) {
        // The type sits in bits 7-4, the origin in bit 0, and bits 3-1 are set aside for writing
        // back. 0x25 gives type 2, origin SDT and kept bits 0x04; 0x50 is past the four listed
        // types, so it gives HandOverUnknown with the text "5".
        const quint8 h = wire.handOver;
        if (h < 64) {
            f.handOverType = h >> 4;
        } else {
            f.handOverType = HandOverUnknown;
            // One digit: the field holds the 4-bit hand_over_type.
            f.userHandOverType = psi::HexText(h >> 4, 1);
            s.userHandOverVisible = true;
        }
        s.handOverEnabled = true;
        f.originType = h & 1;
        f.keptHandOverBits = h & 0x0E;
        // Shown for every hand_over_type (it is written back for every
        // one); only types 1-3 open it for typing.
        f.networkId = Hex4(wire.networkId);
        s.networkIdEnabled = h >= 16 && h <= 63;
        if (f.originType == OriginNIT) {
            f.initialServiceId = Hex4(wire.initialServiceId);
            s.initialServiceIdEnabled = true;
        }
    } else {
        // Start values for an operator who switches to type 8 later. The encoder does not read
        // them for other types, and the hand-over controls stay disabled as `s` is left at its
        // defaults.
        f.handOverType = 1;
        f.originType = OriginNIT;
        if (networkLoop) {
            f.networkId = QStringLiteral("0");
            f.initialServiceId = QStringLiteral("0");
        }
    }
    f.privateData = HexBytesText(wire.privateData);
    if (states)
        *states = s;
    return f;
}

LinkageStates StatesForLinkageType(int item, const LinkageStates &now)
{
    LinkageStates s = now;
    const bool mobile = item == LinkageMobileHandOver;
    s.handOverEnabled = mobile;
    s.networkIdEnabled = mobile;
    s.initialServiceIdEnabled = mobile;
    s.userLinkageVisible = item == LinkageUserDefined;
    // Item 4 only closes the field for typing: EncodeLinkage still parses it, so it must go on
    // holding a valid hex value.
    s.serviceIdEnabled = item != 4;
    return s;
}

LinkageStates StatesForHandOverType(int item, const LinkageStates &now)
{
    LinkageStates s = now;
    s.userHandOverVisible = item == HandOverUnknown;
    // Closing the field for items 0 and 4 does not drop its value; for type 8 the encoder writes
    // the network ID whatever the hand-over type.
    s.networkIdEnabled = item >= 1 && item <= 3;
    return s;
}

LinkageStates StatesForOriginType(int item, const LinkageStates &now)
{
    LinkageStates s = now;
    // Matches the wire form, where the initial service ID is present only for an origin other than
    // the SDT.
    s.initialServiceIdEnabled = item == OriginNIT;
    return s;
}

// ---- Entry grids ----

namespace {

struct GridRules {
    QString title;
    // Flags are indexed by grid column from 0; column 0 holds the row number, so its flag is false
    // in each rule.
    ColumnFlags notEmpty;
    ColumnFlags unique;
    // Counts entry rows without the header. The limits follow from 255 data bytes: the shortest
    // multilingual entry has 3 code bytes, a length byte and 1 name byte, and 51 x 5 = 255; a DVB
    // service list entry takes 3 bytes, and 85 x 3 = 255.
    int maxRows;
    QString limitMessage;
};

GridRules RulesOf(NITGrid which)
{
    switch (which) {
    case NITGrid::MultilingualName:
        return {T::MLTitle, {false, true, true}, {}, 51, T::ExceedMaxItem51};
    case NITGrid::ServiceList:
        return {T::ItemServiceList, {false, true, true}, {false, true}, 85, T::ServiceListLimit};
    case NITGrid::Announcement:
        return {T::AnnounceTitle, {false, true, true}, {}, 51, T::AnnounceLimit};
    case NITGrid::LogicalChannel:
        return {T::LogicalChannelTitle, {false, true, true, true}, {false, true}, 63, T::ServiceListLimit};
    }
    // Reached only for a value outside the enumeration; the limit is then 0, so adding a row is
    // refused.
    return {};
}

// True when the grid has just its header and one row whose cells are blank. Column 0 is skipped
// because a row number there does not make the row filled.
bool OnlyRowEmpty(const GridCells &grid)
{
    if (grid.rowCount() != 2)
        return false;
    for (int c = 1; c < grid.colCount(); ++c)
        if (!grid.cell(c, 1).trimmed().isEmpty())
            return false;
    return true;
}

void StartValues(NITGrid which, GridCells &grid, int row, bool firstRow)
{
    switch (which) {
    case NITGrid::ServiceList:
        // The start service ID is the row number in hex, so row 16 starts as "10".
        grid.setCell(1, row, psi::HexText(quint64(row), 2));
        grid.setCell(2, row, T::ServiceTypePicks.first());
        break;
    case NITGrid::Announcement:
        grid.setCell(1, row, T::AnnounceBoxes.first());
        grid.setCell(2, row, T::ReferenceTypes.first());
        break;
    case NITGrid::LogicalChannel:
        if (firstRow)
            grid.setCell(1, row, QStringLiteral("01"));
        break;
    case NITGrid::MultilingualName:
        break;
    }
}

} // namespace

int NITGridMaxRows(NITGrid grid) { return RulesOf(grid).maxRows; }

int AddNITGridRow(NITGrid which, GridCells &grid, QString *limitMessage, GridCellMark *mark)
{
    const GridRules rules = RulesOf(which);
    if (grid.rowCount() - 1 >= rules.maxRows) {
        if (limitMessage)
            *limitMessage = rules.limitMessage;
        return -1;
    }
    // These three are read before AddGridRow, which changes the row count and may move the current
    // row.
    const bool empty = OnlyRowEmpty(grid);
    const int current = grid.currentRow();
    const int oldCount = grid.rowCount();
    GridAddReport report;
    // INT_MAX switches off the row limit of AddGridRow; the limit was tested above, where the
    // caller gets its own message for it.
    if (!AddGridRow(rules.title, grid, INT_MAX, rules.notEmpty, rules.unique, &report)) {
        if (mark && report.mark)
            *mark = *report.mark;
        return -1;
    }
    int row = 1;
    // Has to name the same row that AddGridRow added, or the start values would overwrite another
    // entry. With three entries oldCount is 4: current row 1 gives row 1, while the last row, 3,
    // gives 4, a row at the end. A lone blank row is filled in place as row 1.
    if (!empty)
        row = current >= 1 && current < oldCount - 1 ? current : oldCount;
    StartValues(which, grid, row, empty);
    return row;
}

} // namespace psieditor::nit
