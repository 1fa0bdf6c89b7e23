// A scrambler presents as many program records as its configuration asks,
// up to the 400 a device may carry, with the sub-type it is given; its
// exchange buffers hold them all.
#include "support/netsim_client.h"

#include <algorithm>

using namespace netsimtest;

namespace {

// Bytes per program record. Record i starts at i * 436 in the table buffer.
constexpr int kRecord = 436;
constexpr int kMaxPrograms = 400;
// 400 * 436 = 174400 bytes, room for the largest table a device may carry.
constexpr int kHolder = kMaxPrograms * kRecord;

// Adds one scrambler at a fixed address to the simulation and reads its program table back. The
// derived tests differ in the JSON fields they add and in the block they load.
class ScramblerProgramsTest : public NetSimTest {
protected:
    // `fields` is spliced in after the last fixed member, so it has to be empty or begin with a
    // comma, as in ,"programs":147.
    void addScrambler(const std::string &type, const std::string &fields)
    {
        ASSERT_EQ(control(R"({"cmd":"addDevice","device":{"sn":"SCR-X","ip":"10.1.1.9","type":")" + type
                          + R"(","sw":"2.3.1")" + fields + "}}"),
                  0);
    }
    // Hides the reply length that the library returns: 0 stands for an accepted command, -1 for a
    // refused one.
    int32_t control(const std::string &json) { return lib.control(json) < 0 ? -1 : 0; }

    // The program table as a load into the full holder gives it.
    struct Table {
        int32_t subType = 0;
        int32_t count = 0;
        QByteArray records;
    };
    // The two cells serve double duty. The size cell goes in with the buffer size and comes back
    // with the sub-type; the index cell comes back with the number of records.
    Table loadTable(const std::string &block)
    {
        Table t;
        QByteArray holder(kHolder, '\0');
        t.subType = kHolder;
        EXPECT_TRUE(lib.call("Load", block, "10.1.1.9", holder.data(), &t.subType, &t.count));
        // A count of -1 is kept in the result but taken as zero records for the copy.
        t.records = holder.left(std::max(t.count, 0) * kRecord);
        return t;
    }
};

// A count of -1 asks for no table at all, 0 for a table without records.
struct CountCase {
    const char *type;
    int programs;
};

class ProgramCountTest : public ScramblerProgramsTest, public ::testing::WithParamInterface<CountCase> {};

}  // namespace

TEST_P(ProgramCountTest, EveryConfiguredProgramTravelsWithItsBitrateAndPMT)
{
    const CountCase c = GetParam();
    const std::string type = c.type;
    addScrambler(type, R"(,"programs":)" + std::to_string(c.programs));
    const Table t = loadTable(type + "ProgHeadIndex");
    // No sub-type was configured, so this is the value a device gets by default.
    EXPECT_EQ(t.subType, 10);
    EXPECT_EQ(t.count, c.programs);
    // Program numbers run on without a repeat up to the last record.
    if (c.programs > 0) {
        // The program number is a little-endian 16-bit field at byte 4 of a record. Numbering
        // starts at 101, so with 147 programs the last record, at 146 * 436, holds 247.
        const int last = (c.programs - 1) * kRecord;
        EXPECT_EQ(uint8_t(t.records[last + 4]) | uint8_t(t.records[last + 5]) << 8, 100 + c.programs);
    }

    // The bitrate block counts every program, also beyond the 1000 bytes a load is given.
    int32_t length = 0;
    // The plain scrambler's block has no type prefix, unlike its PMT and program blocks. The
    // length cell reports the full size even when the buffer is smaller: 400 programs give 32 +
    // 1600 = 1632 while 1000 bytes are returned.
    const auto rates = lib.load("10.1.1.9", type == "Scr" ? "BitRate" : "IPScrBitRate", 1000, nullptr, &length);
    ASSERT_TRUE(rates.has_value());
    EXPECT_EQ(length, 32 + 4 * std::max(c.programs, 0));
    const auto pmt = lib.load("10.1.1.9", type + "PMT", kMaxPrograms * 367, nullptr, &length);
    ASSERT_TRUE(pmt.has_value());
    EXPECT_EQ(length, 367 * std::max(c.programs, 0));
}

