// A NETSIM_CONFIG edited while the library runs: the discovery calls notice
// the change (at most one look every 250 ms) and apply only the differences.
#include "support/netsim_client.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>

using namespace netsimtest;

namespace {

using Serials = std::vector<std::string>;

Serials serials(const std::vector<NetDeviceRecord> &records)
{
    Serials out;
    for (const NetDeviceRecord &r : records)
        out.push_back(text(r.sn));
    return out;
}

// Joins the device objects with commas, none before the first, and wraps them as
// {"devices":[...]}. The pieces are not checked, which is what lets a test pass any device text it
// needs.
std::string config(const std::vector<std::string> &devices)
{
    std::string json = R"({"devices":[)";
    for (std::size_t i = 0; i < devices.size(); ++i)
        json += (i ? "," : "") + devices[i];
    return json + "]}";
}

// These three entries form the starting config. Later edits reuse the same text for devices that
// should not change, so any difference comes from the entry that was replaced, added or left out.
const std::string kMux = R"({"sn":"LV01","ip":"10.4.0.1","type":"Mux"})";
const std::string kEncOff = R"({"sn":"LV02","ip":"10.4.0.2","type":"Enc","online":false})";
const std::string kQam = R"({"sn":"LV03","ip":"10.4.0.3","type":"Qam"})";

class LiveConfigTest : public NetSimTest {
protected:
    void SetUp() override
    {
        NetSimTest::SetUp();
        // This first version is what later edits are compared with, so it has to be loaded by the
        // reset before a test rewrites the file.
        useConfig(config({kMux, kEncOff, kQam}));
        reset(true);
    }

    // Rewrites the file. shiftSeconds != 0 moves its time on; 0 keeps the old
    // time, so only a different size can tell.
    void rewrite(const std::string &json, int shiftSeconds = 2)
    {
        const QString file = path("config.json");
        // The old time must be read before the file is opened for writing, because writing sets it
        // to the present.
        const QDateTime before = QFileInfo(file).lastModified();
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(json.c_str());
        out.close();
        // Setting the time needs an open file. It is done in a second opening, after the close has
        // written everything, so that no late write can replace the time; ReadWrite leaves the
        // contents as they are.
        ASSERT_TRUE(out.open(QIODevice::ReadWrite));
        ASSERT_TRUE(out.setFileTime(before.addSecs(shiftSeconds), QFileDevice::FileModificationTime));
    }

    // The 300 ms lie safely above the library's 250 ms between two looks at the file, so the next
    // discovery call is free to look again.
    static void waitOutTheCheckInterval() { std::this_thread::sleep_for(std::chrono::milliseconds(300)); }
};

} // namespace

TEST_F(LiveConfigTest, EditedConfigIsAnsweredOnceByTheNextListenPass)
{
    // Four differences in one edit: LV01 gets an alarm, LV02 comes online, LV03 is dropped and
    // LV04 is new.
    rewrite(config({R"({"sn":"LV01","ip":"10.4.0.1","type":"Mux","alarm":"0x5"})",
                    R"({"sn":"LV02","ip":"10.4.0.2","type":"Enc","online":true})",
                    R"({"sn":"LV04","ip":"10.4.0.4","type":"HDEnc"})"}));
    EXPECT_TRUE(lib.listen(1201).empty()); // the file was looked at less than 250 ms ago

    waitOutTheCheckInterval();
    // Three of the four differences are reported. The dropped LV03 is not among them and shows
    // only in its missing answers.
    const auto changed = lib.listen(1201);
    ASSERT_EQ(serials(changed), (Serials{"LV01", "LV02", "LV04"}));
    EXPECT_EQ(changed[0].alarmWord, 0x5u);
    EXPECT_TRUE(lib.listen(1201).empty());

    waitOutTheCheckInterval();
    EXPECT_TRUE(lib.listen(1201).empty()); // nothing read twice
    EXPECT_EQ(serials(lib.listen(0)), (Serials{"LV01", "LV02", "LV04"}));
    EXPECT_EQ(lib.remote("10.4.0.3"), nullptr); // removed: stops answering
    EXPECT_FALSE(lib.load("10.4.0.3", "Qam", 320).has_value());
    EXPECT_TRUE(lib.load("10.4.0.4", "HDEncParam", 232).has_value());
}

TEST_F(LiveConfigTest, BroadcastPassAlsoPicksUpTheEdit)
{
    // The new LV05 is the only difference. The broadcast pass has to take over the edit itself,
    // since no listen pass runs after the wait and before it.
    rewrite(config({kMux, kEncOff, kQam, R"({"sn":"LV05","ip":"10.4.0.5","type":"Enc"})"}));
    waitOutTheCheckInterval();
    EXPECT_EQ(serials(lib.listen(0)), (Serials{"LV01", "LV03", "LV05"}));
    EXPECT_TRUE(lib.listen(1201).empty()); // the broadcast answer reported it
}

