#pragma once

// Fixtures of the old multiplexer tests: a main window that records every
// message box and answers with a chosen result, and input ports filled from
// PID lists.

#include "core/messages/mainmessages.h"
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

inline void AppendLe16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

// One port record of an input program block: program n has number
// `numbers[n]`, PMT PID 0x20 + number, PCR PID 0x100 + number and `pids`
// video PIDs from 0x100 + number.
inline QByteArray InputBlockRecord(int port, const std::vector<int> &numbers, int pids = 1)
{
    QByteArray details;
    for (int n : numbers) {
        QByteArray d;
        AppendLe16(d, 92 + 4 * pids);
        AppendLe16(d, n);
        AppendLe16(d, 0);
        AppendLe16(d, 0x100 + n);
        AppendLe16(d, 1);
        d.append(("Prog" + QByteArray::number(n)).leftJustified(40, '\0'));
        d.append(QByteArray(40, '\0'));
        AppendLe16(d, pids);
        for (int p = 0; p < pids; ++p) {
            AppendLe16(d, 2);
            AppendLe16(d, 0x100 + n + p);
        }
        details.append(d);
    }
    QByteArray r;
    AppendLe16(r, 8 + 4 * int(numbers.size()) + int(details.size()) + 2);
    AppendLe16(r, 0x10);
    AppendLe16(r, port);
    AppendLe16(r, int(numbers.size()));
    for (int n : numbers) {
        AppendLe16(r, n);
        AppendLe16(r, 0x20 + n);
    }
    r.append(details);
    AppendLe16(r, 0);
    return r;
}

} // namespace oldmuxtest
