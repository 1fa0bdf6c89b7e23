#pragma once

// The program tables of the multiplexing devices: the in-memory input port
// tables (TInputPortTable) and output tables (TOutputTSTable), held as the
// byte images that the PSI library's record views (psi/recordviews.h) read,
// and the codecs of the two device blocks: the input program block
// ("NewMuxAllTS", "MuxAllTS") and the output program block
// ("NewMuxOneOutputTS"). All multi-byte values are little-endian.

#include "psi/recordviews.h"
#include "psi/tableitems.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace mux {

inline constexpr int MaxPrograms = 80;       // program slots of an input or output table
inline constexpr int MaxProgramPids = 80;    // PID entries of a program
inline constexpr int MaxInputEmmPids = 50;   // EMM PIDs of an input port of the multiplexers
inline constexpr int InputEmmRoom = 51;      // EMM PIDs an input port table has room for
inline constexpr int MaxOutputEmms = 50;     // EMM entries of an output port
// The input port of a program typed in on a program page.
inline constexpr uint16_t GenericInputPort = 255;

// Stream type codes of the PID lists.
namespace StreamCode {
inline constexpr uint16_t Ecm = 256;
inline constexpr uint16_t H264 = 27;
inline constexpr uint16_t DigicypherVideo = 128;
inline constexpr uint16_t AC3 = 129;
} // namespace StreamCode

// What a program carries by its stream types: the kind of its last video
// stream (MPEG video or H.264), else audio when it has any, else neither.
enum class ProgramContent { Plain, Video, H264, Audio };
[[nodiscard]] ProgramContent ProgramContentOf(std::span<const uint16_t> streamTypes);

// TInputPortTable: 33476 bytes. Head: length, TS ID, port index, a reserved
// word, program count (32 bits); 80 program slots of 416 bytes from byte 12;
// 80 unused bytes; the EMM PID count and room for 51 EMM PIDs.
class InputPortTable {
public:
    static constexpr std::size_t Size = 33476;
    static constexpr std::size_t SlotsAt = 12;
    static constexpr std::size_t SlotSize = psi::TInputPortTable::ProgramSlotSize;
    static constexpr std::size_t EmmCountAt = 33372;
    static constexpr std::size_t EmmPidsAt = 33374;
    // Offsets in a program slot.
    struct Slot {
        static constexpr std::size_t Length = 0;
        static constexpr std::size_t ProgramNumber = 2;
        static constexpr std::size_t PmtPid = 8;
        static constexpr std::size_t PcrPid = 10;
        static constexpr std::size_t ServiceType = 12;
        static constexpr std::size_t ServiceName = 14;
        static constexpr std::size_t ProviderName = 54;
        static constexpr std::size_t PidCount = 94;
        static constexpr std::size_t Pids = 96;
    };
    static constexpr std::size_t NameSize = 40;

    InputPortTable() : bytes_(static_cast<qsizetype>(Size), '\0') {}

    const QByteArray &bytes() const { return bytes_; }
    QByteArray &bytes() { return bytes_; }
    void clear() { bytes_.fill('\0'); }

    uint16_t length() const { return u16(0); }
    uint16_t tsid() const { return u16(2); }
    uint16_t portIndex() const { return u16(4); }
    int programCount() const;  // never above 80
    [[nodiscard]] bool hasData() const { return length() != 0; }

    uint16_t slotLength(int k) const { return slotU16(k, Slot::Length); }
    uint16_t programNumber(int k) const { return slotU16(k, Slot::ProgramNumber); }
    uint16_t pmtPid(int k) const { return slotU16(k, Slot::PmtPid); }
    uint16_t pcrPid(int k) const { return slotU16(k, Slot::PcrPid); }
    uint16_t serviceType(int k) const { return slotU16(k, Slot::ServiceType); }
    // The 40-byte field as stored, and its text up to the first zero byte.
    QByteArray rawServiceName(int k) const { return slotBytes(k, Slot::ServiceName, NameSize); }
    QByteArray rawProviderName(int k) const { return slotBytes(k, Slot::ProviderName, NameSize); }
    QByteArray serviceName(int k) const { return untilZero(rawServiceName(k)); }
    QByteArray providerName(int k) const { return untilZero(rawProviderName(k)); }
    int pidCount(int k) const; // never above 80
    uint16_t pidStreamType(int k, int t) const;
    uint16_t pid(int k, int t) const;

    int emmCount() const; // never above the room (51)
    uint16_t emmPid(int j) const;

