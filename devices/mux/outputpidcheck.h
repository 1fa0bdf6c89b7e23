#pragma once

// The output program table as it will go out, checked as a whole: every
// output PID (its low 13 bits) has one owner among the tables the output
// carries (the PAT always, the CAT, NIT and SDT while they go out, the null
// PID; these windows build no EIT, RST or TDT), the lookup rows' output PIDs, the used slots' PMT, PCR and stream PIDs,
// the EMM entries and, on a multiplexer-scrambler, the CA channels' EMM PIDs
// and the scrambled programs' ECM PIDs. Programs and lookup rows of one
// input port that carry the same input PID share its output PID; a PCR on a
// stream's PID is that stream's; the programs scrambled on one channel with
// one ECM PID share it. A disabled stream keeps its PID for the page that
// enables it again. A lookup row or an EMM entry on the null PID sends
// nothing; ECMs there would be dropped as null packets, so an ECM PID of a
// scrambled program meets the null PID.
//
// A clash the device already holds is the device's: it is named, and it
// stops no step. A step is refused only when it puts an owner on a PID
// another owner holds and the table it started from did not have both
// there.

#include "core/windows/devicewindowroutines.h"
#include "devices/mux/programtables.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace mux {

struct LutEntry;

// A lookup row: it sends the input PID of an input port on an output PID.
// `row` numbers it in its grid; `outputPort` is -1 on a device with one
// output.
struct LookupRow {
    int outputPort = -1;
    int row = 1;
    int inputPort = 0;
    uint16_t inputPid = 0;
    uint16_t outputPid = 0;
};

// The tables an output carries besides the PAT: the CAT on PID 1, the NIT
// on 16 and the SDT on 17, each while it goes out.
struct CarriedTables {
    bool cat = true;
    bool nit = true;
    bool sdt = true;
    friend bool operator==(const CarriedTables &, const CarriedTables &) = default;
};
// What the NIT and SDT enables (bit 2 NIT, bit 3 SDT) of a parameter block
// send; a CAT goes out whatever they say.
[[nodiscard]] CarriedTables CarriedByEnables(uint8_t enables);

// The owners an output program table does not hold: the EMM PID of each CA
// channel in use (the null PID for a channel not in use), whether the ECM
// PIDs the programs carry for a channel go out, the lookup rows and the
// tables the output carries (per output port on a device with several:
// `carriesByPort`, taken by atPort).
struct CaPidOwners {
    std::array<uint16_t, 2> channelEmmPid{8191, 8191};
    std::array<bool, 2> ecmChannel{};
    std::vector<LookupRow> lookup;
    CarriedTables carries;
    std::vector<CarriedTables> carriesByPort;
    // The owners of output port `port` of a device with several outputs.
    [[nodiscard]] CaPidOwners atPort(int port) const;
};

// The rows of a lookup table. `byPort`: the device has several outputs, each
// row belongs to its entry's output port and is numbered in that port's grid.
// `gridRows`, when it holds a number above 0 for an entry, is the row the
// operator sees it in (a grid with rows that do not read yet).
[[nodiscard]] std::vector<LookupRow> LookupRowsOf(const std::vector<LutEntry> &lut, bool byPort = false,
                                                  const std::vector<int> &gridRows = {});
// `ca` with the tables `held` carries (what the device's parameter block
// sends, per port on a device with several) beside its own (the sheet's
// boxes): the device goes on sending a table until the block that turns it
// off goes out, and a box ticked sends its table with the next parameters,
// so a send without the parameters, and an edit sent before them, meets
// both.
[[nodiscard]] CaPidOwners WithHeldTables(CaPidOwners ca, const CaPidOwners &held);
// `ca` with the lookup rows of `lut` (see LookupRowsOf).
[[nodiscard]] CaPidOwners WithLookup(CaPidOwners ca, const std::vector<LutEntry> &lut, bool byPort = false,
                                     const std::vector<int> &gridRows = {});

