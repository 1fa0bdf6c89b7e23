/*
 * Edits PSI records in place: adds, inserts and deletes descriptors, services and streams, and
 * keeps an output CAT in line with the EMM routes of its output table. The rule throughout is that
 * a change to a loop also changes each length field around it, because the section builder refuses
 * records whose lengths and loops disagree. Inserts test the room first and touch the lengths
 * last; deletes take the size before the entry is erased. Edits of whole arrays work on a copy
 * that replaces the caller's array on success.
 */
#include "psi/tableitems.h"

#include "psi/psimessages.h"
#include "psi/sectionbuild.h"

#include <algorithm>
#include <functional>
#include <set>

namespace psi {

namespace {

// Limits for inserting, compared with >=, so inserting can bring a loop up to exactly this count.
constexpr int MaxNetworkDescriptorsOnInsert = 39;
constexpr int MaxTransportDescriptorsOnInsert = 19;
constexpr int MaxServiceDescriptorsOnInsert = 9;

// Writes a 12-bit section_length with the given upper nibble.
template <typename Header>
uint8_t upperNibble(const Header &h)
{
    // Taken from the byte above the length, so that a new length can be stored with the bits the
    // section already had: 0xF0 gives 0xF.
    return static_cast<uint8_t>(h.bytes[1] >> 4);
}

template <typename Header>
void addToSectionLength(Header &h, int delta, uint8_t upper)
{
    // Held at 0, so a record whose length is already too small does not wrap round to a huge one.
    // There is no upper limit here; callers that add check it first.
    h.setLengthAndFlags(std::max(0, h.sectionLength() + delta), upper);
}

// Every change of a CAT's length keeps the bits stored above it, but for
// the private indicator, which is '0' in every CAT: one the console once
// wrote as set goes with the next change. A fresh CAT has 0xB.
void addToCatLength(TCATSection &cat, int delta)
{
    // The mask 0xB (binary 1011) drops just the private indicator: 0xF becomes 0xB, and 0xB stays
    // as it is.
    addToSectionLength(cat.header, delta, upperNibble(cat.header) & 0xB);
}

void addToLength(Be16 &field, int delta)
{
    // Works on the low 12 bits because fields such as statusAndLength carry flags above the
    // length.
    field.setLow12(static_cast<uint16_t>(std::max(0, field.low12() + delta)));
}

void addToProgramInfoLength(TPMTSection &s, int delta)
{
    s.setProgramInfoLength(static_cast<uint16_t>(std::max(0, s.programInfoLength() + delta)));
}


bool isEcmEntryType(uint16_t t) { return t == EcmEntryType || t == EcmEntryTypeWide; }

bool carriesCaPid(const DescriptorLoop<TPMTStream::MaxDescriptors> &loop, uint16_t pid13)
{
    // pid13 must already be cut to 13 bits; the descriptor's own flag bits are masked off here.
    return std::any_of(loop.begin(), loop.end(), [pid13](const TDescriptorSlot &d) {
        auto pid = caPidField(d);
        return pid && (*pid & 0x1FFF) == pid13;
    });
}

// Inserts at `slotIndex` (at most the loop's count).
template <typename Loop>
bool insertAt(Loop &loop, int slotIndex, const TDescriptorSlot &d)
{
    // An index equal to the count is allowed and appends.
    if (slotIndex < 0 || static_cast<std::size_t>(slotIndex) > loop.size())
        return false;
    return loop.insert(static_cast<std::size_t>(slotIndex), d);
}

uint16_t tableIdOf(int subTable) { return subTable == 0 ? 0x42 : 0x46; }

void removeCatDescriptorsIf(TCATSection &cat, const std::function<bool(uint16_t)> &pidMatches)
{
    // The index stays put after an erase, because the next descriptor moves into the freed place.
    for (std::size_t i = 0; i < cat.descriptors.size();) {
        auto pid = caPidField(cat.descriptors[i]);
        if (pid && pidMatches(*pid & 0x1FFF)) {
            // Must come before the erase, which removes the descriptor whose size is needed.
            addToCatLength(cat, -cat.descriptors[i].wireSize());
            cat.descriptors.erase(i);
        } else {
            ++i;
        }
    }
}

// The EMM routing entry of `port` (the last one listed) gives the input and
// output EMM PIDs; the input CAT's descriptor of the input EMM PID goes to
// the output CAT under the output EMM PID, unless that PID is there already.
bool addRoutedEmm(uint8_t port, const OutputTable &table, const TCATSection *inputCat, TCATSection &cat)
{
    // The loop runs on after a match, so of several entries for one port the last one decides. An
    // unreadable entry ends the search but keeps what was found.
    std::optional<EmmRoute> route;
    const uint16_t count = table.emmRouteCount().value_or(0);
    for (std::size_t i = 0; i < count; ++i) {
        auto r = table.emmRoute(i);
        if (!r)
            break;
        if (r->inputPort == port)
            route = r;
    }
    // No route or no input CAT means there is nothing to carry over, which is not a failure.
    if (!route || !inputCat)
        return true;
    for (const auto &d : cat.descriptors) {
        auto pid = caPidField(d);
        if (pid && (*pid & 0x1FFF) == route->outputEmmPid)
            return true;
    }
    for (const auto &d : inputCat->descriptors) {
        auto pid = caPidField(d);
        if (pid && (*pid & 0x1FFF) == route->inputEmmPid)
            return AddCATDescriptor(d, cat, route->outputEmmPid);
    }
    // An input CAT without a descriptor for the routed PID leaves the output CAT unchanged and
    // still counts as success.
    return true;
}

} // namespace

std::optional<uint16_t> caPidField(const TDescriptorSlot &d)
{
    // In a CA descriptor the first two data bytes are the CA system id and the next two hold the
    // PID, hence the least length of 4. The result includes the three bits above the PID: 0xE1
    // 0x23 gives 0xE123, and callers mask it to 0x0123.
    if (d.tag != CADescriptorTag || d.length < 4)
        return std::nullopt;
    return static_cast<uint16_t>(d.data[2] << 8 | d.data[3]);
}

void setCaPidKeepingFlags(TDescriptorSlot &d, uint16_t pid)
{
    // The top three bits stay: 0xE1 with new PID 0x0456 becomes 0xE4 0x56. The caller must have
    // checked with caPidField that these bytes exist.
    d.data[2] = static_cast<uint8_t>((d.data[2] & 0xE0) | ((pid >> 8) & 0x1F));
    d.data[3] = static_cast<uint8_t>(pid);
}

bool AddSDTServiceToTable(QStringView tableKey, SDTArray &sdt, int &sectionIndex, int subTable,
                          const TSDTService &service, const OutputTable &programTable, int &serviceIndex)
{
    // Another table's key is not an error; the call just has nothing to do.
    if (tableKey != QStringView(keys::SDT))
        return true;
    if (!validIndex(sectionIndex, MaxSDTSections) || (subTable != 0 && subTable != 1))
        return false;
    // On the wire a service takes 5 fixed bytes plus its descriptors. A declared length that
    // differs from the loop is refused, since adding it would make the section inconsistent.
    const int added = service.statusAndLength.low12() + 5;
    if (added - 5 != LoopWireSize(service.descriptors))
        return false;

    // Sections may be created on the way, so the work is done on a copy and a late failure leaves
    // the caller's array alone.
    SDTArray work = sdt;
    for (int s = sectionIndex; s < MaxSDTSections; ++s) {
        TSDTSection *section = &sdtSubTable(work, static_cast<std::size_t>(s), static_cast<std::size_t>(subTable));
        if (section->header.sectionLength() == 0) {
            auto tsid = programTable.transportStreamId();
            if (!tsid || !InitDeviceSection(work, static_cast<uint8_t>(tableIdOf(subTable)), s, *tsid, 1))
                return false;
            // Fetched again because InitDeviceSection works on the array and may have moved its
            // records.
            section = &work[static_cast<std::size_t>(s)][static_cast<std::size_t>(subTable)];
        }
        const int length = section->header.sectionLength();
        // Full at 1021, not 1024: a section longer than 1021 bytes would not
        // fit the 1024 bytes a section may take on the wire.
        if (length + added > MaxSectionLength || section->services.size() >= MaxSDTServices) {
            // The 1021 limit sends a 30-byte service on from a section of length 1000. If the
            // section tried is empty, later ones would have no more room, so the search ends here.
            if (section->services.empty())
                return false; // the service alone does not fit a section
            continue;
        }
        serviceIndex = static_cast<int>(section->services.size());
        section->services.push_back(service);
        section->header.setLengthAndFlags(length + added, 0xF);
        // A new section changes the last section number of the others, so the actual sections are
        // renumbered together.
        if (subTable == 0)
            RenumberActualSDT(work);
        sdt = std::move(work);
        // Tells the caller which section took the service, which may lie after the one asked for.
        sectionIndex = s;
        return true;
    }
    return false;
}

void RenumberActualSDT(SDTArray &sdt)
{
    const TSDTSection *first = nullptr;
    std::vector<TSDTSection *> sent;
    for (auto &pair : sdt) {
        if (pair.empty() || pair[0].header.sectionLength() == 0)
            continue;
        // The first section in use supplies the shared ids even if it holds no service and is
        // therefore not sent itself.
        if (!first)
            first = &pair[0];
        if (IsSentSection(pair[0]))
            sent.push_back(&pair[0]);
    }
    if (!first)
        return;
    // Copies, not references: the first section is renumbered too.
    const auto ids = first->header.bytes;
    const Be16 originalNetworkId = first->originalNetworkId;
    for (std::size_t n = 0; n < sent.size(); ++n) {
        auto &h = sent[n]->header.bytes;
        // Bytes 3 and 4 are the transport stream id and byte 5 the version byte, which the
        // sections of one table share. Bytes 6 and 7 are the section number and the last one:
        // three sent sections get 0, 1, 2, each with last number 2.
        h[3] = ids[3];
        h[4] = ids[4];
        h[5] = ids[5];
        h[6] = static_cast<uint8_t>(n);
        h[7] = static_cast<uint8_t>(sent.size() - 1);
        sent[n]->originalNetworkId = originalNetworkId;
    }
}

bool DeletePMTStream(TPMTSection &pmt, int streamIndex)
{
    if (!validIndex(streamIndex, pmt.streams.size()))
        return false;
    const auto &stream = pmt.streams[static_cast<std::size_t>(streamIndex)];
    // The stream's 5 fixed bytes go along with its descriptors. The reference is used before the
    // erase, which would leave it pointing at another entry.
    addToSectionLength(pmt.header, -(stream.esInfoLength.low12() + 5), 0xB);
    pmt.streams.erase(static_cast<std::size_t>(streamIndex));
    return true;
}

// Needs the stream still in the PMT, so it has to run before DeletePMTStream. A CA PID that
// another stream also carries stays routed.
bool ReleaseStreamCAPIDs(const TPMTSection &pmt, int streamIndex, const OutputProgramWriter &program)
{
    if (!validIndex(streamIndex, pmt.streams.size()))
        return false;
    const auto &loop = pmt.streams[static_cast<std::size_t>(streamIndex)].descriptors;
    const std::size_t pidCount = program.usedPidCount();
    std::set<uint16_t> handled;
    bool released = false;
    for (std::size_t k = loop.size(); k-- > 0;) {
        auto field = caPidField(loop[k]);
        if (!field)
            continue;
        const uint16_t pid = *field & 0x1FFF;
        // Several descriptors may name the same PID; it is dealt with once.
        if (!handled.insert(pid).second)
            continue;
        bool usedElsewhere = false;
        for (std::size_t s = 0; s < pmt.streams.size() && !usedElsewhere; ++s)
            usedElsewhere = s != static_cast<std::size_t>(streamIndex) && carriesCaPid(pmt.streams[s].descriptors, pid);
        if (usedElsewhere)
            continue;
        // The result tells that some CA PID had no other stream using it, whether or not an ECM
        // entry is found below.
        released = true;
        // Searches from the last entry back and marks one match. The PID stays in the word;
        // setting the flag is what takes it out of the routing.
        for (std::size_t j = pidCount; j-- > 0;) {
            auto entry = program.pid(j);
            auto type = entry.streamType();
            auto word = entry.outputPidWord();
            if (type && word && isEcmEntryType(*type) && (*word & 0x1FFF) == pid) {
                // The word was just read at the same place.
                (void)entry.setOutputPidWord(static_cast<uint16_t>(*word | NotRoutedFlag));
                break;
            }
        }
    }
    return released;
}

bool DeleteTableDescriptor(PSILocationCode code, TNITSection &s, int entryIndex, int descriptorIndex)
{
    if (code == LocNITNetwork) {
        if (!validIndex(descriptorIndex, s.networkDescriptors.size()))
            return false;
        // Taken before the erase, because both length fields must shrink by the size of the
        // descriptor that goes.
        const int d = s.networkDescriptors[static_cast<std::size_t>(descriptorIndex)].wireSize();
        addToSectionLength(s.header, -d, upperNibble(s.header));
        addToLength(s.networkDescriptorsLength, -d);
        return s.networkDescriptors.erase(static_cast<std::size_t>(descriptorIndex));
    }
    if (code == LocNITTransportStream) {
        if (!validIndex(entryIndex, s.transportStreams.size()))
            return false;
        auto &ts = s.transportStreams[static_cast<std::size_t>(entryIndex)];
        if (!validIndex(descriptorIndex, ts.descriptors.size()))
            return false;
        const int d = ts.descriptors[static_cast<std::size_t>(descriptorIndex)].wireSize();
        // The descriptor lies inside three nested lengths: deleting 6 bytes takes 6 from the
        // section, from the transport stream loop and from this stream's own descriptor length.
        addToSectionLength(s.header, -d, upperNibble(s.header));
        addToLength(s.transportStreamLoopLength, -d);
        addToLength(ts.transportDescriptorsLength, -d);
        return ts.descriptors.erase(static_cast<std::size_t>(descriptorIndex));
    }
    // A location that is not part of this table is a failure here, whereas the insert functions
    // accept it and do nothing.
    return false;
}

bool DeleteTableDescriptor(PSILocationCode code, TCATSection &s, int, int descriptorIndex)
{
    if (code != LocCAT || !validIndex(descriptorIndex, s.descriptors.size()))
        return false;
    // A CAT has no inner loop length, so the section length is the one field to correct.
    addToCatLength(s, -s.descriptors[static_cast<std::size_t>(descriptorIndex)].wireSize());
    return s.descriptors.erase(static_cast<std::size_t>(descriptorIndex));
}

bool DeleteTableDescriptor(PSILocationCode code, TSDTSection &s, int entryIndex, int descriptorIndex)
{
    if (code != LocSDTService || !validIndex(entryIndex, s.services.size()))
        return false;
    auto &service = s.services[static_cast<std::size_t>(entryIndex)];
    if (!validIndex(descriptorIndex, service.descriptors.size()))
        return false;
    const int d = service.descriptors[static_cast<std::size_t>(descriptorIndex)].wireSize();
    addToSectionLength(s.header, -d, upperNibble(s.header));
    // The services have no common loop length, so just the section and this service shrink.
    addToLength(service.statusAndLength, -d);
    return service.descriptors.erase(static_cast<std::size_t>(descriptorIndex));
}

bool DeleteTableDescriptor(PSILocationCode code, TPMTSection &s, int entryIndex, int descriptorIndex)
{
    if (code == LocPMTProgram) {
        if (!validIndex(descriptorIndex, s.programDescriptors.size()))
            return false;
        const int d = s.programDescriptors[static_cast<std::size_t>(descriptorIndex)].wireSize();
        // PMT edits write a fixed upper nibble of 0xB, unlike NIT and SDT edits, which keep the
        // nibble they find.
        addToSectionLength(s.header, -d, 0xB);
        addToProgramInfoLength(s, -d);
        return s.programDescriptors.erase(static_cast<std::size_t>(descriptorIndex));
    }
    if (code == LocPMTStream) {
        if (!validIndex(entryIndex, s.streams.size()))
            return false;
        auto &stream = s.streams[static_cast<std::size_t>(entryIndex)];
        if (!validIndex(descriptorIndex, stream.descriptors.size()))
            return false;
        const int d = stream.descriptors[static_cast<std::size_t>(descriptorIndex)].wireSize();
        addToSectionLength(s.header, -d, 0xB);
        addToLength(stream.esInfoLength, -d);
        return stream.descriptors.erase(static_cast<std::size_t>(descriptorIndex));
    }
    return false;
}

bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TCATSection &s, int slotIndex)
{
    // A location outside the CAT counts as done, with nothing inserted.
    if (code != LocCAT)
        return true;
    const int size = d.wireSize();
    if (s.descriptors.full() || s.header.sectionLength() + size > MaxSectionLength)
        return false;
    // The lengths change after the insert has succeeded, so a bad slot index leaves the record as
    // it was.
    if (!insertAt(s.descriptors, slotIndex, d))
        return false;
    addToCatLength(s, size);
    return true;
}

bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TPMTSection &s, int slotIndex,
                           int streamIndex)
{
    const int size = d.wireSize();
    if (code == LocPMTProgram) {
        // The new length must stay below MaxPMTSectionLength, not merely reach it. The insert
        // stands last in the condition, so it is not tried when there is no room.
        if (s.header.sectionLength() + size >= MaxPMTSectionLength || !insertAt(s.programDescriptors, slotIndex, d))
            return false;
        addToSectionLength(s.header, size, 0xB);
        addToProgramInfoLength(s, size);
        return true;
    }
    if (code == LocPMTStream) {
        if (!validIndex(streamIndex, s.streams.size()))
            return false;
        auto &stream = s.streams[static_cast<std::size_t>(streamIndex)];
        if (s.header.sectionLength() + size >= MaxPMTSectionLength || !insertAt(stream.descriptors, slotIndex, d))
            return false;
        addToSectionLength(s.header, size, 0xB);
        addToLength(stream.esInfoLength, size);
        return true;
    }
    return true;
}

bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TNITSection &s, int slotIndex,
                           int transportStreamIndex)
{
    const int size = d.wireSize();
    // Worked out once for both locations: a descriptor needs the same room in the section wherever
    // it goes.
    const bool roomInSection = s.header.sectionLength() + size <= MaxSectionLength;
    if (code == LocNITNetwork) {
        if (!roomInSection || static_cast<int>(s.networkDescriptors.size()) >= MaxNetworkDescriptorsOnInsert
            || !insertAt(s.networkDescriptors, slotIndex, d))
            return false;
        addToSectionLength(s.header, size, upperNibble(s.header));
        addToLength(s.networkDescriptorsLength, size);
        return true;
    }
    if (code == LocNITTransportStream) {
        if (!validIndex(transportStreamIndex, s.transportStreams.size()))
            return false;
        auto &ts = s.transportStreams[static_cast<std::size_t>(transportStreamIndex)];
        if (!roomInSection || static_cast<int>(ts.descriptors.size()) >= MaxTransportDescriptorsOnInsert
            || !insertAt(ts.descriptors, slotIndex, d))
            return false;
        addToSectionLength(s.header, size, upperNibble(s.header));
        // Reverse of the delete: the section, the transport stream loop and the stream's own
        // length grow by the same size.
        addToLength(s.transportStreamLoopLength, size);
        addToLength(ts.transportDescriptorsLength, size);
        return true;
    }
    return true;
}

