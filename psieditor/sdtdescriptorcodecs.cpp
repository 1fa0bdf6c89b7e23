/*
 * Converts SDT descriptors between raw slots and the text fields or grid rows of an editor page,
 * and patches header and service fields of SDT sections. Decoders read through a bounded view, and
 * several keep the original slot in the returned fields. The matching encoders build the new field
 * bytes, work out where the stored fields ended and pass both to WriteOverStored. An encoder
 * returns an empty verdict on success and otherwise a message to show, or EditorMessage::shown()
 * when the user has already been told.
 */
#include "psieditor/sdtdescriptorcodecs.h"

#include "psi/descriptordecoder.h"
#include "psi/valuenames.h"
#include "psieditor/descriptorbytes.h"
#include "psieditor/editorutils.h"
#include "psieditor/linkagewire.h"
#include "psieditor/sdttexts.h"

#include <algorithm>
#include <array>
#include <optional>

namespace psieditor::sdt {

namespace t = sdttexts;

namespace {

// The descriptor_length field is a single byte, so a descriptor can carry no more data than this.
constexpr int MaxData = 255;

// Bounded view of a descriptor's data: bytes past descriptor_length read as 0.
class DataReader {
public:
    // Keeps a reference, not a copy: the slot has to outlive the reader.
    explicit DataReader(const psi::TDescriptorSlot &d) : m_d(d) {}
    int length() const { return m_d.length; }
    uint8_t at(int i) const { return DescriptorByte(m_d, i); }
    // Big-endian pair. At the last data byte the low half lies past the length and reads as 0, so
    // a lone AB gives AB00.
    uint16_t be16(int i) const { return static_cast<uint16_t>(at(i) << 8 | at(i + 1)); }
    // Up to n bytes from i, never past the length; 8-bit text.
    QString text(int i, int n) const
    {
        QByteArray bytes;
        for (int k = i; k < i + n && k < m_d.length; ++k)
            bytes.append(static_cast<char>(at(k)));
        return QString::fromLatin1(bytes);
    }
    QString hex(int from, int to) const
    {
        from = std::max(from, 0);
        to = std::min(to, length());
        return from < to ? HexBytesText(m_d.data.data() + from, to - from) : QString();
    }

private:
    const psi::TDescriptorSlot &m_d;
};

using psi::HexText;

// Sequential writer over the 255 data bytes; refuses to run past them.
class DataWriter {
public:
    explicit DataWriter(psi::TDescriptorSlot &d) : m_d(d) {}
    int pos() const { return m_pos; }
    bool fits(int n) const { return m_pos + n <= MaxData; }
    // Keeps the low eight bits and drops the byte silently once 255 are written, so a caller has
    // to ask fits() beforehand to notice a full descriptor.
    void byte(qint64 v)
    {
        if (m_pos < MaxData)
            m_d.data[static_cast<std::size_t>(m_pos++)] = static_cast<uint8_t>(v & 0xFF);
    }
    void be16(qint64 v)
    {
        byte(v >> 8);
        byte(v);
    }
    void bytes(const QByteArray &b)
    {
        for (char c : b)
            byte(static_cast<uint8_t>(c));
    }

private:
    psi::TDescriptorSlot &m_d;
    int m_pos = 0;
};

// Parses "AB12..." pair by pair with HexStrToInt64; false at the first pair
// that is not hexadecimal (the hex routine has reported it).
[[nodiscard]] bool HexPairs(const QString &text, int n, QByteArray &out)
{
    out.clear();
    // For "AB12" and n = 2 the pairs are "AB" and "12". On failure `out` still holds the pairs
    // read before the bad one, so it is only meaningful after true.
    for (int k = 0; k < n; ++k) {
        const qint64 v = HexStrToInt64(text.mid(2 * k, 2));
        if (v < 0)
            return false;
        out.append(static_cast<char>(v & 0xFF));
    }
    return true;
}

// A hex field of a page: its value, or nothing once the hex routine has
// reported a text that is not hexadecimal. Nothing of such a text is
// written (never the low bytes of -1).
std::optional<qint64> HexField(const QString &text)
{
    const qint64 v = HexStrToInt64(text);
    return v < 0 ? std::nullopt : std::optional<qint64>(v);
}

QString Number(int row) { return QString::number(row); }

// Row 0 is the header, so data row numbers start at 1 and match the number shown in column 0. The
// grid grows when the row does not exist yet.
void NumberRow(GridCells &grid, int row)
{
    if (grid.rowCount() <= row)
        grid.setRowCount(row + 1);
    grid.setCell(0, row, Number(row));
}

// `rows` counts the header too. At least two rows remain, so an empty descriptor still leaves one
// blank, numbered row to type in. Clearing starts at row 1 to keep the captions.
void ResetGrid(GridCells &grid, int rows)
{
    grid.setRowCount(std::max(rows, 2));
    for (int r = 1; r < grid.rowCount(); ++r)
        for (int c = 0; c < grid.colCount(); ++c)
            grid.setCell(c, r, QString());
    grid.setCell(0, 1, QStringLiteral("1"));
}

// A 16-bit id cell: at most four hex digits, nothing else.
std::optional<uint16_t> HexId16(const QString &text)
{
    // The length is checked before parsing because the cast below keeps 16 bits: "12345" is
    // refused here instead of becoming 2345.
    if (text.size() > 4)
        return std::nullopt;
    const HexParse parse = ParseEditorHex(text);
    if (parse.error != HexParseError::None)
        return std::nullopt;
    return static_cast<uint16_t>(parse.value);
}

EditorMessage RowMessage(int row, const QString &text)
{
    return EditorMessage::local(t::RowPrefix + QString::number(row) + QLatin1Char(' ') + text);
}

// Entry grids of fixed-size hex entries: NVOD (three 16-bit ids) and CA
// identifiers (one 16-bit id).
PageVerdict EncodeHexGrid(GridCells &grid, psi::TDescriptorSlot &out, uint8_t tag, const QString &title,
                          const ColumnFlags &notEmpty, const ColumnFlags &unique, int idColumns, GridCellMark *mark,
                          const StoredSlot &stored)
{
    // A negative result means the problem has already been reported. Zero lets the rows be
    // encoded; a positive result skips the loop, so the descriptor is written with no entries from
    // the grid.
    const qint16 check = ValidateGridRows(title, grid, notEmpty, unique, mark);
    if (check < 0)
        return EditorMessage::shown();
    // Rows are collected in a scratch slot, so a bad row returns without having touched `out`.
    psi::TDescriptorSlot entries;
    DataWriter w(entries);
    for (int r = 1; check == 0 && r < grid.rowCount(); ++r) {
        // Checked for a whole entry at a time, so no entry is cut in half. With three ids per row,
        // 42 rows take 252 bytes and row 43 is refused; with one id, 127 rows take 254 bytes.
        if (!w.fits(2 * idColumns))
            return RowMessage(r, t::RowErrorDataFormat);
        for (int c = 1; c <= idColumns; ++c) {
            // The cell is written as shown or not at all: text that is not
            // hexadecimal, or more than the four digits of a 16-bit id, is a
            // row that cannot be read (never FF FF, never its last digits).
            const std::optional<uint16_t> id = HexId16(grid.cell(c, r).trimmed());
            if (!id)
                return RowMessage(r, t::RowErrorDataFormat);
            w.be16(*id);
        }
    }
    const QByteArray fields(reinterpret_cast<const char *>(entries.data.data()), w.pos());
    // 6 bytes for NVOD and 2 for CA identifiers, the same sizes by which the decoders divide the
    // length into rows.
    const int entrySize = 2 * idColumns;
    if (!WriteOverStored(tag, fields, stored, stored ? WholeEntriesSpan(*stored, entrySize) : 0, out))
        return EditorMessage::local(t::DataExceed255);
    return std::nullopt;
}

// Where the fields of a stored descriptor end: what lies past them no field
// shows. A length running past the descriptor ends them at its end.
int ServiceFieldsEnd(const psi::TDescriptorSlot &d)
{
    const DataReader r(d);
    const int n = r.at(1);
    // The 3 covers the service type and the two length bytes. A provider of 4 bytes and a name of
    // 5 end at 4 + 3 + 5 = 12.
    return std::min(n + 3 + r.at(n + 2), r.length());
}

int TelephoneFieldsEnd(const psi::TDescriptorSlot &d)
{
    const DataReader r(d);
    // Sums the five text lengths packed into the second and third bytes. 49 hex gives 2, 2 and 1,
    // and 38 hex gives 3 and 8, so the texts take 16 bytes and the fields end at 19, after the
    // three fixed bytes.
    const int texts = ((r.at(1) >> 5) & 3) + ((r.at(1) >> 2) & 7) + (r.at(1) & 3) + ((r.at(2) >> 4) & 7) + (r.at(2) & 15);
    return std::min(3 + texts, r.length());
}

int DataBroadcastFieldsEnd(const psi::TDescriptorSlot &d)
{
    const DataReader r(d);
    const int n = r.at(3);
    // The 8 covers the broadcast id (2), component tag (1), selector length (1), language code (3)
    // and text length (1). A selector of 2 bytes and a text of 10 end at 20.
    return std::min(n + 8 + r.at(n + 7), r.length());
}

} // namespace

// ---- Section header and service entry ---------------------------------------

uint8_t SdtVersionByte(int version) { return static_cast<uint8_t>(0xC1 | ((version & 31) << 1)); }

// Packs the four values into the low six bits in their wire order: schedule in bit 5,
// present/following in bit 4, running status in bits 3 to 1, free CA mode in bit 0. Values 1, 1,
// 4, 0 give 32 + 16 + 8 = 38 hex, which WriteServiceEntry splits again. Each input is masked, so
// an oversized one cannot spill into its neighbour.
uint16_t ServiceFlags(int eitSchedule, int eitPresentFollowing, int runningStatus, int freeCAMode)
{
    return static_cast<uint16_t>((eitSchedule & 1) * 32 + (eitPresentFollowing & 1) * 16 + (runningStatus & 7) * 2
                                 + (freeCAMode & 1));
}

void WriteServiceEntry(psi::TSDTService &service, uint16_t serviceId, uint16_t flags)
{
    service.serviceId.set(serviceId);
    // Only the two EIT bits change; the six reserved bits above them are kept. Flags of 38 hex put
    // 3 here and 8 in the upper nibble of the next byte.
    service.eitFlags = static_cast<uint8_t>((service.eitFlags & 0xFC) | ((flags >> 4) & 0x03));
    // The low nibble is the top of the 12-bit descriptors_loop_length. Overwriting it would
    // corrupt the length of the descriptor loop that follows.
    service.statusAndLength.b[0] =
        static_cast<uint8_t>(((flags & 0x0F) << 4) | (service.statusAndLength.b[0] & 0x0F));
}

// Starts an empty section. `versionByte` is stored as given, so it must already carry the reserved
// and current_next bits, as SdtVersionByte builds it. Only the first six header bytes are written.
void WriteNewSectionHeader(psi::TSDTSection &section, uint8_t tableId, uint16_t transportStreamId,
                           uint8_t versionByte, uint16_t originalNetworkId)
{
    auto &h = section.header.bytes;
    h[0] = tableId;
    h[1] = 0xF0;
    // With the low nibble of the byte before, this is a section_length of 12: seven bytes from
    // transport_stream_id to last_section_number and original_network_id, one reserved byte and
    // four of CRC. It fits a section without services, which is why the services are cleared
    // below.
    h[2] = 0x0C;
    h[3] = static_cast<uint8_t>(transportStreamId >> 8);
    h[4] = static_cast<uint8_t>(transportStreamId);
    h[5] = versionByte;
    section.originalNetworkId.set(originalNetworkId);
    section.services.clear();
}

// Edits an existing section: unlike WriteNewSectionHeader it leaves the table id, the section
// length and the services alone.
void WriteSectionFields(psi::TSDTSection &section, uint16_t transportStreamId, int version, uint16_t originalNetworkId)
{
    auto &h = section.header.bytes;
    h[3] = static_cast<uint8_t>(transportStreamId >> 8);
    h[4] = static_cast<uint8_t>(transportStreamId);
    // The mask keeps the two reserved bits and current_next_indicator. Version 3 over a byte of C0
    // hex gives C6, so a section marked "next" stays so.
    h[5] = static_cast<uint8_t>((h[5] & 0xC1) | ((version & 31) << 1));
    section.originalNetworkId.set(originalNetworkId);
}

// Returns -1 for text that is not a number. Typed "-1" returns the same value, so `isNumber` is
// what tells the two apart. The range is not checked here.
int ParseVersionText(const QString &text, bool *isNumber)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (isNumber)
        *isNumber = ok;
    return ok ? v : -1;
}

