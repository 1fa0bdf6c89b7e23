#pragma once

// What the old multiplexer window holds of its device: the 8 input port
// tables, the single output table (TMuxOutputTSTable, held as its 60012-byte
// image), the PSI tables with their section buffers and loaded flags, the
// parameter block, the lookup table and the bitrates; the codec of the
// output program block ("MuxOutputTS"); and the two program trees as plain
// data, so that their order and tags are testable without a window.

#include "devices/mux/newmuxparams.h"
#include "devices/mux/muxtableparts.h"
#include "devices/mux/newmuxtables.h"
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
inline constexpr int OldMuxInputBlockSize = 65534;
inline constexpr int MuxParamSize = 16;
inline constexpr uint16_t GenericInputPort = 255;

// Offsets in a TMuxOutputProgram slot (744 bytes).
namespace MuxSlot {
inline constexpr std::size_t Length = 0;
inline constexpr std::size_t InputPort = 2;
inline constexpr std::size_t InputProgramNumber = 4;
inline constexpr std::size_t OutputProgramNumber = 6;
inline constexpr std::size_t PmtPid = 8;
inline constexpr std::size_t InputPcrPid = 10;
inline constexpr std::size_t OutputPcrPid = 12;
inline constexpr std::size_t ServiceType = 14;
inline constexpr std::size_t ServiceName = 16;
inline constexpr std::size_t ProviderName = 56;
inline constexpr std::size_t PidCount = 96;
inline constexpr std::size_t Pids = 98;
inline constexpr std::size_t BitRateIndex = 740;
inline constexpr std::size_t HeadSize = 98;
inline constexpr std::size_t PidSize = 8;
inline constexpr std::size_t NameSize = 40;
} // namespace MuxSlot

// Offsets in an 8-byte TMuxOutputPID.
namespace MuxPid {
inline constexpr std::size_t InputPort = 0;  // u8
inline constexpr std::size_t OutputPort = 1; // u8
inline constexpr std::size_t InputPid = 2;
inline constexpr std::size_t StreamType = 4;
inline constexpr std::size_t OutputPid = 6;
} // namespace MuxPid

// Flag words of the on-demand PSI loads: input tables in bits 0-7, output
// tables in bits 8-15 (0x703: input CAT and PMT, output CAT, PMT and SDT).
namespace MuxLoad {
inline constexpr unsigned InCat = 0x01;
inline constexpr unsigned InPmt = 0x02;
inline constexpr unsigned InPat = 0x08;
inline constexpr unsigned InNit = 0x10;
inline constexpr unsigned OutCat = 0x01;
inline constexpr unsigned OutPmt = 0x02;
inline constexpr unsigned OutSdt = 0x04;
inline constexpr unsigned OutNit = 0x10;
inline constexpr unsigned output(unsigned flags) { return flags << 8; }
} // namespace MuxLoad

inline constexpr uint16_t DisabledPidFlag = 0x4000;
inline constexpr uint16_t AddedRowFlag = 0x8000;

// TMuxOutputTSTable: length, TS ID, a reserved word carried from the device,
// program count; 80 slots of 744 bytes; 80 used flags; EMM count and 50 EMM
// entries; 2 spare bytes.
class MuxOutputTable {
public:
    static constexpr std::size_t Size = 60012;
    static constexpr std::size_t SlotSize = psi::MuxOutputLayout.programSlotSize;

    explicit MuxOutputTable(uint16_t tsid = 1);
    void reset(uint16_t tsid = 1);

    const QByteArray &bytes() const { return bytes_; }
    QByteArray &bytes() { return bytes_; }
    psi::OutputTable view() const { return psi::TMuxOutputTSTable(psi::bytesOf(bytes_)); }
    psi::OutputProgram program(int slot) const { return view().program(std::size_t(slot)); }
    psi::OutputProgramWriter programWriter(int slot)
    {
        return psi::TMuxOutputTSTableWriter(psi::bytesOf(bytes_)).program(std::size_t(slot));
    }

    uint16_t length() const { return u16(0); }
    uint16_t tsid() const { return u16(2); }
    uint16_t reserved() const { return u16(4); }
    uint16_t programCount() const { return u16(6); }
    void setTsid(uint16_t v) { put16(2, v); }
    void setProgramCount(uint16_t v) { put16(6, v); }

    bool used(int slot) const;
    void setUsed(int slot, bool on);
    int usedCount() const;

