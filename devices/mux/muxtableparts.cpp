#include "devices/mux/muxtableparts.h"

#include "devices/mux/muxcommontexts.h"
#include "devices/mux/newmuxpagetexts.h"

namespace mux {

namespace T = MuxCommonTexts;

QString DecHex(uint16_t v)
{
    const uint16_t pid = v & 0x1FFF;
    return QString::number(pid) + T::HexOpen + QStringLiteral("%1").arg(pid, 4, 16, QLatin1Char('0')).toUpper()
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

} // namespace mux
