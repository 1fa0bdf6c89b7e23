// Generated sequences of progress reports from several steps at once: two or
// three device operations on their workers (two of them may report under
// one device name) and the GUI thread's own step. Each step starts, moves
// and ends its display; the GUI step ends with the window's end routine or
// takes over what a finished worker still shows; steps that hold nothing
// send ends (a window closed, a question answered No, a refused claim); an
// operation is stopped and says nothing more. After every move the reports
// that reached the status line are checked against the test's own account
// of who shows what: the latest report of any step is shown, a step's end
// ends what that step showed, and an end from a step that shows nothing
// leaves another step's display running. Seeds through ZEVU_SEEDS.

#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/operationtexts.h"
#include "core/operations/opslots.h"
#include "support/testapp.h"
#include "tests/support/seeds.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace {

constexpr int kSequences = 40;
constexpr int kMoves = 40;
constexpr int kGui = 0;  // the GUI thread's own step; workers are 1..3

struct Shown {
    QString name;
    QString status;
    double fraction = 0;
    bool operator==(const Shown &) const = default;
};

class StatusLineSink : public MainWindowSink {
public:
    std::vector<Shown> reached;
    int showMessageBox(const TMessageBoxRequest &) override { return ResultNo; }
    void showProgress(const TProgressReport &r) override { reached.push_back({r.DeviceName, r.Status, r.Fraction}); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Runs `work` on a worker bound to `stop` while this thread handles the
// requests it sends, as the main window's message loop does.
template <typename Work>
void OnWorker(const std::shared_ptr<std::atomic<bool>> &stop, Work work)
{
    std::packaged_task<void()> task([&] {
        const WorkerStopBinding bound(stop);
        work();
    });
    std::future<void> done = task.get_future();
    std::thread worker(std::move(task));
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready)
        QCoreApplication::processEvents();
    worker.join();
}

void PrintTo(const Shown &s, std::ostream *os)
{
    *os << '"' << s.name.toStdString() << ' ' << s.status.toStdString() << "\" at " << s.fraction;
}

bool IsEnd(const Shown &s) { return s.fraction >= 1 && (s.status == StatusText::Free || s.status == StatusText::UnFinish); }

// The test's account: which steps show a display (a step that started or
// moved and has not ended since), and which operations were stopped.
struct Account {
    std::map<int, std::set<QString>> showing;
    std::set<int> stopped;

    bool shows(int step) const { return showing.count(step) && !showing.at(step).empty(); }
    bool anotherShows(int step) const
    {
        for (const auto &[s, names] : showing)
            if (s != step && !names.empty())
                return true;
        return false;
    }
    bool anyShows() const { return anotherShows(-1); }
};

class StatusLineSequence {
public:
    explicit StatusLineSequence(uint32_t seed) : m_rng(seed)
    {
        m_workers = 2 + int(m_rng() % 2);
        for (int w = 1; w <= m_workers; ++w)
            startOperation(w);
        // Two operations may report under one name (two devices called alike).
        m_names[1] = QStringLiteral("Enc0003");
        m_names[2] = m_rng() % 3 == 0 ? m_names[1] : QStringLiteral("Scr0009");
        m_names[3] = QStringLiteral("Qam0042");
        m_names[kGui] = m_rng() % 2 ? m_names[1] : QStringLiteral("Mux0001");
    }

    // The GUI thread's step also reports for a second device (another
    // window's load or check), which no operation of another device takes.
    static QString guiOther() { return QStringLiteral("Vek0007"); }
    ~StatusLineSequence() { m_slots.StopOperations(SlotText::All); }

    void run(StatusLineSink &sink)
    {
        for (int i = 0; i < kMoves; ++i) {
            sink.reached.clear();
            const std::optional<Shown> wanted = move();
            const std::vector<Shown> want = wanted ? std::vector<Shown>{*wanted} : std::vector<Shown>{};
            ASSERT_EQ(sink.reached, want) << "after: " << m_log;
            checkOwnDisplays();
            if (::testing::Test::HasFailure())
                return;
        }
    }

private:
    int below(int n) { return int(m_rng() % unsigned(n)); }
    static QString ipOf(int w) { return QStringLiteral("10.0.7.%1").arg(w); }
    void note(const QString &what) { m_log += "\n  " + what.toStdString(); }

    void startOperation(int w)
    {
        m_stops[w] = std::make_shared<std::atomic<bool>>(false);
        const std::optional<SlotTicket> ticket = m_slots.claim(ipOf(w), m_stops[w]);
        ASSERT_TRUE(ticket);
        m_tickets[w] = *ticket;
        m_account.stopped.erase(w);
        m_account.showing[w].clear();
    }

    void report(int step, const Shown &s)
    {
        if (step == kGui)
            ReportProgress(s.status, s.name, s.fraction);
        else
            OnWorker(m_stops[step], [&] { ReportProgress(s.status, s.name, s.fraction); });
    }

    // What one report does to the status line, by the account.
    std::optional<Shown> reached(int step, const Shown &s)
    {
        if (m_account.stopped.count(step))
            return std::nullopt;
        if (!IsEnd(s)) {
            if (s.fraction < 1)
                m_account.showing[step].insert(s.name);
            return s;
        }
        if (!m_account.shows(step) && m_account.anotherShows(step))
            return std::nullopt;
        m_account.showing[step].clear();
        return s;
    }

