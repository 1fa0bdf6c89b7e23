// The window's output table seen as the block the device holds would
// carry it, read through the table's field getters only, and the fields
// where the two part.
#pragma once

#include "devices/mux/programtables.h"
#include "tests/devices/support/muxblockdecode.h"

#include <QStringList>

#include <algorithm>

namespace muxview {

using namespace mux;

// The window's table as a block would carry it: its used slots in order,
// every field the oracle compares (length words aside).
inline muxdecode::Block WindowView(const OutputTableImage &t)
{
    muxdecode::Block b;
    b.tsid = t.tsid();
    b.count = t.programCount();
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!t.used(s))
            continue;
        muxdecode::Program p{0, t.inputPort(s), t.inputProgramNumber(s), t.outputProgramNumber(s), t.pmtPid(s),
                             t.inputPcrPid(s), t.outputPcrPid(s), t.serviceType(s),
                             t.slotFieldBytes(s, ProgramSlot::ServiceName, ProgramSlot::NameSize),
                             t.slotFieldBytes(s, ProgramSlot::ProviderName, ProgramSlot::NameSize), {}};
        for (int e = 0; e < t.pidCount(s); ++e)
            p.pids.push_back({t.pidU8(s, e, ProgramPidField::InputPort), t.pidU8(s, e, ProgramPidField::OutputPort),
                              t.pidU16(s, e, ProgramPidField::InputPid), t.pidU16(s, e, ProgramPidField::StreamType),
                              t.pidU16(s, e, ProgramPidField::OutputPid)});
        b.programs.push_back(std::move(p));
    }
    for (int h = 0; h < t.emmCount(); ++h) {
        const OutputEmmEntry e = t.emm(h);
        b.emms.push_back({e.inputPort, e.outputPort, e.inputEmmPid, e.outputEmmPid});
    }
    return b;
}

// Where the window's table and the device's block part, length words aside.
inline QStringList BlockDifferences(muxdecode::Block device, muxdecode::Block window, int port)
{
    device.length = window.length = 0;
    for (auto *b : {&device, &window})
        for (muxdecode::Program &p : b->programs)
            p.length = 0;
    QStringList faults;
    const QString at = QStringLiteral("port %1 ").arg(port + 1);
    if (device.tsid != window.tsid || device.count != window.count)
        faults << at + QStringLiteral("head %1/%2, window %3/%4").arg(device.tsid).arg(device.count).arg(window.tsid).arg(window.count);
    if (device.programs.size() != window.programs.size())
        faults << at + QStringLiteral("%1 programs, window %2").arg(device.programs.size()).arg(window.programs.size());
    for (std::size_t s = 0; s < std::min(device.programs.size(), window.programs.size()); ++s)
        if (!(device.programs[s] == window.programs[s]))
            faults << at + QStringLiteral("program %1 (number %2) differs").arg(s).arg(device.programs[s].outputNumber);
    if (device.emms != window.emms)
        faults << at + QStringLiteral("EMM entries differ");
    return faults;
}

} // namespace muxview
