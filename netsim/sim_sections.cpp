/*
 * Builds the simulated devices' default bytes: MPEG-2 sections and the little-endian program
 * blocks. makeSimInput derives a port's ids, PIDs and names from its index, and the PAT, PMT, SDT
 * and NIT builders and allTsRecord read that same data, so the tables agree with each other. A
 * section builder writes its body big-endian and hands it to closeSection, which adds the header,
 * length and CRC; the device records go through LeWriter instead. The functions keep no shared
 * state and can be called in any order.
 */
#include "netsim/sim_sections.h"

namespace netsim {

// Works from the top bit down with no final inversion, so running it over a section together with
// its stored CRC gives 0.
uint32_t crc32Mpeg2(const uint8_t *data, std::size_t size)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= uint32_t(data[i]) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

// Writes exactly `width` bytes: "abc" in width 5 gets two zero bytes, and a text of `width` bytes
// or more is cut and has no terminating zero.
void LeWriter::text(const std::string &s, int width)
{
    QByteArray field(width, '\0');
    for (int i = 0; i < width && i < int(s.size()); ++i)
        field[i] = s[std::size_t(i)];
    bytes.append(field);
}

namespace {

// Big-endian writer for section bodies.
struct BeWriter {
    void u8(uint8_t v) { bytes.append(char(v)); }
    void u16(uint16_t v) { u8(uint8_t(v >> 8)); u8(uint8_t(v)); }
    void str(const std::string &s) { bytes.append(s.data(), int(s.size())); }
    QByteArray bytes;
};

// Header up to section_length, the body (everything after the length field),
// then the CRC. `syntaxByte` holds the flag bits above the 12-bit length.
QByteArray closeSection(uint8_t tableId, uint8_t syntaxByte, const QByteArray &body)
{
    // Counts the body and the 4 CRC bytes but not the 3 bytes before it: the 5-byte body of the
    // plain CAT gives 9, for a section of 12 bytes.
    const int length = int(body.size()) + 4;
    QByteArray s;
    s.append(char(tableId));
    s.append(char(syntaxByte | ((length >> 8) & 0x0F)));
    s.append(char(length & 0xFF));
    s.append(body);
    // The CRC covers the header too, so the length must already be final here.
    const uint32_t crc = crc32Mpeg2(reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size()));
    for (int shift = 24; shift >= 0; shift -= 8)
        s.append(char((crc >> shift) & 0xFF));
    return s;
}

// The body must hold just its 16-bit id when this is called, because these three bytes follow it
// directly.
void versionBytes(BeWriter &w)
{
    w.u8(0xC1); // version 0, current
    w.u8(0x00); // section_number
    w.u8(0x00); // last_section_number
}

} // namespace

SimInput makeSimInput(uint16_t portIndex, int programCount)
{
    SimInput in;
    in.portIndex = portIndex;
    in.tsid = uint16_t(portIndex + 1);
    in.networkName = "Netsim Network";
    for (int k = 0; k < programCount; ++k) {
        SimProgram p;
        // Port 2, second program (k = 1): number 302, PMT PID 0x310, video 0x311, audio 0x312.
        // With more than 16 programs the PMT PIDs would run into the next port's range.
        p.number = uint16_t((portIndex + 1) * 100 + k + 1);
        p.pmtPid = uint16_t(0x100 * (portIndex + 1) + 0x10 * k);
        p.videoPid = uint16_t(p.pmtPid + 1);
        p.audioPid = uint16_t(p.pmtPid + 2);
        p.serviceType = 1;
        p.name = "Sim " + std::to_string(portIndex + 1) + "-" + std::to_string(k + 1);
        p.provider = "Netsim";
        in.programs.push_back(p);
    }
    return in;
}

QByteArray patSection(const SimInput &in)
{
    BeWriter w;
    w.u16(in.tsid);
    versionBytes(w);
    for (const SimProgram &p : in.programs) {
        w.u16(p.number);
        // The PID has 13 bits; 0xE000 sets the three reserved bits above it, so 0x100 is stored as
        // 0xE100.
        w.u16(uint16_t(0xE000 | p.pmtPid));
    }
    return closeSection(0x00, 0xB0, w.bytes);
}

QByteArray pmtSection(const SimProgram &p)
{
    BeWriter w;
    w.u16(p.number);
    versionBytes(w);
    w.u16(uint16_t(0xE000 | p.videoPid)); // PCR PID
    w.u16(0xF000);                        // no program descriptors
    w.u8(0x02);
    w.u16(uint16_t(0xE000 | p.videoPid));
    w.u16(0xF000);
    w.u8(0x04);
    w.u16(uint16_t(0xE000 | p.audioPid));
    // The low 12 bits are the descriptor bytes that follow: tag, length, three language letters
    // and the audio type make 6.
    w.u16(0xF006);                        // ISO 639 language descriptor
    w.u8(0x0A);
    w.u8(4);
    w.str("eng");
    w.u8(0x00);
    return closeSection(0x02, 0xB0, w.bytes);
}

QByteArray pmtSections(const SimInput &in)
{
    QByteArray all;
    for (const SimProgram &p : in.programs)
        all.append(pmtSection(p));
    return all;
}

