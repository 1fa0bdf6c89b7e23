// Stored values of the two multiplexers that their windows cannot show
// whole: numbers longer than their edit, list bytes that no item names and
// lookup ports past the pick list. An Apply without an edit sends them back
// as loaded, or refuses them with the window's own message.
#pragma once

#include "tests/devices/support/storedblocks.h"

#include "core/network/netbridge.h"
#include "devices/mux/newmuxparams.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace fieldseeds_mux {

using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

// "MuxParam": bytes 4-10 laid over the loaded block, and the bitrate when given.
inline bool SeedMuxParam(const QString &ip, const char *bytes4to10, std::optional<quint32> bitrate = std::nullopt)
{
    QByteArray block = LoadBlock(ip, "MuxParam", 16);
    if (block.size() != 16)
        return false;
    block.replace(4, 7, QByteArray::fromHex(bytes4to10));
    if (bitrate)
        for (int i = 0; i < 4; ++i)
            block[i] = char((*bitrate >> (8 * i)) & 0xFF);
    return StoreBlock(ip, "MuxParam", block);
}

// Old multiplexer: packet length 2, output mode 3, intervals 0, 6, 3 and 9
// (no item for any but the third), and lookup rows for input ports 9 and
// 201 (past the pick list's "ASI 1" .. "ASI 8"), one with output port 3.
inline bool SeedMuxListsWithoutItems(const QString &ip)
{
    const std::vector<mux::LutEntry> lut = {{8, 0, 100, 200}, {200, 3, 8191, 0}};
    return SeedMuxParam(ip, "02030f00060309") && StoreBlock(ip, "MuxLut", mux::EncodeLut(lut));
}

// Old multiplexer: a bitrate of seven digits in the six-character edit.
inline bool SeedMuxBitratePastItsEdit(const QString &ip)
{
    return SeedMuxParam(ip, "00000f01010101", 1500000u);
}

// A lookup PID of five digits, past the four-digit cell.
inline bool SeedLutPidPastItsCell(const QString &ip, const char *block, uint8_t outputPort)
{
    return StoreBlock(ip, block, mux::EncodeLut({{0, outputPort, 65535, 100}}));
}

// New multiplexer, both ports: packet lengths and intervals without an
// item, and lookup rows naming input ports past the pick list.
inline bool SeedNewMuxListsWithoutItems(const QString &ip)
{
    QByteArray block = LoadBlock(ip, "NewMuxParam", 368);
    const mux::PortParam ports[] = {{38000, 2, 0x0F, {0, 6, 9, 255}}, {40000, 255, 0x05, {1, 5, 6, 3}}};
    for (int p = 0; p < 2; ++p)
        if (!mux::WritePortParam(block, p, ports[p]))
            return false;
    const std::vector<mux::LutEntry> lut = {{15, 0, 100, 200}, {200, 1, 300, 8191}};
    return StoreBlock(ip, "NewMuxParam", block) && StoreBlock(ip, "NewMuxLut", mux::EncodeLut(lut));
}

} // namespace fieldseeds_mux