// ---- Service descriptor -------------------------------------------------------

// The service type list's items are the PSI library's named service types.
uint8_t ServiceTypeOfItem(int item)
{
    const auto types = psi::ServiceTypeNames();
    // An index outside the list, including -1 for no selection, falls back to a fixed type instead
    // of reading past the table.
    if (item < 0 || item >= static_cast<int>(types.size()))
        return 0x0E;
    return static_cast<uint8_t>(types[static_cast<std::size_t>(item)].code);
}

// A type that the list does not name decodes to item -1 with its code in `keptType`. Writing that
// code back keeps it unchanged until the user picks a list item, which then takes precedence.
uint8_t ServiceTypeWritten(int item, int keptType)
{
    if (item < 0 && keptType >= 0)
        return static_cast<uint8_t>(keptType);
    return ServiceTypeOfItem(item);
}

// Inverse of ServiceTypeOfItem for listed types; -1 means that the list has no such code.
int ServiceItemOfType(uint8_t serviceType)
{
    const auto types = psi::ServiceTypeNames();
    const auto it = std::find_if(types.begin(), types.end(),
                                 [serviceType](const psi::ServiceTypeName &t) { return t.code == serviceType; });
    return it == types.end() ? -1 : static_cast<int>(it - types.begin());
}

ServiceDescriptorFields DecodeServiceDescriptor(const psi::TDescriptorSlot &d)
{
    const DataReader r(d);
    ServiceDescriptorFields f;
    f.typeItem = ServiceItemOfType(r.at(0));
    // keptType is filled only for an unlisted type; a listed one is fully described by its item.
    if (f.typeItem < 0)
        f.keptType = r.at(0);
    // The name's length byte sits behind the provider, so its position depends on n. If n runs
    // past the descriptor, that byte reads as 0 and the name comes out empty.
    const int n = r.at(1);
    f.provider = r.text(2, n);
    const int m = r.at(n + 2);
    f.name = r.text(n + 3, m);
    f.stored = d;
    return f;
}

