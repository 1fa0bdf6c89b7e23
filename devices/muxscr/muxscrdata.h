#pragma once

// What the multiplexer-scrambler window holds of its device, without
// widgets: the eleven input-port tables and the output table (kept in a
// multiplexer table set: inputs 0-10, output port 0), the PSI tables with
// their section bytes and loaded flags, the other-SDT set, the parameter,
// lookup, access-criteria, encoder and modulator blocks, the bitrates, and
// the decoding of a device load into all of these.

#include "core/device/blocksizes.h"
#include "core/operations/initialloads.h"
#include "core/operations/operationthread.h"
#include "devices/mux/muxcommontexts.h"
#include "devices/mux/newmuxtables.h"
#include "psi/sdtotherset.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace muxscr {

inline constexpr int MaxInputPorts = 11;
// The family's input ports carry up to 51 EMM PIDs (the multiplexers' 50 and one more).
inline constexpr int MaxInputEmmPids = mux::InputEmmRoom;
inline constexpr int RawInputSize = DeviceBlocks::ProgramBlock;
inline constexpr int DeviceKindCode = 5;

// The capability word as this window reads it.
namespace Cap {
inline constexpr uint32_t EncoderMask = 0x0F;
// The scrambler field: bit 4 on the devices seen so far, bits 4-7 in all.
inline constexpr uint32_t Scrambler = 0x10;
inline constexpr uint32_t ScramblerMask = 0xF0;
inline constexpr uint32_t Modulator = 0x100;
} // namespace Cap
inline int EncoderCount(uint32_t capability) { return int(capability & Cap::EncoderMask); }
[[nodiscard]] inline bool HasEncoderBoards(uint32_t capability) { return EncoderCount(capability) != 0; }
// One rule for the pages, the Apply and the access-criteria send: any bit of
// the scrambler field. A word with bit 5, 6 or 7 but not bit 4 thus shows
// the scrambler pages filled from its own blocks, and "Apply " sends back
// what they show, the access-criteria list among it.
[[nodiscard]] inline bool HasScrambler(uint32_t capability) { return capability & Cap::ScramblerMask; }
[[nodiscard]] inline bool HasModulator(uint32_t capability) { return capability & Cap::Modulator; }
// Eleven ports (encoder 0-7, ASI 8-10) with encoder boards, else ten ASI ports.
inline int InputPortCount(uint32_t capability) { return HasEncoderBoards(capability) ? 11 : 10; }
inline int PortBitRateWords(uint32_t capability) { return HasEncoderBoards(capability) ? 3 : 10; }
// Channel tabs shown for an encoder count: the count itself up to the eight
// channels the encoder block holds (so 2, 3, 5 or 7 show as many channels
// as the device has, and their Apply sends the device's own records back),
// eight above that; 0 without encoder boards.
int EncoderChannelTabs(uint32_t capability);
inline constexpr int EncoderBlockChannels = 8;
// An encoder count above the channels of the block (9-15): only eight are shown.
[[nodiscard]] inline bool EncoderCountBeyondBlock(uint32_t capability)
{
    return EncoderCount(capability) > EncoderBlockChannels;
}
// The other-SDT table exists from software "2.3.0" (compared as text).
[[nodiscard]] bool OtherSdtSupported(const QString &softwareVersion);

// Flags of LoadTables: the multiplexers' load flags (the low byte the input
// tables, the high byte the output tables) and the other SDT.
namespace LoadFlag {
using namespace mux::MuxLoad;
inline constexpr unsigned OutOtherSDT = 0x08;
inline constexpr unsigned AddWord = 0x703;     // before adding programs and on the program page
inline constexpr unsigned RemoveWord = 0x700;  // before removing or parsing
inline constexpr unsigned OkWord = 0x170F;     // the program page's OK and the backup writer
} // namespace LoadFlag

struct MuxScrData {
    MuxScrData();

    // Input tables 0-10 and output port 0 (TS ID 1), with their PSI tables.
    std::unique_ptr<mux::NewMuxTables> tables;
    mux::InputPortTable &input(int port) { return tables->inputs[std::size_t(port)]; }
    const mux::InputPortTable &input(int port) const { return tables->inputs[std::size_t(port)]; }
    mux::OutputTSTable &output() { return tables->outputs[0]; }
    const mux::OutputTSTable &output() const { return tables->outputs[0]; }
    mux::OutputPortPsi &outputPsi() { return tables->outputPsi[0]; }
    const mux::OutputPortPsi &outputPsi() const { return tables->outputPsi[0]; }
    mux::InputPortPsi &inputPsi(int port) { return tables->inputPsi[std::size_t(port)]; }