TEST_F(LiveConfigTest, OnlineFlagTakesADeviceOffAndBack)
{
    rewrite(config({R"({"sn":"LV01","ip":"10.4.0.1","type":"Mux","online":false})", kEncOff, kQam}));
    waitOutTheCheckInterval();
    // The pass takes the edit over but returns nothing, because a device going offline is not
    // reported.
    EXPECT_TRUE(lib.listen(1201).empty());
    EXPECT_EQ(serials(lib.listen(0)), (Serials{"LV03"}));
    EXPECT_FALSE(lib.load("10.4.0.1", "MuxParam", 16).has_value());

    rewrite(config({kMux, kEncOff, kQam}));
    waitOutTheCheckInterval();
    // Coming back online is reported, unlike going off, and the device's blocks can be loaded
    // again.
    EXPECT_EQ(serials(lib.listen(1201)), (Serials{"LV01"}));
    EXPECT_TRUE(lib.load("10.4.0.1", "MuxParam", 16).has_value());
}

TEST_F(LiveConfigTest, RemovedDeviceKeepsItsBlocksWhenItComesBack)
{
    const QByteArray mine(320, '\x3C');
    ASSERT_TRUE(lib.set("10.4.0.3", "Qam", mine));
    rewrite(config({kMux, kEncOff}));
    waitOutTheCheckInterval();
    // This pass is needed between the two edits: it makes the library take note of the removal.
    // Without it the library would only see the final file, which lists the same devices as the
    // first one.
    EXPECT_EQ(serials(lib.listen(0)), (Serials{"LV01"}));

    rewrite(config({kMux, kEncOff, kQam}));
    waitOutTheCheckInterval();
    EXPECT_EQ(serials(lib.listen(1201)), (Serials{"LV03"}));
    // The stored block belongs to the device beyond its removal, so the 0x3C bytes are back and
    // not the defaults.
    EXPECT_EQ(*lib.load("10.4.0.3", "Qam", 320), mine);
}

TEST_F(LiveConfigTest, OnlyTheFileDifferencesApply)
{
    // A control command changed the alarm; rewriting the file with another
    // device's change must not undo it.
    ASSERT_EQ(lib.control(R"({"cmd":"alarm","ip":"10.4.0.3","alarm":"0x9"})"), 0);
    // Takes the report of the control command out of the queue, so that the later listen pass
    // shows only what the file changed.
    ASSERT_EQ(serials(lib.listen(1201)), (Serials{"LV03"}));
    // The shift of 0 keeps the file's time, and the added alarm field makes the text 14 characters
    // longer. The size alone has to reveal the edit.
    rewrite(config({R"({"sn":"LV01","ip":"10.4.0.1","type":"Mux","alarm":"0x2"})", kEncOff, kQam}), 0);
    waitOutTheCheckInterval(); // same time, other size
    const auto changed = lib.listen(1201);
    ASSERT_EQ(serials(changed), (Serials{"LV01"}));
    // The file gives LV03 no alarm before or after the edit, so there is no difference to apply
    // and the 0x9 from the control command stays.
    const NetDeviceRecord *qam = lib.remote("10.4.0.3");
    ASSERT_NE(qam, nullptr);
    EXPECT_EQ(qam->alarmWord, 0x9u);
}

TEST_F(LiveConfigTest, UnreadableOrConflictingEditsChangeNothing)
{
    // The rows share one running library without a reset, so each starts from the state that the
    // row before had to leave unchanged.
    struct Case { const char *label; std::string json; };
    const Case cases[] = {
        {"half-written file", R"({"devices":[{"sn":"LV01")"},
        {"new device on a taken address", config({kMux, kEncOff, kQam, R"({"sn":"LV09","ip":"10.4.0.1","type":"Qam"})"})},
        {"same contents, new time", config({kMux, kEncOff, kQam})},
    };
    for (const Case &c : cases) {
        // Each rewrite moves the time on by two seconds, so the library has a reason to read the
        // file in every row, even when the contents are the same.
        rewrite(c.json);
        waitOutTheCheckInterval();
        EXPECT_TRUE(lib.listen(1201).empty()) << c.label;
        // LV02 is missing because the starting config has it offline. In the conflict row LV01
        // keeps its address and LV09 does not appear.
        EXPECT_EQ(serials(lib.listen(0)), (Serials{"LV01", "LV03"})) << c.label;
    }
}