    // Writers (the decoder and tests); out-of-range indexes do nothing.
    void setHead(uint16_t length, uint16_t tsid, uint16_t portIndex, uint16_t programCount);
    void setProgramListEntry(int k, uint16_t programNumber, uint16_t pmtPid);
    // The detail record's fields, from its byte 6 on (PCR PID, service type,
    // names, PID count, PIDs), and its length word.
    bool setProgramDetail(int k, uint16_t length, psi::ConstBytes fromPcr);
    void setEmmPids(std::span<const uint16_t> pids);
    // A whole program for tests and the stream chooser: PIDs as (type, pid).
    struct Pid {
        uint16_t streamType = 0;
        uint16_t pid = 0;
    };
    void setProgram(int k, uint16_t programNumber, uint16_t pmtPid, uint16_t pcrPid, uint16_t serviceType,
                    const QByteArray &name, const QByteArray &provider, std::span<const Pid> pids);

private:
    uint16_t u16(std::size_t off) const;
    uint16_t slotU16(int k, std::size_t field) const;
    QByteArray slotBytes(int k, std::size_t field, std::size_t n) const;
    static QByteArray untilZero(const QByteArray &raw);
    static std::size_t slotAt(int k) { return SlotsAt + SlotSize * static_cast<std::size_t>(k); }
    void put16(std::size_t off, uint16_t v);

    QByteArray bytes_;
};

// One 8-byte TOutputEMMEntry.
struct OutputEmmEntry {
    uint8_t inputPort = 0;
    uint8_t outputPort = 0;
    uint16_t inputEmmPid = 0;
    uint16_t reserved = 0;
    uint16_t outputEmmPid = 0;
    friend bool operator==(const OutputEmmEntry &, const OutputEmmEntry &) = default;
};

// Offsets of the program slot head both output table layouts share.
struct ProgramSlot {
    static constexpr std::size_t Length = 0;
    static constexpr std::size_t InputPort = 2;
    static constexpr std::size_t InputProgramNumber = 4;
    static constexpr std::size_t OutputProgramNumber = 6;
    static constexpr std::size_t PmtPid = 8;
    static constexpr std::size_t InputPcrPid = 10;
    static constexpr std::size_t OutputPcrPid = 12;
    static constexpr std::size_t ServiceType = 14;
    static constexpr std::size_t ServiceName = 16;
    static constexpr std::size_t ProviderName = 56;
    static constexpr std::size_t NameSize = 40;
};

// The offsets of a slot of an output table layout: the shared head, then
// the PID count and the PID entries where the layout puts them.
template <const psi::OutputTableLayout &Layout>
struct LayoutSlot : ProgramSlot {
    static constexpr std::size_t PidCount = Layout.pidCountAt;
    static constexpr std::size_t Pids = Layout.pidEntriesAt;
    static constexpr std::size_t HeadSize = Pids;
    static constexpr std::size_t PidSize = Layout.pidEntrySize;
};

// Offsets of a PID entry both layouts share.
namespace ProgramPidField {
inline constexpr std::size_t InputPort = 0;  // u8
inline constexpr std::size_t OutputPort = 1; // u8
inline constexpr std::size_t InputPid = 2;
inline constexpr std::size_t StreamType = 4;
inline constexpr std::size_t OutputPid = 6;
} // namespace ProgramPidField

// Offsets in a TOutputProgram slot (the 108-byte head of the block's record).
struct OutputSlot : LayoutSlot<psi::OutputLayout> {
    static constexpr std::size_t ScrambleMode = 96;
    static constexpr std::size_t SpareWord = 98;
    static constexpr std::size_t ACIndexes = 100; // a byte per CA channel
    static constexpr std::size_t EcmPids = 102;   // a word per CA channel
};

// Offsets in an 18-byte TOutputPID.
namespace OutputPidField {
using namespace ProgramPidField;
inline constexpr std::size_t Scrambled = 8;
inline constexpr std::size_t SpareWord = 10;
inline constexpr std::size_t ACIndexes = 12; // a byte per CA channel
inline constexpr std::size_t EcmPids = 14;   // a word per CA channel
} // namespace OutputPidField

// An output program table held as its byte image: head, 80 program slots,
// used flags and EMM entries at the places its layout names. The old
// multiplexer's table (MuxOutputTable) and the newer devices' table
// (OutputTSTable) differ only in those places and in what their slots add.
// Reads outside the table give 0; writes outside it do nothing and give false.
class OutputTableImage {
public:
    const QByteArray &bytes() const { return bytes_; }
    QByteArray &bytes() { return bytes_; }
    const psi::OutputTableLayout &layout() const { return *layout_; }
    psi::OutputTable view() const { return {psi::bytesOf(bytes_), *layout_}; }
    psi::BasicOutputTSTable<uint8_t> writer() { return {psi::bytesOf(bytes_), *layout_}; }
    // Zero-fills and sets the TS ID.
    void reset(uint16_t tsid);

