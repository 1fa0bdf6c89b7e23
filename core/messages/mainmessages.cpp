#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"

#include "psi/psimessages.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QList>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <utility>

// Every request ends on the thread that installed the sink (the GUI thread):
// directly when the caller is already there, otherwise as a blocking queued
// call onto the application object, which lives on that thread. Without a
// sink, or with no way to reach its thread, a request gets the safe answer
// (No for a question) and is written to the debug log.

namespace {

std::atomic<MainWindowSink *> g_sink{nullptr};
std::atomic<QThread *> g_sinkThread{nullptr};

// The stop flag of the operation this thread works for, if any.
thread_local std::shared_ptr<std::atomic<bool>> t_workerStop;

bool Stopped(const std::shared_ptr<std::atomic<bool>> &stop) { return stop && stop->load(); }

QString Cut255(const QString &s) { return s.left(255); }

int UnansweredResult(quint8 buttons) { return buttons == 2 ? int(ResultOk) : int(ResultNo); }

enum class Route { Direct, Queued, None };

Route RouteForCaller()
{
    QThread *sinkThread = g_sinkThread.load();
    if (!g_sink.load() || !sinkThread)
        return Route::None;
    if (QThread::currentThread() == sinkThread)
        return Route::Direct;
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == sinkThread)
        return Route::Queued;
    return Route::None;
}

// Runs `work` with the sink on its thread and waits for it. `work` is not run
// when there is no sink by the time it would run; the caller's defaults stand.
template <typename Work>
bool Deliver(Work work)
{
    const std::shared_ptr<std::atomic<bool>> stop = t_workerStop;
    if (Stopped(stop))
        return false;
    switch (RouteForCaller()) {
    case Route::Direct:
        if (MainWindowSink *sink = g_sink.load()) {
            work(*sink);
            return true;
        }
        return false;
    case Route::Queued: {
        bool delivered = false;
        const bool posted = QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [&] {
                // Stopped while the request waited: the stop has spoken last.
                if (Stopped(stop))
                    return;
                if (MainWindowSink *sink = g_sink.load()) {
                    work(*sink);
                    delivered = true;
                }
            },
            Qt::BlockingQueuedConnection);
        return posted && delivered;
    }
    case Route::None:
        return false;
    }
    return false;
}

}  // namespace

WorkerStopBinding::WorkerStopBinding(std::shared_ptr<std::atomic<bool>> stop)
    : m_previous(std::exchange(t_workerStop, std::move(stop)))
{
}

WorkerStopBinding::~WorkerStopBinding() { t_workerStop = std::move(m_previous); }

QString ComposeMessageText(const TMessageBoxRequest &request)
{
    return request.Title.isEmpty() ? request.Text : request.Title + QLatin1Char(':') + request.Text;
}

void SetMainWindowSink(MainWindowSink *sink)
{
    g_sinkThread.store(sink ? QThread::currentThread() : nullptr);
    g_sink.store(sink);
}

MainWindowSink *CurrentMainWindowSink() { return g_sink.load(); }

int ShowMainMessage(const QString &title, const QString &text, quint8 textFlag, quint8 buttons,
                    quint8 dialogType, qint32 helpContext)
{
    TMessageBoxRequest request;
    request.Title = Cut255(title);
    request.Text = Cut255(text);
    request.TextFlag = textFlag;
    request.DialogType = dialogType;
    request.Buttons = buttons;
    request.HelpContext = helpContext;
    int result = UnansweredResult(buttons);
    if (!Deliver([&](MainWindowSink &sink) { result = sink.showMessageBox(request); }) && !Stopped(t_workerStop))
        qWarning().noquote() << "unanswered message:" << request.Title << request.Text;
    return result;
}

namespace {

// The progress displays that are open, each with the step that opened it
// and the device name it reports under: the worker of an operation or load
// (its stop flag), or the GUI thread's own step (null). The status line has
// one bar and shows the latest report, whichever step sent it; a step's end
// ends only the displays that step opened, so a device that shares a name
// with another never ends the other's display, and an end from a step that
// opened none ends nobody's. Reports come from any thread.
struct OpenDisplay {
    const void *step;
    QString deviceName;
};
QMutex g_openDisplaysLock;
QList<OpenDisplay> g_openDisplays;

const void *CallingStep() { return t_workerStop.get(); }

bool OpenedBy(const void *step, const QString &deviceName)
{
    for (const OpenDisplay &d : std::as_const(g_openDisplays))
        if (d.step == step && d.deviceName == deviceName)
            return true;
    return false;
}

bool OpenedByAnother(const void *step)
{
    for (const OpenDisplay &d : std::as_const(g_openDisplays))
        if (d.step != step)
            return true;
    return false;
}

bool HoldsAny(const void *step)
{
    for (const OpenDisplay &d : std::as_const(g_openDisplays))
        if (d.step == step)
            return true;
    return false;
}

// Notes what the report does to the open displays and tells whether it
// reaches the status line: every step's start, moves and end do; an end
// from a step that holds no display while another step's is open does not.
[[nodiscard]] bool NoteDisplay(const TProgressReport &report)
{
    const QMutexLocker lock(&g_openDisplaysLock);
    // A stopped worker's report is dropped on its way (Deliver) and opens
    // nothing: the stop has ended that step's display.
    if (Stopped(t_workerStop))
        return false;
    const void *step = CallingStep();
    const bool ends = report.Fraction >= 1
                      && (report.Status == StatusText::Free || report.Status == StatusText::UnFinish);
    if (ends) {
        // A window closed, a question answered No, a refused claim: while
        // another step's display is open, such an end ends nothing.
        if (!HoldsAny(step) && OpenedByAnother(step))
            return false;
        // A step's end ends every display it opened, the tables it showed
        // under their own names included.
        g_openDisplays.removeIf([&](const OpenDisplay &d) { return d.step == step; });
        return true;
    }
    if (report.Fraction < 1 && !OpenedBy(step, report.DeviceName))
        g_openDisplays.append({step, report.DeviceName});
    return true;
}

}  // namespace

