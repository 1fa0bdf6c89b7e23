#include "core/operations/operationthread.h"

#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/initialloads.h"
#include "core/operations/opslots.h"
#include "core/operations/sendsequences.h"
#include "core/operations/workerthreads.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <utility>

namespace {

QMutex g_tableMutex;
QHash<QString, OperationWorkFn> &Registered()
{
    static QHash<QString, OperationWorkFn> table;
    return table;
}

QMutex g_checkMutex;
std::function<quint64(const TDevicenode *)> &TreeIdentity()
{
    static std::function<quint64(const TDevicenode *)> identityOf;
    return identityOf;
}

std::atomic<int> g_running{0};

const QStringList kParseOps = {
    QStringLiteral("ParseMux"),      QStringLiteral("ParseOldSCR"), QStringLiteral("ParseMuxScr"),
    QStringLiteral("ParseIPEncMux"), QStringLiteral("ParseNewMux"), QStringLiteral("ParseIPSCR"),
};
const QStringList kConfigOps = {OperationTexts::Recall, OperationTexts::LoadDefault, OperationTexts::SaveDefault};
const QStringList kFileOps = {OperationTexts::Update, OperationTexts::SendPSI};
const QStringList kRefreshOps = {
    QStringLiteral("SetMuxScrProg"),         QStringLiteral("SetMuxScrBackupParam"),
    QStringLiteral("SetMuxScr"),             QStringLiteral("SetMuxScrEncParam"),
    QStringLiteral("SetIPEnc"),              QStringLiteral("SetIPEncBackupParam"),
    QStringLiteral("SetIPEncEncParam"),      QStringLiteral("SetNewMux"),
    QStringLiteral("SetMuxScrOneEncParam"),  QStringLiteral("SetIPEncOneEncParam"),
    QStringLiteral("SetIPEncMux"),           QStringLiteral("SetIPEncMuxBackupParam"),
    QStringLiteral("SetIPEncMuxOneEncParam"), QStringLiteral("SetIPEncMuxEncParam"),
    QStringLiteral("StartMuxScr"),
    // The multiplexers' "Clear Program" (work registered by devices/mux).
    QStringLiteral("ClearMuxProg"),          QStringLiteral("ClearNewMuxProg"),
};

OperationOwner *OwnerOf(QObject *object) { return object ? dynamic_cast<OperationOwner *>(object) : nullptr; }

void RefreshWindowNode(QObject *window)
{
    if (OperationOwner *owner = OwnerOf(window))
        if (TDevicenode *node = owner->operationNode())
            RequestNodeRefresh(node);
}

}  // namespace

void RegisterOperationWork(const QString &operation, OperationWorkFn work)
{
    QMutexLocker lock(&g_tableMutex);
    Registered().insert(operation, std::move(work));
}

void UnregisterOperationWork(const QString &operation)
{
    QMutexLocker lock(&g_tableMutex);
    Registered().remove(operation);
}

OperationWorkFn FindOperationWork(const QString &operation)
{
    {
        QMutexLocker lock(&g_tableMutex);
        const auto it = Registered().constFind(operation);
        if (it != Registered().constEnd())
            return *it;
    }
    if (OperationWork work = WorkFor(operation))
        return work;
    return {};
}

const QStringList &SaveThreadOps()
{
    static const QStringList ops = [] {
        QStringList all = kFileOps + kConfigOps + kParseOps;
        all << QStringLiteral("BackupScr") << QStringLiteral("BackupIPScr") << QStringLiteral("BackupQam")
            << QStringLiteral("BackupHDEnc") << QStringLiteral("BackupEnc") << QStringLiteral("SetMuxParam")
            << QStringLiteral("SetMuxScr") << QStringLiteral("SetIPEnc") << QStringLiteral("SetIPEncMux")
            << QStringLiteral("SetNewMux") << QStringLiteral("SetHDEncoder") << QStringLiteral("SetMuxScrParam")
            << QStringLiteral("SetMuxScrEncParam") << QStringLiteral("SetIPEncEncParam")
            << QStringLiteral("SetIPEncMuxEncParam") << QStringLiteral("SetMuxScrOneEncParam")
            << QStringLiteral("SetIPEncOneEncParam") << QStringLiteral("SetIPEncMuxOneEncParam")
            << QStringLiteral("SetHDEnc4OneEncParam") << QStringLiteral("SetHDEnc4AllEncParam")
            << QStringLiteral("SetHDEnc4Param") << QStringLiteral("MultiEncParam") << QStringLiteral("VekParam")
            << QStringLiteral("SetMuxScrQamParam") << QStringLiteral("SetMuxScrBackupParam")
            << QStringLiteral("SetIPEncBackupParam") << QStringLiteral("SetIPEncMuxBackupParam")
            << QStringLiteral("SetSCR") << QStringLiteral("SetIPSCR") << QStringLiteral("SetIPScrHostIPParam")
            << QStringLiteral("StartMux") << QStringLiteral("StartMuxScr") << QStringLiteral("SetMuxProg")
            << QStringLiteral("SetMuxScrProg") << QStringLiteral("SetQAMMod") << QStringLiteral("SetEncoder");
        return all;
    }();
    return ops;
}

