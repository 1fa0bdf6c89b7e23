/*
 * Builds the PID and stream type texts of the program pages, finds PMT PIDs and input CATs, and
 * changes an output port's TS ID or one of its EMM PIDs. Both changes write the port's table first
 * and then the SDT or CAT derived from it. The EMM change tries the new PID in the live table,
 * because the checks read it there, so each refusal after that point puts the saved entry back.
 */
#include "devices/mux/muxtableparts.h"

#include "core/messages/mainmessages.h"
#include "psi/psimessages.h"

#include "devices/mux/muxcommontexts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/outputpidcheck.h"

namespace mux {

namespace T = MuxCommonTexts;

// Bits above the PID are masked off: 0xE100 gives 256 and the hex digits 0100.
QString DecHex(uint16_t v) { return WordDecHex(v & 0x1FFF); }

QString WordDecHex(uint16_t v)
{
    return QString::number(v) + T::HexOpen + QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper()
        + T::HexClose;
}

QString PidLineLabel(uint16_t streamType)
{
    switch (streamType) {
    case 1:
    case 2: return T::VIDPID;
    case 3:
    case 4: return T::AUDPID;
    case 5:
    case 6: return T::PVTPID;
    case StreamCode::H264: return T::H264PID;
    case StreamCode::DigicypherVideo: return T::DigicypherPID;
    case StreamCode::AC3: return T::AC3PID;
    case StreamCode::Ecm: return T::ECMPID;
    default: return T::UserPrivatePID;
    }
}

void MatchPmtPids(const InputPortTable &in, InputPortPsi &ps)
{
    // One PID is pushed per section, 0 included, so pmtPids[i] belongs to pmt[i]. Without the
    // clear a second call would append to the old list and break that pairing.
    ps.pmtPids.clear();
    for (const psi::TPMTSection &pmt : ps.pmt) {
        uint16_t pid = 0;
        for (int k = 0; k < MaxPrograms; ++k)
            if (in.programNumber(k) == pmt.header.idField()) {
                pid = in.pmtPid(k);
                break;
            }
        ps.pmtPids.push_back(pid);
    }
}

QString ConflictLabel(uint16_t streamType, bool generic)
{
    namespace P = NewMuxPageTexts;
    QString label;
    switch (streamType) {
    case 1:
    case 2: label = P::VIDPID; break;
    case 3:
    case 4: label = P::AUDPID; break;
    case 5:
    case 6: label = P::PVTPID; break;
    case 0x7E:
    case 0x200: label = P::EMMPID; break;
    case 0x7F:
    case 0x100: label = P::EcmLabel; break;
    case 0x80: label = P::Digicypher; break;
    case 0x81: label = P::AC3; break;
    default: label = P::UserPrivatePID; break;
    }
    return generic ? P::GenericPrefix + label : label;
}

uint16_t InputPmtPidOf(std::span<const InputPortTable> inputs, const OutputTableImage &out, int slot)
{
    const int port = out.inputPort(slot);
    if (port < 0 || port >= int(inputs.size()))
        return 0;
    const InputPortTable &in = inputs[std::size_t(port)];
    for (int k = 0; k < MaxPrograms; ++k)
        if (in.programNumber(k) == out.inputProgramNumber(slot))
            return in.pmtPid(k);
    return 0;
}

void TellTableRefused(const QString &table, uint16_t programNumber)
{
    const psi::Message m = psi::RefusalMessage({table, programNumber});
    ShowMainMessage(m.title, m.text, 0, 2, 0);
}

InputCatOf FirstInputCats(std::span<const InputPortPsi> inputs)
{
    // The span is captured by value but only views the array: the inputs must outlive the returned
    // function, and a pointer got from it lasts no longer than that CAT list stays unchanged.
    return [inputs](uint8_t port) -> const psi::TCATSection * {
        if (port >= inputs.size() || inputs[port].cat.empty())
            return nullptr;
        return &inputs[port].cat.front();
    };
}

bool ChangeEmmOutputPid(OutputTableImage &out, int entry, uint16_t pid, const InputCatOf &inputCatOf,
                        psi::CATArray &outputCats, const CaPidOwners &ca)
{
    // Taken before the edit, so that the check below can tell the clashes the table already had
    // from new ones.
    const PidClashes stored = StoredPidClashes(out, ca);
    std::vector<uint16_t> previous;
    // The PIDs before the edit, in entry order, for the CAT rebuild at the end.
    for (int h = 0; h < out.emmCount(); ++h)
        previous.push_back(uint16_t(out.emm(h).outputEmmPid & 0x1FFF));
    const OutputEmmEntry saved = out.emm(entry);
    // A stored 0xFF40 shows as 8000 (0x1F40); typing 8000 back leaves 0xFF40, flag bits included.
    OutputEmmEntry changed = saved;
    // The page shows the 13 bits that go out; the same PID typed back keeps
    // the stored word (output EMM PIDs are numbered from 8000 on).
    if (pid != (saved.outputEmmPid & 0x1FFF)) {
        // The null PID would take the entry off the output unseen.
        if ((pid & 0x1FFF) == NullPid) {
            TellOutputPidClash(EmmPidClash(pid));
            return false;
        }
        changed.outputEmmPid = pid;
    }
    out.setEmm(entry, changed);
    if (!CheckOutputPids(out, stored, ca)) {
        out.setEmm(entry, saved);
        return false;
    }
    // A new PID follows the rule of "Add": a PID a disabled stream keeps is
    // taken too, since enabling the stream would put it on the output again.
    if ((changed.outputEmmPid & 0x1FFF) != (saved.outputEmmPid & 0x1FFF)) {
        // The entry itself would count as a holder of its new PID, so it sits on the null PID
        // while the question is asked.
        OutputEmmEntry away = changed;
        away.outputEmmPid = NullPid;
        out.setEmm(entry, away);
        const bool taken = IsOutputPidTaken(out, changed.outputEmmPid, ca);
        out.setEmm(entry, taken ? saved : changed);
        if (taken) {
            TellOutputPidClash(EmmPidClash(changed.outputEmmPid));
            return false;
        }
    }
    // The CAT comes last, once no PID check can refuse any more; if it fails, the entry goes back.
    if (!RebuildEmmCATDescriptors(previous, out.view(), inputCatOf, outputCats)) {
        out.setEmm(entry, saved);
        return false;
    }
    return true;
}

void ChangeOutputTsid(OutputTableImage &out, psi::SDTArray &sdt, uint16_t tsid)
{
    // An unchanged ID leaves the SDT untouched too.
    if (tsid == out.tsid())
        return;
    out.setTsid(tsid);
    SetSDTTransportStreamId(sdt, tsid);
}

} // namespace mux