bool InsertTableDescriptor(PSILocationCode code, const TDescriptorSlot &d, TSDTSection &s, int slotIndex,
                           int serviceIndex)
{
    if (code != LocSDTService)
        return true;
    if (!validIndex(serviceIndex, s.services.size()))
        return false;
    const int size = d.wireSize();
    auto &service = s.services[static_cast<std::size_t>(serviceIndex)];
    // Section room, the service's descriptor limit and the slot index are tested in this order,
    // and the insert itself is the last test.
    if (s.header.sectionLength() + size > MaxSectionLength
        || static_cast<int>(service.descriptors.size()) >= MaxServiceDescriptorsOnInsert
        || !insertAt(service.descriptors, slotIndex, d))
        return false;
    addToSectionLength(s.header, size, upperNibble(s.header));
    addToLength(service.statusAndLength, size);
    return true;
}

// Gives a CA descriptor the PID its stream has now. Entry i of the old list belongs to entry i of
// the program, so an old PID 0x0100 at index 2 is replaced by the output PID at index 2.
bool RemapCADescriptorPID(uint16_t streamType, TDescriptorSlot &d, const OutputProgram &program,
                          const OldPIDArray *oldPids)
{
    // Without an old list there is nothing to map, and the descriptor stays valid as it is.
    if (!oldPids)
        return true;
    auto field = caPidField(d);
    if (!field)
        return false;
    const uint16_t pid = *field & 0x1FFF;
    const std::size_t pidCount = program.usedPidCount();
    for (std::size_t i = 0; i < oldPids->size(); ++i) {
        const TOldPIDEntry &old = (*oldPids)[i];
        if (old.streamType != streamType || (old.previousPid & 0x1FFF) != pid)
            continue;
        // The first entry with matching type and PID decides. If it no longer exists in the
        // program or is not routed, the descriptor has no PID to point to, and the search does not
        // go on.
        auto word = i < pidCount ? program.pid(i).outputPidWord() : std::nullopt;
        if (!word || (*word & NotRoutedFlag))
            return false;
        setCaPidKeepingFlags(d, *word & 0x1FFF);
        return true;
    }
    return false;
}

