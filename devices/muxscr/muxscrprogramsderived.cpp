/*
 * Brings the SDT, CAT and PMT sections of an output port back in line with its program slots, EMM
 * entries and scrambling channels, editing the loaded sections in place. ConsoleNumbersOf gathers
 * the numbers the console hands out; ServicesInStep and EmmDescriptorsInStep use them to tell a
 * console leftover from something an operator added. EmmInputCatsUnread belongs before
 * EmmDescriptorsInStep, because missing EMM descriptors can be copied only from loaded input CATs.
 * ScramblingDescriptorsInStep runs one matching helper over the CAT, a PMT's program loop and its
 * stream loops.
 */
#include "devices/muxscr/muxscrprogramsderived.h"

#include "devices/mux/outputassignment.h"
#include "psi/outputderivation.h"
#include "psi/tableitems.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace muxscr {

namespace {

bool Has(const std::vector<uint16_t> &list, uint16_t v) { return std::find(list.begin(), list.end(), v) != list.end(); }

void AddOnce(std::vector<uint16_t> &list, uint16_t v)
{
    if (!Has(list, v))
        list.push_back(v);
}

std::vector<uint16_t> ProgramNumbersOf(const mux::OutputTableImage &out)
{
    std::vector<uint16_t> numbers;
    for (int s = 0; s < mux::MaxPrograms; ++s)
        if (out.used(s))
            numbers.push_back(out.outputProgramNumber(s));
    return numbers;
}

// Masked to 13 bits like the PIDs it is compared with. Entries holding the null PID are included
// here, unlike in SentEmms.
std::vector<uint16_t> EmmPidsOf(const mux::OutputTableImage &out)
{
    std::vector<uint16_t> pids;
    for (int h = 0; h < out.emmCount(); ++h)
        pids.push_back(out.emm(h).outputEmmPid & 0x1FFF);
    return pids;
}

// The section length has to shrink by the service's size before the erase, since the size is read
// from the service itself.
void DropService(psi::TSDTSection &sec, std::size_t i)
{
    // The low 12 bits give the length of the descriptor loop; the 5 bytes are the fixed fields
    // before it. A loop of 20 bytes makes the service 25, so a section length of 100 becomes 75.
    const int size = sec.services[i].statusAndLength.low12() + 5;
    sec.header.setSectionLength(uint16_t(sec.header.sectionLength() - size));
    sec.services.erase(i);
}

struct CaValue {
    uint16_t system = 0;
    uint16_t pid = 0;
};

// Reads big-endian: 0x0B 0x00 0x01 0x2C gives system 0x0B00 and PID field 300. The PID stays a
// full 16-bit field, so tests against routed PIDs mask it first.
CaValue CaOf(const psi::TDescriptorSlot &d)
{
    return {uint16_t(d.data[0] << 8 | d.data[1]), uint16_t(d.data[2] << 8 | d.data[3])};
}

// Overwrites the four fixed bytes only. The descriptor keeps its length and any private data
// behind them, so no section length changes.
void SetCa(psi::TDescriptorSlot &d, CaValue v)
{
    d.data[0] = uint8_t(v.system >> 8);
    d.data[1] = uint8_t(v.system);
    d.data[2] = uint8_t(v.pid >> 8);
    d.data[3] = uint8_t(v.pid);
}

// The length test guarantees that the system id and PID bytes CaOf reads belong to the descriptor.
bool IsCa(const psi::TDescriptorSlot &d) { return d.tag == psi::CADescriptorTag && d.length >= 4; }

// One loop's scrambling descriptors: `wanted` the (CA system id, PID) each
// channel in use asks for here (none: the channel asks for nothing);
// `console` tells a descriptor the console put in for a channel. The first
// exact one of each wanted pair stays; a channel without one takes the
// first console descriptor not yet taken, rewritten; every other console
// descriptor goes. `drop` removes descriptor i of the loop.
template <typename Loop, typename Drop>
void ChannelDescriptorsInStep(Loop &loop, const std::array<std::optional<CaValue>, 2> &wanted,
                              const std::function<bool(const CaValue &)> &console, const Drop &drop)
{
    // Runs parallel to the loop by index, so no descriptor may be removed until the last pass.
    std::vector<bool> taken(loop.size(), false);
    std::array<bool, 2> served{};
    // Exact matches are claimed for both channels before anything is rewritten. If only channel
    // 2's exact descriptor is present, a single pass would let channel 1 rewrite it and leave
    // channel 2 without one.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; wanted[c] && i < loop.size(); ++i) {
            // The value means something only once IsCa holds, which the next test checks before
            // using it.
            const CaValue v = CaOf(loop[i]);
            if (!taken[i] && IsCa(loop[i]) && v.system == wanted[c]->system && v.pid == wanted[c]->pid) {
                // A taken descriptor cannot serve twice, so two channels that want the same pair
                // need two descriptors.
                taken[i] = served[c] = true;
                break;
            }
        }
    // The inner loop ends through served[c], so a channel rewrites at most one descriptor.
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; wanted[c] && !served[c] && i < loop.size(); ++i)
            if (!taken[i] && IsCa(loop[i]) && console(CaOf(loop[i]))) {
                SetCa(loop[i], *wanted[c]);
                taken[i] = served[c] = true;
            }
    // Walking backwards means a removal shifts only descriptors already looked at, and `taken`
    // still fits the rest. With nothing wanted, every CA descriptor that `console` accepts is
    // removed.
    for (std::size_t i = loop.size(); i-- > 0;)
        if (!taken[i] && IsCa(loop[i]) && console(CaOf(loop[i])))
            drop(i);
}

} // namespace

