// A fresh device's parameter blocks hold values inside the ranges that the
// device windows check, so an Apply without edits is accepted.
#include "support/netsim_client.h"

#include <algorithm>

using namespace netsimtest;

namespace {

// Builds an unsigned number from `width` bytes starting at `at`, lowest byte first: the bytes 58
// 1B with width 2 give 0x1B58, which is 7000. Each char goes through uint8_t first, because a
// signed char above 0x7F would otherwise spread its sign bit over the higher bytes. The bounds are
// not checked here, so the caller has to know that at + width lies inside the block.
uint32_t le(const QByteArray &b, int at, int width)
{
    uint32_t v = 0;
    for (int i = 0; i < width; ++i)
        v |= uint32_t(uint8_t(b[at + i])) << (8 * i);
    return v;
}

// One row of a range check: which block to load from which device, where the value lies in it and
// the inclusive limits it has to meet. The address test also fills one in, just to pass its block
// to loadField, and leaves the last four members zero.
struct Field {
    const char *label;
    std::string ip;
    std::string block;
    int index;          // -1: no index cell
    // The byte count offered to the load, which also limits what comes back, so offset + width has
    // to stay within it.
    int capacity;
    // Counted from the start of the block. A field inside a repeated record is written as a sum: 4
    // * 80 + 37 is byte 37 of the fifth 80-byte record, byte 357 of the block.
    int offset;
    int width;          // 1, 2 or 4 bytes, little-endian
    // Both limits are inclusive. A row with min equal to max pins one value, as for IP output 5,
    // whose source has to be exactly 5.
    uint32_t min;
    uint32_t max;
};

// The window range of each key field.
const Field kFields[] = {
    {"QAM IF frequency kHz", kQamIp, "Qam", -1, 320, 16, 4, 5000, 70000},
    {"QAM IF level 0.1 dBuV", kQamIp, "Qam", -1, 320, 20, 4, 900, 995},
    {"QAM RF frequency 0.1 MHz", kQamIp, "Qam", -1, 320, 24, 4, 500, 8600},
    {"QAM RF level 0.1 dBuV", kQamIp, "Qam", -1, 320, 28, 4, 1050, 1180},
    {"QAM symbol rate", kQamIp, "Qam", -1, 320, 32, 2, 1000, 7000},
    {"QAM order", kQamIp, "Qam", -1, 320, 34, 2, 2, 8},
    {"QAM mod type", kQamIp, "Qam", -1, 320, 36, 2, 0, 2},
    {"QAM roll-off", kQamIp, "Qam", -1, 320, 38, 2, 0, 2},
    {"QAM interleaver", kQamIp, "Qam", -1, 320, 40, 2, 0, 8},
    {"QAM output 1 source", kQamIp, "Qam", -1, 320, 8, 2, 1, 4},
    {"MuxScr QAM RF frequency", kMuxScrIp, "MuxScrQamParam", -1, 320, 24, 4, 500, 8600},
    {"MuxScr QAM symbol rate", kMuxScrIp, "MuxScrQamParam", -1, 320, 32, 2, 1000, 7000},

    {"Enc system bitrate", kEncIp, "Enc", -1, 324, 32, 4, 2000, 99000},
    {"Enc video bitrate", kEncIp, "Enc", -1, 324, 8, 4, 1500, 15000},
    {"Enc PMT PID", kEncIp, "Enc", -1, 324, 36, 2, 50, 8190},
    {"Enc video PID", kEncIp, "Enc", -1, 324, 38, 2, 50, 8190},
    {"Enc audio PID", kEncIp, "Enc", -1, 324, 40, 2, 50, 8190},
    {"Enc PCR PID", kEncIp, "Enc", -1, 324, 42, 2, 50, 8190},
    {"Enc audio input", kEncIp, "Enc", -1, 324, 20, 2, 1, 3},
    {"Enc packet size", kEncIp, "Enc", -1, 324, 46, 2, 1, 3},
    {"Enc sample rate", kEncIp, "Enc", -1, 324, 24, 2, 0, 2},
    {"Enc IP destination port", kEncIp, "EncIPParam", -1, 44, 36, 2, 1, 65535},

    {"HDEnc average bitrate", kHDEncIp, "HDEncParam", -1, 232, 8, 2, 1000, 20000},
    {"HDEnc max bitrate", kHDEncIp, "HDEncParam", -1, 232, 10, 2, 2000, 20000},
    {"HDEnc min bitrate", kHDEncIp, "HDEncParam", -1, 232, 12, 2, 1000, 20000},
    {"HDEnc system bitrate", kHDEncIp, "HDEncParam", -1, 232, 32, 4, 2000, 30000},
    {"HDEnc PMT PID", kHDEncIp, "HDEncParam", -1, 232, 36, 2, 50, 8190},
    {"HDEnc PCR PID", kHDEncIp, "HDEncParam", -1, 232, 42, 2, 50, 8190},
    {"HDEnc video input", kHDEncIp, "HDEncParam", -1, 232, 2, 2, 1, 4},
    {"HDEnc audio format", kHDEncIp, "HDEncParam", -1, 232, 30, 2, 1, 4},
    {"HDEnc packet size", kHDEncIp, "HDEncParam", -1, 232, 128, 2, 1, 3},
    {"HDEnc FEC column offset", kHDEncIp, "HDEncIPParam", -1, 44, 40, 1, 4, 16},

    {"HDEnc4 ch4 average bitrate", kHDEnc4Ip, "HDEnc4EncParam", 3, 360, 10, 2, 1000, 20000},
    {"HDEnc4 ch4 max bitrate", kHDEnc4Ip, "HDEnc4EncParam", 3, 360, 12, 2, 2000, 20000},
    {"HDEnc4 ch4 AUD PID", kHDEnc4Ip, "HDEnc4EncParam", 3, 360, 30, 2, 50, 8190},
    {"HDEnc4 output bitrate", kHDEnc4Ip, "HDEnc4OutPutParam", -1, 320, 4, 2, 2000, 65535},
    {"HDEnc4 output packet length", kHDEnc4Ip, "HDEnc4OutPutParam", -1, 320, 2, 2, 1, 3},
    {"HDEnc4 IP output 5 source", kHDEnc4Ip, "HDEnc4IPParam", 0, 400, 4 * 80 + 1, 1, 5, 5},
    {"HDEnc4 IP output 5 FEC NA", kHDEnc4Ip, "HDEnc4IPParam", 0, 400, 4 * 80 + 37, 1, 4, 16},

    {"Mux output bitrate", kMuxIp, "MuxParam", -1, 16, 0, 4, 1, 200000},
    {"Mux PAT interval", kMuxIp, "MuxParam", -1, 16, 7, 1, 1, 5},
    {"Mux SDT interval", kMuxIp, "MuxParam", -1, 16, 10, 1, 1, 5},
    {"NewMux port 1 bitrate", kNewMuxIp, "NewMuxParam", -1, 136, 0, 4, 1000, 50000},
    {"NewMux port 2 bitrate", kNewMuxIp, "NewMuxParam", -1, 136, 68, 4, 1000, 50000},
    {"NewMux port 2 PAT interval", kNewMuxIp, "NewMuxParam", -1, 136, 68 + 8, 1, 1, 5},
    {"NewMux port 2 SDT interval", kNewMuxIp, "NewMuxParam", -1, 136, 68 + 11, 1, 1, 5},
    {"MuxScr output bitrate", kMuxScrIp, "MuxScrParam", -1, 68, 0, 4, 1000, 50000},
    {"MuxScr NIT interval", kMuxScrIp, "MuxScrParam", -1, 68, 10, 1, 1, 5},
    {"MuxScr crypto period", kMuxScrIp, "MuxScrParam", -1, 68, 18, 2, 5, 3600},
    {"MuxScr ch1 EMM PID", kMuxScrIp, "MuxScrParam", -1, 68, 20 + 12, 2, 32, 8191},
    {"MuxScr ch2 EMM PID", kMuxScrIp, "MuxScrParam", -1, 68, 44 + 12, 2, 32, 8191},
    {"MuxScr ch1 ECMG port", kMuxScrIp, "MuxScrParam", -1, 68, 20 + 4, 2, 1, 65535},
    {"MuxScr ch2 ECM channel", kMuxScrIp, "MuxScrParam", -1, 68, 44 + 18, 2, 1, 9999},
    {"IPEncMux output bitrate", kIPEncMuxIp, "IPEncMuxParam", -1, 92, 0, 4, 1000, 160000},
    {"IPEncMux PMT interval", kIPEncMuxIp, "IPEncMuxParam", -1, 92, 9, 1, 1, 5},
    {"IPEncMux TS-over-IP port 1", kIPEncMuxIp, "IPEncMuxIPParam", -1, 184, 136, 2, 1, 65535},
    {"IPEnc output bitrate", kIPEncIp, "IPEncParam", -1, 92, 0, 4, 1000, 70000},
    {"IPEnc TS-over-IP 8 protocol", kIPEncIp, "IPEncIPParam", -1, 184, 24 + 7, 1, 0, 1},
    {"IPScr receive port", kIPScrIp, "IPScrIPParam", -1, 56, 28, 2, 1, 65535},
    {"IPScr send enabled", kIPScrIp, "IPScrIPParam", -1, 56, 36, 1, 1, 1},

    {"MultiEnc ASI out 1 bitrate", kMultiEncIp, "MultiEncParam", 0, 684, 28, 4, 2000, 99000},
    {"MultiEnc ASI out 2 source", kMultiEncIp, "MultiEncParam", 0, 684, 116 + 5, 1, 0, 10},
    {"MultiEnc IP output 11 source", kMultiEncIp, "MultiEncParam", 0, 684, 204 + 400 + 1, 1, 11, 11},
    {"MultiEnc slot 5 system B", kMultiEncIp, "MultiEncParam", 5, 292, 8, 4, 2000, 99000},
    {"MultiEnc slot 5 PMT PID B", kMultiEncIp, "MultiEncParam", 5, 292, 14, 2, 50, 8190},
    {"MultiEnc slot 5 video bitrate B", kMultiEncIp, "MultiEncParam", 5, 292, 204, 4, 1500, 15000},

    {"Vek ASI out 1 bitrate", kVekIp, "VekParam", 0, 816, 32, 4, 2000, 99000},
    {"Vek ASI out 1 source", kVekIp, "VekParam", 0, 816, 32 + 5, 1, 0, 10},
    {"Vek IP output 11 source", kVekIp, "VekParam", 0, 816, 240 + 480 + 1, 1, 11, 11},
    {"Vek slot 1 system A", kVekIp, "VekParam", 1, 816, 8 + 4, 4, 1000, 99000},
    {"Vek slot 4 PMT PID B", kVekIp, "VekParam", 4, 816, 128 + 8, 2, 50, 8190},
    {"Vek slot 4 video average B", kVekIp, "VekParam", 4, 816, 128 + 108, 2, 1000, 20000},
    {"Vek slot 4 video max B", kVekIp, "VekParam", 4, 816, 128 + 110, 2, 2000, 25000},
    {"Vek slot 4 audio format B", kVekIp, "VekParam", 4, 816, 128 + 118, 2, 1, 4},
};

// Loads the block a row names and turns a refused load into an empty array. The callers assert on
// the size before they read, so a refusal shows up as a failure carrying the row's label.
QByteArray loadField(NetSimLibrary &lib, const Field &f)
{
    // The library takes the index cell by non-const pointer while the table is const, so it gets a
    // copy. A negative index sends no cell at all, which is not the same as sending a cell that
    // holds -1.
    int32_t index = f.index;
    const auto got = lib.load(f.ip, f.block, f.capacity, f.index < 0 ? nullptr : &index);
    return got.value_or(QByteArray());
}

// Packs an address with its first octet in the lowest byte, which is what le() gives for four
// octets stored in reading order: ip(192, 168, 10, 16) is 0x100AA8C0, read from the bytes C0 A8 0A
// 10.
uint32_t ip(int a, int b, int c, int d)
{
    return uint32_t(a) | uint32_t(b) << 8 | uint32_t(c) << 16 | uint32_t(d) << 24;
}

// Works bit by bit, high bit first, from an all-ones start and without a final inversion. With
// this form, running the sum over a section together with its own stored CRC leaves 0, so
// sectionTables needs no separate comparison. Empty input gives 0xFFFFFFFF, which is not a pass.
uint32_t crc32Mpeg2(const QByteArray &bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The byte joins at the top of the register because bits leave from that end.
        crc ^= uint32_t(uint8_t(ch)) << 24;
        // The bit about to be shifted out decides whether the polynomial is mixed in, so it has to
        // be tested before the shift.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
    }
    return crc;
}

