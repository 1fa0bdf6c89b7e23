/*
 * Keeps program tables as fixed-size byte images and converts them to and from the packed blocks
 * the devices exchange. Accessors work out a slot or entry offset, then read or write
 * little-endian words there; an index outside the table reads as zero or empty, and stored counts
 * are capped at what the table has room for. The two decoders parse into a copy and hand it over
 * only after the whole block has been accepted, so a refusal changes nothing. The encoder goes the
 * other way, packing just the used slots, and writes the lengths it computes back into the table.
 */
#include "devices/mux/programtables.h"

#include "devices/mux/muxcommontexts.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace mux {

namespace {

using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

Reader readerOf(const QByteArray &b) { return Reader(psi::bytesOf(b)); }
Writer writerOf(QByteArray &b) { return Writer(psi::bytesOf(b)); }

// Copies `n` bytes of `src` at `from` into `dst` at `to`; false when either
// side would pass its end.
bool copyBytes(psi::ConstBytes src, std::size_t from, QByteArray &dst, std::size_t to, std::size_t n)
{
    // Both ranges are tested before a byte moves, so a refused copy leaves the destination as it
    // was.
    const Reader r(src);
    if (!r.contains(from, n) || !writerOf(dst).contains(to, n))
        return false;
    std::copy_n(src.begin() + static_cast<std::ptrdiff_t>(from), n,
                reinterpret_cast<uint8_t *>(dst.data()) + to);
    return true;
}

} // namespace

// ---- InputPortTable ----

uint16_t InputPortTable::u16(std::size_t off) const { return readerOf(bytes_).u16(off).value_or(0); }

void InputPortTable::put16(std::size_t off, uint16_t v) { writerOf(bytes_).setU16(off, v); }

uint16_t InputPortTable::slotU16(int k, std::size_t field) const
{
    // The byte check in u16 is not enough here: slot 80 would start at 12 + 416 * 80 = 33292,
    // still inside the 33476-byte image, and would read the area after the slots as a program.
    if (k < 0 || k >= MaxPrograms)
        return 0;
    return u16(slotAt(k) + field);
}

QByteArray InputPortTable::slotBytes(int k, std::size_t field, std::size_t n) const
{
    if (k < 0 || k >= MaxPrograms)
        return {};
    return bytes_.mid(static_cast<qsizetype>(slotAt(k) + field), static_cast<qsizetype>(n));
}

QByteArray InputPortTable::untilZero(const QByteArray &raw)
{
    // A name that fills its field has no terminating zero, and then the whole field is the text.
    const auto end = raw.indexOf('\0');
    return end < 0 ? raw : raw.left(end);
}

int InputPortTable::programCount() const
{
    // Just the low half of the 32-bit count at byte 8 is used. The cap lets callers loop up to the
    // result without leaving the slots, whatever the stored word holds.
    return std::min<int>(static_cast<int>(readerOf(bytes_).u32(8).value_or(0) & 0xFFFF), MaxPrograms);
}

int InputPortTable::pidCount(int k) const { return std::min<int>(slotU16(k, Slot::PidCount), MaxProgramPids); }

uint16_t InputPortTable::pidStreamType(int k, int t) const
{
    // slotU16 checks only the slot, so the entry index has to be checked here: entry 80 would sit
    // at 96 + 4 * 80 = 416, the first word of the next slot.
    if (t < 0 || t >= MaxProgramPids)
        return 0;
    return slotU16(k, Slot::Pids + 4 * static_cast<std::size_t>(t));
}

uint16_t InputPortTable::pid(int k, int t) const
{
    if (t < 0 || t >= MaxProgramPids)
        return 0;
    // An entry is the stream type followed by the PID, hence the extra 2: for entry 1 the type is
    // at slot offset 100 and the PID at 102.
    return slotU16(k, Slot::Pids + 4 * static_cast<std::size_t>(t) + 2);
}

int InputPortTable::emmCount() const { return std::min<int>(u16(EmmCountAt), InputEmmRoom); }

uint16_t InputPortTable::emmPid(int j) const
{
    if (j < 0 || j >= InputEmmRoom)
        return 0;
    return u16(EmmPidsAt + 2 * static_cast<std::size_t>(j));
}

