/*
 * Turns section records into wire bytes and picks which sections of a table array go out. An
 * AppendSection call first checks that the stored lengths agree with the contents, then writes
 * header, body and CRC. The array builders collect the sections in use and append them to a local
 * buffer, so one bad section leaves the caller with an empty result rather than part of a table.
 * Length fields are written as stored, never recomputed, so whoever edits a record has to keep
 * them up to date. Two further functions list PMT PIDs from program tables.
 */
#include "psi/sectionbuild.h"

#include "psi/crc32.h"

namespace psi {

namespace {

// The constants are the fixed bytes ahead of an entry's descriptors, and must match what putEntry
// writes: 1 + 2 + 2 for a stream, 2 + 2 + 2 for a transport stream, 2 + 1 + 2 for a service.
int entryBytes(const TPMTStream &s) { return 5 + LoopWireSize(s.descriptors); }
int entryBytes(const TNITTransportStream &t) { return 6 + LoopWireSize(t.descriptors); }
int entryBytes(const TSDTService &s) { return 5 + LoopWireSize(s.descriptors); }

template <typename Loop>
int entriesBytes(const Loop &loop)
{
    int n = 0;
    for (const auto &e : loop)
        n += entryBytes(e);
    return n;
}

// Only the low 12 bits of the field are the length; the upper four carry other bits. A field of
// 0xF00A therefore asks for 10 bytes of descriptors.
bool entryConsistent(const TPMTStream &s) { return s.esInfoLength.low12() == LoopWireSize(s.descriptors); }
bool entryConsistent(const TNITTransportStream &t)
{
    return t.transportDescriptorsLength.low12() == LoopWireSize(t.descriptors);
}
bool entryConsistent(const TSDTService &s) { return s.statusAndLength.low12() == LoopWireSize(s.descriptors); }

template <typename Loop>
bool entriesConsistent(const Loop &loop)
{
    for (const auto &e : loop)
        if (!entryConsistent(e))
            return false;
    return true;
}

// The header length excludes the first three bytes but includes the CRC. A PAT with two programs
// has a wire size of 8 + 8 + 4 = 20, so its header must say 17.
template <typename Section>
bool lengthMatches(const Section &s)
{
    const int len = s.header.sectionLength();
    return len <= MaxSectionLength && len + 3 == wireSize(s);
}

void put(QByteArray &out, const uint8_t *p, std::size_t n)
{
    out.append(reinterpret_cast<const char *>(p), static_cast<qsizetype>(n));
}
void put(QByteArray &out, uint8_t b) { out.append(static_cast<char>(b)); }
void put(QByteArray &out, const Be16 &v) { put(out, v.b.data(), 2); }

// A descriptor takes 2 + length bytes. Its length byte decides how much of `data` is copied, so
// storage beyond that stays out of the section.
template <typename Loop>
void putDescriptors(QByteArray &out, const Loop &loop)
{
    for (const auto &d : loop) {
        put(out, d.tag);
        put(out, d.length);
        put(out, d.data.data(), d.length);
    }
}

// The order of the puts is the wire order, and the length field goes out just before the
// descriptors it measures.
void putEntry(QByteArray &out, const TPMTStream &s)
{
    put(out, s.streamType);
    put(out, s.elementaryPid);
    put(out, s.esInfoLength);
    putDescriptors(out, s.descriptors);
}
void putEntry(QByteArray &out, const TNITTransportStream &t)
{
    put(out, t.transportStreamId);
    put(out, t.originalNetworkId);
    put(out, t.transportDescriptorsLength);
    putDescriptors(out, t.descriptors);
}
void putEntry(QByteArray &out, const TSDTService &s)
{
    put(out, s.serviceId);
    put(out, s.eitFlags);
    put(out, s.statusAndLength);
    putDescriptors(out, s.descriptors);
}

template <typename Loop>
void putEntries(QByteArray &out, const Loop &loop)
{
    for (const auto &e : loop)
        putEntry(out, e);
}

// Writes the section's bytes through `body`, then closes it with its CRC.
template <typename Section, typename Body>
bool appendWith(const Section &s, QByteArray &out, Body body)
{
    // Checked before anything is written, so an inconsistent section leaves `out` untouched.
    if (!isConsistent(s))
        return false;
    // `out` may already hold earlier sections, and the CRC must cover this one only. If 20 bytes
    // are there and this section takes 24, the call below gets offset 20 and length 24.
    const qsizetype start = out.size();
    put(out, s.header.bytes.data(), s.header.bytes.size());
    body();
    // Makes room for the CRC, which is part of the length handed to SetSectionCRCOffset. Should
    // that call fail, the bytes stay appended, which is why the builders here work on a local
    // buffer.
    out.append(4, '\0');
    return SetSectionCRCOffset(start, out.size() - start, out);
}

// All or nothing: the first section that cannot be appended clears `out` and ends the build. An
// empty list succeeds with an empty buffer.
template <typename Section>
bool appendAll(const std::vector<const Section *> &sections, PByteArray &out)
{
    QByteArray bytes;
    for (const Section *s : sections) {
        if (!AppendSection(*s, bytes)) {
            out.clear();
            return false;
        }
    }
    out = bytes;
    return true;
}

// The NIT and the BAT: their own descriptor loop, then the transport streams.
template <typename Section>
int networkWireSize(const Section &s)
{
    const auto [length, loop] = SectionLoopOf(s);
    // The 10 is the 8-byte header plus the length field of the section's own loop; the 2 is the
    // length field of the transport stream loop and the 4 the CRC. With both loops empty this
    // makes 16 bytes, a section_length of 13.
    return 10 + LoopWireSize(loop) + 2 + entriesBytes(s.transportStreams) + 4;
}

template <typename Section>
bool networkConsistent(const Section &s)
{
    const auto [length, loop] = SectionLoopOf(s);
    // Lengths are checked at each level: the whole section, its own descriptor loop, the transport
    // stream loop and then the descriptors of each stream. A change to one descriptor can thus
    // require three fields to be updated.
    return lengthMatches(s) && length.low12() == LoopWireSize(loop)
        && s.transportStreamLoopLength.low12() == entriesBytes(s.transportStreams)
        && entriesConsistent(s.transportStreams);
}

template <typename Section>
bool appendNetwork(const Section &s, QByteArray &out)
{
    return appendWith(s, out, [&] {
        const auto [length, loop] = SectionLoopOf(s);
        put(out, length);
        putDescriptors(out, loop);
        put(out, s.transportStreamLoopLength);
        putEntries(out, s.transportStreams);
    });
}

} // namespace

// These sizes must count exactly the bytes the matching AppendSection writes, CRC included, since
// lengthMatches compares them with the header. A new field in a body needs its bytes added here
// too.
int wireSize(const TPATSection &s) { return 8 + 4 * static_cast<int>(s.programs.size()) + 4; }
int wireSize(const TCATSection &s) { return 8 + LoopWireSize(s.descriptors) + 4; }
int wireSize(const TPMTSection &s) { return 12 + LoopWireSize(s.programDescriptors) + entriesBytes(s.streams) + 4; }
int wireSize(const TNITSection &s) { return networkWireSize(s); }
int wireSize(const TSDTSection &s) { return 11 + entriesBytes(s.services) + 4; }
int wireSize(const TBATSection &s) { return networkWireSize(s); }

// PAT and CAT bodies have no inner loop length, so the header's length is the only one to compare.
bool isConsistent(const TPATSection &s) { return lengthMatches(s); }
bool isConsistent(const TCATSection &s) { return lengthMatches(s); }
bool isConsistent(const TPMTSection &s)
{
    return lengthMatches(s) && s.programInfoLength() == LoopWireSize(s.programDescriptors)
        && entriesConsistent(s.streams);
}
bool isConsistent(const TNITSection &s) { return networkConsistent(s); }
bool isConsistent(const TSDTSection &s) { return lengthMatches(s) && entriesConsistent(s.services); }
bool isConsistent(const TBATSection &s) { return networkConsistent(s); }

bool AppendSection(const TPATSection &s, QByteArray &out)
{
    return appendWith(s, out, [&] {
        for (const auto &p : s.programs) {
            put(out, p.programNumber);
            put(out, p.pid);
        }
    });
}

bool AppendSection(const TCATSection &s, QByteArray &out)
{
    return appendWith(s, out, [&] { putDescriptors(out, s.descriptors); });
}

bool AppendSection(const TPMTSection &s, QByteArray &out)
{
    // Nothing is written between the header and the descriptors, so the 12 fixed bytes that
    // wireSize counts have to come from header.bytes.
    return appendWith(s, out, [&] {
        putDescriptors(out, s.programDescriptors);
        putEntries(out, s.streams);
    });
}

bool AppendSection(const TNITSection &s, QByteArray &out) { return appendNetwork(s, out); }

bool AppendSection(const TSDTSection &s, QByteArray &out)
{
    return appendWith(s, out, [&] {
        put(out, s.originalNetworkId);
        put(out, s.reserved);
        putEntries(out, s.services);
    });
}

bool AppendSection(const TBATSection &s, QByteArray &out) { return appendNetwork(s, out); }

bool BuildPMTSections(const PMTArray &pmts, PByteArray &out)
{
    std::vector<const TPMTSection *> used;
    for (const auto &p : pmts)
        if (p.header.sectionLength() != 0)
            used.push_back(&p);
    return appendAll(used, out);
}

// The unnamed table argument has no influence; the result is that of BuildPMTSections.
bool BuildPMTSectionsForTable(const PMTArray &pmts, ConstBytes, PByteArray &out)
{
    return BuildPMTSections(pmts, out);
}

bool BuildScrPMTSlots(const PMTArray &pmts, PByteArray &out)
{
    // Unlike the packed form, each PMT keeps its index: PMT 2 starts at 2 * ScrPMTSlotSize. Unused
    // slots and the tail of short ones stay zero.
    QByteArray bytes(static_cast<qsizetype>(pmts.size()) * ScrPMTSlotSize, '\0');
    for (std::size_t i = 0; i < pmts.size(); ++i) {
        const TPMTSection &p = pmts[i];
        if (p.header.sectionLength() == 0)
            continue;
        QByteArray section;
        // A section longer than its slot would run over the next one, so it fails the whole build.
        if (!AppendSection(p, section) || section.size() > ScrPMTSlotSize) {
            out.clear();
            return false;
        }
        // As many bytes are replaced as are put in, so the buffer keeps its size and later slots
        // do not move.
        bytes.replace(static_cast<qsizetype>(i) * ScrPMTSlotSize, section.size(), section);
    }
    out = bytes;
    return true;
}

// Repeats the builders' tests to find which PMT stops them, and reports the program number of the
// first one. If none fails, programNumber stays empty. A slotSize of 0 or less leaves out the size
// test, which suits the packed form.
TableRefusal PMTBuildRefusal(const PMTArray &pmts, int slotSize)
{
    TableRefusal refusal{QStringLiteral("PMT"), std::nullopt, false};
    for (const TPMTSection &p : pmts) {
        if (p.header.sectionLength() == 0)
            continue;
        QByteArray section;
        if (!AppendSection(p, section) || (slotSize > 0 && section.size() > slotSize)) {
            refusal.programNumber = p.header.idField();
            break;
        }
    }
    return refusal;
}

bool BuildCATSection(const CATArray &cats, PByteArray &out)
{
    // An empty CAT has 8 + 4 = 12 bytes, a section_length of 9, so anything up to 9 has no
    // descriptors to send. That counts as success with an empty result. Only the first CAT is ever
    // built.
    if (cats.empty() || cats.front().header.sectionLength() <= 9) {
        out.clear();
        return true;
    }
    return appendAll(std::vector<const TCATSection *>{&cats.front()}, out);
}

bool BuildScrCATSection(const CATArray &cats, PByteArray &out) { return BuildCATSection(cats, out); }

// A section with an empty loop is 11 + 4 = 15 bytes, a length of 12, so an SDT goes out only when
// its length leaves room for services. The NIT limit differs: 13 is the length with both loops
// empty, so such a NIT is still sent.
bool IsSentSection(const TSDTSection &s) { return s.header.sectionLength() > 12; }
bool IsSentSection(const TNITSection &s) { return s.header.sectionLength() >= 13; }

bool BuildSDTSections(const SDTArray &sdts, PByteArray &out)
{
    std::vector<const TSDTSection *> used;
    // The index within the pair is the outer loop, so all first sections precede all second ones:
    // pairs A and B give A0, B0, A1, B1. The size test lets a pair hold fewer than two.
    for (std::size_t inner = 0; inner < 2; ++inner)
        for (const auto &pair : sdts)
            if (pair.size() > inner && IsSentSection(pair[inner]))
                used.push_back(&pair[inner]);
    return appendAll(used, out);
}

bool BuildNITSections(const NITArray &nits, PByteArray &out)
{
    std::vector<const TNITSection *> used;
    // Same order as for the SDT: first sections of all pairs, then the second ones.
    for (std::size_t inner = 0; inner < 2; ++inner)
        for (const auto &pair : nits)
            if (pair.size() > inner && IsSentSection(pair[inner]))
                used.push_back(&pair[inner]);
    return appendAll(used, out);
}

void BuildPMTPIDList(std::optional<ConstBytes> programTable, PMTInfoArray &list, ProgramTableKind kind)
{
    list.clear();
    if (!programTable)
        return;
    // Only these two kinds have a layout here; any other kind leaves the list empty.
    const OutputTableLayout *layout = kind == ProgramTableKind::MuxOutput ? &MuxOutputLayout
        : kind == ProgramTableKind::Output                                 ? &OutputLayout
                                                                           : nullptr;
    if (!layout)
        return;
    BasicOutputTSTable<const uint8_t> table(*programTable, *layout);
    // The count comes from the table's bytes, so it is capped at OutputSlotCount; an unreadable
    // count is taken as 0.
    const std::size_t count = std::min<std::size_t>(table.programCount().value_or(0), OutputSlotCount);
    for (std::size_t i = 0; i < count; ++i) {
        // Unused rows and rows without a readable PID are left out, so a position in the list is
        // not a row number.
        if (!table.used(i).value_or(false))
            continue;
        if (auto pid = table.program(i).pmtPid())
            list.push_back(*pid);
    }
}

void BuildScrPMTPIDList(const SCRProgArray *programs, PMTInfoArray &list, ProgramTableKind kind)
{
    list.clear();
    if (!programs || kind != ProgramTableKind::Scrambler)
        return;
    // Here no record is skipped, so entry k of the list belongs to program k.
    for (const auto &p : *programs)
        list.push_back(p.pmtPid());
}

} // namespace psi
