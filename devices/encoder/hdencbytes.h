// Field access of the HD encoder blocks: fixed byte runs (addresses, MAC,
// names) read from and written into bounded little-endian views, and list
// positions stored into fields.
#pragma once

#include "psi/recordviews.h"

#include <QByteArray>
#include <QtGlobal>
#include <array>
#include <optional>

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

// Field visitors: a record lists its (offset, field) pairs once, and the
// same list reads the record from a view or writes it into one; the width
// follows the field's type.
struct FieldReader {
    const Reader &view;
    void operator()(std::size_t at, quint8 &field) const { field = *view.u8(at); }
    void operator()(std::size_t at, quint16 &field) const { field = *view.u16(at); }
    void operator()(std::size_t at, quint32 &field) const { field = *view.u32(at); }
    template <std::size_t N>
    void operator()(std::size_t at, std::array<quint8, N> &field) const { Read(view, at, field); }
};
struct FieldWriter {
    const Writer &view;
    void operator()(std::size_t at, quint8 field) const { view.setU8(at, field); }
    void operator()(std::size_t at, quint16 field) const { view.setU16(at, field); }
    void operator()(std::size_t at, quint32 field) const { view.setU32(at, field); }
    template <std::size_t N>
    void operator()(std::size_t at, const std::array<quint8, N> &field) const { Write(view, at, field); }
};

// A record of exactly `size` bytes read through its field list (called with
// the record and a FieldReader); the record keeps the bytes in `raw`.
// nullopt for another size.
template <typename Record, typename FieldList>
std::optional<Record> DecodeRecord(const QByteArray &bytes, int size, FieldList &&fields)
{
    if (bytes.size() != size)
        return std::nullopt;
    const Reader v(psi::bytesOf(bytes));
    Record p;
    p.raw = bytes;
    fields(p, FieldReader{v});
    return p;
}

// The record's loaded bytes, brought to `size`, with every listed field
// written over them.
template <typename Record, typename FieldList>
QByteArray EncodeRecord(const Record &p, int size, FieldList &&fields)
{
    QByteArray out = p.raw;
    out.resize(size, '\0');
    const Writer v(psi::bytesOf(out));
    fields(p, FieldWriter{v});
    return out;
}

// A list position stored with its offset; a list without a selection (-1)
// leaves the field as stored, so an Apply without an edit sends the loaded
// bytes rather than -1 plus the offset (65535, 255, 0 or 3).
template <typename T>
void StoreIndex(T &field, int index, int offset = 0)
{
    if (index >= 0)
        field = T(index + offset);
}

}  // namespace hdbytes
