// Shared by the device window tests: a main-window sink that records what it
// is asked, the stand-in library started in a temporary folder, an MDI area
// whose operation starts are recorded instead of run, device records kept
// for the windows, and the block readers of blocktestsupport.h.
#pragma once

#include "core/windows/deviceopen.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "psi/psimessages.h"
#include "devices/common/deviceframe.h"
#include "tests/devices/support/blocktestsupport.h"
#include "tests/devices/support/simcontrol.h"

#include <QDeadlineTimer>
#include <QLibrary>
#include <QLineEdit>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <vector>

namespace windowtest {

class Sink : public MainWindowSink {
public:
    // OK boxes answer OK; questions Yes `yesAnswers` times, then `answer`.
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r.Text);
        titles.append(r.Title);
        buttons.append(r.Buttons);
        if (r.Buttons == 2)
            return ResultOk;
        return yesAnswers-- > 0 ? ResultYes : answer;
    }
    void showProgress(const TProgressReport &r) override { progress.append(r.Status); }
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &record, quint8 kind) override
    {
        if (const auto *log = std::get_if<TOperationLog>(&record); log && kind == LogKindOperation)
            logCodes.append(log->Codes[0]);
    }

    QStringList messages;
    QStringList titles;
    QList<quint8> buttons;  // the button set of each box
    QStringList progress;
    QList<qint32> logCodes;  // first code of each operation log
    int yesAnswers = 0;
    int answer = ResultNo;
};

// Loads the stand-in beside the test program for the rest of the run, keeps
// its state and journal in `dir`, starts it from its default devices and
// routes main-window requests, and the PSI library's messages, to `sink`.
// False when it cannot be loaded.
inline bool StartStandIn(const QTemporaryDir &dir, Sink &sink)
{
    if (!LoadStandIn(dir, true))
        return false;
    SetMainWindowSink(&sink);
    psi::setMessageSink(ShowPsiMessage);  // as the main window does
    return true;
}

// Operations the device windows start are recorded in `started` instead of run.
inline void RecordOperationStarts(QList<OperationArgs> &started)
{
    started.clear();
    DeviceFrame::SetOperationStarter([&started](DeviceFrame &, OperationArgs args) {
        started.append(std::move(args));
        return true;
    });
}

// Keeps `window` from repainting after it is first shown. No test here looks
// at its pixels through the screen (grab() paints by itself), and repainting
// a large window after every edit made up a fifth of the window tests' time.
class RepaintSkipper : public QObject {
public:
    explicit RepaintSkipper(QWidget *window) : QObject(window) { window->installEventFilter(this); }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        return watched == parent() && event->type() == QEvent::UpdateRequest;
    }
};

// A fresh area for the device windows; operation starts go to `started`.
inline QMdiArea *NewWindowArea(QList<OperationArgs> &started, QSize size = QSize(1000, 900))
{
    auto *area = new QMdiArea;
    area->resize(size);
    new RepaintSkipper(area);
    area->show();
    SetDeviceWindowArea(area);
    OperationSlots().clear();
    RecordOperationStarts(started);
    return area;
}

// Closes the area with its windows; false when operations still ran after
// the wait.
inline bool CloseWindowArea(QMdiArea *&area)
{
    DeviceFrame::SetOperationStarter(nullptr);
    delete area;
    area = nullptr;
    const bool idle = QTest::qWaitFor([] { return RunningOperationCount() == 0; }, 5000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return idle;
}

// Device records that outlive the windows shown on them.
class Records {
public:
    TDevicenode *keep(TDevicenode record)
    {
        m_all.push_back(std::make_unique<TDevicenode>(std::move(record)));
        return m_all.back().get();
    }
    TDevicenode *last() const { return m_all.back().get(); }

private:
    std::vector<std::unique_ptr<TDevicenode>> m_all;
};

// An online device as the search finds it.
inline TDevicenode OnlineRecord(const QString &typeKey, const QString &name, const QString &model,
                                const QString &ip, const QString &software)
{
    TDevicenode r;
    r.TypeKey = typeKey;
    r.Name = name;
    r.ModelName = model;
    r.IP = ip;
    r.SoftwareVersion = software;
    r.Online = 1;
    return r;
}

// The window shown for `record` over the given blocks, null when it is not a `Window`.
// Waits for `done`, handling events as they come, without the test
// library's 10 ms naps: a load or send ends within a millisecond or two,
// and the naps made up most of the device-window tests' time.
template <typename Done>
bool WaitUntil(Done done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::usleep(200);
    }
    QCoreApplication::processEvents();
    return true;
}

template <typename Window>
Window *OpenWindow(TDevicenode *record, LoadResult load)
{
    return qobject_cast<Window *>(ShowOrCreateDeviceForm(record, std::move(load)));
}

// Opens the device's window through the real load from the stand-in (and
// lets operations run for real from then on); null when none opened.
template <typename Window>
Window *OpenFromStandIn(TDevicenode *record)
{
    DeviceFrame::SetOperationStarter(nullptr);
    OpenDeviceWindow(record);
    if (!WaitUntil([] { return RunningLoadCount() == 0; }))
        return nullptr;
    return qobject_cast<Window *>(DeviceWindowOf(record));
}

inline bool WaitForOperations()
{
    return WaitUntil([] { return RunningOperationCount() == 0; });
}

// No operation and no load running: a successful send ends with the
// window's reload.
inline bool Settled()
{
    return WaitUntil([] { return RunningOperationCount() == 0 && RunningLoadCount() == 0; });
}

// What the stand-in now holds for a block, at most `capacity` bytes, cut to
// the length it reports; empty when the load failed.
inline QByteArray LoadFromStandIn(const char *block, const QString &ip, int capacity, qint32 index = 0)
{
    QByteArray bytes(capacity, '\0');
    qint32 count = capacity;
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, ip, bytes.data(), &count, &index))
        return {};
    return bytes.left(count);
}

template <typename T>
T *Find(QWidget *w, const char *name)
{
    T *child = w->findChild<T *>(QLatin1String(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

// Leaves a control as a click elsewhere would.
inline void FocusOut(QWidget *w)
{
    QFocusEvent out(QEvent::FocusOut);
    QCoreApplication::sendEvent(w, &out);
}

// What the emptied edit `edit` shows after `keys` are typed into it.
inline QString TypedInto(QWidget *w, const QString &edit, const QString &keys = QStringLiteral("a1b2"))
{
    auto *e = Find<QLineEdit>(w, edit.toLatin1().constData());
    e->clear();
    QTest::keyClicks(e, keys);
    return e->text();
}

using blocktest::Patterned;
using blocktest::U16;
using blocktest::U32;

}  // namespace windowtest
