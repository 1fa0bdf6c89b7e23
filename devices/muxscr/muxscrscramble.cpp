/*
 * Reads and edits the scrambling fields of program slots and their PID entries directly in the
 * output table's bytes, through views that check slot and entry first. The tick and untick steps
 * keep a slot's mode and its entries' flags in agreement, and CheckEcmPidCount relies on the mode
 * to know whether program or stream ECM PIDs count. SetEcmPid also changes the matching PMT
 * descriptor, and does so before the table, because the old PID is needed to find it.
 */
#include "devices/muxscr/muxscrscramble.h"

#include "devices/mux/programtables.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/scrambler/scrtexts.h"
#include "psi/cadescriptors.h"
#include "psi/recordviews.h"
#include "psi/tableitems.h"

#include <QSet>

namespace muxscr {

namespace {

namespace T = MuxScrPageTexts;
namespace W = MuxScrTexts;

using Slot = mux::OutputSlot;
namespace Entry = mux::OutputPidField;
constexpr int EntryCount = mux::MaxProgramPids;

bool ValidSlot(int slot) { return slot >= 0 && slot < int(psi::OutputSlotCount); }
bool ValidEntry(int entry) { return entry >= 0 && entry < EntryCount; }
// Channels are numbered from 1 here; the accessors subtract 1 to index the fields.
bool ValidChannel(int channel) { return channel == 1 || channel == 2; }

// The range is checked before the cast, since a negative slot would turn into a huge unsigned
// index.
psi::LeView<const uint8_t> ProgramView(const QByteArray &table, int slot)
{
    if (!ValidSlot(slot))
        return {};
    return psi::TOutputTSTable(psi::bytesOf(table)).program(std::size_t(slot));
}

psi::LeView<uint8_t> ProgramWriter(QByteArray &table, int slot)
{
    if (!ValidSlot(slot))
        return {};
    return psi::TOutputTSTableWriter(psi::bytesOf(table)).program(std::size_t(slot));
}

psi::LeView<const uint8_t> EntryView(const QByteArray &table, int slot, int entry)
{
    if (!ValidSlot(slot) || !ValidEntry(entry))
        return {};
    return psi::TOutputTSTable(psi::bytesOf(table)).program(std::size_t(slot)).pid(std::size_t(entry));
}

psi::LeView<uint8_t> EntryWriter(QByteArray &table, int slot, int entry)
{
    if (!ValidSlot(slot) || !ValidEntry(entry))
        return {};
    return psi::TOutputTSTableWriter(psi::bytesOf(table)).program(std::size_t(slot)).pid(std::size_t(entry));
}

// The stored count comes from table bytes, so it is capped at EntryCount to keep loops within the
// slot's entries.
int PidCount(const QByteArray &table, int slot)
{
    return std::min(int(ProgramView(table, slot).u16(Slot::PidCount).value_or(0)), EntryCount);
}

void SetMode(QByteArray &table, int slot, quint16 mode) { ProgramWriter(table, slot).setU16(Slot::ScrambleMode, mode); }

// Writes 1 or 0; StreamScrambled takes only an exact 1 as set.
void SetFlag(QByteArray &table, int slot, int entry, bool on) { EntryWriter(table, slot, entry).setU16(Entry::Scrambled, on); }

// Scans the full entry range, not just the first PidCount entries.
bool AnyFlag(const QByteArray &table, int slot)
{
    for (int k = 0; k < EntryCount; ++k)
        if (StreamScrambled(table, slot, k))
            return true;
    return false;
}

// Bytes 3 and 4 of a PMT section header hold the program number, high byte first: 0x01 0x2C is
// 300. The first match wins, and -1 means none.
int PmtIndexOf(const psi::PMTArray &pmts, quint16 programNumber)
{
    for (std::size_t i = 0; i < pmts.size(); ++i) {
        const auto &h = pmts[i].header.bytes;
        if (quint16(h[3] << 8 | h[4]) == programNumber)
            return int(i);
    }
    return -1;
}

// Both sides are compared as 13-bit PIDs, so higher bits in `pid` do not matter.
int StreamIndexOf(const psi::TPMTSection &pmt, quint16 pid)
{
    for (std::size_t s = 0; s < pmt.streams.size(); ++s)
        if (pmt.streams[s].elementaryPid.low13() == (pid & 0x1FFF))
            return int(s);
    return -1;
}

}  // namespace

int FindProgramSlot(const QByteArray &table, quint16 programNumber)
{
    const auto t = psi::TOutputTSTable(psi::bytesOf(table));
    for (std::size_t s = 0; s < psi::OutputSlotCount; ++s)
        if (t.used(s) == true && t.program(s).outputProgramNumber() == programNumber)
            return int(s);
    return -1;
}

// A mode that cannot be read counts as 0, a clear program.
quint16 ScrambleMode(const QByteArray &table, int slot) { return ProgramView(table, slot).u16(Slot::ScrambleMode).value_or(0); }

bool StreamScrambled(const QByteArray &table, int slot, int entry)
{
    return EntryView(table, slot, entry).u16(Entry::Scrambled).value_or(0) == 1;
}

// A negative entry selects the program's own fields. An invalid channel reads as 0, which cannot
// be told from a stored 0.
quint8 ACIndexOf(const QByteArray &table, int slot, int entry, int channel)
{
    if (!ValidChannel(channel))
        return 0;
    const std::size_t c = std::size_t(channel - 1);
    if (entry < 0)
        return ProgramView(table, slot).u8(Slot::ACIndexes + c).value_or(0);
    return EntryView(table, slot, entry).u8(Entry::ACIndexes + c).value_or(0);
}

quint16 EcmPidOf(const QByteArray &table, int slot, int entry, int channel)
{
    if (!ValidChannel(channel))
        return 0;
    const std::size_t c = std::size_t(channel - 1);
    // ECM PIDs take two bytes per channel, so channel 2 lies at offset 2, while the one-byte AC
    // indexes step by 1.
    if (entry < 0)
        return ProgramView(table, slot).u16(Slot::EcmPids + 2 * c).value_or(0);
    return EntryView(table, slot, entry).u16(Entry::EcmPids + 2 * c).value_or(0);
}

void SetACIndex(QByteArray &table, int slot, int entry, int channel, quint8 index)
{
    if (!ValidChannel(channel))
        return;
    const std::size_t c = std::size_t(channel - 1);
    if (entry < 0)
        ProgramWriter(table, slot).setU8(Slot::ACIndexes + c, index);
    else
        EntryWriter(table, slot, entry).setU8(Entry::ACIndexes + c, index);
}

// The entries' flags are left as they are, so under mode 1 they need not match what the tree
// shows.
void TickProgram(QByteArray &table, int slot) { SetMode(table, slot, 1); }

// In mode 0 or 2 nothing is touched, so flags set stream by stream survive.
bool UntickProgram(QByteArray &table, int slot)
{
    if (ScrambleMode(table, slot) != 1)
        return false;
    SetMode(table, slot, 0);
    const int count = PidCount(table, slot);
    for (int k = 0; k < count; ++k)
        SetFlag(table, slot, k, false);
    return true;
}

// An entry already flagged leaves the mode alone too. Otherwise the program moves to mode 2, even
// from mode 1.
bool TickStream(QByteArray &table, int slot, int entry)
{
    if (!ValidEntry(entry) || StreamScrambled(table, slot, entry))
        return false;
    SetFlag(table, slot, entry, true);
    SetMode(table, slot, 2);
    return true;
}

void UntickStream(QByteArray &table, int slot, int entry, const std::vector<std::pair<int, bool>> &siblings)
{
    SetFlag(table, slot, entry, false);
    // Under mode 1 the stored flags may be stale, so they are taken from the nodes before the mode
    // is worked out. Unticking entry 1 of three ticked streams leaves flags 1, 0, 1 and mode 2;
    // unticking the only one gives mode 0.
    if (ScrambleMode(table, slot) == 1)
        for (const auto &[k, ticked] : siblings)
            if (k != entry)
                SetFlag(table, slot, k, ticked);
    SetMode(table, slot, AnyFlag(table, slot) ? 2 : 0);
}

int ProgramImage(int image, quint16 mode)
{
    // Either image of a pair is recognised, so a repeated call gives the same result: 23 with mode
    // 2 becomes 56, and 56 with mode 0 goes back to 23. Other images pass through unchanged.
    static const std::array<std::pair<int, int>, 4> pairs{{{23, 56}, {33, 55}, {58, 59}, {4, 57}}};
    for (const auto &[plain, scrambled] : pairs)
        if (image == plain || image == scrambled)
            return mode != 0 ? scrambled : plain;
    return image;
}

int CheckEcmPidCount(const QByteArray &table, const ChannelUse &use)
{
    const auto t = psi::TOutputTSTable(psi::bytesOf(table));
    int result = 0;
    for (int channel = 1; channel <= 2; ++channel) {
        if (!use[std::size_t(channel - 1)])
            continue;
        // A set, so a PID shared by several programs or streams counts once. It starts empty for
        // each channel.
        QSet<quint16> pids;
        for (int s = 0; s < int(psi::OutputSlotCount); ++s) {
            if (t.used(std::size_t(s)) != true)
                continue;
            // Clear programs add nothing, whatever ECM PIDs their fields still hold.
            const quint16 mode = ScrambleMode(table, s);
            if (mode == 1)
                pids.insert(EcmPidOf(table, s, -1, channel));
            else if (mode == 2)
                for (int k = 0; k < PidCount(table, s); ++k)
                    if (StreamScrambled(table, s, k))
                        pids.insert(EcmPidOf(table, s, k, channel));
        }
        // Exactly 15 PIDs pass and 16 set the bit. Both channels over the limit give 1 | 2 = 3,
        // the third case of EcmPidCountMessage.
        if (pids.size() > MaxEcmPids)
            result |= 1 << (channel - 1);
    }
    return result;
}

QString EcmPidCountMessage(int result)
{
    switch (result) {
    case 1: return W::Channel1 + W::EcmPidTooMany;
    case 2: return W::Channel2 + W::EcmPidTooMany;
    case 3: return W::Channel1And2 + W::EcmPidTooMany;
    }
    return {};
}

// Accepted text comes back trimmed but otherwise as typed, so "007" gives value 7 and still shows
// "007". "8192" and "abc" are refused with value 0.
EcmPidText CheckEcmPidText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {true, 0, QStringLiteral("0")};
    bool ok = false;
    const qlonglong v = trimmed.toLongLong(&ok);
    if (!ok || v < 0 || v > MaxEcmPidValue)
        return {false, 0, QString::number(MaxEcmPidValue)};
    return {true, quint16(v), trimmed};
}

