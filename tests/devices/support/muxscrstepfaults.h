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
        src.param = Device(k, "Param", 68);
    if (!IsIPEnc(k))
        src.lut = Device(k, "Lut", 1200);
    src.output = Device(k, "OutputTS");
    return src;
}

// (a): the owners of every PID the device's output carries, as its blocks
// say; none is wrong while the device holds `mix` (MixLeft).
inline QString OwnerFault(const Kind &k, const OutputSources *mix = nullptr)
{
    const OutputSources device = DeviceSources(k);
    if (mix && SameSources(device, *mix))
        return {};
    const std::optional<OwnerMap> owners = OwnersOf(device);
    if (!owners)
        return QStringLiteral("the device's output program block does not decode");
    if (const auto pid = SharedPid(*owners))
    {
        QStringList who;
        for (const auto &[kind, a, b] : owners->at(*pid))
            who << QStringLiteral("%1/%2/%3").arg(kind).arg(a).arg(b);
        return QStringLiteral("PID %1 has %2 owners on the device (%3)").arg(*pid).arg(owners->at(*pid).size()).arg(who.join(QLatin1Char(' ')));
    }
    return {};
}

// After an Apply (`which`: 0 "Apply ", 1 "Apply Parameters", 2 the
// modulator's) that did not go through: the device's output sources, when
// every clash they hold is one only a mix of `before` and what the step sent
// makes (ClashesOnlyOfAMix). What it sent is as the model shows it: the
// pages, and the programs of "Apply " (those the model does not follow: the
// device's, which are the sent ones once taken).
inline std::optional<OutputSources> MixLeft(const Kind &k, const OutputSources &before, Model &model, int which)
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
        sent.output = model.programs ? now.output : model.output;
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

// (b): each block the window holds is the device's, apart from `pending`.
// After "Stop Operation" stopped a Set whose answer was lost, the window
// cannot know the device took it: a block may then be the device's as it
// was before the step (`before`), and nothing else.
inline QString BlockFault(const Kind &k, DeviceWindow *window, const Pending &pending, const Snapshot *before = nullptr)
{
    QStringList faults;
    const auto same = [&](const char *suffix, int capacity, QByteArray held, bool channelUseEdited = false) {
        QByteArray device = Device(k, suffix, capacity);
        QByteArray earlier = before && before->count(suffix) ? before->at(suffix).left(capacity) : device;
        if (channelUseEdited)
            for (QByteArray *b : {&held, &device, &earlier})
                if (b->size() == 68)
                    b->remove(16, 2);
        if (held != device && held != earlier)
            faults << Differs(QString::fromLatin1(k.type) + QLatin1String(suffix), held, device);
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
