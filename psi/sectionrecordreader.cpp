/*
 * Reads one complete section into its record. Each overload first has sectionBody check the length
 * and cut off the CRC, then copies the fixed header bytes and reads the loops. A loop with a
 * length field gets a sub-reader of just that many bytes and must use it up exactly, so an entry
 * cannot spill into what follows. Failure at any step passes up as false through the chained
 * conditions, with the fields read so far left in the record.
 */
#include "psi/sectionrecordreader.h"

#include "psi/sectionreader.h"

#include <type_traits>

namespace psi {

namespace {

using Reader = SectionReader;

// Descriptors until the reader's bytes are used up exactly.
template <std::size_t Cap>
bool readDescriptors(Reader r, DescriptorLoop<Cap> &out)
{
    // The reader is a copy that covers just this loop. A descriptor with length 4 uses 6 bytes; a
    // single left-over byte fails because its length cannot be read, and a full loop fails at
    // push_back.
    out.clear();
    while (r.remaining() > 0) {
        TDescriptorSlot d;
        if (!r.u8(d.tag) || !r.u8(d.length) || !r.take(d.data.data(), d.length) || !out.push_back(d))
            return false;
    }
    return true;
}

template <std::size_t Cap>
bool readDescriptorLoop(Reader &r, std::size_t length, DescriptorLoop<Cap> &out)
{
    // An empty placeholder that split replaces; split fails when the length field claims more
    // bytes than are left.
    Reader part(std::span<const uint8_t>{});
    return r.split(length, part) && readDescriptors(part, out);
}

bool readEntry(Reader &r, TNITTransportStream &t)
{
    // Six fixed bytes come first. The length must be read before the loop it bounds, which the
    // left-to-right && guarantees.
    return r.be16(t.transportStreamId) && r.be16(t.originalNetworkId) && r.be16(t.transportDescriptorsLength)
        && readDescriptorLoop(r, t.transportDescriptorsLength.low12(), t.descriptors);
}

bool readEntry(Reader &r, TSDTService &s)
{
    // The descriptor length is the low 12 bits of a word whose upper bits hold status flags.
    return r.be16(s.serviceId) && r.u8(s.eitFlags) && r.be16(s.statusAndLength)
        && readDescriptorLoop(r, s.statusAndLength.low12(), s.descriptors);
}

bool readEntry(Reader &r, TPMTStream &s)
{
    return r.u8(s.streamType) && r.be16(s.elementaryPid) && r.be16(s.esInfoLength)
        && readDescriptorLoop(r, s.esInfoLength.low12(), s.descriptors);
}

// Loop entries until the reader's bytes are used up exactly.
template <typename Loop>
bool readEntries(Reader r, Loop &out)
{
    out.clear();
    while (r.remaining() > 0) {
        // A fresh entry for each round, so no descriptors carry over. An entry uses at least its
        // fixed bytes, which makes the loop end.
        typename std::remove_reference_t<decltype(out[0])> e{};
        if (!readEntry(r, e) || !out.push_back(e))
            return false;
    }
    return true;
}

// The section's bytes without the CRC, after checking that `section` is
// exactly one section of this table long.
template <typename Section>
bool sectionBody(std::span<const uint8_t> section, Reader &body)
{
    // A length of -1 from a span that is too short falls under the minimum and is refused here.
    // For a PMT with length 23 the span must be 26 bytes, and the body is the first 22. The
    // table_id is not compared, so the caller has to choose the matching overload.
    const int len = PeekSectionLength(section);
    if (len < MinimumSectionLength<Section> || len > MaxSectionLength
        || section.size() != static_cast<std::size_t>(len) + 3)
        return false;
    body = Reader(section.first(section.size() - 4));
    return true;
}

// NIT and BAT share their layout.
template <typename Section>
bool readNetworkLike(std::span<const uint8_t> section, Section &s)
{
    // SectionLoopOf selects the first descriptor loop and its length field, which lets one
    // template serve both record types.
    auto [length, loop] = SectionLoopOf(s);
    Reader r(std::span<const uint8_t>{});
    if (!sectionBody<Section>(section, r) || !r.take(s.header.bytes.data(), 8) || !r.be16(length)
        || !readDescriptorLoop(r, length.low12(), loop)
        || !r.be16(s.transportStreamLoopLength))
        return false;
    Reader streams(std::span<const uint8_t>{});
    // Nothing may remain after the transport stream loop: its length has to reach exactly to the
    // CRC.
    return r.split(s.transportStreamLoopLength.low12(), streams) && r.remaining() == 0
        && readEntries(streams, s.transportStreams);
}

} // namespace

int PeekSectionLength(std::span<const uint8_t> bytes)
{
    if (bytes.size() < 3)
        return -1;
    return (bytes[1] & 0x0F) << 8 | bytes[2];
}

bool ReadSectionRecord(std::span<const uint8_t> section, TPATSection &s)
{
    Reader r(std::span<const uint8_t>{});
    // Program entries are 4 bytes each. With length 13 the body is 12 bytes, and the 4 after the
    // header are one program.
    if (!sectionBody<TPATSection>(section, r) || !r.take(s.header.bytes.data(), 8) || r.remaining() % 4 != 0)
        return false;
    s.programs.clear();
    while (r.remaining() > 0) {
        TPATProgram p;
        if (!r.be16(p.programNumber) || !r.be16(p.pid) || !s.programs.push_back(p))
            return false;
    }
    return true;
}

bool ReadSectionRecord(std::span<const uint8_t> section, TCATSection &s)
{
    Reader r(std::span<const uint8_t>{});
    // A CAT has no loop length field: its descriptors fill the rest of the body.
    return sectionBody<TCATSection>(section, r) && r.take(s.header.bytes.data(), 8)
        && readDescriptors(r, s.descriptors);
}

bool ReadSectionRecord(std::span<const uint8_t> section, TPMTSection &s)
{
    Reader r(std::span<const uint8_t>{});
    // programInfoLength() is taken from the 12 header bytes, so they must be read first. The
    // streams take what is left after the program descriptors.
    return sectionBody<TPMTSection>(section, r) && r.take(s.header.bytes.data(), 12)
        && readDescriptorLoop(r, s.programInfoLength(), s.programDescriptors) && readEntries(r, s.streams);
}

bool ReadSectionRecord(std::span<const uint8_t> section, TNITSection &s)
{
    return readNetworkLike(section, s);
}

bool ReadSectionRecord(std::span<const uint8_t> section, TBATSection &s)
{
    return readNetworkLike(section, s);
}

bool ReadSectionRecord(std::span<const uint8_t> section, TSDTSection &s)
{
    Reader r(std::span<const uint8_t>{});
    return sectionBody<TSDTSection>(section, r) && r.take(s.header.bytes.data(), 8) && r.be16(s.originalNetworkId)
        && r.u8(s.reserved) && readEntries(r, s.services);
}

} // namespace psi
