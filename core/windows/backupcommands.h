// The main window's backup commands on device windows: "Save Backup Param"
// for the active window and "Load Backup Param", which opens a window from a
// file.
#pragma once

#include "core/backup/backupfiles.h"

#include <QString>

class DeviceWindow;

// A window's form name: its object name when that names a form ("Frm..."),
// otherwise the form of its device's type.
QString WindowFormName(const DeviceWindow *window);

// Whether the window's device has a backup section to save. A window
// without one (the new multiplexer) is told to the operator, naming the
// device; nothing is written (and no progress display was started).
[[nodiscard]] bool CheckBackupSupported(const DeviceWindow *window);

// "Save Backup Param" for the active device window (mode 1: operation
// "Backup" + type key). Returns false when nothing was started or written.
[[nodiscard]] bool SaveBackupFile(DeviceWindow *window, const TDevicenode &node, const QString &fileName, int mode = 1);

// "Load Backup Param": holds an operation slot while the file is read and
// the window is opened from it (GUI thread). False when no window opened.
[[nodiscard]] bool OpenDeviceFromBackup(TDevicenode *record, const QString &fileName);
