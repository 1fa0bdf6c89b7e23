#include "core/discovery/discovery.h"

#include "core/discovery/merge.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/workerthreads.h"
#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

namespace {

using namespace std::chrono_literals;

constexpr auto ListenInterval = 300ms;
constexpr int MaxAddressLength = 255;

// ------------------------------------------------------------------ library

std::mutex s_libraryMutex;
std::optional<DiscoveryLibrary> s_libraryOverride;
// Bumped when another library is put in: the list the last one returned is
// not carried over to it.
std::atomic<quint64> s_libraryEpoch{0};

std::mutex s_listenMutex;
QString s_listenAddress;

// ------------------------------------------------------------------ worker

// What one pass hands the GUI thread: copies only.
struct PassResult {
    quint64 generation = 0;
    qint32 mode = DiscoveryBroadcast;
    bool failed = false;
    bool listReturned = false;
    // The library's list first (listed entries), then the "Remote" group's answers.
    std::vector<TDevicenode> FoundDevices;
    std::size_t listed = 0;
};

// Shared by one worker and the controller. The worker reads only what was
// set before it started, the stop flag and the pass hand-shake.
struct TSysThread {
    quint64 generation = 0;
    QString ModeText;
    QByteArray AddressList;
    QStringList remoteIPs;
    DiscoveryLibrary library;

    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable wake;
    bool passPending = false;  // handed to the GUI thread and not yet merged

