// Opening a device window: check that a window may open, load the type's
// blocks on a worker that holds an operation slot, then create the device's
// window in the MDI area (or redisplay the one it already has) with the
// blocks of that load. Every open is also a reload.
#pragma once

#include "core/messages/sharedtexts.h"
#include "core/operations/initialloads.h"
#include "core/windows/windowtexts.h"

#include <QString>
#include <functional>

class DeviceTreeNode;
class DeviceWindow;
class QMdiArea;
class QMdiSubWindow;

// More than this many child windows refuse an open.
constexpr int MaxChildWindows = 20;

// The window classes: type key -> factory. A device type's own window
// registers itself; a key of the thirteen window types without a factory
// opens the generic block window; any other key opens nothing.
using DeviceWindowFactory = std::function<DeviceWindow *()>;
void RegisterDeviceWindow(const QString &typeKey, DeviceWindowFactory factory);
void UnregisterDeviceWindow(const QString &typeKey);
DeviceWindowFactory DeviceWindowFactoryFor(const QString &typeKey);

// The MDI area windows open in (the main window sets it).
void SetDeviceWindowArea(QMdiArea *area);
QMdiArea *DeviceWindowArea();

// Double-click or Enter on a node, "Refresh Device" and the refresh-and-reopen
// request. GUI thread; returns at once.
void OpenDeviceWindow(TDevicenode *record);
void OpenDeviceWindow(DeviceTreeNode *node);

// The window of a record (null when it has none).
DeviceWindow *DeviceWindowOf(const TDevicenode *record);
// Creates the record's window, or redisplays the one it has (maximised),
// with `load`; GUI thread. Also the way a backup file's blocks are shown.
// Null when the type key has no window.
DeviceWindow *ShowOrCreateDeviceForm(TDevicenode *record, LoadResult load);
// The record is about to be destroyed: its window (if any) forgets it and closes.
void DeviceRecordRemoved(const TDevicenode *record);

// Number of load workers not yet ended (tests).
int RunningLoadCount();
