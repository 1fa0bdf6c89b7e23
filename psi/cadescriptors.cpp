/*
 * Writes, removes and retargets the CA descriptors in PMT and CAT records so that they follow the
 * channels of a parameter block, for the multiplexer-scrambler and scrambler families. The Apply
 * functions turn the block into channels, resolve one descriptor loop at a time and add or remove
 * one descriptor per channel. DeriveScrCADescriptors instead works out the wanted set of each loop
 * and reconciles the loop with it. Both routes edit copies and move them back only after every
 * step succeeded. The Set functions differ: they rewrite single fields directly in the caller's
 * tables.
 */
#include "psi/cadescriptors.h"

#include <algorithm>
#include <functional>
#include <span>
#include <vector>

namespace psi {

namespace {


// One CA channel; its position in the vector is the channel number, by which the use flags and ECM
// PIDs are also indexed.
struct Channel {
    uint16_t casId = 0;
    uint16_t emmPid = 0;
};

// What an item operation works on: the PMT (looked up afresh per channel,
// as a look-up may report a missing PMT each time), the elementary stream
// found in it (none for the program loop; -1 when the PMT lacks it) and the
// ECM PID of each channel.
struct ItemTarget {
    // Gives an index into the PMTArray, or a negative value when there is none; applyItem then
    // skips the channel instead of failing.
    std::function<int()> findPmt;
    // Left empty for the program loop: applyItem tells the two levels apart by this alone.
    std::function<int(const TPMTSection &)> streamIn;
    // Needs an entry for every channel, in channel order, because applyItem indexes it without a
    // check.
    std::vector<uint16_t> ecmPids;
};

// Reads two payload bytes as a big-endian number, so 0x12 0x34 gives 0x1234. The caller must know
// that the descriptor is long enough.
uint16_t be16(const TDescriptorSlot &d, std::size_t at) { return static_cast<uint16_t>(d.data[at] << 8 | d.data[at + 1]); }

// The 13 bits of a PID; its complement selects the three bits stored above the PID in the same two
// bytes.
constexpr uint16_t PidMask = 0x1FFF;

// The length test guarantees the CA system ID at bytes 0 and 1 and the PID at bytes 2 and 3, so
// later reads at 0 and 2 stay inside the descriptor.
bool isCa(const TDescriptorSlot &d) { return d.tag == CADescriptorTag && d.length >= 4; }

// The mask is applied to the stored PID only, so a caller that passes PidMask must pass a pid
// already cut to 13 bits. A stored 0xE123 matches pid 0x0123 under PidMask, but not under the
// default mask, which compares all 16 bits.
bool matches(const TDescriptorSlot &d, uint16_t casId, uint16_t pid, uint16_t pidMask = 0xFFFF)
{
    return isCa(d) && be16(d, 0) == casId && (be16(d, 2) & pidMask) == pid;
}

template <typename Loop>
int findMatch(const Loop &loop, uint16_t casId, uint16_t pid, uint16_t pidMask = 0xFFFF)
{
    for (std::size_t k = 0; k < loop.size(); ++k)
        if (matches(loop[k], casId, pid, pidMask))
            return static_cast<int>(k);
    return -1;
}

// Compares exactly, case included; a key outside the list enables nothing.
bool isEnabled(QStringView key, std::initializer_list<const char16_t *> accepted)
{
    return std::any_of(accepted.begin(), accepted.end(), [key](const char16_t *k) { return key == QStringView(k); });
}


// A value the block does not supply becomes 0 rather than being left out, so that every later
// channel keeps its number.
template <class Param>
std::vector<Channel> channelsOf(const Param &param)
{
    std::vector<Channel> out;
    for (std::size_t c = 0; c < Param::ChannelCount; ++c)
        out.push_back({param.casId(c).value_or(0), param.emmPid(c).value_or(0)});
    return out;
}

// The two passes of an item operation over the channels.
bool applyItem(bool add, PMTArray &pmts, const ItemTarget &target, std::span<const Channel> channels,
               std::span<const bool> channelUse)
{
    // The absence of a stream look-up is what selects the program loop.
    const bool programLevel = !target.streamIn;
    const auto code = programLevel ? LocPMTProgram : LocPMTStream;
    // Resolved again for each PMT, since a stream's position belongs to that PMT; -1 stands for
    // the program level as well as for a stream that was not found.
    const auto esIndex = [&](const TPMTSection &pmt) { return programLevel ? -1 : target.streamIn(pmt); };
    // Null both at program level and when the PMT lacks the stream, so callers test programLevel
    // first and treat null as nothing to do.
    auto loopOf = [&](TPMTSection &pmt) -> DescriptorLoop<TPMTStream::MaxDescriptors> * {
        const int e = esIndex(pmt);
        if (programLevel || !validIndex(e, pmt.streams.size()))
            return nullptr;
        return &pmt.streams[static_cast<std::size_t>(e)].descriptors;
    };

    // Removal comes first, so the room it frees is there for the insertions. When adding, only
    // channels not in use lose their descriptor; when removing, all channels do. With two channels
    // used as {true, false} and add set, this pass handles channel 1 and the next one channel 0.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (channelUse[c] && add)
            continue;
        const int i = target.findPmt();
        if (i < 0)
            continue;
        TPMTSection &pmt = pmts[static_cast<std::size_t>(i)];
        // Both the CA system and the ECM PID have to match, and one descriptor at most goes per
        // channel; descriptors of other systems stay.
        const int k = programLevel ? findMatch(pmt.programDescriptors, channels[c].casId, target.ecmPids[c])
                      : loopOf(pmt)  ? findMatch(*loopOf(pmt), channels[c].casId, target.ecmPids[c])
                                     : -1;
        if (k >= 0)
            (void)DeleteTableDescriptor(code, pmt, esIndex(pmt), k); // k was just found in that loop
    }
    // A removal ends here and succeeds even if no descriptor or no PMT was found.
    if (!add)
        return true;
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (!channelUse[c])
            continue;
        const int i = target.findPmt();
        if (i < 0)
            continue;
        TPMTSection &pmt = pmts[static_cast<std::size_t>(i)];
        const uint16_t cas = channels[c].casId;
        const uint16_t ecm = target.ecmPids[c];
        const TDescriptorSlot d = MakeCADescriptor(cas, ecm);
        if (programLevel) {
            // A descriptor that is already present is left where it stands, so repeating the
            // operation does not add a second one. Only a refused insertion makes the pass fail,
            // and the callers then drop their copy.
            if (findMatch(pmt.programDescriptors, cas, ecm, 0x1FFF) < 0
                && !InsertTableDescriptor(code, d, pmt, static_cast<int>(pmt.programDescriptors.size())))
                return false;
        } else if (auto *loop = loopOf(pmt)) {
            // A stream missing from the PMT never gets here, as loopOf returned null; that channel
            // is skipped without an error.
            if (findMatch(*loop, cas, ecm) < 0
                && !InsertTableDescriptor(code, d, pmt, static_cast<int>(loop->size()), esIndex(pmt)))
                return false;
        }
    }
    return true;
}