PageVerdict EncodeServiceDescriptor(const ServiceDescriptorFields &f, psi::TDescriptorSlot &out)
{
    // Lengths on the wire count bytes, so both texts are converted before anything is measured.
    // The provider is tested first, and its label is the one reported when both fail.
    const std::optional<QByteArray> provider = Latin1Of(f.provider);
    if (!provider)
        return NotLatin1(t::Label60);
    const std::optional<QByteArray> name = Latin1Of(f.name);
    if (!name)
        return NotLatin1(t::Label61);
    QByteArray fields;
    fields.append(static_cast<char>(ServiceTypeWritten(f.typeItem, f.keptType)));
    // The size is narrowed to one byte. It could only wrap for a text of 256 bytes or more, which
    // by itself is already too long for a descriptor.
    fields.append(static_cast<char>(provider->size())).append(*provider);
    fields.append(static_cast<char>(name->size())).append(*name);
    if (!WriteOverStored(0x48, fields, f.stored, f.stored ? ServiceFieldsEnd(*f.stored) : 0, out))
        return EditorMessage::local(t::DataExceed255);
    return std::nullopt;
}

// ---- Generic descriptor --------------------------------------------------------

PageVerdict EncodeGeneric(const GenericFields &f, psi::TDescriptorSlot &out)
{
    // The callback limits the tag to 11-3F and 80-FE hex. So 10, 40 to 7F and FF are refused with
    // the range message, and the tags this module writes through its own encoders, such as 48 or
    // 5D, cannot be entered here.
    const GenericDescriptorRule rule{
        MaxData, EditorMessage::main(t::TitlePrivateData, t::CanNotBeEmpty, DialogConfirmation), t::GenericDataTooLong,
        true, [](qint64 tag) -> PageVerdict {
            if ((tag >= 0x11 && tag <= 0x3F) || (tag >= 0x80 && tag <= 0xFE))
                return std::nullopt;
            return EditorMessage::local(t::TagRangeHead + QStringLiteral("11") + t::TagRangeTail1 + t::TagRangeTail2);
        }};
    const PageVerdict verdict = EncodeGenericDescriptor(f.tag, f.data, rule, out);
    // This sheet shows the empty-data refusal at once, before the frame.
    if (verdict && verdict->route == EditorMessage::Route::MainWindow) {
        PSIShowMainMessage(verdict->title, verdict->text, TextAsKey, ButtonsOk, verdict->dialogType);
        // Replaces the verdict so that the caller still sees a refusal but does not show the same
        // message again.
        return EditorMessage::shown();
    }
    return verdict;
}

