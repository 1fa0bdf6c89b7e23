// Rules of the generated tests' oracles that must hold at any seed and count.

#include "tests/devices/support/generatedmux.h"
#include "tests/devices/support/sectioncrc.h"
#include "tests/devices/support/variantmatrix.h"

#include <gtest/gtest.h>

#include <set>

namespace {

// A CAT section with one CA descriptor, closed with its CRC.
QByteArray CatSection()
{
    QByteArray s = QByteArray::fromHex("01b00f ffff c10000 0904 0b00e123");
    const auto crc = psi::Crc32Mpeg2Bitwise(
        {reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size())});
    for (int shift = 24; shift >= 0; shift -= 8)
        s += char(crc >> shift & 0xFF);
    return s;
}

struct CrcCase {
    const char *name;
    QByteArray before;   // bytes ahead of the section in the block
    int changedFromEnd;  // the stored byte that differs, counted from the section's end
    bool mendCrcOnly;    // only the CRC differs; else a byte of the body too
    bool madeRight;
};

class CrcMadeRightTest : public ::testing::TestWithParam<CrcCase> {};

// The product sends the section with its CRC renewed: the oracle takes any
// CRC byte, the block's last two included, and no body byte.
TEST_P(CrcMadeRightTest, TakesEveryCrcByteAndNoOther)
{
    const CrcCase &c = GetParam();
    const QByteArray sent = c.before + CatSection();
    QByteArray stored = sent;
    const qsizetype at = sent.size() - c.changedFromEnd;
    stored[at] = char(stored[at] ^ 0x5A);
    if (!c.mendCrcOnly)
        stored[c.before.size() + 8] = char(stored[c.before.size() + 8] ^ 1);
    qsizetype end = 0;
    const qsizetype first = c.mendCrcOnly ? at : c.before.size() + 8;
    EXPECT_EQ(sectioncrc::CrcMadeRight(sent, stored, first, end), c.madeRight);
    if (c.madeRight) {
        EXPECT_EQ(end, sent.size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Oracle, CrcMadeRightTest,
    ::testing::Values(CrcCase{"crcFirstByte", {}, 4, true, true}, CrcCase{"crcThirdByte", {}, 2, true, true},
                      CrcCase{"crcLastByte", {}, 1, true, true},
                      CrcCase{"crcLastByteAfterPadding", QByteArray(5, '\xff'), 1, true, true},
                      CrcCase{"bodyByte", {}, 1, false, false}),
    [](const auto &info) { return std::string(info.param.name); });

// Every row of the generated multiplexer test at any count has a device of
// its own, inside the stand-in's addresses.
TEST(GeneratedMuxRows, EachRowHasItsOwnDeviceAtAnyCount)
{
    const int variantCount = int(variants::All().size());
    for (int rows : {1, 20, 21, 60, 200}) {
        std::set<int> numbers;
        for (int variant = 0; variant < variantCount; ++variant)
            for (int row = 1; row <= rows; ++row) {
                const int n = generatedmux::DeviceNumber(variant, row, rows);
                EXPECT_TRUE(numbers.insert(n).second) << "rows " << rows << " variant " << variant << " row " << row;
                EXPECT_LT(n, 216 * 200) << "past 192.168.255.x";
            }
    }
}

}  // namespace
