#include "devices/mux/muxportpsi.h"

#include "devices/mux/muxcommontexts.h"
#include "psi/sectionbuild.h"

namespace mux {

namespace T = MuxCommonTexts;

QString LengthLimitQuestion(int limit)
{
    return T::ExceedLengthLimit + QString::number(limit) + QStringLiteral("\r\n") + T::ConfirmDataLost;
}

void InformRefusal(const MuxDialogs &dialogs, const psi::TableRefusal &refusal)
{
    const psi::Message m = psi::RefusalMessage(refusal);
    dialogs.inform(m.title, m.text, 0);
}

std::optional<PortPsiSections> BuildPortPsiSections(const OutputPortPsi &ps, int programCount, const QString &portName,
                                                    const MuxDialogs &dialogs)
{
    PortPsiSections s;
    const auto refused = [&](const psi::TableRefusal &refusal) {
        InformRefusal(dialogs, refusal);
        return std::nullopt;
    };
    // SDT and NIT: built, then a length above the limit asked about.
    const auto built = [&](bool ok, const QByteArray &bytes, int limit, const QString &suffix) {
        if (!ok) {
            InformRefusal(dialogs, {suffix.trimmed()});
            return false;
        }
        return bytes.size() <= limit || dialogs.confirm(portName + suffix, LengthLimitQuestion(limit));
    };
    if (ps.pmtLoaded) {
        if (int(ps.pmt.size()) != programCount) {
            dialogs.inform(QString(), T::PMTNOMatchWithProg, 1);
            return std::nullopt;
        }
        if (!psi::BuildPMTSections(ps.pmt, s.pmt))
            return refused(psi::PMTBuildRefusal(ps.pmt));
        s.changeMask |= SendBit::PMT;
    }
    if (ps.catLoaded) {
        if (!psi::BuildCATSection(ps.cat, s.cat))
            return refused({QStringLiteral("CAT")});
        s.changeMask |= SendBit::CAT;
    }
    if (ps.sdtLoaded) {
        if (!built(psi::BuildSDTSections(ps.sdt, s.sdt), s.sdt, MuxSdtLimit, T::SDTSuffix))
            return std::nullopt;
        s.changeMask |= SendBit::SDT;
    }
    if (ps.nitLoaded) {
        if (!built(psi::BuildNITSections(ps.nit, s.nit), s.nit, MuxNitLimit, T::NITSuffix))
            return std::nullopt;
        s.changeMask |= SendBit::NIT;
    }
    return s;
}

void ForgetOutputTables(OutputPortPsi &ps, quint32 sendBits)
{
    if (sendBits & SendBit::CAT) {
        ps.cat.clear();
        ps.catBytes.clear();
        ps.catLoaded = false;
    }
    if (sendBits & SendBit::PMT) {
        ps.pmt.clear();
        ps.pmtPids.clear();
        ps.pmtBytes.clear();
        ps.pmtLoaded = false;
    }
    if (sendBits & SendBit::SDT) {
        ps.sdt.clear();
        ps.sdtBytes.clear();
        ps.sdtLoaded = false;
    }
    if (sendBits & SendBit::NIT) {
        ps.nit.clear();
        ps.nitBytes.clear();
        ps.nitLoaded = false;
    }
}

void InformUnreadOutput(const MuxDialogs &dialogs, const QString &blockName, int port)
{
    dialogs.inform(dialogs.deviceName, UnreadOutputText(blockName, port), 2);
}

} // namespace mux