bool IsFileOperation(const QString &operation) { return kFileOps.contains(operation); }
bool IsParseOperation(const QString &operation) { return kParseOps.contains(operation); }
bool IsConfigOperation(const QString &operation) { return kConfigOps.contains(operation); }
bool WorkResultCounts(const QString &operation)
{
    return IsFileOperation(operation) || IsParseOperation(operation) || IsConfigOperation(operation);
}

EndReport EndReportFor(const QString &operation)
{
    if (IsParseOperation(operation))
        return EndReport::ParseFinish;
    if (IsConfigOperation(operation))
        return EndReport::ConfigRefresh;
    if (operation == OperationTexts::Update)
        return EndReport::UpdateFinish;
    if (kRefreshOps.contains(operation))
        return EndReport::RefreshWindow;
    return EndReport::Free;
}

void SetTreeRecordIdentity(std::function<quint64(const TDevicenode *)> identityOf)
{
    QMutexLocker lock(&g_checkMutex);
    TreeIdentity() = std::move(identityOf);
}

namespace {
// The tree belongs to the GUI thread: only there is it looked at.
bool OnGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}
}  // namespace

DeviceRecordRef TreeRecordRef(TDevicenode *record)
{
    QMutexLocker lock(&g_checkMutex);
    const quint64 identity = record && TreeIdentity() && OnGuiThread() ? TreeIdentity()(record) : 0;
    return {record, identity};
}

bool IsTreeRecordAlive(const DeviceRecordRef &ref)
{
    if (!ref.record)
        return false;
    QMutexLocker lock(&g_checkMutex);
    if (!TreeIdentity())
        return true;
    return ref.identity != 0 && OnGuiThread() && TreeIdentity()(ref.record) == ref.identity;
}

int RunningOperationCount() { return g_running.load(); }

// What the worker and the GUI side share. The worker writes it before it
// ends; the GUI side reads it after the thread's finished signal.
struct TSaveThread::Shared {
    OperationArgs args;
    OperationResult result;
    bool noSlot = false;
    bool readBackWanted = false;  // a commit can adopt what the device holds
    std::atomic<bool> finished{false};
};

void SettleCommits(const BlockCommits &commits, const OperationResult &result)
{
    for (const BlockCommit &commit : commits) {
        if (result.took(commit.block, commit.index)) {
            if (commit.take)
                commit.take();
            continue;
        }
        if (result.readBack && commit.adopt && commit.adopt(*result.readBack))
            continue;
        if (commit.putBack)
            commit.putBack();
    }
}

namespace {

// The device's blocks as the type's load reads them, without a word to the
// operator: no progress and no question (a failed call is simply not read).
// A read-back cut short still holds every block it got.
std::shared_ptr<const LoadResult> ReadBackDevice(const TDevicenode &node, const StopFlag &stop)
{
    const TypeLoader loader = LoaderForType(node.TypeKey);
    if (!loader)
        return {};
    auto silent = MakeStopFlag();
    silent->store(true);
    const WorkerStopBinding quiet(silent);
    auto out = std::make_shared<LoadResult>();
    out->typeKey = node.TypeKey;
    if (!loader(node, *out, stop) && IsStopped(stop))
        return {};  // a stop during the read-back settles as any stop does
    return out;
}

}  // namespace

TSaveThread::TSaveThread(OperationArgs args, QObject *owner, TDevicenode *record, BlockCommits commits)
    : m_shared(std::make_shared<Shared>()), m_stop(MakeStopFlag()), m_owner(owner), m_commits(std::move(commits)),
      m_record(TreeRecordRef(record))
{
    m_shared->args = std::move(args);
    m_shared->result.operation = m_shared->args.operation;
    m_shared->readBackWanted =
        std::any_of(m_commits.cbegin(), m_commits.cend(), [](const BlockCommit &c) { return bool(c.adopt); });
}