// ---- Multilingual service name -------------------------------------------------

namespace {

// The whole entries of a stored descriptor: where each starts, and where
// the last ends (an entry whose names run past the descriptor is a partial
// one, which no row shows).
std::vector<int> MultilingualEntries(const psi::TDescriptorSlot &d, int &end)
{
    // An entry is a 3-byte language code, a provider length and text, then a name length and text.
    // From p = 0, a provider of 3 bytes puts the name length at 7, and a name of 5 bytes puts the
    // next entry at 13. The name length byte must itself lie inside the descriptor before it is
    // trusted to bound the name.
    const DataReader r(d);
    std::vector<int> starts;
    int p = 0;
    while (p + 4 <= r.length()) {
        const int nameAt = p + 4 + r.at(p + 3);
        if (nameAt >= r.length() || nameAt + 1 + r.at(nameAt) > r.length())
            break;
        starts.push_back(p);
        p = nameAt + 1 + r.at(nameAt);
    }
    end = p;
    return starts;
}

} // namespace

void DecodeMultilingual(const psi::TDescriptorSlot &d, GridCells &grid)
{
    const DataReader r(d);
    ResetGrid(grid, 2);
    int end = 0;
    int k = 0;
    // Grid columns do not follow the wire order: the provider comes first in the bytes but goes to
    // column 3, while the name goes to column 2. EncodeMultilingual has to use the same mapping.
    for (const int p : MultilingualEntries(d, end)) {
        ++k;
        NumberRow(grid, k);
        grid.setCell(1, k, r.text(p, 3));
        const int providerLength = r.at(p + 3);
        grid.setCell(3, k, r.text(p + 4, providerLength));
        const int nameAt = p + 4 + providerLength;
        grid.setCell(2, k, r.text(nameAt + 1, r.at(nameAt)));
    }
}

