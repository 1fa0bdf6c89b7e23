#pragma once

// Section records for the whole-table tests, filled to a chosen
// section_length, and what each record is to a receiver (its table and
// content as the assembler reads them) for the tests' own bookkeeping.

#include "psi/psidocument.h"
#include "psi/sdtotherset.h"
#include "tableassembler.h"

#include <cstdint>

namespace psitest {

// Descriptor body sizes (0..255 each) whose wire sizes add up to `bytes`
// (0 or at least 2).
std::vector<int> descriptorBodiesFor(int bytes);

// Empty sections numbered `number` of `last`, lengths matching.
psi::TNITSection nitOf(uint8_t tableId, uint16_t networkId, int number, int last);
psi::TBATSection batOf(uint16_t bouquetId, int number, int last);
psi::TSDTSection sdtOf(uint8_t tableId, uint16_t tsid, uint16_t onid, int number, int last);

// Entries appended with ids from `firstId` on until section_length is
// exactly `target` (NIT/BAT: transport streams, the last bytes as network
// descriptors; SDT: services with one descriptor each).
void fillTo(psi::TNITSection &s, int target, uint16_t firstId);
void fillTo(psi::TBATSection &s, int target, uint16_t firstId);
void fillTo(psi::TSDTSection &s, int target, uint16_t firstId);

SentTableId tableOf(const psi::TNITSection &s);
SentTableId tableOf(const psi::TBATSection &s);
SentTableId tableOf(const psi::TSDTSection &s);
TableContent contentOf(const psi::TNITSection &s);
TableContent contentOf(const psi::TBATSection &s);
TableContent contentOf(const psi::TSDTSection &s);

// The entry a new service or transport stream is sent as.
SentEntry newService(uint16_t serviceId, uint16_t flags);
SentEntry newTransportStream(uint16_t tsid, uint16_t onid);

void addTo(TableContent &into, const TableContent &c);
// False when `c` is not all in `from`.
[[nodiscard]] bool takeFrom(TableContent &from, const TableContent &c);

QByteArray sentBytes(const psi::TPSIDocument &doc);
QByteArray sentBytes(const psi::TSDTOtherSet &set);

} // namespace psitest