bool applyCat(TCATSection &cat, std::span<const Channel> channels, std::span<const bool> channelUse)
{
    // A record with a section length below 9 is set up first, even when no channel is in use, so
    // that the insertions below start from an initialised section.
    if (cat.header.sectionLength() < 9)
        InitCATSectionRecord(cat);
    // One pass is enough here: each channel is either ensured or removed in turn, in channel
    // order.
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // A descriptor stored with the three bits above its PID set is the
        // channel's all the same, and keeps them.
        const int k = findMatch(cat.descriptors, channels[c].casId, channels[c].emmPid & PidMask, PidMask);
        if (channelUse[c]) {
            // Appending at the current size keeps the order of the descriptors already stored.
            if (k < 0
                && !InsertTableDescriptor(LocCAT, MakeCADescriptor(channels[c].casId, channels[c].emmPid),
                                          cat, static_cast<int>(cat.descriptors.size())))
                return false;
        } else if (k >= 0) {
            (void)DeleteTableDescriptor(LocCAT, cat, 0, k); // k was just found in the loop
        }
    }
    return true;
}

// First CA descriptor of the loop that MatchCADescriptor changes.
template <typename Loop>
bool rewriteFirst(Loop &loop, QStringView mode, uint16_t match, uint16_t oldValue, uint16_t newValue)
{
    // MatchCADescriptor tests and edits in one call, so the loop has to stop at the first success;
    // going on would also change a second descriptor with the same values. It does not look at the
    // tag, which is why that is tested first.
    for (auto &d : loop)
        if (d.tag == CADescriptorTag && MatchCADescriptor(mode, d, match, oldValue, newValue))
            return true;
    return false;
}

// "ecmpid" and "emmpid" of both families.
bool setPidValue(QStringView key, bool programScope, bool streamScope, PMTArray &pmts, TCATSection *cat, int index,
                 int streamIndex, uint16_t match, uint16_t oldValue, uint16_t newValue)
{
    // EMM PIDs live in the CAT, so the scope and both indexes are ignored for this key; without a
    // CAT nothing changes and the result is false.
    if (key == QStringView(keys::EmmPid))
        return cat && rewriteFirst(cat->descriptors, keys::CAID, match, oldValue, newValue);
    // For ECM PIDs the index is the position of the PMT in the array, not a channel or program
    // number.
    if (!validIndex(index, pmts.size()))
        return false;
    TPMTSection &pmt = pmts[static_cast<std::size_t>(index)];
    if (programScope)
        return rewriteFirst(pmt.programDescriptors, keys::CAID, match, oldValue, newValue);
    // Program scope has already returned, so it wins if both flags are set; with neither flag set
    // the call changes nothing.
    if (streamScope && validIndex(streamIndex, pmt.streams.size()))
        return rewriteFirst(pmt.streams[static_cast<std::size_t>(streamIndex)].descriptors, keys::CAID, match,
                            oldValue, newValue);
    return false;
}

// The first elementary stream of the PMT with this stream_type and PID.
TPMTStream *findStream(TPMTSection &pmt, uint16_t streamType, uint16_t pid)
{
    // Unlike streamOnPid, this also requires the stream type to agree, so a stream whose type was
    // changed in the PMT is not found.
    for (auto &s : pmt.streams)
        if (s.streamType == streamType && s.elementaryPid.low13() == (pid & 0x1FFF))
            return &s;
    return nullptr;
}

// The first elementary stream of the PMT on this PID (13 bits); -1 when none.
int streamOnPid(const TPMTSection &pmt, uint16_t pid)
{
    for (std::size_t e = 0; e < pmt.streams.size(); ++e)
        if (pmt.streams[e].elementaryPid.low13() == (pid & PidMask))
            return static_cast<int>(e);
    return -1;
}

// --- multiplexer-scrambler -------------------------------------------------

