// The byte sizes of the devices' parameter blocks and tables, by device
// family: what the loads read, the send sequences send, the backup files hold
// and each family's codec decodes all come from here.
#pragma once

#include <QByteArray>

namespace DeviceBlocks {

// The whole entries of `entrySize` bytes at the start of a table.
inline QByteArray WholeEntries(const QByteArray &table, int entrySize)
{
    return table.left(table.size() / entrySize * entrySize);
}

// Multiplexing devices: parameters, program tables, bitrates, PID lookup
// table; the new multiplexer's parameters hold one NewMuxPortParam per
// output port.
inline constexpr int MuxParam = 16;
inline constexpr int ProgramBlock = 65534;
inline constexpr int BitRateBlock = 1000;
inline constexpr int MuxLutTable = 1200;
inline constexpr int MuxLutEntry = 6;
inline constexpr int NewMuxPortParam = 68;
inline constexpr int MuxScrParam = 68;
inline constexpr int MuxScrACEntry = 280;
// The access-criteria block a load reads (multiplexer-scrambler and scramblers).
inline constexpr int ACIndexBlock = 22400;
// IP encoder and IP encoder-multiplexer.
inline constexpr int IPEncParam = 92;

// Encoders. The multiplexing family's encoder block holds eight SD encoder
// channels; the SD and HD encoders share the IP block; the HD record is read
// into HDEncBuffer bytes.
inline constexpr int EncChannel = 324;
inline constexpr int EncAllChannels = 8 * EncChannel;
inline constexpr int EncIPBlock = 44;
inline constexpr int HDEncRecord = 232;
inline constexpr int HDEncBuffer = 324;
inline constexpr int HDEnc4Channel = 360;
inline constexpr int HDEnc4AllChannels = 4 * HDEnc4Channel;
inline constexpr int HDEnc4IPBlock = 400;
inline constexpr int HDEnc4Output = 320;
// The two encoder chassis ("Vek": the main slot and every encoder card alike).
inline constexpr int MultiEncMain = 684;
inline constexpr int MultiEncSlot = 292;
inline constexpr int VekBlock = 816;
inline constexpr int VekSlotCard = 0x81;

// Scrambler and IP scrambler. The program records travel back to back, and
// ScrProgHead, the room they are read into, holds the most a device may
// carry (ScrMaxPrograms; more is refused with "TooManyProg").
inline constexpr int ScrParam = 100;
inline constexpr int ScrACEntry = 96;
inline constexpr int ScrProgram = 436;
inline constexpr int ScrMaxPrograms = 400;
inline constexpr int ScrProgHead = ScrMaxPrograms * ScrProgram;
// The bitrate block: eight transport-stream words, then one word for each
// program, room for as many as the program table holds.
inline constexpr int ScrBitRateBlock = 32 + 4 * ScrMaxPrograms;
inline constexpr int ScrPMTSlot = 367;
inline constexpr int ScrCATBlock = 184;
inline constexpr int IPScrIPParam = 56;
inline constexpr int IPScrHostIPParam = 24;

// QAM modulator.
inline constexpr int QamParam = 320;
inline constexpr int QamLutEntry = 4;
inline constexpr int QamLutTable = 800;

// The TS-over-IP block of the IP encoders.
inline constexpr int TsIpBlock = 184;

}  // namespace DeviceBlocks