// The table_ids of back-to-back sections, each checked against its CRC;
// an empty list when a section is cut short or fails its CRC.
std::vector<int> sectionTables(const QByteArray &buffer)
{
    std::vector<int> tables;
    int pos = 0;
    // A table_id of 0xFF marks stuffing and ends the walk, as does the end of the buffer. Zero
    // bytes do not end it: they read as a section of length 0, whose CRC cannot come out as 0, so
    // zero padding after the sections would give an empty list.
    while (pos < buffer.size() && uint8_t(buffer[pos]) != 0xFF) {
        // The length sits in the second and third byte, so all three header bytes have to be there
        // before it is read.
        if (pos + 3 > buffer.size())
            return {};
        // The low four bits of the second byte and the whole third byte form a 12-bit length,
        // which counts the bytes after these three: B0 0D means 13 more, a section of 16 bytes.
        const int length = ((uint8_t(buffer[pos + 1]) & 0x0F) << 8) | uint8_t(buffer[pos + 2]);
        // The order matters: the end of the section is checked before mid() is taken, since mid()
        // would silently return fewer bytes. The limit of 1021 keeps a whole section within 1024
        // bytes. A failure here also drops the sections already accepted, so one bad section
        // cannot hide behind good ones.
        if (length > 1021 || pos + 3 + length > buffer.size() || crc32Mpeg2(buffer.mid(pos, 3 + length)) != 0)
            return {};
        tables.push_back(uint8_t(buffer[pos]));
        pos += 3 + length;
    }
    return tables;
}

} // namespace