    uint16_t slotU16(int slot, std::size_t field) const;
    void setSlotU16(int slot, std::size_t field, uint16_t v);
    QByteArray slotText(int slot, std::size_t field) const; // up to the first zero, 40 bytes at most
    void setSlotName(int slot, std::size_t field, const QByteArray &name); // zero-padded to 40 bytes
    uint32_t bitRateIndex(int slot) const;
    void setBitRateIndex(int slot, uint32_t v);
    int pidCount(int slot) const; // never above 80
    void setPidCount(int slot, int n);
    uint16_t pidU16(int slot, int t, std::size_t field) const;
    void setPidU16(int slot, int t, std::size_t field, uint16_t v);
    uint8_t pidU8(int slot, int t, std::size_t field) const;
    void setPidU8(int slot, int t, std::size_t field, uint8_t v);
    // The whole 744-byte slot (a program page keeps a copy to put back).
    QByteArray slotBytes(int slot) const;
    void setSlotBytes(int slot, const QByteArray &bytes);

    int emmCount() const; // never above 50
    void setEmmCount(int n);
    OutputEmmEntry emm(int i) const;
    void setEmm(int i, const OutputEmmEntry &e);
    psi::ConstBytes emmBytes(int i) const;

    uint16_t inputPort(int s) const { return slotU16(s, MuxSlot::InputPort); }
    uint16_t inputProgramNumber(int s) const { return slotU16(s, MuxSlot::InputProgramNumber); }
    uint16_t outputProgramNumber(int s) const { return slotU16(s, MuxSlot::OutputProgramNumber); }
    uint16_t pmtPid(int s) const { return slotU16(s, MuxSlot::PmtPid); }
    uint16_t inputPcrPid(int s) const { return slotU16(s, MuxSlot::InputPcrPid); }
    uint16_t outputPcrPid(int s) const { return slotU16(s, MuxSlot::OutputPcrPid); }
    uint16_t serviceType(int s) const { return slotU16(s, MuxSlot::ServiceType); }
    QByteArray serviceName(int s) const { return slotText(s, MuxSlot::ServiceName); }
    QByteArray providerName(int s) const { return slotText(s, MuxSlot::ProviderName); }

    static std::size_t slotAt(int slot) { return psi::MuxOutputLayout.programsAt + SlotSize * std::size_t(slot); }
    static std::size_t pidAt(int slot, int t) { return slotAt(slot) + MuxSlot::Pids + MuxSlot::PidSize * std::size_t(t); }
    static std::size_t emmAt(int i) { return psi::MuxOutputLayout.emmEntriesAt + 8 * std::size_t(i); }

    friend bool operator==(const MuxOutputTable &a, const MuxOutputTable &b) { return a.bytes_ == b.bytes_; }

private:
    uint16_t u16(std::size_t off) const;
    void put16(std::size_t off, uint16_t v);
    QByteArray bytes_;
};

// Fills the output table (zero-filled, TS ID set, by the caller) from an
// output program block; a second record fills the table from slot 0 again,
// in place of the first, so the block rebuilt from the table agrees with it.
// A record that runs past the bytes or counts more than the table holds
// (80 programs, 80 PIDs, 50 EMM entries) gives false and leaves the table
// as it was.
bool DecodeMuxOutputTSBlock(psi::ConstBytes block, MuxOutputTable &table);
// The output program block: the used slots in slot order, then the EMM
// entries. Writes the total (low 16 bits) into Length and each used slot's
// Length; the program count word is the table's, as it holds it.
QByteArray BuildMuxOutputBlock(MuxOutputTable &table);

// The window's data.
struct OldMuxTables {
    std::array<InputPortTable, OldMuxInputPorts> inputs;
    MuxOutputTable output;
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
    // 1 input and output, 1 input only, 2 output only.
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

namespace OldNodeKind {
inline constexpr uint32_t TSID = 17;
inline constexpr uint32_t Emm = 18;
inline constexpr uint32_t Program = 19;
} // namespace OldNodeKind

// The icon of a program by its PID types.
TreeIcon ProgramIcon(std::span<const uint16_t> streamTypes);
bool PortInAlarm(quint64 alarm, int inputPort);

std::vector<TreeLine> BuildInputTreeLines(const OldMuxTables &t, quint64 alarm);
// The output root with its children in display order.
TreeLine BuildOutputTreeLines(const OldMuxTables &t, quint64 alarm);

} // namespace mux
