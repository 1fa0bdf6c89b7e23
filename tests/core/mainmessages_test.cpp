#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/opslots.h"
#include "core/windows/progressdisplay.h"
#include "psi/psimessages.h"
#include "support/testapp.h"

#include <QApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace {

// Records what reached it and on which thread; answers from a script.
class FakeSink : public MainWindowSink {
public:
    std::vector<int> answers;
    std::vector<TMessageBoxRequest> boxes;
    std::vector<TProgressReport> reports;
    std::vector<TDevicenode *> refreshed;
    std::vector<quint8> logKinds;
    std::vector<QThread *> threads;

    int showMessageBox(const TMessageBoxRequest &request) override
    {
        threads.push_back(QThread::currentThread());
        boxes.push_back(request);
        const int answer = answers.empty() ? int(ResultNo) : answers.front();
        if (!answers.empty())
            answers.erase(answers.begin());
        return answer;
    }
    void showProgress(const TProgressReport &report) override
    {
        threads.push_back(QThread::currentThread());
        reports.push_back(report);
    }
    void refreshNode(TDevicenode *node) override
    {
        threads.push_back(QThread::currentThread());
        refreshed.push_back(node);
    }
    void addLogRecord(const LogRecordVariant &, quint8 kind) override
    {
        threads.push_back(QThread::currentThread());
        logKinds.push_back(kind);
    }
};

class MainMessagesTest : public ::testing::Test {
protected:
    // One application for the whole test program (other suites need a
    // QApplication too); it is never destroyed.
    static void SetUpTestSuite() { EnsureTestApp(); }
    void SetUp() override { SetMainWindowSink(&sink); }
    void TearDown() override { SetMainWindowSink(nullptr); }

    // Runs `work` on a worker thread while this (the GUI) thread keeps
    // handling events, as the main window's message loop does.
    template <typename R, typename Work>
    R onWorker(Work work)
    {
        std::packaged_task<R()> task(work);
        std::future<R> result = task.get_future();
        std::thread worker(std::move(task));
        while (result.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
            QCoreApplication::processEvents();
        worker.join();
        return result.get();
    }

    FakeSink sink;
};

TEST_F(MainMessagesTest, GuiThreadCallsTheSinkDirectly)
{
    sink.answers = {ResultYes};
    EXPECT_EQ(ShowMainMessage(QStringLiteral("Mux0001"), QStringLiteral("Can Not Set Param!"), 0, 1, 1),
              int(ResultYes));
    ASSERT_EQ(sink.boxes.size(), 1u);
    EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("Mux0001"));
    EXPECT_EQ(sink.boxes[0].Buttons, 1);
    EXPECT_EQ(sink.boxes[0].DialogType, 1);
    EXPECT_EQ(sink.threads.at(0), QThread::currentThread());
}

TEST_F(MainMessagesTest, WorkerAnswersComeBackFromTheGuiThread)
{
    sink.answers = {ResultYes, ResultNo};
    const std::pair<int, int> answers = onWorker<std::pair<int, int>>([] {
        const int first = ShowMainMessage(QString(), QStringLiteral("Retry?"), 0, 1, 1);
        const int second = ShowMainMessage(QString(), QStringLiteral("Retry?"), 0, 1, 1);
        return std::make_pair(first, second);
    });
    EXPECT_EQ(answers.first, int(ResultYes));
    EXPECT_EQ(answers.second, int(ResultNo));
    ASSERT_EQ(sink.threads.size(), 2u);
    for (QThread *t : sink.threads)
        EXPECT_EQ(t, QThread::currentThread()) << "the sink ran off the GUI thread";
}

