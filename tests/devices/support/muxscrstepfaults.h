// The generated multiplexer-scrambler step sequences' checks of a window
// against the stand-in: (a) the owners of every output PID the device
// carries, (b) every block the window holds is the device's, and the
// blocks an Apply with no edit sends back.
#pragma once

#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrwindow.h"
#include "tests/devices/support/muxscrstepsoracle.h"
#include "tests/devices/support/muxscrsteps.h"

#include <QList>

#include <map>
#include <set>
#include <algorithm>
#include <optional>

namespace muxscrsteps {

// What the device's output carries, by its blocks.
inline OutputSources DeviceSources(const Kind &k)
{
    OutputSources src;
    src.cat = !Device(k, "OutputCAT").isEmpty();
    src.nit = !Device(k, "OutputNIT").isEmpty();
    src.sdt = !Device(k, "OutputSDT").isEmpty();
    if (IsMuxScr(k))
        src.param = Device(k, "Param", B::ParamSize);
    else if (IsIPEncMux(k))
        src.param = Device(k, "Param", B::IPEncMuxParamSize);
    if (!IsIPEnc(k))
        src.lut = Device(k, "Lut", 1200);
    src.output = Device(k, "OutputTS");
    return src;
}

// The clashes a step not gone through left on the device (MixLeft), by
// PID, with the owners the device held there. The console takes a clash the
// device holds as the device's: it names it at a read and lets later steps
// send it back. So each stays allowed, with no owner added, until the device
// no longer holds it (PruneHeldClashes).
using HeldClashes = std::map<int, std::set<Owner>>;

inline void AddHeldClashes(HeldClashes &held, const OutputSources &mix)
{
    if (const std::optional<OwnerMap> owners = OwnersOf(mix))
        for (const auto &[pid, who] : *owners)
            if (who.size() > 1)
                held[pid].insert(who.begin(), who.end());
}

// Drops the held clashes the device's output no longer has.
inline void PruneHeldClashes(HeldClashes &held, const Kind &k)
{
    const std::optional<OwnerMap> owners = OwnersOf(DeviceSources(k));
    for (auto it = held.begin(); it != held.end();) {
        const auto now = owners ? owners->find(it->first) : OwnerMap::const_iterator();
        it = owners && now != owners->end() && now->second.size() > 1 ? std::next(it) : held.erase(it);
    }
}

// (a): the owners of every PID the device's output carries, as its blocks
// say; a clash of `held` whose owners the device still holds there is none
// of the step's.
inline QString OwnerFault(const Kind &k, const HeldClashes *held = nullptr)
{
    const OutputSources device = DeviceSources(k);
    const std::optional<OwnerMap> owners = OwnersOf(device);
    if (!owners)
        return QStringLiteral("the device's output program block does not decode");
    for (const auto &[pid, who] : *owners) {
        if (who.size() < 2)
            continue;
        if (held && held->count(pid)
            && std::includes(held->at(pid).begin(), held->at(pid).end(), who.begin(), who.end()))
            continue;
        QStringList names;
        for (const auto &[kind, a, b] : who)
            names << QStringLiteral("%1/%2/%3").arg(kind).arg(a).arg(b);
        return QStringLiteral("PID %1 has %2 owners on the device (%3)").arg(pid).arg(who.size()).arg(names.join(QLatin1Char(' ')));
    }
    return {};
}

// After an Apply (`which`: 0 "Apply ", 1 "Apply Parameters", 2 the
// modulator's) that did not go through: the device's output sources, when
// every clash they hold is one only a mix of `before` and what the step sent
// makes (ClashesOnlyOfAMix). What it sent is as the model shows it: the
// pages, and the programs of "Apply " (those the model does not follow: the
// output table the window showed as the step began, `shownOutput`, as it
// goes out).
inline std::optional<OutputSources> MixLeft(const Kind &k, const OutputSources &before, Model &model, int which,
                                            const QByteArray &shownOutput)
{
    const OutputSources now = DeviceSources(k);
    OutputSources sent = before;
    if (which != 2) {
        sent.param = model.param();
        sent.lut = model.shown["Lut"];
        sent.cat = now.cat;
        sent.nit = now.nit;
        sent.sdt = now.sdt;
    }
    if (which == 0)
        sent.output = model.programs ? (shownOutput.isEmpty() ? now.output : shownOutput) : model.output;
    if (!ClashesOnlyOfAMix(now, before, sent))
        return std::nullopt;
    return now;
}

// What the operator changed and has not yet sent.
struct Pending {
    bool pages = false;     // parameter pages (they hold the edit, the blocks do not)
    bool click = false;     // "Use Channel": the parameter block's channel-use word follows it at once
    bool acList = false;    // the AC list taken with its "OK"
    bool programs = false;  // the output table
    bool any() const { return pages || click || acList || programs; }
};

inline QString Differs(const QString &what, const QByteArray &window, const QByteArray &device)
{
    if (window == device)
        return {};
    return what + QStringLiteral(": window %1, device %2").arg(QString::fromLatin1(window.left(24).toHex()),
                                                                  QString::fromLatin1(device.left(24).toHex()));
}

// The device's blocks before a step, by block suffix.
using Snapshot = std::map<QByteArray, QByteArray>;
// The blocks a window may hold besides the device's, by block suffix: each
// one the device held before a step stopped (or whose read-back was cut
// short) since the window last read the device.
using HeldCandidates = std::map<QByteArray, QList<QByteArray>>;
inline void AddCandidates(HeldCandidates &c, const Snapshot &blocks)
{
    for (const auto &[suffix, bytes] : blocks)
        if (!c[suffix].contains(bytes))
            c[suffix].append(bytes);
}

// (b): each block the window holds is the device's, apart from `pending`.
// After "Stop Operation" stopped a Set whose answer was lost, the window
// cannot know the device took it: a block may then be the device's as it
// was before the step (`before`), and nothing else.
inline QString BlockFault(const Kind &k, DeviceWindow *window, const Pending &pending,
                          const HeldCandidates *before = nullptr)
{
    QStringList faults;
    const auto same = [&](const char *suffix, int capacity, QByteArray held, bool channelUseEdited = false) {
        QList<QByteArray> allowed{Device(k, suffix, capacity)};
        if (before && before->count(suffix))
            for (const QByteArray &earlier : before->at(suffix))
                allowed << earlier.left(capacity);
        const auto cut = [channelUseEdited](QByteArray b) {
            if (channelUseEdited && b.size() == 68)
                b.remove(16, 2);
            return b;
        };
        if (std::none_of(allowed.begin(), allowed.end(), [&](const QByteArray &a) { return cut(a) == cut(held); }))
            faults << Differs(QString::fromLatin1(k.type) + QLatin1String(suffix), held, allowed.front());
    };
    const muxscr::MuxScrData *family = nullptr;
    if (auto *w = qobject_cast<TFrmMuxSCR *>(window)) {
        family = &w->data();
        same("Param", 68, w->data().param, pending.click);
        if (!pending.acList)
            same("ACIndex", 22400, w->data().acList.value_or(QByteArray()));
        same("QamParam", 320, w->data().qamParam.value_or(QByteArray()));
    } else if (auto *w = qobject_cast<TFrmIPEncMux *>(window)) {
        family = &w->data().mux;
        same("Param", 92, ipencmux::EncodeIPEncMuxParam(w->data().param));
        same("IPParam", 184, w->data().ipParam.value_or(QByteArray()));
    } else if (auto *w = qobject_cast<TFrmIPEnc *>(window)) {
        family = &w->data().mux;
        same("Param", 92, w->data().param);
        same("IPParam", 184, w->data().ipParam);
        same("AllEncParam", 2592, w->data().encParam);
    }
    if (!family)
        return QStringLiteral("no window of the type");
    if (!IsIPEnc(k)) {
        same("Lut", 1200, family->lut.value_or(QByteArray()));
        same("AllEncParam", 2592, family->encParam.value_or(QByteArray()));
    }
    if (HasPrograms(k) && !pending.programs) {
        // The window's used slots, in slot order, against the device's records.
        const std::optional<B::OutputBlock> device = B::DecodeOutput(Device(k, "OutputTS"));
        const mux::OutputTSTable &held = family->output();
        std::size_t record = 0;
        for (int s = 0; device && s < mux::MaxPrograms; ++s) {
            if (!held.used(s))
                continue;
            const B::OutputSlot *d = record < device->programs.size() ? &device->programs[record] : nullptr;
            ++record;
            if (!d || held.outputProgramNumber(s) != d->outputProgram || held.pmtPid(s) != d->pmtPid
                || held.slotU16(s, mux::OutputSlot::ScrambleMode) != d->scrambleMode) {
                faults << QStringLiteral("output slot %1").arg(s);
                break;
            }
        }
        if (!device)
            faults << QStringLiteral("output block does not decode");
        else if (faults.isEmpty() && record != device->programs.size())
            faults << QStringLiteral("the window holds %1 output programs, the device %2").arg(record).arg(device->programs.size());
    }
    return faults.join(QStringLiteral("; "));
}

inline QString NumberList(const std::set<unsigned> &numbers)
{
    QStringList list;
    for (const unsigned n : numbers)
        list << QString::number(n);
    return list.join(QLatin1Char(','));
}

// Every table of `sections` whole: the sections of one table (table id and
// id field) share one version and current_next set, and number 0 to last
// once each.
inline QString WholeTablesFault(const QString &what, const std::vector<B::Section> &sections)
{
    std::map<std::pair<unsigned, unsigned>, std::vector<const B::Section *>> tables;
    for (const B::Section &sec : sections)
        tables[{sec.tableId, sec.extension}].push_back(&sec);
    for (const auto &[key, parts] : tables) {
        std::set<unsigned> numbers;
        for (const B::Section *sec : parts) {
            if (sec->version != parts.front()->version || !(sec->version & 1) || sec->last != parts.front()->last
                || !numbers.insert(sec->number).second)
                return QStringLiteral("%1 table %2/%3 is not whole").arg(what).arg(key.first).arg(key.second);
        }
        if (numbers.size() != parts.front()->last + 1 || *numbers.rbegin() != parts.front()->last)
            return QStringLiteral("%1 table %2/%3 lacks a section").arg(what).arg(key.first).arg(key.second);
    }
    return {};
}

// What a receiver of the device's output finds, decoded from the device's
// blocks alone: every table whole; every program of the output program
// block has its PMT and its SDT service, and nothing else is announced;
// every CA descriptor of the CAT and the PMTs belongs to a channel in use
// (the parameter block), a program or stream scrambled on it, or an ECM or
// EMM the output routes from an input. Tables the device does not hold are
// not judged.
inline QString ReceiverFault(const Kind &k)
{
    const std::optional<B::OutputBlock> out = B::DecodeOutput(Device(k, "OutputTS"));
    const QByteArray pmtBytes = Device(k, "OutputPMT"), catBytes = Device(k, "OutputCAT"),
                     sdtBytes = Device(k, "OutputSDT");
    const auto pmts = B::DecodeSections(pmtBytes), cats = B::DecodeSections(catBytes), sdts = B::DecodeSections(sdtBytes);
    if (!out || !pmts || !cats || !sdts)
        return QStringLiteral("receiver: a block or table of the output does not decode");
    QStringList faults;
    for (const auto &[what, sections] : {std::pair{QStringLiteral("PMT"), &*pmts}, {QStringLiteral("CAT"), &*cats},
                                         {QStringLiteral("SDT"), &*sdts}})
        faults << WholeTablesFault(what, *sections);
    const QByteArray param = IsMuxScr(k) ? Device(k, "Param", 68) : QByteArray();
    const B::Reader pr(param);
    std::array<std::optional<B::CaDescriptor>, 2> channels;  // CA system id and EMM PID of a channel in use
    for (int c = 0; param.size() == B::ParamSize && c < 2; ++c)
        if (pr.u16(16) & (1u << c))
            channels[std::size_t(c)] = B::CaDescriptor{pr.u16(B::ChannelAt(c + 1) + 14), pr.u16(B::ChannelAt(c + 1) + 12) & 0x1FFF};
    const auto isChannel = [&](const B::CaDescriptor &d, int c, unsigned pid) {
        return channels[std::size_t(c)] && channels[std::size_t(c)]->system == d.system && (pid & 0x1FFF) == d.pid;
    };
    std::set<unsigned> programs, services;
    for (const B::OutputSlot &slot : out->programs)
        programs.insert(slot.outputProgram);
    for (const B::Section &sec : *sdts)
        if (sec.tableId == 0x42)
            for (const B::Section::Stream &service : sec.streams)
                if (!services.insert(service.pid).second)
                    faults << QStringLiteral("receiver: service %1 announced twice").arg(service.pid);
    if (!sdtBytes.isEmpty() && services != programs)
        faults << QStringLiteral("receiver: SDT services {%1} for programs {%2}").arg(NumberList(services), NumberList(programs));
    for (const B::Section &sec : *pmts)
        if (sec.tableId == 2 && !programs.count(sec.extension))
            faults << QStringLiteral("receiver: a PMT of program %1, which the output does not carry").arg(sec.extension);
    for (const B::OutputSlot &slot : out->programs) {
        const auto pmt = std::find_if(pmts->begin(), pmts->end(), [&slot](const B::Section &sec) {
            return sec.tableId == 2 && sec.extension == slot.outputProgram;
        });
        if (pmt == pmts->end()) {
            if (!pmtBytes.isEmpty())
                faults << QStringLiteral("receiver: program %1 has no PMT").arg(slot.outputProgram);
            continue;
        }
        // ECM PIDs the program routes from its input carry the input's descriptors.
        std::set<unsigned> routedEcms;
        for (const B::OutputSlot::Pid &pid : slot.pids)
            if (pid.streamType == 256 || pid.streamType == 127)
                routedEcms.insert(pid.outputPid & 0x1FFF);
        for (const B::CaDescriptor &d : B::CaOf(pmt->descriptors)) {
            const bool channel = slot.scrambleMode == 1 && (isChannel(d, 0, slot.ecm[0]) || isChannel(d, 1, slot.ecm[1]));
            if (!channel && !routedEcms.count(d.pid))
                faults << QStringLiteral("receiver: program %1's PMT announces ECM PID %2 of CA system %3")
                              .arg(slot.outputProgram).arg(d.pid).arg(d.system);
        }
        for (const B::Section::Stream &stream : pmt->streams)
            for (const B::CaDescriptor &d : B::CaOf(stream.descriptors)) {
                const bool channel = std::any_of(slot.pids.begin(), slot.pids.end(), [&](const B::OutputSlot::Pid &pid) {
                    return (slot.scrambleMode == 1 || pid.scrambled == 1) && (isChannel(d, 0, pid.ecm[0]) || isChannel(d, 1, pid.ecm[1]));
                });
                if (!channel && !routedEcms.count(d.pid))
                    faults << QStringLiteral("receiver: program %1's stream %2 announces ECM PID %3 of CA system %4")
                                  .arg(slot.outputProgram).arg(stream.pid).arg(d.pid).arg(d.system);
            }
    }
    std::set<unsigned> emms;  // an entry a parse took out holds the null PID and sends nothing
    for (const B::OutputEmm &e : out->emms)
        if ((e.outputPid & 0x1FFF) != 0x1FFF)
            emms.insert(e.outputPid & 0x1FFF);
    for (const B::Section &sec : *cats)
        for (const B::CaDescriptor &d : B::CaOf(sec.descriptors))
            if (!isChannel(d, 0, d.pid) && !isChannel(d, 1, d.pid) && !emms.count(d.pid))
                faults << QStringLiteral("receiver: the CAT announces EMM PID %1 of CA system %2").arg(d.pid).arg(d.system);
    faults.removeAll(QString());
    return faults.join(QStringLiteral("; "));
}

// A table block in a few words, decoded here: per section its table id,
// id field, version and what it announces (CA descriptors, streams, services).
inline QString TableSummary(const QByteArray &bytes)
{
    const auto sections = B::DecodeSections(bytes);
    if (!sections)
        return QStringLiteral("(does not decode)");
    QStringList parts;
    const auto cas = [](const std::vector<B::Descriptor> &ds) {
        QStringList l;
        for (const B::CaDescriptor &d : B::CaOf(ds))
            l << QStringLiteral("%1:%2").arg(d.system).arg(d.pid);
        for (const B::Descriptor &d : ds)
            if (d.tag != 9)
                l << QStringLiteral("tag%1").arg(d.tag);
        return l.join(QLatin1Char(' '));
    };
    for (const B::Section &sec : *sections) {
        QStringList items;
        for (const B::Section::Stream &st : sec.streams)
            items << QStringLiteral("%1/%2[%3]").arg(st.type).arg(st.pid).arg(cas(st.descriptors));
        parts << QStringLiteral("%1/%2 v%3 #%4/%5 [%6] {%7}")
                     .arg(sec.tableId).arg(sec.extension).arg(sec.version >> 1 & 0x1F).arg(sec.number).arg(sec.last)
                     .arg(cas(sec.descriptors), items.join(QLatin1Char(' ')));
    }
    return parts.join(QStringLiteral("; "));
}

// The blocks of a device the twin comparison reads, by suffix.
inline QList<const char *> TwinBlocks(const Kind &k)
{
    QList<const char *> blocks{"Param", "Lut", "OutputTS", "OutputPMT", "OutputCAT", "OutputSDT", "OutputNIT"};
    if (IsMuxScr(k))
        blocks << "ACIndex";
    else
        blocks << "IPParam";
    return blocks;
}

// Every block of the device at `ip` against the twin's at `twinIp`, byte for
// byte; a table that differs is told decoded on both.
inline QString TwinFault(const Kind &k, const QString &ip, const QString &twinIp)
{
    QStringList faults;
    for (const char *suffix : TwinBlocks(k)) {
        const QByteArray name = QByteArray(k.type) + suffix;
        const QByteArray a = windowtest::LoadFromStandIn(name.constData(), ip, 65534);
        const QByteArray b = windowtest::LoadFromStandIn(name.constData(), twinIp, 65534);
        if (a == b)
            continue;
        if (QByteArray(suffix).startsWith("Output") && QByteArray(suffix) != "OutputTS")
            faults << QStringLiteral("%1: device %2, twin %3").arg(QLatin1String(suffix), TableSummary(a), TableSummary(b));
        else if (QByteArray(suffix) == "OutputTS")
            faults << QStringLiteral("OutputTS: ")
                          + B::FieldDiff(B::DecodeOutput(a).value_or(B::OutputBlock{}).fields,
                                         B::DecodeOutput(b).value_or(B::OutputBlock{}).fields);
        else
            faults << Differs(QLatin1String(suffix), a, b);
    }
    return faults.join(QStringLiteral("; "));
}

// The blocks an "Apply " sends back unchanged when nothing was edited.
inline const char *const kApplied[] = {"Param", "IPParam", "Lut", "ACIndex", "OutputTS", "AllEncParam", "QamParam"};

inline QList<QByteArray> AppliedBlocks(const Kind &k)
{
    QList<QByteArray> all;
    for (const char *suffix : kApplied)
        all << Device(k, suffix);
    return all;
}

inline QString ChangedBlocks(const Kind &k, const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    QStringList changed;
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << QString::fromLatin1(k.type) + QLatin1String(kApplied[i])
                           + QStringLiteral(" %1 -> %2").arg(QString::fromLatin1(before[i].left(32).toHex()),
                                                             QString::fromLatin1(after[i].left(32).toHex()));
    return changed.join(QStringLiteral("; "));
}

}  // namespace muxscrsteps