    bool stopRequested() const { return stop.load(); }
    void requestStop()
    {
        {
            std::lock_guard lock(mutex);
            stop = true;
        }
        wake.notify_all();
    }
    void acknowledgePass()
    {
        {
            std::lock_guard lock(mutex);
            passPending = false;
        }
        wake.notify_all();
    }
    // Returns true when stopped during the wait.
    bool sleepUnlessStopped(std::chrono::milliseconds d)
    {
        std::unique_lock lock(mutex);
        return wake.wait_for(lock, d, [this] { return stop.load(); });
    }
};

std::atomic<int> s_workersAlive{0};

// Stop requests handed to the library and not yet returned. A new worker
// makes its first call after them, so a late stop request never ends the
// new discovery's pass.
std::mutex s_stopsMutex;
std::condition_variable s_stopsDone;
int s_stopsPending = 0;

void waitForPendingStops(const TSysThread &s)
{
    std::unique_lock lock(s_stopsMutex);
    while (s_stopsPending > 0 && !s.stopRequested())
        s_stopsDone.wait_for(lock, std::chrono::milliseconds(20));
}

void deliverPass(std::shared_ptr<PassResult> result);

bool runPass(TSysThread &s, qint32 mode, const QByteArray &addresses)
{
    auto result = std::make_shared<PassResult>();
    result->generation = s.generation;
    result->mode = mode;
    try {
        if (s.stopRequested())
            return false;
        const auto list = s.library.udpListen(mode, addresses, 0);
        result->listReturned = list.has_value();
        if (list) {
            result->FoundDevices.reserve(list->size());
            for (const TDevicenode &r : *list)
                if (!r.SN.isEmpty())
                    result->FoundDevices.push_back(r);
            result->listed = result->FoundDevices.size();
        }
        if (mode == DiscoveryBroadcast && !s.remoteIPs.isEmpty()) {
            if (s.stopRequested())
                return false;
            const bool canAsk = s.library.remoteUDP && s.library.resolve &&
                                s.library.resolve(DiscoveryText::ExportRemoteUDP);
            for (const QString &ip : std::as_const(s.remoteIPs)) {
                if (!canAsk || s.stopRequested())
                    break;
                const auto answer = s.library.remoteUDP(ip);
                if (answer && !answer->SN.isEmpty())
                    result->FoundDevices.push_back(*answer);
            }
        }
    } catch (...) {
        result->failed = true;
    }
    if (s.stopRequested())
        return false;
    {
        std::lock_guard lock(s.mutex);
        s.passPending = !result->failed;
    }
    const bool failed = result->failed;
    deliverPass(std::move(result));
    if (failed)
        return false;
    // The next pass waits until the GUI thread has merged this one, so a
    // slow merge never piles passes up.
    std::unique_lock lock(s.mutex);
    s.wake.wait(lock, [&s] { return !s.passPending || s.stop.load(); });
    return !s.stop.load();
}

void runWorker(const std::shared_ptr<TSysThread> &s)
{
    waitForPendingStops(*s);
    QString mode = s->ModeText;
    while (!s->stopRequested()) {
        bool ok = false;
        if (mode == DiscoveryText::ModeListen || mode == DiscoveryText::ModeListen2) {
            if (s->sleepUnlessStopped(ListenInterval))
                break;
            const QByteArray addresses = mode == DiscoveryText::ModeListen
                                             ? s->AddressList
                                             : DiscoveryListenAddress().toLatin1();
            ok = runPass(*s, DiscoveryListen, addresses);
        } else if (mode == DiscoveryText::ModeBroadcast) {
            ok = runPass(*s, DiscoveryBroadcast, s->AddressList);
            if (ok)
                mode = DiscoveryText::ModeListen2;
        }
        if (!ok)
            break;
    }
}

// ------------------------------------------------------------------ controller

QStringList remoteGroupAddresses(const DeviceTreeModel *tree)
{
    QStringList ips;
    if (!tree)
        return ips;
    const DeviceTreeNode *group = nullptr;
    tree->forEach([&group](DeviceTreeNode *n) {
        if (n->record().TypeKey == NodeKind::Remote) {
            group = n;
            return false;
        }
        return true;
    });
    if (!group)
        return ips;
    for (int i = 0; i < group->childCount(); ++i) {
        const QString &ip = group->child(i)->record().IP;
        if (!ip.isEmpty())
            ips << ip.left(MaxAddressLength);
    }
    return ips;
}

void errorBox(const QString &text) { ShowMainMessage(QString(), text, 0, 2, 3, 0); }

// The library's stop request is made from a thread of its own: the worker may
// be inside a slow or unanswered call, and the GUI thread never waits on one.
void requestLibraryStop(const TSysThread &stopped)
{
    if (!stopped.library.udpListen)
        return;
    ++s_workersAlive;
    {
        std::lock_guard lock(s_stopsMutex);
        ++s_stopsPending;
    }
    QThread *thread = CreateWorkerThread([library = stopped.library, addresses = stopped.AddressList] {
        try {
            library.udpListen(DiscoveryListen, addresses, 1);
        } catch (...) {
        }
        {
            std::lock_guard lock(s_stopsMutex);
            --s_stopsPending;
        }
        s_stopsDone.notify_all();
        --s_workersAlive;
    });
    thread->start();
}

class DiscoveryController : public QObject {
public:
    static DiscoveryController &instance()
    {
        static DiscoveryController *controller = [] {
            auto *c = new DiscoveryController;  // lives for the process
            if (QCoreApplication *app = QCoreApplication::instance())
                c->moveToThread(app->thread());
            // A discovery left running (its window destroyed without its
            // close) would otherwise hold the teardown's wait.
            AddWorkerTeardownStop([c] { c->stop(); });
            return c;
        }();
        return *controller;
    }

    bool onOwnThread() const { return QThread::currentThread() == thread(); }

    void start(qint32 mode, const QString &addresses, DeviceTreeModel *tree)
    {
        stop();
        {
            std::lock_guard lock(m_mutex);
            m_failed = false;
        }
        const DiscoveryLibrary lib = CurrentDiscoveryLibrary();
        bool present = false;
        try {
            present = lib.resolve && lib.udpListen && lib.resolve(DiscoveryText::ExportUDPListen);
        } catch (...) {
        }
        if (!present) {
            errorBox(DiscoveryText::CannotLoadDLL);
            // A broadcast start (start-up, a refresh of the tree) ends the
            // display the device list load left open: no pass will.
            if (mode != DiscoveryListen)
                ReportProgress(StatusText::UnFinish, QString(), 1.0);
            return;
        }
        auto state = std::make_shared<TSysThread>();
        state->ModeText = mode == DiscoveryListen ? DiscoveryText::ModeListen
                                                  : DiscoveryText::ModeBroadcast;
        state->AddressList = addresses.toLatin1();
        if (mode != DiscoveryListen)
            state->remoteIPs = remoteGroupAddresses(tree);
        state->library = lib;
        {
            std::lock_guard lock(m_mutex);
            state->generation = ++m_generation;
            m_discoveryThread = state;
        }
        m_tree = tree;
        ++s_workersAlive;
        QThread *thread = CreateWorkerThread([state] {
            runWorker(state);
            --s_workersAlive;
        });
        thread->start(QThread::HighPriority);
    }