bool muxItem(bool add, bool programScope, const std::vector<Channel> &channels, const OutputTable &table,
             PMTArray &pmts, int slotIndex, int pidEntryIndex, const MuxScrChannelUse &channelUse)
{
    // A bad slot, or a slot without a program number, is a failure, while a PID entry that does
    // not exist or is an ECM entry counts as success with nothing to do.
    if (!validIndex(slotIndex, OutputSlotCount))
        return false;
    const OutputProgram program = table.program(static_cast<std::size_t>(slotIndex));
    auto programNumber = program.outputProgramNumber();
    if (!programNumber)
        return false;
    ItemTarget target;
    // The program number is copied, but the array is held by reference, so the target must not
    // outlive this call.
    target.findPmt = [&pmts, n = *programNumber] { return FindPSIEntry(keys::PMT, pmts, n); };
    if (!programScope && !validIndex(pidEntryIndex, program.usedPidCount()))
        return true; // no such stream in the PMT
    // At program scope entry 0 is fetched merely to have a value; neither its stream type nor its
    // ECM PIDs are used then.
    const auto entry = program.pid(programScope ? 0 : static_cast<std::size_t>(pidEntryIndex));
    if (!programScope) {
        if (entry.streamType() == EcmEntryType)
            return true;
        // The stream is found through the entry's PID in whichever PMT the program number leads
        // to, not through its position in the list.
        target.streamIn = [entry](const TPMTSection &pmt) { return MuxScrStreamOf(pmt, entry); };
    }
    // A missing ECM PID is stored as 0 so that the list stays aligned with the channels.
    for (std::size_t c = 0; c < channels.size(); ++c)
        target.ecmPids.push_back((programScope ? program.channelEcmPid(c) : entry.channelEcmPid(c)).value_or(0));
    return applyItem(add, pmts, target, channels, channelUse);
}

// On false, `refused` is the program_number of the slot that stopped the pass.
bool muxPmtPass(const std::vector<Channel> &channels, const OutputTable &table, PMTArray &pmts,
                const MuxScrChannelUse &channelUse, std::optional<uint16_t> &refused)
{
    for (std::size_t slot = 0; slot < OutputSlotCount; ++slot) {
        if (table.used(slot) != true)
            continue;
        const OutputProgram program = table.program(slot);
        const int s = static_cast<int>(slot);
        // Set before any work on the slot, so a false return names the right program. After
        // success it still holds the last used slot's number, which is why callers read it only on
        // failure.
        refused = program.outputProgramNumber();
        // Scramble mode 1 puts the descriptors in the program loop and then goes to the next slot
        // without visiting the PID entries.
        if (program.scrambleMode() == 1) {
            if (!muxItem(true, true, channels, table, pmts, s, 0, channelUse))
                return false;
            continue;
        }
        // In every other mode the program loop gives up the channels' descriptors before the
        // entries are handled one by one.
        if (!muxItem(false, true, channels, table, pmts, s, 0, channelUse))
            return false;
        const std::size_t count = program.usedPidCount();
        for (std::size_t j = 0; j < count; ++j) {
            auto entry = program.pid(j);
            if (entry.streamType() == EcmEntryType)
                continue;
            auto flag = entry.scrambled();
            // Flag 1 adds and flag 0 removes; with any other value the stream's loop is left as it
            // is.
            if ((flag == 1 || flag == 0)
                && !muxItem(flag == 1, false, channels, table, pmts, s, static_cast<int>(j), channelUse))
                return false;
        }
    }
    return true;
}

// --- scramblers -------------------------------------------------------------

std::size_t streamCountOf(const TScrProgram &p)
{
    // Takes the low byte of the count and then caps it, so a damaged count cannot lead past the
    // record's stream array: 0x0103 becomes 3 before the cap.
    return std::min<std::size_t>(p.streamCount() & 0xFF, TScrProgram::MaxStreams);
}

// The PMT of record i is PMT i (the arrays are parallel); none when absent.
int scrPmtIndex(const PMTArray &pmts, int i)
{
    // A section length of zero marks an absent PMT. The index is checked first, as there may be
    // more program records than PMTs.
    return validIndex(i, pmts.size()) && pmts[static_cast<std::size_t>(i)].header.sectionLength() != 0 ? i : -1;
}

// Works like muxItem, except that the PMT is found by the record's position instead of by program
// number. A bad program index fails; a stream index out of range or an ECM stream succeeds without
// a change.
bool scrItem(bool add, bool programScope, const std::vector<Channel> &channels, const SCRProgArray &programs,
             PMTArray &pmts, int programIndex, int streamIndex, const ScrChannelUse &channelUse)
{
    if (!validIndex(programIndex, programs.size()))
        return false;
    const TScrProgram &p = programs[static_cast<std::size_t>(programIndex)];
    ItemTarget target;
    target.findPmt = [&pmts, programIndex] { return scrPmtIndex(pmts, programIndex); };
    if (!programScope) {
        if (!validIndex(streamIndex, streamCountOf(p)) || p.streamType(static_cast<std::size_t>(streamIndex)) == EcmEntryType)
            return true;
        // The record is captured by reference, which holds because applyItem runs before this
        // function returns.
        target.streamIn = [&p, j = static_cast<std::size_t>(streamIndex)](const TPMTSection &pmt) {
            return ScrStreamOf(pmt, p, j);
        };
    }
    for (std::size_t c = 0; c < channels.size(); ++c)
        target.ecmPids.push_back(programScope ? p.programEcmPid(c)
                                              : p.streamEcmPid(c, static_cast<std::size_t>(streamIndex)));
    return applyItem(add, pmts, target, channels, channelUse);
}