// Numbers computed from input port and index come first, then those in known tables, which may
// hold numbers the present inputs no longer yield.
ConsoleNumbers ConsoleNumbersOf(std::span<const mux::InputPortTable> inputs,
                                std::span<const mux::OutputTableImage *const> known)
{
    ConsoleNumbers own;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        for (int k = 0; k < inputs[i].programCount(); ++k)
            AddOnce(own.services, uint16_t(mux::OutputProgramNumberFor(int(i), k)));
        for (int j = 0; j < inputs[i].emmCount(); ++j)
            AddOnce(own.emmPids, uint16_t(mux::OutputEmmPidFor(int(i), j) & 0x1FFF));
    }
    for (const mux::OutputTableImage *table : known) {
        if (!table)
            continue;
        for (const uint16_t n : ProgramNumbersOf(*table))
            AddOnce(own.services, n);
        // A null PID may get in here; EmmDescriptorsInStep tests for that PID separately anyway,
        // so it makes no difference there.
        for (const uint16_t pid : EmmPidsOf(*table))
            AddOnce(own.emmPids, pid);
    }
    return own;
}

// An SDT that is not loaded counts as success and stays untouched. On false, the removals and
// additions made so far remain in the table.
bool ServicesInStep(mux::OutputPortPsi &ps, const mux::OutputTSTable &out, const ConsoleNumbers &own)
{
    if (!ps.sdtLoaded)
        return true;
    const std::vector<uint16_t> programs = ProgramNumbersOf(out);
    // Shared by all sections, so a service repeated in a later section is found as a duplicate
    // too.
    std::vector<uint16_t> seen;
    for (std::size_t n = 0; n < ps.sdt.size(); ++n) {
        psi::TSDTSection &sec = psi::sdtSubTable(ps.sdt, n, 0);
        if (sec.header.sectionLength() == 0)
            continue;
        // The index advances only past a kept service, because a removal pulls the next one into
        // position i.
        for (std::size_t i = 0; i < sec.services.size();) {
            const uint16_t id = sec.services[i].serviceId.value();
            const bool program = Has(programs, id);
            // With programs 101 and 102, and 101 to 103 as console numbers, an SDT of 101, 101,
            // 103, 900 keeps the first 101 and the unknown 900. Service 102 is added below.
            if ((program && Has(seen, id)) || (!program && Has(own.services, id))) {
                DropService(sec, i);
                continue;
            }
            if (program)
                seen.push_back(id);
            ++i;
        }
    }
    for (int s = 0; s < mux::MaxPrograms; ++s) {
        // Checking `seen` also covers two used slots with the same program number: the second adds
        // no second service.
        if (!out.used(s) || Has(seen, out.outputProgramNumber(s)))
            continue;
        if (!psi::UpdateOutputSDT(psi::keys::Add, out.program(s), out.outputProgramNumber(s), ps.sdt, out.view()))
            return false;
        seen.push_back(out.outputProgramNumber(s));
    }
    return true;
}

namespace {

// A descriptor without a readable PID field yields 0x1FFF after the mask, the MPEG null PID.
uint16_t CaPidOf(const psi::TDescriptorSlot &d) { return psi::caPidField(d).value_or(0xFFFF) & 0x1FFF; }

// The EMM entries that go out: an entry a parse took out holds the null PID.
std::vector<mux::OutputEmmEntry> SentEmms(const mux::OutputTSTable &out)
{
    std::vector<mux::OutputEmmEntry> sent;
    for (int h = 0; h < out.emmCount(); ++h)
        if ((out.emm(h).outputEmmPid & 0x1FFF) != mux::NullPid)
            sent.push_back(out.emm(h));
    return sent;
}

// Looks in the first CAT section only, the one EmmDescriptorsInStep edits.
bool Announced(const psi::CATArray &cat, uint16_t pid)
{
    return !cat.empty() && std::any_of(cat.front().descriptors.begin(), cat.front().descriptors.end(),
                                       [pid](const psi::TDescriptorSlot &d) { return IsCa(d) && CaPidOf(d) == pid; });
}

} // namespace