TEST_F(MainMessagesTest, EveryMessageKindReachesTheGuiThreadFromAWorker)
{
    TDevicenode node;
    onWorker<int>([&] {
        ReportProgress(QStringLiteral("LoadingParam"), QStringLiteral("Qam0042"), 0);
        RequestNodeRefresh(&node);
        PostLogRecord(QStringLiteral("Log"), TLogStruct{}, LogKindAlarm);
        return 0;
    });
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].Status, QStringLiteral("LoadingParam"));
    EXPECT_EQ(sink.reports[0].DeviceName, QStringLiteral("Qam0042"));
    ASSERT_EQ(sink.refreshed.size(), 1u);
    EXPECT_EQ(sink.refreshed[0], &node);
    EXPECT_EQ(sink.logKinds, std::vector<quint8>{LogKindAlarm});
    for (QThread *t : sink.threads)
        EXPECT_EQ(t, QThread::currentThread());
}

TEST_F(MainMessagesTest, LogRecordsGoOnlyToTheLogTarget)
{
    PostLogRecord(QStringLiteral("log"), TLogStruct{}, 0);
    PostLogRecord(QStringLiteral("Log "), TLogStruct{}, 0);
    EXPECT_TRUE(sink.logKinds.empty());
    PostLogRecord(QStringLiteral("Log"), TOperationLog{}, LogKindManagement);
    EXPECT_EQ(sink.logKinds, std::vector<quint8>{LogKindManagement});
}

TEST_F(MainMessagesTest, TextsAreCutTo255Characters)
{
    const QString longText(300, QLatin1Char('x'));
    ShowMainMessage(longText, longText, 0, 2, 0);
    ReportProgress(longText, longText, 0.5);
    EXPECT_EQ(sink.boxes.at(0).Title.size(), 255);
    EXPECT_EQ(sink.boxes.at(0).Text.size(), 255);
    EXPECT_EQ(sink.reports.at(0).Status.size(), 255);
    EXPECT_EQ(sink.reports.at(0).DeviceName.size(), 255);
}

TEST_F(MainMessagesTest, WithoutASinkQuestionsAreAnsweredNo)
{
    SetMainWindowSink(nullptr);
    EXPECT_EQ(ShowMainMessage(QString(), QStringLiteral("Retry?"), 0, 1, 1), int(ResultNo));
    EXPECT_EQ(ShowMainMessage(QString(), QStringLiteral("Retry?"), 0, 0, 1), int(ResultNo));
    EXPECT_EQ(ShowMainMessage(QString(), QStringLiteral("Note"), 0, 2, 0), int(ResultOk));
    const int fromWorker = onWorker<int>([] { return ShowMainMessage(QString(), QStringLiteral("Retry?"), 0, 1, 1); });
    EXPECT_EQ(fromWorker, int(ResultNo));
    EXPECT_TRUE(sink.boxes.empty());
}

TEST_F(MainMessagesTest, PsiMessagesBecomeOkBoxesOfTheirStyle)
{
    struct Case {
        psi::MessageStyle style;
        quint8 dialogType;
    };
    const Case cases[] = {{psi::MessageStyle::Warning, 2},
                          {psi::MessageStyle::Information, 0},
                          {psi::MessageStyle::Confirmation, 1}};
    const psi::ScopedMessageSink toWindow(ShowPsiMessage);
    for (const Case &c : cases) {
        sink.boxes.clear();
        psi::showMessage({c.style, QStringLiteral("Port 2 PMT"), QStringLiteral("Error PSI Data!")});
        ASSERT_EQ(sink.boxes.size(), 1u);
        EXPECT_EQ(sink.boxes[0].DialogType, c.dialogType);
        EXPECT_EQ(sink.boxes[0].Buttons, 2);
        EXPECT_EQ(sink.boxes[0].Title, QStringLiteral("Port 2 PMT"));
        EXPECT_EQ(sink.boxes[0].Text, QStringLiteral("Error PSI Data!"));
    }
}

