// The commands of the device tree's pop-up menu and of the main menu.
#include "core/backup/backupfiles.h"
#include "core/backup/backupreaders.h"
#include "core/discovery/discovery.h"
#include "core/discovery/merge.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/settings/appstate.h"
#include "core/windows/addremotedialog.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/mainwindow.h"
#include "core/windows/treeevents.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <limits>

namespace {

using namespace MainCommandTexts;

// Runs one modal file dialog and returns the chosen path, or an empty string when the user
// cancels. The command handlers take that empty string as "stop quietly", so a cancelled dialog
// shows no message.
QString RunFileDialog(QWidget *parent, const FileDialogRequest &request)
{
    QFileDialog dialog(parent, request.title);
    dialog.setNameFilter(QtNameFilter(request.filter));
    if (request.save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        // Qt adds this suffix when the typed name has none. The proposed name is set here too, so
        // accepting the dialog unchanged gives a complete file name.
        dialog.setDefaultSuffix(request.defaultSuffix);
        dialog.selectFile(request.proposedName);
    } else {
        // Opening requires a file that already exists, so a mistyped name is refused inside the
        // dialog.
        dialog.setFileMode(QFileDialog::ExistingFile);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void Info(const QString &title, const QString &text) { ShowMainMessage(title, text, 0, 2, 0); }
void Warn(const QString &text) { ShowMainMessage(QString(), text, 0, 2, 2); }

}  // namespace

// Splits at the first bar and puts the rest in brackets, the form Qt expects: "Backup|*.bac"
// becomes "Backup (*.bac)". Text without a bar is returned unchanged.
QString QtNameFilter(const QString &filter)
{
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar < 0)
        return filter;
    return filter.left(bar) + QStringLiteral(" (") + filter.mid(bar + 1) + QLatin1Char(')');
}

// Three device types take the first filter by name alone. "HDEnc4" also needs the value 1 in bits
// 8 to 15 of Capability: 0x0123 shifted right by 8 gives 0x01 and matches, while 0x0223 gives 0x02
// and falls to the other filter, as does any type not listed.
QString UpdateFileFilter(const TDevicenode &record)
{
    const QString &type = record.TypeKey;
    const bool rr = type == QLatin1String("MuxScr") || type == QLatin1String("IPEnc")
                    || type == QLatin1String("IPEncMux")
                    || (type == QLatin1String("HDEnc4") && ((record.Capability >> 8) & 0xFF) == 1);
    return rr ? UpdateFilterRr : UpdateFilterGz;
}

// The search is case-sensitive and looks anywhere in the path, not just at its end: "unit" becomes
// "unit.bac", while "unit.bac" and "unit.bac.old" stay as they are.
QString BackupFileNameFor(const QString &chosen)
{
    return chosen.contains(BackupExtension) ? chosen : chosen + BackupExtension;
}

// The menus must be built first, because the actions are dereferenced as signal senders here.
// Several pop-up and main menu items share one handler, so a change to such a handler affects both
// menus.
void MainWindow::connectCommands()
{
    RegisterBackupOperations();
    // This assignment replaces whatever chooseFile held, so a substitute dialog has to be
    // installed after this method has run.
    chooseFile = [this](const FileDialogRequest &request) { return RunFileDialog(this, request); };
    const auto on = [this](QAction *action, void (MainWindow::*handler)()) {
        // The lambda drops the checked flag that triggered carries, which lets handlers take no
        // arguments. Passing this as context ends the connection when the window is destroyed.
        connect(action, &QAction::triggered, this, [this, handler] { (this->*handler)(); });
    };
    on(popup.PopclearOfflineDev, &MainWindow::PopclearOfflineDevClick);
    on(menu.ClearOfflineDevice, &MainWindow::PopclearOfflineDevClick);
    on(popup.N13, &MainWindow::N13Click);
    on(menu.RefreshDeviceTree, &MainWindow::N13Click);
    on(popup.RefreshDevice1, &MainWindow::RefreshDevice1Click);
    on(popup.ClearAllLog2, &MainWindow::ClearAllLog2Click);
    on(menu.ClearAllLog1, &MainWindow::ClearAllLog1Click);
    on(popup.StopOpration1, &MainWindow::StopOpration1Click);
    on(menu.StopAllOperation, &MainWindow::StopOpration2Click);
    on(menu.AdvStopOperation, &MainWindow::StopOpration2Click);
    on(popup.SendPSIFile1, &MainWindow::SendPSIFile1Click);
    on(popup.PopUpdataFileSystem, &MainWindow::UpdataFileSystemClick);
    on(menu.AdvUpdateFileSystem, &MainWindow::UpdataFileSystemClick);
    on(popup.PopRecall, &MainWindow::PopRecallClick);
    on(menu.Recall2, &MainWindow::Recall2Click);
    on(popup.SaveBackupParam1, &MainWindow::SaveBackupParam1Click);
    on(menu.AdvSaveBackupParam, &MainWindow::SaveBackupParamClick);
    on(popup.LoadBackupParam1, &MainWindow::LoadBackupParam1Click);
    on(menu.AdvLoadBackupParam, &MainWindow::LoadBackupParam1Click);
    on(popup.Save1, &MainWindow::Save1Click);
    on(popup.LoadConfiguration1, &MainWindow::LoadConfiguration1Click);
    on(popup.AddRemoteDevice1, &MainWindow::AddRemoteDevice1Click);
    on(menu.AddRemoteDevice, &MainWindow::AddRemoteDevice1Click);
}

// A null result covers three cases: no active child, a child that is not a device window, and a
// device window without a record. Callers can therefore dereference deviceNode() after one null
// check.
DeviceWindow *MainWindow::activeDeviceWindow() const
{
    const QMdiSubWindow *active = m_mdi->activeSubWindow();
    auto *window = DeviceWindowIn(active);
    return window && window->deviceNode() ? window : nullptr;
}

DeviceTreeNode *MainWindow::selectedTreeNode() const
{
    return m_treeEvents ? m_treeEvents->selectedNode() : nullptr;
}

// Moving the current index makes the tree show which device the command acts on. With no pop-up
// node, the selection is left as it was.
DeviceTreeNode *MainWindow::takePopupNode()
{
    DeviceTreeNode *node = PopupNode();
    if (node)
        TreeView1->setCurrentIndex(m_tree.indexOf(node));
    return node;
}

// ---- tree maintenance -----------------------------------------------------------

void MainWindow::PopclearOfflineDevClick()
{
    // The predicate marks devices that have an open window; the nodes returned as kept are then
    // named to the user, one message each.
    const std::vector<DeviceTreeNode *> kept = ClearOfflineDevices(
        m_tree, [](const DeviceTreeNode *node) { return DeviceWindowOf(&node->record()) != nullptr; });
    for (const DeviceTreeNode *node : kept)
        Info(node->record().Name, DeviceInUse);
}

void MainWindow::ClearAllLog1Click()
{
    m_log.removeAllRows();
    App().logClearedFlag = true;
}

void MainWindow::ClearAllLog2Click() { ClearAllLog1Click(); }

void MainWindow::StopOpration1Click() { StopOperations(MainTexts::All); }

void MainWindow::StopOpration2Click() { StopOperations(MainTexts::All); }

// ---- device commands --------------------------------------------------------------

void MainWindow::startConfigCommand(TDevicenode &d, const QString &status, const QString &operation,
                                    bool checkIdle, bool stopListening)
{
    // Listening stops only once the command is sure to start: a refused
    // command leaves discovery running, as a refused Apply does, instead of
    // leaving the tree deaf to alarms until the next discovery start.
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        Warn(DllText::CanNotLoadDLL);
        return;
    }
    if (d.IP.isEmpty()) {
        Info(QString(), NoProperDevice);
        return;
    }
    if (checkIdle && !CheckDeviceIdle(d.IP))
        return;
    if (stopListening)
        StopDiscovery(DiscoveryListen);
    // Progress is reported at 0 before the thread starts, so this starting state cannot overwrite
    // a later report from the operation.
    ReportProgress(status, d.Name, 0.0);
    OperationArgs args;
    args.operation = operation;
    args.node = d;
    TSaveThread::Start(std::move(args), nullptr, &d);
}

