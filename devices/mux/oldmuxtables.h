#pragma once

// What the old multiplexer window holds of its device: the 8 input port
// tables, the single output table (TMuxOutputTSTable, held as its 60012-byte
// image), the PSI tables with their section buffers and loaded flags, the
// parameter block, the lookup table and the bitrates; the codec of the
// output program block ("MuxOutputTS"); and the two program trees as plain
// data, so that their order and tags are testable without a window.

#include "core/device/blocksizes.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxparams.h"
#include "devices/mux/newmuxtables.h"
#include "devices/mux/outputassignment.h"
#include "devices/mux/programtables.h"
#include "psi/recordviews.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace mux {

inline constexpr int OldMuxInputPorts = 8;
inline constexpr int OldMuxAllTSRecordLimit = 8;
inline constexpr int OldMuxInputBlockSize = DeviceBlocks::ProgramBlock;
inline constexpr int MuxParamSize = DeviceBlocks::MuxParam;

// Offsets in a TMuxOutputProgram slot (744 bytes).
struct MuxSlot : LayoutSlot<psi::MuxOutputLayout> {
    static constexpr std::size_t BitRateIndex = 740;
};

// Offsets in an 8-byte TMuxOutputPID.
namespace MuxPid = ProgramPidField;

inline constexpr uint16_t DisabledPidFlag = 0x4000;
inline constexpr uint16_t AddedRowFlag = 0x8000;

// TMuxOutputTSTable: length, TS ID, a reserved word carried from the device,
// program count; 80 slots of 744 bytes; 80 used flags; EMM count and 50 EMM
// entries; 2 spare bytes.
class MuxOutputTable : public OutputTableImage {
public:
    static constexpr std::size_t Size = 60012;
    static constexpr std::size_t SlotSize = psi::MuxOutputLayout.programSlotSize;

    explicit MuxOutputTable(uint16_t tsid = 1) : OutputTableImage(psi::MuxOutputLayout, Size, tsid) {}

    uint16_t reserved() const { return u16(4); }

    QByteArray slotText(int slot, std::size_t field) const; // up to the first zero, 40 bytes at most
    void setSlotName(int slot, std::size_t field, const QByteArray &name); // zero-padded to 40 bytes
    uint32_t bitRateIndex(int slot) const;
    void setBitRateIndex(int slot, uint32_t v);
    // The whole 744-byte slot (a program page keeps a copy to put back).
    using OutputTableImage::setSlotBytes;
    QByteArray slotBytes(int slot) const;
    void setSlotBytes(int slot, const QByteArray &bytes);

    QByteArray serviceName(int s) const { return slotText(s, MuxSlot::ServiceName); }
    QByteArray providerName(int s) const { return slotText(s, MuxSlot::ProviderName); }

    static std::size_t slotAt(int slot) { return psi::MuxOutputLayout.programsAt + SlotSize * std::size_t(slot); }
    static std::size_t pidAt(int slot, int t) { return slotAt(slot) + MuxSlot::Pids + MuxSlot::PidSize * std::size_t(t); }
    static std::size_t emmAt(int i) { return psi::MuxOutputLayout.emmEntriesAt + 8 * std::size_t(i); }

    friend bool operator==(const MuxOutputTable &a, const MuxOutputTable &b) { return a.bytes_ == b.bytes_; }
};

// Fills the output table (zero-filled, TS ID set, by the caller) from an
// output program block, read as DecodeOutputProgramBlock reads it. No bytes
// read as the fresh table.
[[nodiscard]] bool DecodeMuxOutputTSBlock(psi::ConstBytes block, MuxOutputTable &table);
// The output program block: the used slots in slot order, then the EMM
// entries. Writes the total into Length (80 slots of 80 PIDs and 50 EMM
// entries stay below 65536 bytes) and each used slot's Length; the program
// count word, in the table and the block, is the number of slot records
// written, so the device reads no more and no fewer than the block holds.
QByteArray BuildMuxOutputBlock(MuxOutputTable &table);
// The block to send for the table: the stored one while the table's records
// are those read from it, else the block built (OutputBlockToSend).
QByteArray MuxOutputBlockToSend(MuxOutputTable &table, const StoredOutputBlock &stored);

// The window's data.
struct OldMuxTables {
    std::array<InputPortTable, OldMuxInputPorts> inputs;
    MuxOutputTable output;
    // The output program block did not read: the table is not the
    // device's, so nothing built from it is sent or saved.
    bool outputUnread = false;
    // The PID clashes the table held as read: the device's, so a send does
    // not refuse them.
    PidClashes storedClashes;
    StoredOutputBlock storedOutput;
    std::array<InputPortPsi, OldMuxInputPorts> inputPsi;
    OutputPortPsi outputPsi;
    QByteArray inputBlock; // the received input program block
    QByteArray param;      // 16-byte "MuxParam"
    std::vector<LutEntry> lut;
    bool hasLut = false;   // false: the window has no lookup table
    QList<quint32> portRates; // 8 values
    QList<quint32> progRates;

    // Zero input tables, output table with TS ID 1, no PSI loaded.
    void reset();
    // `which`: 0 input and output, 1 input only, 2 output only.
    void setTablesLoaded(int which, bool value);
};

// Position of input program k of port i in the program bitrate list.
int InputBitRateIndex(const OldMuxTables &t, int inputPort, int k);
// The bitrate index of an output slot: the programs of the input ports below
// its port (a port above 7 counts as 7) plus the position of the first input
// slot with its input program number; -1 when no entry of the list fits.
int OutputBitRateIndex(const OldMuxTables &t, int slot);
// Summed program bitrates of the used output slots.
quint64 OutputBitrate(const OldMuxTables &t);

// ---- program trees as data ----

enum class TreeIcon { Port, Alarm, Line, PidLine, Emm, AlarmEmm, Video, H264, Audio, Plain };

struct TreeLine {
    QString text;
    uint32_t tag = 0;
    TreeIcon icon = TreeIcon::Line;
    int slot = -1;       // program slot (input or output) or EMM entry
    int rateIndex = -1;  // input programs: the full bitrate index
    std::vector<TreeLine> children;
};

// The old multiplexer's trees tag their nodes as the new one's do.
namespace OldNodeKind = MuxNodeKind;

// The icon of a program by its PID types.
TreeIcon ProgramIcon(std::span<const uint16_t> streamTypes);
[[nodiscard]] bool PortInAlarm(quint64 alarm, int inputPort);

std::vector<TreeLine> BuildInputTreeLines(const OldMuxTables &t, quint64 alarm);
// The output root with its children in display order.
TreeLine BuildOutputTreeLines(const OldMuxTables &t, quint64 alarm);

} // namespace mux
