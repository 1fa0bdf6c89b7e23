#include "psi/crc32.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using namespace psi;

TEST(PsiCrc32, KnownVectors)
{
    const QByteArray check("123456789");
    const auto *p = reinterpret_cast<const uint8_t *>(check.constData());
    EXPECT_EQ(Crc32Mpeg2({p, 9}), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2Bitwise({p, 9}), 0x0376E6E7u);
    EXPECT_EQ(Crc32Mpeg2({}), 0xFFFFFFFFu);
    const uint8_t zero4[4] = {0, 0, 0, 0};
    EXPECT_EQ(Crc32Mpeg2(zero4), 0xC704DD7Bu);
}

TEST(PsiCrc32, TableFormMatchesBitwiseForEveryLengthAndSplit)
{
    std::vector<uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 131 + 7);
    for (std::size_t n = 0; n <= data.size(); n += 1) {
        const std::span<const uint8_t> s(data.data(), n);
        ASSERT_EQ(Crc32Mpeg2(s), Crc32Mpeg2Bitwise(s)) << "length " << n;
        // Continuing from a partial CRC gives the same value as one pass.
        const std::size_t half = n / 3;
        ASSERT_EQ(Crc32Mpeg2(s.subspan(half), Crc32Mpeg2(s.first(half))), Crc32Mpeg2Bitwise(s));
    }
}

TEST(PsiCrc32, FinishedSectionChecksToZero)
{
    QByteArray section = QByteArray::fromHex("0200b00d0001c10000e100f000") + QByteArray(4, '\x55');
    section.remove(12, 1); // 12 header bytes + 4 CRC bytes
    ASSERT_EQ(section.size(), 16);
    ASSERT_TRUE(SetSectionCRCOffset(0, 16, section));
    const auto *p = reinterpret_cast<const uint8_t *>(section.constData());
    EXPECT_EQ(Crc32Mpeg2({p, 16}), 0u);
}

TEST(PsiCrc32, OffsetFormStaysInsideTheArray)
{
    QByteArray bytes(20, '\x11');
    const QByteArray before = bytes;
    EXPECT_FALSE(SetSectionCRCOffset(10, 11, bytes));
    EXPECT_FALSE(SetSectionCRCOffset(-1, 8, bytes));
    EXPECT_FALSE(SetSectionCRCOffset(0, 4, bytes));
    EXPECT_EQ(bytes, before);
    EXPECT_TRUE(SetSectionCRCOffset(10, 10, bytes));
    EXPECT_EQ(bytes.left(16), before.left(16));
}
