// The oracle of the multiplexer-scrambler family's generated step
// sequences: the owners of the output PIDs by the device's blocks, and the
// multiplexer-scrambler's model of what its pages show, with the checks
// after a step that went through, one that did not, and a refusal. Every
// block is decoded on the test's side (muxscrblocks.h).
#pragma once

#include "tests/devices/support/cadescplacement.h"
#include "tests/devices/support/muxscrblocks.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <tuple>

namespace muxscrsteps {

struct Kind {
    const char *name;
    const char *type;
    const char *ip;
    const char *version;
    uint32_t capability;
};

inline bool IsMuxScr(const Kind &k) { return QLatin1String(k.type) == QLatin1String("MuxScr"); }
inline bool IsIPEnc(const Kind &k) { return QLatin1String(k.type) == QLatin1String("IPEnc"); }
inline bool IsIPEncMux(const Kind &k) { return QLatin1String(k.type) == QLatin1String("IPEncMux"); }
inline bool HasPrograms(const Kind &k) { return QLatin1String(k.version) != QLatin1String("2.0.0"); }

// ---- the oracle: the device's blocks only, decoded on the test's side ----

namespace B = muxscrblocks;

inline QByteArray Device(const Kind &k, const char *suffix, int capacity = 65534)
{
    const QByteArray name = QByteArray(k.type) + suffix;
    return windowtest::LoadFromStandIn(name.constData(), QString::fromLatin1(k.ip), capacity);
}

// Who sends a PID: the keys that share a PID are one owner.
using Owner = std::tuple<int, int, int>;
enum OwnerKind { Table, Pmt, Input, Ecm, ChannelEmm, InputEmm };
using OwnerMap = std::map<int, std::set<Owner>>;

// What the output carries by the blocks given: the parameter block's channels
// and table enables (the multiplexer-scrambler's 68 bytes, the IP
// encoder-multiplexer's 92 with the enables alone, or none), the lookup
// table, the output program block; whether the device holds a CAT, NIT and
// SDT to send at all.
struct OutputSources {
    QByteArray param, lut, output;
    bool cat = true, nit = true, sdt = true;
};

inline std::optional<OwnerMap> OwnersOf(const OutputSources &src)
{
    OwnerMap at;
    const auto own = [&at](unsigned pid, Owner o) {
        pid &= 0x1FFF;
        if (pid != 0x1FFF)
            at[int(pid)].insert(o);
    };
    own(0, {Table, 0, 0});
    if (src.cat)
        own(1, {Table, 1, 0});
    std::array<bool, 2> channels{};
    bool nit = src.nit, sdt = src.sdt;
    const B::Reader param(src.param);
    if (src.param.size() == B::ParamSize || src.param.size() == B::IPEncMuxParamSize) {
        nit = nit && (param.u8(B::EnablesAt) & 4);
        sdt = sdt && (param.u8(B::EnablesAt) & 8);
    }
    if (src.param.size() == B::ParamSize) {
        channels = {bool(param.u16(16) & 1), bool(param.u16(16) & 2)};
        for (int c = 0; c < 2; ++c)
            if (channels[std::size_t(c)])
                own(param.u16(B::ChannelAt(c + 1) + 12), {ChannelEmm, c, 0});
    }
    if (nit)
        own(16, {Table, 16, 0});
    if (sdt)
        own(17, {Table, 17, 0});
    const B::Reader lut(src.lut);
    for (int e = 0; e + 6 <= src.lut.size(); e += 6)
        own(lut.u16(e + 4), {Input, int(lut.u8(e)), int(lut.u16(e + 2) & 0x1FFF)});
    const std::optional<B::OutputBlock> out = B::DecodeOutput(src.output);
    if (!out)
        return std::nullopt;
    for (std::size_t s = 0; s < out->programs.size(); ++s) {
        const B::OutputSlot &slot = out->programs[s];
        const int port = int(slot.inputPort);
        own(slot.pmtPid, {Pmt, int(s), 0});
        const unsigned pcr = slot.inputPcr & 0x1FFF;
        if (pcr > 0 && pcr < 0x1FFF)
            own(slot.outputPcr, {Input, port, int(pcr)});
        for (const B::OutputSlot::Pid &pid : slot.pids) {
            if (pid.outputPid & 0x4000)
                continue;
            own(pid.outputPid, {Input, port, int(pid.inputPid & 0x1FFF)});
            for (int c = 0; slot.scrambleMode == 2 && c < 2; ++c)
                if (channels[std::size_t(c)] && pid.scrambled == 1)
                    own(pid.ecm[c], {Ecm, c, 0});
        }
        for (int c = 0; slot.scrambleMode == 1 && c < 2; ++c)
            if (channels[std::size_t(c)])
                own(slot.ecm[c], {Ecm, c, 0});
    }
    for (const B::OutputEmm &e : out->emms)
        own(e.outputPid, {InputEmm, int(e.inputPort), int(e.inputPid & 0x1FFF)});
    return at;
}

// The first PID with more than one owner, if any.
inline std::optional<int> SharedPid(const OwnerMap &at)
{
    for (const auto &[pid, owners] : at)
        if (owners.size() > 1)
            return pid;
    return std::nullopt;
}

// An Apply that did not go through leaves what it sent on the device and
// undoes nothing: each block is the device's before the step or the one
// sent, in any mix (the lookup table goes before the parameter block, the
// programs after both). True when every clash `device` holds is one of such
// a mix, and neither whole state has a clash there: the device holds each
// block as before or as sent (an owner may come of two blocks: a channel the
// sent parameter block has in use carries the ECM PIDs of the programs held
// before), or each owner of the clash owns the PID in the whole state before
// the step or in the whole state sent.
inline bool ClashesOnlyOfAMix(const OutputSources &device, const OutputSources &before, const OutputSources &sent)
{
    const auto eitherOf = [](const QByteArray &now, const QByteArray &b, const QByteArray &s) { return now == b || now == s; };
    const bool blockwise = eitherOf(device.param, before.param, sent.param) && eitherOf(device.lut, before.lut, sent.lut)
                           && eitherOf(device.output, before.output, sent.output);
    const std::optional<OwnerMap> now = OwnersOf(device), b = OwnersOf(before), s = OwnersOf(sent);
    if (!now || !b || !s)
        return false;
    const auto ownsIn = [](const OwnerMap &m, int pid, const Owner &o) {
        const auto it = m.find(pid);
        return it != m.end() && it->second.count(o) > 0;
    };
    const auto clashIn = [](const OwnerMap &m, int pid) {
        const auto it = m.find(pid);
        return it != m.end() && it->second.size() > 1;
    };
    bool any = false;
    for (const auto &[pid, owners] : *now) {
        if (owners.size() < 2)
            continue;
        any = true;
        if (clashIn(*b, pid) || clashIn(*s, pid))
            return false;
        const int at = pid;
        if (!blockwise && std::any_of(owners.begin(), owners.end(),
                                      [&](const Owner &o) { return !ownsIn(*b, at, o) && !ownsIn(*s, at, o); }))
            return false;
    }
    return any;
}

// ---- the multiplexer-scrambler's model: what its pages show ----

// The blocks the model follows field by field, as the window's pages show
// them: taken from the device at a show, from the file when a backup is
// opened, and changed by the test's own edits.
inline const char *const kModelled[] = {"Param", "Lut", "ACIndex", "AllEncParam", "QamParam"};

inline std::optional<B::Fields> FieldsOf(const QByteArray &suffix, const QByteArray &bytes)
{
    if (suffix == "Param")
        return B::ParamFields(bytes);
    if (suffix == "Lut")
        return B::LutFields(bytes);
    if (suffix == "ACIndex")
        return B::ACFields(bytes);
    if (suffix == "AllEncParam")
        return B::RecordFields(bytes, 324, "enc");
    return B::RecordFields(bytes, 320, "qam");
}

// The fields that differ between two forms of a block ("" when none).
inline QString BlockDiff(const QByteArray &suffix, const QByteArray &a, const QByteArray &b)
{
    const std::optional<B::Fields> fa = FieldsOf(suffix, a), fb = FieldsOf(suffix, b);
    if (!fa || !fb)
        return a == b ? QString() : QStringLiteral("does not decode");
    return B::FieldDiff(*fa, *fb);
}

struct Scramble {
    int channel;
    int position;
    unsigned ecm;
};

// `out` holds a program scrambled as a whole as `e` says.
inline bool HoldsScramble(const B::OutputBlock &out, const Scramble &e)
{
    return std::any_of(out.programs.begin(), out.programs.end(), [&e](const B::OutputSlot &s) {
        return s.scrambleMode == 1 && int(s.ac[e.channel - 1]) == e.position && (s.ecm[e.channel - 1] & 0x1FFF) == e.ecm;
    });
}

struct Model {
    std::map<QByteArray, QByteArray> shown;  // by block suffix
    QByteArray output;                        // the output program block the window's table is
    bool programs = false;                    // output edits the model does not follow
    bool bitrateBad = false;                  // a bitrate the page refuses is typed
    bool channelPageBad = false;              // a channel page edit emptied by a refusal
    std::optional<Scramble> scramble;         // the last program scrambled, while unsent

