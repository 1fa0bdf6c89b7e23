#pragma once

// Adding services and service descriptors to the SDT-other set. The rules are
// those of the PSI document's SDT (psidocumentadd.h): the set's sections 0
// and 1 play the part of the document's SDT sections of sets 0 and 1, and
// its section count that of the set count. Refusals show the same messages
// and leave the set unchanged.

#include "psi/psidocumentadd.h"
#include "psi/sdtotherset.h"

#include <QStringView>

#include <cstdint>
#include <vector>

namespace psi {

// "Add" handles the item key "ServiceID" only (`record`: the service by
// section and entry index); any other operation changes the service
// descriptor that `nodeState` names (kind 5 only).
[[nodiscard]] bool AddDescriptorsToSDTSet(QStringView operation, QStringView itemKey, TSDTOtherSet &set, uint32_t nodeState,
                            const TDescriptorSlot &descriptor, const DataRef &record);

// Kind 5 only; any other kind returns 0 and does nothing.
[[nodiscard]] int AddToSDTSetSection(TSDTOtherSet &set, const DocSectionTemplate &tmpl, const DocEntryIds &service, int &d, int &i,
                       int &s, int size, int kind);
// Kind 5 only; any other kind does nothing.
void InsertSDTSetDescriptors(TSDTOtherSet &set, int s, int i, int kind, std::vector<TDescriptorSlot> &pending, int d);
// Table key "SDT" only; any other key returns 0 and does nothing.
[[nodiscard]] int AddSDTSetLoopEntry(QStringView tableKey, TSDTOtherSet &set, const DocSectionTemplate &tmpl, int size,
                       uint16_t flags, uint16_t serviceId, int &d, int &i, int &s);
[[nodiscard]] int AddSDTSetService(TSDTOtherSet &set, const DocSectionTemplate &tmpl, int &s, uint16_t flags, uint16_t serviceId,
                     int &i);

} // namespace psi