    uint16_t length() const { return u16(0); }
    uint16_t tsid() const { return u16(2); }
    uint16_t programCount() const { return u16(layout_->programCountAt); }
    void setTsid(uint16_t v) { put16(2, v); }
    void setProgramCount(uint16_t v) { put16(layout_->programCountAt, v); }

    [[nodiscard]] bool used(int slot) const;
    void setUsed(int slot, bool on);
    int usedCount() const;
    // Slot views (empty outside 0-79).
    psi::OutputProgram program(int slot) const { return view().program(static_cast<std::size_t>(slot)); }
    psi::OutputProgramWriter programWriter(int slot) { return writer().program(static_cast<std::size_t>(slot)); }
    uint16_t slotU16(int slot, std::size_t field) const;
    bool setSlotU16(int slot, std::size_t field, uint16_t v);
    // Slot fields often read by name.
    uint16_t inputPort(int slot) const { return slotU16(slot, ProgramSlot::InputPort); }
    uint16_t inputProgramNumber(int slot) const { return slotU16(slot, ProgramSlot::InputProgramNumber); }
    uint16_t outputProgramNumber(int slot) const { return slotU16(slot, ProgramSlot::OutputProgramNumber); }
    uint16_t pmtPid(int slot) const { return slotU16(slot, ProgramSlot::PmtPid); }
    uint16_t inputPcrPid(int slot) const { return slotU16(slot, ProgramSlot::InputPcrPid); }
    uint16_t outputPcrPid(int slot) const { return slotU16(slot, ProgramSlot::OutputPcrPid); }
    uint16_t serviceType(int slot) const { return slotU16(slot, ProgramSlot::ServiceType); }
    int pidCount(int slot) const; // never above 80
    void setPidCount(int slot, int n); // clamped to 0-80
    uint16_t pidU16(int slot, int t, std::size_t field) const;
    bool setPidU16(int slot, int t, std::size_t field, uint16_t v);
    uint8_t pidU8(int slot, int t, std::size_t field) const;
    bool setPidU8(int slot, int t, std::size_t field, uint8_t v);
    // Raw bytes of a slot field (names).
    bool setSlotBytes(int slot, std::size_t field, const QByteArray &bytes);
    QByteArray slotFieldBytes(int slot, std::size_t field, std::size_t n) const;
    // A program page's OK on a 40-byte name field (ServiceName or
    // ProviderName): a field that still reads as loaded keeps its stored
    // bytes, blanks and bytes past the first zero included; an edited one
    // is stored as `edited`, zero-padded to 40 bytes. False for a slot or
    // field outside the table.
    [[nodiscard]] bool putPageName(int slot, std::size_t field, const QString &shown, const QString &edited);

    int emmCount() const; // never above 50
    void setEmmCount(int n);
    OutputEmmEntry emm(int i) const;
    bool setEmm(int i, const OutputEmmEntry &e);
    // The 8 bytes of entry i (an output CAT edit reads them as its node data).
    psi::ConstBytes emmBytes(int i) const;

    // Byte positions in the table.
    std::size_t slotOffset(int slot) const { return layout_->programsAt + layout_->programSlotSize * std::size_t(slot); }
    std::size_t pidOffset(int slot, int t) const
    {
        return slotOffset(slot) + layout_->pidEntriesAt + layout_->pidEntrySize * std::size_t(t);
    }
    std::size_t emmOffset(int i) const { return layout_->emmEntriesAt + 8 * std::size_t(i); }

protected:
    OutputTableImage(const psi::OutputTableLayout &layout, std::size_t size, uint16_t tsid);
    uint16_t u16(std::size_t off) const;
    void put16(std::size_t off, uint16_t v);

    QByteArray bytes_;

private:
    const psi::OutputTableLayout *layout_;
};

// TOutputTSTable: 124328 bytes. Length, TS ID, program count; 80 slots of
// 1548 bytes; 80 used flags; the EMM count and 50 EMM entries.
class OutputTSTable : public OutputTableImage {
public:
    static constexpr std::size_t Size = psi::OutputLayout.totalSize + 8 * MaxOutputEmms;
    static constexpr std::size_t SlotSize = psi::OutputLayout.programSlotSize;

    // Zero-filled with the given TS ID (the window gives port number 1-4).
    explicit OutputTSTable(uint16_t tsid = 0) : OutputTableImage(psi::OutputLayout, Size, tsid) {}

    QByteArray serviceName(int slot) const;
    QByteArray providerName(int slot) const;

    friend bool operator==(const OutputTSTable &a, const OutputTSTable &b) { return a.bytes_ == b.bytes_; }

