// A fresh head end answers every loader block with plausible contents.
#include "support/netsim_client.h"

using namespace netsimtest;

namespace {

// CRC-32 as used by MPEG-2 sections: most significant bit first, starting from all ones, with no
// final inversion. Run over a section including its own stored CRC it gives 0, so callers need not
// cut the last four bytes off.
uint32_t crc32Mpeg2(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The cast to uint8_t comes first because char may be signed; a byte such as 0x80 would
        // otherwise be sign-extended and not stay a plain eight-bit value.
        crc ^= uint32_t(uint8_t(ch)) << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

// Walks back-to-back sections; every one must carry the expected table_id and
// a CRC over which the whole section checks to 0.
int checkSections(const QByteArray &buffer, uint8_t tableId)
{
    int count = 0;
    int pos = 0;
    while (pos < buffer.size()) {
        // A 0x00 ends the walk only when tableId is not 0: in a PAT, 0x00 is the table_id itself,
        // so there only 0xFF counts as padding.
        if (uint8_t(buffer[pos]) == 0xFF || (uint8_t(buffer[pos]) == 0 && tableId != 0))
            break; // padding
        EXPECT_LE(pos + 3, buffer.size());
        EXPECT_EQ(uint8_t(buffer[pos]), tableId);
        // The length has 12 bits, the low four of the second byte and all of the third, and counts
        // what follows the three header bytes. For example 0xB0 0x0D gives 13, so that section
        // takes 16 bytes in all.
        const int length = ((uint8_t(buffer[pos + 1]) & 0x0F) << 8) | uint8_t(buffer[pos + 2]);
        // A body of 1021 bytes plus the 3 header bytes makes 1024, the largest size of these
        // sections.
        EXPECT_LE(length, 1021);
        EXPECT_LE(pos + 3 + length, buffer.size());
        EXPECT_EQ(crc32Mpeg2(buffer.mid(pos, 3 + length)), 0u) << "section at " << pos;
        // Moves on by at least 3 bytes even for a length of 0, so the walk ends on bad data too.
        pos += 3 + length;
        ++count;
    }
    return count;
}

} // namespace

TEST(NetSimCrc, LocalCheckRoutineMatchesTheStandardCheckValue)
{
    // 0x0376E6E7 is the published check value of this CRC for the digits 1 to 9. It tests the
    // helper by itself, so a mistake there is not taken for a bad table.
    EXPECT_EQ(crc32Mpeg2(QByteArray("123456789")), 0x0376E6E7u);
}

TEST_F(NetSimTest, MultiplexerInputTablesAreValidSections)
{
    // The prefix is joined with InputPAT, InputPMT and so on, which lets one loop cover the four
    // multiplexer types.
    struct Case { std::string ip; std::string prefix; };
    const Case cases[] = {
        {kMuxIp, "Mux"}, {kNewMuxIp, "NewMux"}, {kMuxScrIp, "MuxScr"}, {kIPEncMuxIp, "IPEncMux"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.prefix);
        // The input port goes into the index cell. Port 0 must give three PMT sections and port 1
        // two, one for each program.
        int32_t port = 0;
        EXPECT_EQ(checkSections(*lib.load(c.ip, c.prefix + "InputPAT", 1024, &port), 0x00), 1);
        EXPECT_EQ(checkSections(*lib.load(c.ip, c.prefix + "InputPMT", 8192, &port), 0x02), 3);
        EXPECT_EQ(checkSections(*lib.load(c.ip, c.prefix + "InputSDT", 2048, &port), 0x42), 1);
        EXPECT_EQ(checkSections(*lib.load(c.ip, c.prefix + "InputNIT", 2048, &port), 0x40), 1);
        EXPECT_EQ(checkSections(*lib.load(c.ip, c.prefix + "InputCAT", 1024, &port), 0x01), 1);
        port = 1;
        EXPECT_EQ(checkSections(*lib.load(c.ip, c.prefix + "InputPMT", 8192, &port), 0x02), 2);
        // An idle port still answers: the Load succeeds with 0 bytes rather than failing, so
        // callers must tell an empty table from a refused call.
        port = 5; // a port with nothing on it
        EXPECT_EQ(lib.load(c.ip, c.prefix + "InputPAT", 1024, &port)->size(), 0);
    }
}

TEST_F(NetSimTest, ScramblerSectionsFillTheirSlots)
{
    // Each PMT sits in a fixed slot of 367 bytes, so three programs take 1101 bytes whatever the
    // real section lengths are.
    const QByteArray pmt = *lib.load(kScrIp, "ScrPMT", 64000);
    ASSERT_EQ(pmt.size(), 3 * 367);
    // Each slot is walked by itself, which requires the section to start at the slot's first byte;
    // the walk ends at the padding behind it or at the end of the slot.
    for (int slot = 0; slot < 3; ++slot)
        EXPECT_EQ(checkSections(pmt.mid(slot * 367, 367), 0x02), 1) << slot;
    EXPECT_EQ(checkSections(*lib.load(kIPScrIp, "IPScrCAT", 184), 0x01), 1);
}

TEST_F(NetSimTest, InputProgramBlockAgreesWithTheTables)
{
    const QByteArray all = *lib.load(kMuxIp, "MuxAllTS", 65534);
    // The words are little-endian: bytes 0x65 0x00 read as 101.
    auto u16 = [&](int at) { return int(uint8_t(all[at])) | int(uint8_t(all[at + 1])) << 8; };
    ASSERT_GE(all.size(), 8);
    // The first word of a port record is the record's length in bytes, so it is also the offset of
    // the second record. Within a record the port index is at +4, the program count at +6 and the
    // first program's number at +8.
    const int first = u16(0);
    EXPECT_EQ(u16(4), 0);      // port index
    EXPECT_EQ(u16(6), 3);      // programs
    EXPECT_EQ(u16(8), 101);    // first program number, as in the PAT
    // The second record's words up to +7 are read next, so its first eight bytes have to lie
    // inside the block.
    ASSERT_GE(all.size(), first + 8);
    EXPECT_EQ(u16(first + 4), 1);
    EXPECT_EQ(u16(first + 6), 2);
    EXPECT_EQ(first + u16(first), all.size()); // two port records, nothing else

    // The five program words are the 3 programs of port 0 plus the 2 of port 1, which gives 32 +
    // 20 = 52 bytes.
    const QByteArray rates = *lib.load(kMuxIp, "MuxBitRate", 1000);
    EXPECT_EQ(rates.size(), 32 + 4 * 5); // 8 port words, 5 program words
}

TEST_F(NetSimTest, EveryLoaderBlockAnswersAtItsSize)
{
    // A capacity of 0 asks for the nominal size, and an expected 0 means that the block is known
    // but still empty. The bit rate sizes are written as sums of four-byte words: 10 port words
    // and 5 program words make 60.
    struct Case { std::string ip; std::string block; int index; int32_t capacity; int32_t expected; };
    const Case cases[] = {
        {kQamIp, "Qam", -1, 320, 320},          {kQamIp, "Lut", -1, 800, 0},
        {kMuxIp, "MuxParam", -1, 0, 16},        {kMuxIp, "MuxLut", -1, 1200, 0},
        {kNewMuxIp, "NewMuxParam", -1, 0, 136}, {kNewMuxIp, "NewMuxOneOutputTS", 1, 65534, 8},
        {kNewMuxIp, "NewMuxBitRate", -1, 1000, 4 * 8 + 4 * 5},
        {kIPEncIp, "IPEncParam", -1, 0, 92},    {kIPEncIp, "IPEncIPParam", -1, 0, 184},
        {kIPEncIp, "IPEncAllEncParam", -1, 2592, 2592},
        {kIPEncMuxIp, "IPEncMuxIPParam", -1, 0, 184},
        {kIPEncMuxIp, "IPEncMuxBitRate", -1, 1000, 4 * 2 + 4 * 5},
        {kMuxScrIp, "MuxScrParam", -1, 0, 68},  {kMuxScrIp, "MuxScrQamParam", -1, 320, 320},
        {kMuxScrIp, "MuxScrACIndex", -1, 22400, 0},
        {kMuxScrIp, "MuxScrBitRate", -1, 1000, 4 * 10 + 4 * 5},
        {kScrIp, "ACIndex", -1, 22400, 0},      {kScrIp, "Scr", -1, 100, 100},
        {kScrIp, "BitRate", -1, 1000, 32 + 4 * 3},
        {kIPScrIp, "IPScrIPParam", -1, 56, 56}, {kIPScrIp, "IPScrHostIPParam", -1, 24, 24},
        {kEncIp, "Enc", 0, 324, 324},           {kEncIp, "EncIPParam", 0, 44, 44},
        {kHDEncIp, "HDEncParam", 0, 232, 232},  {kHDEncIp, "HDEncIPParam", 0, 44, 44},
        {kHDEnc4Ip, "HDEnc4EncParam", 65535, 1440, 1440}, {kHDEnc4Ip, "HDEnc4IPParam", 0, 400, 400},
        {kHDEnc4Ip, "HDEnc4OutPutParam", 0, 320, 320},
        {kMultiEncIp, "MultiEncParam", 0, 684, 684}, {kMultiEncIp, "MultiEncParam", 5, 292, 292},
        {kVekIp, "VekParam", 0, 816, 816},      {kVekIp, "VekParam", 4, 816, 816},
    };
    for (const Case &c : cases) {
        int32_t index = c.index;
        // Starts at -1 so that a length the call never wrote cannot pass for an expected 0.
        int32_t length = -1;
        const auto got = lib.load(c.ip, c.block, c.capacity, c.index < 0 ? nullptr : &index, &length);
        ASSERT_TRUE(got.has_value()) << c.block;
        EXPECT_EQ(length, c.expected) << c.block;
    }
}

TEST_F(NetSimTest, ScramblerParametersLieInsideTheWindowRanges)
{
    const QByteArray p = *lib.load(kScrIp, "Scr", 100);
    auto u16 = [&](int at) { return int(uint8_t(p[at])) | int(uint8_t(p[at + 1])) << 8; };
    EXPECT_GE(u16(2), 5);              // crypto period 5~3600 s
    EXPECT_LE(u16(2), 3600);
    // A 32-bit little-endian value read as two words, the low one at 4 and the high one at 6.
    // 50000 fits in the low word, so a nonzero high word puts the rate outside the range checked
    // below.
    const int bitrate = u16(4) | u16(6) << 16;
    EXPECT_GE(bitrate, 1000);          // 1000~50000 kbit/s
    EXPECT_LE(bitrate, 50000);
    EXPECT_EQ(uint8_t(p[13]), 1);      // "Input A"
    EXPECT_GE(u16(20 + 16), 1);        // ECM channel ID 1~9999
}
