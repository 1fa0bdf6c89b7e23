#include "devices/scrambler/scrchannels.h"

#include "core/windows/formutils.h"
#include "core/windows/windowtexts.h"
#include "devices/common/framemodel.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"

namespace scr {

namespace {

using namespace ScrTexts;

// A decimal edit value that fits an unsigned field of `max`.
std::optional<quint32> Unsigned(const QString &text, qint64 max)
{
    const auto v = ParseEditInteger(text);
    if (!v || *v < 0 || *v > max)
        return std::nullopt;
    return quint32(*v);
}

psi::TCATSection *FirstCAT(const ScrCATables &t)
{
    return t.cats && !t.cats->empty() ? &t.cats->front() : nullptr;
}

void MoveCA(const ScrCATables &t, const QString &key, int index, quint16 match, quint16 oldValue, quint16 newValue)
{
    if (!t.programs || !t.pmts)
        return;
    psi::SetScrCAParam(key, QString(), *t.pmts, FirstCAT(t), t.programs, index, 0, match, oldValue, newValue);
}

}  // namespace

ExitCheck ExitCheckFor(ExitField field, const QString &caption)
{
    switch (field) {
    case ExitField::Period:
        return {5, 3600, caption + QLatin1Char(' ') + ExceedPeriod, caption + QLatin1Char(' ') + ErrorDataFormatBang};
    case ExitField::Bitrate:
        return {1000, 50000, caption + QLatin1Char(' ') + ExceedBitrate, caption + QLatin1Char(' ') + ErrorDataFormat};
    case ExitField::Port:
        return {1, 65535, caption + ExceedValueRangeShort + PortRange, caption + ErrorDataFormatShort};
    case ExitField::ChannelID:
        return {1, 9999, caption + ExceedValueRangeShort + ChannelIdRange, caption + ErrorDataFormatTight};
    case ExitField::EMMPID:
        return {1, 8191, caption + ExceedValueRangeShort + EmmPidRange, caption + ErrorDataFormatShort};
    }
    return {};
}

std::optional<QString> CheckExit(const QString &text, const ExitCheck &check)
{
    const auto v = ParseEditInteger(text);
    if (!v)
        return check.formatMessage;
    if (*v < check.min || *v > check.max)
        return check.rangeMessage;
    return std::nullopt;
}

StoreResult StoreOutputParams(const OutputInput &in, TScrParam &param)
{
    const ExitCheck bitrateCheck = ExitCheckFor(ExitField::Bitrate, OutputBitrate);
    if (auto message = CheckExit(in.bitrate, bitrateCheck))
        return {false, *message, OutputEdit::Bitrate};
    const ExitCheck periodCheck = ExitCheckFor(ExitField::Period, EncryptingPeriod);
    if (auto message = CheckExit(in.period, periodCheck))
        return {false, *message, OutputEdit::Period};
    param.OutputBitrate = quint32(*ParseEditInteger(in.bitrate));
    param.CryptoPeriod = quint16(*ParseEditInteger(in.period.trimmed()));
    if (in.packetLength >= 0)
        param.PacketLength = quint8(in.packetLength);
    if (in.inputPort >= 0)
        param.InputPort = quint8(in.inputPort + 1);
    return {};
}

ChannelStoreResult StoreChannelParams(int k, const ChannelInput &in, TScrParam &param, const ScrCATables &tables)
{
    if (k != 1 && k != 2)
        return {};
    const int other = k == 1 ? 2 : 1;
    TScrCAChannel &c = param.Channel[std::size_t(k - 1)];
    const TScrCAChannel &o = param.Channel[std::size_t(other - 1)];
    const ChannelStoreResult formatError{false, Channel + QString::number(k) + QLatin1Char(' ') + ParamFormatError,
                                         ChannelEdit::None};

    const auto emmPid = ParseEditInteger(in.emmPID);
    if (!emmPid)
        return formatError;
    if (*emmPid < 32 || *emmPid > 8191)
        return {false, EMMPIDExceed, ChannelEdit::EMMPIDRestore};

    if (param.channelUsed(1) && param.channelUsed(2) && c.ECMGIP == o.ECMGIP) {
        if (in.emmgTCPPort == QString::number(o.EMMGTCPPort))
            return {false, EMMGTCPPortRepeat, ChannelEdit::EMMGTCPPortClear};
        if (in.emmPID == QString::number(o.EMMPID))
            return {false, EMMPIDRepeat, ChannelEdit::EMMPIDClear};
        if (in.channelID == QString::number(o.ECMChannelID))
            return {false, ECMChannelIDRepeat, ChannelEdit::ChannelIDClear};
    }

    const auto ecmgPort = Unsigned(in.ecmgPort, 0xFFFF);
    const auto channelID = Unsigned(in.channelID, 0xFFFF);
    const auto tcpPort = Unsigned(in.emmgTCPPort, 0xFFFF);
    const auto udpPort = Unsigned(in.emmgUDPPort, 0xFFFF);
    if (!ecmgPort || !channelID || !tcpPort || !udpPort)
        return formatError;
    const HexText cas = ParseHexText(in.casID);
    if (cas.error != HexTextError::None)
        return {false, FormText::InvalidHex + in.casID, ChannelEdit::None};
    const HexText subCas = ParseHexText(in.subCasID);
    if (subCas.error != HexTextError::None)
        return {false, FormText::InvalidHex + in.subCasID, ChannelEdit::None};
    if (cas.value > 0xFFFF || subCas.value > 0xFFFF)
        return formatError;

    // Every field passed: store the channel. A channel is stored whole or
    // not at all, so a refused field never sends a new ECMG address with the
    // old port, channel ID or CA system beside it.
    c.ECMGIP = quint32(in.ecmgIP[0]) | quint32(in.ecmgIP[1]) << 8 | quint32(in.ecmgIP[2]) << 16
             | quint32(in.ecmgIP[3]) << 24;
    c.ECMGPort = quint16(*ecmgPort);
    c.ECMChannelID = quint16(*channelID);
    c.EMMGTCPPort = quint16(*tcpPort);
    c.EMMGUDPPort = quint16(*udpPort);
    if (quint16(*emmPid) != c.EMMPID) {
        MoveCA(tables, QStringLiteral("emmpid"), 0, param.casId(k), c.EMMPID, quint16(*emmPid));
        c.EMMPID = quint16(*emmPid);
    }
    if (in.emmgMode >= 0)
        param.EMMGMode[std::size_t(k - 1)] = quint8(in.emmgMode);
    const quint16 newCas = quint16(cas.value);
    if (newCas != param.casId(k)) {
        MoveCA(tables, QStringLiteral("SuperCASID"), k - 1, c.EMMPID, param.casId(k), newCas);
        c.SuperCASID = (c.SuperCASID & 0xFFFFu) | quint32(newCas) << 16;
    }
    c.SuperCASID = (c.SuperCASID & 0xFFFF0000u) | quint32(subCas.value);
    return {};
}

}  // namespace scr