void InputPortTable::setHead(uint16_t length, uint16_t tsid, uint16_t portIndex, uint16_t programCount)
{
    // The word at byte 6 and the upper half of the count are not written; they keep what the image
    // held.
    put16(0, length);
    put16(2, tsid);
    put16(4, portIndex);
    put16(8, programCount); // the low 16 bits of the 32-bit count
}

void InputPortTable::setProgramListEntry(int k, uint16_t programNumber, uint16_t pmtPid)
{
    if (k < 0 || k >= MaxPrograms)
        return;
    // Only the number and the PMT PID come from a record's program list. DecodeAllTSBlock later
    // matches each detail record to its slot by the number stored here, so the list has to be
    // entered first.
    put16(slotAt(k) + Slot::ProgramNumber, programNumber);
    put16(slotAt(k) + Slot::PmtPid, pmtPid);
}

bool InputPortTable::setProgramDetail(int k, uint16_t length, psi::ConstBytes fromPcr)
{
    // PCR PID, service type, two names and the PID count: 86 bytes, then the PIDs.
    constexpr std::size_t Fixed = 2 + 2 + 2 * NameSize + 2;
    // The PID count is the last word of the fixed part, at 86 - 2 = 84. With 3 PIDs the copy is 86
    // + 4 * 3 = 98 bytes.
    const Reader r(fromPcr);
    const auto count = r.u16(Fixed - 2);
    if (k < 0 || k >= MaxPrograms || !count || *count > MaxProgramPids)
        return false;
    const std::size_t n = Fixed + 4 * std::size_t(*count);
    // From the PCR PID on, the record and the slot have the same layout, so one copy fills every
    // field: the count at source offset 84 lands at 10 + 84 = 94, the slot's PidCount.
    if (!copyBytes(fromPcr, 0, bytes_, slotAt(k) + Slot::PcrPid, n))
        return false;
    // Written after the copy has succeeded, so a refused detail leaves the slot's old length in
    // place.
    put16(slotAt(k) + Slot::Length, length);
    return true;
}

void InputPortTable::setEmmPids(std::span<const uint16_t> pids)
{
    // PIDs past the room of 51 are dropped. With a shorter list the old entries stay behind the
    // new count, so readers must stop at emmCount.
    const auto n = std::min<std::size_t>(pids.size(), InputEmmRoom);
    put16(EmmCountAt, static_cast<uint16_t>(n));
    for (std::size_t j = 0; j < n; ++j)
        put16(EmmPidsAt + 2 * j, pids[j]);
}

void InputPortTable::setProgram(int k, uint16_t programNumber, uint16_t pmtPid, uint16_t pcrPid,
                                uint16_t serviceType, const QByteArray &name, const QByteArray &provider,
                                std::span<const Pid> pids)
{
    if (k < 0 || k >= MaxPrograms)
        return;
    const std::size_t at = slotAt(k);
    const auto n = std::min<std::size_t>(pids.size(), MaxProgramPids);
    // This is the length of the detail record in a block, not of the slot: 6 bytes before the PCR
    // PID, 86 fixed bytes and 4 per PID, so 100 for two PIDs.
    put16(at + Slot::Length, static_cast<uint16_t>(92 + 4 * n));
    setProgramListEntry(k, programNumber, pmtPid);
    put16(at + Slot::PcrPid, pcrPid);
    put16(at + Slot::ServiceType, serviceType);
    // Cut, then padded, to exactly 40 bytes: the replace below must put in as many bytes as it
    // takes out, or everything behind the name would shift.
    const QByteArray n40 = name.left(NameSize).leftJustified(NameSize, '\0');
    const QByteArray p40 = provider.left(NameSize).leftJustified(NameSize, '\0');
    bytes_.replace(static_cast<qsizetype>(at + Slot::ServiceName), NameSize, n40);
    bytes_.replace(static_cast<qsizetype>(at + Slot::ProviderName), NameSize, p40);
    put16(at + Slot::PidCount, static_cast<uint16_t>(n));
    for (std::size_t t = 0; t < n; ++t) {
        put16(at + Slot::Pids + 4 * t, pids[t].streamType);
        put16(at + Slot::Pids + 4 * t + 2, pids[t].pid);
    }
}

// ---- output tables ----

OutputTableImage::OutputTableImage(const psi::OutputTableLayout &layout, std::size_t size, uint16_t tsid)
    : bytes_(static_cast<qsizetype>(size), '\0'), layout_(&layout)
{
    // The image keeps only a pointer to its layout, so the layout object must outlive the table
    // and its copies.
    setTsid(tsid);
}

