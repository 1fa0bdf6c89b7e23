/*
 * Converts the IP encoder's device blocks to and from the structures the window works on. Live
 * loads and backup files both go through DecodeInputBlock and DecodeOutputBlock, which fill the
 * shared multiplexer tables and keep the raw bytes beside them. Program bitrates are derived from
 * portRates and the input tables, so syncProgramRates has to run again after either of them
 * changes.
 */
#include "devices/muxscr/ipencblocks.h"

#include "devices/common/framemodel.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencwindowtexts.h"

#include <QtEndian>

#include <algorithm>

namespace ipenc {

namespace T = IPEncTexts;

namespace {

// The fields this window reads of the block, between its view and the
// block's codec: addresses converted, the rest as they are.
template <typename From, typename To, typename Address>
void CopyFields(const From &from, To &to, Address address)
{
    // One list of fields serves both directions, so DecodeParam and EncodeParam cannot drift
    // apart. `address` is the conversion for the direction in use, word to bytes or bytes to word.
    to.OutputBitrate = from.OutputBitrate;
    to.PacketLength = from.PacketLength;
    to.HostIP = address(from.HostIP);
    to.HostNetMask = address(from.HostNetMask);
    to.HostGateway = address(from.HostGateway);
    to.AlarmIP = address(from.AlarmIP);
    to.HostMAC = from.HostMAC;
}

} // namespace

std::optional<int> ChannelTabs(quint32 capability)
{
    // The count is in the low four bits: 0x14 gives 4 and so four tabs, while 0x13 gives 3, which
    // is no valid count.
    const int n = int(capability & 0xF);
    if (n == 2 || n == 4 || n == 6 || n == 8)
        return n;
    return std::nullopt;
}

bool IPPageGeneration(const QString &softwareVersion) { return VersionFrom(softwareVersion, T::IPPageVersion); }

bool BitrateEditEnabled(quint32 capability, const QString &softwareVersion)
{
    return !HasTsIpBoard(capability) || VersionFrom(softwareVersion, T::BitrateEditVersion);
}

std::optional<TIPEncParam> DecodeParam(const QByteArray &block)
{
    if (block.size() != ParamSize)
        return std::nullopt;
    const ipencmux::TIPEncMuxParam m = ipencmux::DecodeIPEncMuxParam(block);
    TIPEncParam p;
    // EncodeParam starts from these bytes, which is how the fields outside CopyFields survive a
    // round trip.
    p.raw = block;
    CopyFields(m, p, IPBytesFromWord);
    return p;
}

QByteArray EncodeParam(const TIPEncParam &p)
{
    // The block as loaded, with this window's fields written over it.
    ipencmux::TIPEncMuxParam m = ipencmux::DecodeIPEncMuxParam(p.raw);
    CopyFields(p, m, IPWordFromBytes);
    return ipencmux::EncodeIPEncMuxParam(m);
}

OutputRead ReadOutputParams(TIPEncParam &param, const OutputInput &input, bool ipPageGeneration)
{
    if (!ipPageGeneration) {
        bool ok = false;
        // Parsed as 64 bits, so a number too large for the field, such as 99999999999, gets the
        // range message and not the format one. The range check also has to come before the cast
        // to quint32; 1000 and 70000 themselves pass.
        const qint64 rate = input.bitrateText.trimmed().toLongLong(&ok);
        const QString label = T::OutputBitrate + QLatin1Char(' ');
        if (!ok)
            return {label + T::ErrorDataFormat, true};
        if (rate < MinOutputBitrate || rate > MaxOutputBitrate)
            return {label + T::ExceedBitrateRange, true};
        param.OutputBitrate = quint32(rate);
        // The list is never enabled: a loaded length it cannot show (no
        // selection) goes back as loaded rather than as a position.
        if (input.packetLength == 0 || input.packetLength == 1)
            param.PacketLength = quint8(input.packetLength);
    }
    param.AlarmIP = input.alarmIP;
    return {};
}

// ---- the window's data ----

void IPEncData::freeDeviceData()
{
    mux.reset();
    rawInput.clear();
    rawInputLength = 0;
    param.clear();
    portRates.clear();
    hasOutputTable = false;
}

void IPEncData::syncProgramRates()
{
    mux.portRates = portRates;
    // progRates is one flat list without port numbers: the programs of port 0, then those of port
    // 1, and so on. Two programs on port 0 at 3000 and one on port 1 at 5000 give 3000, 3000,
    // 5000. A port without a rate counts as 0.
    mux.progRates.clear();
    for (int p = 0; p < InputPorts; ++p) {
        const quint32 rate = p < portRates.size() ? portRates[p] : 0;
        for (int k = 0; k < mux.input(p).programCount(); ++k)
            mux.progRates << rate;
    }
}

bool DecodeInputBlock(IPEncData &data, const QByteArray &bytes)
{
    // Bytes past RawInputSize are dropped and a shorter block is padded with zeros. The true count
    // is kept in rawInputLength, and only that many bytes reach the decoder, so padding is not
    // read as port records.
    const qint32 received = qint32(std::min<qsizetype>(bytes.size(), muxscr::RawInputSize));
    data.rawInput = bytes.left(received).leftJustified(muxscr::RawInputSize, '\0', true);
    data.rawInputLength = received;
    // Only the eight encoder ports exist on this device.
    const std::span<mux::InputPortTable> inputs(data.mux.tables->inputs.data(), InputPorts);
    data.mux.refusedInputPorts =
        muxscr::DecodeInputPorts(psi::bytesOf(std::as_const(data.rawInput)).first(std::size_t(received)), inputs);
    // The shared tables have more ports than this device, and the decoder was given only the first
    // eight. Without this loop the others could keep programs from before.
    for (int p = InputPorts; p < muxscr::MaxInputPorts; ++p)
        data.mux.input(p).clear();
    data.syncProgramRates();
    return data.mux.refusedInputPorts.empty();
}

bool DecodeOutputBlock(IPEncData &data, const QByteArray &bytes)
{
    // Set before the bytes are looked at, so an empty block still means an output table, one
    // without programs. That case succeeds and leaves outputBlock and storedOutput alone.
    data.hasOutputTable = true;
    data.mux.output().reset(1);
    data.mux.tables->storedClashes[0] = {};
    data.mux.outputBlockName = MuxCommonTexts::IPEncOutputBlockName;
    if (bytes.isEmpty())
        return true;
    if (!mux::DecodeOutputTSBlock(psi::bytesOf(bytes), data.mux.output())) {
        // Decoding may have filled part of the table before it failed, so it is emptied again.
        data.mux.output().reset(1);
        data.mux.outputUnread = true;  // the empty table is not the device's
        return false;
    }
    data.mux.outputBlock = bytes;
    data.mux.tables->storedClashes[0] = mux::TakeStoredPidClashes(data.mux.output());
    // The raw bytes are kept with the table decoded from them, for OutputBlockToSend at the next
    // Apply or backup. This follows the clash step so that the pair holds the table the window
    // goes on with.
    data.mux.storedOutput.keep(psi::bytesOf(bytes), data.mux.output());
    return true;
}

bool AdoptReadBack(IPEncData &data, const LoadResult &load, const QString &block)
{
    if (block == QLatin1String("IPEncParam") && load.slot[1])
        data.param = load.slot[1]->leftJustified(ParamSize, '\0', true);
    else if (block == QLatin1String("IPEncIPParam") && load.slot[3])
        data.ipParam = load.slot[3]->leftJustified(IPParamSize, '\0', true);
    else if (block.startsWith(QLatin1String("IPEnc")) && block.endsWith(QLatin1String("EncParam")) && load.slot[5])
        data.encParam = *load.slot[5];
    else
        return false;
    return true;
}

bool TakeLiveLoad(IPEncData &data, const LoadResult &load, bool ipPageGeneration)
{
    bool ok = true;
    if (load.slot[1])
        data.param = load.slot[1]->leftJustified(ParamSize, '\0', true);
    if (load.slot[5])
        data.encParam = *load.slot[5];
    if (load.slot[3])
        data.ipParam = load.slot[3]->leftJustified(IPParamSize, '\0', true);
    // For the IP page generation the load ends here: program tables, port rates and hasOutputTable
    // stay untouched.
    if (ipPageGeneration)
        return true;
    data.hasOutputTable = true;
    if (load.slot[2]) {
        // A missing or negative length counts as 0, and one above RawInputSize is cut to it. The
        // length of slot 2 is in length[1], that of slot 6 in length[2].
        const qint32 received = std::clamp<qint32>(load.length[1].value_or(0), 0, muxscr::RawInputSize);
        // Refused port records are listed in data.mux.refusedInputPorts.
        (void)DecodeInputBlock(data, load.slot[2]->left(received));
    }
    // An absent or zero-length output block is no failure; the output table then stays as it was.
    if (load.slot[6] && load.length[2].value_or(0) > 0) {
        const qint32 received = std::min<qint32>(*load.length[2], qint32(load.slot[6]->size()));
        ok = DecodeOutputBlock(data, load.slot[6]->left(received)) && ok;
    }
    // Brought to exactly eight entries, the only size for which WriteBackup saves rates. The
    // programs are synced afterwards because DecodeInputBlock above still used the previous rates.
    data.portRates = load.portBitRates.mid(0, InputPorts);
    while (data.portRates.size() < InputPorts)
        data.portRates << 0;
    data.syncProgramRates();
    return ok;
}

} // namespace ipenc
