/*
 * Builds NIT, BAT and SDT sections of an exact length and states what a receiver should find in
 * them. An empty section from nitOf, batOf or sdtOf goes to fillTo, which appends entries with
 * patterned descriptors and sets the lengths again through fix. tableOf and contentOf then turn
 * the record into the key and multisets of the assembler, so that a test can gather expected
 * content with addTo and strike it off with takeFrom.
 */
#include "wholetablefixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace psi;

namespace psitest {

namespace {

// The body counts up from the low byte of seed, so entries with neighbouring ids carry different
// bytes and a mixed-up descriptor shows in a comparison. body must be 0..255 to fit the length
// byte.
TDescriptorSlot slotOfBody(uint8_t tag, int body, uint16_t seed)
{
    TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(body);
    for (int k = 0; k < body; ++k)
        d.data[std::size_t(k)] = static_cast<uint8_t>(seed + k);
    return d;
}

QByteArray wireOf(const TDescriptorSlot &d)
{
    return wireDescriptor(d.tag, QByteArray(reinterpret_cast<const char *>(d.data.data()), d.length));
}

template <typename Loop>
QByteArray joined(const Loop &loop)
{
    QByteArray out;
    for (const auto &d : loop)
        out += wireOf(d);
    return out;
}

template <typename Loop>
int loopBytes(const Loop &loop)
{
    int n = 0;
    for (const auto &d : loop)
        n += 2 + d.length;
    return n;
}

// The NIT and the BAT by their own field names.
template <typename Section, typename Loop>
void fixNetworkLike(Section &s, Be16 &firstLength, const Loop &firstLoop)
{
    firstLength.setLow12(uint16_t(loopBytes(firstLoop)));
    int loop = 0;
    for (auto &t : s.transportStreams) {
        t.transportDescriptorsLength.setLow12(uint16_t(loopBytes(t.descriptors)));
        loop += 6 + loopBytes(t.descriptors);
    }
    s.transportStreamLoopLength.setLow12(uint16_t(loop));
    // 13 is the section_length of an empty section: 5 header bytes after the length field, two
    // 2-byte loop lengths and the 4-byte CRC.
    s.header.setSectionLength(uint16_t(13 + loopBytes(firstLoop) + loop));
}

void fix(TNITSection &s) { fixNetworkLike(s, s.networkDescriptorsLength, s.networkDescriptors); }
void fix(TBATSection &s) { fixNetworkLike(s, s.bouquetDescriptorsLength, s.bouquetDescriptors); }

void fix(TSDTSection &s)
{
    // 5 header bytes, original_network_id (2), the reserved byte and the CRC (4). A service adds 5
    // bytes besides its descriptors.
    int total = 12;
    for (auto &sv : s.services) {
        sv.statusAndLength.setLow12(uint16_t(loopBytes(sv.descriptors)));
        total += 5 + loopBytes(sv.descriptors);
    }
    s.header.setSectionLength(uint16_t(total));
}

SectionHeader<8> headerOf(uint8_t tableId, uint16_t id, int number, int last)
{
    return {{tableId, 0xF0, 0x00, uint8_t(id >> 8), uint8_t(id), 0xC1, uint8_t(number), uint8_t(last)}};
}

template <typename Section, typename Loop>
void fillNetworkLike(Section &s, Loop &firstLoop, int target, uint16_t firstId)
{
    int rem = target - s.header.sectionLength();
    // One byte cannot be filled, as a descriptor takes at least 2. A failed ASSERT leaves just
    // this function; the caller goes on with the section unfilled.
    ASSERT_TRUE(rem == 0 || rem >= 2) << "no section can be " << target << " bytes long here";
    constexpr int Stream = 6 + 2 + 100;
    uint16_t id = firstId;
    // The 8 bytes held back are room for a last stream: 6 bytes and an empty descriptor. With rem
    // 116 one stream of 108 is added and 8 remain; with 115 the single stream below takes it all.
    // Hence the first loop gets descriptors just when the starting gap is under 8.
    while (rem >= Stream + 8) {
        TNITTransportStream t;
        t.transportStreamId.set(id);
        t.originalNetworkId.set(uint16_t(0x100 + id % 3));
        t.transportDescriptorsLength.set(0xF000);
        t.descriptors.push_back(slotOfBody(0x41, 100, id));
        s.transportStreams.push_back(t);
        ++id;
        rem -= Stream;
    }
    if (rem >= 8) {
        TNITTransportStream t;
        t.transportStreamId.set(id);
        t.originalNetworkId.set(0x100);
        t.transportDescriptorsLength.set(0xF000);
        for (int body : descriptorBodiesFor(rem - 6))
            t.descriptors.push_back(slotOfBody(0x41, body, id));
        s.transportStreams.push_back(t);
    } else {
        for (int body : descriptorBodiesFor(rem))
            firstLoop.push_back(slotOfBody(0x40, body, id));
    }
    fix(s);
    EXPECT_EQ(s.header.sectionLength(), target);
}

} // namespace

// 300 gives 255 and 41 (257 + 43 on the wire); 258 gives 254 and 0, because a remainder of 1 could
// not be filled.
std::vector<int> descriptorBodiesFor(int bytes)
{
    std::vector<int> bodies;
    while (bytes > 0) {
        int take = std::min(bytes, 257);
        if (bytes - take == 1)
            --take;
        bodies.push_back(take - 2);
        bytes -= take;
    }
    return bodies;
}

TNITSection nitOf(uint8_t tableId, uint16_t networkId, int number, int last)
{
    TNITSection s;
    s.header = headerOf(tableId, networkId, number, last);
    // The top four bits are set here, since fix writes the low twelve.
    s.networkDescriptorsLength.set(0xF000);
    s.transportStreamLoopLength.set(0xF000);
    fix(s);
    return s;
}

TBATSection batOf(uint16_t bouquetId, int number, int last)
{
    TBATSection s;
    s.header = headerOf(0x4A, bouquetId, number, last);
    s.bouquetDescriptorsLength.set(0xF000);
    s.transportStreamLoopLength.set(0xF000);
    fix(s);
    return s;
}

TSDTSection sdtOf(uint8_t tableId, uint16_t tsid, uint16_t onid, int number, int last)
{
    TSDTSection s;
    s.header = headerOf(tableId, tsid, number, last);
    s.originalNetworkId.set(onid);
    s.reserved = 0xFF;
    fix(s);
    return s;
}

void fillTo(TNITSection &s, int target, uint16_t firstId) { fillNetworkLike(s, s.networkDescriptors, target, firstId); }
void fillTo(TBATSection &s, int target, uint16_t firstId) { fillNetworkLike(s, s.bouquetDescriptors, target, firstId); }

void fillTo(TSDTSection &s, int target, uint16_t firstId)
{
    int rem = target - s.header.sectionLength();
    ASSERT_TRUE(rem == 0 || rem >= 7) << "no SDT section can be " << target << " bytes long here";
    constexpr int Service = 5 + 2 + 100;
    uint16_t id = firstId;
    while (rem > 0) {
        // A full-size service is cut off while at least 7 bytes, the smallest service, would
        // remain: 114 becomes 107 + 7, 113 stays one service. So no body exceeds 106 bytes and
        // descriptorBodiesFor returns a single size.
        const int size = rem >= Service + 7 ? Service : rem;
        TSDTService sv;
        sv.serviceId.set(id);
        sv.eitFlags = uint8_t(0xFC | id % 4);
        sv.statusAndLength.set(uint16_t((id % 16) << 12));
        for (int body : descriptorBodiesFor(size - 5))
            sv.descriptors.push_back(slotOfBody(0x48, body, id));
        s.services.push_back(sv);
        ++id;
        rem -= size;
    }
    fix(s);
    EXPECT_EQ(s.header.sectionLength(), target);
}

SentTableId tableOf(const TNITSection &s) { return {s.header.tableId(), s.header.idField(), 0}; }
SentTableId tableOf(const TBATSection &s) { return {s.header.tableId(), s.header.idField(), 0}; }
SentTableId tableOf(const TSDTSection &s)
{
    return {s.header.tableId(), s.header.idField(), s.originalNetworkId.value()};
}

namespace {

template <typename Section, typename Loop>
TableContent networkContent(const Section &s, const Loop &firstLoop)
{
    TableContent c;
    for (const auto &d : firstLoop)
        c.loopDescriptors.insert(wireOf(d).toStdString());
    for (const auto &t : s.transportStreams)
        c.entries.insert(SentEntry{t.transportStreamId.value(), t.originalNetworkId.value(), 0, joined(t.descriptors)});
    return c;
}

} // namespace

TableContent contentOf(const TNITSection &s) { return networkContent(s, s.networkDescriptors); }
TableContent contentOf(const TBATSection &s) { return networkContent(s, s.bouquetDescriptors); }

TableContent contentOf(const TSDTSection &s)
{
    TableContent c;
    for (const auto &sv : s.services) {
        // The length bits are masked off, as they follow from the descriptors: EIT byte 0xFD with
        // status word 0x5066 gives 0xFD50.
        const uint16_t flags = uint16_t(sv.eitFlags << 8 | (sv.statusAndLength.b[0] & 0xF0));
        c.entries.insert(SentEntry{sv.serviceId.value(), 0, flags, joined(sv.descriptors)});
    }
    return c;
}

// A new service's bytes 2 and 3: the two EIT flags, then running_status and
// free_CA_mode in the high four bits.
SentEntry newService(uint16_t serviceId, uint16_t flags)
{
    // flags 0x35 gives 0x0350: bits 4-5 become the EIT flags, bits 0-3 the high status bits. The
    // upper six bits of the EIT byte stay 0 here, whereas fillTo sets them.
    return SentEntry{serviceId, 0, uint16_t((flags >> 4 & 0x03) << 8 | (flags & 0x0F) << 4), {}};
}

SentEntry newTransportStream(uint16_t tsid, uint16_t onid) { return SentEntry{tsid, onid, 0, {}}; }

void addTo(TableContent &into, const TableContent &c)
{
    into.loopDescriptors.insert(c.loopDescriptors.begin(), c.loopDescriptors.end());
    into.entries.insert(c.entries.begin(), c.entries.end());
}

bool takeFrom(TableContent &from, const TableContent &c)
{
    for (const auto &d : c.loopDescriptors) {
        const auto it = from.loopDescriptors.find(d);
        if (it == from.loopDescriptors.end())
            return false;
        // Erasing by iterator takes one copy, so duplicates are counted; erasing by value would
        // drop them all. When a later item is missing, what was matched before stays removed.
        from.loopDescriptors.erase(it);
    }
    for (const auto &e : c.entries) {
        const auto it = from.entries.find(e);
        if (it == from.entries.end())
            return false;
        from.entries.erase(it);
    }
    return true;
}

QByteArray sentBytes(const TPSIDocument &doc)
{
    QByteArray out;
    EXPECT_TRUE(BuildPSIDocumentSections(doc, out));
    return out;
}

QByteArray sentBytes(const TSDTOtherSet &set)
{
    QByteArray out;
    EXPECT_TRUE(BuildSDTOtherSections(set, out));
    return out;
}

} // namespace psitest
