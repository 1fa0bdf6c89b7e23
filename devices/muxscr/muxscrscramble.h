// Per-program scrambling of the multiplexer-scrambler's output table
// (TOutputTSTable bytes): the scrambling mode of a program slot (0 clear, 1
// the whole program, 2 some streams), the stream scramble flags, and per CA
// channel the AC index and ECM PID of a program or stream. The output tree's
// check boxes drive these steps; the ECM PID count limit is checked at Apply.
#pragma once

#include "psi/psirecords.h"

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace muxscr {

constexpr int MaxEcmPids = 15;
constexpr int MaxEcmPidValue = 8191;
using ChannelUse = std::array<bool, 2>;

// The first used slot whose output program number is `programNumber`; -1 for none.
int FindProgramSlot(const QByteArray &table, quint16 programNumber);

quint16 ScrambleMode(const QByteArray &table, int slot);
[[nodiscard]] bool StreamScrambled(const QByteArray &table, int slot, int entry);
// Channel 1 or 2; entry -1 means the program's own fields.
quint8 ACIndexOf(const QByteArray &table, int slot, int entry, int channel);
quint16 EcmPidOf(const QByteArray &table, int slot, int entry, int channel);
void SetACIndex(QByteArray &table, int slot, int entry, int channel, quint8 index);

// A program node ticked: the whole program is scrambled (mode 1).
void TickProgram(QByteArray &table, int slot);
// A program node unticked: a mode-1 program becomes clear with every flag of
// its entries cleared. True when it was mode 1 (the tree unticks its streams).
bool UntickProgram(QByteArray &table, int slot);
// A stream node ticked: its flag set and the program scrambled by stream
// (mode 2). False when the flag was already set (nothing changes).
[[nodiscard]] bool TickStream(QByteArray &table, int slot, int entry);
// A stream node unticked. For a mode-1 program the other streams take their
// flags from their nodes (`siblings`: entry, ticked). The mode becomes 2
// while any flag is set, else 0.
void UntickStream(QByteArray &table, int slot, int entry, const std::vector<std::pair<int, bool>> &siblings);

// The program node's image for a scrambling mode (23/56, 33/55, 58/59, 4/57).
int ProgramImage(int image, quint16 mode);

// CheckEcmPidCount: bit 0 when channel 1 has more than 15 distinct ECM
// PIDs, bit 1 for channel 2; only channels in use are counted.
int CheckEcmPidCount(const QByteArray &table, const ChannelUse &use);
// The message of a nonzero count result.
QString EcmPidCountMessage(int result);

struct EcmPidText {
    bool ok = true;
    quint16 value = 0;
    QString text;     // what the edit shows afterwards
};
// An edited ECM PID: empty is 0; above 8191 (or not a number) is refused
// and the edit shows "8191".
EcmPidText CheckEcmPidText(const QString &text);

// SetNodeEcmPid: stores channel `channel`'s ECM PID of a program (entry -1)
// or stream, moving the matching CA descriptor of the program's output PMT
// (found by program number; the stream by its output PID) along.
void SetEcmPid(QByteArray &table, int slot, int entry, int channel, quint16 value, psi::PMTArray &pmts,
               quint16 casId);

}  // namespace muxscr