// On false, `refused` is the program_number of the PMT that stopped the pass.
bool scrPmtPass(const std::vector<Channel> &channels, const SCRProgArray &programs, PMTArray &pmts,
                const ScrChannelUse &channelUse, std::optional<uint16_t> &refused)
{
    for (std::size_t i = 0; i < programs.size(); ++i) {
        const TScrProgram &p = programs[i];
        const int pi = static_cast<int>(i);
        // Cleared for each record, so a record without a PMT does not report the number of the one
        // before it.
        refused.reset();
        if (scrPmtIndex(pmts, pi) >= 0)
            refused = pmts[i].header.idField();
        const bool whole = p.scrambleState() == 1;
        // Any state other than 1 takes the channels' descriptors out of the program loop.
        if (!scrItem(whole, true, channels, programs, pmts, pi, 0, channelUse))
            return false;
        for (std::size_t j = 0; j < streamCountOf(p); ++j) {
            if (p.streamType(j) == EcmEntryType)
                continue;
            // When the program is scrambled as a whole, each stream is treated as flag 0, so
            // descriptors left from scrambling by stream are taken out and only the program loop
            // carries them.
            const uint8_t flag = whole ? 0 : p.streamScrambled(j);
            if ((flag == 1 || flag == 0)
                && !scrItem(flag == 1, false, channels, programs, pmts, pi, static_cast<int>(j), channelUse))
                return false;
        }
    }
    return true;
}

// --- scramblers: the CA descriptors derived afresh ----------------------------

struct CAPair {
    uint16_t casId = 0;
    uint16_t pid = 0; // 13 bits
    friend bool operator==(const CAPair &, const CAPair &) = default;
};

// Ignores the three bits above the stored PID, so the pair's own PID must already be cut to 13
// bits, as inUse does.
bool carries(const TDescriptorSlot &d, const CAPair &p) { return matches(d, p.casId, p.pid, PidMask); }

// The loop's CA descriptors made to carry `wanted` (once each): those that
// carry a wanted pair stay as stored; a descriptor the console made for a
// value no longer held (`consoles`) takes a missing pair in its place (the
// bits above its PID kept), or goes; what is still missing is appended.
// Every other descriptor stays.
template <typename Loop, typename Erase, typename Append>
bool deriveLoop(Loop &loop, std::vector<CAPair> wanted, const std::function<bool(const TDescriptorSlot &)> &consoles,
                Erase erase, Append append)
{
    // Two channels with the same CA system and PID ask for the same pair and so share one
    // descriptor.
    std::vector<CAPair> once;
    for (const CAPair &p : wanted)
        if (std::find(once.begin(), once.end(), p) == once.end())
            once.push_back(p);
    // Marks descriptors by position, which works only because nothing is inserted or erased until
    // all positions have been looked at.
    std::vector<bool> kept(loop.size(), false);
    std::vector<CAPair> missing;
    for (const CAPair &p : once) {
        // The first descriptor that carries the pair is kept. A second one with the same pair
        // stays unmarked, and the next loop may reuse or remove it if it is the console's.
        std::size_t k = 0;
        while (k < loop.size() && (kept[k] || !carries(loop[k], p)))
            ++k;
        if (k < loop.size())
            kept[k] = true;
        else
            missing.push_back(p);
    }
    std::size_t next = 0;
    std::vector<int> spare;
    for (std::size_t k = 0; k < loop.size(); ++k) {
        // Leaves alone what is already right, what is not a full CA descriptor and what the
        // console did not make. The isCa test has to come before `consoles`, which reads four
        // bytes of the descriptor.
        if (kept[k] || !isCa(loop[k]) || !consoles(loop[k]))
            continue;
        // Missing pairs go into the free places in loop order. With wanted pairs A and B and
        // stored descriptors B, X, Y, of which X and Y are the console's, B stays, X becomes A and
        // Y is put on the spare list, which leaves B, A.
        if (next < missing.size()) {
            // As an edit moves it: the bits above the PID stay.
            const uint16_t kept = be16(loop[k], 2) & ~PidMask;
            // A stored PID field of 0xE100 that takes PID 0x0123 becomes 0xE123.
            const TDescriptorSlot made = MakeCADescriptor(missing[next].casId, kept | missing[next].pid);
            // Only the first four bytes are replaced, so the descriptor's length and any private
            // data behind the PID remain.
            std::copy_n(made.data.begin(), 4, loop[k].data.begin());
            ++next;
        } else {
            spare.push_back(static_cast<int>(k));
        }
    }
    // Erases from the highest position down. With spares 1 and 3, erasing 1 first would move the
    // other to position 2 and the wrong descriptor would go.
    for (auto k = spare.rbegin(); k != spare.rend(); ++k)
        erase(*k);
    // Runs after the erasures, so their room can be used. A refused append returns with the loop
    // already changed, so the caller must be working on a copy.
    for (; next < missing.size(); ++next)
        if (!append(MakeCADescriptor(missing[next].casId, missing[next].pid)))
            return false;
    return true;
}

template <typename Values>
bool holds(const Values &values, uint16_t v)
{
    return std::find(values.begin(), values.end(), v) != values.end();
}

// The values taken once from the parameter block and shared by deriveProgram and deriveCat; `use`
// is indexed like `channels`.
struct ScrDerivation {
    std::vector<Channel> channels;
    ScrChannelUse use{};
    std::vector<uint16_t> casIds; // of every channel, in use or not

