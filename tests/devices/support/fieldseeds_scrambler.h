// Stored values of the scrambler, IP scrambler and QAM modulator that their
// windows' edits cannot show at their typing length, or that no list item
// names: an unchanged Apply sends them back whole or refuses them with the
// window's own message.
#pragma once

#include "tests/devices/support/storedblocks.h"

#include "core/network/netbridge.h"
#include "devices/scrambler/qamparam.h"
#include "devices/scrambler/scrblocks.h"

#include <QByteArray>
#include <QString>

namespace fieldseeds_scrambler {

using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

// The scrambler record ("Scr" or "IPScr") changed by `edit`.
template <typename Edit>
bool SeedScrParam(const QString &ip, const char *block, Edit edit)
{
    auto p = scr::DecodeScrParam(LoadBlock(ip, block, scr::ParamSize));
    if (!p)
        return false;
    edit(*p);
    return StoreBlock(ip, block, scr::EncodeScrParam(*p));
}

// Values the window keeps: channel IDs of five digits (the field is 16
// bits, the edit four characters), and list bytes no item names (input
// port, packet length, EMMG mode).
inline bool SeedScrKeptValues(const QString &ip, const char *block)
{
    return SeedScrParam(ip, block, [](scr::TScrParam &p) {
        p.Channel[0].ECMChannelID = 12345;
        p.Channel[1].ECMChannelID = 54321;
        p.InputPort = 3;
        p.PacketLength = 2;
        p.EMMGMode = {2, 7, 0, 0};
    });
}

inline bool SeedScrPeriod(const QString &ip, const char *block)
{
    return SeedScrParam(ip, block, [](scr::TScrParam &p) { p.CryptoPeriod = 12000; });
}

inline bool SeedScrBitrate(const QString &ip, const char *block)
{
    return SeedScrParam(ip, block, [](scr::TScrParam &p) { p.OutputBitrate = 1000000; });
}

inline bool SeedScrEmmPid(const QString &ip, const char *block)
{
    return SeedScrParam(ip, block, [](scr::TScrParam &p) { p.Channel[0].EMMPID = 10000; });
}

template <typename Edit>
bool SeedQam(const QString &ip, Edit edit)
{
    const QByteArray block = LoadBlock(ip, "Qam", 320);
    auto p = qam::DecodeQamParam(block);
    if (!p)
        return false;
    edit(*p);
    return StoreBlock(ip, "Qam", qam::EncodeQamParam(block, *p));
}

inline bool SeedQamSymbolRate(const QString &ip)
{
    return SeedQam(ip, [](qam::TQamParam &p) { p.SymbolRate = 10000; });
}

inline bool SeedQamIFFrequency(const QString &ip)
{
    return SeedQam(ip, [](qam::TQamParam &p) {
        p.IFMode = 0;
        p.IFFrequency = 100000;
    });
}

} // namespace fieldseeds_scrambler
