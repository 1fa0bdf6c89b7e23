/*
 * Checks the whole Apply of the stand-alone encoder and builds the blocks to send. The channel
 * record is checked first, then the IP page is stored if the software version and the block allow
 * it, and both are encoded at the end. `ok` is set last, so an early return leaves it false.
 */
#include "devices/encoder/sdencoderapply.h"

#include "devices/common/framemodel.h"

namespace sdenc {

EncoderApply CheckEncoderApply(const QByteArray &channelBlock, const std::optional<QByteArray> &ipBlock,
                               ChannelInput channel, const EncoderIPInput &ip, const QString &softwareVersion)
{
    EncoderApply out;
    const std::optional<TEncChannelParam> stored = Decode(channelBlock);
    if (!stored)
        return out;
    // Adds the two IP lists to the channel's selection check. `channel` is a copy, so the caller's
    // input stays as it was.
    channel.otherLists += {ip.protocol, ip.igmp};
    CheckResult checked = CheckChannel(*stored, channel, EncoderRules(softwareVersion));
    out.messages = checked.messages;
    out.restore = checked.restore;
    out.invalidType = checked.invalidType;
    if (!checked.ok)
        return out;
    TEncChannelParam &record = checked.value;
    std::optional<encip::TEncIPParam> ipParam = ipBlock ? encip::Decode(*ipBlock) : std::nullopt;
    if (EncoderHasIP(softwareVersion) && ipParam) {
        const std::optional<qint64> port = ParseEditInteger(ip.destPort);
        if (!port) {
            out.messages << ConversionErrorMessage(ip.destPort);
            return out;
        }
        // The lists were checked for a selection with the channel's.
        encip::StorePage(*ipParam, ip, *port, &out.badMacGroups);
        // Entered on the IP page but kept in the channel record, so it must be set before that
        // record is encoded.
        record.AlarmIP = ip.alarmIP;
    }
    out.channelBlock = Encode(record);
    if (ipParam)
        out.ipBlock = encip::Encode(*ipParam);
    else
        out.ipBlock = ipBlock;
    out.ok = true;
    return out;
}

OperationArgs EncoderApplyArgs(const QByteArray &channelBlock, const std::optional<QByteArray> &ipBlock)
{
    return encip::ApplyArgs(QStringLiteral("SetEncoder"), channelBlock, ipBlock);
}

}  // namespace sdenc