void OutputTableImage::reset(uint16_t tsid)
{
    bytes_.fill('\0');
    setTsid(tsid);
}

uint16_t OutputTableImage::u16(std::size_t off) const { return readerOf(bytes_).u16(off).value_or(0); }

void OutputTableImage::put16(std::size_t off, uint16_t v) { writerOf(bytes_).setU16(off, v); }

bool OutputTableImage::used(int slot) const
{
    return slot >= 0 && slot < MaxPrograms && view().used(std::size_t(slot)).value_or(false);
}

void OutputTableImage::setUsed(int slot, bool on)
{
    if (slot >= 0 && slot < MaxPrograms)
        writer().setUsed(std::size_t(slot), on);
}

int OutputTableImage::usedCount() const
{
    int n = 0;
    for (int s = 0; s < MaxPrograms; ++s)
        n += used(s) ? 1 : 0;
    return n;
}

uint16_t OutputTableImage::slotU16(int slot, std::size_t field) const
{
    // The field must end inside the slot; otherwise a large offset would quietly read the next
    // program. pidU16 relies on this check too, since it passes its entry offsets through here.
    if (slot < 0 || slot >= MaxPrograms || field + 2 > layout_->programSlotSize)
        return 0;
    return u16(slotOffset(slot) + field);
}

bool OutputTableImage::setSlotU16(int slot, std::size_t field, uint16_t v)
{
    if (slot < 0 || slot >= MaxPrograms || field + 2 > layout_->programSlotSize)
        return false;
    put16(slotOffset(slot) + field, v);
    return true;
}

int OutputTableImage::pidCount(int slot) const
{
    // The stored word itself is left alone, even when it is above 80; callers see only the capped
    // value.
    return std::min<int>(slotU16(slot, layout_->pidCountAt), MaxProgramPids);
}

void OutputTableImage::setPidCount(int slot, int n)
{
    setSlotU16(slot, layout_->pidCountAt, static_cast<uint16_t>(std::clamp(n, 0, MaxProgramPids)));
}

uint16_t OutputTableImage::pidU16(int slot, int t, std::size_t field) const
{
    if (t < 0 || t >= MaxProgramPids)
        return 0;
    // With a 108-byte head and 18-byte entries, the output PID of entry 2 is at 108 + 18 * 2 + 6 =
    // 150. The field offset is not checked against the entry size, so it must lie within one
    // entry.
    return slotU16(slot, layout_->pidEntriesAt + layout_->pidEntrySize * std::size_t(t) + field);
}

bool OutputTableImage::setPidU16(int slot, int t, std::size_t field, uint16_t v)
{
    if (t < 0 || t >= MaxProgramPids)
        return false;
    return setSlotU16(slot, layout_->pidEntriesAt + layout_->pidEntrySize * std::size_t(t) + field, v);
}

uint8_t OutputTableImage::pidU8(int slot, int t, std::size_t field) const
{
    // pidOffset checks nothing and the reader knows only the end of the image, so both indexes are
    // tested here.
    if (slot < 0 || slot >= MaxPrograms || t < 0 || t >= MaxProgramPids)
        return 0;
    return readerOf(bytes_).u8(pidOffset(slot, t) + field).value_or(0);
}

bool OutputTableImage::setPidU8(int slot, int t, std::size_t field, uint8_t v)
{
    if (slot < 0 || slot >= MaxPrograms || t < 0 || t >= MaxProgramPids)
        return false;
    return writerOf(bytes_).setU8(pidOffset(slot, t) + field, v);
}

bool OutputTableImage::setSlotBytes(int slot, std::size_t field, const QByteArray &bytes)
{
    if (slot < 0 || slot >= MaxPrograms || field + std::size_t(bytes.size()) > layout_->programSlotSize)
        return false;
    // Takes out as many bytes as it puts in, so the image keeps its size. Shorter input leaves the
    // rest of the field unchanged, which is why putPageName pads its names first.
    bytes_.replace(static_cast<qsizetype>(slotOffset(slot) + field), bytes.size(), bytes);
    return true;
}

QByteArray OutputTableImage::slotFieldBytes(int slot, std::size_t field, std::size_t n) const
{
    if (slot < 0 || slot >= MaxPrograms || field + n > layout_->programSlotSize)
        return {};
    return bytes_.mid(static_cast<qsizetype>(slotOffset(slot) + field), static_cast<qsizetype>(n));
}