    // (CA system of each channel in use, its PID).
    template <typename PidOf>
    std::vector<CAPair> inUse(PidOf pidOf) const
    {
        // A channel not in use yields no pair. Its CA system is still in casIds, so its old
        // descriptors are recognised and removed.
        std::vector<CAPair> out;
        for (std::size_t c = 0; c < channels.size(); ++c)
            if (use[c])
                out.push_back({channels[c].casId, static_cast<uint16_t>(pidOf(c) & PidMask)});
        return out;
    }
};

// The PMT of one program: the program loop carries the program's ECM PIDs
// when it is scrambled as a whole; a stream's loop its own when the stream
// is scrambled by itself. A descriptor of a channel's CA system, or on one
// of the program's ECM PIDs, is the console's.
bool deriveProgram(const ScrDerivation &d, const TScrProgram &p, TPMTSection &pmt)
{
    // Collects the PIDs of every channel, in use or not, and of every stream, so that a descriptor
    // is still recognised after its channel's CA system was changed or the channel was switched
    // off.
    std::vector<uint16_t> ecmPids;
    for (std::size_t c = 0; c < TScrParam::ChannelCount; ++c) {
        ecmPids.push_back(p.programEcmPid(c) & PidMask);
        for (std::size_t j = 0; j < streamCountOf(p); ++j)
            ecmPids.push_back(p.streamEcmPid(c, j) & PidMask);
    }
    // Either value is enough. A descriptor with a foreign CA system on a foreign PID matches
    // neither and is therefore left in place.
    const auto consoles = [&](const TDescriptorSlot &slot) {
        return holds(d.casIds, be16(slot, 0)) || holds(ecmPids, be16(slot, 2) & PidMask);
    };
    const bool whole = p.scrambleState() == 1;
    // An empty list is a request too: deriveLoop then takes all the console's descriptors out of
    // the program loop.
    const auto programWanted =
        whole ? d.inUse([&p](std::size_t c) { return p.programEcmPid(c); }) : std::vector<CAPair>{};
    if (!deriveLoop(
            pmt.programDescriptors, programWanted, consoles,
            [&pmt](int k) { (void)DeleteTableDescriptor(LocPMTProgram, pmt, -1, k); },
            [&pmt](const TDescriptorSlot &slot) {
                // The size is read at each call, because the loop grows with every append.
                return InsertTableDescriptor(LocPMTProgram, slot, pmt, static_cast<int>(pmt.programDescriptors.size()));
            }))
        return false;
    // Every PMT stream: one on no record stream's PID (moved or renumbered
    // by "Edit PMT") is scrambled by nothing and asks for nothing.
    for (std::size_t e = 0; e < pmt.streams.size(); ++e) {
        const int es = static_cast<int>(e);
        // Searches from the PMT stream back to the record. If two PMT streams share a PID,
        // ScrStreamOf gives the first one, so the second has no owner and loses the console's
        // descriptors.
        std::optional<std::size_t> owner;
        for (std::size_t j = 0; !owner && j < streamCountOf(p); ++j)
            if (ScrStreamOf(pmt, p, j) == es)
                owner = j;
        // The owner is read only when there is one; a stream without an owner, or under a program
        // scrambled as a whole, counts as flag 0.
        const uint8_t flag = whole || !owner ? 0 : p.streamScrambled(*owner);
        if (flag != 0 && flag != 1)
            continue;
        auto &loop = pmt.streams[e].descriptors;
        // Flag 1 is possible only with an owner, so reading it here is valid.
        const auto wanted = flag == 1 ? d.inUse([&p, j = *owner](std::size_t c) { return p.streamEcmPid(c, j); })
                                      : std::vector<CAPair>{};
        if (!deriveLoop(
                loop, wanted, consoles, [&pmt, es](int k) { (void)DeleteTableDescriptor(LocPMTStream, pmt, es, k); },
                [&pmt, &loop, es](const TDescriptorSlot &slot) {
                    return InsertTableDescriptor(LocPMTStream, slot, pmt, static_cast<int>(loop.size()), es);
                }))
            return false;
    }
    return true;
}

// The CAT: one descriptor per channel in use with its EMM PID; a
// descriptor of a channel's CA system, or on a channel's EMM PID, is the
// console's.
bool deriveCat(const ScrDerivation &d, TCATSection &cat)
{
    if (cat.header.sectionLength() < 9)
        InitCATSectionRecord(cat);
    // Channels not in use are included, so a descriptor on their EMM PID is still recognised and
    // can be reused or removed.
    std::vector<uint16_t> emmPids;
    for (const Channel &c : d.channels)
        emmPids.push_back(c.emmPid & PidMask);
    const auto consoles = [&](const TDescriptorSlot &slot) {
        return holds(d.casIds, be16(slot, 0)) || holds(emmPids, be16(slot, 2) & PidMask);
    };
    return deriveLoop(
        cat.descriptors, d.inUse([&d](std::size_t c) { return d.channels[c].emmPid; }), consoles,
        [&cat](int k) { (void)DeleteTableDescriptor(LocCAT, cat, 0, k); },
        [&cat](const TDescriptorSlot &slot) {
            return InsertTableDescriptor(LocCAT, slot, cat, static_cast<int>(cat.descriptors.size()));
        });
}

// The All key asks for both tables. A key that names neither runs no pass, and applyTableOperation
// then succeeds with the tables unchanged.
bool wantsPmt(QStringView key) { return isEnabled(key, {keys::PMT, keys::All}); }
bool wantsCat(QStringView key) { return isEnabled(key, {keys::CAT, keys::All}); }

