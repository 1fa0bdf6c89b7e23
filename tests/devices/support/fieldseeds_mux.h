// Stored values of the two multiplexers that their windows cannot show
// whole: numbers longer than their edit, list bytes that no item names and
// lookup ports past the pick list. An Apply without an edit sends them back
// as loaded, or refuses them with the window's own message.
#pragma once

#include "tests/devices/support/storedblocks.h"

#include "core/network/netbridge.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/newmuxtables.h"
#include "tests/devices/support/nitfixtures.h"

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
    const std::vector<mux::LutEntry> lut = {{8, 0, 100, 200}, {200, 3, 8191, 300}};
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

// An SDT that builds to more than 65536 bytes: 170 sections of 80 services.
inline psi::SDTArray OversizedSdt()
{
    constexpr int services = 80;
    constexpr int length = 5 + 3 + 5 * services + 4;
    psi::SDTArray sdt(170);
    for (std::size_t i = 0; i < sdt.size(); ++i) {
        psi::TSDTSection s;
        s.header.bytes = {0x42, uint8_t(0xF0 | (length >> 8)), uint8_t(length & 0xFF), 0x00, 0x01, 0xC1,
                          uint8_t(i), uint8_t(sdt.size() - 1)};
        s.originalNetworkId.set(1);
        s.reserved = 0xFF;
        for (int n = 0; n < services; ++n) {
            psi::TSDTService service;
            service.serviceId.set(uint16_t(i * services + n));
            service.statusAndLength.set(0x8000);
            s.services.push_back(service);
        }
        sdt[i].push_back(s);
    }
    return sdt;
}

// New multiplexer, output port 1 as an edit can leave it before an Apply.
inline void LongSdtOnPort1(mux::NewMuxTables &t)
{
    t.outputPsi[0].sdtLoaded = true;
    t.outputPsi[0].sdt = OversizedSdt();
}

inline void LongNitOnPort1(mux::NewMuxTables &t)
{
    t.outputPsi[0].nitLoaded = true;
    t.outputPsi[0].nit = nitfixture::OversizedNit();
}

// 43 programs of 80 PIDs and 50 EMM entries: an output block past 65535
// bytes. The program count is left alone, so the PMTs still match it.
inline void OutputBlockTooLongOnPort1(mux::NewMuxTables &t)
{
    mux::OutputTSTable &out = t.outputs[0];
    for (int s = 0; s <= 42; ++s) {
        out.setUsed(s, true);
        out.setPidCount(s, 80);
    }
    for (int h = 0; h < 50; ++h)
        (void)out.setEmm(h, {0, 0, uint16_t(0x20 + h), 0, uint16_t(0x100 + h)});
    out.setEmmCount(50);
}

} // namespace fieldseeds_mux