// A value outside its range is reported and the loop goes on to the next row, whereas a block too
// short to hold the field ends the test, because there would be nothing to read.
TEST_F(NetSimTest, ParameterDefaultsLieInsideTheWindowRanges)
{
    for (const Field &f : kFields) {
        const QByteArray block = loadField(lib, f);
        // Also catches a refused load, which arrives here as a block of size 0.
        ASSERT_GE(block.size(), f.offset + f.width) << f.label;
        const uint32_t value = le(block, f.offset, f.width);
        EXPECT_GE(value, f.min) << f.label;
        EXPECT_LE(value, f.max) << f.label;
    }
}

TEST_F(NetSimTest, EncoderChannelBitratesFitTheirSystemBitrate)
{
    // Every channel page refuses video + audio above the system bitrate.
    for (const auto &[ipText, block] : std::vector<std::pair<std::string, std::string>>{
             {kIPEncIp, "IPEncAllEncParam"}, {kIPEncMuxIp, "IPEncMuxAllEncParam"}, {kMuxScrIp, "MuxScrAllEncParam"}}) {
        const QByteArray all = *lib.load(ipText, block, 2592);
        // Eight channels of 324 bytes make 2592, the last one starting at 2268. The reads below
        // rely on this size and do no checks of their own.
        ASSERT_EQ(all.size(), 2592) << block;
        // Collected afresh for each block: PMT PIDs have to differ among the eight channels of one
        // device, and nothing is asked across devices.
        std::vector<uint32_t> pmtPids;
        for (int c = 0; c < 8; ++c) {
            const int at = 324 * c;
            const uint32_t system = le(all, at + 32, 4);
            EXPECT_GE(system, 2000u) << block << c;
            EXPECT_LE(system, 6500u) << block << c;
            EXPECT_GE(le(all, at + 8, 4), 1500u) << block << c;
            // Video is a 4-byte field and audio a 2-byte one, added as 32-bit values. With the
            // audio at 192 and the system bitrate at 6500 or less, the video bitrate can be 6308
            // at most.
            EXPECT_LE(le(all, at + 8, 4) + le(all, at + 26, 2), system) << block << c;
            EXPECT_EQ(le(all, at + 26, 2), 192u) << block << c; // an entry of the audio bitrate list
            pmtPids.push_back(le(all, at + 36, 2));
        }
        // std::unique finds only neighbouring duplicates, so the PIDs are sorted first. It returns
        // the end iterator exactly when no PID occurs twice.
        std::sort(pmtPids.begin(), pmtPids.end());
        EXPECT_EQ(std::unique(pmtPids.begin(), pmtPids.end()), pmtPids.end()) << block;
    }
    // The order of the three fields in the block is average at 8, maximum at 10 and minimum at 12,
    // so the comparisons do not follow the offsets. The range test checks each of them alone;
    // their relation to one another is checked here.
    const QByteArray hd = *lib.load(kHDEncIp, "HDEncParam", 232);
    EXPECT_LE(le(hd, 12, 2), le(hd, 8, 2));   // min <= average <= max
    EXPECT_LE(le(hd, 8, 2), le(hd, 10, 2));
}