TEST(ComposeMessageText, TitleColonTextOrTextAlone)
{
    const struct {
        const char *title;
        const char *text;
        const char *shown;
    } cases[] = {
        {"", "NoSelectDevNode", "NoSelectDevNode"},
        {"10.0.0.1", "IP Forbidden", "10.0.0.1:IP Forbidden"},
        {"Mux0001", "Can Not Set Param!", "Mux0001:Can Not Set Param!"},
    };
    for (const auto &c : cases) {
        TMessageBoxRequest request;
        request.Title = QString::fromLatin1(c.title);
        request.Text = QString::fromLatin1(c.text);
        request.TextFlag = 1;  // not looked at
        EXPECT_EQ(ComposeMessageText(request), QString::fromLatin1(c.shown)) << c.title;
    }
}

}  // namespace

// A step refused while an operation runs must not end that operation's
// display: each display knows the step that opened it, not only the device
// name it reports under (two devices may share a name).
TEST_F(MainMessagesTest, ADisplayBelongsToTheStepThatOpenedIt)
{
    const QString mux = QStringLiteral("Mux0001"), qam = QStringLiteral("Qam0042");
    const auto operation = std::make_shared<std::atomic<bool>>(false);
    const auto namesake = std::make_shared<std::atomic<bool>>(false);  // another device called "Mux0001"
    const auto on = [&](const std::shared_ptr<std::atomic<bool>> &step, auto query) {
        return onWorker<bool>([&] {
            const WorkerStopBinding bound(step);
            return query();
        });
    };
    const auto reportOn = [&](const std::shared_ptr<std::atomic<bool>> &step, const QString &status, double fraction) {
        on(step, [&] {
            ReportProgress(status, mux, fraction);
            return true;
        });
    };
    TOperationSlots(nullptr).StopOperations(SlotText::All);  // what earlier tests left open
    reportOn(operation, QStringLiteral("SettingMuxParam"), 0.4);
    EXPECT_FALSE(ProgressDisplayOpen(mux));
    EXPECT_TRUE(ProgressDisplayOfAnother());
    // A GUI step's reports are shown and open its own displays, whatever
    // name it reports under; its end ends those, not the operation's.
    sink.reports.clear();
    ReportProgress(QStringLiteral("CheckingParam"), mux, 0.1);
    ReportProgress(QStringLiteral("Setting Parameters"), qam, 0);
    EXPECT_EQ(sink.reports.size(), 2u);
    EXPECT_TRUE(ProgressDisplayOpen(mux));
    EXPECT_TRUE(ProgressDisplayOpen(qam));
    EXPECT_FALSE(ProgressDisplayOfAnother());
    EndStep(qam, false);
    EXPECT_FALSE(ProgressDisplayOpen(mux));
    EXPECT_FALSE(ProgressDisplayOpen(qam));
    EXPECT_TRUE(ProgressDisplayOfAnother());
    EXPECT_TRUE(on(operation, [&] { return ProgressDisplayOpen(mux); }));

    // The namesake's end does not end it, nor does a refused step.
    sink.reports.clear();
    reportOn(namesake, QStringLiteral("Free"), 1.0);
    EndRefusedStep(mux, true);
    EndRefusedStep(qam, true);
    EndStep(qam, false);
    EXPECT_TRUE(sink.reports.empty());
    EXPECT_TRUE(on(operation, [&] { return ProgressDisplayOpen(mux); }));

    // Its own end does; a worker that ended hands what it still holds to
    // the GUI thread, which reports its end.
    reportOn(operation, QStringLiteral("UnFinish"), 1.0);
    EXPECT_FALSE(ProgressDisplayOfAnother());
    reportOn(operation, QStringLiteral("SettingPIDTable"), 0.7);
    TakeProgressDisplaysOf(operation);
    EXPECT_TRUE(ProgressDisplayOpen(mux));
    ReportProgress(QStringLiteral("Free"), mux, 1.0);
    EXPECT_FALSE(ProgressDisplayOpen(mux));

    // A display the GUI step opened is its own until it hands it over; a
    // refusal ends it once.
    ReportProgress(QStringLiteral("Setting Parameters"), qam, 0);
    EXPECT_TRUE(ProgressDisplayOpen(qam));
    EXPECT_FALSE(ProgressDisplayOfAnother());
    sink.reports.clear();
    EndRefusedStep(qam, true);
    EndRefusedStep(qam);
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].Status, QStringLiteral("UnFinish"));
    ReportProgress(QStringLiteral("Setting Parameters"), qam, 0);
    HandProgressDisplayTo(qam, operation);
    EXPECT_FALSE(ProgressDisplayOpen(qam));
    EXPECT_TRUE(on(operation, [&] { return ProgressDisplayOpen(qam); }));

    // Stopping every operation ends every display.
    TOperationSlots(nullptr).StopOperations(SlotText::All);
    EXPECT_FALSE(ProgressDisplayOfAnother());
}

