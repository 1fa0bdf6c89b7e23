/*
 * Saves the parameters of a device window to a backup file, and opens a window from such a file.
 * For saving, the window's form name selects a table entry, whose kind decides the path: the
 * window's data is written before the call returns, or the work goes to a save thread, where true
 * means only that it was started. Opening reads the file into a load result under an operation
 * slot and passes it to the code that shows device windows.
 */
#include "core/windows/backupcommands.h"

#include "core/backup/backupreaders.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"

QString WindowFormName(const DeviceWindow *window)
{
    if (!window)
        return {};
    const QString own = window->objectName();
    if (own.startsWith(QLatin1String("Frm")))
        return own;
    return window->deviceNode() ? DeviceFormName(window->deviceNode()->TypeKey) : QString();
}

namespace {

bool startBackupOperation(DeviceWindow *window, const TDevicenode &node, const QString &fileName,
                          const QString &operation)
{
    std::optional<OperationArgs> args;
    // A window that is a BackupBlockSource supplies its own arguments; for others they are built
    // from the blocks of its last load. Either way may yield none, and the display begun by the
    // caller is then ended here.
    if (const auto *source = dynamic_cast<const BackupBlockSource *>(window))
        args = source->backupArgs();
    else
        args = BackupArgsFromLoad(window->load(), node.TypeKey);
    if (!args) {
        ReportProgress(StatusText::UnFinish, node.Name, 1.0);
        return false;
    }
    RegisterBackupOperations();
    args->operation = operation;
    args->node = node;
    args->hasNode = true;
    args->filePath = fileName;
    TSaveThread::Start(std::move(*args), nullptr, nullptr);
    return true;
}

bool runWindowWriter(DeviceWindow *window, const TDevicenode &node, const QString &fileName)
{
    if (auto *writer = dynamic_cast<BackupFileWriter *>(window)) {
        writer->SaveBackupFile(fileName, node);
        return true;
    }
    // A window without a writer of its own: the layouts this module knows
    // are written from the blocks it took over; any other is not saved.
    if (WriteWindowBackupFromLoad(fileName, node, window->load()))
        return true;
    ReportProgress(StatusText::UnFinish, node.Name, 1.0);
    return false;
}

}  // namespace

bool CheckBackupSupported(const DeviceWindow *window)
{
    if (!window)
        return false;
    if (FindBackupForm(WindowFormName(window)))
        return true;
    const QString name = window->deviceNode() ? window->deviceNode()->Name : QString();
    ShowMainMessage(name, BackupTexts::NoBackupForDevice, 0, 2, 0);
    return false;
}

bool SaveBackupFile(DeviceWindow *window, const TDevicenode &node, const QString &fileName, int mode)
{
    // Checked before progress starts, so a refused window leaves no display behind; it also
    // ensures that the entry looked up next exists, which is why it is used without a null test.
    if (!CheckBackupSupported(window))
        return false;
    const BackupFormEntry *entry = FindBackupForm(WindowFormName(window));
    // For type key X, mode 1 gives the BackupPrefix text plus X, and other modes give OfflineX.
    // The window writer path does not use this name.
    const QString operation =
        (mode == 1 ? BackupTexts::BackupPrefix : QStringLiteral("Offline")) + node.TypeKey;
    ReportProgress(entry->progressWord, node.Name, 0.0);
    if (entry->kind == BackupWriterKind::WindowWriter)
        return runWindowWriter(window, node, fileName);
    return startBackupOperation(window, node, fileName, operation);
}

bool OpenDeviceFromBackup(TDevicenode *record, const QString &fileName)
{
    if (!record)
        return false;
    const StopFlag stop = MakeStopFlag();
    const std::optional<SlotTicket> ticket = OperationSlots().claim(record->IP, stop);
    if (!ticket)
        return false;
    record->MarkFlag = 1;
    LoadResult load;
    bool opened = false;
    if (LoadBackupFile(fileName, *record, load)) {
        // Set before the move, since the window receives the load inside the next call.
        load.openFromBackup = true;
        opened = ShowOrCreateDeviceForm(record, std::move(load)) != nullptr;
    }
    // Reached whether or not the file could be read; a new early return after the claim must
    // release the ticket too.
    OperationSlots().release(*ticket);
    return opened;
}
