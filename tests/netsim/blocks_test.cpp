// Set and Load through the exports: aliases, slices, patching, capacities.
#include "support/netsim_client.h"

#include <atomic>
#include <thread>

using namespace netsimtest;

namespace {

// Byte i is (seed + 7 * i) & 0xFF, so seed 11 gives 11, 18, 25 and so on. Because 7 is odd, the
// values repeat only after 256 bytes, so a slice that lands a few bytes off does not compare
// equal, and two seeds that differ modulo 256 differ at each position.
QByteArray pattern(int size, int seed)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((seed + 7 * i) & 0xFF);
    return bytes;
}

struct AliasCase {
    const char *label;
    std::string ip;
    std::string setBlock;
    int setIndex;           // -1: no index cell
    int setSize;
    std::string loadBlock;
    int loadIndex;          // -1: no index cell
    // Bytes offered to the Load. The 65534 used for the program blocks is far above what was Set,
    // so the length that comes back is the stored one and not a clipped one.
    int loadCapacity;
    // For a slice of a larger block this is the index times the slot size: encoder 2 of 324 bytes
    // starts at 2 * 324 = 648, channel 3 of 360 bytes at 3 * 360 = 1080.
    int offset;             // where the Set bytes appear in the Load answer
    // Exceeds setSize when a single slot is Set and the whole block is loaded: 324 bytes go in, 8
    // * 324 = 2592 come back.
    int expectedLength;     // the length the Load reports
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AliasCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const AliasCase &c, std::ostream *os)
{
    *os << c.label;
}

class AliasTest : public NetSimTest, public ::testing::WithParamInterface<AliasCase> {};

// Turns the table's -1 into a null pointer, meaning that no index is passed. Otherwise the result
// points at the caller's variable, which must outlive the call and may be overwritten by it. The
// index 65535 is not negative, so it is passed on as a value.
int32_t *cellOrNull(int32_t &cell, int value)
{
    cell = value;
    return value < 0 ? nullptr : &cell;
}

} // namespace

TEST_P(AliasTest, LoadReturnsWhatWasSetUnderTheOtherName)
{
    const AliasCase &c = GetParam();
    int32_t beforeCell = 0;
    // The baseline has to be read before the Set, because the last check compares the bytes in
    // front of the slice with it. With an offset of 0 that check compares two empty arrays.
    const auto before = lib.load(c.ip, c.loadBlock, c.loadCapacity, cellOrNull(beforeCell, c.loadIndex));
    ASSERT_TRUE(before.has_value());
    const QByteArray sent = pattern(c.setSize, 11);
    int32_t setCell = 0;
    ASSERT_TRUE(lib.set(c.ip, c.setBlock, sent, cellOrNull(setCell, c.setIndex)));

    // A cell of its own for the second Load: the call takes a pointer and can write through it, so
    // a cell that has been used may no longer hold the index.
    int32_t loadCell = 0;
    int32_t length = 0;
    const auto got = lib.load(c.ip, c.loadBlock, c.loadCapacity, cellOrNull(loadCell, c.loadIndex), &length);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(length, c.expectedLength);
    EXPECT_EQ(got->mid(c.offset, c.setSize), sent);
    // Outside the slice the block keeps its default.
    EXPECT_EQ(got->left(c.offset), before->left(c.offset));
}