bool OutputTableImage::putPageName(int slot, std::size_t field, const QString &shown, const QString &edited)
{
    constexpr std::size_t NameBytes = 40;
    // A slot or field outside the table gives an empty array, which the size test turns into a
    // refusal.
    const QByteArray stored = slotFieldBytes(slot, field, NameBytes);
    if (stored.size() != qsizetype(NameBytes))
        return false;
    // The comparison uses the text up to the first zero. A field holding "News", a zero and
    // further bytes matches a shown "News" and is left untouched, including those further bytes.
    const qsizetype end = stored.indexOf('\0');
    if (shown == QString::fromLatin1(end < 0 ? stored : stored.left(end)))
        return true;
    // An edited name of 40 bytes or more fills the field without a closing zero, which the readers
    // accept as a full-length name.
    QByteArray b = edited.toLatin1().left(qsizetype(NameBytes));
    b.append(QByteArray(qsizetype(NameBytes) - b.size(), '\0'));
    return setSlotBytes(slot, field, b);
}

int OutputTableImage::emmCount() const { return std::min<int>(u16(layout_->emmCountAt), MaxOutputEmms); }

void OutputTableImage::setEmmCount(int n)
{
    put16(layout_->emmCountAt, static_cast<uint16_t>(std::clamp(n, 0, MaxOutputEmms)));
}

OutputEmmEntry OutputTableImage::emm(int i) const
{
    if (i < 0 || i >= MaxOutputEmms)
        return {};
    const Reader r = readerOf(bytes_);
    const std::size_t at = emmOffset(i);
    // The fields sit at offsets 0, 1, 2, 4 and 6, which makes up the 8 bytes of an entry.
    return OutputEmmEntry{r.u8(at).value_or(0), r.u8(at + 1).value_or(0), r.u16(at + 2).value_or(0),
                          r.u16(at + 4).value_or(0), r.u16(at + 6).value_or(0)};
}

bool OutputTableImage::setEmm(int i, const OutputEmmEntry &e)
{
    if (i < 0 || i >= MaxOutputEmms)
        return false;
    const Writer w = writerOf(bytes_);
    const std::size_t at = emmOffset(i);
    return w.setU8(at, e.inputPort) && w.setU8(at + 1, e.outputPort) && w.setU16(at + 2, e.inputEmmPid)
        && w.setU16(at + 4, e.reserved) && w.setU16(at + 6, e.outputEmmPid);
}

psi::ConstBytes OutputTableImage::emmBytes(int i) const
{
    if (i < 0 || i >= MaxOutputEmms)
        return {};
    // The result points into the table's own bytes, so it must not be kept past a change to the
    // table or its destruction.
    return psi::bytesOf(bytes_).subspan(emmOffset(i), 8);
}

QByteArray OutputTSTable::serviceName(int slot) const
{
    return program(slot).serviceName().value_or(QByteArray());
}

QByteArray OutputTSTable::providerName(int slot) const
{
    return program(slot).providerName().value_or(QByteArray());
}

// ---- codecs ----

uint16_t RecordLengthAt(psi::ConstBytes block, std::size_t at)
{
    const Reader r(block);
    // When only one byte is left it counts as the low byte of the word, the high one being zero: a
    // last byte of 10 gives length 10.
    if (const auto w = r.u16(at))
        return *w;
    return at < block.size() ? r.u8(at).value_or(0) : 0;
}