// Who sends a PID: the output itself, one program's PMT, an input PID of an
// input port (streams, PCRs and lookup rows alike), an input port's EMM PID,
// a CA channel's EMM PID or one channel's ECM PID.
struct PidOwner {
    enum class Kind { Table, Pmt, Stream, Emm, ChannelEmm, Ecm } kind = Kind::Table;
    int port = 0;  // input port, slot (PMT) or channel
    int value = 0; // input PID or ECM PID
    friend bool operator==(const PidOwner &, const PidOwner &) = default;
};

// The owners of each PID that more than one owner holds.
struct PidOwnersAt {
    uint16_t pid = 0;
    std::vector<PidOwner> owners;
};
using PidClashes = std::vector<PidOwnersAt>;

struct PidClash {
    uint16_t pid = 0;
    QString label; // the later owner's kind: "PMT PID", "PCR PID", a stream label or "EMM PID"
    QString title; // names the later owner: "<service>:<label> Output Value" or "EMM PID <pid>"
    QString otherTitle; // names the owner it met: a table as "NIT PID 16" (empty for the null PID)
    // A lookup row takes part (its grid is not where the other owner is
    // edited), or the owner met is a table the output sends: the refusal
    // names both.
    bool namesBoth = false;
};

// Every PID the table holds with two owners or more, in PID order.
[[nodiscard]] PidClashes StoredPidClashes(const OutputTableImage &out, const CaPidOwners &ca = {});
// The first PID of `out` (the CA channels' EMM PIDs, the lookup rows, the
// slots in order, then the EMM entries) whose owners are not all among those `allowed` holds there; none
// when the table keeps the rule apart from the allowed clashes.
[[nodiscard]] std::optional<PidClash> FindNewPidClash(const PidClashes &allowed, const OutputTableImage &out,
                                                      const CaPidOwners &ca = {});
// The first PID with two owners, whatever the table started from.
[[nodiscard]] std::optional<PidClash> FindOutputPidClash(const OutputTableImage &out, const CaPidOwners &ca = {});
// The clashes of a table as the device holds it, one line each: PID, both owners.
[[nodiscard]] std::vector<PidClash> DescribeStoredClashes(const OutputTableImage &out, const CaPidOwners &ca = {});

// The program page's row check told which of its rows met in `stored`: a
// PMT row is its slot's PMT, the reserved rows the output's own tables,
// every other row the input PID of its input port.
[[nodiscard]] StoredMeeting StoredMeetingOf(const PidClashes &stored);

// The rows a program page's PID conflict list starts with, one for each PID
// the output keeps for a table of its own: the PAT's 0, the SDT's 17, the
// NIT's 16, the EIT's 18 and the TDT's 20 (input port 8, no slot).
[[nodiscard]] std::vector<PIDInfoRow> ReservedPidRows();
// ValidatePIDRemap on the last row of `rows` (ReservedPidRows first) for a
// program page: true when a conflict was told, its label in `label`. An
// edited program's row on a reserved PID names the table it meets
// ("<service>:<label> Output Value, EIT PID 18"), the way a clash with the
// output's own tables is named; another program's row there is the table's
// as it came, and stops no edit.
[[nodiscard]] bool ProgramPidRowConflicts(std::vector<PIDInfoRow> &rows, QString &label, bool own, QByteArray &table,
                                          const StoredMeeting &held);

// True when an owner of the table (or a PID the output carries anyway)
// holds the low 13 bits of `pid`.
[[nodiscard]] bool IsPidOwned(const OutputTableImage &out, uint16_t pid, const CaPidOwners &ca = {});

// A step from `before` to `after`: shows the refusal of a clash the step
// made ("Conflict With Other PID!" under the clash's title) and gives false;
// true when every clash of `after` was in `before`.
[[nodiscard]] bool CheckOutputPidStep(const OutputTableImage &before, const OutputTableImage &after,
                                      const CaPidOwners &ca = {});