int FindPSIEntry(QStringView tableKey, const PMTArray &pmts, uint16_t programNumber)
{
    if (tableKey != QStringView(keys::PMT))
        return -1;
    for (std::size_t i = 0; i < pmts.size(); ++i) {
        const auto &h = pmts[i].header;
        // Unused records have length 0 and are skipped, as their zero id would otherwise match
        // program number 0.
        if (h.sectionLength() != 0 && h.idField() == programNumber)
            return static_cast<int>(i);
    }
    // Shown when the PMT is missing; a key of another table returns -1 without a message.
    showMessage({MessageStyle::Information, tableKey.toString(), QString::fromLatin1(texts::CannotFindCorrespondingPSI)});
    return -1;
}

bool EditOutputCAT(QStringView operation, const CATEditNode &node, const OutputTable &programTable,
                   std::span<const uint16_t> pidsToRemove, const TCATSection *inputCat, CATArray &outputCats)
{
    CATArray work = outputCats;
    // The output CAT is record 0, which must exist before it can be edited.
    if (work.empty())
        work.resize(1);
    TCATSection &cat = work[0];
    const BasicOutputPID<const uint8_t> entry(node.data);

    auto removeListed = [&] {
        removeCatDescriptorsIf(cat, [&](uint16_t pid) {
            return std::any_of(pidsToRemove.begin(), pidsToRemove.end(),
                               [pid](uint16_t p) { return (p & 0x1FFF) == pid; });
        });
    };
    auto addFromNode = [&] {
        // A node without a readable input port adds nothing and is not a failure.
        auto port = entry.inputPort();
        return !port || addRoutedEmm(*port, programTable, inputCat, cat);
    };

    bool ok = true;
    if (operation == QStringView(keys::Add2)) {
        ok = addFromNode();
    } else if (operation == QStringView(keys::Add)) {
        // Here a missing input CAT is a failure, whereas Add2 and Modify treat it as nothing to
        // add.
        if (!inputCat)
            return false;
        // The port comes from the low byte of the state index, not from the node's data as in
        // Add2.
        ok = addRoutedEmm(static_cast<uint8_t>(node.stateIndex & 0xFF), programTable, inputCat, cat);
    } else if (operation == QStringView(keys::Remove)) {
        removeListed();
    } else if (operation == QStringView(keys::Delete)) {
        if (auto out = entry.outputPid())
            removeCatDescriptorsIf(cat, [out](uint16_t pid) { return pid == *out; });
    } else if (operation == QStringView(keys::Modify)) {
        // Removal has to come first: addRoutedEmm adds nothing when the output PID is still in the
        // CAT, so the old descriptor would stay.
        removeListed();
        ok = addFromNode();
    }
    if (!ok)
        return false;
    outputCats = std::move(work);
    return true;
}

