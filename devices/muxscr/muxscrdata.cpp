/*
 * Holds the window's copy of what the device has and moves it between loaded blocks and decoded
 * tables. TakeLiveLoad fills the copy from a full load; a send then works on it under a
 * HeldForSend, which puts the earlier state back unless told to keep the new one. When a block is
 * put back through its commit, its name can be listed as unlearnt, and LearnUnlearnt later reads
 * the device again and adopts those blocks one by one. The output exists twice: the table being
 * edited, and storedOutput, the bytes as the device holds them.
 */
#include "devices/muxscr/muxscrdata.h"

#include "devices/muxscr/muxscrparams.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/opslots.h"
#include "devices/muxscr/muxscrtexts.h"
#include "psi/recordviews.h"

#include <algorithm>
#include <span>

namespace muxscr {

namespace {

constexpr int AcEntrySize = 280;

// A table block cut to the whole entries the device returned; none when it
// returned none.
std::optional<QByteArray> entriesOf(const std::optional<QByteArray> &block, qint32 received, int entrySize)
{
    if (!block)
        return std::nullopt;
    // A negative count reads as 0, and a part entry at the end is dropped: 700 bytes received of a
    // 1000-byte block with 280-byte entries give 700 / 280 = 2 entries, 560 bytes.
    const qsizetype whole = std::min<qsizetype>(std::max<qint32>(received, 0), block->size()) / entrySize * entrySize;
    if (whole == 0)
        return std::nullopt;
    return block->left(whole);
}

} // namespace

int EncoderChannelTabs(uint32_t capability)
{
    // The tabs stop at the channels the encoder block has room for, even when the capability
    // counts more encoders.
    return std::min(EncoderCount(capability), EncoderBlockChannels);
}

bool OtherSdtSupported(const QString &softwareVersion)
{
    return CompareVersion(softwareVersion, MuxScrTexts::OtherSdtVersion) >= 0;
}

MuxScrData::MuxScrData() : tables(std::make_unique<mux::NewMuxTables>())
{
    reset();
}

void MuxScrData::reset()
{
    tables->reset();
    tables->outputs[0].reset(1);
    otherSdt.reset();
    otherSdtBytes.clear();
    // The parameter block is never absent: it keeps its full size and reads as zeros, while the
    // table blocks below become empty optionals.
    param = QByteArray(MuxScrParamSize, '\0');
    lut.reset();
    acList.reset();
    encParam.reset();
    qamParam.reset();
    rawInput.clear();
    rawInputLength = 0;
    portRates.clear();
    progRates.clear();
    for (QByteArray &sdt : inputSdtBytes)
        sdt.clear();
    refusedInputPorts.clear();
    outputBlock.clear();
    outputUnread = false;
    storedOutput.clear();
    changeMask = 0;
    channelUse = {};
    unlearnt.clear();
    setTablesLoaded(0, false);
}

void MuxScrData::setTablesLoaded(int which, bool value)
{
    // `which` is 0 for both sides, 1 for the inputs and 2 for the output; another value changes
    // nothing.
    if (which == 0 || which == 1) {
        for (auto &ps : tables->inputPsi)
            ps.catLoaded = ps.pmtLoaded = ps.patLoaded = ps.nitLoaded = value;
        inputAllLoaded.fill(value);
    }
    if (which == 0 || which == 2) {
        mux::OutputPortPsi &ps = outputPsi();
        ps.catLoaded = ps.pmtLoaded = ps.sdtLoaded = ps.nitLoaded = value;
        otherSdtLoaded = value;
        outputAllLoaded = value;
    }
}

uint32_t MuxScrData::outputBitrate() const
{
    if (param.size() < 4)
        return 0;
    // Lowest byte first: 80 96 98 00 (hex) reads as 0x00989680, 10,000,000. The casts to quint8
    // keep a byte above 0x7F from being sign-extended into the higher ones.
    return quint32(quint8(param[0])) | quint32(quint8(param[1])) << 8 | quint32(quint8(param[2])) << 16
        | quint32(quint8(param[3])) << 24;
}

// Copies the state a send may change, so it must be built before the first edit. Only what is
// listed here comes back; storedOutput, channelUse and unlearnt are not among it.
HeldForSend::HeldForSend(MuxScrData &data)
    : m_data(data), m_param(data.param), m_lut(data.lut), m_acList(data.acList), m_encParam(data.encParam),
      m_qamParam(data.qamParam), m_output(data.output()), m_outputPsi(data.outputPsi()),
      m_outputBlock(data.outputBlock), m_changeMask(data.changeMask)
{
}

HeldForSend::~HeldForSend()
{
    // Without the keep flag every way out of the send, an early return included, ends in the old
    // state. `data` has to outlive this object.
    if (m_keep)
        return;
    m_data.param = std::move(m_param);
    m_data.lut = std::move(m_lut);
    m_data.acList = std::move(m_acList);
    m_data.encParam = std::move(m_encParam);
    m_data.qamParam = std::move(m_qamParam);
    m_data.output() = std::move(m_output);
    m_data.outputPsi() = std::move(m_outputPsi);
    m_data.outputBlock = std::move(m_outputBlock);
    m_data.changeMask = m_changeMask;
}

HeldForSend::SentBlocks HeldForSend::MuxScrBlocks(bool backup)
{
    SentBlocks names;
    names.param = QStringLiteral("MuxScrParam");
    names.lut = QStringLiteral("MuxScrLut");
    names.acList = QStringLiteral("MuxScrACIndex");
    // Without `backup` the encoder and modulator names stay empty, and putBacks then makes no
    // commit for those blocks.
    if (backup) {
        names.encoder = QStringLiteral("MuxScrAllEncParam");
        names.modulator = QStringLiteral("MuxScrQamParam");
    }
    return names;
}

BlockCommits HeldForSend::putBacks(const SentBlocks &names) const
{
    BlockCommits commits;
    MuxScrData *data = &m_data;
    // Each put-back owns a copy of the old value and a pointer to the data. It can therefore run
    // after this object is gone, but not after the data is. The output table gets no put-back
    // here.
    const auto add = [&](const QString &block, auto member, auto before) {
        if (!block.isEmpty())
            commits.append({block, std::nullopt, {}, [data, member, before] { data->*member = before; }});
    };
    add(names.param, &MuxScrData::param, m_param);
    add(names.lut, &MuxScrData::lut, m_lut);
    add(names.acList, &MuxScrData::acList, m_acList);
    add(names.encoder, &MuxScrData::encParam, m_encParam);
    add(names.modulator, &MuxScrData::qamParam, m_qamParam);
    return commits;
}

void ListUnlearntOnPutBack(BlockCommits &commits, MuxScrData &data)
{
    // The earlier put-back is copied into the new one before it is replaced, and runs first. The
    // test on the name keeps a block from being listed twice when several put-backs name it.
    for (BlockCommit &commit : commits)
        commit.putBack = [&data, block = commit.block, putBack = commit.putBack] {
            if (putBack)
                putBack();
            if (!data.unlearnt.contains(block))
                data.unlearnt.append(block);
        };
}

std::optional<LoadResult> ReadDeviceQuietly(const TDevicenode &node)
{
    const TypeLoader loader = LoaderForType(node.TypeKey);
    if (!loader)
        return std::nullopt;
    // A device whose address is in a held operation slot is not read; the caller gets nothing and
    // can try again later.
    for (int i = 0; i < TOperationSlots::SlotCount; ++i)
        if (OperationSlots().isHeld(i) && OperationSlots().ipAt(i) == node.IP)
            return std::nullopt;
    // As the read-back: every message of the load is dropped.
    const auto silent = MakeStopFlag();
    // Only the flag bound for the messages is set. The loader is handed another one, so silencing
    // the load does not ask it to stop.
    silent->store(true);
    const WorkerStopBinding quiet(silent);
    LoadResult load;
    load.typeKey = node.TypeKey;
    (void)loader(node, load, MakeStopFlag());
    // The loader's own result is dropped, so a load that broke off comes back too. Whoever adopts
    // from it must look at which slots are filled.
    return load;
}

void LearnUnlearnt(MuxScrData &data, const TDevicenode &node,
                   const std::function<bool(const LoadResult &, const QString &)> &adopt)
{
    if (data.unlearnt.isEmpty())
        return;
    const std::optional<LoadResult> load = ReadDeviceQuietly(node);
    if (!load)
        return;
    // The loop runs over a copy because adopted names are removed from the list itself. A block
    // that `adopt` turns down stays listed for the next attempt.
    const QStringList blocks = data.unlearnt;
    for (const QString &block : blocks)
        if (adopt(*load, block))
            data.unlearnt.removeAll(block);
}

std::optional<QString> UnlearntText(const MuxScrData &data)
{
    if (data.unlearnt.isEmpty())
        return std::nullopt;
    return ParamText::ErrorInLoadingParam + QStringLiteral("\r\n") + data.unlearnt.join(QStringLiteral(", "));
}

quint32 MuxScrData::heldInputBits(quint32 bits) const
{
    // Input port p has bit 4 + p. With ports 0 and 2 loaded the mask is 0x50, so 0x31 gives 0x10:
    // the bit of port 1 and the low four bits drop out.
    quint32 held = 0;
    for (std::size_t p = 0; p < inputAllLoaded.size(); ++p)
        if (inputAllLoaded[p])
            held |= 0x10u << p;
    return bits & held;
}

uint16_t MuxScrData::channelUseWord() const
{
    // A block too short to hold bytes 16 and 17 reads as no channel in use.
    if (param.size() < 18)
        return 0;
    return uint16_t(quint8(param[16]) | quint8(param[17]) << 8);
}

// Returns the ports whose records did not read, each once, with -1 for a record whose port is
// unknown or has no table. The whole block is tried first; only when that fails is it read record
// by record.
std::vector<int> DecodeInputPorts(psi::ConstBytes block, std::span<mux::InputPortTable> tables)
{
    if (mux::DecodeAllTSBlock(block, MaxInputPorts, tables, MaxInputEmmPids))
        return {};
    // Record by record, each bounded by its length word, so that one port
    // that does not read leaves the others as the device gave them.
    std::vector<int> refused;
    const auto refuse = [&refused](int port) {
        if (std::find(refused.begin(), refused.end(), port) == refused.end())
            refused.push_back(port);
    };
    const psi::LeView<const uint8_t> r(block);
    std::size_t pos = 0;
    for (int records = 0; records < MaxInputPorts && pos < block.size(); ++records) {
        // As in the whole block, a short length word ends the reading.
        const uint16_t length = mux::RecordLengthAt(block, pos);
        if (length < mux::MinRecordLength)
            break;
        // The port number lies at bytes 4 and 5 of the record. If the block ends before them, the
        // record belongs to no known port and nothing can follow it.
        const std::optional<uint16_t> port = r.u16(pos + 4);
        if (!port) {
            refuse(-1);
            break;
        }
        const int index = *port < tables.size() ? int(*port) : -1;
        // A last record cut off by the end of the block is tried with what is there: length 100 at
        // position 250 of 300 bytes gives 50 bytes. The position then moves to 350 and ends the
        // loop.
        const std::size_t size = std::min<std::size_t>(length, block.size() - pos);
        if (!mux::DecodeAllTSBlock(block.subspan(pos, size), 1, tables, MaxInputEmmPids)) {
            // A failed decode may have filled part of the table, so the port is emptied rather
            // than left half read.
            if (index >= 0)
                tables[std::size_t(index)].clear();
            refuse(index);
        }
        pos += length;
    }
    return refused;
}

QString RefusedInputPortsText(const QStringList &portNames)
{
    return ParamText::ErrorInSettingParam + QStringLiteral("\r\n") + portNames.join(QStringLiteral(", "));
}

// Takes over a full load and returns false only when the output block does not decode; refused
// input ports are listed in refusedInputPorts instead. The length indexes differ from the slot
// indexes: slot 2 goes with length[1] and slot 6 with length[2], while slots 3 and 4 use
// slotLength under their own number. An absent parameter, input or output slot leaves the old
// value, but absent lookup, access-criteria, encoder and modulator slots clear theirs.
bool TakeLiveLoad(MuxScrData &data, const LoadResult &load, uint32_t capability)
{
    bool ok = true;
    if (load.slot[1])
        data.param = load.slot[1]->leftJustified(MuxScrParamSize, '\0', true);
    if (load.slot[2]) {
        // The count comes with the load, so it is held to the buffer size before it bounds the
        // copy and the decoding. Bytes counted but absent from the slot stay zero.
        const qint32 received = std::clamp<qint32>(load.length[1].value_or(0), 0, RawInputSize);
        data.rawInput = QByteArray(RawInputSize, '\0');
        std::copy_n(load.slot[2]->constData(), std::min<qsizetype>(received, load.slot[2]->size()),
                    data.rawInput.data());
        data.rawInputLength = received;
        const std::span<mux::InputPortTable> inputs(data.tables->inputs.data(), MaxInputPorts);
        data.refusedInputPorts =
            DecodeInputPorts(psi::bytesOf(std::as_const(data.rawInput)).first(std::size_t(received)), inputs);
    }
    if (load.slot[6] && load.length[2].value_or(0) > 0) {
        const qint32 received = std::min<qint32>(*load.length[2], qint32(load.slot[6]->size()));
        const psi::ConstBytes block = psi::bytesOf(*load.slot[6]).first(std::size_t(received));
        if (!mux::DecodeOutputTSBlock(block, data.output())) {
            // The table is emptied so that no half-decoded programs are shown. outputUnread is
            // raised here but not lowered by a later good load; reset() does that.
            data.output().reset(1);
            data.outputUnread = true;
            ok = false;
        } else {
            // The bytes are kept beside the decoded table before any edit, as the device's side of
            // later comparisons.
            data.storedOutput.keep(block, data.output());
        }
    }
    const int words = PortBitRateWords(capability);
    data.portRates = load.portBitRates.mid(0, words);
    data.progRates = load.progBitRates;
    data.lut = entriesOf(load.slot[3], load.slotLength[3], DeviceBlocks::MuxLutEntry);
    data.acList = entriesOf(load.slot[4], load.slotLength[4], AcEntrySize);
    data.encParam = load.slot[5];
    data.qamParam = load.slot[7];
    return ok;
}

bool AdoptReadBack(MuxScrData &data, const LoadResult &load, const QString &block)
{
    // The parameter block needs only its own slot, so it is adopted even from a load that stopped
    // later. The channel use held for the device is renewed with it.
    if (block == QLatin1String("MuxScrParam")) {
        if (!load.slot[1])
            return false;
        data.param = load.slot[1]->leftJustified(MuxScrParamSize, '\0', true);
        data.heldChannelUse = data.channelUseWord();
        return true;
    }
    // The modulator block is read last: without it the read-back stopped
    // before a table it would have read, and an absent one is not the device's.
    if (!load.slot[7])
        return false;
    // Past this point an absent table means the device has none. It is taken over as such, and the
    // block counts as learnt.
    if (block == QLatin1String("MuxScrLut"))
        data.lut = entriesOf(load.slot[3], load.slotLength[3], DeviceBlocks::MuxLutEntry);
    else if (block == QLatin1String("MuxScrACIndex"))
        data.acList = entriesOf(load.slot[4], load.slotLength[4], AcEntrySize);
    else if (block == QLatin1String("MuxScrAllEncParam") || block == QLatin1String("MuxScrOneEncParam"))
        data.encParam = load.slot[5];
    else if (block == QLatin1String("MuxScrQamParam"))
        data.qamParam = load.slot[7];
    else if (block == QLatin1String("MuxScrAllProg"))
        return AdoptOutputReadBack(data, load.slot[6], load.length[2]);
    else
        return false;
    return true;
}

bool AdoptOutputReadBack(MuxScrData &data, const std::optional<QByteArray> &slot, std::optional<qint32> received)
{
    // A slot with no bytes means the device holds no output, which is an answer: the stored copy
    // is cleared and the result is true. A missing slot clears it as well but gives false, so the
    // block stays unlearnt.
    if (!slot || received.value_or(0) <= 0) {
        data.storedOutput.clear();
        return bool(slot);
    }
    const QByteArray block = slot->left(std::min<qint32>(*received, qint32(slot->size())));
    mux::OutputTSTable table(1);
    // Decoding goes into a local table, so a block that does not read leaves the stored copy
    // untouched. The output being edited is not changed in either case.
    if (!mux::DecodeOutputTSBlock(psi::bytesOf(block), table))
        return false;
    data.storedOutput.keep(psi::bytesOf(block), table);
    return true;
}

void KeepDeviceOutput(MuxScrData &data, const QByteArray &block)
{
    mux::OutputTSTable table(1);
    // Unlike AdoptOutputReadBack, a block that does not decode clears the stored copy here.
    if (block.isEmpty() || !mux::DecodeOutputTSBlock(psi::bytesOf(block), table))
        data.storedOutput.clear();
    else
        data.storedOutput.keep(psi::bytesOf(block), table);
}

mux::OutputTSTable DeviceOutputTable(const MuxScrData &data)
{
    // Starts from the edited table and swaps in the bytes the device holds; with none stored the
    // table is reset, so no edited program passes for the device's.
    mux::OutputTSTable table = data.output();
    if (data.storedOutput.readImage.isEmpty())
        table.reset(1);
    else
        table.bytes() = data.storedOutput.readImage;
    return table;
}

// Program rates form one flat list, port after port. With 3 and 5 programs on ports 0 and 1, the
// third program of port 2 is at 8 + 2 = 10. A number the port does not hold gives the start of
// that port, here 8, and a port out of range is read as the nearest one.
int ProgramRatePosition(const MuxScrData &data, int inputPort, uint16_t programNumber)
{
    const int port = std::clamp(inputPort, 0, MaxInputPorts - 1);
    int position = 0;
    for (int i = 0; i < port; ++i)
        position += data.input(i).programCount();
    const mux::InputPortTable &in = data.input(port);
    for (int k = 0; k < mux::MaxPrograms; ++k) {
        if (in.programNumber(k) == programNumber)
            return position + k;
    }
    return position;
}

quint64 OutputBitrateSum(const MuxScrData &data)
{
    // The sum has 64 bits, so large rates added together do not wrap. A program sent in two output
    // slots counts twice, and one whose position lies past the loaded rates adds nothing.
    quint64 sum = 0;
    const mux::OutputTSTable &out = data.output();
    for (int s = 0; s < mux::MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int position = ProgramRatePosition(data, out.inputPort(s), out.inputProgramNumber(s));
        if (position >= 0 && position < data.progRates.size())
            sum += data.progRates[position];
    }
    return sum;
}

} // namespace muxscr
