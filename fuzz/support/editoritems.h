// The editor items a fuzz input stands for: a descriptor for a page (its tag
// taken modulo the tags the page edits), an SDT section header, a service
// entry and a mosaic cell, each read field by field from the input.
#pragma once

#include "fuzz/support/fuzzsupport.h"
#include "psi/psirecords.h"
#include "tests/psieditor/support/pageoracle.h"

#include <algorithm>

namespace fuzz {

inline uint16_t Be16(Input &in)
{
    const uint8_t hi = in.byte();
    return uint16_t(hi << 8 | in.byte());
}

inline psi::TDescriptorSlot SlotOf(const pageoracle::DescriptorPageKind &page, Input &in)
{
    psi::TDescriptorSlot slot{};
    const uint8_t tag = in.byte();
    slot.tag = page.tags.empty() ? tag : uint8_t(page.tags[std::size_t(tag) % page.tags.size()]);
    slot.length = in.byte();
    const QByteArray bytes = in.take(slot.length);
    slot.length = uint8_t(bytes.size());
    std::copy(bytes.begin(), bytes.end(), slot.data.begin());
    return slot;
}

inline psi::TSDTSection SectionOf(Input &in)
{
    psi::TSDTSection s;
    for (uint8_t &b : s.header.bytes)
        b = in.byte();
    s.originalNetworkId.set(Be16(in));
    s.reserved = in.byte();
    return s;
}

inline psi::TSDTService ServiceOf(Input &in)
{
    psi::TSDTService s;
    s.serviceId.set(Be16(in));
    s.eitFlags = in.byte();
    s.statusAndLength.set(Be16(in));
    return s;
}

inline psi::TMosaicCell CellOf(Input &in)
{
    psi::TMosaicCell c;
    for (uint8_t &b : c.head)
        b = in.byte();
    c.logicalCellPresentationInfo = in.byte();
    c.reserved = in.byte();
    c.cellLinkageInfo = in.byte();
    for (uint16_t *v : {&c.bouquetId, &c.originalNetworkId, &c.transportStreamId, &c.serviceId, &c.eventId})
        *v = Be16(in);
    return c;
}

} // namespace fuzz
