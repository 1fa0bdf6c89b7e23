// The Apply of the stand-alone SD encoder: the channel checks with the
// encoder's ranges and firmware gates, then the TS-over-IP block and the
// alarm address, all built on copies of the window's two blocks.
#pragma once

#include "devices/encoder/encipparam.h"
#include "devices/encoder/sdencoderchannel.h"

namespace sdenc {

// The IP page's controls.
using EncoderIPInput = encip::IPPageInput;

struct EncoderApply {
    bool ok = false;
    bool invalidType = false;     // the last message is "InvalidType"
    QStringList messages;         // information boxes, in order
    QStringList badMacGroups;     // MAC groups stored as 0xFF (the Apply goes on)
    QList<EncField> restore;      // controls set back from the stored blocks
    QByteArray channelBlock;      // the 324-byte record to send
    std::optional<QByteArray> ipBlock;  // the 44-byte block (software "2.0.0" on)
};

// `ipBlock` is the window's IP block (none below "2.0.0"). The IP page is
// read only from "2.0.0" and when the block is there.
EncoderApply CheckEncoderApply(const QByteArray &channelBlock, const std::optional<QByteArray> &ipBlock,
                               ChannelInput channel, const EncoderIPInput &ip, const QString &softwareVersion);

// "SetEncoder": Data1 the channel record, Data2 the IP block (absent below "2.0.0").
OperationArgs EncoderApplyArgs(const QByteArray &channelBlock, const std::optional<QByteArray> &ipBlock);

}  // namespace sdenc