// Lists a port once, in entry order. Ports beyond `inputCats` are left out, and an output CAT that
// is not loaded needs no input CAT at all.
std::vector<int> EmmInputCatsUnread(const mux::OutputPortPsi &ps, const mux::OutputTSTable &out,
                                    std::span<const mux::InputPortPsi> inputCats)
{
    std::vector<int> ports;
    if (!ps.catLoaded)
        return ports;
    for (const mux::OutputEmmEntry &e : SentEmms(out))
        if (e.inputPort < inputCats.size() && !inputCats[e.inputPort].catLoaded
            && !Announced(ps.cat, e.outputEmmPid & 0x1FFF)
            && std::find(ports.begin(), ports.end(), int(e.inputPort)) == ports.end())
            ports.push_back(e.inputPort);
    return ports;
}

// Leftovers are deleted before missing descriptors are copied in. False means the section could
// not be set up or a copy could not be added; earlier edits stay.
bool EmmDescriptorsInStep(mux::OutputPortPsi &ps, const mux::OutputTSTable &out,
                          std::span<const mux::InputPortPsi> inputCats, const ConsoleNumbers &own,
                          const std::vector<uint16_t> &channelEmmPids)
{
    if (!ps.catLoaded)
        return true;
    // As an Add does, an empty CAT first gets its section.
    if (ps.cat.empty() && !SentEmms(out).empty() && !psi::InitDeviceSection(ps.cat, 0x01, 0))
        return false;
    if (ps.cat.empty())
        return true;
    psi::TCATSection &cat = ps.cat.front();
    std::vector<uint16_t> routed;
    for (const mux::OutputEmmEntry &e : SentEmms(out))
        routed.push_back(e.outputEmmPid & 0x1FFF);
    // Goes from the end because a deletion moves the later descriptors down.
    for (std::size_t i = cat.descriptors.size(); i-- > 0;) {
        if (!IsCa(cat.descriptors[i]))
            continue;
        const uint16_t pid = CaPidOf(cat.descriptors[i]);
        // With console PIDs 500 and 501, 500 routed and 600 a channel's, 501 goes while 500 and
        // 600 stay. A PID such as 700, outside the console's numbers, stays as the operator's.
        if ((Has(own.emmPids, pid) || pid == mux::NullPid) && !Has(routed, pid) && !Has(channelEmmPids, pid))
            (void)psi::DeleteTableDescriptor(psi::LocCAT, cat, 0, int(i));
    }
    for (const mux::OutputEmmEntry &e : SentEmms(out)) {
        const uint16_t pid = e.outputEmmPid & 0x1FFF;
        // The CAT is searched again for each entry, so two entries with the same output PID end up
        // with one descriptor.
        if (Announced(ps.cat, pid))
            continue;
        // Without a usable input CAT the entry is passed over and the result can still be true,
        // which is why the caller asks EmmInputCatsUnread first.
        if (e.inputPort >= inputCats.size() || !inputCats[e.inputPort].catLoaded || inputCats[e.inputPort].cat.empty())
            continue;
        for (const psi::TDescriptorSlot &d : inputCats[e.inputPort].cat.front().descriptors)
            if (IsCa(d) && CaPidOf(d) == (e.inputEmmPid & 0x1FFF)) {
                // The source is matched by the PID on the input side and added under the output
                // PID.
                if (!psi::AddCATDescriptor(d, cat, pid))
                    return false;
                break;
            }
    }
    return true;
}