PageVerdict EncodeMultilingual(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark, const StoredSlot &stored)
{
    // Language and name must be filled in, the provider may stay blank, and no column is required
    // to be unique.
    const qint16 check = ValidateGridRows(t::TitleMultilingual, grid, FlagColumns(4, {1, 2}), FlagColumns(4, {}), mark);
    if (check < 0)
        return EditorMessage::shown();
    QByteArray data;
    if (check == 0) {
        for (int r = 1; r < grid.rowCount(); ++r) {
            const std::optional<QByteArray> language = Latin1Of(grid.cell(1, r));
            const std::optional<QByteArray> provider = Latin1Of(grid.cell(3, r));
            const std::optional<QByteArray> name = Latin1Of(grid.cell(2, r));
            if (!language || !provider || !name)
                return NotLatin1(t::TitleMultilingual);
            if (language->size() != 3)
                return RowMessage(r, t::LanguageCodeLength);
            // The 5 is the language code plus two length bytes. With provider and name of 8 bytes
            // together, an entry takes 13: it still fits after 242 bytes and is refused after 243.
            // Testing before the append also keeps both length bytes from wrapping.
            if (data.size() + 5 + provider->size() + name->size() > MaxData)
                return EditorMessage::local(t::DataExceed255);
            data += *language;
            data += static_cast<char>(provider->size());
            data += *provider;
            data += static_cast<char>(name->size());
            data += *name;
        }
    }
    // Only the end position is wanted from the walk. It stays 0 when there is no stored
    // descriptor; otherwise it stops before a partial last entry, so that entry counts as bytes
    // beyond the fields.
    int end = 0;
    if (stored)
        MultilingualEntries(*stored, end);
    if (!WriteOverStored(0x5D, data, stored, end, out))
        return EditorMessage::local(t::DataExceed255);
    return std::nullopt;
}

// ---- NVOD reference and CA identifier ----------------------------------------

void DecodeNVOD(const psi::TDescriptorSlot &d, GridCells &grid)
{
    const DataReader r(d);
    // Rounds down: a length of 14 gives two rows, and the two bytes left over get none. The extra
    // row passed to ResetGrid is the header.
    const int entries = r.length() / 6;
    ResetGrid(grid, entries + 1);
    for (int k = 1; k <= entries; ++k) {
        const int p = 6 * (k - 1);
        NumberRow(grid, k);
        for (int c = 0; c < 3; ++c)
            grid.setCell(c + 1, k, HexText(r.be16(p + 2 * c), 4));
    }
}

PageVerdict EncodeNVOD(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark, const StoredSlot &stored)
{
    // Columns 1 and 3 are checked for uniqueness, whereas the original network id in column 2 may
    // repeat. No column is flagged as required, but every id in a row must still parse.
    return EncodeHexGrid(grid, out, 0x4B, t::TitleNVOD, FlagColumns(4, {}), FlagColumns(4, {1, 3}), 3, mark, stored);
}

void DecodeCAID(const psi::TDescriptorSlot &d, GridCells &grid)
{
    const DataReader r(d);
    // Rounds down, so a length of 5 gives two rows and the odd last byte is not shown.
    const int entries = r.length() / 2;
    ResetGrid(grid, entries + 1);
    for (int k = 1; k <= entries; ++k) {
        NumberRow(grid, k);
        grid.setCell(1, k, HexText(r.be16(2 * (k - 1)), 4));
    }
}

PageVerdict EncodeCAID(GridCells &grid, psi::TDescriptorSlot &out, GridCellMark *mark, const StoredSlot &stored)
{
    // The single id column is both required and unique, so neither blank nor repeated CA ids pass
    // the check.
    return EncodeHexGrid(grid, out, 0x53, t::TitleCAID, FlagColumns(2, {1}), FlagColumns(2, {1}), 1, mark, stored);
}

// ---- Linkage -------------------------------------------------------------------