    void stop()
    {
        std::shared_ptr<TSysThread> old;
        {
            std::lock_guard lock(m_mutex);
            if (!m_discoveryThread || m_failed)
                return;
            old = std::move(m_discoveryThread);
            m_discoveryThread.reset();
            ++m_generation;
        }
        old->requestStop();
        requestLibraryStop(*old);
    }

    bool failed() const
    {
        std::lock_guard lock(m_mutex);
        return m_failed;
    }
    bool running() const
    {
        std::lock_guard lock(m_mutex);
        return m_discoveryThread != nullptr;
    }

    // GUI thread: a pass arrived. Passes of a stopped discovery are dropped.
    void deliver(std::shared_ptr<PassResult> result)
    {
        m_pending.push_back(std::move(result));
        drainPending();
    }

    void drainPending()
    {
        if (m_busy)
            return;  // a message box of the current pass is open; merge after it
        m_busy = true;
        while (!m_pending.empty()) {
            auto next = std::move(m_pending.front());
            m_pending.pop_front();
            handle(next);
        }
        m_busy = false;
    }

    bool autoRefreshTick(bool on, qint32 minutes, const QString &broadcast, DeviceTreeModel *tree)
    {
        if (!on)
            return false;
        const qint64 limit = qint64(minutes) * 60;
        if (limit >= 0 && qint64(m_refreshSeconds) < limit) {
            ++m_refreshSeconds;
            return false;
        }
        m_refreshSeconds = 0;
        stop();
        start(DiscoveryBroadcast, broadcast, tree);
        return true;
    }

    DiscoveryHooks hooks;

private:
    std::shared_ptr<TSysThread> currentFor(quint64 generation) const
    {
        std::lock_guard lock(m_mutex);
        return m_discoveryThread && m_discoveryThread->generation == generation ? m_discoveryThread : nullptr;
    }

    // A pass whose library call returned no list goes on with the list the
    // last one returned. Only the library's part is kept: the "Remote"
    // group is asked afresh by each broadcast pass, and carrying its answers
    // over too would repeat them, one more copy per pass.
    void carryListOver(PassResult &r)
    {
        if (m_lastListedEpoch != s_libraryEpoch.load()) {
            m_lastListed.clear();
            m_lastListedEpoch = s_libraryEpoch.load();
        }
        if (r.listReturned) {
            m_lastListed.assign(r.FoundDevices.begin(), r.FoundDevices.begin() + std::ptrdiff_t(r.listed));
            return;
        }
        r.FoundDevices.insert(r.FoundDevices.begin(), m_lastListed.begin(), m_lastListed.end());
        r.listed = m_lastListed.size();
    }

    void handle(const std::shared_ptr<PassResult> &pass)
    {
        const PassResult &r = *pass;
        const std::shared_ptr<TSysThread> state = currentFor(r.generation);
        if (!state)
            return;
        if (r.failed) {
            {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_discoveryThread.reset();
            }
            errorBox(DiscoveryText::ErrorUDP);
            if (r.mode == DiscoveryBroadcast)
                ReportProgress(StatusText::UnFinish, QString(), 1.0);
            return;
        }
        carryListOver(*pass);
        if (!mergePass(r)) {
            state->acknowledgePass();
            return;
        }
        // The rest of the pass runs on the next turn of the event loop: the
        // longest stall of a large pass is the merge alone, not merge and sort.
        QMetaObject::invokeMethod(
            this,
            [this, pass, state] {
                const bool wasBusy = std::exchange(m_busy, true);
                if (currentFor(pass->generation))
                    finishPass(*pass);
                else if (hooks.switchTreeMenu)
                    hooks.switchTreeMenu(true);  // stopped meanwhile: only the menus come back
                state->acknowledgePass();
                m_busy = wasBusy;
                drainPending();
            },
            Qt::QueuedConnection);
    }

