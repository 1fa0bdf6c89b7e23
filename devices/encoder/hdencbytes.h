// Field access of the HD encoder blocks: fixed byte runs (addresses, MAC,
// names) read from and written into bounded little-endian views, and list
// positions stored into fields.
#pragma once

#include "psi/recordviews.h"

#include <QtGlobal>
#include <array>

namespace hdbytes {

using Reader = psi::LeView<const uint8_t>;
using Writer = psi::LeView<uint8_t>;

template <std::size_t N>
void Read(const Reader &v, std::size_t at, std::array<quint8, N> &out)
{
    for (std::size_t i = 0; i < N; ++i)
        out[i] = v.u8(at + i).value_or(0);
}

template <std::size_t N>
void Write(const Writer &v, std::size_t at, const std::array<quint8, N> &in)
{
    for (std::size_t i = 0; i < N; ++i)
        v.setU8(at + i, in[i]);
}

// A list position stored with its offset; a list without a selection (-1)
// leaves the field as stored.
template <typename T>
void StoreIndex(T &field, int index, int offset = 0)
{
    if (index >= 0)
        field = T(index + offset);
}

}  // namespace hdbytes