LinkageFields DecodeLinkage(const psi::TDescriptorSlot &d)
{
    const LinkageWire wire = ReadLinkage(d);
    LinkageFields f;
    f.transportStreamId = HexText(wire.transportStreamId, 4);
    f.originalNetworkId = HexText(wire.originalNetworkId, 4);
    f.serviceId = HexText(wire.serviceId, 4);
    const uint8_t type = wire.linkageType;
    // Types 0 to 8 are their own list index. Above that the number is shown as text: 90 hex
    // selects the user-defined item, 09 the unknown one.
    if (type <= 8) {
        f.linkItem = type;
    } else {
        f.linkItem = type >= 0x80 && type <= 0xFE ? LinkItemUserDefined : LinkItemUnknown;
        f.userLinkType = HexText(type, 2);
        f.userLinkShown = true;
    }
    if (wire.handOverPart) {
        const uint8_t h = wire.handOver;
        // Above 63 the upper nibble is 4 or more, which the roaming list does not name. A byte of
        // 21 hex selects roaming item 2 and origin 1; 50 hex selects the unknown item and shows
        // "5".
        if (h > 63) {
            f.roamingItem = RoamingItemUnknown;
            // One digit: the field holds the 4-bit hand_over_type.
            f.userRoaming = HexText(h >> 4, 1);
            f.userRoamingShown = true;
        } else {
            f.roamingItem = h >> 4;
        }
        f.roamingEnabled = true;
        f.originItem = h & 1;
        // Bits 3 to 1 have no control on the page. They are carried along and given back to
        // LinkageHandOverByte when encoding.
        f.keptHandOverBits = h & 0x0E;
        // The network_id is written back for every hand_over_type, so it is
        // shown for every one; only types 1-3 open it for typing.
        f.networkId = HexText(wire.networkId, 4);
        f.networkIdEnabled = h >= 16 && h <= 63;
        if (wire.initialServicePart) {
            f.initialServiceId = HexText(wire.initialServiceId, 4);
            f.initialServiceIdEnabled = true;
        }
    } else {
        // Without a hand-over part the controls get preset choices and stay disabled.
        f.roamingItem = 1;
        f.originItem = 0;
        f.roamingEnabled = false;
    }
    f.privateData = HexBytesText(wire.privateData);
    return f;
}

PageVerdict EncodeLinkage(const LinkageFields &f, psi::TDescriptorSlot &out)
{
    // A hex field that is not hexadecimal ends OK after the hex routine's
    // message: its text is never written as the low bytes of -1.
    LinkageWire wire;
    // Each field is parsed only if the one before it passed, so the user gets one hexadecimal
    // message, not up to three, and testing the last value covers them all.
    const std::optional<qint64> tsId = HexField(f.transportStreamId);
    const std::optional<qint64> onId = tsId ? HexField(f.originalNetworkId) : std::nullopt;
    const std::optional<qint64> serviceId = onId ? HexField(f.serviceId) : std::nullopt;
    if (!serviceId)
        return EditorMessage::shown();
    wire.transportStreamId = quint16(*tsId);
    wire.originalNetworkId = quint16(*onId);
    wire.serviceId = quint16(*serviceId);
    if (f.linkItem >= 0 && f.linkItem <= LinkItemMobileRoaming) {
        wire.linkageType = quint8(f.linkItem);
    } else if (f.linkItem == LinkItemUserDefined) {
        if (f.userLinkType.isEmpty())
            return EditorMessage::main(t::Label70, t::InputUserValue);
        const std::optional<qint64> type = HexField(f.userLinkType);
        if (!type)
            return EditorMessage::shown();
        wire.linkageType = quint8(*type);
    } else {
        return EditorMessage::main(t::Label70, t::InvalidType);
    }
    // The hand-over fields count only for the mobile roaming item. For other types their text is
    // never parsed, so leftovers there cannot block OK.
    wire.handOverPart = f.linkItem == LinkItemMobileRoaming;
    if (wire.handOverPart) {
        qint64 handOver = 0;
        if (f.roamingItem >= 0 && f.roamingItem <= 3) {
            handOver = f.roamingItem;
        } else if (f.roamingItem == RoamingItemUnknown) {
            if (f.userRoaming.isEmpty())
                return EditorMessage::main(t::Label72, t::InputUserValue);
            const std::optional<qint64> typed = HexField(f.userRoaming);
            if (!typed)
                return EditorMessage::shown();
            handOver = *typed;
        } else {
            return EditorMessage::main(t::Label72, t::InvalidType);
        }
        wire.handOver = LinkageHandOverByte(handOver, f.originItem == 1, f.keptHandOverBits);
        const std::optional<qint64> networkId = HexField(f.networkId);
        if (!networkId)
            return EditorMessage::shown();
        wire.networkId = quint16(*networkId);
        // initial_service_id exists on the wire only for origin 0. With origin 1 the field is
        // skipped without being parsed.
        wire.initialServicePart = f.originItem == 0;
        if (wire.initialServicePart) {
            const std::optional<qint64> initial = HexField(f.initialServiceId);
            if (!initial)
                return EditorMessage::shown();
            wire.initialServiceId = quint16(*initial);
        }
    }
    const QString text = f.privateData.trimmed();
    const int n = static_cast<int>(text.size() / 2);
    // The size is tested before any digit is read, so an overlong text gets the length message
    // even when it also holds bad digits.
    if (n > MaxLinkagePrivateData)
        return EditorMessage::local(t::LinkPrivateTooLong);
    if (!HexPairs(text, n, wire.privateData))
        return EditorMessage::shown();
    // The first write to `out`: every refusal above leaves the caller's descriptor as it was.
    WriteLinkage(wire, out);
    return std::nullopt;
}

