/*
 * Composes document fixtures from the single-section builders. A BAT is made from a NIT, a PAT is
 * extended with two special entries, and realisticDocument() combines these with the other tables
 * so that PAT entries and PMTs match. Lengths are recomputed once the loops are filled, so they
 * agree with the contents.
 */
#include "psidocfixtures.h"

#include "psifixtures.h"

using namespace psi;

namespace psitest {

void fixBatLengths(TBATSection &s)
{
    auto loopSize = [](const auto &l) {
        int n = 0;
        for (const auto &d : l)
            n += 2 + d.length;
        return n;
    };
    s.bouquetDescriptorsLength.setLow12(static_cast<uint16_t>(loopSize(s.bouquetDescriptors)));
    int loop = 0;
    for (auto &t : s.transportStreams) {
        t.transportDescriptorsLength.setLow12(static_cast<uint16_t>(loopSize(t.descriptors)));
        loop += 6 + loopSize(t.descriptors);
    }
    s.transportStreamLoopLength.setLow12(static_cast<uint16_t>(loop));
    // The 13 is five header bytes after section_length, two 2-byte loop lengths and the 4-byte
    // CRC. For bat() with two transport streams this gives 13 + 4 + 2 * 19 = 55.
    s.header.setSectionLength(static_cast<uint16_t>(13 + loopSize(s.bouquetDescriptors) + loop));
}

TBATSection bat(uint16_t bouquetId, uint8_t sectionNumber, int transportStreams)
{
    // Table id 0x4A makes the NIT's header serve as a BAT's, with the bouquet id where the network
    // id would be.
    TNITSection n = nit(0x4A, bouquetId, sectionNumber, transportStreams);
    TBATSection b;
    b.header = n.header;
    b.bouquetDescriptorsLength = n.networkDescriptorsLength;
    b.bouquetDescriptors.push_back(desc(0x47, {'B', 'q'}));
    b.transportStreamLoopLength = n.transportStreamLoopLength;
    for (const auto &t : n.transportStreams)
        b.transportStreams.push_back(t);
    fixBatLengths(b);
    return b;
}

// PAT: program 0 (NIT PID), programs 1..n, and 0xFFFF which gets no PMT.
TPATSection patWithNitEntry(int programs)
{
    TPATSection p = pat(programs);
    TPATProgram nitEntry;
    // The top three bits are reserved and set, so 0xE010 means PID 0x10.
    nitEntry.pid.set(0xE010);
    p.programs.insert(0, nitEntry);
    TPATProgram reserved;
    reserved.programNumber.set(0xFFFF);
    reserved.pid.set(0xE1FF);
    p.programs.push_back(reserved);
    fixLengths(p);
    return p;
}

// Three sets (actual and other NIT, SDT, BAT), a CAT, a PAT with programs
// and their PMTs.
TPSIDocument realisticDocument()
{
    TPSIDocument doc;
    doc.sets[0] = {nit(0x40, 0x0001, 0, 3), sdt(0x42, 0x0010, 0, 4), bat(0x0022, 0, 2)};
    doc.sets[1] = {nit(0x40, 0x0001, 1, 2), sdt(0x46, 0x0011, 0, 2), bat(0x0022, 1, 1)};
    doc.sets[2] = {nit(0x41, 0x0002, 0, 1), sdt(0x46, 0x0012, 0, 1), TBATSection{}};
    doc.setCount = 3;
    doc.batCount = 2;
    doc.cat = cat(2);
    doc.pat = patWithNitEntry(4);
    for (int i = 0; i < 4; ++i) {
        doc.pmts.push_back(pmt(static_cast<uint16_t>(i + 1), static_cast<uint16_t>(0x200 + 0x10 * i), 2 + i % 2));
        // PID 0x100 + i and program number i + 1 must follow the numbering in pat(), or the PMTs
        // would no longer belong to the PAT's entries.
        doc.pmtPids.push_back(static_cast<uint16_t>(0x100 + i));
    }
    return doc;
}

} // namespace psitest
