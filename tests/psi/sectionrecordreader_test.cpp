/*
 * Checks that ReadSectionRecord undoes what sectionBytes writes: records built by the psitest
 * fixtures are turned into wire bytes, read back and compared whole with the original. Another
 * test hands it byte strings of the wrong size and expects a refusal. The last test covers the
 * number, index and version helpers of the byte utilities.
 */
#include "psi/byteutils.h"
#include "psi/sectionrecordreader.h"

#include "support/psifixtures.h"

#include <gtest/gtest.h>

#include <span>

using namespace psi;
using psitest::sectionBytes;

namespace {

std::span<const uint8_t> spanOf(const QByteArray &a)
{
    // The span borrows the array's bytes, so the array must outlive every use of the span.
    return {reinterpret_cast<const uint8_t *>(a.constData()), static_cast<std::size_t>(a.size())};
}

// A record read back from its own bytes equals it; its CRC field is left as
// the record had it.
template <typename Section>
void expectRoundTrip(const Section &original)
{
    const QByteArray bytes = sectionBytes(original);
    Section read;
    // Marker values show whether the reader touched the field; the original's CRC is put in
    // afterwards so that the whole records can be compared.
    read.crc = {1, 2, 3, 4};
    ASSERT_TRUE(ReadSectionRecord(spanOf(bytes), read));
    EXPECT_EQ(read.crc, (std::array<uint8_t, 4>{1, 2, 3, 4}));
    read.crc = original.crc;
    EXPECT_EQ(read, original);
}

TEST(SectionRecordReader, EveryTableReadsBackWhatWasWritten)
{
    expectRoundTrip(psitest::pat(3));
    expectRoundTrip(psitest::cat(2));
    expectRoundTrip(psitest::pmt(7, 0x100, 2));
    expectRoundTrip(psitest::nit(0x40, 1, 0, 2));
    expectRoundTrip(psitest::sdt(0x42, 1, 0, 2));
}

TEST(SectionRecordReader, ReadingIntoAFilledRecordReplacesItsLoops)
{
    // Three streams are in place before a record with one is read, so entries left over from the
    // old contents would break the equality.
    TPMTSection read = psitest::pmt(1, 0x20, 3);
    const TPMTSection smaller = psitest::pmt(2, 0x30, 1);
    ASSERT_TRUE(ReadSectionRecord(spanOf(sectionBytes(smaller)), read));
    read.crc = smaller.crc;
    EXPECT_EQ(read, smaller);
}

// Each table's least section_length, and the bytes given, must match the
// section exactly.
TEST(SectionRecordReader, RefusesSectionsOfTheWrongSize)
{
    struct Case {
        const char *what;
        QByteArray bytes;
        bool (*read)(std::span<const uint8_t>);
    };
    auto pat = [](std::span<const uint8_t> b) { TPATSection s; return ReadSectionRecord(b, s); };
    auto pmt = [](std::span<const uint8_t> b) { TPMTSection s; return ReadSectionRecord(b, s); };
    auto sdt = [](std::span<const uint8_t> b) { TSDTSection s; return ReadSectionRecord(b, s); };
    const QByteArray whole = sectionBytes(psitest::pmt(7, 0x100, 1));
    // The first three cases have a section_length that agrees with the bytes given (0x0C is 12,
    // and 3 + 12 = 15 bytes for the PMT), so only the table's minimum can refuse them.
    const Case cases[] = {
        {"PAT shorter than 9", psitest::hex("00 B0 08 00 01 C1 00 00 00 00 00"), pat},
        {"PMT shorter than 13", psitest::hex("02 B0 0C 00 01 C1 00 00 E1 00 F0 00 00 00 00"), pmt},
        {"SDT shorter than 12", psitest::hex("42 F0 0B 00 01 C1 00 00 00 01 FF 00 00 00"), sdt},
        {"one byte missing", whole.left(whole.size() - 1), pmt},
        {"one byte too many", whole + QByteArray(1, '\0'), pmt},
        {"under 3 bytes", psitest::hex("02 B0"), pmt},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(c.read(spanOf(c.bytes))) << c.what;
    EXPECT_TRUE(pmt(spanOf(whole)));
}

TEST(ByteUtils, NumberTextsAndIndexes)
{
    EXPECT_EQ(PidText(256), QStringLiteral("256[0x0100]"));
    // The second argument is a least number of hex digits: 17 is padded to two, while 8191 still
    // shows all four.
    EXPECT_EQ(PidText(17, 2), QStringLiteral("17[0x11]"));
    EXPECT_EQ(PidText(8191, 2), QStringLiteral("8191[0x1FFF]"));

    uint8_t b[2] = {};
    putBe16(b, 0x1234);
    EXPECT_EQ(b[0], 0x12);
    EXPECT_EQ(b[1], 0x34);

    const std::vector<int> three(3);
    EXPECT_TRUE(validIndex(three, 2));
    EXPECT_FALSE(validIndex(three, 3));
    EXPECT_FALSE(validIndex(three, -1));
    EXPECT_FALSE(validIndex(0, 0));

    // The version is in bits 1 to 5: 0xC3 >> 1 is 0x61, whose low five bits give 1.
    EXPECT_EQ(versionOf(0xC3), 1);
    EXPECT_EQ(versionOf(0xFF), 31);
}

} // namespace