    static std::size_t slotAt(int slot) { return psi::OutputLayout.programsAt + SlotSize * std::size_t(slot); }
    static std::size_t emmAt(int i) { return psi::OutputLayout.emmEntriesAt + 8 * std::size_t(i); }
};

// A record's head: length, TS ID, port index (input) or reserved word, count.
inline constexpr uint16_t MinRecordLength = 8;
// The length word of the program block record at `at`, as the devices'
// readers take it: bytes past the block read as zero. A word below
// MinRecordLength ends the block, so zero bytes after the last record read
// as nothing.
[[nodiscard]] uint16_t RecordLengthAt(psi::ConstBytes block, std::size_t at);

// Fills the input tables from an input program block, one port record after
// the other, at most `recordLimit` records (11 for the new multiplexer, 8 for
// the old), ending also at the end of the bytes. A record lands in the table
// of its port index; a port index beyond the tables is read and dropped. As
// in an output block, a length word below 8 (or none: a byte past the block
// reads as zero) ends the reading, so zero bytes after the last record read
// as nothing. The tables are changed only when the whole block reads: a record
// that runs past the bytes or counts more than a table holds (80 programs,
// 80 PIDs, `emmLimit` EMM PIDs: the multiplexers' 50 unless a device family
// gives more, up to the table's room of 51) gives false and leaves them as
// they were.
[[nodiscard]] bool DecodeAllTSBlock(psi::ConstBytes block, int recordLimit, std::span<InputPortTable> tables,
                                    int emmLimit = MaxInputEmmPids);

// Fills an output table from an output program block, as the devices'
// blocks are read: a length word below 8 (or none: bytes past the block read
// as zero) ends the reading, so zero bytes after the record and length words
// that do not count the bytes read without loss, and a record that ends
// before its EMM count has none. The record's head (up to the program count
// word) goes into the table's head, its slots into slots 0 on, its EMM
// entries after them. A block that would not go back whole gives false and
// leaves the table as it was: a second record (read over the same slots, it
// would drop the first one's programs), a record cut short, counts past the
// table (80 programs, 80 PIDs, 50 EMM entries).
[[nodiscard]] bool DecodeOutputProgramBlock(psi::ConstBytes block, OutputTableImage &table);

// The output program block a table was read from. While the table holds
// what it read, the block goes back as the device sent it, bytes past the
// record and length words included; an edited table is built from its records.
struct StoredOutputBlock {
    QByteArray block;     // as read
    QByteArray readImage; // the table right after the read; empty: nothing kept
    // No bytes keep nothing: the fresh table is built and sent.
    void keep(psi::ConstBytes bytes, const OutputTableImage &table)
    {
        if (bytes.empty()) {
            clear();
            return;
        }
        block = QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
        readImage = table.bytes();
    }
    void clear() { *this = {}; }
};

// The block to send for `table`: `build(table)` runs (it writes the table's
// Length words), and its result goes out unless the table's records are
// still those read from `stored`, which then goes back as it came.
template <typename Table, typename Build>
[[nodiscard]] std::optional<QByteArray> OutputBlockToSend(Table &table, const StoredOutputBlock &stored, Build build)
{
    bool unedited = !stored.readImage.isEmpty() && table.bytes() == stored.readImage;
    if (!unedited && !stored.readImage.isEmpty()) {
        // A table already built once holds the Length words the build writes.
        Table asRead = table;
        asRead.bytes() = stored.readImage;
        Table now = table;
        (void)build(asRead);
        (void)build(now);
        unedited = now.bytes() == asRead.bytes();
    }
    std::optional<QByteArray> built = build(table);
    if (unedited)
        return stored.block;
    return built;
}

// Fills one output table (zero-filled, TS ID set, by the caller) from an
// output program block, read as above. No bytes read as the fresh table.
[[nodiscard]] bool DecodeOutputTSBlock(psi::ConstBytes block, OutputTSTable &table);

// The longest output program block: its Length word has 16 bits.
inline constexpr std::size_t MaxOutputBlockSize = 0xFFFF;
// The output program block of the table: the used slots in slot order, then
// the EMM entries. Writes the total into the table's Length and each used
// slot's Length. The program count word is the number of slot records that
// follow. Nothing, and the table left as it was, when the block would be
// longer than its Length word can count.
[[nodiscard]] std::optional<QByteArray> BuildOutputBlock(OutputTSTable &table);
// What the operator is told when the block of output port `port` (0-based)
// is refused: the port as its title, the limit in the text.
QString OutputBlockRefusalTitle(int port);
QString OutputBlockRefusalText();
// What the operator is told, under the device's name, when the output
// program block `blockName` of output port `port` (0-based) did not read.
QString UnreadOutputText(const QString &blockName, int port);

} // namespace mux