TSaveThread *TSaveThread::Start(OperationArgs args, QObject *owner, TDevicenode *record, BlockCommits commits)
{
    auto *op = new TSaveThread(std::move(args), owner, record, std::move(commits));
    const QString name = op->m_shared->args.operation;
    // The display the starting step opened is the operation's from here on:
    // a step refused while it runs leaves it standing.
    if (op->m_shared->args.hasNode)
        HandProgressDisplayTo(op->m_shared->args.node.Name, op->m_stop);
    op->m_thread = CreateWorkerThread([op] { op->run(); }, op);
    connect(op->m_thread, &QThread::finished, op, &TSaveThread::onWorkerEnded);
    ++g_running;
    QThread::Priority priority = QThread::NormalPriority;
    if (IsFileOperation(name))
        priority = QThread::HighestPriority;
    else if (IsParseOperation(name) || IsConfigOperation(name))
        priority = QThread::HighPriority;
    op->m_thread->start(priority);
    return op;
}

bool TSaveThread::isFinished() const { return m_shared->finished.load(); }

void TSaveThread::run()
{
    Shared &s = *m_shared;
    const OperationArgs &args = s.args;
    const WorkerStopBinding quietOnceStopped(m_stop);
    const std::optional<SlotTicket> ticket =
        OperationSlots().claim(args.hasNode ? args.node.IP : QString(), m_stop);
    if (!ticket) {
        s.noSlot = true;
        // The window stopped listening for this operation; one that never
        // ran must not leave discovery stopped.
        if (OperationRestartsListening(args.operation))
            RestartListening();
        return;
    }
    s.result.failed = false;
    bool ok = true;
    // Every work runs here, file transfers included: the window stays live
    // while a large update file goes to the device.
    if (const OperationWorkFn work = FindOperationWork(args.operation))
        ok = work(args, s.result, m_stop);
    s.result.operation = args.operation;
    if (WorkResultCounts(args.operation))
        s.result.failed = !ok;
    const bool wentThrough = ok && !s.result.givenUp;
    if (s.readBackWanted && !wentThrough && args.hasNode && !IsStopped(m_stop))
        s.result.readBack = ReadBackDevice(args.node, m_stop);
    // A stopped operation's slot was freed by StopOperations; the release is
    // then a no-op (the ticket no longer matches).
    OperationSlots().release(*ticket);
}

void TSaveThread::onWorkerEnded()
{
    m_shared->finished = true;
    --g_running;
    // The worker has ended: the end of the display it opened is reported
    // from here (or was, by the stop).
    TakeProgressDisplaysOf(m_stop);
    const bool stopped = m_shared->noSlot || IsStopped(m_stop);
    // The worker has ended: its result, the blocks the device took up to a
    // stop included, is complete. The commits settle against this
    // operation's result alone.
    const BlockCommits commits = std::exchange(m_commits, {});
    OperationOwner *owner = OwnerOf(m_owner.data());
    if (stopped) {
        if (owner)
            owner->operationStopped(m_shared->result, commits);
    } else {
        if (owner)
            owner->operationFinished(m_shared->result, commits);
        reportEnd();
    }
    emit ended(stopped);
    deleteLater();
}

void TSaveThread::reportEnd()
{
    const OperationArgs &args = m_shared->args;
    const OperationResult &result = m_shared->result;
    const QString name = args.hasNode ? args.node.Name : QString();
    const EndReport kind = EndReportFor(args.operation);
    const auto free = [&] {
        if (args.hasNode)
            ReportProgress(StatusText::Free, name, 1.0);
    };
    if (!result.failed) {
        switch (kind) {
        case EndReport::Free:
        case EndReport::ConfigRefresh:
            // A given-up step already ended the display with "UnFinish".
            if (!result.givenUp)
                free();
            break;
        case EndReport::RefreshWindow:
            // Only a step that went through reloads the window. After a
            // given-up step the window keeps the operator's edits for the
            // next Apply; its blocks hold what the device took (commits).
            if (!result.givenUp)
                RefreshWindowNode(args.window);
            break;
        case EndReport::ParseFinish:
            RefreshWindowNode(args.window);
            ShowMainMessage(name, OperationTexts::ParseProgFinish, 0, 2, 0, 0);
            break;
        case EndReport::UpdateFinish:
            ShowMainMessage(QString(), name + OperationTexts::UpdateSuccess, 0, 2, 0, 0);
            free();
            break;
        }
    }
    if (kind == EndReport::ConfigRefresh) {
        QTimer::singleShot(100, QCoreApplication::instance(), [ref = m_record] {
            if (IsTreeRecordAlive(ref))
                RequestNodeRefresh(ref.record);
        });
    }
}

bool OperationRestartsListening(const OperationArgs &args)
{
    return IsConfigOperation(args.operation) || PlanSendSteps(args).listenOnGiveUp;
}
