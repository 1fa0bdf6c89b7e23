// A receiver's rule for the multiplexer-scrambler's output PMTs, decoded on
// the test's side (muxscrblocks.h): a CA descriptor in a stream's loop that
// carries the (channel's CA system id, ECM PID) of a PID entry scrambled by
// itself sits on the stream of an entry it belongs to, the PMT stream on
// that entry's output PID; and each such entry of a program not scrambled as
// a whole has its descriptor there for every channel in use. Where an entry
// stands in the PID list says nothing: derived streams stand in the reverse
// order of the list, and ECM, EMM and unrouted entries have no stream.
#pragma once

#include "tests/devices/support/muxscrblocks.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <vector>

namespace cadescplacement {

namespace B = muxscrblocks;

struct CaPair {
    unsigned system = 0, pid = 0;
    friend bool operator==(const CaPair &, const CaPair &) = default;
};

// Not an ECM or EMM entry.
inline bool StreamEntry(const B::OutputSlot::Pid &e)
{
    const unsigned type = e.streamType;
    return type != 126 && type != 127 && type != 256 && type != 512;
}

// The PMT stream of entry `e`, or none (an unrouted entry has none, even
// while a stream on its PID is still listed).
inline const B::Section::Stream *StreamOf(const B::Section &pmt, const B::OutputSlot::Pid &e)
{
    if (!StreamEntry(e) || (e.outputPid & 0x4000))
        return nullptr;
    const auto s = std::find_if(pmt.streams.begin(), pmt.streams.end(),
                                [&e](const B::Section::Stream &st) { return st.pid == (e.outputPid & 0x1FFF); });
    return s == pmt.streams.end() ? nullptr : &*s;
}

// `param`: the device's parameter block (68 bytes: the channels' CAS IDs and
// the channel-use word); `out` its output program block; `sections` its
// output PMT sections.
inline QStringList PlacementFaults(const QByteArray &param, const B::OutputBlock &out,
                                   const std::vector<B::Section> &sections)
{
    if (param.size() < B::ParamSize)
        return {QStringLiteral("the parameter block does not read")};
    const B::Reader r(param);
    const unsigned use = r.u16(16);
    const std::array<unsigned, 2> system{r.u16(B::ChannelAt(1) + 14), r.u16(B::ChannelAt(2) + 14)};
    const auto pairOf = [&system](const B::OutputSlot::Pid &e, int c) { return CaPair{system[c], e.ecm[c] & 0x1FFFu}; };
    QStringList faults;
    for (const B::OutputSlot &slot : out.programs) {
        const auto pmt = std::find_if(sections.begin(), sections.end(), [&slot](const B::Section &s) {
            return s.tableId == 2 && s.extension == slot.outputProgram;
        });
        if (pmt == sections.end())
            continue;
        const auto owns = [&](const B::OutputSlot::Pid &e, const CaPair &p) {
            return StreamEntry(e) && e.scrambled == 1 && (pairOf(e, 0) == p || pairOf(e, 1) == p);
        };
        for (const B::Section::Stream &stream : pmt->streams) {
            for (const B::CaDescriptor &d : B::CaOf(stream.descriptors)) {
                const CaPair p{d.system, d.pid};
                const auto owner = std::find_if(slot.pids.begin(), slot.pids.end(),
                                                [&](const B::OutputSlot::Pid &e) { return owns(e, p); });
                if (owner == slot.pids.end())
                    continue;
                const bool here = std::any_of(slot.pids.begin(), slot.pids.end(), [&](const B::OutputSlot::Pid &e) {
                    return owns(e, p) && StreamOf(*pmt, e) == &stream;
                });
                if (!here)
                    faults << QStringLiteral("program %1's stream %2 carries the CA descriptor (%3, %4) of entry PID %5")
                                  .arg(slot.outputProgram).arg(stream.pid).arg(p.system).arg(p.pid)
                                  .arg(owner->outputPid & 0x1FFF);
            }
        }
        for (const B::OutputSlot::Pid &e : slot.pids) {
            const B::Section::Stream *stream = slot.scrambleMode == 1 || e.scrambled != 1 ? nullptr : StreamOf(*pmt, e);
            for (int c = 0; stream && c < 2; ++c) {
                const CaPair p = pairOf(e, c);
                const auto ca = B::CaOf(stream->descriptors);
                if ((use & (1u << c))
                    && std::none_of(ca.begin(), ca.end(), [&p](const B::CaDescriptor &d) { return CaPair{d.system, d.pid} == p; }))
                    faults << QStringLiteral("program %1's stream %2 lacks channel %3's CA descriptor (%4, %5)")
                                  .arg(slot.outputProgram).arg(stream->pid).arg(c + 1).arg(p.system).arg(p.pid);
            }
        }
    }
    return faults;
}

// The scramblers' rule: the PMT stream of stream j of a program record (436
// bytes: stream count at 12, PIDs at 14, types at 54) is the first PMT
// stream on that stream's PID, wherever either stands in its list ("Edit
// PMT" may move or renumber the PMT's streams); a type-127 entry has none.
// `pmtStreamPids`: the PIDs of the PMT's streams in order. The record
// stream whose descriptors PMT stream `e` carries, or none.
inline std::optional<int> ScrRecordStreamOf(const QByteArray &record, const std::vector<int> &pmtStreamPids, int e)
{
    if (record.size() < 436 || e < 0 || e >= int(pmtStreamPids.size()))
        return std::nullopt;
    const int pid = pmtStreamPids[std::size_t(e)] & 0x1FFF;
    if (std::find(pmtStreamPids.begin(), pmtStreamPids.begin() + e, pid) != pmtStreamPids.begin() + e)
        return std::nullopt;  // a second stream on the PID
    const int streams = std::min(int(quint8(record[12])), 20);
    for (int j = 0; j < streams; ++j) {
        const int own = (quint8(record[14 + 2 * j]) | quint8(record[15 + 2 * j]) << 8) & 0x1FFF;
        if (quint8(record[54 + j]) != 0x7F && own == pid)
            return j;
    }
    return std::nullopt;
}

}  // namespace cadescplacement