// Two devices' steps at once: the status line shows the latest report. The
// second step's start, moves and own failure are shown while the first's
// bar runs, the first's next move brings its bar back, and each end ends
// only its own step's display; an end of no step ends neither.
TEST_F(MainMessagesTest, TheLatestReportWins)
{
    const QString enc = QStringLiteral("Enc0003"), scr = QStringLiteral("Scr0009");
    const auto first = std::make_shared<std::atomic<bool>>(false);
    const auto second = std::make_shared<std::atomic<bool>>(false);
    const auto reportOn = [&](const std::shared_ptr<std::atomic<bool>> &step, const QString &name,
                              const QString &status, double fraction) {
        onWorker<int>([&] {
            const WorkerStopBinding bound(step);
            ReportProgress(status, name, fraction);
            return 0;
        });
    };
    const auto showing = [&](const std::shared_ptr<std::atomic<bool>> &step, const QString &name) {
        return onWorker<bool>([&] {
            const WorkerStopBinding bound(step);
            return ProgressDisplayOpen(name);
        });
    };
    TOperationSlots(nullptr).StopOperations(SlotText::All);  // what earlier tests left open
    sink.reports.clear();
    ProgressDisplayState state;
    const auto line = [&] {
        QStringList reached;
        for (const TProgressReport &r : sink.reports) {
            reached << r.DeviceName + QLatin1Char(' ') + r.Status;
            ApplyProgress(state, r);
        }
        sink.reports.clear();
        return reached;
    };
    reportOn(first, enc, QStringLiteral("Setting EncParam"), 0);
    reportOn(first, enc, QStringLiteral("Setting EncParam"), 0.3);
    reportOn(second, scr, QStringLiteral("SettingSCRProg"), 0);
    reportOn(second, scr, QStringLiteral("SettingSCRParam"), 0.5);
    EXPECT_EQ(line(), QStringList({"Enc0003 Setting EncParam", "Enc0003 Setting EncParam",
                                   "Scr0009 SettingSCRProg", "Scr0009 SettingSCRParam"}));
    EXPECT_TRUE(state.barExists);
    EXPECT_TRUE(showing(second, scr));

    // An end of no step, while both run, ends neither.
    ReportProgress(StatusText::UnFinish, QString(), 1.0);
    EXPECT_EQ(line(), QStringList());
    EXPECT_TRUE(showing(first, enc) && showing(second, scr));

    // The second fails: its end is shown; the first's display runs on.
    reportOn(second, scr, StatusText::UnFinish, 1.0);
    EXPECT_EQ(line(), QStringList({"Scr0009 UnFinish"}));
    EXPECT_FALSE(showing(second, scr));
    EXPECT_TRUE(showing(first, enc));
    EXPECT_FALSE(state.barExists);
    reportOn(first, enc, QStringLiteral("Setting EncParam"), 0.6);
    EXPECT_EQ(line(), QStringList({"Enc0003 Setting EncParam"}));
    EXPECT_TRUE(state.barExists);
    reportOn(first, enc, StatusText::Free, 1.0);
    EXPECT_EQ(line(), QStringList({"Enc0003 Free"}));
    EXPECT_FALSE(state.barExists);
    EXPECT_FALSE(ProgressDisplayOfAnother());
}

