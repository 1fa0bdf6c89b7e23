/*
 * Adds services and descriptors to an SDT-other set by running the PSI document's own functions on
 * a copy of it. Entry points that take a kind or key first turn away those that do not concern the
 * SDT. The set is then copied into a temporary document, changed there and moved back. A refusal
 * leaves the set as it was because the copy is simply dropped.
 */
#include "psi/sdtotheradd.h"

#include <algorithm>

namespace psi {

namespace {

// The set as a document holding SDT sections only, so that the document's
// SDT rules apply unchanged.
TPSIDocument asDocument(const TSDTOtherSet &set)
{
    TPSIDocument doc;
    doc.setCount = std::clamp(set.sectionCount, 0, TSDTOtherSet::MaxSections);
    // Both slots are copied whatever the count says, and storeBack returns both, so a section past
    // sectionCount is carried through as well.
    for (std::size_t k = 0; k < TSDTOtherSet::MaxSections; ++k)
        doc.sets[k].sdt = set.sections[k];
    return doc;
}

void storeBack(TPSIDocument &doc, TSDTOtherSet &set)
{
    // A document count above the two slots is capped: 3 would be stored as 2.
    set.sectionCount = std::min(doc.setCount, TSDTOtherSet::MaxSections);
    for (std::size_t k = 0; k < TSDTOtherSet::MaxSections; ++k)
        set.sections[k] = std::move(doc.sets[k].sdt);
}

const QLatin1String ServiceKey("ServiceID");

} // namespace

bool AddDescriptorsToSDTSet(QStringView operation, QStringView itemKey, TSDTOtherSet &set, uint32_t nodeState,
                            const TDescriptorSlot &descriptor, const DataRef &record)
{
    const bool add = operation == QLatin1String("Add");
    // For "Add" the item key decides and nodeState is not looked at here. For other operations it
    // is the reverse, so the call below passes a fixed key in place of itemKey.
    if (add ? itemKey != ServiceKey : PSINodeState::kind(nodeState) != LocSDTService)
        return false;
    TPSIDocument doc = asDocument(set);
    if (!AddDescriptorsToDocument(operation, u"ServiceID", doc, nodeState, descriptor, record))
        return false;
    storeBack(doc, set);
    return true;
}

int AddToSDTSetSection(TSDTOtherSet &set, const DocSectionTemplate &tmpl, const DocEntryIds &service, int &d, int &i,
                       int &s, int size, int kind)
{
    if (kind != LocSDTService)
        return 0;
    TPSIDocument doc = asDocument(set);
    // The copy shields only the set: d, i and s are passed on by reference, so a change made to
    // them stays even when r is negative.
    const int r = AddToDocumentSection(doc, tmpl, service, d, i, s, size, kind);
    if (r >= 0)
        storeBack(doc, set);
    return r;
}

void InsertSDTSetDescriptors(TSDTOtherSet &set, int s, int i, int kind, std::vector<TDescriptorSlot> &pending, int d)
{
    if (kind != LocSDTService || s < 0 || s >= TSDTOtherSet::MaxSections)
        return;
    TPSIDocument doc = asDocument(set);
    // The insertion reports no result, so the document is stored back in every case.
    InsertDocumentDescriptors(doc, s, i, kind, pending, d);
    storeBack(doc, set);
}

int AddSDTSetLoopEntry(QStringView tableKey, TSDTOtherSet &set, const DocSectionTemplate &tmpl, int size,
                       uint16_t flags, uint16_t serviceId, int &d, int &i, int &s)
{
    if (tableKey != QLatin1String("SDT"))
        return 0;
    TPSIDocument doc = asDocument(set);
    const int r = AddLoopEntryToDocument(tableKey, doc, tmpl, size, flags, serviceId, d, i, s);
    if (r >= 0)
        storeBack(doc, set);
    return r;
}

int AddSDTSetService(TSDTOtherSet &set, const DocSectionTemplate &tmpl, int &s, uint16_t flags, uint16_t serviceId,
                     int &i)
{
    TPSIDocument doc = asDocument(set);
    const int r = AddSDTService(doc, tmpl, s, flags, serviceId, i);
    if (r >= 0)
        storeBack(doc, set);
    return r;
}

} // namespace psi