// ---- Telephone -----------------------------------------------------------------

namespace {
// Field lengths are carried in 2, 3, 2, 3 and 4 bits.
constexpr int TelMax[5] = {3, 7, 3, 7, 15};
} // namespace

TelephoneFields DecodeTelephone(const psi::TDescriptorSlot &d)
{
    const DataReader r(d);
    TelephoneFields f;
    f.foreignAvailability = (r.at(0) & 0x20) != 0;
    f.connectionType = HexText(r.at(0) & 0x1F, 2);
    // The same packed lengths that TelephoneFieldsEnd adds up, here in the order in which the
    // texts follow each other from byte 3.
    const int lengths[5] = {(r.at(1) >> 5) & 3, (r.at(1) >> 2) & 7, r.at(1) & 3, (r.at(2) >> 4) & 7, r.at(2) & 15};
    QString *texts[5] = {&f.countryPrefix, &f.internationalAreaCode, &f.operatorCode, &f.nationalAreaCode,
                         &f.coreNumber};
    int p = 3;
    for (int k = 0; k < 5; ++k) {
        *texts[k] = r.text(p, lengths[k]);
        // Advances by the declared length even if the text was cut short at the end of the
        // descriptor, so later texts come out empty instead of shifted.
        p += lengths[k];
    }
    // The reserved top bits of the three fixed bytes are saved, and EncodeTelephone merges them
    // back in.
    f.reserved = {static_cast<uint8_t>(r.at(0) & 0xC0), static_cast<uint8_t>(r.at(1) & 0x80),
                  static_cast<uint8_t>(r.at(2) & 0x80)};
    f.stored = d;
    return f;
}

PageVerdict EncodeTelephone(TelephoneFields &f, psi::TDescriptorSlot &out)
{
    // Not hexadecimal: reported by the hex routine, and OK ends (its -1 must
    // not pass the range check as a connection type).
    const std::optional<qint64> typed = HexField(f.connectionType);
    if (!typed)
        return EditorMessage::shown();
    const qint64 connection = *typed;
    if (connection > 0x1F) {
        // The reason the fields are passed by non-const reference: a connection type above 1F hex
        // is reset in the page's fields along with the message.
        f.connectionType = t::ConnectTypeReset;
        return EditorMessage::local(t::ConnectTypeRange);
    }
    const QString *texts[5] = {&f.countryPrefix, &f.internationalAreaCode, &f.operatorCode, &f.nationalAreaCode,
                               &f.coreNumber};
    // Same order as `texts`, since one index picks both the text and the label named in a refusal.
    const QString *labels[5] = {&t::TelCountryPrefix, &t::TelInternational, &t::TelOperator, &t::TelNational,
                                &t::TelCore};
    QByteArray parts[5];
    for (int k = 0; k < 5; ++k) {
        const std::optional<QByteArray> bytes = Latin1Of(*texts[k]);
        if (!bytes)
            return NotLatin1(*labels[k]);
        // Cut to what the length bits can count; a longer size would carry into the neighbouring
        // length in the sums below. A country prefix of "00441" is written as "004".
        parts[k] = bytes->left(TelMax[k]);
    }
    QByteArray fields;
    fields.append(static_cast<char>((f.reserved[0] & 0xC0) | (f.foreignAvailability ? 0x20 : 0) | connection));
    // Multiplying by 32 and 4 shifts the lengths into place: sizes 2, 2 and 1 give 64 + 8 + 1 = 49
    // hex. In the next byte 3 and 8 give 48 + 8 = 38 hex.
    fields.append(static_cast<char>((f.reserved[1] & 0x80) | (parts[0].size() * 32 + parts[1].size() * 4 + parts[2].size())));
    fields.append(static_cast<char>((f.reserved[2] & 0x80) | (parts[3].size() * 16 + parts[4].size())));
    for (const QByteArray &p : parts)
        fields += p;
    if (!WriteOverStored(0x57, fields, f.stored, f.stored ? TelephoneFieldsEnd(*f.stored) : 0, out))
        return EditorMessage::local(t::DataExceed255);
    return std::nullopt;
}

