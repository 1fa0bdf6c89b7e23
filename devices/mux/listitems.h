#pragma once

// The drop-down lists of the multiplexers' parameter sheets show a stored
// byte as one of their items. A byte that no item names selects nothing, and
// a list without a selection keeps the stored byte, so an Apply without an
// edit writes back what was loaded.

#include <cstdint>

namespace mux {

// The item that shows `stored` on a list whose items stand for first..last;
// -1 (no selection) for any other byte.
inline int ListItemOf(int stored, int first, int last)
{
    return stored >= first && stored <= last ? stored - first : -1;
}

// The byte of list item `item` (items counted from the byte `first`), or
// the stored byte when the list selects nothing.
inline uint8_t ListByteOf(int item, int first, uint8_t stored)
{
    return item >= 0 ? static_cast<uint8_t>(item + first) : stored;
}

} // namespace mux
