#pragma once

// A descriptor slot as the list of its wire bytes (tag, length, the counted
// data bytes) and back, for tables of expected encodings.

#include "psi/psirecords.h"

#include <cstddef>
#include <vector>

namespace psieditortest {

using Bytes = std::vector<int>;

inline Bytes Wire(const psi::TDescriptorSlot &d)
{
    Bytes b{d.tag, d.length};
    for (int i = 0; i < d.length; ++i)
        b.push_back(d.data[std::size_t(i)]);
    return b;
}

inline psi::TDescriptorSlot Slot(const Bytes &wire)
{
    psi::TDescriptorSlot d;
    d.tag = quint8(wire.at(0));
    d.length = quint8(wire.at(1));
    for (std::size_t i = 2; i < wire.size(); ++i)
        d.data[i - 2] = quint8(wire[i]);
    return d;
}

} // namespace psieditortest
