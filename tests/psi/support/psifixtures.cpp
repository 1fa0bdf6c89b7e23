/*
 * Builds small PSI records with predictable contents, one builder for each table type. A builder
 * writes the fixed header with section_length still zero, fills the loops from a running index and
 * finishes with the matching fixLengths(), which derives the lengths from the loops. A test that
 * changes a loop afterwards has to call fixLengths() again before serialising the record. The
 * arraySections() overloads instead run device arrays through the section builders being tested.
 */
#include "psifixtures.h"

using namespace psi;

namespace psitest {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

std::vector<uint8_t> bytesOf(const QByteArray &a)
{
    return std::vector<uint8_t>(a.begin(), a.end());
}

TDescriptorSlot desc(uint8_t tag, std::initializer_list<uint8_t> body)
{
    // The body has to fit the slot's data array and a length of one byte.
    TDescriptorSlot d;
    d.tag = tag;
    d.length = static_cast<uint8_t>(body.size());
    std::copy(body.begin(), body.end(), d.data.begin());
    return d;
}

namespace {
template <typename Loop>
int loopSize(const Loop &l)
{
    // Each descriptor takes two bytes for tag and length besides its body, so one with the body
    // "Net" counts as 5.
    int n = 0;
    for (const auto &d : l)
        n += 2 + d.length;
    return n;
}
} // namespace

void fixLengths(TPMTSection &s)
{
    // The 13 is what section_length covers outside the loops: five header bytes after the length
    // field, the PCR PID, program_info_length and the 4-byte CRC.
    int total = 13 + loopSize(s.programDescriptors);
    s.setProgramInfoLength(static_cast<uint16_t>(loopSize(s.programDescriptors)));
    for (auto &st : s.streams) {
        // Only the low twelve bits hold the length; the four above are reserved bits that the
        // builder sets itself.
        st.esInfoLength.setLow12(static_cast<uint16_t>(loopSize(st.descriptors)));
        total += 5 + loopSize(st.descriptors);
    }
    s.header.setSectionLength(static_cast<uint16_t>(total));
}

void fixLengths(TCATSection &s)
{
    // Nine is five header bytes after the length field plus the CRC.
    s.header.setSectionLength(static_cast<uint16_t>(9 + loopSize(s.descriptors)));
}

void fixLengths(TSDTSection &s)
{
    // Five header bytes, the original network id, one reserved byte and the CRC make 12. Each
    // service adds five bytes of its own before its descriptors.
    int total = 12;
    for (auto &sv : s.services) {
        sv.statusAndLength.setLow12(static_cast<uint16_t>(loopSize(sv.descriptors)));
        total += 5 + loopSize(sv.descriptors);
    }
    s.header.setSectionLength(static_cast<uint16_t>(total));
}

void fixLengths(TNITSection &s)
{
    s.networkDescriptorsLength.setLow12(static_cast<uint16_t>(loopSize(s.networkDescriptors)));
    int loop = 0;
    for (auto &t : s.transportStreams) {
        t.transportDescriptorsLength.setLow12(static_cast<uint16_t>(loopSize(t.descriptors)));
        // Two ids and a length field, two bytes each, come before a transport stream's
        // descriptors.
        loop += 6 + loopSize(t.descriptors);
    }
    s.transportStreamLoopLength.setLow12(static_cast<uint16_t>(loop));
    s.header.setSectionLength(static_cast<uint16_t>(13 + loopSize(s.networkDescriptors) + loop));
}

void fixLengths(TPATSection &s)
{
    // Four bytes per program: pat(3) gets 9 + 12 = 21, and a PAT with no programs gets 9.
    s.header.setSectionLength(static_cast<uint16_t>(9 + 4 * s.programs.size()));
}

TPMTSection pmt(uint16_t programNumber, uint16_t pcrPid, int streams, int descriptorsPerStream)
{
    TPMTSection s;
    // 0xC1 stands for version 0 with current_next set. The shift binds tighter than the OR, so PCR
    // PID 0x100 becomes E1 00 with its reserved bits set.
    s.header.bytes = {0x02, 0xB0, 0x00, uint8_t(programNumber >> 8), uint8_t(programNumber), 0xC1, 0, 0,
                      uint8_t(0xE0 | pcrPid >> 8), uint8_t(pcrPid), 0xF0, 0x00};
    s.programDescriptors.push_back(desc(0x09, {0x06, 0x04, 0xE1, 0x00}));
    for (int i = 0; i < streams; ++i) {
        TPMTStream st;
        st.streamType = i == 0 ? 0x02 : 0x04;
        // The first stream shares the PCR PID and the later ones count up from it, so pcrPid + i
        // must stay within 13 bits.
        st.elementaryPid.set(static_cast<uint16_t>(0xE000 | (pcrPid + i)));
        st.esInfoLength.set(0xF000);
        for (int d = 0; d < descriptorsPerStream; ++d)
            st.descriptors.push_back(desc(0x0A, {'e', 'n', 'g', uint8_t(d)}));
        s.streams.push_back(st);
    }
    fixLengths(s);
    return s;
}

TCATSection cat(int descriptors)
{
    TCATSection s;
    s.header.bytes = {0x01, 0xB0, 0x00, 0xFF, 0xFF, 0xC1, 0x00, 0x00};
    for (int i = 0; i < descriptors; ++i)
        s.descriptors.push_back(desc(0x09, {0x06, 0x04, uint8_t(0xE0 | i), 0x10}));
    fixLengths(s);
    return s;
}

TSDTSection sdt(uint8_t tableId, uint16_t tsid, uint8_t sectionNumber, int services)
{
    TSDTSection s;
    // The section number is also written as the last number, so section 0 describes a one-section
    // table and section 1 the end of a pair.
    s.header.bytes = {tableId, 0xF0, 0x00, uint8_t(tsid >> 8), uint8_t(tsid), 0xC1, sectionNumber, sectionNumber};
    s.originalNetworkId.set(1);
    s.reserved = 0xFF;
    for (int i = 0; i < services; ++i) {
        TSDTService sv;
        sv.serviceId.set(static_cast<uint16_t>(100 + i));
        sv.eitFlags = 0xFC;
        sv.statusAndLength.set(0x8000);
        // The body holds a service type, then provider and service name, each after its length.
        // The modulo keeps the digit to one character, so the name stays five bytes: service 12 is
        // "Svc2x".
        sv.descriptors.push_back(desc(0x48, {0x01, 0x03, 'P', 'r', 'v', 0x05, 'S', 'v', 'c', uint8_t('0' + i % 10), 'x'}));
        s.services.push_back(sv);
    }
    fixLengths(s);
    return s;
}

TNITSection nit(uint8_t tableId, uint16_t networkId, uint8_t sectionNumber, int transportStreams)
{
    TNITSection s;
    s.header.bytes = {tableId, 0xF0, 0x00, uint8_t(networkId >> 8), uint8_t(networkId), 0xC1, sectionNumber,
                      sectionNumber};
    s.networkDescriptorsLength.set(0xF000);
    s.networkDescriptors.push_back(desc(0x40, {'N', 'e', 't'}));
    s.transportStreamLoopLength.set(0xF000);
    for (int i = 0; i < transportStreams; ++i) {
        TNITTransportStream t;
        t.transportStreamId.set(static_cast<uint16_t>(i + 1));
        t.originalNetworkId.set(1);
        t.transportDescriptorsLength.set(0xF000);
        t.descriptors.push_back(desc(0x44, {0x03, 0x30, 0x00, 0x00, 0xFF, 0xF0, 0x05, 0x06, 0x87, 0x50, 0x00}));
        s.transportStreams.push_back(t);
    }
    fixLengths(s);
    return s;
}

TPATSection pat(int programs)
{
    TPATSection s;
    s.header.bytes = {0x00, 0xB0, 0x00, 0x00, 0x01, 0xC1, 0x00, 0x00};
    for (int i = 0; i < programs; ++i) {
        TPATProgram p;
        p.programNumber.set(static_cast<uint16_t>(i + 1));
        p.pid.set(static_cast<uint16_t>(0xE000 | (0x100 + i)));
        s.programs.push_back(p);
    }
    fixLengths(s);
    return s;
}

TPMTSection pmtOfLength(int sectionLength)
{
    TPMTSection p = pmt(1, 0x100, 0);
    p.programDescriptors.clear();
    TDescriptorSlot d;
    d.tag = 0x05;
    d.length = 255;
    p.programDescriptors.push_back(d);
    // What remains after the fixed 13 bytes, the first descriptor's 257 and this one's tag and
    // length. For 300 that is 28, and 13 + 257 + 30 gives 300 again. The result must lie in 0 to
    // 255, so lengths from 272 to 527 come out exactly.
    d.length = static_cast<uint8_t>(sectionLength - 13 - 257 - 2);
    p.programDescriptors.push_back(d);
    fixLengths(p);
    return p;
}

QByteArray arraySections(const psi::PMTArray &a)
{
    QByteArray out;
    // A refusal is recorded as a failure but does not stop the test, so the caller still gets
    // whatever is in the output.
    EXPECT_TRUE(psi::BuildPMTSections(a, out));
    return out;
}
QByteArray arraySections(const psi::SDTArray &a)
{
    QByteArray out;
    EXPECT_TRUE(psi::BuildSDTSections(a, out));
    return out;
}
QByteArray arraySections(const psi::NITArray &a)
{
    QByteArray out;
    EXPECT_TRUE(psi::BuildNITSections(a, out));
    return out;
}
QByteArray arraySections(const psi::CATArray &a)
{
    QByteArray out;
    EXPECT_TRUE(psi::BuildCATSection(a, out));
    return out;
}

} // namespace psitest