    // The other-SDT set (allocated on its first load) and its section bytes.
    std::unique_ptr<psi::TSDTOtherSet> otherSdt;
    QByteArray otherSdtBytes;
    bool otherSdtLoaded = false;
    std::array<bool, MaxInputPorts> inputAllLoaded{};
    bool outputAllLoaded = false;

    QByteArray param;                  // TMuxScrParam, 68 bytes
    std::optional<QByteArray> lut;     // TPidTable entries (6 bytes each)
    std::optional<QByteArray> acList;  // TMuxScrACArray (280-byte entries)
    std::optional<QByteArray> encParam;// eight TEncChannelParam
    std::optional<QByteArray> qamParam;// TQamParam
    QByteArray rawInput;               // the received "MuxScrAllTS" bytes (65534)
    qint32 rawInputLength = 0;
    QList<quint32> portRates;
    QList<quint32> progRates;
    // The input SDT section bytes of each port: never loaded from the
    // device, kept from a backup file and written into the next one.
    std::array<QByteArray, MaxInputPorts> inputSdtBytes;
    // Input ports whose record of the last decoded input block was refused
    // (-1: records that could not be bounded); their tables stay empty.
    std::vector<int> refusedInputPorts;

    QByteArray outputBlock;            // the last output program block built
    // The device's output program block did not decode: the output table
    // shown is not the device's, so no program send may go out.
    bool outputUnread = false;
    mux::StoredOutputBlock storedOutput; // the device's output block, sent back while unedited
    // The device's name of its output program block, as a refusal names it.
    QString outputBlockName = MuxCommonTexts::MuxScrOutputBlockName;
    quint32 changeMask = 0;
    std::array<bool, 2> channelUse{};
    // The channel-use word of the parameter block the device holds, as the
    // window last learnt it (a show, a read-back, a Set the device took):
    // "Use Channel" writes `param` at the tick, before any send. None: the
    // word `param` holds.
    std::optional<uint16_t> heldChannelUse;
    // Blocks a backup's Apply that did not go through left unknown: the
    // device did not take the file's and the read-back did not reach its
    // own, so the window does not know what the device holds (UnlearntText).
    QStringList unlearnt;

    // Releases everything a show took and clears every loaded flag; the
    // input tables are zeroed and the output table holds TS ID 1 only.
    void reset();
    // Loaded flags: which 0 both sides, 1 input, 2 output.
    void setTablesLoaded(int which, bool value);
    // Output bitrate of the parameter block (kbps, its first 32-bit word).
    uint32_t outputBitrate() const;
    // The parameter block's channel-use word (bits 0 and 1: channels 1 and 2).
    uint16_t channelUseWord() const;
    // The input-table bits (bit 4 + port) of `bits` whose ports' tables the
    // window holds whole (read, or taken from a backup file): a port the
    // file did not hold must not go out as empty tables over the device's.
    quint32 heldInputBits(quint32 bits) const;
};

// What a send takes into the window's data (pages read, sections and the
// program block built): unless kept, it is put back when the guard ends, so
// after a refused step the window, and a backup saved from it, hold only
// what the device got. Made before the first page is read.
class HeldForSend {
public:
    explicit HeldForSend(MuxScrData &data);
    ~HeldForSend();
    HeldForSend(const HeldForSend &) = delete;
    HeldForSend &operator=(const HeldForSend &) = delete;
    // The send started: the data keeps what it took.
    void keep() { m_keep = true; }

    // The parameter blocks a started send sets, by the names it sets them
    // under (empty: not sent).
    struct SentBlocks {
        QString param, lut, acList, encoder, modulator;
    };
    // The blocks of the multiplexer-scrambler's "Apply " ("SetMuxScr"), and
    // with `backup` those of its backup send too.
    static SentBlocks MuxScrBlocks(bool backup);
    // For each block of `names`, a commit that puts back what the data held
    // before the send when the device does not take it: a step given up on
    // the way leaves each block as the device holds it, while the pages
    // keep the operator's edits for the next Apply. The program table and
    // the sections stay as built, with their change bits, to go out again.
    [[nodiscard]] BlockCommits putBacks(const SentBlocks &names) const;

private:
    MuxScrData &m_data;
    bool m_keep = false;
    QByteArray m_param;
    std::optional<QByteArray> m_lut, m_acList, m_encParam, m_qamParam;
    mux::OutputTSTable m_output;
    mux::OutputPortPsi m_outputPsi;
    QByteArray m_outputBlock;
    quint32 m_changeMask;
};

