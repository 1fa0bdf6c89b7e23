#pragma once

// The output program table as it will go out, checked as a whole: every
// output PID (its low 13 bits) has one owner among the PIDs the output
// carries anyway (PAT, CAT, TSDT, NIT, SDT, EIT, RST, TDT, the null PID),
// the used slots' PMT, PCR and stream PIDs and the EMM entries. Programs of
// one input port that carry the same input PID share its output PID; a PCR
// on a stream's PID is that stream's. Whatever order of Adds and page edits
// built the table, nothing goes out on a PID two owners claim.

#include "devices/mux/programtables.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace mux {

struct PidClash {
    uint16_t pid = 0;
    QString label; // the later owner's kind: "PMT PID", "PCR PID", a stream label or "EMM PID"
    QString title; // names the later owner: "<service>:<label> Output Value" or "EMM PID <pid>"
};

// The first PID with two owners, reading the slots in order and then the EMM
// entries; none when the table keeps the rule.
[[nodiscard]] std::optional<PidClash> FindOutputPidClash(const OutputTableImage &out);

// Shows the refusal of a clash ("Conflict With Other PID!" under the clash's
// title) and gives false; true when the table keeps the rule.
[[nodiscard]] bool CheckOutputPids(const OutputTableImage &out);
void TellOutputPidClash(const PidClash &clash);

} // namespace mux
