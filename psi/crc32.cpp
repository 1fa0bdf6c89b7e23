#include "psi/crc32.h"

#include <array>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define PSI_CRC32_CLMUL 1
#include <immintrin.h>
#endif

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

#ifdef PSI_CRC32_CLMUL

// Carry-less folding. A 16-byte block is loaded byte-reversed, so as a 128-bit
// integer bit i is the coefficient of x^i and the first byte holds the top
// coefficients, the order this CRC reads bits in. The CRC register is then
// (message * x^32) mod P, with the preset XORed into the first 4 bytes.
//
// A block X = H*x^64 + L that lies d bits ahead of the block it is folded into
// contributes X*x^d == H*(x^(d+64) mod P) + L*(x^d mod P) (mod P). Both
// products are under 96 bits, so the result XORs straight into that block.
// Every constant below is such a remainder, plus the Barrett quotient
// floor(x^64 / P); all are derived here from the polynomial.

// x^n mod P, as 32 bits (P without its x^32 term).
constexpr uint64_t xPowMod(int n)
{
    uint32_t r = 1;
    for (int i = 0; i < n; ++i)
        r = (r & 0x80000000u) ? (r << 1) ^ Poly : r << 1;
    return r;
}

// floor(x^64 / P) by long division; the quotient has degree 32.
constexpr uint64_t barrettMu()
{
    const unsigned __int128 p = (unsigned __int128)1 << 32 | Poly;
    unsigned __int128 rem = (unsigned __int128)1 << 64;
    uint64_t q = 0;
    for (int bit = 64; bit >= 32; --bit) {
        if ((rem >> bit) & 1) {
            rem ^= p << (bit - 32);
            q |= uint64_t(1) << (bit - 32);
        }
    }
    return q;
}

constexpr unsigned __int128 clmulConst(uint64_t a, uint64_t b)
{
    unsigned __int128 r = 0;
    for (int i = 0; i < 64; ++i)
        if ((b >> i) & 1)
            r ^= (unsigned __int128)a << i;
    return r;
}

constexpr uint64_t K576 = xPowMod(512 + 64); // fold across 4 blocks (512 bits)
constexpr uint64_t K512 = xPowMod(512);
constexpr uint64_t K448 = xPowMod(384 + 64); // 3 blocks, 2, 1
constexpr uint64_t K384 = xPowMod(384);
constexpr uint64_t K320 = xPowMod(256 + 64);
constexpr uint64_t K256 = xPowMod(256);
constexpr uint64_t K192 = xPowMod(128 + 64);
constexpr uint64_t K128 = xPowMod(128);
constexpr uint64_t K96 = xPowMod(96);
constexpr uint64_t K64 = xPowMod(64);
constexpr uint64_t Mu = barrettMu();
constexpr uint64_t PolyFull = uint64_t(1) << 32 | Poly;

static_assert(xPowMod(32) == Poly);
// Mu * P + (x^64 mod P) == x^64.
static_assert((clmulConst(Mu, PolyFull) ^ K64) == (unsigned __int128)1 << 64);

#define PSI_CLMUL_TARGET __attribute__((target("pclmul,sse4.1")))

PSI_CLMUL_TARGET inline __m128i loadBlock(const uint8_t *p, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), reverse);
}

// Low 64 bits of k hold the constant for L, high 64 bits the one for H.
PSI_CLMUL_TARGET inline __m128i fold(__m128i x, __m128i k, __m128i next)
{
    const __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
    const __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
    return _mm_xor_si128(_mm_xor_si128(hi, next), lo);
}

PSI_CLMUL_TARGET inline uint64_t clmul64(uint64_t a, uint64_t b)
{
    return static_cast<uint64_t>(_mm_cvtsi128_si64(
        _mm_clmulepi64_si128(_mm_cvtsi64_si128(static_cast<long long>(a)),
                             _mm_cvtsi64_si128(static_cast<long long>(b)), 0x00)));
}

// (x * x^32) mod P for a 128-bit x.
PSI_CLMUL_TARGET inline uint32_t reduce(__m128i x)
{
    // With x = w3*x^96 + w2*x^64 + w1*x^32 + w0 in 32-bit words,
    // x*x^32 == w3*(x^128 mod P) + w2*(x^96 mod P) + w1*(x^64 mod P) + w0*x^32:
    // three independent products, each under 64 bits.
    const uint64_t hi = static_cast<uint64_t>(_mm_extract_epi64(x, 1));
    const uint64_t lo = static_cast<uint64_t>(_mm_cvtsi128_si64(x));
    const uint64_t u = clmul64(hi >> 32, K128) ^ clmul64(hi & 0xFFFFFFFFu, K96)
        ^ clmul64(lo >> 32, K64) ^ (lo << 32);
    // Barrett: q = floor(u / P) = floor(floor(u / x^32) * Mu / x^32), exact for
    // polynomials; the remainder is u - q*P, whose top bits cancel.
    const uint64_t q = clmul64(u >> 32, Mu) >> 32;
    return static_cast<uint32_t>(u ^ clmul64(q, PolyFull));
}

// Needs size >= 64. Returns the register after the 16-byte blocks; the caller
// runs the last size % 16 bytes through the table form.
PSI_CLMUL_TARGET uint32_t clmulBlocks(const uint8_t *p, std::size_t n, uint32_t crc)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i k4 = _mm_set_epi64x(static_cast<long long>(K576), static_cast<long long>(K512));
    const __m128i k3 = _mm_set_epi64x(static_cast<long long>(K448), static_cast<long long>(K384));
    const __m128i k2 = _mm_set_epi64x(static_cast<long long>(K320), static_cast<long long>(K256));
    const __m128i k1 = _mm_set_epi64x(static_cast<long long>(K192), static_cast<long long>(K128));

    __m128i x0 = _mm_xor_si128(loadBlock(p, reverse), _mm_set_epi32(static_cast<int>(crc), 0, 0, 0));
    __m128i x1 = loadBlock(p + 16, reverse);
    __m128i x2 = loadBlock(p + 32, reverse);
    __m128i x3 = loadBlock(p + 48, reverse);
    p += 64;
    n -= 64;
    for (; n >= 64; p += 64, n -= 64) {
        x0 = fold(x0, k4, loadBlock(p, reverse));
        x1 = fold(x1, k4, loadBlock(p + 16, reverse));
        x2 = fold(x2, k4, loadBlock(p + 32, reverse));
        x3 = fold(x3, k4, loadBlock(p + 48, reverse));
    }
    // Each of x0..x2 straight onto x3, so the products run side by side.
    __m128i x = fold(x0, k3, fold(x1, k2, fold(x2, k1, x3)));
    for (; n >= 16; p += 16, n -= 16)
        x = fold(x, k1, loadBlock(p, reverse));
    return reduce(x);
}

bool hasClmul()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    }();
    return has;
}

#endif // PSI_CRC32_CLMUL

// Below this the folding set-up costs more than the table form.
constexpr std::size_t ClmulMinSize = 64;

} // namespace

uint32_t Crc32Mpeg2(std::span<const uint8_t> data, uint32_t crc)
{
#ifdef PSI_CRC32_CLMUL
    if (data.size() >= ClmulMinSize && hasClmul()) {
        const std::size_t head = data.size() & ~std::size_t(15);
        crc = clmulBlocks(data.data(), head, crc);
        return head == data.size() ? crc : Crc32Mpeg2Portable(data.subspan(head), crc);
    }
#endif
    return Crc32Mpeg2Portable(data, crc);
}

uint32_t Crc32Mpeg2Portable(std::span<const uint8_t> data, uint32_t crc)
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
