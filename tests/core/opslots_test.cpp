/*
 * Exercises a table of 20 operation slots, in which a device's IP holds a slot while its operation
 * runs. The tests drive the table through claim, release, CheckDeviceIdle and StopOperations, then
 * read back the slots, the stop flags and what was sent to the window. The fixture installs a
 * recording sink as that window before each test and removes it afterwards. Claims take the lowest
 * free slot, so the order of claims in a test decides which index a device gets.
 */
#include "core/messages/mainmessages.h"
#include "core/operations/operationtexts.h"
#include "core/operations/opslots.h"
#include "core/settings/appstate.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <vector>

namespace {

struct RecordingSink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> progress;
    int showMessageBox(const TMessageBoxRequest &r) override { boxes.push_back(r); return ResultOk; }
    void showProgress(const TProgressReport &r) override { progress.push_back(r); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

class OperationSlotsTest : public ::testing::Test {
protected:
    void SetUp() override { SetMainWindowSink(&sink); }
    // The sink is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    void TearDown() override { SetMainWindowSink(nullptr); }

    // The passed StopFlag shares its state with the caller's copy, so a test can read it after a
    // stop. A refused claim is recorded as a failure but yields a default ticket, which avoids
    // dereferencing an empty optional.
    SlotTicket take(const QString &ip, StopFlag stop = MakeStopFlag())
    {
        auto t = table.claim(ip, std::move(stop));
        EXPECT_TRUE(t.has_value()) << ip.toStdString();
        return t.value_or(SlotTicket{});
    }

    RecordingSink sink;
    ForbiddenIPList forbidden;
    // Takes the address of forbidden, so it must stay declared after it.
    TOperationSlots table{&forbidden};
};

// Slot occupancy as a string: '.' free, any other letter the device held there.
void Occupy(TOperationSlots &table, const char *pattern, std::vector<SlotTicket> &tickets)
{
    // Free slots are claimed for 'x' and released only once the whole pattern is placed, since the
    // next claim would otherwise fill the gap: "A.B" takes slots 0, 1 and 2, then gives back 1. A
    // pattern may have at most 20 characters, because the claims are dereferenced unchecked.
    for (int i = 0; pattern[i]; ++i)
        tickets.push_back(*table.claim(QString(QChar(pattern[i] == '.' ? 'x' : pattern[i])),
                                       MakeStopFlag()));
    for (int i = 0; pattern[i]; ++i)
        if (pattern[i] == '.')
            table.release(tickets[std::size_t(i)]);
}

TEST_F(OperationSlotsTest, CheckDeviceIdleTable)
{
    struct Case {
        const char *occupancy;  // from slot 0
        const char *ip;
        bool idle;
        const char *why;
    };
    // Apart from the forbidden list, idle means that the IP holds no slot and that at least one
    // slot is free. The rows with 20 and 19 letters lie on either side of the second condition.
    const Case cases[] = {
        {"", "A", true, "no operation running"},
        {"", "", true, "empty IP with free table"},
        {"A.B", "B", false, "held after a free slot is still busy"},
        {"A.B", "A", false, "held before the free slot"},
        {"A.B", "C", true, "another device"},
        {"A", "A ", true, "trailing blank is another device"},
        {"AAAAAAAAAAAAAAAAAAAA", "B", false, "all 20 held by another device"},
        {"BBBBBBBBBBBBBBBBBBB", "A", true, "slot 19 free"},
    };
    for (const Case &c : cases) {
        TOperationSlots local(&forbidden);
        std::vector<SlotTicket> tickets;
        Occupy(local, c.occupancy, tickets);
        // The sink is shared by all cases, so earlier boxes would be counted again.
        sink.boxes.clear();
        EXPECT_EQ(local.CheckDeviceIdle(QString::fromLatin1(c.ip)), c.idle) << c.why;
        if (c.idle) {
            EXPECT_TRUE(sink.boxes.empty()) << c.why;
        } else {
            ASSERT_EQ(sink.boxes.size(), 1u) << c.why;
            EXPECT_EQ(sink.boxes[0].Text, SlotText::TooManyOperations);
            EXPECT_EQ(sink.boxes[0].DialogType, 2);
            EXPECT_EQ(sink.boxes[0].Buttons, 2);
        }
    }
}

TEST_F(OperationSlotsTest, ForbiddenIPIsRefusedWithItsNameEvenWhenAllSlotsAreFree)
{
    forbidden.add("10.0.0.7");
    EXPECT_FALSE(table.CheckDeviceIdle("10.0.0.7"));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, "10.0.0.7");
    EXPECT_EQ(sink.boxes[0].Text, SlotText::IPForbidden);
    EXPECT_EQ(sink.boxes[0].DialogType, 0);
    EXPECT_TRUE(table.CheckDeviceIdle("10.0.0.8"));
}

// Slots 0 to 19 are filled first, so the 21st claim is refused. The box has DialogType 0 here,
// while CheckDeviceIdle uses 2 for the same text.
TEST_F(OperationSlotsTest, ClaimOnFullTableRefusesAndReportsUnfinish)
{
    for (int i = 0; i < TOperationSlots::SlotCount; ++i)
        take(QStringLiteral("10.0.0.%1").arg(i));
    EXPECT_FALSE(table.claim("10.0.0.99", MakeStopFlag()).has_value());
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Text, SlotText::TooManyOperations);
    EXPECT_EQ(sink.boxes[0].DialogType, 0);
    ASSERT_EQ(sink.progress.size(), 1u);
    EXPECT_EQ(sink.progress[0].Status, "UnFinish");
    EXPECT_EQ(sink.progress[0].Fraction, 1.0);
}

