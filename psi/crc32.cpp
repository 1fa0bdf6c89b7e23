#include "psi/crc32.h"

#include <array>

namespace psi {

namespace {

constexpr uint32_t Poly = 0x04C11DB7u;

using Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Tables makeTables()
{
    Tables t{};
    for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b << 24;
        for (int i = 0; i < 8; ++i)
            c = (c & 0x80000000u) ? (c << 1) ^ Poly : c << 1;
        t[0][b] = c;
    }
    // t[k][b]: b followed by k zero bytes.
    for (int k = 1; k < 8; ++k)
        for (uint32_t b = 0; b < 256; ++b)
            t[k][b] = (t[k - 1][b] << 8) ^ t[0][t[k - 1][b] >> 24];
    return t;
}

constexpr Tables T = makeTables();

inline uint32_t loadBe32(const uint8_t *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

} // namespace

uint32_t Crc32Mpeg2(std::span<const uint8_t> data, uint32_t crc)
{
    const uint8_t *p = data.data();
    std::size_t n = data.size();
    while (n >= 8) {
        const uint32_t a = crc ^ loadBe32(p);
        const uint32_t b = loadBe32(p + 4);
        crc = T[7][a >> 24] ^ T[6][(a >> 16) & 0xFF] ^ T[5][(a >> 8) & 0xFF] ^ T[4][a & 0xFF]
            ^ T[3][b >> 24] ^ T[2][(b >> 16) & 0xFF] ^ T[1][(b >> 8) & 0xFF] ^ T[0][b & 0xFF];
        p += 8;
        n -= 8;
    }
    while (n--)
        crc = (crc << 8) ^ T[0][(crc >> 24) ^ *p++];
    return crc;
}

uint32_t Crc32Mpeg2Bitwise(std::span<const uint8_t> data, uint32_t crc)
{
    for (uint8_t byte : data) {
        crc ^= uint32_t(byte) << 24;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ Poly : crc << 1;
    }
    return crc;
}

bool SetSectionCRC(std::span<uint8_t> section)
{
    if (section.size() < 5)
        return false;
    const std::size_t body = section.size() - 4;
    const uint32_t crc = Crc32Mpeg2(section.first(body));
    section[body] = static_cast<uint8_t>(crc >> 24);
    section[body + 1] = static_cast<uint8_t>(crc >> 16);
    section[body + 2] = static_cast<uint8_t>(crc >> 8);
    section[body + 3] = static_cast<uint8_t>(crc);
    return true;
}

bool SetSectionCRCOffset(qsizetype offset, qsizetype length, QByteArray &bytes)
{
    if (offset < 0 || length < 5 || offset > bytes.size() || length > bytes.size() - offset)
        return false;
    auto *p = reinterpret_cast<uint8_t *>(bytes.data()) + offset;
    return SetSectionCRC(std::span<uint8_t>(p, static_cast<std::size_t>(length)));
}

} // namespace psi
