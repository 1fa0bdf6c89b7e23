#pragma once

// Fixtures of the old multiplexer tests: a main window that records every
// message box and answers with a chosen result, and input ports filled from
// PID lists.

#include "core/mainmessages.h"
#include "devices/mux/oldmuxtables.h"

#include <vector>

namespace oldmuxtest {

struct AnsweringSink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> progress;
    std::vector<LogRecordVariant> logs;
    int answer = ResultYes;
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        boxes.push_back(r);
        return answer;
    }
    void showProgress(const TProgressReport &p) override { progress.push_back(p); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &record, quint8) override { logs.push_back(record); }
    bool sawText(const QString &text) const
    {
        for (const auto &b : boxes)
            if (b.Text == text)
                return true;
        return false;
    }
};

// Installs the sink for the lifetime of the guard.
struct SinkGuard {
    explicit SinkGuard(MainWindowSink *sink) { SetMainWindowSink(sink); }
    ~SinkGuard() { SetMainWindowSink(nullptr); }
};

using Pid = mux::InputPortTable::Pid;

// Port `port` with programs given by their PID lists; the PCR is the first
// PID unless `pcrs` names one. Program numbers 100 x (port + 1) + k.
inline void FillPort(mux::InputPortTable &t, int port, const std::vector<std::vector<Pid>> &programs,
                     const std::vector<uint16_t> &pcrs = {}, const std::vector<uint16_t> &emms = {})
{
    t.setHead(100, uint16_t(0x10 + port), uint16_t(port), uint16_t(programs.size()));
    for (std::size_t k = 0; k < programs.size(); ++k) {
        const uint16_t pcr = k < pcrs.size() ? pcrs[k] : (programs[k].empty() ? 0x1FFF : programs[k][0].pid);
        t.setProgram(int(k), uint16_t(100 * (port + 1) + k), uint16_t(0x100 + k), pcr, 1,
                     "Service" + QByteArray::number(int(k)), "Provider", programs[k]);
    }
    t.setEmmPids(emms);
}

// A used output slot with its numbers and PIDs as (stream type, output PID).
inline void UseSlot(mux::MuxOutputTable &out, int slot, uint16_t inputPort, uint16_t number,
                    const std::vector<Pid> &pids)
{
    out.setUsed(slot, true);
    out.setProgramCount(uint16_t(out.programCount() + 1));
    out.setSlotU16(slot, mux::MuxSlot::InputPort, inputPort);
    out.setSlotU16(slot, mux::MuxSlot::InputProgramNumber, number);
    out.setSlotU16(slot, mux::MuxSlot::OutputProgramNumber, number);
    out.setSlotName(slot, mux::MuxSlot::ServiceName, "P" + QByteArray::number(number));
    out.setPidCount(slot, int(pids.size()));
    for (std::size_t p = 0; p < pids.size(); ++p) {
        out.setPidU16(slot, int(p), mux::MuxPid::StreamType, pids[p].streamType);
        out.setPidU16(slot, int(p), mux::MuxPid::InputPid, pids[p].pid);
        out.setPidU16(slot, int(p), mux::MuxPid::OutputPid, pids[p].pid);
    }
}

} // namespace oldmuxtest
