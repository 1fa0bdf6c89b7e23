#include "core/operations/workerthreads.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Long enough for a stopped worker to finish its current library call on a
// loaded machine; a worker that takes longer is taken to be stuck.
constexpr int TeardownWaitMs = 10000;

struct Registry {
    QMutex mutex;
    std::vector<QThread *> threads;  // created and not yet destroyed
    std::vector<std::function<void()>> stops;
    bool teardownHooked = false;
};

// Never destroyed: a worker still ending may look itself up while the
// process tears down its statics.
Registry &Workers()
{
    static Registry *const registry = new Registry;
    return *registry;
}

std::vector<QThread *> ListedThreads()
{
    Registry &r = Workers();
    QMutexLocker lock(&r.mutex);
    return r.threads;
}

void Forget(QThread *thread)
{
    Registry &r = Workers();
    QMutexLocker lock(&r.mutex);
    std::erase(r.threads, thread);
}

// A worker blocked on a queued call to the application object waits for the
// GUI thread, which is the one waiting here.
void RunQueuedCallsToTheApplication()
{
    if (QCoreApplication *app = QCoreApplication::instance(); app && QThread::currentThread() == app->thread())
        QCoreApplication::sendPostedEvents(app, QEvent::MetaCall);
}

void TearDownWorkers()
{
    Registry &r = Workers();
    std::vector<std::function<void()>> stops;
    {
        QMutexLocker lock(&r.mutex);
        stops = r.stops;
    }
    for (const std::function<void()> &stop : stops)
        stop();
    const bool ended = WaitForWorkerThreads(QDeadlineTimer(TeardownWaitMs));
    {
        QMutexLocker lock(&r.mutex);
        r.teardownHooked = false;  // a later application object hooks it again
    }
    if (ended)
        return;
    // It would run on while the statics it uses are destroyed under it.
    qWarning().noquote() << "worker threads still running at exit:" << WorkerThreadsAlive();
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

// Caller holds the registry's mutex.
void HookTeardown(Registry &r)
{
    if (std::exchange(r.teardownHooked, true))
        return;
    qAddPostRoutine(TearDownWorkers);
}

}  // namespace

QThread *CreateWorkerThread(std::function<void()> work, QObject *parent)
{
    QThread *thread = QThread::create(std::move(work));
    if (parent)
        thread->setParent(parent);
    else
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QObject::destroyed, [thread] { Forget(thread); });
    Registry &r = Workers();
    QMutexLocker lock(&r.mutex);
    r.threads.push_back(thread);
    HookTeardown(r);
    return thread;
}

int WorkerThreadsAlive()
{
    const std::vector<QThread *> threads = ListedThreads();
    return int(std::count_if(threads.begin(), threads.end(), [](const QThread *t) { return t->isRunning(); }));
}

// The listed threads stay valid here: they are deleted on the GUI thread's
// event loop, which does not run while this waits.
bool WaitForWorkerThreads(QDeadlineTimer deadline)
{
    for (;;) {
        RunQueuedCallsToTheApplication();
        const std::vector<QThread *> threads = ListedThreads();
        const bool ended = std::all_of(threads.begin(), threads.end(),
                                       [](QThread *t) { return t->wait(QDeadlineTimer(5)); });
        // A worker that ended may have started another meanwhile.
        if (ended && ListedThreads() == threads)
            return true;
        if (deadline.hasExpired())
            return false;
    }
}

void AddWorkerTeardownStop(std::function<void()> stop)
{
    Registry &r = Workers();
    QMutexLocker lock(&r.mutex);
    r.stops.push_back(std::move(stop));
}