void MainWindow::PopRecallClick()
{
    if (DeviceTreeNode *node = selectedTreeNode())
        startConfigCommand(node->record(), Recalling, OperationTexts::Recall, true, true);
}

void MainWindow::Recall2Click()
{
    if (DeviceWindow *window = activeDeviceWindow())
        startConfigCommand(*window->deviceNode(), Recalling, OperationTexts::Recall, true, false);
}

void MainWindow::Save1Click()
{
    if (DeviceTreeNode *node = takePopupNode())
        startConfigCommand(node->record(), SavingConfiguration, OperationTexts::SaveDefault, false, true);
}

void MainWindow::LoadConfiguration1Click()
{
    if (DeviceTreeNode *node = takePopupNode())
        startConfigCommand(node->record(), LoadingConfiguration, OperationTexts::LoadDefault, true, true);
}

void MainWindow::startFileCommand(DeviceTreeNode *node, const QString &filter, const QString &status,
                                  const QString &operation)
{
    // The dialog runs its own event loop, so the tree can change meanwhile. A persistent index
    // follows its row when rows move and turns invalid when the row is removed, which a plain node
    // pointer cannot show.
    const QPersistentModelIndex held = m_tree.indexOf(node);
    FileDialogRequest request;
    request.title = SelectFile;
    request.filter = filter;
    const QString path = chooseFile ? chooseFile(request) : QString();
    // The node may have left the tree while the dialog was open.
    node = held.isValid() ? m_tree.nodeOf(held) : nullptr;
    if (path.isEmpty() || !node)
        return;
    TDevicenode &d = node->record();
    QFile file(path);
    // The library is handed the size in a 32-bit cell.
    if (!file.open(QIODevice::ReadOnly) || file.size() > std::numeric_limits<qint32>::max()) {
        Info(QString(), CanNotOpenFile + LineBreak + path);
        return;
    }
    // The size test above makes this cast exact: 2147483647 bytes still pass, one byte more is
    // refused. The file is opened here just to prove it readable and to measure it; the operation
    // receives its path and size.
    const qint32 size = qint32(file.size());
    file.close();
    if (!NetBridge::ResolveNetProc("ParamOperation")) {
        Warn(DllText::CanNotLoadDLLFile);
        return;
    }
    ReportProgress(status, d.Name, 0.0);
    OperationArgs args;
    args.operation = operation;
    args.node = d;
    args.filePath = path;
    // This entry holds the path in the system's 8-bit encoding, while filePath keeps the Unicode
    // text.
    args.data[1] = path.toLocal8Bit();
    args.data[2] = size;
    TSaveThread::Start(std::move(args), nullptr, &d);
}