// ---- Data broadcast --------------------------------------------------------

DataBroadcastFields DecodeDataBroadcast(const psi::TDescriptorSlot &d)
{
    const DataReader r(d);
    DataBroadcastFields f;
    f.dataBroadcastId = HexText(r.be16(0), 4);
    f.componentTag = HexText(r.at(2), 2);
    // Everything after the selector is addressed relative to n: the language at n + 4, the text
    // length at n + 7 and the text at n + 8.
    const int n = r.at(3);
    f.selector = r.text(4, n);
    f.language = r.text(n + 4, 3);
    const int m = r.at(n + 7);
    f.text = r.text(n + 8, m);
    f.stored = d;
    return f;
}

PageVerdict EncodeDataBroadcast(const DataBroadcastFields &f, psi::TDescriptorSlot &out)
{
    const std::optional<QByteArray> selectorBytes = Latin1Of(f.selector);
    const std::optional<QByteArray> languageBytes = Latin1Of(f.language);
    // An edited memo's lines end as the stuffing memo's do.
    const QString text = f.stored && f.text == DecodeDataBroadcast(*f.stored).text ? f.text : EditedMemoText(f.text);
    // Text equal to what the stored slot decodes to skips the memo conversion, so confirming
    // without an edit leaves its line ends alone.
    const std::optional<QByteArray> textBytes = Latin1Of(text);
    if (!selectorBytes)
        return NotLatin1(t::Label86);
    if (!languageBytes)
        return NotLatin1(t::DbLanguage);
    if (!textBytes)
        return NotLatin1(t::DbText);
    // The 8 counts every fixed byte of the descriptor, so the longest selector is 247 bytes and
    // then leaves room only for an empty text.
    const QByteArray &selector = *selectorBytes;
    // The selector, the language code and the text length byte must fit.
    if (selector.size() + 8 > MaxData)
        return EditorMessage::local(t::Label86 + QLatin1Char(' ') + t::ExceedLengthLimitBang);
    const std::optional<qint64> id = HexField(f.dataBroadcastId);
    // The component tag is parsed only after a valid id, so a single hexadecimal message appears.
    const std::optional<qint64> componentTag = id ? HexField(f.componentTag) : std::nullopt;
    if (!componentTag)
        return EditorMessage::shown();
    QByteArray fields;
    fields.append(static_cast<char>(*id >> 8)).append(static_cast<char>(*id));
    fields.append(static_cast<char>(*componentTag));
    fields.append(static_cast<char>(selector.size())).append(selector);
    const QByteArray &language = *languageBytes;
    if (language.size() != 3)
        return EditorMessage::main(t::LanguageCodeLengthTitle, t::MustBe3);
    fields += language;
    fields.append(static_cast<char>(textBytes->size())).append(*textBytes);
    // The selector has already been shown to fit with the fixed bytes, so a refusal here is blamed
    // on the text.
    if (!WriteOverStored(0x64, fields, f.stored, f.stored ? DataBroadcastFieldsEnd(*f.stored) : 0, out))
        return EditorMessage::local(t::TextContentTooLong);
    return std::nullopt;
}

// ---- Private data specifier ------------------------------------------------

QString DecodePrivateDataSpecifier(const psi::TDescriptorSlot &d)
{
    return Be32HexText(d);
}

PageVerdict EncodePrivateDataSpecifier(const QString &value, psi::TDescriptorSlot &out)
{
    // No stored slot is passed, so this variant encodes from the typed value alone;
    // EncodePrivateDataFields is the one that hands over the original descriptor.
    return EncodeSpecifier(0x5F, value, std::nullopt, out);
}

PrivateDataFields DecodePrivateDataFields(const psi::TDescriptorSlot &d) { return {DecodePrivateDataSpecifier(d), d}; }

// Pairs with DecodePrivateDataFields, which keeps the whole slot beside the value for this call.
PageVerdict EncodePrivateDataFields(const PrivateDataFields &f, psi::TDescriptorSlot &out)
{
    return EncodeSpecifier(0x5F, f.value, f.stored, out);
}

} // namespace psieditor::sdt