namespace {

std::vector<EmmRoute> carriedEmmRoutes(const OutputTable &table)
{
    std::vector<EmmRoute> routes;
    const uint16_t count = table.emmRouteCount().value_or(0);
    for (std::size_t i = 0; i < count; ++i) {
        const auto route = table.emmRoute(i);
        if (!route)
            break;
        // 0x1FFF is the null packet PID, so such a route carries no EMM and needs no descriptor.
        if (route->outputEmmPid != 0x1FFF)
            routes.push_back(*route);
    }
    return routes;
}

// AddCATDescriptor writes the PID with the three bits above it cleared, so clear bits mark a
// descriptor that may be removed again; one with other bits set is left alone.
bool isPlacedCaDescriptor(const TDescriptorSlot &d) { return caPidField(d) && (d.data[2] & 0xE0) == 0; }

} // namespace

// Works in two passes: the first drops placed descriptors whose PID is not routed or is a repeat,
// the second adds one for each routed PID still missing. The set of held PIDs links the two.
bool BringOutputCATInStep(const OutputTable &programTable, const InputCatLookup &inputCatOf, CATArray &cats)
{
    const std::vector<EmmRoute> routes = carriedEmmRoutes(programTable);
    CATArray work = cats;
    if (work.empty())
        work.resize(1);
    TCATSection &cat = work[0];
    std::set<uint16_t> held;
    for (std::size_t i = 0; i < cat.descriptors.size();) {
        const TDescriptorSlot &d = cat.descriptors[i];
        const auto field = caPidField(d);
        const uint16_t pid = field ? (*field & 0x1FFF) : 0;
        const bool carried = field && std::any_of(routes.begin(), routes.end(),
                                                  [pid](const EmmRoute &r) { return r.outputEmmPid == pid; });
        // insert gives false for a PID seen before, so a second placed descriptor of the same PID
        // falls through to the removal. Descriptors in another form are kept even if they repeat a
        // PID.
        if ((carried && held.insert(pid).second) || !isPlacedCaDescriptor(d)) {
            // A kept descriptor also blocks its PID for the second pass, which would otherwise add
            // it again.
            if (field)
                held.insert(pid);
            ++i;
            continue;
        }
        addToCatLength(cat, -d.wireSize());
        cat.descriptors.erase(i);
    }
    for (const EmmRoute &route : routes) {
        if (held.count(route.outputEmmPid))
            continue;
        // With no lookup or no input CAT for the port, the route is passed over and the others are
        // still handled.
        const TCATSection *input = inputCatOf ? inputCatOf(route.inputPort) : nullptr;
        if (!input)
            continue;
        for (const auto &d : input->descriptors) {
            const auto pid = caPidField(d);
            if (!pid || (*pid & 0x1FFF) != route.inputEmmPid)
                continue;
            // One descriptor that does not fit gives up the whole update, and the caller's array
            // stays as it was.
            if (!AddCATDescriptor(d, cat, route.outputEmmPid))
                return false;
            // Two routes to the same output PID thus add one descriptor, from the first route that
            // has one.
            held.insert(route.outputEmmPid);
            break;
        }
    }
    // Keeps an empty array empty when there was nothing to add, instead of handing back one blank
    // record.
    if (cats.empty() && cat == TCATSection{})
        return true;
    cats = std::move(work);
    return true;
}