    // Returns false when the pass found nothing (and ends there).
    bool mergePass(const PassResult &r)
    {
        const DiscoveryHooks h = hooks;
        const bool broadcast = r.mode == DiscoveryBroadcast;
        if (broadcast && r.listReturned)
            ReportProgress(DiscoveryText::RefreshingDeviceTree, QString(), 0.1);
        if (r.FoundDevices.empty()) {
            // A broadcast pass ends the display here as well (its own, or
            // the one the device list load left open at start-up): a
            // start-up where no device answers must not leave the bar and
            // the busy cursor standing at the first step.
            if (broadcast)
                ReportProgress(StatusText::Free, DiscoveryText::Refresh, 1.0);
            return false;
        }
        if (h.switchTreeMenu)
            h.switchTreeMenu(false);
        if (broadcast)
            ReportProgress(DiscoveryText::CreatingOnlineDevice, QString(), 0.2);
        DeviceTreeModel *tree = m_tree.data();
        if (tree)
            MergeDiscoveredDevices(*tree, r.FoundDevices, r.mode, MergeHooks{h.expandNode, h.selectNode});
        if (broadcast)
            ReportProgress(StatusText::Free, DiscoveryText::Refresh, 1.0);
        return true;
    }

    void finishPass(const PassResult &r)
    {
        const DiscoveryHooks h = hooks;
        const bool broadcast = r.mode == DiscoveryBroadcast;
        DeviceTreeModel *tree = nullptr;
        if (App().sortKey >= 0 && App().sortKey <= 2 && h.sortTree)
            h.sortTree();
        TDevicenode *active = h.activeDeviceRecord ? h.activeDeviceRecord() : nullptr;
        if (!broadcast) {
            if (active && std::any_of(r.FoundDevices.begin(), r.FoundDevices.end(),
                                      [active](const TDevicenode &f) { return f.SN == active->SN; }))
                RequestNodeRefresh(active);
            tree = m_tree.data();
            if (tree && tree->firstNode() && tree->firstNode()->childCount() > 0)
                CheckIPConflictsListen(*tree, r.FoundDevices, tree->firstNode()->child(0));
        } else {
            if (!App().firstDiscoveryPass && active)
                RequestNodeRefresh(active);
            App().logClearedFlag = false;
            App().firstDiscoveryPass = false;
            CheckIPConflicts(r.FoundDevices);
        }
        if (h.switchTreeMenu)
            h.switchTreeMenu(true);
        tree = m_tree.data();
        if (tree && tree->firstNode() && h.expandNode)
            h.expandNode(tree->firstNode());
    }

    mutable std::mutex m_mutex;  // m_discoveryThread, m_generation, m_failed
    std::shared_ptr<TSysThread> m_discoveryThread;
    quint64 m_generation = 0;
    bool m_failed = false;

    // GUI thread only
    QPointer<DeviceTreeModel> m_tree;
    std::deque<std::shared_ptr<PassResult>> m_pending;
    // The list the library last returned (GUI thread).
    std::vector<TDevicenode> m_lastListed;
    quint64 m_lastListedEpoch = 0;
    bool m_busy = false;
    quint32 m_refreshSeconds = 0;
};

void deliverPass(std::shared_ptr<PassResult> result)
{
    DiscoveryController &c = DiscoveryController::instance();
    QMetaObject::invokeMethod(
        &c, [result = std::move(result)]() mutable {
            DiscoveryController::instance().deliver(std::move(result));
        },
        Qt::QueuedConnection);
}

}  // namespace