// The commits of a backup's Apply, whose blocks before the send were the
// file's: a block the device did not take and the read-back did not reach
// is listed in `data.unlearnt` besides going back as the file had it, so
// that no file block passes for the device's.
void ListUnlearntOnPutBack(BlockCommits &commits, MuxScrData &data);
// The device's blocks as its load reads them, without a word to the
// operator (no progress, no question): what the device answered, a read
// cut short included; none while an operation holds the device.
[[nodiscard]] std::optional<LoadResult> ReadDeviceQuietly(const TDevicenode &node);
// The blocks `data.unlearnt` lists, read quietly from the device: each one
// `adopt` takes from the load leaves the list.
void LearnUnlearnt(MuxScrData &data, const TDevicenode &node,
                   const std::function<bool(const LoadResult &, const QString &)> &adopt);
// The refusal of a step that judges the device's blocks while some are
// unknown: "Error In LoadingParam", a line break and the blocks; none
// when every block is known.
[[nodiscard]] std::optional<QString> UnlearntText(const MuxScrData &data);

// Decodes an input program block ("MuxScrAllTS", "IPEncMuxAllTS",
// "IPEncAllTS") into the input tables: at most 11 port records of at most
// 51 EMM PIDs each. A record that cannot be read is refused alone: its
// port's table is left empty and the port listed, the other ports keep what
// they read. A record whose length word cannot bound it is listed as -1 and
// ends the reading. Returns the refused ports (none: the whole block read).
std::vector<int> DecodeInputPorts(psi::ConstBytes block, std::span<mux::InputPortTable> tables);

// The message of refused input ports: "ErrorInSettingParam", a line break
// and the port names.
QString RefusedInputPortsText(const QStringList &portNames);

// Decodes the blocks of a live load ("MuxScrAllTS" into the input tables,
// "MuxScrOutputTS" into the output table, the bitrates) and takes the other
// blocks over. An output block whose contents pass the table's limits leaves
// the table empty and gives false (the rest is still taken); refused input
// port records are listed in data.refusedInputPorts.
[[nodiscard]] bool TakeLiveLoad(MuxScrData &data, const LoadResult &load, uint32_t capability);

// A step that did not go through: the window's copy of `block` becomes
// what the device's read-back holds (the pages keep the operator's edits,
// which go on top at the next Apply). False when the read-back did not
// reach the block. The multiplexer-scrambler's parameter blocks.
[[nodiscard]] bool AdoptReadBack(MuxScrData &data, const LoadResult &load, const QString &block);
// The device's output program block, `received` bytes of `slot`, as the
// one an unedited table sends back and the stored clashes are measured on;
// false when there is none to read or it does not decode.
[[nodiscard]] bool AdoptOutputReadBack(MuxScrData &data, const std::optional<QByteArray> &slot,
                                       std::optional<qint32> received);
// The device took `block` as the window's output program block.
void KeepDeviceOutput(MuxScrData &data, const QByteArray &block);
// The output table the device holds, as the window last learnt it.
[[nodiscard]] mux::OutputTSTable DeviceOutputTable(const MuxScrData &data);

// The PSI block names of a family member and the once-per-show reads of its
// tables (busy device or missing library: false before anything is read; a
// table the device does not deliver empties its array and gives false).
struct PsiBlockNames {
    QString inputCAT, inputPMT, inputPAT, inputNIT, outputCAT, outputPMT, outputSDT, outputNIT;
};
PsiBlockNames MuxScrPsiNames();
// Before any table read: the device idle ("Too many operations...") and the
// library's "ParamOperation" found ("Can Not LoadDLL!"); false after the
// message.
[[nodiscard]] bool TableReadReady(const TDevicenode *node);
// Ports outside 0..portCount-1 read nothing and give true.
[[nodiscard]] bool LoadInputPsi(MuxScrData &data, const TDevicenode *node, const PsiBlockNames &names, unsigned flags, int port,
                  int portCount);
// Output port 0: CAT, PMT (then its PMT PID list), SDT and NIT as flagged.
[[nodiscard]] bool LoadOutputPsi(MuxScrData &data, const TDevicenode *node, const PsiBlockNames &names, unsigned flags);

// The position of the slot's input program in the program bitrate list:
// the program counts of the ports before it plus the index of the first
// slot of the port with its program number (0 when none).
int ProgramRatePosition(const MuxScrData &data, int inputPort, uint16_t programNumber);
// The output bitrate the output tree shows: the sum over used slots.
quint64 OutputBitrateSum(const MuxScrData &data);

} // namespace muxscr
