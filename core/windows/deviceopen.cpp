#include "core/windows/deviceopen.h"

#include "core/messages/mainmessages.h"
#include "core/messages/opendisplays.h"
#include "core/messages/sharedtexts.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/operations/workerthreads.h"
#include "core/tree/devicetree.h"
#include "core/windows/genericdevicewindow.h"

#include <QCoreApplication>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <atomic>

namespace {

QHash<QString, DeviceWindowFactory> &Factories()
{
    static QHash<QString, DeviceWindowFactory> table;
    return table;
}

QPointer<QMdiArea> &Area()
{
    static QPointer<QMdiArea> area;
    return area;
}

std::atomic<int> g_loads{0};

// Type keys with a device window.
bool HasWindowClass(const QString &typeKey) { return LoaderForType(typeKey) != nullptr; }

void Report(const QString &status, const QString &name, double fraction) { ReportProgress(status, name, fraction); }

// The load worker: claims a slot, refuses an offline device, loads, frees the
// slot and hands the result to the GUI thread. It never waits for the GUI
// thread except through the main-window messages.
void RunLoad(DeviceRecordRef ref, TDevicenode copy, const StopFlag &stop)
{
    const WorkerStopBinding quietOnceStopped(stop);
    const std::optional<SlotTicket> ticket = OperationSlots().claim(copy.IP, stop);
    if (!ticket)
        return;  // the claim showed its message and "UnFinish"
    if (!copy.Online) {
        ShowMainMessage(copy.Name, OpenTexts::DeviceNotOnLine, 0, 2, 1);
        OperationSlots().release(*ticket);
        Report(StatusText::UnFinish, copy.Name, 1.0);
        return;
    }
    bool hadLoader = false;
    std::optional<LoadResult> load = LoadDeviceParams(copy, stop, &hadLoader);
    OperationSlots().release(*ticket);
    if (IsStopped(stop))
        return;  // StopOperations ended the display
    if (!load) {
        // A type with no window loads nothing; its "LoadingParam" display
        // still has to end, or the status line reads as a load under way.
        Report(hadLoader ? StatusText::UnFinish : StatusText::Free, copy.Name, 1.0);
        return;
    }
    QObject *app = QCoreApplication::instance();
    if (!app)
        return;
    // The window's show ends the "LoadingParam" display on the GUI thread.
    HandProgressDisplayTo(copy.Name, nullptr);
    QMetaObject::invokeMethod(
        app,
        [ref, name = copy.Name, result = std::move(*load)]() mutable {
            // The tree may have dropped the record while the load ran, and
            // given its memory to another device since: no window opens, and
            // the "LoadingParam" display still ends.
            if (!IsTreeRecordAlive(ref)) {
                Report(StatusText::UnFinish, name, 1.0);
                return;
            }
            ShowOrCreateDeviceForm(ref.record, std::move(result));
        },
        Qt::QueuedConnection);
}

}  // namespace

void RegisterDeviceWindow(const QString &typeKey, DeviceWindowFactory factory)
{
    Factories().insert(typeKey, std::move(factory));
}

void UnregisterDeviceWindow(const QString &typeKey) { Factories().remove(typeKey); }

DeviceWindowFactory DeviceWindowFactoryFor(const QString &typeKey)
{
    const auto it = Factories().constFind(typeKey);
    if (it != Factories().constEnd())
        return *it;
    if (HasWindowClass(typeKey))
        return [] { return new GenericDeviceWindow; };
    return {};
}

void SetDeviceWindowArea(QMdiArea *area) { Area() = area; }
QMdiArea *DeviceWindowArea() { return Area(); }

void OpenDeviceWindow(DeviceTreeNode *node)
{
    if (node)
        OpenDeviceWindow(&node->record());
}

void OpenDeviceWindow(TDevicenode *record)
{
    if (!record)
        return;
    if (record->TypeKey == OpenTexts::Describe || record->TypeKey == OpenTexts::Parent)
        return;
    if (QMdiArea *area = Area(); area && area->subWindowList().size() > MaxChildWindows) {
        ShowMainMessage(QString(), OpenTexts::TooManyChildWindow, 0, 2, 0);
        return;
    }
    if (!CheckDeviceIdle(record->IP))
        return;
    Report(OpenTexts::LoadingParam, record->Name, 0.0);
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        ShowMainMessage(QString(), DllText::CanNotLoadDLLFile, 0, 2, 2);
        return;
    }
    ++g_loads;
    const StopFlag stop = MakeStopFlag();
    HandProgressDisplayTo(record->Name, stop);
    QThread *worker = CreateWorkerThread([ref = TreeRecordRef(record), copy = *record, stop] {
        RunLoad(ref, copy, stop);
        --g_loads;
    });
    worker->start();
}

DeviceWindow *DeviceWindowOf(const TDevicenode *record)
{
    QMdiArea *area = Area();
    if (!area || !record)
        return nullptr;
    for (QMdiSubWindow *sub : area->subWindowList())
        if (DeviceWindow *w = DeviceWindowIn(sub); w && !w->isClosed() && w->deviceNode() == record)
            return w;
    return nullptr;
}

DeviceWindow *ShowOrCreateDeviceForm(TDevicenode *record, LoadResult load)
{
    if (!record)
        return nullptr;
    const DeviceWindowFactory factory = DeviceWindowFactoryFor(record->TypeKey);
    if (!factory)
        return nullptr;
    if (DeviceWindow *existing = DeviceWindowOf(record)) {
        existing->bindNode(record);
        existing->takeLoad(std::move(load));
        if (QMdiSubWindow *sub = existing->subWindow())
            sub->showMaximized();
        return existing;
    }
    QMdiArea *area = Area();
    DeviceWindow *window = area ? factory() : nullptr;
    if (!window) {
        Report(StatusText::UnFinish, QString(), 1.0);
        return nullptr;
    }
    window->bindNode(record);
    QMdiSubWindow *sub = AddDeviceSubWindow(area, window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    window->takeLoad(std::move(load));
    sub->showMaximized();
    return window;
}

void DeviceRecordRemoved(const TDevicenode *record)
{
    if (DeviceWindow *w = DeviceWindowOf(record))
        w->nodeRemoved();
}

int RunningLoadCount() { return g_loads.load(); }