// The lambda makes each label part of a test name, so labels must be unique and use only letters,
// digits and underscores. When adding a slice case, keep offset = index * setSize and offset +
// setSize <= expectedLength; encoder 7 ends at 2268 + 324 = 2592, exactly the end of the block.
INSTANTIATE_TEST_SUITE_P(
    Aliases, AliasTest,
    ::testing::Values(
        AliasCase{"MuxAllProg", kMuxIp, "MuxAllProg", -1, 300, "MuxOutputTS", -1, 65534, 0, 300},
        AliasCase{"MuxAllInPutProg", kMuxIp, "MuxAllInPutProg", -1, 500, "MuxAllTS", 0, 65534, 0, 500},
        AliasCase{"NewMuxAllInPutProg", kNewMuxIp, "NewMuxAllInPutProg", -1, 200, "NewMuxAllTS", -1, 65534, 0, 200},
        AliasCase{"MuxScrAllProg", kMuxScrIp, "MuxScrAllProg", -1, 120, "MuxScrOutputTS", -1, 65534, 0, 120},
        AliasCase{"IPEncMuxAllProg", kIPEncMuxIp, "IPEncMuxAllProg", -1, 120, "IPEncMuxOutputTS", -1, 65534, 0, 120},
        AliasCase{"IPEncAllProg", kIPEncIp, "IPEncAllProg", -1, 120, "IPEncOutputTS", -1, 65534, 0, 120},
        AliasCase{"QamLut", kQamIp, "QamLut", 3, 40, "Lut", -1, 800, 0, 40},
        AliasCase{"HDEnc4OutputParam", kHDEnc4Ip, "HDEnc4OutputParam", -1, 320, "HDEnc4OutPutParam", -1, 320, 0, 320},
        AliasCase{"MuxScrOneEncParam", kMuxScrIp, "MuxScrOneEncParam", 2, 324, "MuxScrAllEncParam", -1, 2592, 648, 2592},
        AliasCase{"IPEncMuxOneEncParam", kIPEncMuxIp, "IPEncMuxOneEncParam", 0, 324, "IPEncMuxAllEncParam", -1, 2592, 0, 2592},
        AliasCase{"IPEncOneEncParam", kIPEncIp, "IPEncOneEncParam", 7, 324, "IPEncAllEncParam", -1, 2592, 2268, 2592},
        AliasCase{"HDEnc4ChannelIntoAll", kHDEnc4Ip, "HDEnc4EncParam", 3, 360, "HDEnc4EncParam", 65535, 1440, 1080, 1440},
        AliasCase{"NewMuxOutputPort1", kNewMuxIp, "NewMuxOneOutputTS", 1, 90, "NewMuxOneOutputTS", 1, 65534, 0, 90},
        AliasCase{"MultiEncMainSlot", kMultiEncIp, "MultiEncParam", 0, 684, "MultiEncParam", 0, 684, 0, 684},
        AliasCase{"VekSlot2", kVekIp, "VekParam", 2, 816, "VekParam", 2, 816, 0, 816}),
    [](const auto &info) { return std::string(info.param.label); });

TEST_F(NetSimTest, WholeHDEnc4BlockSliceGoesToItsChannel)
{
    // The whole-block Set at 65535 must be readable channel by channel.
    const QByteArray all = pattern(1440, 3);
    // As an index, 65535 addresses all four channels together, 4 * 360 = 1440 bytes, whereas 0 to
    // 3 address one channel of 360 bytes.
    int32_t whole = 65535;
    ASSERT_TRUE(lib.set(kHDEnc4Ip, "HDEnc4EncParam", all, &whole));
    for (int32_t channel = 0; channel < 4; ++channel) {
        // A copy is passed so that a write through the pointer cannot disturb the loop counter.
        // Channel 3 must then equal bytes 1080 to 1439 of the whole block.
        int32_t index = channel;
        const auto got = lib.load(kHDEnc4Ip, "HDEnc4EncParam", 360, &index);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, all.mid(channel * 360, 360)) << channel;
    }
}

TEST_F(NetSimTest, ShorterSetPatchesParameterBlockStart)
{
    // Parameter blocks are patched from byte 0: the second Set covers bytes 0 to 3 and leaves
    // bytes 4 to 15 at 0xAA, so the stored length stays 16.
    ASSERT_TRUE(lib.set(kMuxIp, "MuxParam", QByteArray(16, char(0xAA))));
    ASSERT_TRUE(lib.set(kMuxIp, "MuxParam", QByteArray(4, char(0x11))));
    int32_t length = 0;
    const auto got = lib.load(kMuxIp, "MuxParam", 16, nullptr, &length);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(length, 16);
    EXPECT_EQ(*got, QByteArray(4, char(0x11)) + QByteArray(12, char(0xAA)));
}