void ScramblingDescriptorsInStep(mux::OutputPortPsi &ps, const mux::OutputTSTable &out, const psi::TMuxScrParam &param,
                                 const psi::MuxScrChannelUse &channelUse)
{
    std::array<uint16_t, 2> system{}, emm{};
    for (std::size_t c = 0; c < 2; ++c) {
        system[c] = param.casId(c).value_or(0);
        emm[c] = param.emmPid(c).value_or(0);
    }
    // Covers both channels whether in use or not, so descriptors of a switched-off channel are
    // recognised and can be removed.
    const auto channelSystem = [&system](const CaValue &v) { return v.system == system[0] || v.system == system[1]; };
    if (ps.catLoaded && !ps.cat.empty()) {
        psi::TCATSection &cat = ps.cat.front();
        const std::vector<uint16_t> routed = EmmPidsOf(out);
        std::array<std::optional<CaValue>, 2> wanted;
        for (std::size_t c = 0; c < 2; ++c)
            if (channelUse[c])
                wanted[c] = CaValue{system[c], emm[c]};
        // Routed PIDs are ruled out first, since those descriptors belong to the inputs. Matching
        // on the EMM PID as well catches a descriptor left with an earlier CA system id: its PID
        // still fits, and it is rewritten to the present id.
        const std::function<bool(const CaValue &)> console = [&](const CaValue &v) {
            if (Has(routed, v.pid & 0x1FFF))
                return false;
            return channelSystem(v) || (channelUse[0] && v.pid == emm[0]) || (channelUse[1] && v.pid == emm[1]);
        };
        ChannelDescriptorsInStep(cat.descriptors, wanted, console,
                                 [&cat](std::size_t i) { (void)psi::DeleteTableDescriptor(psi::LocCAT, cat, 0, int(i)); });
    }
    if (!ps.pmtLoaded)
        return;
    for (int s = 0; s < mux::MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const auto pmt = std::find_if(ps.pmt.begin(), ps.pmt.end(), [&](const psi::TPMTSection &p) {
            return p.header.idField() == out.outputProgramNumber(s);
        });
        // A program whose PMT is not among the loaded sections is skipped.
        if (pmt == ps.pmt.end())
            continue;
        const psi::OutputProgram program = out.program(s);
        const std::size_t entries = program.usedPidCount();
        // ECM PIDs the program routes from its input carry the input's descriptors.
        std::vector<uint16_t> inputEcms;
        for (std::size_t j = 0; j < entries; ++j) {
            const uint16_t type = program.pid(j).streamType().value_or(0);
            if (type == psi::EcmEntryTypeWide || type == psi::EcmEntryType)
                inputEcms.push_back(program.pid(j).outputPid().value_or(0));
        }
        const std::function<bool(const CaValue &)> console = [&](const CaValue &v) {
            return channelSystem(v) && !Has(inputEcms, v.pid & 0x1FFF);
        };
        const uint16_t mode = program.scrambleMode().value_or(0);
        std::array<std::optional<CaValue>, 2> wanted;
        // Only mode 1 asks for descriptors at program level. In other modes `wanted` stays empty
        // and the channels' descriptors leave the program loop.
        for (std::size_t c = 0; c < 2; ++c)
            if (mode == 1 && channelUse[c])
                wanted[c] = CaValue{system[c], program.channelEcmPid(c).value_or(0)};
        psi::TPMTSection &p = *pmt;
        ChannelDescriptorsInStep(p.programDescriptors, wanted, console, [&p](std::size_t i) {
            (void)psi::DeleteTableDescriptor(psi::LocPMTProgram, p, 0, int(i));
        });
        // A program scrambled as a whole keeps its streams' descriptors, but
        // not those of a channel switched off: nothing sends its ECMs.
        if (mode == 1) {
            // Narrows `console` to systems that no channel in use has. If both channels share a
            // system id and one is on, the descriptors stay.
            const std::function<bool(const CaValue &)> channelOff = [&](const CaValue &v) {
                return console(v) && !(channelUse[0] && v.system == system[0]) && !(channelUse[1] && v.system == system[1]);
            };
            for (std::size_t e = 0; e < p.streams.size(); ++e)
                ChannelDescriptorsInStep(p.streams[e].descriptors, {}, channelOff, [&p, e](std::size_t i) {
                    (void)psi::DeleteTableDescriptor(psi::LocPMTStream, p, int(e), int(i));
                });
            continue;
        }
        // Each stream takes what the PID entry on its PID asks for; a stream
        // no routed entry sends asks for nothing.
        std::vector<std::array<std::optional<CaValue>, 2>> streamWanted(p.streams.size());
        for (std::size_t j = 0; j < entries; ++j) {
            const psi::BasicOutputPID<const uint8_t> entry = program.pid(j);
            // An entry of type EcmEntryType gets -1 without a lookup, as it stands for no stream
            // to scramble.
            const int e = entry.streamType().value_or(0) == psi::EcmEntryType ? -1 : psi::MuxScrStreamOf(p, entry);
            if (e < 0 || mode != 2 || entry.scrambled().value_or(0) != 1)
                continue;
            // If two entries map to one stream, the later entry's ECM PIDs replace the earlier
            // ones.
            for (std::size_t c = 0; c < 2; ++c)
                if (channelUse[c])
                    streamWanted[std::size_t(e)][c] = CaValue{system[c], entry.channelEcmPid(c).value_or(0)};
        }
        // Runs for clear programs too: there `streamWanted` is empty throughout, so the channels'
        // descriptors are removed from the streams.
        for (std::size_t e = 0; e < p.streams.size(); ++e)
            ChannelDescriptorsInStep(p.streams[e].descriptors, streamWanted[e], console, [&p, e](std::size_t i) {
                (void)psi::DeleteTableDescriptor(psi::LocPMTStream, p, int(e), int(i));
            });
    }
}

} // namespace muxscr