void ReportProgress(const QString &status, const QString &deviceName, double fraction)
{
    TProgressReport report;
    report.Fraction = fraction;
    report.DeviceName = Cut255(deviceName);
    report.Status = Cut255(status);
    if (NoteDisplay(report))
        Deliver([&](MainWindowSink &sink) { sink.showProgress(report); });
}

bool ProgressDisplayOpen(const QString &deviceName)
{
    const QMutexLocker lock(&g_openDisplaysLock);
    return OpenedBy(CallingStep(), Cut255(deviceName));
}

bool ProgressDisplayOfAnother()
{
    const QMutexLocker lock(&g_openDisplaysLock);
    const void *step = CallingStep();
    return OpenedByAnother(step) && !HoldsAny(step);
}

void EndRefusedStep(const QString &deviceName, bool unFinishWithoutDisplay)
{
    if (ProgressDisplayOpen(deviceName) || (unFinishWithoutDisplay && !ProgressDisplayOfAnother()))
        ReportProgress(StatusText::UnFinish, deviceName, 1.0);
}

void EndStep(const QString &deviceName, bool unfinished)
{
    if (!ProgressDisplayOfAnother())
        ReportProgress(unfinished ? StatusText::UnFinish : StatusText::Free, deviceName, 1.0);
}

void HandProgressDisplayTo(const QString &deviceName, const std::shared_ptr<std::atomic<bool>> &operation)
{
    const QMutexLocker lock(&g_openDisplaysLock);
    const void *step = CallingStep();
    const QString name = Cut255(deviceName);
    for (OpenDisplay &d : g_openDisplays)
        if (d.step == step && d.deviceName == name)
            d.step = operation.get();
}

void TakeProgressDisplaysOf(const std::shared_ptr<std::atomic<bool>> &operation)
{
    if (!operation)
        return;
    const QMutexLocker lock(&g_openDisplaysLock);
    const void *step = CallingStep();
    for (OpenDisplay &d : g_openDisplays)
        if (d.step == operation.get())
            d.step = step;
    // One display per step and name.
    QList<OpenDisplay> unique;
    for (const OpenDisplay &d : std::as_const(g_openDisplays))
        if (!std::any_of(unique.cbegin(), unique.cend(),
                         [&](const OpenDisplay &u) { return u.step == d.step && u.deviceName == d.deviceName; }))
            unique.append(d);
    g_openDisplays = unique;
}

void EndStoppedSteps(const QList<std::shared_ptr<std::atomic<bool>>> &stopped, bool everyDisplay)
{
    bool reaches = false;
    {
        const QMutexLocker lock(&g_openDisplaysLock);
        const qsizetype before = g_openDisplays.size();
        if (everyDisplay)
            g_openDisplays.clear();
        else
            g_openDisplays.removeIf([&](const OpenDisplay &d) {
                return std::any_of(stopped.cbegin(), stopped.cend(), [&](const auto &s) { return s.get() == d.step; });
            });
        // A stop that ended no display leaves another step's alone.
        reaches = g_openDisplays.size() < before || g_openDisplays.isEmpty();
    }
    if (!reaches)
        return;
    TProgressReport report;
    report.Fraction = 1.0;
    report.Status = StatusText::UnFinish;
    Deliver([&](MainWindowSink &sink) { sink.showProgress(report); });
}

void RequestNodeRefresh(TDevicenode *node)
{
    Deliver([&](MainWindowSink &sink) { sink.refreshNode(node); });
}

void PostLogRecord(const QString &target, const LogRecordVariant &record, quint8 kind)
{
    if (target != QLatin1String("Log"))
        return;
    Deliver([&](MainWindowSink &sink) { sink.addLogRecord(record, kind); });
}

void ShowPsiMessage(const psi::Message &message)
{
    constexpr quint8 Information = 0, Confirmation = 1, Warning = 2, ButtonsOk = 2;
    const quint8 type = message.style == psi::MessageStyle::Warning        ? Warning
                        : message.style == psi::MessageStyle::Confirmation ? Confirmation
                                                                           : Information;
    ShowMainMessage(message.title, message.text, 0, ButtonsOk, type);
}
