#include "devices/mux/outputpidcheck.h"

#include "core/messages/mainmessages.h"
#include "core/windows/windowtexts.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/outputassignment.h"

#include <array>
#include <utility>

namespace mux {
namespace {

constexpr uint16_t PidMask = 0x1FFF;
constexpr uint16_t DisabledBit = 0x4000;

// Who sends a PID: the output itself, one program's PMT, an input PID of an
// input port (streams and PCRs alike) or an input port's EMM PID.
struct Owner {
    enum class Kind { Table, Pmt, Stream, Emm } kind = Kind::Table;
    int port = 0;
    int value = 0;
    friend bool operator==(const Owner &, const Owner &) = default;
};

class PidOwners {
public:
    PidOwners()
    {
        for (uint16_t pid : TablePids)
            owners_[pid] = Owner{};
        owners_[NullPid] = Owner{};
    }
    // False when another owner holds the PID.
    [[nodiscard]] bool claim(uint16_t pid, const Owner &owner)
    {
        auto &held = owners_[pid & PidMask];
        if (!held) {
            held = owner;
            return true;
        }
        return *held == owner;
    }

private:
    std::array<std::optional<Owner>, 8192> owners_{};
};

PidClash programClash(const OutputTableImage &out, int slot, uint16_t pid, const QString &label)
{
    const QByteArray raw = out.slotFieldBytes(slot, ProgramSlot::ServiceName, ProgramSlot::NameSize);
    const qsizetype end = raw.indexOf('\0');
    const QString name = QString::fromLatin1(end < 0 ? raw : raw.left(end));
    return {uint16_t(pid & PidMask), label, name + QLatin1Char(':') + label + QLatin1Char(' ') + RoutineTexts::OutputValue};
}

std::optional<PidClash> slotClash(const OutputTableImage &out, int s, PidOwners &owners)
{
    const int inPort = out.inputPort(s);
    const uint16_t pmt = out.pmtPid(s);
    if (pmt > 0 && !owners.claim(pmt, {Owner::Kind::Pmt, 0, s}))
        return programClash(out, s, pmt, MuxProgramTexts::PMTPIDLabel);
    const uint16_t pcr = out.inputPcrPid(s) & PidMask;
    if (pcr > 0 && pcr < NullPid && !owners.claim(out.outputPcrPid(s), {Owner::Kind::Stream, inPort, pcr}))
        return programClash(out, s, out.outputPcrPid(s), MuxProgramTexts::PCRPIDLabel);
    for (int e = 0; e < out.pidCount(s); ++e) {
        const uint16_t outPid = out.pidU16(s, e, ProgramPidField::OutputPid);
        if (outPid & DisabledBit)
            continue;
        const uint16_t inPid = out.pidU16(s, e, ProgramPidField::InputPid) & PidMask;
        if (!owners.claim(outPid, {Owner::Kind::Stream, inPort, inPid})) {
            const uint16_t type = out.pidU16(s, e, ProgramPidField::StreamType);
            const bool generic = out.pidU8(s, e, ProgramPidField::InputPort) == 255;
            return programClash(out, s, outPid, ConflictLabel(type, generic));
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<PidClash> FindOutputPidClash(const OutputTableImage &out)
{
    PidOwners owners;
    for (int s = 0; s < MaxPrograms; ++s)
        if (out.used(s))
            if (auto clash = slotClash(out, s, owners))
                return clash;
    for (int h = 0; h < out.emmCount(); ++h) {
        const OutputEmmEntry e = out.emm(h);
        const uint16_t pid = e.outputEmmPid & PidMask;
        // An entry a parse took out holds the null PID and sends nothing.
        if (pid == NullPid)
            continue;
        if (!owners.claim(pid, {Owner::Kind::Emm, e.inputPort, e.inputEmmPid & PidMask}))
            return PidClash{pid, MuxProgramTexts::EmmPidTitle.trimmed(), MuxProgramTexts::EmmPidTitle + QString::number(pid)};
    }
    return std::nullopt;
}

bool CheckOutputPids(const OutputTableImage &out)
{
    const auto clash = FindOutputPidClash(out);
    if (!clash)
        return true;
    TellOutputPidClash(*clash);
    return false;
}

void TellOutputPidClash(const PidClash &clash)
{
    ShowMainMessage(clash.title, RoutineTexts::ConflictWithOtherPID, 0, 2, 0);
}

} // namespace mux
