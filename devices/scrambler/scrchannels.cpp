/*
 * Checks the texts typed into the scrambler window's output and channel edits and stores the
 * accepted values in the parameter record. An edit can be tested alone when it is left; at Apply
 * the store functions compare each text with what the record would show, so untouched values skip
 * the checks and refused ones keep their stored value. The channel store also moves the CA
 * descriptors when an EMM PID or CAS ID changes, and it needs the old values for that, so
 * descriptors are moved before the record is overwritten.
 */
#include "devices/scrambler/scrchannels.h"

#include "core/windows/formutils.h"
#include "core/windows/windowtexts.h"
#include "devices/common/framemodel.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"
#include "psi/tableitems.h"

namespace scr {

namespace {

using namespace ScrTexts;

// A decimal edit value that fits an unsigned field of `max`.
std::optional<quint32> Unsigned(const QString &text, qint64 max)
{
    const auto v = ParseEditInteger(text);
    // The range is tested on the wide signed value before narrowing, so with a limit of 65535 both
    // -1 and 70000 are refused instead of wrapping.
    if (!v || *v < 0 || *v > max)
        return std::nullopt;
    return quint32(*v);
}

psi::TCATSection *FirstCAT(const ScrCATables &t)
{
    // A missing or empty CAT array gives null, and only its first section takes part in a move.
    return t.cats && !t.cats->empty() ? &t.cats->front() : nullptr;
}

// Whatever this moves, the Apply derives every CA descriptor from the
// records again before it sends the tables.
void MoveCA(const ScrCATables &t, const QString &key, int index, quint16 match, quint16 oldValue, quint16 newValue)
{
    // Without programs or PMTs no descriptor moves, but the caller still stores the new value in
    // the record.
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
    // Both limits are inclusive: for a port, 1 and 65535 pass and 0 is refused.
    if (*v < check.min || *v > check.max)
        return check.rangeMessage;
    return std::nullopt;
}

StoreResult StoreOutputParams(const OutputInput &in, TScrParam &param)
{
    StoreResult result;
    const auto refuse = [&result](const QString &message, OutputEdit edit) {
        // The first refusal supplies the message and the edit to restore. The assignment replaces
        // the whole result, including its list, so the append has to come after it.
        if (result.ok)
            result = {false, message, edit, {}};
        result.refused.append({message, edit});
    };
    // Comparing with the stored number's text lets an out-of-range device value survive an Apply
    // as long as nobody edits it: a stored bitrate of 500 passes untouched, but typing 600 is
    // refused.
    if (in.bitrate != QString::number(param.OutputBitrate)) {
        if (auto message = CheckExit(in.bitrate, ExitCheckFor(ExitField::Bitrate, OutputBitrate)))
            refuse(*message, OutputEdit::Bitrate);
        else
            param.OutputBitrate = quint32(*ParseEditInteger(in.bitrate));
    }
    if (in.period != QString::number(param.CryptoPeriod)) {
        if (auto message = CheckExit(in.period, ExitCheckFor(ExitField::Period, EncryptingPeriod)))
            refuse(*message, OutputEdit::Period);
        else
            param.CryptoPeriod = quint16(*ParseEditInteger(in.period.trimmed()));
    }
    // A negative position leaves the stored byte alone.
    if (in.packetLength >= 0)
        param.PacketLength = quint8(in.packetLength);
    // The record counts input ports from 1, the box from 0: position 0 is stored as 1.
    if (in.inputPort >= 0)
        param.InputPort = quint8(in.inputPort + 1);
    return result;
}

ChannelInput ShownChannel(const TScrParam &param, int k)
{
    const TScrCAChannel &c = param.Channel[std::size_t(k - 1)];
    // The mask keeps the low 16 bits, so the whole SuperCASID can be passed for the lower half:
    // 0x0B00001F shows as "0B00" and "001F".
    const auto hex4 = [](quint32 v) { return QStringLiteral("%1").arg(v & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper(); };
    ChannelInput in = ShownChannelNumbers(c);
    in.casID = hex4(c.SuperCASID >> 16);
    in.subCasID = hex4(c.SuperCASID);
    in.emmgMode = param.EMMGMode[std::size_t(k - 1)];
    return in;
}

// Works in two stages: repeats between the channels are tested before anything is written, then
// each field is stored or refused on its own. The final EMM PID test runs after those writes, so
// when ok is false the record and the tables may already have changed and must not be committed.
ChannelStoreResult StoreChannelParams(int k, const ChannelInput &in, TScrParam &param, const ScrCATables &tables)
{
    if (k != 1 && k != 2)
        return {};
    const int other = k == 1 ? 2 : 1;
    TScrCAChannel &c = param.Channel[std::size_t(k - 1)];
    const TScrCAChannel &o = param.Channel[std::size_t(other - 1)];
    // Taken before the first write, because c refers into param and every "was it edited" test
    // below compares with these texts.
    const ChannelInput shown = ShownChannel(param, k);
    // Only the format error names its channel; the range and repeat texts stand alone.
    const QString formatError = Channel + QString::number(k) + QLatin1Char(' ') + ParamFormatError;

    // A repeat between the channels stops the whole Apply: the device cannot
    // run two channels of one ECMG on one port, PID or channel ID. Only what
    // the operator typed is compared; the device holds what it was given.
    if (param.channelUsed(1) && param.channelUsed(2) && c.ECMGIP == o.ECMGIP) {
        // Numbers are compared, not texts: "0256" is the PID 256.
        const auto repeats = [](const QString &text, const QString &shownText, quint16 theOther) {
            const auto v = ParseEditInteger(text);
            return text != shownText && v && *v == theOther;
        };
        if (repeats(in.emmgTCPPort, shown.emmgTCPPort, o.EMMGTCPPort))
            return {false, EMMGTCPPortRepeat, ChannelEdit::EMMGTCPPortClear};
        if (repeats(in.emmPID, shown.emmPID, o.EMMPID))
            return {false, EMMPIDRepeat, ChannelEdit::EMMPIDClear};
        if (repeats(in.channelID, shown.channelID, o.ECMChannelID))
            return {false, ECMChannelIDRepeat, ChannelEdit::ChannelIDClear};
    }

    // From here on a refusal concerns one field only; it is collected in the list and the
    // remaining fields are still stored.
    ChannelStoreResult result;
    const auto refuse = [&result](const QString &message, ChannelField field) {
        result.refused.append({message, field});
    };
    // An edited 16-bit field; nothing when unchanged or refused.
    const auto edited16 = [&](const QString &text, const QString &shownText, ChannelField field) -> std::optional<quint16> {
        if (text == shownText)
            return std::nullopt;
        const auto v = Unsigned(text, 0xFFFF);
        if (!v)
            refuse(formatError, field);
        return v ? std::optional<quint16>(quint16(*v)) : std::nullopt;
    };

    c.ECMGIP = quint32(in.ecmgIP[0]) | quint32(in.ecmgIP[1]) << 8 | quint32(in.ecmgIP[2]) << 16
             | quint32(in.ecmgIP[3]) << 24;
    if (const auto v = edited16(in.ecmgPort, shown.ecmgPort, ChannelField::ECMGPort))
        c.ECMGPort = *v;
    if (const auto v = edited16(in.channelID, shown.channelID, ChannelField::ChannelID))
        c.ECMChannelID = *v;
    if (const auto v = edited16(in.emmgTCPPort, shown.emmgTCPPort, ChannelField::EMMGTCPPort))
        c.EMMGTCPPort = *v;
    if (const auto v = edited16(in.emmgUDPPort, shown.emmgUDPPort, ChannelField::EMMGUDPPort))
        c.EMMGUDPPort = *v;
    if (in.emmPID != shown.emmPID) {
        const auto emmPid = ParseEditInteger(in.emmPID);
        // The lower limit here is stricter than the exit check's: 20 passes on leaving the edit
        // but is refused by this store.
        if (!emmPid)
            refuse(formatError, ChannelField::EMMPID);
        else if (*emmPid < 32 || *emmPid > 8191)
            refuse(EMMPIDExceed, ChannelField::EMMPID);
        else if (quint16(*emmPid) != c.EMMPID) {
            // The move needs the old PID from the record, so it has to run before the assignment
            // below.
            MoveCA(tables, QStringLiteral("emmpid"), 0, param.casId(k), c.EMMPID, quint16(*emmPid));
            c.EMMPID = quint16(*emmPid);
        }
    }
    if (in.emmgMode >= 0)
        param.EMMGMode[std::size_t(k - 1)] = quint8(in.emmgMode);
    // A CAS ID half as hex text; nothing when unchanged or refused.
    const auto editedHex = [&](const QString &text, const QString &shownText, ChannelField field) -> std::optional<quint16> {
        if (text == shownText)
            return std::nullopt;
        const HexText h = ParseHexText(text);
        if (h.error != HexTextError::None)
            refuse(FormText::InvalidHex + text, field);
        else if (h.value > 0xFFFF)
            refuse(formatError, field);
        else
            return quint16(h.value);
        return std::nullopt;
    };
    // Different text can still parse to the stored CAS ID, and then nothing moves. The move is
    // matched on c.EMMPID, which already holds a PID changed above, so this step has to stay
    // behind the PID step.
    if (const auto cas = editedHex(in.casID, shown.casID, ChannelField::CASID); cas && *cas != param.casId(k)) {
        MoveCA(tables, QStringLiteral("SuperCASID"), k - 1, c.EMMPID, param.casId(k), *cas);
        // Only the high half is replaced: 0x0B00 over 0x1234001F gives 0x0B00001F.
        c.SuperCASID = (c.SuperCASID & 0xFFFFu) | quint32(*cas) << 16;
    }
    if (const auto sub = editedHex(in.subCasID, shown.subCasID, ChannelField::SubCASID))
        c.SuperCASID = (c.SuperCASID & 0xFFFF0000u) | quint32(*sub);
    // A used channel's EMM PID goes into the CA descriptors, whose PID field
    // has 13 bits: one above 8191, stored or kept, stops the whole Apply.
    if (param.channelUsed(k) && c.EMMPID > 8191)
        return {false, EMMPIDExceed, ChannelEdit::EMMPIDRestore};
    // Single refusals leave ok true, so a caller has to look at the refused list as well.
    return result;
}

}  // namespace scr