TEST_F(NetSimTest, ShorterSetReplacesSectionAndProgramData)
{
    // Stale sections after a shorter table would be parsed as extra sections.
    for (const std::string block : {"MuxOutputSDT", "MuxAllTS", "MuxLut"}) {
        // Unlike a parameter block, these blocks take on the length of the latest Set. After 600
        // and then 60 bytes only the 60 may remain.
        ASSERT_TRUE(lib.set(kMuxIp, block, pattern(600, 1)));
        ASSERT_TRUE(lib.set(kMuxIp, block, pattern(60, 2)));
        // The capacity of 2000 exceeds both lengths, so leftovers of the first Set would show up
        // in the answer instead of being cut off.
        const auto got = lib.load(kMuxIp, block, 2000);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(*got, pattern(60, 2)) << block;
    }
}

TEST_F(NetSimTest, LoadNeverWritesPastTheCapacity)
{
    // storedLength is what the size cell must hold afterwards. It is the full length of the block
    // even when fewer bytes were copied: MuxParam with a capacity of 5 still reports 16.
    struct Case { std::string ip; std::string block; int32_t capacity; int32_t storedLength; };
    const Case cases[] = {
        {kMuxIp, "MuxParam", 5, 16},
        {kMuxIp, "MuxAllTS", 10, -1},        // -1: the default program block, longer than 10
        {kQamIp, "Qam", 319, 320},
        {kHDEnc4Ip, "HDEnc4EncParam", 100, 360},
        {kScrIp, "ScrPMT", 367, 3 * 367},
    };
    for (const Case &c : cases) {
        const int guard = 32;
        // The 32 bytes of 0xCC behind the capacity belong to the buffer, so an overrun would
        // change them visibly rather than damage other memory.
        QByteArray buffer(c.capacity + guard, char(0xCC));
        // The cell works in both directions: the capacity goes in and the stored length comes out.
        // That is why the checks below compare with c.capacity and not with size.
        int32_t size = c.capacity;
        ASSERT_TRUE(lib.call("Load", c.block, c.ip, buffer.data(), &size)) << c.block;
        EXPECT_EQ(buffer.mid(c.capacity), QByteArray(guard, char(0xCC))) << c.block;
        if (c.storedLength >= 0)
            EXPECT_EQ(size, c.storedLength) << c.block;
        else
            EXPECT_GT(size, c.capacity) << c.block;
    }
}

TEST_F(NetSimTest, ZeroCapacityMeansTheNominalSize)
{
    // With a capacity of 0 the library writes the block's nominal size, so the caller must really
    // provide that much room, here 320 bytes. The 16 extra bytes show that it stops there.
    QByteArray buffer(320 + 16, char(0xCC));
    int32_t size = 0;
    ASSERT_TRUE(lib.call("Load", "Qam", kQamIp, buffer.data(), &size));
    EXPECT_EQ(size, 320);
    EXPECT_EQ(buffer.mid(320), QByteArray(16, char(0xCC)));
}

TEST_F(NetSimTest, LoadWithoutBufferOnlyReportsTheLength)
{
    // A null buffer makes the Load a length query: the call succeeds and replaces the 100 with the
    // full 324, not with the smaller of the two.
    int32_t size = 100;
    ASSERT_TRUE(lib.call("Load", "Enc", kEncIp, nullptr, &size));
    EXPECT_EQ(size, 324);
}