bool DecodeAllTSBlock(psi::ConstBytes block, int recordLimit, std::span<InputPortTable> tables, int emmLimit)
{
    // setEmmPids silently cuts at the table's room, so the limit is held to that room and a larger
    // count is refused below instead of shortened.
    emmLimit = std::clamp(emmLimit, 0, InputEmmRoom);
    const Reader r(block);
    // All records are read into this copy, so a failure in a later record also discards the
    // earlier ones.
    std::vector<InputPortTable> work(tables.begin(), tables.end());
    InputPortTable dropped; // records of a port the caller holds no table for
    std::size_t pos = 0;
    long long budget = static_cast<long long>(block.size());
    int records = 0;
    // The length words need not add up: the end of the bytes also ends the block.
    while (budget > 0 && records < recordLimit && pos < block.size()) {
        const uint16_t length = RecordLengthAt(block, pos);
        // The budget falls by the declared length while the position moves by the fields actually
        // read. The type is signed because a declared length may exceed what is left; the budget
        // then goes negative and this is the last record.
        budget -= length;
        if (length < MinRecordLength)
            break;
        ++records;
        const auto port = r.u16(pos + 4);
        const auto tsid = r.u16(pos + 2);
        const auto head = r.u16(pos + 6);
        if (!port || !tsid || !head || *head > MaxPrograms)
            return false;
        // Cleared for each record, so program numbers of an earlier dropped port cannot match
        // details of this one. Tables of held ports are not cleared: slots past the new count keep
        // their contents.
        dropped.clear();
        InputPortTable &t = *port < work.size() ? work[*port] : dropped;
        t.setHead(length, *tsid, *port, *head);
        pos += MinRecordLength;
        const int count = t.programCount();
        for (int k = 0; k < count; ++k, pos += 4) {
            const auto number = r.u16(pos);
            const auto pmt = r.u16(pos + 2);
            if (!number || !pmt)
                return false;
            t.setProgramListEntry(k, *number, *pmt);
        }
        for (int n = 0; n < count; ++n) {
            const auto detailLength = r.u16(pos);
            const auto number = r.u16(pos + 2);
            // The PID count is 84 bytes after the PCR PID, which starts at record offset 6, hence
            // 90.
            const auto pids = r.u16(pos + 90);
            if (!detailLength || !number || !pids || *pids > MaxProgramPids)
                return false;
            // The slot of that program number; an unknown number lands in the last slot.
            int slot = MaxPrograms - 1;
            // The first match wins, so when a number is repeated, its later detail overwrites the
            // earlier one in the same slot.
            for (int k = 0; k < MaxPrograms; ++k) {
                if (t.programNumber(k) == *number) {
                    slot = k;
                    break;
                }
            }
            const std::size_t size = 92 + 4 * std::size_t(*pids);
            // The range test must come first, because subspan requires its range to lie inside the
            // block. For 2 PIDs, size is 100 and the part passed on is 94 bytes.
            if (!r.contains(pos, size) || !t.setProgramDetail(slot, *detailLength, block.subspan(pos + 6, size - 6)))
                return false;
            pos += size;
        }
        const auto emms = r.u16(pos);
        if (!emms || *emms > emmLimit || !r.contains(pos + 2, 2 * std::size_t(*emms)))
            return false;
        std::vector<uint16_t> emmPids;
        // The range check above guarantees that each of these reads has a value.
        for (int j = 0; j < *emms; ++j)
            emmPids.push_back(*r.u16(pos + 2 + 2 * std::size_t(j)));
        t.setEmmPids(emmPids);
        pos += 2 + 2 * std::size_t(*emms);
    }
    std::move(work.begin(), work.end(), tables.begin());
    return true;
}

bool DecodeOutputProgramBlock(psi::ConstBytes block, OutputTableImage &table)
{
    const psi::OutputTableLayout &layout = table.layout();
    const std::size_t headSize = layout.programCountAt + 2;
    const Reader r(block);
    // The device's reader runs on past the bytes it was given over zeros.
    const auto wordOrZero = [&block](std::size_t at) { return RecordLengthAt(block, at); };
    QByteArray work = table.bytes();
    std::size_t pos = 0;
    long long budget = static_cast<long long>(block.size());
    for (bool first = true; budget > 0; first = false) {
        const uint16_t length = RecordLengthAt(block, pos);
        budget -= length;
        if (length < MinRecordLength)
            break;
        // At most one record is accepted. A second pass is there to look at the bytes behind it: a
        // length word below 8 ends the reading, anything else would be another record.
        if (!first)
            return false;
        const auto count = r.u16(pos + layout.programCountAt);
        if (!count || *count > MaxPrograms || !copyBytes(block, pos, work, 0, headSize))
            return false;
        pos += headSize;
        // Slots are filled from 0 without gaps, whatever slots they had in the table that was
        // sent. Used flags are only set here, never cleared, so the caller must pass a zero-filled
        // table.
        for (int s = 0; s < *count; ++s) {
            const auto pids = r.u16(pos + layout.pidCountAt);
            if (!pids || *pids > MaxProgramPids)
                return false;
            const std::size_t size = layout.pidEntriesAt + layout.pidEntrySize * std::size_t(*pids);
            if (!copyBytes(block, pos, work, table.slotOffset(s), size))
                return false;
            writerOf(work).setU8(layout.usedFlagsAt + std::size_t(s), 1);
            pos += size;
        }
        // A record that ends before this word gives zero entries instead of a refusal.
        const uint16_t emms = wordOrZero(pos);
        if (emms > MaxOutputEmms)
            return false;
        writerOf(work).setU16(layout.emmCountAt, emms);
        if (emms > 0 && !copyBytes(block, pos + 2, work, table.emmOffset(0), 8 * std::size_t(emms)))
            return false;
        pos += 2 + 8 * std::size_t(emms);
    }
    table.bytes() = work;
    return true;
}

