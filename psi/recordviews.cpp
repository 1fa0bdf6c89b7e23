/*
 * Reads and writes scrambler program records as fixed 436-byte images. A record keeps its raw
 * bytes and setters change them in place, so bytes no setter touches survive decoding and
 * encoding. The array functions do the same for records stored back to back.
 */
#include "psi/recordviews.h"

#include <algorithm>

namespace psi {

std::optional<TScrProgram> TScrProgram::decode(ConstBytes bytes)
{
    if (bytes.size() < Size)
        return std::nullopt;
    TScrProgram p;
    std::copy_n(bytes.begin(), Size, p.raw_.begin());
    return p;
}

QByteArray TScrProgram::encode() const
{
    return QByteArray(reinterpret_cast<const char *>(raw_.data()), static_cast<qsizetype>(Size));
}

QByteArray TScrProgram::programName() const
{
    // Stops at 31 even when no zero byte is found, so the read stays inside the 32-byte name
    // field.
    std::size_t n = 0;
    while (n < 31 && raw_[106 + n] != 0)
        ++n;
    return QByteArray(reinterpret_cast<const char *>(raw_.data() + 106), static_cast<qsizetype>(n));
}

void TScrProgram::setStream(std::size_t j, uint16_t pid, uint8_t type)
{
    if (j >= MaxStreams)
        return;
    // PIDs take two bytes each from 14, types one from 54: j = 3 writes 20, 21 and 57. The stream
    // count is not changed.
    put16(14 + 2 * j, pid);
    raw_[54 + j] = type;
}

void TScrProgram::setProgramName(const QByteArray &name)
{
    const auto n = std::min<std::size_t>(static_cast<std::size_t>(name.size()), 31);
    // Clearing all 32 bytes first removes the tail of a longer old name and keeps byte 137 at 0.
    std::fill_n(raw_.begin() + 106, 32, uint8_t{0});
    std::copy_n(reinterpret_cast<const uint8_t *>(name.constData()), n, raw_.begin() + 106);
}

void TScrProgram::setProgramEcm(std::size_t e, uint8_t channel, uint16_t pid)
{
    if (e >= MaxEcms)
        return;
    raw_[141 + e] = channel;
    put16(146 + 2 * e, pid);
}

void TScrProgram::setStreamEcm(std::size_t e, std::size_t j, uint8_t channel, uint16_t pid)
{
    if (e >= MaxEcms || j >= MaxStreams)
        return;
    // Each ECM has a row of 20 streams: e = 1, j = 3 puts the channel at 198 and the PID at 302.
    raw_[175 + 20 * e + j] = channel;
    put16(256 + 40 * e + 2 * j, pid);
}

void TScrProgram::put16(std::size_t o, uint16_t v)
{
    raw_[o] = static_cast<uint8_t>(v);
    raw_[o + 1] = static_cast<uint8_t>(v >> 8);
}

void TScrProgram::put32(std::size_t o, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        raw_[o + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::optional<SCRProgArray> DecodeSCRProgArray(ConstBytes bytes)
{
    if (bytes.size() % TScrProgram::Size != 0)
        return std::nullopt;
    SCRProgArray out;
    out.reserve(bytes.size() / TScrProgram::Size);
    // The size check makes each slice a full record, so decode has a value to dereference. Empty
    // input gives an empty array.
    for (std::size_t at = 0; at < bytes.size(); at += TScrProgram::Size)
        out.push_back(*TScrProgram::decode(bytes.subspan(at, TScrProgram::Size)));
    return out;
}

QByteArray EncodeSCRProgArray(const SCRProgArray &programs)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(programs.size() * TScrProgram::Size));
    for (const auto &p : programs)
        out.append(p.encode());
    return out;
}

} // namespace psi