TEST_F(NetSimTest, RefusedRequests)
{
    // An index of -1 means that no index cell is passed. The out-of-range rows use the first value
    // past the end where the range is fixed: output ports are 0 and 1, and encoder channels are 0
    // to 7 because 2592 / 324 = 8.
    struct Case { const char *label; std::string op; std::string ip; std::string block; int index; };
    const Case cases[] = {
        {"unknown address", "Load", "10.9.9.9", "MuxParam", -1},
        {"block of another type", "Load", kMuxIp, "Qam", -1},
        {"unknown block", "Load", kMuxIp, "MuxParamX", -1},
        {"empty block", "Set", kMuxIp, "", -1},
        {"output port out of range", "Load", kNewMuxIp, "NewMuxOneOutputTS", 2},
        {"chassis slot without encoder card", "Load", kVekIp, "VekParam", 5},
        {"encoder channel out of range", "Set", kMuxScrIp, "MuxScrOneEncParam", 8},
        {"unknown operation", "Frobnicate", kMuxIp, "", -1},
        {"discovery-only device", "Load", kQpskIp, "QPSKModParam", -1},
        {"parse block of another type", "Load", kEncIp, "ParseMuxProg", -1},
    };
    for (const Case &c : cases) {
        // Buffer and size are valid in each row, so a refusal can come only from the address,
        // block, index or operation under test.
        QByteArray buffer(400, '\0');
        int32_t size = 16;
        int32_t index = c.index;
        EXPECT_FALSE(lib.call(c.op, c.block, c.ip, buffer.data(), &size, c.index < 0 ? nullptr : &index)) << c.label;
    }
}

TEST_F(NetSimTest, SetWithoutBufferButWithBytesFails)
{
    // A Set needs real data for the bytes it announces, while a Load accepts a null buffer. A
    // negative size is refused even when a buffer is given.
    int32_t size = 16;
    EXPECT_FALSE(lib.call("Set", "MuxParam", kMuxIp, nullptr, &size));
    size = -1;
    QByteArray buffer(16, '\0');
    EXPECT_FALSE(lib.call("Set", "MuxParam", kMuxIp, buffer.data(), &size));
}

TEST_F(NetSimTest, ScramblerProgramTableTravelsWithSubTypeAndCount)
{
    // For this block the two cells change their meaning. A Load takes the capacity in size and
    // returns the sub-type there, with the program count in index.
    int32_t size = 64000;
    int32_t index = 0;
    QByteArray table(64000, '\0');
    ASSERT_TRUE(lib.call("Load", "ScrProgHeadIndex", kScrIp, table.data(), &size, &index));
    EXPECT_EQ(size, 10);
    EXPECT_EQ(index, 3);

    QByteArray two = pattern(2 * 436, 5);
    // On a Set the size cell carries the sub-type, not a byte count. The data length follows from
    // the count instead: 2 programs of 436 bytes are 872 bytes.
    int32_t subType = 8;
    int32_t count = 2;
    ASSERT_TRUE(lib.call("Set", "ScrProgHeadIndex", kScrIp, two.data(), &subType, &count));
    // The previous Load left the sub-type 10 in size, so the capacity has to be put back before
    // the buffer is offered again.
    size = 64000;
    index = 0;
    ASSERT_TRUE(lib.call("Load", "ScrProgHeadIndex", kScrIp, table.data(), &size, &index));
    EXPECT_EQ(size, 8);
    EXPECT_EQ(index, 2);
    EXPECT_EQ(table.left(2 * 436), two);

    // A count of -1 leaves no bytes to read, so the null data pointer is accepted here. The next
    // Load hands the -1 back, which keeps "no table" distinct from a table with 0 programs.
    count = -1; // no program table
    ASSERT_TRUE(lib.call("Set", "ScrProgHeadIndex", kScrIp, nullptr, &subType, &count));
    size = 64000;
    ASSERT_TRUE(lib.call("Load", "ScrProgHeadIndex", kScrIp, table.data(), &size, &index));
    EXPECT_EQ(index, -1);
}