bool DecodeOutputTSBlock(psi::ConstBytes block, OutputTSTable &table) { return DecodeOutputProgramBlock(block, table); }

std::optional<QByteArray> BuildOutputBlock(OutputTSTable &table)
{
    // The 6-byte head, the EMM count word and the EMM entries; used slots are added below. One
    // program with 3 PIDs and one EMM entry gives 6 + 2 + 8 + 108 + 54 = 178.
    std::size_t total = 6 + 2 + 8 * std::size_t(table.emmCount());
    int records = 0;
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!table.used(s))
            continue;
        total += OutputSlot::HeadSize + OutputSlot::PidSize * std::size_t(table.pidCount(s));
        ++records;
    }
    // A longer block would tell the device a wrapped length.
    if (total > MaxOutputBlockSize)
        return std::nullopt;
    // Nothing has been written to the table up to here, so a refusal leaves it unchanged. 80
    // programs of 39 PIDs make 64808 bytes and fit; with 40 PIDs each they make 66248 and do not.
    const auto length16 = static_cast<uint16_t>(total);
    QByteArray out(static_cast<qsizetype>(total), '\0');
    const Writer w = writerOf(out);
    const QByteArray &src = table.bytes();
    w.setU16(0, length16);
    w.setU16(2, table.tsid());
    // Counts the used flags; the table's own program count word is neither read nor updated.
    w.setU16(4, static_cast<uint16_t>(records));
    std::size_t pos = 6;
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!table.used(s))
            continue;
        const std::size_t size = OutputSlot::HeadSize + OutputSlot::PidSize * std::size_t(table.pidCount(s));
        // Must precede the copy, which takes the slot's Length word along with the rest of the
        // head.
        table.setSlotU16(s, OutputSlot::Length, static_cast<uint16_t>(size));
        copyBytes(psi::bytesOf(src), OutputTSTable::slotAt(s), out, pos, size);
        // The PID count word carries no more entries than were copied.
        w.setU16(pos + OutputSlot::PidCount, static_cast<uint16_t>(table.pidCount(s)));
        pos += size;
    }
    w.setU16(pos, static_cast<uint16_t>(table.emmCount()));
    copyBytes(psi::bytesOf(src), OutputTSTable::emmAt(0), out, pos + 2, 8 * std::size_t(table.emmCount()));
    // The table's own Length word is written last, as the block has it.
    QByteArray &dst = table.bytes();
    writerOf(dst).setU16(0, length16);
    return out;
}

QString OutputBlockRefusalTitle(int port) { return MuxCommonTexts::OutputPortTitle + QString::number(port + 1); }

QString OutputBlockRefusalText()
{
    return MuxCommonTexts::ExceedLengthLimit + QString::number(MaxOutputBlockSize);
}

QString UnreadOutputText(const QString &blockName, int port)
{
    return MuxCommonTexts::ErrorInSettingParam + QStringLiteral("\r\n") + blockName + QLatin1Char(' ')
        + OutputBlockRefusalTitle(port);
}

ProgramContent ProgramContentOf(std::span<const uint16_t> streamTypes)
{
    // The last video type decides, and audio counts only while nothing else has been found: types
    // 3, 27, 2 go from Audio to H264 to Video, and a later 129 changes nothing.
    ProgramContent content = ProgramContent::Plain;
    for (uint16_t type : streamTypes) {
        if (type == 1 || type == 2 || type == StreamCode::DigicypherVideo)
            content = ProgramContent::Video;
        else if (type == StreamCode::H264)
            content = ProgramContent::H264;
        else if ((type == 3 || type == 4 || type == StreamCode::AC3) && content == ProgramContent::Plain)
            content = ProgramContent::Audio;
    }
    return content;
}

} // namespace mux
