/*
 * Derives the output PMTs and the output SDT from the output program slots. A PMT update starts
 * from the input PMT, an empty one or the existing output PMT, then remaps CA descriptors, follows
 * or drops streams, adds missing ones and recomputes the length. SDT updates add, modify or delete
 * the service of one program, and BringOutputSDTInStep reconciles the whole table with the slots
 * in use. PMT updates, SDT modification and the reconciliation work on copies and store them at
 * the end, so a refusal there leaves the caller's data as it was.
 */
#include "psi/outputderivation.h"

#include <algorithm>
#include <set>
#include <vector>

namespace psi {

namespace {

constexpr uint8_t ServiceDescriptorTag = 0x48;

// Output PID of the first ECM entry (type 256) routing `pid`.
std::optional<uint16_t> routedEcmPid(const OutputProgram &program, uint16_t pid)
{
    for (std::size_t j = 0; j < program.usedPidCount(); ++j) {
        auto entry = program.pid(j);
        if (entry.streamType() == EcmEntryTypeWide && entry.inputPid() == pid)
            return entry.outputPid();
    }
    return std::nullopt;
}

// Descriptors without a CA PID field are skipped, and a PID that no ECM entry routes stays as it
// is. The mask is needed because the field also carries three flag bits above the 13-bit PID.
template <typename Loop>
void remapCaPids(Loop &loop, const OutputProgram &program)
{
    for (auto &d : loop) {
        auto field = caPidField(d);
        if (!field)
            continue;
        if (auto out = routedEcmPid(program, *field & 0x1FFF))
            setCaPidKeepingFlags(d, *out);
    }
}

const TPMTSection *findInputPmt(const PMTArray *inputs, uint16_t programNumber)
{
    if (!inputs)
        return nullptr;
    // A section length of 0 marks an unused element, whose id field must not be taken for a real
    // program number. The returned pointer refers into the caller's array.
    for (const auto &pmt : *inputs)
        if (pmt.header.sectionLength() != 0 && pmt.header.idField() == programNumber)
            return &pmt;
    return nullptr;
}

TPMTSection emptyPmt()
{
    TPMTSection s;
    // Section length 13 with no program descriptors and no streams. Program number and PCR PID are
    // zero here because updateOutputPmt writes both afterwards.
    s.header.bytes = {0x02, 0xB0, 0x0D, 0x00, 0x00, 0xC1, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00};
    return s;
}

void setStreamFromEntry(TPMTStream &stream, uint16_t type, uint16_t outputPidWord)
{
    stream.streamType = static_cast<uint8_t>(type);
    // The mask drops the flag bits an output PID word can carry, and 0xE000 sets the three
    // reserved bits of the PMT field.
    stream.elementaryPid.set(static_cast<uint16_t>(0xE000 | (outputPidWord & 0x1FFF)));
}

// Step 6: follow each stream to its PID entry through the OldPIDArray; a
// stream whose entry is gone or no longer routed leaves the PMT.
void followStreams(TPMTSection &pmt, const OutputProgramWriter &slot, const OutputProgram &view,
                   const OldPIDArray &oldPids)
{
    // Entry j of the slot and element j of the old array describe the same PID entry, so only
    // positions present in both can be compared.
    const std::size_t positions = std::min(view.usedPidCount(), oldPids.size());
    // Walked from the end because deleting stream s shifts only the streams after it, which are
    // already done.
    for (std::size_t s = pmt.streams.size(); s-- > 0;) {
        TPMTStream &stream = pmt.streams[s];
        bool followed = false;
        // The last matching entry wins, and a match that is not routed does not stop the search.
        // Ending at the first success matters: the stream then carries its new PID, which could
        // match the old PID of another entry.
        for (std::size_t j = positions; j-- > 0 && !followed;) {
            const TOldPIDEntry &old = oldPids[j];
            if (old.streamType != stream.streamType || (old.previousPid & 0x1FFF) != stream.elementaryPid.low13())
                continue;
            auto entry = view.pid(j);
            auto type = entry.streamType();
            auto word = entry.outputPidWord();
            if (!type || !word || (*word & NotRoutedFlag))
                continue;
            setStreamFromEntry(stream, *type, *word);
            followed = true;
        }
        if (!followed) {
            // Must come before the deletion, while s still selects the stream whose CA PIDs are
            // released. The caller lets slot and view share one buffer, so whatever is written
            // through slot is seen by the later steps.
            ReleaseStreamCAPIDs(pmt, static_cast<int>(s), slot);
            (void)DeletePMTStream(pmt, static_cast<int>(s)); // s indexes the loop being walked
        }
    }
}

void remapOrDropCaDescriptors(TPMTSection &pmt, const OutputProgram &view, const OldPIDArray *oldPids)
{
    // A CA descriptor whose PID cannot be remapped is removed rather than left pointing at an old
    // PID. Going backwards keeps the remaining indices valid.
    for (std::size_t k = pmt.programDescriptors.size(); k-- > 0;) {
        auto &d = pmt.programDescriptors[k];
        if (d.tag == CADescriptorTag && !RemapCADescriptorPID(EcmEntryTypeWide, d, view, oldPids))
            (void)DeleteTableDescriptor(LocPMTProgram, pmt, 0, static_cast<int>(k)); // k indexes the loop being walked
    }
}

// Same rule as for the program loop, applied per stream. updateOutputPmt calls it after
// followStreams, so streams dropped there are not looked at again.
void remapOrDropStreamCaDescriptors(TPMTSection &pmt, const OutputProgram &view, const OldPIDArray *oldPids)
{
    for (std::size_t s = pmt.streams.size(); s-- > 0;) {
        for (std::size_t k = pmt.streams[s].descriptors.size(); k-- > 0;) {
            auto &d = pmt.streams[s].descriptors[k];
            if (d.tag == CADescriptorTag && !RemapCADescriptorPID(EcmEntryTypeWide, d, view, oldPids))
                (void)DeleteTableDescriptor(LocPMTStream, pmt, static_cast<int>(s),
                                            static_cast<int>(k)); // s and k index the loops being walked
        }
    }
}

TPMTStream newStreamFor(std::size_t j, const OldPIDArray *oldPids, uint16_t type, uint16_t word)
{
    TPMTStream stream;
    // When the old array recorded an input stream for this entry, its descriptors are carried
    // over, except the CA descriptors.
    if (oldPids && j < oldPids->size() && (*oldPids)[j].inputStream) {
        stream = *(*oldPids)[j].inputStream;
        TPMTStream kept = stream;
        kept.descriptors.clear();
        for (const auto &d : stream.descriptors)
            if (d.tag != CADescriptorTag)
                kept.descriptors.push_back(d);
        // derivedSectionLength adds up this field and not the descriptors themselves, so it has to
        // shrink along with the dropped CA descriptors.
        kept.esInfoLength.setLow12(static_cast<uint16_t>(LoopWireSize(kept.descriptors)));
        stream = kept;
    } else {
        InitTableLoopEntry(stream, type, word & 0x1FFF);
    }
    setStreamFromEntry(stream, type, word);
    return stream;
}

// Step 8: a stream for every routed PID entry that is not an ECM or EMM
// entry and has none yet, last entry first.
bool appendMissingStreams(TPMTSection &pmt, const OutputProgram &view, const OldPIDArray *oldPids)
{
    for (std::size_t j = view.usedPidCount(); j-- > 0;) {
        auto entry = view.pid(j);
        auto type = entry.streamType();
        auto word = entry.outputPidWord();
        // ECM entries have to be left out here because their type 256 does not fit the one-byte
        // stream type and would be stored as 0.
        if (!type || !word || (*word & NotRoutedFlag) || *type == EcmEntryTypeWide || *type == EmmEntryTypeWide)
            continue;
        // Streams appended earlier in this loop count too, so two entries with the same type and
        // output PID give one stream.
        const bool present = std::any_of(pmt.streams.begin(), pmt.streams.end(), [&](const TPMTStream &s) {
            return s.streamType == static_cast<uint8_t>(*type) && s.elementaryPid.low13() == (*word & 0x1FFF);
        });
        // A push_back that reports failure refuses the whole update instead of leaving a routed
        // PID out of the PMT.
        if (!present && !pmt.streams.push_back(newStreamFor(j, oldPids, *type, *word)))
            return false;
    }
    return true;
}

int derivedSectionLength(const TPMTSection &pmt)
{
    // The 13 covers 5 header bytes, PCR PID, program info length and CRC; each stream adds 5 bytes
    // of its own. With 6 bytes of program info and two streams holding 0 and 10 descriptor bytes
    // the result is 19 + 5 + 15 = 39.
    int len = pmt.programInfoLength() + 13;
    for (const auto &s : pmt.streams)
        len += s.esInfoLength.low12() + 5;
    return len;
}

// Delete needs only the index, Add appends, and any other operation rewrites the PMT at pmtIndex.
// outputPmts and pmtInfo are parallel arrays: element b of both belongs to the same program.
bool updateOutputPmt(QStringView operation, const OutputProgramWriter &program, const PMTArray *inputPmts,
                     const OldPIDArray *oldPids, int pmtIndex, PMTInfoArray &pmtInfo, PMTArray &outputPmts)
{
    if (operation == QStringView(keys::Delete)) {
        // Both indices are checked before either erase, so a refusal cannot leave the two arrays
        // out of step.
        if (!validIndex(pmtIndex, outputPmts.size()) || !validIndex(pmtIndex, pmtInfo.size()))
            return false;
        outputPmts.erase(outputPmts.begin() + pmtIndex);
        pmtInfo.erase(pmtInfo.begin() + pmtIndex);
        return true;
    }

    // The slot is worked on as a copy so that a refusal leaves it unmarked.
    std::vector<uint8_t> slotBytes(program.bytes().begin(), program.bytes().end());
    // The writer and the view below wrap the same copied bytes, so a change made through slot
    // shows up in view at once.
    const OutputProgramWriter slot(LeView<uint8_t>(MutableBytes(slotBytes)), program.layout());
    const OutputProgram view(LeView<const uint8_t>(ConstBytes(slotBytes)), program.layout());
    auto pmtPid = view.pmtPid();
    auto programNumber = view.outputProgramNumber();
    auto pcrPid = view.outputPcrPid();
    auto inputProgramNumber = view.inputProgramNumber();
    // A field that cannot be read ends the update here, which makes the dereferences further down
    // valid.
    if (!pmtPid || !programNumber || !pcrPid || !inputProgramNumber || !view.pidCount())
        return false;

    const bool adding = operation == QStringView(keys::Add);
    std::size_t b = outputPmts.size();
    TPMTSection pmt;
    if (adding) {
        // The input PMT is searched by the input program number, since the output number may
        // differ and is only written into the header below.
        if (const TPMTSection *input = findInputPmt(inputPmts, *inputProgramNumber))
            CopyPMTWithPIDMap(*input, pmt, view);
        else
            pmt = emptyPmt();
    } else {
        if (!validIndex(pmtIndex, outputPmts.size()))
            return false;
        b = static_cast<std::size_t>(pmtIndex);
        pmt = outputPmts[b];
    }

    putBe16(&pmt.header.bytes[3], *programNumber);
    putBe16(&pmt.header.bytes[8], *pcrPid);
    remapOrDropCaDescriptors(pmt, view, oldPids);
    if (oldPids)
        followStreams(pmt, slot, view, *oldPids);
    remapOrDropStreamCaDescriptors(pmt, view, oldPids);
    if (!appendMissingStreams(pmt, view, oldPids))
        return false;
    // Computed only after the last step that adds or removes descriptors and streams.
    const int length = derivedSectionLength(pmt);
    // A derived PMT past 1021 bytes could not be sent as one section: the
    // update is refused instead of building it.
    if (length > MaxSectionLength)
        return false;
    pmt.header.setLengthAndFlags(length, 0xB);

    // Nothing of the caller's has changed up to this point; from here on the update can no longer
    // be refused.
    if (adding)
        outputPmts.push_back(std::move(pmt));
    else
        outputPmts[b] = std::move(pmt);
    // pmtInfo may be shorter than the PMT array; the gap is filled with value-initialized elements
    // so that index b exists.
    if (pmtInfo.size() <= b)
        pmtInfo.resize(b + 1);
    pmtInfo[b] = *pmtPid;
    std::copy(slotBytes.begin(), slotBytes.end(), program.bytes().begin());
    return true;
}

TDescriptorSlot serviceDescriptorFor(uint8_t serviceType, const QByteArray &provider, const QByteArray &name)
{
    // The body is the type, a length-prefixed provider and a length-prefixed name, so it takes 3
    // bytes plus both texts. A 4-byte provider and a 6-byte name give length 13.
    TDescriptorSlot d;
    d.tag = ServiceDescriptorTag;
    std::size_t at = 0;
    d.data[at++] = serviceType;
    d.data[at++] = static_cast<uint8_t>(provider.size());
    for (char c : provider)
        d.data[at++] = static_cast<uint8_t>(c);
    d.data[at++] = static_cast<uint8_t>(name.size());
    for (char c : name)
        d.data[at++] = static_cast<uint8_t>(c);
    d.length = static_cast<uint8_t>(at);
    return d;
}

std::optional<TDescriptorSlot> serviceDescriptorFor(const OutputProgram &program)
{
    // Names are at most 40 bytes each, so the body stays within 83 bytes.
    auto type = program.serviceType();
    auto provider = program.providerName();
    auto name = program.serviceName();
    if (!type || !provider || !name)
        return std::nullopt;
    return serviceDescriptorFor(*type, *provider, *name);
}

// Visits only the first section of each element, and passes over those whose length is 0 because
// they are unused.
template <typename Fn>
void forEachActualSection(SDTArray &sdt, Fn fn)
{
    for (auto &pair : sdt)
        if (!pair.empty() && pair[0].header.sectionLength() != 0)
            fn(pair[0]);
}

// Finds services by their old id and gives them the program's current number. A service without a
// service descriptor gets only the new id, and a table without the service still counts as
// success.
bool modifyServices(const OutputProgram &program, uint16_t serviceId, SDTArray &sdt)
{
    auto descriptor = serviceDescriptorFor(program);
    auto programNumber = program.outputProgramNumber();
    if (!descriptor || !programNumber)
        return false;
    SDTArray work = sdt;
    bool fits = true;
    forEachActualSection(work, [&](TSDTSection &section) {
        int length = section.header.sectionLength();
        bool holdsService = false;
        for (auto &service : section.services) {
            if (service.serviceId.value() != serviceId)
                continue;
            holdsService = true;
            service.serviceId.set(*programNumber);
            for (auto &d : service.descriptors) {
                if (d.tag != ServiceDescriptorTag)
                    continue;
                // Taken before the slot is overwritten, because the old length is lost afterwards.
                // Going from 20 to 26 bytes adds 6 to both the service's loop length and the
                // section length.
                const int delta = descriptor->length - d.length;
                d = *descriptor;
                service.statusAndLength.setLow12(static_cast<uint16_t>(std::max(0, service.statusAndLength.low12() + delta)));
                length += delta;
            }
        }
        // Longer names must not take a section past 1021 bytes.
        fits = fits && length <= MaxSectionLength;
        if (holdsService) // a section without the service keeps its bytes, flag bits included
            section.header.setLengthAndFlags(std::max(0, length), 0xF);
    });
    // One section that is too long rejects the whole change, and since only the copy was edited,
    // the caller's table stays as it was.
    if (!fits)
        return false;
    sdt = std::move(work);
    return true;
}

void deleteServices(uint16_t serviceId, SDTArray &sdt)
{
    forEachActualSection(sdt, [&](TSDTSection &section) {
        for (std::size_t i = 0; i < section.services.size(); ++i) {
            const auto &service = section.services[i];
            if (service.serviceId.value() != serviceId)
                continue;
            // Five bytes of service header (id, EIT flags, status and length) plus its
            // descriptors. This is read before the erase because service refers to the element
            // being removed.
            const int removed = service.statusAndLength.low12() + 5;
            section.header.setLengthAndFlags(std::max(0, section.header.sectionLength() - removed), 0xF);
            section.services.erase(i);
            // Leaves only the lambda: at most one service goes per section, and the remaining
            // sections are still searched.
            return;
        }
    });
    RenumberActualSDT(sdt);
}

// Modify and Delete look for serviceId, while Add ignores it and takes the id from the program's
// output number. An operation that is none of the three changes nothing and returns true.
bool updateOutputSdt(QStringView operation, const OutputProgram &program, uint16_t serviceId, SDTArray &sdt,
                     const OutputTable &programTable)
{
    if (operation == QStringView(keys::Add)) {
        auto descriptor = serviceDescriptorFor(program);
        auto programNumber = program.outputProgramNumber();
        if (!descriptor || !programNumber)
            return false;
        TSDTService service;
        InitTableLoopEntry(service, *programNumber, static_cast<uint16_t>(descriptor->wireSize()));
        service.descriptors[0] = *descriptor;
        int section = 0;
        int serviceIndex = 0;
        return AddSDTServiceToTable(keys::SDT, sdt, section, 0, service, programTable, serviceIndex);
    }
    if (operation == QStringView(keys::Modify))
        return modifyServices(program, serviceId, sdt);
    if (operation == QStringView(keys::Delete))
        deleteServices(serviceId, sdt);
    return true;
}

} // namespace

// PIDs without a matching entry keep their input value. The result is built in a local copy and
// moved out last, so in and out may be the same section.
void CopyPMTWithPIDMap(const TPMTSection &in, TPMTSection &out, const OutputProgram &program)
{
    TPMTSection copy = in;
    // Each PID is looked up once, from the input value, so that a PID routed
    // onto another entry's input PID is not carried on a second time.
    remapCaPids(copy.programDescriptors, program);
    for (auto &stream : copy.streams) {
        remapCaPids(stream.descriptors, program);
        for (std::size_t j = 0; j < program.usedPidCount(); ++j) {
            auto entry = program.pid(j);
            auto out13 = entry.outputPid();
            // Type and PID must both match, and the first such entry wins. The reserved bits of
            // the input are kept: 0xE100 routed to 0x0200 becomes 0xE200.
            if (entry.streamType() == stream.streamType && entry.inputPid() == stream.elementaryPid.low13() && out13) {
                stream.elementaryPid.set(static_cast<uint16_t>((stream.elementaryPid.value() & 0xE000) | *out13));
                break;
            }
        }
    }
    out = std::move(copy);
}

// The service descriptor tag is what marks a service as derived. BringOutputSDTInStep removes only
// such services and keeps the rest even when no program has their id.
bool IsDerivedService(const TSDTService &service)
{
    return std::any_of(service.descriptors.begin(), service.descriptors.end(),
                       [](const TDescriptorSlot &d) { return d.tag == ServiceDescriptorTag; });
}

bool BringOutputSDTInStep(const OutputTable &programTable, SDTArray &sdt)
{
    std::vector<std::size_t> programSlots;
    std::set<uint16_t> numbers;
    for (std::size_t s = 0; s < OutputSlotCount; ++s) {
        const auto number = programTable.program(s).outputProgramNumber();
        // The insert stands last so that an unused slot cannot claim a number. If two used slots
        // share a number, only the first one is represented.
        if (programTable.used(s).value_or(false) && number && numbers.insert(*number).second)
            programSlots.push_back(s);
    }
    SDTArray work = sdt;
    std::set<uint16_t> held;
    forEachActualSection(work, [&](TSDTSection &section) {
        // The index advances only when a service is kept, since an erase moves the next one into
        // place i.
        for (std::size_t i = 0; i < section.services.size();) {
            const TSDTService &service = section.services[i];
            const uint16_t id = service.serviceId.value();
            // The first service with a program's id holds that program; a later derived one with
            // the same id is removed as a duplicate. With programs 1 and 2 and derived services 1,
            // 1 and 7, the first 1 stays, the others go, and 2 is added below.
            const bool ownsProgram = numbers.count(id) && held.insert(id).second;
            if (ownsProgram || !IsDerivedService(service)) {
                ++i;
                continue;
            }
            const int removed = service.statusAndLength.low12() + 5;
            section.header.setLengthAndFlags(std::max(0, section.header.sectionLength() - removed), 0xF);
            section.services.erase(i);
        }
    });
    for (const std::size_t s : programSlots) {
        const OutputProgram program = programTable.program(s);
        // The dereference is valid because only slots with a readable number were collected. The 0
        // is a filler, as Add does not use the service id.
        if (!held.count(*program.outputProgramNumber())
            && !updateOutputSdt(keys::Add, program, 0, work, programTable))
            return false;
    }
    RenumberActualSDT(work);
    sdt = std::move(work);
    return true;
}

// Runs the reconciliation on a copy and compares, so the check cannot drift from the repair. A
// reconciliation that fails also counts as out of step.
bool OutputSDTInStep(const OutputTable &programTable, const SDTArray &sdt)
{
    SDTArray work = sdt;
    return BringOutputSDTInStep(programTable, work) && work == sdt;
}

bool UpdateOutputPMT(QStringView operation, const OutputProgramWriter &program, const PMTArray *inputPmts,
                     const OldPIDArray *oldPids, int pmtIndex, PMTInfoArray &pmtInfo, PMTArray &outputPmts)
{
    return updateOutputPmt(operation, program, inputPmts, oldPids, pmtIndex, pmtInfo, outputPmts);
}

// Shares updateOutputPmt with UpdateOutputPMT, so a change there alters both entry points; the two
// SDT functions below share updateOutputSdt in the same way.
bool UpdateMuxOutputPMT(QStringView operation, const OutputProgramWriter &program, const PMTArray *inputPmts,
                        const OldPIDArray *oldPids, int pmtIndex, PMTInfoArray &pmtInfo, PMTArray &outputPmts)
{
    return updateOutputPmt(operation, program, inputPmts, oldPids, pmtIndex, pmtInfo, outputPmts);
}

bool UpdateOutputSDT(QStringView operation, const OutputProgram &program, uint16_t serviceId, SDTArray &sdt,
                     const OutputTable &programTable)
{
    return updateOutputSdt(operation, program, serviceId, sdt, programTable);
}

bool UpdateMuxOutputSDT(QStringView operation, const OutputProgram &program, uint16_t serviceId, SDTArray &sdt,
                        const OutputTable &programTable)
{
    return updateOutputSdt(operation, program, serviceId, sdt, programTable);
}

} // namespace psi
