// The console's worker threads (discovery passes and stop requests, single
// device queries, window loads, operations) are started here, so that the
// application's teardown can see them all. A worker that is still running
// when the process tears down its statics would use the network bridge, the
// loaded library and Qt's own globals while they are being destroyed; so the
// application object's destruction first stops what never ends by itself
// (the teardown stops) and then waits for every worker to end.
#pragma once

#include <QDeadlineTimer>
#include <QThread>

#include <functional>

// A thread that runs `work` once started; the caller connects to it and
// starts it. Without a `parent` the thread deletes itself once it has ended;
// with one, it goes with its parent. Call on the GUI thread.
QThread *CreateWorkerThread(std::function<void()> work, QObject *parent = nullptr);

// Worker threads started and not yet ended.
int WorkerThreadsAlive();

// Waits until every worker thread has ended, or the deadline has passed;
// queued calls a worker makes to the application object meanwhile are run
// (they find no main window and get the safe answer). Returns whether every
// worker has ended. For the end of the program only: the GUI thread never
// waits for a worker while the console runs.
[[nodiscard]] bool WaitForWorkerThreads(QDeadlineTimer deadline);

// Runs `stop` when the application object is destroyed, before the wait for
// the workers: for a worker that runs until it is told to stop.
void AddWorkerTeardownStop(std::function<void()> stop);
