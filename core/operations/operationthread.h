// The operation thread: one worker per named device operation. It claims an
// operation slot, runs the work its name selects on a copy of the arguments,
// frees the slot and reports the end on the GUI thread. A stopped operation
// (StopOperations set its flag and freed its slot) ends without an end step
// of its own. The GUI thread never waits for the worker.
#pragma once

#include "core/messages/sharedtexts.h"
#include "core/network/devicecall.h"
#include "core/operations/operationargs.h"
#include "core/operations/operationtexts.h"

#include <QObject>
#include <QPointer>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The work of one operation, run on the worker; true when it completed.
using OperationWorkFn = std::function<bool(const OperationArgs &, OperationResult &, const StopFlag &)>;

// The dispatch table. Work registered here wins; otherwise the send-sequence
// module's table (WorkFor) is asked. Registration is done at start-up.
void RegisterOperationWork(const QString &operation, OperationWorkFn work);
void UnregisterOperationWork(const QString &operation);
OperationWorkFn FindOperationWork(const QString &operation);

// Every operation name the console issues.
const QStringList &SaveThreadOps();

// How an operation ends when its work did not fail.
enum class EndReport {
    Free,             // "Free"
    RefreshWindow,    // refresh the window's node, no "Free"
    ParseFinish,      // refresh the window's node, then "ParseProgFinish"
    UpdateFinish,     // success box, then "Free"
    ConfigRefresh,    // "Free"; refresh the node 100 ms later even after a failure
};
EndReport EndReportFor(const QString &operation);
[[nodiscard]] bool IsFileOperation(const QString &operation);
[[nodiscard]] bool IsParseOperation(const QString &operation);
[[nodiscard]] bool IsConfigOperation(const QString &operation);
// Whether the work's result decides the end ("FFailed"): parses, the
// configuration commands and the file operations. For the others only a
// given-up step (result.givenUp) changes the end: no "Free" then.
[[nodiscard]] bool WorkResultCounts(const QString &operation);

// One block an operation sends for its window: the window goes on holding
// what the device holds, so its own copy takes the sent block (`take`) only
// once the device took it (the block name, and the index when one is given,
// among the operation's taken blocks). A window that holds the sent block
// already puts back what the device holds when it was not taken (`putBack`).
//
// A Set that failed may still have reached the device (its answer was lost),
// so a commit that can `adopt` a read-back learns what the device holds
// instead of guessing: after a step that did not go through, the worker reads
// the device's blocks back and `adopt` takes this block from them, keeping
// the operator's unsent edits on top. It returns false when the read-back
// lacks the block; `putBack` runs then.
struct BlockCommit {
    QString block;
    std::optional<qint32> index;
    std::function<void()> take;
    std::function<void()> putBack = {};
    std::function<bool(const LoadResult &)> adopt = {};
};
using BlockCommits = QList<BlockCommit>;

// Runs, for each commit, `take` when `result` lists its block as taken;
// otherwise `adopt` with the read-back when there is one and it holds the
// block, else `putBack`.
void SettleCommits(const BlockCommits &commits, const OperationResult &result);

// A window that starts operations and takes their results back (on the GUI
// thread). Each operation carries the commits of its own step and hands
// them back with its own result, whatever order the ends come in.
class OperationOwner {
public:
    virtual ~OperationOwner() = default;
    // The tree record to refresh; null when the window no longer has one.
    virtual TDevicenode *operationNode() const = 0;
    // The operation ended; its end report follows.
    virtual void operationFinished(const OperationResult &result, const BlockCommits &commits) = 0;
    // The operation was stopped, or found no operation slot: no end report
    // follows. `result` lists what the device took before the stop.
    virtual void operationStopped(const OperationResult &result, const BlockCommits &commits) = 0;
};

// The identity of the tree node whose record this is, 0 when none is (the
// main window installs the look-up in its tree). GUI thread only.
void SetTreeRecordIdentity(std::function<quint64(const TDevicenode *)> identityOf);
// The record with the identity of its node, to be checked later with
// IsTreeRecordAlive: taken on the GUI thread before a worker or a queued
// call, checked on the GUI thread after it. Without a look-up installed,
// every record is taken as alive.
[[nodiscard]] DeviceRecordRef TreeRecordRef(TDevicenode *record);
[[nodiscard]] bool IsTreeRecordAlive(const DeviceRecordRef &ref);

class TSaveThread : public QObject {
    Q_OBJECT
public:
    // Starts the operation and returns at once. `owner` (an OperationOwner,
    // may be null) receives the result; args.window (an OperationOwner too)
    // is the window whose node the end refreshes, for the operations that
    // refresh one; `record` is the tree record the configuration commands
    // refresh. All three are used on the GUI thread only, and only while
    // they still exist. `commits` go back to the owner with this
    // operation's own result.
    static TSaveThread *Start(OperationArgs args, QObject *owner = nullptr, TDevicenode *record = nullptr,
                              BlockCommits commits = {});

    const StopFlag &stopFlag() const { return m_stop; }
    // True once the worker has ended (stopped or not).
    bool isFinished() const;

signals:
    // After the end report (or, for a stopped operation, after the worker ended).
    void ended(bool stopped);

private:
    TSaveThread(OperationArgs args, QObject *owner, TDevicenode *record, BlockCommits commits);
    void run();             // worker
    void onWorkerEnded();   // GUI thread
    void reportEnd();       // GUI thread

    struct Shared;
    std::shared_ptr<Shared> m_shared;
    StopFlag m_stop;
    QPointer<QObject> m_owner;
    BlockCommits m_commits;
    DeviceRecordRef m_record;
    class QThread *m_thread = nullptr;
};

// Number of operation threads not yet ended (tests and shutdown).
int RunningOperationCount();

// Whether an operation restarts discovery listening at its end (so the
// window stops listening before it starts).
[[nodiscard]] bool OperationRestartsListening(const OperationArgs &args);
