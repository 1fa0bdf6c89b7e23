/*
 * Builds the arguments of the sends from a MuxScrData and converts the lookup table and
 * access-criteria list between raw blocks and entries. PrepareApplyAll starts from the result of
 * PrepareProgramSend, which may refuse, and adds its own blocks to the table slots; ParamApplyArgs
 * fills data slots with no such step. Both go through Put, so a block the data does not hold
 * leaves its slot untouched.
 */
#include "devices/muxscr/muxscrbackupapply.h"

#include "devices/common/framemodel.h"
#include "devices/muxscr/muxscrdata.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"

namespace muxscr {

namespace {
namespace T = MuxScrPageTexts;
namespace W = MuxScrTexts;

void Put(OpValue &slot, const std::optional<QByteArray> &block)
{
    if (block)
        slot = *block;
}
}  // namespace

std::optional<QByteArray> LutBlock(const std::vector<mux::LutEntry> &lut, bool hasLut)
{
    // An empty table gives no block at all rather than a block of zero length, and ACBlock treats
    // an empty list the same way.
    if (!hasLut || lut.empty())
        return std::nullopt;
    return mux::EncodeLut(lut);
}

std::vector<mux::LutEntry> LutEntries(const std::optional<QByteArray> &block)
{
    return block ? mux::DecodeLut(*block) : std::vector<mux::LutEntry>{};
}

std::optional<QByteArray> ACBlock(const std::optional<ACArray> &list)
{
    if (!list || list->isEmpty())
        return std::nullopt;
    return EncodeMuxScrACList(*list);
}

std::optional<ACArray> ACEntries(const std::optional<QByteArray> &block)
{
    if (!block)
        return std::nullopt;
    ACArray list = DecodeMuxScrACList(*block, int(block->size()));
    // A block shorter than one entry decodes to an empty list, which counts as no list.
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

std::optional<OperationArgs> PrepareApplyAll(MuxScrData &data, const TDevicenode &node, bool fromBackup,
                                             bool backupApply, const SendDialogs &dialogs)
{
    // A nonzero low hex digit of the capability word means boards: 0x21 gives true, 0x20 false.
    const bool boards = (node.Capability & 0xF) != 0;
    std::optional<OperationArgs> prepared = PrepareProgramSend(data, fromBackup || backupApply, boards, dialogs);
    if (!prepared)
        return std::nullopt;
    OperationArgs a = std::move(*prepared);
    a.operation = backupApply ? T::SetMuxScrBackupParam : T::SetMuxScr;
    // The other SDT goes only when this window read it (or took it from a
    // backup file): never the empty or zeroed bytes of a read that failed,
    // nor a file's empty block, which its window never read.
    const bool otherSdtHeld = data.otherSdtLoaded && !(fromBackup && data.otherSdtBytes.isEmpty());
    if (!backupApply && otherSdtHeld && VersionFrom(node.SoftwareVersion, W::OtherSdtVersion)) {
        a.changeMask |= 1u << 16;
        a.table[8] = data.otherSdtBytes;
    }
    a.table[11] = data.param;
    Put(a.table[12], data.lut);
    Put(a.table[13], data.acList);
    if (backupApply) {
        Put(a.table[9], data.encParam);
        Put(a.table[10], data.qamParam);
    }
    // Kept only now, so that the data's mask includes bit 16 when the other SDT goes along.
    data.changeMask = a.changeMask;
    return a;
}

OperationArgs ParamApplyArgs(const MuxScrData &data)
{
    OperationArgs a;
    a.operation = T::SetMuxScrParam;
    a.data[1] = data.param;
    Put(a.data[2], data.lut);
    Put(a.data[3], data.acList);
    return a;
}

}  // namespace muxscr