    void sync(const Kind &k)
    {
        for (const char *suffix : kModelled)
            shown[suffix] = Device(k, suffix, 22400);
        output = Device(k, "OutputTS");
        programs = bitrateBad = channelPageBad = false;
        scramble.reset();
    }
    QByteArray &param() { return shown["Param"]; }
};

inline void PutU16(QByteArray &b, int at, unsigned v)
{
    if (b.size() >= at + 2) {
        b[at] = char(v & 0xFF);
        b[at + 1] = char((v >> 8) & 0xFF);
    }
}

// "Use Channel" of channel k ticked on or off: the word the box writes.
inline unsigned ChannelUseAfterClick(unsigned word, int k, bool on)
{
    const unsigned bit = 1u << (k - 1);
    return on ? (word | bit) : (word & 0x00FFu & ~bit);
}

// The repeat tests of the channel pages (both channels in use, one ECMG IP).
inline bool ChannelsRepeat(const QByteArray &param)
{
    const B::Reader r(param);
    if (param.size() != B::ParamSize || (r.u16(16) & 3) != 3)
        return false;
    const int a = B::ChannelAt(1), b = B::ChannelAt(2);
    if (r.u32(a) != r.u32(b))
        return false;
    return r.u16(a + 8) == r.u16(b + 8) || r.u16(a + 12) == r.u16(b + 12) || r.u16(a + 18) == r.u16(b + 18);
}

// The highest access-criteria position a program of `output` (or the
// unsent scramble) refers to on a channel in use; -1 when none.
inline int HighestACUsed(const QByteArray &output, const QByteArray &param, const std::optional<Scramble> &pending)
{
    int high = pending ? pending->position : -1;
    const unsigned use = param.size() == B::ParamSize ? B::Reader(param).u16(16) : 3u;
    if (const auto out = B::DecodeOutput(output))
        for (const B::OutputSlot &slot : out->programs)
            for (int c = 0; c < 2; ++c) {
                if (!(use & (1u << c)))
                    continue;
                if (slot.scrambleMode == 1)
                    high = std::max(high, int(slot.ac[c]));
                for (const B::OutputSlot::Pid &pid : slot.pids)
                    if (slot.scrambleMode == 2 && pid.scrambled == 1)
                        high = std::max(high, int(pid.ac[c]));
            }
    return high;
}

// After a step that went through: the device holds every field the pages
// show. `sent` names the blocks the step sends; `programs` whether it sent
// the output programs and tables.
inline QString ThroughFault(const Kind &k, Model &m, const QList<QByteArray> &sent, bool programs)
{
    QStringList faults;
    for (const QByteArray &suffix : sent)
        if (const QString d = BlockDiff(suffix, Device(k, suffix.constData(), 22400), m.shown[suffix]); !d.isEmpty())
            faults << QString::fromLatin1(suffix) + QStringLiteral(": ") + d;
    if (!programs)
        return faults.join(QStringLiteral("; "));
    const QByteArray deviceOutput = Device(k, "OutputTS");
    const std::optional<B::OutputBlock> out = B::DecodeOutput(deviceOutput);
    if (!out)
        return QStringLiteral("the device's output program block does not decode");
    if (!m.programs) {
        const std::optional<B::OutputBlock> shown = B::DecodeOutput(m.output);
        if (shown)
            if (const QString d = B::FieldDiff(out->fields, shown->fields); !d.isEmpty())
                faults << QStringLiteral("OutputTS: ") + d;
    }
    if (m.scramble) {
        const Scramble &e = *m.scramble;
        if (!HoldsScramble(*out, e))
            faults << QStringLiteral("no program scrambled on channel %1 with AC %2 and ECM PID %3")
                          .arg(e.channel).arg(e.position).arg(e.ecm);
    }
    // The output tables as the programs and channels give them.
    const QByteArray pmtBytes = Device(k, "OutputPMT");
    const auto pmts = B::DecodeSections(pmtBytes);
    const auto cats = B::DecodeSections(Device(k, "OutputCAT"));
    if (!pmts || !cats)
        faults << QStringLiteral("an output PMT or CAT section does not read");
    // One PMT per program and none over: a send the device took in part
    // leaves them out of step, and the next Apply puts them back in step.
    if (pmts && !pmtBytes.isEmpty() && pmts->size() != out->programs.size())
        faults << QStringLiteral("%1 output PMT sections for %2 programs").arg(pmts->size()).arg(out->programs.size());
    if (IsMuxScr(k) && pmts)
        faults << cadescplacement::PlacementFaults(Device(k, "Param", B::ParamSize), *out, *pmts);
    const B::Reader param(m.shown["Param"]);
    const unsigned use = param.u16(16);
    for (const B::OutputSlot &slot : out->programs) {
        if (!pmts || pmtBytes.isEmpty())
            break;
        const auto pmt = std::find_if(pmts->begin(), pmts->end(), [&slot](const B::Section &sec) {
            return sec.tableId == 2 && sec.extension == slot.outputProgram;
        });
        if (pmt == pmts->end()) {
            faults << QStringLiteral("no output PMT for program %1").arg(slot.outputProgram);
            continue;
        }
        for (int c = 0; slot.scrambleMode == 1 && c < 2; ++c) {
            if (!(use & (1u << c)))
                continue;
            const auto ca = B::CaOf(pmt->descriptors);
            const unsigned ecm = slot.ecm[c] & 0x1FFF;
            if (std::none_of(ca.begin(), ca.end(), [ecm](const B::CaDescriptor &d) { return d.pid == ecm; }))
                faults << QStringLiteral("program %1's PMT lacks channel %2's ECM PID %3").arg(slot.outputProgram).arg(c + 1).arg(ecm);
        }
        if (slot.scrambleMode == 0 && !B::CaOf(pmt->descriptors).empty())
            faults << QStringLiteral("clear program %1's PMT has a CA descriptor").arg(slot.outputProgram);
    }
    for (int c = 0; cats && !cats->empty() && c < 2; ++c) {
        if (!(use & (1u << c)))
            continue;
        const unsigned emm = param.u16(B::ChannelAt(c + 1) + 12);
        bool found = false;
        for (const B::Section &cat : *cats)
            for (const B::CaDescriptor &d : B::CaOf(cat.descriptors))
                found = found || d.pid == emm;
        if (!found)
            faults << QStringLiteral("the CAT lacks channel %1's EMM PID %2").arg(c + 1).arg(emm);
    }
    return faults.join(QStringLiteral("; "));
}

// The device's output PMTs: one per program of its output and none over.
inline QString PmtPerProgramFault(const Kind &k)
{
    const std::optional<B::OutputBlock> out = B::DecodeOutput(Device(k, "OutputTS"));
    const auto pmts = B::DecodeSections(Device(k, "OutputPMT"));
    if (!out || !pmts)
        return QStringLiteral("the device's output block or PMT does not decode");
    for (const B::OutputSlot &slot : out->programs)
        if (std::none_of(pmts->begin(), pmts->end(), [&slot](const B::Section &sec) {
                return sec.tableId == 2 && sec.extension == slot.outputProgram;
            }))
            return QStringLiteral("no PMT for program %1 (%2 programs, %3 PMT sections in %4 bytes)")
                .arg(slot.outputProgram)
                .arg(out->programs.size())
                .arg(pmts->size())
                .arg(Device(k, "OutputPMT").size());
    if (pmts->size() != out->programs.size())
        return QStringLiteral("%1 PMTs for %2 programs").arg(pmts->size()).arg(out->programs.size());
    return {};
}

// After a step that did not go through: each block is the device's as it
// was before the step, or as the pages show it (taken before the step failed).
inline QString PartialFault(const Kind &k, Model &m, const std::map<QByteArray, QByteArray> &before)
{
    QStringList faults;
    for (const char *suffix : kModelled) {
        const QByteArray device = Device(k, suffix, 22400);
        if (!BlockDiff(suffix, device, before.at(suffix)).isEmpty()
            && !BlockDiff(suffix, device, m.shown[suffix]).isEmpty())
            faults << QStringLiteral("%1: neither as before nor as shown: %2")
                          .arg(QLatin1String(suffix), BlockDiff(suffix, device, m.shown[suffix]));
    }
    return faults.join(QStringLiteral("; "));
}

// A refused Apply is right only when the model itself says why. The sheet
// and the grid meet the output table the window shows; "Apply Parameters"
// sends no program, so they also meet the one the device holds and goes on
// carrying (`deviceOutput`, given for that Apply only).
inline bool RefusalExplained(const Model &m, const QStringList &messages, const QByteArray *deviceOutput = nullptr)
{
    if (m.bitrateBad || m.channelPageBad)
        return true;
    const QByteArray param = m.shown.at("Param");
    if (ChannelsRepeat(param))
        return true;
    OutputSources src;
    src.param = param;
    src.lut = m.shown.at("Lut");
    for (const QByteArray *output : {&m.output, deviceOutput}) {
        if (!output)
            continue;
        src.output = *output;
        const std::optional<OwnerMap> owners = OwnersOf(src);
        if (owners && SharedPid(*owners))
            return true;
    }
    // Output edits the model does not follow: a PID or ECM refusal of theirs.
    const auto named = [&messages](const char *word) {
        return std::any_of(messages.begin(), messages.end(),
                           [word](const QString &t) { return t.contains(QLatin1String(word)); });
    };
    return m.programs && (named("Conflict With Other PID") || named("ECM"));
}

}  // namespace muxscrsteps