// The operations below work on copies and hand them back only when every step
// succeeded; a parameter block shorter than its layout is refused.

template <class Param, class ChannelUse>
bool applyCatOperation(const Param &param, TCATSection &cat, const ChannelUse &channelUse)
{
    if (param.size() < Param::Size)
        return false;
    // applyCat may fail after some channels were already handled; the copy keeps such a
    // half-finished loop away from the caller.
    TCATSection work = cat;
    if (!applyCat(work, channelsOf(param), channelUse))
        return false;
    cat = std::move(work);
    return true;
}

void refuse(TableRefusal *refusal, const char16_t *table, std::optional<uint16_t> programNumber = std::nullopt)
{
    // A caller that does not want the reason passes null.
    if (refusal)
        *refusal = {QString::fromUtf16(table), programNumber, true};
}

// `pmtPass(channels, pmts, refused)` runs the PMT pass when the table key
// wants one.
template <class Param, class ChannelUse, class PmtPass>
bool applyTableOperation(QStringView tableKey, const Param &param, PMTArray &pmts, TCATSection &cat,
                         const ChannelUse &channelUse, PmtPass pmtPass, TableRefusal *refusal)
{
    if (param.size() < Param::Size) {
        // A short block is reported against the PMT if the key asks for it, otherwise against the
        // CAT.
        refuse(refusal, wantsPmt(tableKey) ? keys::PMT : keys::CAT);
        return false;
    }
    const auto channels = channelsOf(param);
    PMTArray workPmts = pmts;
    TCATSection workCat = cat;
    std::optional<uint16_t> refused;
    // The PMTs go first, so if both tables would fail, the PMT is the one reported.
    if (wantsPmt(tableKey) && !pmtPass(channels, workPmts, refused)) {
        refuse(refusal, keys::PMT, refused);
        return false;
    }
    if (wantsCat(tableKey) && !applyCat(workCat, channels, channelUse)) {
        refuse(refusal, keys::CAT);
        return false;
    }
    // Both tables are handed over together: a CAT that fails also discards PMT changes that had
    // succeeded.
    pmts = std::move(workPmts);
    cat = std::move(workCat);
    return true;
}

// `item(programScope, channels, pmts)` runs one program or PID item.
template <class Param, class Item>
bool applyItemOperation(QStringView scope, const Param &param, PMTArray &pmts, Item item)
{
    const bool programScope = scope == QStringView(keys::Prog);
    if (param.size() < Param::Size)
        return false;
    // An unknown scope is accepted and does nothing, but only after the size check, so a short
    // block fails whatever the scope is.
    if (!programScope && scope != QStringView(keys::PID))
        return true;
    PMTArray work = pmts;
    if (!item(programScope, channelsOf(param), work))
        return false;
    pmts = std::move(work);
    return true;
}

} // namespace

// Writes the 16 bits of `pid` unmasked, so whatever the caller sets above the 13 PID bits ends up
// in the descriptor: 0x1234 and 0xE123 give the bytes 12 34 E1 23. deriveLoop relies on this to
// keep those bits.
TDescriptorSlot MakeCADescriptor(uint16_t caSystemId, uint16_t pid)
{
    TDescriptorSlot d;
    d.tag = CADescriptorTag;
    d.length = 4;
    d.data[0] = static_cast<uint8_t>(caSystemId >> 8);
    d.data[1] = static_cast<uint8_t>(caSystemId);
    d.data[2] = static_cast<uint8_t>(pid >> 8);
    d.data[3] = static_cast<uint8_t>(pid);
    return d;
}

// The mode names the field that identifies the descriptor, and the other field is the one
// rewritten: CAID compares the CA system and changes the PID, SystemID compares the PID and
// changes the CA system. The tag is not checked here; rewriteFirst does that.
bool MatchCADescriptor(QStringView mode, TDescriptorSlot &d, uint16_t matchValue, uint16_t oldValue,
                       uint16_t newValue)
{
    // Both fields together take four bytes, so a shorter descriptor cannot be read.
    if (d.length < 4)
        return false;
    std::size_t compareAt = 0;
    std::size_t changeAt = 0;
    if (mode == QStringView(keys::CAID)) {
        compareAt = 0;
        changeAt = 2;
    } else if (mode == QStringView(keys::SystemID)) {
        compareAt = 2;
        changeAt = 0;
    } else {
        return false;
    }
    // The PID field is compared by its 13 bits; the three above it stay.
    const auto field = [&d](std::size_t at) { return at == 2 ? static_cast<uint16_t>(be16(d, at) & PidMask) : be16(d, at); };
    // Cuts the caller's PIDs in the same way as the stored one, so it does not matter whether they
    // come with the upper bits set.
    const auto value = [](std::size_t at, uint16_t v) { return at == 2 ? static_cast<uint16_t>(v & PidMask) : v; };
    // Both fields are checked before anything is written, so a false return leaves the descriptor
    // untouched.
    if (field(changeAt) != value(changeAt, oldValue) || field(compareAt) != value(compareAt, matchValue))
        return false;
    // With stored bytes 12 34 E1 00 in CAID mode, match 0x1234, old PID 0x0100 and new PID 0x0200,
    // 0xE000 is kept and E2 00 is written.
    const uint16_t kept = changeAt == 2 ? static_cast<uint16_t>(be16(d, 2) & ~PidMask) : 0;
    const uint16_t written = changeAt == 2 ? static_cast<uint16_t>(kept | (newValue & PidMask)) : newValue;
    d.data[changeAt] = static_cast<uint8_t>(written >> 8);
    d.data[changeAt + 1] = static_cast<uint8_t>(written);
    return true;
}