// An end that belongs to no step, given while an operation's display is
// open, ends nothing: a window closed (a stop of a device with no
// operation), a question answered No, a refused claim, a given-up file send,
// the refresh of a node that left the tree. The operation's own end and
// the stop of the operation itself do end it.
TEST_F(MainMessagesTest, AnEndOfNoStepLeavesTheRunningDisplay)
{
    const QString mux = QStringLiteral("Mux0001");
    const auto operation = std::make_shared<std::atomic<bool>>(false);
    const auto refused = std::make_shared<std::atomic<bool>>(false);  // an operation that never got a slot
    TOperationSlots table(nullptr);
    const auto on = [&](const std::shared_ptr<std::atomic<bool>> &step, auto work) {
        onWorker<int>([&] {
            const WorkerStopBinding bound(step);
            work();
            return 0;
        });
    };
    const auto operationShows = [&] {
        bool shows = false;
        on(operation, [&] { shows = ProgressDisplayOpen(mux); });
        return shows;
    };
    table.StopOperations(SlotText::All);
    ASSERT_TRUE(table.claim(QStringLiteral("10.0.0.1"), operation));
    on(operation, [&] { ReportProgress(QStringLiteral("SettingMuxParam"), mux, 0.2); });
    ASSERT_TRUE(operationShows());

    const struct {
        const char *what;
        std::function<void()> end;
    } ends[] = {
        {"an idle window closed", [&] { table.StopOperations(QStringLiteral("10.0.0.2")); }},
        {"a question answered No", [] { ReportProgress(StatusText::UnFinish, QString(), 1.0); }},
        {"Add Device", [] { ReportProgress(StatusText::Free, QStringLiteral("Add Device"), 1.0); }},
        {"a refused claim", [&] { on(refused, [] { ReportProgress(StatusText::UnFinish, QString(), 1.0); }); }},
    };
    for (const auto &e : ends) {
        sink.reports.clear();
        e.end();
        EXPECT_TRUE(sink.reports.empty()) << e.what;
        EXPECT_TRUE(operationShows()) << e.what;
    }

    // The stop of the operation ends its display.
    sink.reports.clear();
    table.StopOperations(QStringLiteral("10.0.0.1"));
    ASSERT_EQ(sink.reports.size(), 1u);
    EXPECT_EQ(sink.reports[0].Status, StatusText::UnFinish);
    EXPECT_FALSE(operationShows());
    EXPECT_FALSE(ProgressDisplayOfAnother());
}

// A stopped worker says nothing more and opens no display: the next step's
// start, moves and end all reach the status line.
TEST_F(MainMessagesTest, AStoppedWorkerHoldsNoDisplay)
{
    const QString hdEnc = QStringLiteral("HDEnc0007");
    const auto load = std::make_shared<std::atomic<bool>>(false);
    TOperationSlots table(nullptr);
    table.StopOperations(SlotText::All);
    ASSERT_TRUE(table.claim(QStringLiteral("10.0.0.7"), load));
    onWorker<int>([&] {
        const WorkerStopBinding bound(load);
        ReportProgress(QStringLiteral("Loading Encoder Param..."), hdEnc, 0.1);
        return 0;
    });
    table.StopOperations(SlotText::All);  // "Stop Operation"
    onWorker<int>([&] {
        const WorkerStopBinding bound(load);
        ReportProgress(QStringLiteral("Loading Encoder Param..."), hdEnc, 0.5);
        return 0;
    });
    EXPECT_FALSE(ProgressDisplayOfAnother());
    sink.reports.clear();
    ReportProgress(QStringLiteral("LoadingParam"), hdEnc, 0);
    ReportProgress(QStringLiteral("InitDisp"), hdEnc, 0.8);
    ReportProgress(StatusText::Free, hdEnc, 1.0);
    ProgressDisplayState state;
    QStringList reached;
    for (const TProgressReport &r : sink.reports) {
        reached << r.Status;
        ApplyProgress(state, r);
    }
    EXPECT_EQ(reached, QStringList({"LoadingParam", "InitDisp", "Free"}));
    EXPECT_FALSE(state.barExists || state.busyCursor);
}