TEST_F(OperationSlotsTest, ClaimTakesFirstFreeSlotAndReleaseFreesIt)
{
    const SlotTicket a = take("A");
    const SlotTicket b = take("B");
    EXPECT_EQ(a.index, 0);
    EXPECT_EQ(b.index, 1);
    table.release(a);
    EXPECT_FALSE(table.isHeld(0));
    EXPECT_EQ(take("C").index, 0);
    EXPECT_EQ(table.ipAt(1), "B");
}

TEST_F(OperationSlotsTest, StopByIPStopsLowestSlotOfThatIPOnly)
{
    // B gets slot 0 and the two A operations get slots 1 and 2. Stopping "A" sets the flag of slot
    // 1 and frees it at once, without waiting for its owner to release it.
    const StopFlag other = MakeStopFlag(), first = MakeStopFlag(), second = MakeStopFlag();
    take("B", other);
    take("A", first);
    take("A", second);
    table.StopOperations("A");
    EXPECT_TRUE(first->load());
    EXPECT_FALSE(second->load());
    EXPECT_FALSE(other->load());
    EXPECT_FALSE(table.isHeld(1));
    EXPECT_TRUE(table.isHeld(2));
    ASSERT_EQ(sink.progress.size(), 1u);
    EXPECT_EQ(sink.progress[0].Status, "UnFinish");
    EXPECT_EQ(sink.progress[0].DeviceName, "");
}

TEST_F(OperationSlotsTest, StopWithoutMatchOnlyReportsUnfinish)
{
    const StopFlag stop = MakeStopFlag();
    take("A", stop);
    table.StopOperations("10.0.0.1");
    TOperationSlots empty(&forbidden);
    empty.StopOperations("All");
    EXPECT_FALSE(stop->load());
    EXPECT_EQ(table.heldCount(), 1);
    // Both tables report to the same sink, one report for each stop that found nothing.
    ASSERT_EQ(sink.progress.size(), 2u);
    EXPECT_EQ(sink.progress[1].Status, "UnFinish");
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(OperationSlotsTest, StopAllStopsEveryOperation)
{
    std::vector<StopFlag> flags;
    for (int i = 0; i < 5; ++i) {
        flags.push_back(MakeStopFlag());
        take(QStringLiteral("10.0.0.%1").arg(i), flags.back());
    }
    table.StopOperations("All");
    for (const StopFlag &f : flags)
        EXPECT_TRUE(f->load());
    EXPECT_EQ(table.heldCount(), 0);
    EXPECT_TRUE(table.CheckDeviceIdle("10.0.0.0"));
}

// A stopped worker that still releases must not free the slot a later
// operation took in the meantime.
TEST_F(OperationSlotsTest, LateReleaseOfStoppedWorkerKeepsNewOwnersSlot)
{
    // Slot 0 passes from A to B, so both tickets carry the same index and release must tell them
    // apart by something else.
    const SlotTicket stale = take("A");
    table.StopOperations("A");
    const SlotTicket fresh = take("B");
    ASSERT_EQ(fresh.index, stale.index);
    table.release(stale);
    EXPECT_TRUE(table.isHeld(fresh.index));
    EXPECT_FALSE(table.CheckDeviceIdle("B"));
}

TEST_F(OperationSlotsTest, IPIsKeptTo255Characters)
{
    const QString longIP(300, QChar('1'));
    take(longIP);
    EXPECT_EQ(table.ipAt(0).size(), 255);
    // The 300 characters must still match the 255 stored ones; compared at full length, the device
    // would look idle.
    EXPECT_FALSE(table.CheckDeviceIdle(longIP));
}

// Workers claim from their own threads: each slot goes to exactly one.
TEST_F(OperationSlotsTest, ConcurrentClaimsNeverShareASlot)
{
    SetMainWindowSink(nullptr);  // refusals must not wait for a GUI thread here
    // Sized before the threads start, so each worker writes its own element without a lock.
    std::vector<std::optional<SlotTicket>> got(40);
    std::vector<std::thread> workers;
    for (std::size_t i = 0; i < got.size(); ++i)
        workers.emplace_back([&, i] {
            got[i] = table.claim(QStringLiteral("10.0.1.%1").arg(i), MakeStopFlag());
        });
    for (std::thread &t : workers)
        t.join();
    std::set<int> indexes;
    for (const auto &t : got)
        if (t)
            indexes.insert(t->index);
    // 40 claims compete for 20 slots. The set drops repeated indexes, so a slot given out twice
    // would leave more successes than distinct indexes.
    EXPECT_EQ(indexes.size(), std::size_t(TOperationSlots::SlotCount));
    EXPECT_EQ(std::count_if(got.begin(), got.end(), [](const auto &t) { return t.has_value(); }),
              TOperationSlots::SlotCount);
}

}  // namespace