TEST_F(NetSimTest, ParseRequests)
{
    // For a parse request the size cell holds the input number and not a capacity, and no buffer
    // is needed.
    int32_t input = 2;
    EXPECT_TRUE(lib.call("Load", "ParseMuxProg", kMuxIp, nullptr, &input));
    input = 8; // the old multiplexer has inputs 0-7
    EXPECT_FALSE(lib.call("Load", "ParseMuxProg", kMuxIp, nullptr, &input));

    // A scrambler parse answers with the stored program table.
    QByteArray table(64000, '\0');
    // Both cells start at 0, so the 3 programs and the sub-type 10 checked below must have been
    // written by the call.
    int32_t size = 0;
    int32_t count = 0;
    ASSERT_TRUE(lib.call("Load", "IPScrParseProgHeadIndex", kIPScrIp, table.data(), &size, &count));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(size, 10);
}

TEST_F(NetSimTest, RecallSaveDefaultAndLoadDefault)
{
    // Three contents are kept apart here: the initial block, pattern 1 that is saved as default,
    // and pattern 2 that is current when the default is loaded.
    const QByteArray initial = *lib.load(kEncIp, "Enc", 324);
    ASSERT_TRUE(lib.set(kEncIp, "Enc", pattern(324, 1)));
    ASSERT_TRUE(lib.call("SaveDefault", "", kEncIp, nullptr, nullptr));
    ASSERT_TRUE(lib.set(kEncIp, "Enc", pattern(324, 2)));

    ASSERT_TRUE(lib.call("Load", "Default", kEncIp, nullptr, nullptr));
    EXPECT_EQ(*lib.load(kEncIp, "Enc", 324), pattern(324, 1));

    // Recall goes back to the initial contents, not to the default saved above, although that
    // saved copy still exists.
    ASSERT_TRUE(lib.call("Recall", "", kEncIp, nullptr, nullptr));
    EXPECT_EQ(*lib.load(kEncIp, "Enc", 324), initial);
}

TEST_F(NetSimTest, DeviceCommandsSucceedOnlineOnly)
{
    for (const std::string op : {"StartMux", "MuxSaveData", "ClearMuxProg", "Recall", "SaveDefault"})
        EXPECT_TRUE(lib.call(op, "", kMuxIp, nullptr, nullptr)) << op;
    // The address is that of kMuxIp, written out because it sits inside the JSON text. The same
    // five commands that succeeded above must now fail, so only the offline state can be the
    // reason.
    ASSERT_EQ(lib.control(R"({"cmd":"offline","ip":"192.168.10.11"})"), 0);
    for (const std::string op : {"StartMux", "MuxSaveData", "ClearMuxProg", "Recall", "SaveDefault"})
        EXPECT_FALSE(lib.call(op, "", kMuxIp, nullptr, nullptr)) << op;
    EXPECT_FALSE(lib.load(kMuxIp, "MuxParam", 16).has_value());
    EXPECT_FALSE(lib.set(kMuxIp, "MuxParam", QByteArray(16, '\1')));
}

TEST_F(NetSimTest, ConcurrentCallsKeepEachDevicesBlocks)
{
    // Entry t of both lists belongs together: thread t uses only its own device and block. A
    // mismatch therefore means that calls for different devices disturbed each other.
    const std::vector<std::string> ips = {kEncIp, kHDEncIp, kQamIp, kMuxIp};
    const std::vector<std::string> blocks = {"Enc", "HDEncParam", "Qam", "MuxParam"};
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (std::size_t t = 0; t < ips.size(); ++t) {
        // t is captured by value because the loop changes it while earlier threads are running.
        // The other variables are captured by reference, which holds only because the threads are
        // joined before this function returns.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                // The seed changes with each round, so bytes left over from the round before do
                // not pass as the new ones. Only the first 16 bytes are set and loaded, even where
                // the block is longer, such as the 324 bytes of Enc.
                const QByteArray bytes = pattern(16, int(t) * 100 + round);
                if (!lib.set(ips[t], blocks[t], bytes))
                    ++mismatches;
                const auto got = lib.load(ips[t], blocks[t], 16);
                if (!got || *got != bytes)
                    ++mismatches;
            }
        });
    }
    // All threads must be joined before the counter is read and before the vector goes away;
    // destroying a std::thread that is still joinable ends the program.
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}
