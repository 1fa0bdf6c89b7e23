/*
 * Turns the texts typed for a slot's two channels into range-checked numbers and stores the system
 * ones, with both names, in a channel record. SystemRules supplies the ranges that
 * CheckSlotNumbers applies, and its value lists, indexed by field, are what StoreSystemFields
 * expects. The checks must come first, since the store narrows numbers without testing them again.
 * SystemFieldText goes the other way, from record to edit text.
 */
#include "devices/encoder/chassisslot.h"

#include "devices/encoder/chassistexts.h"

#include <algorithm>

namespace chassis {

SlotNumbersCheck CheckSlotNumbers(int slot, const QList<NumberRule> &rules, const ChannelNumbers &texts)
{
    SlotNumbersCheck r;
    const QString prefix = ChassisTexts::Slot + QString::number(slot) + QLatin1Char(' ');
    qsizetype fields = 0;
    // Sized by the highest field, not the rule count: a highest field of 6 gives 7 entries, and a
    // field without a rule reads 0.
    for (const NumberRule &rule : rules)
        fields = std::max<qsizetype>(fields, rule.field + 1);
    for (QList<qint64> &values : r.values)
        values.fill(0, fields);
    for (const NumberRule &rule : rules)
        for (int ch = 0; ch < 2; ++ch) {
            // value() yields an empty text when a channel's list is too short, where operator[]
            // would be out of range.
            const FieldResult result =
                CheckField(texts[std::size_t(ch)].value(rule.field), {rule.caption, rule.min, rule.max, prefix});
            if (!result.ok()) {
                r.message = result.message;
                r.field = rule.field;
                r.channel = ch;
                return r;
            }
            r.values[std::size_t(ch)][rule.field] = result.value;
        }
    r.ok = true;
    return r;
}

quint16 AudioBitrateWord(const QString &itemText, quint16 stored)
{
    bool ok = false;
    const uint value = itemText.toUInt(&ok);
    // Text that is no number, or one above 16 bits such as 70000, keeps the stored word.
    return ok && value <= 0xFFFF ? quint16(value) : stored;
}

QString SystemFieldText(const TSystemChannel &c, int field)
{
    switch (field) {
    case SystemBitrate: return QString::number(c.SystemBitrate);
    case ServiceID: return QString::number(c.ServiceID);
    case TSID: return QString::number(c.TSID);
    case PMTPID: return QString::number(c.PMTPID);
    case PCRPID: return QString::number(c.PCRPID);
    case VideoPID: return QString::number(c.VideoPID);
    case AudioPID: return QString::number(c.AudioPID);
    default: return {};
    }
}

bool StoreSystemFields(TSystemChannel &c, const QList<qint64> &n, const SystemInput &in, int slot, QString &message)
{
    const QString prefix = ChassisTexts::Slot + QString::number(slot) + QLatin1Char(' ');
    // Both names are checked before the first write, so a refusal leaves the record untouched.
    message = sdenc::NameCharsRefusal(in.serviceName, prefix + EncoderTexts::ServiceName);
    if (message.isEmpty())
        message = sdenc::NameCharsRefusal(in.providerName, prefix + EncoderTexts::ServiceProviderName);
    if (!message.isEmpty())
        return false;
    // Needs 32 bits: the rules allow up to 99000, beyond the 65535 of the other fields.
    c.SystemBitrate = quint32(n[SystemBitrate]);
    c.ServiceID = quint16(n[ServiceID]);
    c.TSID = quint16(n[TSID]);
    c.PMTPID = quint16(n[PMTPID]);
    c.PCRPID = quint16(n[PCRPID]);
    c.VideoPID = quint16(n[VideoPID]);
    c.AudioPID = quint16(n[AudioPID]);
    c.OutputMode = ListWord(in.outputMode, c.OutputMode);
    sdenc::StoreName(c.ServiceName, in.serviceName);
    sdenc::StoreName(c.ProviderName, in.providerName);
    return true;
}

QList<NumberRule> SystemRules(qint64 systemBitrateMin)
{
    namespace T = ChassisTexts;
    return {
        {SystemBitrate, T::SystemBitrate, systemBitrateMin, 99000}, {ServiceID, T::ServiceID, 0, 65535},
        {TSID, T::TSID, 0, 65535},                                  {PMTPID, T::PMTPID, 50, 8190},
        {PCRPID, T::PCRPID, 50, 8190},                              {VideoPID, T::VIDPID, 50, 8190},
        {AudioPID, T::AUDPID, 50, 8190},
    };
}

}  // namespace chassis