void SetEcmPid(QByteArray &table, int slot, int entry, int channel, quint16 value, psi::PMTArray &pmts,
               quint16 casId)
{
    if (!ValidChannel(channel) || !ValidSlot(slot))
        return;
    // Read before anything is written, as the PMT descriptor is looked up by its old PID.
    const quint16 old = EcmPidOf(table, slot, entry, channel);
    if (old == value)
        return;
    const auto program = psi::TOutputTSTable(psi::bytesOf(table)).program(std::size_t(slot));
    const int pmtIndex = PmtIndexOf(pmts, program.outputProgramNumber().value_or(0));
    // Without a PMT for the program, only the table changes.
    if (pmtIndex >= 0) {
        const std::optional<psi::OutputTable> view = psi::TOutputTSTable(psi::bytesOf(table));
        if (entry < 0) {
            psi::SetMuxScrCAParam(QStringLiteral("ecmpid"), QStringLiteral("Prog"), pmts, nullptr, view, pmtIndex, 0,
                                  casId, old, value);
        } else {
            // Table entries and PMT streams need not share an order, so the stream is found by the
            // entry's output PID. If none carries it, the PMT stays as it is.
            const int stream = StreamIndexOf(pmts[std::size_t(pmtIndex)], program.pid(std::size_t(entry)).outputPid().value_or(0));
            if (stream >= 0)
                psi::SetMuxScrCAParam(QStringLiteral("ecmpid"), QStringLiteral("PID"), pmts, nullptr, view, pmtIndex,
                                      stream, casId, old, value);
        }
    }
    // The table is written last, once the views into its bytes are no longer needed.
    const std::size_t c = std::size_t(channel - 1);
    if (entry < 0)
        ProgramWriter(table, slot).setU16(Slot::EcmPids + 2 * c, value);
    else
        EntryWriter(table, slot, entry).setU16(Entry::EcmPids + 2 * c, value);
}

}  // namespace muxscr