bool ApplyMuxScrCATDescriptors(const TMuxScrParam &param, TCATSection &cat, const MuxScrChannelUse &channelUse)
{
    return applyCatOperation(param, cat, channelUse);
}

bool ApplyScrCATDescriptors(const TScrParam &param, TCATSection &cat, const ScrChannelUse &channelUse)
{
    return applyCatOperation(param, cat, channelUse);
}

bool ApplyMuxScrCADescriptors(QStringView tableKey, const TMuxScrParam &param,
                              const std::optional<OutputTable> &programTable, PMTArray &pmts, TCATSection &cat,
                              const MuxScrChannelUse &channelUse, TableRefusal *refusal)
{
    return applyTableOperation(
        tableKey, param, pmts, cat, channelUse,
        [&](const std::vector<Channel> &channels, PMTArray &work, std::optional<uint16_t> &refused) {
            // Without a program table the PMT pass counts as done, and the CAT is still updated if
            // the key asks for it.
            return !programTable || muxPmtPass(channels, *programTable, work, channelUse, refused);
        },
        refusal);
}

bool ApplyScrCADescriptors(QStringView tableKey, const TScrParam &param, const SCRProgArray *programs,
                           PMTArray &pmts, TCATSection &cat, const ScrChannelUse &channelUse,
                           TableRefusal *refusal)
{
    return applyTableOperation(
        tableKey, param, pmts, cat, channelUse,
        [&](const std::vector<Channel> &channels, PMTArray &work, std::optional<uint16_t> &refused) {
            // Null program records skip the PMT pass in the same way and do not stop the CAT.
            return !programs || scrPmtPass(channels, *programs, work, channelUse, refused);
        },
        refusal);
}

bool ApplyMuxScrItemCADescriptors(QStringView operation, QStringView scope, const TMuxScrParam &param,
                                  const OutputTable &programTable, PMTArray &pmts, int slotIndex, int pidEntryIndex,
                                  const MuxScrChannelUse &channelUse)
{
    return applyItemOperation(scope, param, pmts,
                              [&](bool programScope, const std::vector<Channel> &channels, PMTArray &work) {
                                  // Only the exact Add key adds; any other operation text removes.
                                  return muxItem(operation == QStringView(keys::Add), programScope, channels,
                                                 programTable, work, slotIndex, pidEntryIndex, channelUse);
                              });
}

bool ApplyScrItemCADescriptors(QStringView operation, QStringView scope, const TScrParam &param,
                               const SCRProgArray &programs, PMTArray &pmts, int programIndex, int streamIndex,
                               const ScrChannelUse &channelUse)
{
    return applyItemOperation(scope, param, pmts,
                              [&](bool programScope, const std::vector<Channel> &channels, PMTArray &work) {
                                  return scrItem(operation == QStringView(keys::Add), programScope, channels, programs,
                                                 work, programIndex, streamIndex, channelUse);
                              });
}

bool DeriveScrCADescriptors(const TScrParam &param, const SCRProgArray *programs, PMTArray &pmts, TCATSection &cat,
                            const ScrChannelUse &channelUse, TableRefusal *refusal)
{
    // Reported against the PMT, as this operation has no table key to choose by.
    if (param.size() < TScrParam::Size) {
        refuse(refusal, keys::PMT);
        return false;
    }
    ScrDerivation d{channelsOf(param), channelUse, {}};
    for (const Channel &c : d.channels)
        d.casIds.push_back(c.casId);
    PMTArray workPmts = pmts;
    TCATSection workCat = cat;
    // Null records skip all PMTs, and a record without a PMT is passed over; the CAT is derived in
    // either case.
    for (std::size_t i = 0; programs && i < programs->size(); ++i) {
        const int pi = scrPmtIndex(workPmts, static_cast<int>(i));
        if (pi >= 0 && !deriveProgram(d, (*programs)[i], workPmts[static_cast<std::size_t>(pi)])) {
            // The number is read from the working copy, which is dropped right after.
            refuse(refusal, keys::PMT, workPmts[static_cast<std::size_t>(pi)].header.idField());
            return false;
        }
    }
    if (!deriveCat(d, workCat)) {
        refuse(refusal, keys::CAT);
        return false;
    }
    pmts = std::move(workPmts);
    cat = std::move(workCat);
    return true;
}