bool OutputCATInStep(const OutputTable &programTable, const CATArray &cats)
{
    // No CAT is right exactly when no route carries an EMM.
    if (cats.empty())
        return carriedEmmRoutes(programTable).empty();
    CATArray work = cats;
    // Without input CATs nothing is added: a change is a removal, a PID
    // still missing afterwards an entry without its descriptor.
    if (!BringOutputCATInStep(programTable, {}, work) || work != cats)
        return false;
    for (const EmmRoute &route : carriedEmmRoutes(programTable)) {
        const auto &loop = cats.front().descriptors;
        const bool found = std::any_of(loop.begin(), loop.end(), [&](const TDescriptorSlot &d) {
            const auto pid = caPidField(d);
            return pid && (*pid & 0x1FFF) == route.outputEmmPid;
        });
        if (!found)
            return false;
    }
    return true;
}

bool EditMuxCAT(QStringView operation, const CATEditNode &node, const OutputTable &programTable,
                std::span<const uint16_t> pidsToRemove, const TCATSection *inputCat, CATArray &outputCats)
{
    return EditOutputCAT(operation, node, programTable, pidsToRemove, inputCat, outputCats);
}

void InitCATSectionRecord(TCATSection &cat, int sectionNumber)
{
    CATArray fresh;
    (void)InitDeviceSection(fresh, 0x01, 0); // section 0 is always made
    // The first six bytes, up to the version byte, come from a newly made section, so the defaults
    // are kept in one place. Byte 7, the last section number, keeps its value.
    std::copy_n(fresh[0].header.bytes.begin(), 6, cat.header.bytes.begin());
    cat.header.bytes[6] = static_cast<uint8_t>(sectionNumber);
    cat.descriptors.clear();
}

