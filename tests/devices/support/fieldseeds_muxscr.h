// Stored values that the multiplexer-scrambler family's controls cannot show
// at their length or by a list item: the parameter block with its CA
// channels, the modulator block, the lookup table, the IP encoder-
// multiplexer's and the IP encoder's output blocks. Each seed reads the device's block, changes the
// named fields through the block's codec and stores it back.
#pragma once

#include "tests/devices/support/storedblocks.h"

#include "core/network/netbridge.h"
#include "devices/mux/newmuxparams.h"
#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/scrambler/qamparam.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>

namespace fieldseeds_muxscr {

using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

// The head every block of the family starts with: lists past their items.
template <typename Param>
void ListsWithoutItems(Param &p)
{
    p.PacketLength = 2;
    p.OutputMode = 3;
    p.Intervals = {0, 9, 6, 255};
}

inline bool EditMuxScrParam(const QString &ip, const std::function<void(muxscr::TMuxScrParam &)> &edit)
{
    auto p = muxscr::DecodeMuxScrParam(LoadBlock(ip, "MuxScrParam", muxscr::MuxScrParamSize));
    if (!p)
        return false;
    edit(*p);
    return StoreBlock(ip, "MuxScrParam", muxscr::EncodeMuxScrParam(*p));
}

inline bool EditMuxScrQam(const QString &ip, const std::function<void(qam::TQamParam &)> &edit)
{
    const QByteArray block = LoadBlock(ip, "MuxScrQamParam", qam::QamParamSize);
    auto p = qam::DecodeQamParam(block);
    if (!p)
        return false;
    edit(*p);
    return StoreBlock(ip, "MuxScrQamParam", qam::EncodeQamParam(block, *p));
}

// ECMG channel IDs of five digits (edits of four), an EMMG mode and head
// lists without an item; a modulator whose symbol rate, IF frequency and
// level and RF values are longer than their edits, with roll-off,
// interleaver and mod type past their lists.
inline bool SeedMuxScrPastTheControls(const QString &ip)
{
    return EditMuxScrParam(ip,
                           [](muxscr::TMuxScrParam &p) {
                               p.channel(1).ECMChannelID = 12345;
                               p.channel(2).ECMChannelID = 54321;
                               p.channel(1).EMMGMode = 7;
                               ListsWithoutItems(p);
                           })
        && EditMuxScrQam(ip, [](qam::TQamParam &q) {
               q.IFMode = 0;
               q.SymbolRate = 10000;
               q.IFFrequency = 100000;
               q.IFLevel = 12345;
               q.RFFrequency = 100005;
               q.RFLevel = 12345;
               q.ModType = 0;
               q.RollOff = 5;
               q.Interleaver = 12;
           });
}

inline bool SeedMuxScrPeriod(const QString &ip)
{
    return EditMuxScrParam(ip, [](muxscr::TMuxScrParam &p) { p.CryptoPeriod = 12000; });
}

inline bool SeedMuxScrEmmPid(const QString &ip)
{
    return EditMuxScrParam(ip, [](muxscr::TMuxScrParam &p) { p.channel(1).EMMPID = 12345; });
}

// The multiplexer-only page with a bitrate longer than its edit, beside an
// old-layout modulator (hardware before "1.1.0") whose mod type ("DS3") its
// list never holds.
inline bool SeedMuxScrBitrateAndOldModulator(const QString &ip)
{
    return EditMuxScrParam(ip, [](muxscr::TMuxScrParam &p) { p.OutputBitrate = 1500000; })
        && EditMuxScrQam(ip, [](qam::TQamParam &q) {
               q.ModType = 3;
               q.SymbolRate = 10000;
           });
}

// The multiplexer-only page's lists past their items, beside a fixed IF
// that the list does not name.
inline bool SeedMuxScrMuxListsAndFixedIF(const QString &ip)
{
    return EditMuxScrParam(ip, [](muxscr::TMuxScrParam &p) { ListsWithoutItems(p); })
        && EditMuxScrQam(ip, [](qam::TQamParam &q) {
               q.IFMode = 1;
               q.IFFrequency = 36001;
               q.SymbolRate = 10000;
           });
}

// A lookup entry whose input PID (9000) is above the 13-bit range, on the
// first port the pick list names.
inline bool SeedLutPidAboveTheRange(const QString &ip, const char *block, uint8_t firstPort)
{
    return StoreBlock(ip, block, mux::EncodeLut({{firstPort, 0, 9000, 100}}));
}

inline bool EditIPEncMuxParam(const QString &ip, const std::function<void(ipencmux::TIPEncMuxParam &)> &edit)
{
    const QByteArray block = LoadBlock(ip, "IPEncMuxParam", ipencmux::ParamSize);
    if (block.size() != ipencmux::ParamSize)
        return false;
    ipencmux::TIPEncMuxParam p = ipencmux::DecodeIPEncMuxParam(block);
    edit(p);
    return StoreBlock(ip, "IPEncMuxParam", ipencmux::EncodeIPEncMuxParam(p));
}

inline bool SeedIPEncMuxBitrate(const QString &ip)
{
    return EditIPEncMuxParam(ip, [](ipencmux::TIPEncMuxParam &p) { p.OutputBitrate = 1500000; });
}

inline bool SeedIPEncMuxLists(const QString &ip)
{
    return EditIPEncMuxParam(ip, [](ipencmux::TIPEncMuxParam &p) { ListsWithoutItems(p); });
}

inline bool SeedIPEncPacketLength(const QString &ip)
{
    auto p = ipenc::DecodeParam(LoadBlock(ip, "IPEncParam", ipenc::ParamSize));
    if (!p)
        return false;
    p->PacketLength = 2;
    return StoreBlock(ip, "IPEncParam", ipenc::EncodeParam(*p));
}

}  // namespace fieldseeds_muxscr
