// How the scrambler families' device records travel: a block shorter than
// the record is refused, a record keeps the bytes it was loaded from, and
// writing puts the fields over those bytes (cut or padded with zero bytes to
// the record's size), so bytes no field covers go back unchanged. Fields are
// little-endian.
#pragma once

#include "psi/recordviews.h"

#include <QByteArray>

#include <optional>
#include <utility>

namespace scr {

using RecordReader = psi::LeView<const uint8_t>;
using RecordWriter = psi::LeView<uint8_t>;

// `read(reader, record)` fills the fields; `record.raw` holds the bytes.
template <typename Record, typename Read>
[[nodiscard]] std::optional<Record> DecodeRecord(const QByteArray &bytes, int size, Read read)
{
    if (bytes.size() < size)
        return std::nullopt;
    Record record;
    record.raw = bytes.left(size);
    read(RecordReader(psi::bytesOf(std::as_const(record.raw))), record);
    return record;
}

// `write(writer, record)` puts the fields over the record's bytes.
template <typename Record, typename Write>
QByteArray EncodeRecord(const Record &record, int size, Write write)
{
    QByteArray out = record.raw.leftJustified(size, '\0', true);
    write(RecordWriter(psi::bytesOf(out)), record);
    return out;
}

}  // namespace scr