bool AddCATDescriptor(const TDescriptorSlot &d, TCATSection &cat, uint16_t outputPid)
{
    // Testing for room here means the push_back further down cannot fail, and the CA check ensures
    // that data[2] and data[3] hold a PID.
    if (cat.descriptors.full() || !caPidField(d))
        return false;
    TCATSection work = cat;
    // A blank record needs its header first, or the length would count the descriptor without the
    // fixed part of the section.
    if (work.header.sectionLength() == 0)
        InitCATSectionRecord(work);
    // The same 1021-byte bound as every other add: past it the CAT could not
    // be sent.
    if (work.header.sectionLength() + d.wireSize() > MaxSectionLength)
        return false;
    TDescriptorSlot copy = d;
    const uint16_t pid = outputPid & 0x1FFF;
    // Unlike setCaPidKeepingFlags, this clears the three bits above the PID: 0x0123 is stored as
    // 0x01 0x23. isPlacedCaDescriptor recognises added descriptors by this.
    copy.data[2] = static_cast<uint8_t>(pid >> 8);
    copy.data[3] = static_cast<uint8_t>(pid);
    work.descriptors.push_back(copy);
    addToCatLength(work, copy.wireSize());
    work.header.bytes[0] = 0x01;
    cat = std::move(work);
    return true;
}

} // namespace psi
