/*
 * Checks three CRC-32/MPEG-2 forms against known values and against each other, with the bitwise
 * form as the reference, and then the setters that store a CRC in a section. Each form takes a
 * byte span and an optional running register, so a result can be fed back in as the seed of the
 * next call. The setters are judged by a property of this CRC: run over data plus its own stored
 * CRC, it leaves zero. Random data comes from fixed seeds, so a failure repeats.
 */
#include "psi/crc32.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using namespace psi;

namespace {

std::vector<uint8_t> randomBytes(std::size_t n, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    for (auto &b : v)
        b = static_cast<uint8_t>(gen());
    return v;
}

} // namespace

TEST(PsiCrc32, KnownVectors)
{
    const QByteArray check("123456789");
    const auto *p = reinterpret_cast<const uint8_t *>(check.constData());
    // The length is given as 9 so that the terminating zero of the literal stays out of the sum.
    EXPECT_EQ(Crc32Mpeg2({p, 9}), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2Portable({p, 9}), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2Bitwise({p, 9}), 0x0376E6E7u);
    // With no input the start register comes back unchanged, since this CRC has no final XOR.
    EXPECT_EQ(Crc32Mpeg2({}), 0xFFFFFFFFu);
    const uint8_t zero4[4] = {0, 0, 0, 0};
    EXPECT_EQ(Crc32Mpeg2(zero4), 0xC704DD7Bu);
}

// Covers the short-buffer path, the switch to folding at 64 bytes, every tail
// length after the 16-byte blocks, and continuing from a running register.
TEST(PsiCrc32, FastAndTableFormsMatchBitwiseForEveryLengthAndSplit)
{
    const std::vector<uint8_t> data = randomBytes(600, 1);
    for (std::size_t n = 0; n <= data.size(); ++n) {
        const std::span<const uint8_t> s(data.data(), n);
        const uint32_t want = Crc32Mpeg2Bitwise(s);
        ASSERT_EQ(Crc32Mpeg2(s), want) << "length " << n;
        ASSERT_EQ(Crc32Mpeg2Portable(s), want) << "length " << n;
        const std::size_t cut = n / 3;
        // Chaining works because the result is the bare register. For n = 600, the CRC of the
        // first 200 bytes seeds the last 400.
        ASSERT_EQ(Crc32Mpeg2(s.subspan(cut), Crc32Mpeg2(s.first(cut))), want) << "length " << n;
        ASSERT_EQ(Crc32Mpeg2Portable(s.subspan(cut), Crc32Mpeg2Portable(s.first(cut))), want) << "length " << n;
    }
}

TEST(PsiCrc32, FastFormMatchesBitwiseOnLargeBuffersAtEveryAlignment)
{
    constexpr std::size_t MaxLen = 64 * 1024;
    // The 16 spare bytes keep the longest span inside the buffer at offset 15.
    const std::vector<uint8_t> data = randomBytes(MaxLen + 16, 2);
    std::mt19937 gen(3);
    std::uniform_int_distribution<std::size_t> anyLength(64, MaxLen);
    for (std::size_t offset = 0; offset < 16; ++offset) {
        for (std::size_t n : {std::size_t(1024), std::size_t(4099), MaxLen, anyLength(gen), anyLength(gen)}) {
            const std::span<const uint8_t> s(data.data() + offset, n);
            const uint32_t seed = static_cast<uint32_t>(gen());
            ASSERT_EQ(Crc32Mpeg2(s, seed), Crc32Mpeg2Bitwise(s, seed)) << "offset " << offset << " length " << n;
        }
    }
}

TEST(PsiCrc32, FinishedSectionChecksToZero)
{
    // The hex gives 13 bytes and the filler 4; dropping byte 12 leaves 16, with the last four as
    // the CRC's place.
    QByteArray section = QByteArray::fromHex("0200b00d0001c10000e100f000") + QByteArray(4, '\x55');
    section.remove(12, 1); // 12 header bytes + 4 CRC bytes
    ASSERT_EQ(section.size(), 16);
    ASSERT_TRUE(SetSectionCRCOffset(0, 16, section));
    const auto *p = reinterpret_cast<const uint8_t *>(section.constData());
    EXPECT_EQ(Crc32Mpeg2({p, 16}), 0u);

    // Longer sections go through the folding path, including a full 1024-byte
    // one and a 4096-byte private section.
    for (std::size_t n : {67, 80, 183, 1024, 4096}) {
        std::vector<uint8_t> bytes = randomBytes(n, static_cast<uint32_t>(n));
        ASSERT_TRUE(SetSectionCRC(bytes));
        EXPECT_EQ(Crc32Mpeg2(bytes), 0u) << "length " << n;
        EXPECT_EQ(Crc32Mpeg2Bitwise(bytes), 0u) << "length " << n;
    }
}

TEST(PsiCrc32, OffsetFormStaysInsideTheArray)
{
    QByteArray bytes(20, '\x11');
    const QByteArray before = bytes;
    // 10 + 11 = 21 overruns the 20 bytes by one, while 10 + 10 below just fits and may change only
    // bytes 16 to 19.
    EXPECT_FALSE(SetSectionCRCOffset(10, 11, bytes));
    EXPECT_FALSE(SetSectionCRCOffset(-1, 8, bytes));
    EXPECT_FALSE(SetSectionCRCOffset(0, 4, bytes));
    EXPECT_EQ(bytes, before);
    EXPECT_TRUE(SetSectionCRCOffset(10, 10, bytes));
    EXPECT_EQ(bytes.left(16), before.left(16));
}
