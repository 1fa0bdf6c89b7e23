/*
 * Moves a device's blocks into the window's tables and the tables back into operation arguments.
 * TakeIPEncMuxLoad fills the record from a full load, AdoptReadBack replaces a single block in it
 * later, and PrepareIPEncMuxApply builds a send from whatever the record then holds. The table
 * enables in the parameter block and the lookup table decide which output PIDs are already owned,
 * so both have to be in place before the output programs are taken over. The tree functions only
 * adapt the capability word for the family's shared builders.
 */
#include "devices/muxscr/ipencmuxdata.h"

#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/muxscrca.h"

#include <algorithm>
#include <span>

namespace ipencmux {

namespace {
namespace T = IPEncMuxTexts;

// Keeps only whole entries that were really received: the smaller of the received length and the
// block's size, rounded down to the entry size. With 4-byte entries, 10 received bytes give 8
// bytes back; less than one entry, or a negative length, gives no table.
std::optional<QByteArray> Entries(const std::optional<QByteArray> &block, qint32 received, int entry)
{
    if (!block)
        return std::nullopt;
    const qint32 n = std::min<qint32>(received, qint32(block->size())) / entry;
    if (n <= 0)
        return std::nullopt;
    return block->left(n * entry);
}
}  // namespace

void IPEncMuxData::reset()
{
    mux.reset();
    param = TIPEncMuxParam{};
    ipParam.reset();
}

mux::CarriedTables HeldCarries(const IPEncMuxData &data) { return mux::CarriedByEnables(data.param.PSIEnable); }

mux::CaPidOwners HeldOwners(const IPEncMuxData &data) { return muxscr::CaPidOwnersOf(data.mux, HeldCarries(data)); }

bool AdoptReadBack(IPEncMuxData &d, const LoadResult &load, const QString &block)
{
    // A block is replaced only if the read-back filled its slot. The lookup table is the
    // exception: it is taken once slot 2 is filled, so an empty table slot then clears the held
    // one.
    if (block == QLatin1String("IPEncMuxParam") && load.slot[1])
        d.param = DecodeIPEncMuxParam(*load.slot[1]);
    else if (block == QLatin1String("IPEncMuxIPParam") && load.slot[3])
        d.ipParam = load.slot[3]->leftJustified(tsip::BlockSize, '\0', true);
    // The input programs are read after the lookup table.
    else if (block == QLatin1String("IPEncMuxLut") && load.slot[2])
        d.mux.lut = Entries(load.slot[4], load.slotLength[4], DeviceBlocks::MuxLutEntry);
    else if (block.startsWith(QLatin1String("IPEncMux")) && block.endsWith(QLatin1String("EncParam")) && load.slot[5])
        d.mux.encParam = load.slot[5];
    else
        return false;
    return true;
}

bool TakeIPEncMuxLoad(IPEncMuxData &d, const LoadResult &load)
{
    bool ok = true;
    muxscr::MuxScrData &m = d.mux;
    // Slots 1 and 3 are taken only when filled, so values of an earlier device would survive here
    // unless the caller reset the data first. The lookup table and the encoder block are
    // overwritten in either case.
    if (load.slot[1])
        d.param = DecodeIPEncMuxParam(*load.slot[1]);
    if (load.slot[3])
        d.ipParam = load.slot[3]->leftJustified(tsip::BlockSize, '\0', true);
    m.lut = Entries(load.slot[4], load.slotLength[4], DeviceBlocks::MuxLutEntry);
    m.encParam = load.slot[5];
    if (load.slot[2]) {
        // The length is clamped to the raw buffer, and the copy is also limited to what the slot
        // holds. Bytes that did not arrive therefore stay zero, and first(received) below cannot
        // run past the buffer.
        const qint32 received = std::clamp<qint32>(load.length[1].value_or(0), 0, muxscr::RawInputSize);
        m.rawInput = QByteArray(muxscr::RawInputSize, '\0');
        std::copy_n(load.slot[2]->constData(), std::min<qsizetype>(received, load.slot[2]->size()),
                    m.rawInput.data());
        m.rawInputLength = received;
        const std::span<mux::InputPortTable> inputs(m.tables->inputs.data(), InputPorts);
        m.refusedInputPorts =
            muxscr::DecodeInputPorts(psi::bytesOf(std::as_const(m.rawInput)).first(std::size_t(received)), inputs);
    }
    if (load.slot[6] && load.length[2].value_or(0) > 0) {
        const qint32 received = std::min<qint32>(*load.length[2], qint32(load.slot[6]->size()));
        const psi::ConstBytes block = psi::bytesOf(*load.slot[6]).first(std::size_t(received));
        m.outputBlockName = MuxCommonTexts::IPEncMuxOutputBlockName;
        // A failed decode resets the table to TS ID 1, so no half-read programs stay behind, and
        // marks the output as unread. The bitrates are still taken afterwards.
        if (!mux::DecodeOutputTSBlock(block, m.output())) {
            m.output().reset(1);
            m.outputUnread = true;
            ok = false;
        } else {
            // HeldOwners reads d.param and the lookup table, which is why both were taken over
            // above.
            m.tables->storedClashes[0] = mux::TakeStoredPidClashes(m.output(), HeldOwners(d));
            m.storedOutput.keep(block, m.output());
        }
    }
    m.portRates = load.portBitRates.mid(0, PortBitRateWords);
    m.progRates = load.progBitRates;
    return ok;
}

namespace {
// The tree builders' view of the word: encoder ports always, no scrambler.
uint32_t TreeCapability(uint32_t capability)
{
    // A count of 0 becomes 8, so ports 0-7 are still built as encoder ports; a count of 4 stays 4.
    const uint32_t encoders = HasEncoders(capability) ? capability & Cap::EncoderMask : 8u;
    return (capability & ~(Cap::EncoderMask | muxscr::Cap::ScramblerMask)) | encoders;
}
}  // namespace

std::vector<muxscr::TreeNode> BuildInputTree(const IPEncMuxData &data, uint32_t capability, quint64 alarm)
{
    std::vector<muxscr::TreeNode> roots = muxscr::BuildInputTree(data.mux, TreeCapability(capability), alarm);
    if (roots.size() > std::size_t(InputPorts))
        roots.resize(std::size_t(InputPorts));
    return roots;
}

muxscr::TreeNode BuildOutputTree(const IPEncMuxData &data, uint32_t capability, quint64 alarm)
{
    return muxscr::BuildOutputTree(data.mux, TreeCapability(capability), alarm, false);
}

quint32 BackupInputMask(bool apply, bool backupApply, bool encoders)
{
    // backupApply is tested first and wins when both flags are set, giving bits 4 and 5. Otherwise
    // an apply gives bits 4-6 with encoders and the ten bits 4-13 without.
    if (backupApply)
        return 0x30;
    return apply ? (encoders ? 0x70u : 0x3FF0u) : 0u;
}

std::optional<OperationArgs> PrepareIPEncMuxApply(IPEncMuxData &d, const TDevicenode &node, bool fromBackup,
                                                  bool backupApply, const muxscr::SendDialogs &dialogs)
{
    const bool encoders = HasEncoders(node.Capability);
    std::optional<OperationArgs> prepared =
        muxscr::PrepareProgramSend(d.mux, false, encoders, dialogs, /*caDescriptors=*/false, HeldCarries(d));
    if (!prepared)
        return std::nullopt;
    OperationArgs a = std::move(*prepared);
    a.operation = backupApply ? T::SetIPEncMuxBackupParam : T::SetIPEncMux;
    a.node = node;
    // Input programs travel only with data from a backup. The raw buffer is cut to its recorded
    // length, so a length of 0 sends an empty block.
    if (fromBackup || backupApply) {
        a.changeMask |= d.mux.heldInputBits(BackupInputMask(fromBackup, backupApply, encoders));
        a.table[7] = d.mux.rawInput.left(d.mux.rawInputLength);
    }
    a.table[11] = EncodeIPEncMuxParam(d.param);
    a.table[12] = d.mux.lut.value_or(QByteArray());
    if (HasTsOverIp(node.Capability) && d.ipParam)
        a.table[13] = *d.ipParam;
    if (backupApply && d.mux.encParam)
        a.table[9] = *d.mux.encParam;
    // The stored mask includes the input bits added above, so the record agrees with what is sent.
    d.mux.changeMask = a.changeMask;
    return a;
}

OperationArgs EncoderApplyArgs(const QByteArray &encParam, int channel)
{
    OperationArgs a;
    a.operation = channel < 0 ? T::SetIPEncMuxEncParam : T::SetIPEncMuxOneEncParam;
    a.data[1] = encParam;
    // The channel number is filled in only for the one-channel operation.
    if (channel >= 0)
        a.data[2] = qint32(channel);
    return a;
}

}  // namespace ipencmux