// The idle test comes before the dialog, so the user is not asked for a file when the device is
// busy.
void MainWindow::UpdataFileSystemClick()
{
    DeviceTreeNode *node = takePopupNode();
    if (!node || !CheckDeviceIdle(node->record().IP))
        return;
    startFileCommand(node, UpdateFileFilter(node->record()), UpdatingFileSystem, OperationTexts::Update);
}

void MainWindow::SendPSIFile1Click()
{
    if (DeviceTreeNode *node = takePopupNode())
        startFileCommand(node, PSIFileFilter, SendingPSIFile, OperationTexts::SendPSI);
}

// Although started from the pop-up menu, this acts on the active device window and not on the
// clicked node.
void MainWindow::RefreshDevice1Click()
{
    DeviceWindow *window = activeDeviceWindow();
    if (!window || !CheckDeviceIdle(window->deviceNode()->IP))
        return;
    TDevicenode *record = window->deviceNode();
    // The reference is taken before the refresh, while the record can still be matched to its
    // node. Afterwards it decides whether the record pointer may be used again.
    const DeviceRecordRef ref = DeviceTreeModel::refOf(m_tree.nodeOfRecord(record));
    RefreshDeviceNode(record, m_tree);
    // The refresh may have found the record gone from the tree (its memory
    // perhaps another device's by now).
    if (m_tree.nodeOfRef(ref))
        OpenDeviceWindow(record);
}