bool SetMuxScrCAParam(QStringView key, QStringView scope, PMTArray &pmts, TCATSection *cat,
                      const std::optional<OutputTable> &programTable, int index, int streamIndex, uint16_t matchValue,
                      uint16_t oldValue, uint16_t newValue)
{
    // The PID keys change at most one descriptor, and `index` selects the PMT. For the CA system
    // key further down, `index` is a channel number instead.
    if (key == QStringView(keys::EcmPid) || key == QStringView(keys::EmmPid))
        return setPidValue(key, scope == QStringView(keys::Prog), scope == QStringView(keys::PID), pmts, cat, index,
                           streamIndex, matchValue, oldValue, newValue);
    if (key != QStringView(keys::SuperCASID))
        return false;

    // Collects the result over all loops; |= still calls rewriteFirst once something has changed,
    // so no program is left out.
    bool changed = false;
    const bool channelValid = validIndex(index, TMuxScrParam::ChannelCount);
    // The lower bound only keeps the conversion to an unsigned value meaningful; with an invalid
    // channel the loop below does not run.
    const auto channel = static_cast<std::size_t>(std::max(index, 0));
    for (std::size_t slot = 0; programTable && channelValid && slot < OutputSlotCount; ++slot) {
        if (programTable->used(slot) != true)
            continue;
        const OutputProgram program = programTable->program(slot);
        auto programNumber = program.outputProgramNumber();
        if (!programNumber)
            continue;
        const int i = FindPSIEntry(keys::PMT, pmts, *programNumber);
        if (i < 0)
            continue;
        TPMTSection &pmt = pmts[static_cast<std::size_t>(i)];
        const auto mode = program.scrambleMode();
        // The descriptor is looked up by the channel's ECM PID, so other channels with the same CA
        // system keep their value. Mode 1 has it in the program loop, mode 2 in the loops of the
        // scrambled streams.
        if (mode == 1) {
            if (auto ecm = program.channelEcmPid(channel))
                changed |= rewriteFirst(pmt.programDescriptors, keys::SystemID, *ecm, oldValue, newValue);
        } else if (mode == 2) {
            const std::size_t count = program.usedPidCount();
            for (std::size_t j = 0; j < count; ++j) {
                auto entry = program.pid(j);
                auto ecm = entry.channelEcmPid(channel);
                const int e = MuxScrStreamOf(pmt, entry);
                // Skips entries that are not scrambled, have no ECM PID for this channel or have
                // no stream in the PMT; the last test also keeps -1 from being used as an index.
                if (entry.scrambled() != 1 || !ecm || e < 0)
                    continue;
                changed |= rewriteFirst(pmt.streams[static_cast<std::size_t>(e)].descriptors, keys::SystemID, *ecm,
                                        oldValue, newValue);
            }
        }
    }
    // In the CAT the descriptor is identified by matchValue as its PID. This step runs even when
    // the channel is invalid or there is no program table.
    if (cat)
        changed |= rewriteFirst(cat->descriptors, keys::SystemID, matchValue, oldValue, newValue);
    return changed;
}

bool SetScrCAParam(QStringView key, QStringView scope, PMTArray &pmts, TCATSection *cat,
                   const SCRProgArray *programs, int index, int streamIndex, uint16_t matchValue, uint16_t oldValue,
                   uint16_t newValue)
{
    // This family accepts two names for each scope, its own and the multiplexer-scrambler's.
    if (key == QStringView(keys::EcmPid) || key == QStringView(keys::EmmPid))
        return setPidValue(key, isEnabled(scope, {keys::Prog, keys::MuxScrProg}),
                           isEnabled(scope, {keys::PID, keys::MuxScrPID}), pmts, cat, index, streamIndex, matchValue,
                           oldValue, newValue);
    if (key != QStringView(keys::SuperCASID))
        return false;

    bool changed = false;
    const bool channelValid = validIndex(index, TScrParam::ChannelCount);
    const auto channel = static_cast<std::size_t>(std::max(index, 0));
    for (std::size_t i = 0; programs && channelValid && i < programs->size(); ++i) {
        // Records and PMTs are paired by position, so no program number is compared.
        const int pi = scrPmtIndex(pmts, static_cast<int>(i));
        if (pi < 0)
            continue;
        const TScrProgram &p = (*programs)[i];
        TPMTSection &pmt = pmts[static_cast<std::size_t>(pi)];
        // State 1 has the descriptor in the program loop and state 2 in the loops of streams
        // flagged 1; other states leave the PMT alone.
        if (p.scrambleState() == 1) {
            changed |= rewriteFirst(pmt.programDescriptors, keys::SystemID, p.programEcmPid(channel), oldValue, newValue);
        } else if (p.scrambleState() == 2) {
            for (std::size_t j = 0; j < streamCountOf(p); ++j) {
                if (p.streamScrambled(j) != 1)
                    continue;
                if (TPMTStream *stream = findStream(pmt, p.streamType(j), p.streamPid(j)))
                    changed |= rewriteFirst(stream->descriptors, keys::SystemID, p.streamEcmPid(channel, j), oldValue,
                                            newValue);
            }
        }
    }
    // Independent of the records above: a CAT that is passed is tried each time, with matchValue
    // as the PID.
    if (cat)
        changed |= rewriteFirst(cat->descriptors, keys::SystemID, matchValue, oldValue, newValue);
    return changed;
}

int MuxScrStreamOf(const TPMTSection &pmt, const BasicOutputPID<const uint8_t> &entry)
{
    // The entry's position in the PID list says nothing: derived streams stand
    // in the reverse order of the list, and ECM, EMM and unrouted entries have none.
    const auto word = entry.outputPidWord();
    // The flag has to be tested on the whole word, because streamOnPid compares only the low 13
    // bits.
    if (!word || (*word & NotRoutedFlag) != 0)
        return -1;
    return streamOnPid(pmt, *word);
}

int ScrStreamOf(const TPMTSection &pmt, const TScrProgram &program, std::size_t j)
{
    // The record's stream order says nothing either: "Edit PMT" may move or
    // renumber the PMT's streams while the record keeps them.
    if (j >= streamCountOf(program) || program.streamType(j) == EcmEntryType)
        return -1;
    // If several PMT streams share the PID, the first is returned; deriveProgram depends on this
    // to give a record stream a single PMT stream.
    return streamOnPid(pmt, program.streamPid(j));
}

} // namespace psi
