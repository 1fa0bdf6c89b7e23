// Discovery answers: broadcast, listen changes and addressed queries.
#include "support/netsim_client.h"

using namespace netsimtest;

namespace {

// Two devices are on the air locally, AB0003 can be reached only by an addressed query and AB0004
// starts offline. The tests rely on these roles and on the order of the entries.
const char *const kConfig = R"({"devices":[
  {"sn":"AB0001","ip":"10.1.0.1","type":"Mux","model":"M1","hw":"1.0","sw":"3.0","capability":"0x0"},
  {"sn":"AB0002","ip":"10.1.0.2","type":"Vek","model":"V1","hw":"1.0","sw":"1.0","alarm":"0x0",
   "cardTypes":["0x80","0x81"],"cardVersions":[0,5]},
  {"sn":"AB0003","ip":"10.2.0.3","type":"Qam","model":"Q1","hw":"1.0","sw":"2.0","remoteOnly":true},
  {"sn":"AB0004","ip":"10.1.0.4","type":"Enc","model":"E1","hw":"1.0","sw":"2.0","online":false}
]})";

// Keeps the order of the records, so comparing with a list of serials checks their order as well
// as their presence.
std::vector<std::string> serials(const std::vector<NetDeviceRecord> &records)
{
    std::vector<std::string> out;
    for (const NetDeviceRecord &r : records)
        out.push_back(text(r.sn));
    return out;
}

using Serials = std::vector<std::string>;

class DiscoveryTest : public NetSimTest {
protected:
    void SetUp() override
    {
        NetSimTest::SetUp();
        // The config has to be in place before the reset, because the restarted library takes its
        // device list from it.
        useConfig(kConfig);
        reset(true);
    }
};

} // namespace

TEST_F(DiscoveryTest, BroadcastListsOnlineLocalDevicesWithTheirFields)
{
    // Tells an empty list from no list at all, which the returned vector alone cannot show.
    bool gotList = false;
    const auto records = lib.listen(0, &gotList);
    ASSERT_TRUE(gotList);
    ASSERT_EQ(serials(records), (Serials{"AB0001", "AB0002"}));
    const NetDeviceRecord &vek = records[1];
    EXPECT_EQ(text(vek.ip), "10.1.0.2");
    // Each part is padded to three digits, so that sorting as text gives the numeric order: ".002"
    // comes before ".010", whereas "2" would come after "10".
    EXPECT_EQ(text(vek.sortIp), "010.001.000.002");
    EXPECT_EQ(text(vek.typeKey), "Vek");
    EXPECT_EQ(text(vek.modelName), "V1");
    EXPECT_EQ(vek.online, 1);
    EXPECT_EQ(vek.cardType[0], 0x80);
    EXPECT_EQ(vek.cardType[1], 0x81);
    EXPECT_EQ(vek.cardVersion[1], 5u);
    // The text ends with a zero byte directly behind its counted length, so it can be read either
    // way.
    EXPECT_EQ(vek.sn.chars[vek.sn.length], '\0');
}

TEST_F(DiscoveryTest, RemoteQueryFindsRemoteOnlyDevicesButNotOfflineOrUnknownOnes)
{
    const NetDeviceRecord *qam = lib.remote("10.2.0.3");
    ASSERT_NE(qam, nullptr);
    EXPECT_EQ(text(qam->sn), "AB0003");
    EXPECT_EQ(lib.remote("10.1.0.4"), nullptr);
    EXPECT_EQ(lib.remote("10.9.9.9"), nullptr);
    // The answers of one pass stay valid while further addresses are asked.
    const NetDeviceRecord *mux = lib.remote("10.1.0.1");
    ASSERT_NE(mux, nullptr);
    // Three more queries have been made since this pointer was returned, so a library that reused
    // one record for all its answers would fail here.
    EXPECT_EQ(text(qam->sn), "AB0003");
    EXPECT_EQ(text(mux->sn), "AB0001");
}

TEST_F(DiscoveryTest, ListenReportsEachQueuedChangeOnce)
{
    bool gotList = false;
    // Devices present at the start are not queued as changes, so the first listen pass has nothing
    // to report.
    EXPECT_TRUE(lib.listen(1201, &gotList).empty());
    EXPECT_TRUE(gotList); // an empty list, not none

    // This alarm value needs 34 bits, so a library that passed it through a 32-bit integer would
    // return 0x1 instead.
    ASSERT_EQ(lib.control(R"({"cmd":"alarm","ip":"10.1.0.1","alarm":"0x300000001"})"), 0);
    ASSERT_EQ(lib.control(R"({"cmd":"online","ip":"10.1.0.4"})"), 0);
    ASSERT_EQ(lib.control(R"({"cmd":"alarm","ip":"10.2.0.3","alarm":"0x1"})"), 0); // remote-only: not heard
    ASSERT_EQ(lib.control(R"({"cmd":"addDevice","device":{"sn":"AB0005","ip":"10.1.0.5","type":"HDEnc"}})"), 0);

    // The changes come in the order of the commands, without the remote-only device. Reading them
    // empties the queue, so the next pass finds nothing.
    const auto changed = lib.listen(1201);
    ASSERT_EQ(serials(changed), (Serials{"AB0001", "AB0004", "AB0005"}));
    EXPECT_EQ(changed[0].alarmWord, 0x300000001ull);
    EXPECT_TRUE(lib.listen(1201).empty());
}

TEST_F(DiscoveryTest, OfflineDeviceStopsAnswering)
{
    ASSERT_EQ(lib.control(R"({"cmd":"offline","ip":"10.1.0.1"})"), 0);
    EXPECT_EQ(serials(lib.listen(0)), (Serials{"AB0002"}));
    // Going offline is not announced as a change; it shows only in the missing answers.
    EXPECT_TRUE(lib.listen(1201).empty());
    EXPECT_EQ(lib.remote("10.1.0.1"), nullptr);
    EXPECT_FALSE(lib.load("10.1.0.1", "MuxParam", 16).has_value());
}

TEST_F(DiscoveryTest, StopAndUnknownModeReturnNoList)
{
    // Starts at 7 so that the 0 checked below must have been written by the call. The third
    // argument, 1, asks it to stop listening.
    int32_t count = 7;
    EXPECT_EQ(lib.udpListen(1201, "10.1.0.255", 1, &count), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lib.udpListen(5, "10.1.0.255", 0, &count), nullptr);
    // Listening again after a stop works.
    EXPECT_NE(lib.udpListen(1201, "10.1.0.255", 0, &count), nullptr);
}

TEST_F(NetSimTest, BuiltInHeadEndHasOneDeviceOfEachType)
{
    const auto records = lib.listen(0);
    std::vector<std::string> types;
    for (const NetDeviceRecord &r : records)
        types.push_back(text(r.typeKey));
    // The comparison covers order and number as well, so a type added to the built-in head end has
    // to be added here at the same position.
    EXPECT_EQ(types, (Serials{"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4", "MultiEnc", "Vek",
                              "MuxScr", "IPEncMux", "IPEnc", "QPSKMod"}));
    for (const NetDeviceRecord &r : records) {
        // The low byte of the capability must be 8 and the next one 2, so its low 16 bits read
        // 0x0208.
        if (text(r.typeKey) == "NewMux") {
            EXPECT_EQ(r.capability & 0xFF, 8u);
            EXPECT_EQ((r.capability >> 8) & 0xFF, 2u);
        }
    }
}