// ---- backup files -------------------------------------------------------------------

void MainWindow::saveBackup(bool fromPopup)
{
    if (!activeDeviceWindow()) {
        Info(QString(), PleaseOpenOneDeviceWindow);
        return;
    }
    if (fromPopup) {
        DeviceTreeNode *node = takePopupNode();
        DeviceWindow *own = node ? DeviceWindowOf(&node->record()) : nullptr;
        if (!own) {
            Info(node ? node->record().Name : QString(), PleaseOpenOneDeviceWindow);
            return;
        }
        // The clicked device's window becomes the active one: its device is saved.
        if (QMdiSubWindow *sub = own->subWindow()) {
            sub->showMaximized();
            m_mdi->setActiveSubWindow(sub);
        }
    }
    // Asked for again because the pop-up branch may just have changed the active window.
    DeviceWindow *window = activeDeviceWindow();
    // A device without a backup is told before any file is asked for.
    if (!window || !CheckBackupSupported(window))
        return;
    // This reference serves the proposed file name. After the dialog the record is fetched anew
    // from the window, since the old one may no longer exist.
    const TDevicenode &d = *window->deviceNode();
    FileDialogRequest request;
    request.save = true;
    request.title = SaveBackupTitle;
    request.proposedName = d.Name + VersionMark + d.SoftwareVersion + BackupExtension;
    request.filter = BackupFilter;
    request.defaultSuffix = BackupDefaultExt;
    const QString chosen = chooseFile ? chooseFile(request) : QString();
    if (chosen.isEmpty())
        return;
    // The window may have closed while the dialog was open.
    window = activeDeviceWindow();
    if (!window) {
        Info(QString(), PleaseOpenOneDeviceWindow);
        return;
    }
    // A save that was refused has told the operator why.
    (void)SaveBackupFile(window, *window->deviceNode(), BackupFileNameFor(chosen), 1);
}

void MainWindow::SaveBackupParam1Click() { saveBackup(true); }

void MainWindow::SaveBackupParamClick() { saveBackup(false); }

void MainWindow::LoadBackupParam1Click()
{
    // Prefers the clicked node and falls back to the tree's selection, so the main menu item also
    // works without a preceding click. The image index then rejects nodes that do not stand for a
    // device.
    DeviceTreeNode *node = PopupNode() ? takePopupNode() : selectedTreeNode();
    if (!node || !IsDeviceImage(node->imageIndex())) {
        Info(QString(), PleaseOpenOneDeviceWindow);
        return;
    }
    const QPersistentModelIndex held = m_tree.indexOf(node);
    FileDialogRequest request;
    request.title = SelectBackupTitle;
    request.filter = BackupFilter;
    const QString path = chooseFile ? chooseFile(request) : QString();
    if (path.isEmpty())
        return;
    // The node may have left the tree while the dialog was open.
    node = held.isValid() ? m_tree.nodeOf(held) : nullptr;
    if (!node)
        return;
    // Reported after the node has been found again, so a cancelled dialog or a vanished device
    // leaves the progress display untouched.
    ReportProgress(LoadingBackupParam, node->record().Name, 0.0);
    // A refused file has been reported with its message and "UnFinish".
    (void)OpenDeviceFromBackup(&node->record(), path);
}

// ---- remote devices ------------------------------------------------------------------

void MainWindow::AddRemoteDevice1Click()
{
    // Reads the pop-up node without selecting it, so the tree's selection stays as it was. Without
    // such a node no dialog opens.
    DeviceTreeNode *target = PopupNode();
    if (!target)
        return;
    TFrmNode dialog(m_tree, this);
    dialog.setTargetNode(target);
    dialog.exec();
}