    std::optional<Shown> move()
    {
        const int step = below(m_workers + 1);
        const QString &name = m_names[step];
        switch (below(11)) {
        case 0:
        case 1:
        case 2: {
            const double fraction = below(3) == 0 ? 0.0 : 0.05 * (1 + below(18));
            const Shown s{step == kGui && below(2) ? guiOther() : name, QStringLiteral("Setting Parameters"), fraction};
            note(QStringLiteral("step %1 reports %2 at %3").arg(step).arg(s.name).arg(fraction));
            report(step, s);
            return reached(step, s);
        }
        case 3:
        case 4: {
            // Its end, under its own name or another one (a table's name).
            const Shown s{below(4) == 0 ? QStringLiteral("NIT") : name,
                          below(2) ? StatusText::Free : StatusText::UnFinish, 1.0};
            note(QStringLiteral("step %1 ends %2 %3").arg(step).arg(s.name, s.status));
            report(step, s);
            return reached(step, s);
        }
        case 5: {
            // A step that never opened a display ends: a question answered
            // No, a refused claim, "Add Device".
            const auto stray = std::make_shared<std::atomic<bool>>(false);
            const Shown s{below(2) ? QString() : QStringLiteral("Add Device"), StatusText::UnFinish, 1.0};
            note(QStringLiteral("a step of no display ends"));
            OnWorker(stray, [&] { ReportProgress(s.status, s.name, s.fraction); });
            const int none = 99;
            return reached(none, s);
        }
        case 6: {
            // The window's end of a GUI step that went its way.
            const bool unfinished = below(2);
            note(QStringLiteral("the GUI step ends its step"));
            EndStep(m_names[kGui], unfinished);
            return reached(kGui, {m_names[kGui], unfinished ? StatusText::UnFinish : StatusText::Free, 1.0});
        }
        case 7: {
            if (step == kGui)
                return std::nullopt;
            // The operation's worker has finished: the GUI step takes over
            // what it still shows and reports its end.
            note(QStringLiteral("step %1 finishes; the GUI step reports its end").arg(step));
            TakeProgressDisplaysOf(m_stops[step]);
            if (!m_account.stopped.count(step)) {
                auto &taken = m_account.showing[step];
                m_account.showing[kGui].insert(taken.begin(), taken.end());
                taken.clear();
            }
            m_slots.release(m_tickets[step]);
            const Shown s{name, StatusText::Free, 1.0};
            ReportProgress(s.status, s.name, s.fraction);
            startOperation(step);
            return reached(kGui, s);
        }
        case 8: {
            if (step == kGui)
                return std::nullopt;
            // "Stop Operation" on that device.
            note(QStringLiteral("step %1 stopped").arg(step));
            const bool held = m_account.shows(step);
            m_slots.StopOperations(ipOf(step));
            m_account.showing[step].clear();
            m_account.stopped.insert(step);
            if (held || !m_account.anyShows())
                return Shown{QString(), StatusText::UnFinish, 1.0};
            return std::nullopt;
        }
        case 9: {
            if (step == kGui || m_account.stopped.count(step))
                return std::nullopt;
            // An Apply of the GUI step's own device starts an operation (the
            // worker `step` plays it): the display the GUI step opened for
            // that device is the operation's from now on; the one it opened
            // for another device stays the GUI step's.
            note(QStringLiteral("the GUI step hands %1 to step %2").arg(m_names[kGui]).arg(step));
            HandProgressDisplayTo(m_names[kGui], m_stops[step]);
            if (m_account.showing[kGui].erase(m_names[kGui]))
                m_account.showing[step].insert(m_names[kGui]);
            return std::nullopt;
        }
        default:
            if (step == kGui || !m_account.stopped.count(step))
                return std::nullopt;
            note(QStringLiteral("step %1 starts again").arg(step));
            startOperation(step);
            return std::nullopt;
        }
    }

    // Each step's own view of its display agrees with the account.
    void checkOwnDisplays()
    {
        for (int step = 0; step <= m_workers; ++step) {
            if (m_account.stopped.count(step))
                continue;
            const QString &name = m_names[step];
            const bool want = m_account.showing[step].count(name) > 0;
            bool open = false;
            if (step == kGui) {
                open = ProgressDisplayOpen(name);
                EXPECT_EQ(ProgressDisplayOpen(guiOther()), m_account.showing[kGui].count(guiOther()) > 0)
                    << "the GUI step's display of " << guiOther().toStdString() << " after: " << m_log;
            } else
                OnWorker(m_stops[step], [&] { open = ProgressDisplayOpen(name); });
            EXPECT_EQ(open, want) << "step " << step << " after: " << m_log;
        }
    }

    std::mt19937 m_rng;
    int m_workers = 2;
    std::map<int, QString> m_names;
    std::map<int, std::shared_ptr<std::atomic<bool>>> m_stops;
    std::map<int, SlotTicket> m_tickets;
    TOperationSlots m_slots{nullptr};
    Account m_account;
    std::string m_log;
};

class StatusLineSequenceTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureTestApp(); }
    void SetUp() override
    {
        SetMainWindowSink(&sink);
        TOperationSlots(nullptr).StopOperations(SlotText::All);  // what earlier tests left open
    }
    void TearDown() override { SetMainWindowSink(nullptr); }
    StatusLineSink sink;
};

TEST_F(StatusLineSequenceTest, TheLatestReportWinsAndEachEndIsItsStepsOwn)
{
    const int n = testseeds::Count(kSequences);
    for (int k = 0; k < n && !HasFailure(); ++k) {
        SCOPED_TRACE("seed " + std::to_string(testseeds::Seed(1102u + unsigned(k))));
        StatusLineSequence sequence(testseeds::Seed(1102u + unsigned(k)));
        sequence.run(sink);
    }
}

}  // namespace
