/*
 * Puts a descriptor into a copy of the PSI document, or replaces one there, and hands the copy to
 * the commit only when everything has found a place. AddDescriptorsToDocument splits into
 * addDescriptor and changeDescriptor. Both let locate find the loop that is meant and then go
 * through place down to placeInLoop, where bytes and counts are settled. The vector of pending
 * descriptors is the state they share: placeInLoop takes from its front and leaves in it what did
 * not fit. A change carries that rest on to the next section, while an add refuses it.
 */
#include "psi/psidocumentadd.h"

#include "psi/psidocumentroom.h"

#include <algorithm>
#include <initializer_list>
#include <optional>

namespace psi {

using namespace docparts;

namespace {

// Placement limit P and keep limit T (compared with section_length) and the
// count cap C of a loop kind. Nothing is kept past 1021 (the NIT and BAT
// included), so no section grows past 1021 + 3 bytes and every section still
// serialises. What a changed descriptor pushes out of a PMT has nowhere to go
// and the change is refused instead.
struct Limits {
    // Highest section_length that the pending descriptors may bring the section to.
    int place;
    // Highest section_length at which the old descriptors behind them may stay.
    int keep;
    int cap;
};

Limits limitsOf(int kind)
{
    switch (kind) {
    // Only new descriptors are held to 360. Those behind a replaced one may stay up to MaxLen, so
    // a change near the front of a long PMT does not by itself push them out.
    case LocPMTProgram: return {360, MaxLen, 40};
    case LocPMTStream: return {360, 363, 20};
    // NIT and BAT keep their later descriptors up to 1021, not 1024: a
    // section past 1021 bytes could not be sent.
    case LocNITNetwork: return {MaxLen, MaxLen, 40};
    case LocBATBouquet: return {MaxLen, MaxLen, 20};
    case LocCAT: return {MaxLen, MaxLen, 40};
    case LocSDTService: return {MaxLen, MaxLen, 10};
    default: return {MaxLen, MaxLen, 20}; // transport streams
    }
}

// Loop count at which an "Add" is refused.
int addLimitOf(int kind)
{
    // These numbers equal the caps in limitsOf and must change with them. With a higher number
    // here, an add to a loop already at its cap would pass this test, only for placeInLoop to
    // place nothing.
    switch (kind) {
    case LocNITNetwork:
    case LocCAT:
    case LocPMTProgram: return 40;
    case LocSDTService: return 10;
    default: return 20;
    }
}

// One byte each for tag and length comes on top of the data.
int wireOf(const TDescriptorSlot &d) { return d.length + 2; }

// The descriptor's tag, length and data bytes; the rest of the slot zero.
TDescriptorSlot whole(const TDescriptorSlot &d)
{
    TDescriptorSlot out;
    out.tag = d.tag;
    out.length = d.length;
    std::copy_n(d.data.begin(), d.length, out.data.begin());
    return out;
}

// Rebuilds the loop as its first d descriptors, the c pending ones, then the old ones from d + c
// on. The old ones at d are thus replaced, and with d at the end of the loop the call simply
// appends. The first of lengths must be section_length, since that one is compared with the
// limits; the others are the loop lengths that enclose the descriptors.
template <std::size_t Cap>
void placeInLoop(DescriptorLoop<Cap> &loop, std::initializer_list<LengthField> lengths, const Limits &lim, int d,
                 std::vector<TDescriptorSlot> &pending)
{
    const int n = static_cast<int>(loop.size());
    d = std::clamp(d, 0, n);
    const int c = static_cast<int>(pending.size());
    auto old = [&](int k) -> const TDescriptorSlot & { return loop[static_cast<std::size_t>(k)]; };
    auto pend = [&](int k) -> const TDescriptorSlot & { return pending[static_cast<std::size_t>(k)]; };

    // The whole tail from d on leaves every length field first, even what comes back later.
    // sectionLength is then the size without the tail, and the tests below add to it.
    int leaving = 0;
    for (int k = d; k < n; ++k)
        leaving += wireOf(old(k));
    for (const LengthField &f : lengths)
        f.add(-leaving);
    const int sectionLength = lengths.begin()->get();

    int g = 0;
    int h = 0;
    // The first pending descriptor that does not fit ends the run, even if a shorter one follows,
    // so their order survives. With sectionLength 300 and 50 data bytes, 300 + 0 + 52 is 352,
    // within 360, and the descriptor is placed.
    while (g < c && sectionLength + h + wireOf(pend(g)) <= lim.place)
        h += wireOf(pend(g++));
    int kept = 0;
    int keptBytes = 0;
    // Old successors may stay only when all pending ones were placed. Otherwise they would stand
    // ahead of descriptors that belong before them.
    if (g == c) {
        for (int k = d + c; k < n; ++k) {
            const int w = wireOf(old(k));
            // Going on with 300 and h = 52 in a PMT stream loop, whose keep limit is 363: a
            // successor of 10 bytes gives 362 and stays, the next one of 5 bytes gives 367 and
            // ends the run.
            if (sectionLength + keptBytes + w + h > lim.keep)
                break;
            keptBytes += w;
            ++kept;
        }
    }
    // Over the cap the pending ones give way, from their end, and h is counted anew. Appending to
    // a loop at 40 of 40 gives 40 + 0 + 1, so g becomes 0 and the descriptor stays pending.
    if (d + kept + g > lim.cap) {
        g = std::max(0, lim.cap - d - kept);
        h = 0;
        for (int k = 0; k < g; ++k)
            h += wireOf(pend(k));
    }

    // next and rest must both be complete before the loop is cleared, because old reads from the
    // loop itself.
    std::vector<TDescriptorSlot> next(loop.begin(), loop.begin() + d);
    for (int k = 0; k < g; ++k)
        next.push_back(whole(pend(k)));
    for (int k = 0; k < kept; ++k)
        next.push_back(old(d + c + k));
    // Unplaced pending descriptors go before the displaced old ones, which is the order the next
    // section has to receive them in.
    std::vector<TDescriptorSlot> rest(pending.begin() + g, pending.end());
    for (int k = d + c + kept; k < n; ++k)
        rest.push_back(old(k));

    loop.clear();
    for (const auto &slot : next)
        loop.push_back(slot);
    for (const LengthField &f : lengths)
        f.add(h + keptBytes);
    pending = std::move(rest);
}

int pendingBytes(const std::vector<TDescriptorSlot> &pending)
{
    int n = 0;
    for (const auto &d : pending)
        n += wireOf(d);
    return n;
}

// s is a PMT index for the two PMT kinds and a set index for the others. When s or i names
// nothing, pending stays as it was, which the callers take as nothing placed.
void place(TPSIDocument &doc, int kind, int s, int i, int d, std::vector<TDescriptorSlot> &pending)
{
    if (kind == LocPMTProgram || kind == LocPMTStream) {
        if (validIndex(doc.pmts, s))
            InsertPMTDescriptors(doc.pmts[at(s)], i, d, kind, pending);
        return;
    }
    InsertDocumentDescriptors(doc, s, i, kind, pending, d);
}

// The loop that an item (kind, s, i) names in the document.
struct Located {
    int count = 0;
    // Template and ids are copies, so changeDescriptor can go on using them after the entry itself
    // has left its section.
    DocSectionTemplate tmpl;
    DocEntryIds ids;
};

template <typename Section>
bool presentSet(const TPSIDocument &doc, int s, const Section &(*pick)(const TPSIDocument &, int))
{
    // The index tests must come first, as the pick functions index the sets without one.
    return validSetIndex(s) && s < doc.setCount && isPresent(pick(doc, s));
}
const TNITSection &nitAt(const TPSIDocument &doc, int s) { return doc.sets[at(s)].nit; }
const TBATSection &batAt(const TPSIDocument &doc, int s) { return doc.sets[at(s)].bat; }
const TSDTSection &sdtAt(const TPSIDocument &doc, int s) { return doc.sets[at(s)].sdt; }

// The descriptor loop of entry i of a loop of entries (transport streams,
// services, elementary streams).
template <typename Entries>
std::optional<Located> locateEntryLoop(const DocSectionTemplate &tmpl, const Entries &entries, int i)
{
    const auto *entry = elementAt(entries, i);
    if (!entry)
        return std::nullopt;
    return Located{static_cast<int>(entry->descriptors.size()), tmpl, EntryIdsOf(*entry)};
}

// A NIT or BAT loop: the section's own descriptors, or a transport stream's.
template <typename Section>
std::optional<Located> locateNetworkLoop(const TPSIDocument &doc, int s, int i,
                                         const Section &(*pick)(const TPSIDocument &, int), bool sectionLoop)
{
    if (!presentSet(doc, s, pick))
        return std::nullopt;
    const Section &sec = pick(doc, s);
    const auto [length, loop] = SectionLoopOf(sec);
    if (sectionLoop)
        return Located{static_cast<int>(loop.size()), TemplateOf(sec), {}};
    return locateEntryLoop(TemplateOf(sec), sec.transportStreams, i);
}

// A NIT, BAT or SDT section has to be present and a PMT index in range, but an absent CAT is still
// found.
std::optional<Located> locate(const TPSIDocument &doc, int kind, int s, int i)
{
    switch (kind) {
    case LocNITNetwork:
    case LocNITTransportStream: return locateNetworkLoop(doc, s, i, nitAt, kind == LocNITNetwork);
    case LocBATBouquet:
    case LocBATTransportStream: return locateNetworkLoop(doc, s, i, batAt, kind == LocBATBouquet);
    case LocSDTService:
        if (!presentSet(doc, s, sdtAt))
            return std::nullopt;
        return locateEntryLoop(TemplateOf(sdtAt(doc, s)), sdtAt(doc, s).services, i);
    case LocCAT: {
        if (s != 0)
            return std::nullopt;
        Located l{static_cast<int>(doc.cat.descriptors.size()), TemplateOf(doc.cat), {}};
        // An absent CAT has no table_id to take over, so the template is given the one that
        // belongs to a CAT.
        if (!isPresent(doc.cat))
            l.tmpl.header.bytes[0] = 0x01;
        return l;
    }
    case LocPMTProgram:
    case LocPMTStream: {
        if (s < 0 || s >= doc.pmtCount() || !validIndex(doc.pmts, s))
            return std::nullopt;
        const TPMTSection &pmt = doc.pmts[at(s)];
        if (kind == LocPMTProgram)
            return Located{static_cast<int>(pmt.programDescriptors.size()), TemplateOf(pmt), {}};
        return locateEntryLoop(TemplateOf(pmt), pmt.streams, i);
    }
    default: return std::nullopt;
    }
}

bool hasEntry(int kind)
{
    return kind == LocNITTransportStream || kind == LocBATTransportStream || kind == LocSDTService
        || kind == LocPMTStream;
}

// s0 and i0 keep the place that the record named, while addToSection may move s, i and d on to
// another section. The cleanup at the end needs the first pair.
bool addDescriptor(TPSIDocument &doc, int kind, const TDescriptorSlot &descriptor, const DataRef &record)
{
    const int s0 = kind == LocCAT ? 0 : record.section;
    const int i0 = hasEntry(kind) ? record.entry : 0;
    const std::optional<Located> loc = locate(doc, kind, s0, i0);
    if (!loc)
        return false;
    const int limit = addLimitOf(kind);
    // The count is that of the named loop, so a full loop refuses the add before any later section
    // is tried.
    if (loc->count >= limit) {
        showDocInfo("", QString::fromLatin1(doctexts::DescriptorExceedMaxItemLimit)
                                                + QString::number(limit));
        return false;
    }
    TPSIDocument work = doc;
    int d = 0;
    int i = i0;
    int s = s0;
    const int r = addToSection(work, loc->tmpl, loc->ids, d, i, s, wireOf(descriptor), kind);
    if (r < 0)
        return false;
    std::vector<TDescriptorSlot> pending{descriptor};
    place(work, kind, s, i, d, pending);
    if (!pending.empty()) {
        // The entry added for it took the room the descriptor needed. The
        // operator is told and nothing changes: an add that placed nothing
        // is not reported as done.
        refuseAtLimit(kind);
        return false;
    }
    if (r > 0 && (kind == LocNITTransportStream || kind == LocBATTransportStream)) {
        // The transport stream has moved to the new section.
        auto &streams = kind == LocNITTransportStream ? work.sets[at(s0)].nit.transportStreams
                                                      : work.sets[at(s0)].bat.transportStreams;
        if (validIndex(streams, i0) && streams[at(i0)].descriptors.empty()) {
            // The fixed part of an entry is 6 bytes: two ids and the length word, 2 bytes each.
            // The delete functions want this exact size.
            const int bytes = streams[at(i0)].transportDescriptorsLength.low12() + 6;
            // The entry and its size were just read from the section.
            if (kind == LocNITTransportStream)
                (void)DeleteNITTransportStream(s0, i0, bytes, work);
            else
                (void)DeleteBATTransportStream(s0, i0, bytes, work);
        }
    }
    return commitWithinLimit(doc, work);
}

// Puts the new descriptor over the old one and carries the overflow on, section by section, until
// nothing is pending or addToSection refuses.
bool changeDescriptor(TPSIDocument &doc, uint32_t nodeState, const TDescriptorSlot &descriptor, const DataRef &record)
{
    const int kind = static_cast<int>(PSINodeState::kind(nodeState));
    int s = static_cast<int>(PSINodeState::owner(nodeState));
    int i = hasEntry(kind) ? static_cast<int>(PSINodeState::entry(nodeState)) : 0;
    int d = static_cast<int>(PSINodeState::position(nodeState));
    if (record.target == DataRef::Target::Descriptor && record.descriptor >= 0)
        d = record.descriptor;
    const std::optional<Located> loc = locate(doc, kind, s, i);
    // A position at the end must be turned away here, because placeInLoop would take it as an
    // append.
    if (!loc || d >= loc->count)
        return false;
    TPSIDocument work = doc;
    std::vector<TDescriptorSlot> pending{descriptor};
    place(work, kind, s, i, d, pending);
    while (!pending.empty()) {
        if (kind == LocCAT || kind == LocPMTProgram || kind == LocPMTStream) {
            // One section only: the overflow has nowhere to go.
            refuseAtLimit(kind);
            return false;
        }
        // s has to move on before the call, or the overflow would be offered to the section it was
        // just pushed out of. With the same ids the entry is found or added there, and i and d are
        // set for it.
        ++s;
        if (addToSection(work, loc->tmpl, loc->ids, d, i, s, pendingBytes(pending), kind) < 0)
            return false;
        place(work, kind, s, i, d, pending);
    }
    return commitWithinLimit(doc, work);
}

// A section's own descriptors count in two length fields, those of a transport stream in three:
// its own, the stream loop's and section_length.
template <typename Table>
void insertNetworkDescriptors(typename Table::Section &sec, int i, int kind, std::vector<TDescriptorSlot> &pending,
                              int d)
{
    const LengthField sectionLength = LengthField::section(sec.header);
    if (kind == Table::SectionKind) {
        auto [length, loop] = SectionLoopOf(sec);
        placeInLoop(loop, {sectionLength, LengthField::of(length)},
                    limitsOf(kind), d, pending);
        return;
    }
    if (!validIndex(sec.transportStreams, i))
        return;
    TNITTransportStream &t = sec.transportStreams[at(i)];
    const LengthField loopLength = LengthField::of(sec.transportStreamLoopLength);
    placeInLoop(t.descriptors, {sectionLength, loopLength, LengthField::of(t.transportDescriptorsLength)},
                limitsOf(kind), d, pending);
    // This happens at d = 0 when not even the first pending descriptor fitted. The entry's own
    // length field goes with it, so only the two outer lengths lose the 6 fixed bytes.
    if (t.descriptors.empty()) {
        sec.transportStreams.erase(at(i));
        sectionLength.add(-6);
        loopLength.add(-6);
    }
}

} // namespace

DocSectionTemplate TemplateOf(const TNITSection &s) { return {s.header, 0}; }
DocSectionTemplate TemplateOf(const TBATSection &s) { return {s.header, 0}; }
DocSectionTemplate TemplateOf(const TSDTSection &s) { return {s.header, s.originalNetworkId.value()}; }
DocSectionTemplate TemplateOf(const TCATSection &s) { return {s.header, 0}; }
DocSectionTemplate TemplateOf(const TPMTSection &s)
{
    DocSectionTemplate t;
    // The PMT's fixed part is longer than the template's, so only its first 8 bytes are taken.
    std::copy_n(s.header.bytes.begin(), 8, t.header.bytes.begin());
    return t;
}

DocEntryIds EntryIdsOf(const TNITTransportStream &e)
{
    return {e.transportStreamId.value(), e.originalNetworkId.value()};
}
DocEntryIds EntryIdsOf(const TSDTService &e)
{
    // The low two bits of eitFlags land above the top four bits of the status word: eitFlags 0xFD
    // and a first status byte of 0x80 give 0x10 | 0x08 = 0x18.
    return {e.serviceId.value(), static_cast<uint16_t>((e.eitFlags & 0x03) << 4 | e.statusAndLength.b[0] >> 4)};
}
DocEntryIds EntryIdsOf(const TPMTStream &e) { return {e.elementaryPid.low13(), e.streamType}; }

int DocumentKindOfItemKey(QStringView itemKey)
{
    static const std::pair<const char *, int> keys[] = {
        {"NIT", LocNITNetwork},   {"BAT", LocBATBouquet},       {"CAT", LocCAT},
        {"PMT", LocPMTProgram},   {"TransportStream", LocNITTransportStream},
        {"BatTransportStream", LocBATTransportStream},          {"PMTTS", LocPMTStream},
        {"ServiceID", LocSDTService},
    };
    for (const auto &[key, kind] : keys)
        if (itemKey == QLatin1String(key))
            return kind;
    return 0;
}

bool AddDescriptorsToDocument(QStringView operation, QStringView itemKey, TPSIDocument &doc, uint32_t nodeState,
                              const TDescriptorSlot &descriptor, const DataRef &record)
{
    // itemKey matters for an add only. A change takes its kind from nodeState.
    if (operation == QLatin1String("Add")) {
        const int kind = DocumentKindOfItemKey(itemKey);
        return kind != 0 && addDescriptor(doc, kind, descriptor, record);
    }
    return changeDescriptor(doc, nodeState, descriptor, record);
}

// An elementary stream that loses its last descriptor stays in the PMT, unlike a transport stream
// or service, since its entry still gives a PID and a stream_type.
void InsertPMTDescriptors(TPMTSection &pmt, int i, int d, int kind, std::vector<TDescriptorSlot> &pending)
{
    const LengthField sectionLength = LengthField::section(pmt.header);
    if (kind == LocPMTProgram) {
        // program_info_length is the word at bytes 10 and 11, the end of the PMT's fixed part.
        placeInLoop(pmt.programDescriptors, {sectionLength, LengthField(&pmt.header.bytes[10])}, limitsOf(kind), d,
                    pending);
    } else if (kind == LocPMTStream && validIndex(pmt.streams, i)) {
        TPMTStream &st = pmt.streams[at(i)];
        placeInLoop(st.descriptors, {sectionLength, LengthField::of(st.esInfoLength)}, limitsOf(kind), d, pending);
    }
}

void InsertDocumentDescriptors(TPSIDocument &doc, int s, int i, int kind, std::vector<TDescriptorSlot> &pending, int d)
{
    if (!validSetIndex(s))
        return;
    switch (kind) {
    case LocNITNetwork:
    case LocNITTransportStream: insertNetworkDescriptors<NitTable>(doc.sets[at(s)].nit, i, kind, pending, d); break;
    case LocBATBouquet:
    case LocBATTransportStream: insertNetworkDescriptors<BatTable>(doc.sets[at(s)].bat, i, kind, pending, d); break;
    case LocCAT:
        // The CAT's descriptors run up to the CRC with no loop length before them, so
        // section_length is the only field to adjust.
        if (s == 0)
            placeInLoop(doc.cat.descriptors, {LengthField::section(doc.cat.header)}, limitsOf(kind), d, pending);
        break;
    case LocSDTService: {
        TSDTSection &sec = doc.sets[at(s)].sdt;
        if (!validIndex(sec.services, i))
            return;
        TSDTService &sv = sec.services[at(i)];
        const LengthField sectionLength = LengthField::section(sec.header);
        placeInLoop(sv.descriptors, {sectionLength, LengthField::of(sv.statusAndLength)}, limitsOf(kind), d, pending);
        if (sv.descriptors.empty()) {
            sec.services.erase(at(i));
            // An entry's fixed part is service_id, the flags byte and the status and length word,
            // 2 + 1 + 2 bytes. The SDT has no length for its service loop, so only section_length
            // shrinks.
            sectionLength.add(-5);
        }
        break;
    }
    default: break;
    }
}

} // namespace psi