// The same for a step that moves CA owners too (a channel's EMM PID).
[[nodiscard]] bool CheckOutputPidStep(const OutputTableImage &before, const CaPidOwners &caBefore,
                                      const OutputTableImage &after, const CaPidOwners &caAfter);
// A send: true when every clash of `out` is one of `stored` (the table as
// read from the device); otherwise the refusal is shown and false.
[[nodiscard]] bool CheckOutputPids(const OutputTableImage &out, const PidClashes &stored = {},
                                   const CaPidOwners &ca = {});
// What a check of some owners alone lets pass: on the PIDs it judges
// (`judged`, 13 bits), the clashes of `stored`; on any other PID, every
// clash `out` holds among `ca`. A clash elsewhere in the output is no fault
// of the owners judged: another send refuses it (a lookup grid's own check
// judges its rows' PIDs, the programs sent alone the table's).
[[nodiscard]] PidClashes ClashesBesidePids(const OutputTableImage &out, const PidClashes &stored,
                                           const CaPidOwners &ca, const std::vector<uint16_t> &judged);
// The output PIDs (13 bits) the table's own owners claim: the used slots'
// PMT, PCR and stream PIDs and the EMM entries.
[[nodiscard]] std::vector<uint16_t> TablePids(const OutputTableImage &out);
// `ca` with the lookup rows of `held` (the table the device holds) that no
// row of `ca` carries on their output PID: the device goes on sending them
// until the lookup table goes out, so their PIDs are not free before then.
// They are named by their place in `held` (LookupRowsOf).
[[nodiscard]] CaPidOwners WithHeldLookup(CaPidOwners ca, const std::vector<LutEntry> &held, bool byPort = false);
// The same for one PID a step gave an owner of kind `placed`: only a clash on
// `pid` refuses it, and the refusal names that owner first, whichever of the
// PID's owners the table lists earlier.
[[nodiscard]] bool CheckOutputPidAt(const OutputTableImage &out, uint16_t pid, const PidClashes &stored,
                                    const CaPidOwners &ca, PidOwner::Kind placed);
// A lookup grid's check: a clash on the PIDs `judged` (the rows checked)
// that `stored` does not hold refuses (ClashesBesidePids). When row `row`
// (numbered as its grid numbers it) was left, the refusal names that row
// first, whichever owner on its PID the output lists earlier; with `row` 0
// the first clash is named.
[[nodiscard]] bool CheckLeftLutRow(const OutputTableImage &out, const PidClashes &stored, const CaPidOwners &ca,
                                     const std::vector<uint16_t> &judged, int row = 0);
void TellOutputPidClash(const PidClash &clash);
// The refusal of an EMM entry's output PID, as "Add" names an EMM PID it
// leaves out: "EMM PID <pid>", "Conflict With Other PID!".
[[nodiscard]] PidClash EmmPidClash(uint16_t pid);
// The refusal of output EMM PID `pid` that an "Add" (or an EMM entry's new
// output PID) left out as taken, as the send's check names a clash: with the
// owner it met when that is one of the output's tables or a lookup row
// ("EMM PID 16, NIT PID 16"). `out` is the output after the step, `ca` the
// owners it judged by.
[[nodiscard]] PidClash EmmAddRefusal(const OutputTableImage &out, uint16_t pid, const CaPidOwners &ca);
// Names the clashes the device's table already holds, all in one message
// titled `title` (the output port on a device with several); nothing when
// it holds none.
void TellStoredPidClashes(const OutputTableImage &out, const CaPidOwners &ca = {}, const QString &title = {});
// A table as read from the device (or a backup file): its clashes are named
// once and given back for the sends to accept.
[[nodiscard]] PidClashes TakeStoredPidClashes(const OutputTableImage &out, const CaPidOwners &ca = {},
                                              const QString &title = {});

} // namespace mux