INSTANTIATE_TEST_SUITE_P(Counts, ProgramCountTest,
                         ::testing::Values(CountCase{"Scr", -1}, CountCase{"IPScr", 0}, CountCase{"Scr", 147},
                                           CountCase{"IPScr", 200}, CountCase{"Scr", 400}),
                         [](const auto &info) {
                             // Test names may hold letters, digits and underscores, so the minus
                             // sign of -1 is replaced by a word: "ScrNone".
                             return std::string(info.param.type)
                                 + (info.param.programs < 0 ? std::string("None") : std::to_string(info.param.programs));
                         });

// A table set empty stays a table of no records; a count of -1 leaves none.
TEST_F(ScramblerProgramsTest, AnEmptyTableIsNotAMissingOne)
{
    addScrambler("Scr", "");
    int32_t subType = 10;
    // Going from 0 to -1 and back shows that each state replaces the other. No record buffer is
    // passed, as neither count has records to read.
    for (const int32_t sent : {0, -1, 0}) {
        int32_t count = sent;
        ASSERT_TRUE(lib.call("Set", "ScrProgHeadIndex", "10.1.1.9", nullptr, &subType, &count));
        EXPECT_EQ(loadTable("ScrProgHeadIndex").count, sent);
    }
}

TEST_F(ScramblerProgramsTest, ASetOf400RecordsIsKeptWhole)
{
    addScrambler("Scr", "");
    QByteArray records(kHolder, '\0');
    // Neighbouring records differ under this pattern, since 436 * 7 is not a multiple of 256. A
    // record stored one place off would therefore be noticed.
    for (int i = 0; i < kHolder; ++i)
        records[i] = char((i * 7 + 3) & 0xFF);
    int32_t subType = 10;
    int32_t count = kMaxPrograms;
    ASSERT_TRUE(lib.call("Set", "ScrProgHeadIndex", "10.1.1.9", records.data(), &subType, &count));
    const Table t = loadTable("ScrProgHeadIndex");
    EXPECT_EQ(t.count, kMaxPrograms);
    EXPECT_EQ(t.records, records);

    // The buffer really holds 401 records, so the refusal is about the count and not about a short
    // buffer.
    count = kMaxPrograms + 1;
    QByteArray more(kHolder + kRecord, '\0');
    EXPECT_FALSE(lib.call("Set", "ScrProgHeadIndex", "10.1.1.9", more.data(), &subType, &count));
}

TEST_F(ScramblerProgramsTest, SubTypeComesFromTheConfiguration)
{
    for (const int subType : {0, 8, 9, 255}) {
        SCOPED_TRACE(subType);
        // Wiping the state removes the scrambler of the previous round, whose serial number and
        // address are used again.
        ASSERT_EQ(control(R"({"cmd":"reset","wipeState":true})"), 0);
        addScrambler("IPScr", R"(,"subType":)" + std::to_string(subType));
        EXPECT_EQ(loadTable("IPScrProgHeadIndex").subType, subType);
    }
}

TEST_F(ScramblerProgramsTest, ImpossibleCountsAndSubTypesRefuseTheEntry)
{
    // Each value lies just past a limit or has the wrong type: 401 against 400 programs, a string
    // for a number, and 256 and -1 on either side of a byte.
    for (const char *fields : {R"(,"programs":401)", R"(,"programs":"x")", R"(,"subType":256)", R"(,"subType":-1)"}) {
        SCOPED_TRACE(fields);
        EXPECT_EQ(control(std::string(R"({"cmd":"addDevice","device":{"sn":"SCR-Y","ip":"10.1.1.10","type":"Scr")")
                          + fields + "}}"),
                  -1);
    }
}