TEST_F(NetSimTest, AddressesAreLittleEndianWordsOfTheDeviceNetwork)
{
    // No width is kept, since each address takes four bytes. The expected word comes from ip(), so
    // a block with its octets reversed would fail even for an address in the right network.
    struct Case { const char *label; std::string ip; std::string block; int index; int capacity; int offset; uint32_t expected; };
    const Case cases[] = {
        {"Enc host IP", kEncIp, "Enc", -1, 324, 300, ip(192, 168, 10, 16)},
        {"Enc netmask", kEncIp, "Enc", -1, 324, 304, ip(255, 255, 255, 0)},
        {"Enc IP destination", kEncIp, "EncIPParam", -1, 44, 32, ip(239, 1, 1, 1)},
        {"HDEnc host IP", kHDEncIp, "HDEncParam", -1, 232, 208, ip(192, 168, 10, 17)},
        {"HDEnc4 host IP", kHDEnc4Ip, "HDEnc4OutPutParam", -1, 320, 32, ip(192, 168, 10, 18)},
        {"HDEnc4 output 3 destination", kHDEnc4Ip, "HDEnc4IPParam", 0, 400, 2 * 80 + 24, ip(239, 1, 1, 3)},
        {"IPEncMux host IP", kIPEncMuxIp, "IPEncMuxParam", -1, 92, 68, ip(192, 168, 10, 22)},
        {"IPEncMux gateway", kIPEncMuxIp, "IPEncMuxParam", -1, 92, 76, ip(192, 168, 10, 1)},
        {"IPEnc host IP", kIPEncIp, "IPEncParam", -1, 92, 68, ip(192, 168, 10, 23)},
        {"IPEnc output 8 destination", kIPEncIp, "IPEncIPParam", -1, 184, 104 + 28, ip(239, 1, 1, 8)},
        {"IPScr host IP", kIPScrIp, "IPScrHostIPParam", -1, 24, 0, ip(192, 168, 10, 14)},
        {"IPScr receive group", kIPScrIp, "IPScrIPParam", -1, 56, 24, ip(239, 1, 2, 1)},
        {"MuxScr ECMG of channel 1", kMuxScrIp, "MuxScrParam", -1, 68, 20, ip(192, 168, 10, 200)},
        {"MultiEnc host IP", kMultiEncIp, "MultiEncParam", 0, 684, 4, ip(192, 168, 10, 19)},
        {"Vek host IP", kVekIp, "VekParam", 0, 816, 8, ip(192, 168, 10, 20)},
        {"Vek trap IP", kVekIp, "VekParam", 0, 816, 28, ip(192, 168, 10, 2)},
        {"Vek IP output 2 destination", kVekIp, "VekParam", 0, 816, 240 + 48 + 28, ip(239, 1, 1, 2)},
    };
    for (const Case &c : cases) {
        // loadField uses just the address, block, index and capacity, so the offset, width and
        // limits are passed as zeros and the offset is taken from the case itself.
        const QByteArray block = loadField(lib, Field{c.label, c.ip, c.block, c.index, c.capacity, 0, 0, 0, 0});
        ASSERT_GE(block.size(), c.offset + 4) << c.label;
        EXPECT_EQ(le(block, c.offset, 4), c.expected) << c.label;
    }
}

