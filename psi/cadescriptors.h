#pragma once

// CA descriptors (tag 9) that announce a scrambling device's scrambling:
// one per scrambled program (PMT program loop) or stream (its ES loop) and
// used CA channel, carrying the channel's CA_system_id and the ECM PID; one
// per used channel in the CAT, carrying its EMM PID. Two families: the
// multiplexer-scrambler (TOutputTSTable, two channels of TMuxScrParam) and
// the scramblers (SCRProgArray parallel to the PMT array, four channels of
// TScrParam).
//
// The apply operations leave the PMT array and the CAT as they were when
// they return false.

#include "psi/psimessages.h"
#include "psi/psirecords.h"
#include "psi/recordviews.h"
#include "psi/tableitems.h"

#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>

namespace psi {

using MuxScrChannelUse = std::array<bool, TMuxScrParam::ChannelCount>;
using ScrChannelUse = std::array<bool, TScrParam::ChannelCount>;

// The six bytes 09 04, CA_system_id, PID (the PID written as a plain 16-bit value).
TDescriptorSlot MakeCADescriptor(uint16_t caSystemId, uint16_t pid);

// Table key "PMT" (program and stream descriptors of every used slot), "CAT"
// or "All" (PMTs first). An absent program table skips the PMT part. On
// false, `refusal` (when given) names the table and the program whose
// descriptor did not fit.
[[nodiscard]] bool ApplyMuxScrCADescriptors(QStringView tableKey, const TMuxScrParam &param,
                              const std::optional<OutputTable> &programTable, PMTArray &pmts, TCATSection &cat,
                              const MuxScrChannelUse &channelUse, TableRefusal *refusal = nullptr);
[[nodiscard]] bool ApplyScrCADescriptors(QStringView tableKey, const TScrParam &param, const SCRProgArray *programs,
                           PMTArray &pmts, TCATSection &cat, const ScrChannelUse &channelUse,
                           TableRefusal *refusal = nullptr);

// The scramblers' CA descriptors derived afresh from the records they come
// from, whatever the tables held: each PMT carries those of its program
// record (as "All" above gives them), the CAT one per channel in use. A CA
// descriptor is matched by its 13-bit PID and keeps the bits above it. A
// CA descriptor the console made for a value no longer held (one of a
// channel's CA system, or on a channel's EMM PID in the CAT, on one of the
// program's ECM PIDs in a PMT) takes a missing one's place, as an edit
// moves it, or goes; any other descriptor stays where it is. On false nothing changed and
// `refusal` names the table that could not take a descriptor.
[[nodiscard]] bool DeriveScrCADescriptors(const TScrParam &param, const SCRProgArray *programs, PMTArray &pmts,
                                          TCATSection &cat, const ScrChannelUse &channelUse,
                                          TableRefusal *refusal = nullptr);

// "Add" leaves one descriptor per used channel and none for the others at
// the program level ("Prog") or in the stream of PID entry `pidEntryIndex`
// ("PID"); any other operation strips the descriptors of every channel.
[[nodiscard]] bool ApplyMuxScrItemCADescriptors(QStringView operation, QStringView scope, const TMuxScrParam &param,
                                  const OutputTable &programTable, PMTArray &pmts, int slotIndex, int pidEntryIndex,
                                  const MuxScrChannelUse &channelUse);
[[nodiscard]] bool ApplyScrItemCADescriptors(QStringView operation, QStringView scope, const TScrParam &param,
                               const SCRProgArray &programs, PMTArray &pmts, int programIndex, int streamIndex,
                               const ScrChannelUse &channelUse);

// The PMT stream of a multiplexer-scrambler PID entry: the one on the
// entry's output PID; -1 for an unrouted entry or a PID the PMT lacks.
int MuxScrStreamOf(const TPMTSection &pmt, const BasicOutputPID<const uint8_t> &entry);
// The PMT stream of stream `j` of a scrambler's program record: the one on
// the stream's PID; -1 for a type-127 entry or a PID the PMT lacks.
int ScrStreamOf(const TPMTSection &pmt, const TScrProgram &program, std::size_t j);

// One CA descriptor per used channel with its EMM PID; those of unused
// channels removed. A CAT shorter than an empty one is first reset.
[[nodiscard]] bool ApplyMuxScrCATDescriptors(const TMuxScrParam &param, TCATSection &cat, const MuxScrChannelUse &channelUse);
[[nodiscard]] bool ApplyScrCATDescriptors(const TScrParam &param, TCATSection &cat, const ScrChannelUse &channelUse);

// Rewrites one kind of value inside the CA descriptors that carry the old
// one: "ecmpid" (scope "Prog" or "PID"; index = PMT index; match = CA system
// id), "emmpid" (match = CA system id) or "SuperCASID" (index = channel;
// match = the channel's EMM PID; old/new = CA system id). True when at least
// one descriptor changed.
bool SetMuxScrCAParam(QStringView key, QStringView scope, PMTArray &pmts, TCATSection *cat,
                      const std::optional<OutputTable> &programTable, int index, int streamIndex, uint16_t matchValue,
                      uint16_t oldValue, uint16_t newValue);
// As above; scope also "MuxScrProg" / "MuxScrPID".
bool SetScrCAParam(QStringView key, QStringView scope, PMTArray &pmts, TCATSection *cat,
                   const SCRProgArray *programs, int index, int streamIndex, uint16_t matchValue, uint16_t oldValue,
                   uint16_t newValue);

// Mode "CAID": PID field == old and CA_system_id == match -> PID field = new.
// Mode "SystemID": CA_system_id == old and PID field == match -> CA_system_id
// = new. The PID field is compared by its 13 bits and keeps the three above
// them. True when the descriptor changed.
bool MatchCADescriptor(QStringView mode, TDescriptorSlot &d, uint16_t matchValue, uint16_t oldValue,
                       uint16_t newValue);

} // namespace psi