QByteArray sdtSection(const SimInput &in)
{
    BeWriter w;
    w.u16(in.tsid);
    versionBytes(w);
    w.u16(in.originalNetworkId);
    w.u8(0xFF);
    for (const SimProgram &p : in.programs) {
        BeWriter d;
        d.u8(0x48);
        // The 3 stands for the service type and the two string length bytes: "Netsim" and "Sim
        // 1-1" give 3 + 6 + 7 = 16.
        d.u8(uint8_t(3 + p.provider.size() + p.name.size()));
        d.u8(p.serviceType);
        d.u8(uint8_t(p.provider.size()));
        d.str(p.provider);
        d.u8(uint8_t(p.name.size()));
        d.str(p.name);
        w.u16(p.number);
        w.u8(0xFC);
        w.u16(uint16_t(0x8000 | d.bytes.size())); // running, free to air
        w.bytes.append(d.bytes);
    }
    return closeSection(0x42, 0xF0, w.bytes);
}

QByteArray nitSection(const SimInput &in)
{
    BeWriter w;
    w.u16(in.networkId);
    versionBytes(w);
    // The 2 covers the descriptor's tag and length; with the 14 letters of "Netsim Network" the
    // field is 0xF010.
    w.u16(uint16_t(0xF000 | (2 + in.networkName.size())));
    w.u8(0x40);
    w.u8(uint8_t(in.networkName.size()));
    w.str(in.networkName);
    // Collected apart because its size goes into two length fields written ahead of it.
    BeWriter services;
    services.u8(0x41);
    services.u8(uint8_t(3 * in.programs.size()));
    for (const SimProgram &p : in.programs) {
        services.u16(p.number);
        services.u8(p.serviceType);
    }
    // The loop length counts the one transport stream entry: 6 bytes of ids and descriptor length,
    // then the service list.
    w.u16(uint16_t(0xF000 | (6 + services.bytes.size())));
    w.u16(in.tsid);
    w.u16(in.originalNetworkId);
    w.u16(uint16_t(0xF000 | services.bytes.size()));
    w.bytes.append(services.bytes);
    return closeSection(0x40, 0xF0, w.bytes);
}

QByteArray catSection()
{
    BeWriter w;
    // A CAT has no id of its own, so the field is filled with ones.
    w.u16(0xFFFF);
    versionBytes(w);
    return closeSection(0x01, 0xB0, w.bytes);
}

QByteArray catSection(uint16_t caSystemId, uint16_t emmPid)
{
    BeWriter w;
    w.u16(0xFFFF);
    versionBytes(w);
    w.u8(0x09);              // CA_descriptor
    w.u8(4);
    w.u16(caSystemId);
    w.u16(emmPid & 0x1FFF);
    return closeSection(0x01, 0xB0, w.bytes);
}

QByteArray allTsRecord(const SimInput &in)
{
    // Built first but appended last: the record's length needs its size, and the number/PID pairs
    // of all programs come before any details.
    LeWriter details;
    for (const SimProgram &p : in.programs) {
        const int pidCount = 2;
        // Counts itself: six words (12 bytes) and two 40-byte texts make 92, and two streams of 4
        // bytes bring it to 100.
        details.u16(uint16_t(92 + 4 * pidCount));
        details.u16(p.number);
        details.u16(p.pmtPid);
        details.u16(p.videoPid);
        details.u16(p.serviceType);
        details.text(p.name, 40);
        details.text(p.provider, 40);
        details.u16(pidCount);
        details.u16(2);
        details.u16(p.videoPid);
        details.u16(4);
        details.u16(p.audioPid);
    }
    LeWriter rec;
    // Also counts itself: one program gives 8 + 4 + 100 + 2 = 114, the last 2 being the EMM count.
    const int length = 8 + 4 * int(in.programs.size()) + int(details.bytes.size()) + 2;
    rec.u16(uint16_t(length));
    rec.u16(in.tsid);
    rec.u16(in.portIndex);
    rec.u16(uint16_t(in.programs.size()));
    for (const SimProgram &p : in.programs) {
        rec.u16(p.number);
        rec.u16(p.pmtPid);
    }
    rec.bytes.append(details.bytes);
    rec.u16(0); // no EMM PIDs
    return rec.bytes;
}

QByteArray emptyOutputTs(uint16_t tsid)
{
    LeWriter w;
    w.u16(8);
    w.u16(tsid);
    w.u16(0);
    w.u16(0);
    return w.bytes;
}

QByteArray emptyMuxOutputTs(uint16_t tsid)
{
    LeWriter w;
    w.u16(10);
    w.u16(tsid);
    w.u16(0);   // reserved
    w.u16(0);   // programs
    w.u16(0);   // EMM entries
    return w.bytes;
}

QByteArray scrProgramRecord(const SimProgram &p, uint16_t tsIndex)
{
    LeWriter w;
    w.zeros(4);
    w.u16(p.number);
    w.u16(tsIndex);
    w.u16(p.pmtPid);
    w.u16(p.videoPid);
    w.u16(2);
    // Both stream tables have 20 entries, PIDs first and types after; an index means the same
    // stream in each.
    for (int s = 0; s < 20; ++s)
        w.u16(s == 0 ? p.videoPid : s == 1 ? p.audioPid : 0);
    for (int s = 0; s < 20; ++s)
        w.u8(s == 0 ? 0x02 : s == 1 ? 0x04 : 0);
    w.zeros(1);
    w.text(p.provider, 31);
    w.text(p.name, 31);
    // The fields so far take 137 bytes, so 299 zeros complete the 436. A field added above shrinks
    // this padding by itself.
    w.zeros(436 - int(w.bytes.size())); // not scrambled: state, AC and ECM fields zero
    return w.bytes;
}

} // namespace netsim
