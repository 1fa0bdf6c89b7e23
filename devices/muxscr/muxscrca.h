// The multiplexer-scrambler's two CA channel pages (TScrChannelParam inside
// TMuxScrParam) and its access-criteria list ("MuxScrACIndex",
// TMuxScrACArray: 280-byte entries of a 22-character index and up to 256
// data bytes). The page input and the grid rows are those of the stand-alone
// scrambler; the limits, messages and checks are this device's own.
#pragma once

#include "core/device/blocksizes.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrparams.h"
#include "devices/scrambler/scraclist.h"
#include "devices/scrambler/scrchannels.h"
#include "psi/psirecords.h"

#include <QByteArray>
#include <optional>

namespace muxscr {

constexpr int ACEntrySize = DeviceBlocks::MuxScrACEntry;
constexpr int ACIndexTextSize = 22;
constexpr int ACDataSize = 256;
constexpr int MaxACEntries = 60;
inline constexpr scr::ACLimits MuxScrACLimits{ACIndexTextSize, ACDataSize};

using ACArray = scr::ACArray;

// Whole entries of the first `received` bytes (clamped to the block); a
// data length above 256 is cut to 256.
ACArray DecodeMuxScrACList(const QByteArray &block, int received);
QByteArray EncodeMuxScrACList(const ACArray &list);
QByteArray EncodeMuxScrACEntry(const scr::TACEntry &entry);
// The entry written over `stored` (its 280 bytes as the device holds them; a
// new entry has none): the index field and the data field (length and
// bytes) each keep their stored bytes while they still read as stored, and
// are written whole, zero-padded, once edited.
QByteArray EncodeMuxScrACEntryOver(const scr::TACEntry &entry, const QByteArray &stored);
// Each entry of `list` written over the stored entry of its row
// (`storedRows[i]`, empty for a row added since); no list or an empty one
// gives no block.
std::optional<QByteArray> EncodeMuxScrACListOver(const std::optional<ACArray> &list,
                                                 const QList<QByteArray> &storedRows);
// The whole 280-byte entries of a block, one per grid row it shows.
QList<QByteArray> MuxScrACEntryBytes(const std::optional<QByteArray> &block);
[[nodiscard]] std::optional<scr::TACEntry> DecodeMuxScrACEntry(const QByteArray &bytes);

// What a channel page shows.
scr::ChannelInput ChannelControlsOf(const TScrChannelParam &channel);
QString IPText(quint32 address);  // four dotted numbers, the lowest byte first

// The output tables whose CA descriptors follow a changed EMM PID or CAS ID
// (outputTable null: the window holds no output program table).
struct CATables {
    psi::PMTArray *pmts = nullptr;
    psi::TCATSection *cat = nullptr;
    const QByteArray *outputTable = nullptr;
};
// ReadScrChannel for channel k (1 or 2); `bothUsed` when both channel-use
// flags are set. Every check runs before anything is stored, so a refusal
// leaves the block and the tables as they were.
scr::ChannelStoreResult StoreMuxScrChannel(int k, const scr::ChannelInput &in, bool bothUsed, TMuxScrParam &param,
                                           const CATables &tables);

// The tables the family's output sends besides the PAT: the CAT always,
// the NIT and SDT while the enables byte of the output head (bit 2, bit 3)
// of `param` sends them. A block too short to hold it sends all three.
[[nodiscard]] mux::CarriedTables CarriedByParam(const QByteArray &param);
// The same by the "NIT:" and "SDT:" boxes of a "Basic Parameters" page.
[[nodiscard]] mux::CarriedTables CarriedByBoxes(const std::array<bool, 4> &enables);

// The output PIDs the channels in use take: each channel's EMM PID (its CA
// descriptor is in the output CAT) and the ECM PIDs of the programs and
// streams scrambled on it; the lookup rows' output PIDs; and the tables
// the multiplexer-scrambler's parameter block sends.
[[nodiscard]] mux::CaPidOwners CaPidOwnersOf(const MuxScrData &data);
// The same with the tables `carries` (the IP encoder-multiplexer's own block).
[[nodiscard]] mux::CaPidOwners CaPidOwnersOf(const MuxScrData &data, const mux::CarriedTables &carries);
// The same with the channels and tables as the parameter block `param`
// holds them (no lookup rows).
[[nodiscard]] mux::CaPidOwners CaPidOwnersOf(const QByteArray &param, const std::array<bool, 2> &channelUse);
// The owners of the output as the next send will carry them, as the pages
// show them: the channels in use, the rows of the lookup grid `lutRows`
// that read (numbered as the grid numbers them) and the tables `carries`
// (the "NIT:" and "SDT:" boxes as ticked).
[[nodiscard]] mux::CaPidOwners ShownOwners(const MuxScrData &data, const GridRows &lutRows, bool encoderBoards,
                                           const mux::CarriedTables &carries);
// `ca` with what the device goes on sending until the next parameters and
// lookup table go out: the rows of the lookup table the window holds as the
// device's that no row of `ca` carries on their output PID
// (mux::WithHeldLookup), and the tables `held` (what the device's parameter
// block sends) beside those of `ca` (mux::WithHeldTables). A row deleted in
// the grid, or a "NIT:" unticked, keeps its PID owned until the block goes
// out, so the edits that send neither ("Add", the program page, the
// scrambling tree) count it.
[[nodiscard]] mux::CaPidOwners WithHeldSends(mux::CaPidOwners ca, const MuxScrData &data,
                                             const mux::CarriedTables &held);
// `ca` with each channel in use owning the EMM PID its page shows, when the
// edit reads as one (32 to 8191): an unsent EMM PID is what the next send
// carries. An edit that does not read leaves the held PID, which the Apply
// then refuses to replace.
[[nodiscard]] mux::CaPidOwners WithShownEmmPids(mux::CaPidOwners ca, const std::array<QString, 2> &emmPidTexts);
// The "as stored" baseline of the sends anew from what the device holds
// now: its output table, its parameter block's channels in use, its
// lookup table and the tables its block sends (`carries`; the window holds
// these as the device took them).
void RenewStoredClashes(MuxScrData &data, const mux::CarriedTables &carries);
// A send's check of every output PID (mux::CheckOutputPids): a refused ECM
// PID is named with the first program that carries it.
[[nodiscard]] bool SendPidsClear(const mux::OutputTSTable &out, const mux::PidClashes &stored,
                                 const mux::CaPidOwners &ca);

// The output with the channels as `param` holds them and the lookup rows of
// `lut` (a "MuxScrParam" and "MuxScrLut" about to go out): true when every
// clash was in the table as read from the device, with its channel use
// and lookup table as loaded; otherwise the clash is told and false. A send
// without the programs (`programsSent` false) also meets the table the
// device holds, which it leaves going out.
[[nodiscard]] bool OutputOwnersClear(const MuxScrData &data, const QByteArray &param,
                                     const std::optional<QByteArray> &lut, bool programsSent = true);
// The lookup grid's row `row` (0: every row that reads) among the owners
// `ca` (the grid as shown among them): true unless the row puts its output
// PID on another owner's in a clash the device's table did not hold; that
// clash is told. A clash without a lookup row of the grid refuses nothing here.
[[nodiscard]] bool LutRowsOwnersClear(const MuxScrData &data, const GridRows &rows, const mux::CaPidOwners &ca,
                                      int row = 0);
// Every row of a lookup grid that reads, as the next send would carry them,
// with the tables the pages tick (ShownOwners; none: those `data.param`
// sends).
[[nodiscard]] bool LutGridOwnersClear(const MuxScrData &data, const GridRows &rows, bool encoderBoards,
                                      const std::optional<mux::CarriedTables> &carries = std::nullopt);
// The same with the lookup table the window holds.
[[nodiscard]] bool ChannelPidsClear(const MuxScrData &data, const QByteArray &param);
// The same for the ECM PID `value` of channel 1 or 2 given to a slot's
// program (entry -1) or stream entry, as SetEcmPid stores it, among
// `owners`: the lookup rows and tables the next send carries (ShownOwners).
[[nodiscard]] bool EcmPidClear(const MuxScrData &data, int slot, int entry, int channel, quint16 value,
                               const mux::CaPidOwners &owners);

// ---- access-criteria grid ------------------------------------------------------

GridRows ACRowsOf(const std::optional<ACArray> &list);
// CheckACList: the list the grid holds (nothing: no list), or the refusal.
scr::ACStore CheckACRows(const GridRows &rows);

struct ACApply {
    bool changed = false;               // `list` replaces the window's list
    std::optional<ACArray> list;
    std::optional<scr::ACStore> refusal;  // a cell refused by CheckACRows
    bool limitRefused = false;          // "Exceed maximum item limit 60" (shown)
};
// ReadACList, the Apply step: the row limit, the grid check ("ACList"; its
// message shown by the check), then CheckACRows. Apply goes on whatever
// this gives; a refused list keeps the window's previous one. A grid whose
// rows are those of the `held` list (the block the window holds, as the
// device took it) keeps that list: the bytes past each entry's data length
// and after its index text are the device's. Rows that differ from the held
// list are an edit and go out, even when the grid shows them as it was
// filled (a file's list over a device that holds another).
ACApply ReadACGrid(GridRows &rows, const std::optional<GridRows> &held = std::nullopt);
// The grid rows of a held access-criteria block (none: no list).
GridRows ACRowsOfBlock(const std::optional<QByteArray> &block);

}  // namespace muxscr