DiscoveryLibrary NetBridgeDiscoveryLibrary()
{
    DiscoveryLibrary lib;
    lib.resolve = [](const char *name) { return NetBridge::ResolveNetProc(name); };
    lib.udpListen = [](qint32 mode, const QByteArray &addresses, quint8 stop) {
        return NetBridge::UDPListen(mode, addresses, stop);
    };
    lib.remoteUDP = [](const QString &ip) { return NetBridge::RemoteUDP(ip); };
    return lib;
}

void SetDiscoveryLibrary(std::optional<DiscoveryLibrary> library)
{
    std::lock_guard lock(s_libraryMutex);
    s_libraryOverride = std::move(library);
    ++s_libraryEpoch;
}

DiscoveryLibrary CurrentDiscoveryLibrary()
{
    {
        std::lock_guard lock(s_libraryMutex);
        if (s_libraryOverride)
            return *s_libraryOverride;
    }
    return NetBridgeDiscoveryLibrary();
}

void SetDiscoveryHooks(DiscoveryHooks hooks)
{
    DiscoveryController::instance().hooks = std::move(hooks);
}

const DiscoveryHooks &CurrentDiscoveryHooks() { return DiscoveryController::instance().hooks; }

void SetDiscoveryListenAddress(const QString &address)
{
    std::lock_guard lock(s_listenMutex);
    s_listenAddress = address;
}

QString DiscoveryListenAddress()
{
    std::lock_guard lock(s_listenMutex);
    return s_listenAddress;
}

void StartDiscovery(qint32 mode, const QString &addresses, DeviceTreeModel *tree, LogRowsModel *)
{
    DiscoveryController &c = DiscoveryController::instance();
    if (c.onOwnThread()) {
        c.start(mode, addresses, tree);
        return;
    }
    QPointer<DeviceTreeModel> guardedTree(tree);
    QMetaObject::invokeMethod(
        &c, [mode, addresses, guardedTree] {
            DiscoveryController::instance().start(mode, addresses, guardedTree.data());
        },
        Qt::QueuedConnection);
}

void StopDiscovery(qint32) { DiscoveryController::instance().stop(); }

bool DiscoveryFailed() { return DiscoveryController::instance().failed(); }

bool DiscoveryRunning() { return DiscoveryController::instance().running(); }

int DiscoveryWorkersAlive() { return s_workersAlive.load(); }

namespace {

RemoteQueryResult callRemoteUDP(const DiscoveryLibrary &library, const QString &ip)
{
    RemoteQueryResult result;
    try {
        result.answer = library.remoteUDP(ip);
    } catch (...) {
        result.failed = true;
    }
    result.finished = true;
    return result;
}

}  // namespace

RemoteQueryResult QueryRemoteDevice(const DiscoveryLibrary &library, const QString &ip)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return callRemoteUDP(library, ip);
    struct Shared {
        std::mutex mutex;
        RemoteQueryResult result;
        QEventLoop *loop = nullptr;  // GUI thread only; null once the caller has left
    };
    auto shared = std::make_shared<Shared>();
    ++s_workersAlive;
    QThread *thread = CreateWorkerThread([shared, library, ip] {
        RemoteQueryResult result = callRemoteUDP(library, ip);
        {
            std::lock_guard lock(shared->mutex);
            shared->result = std::move(result);
        }
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [shared] {
                if (shared->loop)
                    shared->loop->quit();
            },
            Qt::QueuedConnection);
        --s_workersAlive;
    });
    QEventLoop loop;
    shared->loop = &loop;
    thread->start();
    // Quits on the worker's signal, or at once when the application is quitting.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    shared->loop = nullptr;
    std::lock_guard lock(shared->mutex);
    return shared->result;
}

bool AutoRefreshTick(bool autoRefresh, qint32 refreshIntervalMinutes, const QString &broadcastList,
                     DeviceTreeModel *tree, LogRowsModel *)
{
    return DiscoveryController::instance().autoRefreshTick(autoRefresh, refreshIntervalMinutes,
                                                           broadcastList, tree);
}