// The expected list fixes the order as well as the content: NIT, SDT, CAT, PAT, then three PMTs.
// Since sectionTables returns nothing on a bad CRC or a cut section, a match also shows that all
// seven sections are intact.
TEST_F(NetSimTest, QamSectionBlockHoldsADocumentInWriteOrder)
{
    const QByteArray sections = *lib.load(kQamIp, "Section", 10240);
    EXPECT_EQ(sectionTables(sections), (std::vector<int>{0x40, 0x42, 0x01, 0x00, 0x02, 0x02, 0x02}));
}

TEST_F(NetSimTest, MultiplexerOutputTablesAreValidSections)
{
    // The prefix is put before each table name, so "NewMux" loads "NewMuxOutputCAT" and the rest.
    // The index runs from 0 to outputs - 1.
    struct Case { std::string ip; std::string prefix; int outputs; };
    const Case cases[] = {
        {kMuxIp, "Mux", 1}, {kNewMuxIp, "NewMux", 2}, {kMuxScrIp, "MuxScr", 1}, {kIPEncMuxIp, "IPEncMux", 1},
    };
    for (const Case &c : cases) {
        for (int32_t out = 0; out < c.outputs; ++out) {
            SCOPED_TRACE(c.prefix + " output " + std::to_string(out));
            // A fresh cell for each output, because the load takes it by non-const pointer and the
            // loop counter should not depend on what comes back. The four loads below share it.
            int32_t index = out;
            // A list of exactly one table_id means that one whole section was returned and nothing
            // but stuffing, if anything, follows it.
            EXPECT_EQ(sectionTables(*lib.load(c.ip, c.prefix + "OutputCAT", 184, &index)), std::vector<int>{0x01});
            EXPECT_EQ(sectionTables(*lib.load(c.ip, c.prefix + "OutputSDT", 4096, &index)), std::vector<int>{0x42});
            EXPECT_EQ(sectionTables(*lib.load(c.ip, c.prefix + "OutputNIT", 2048, &index)), std::vector<int>{0x40});
            // The output carries no program yet: no PMT.
            EXPECT_EQ(lib.load(c.ip, c.prefix + "OutputPMT", 8192, &index)->size(), 0);
        }
    }
    // On this device the table answers to its plain name as well as to the prefixed one. Both
    // loads go without an index cell.
    EXPECT_EQ(*lib.load(kMuxIp, "OutputSDT", 4096), *lib.load(kMuxIp, "MuxOutputSDT", 4096));
}
