// The console's MDI main window: device tree, log view, status line with its
// progress display and clock, the menus, and the start-up and close orders.
#pragma once

#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/tree/devicetree.h"
#include "core/windows/progressdisplay.h"

#include <QDateTime>
#include <QMainWindow>
#include <QTimer>
#include <functional>
#include <vector>

class DeviceTreeController;
class DeviceWindow;
class QAction;
class QLabel;
class QMdiArea;
class QMenu;
class QProgressBar;
class QTreeView;

namespace MainTexts {
inline const QString AppTitle = QStringLiteral("Zevu-ved Ezerivi");
inline const QString Caption = QStringLiteral("Corvane Zevu-ved Ezerivi1.1.7R09");
inline const QString TreeHint = QStringLiteral("device tree");
inline const QString StatusInitial = QStringLiteral("Current Time");
// Start-up wording of panel 1 ("Data" is the start-up text), then the timer's.
inline const QString ClockStartDate = QStringLiteral("Current Data:");
inline const QString ClockStartTime = QStringLiteral("Current Time");
inline const QString ClockDate = QStringLiteral("Current Date:");
inline const QString ClockTime = QStringLiteral("Current Time:");
inline const QString DeviceListBase = QStringLiteral("TreeView");
inline const QString DeviceListExtension = QStringLiteral(".dls");
inline const QString All = QStringLiteral("All");

// Message box window titles by dialog type.
inline const QString BoxInformation = QStringLiteral("Information");
inline const QString BoxConfirm = QStringLiteral("Confirm");
inline const QString BoxWarning = QStringLiteral("Warning");
inline const QString BoxError = QStringLiteral("Error");

// Tree pop-up menu
inline const QString PopSortByName = QStringLiteral("Sort By Device Name(Up)");
inline const QString PopSortBySN = QStringLiteral("Sort By Device ID");
inline const QString PopSortByIP = QStringLiteral("Sort By Device IP(Up)");
inline const QString PopClearOffline = QStringLiteral("Clear Offline Devices");
inline const QString RefreshDeviceTree = QStringLiteral("Refresh Device Tree");
inline const QString RefreshDevice = QStringLiteral("Refresh Device");
inline const QString ClearAllLog = QStringLiteral("Clear All Log");
inline const QString StopOperation = QStringLiteral("Stop Operation");
inline const QString SendPSIFile = QStringLiteral("Send PSI File");
inline const QString UpdateFileSystem = QStringLiteral("Update File System");
inline const QString UpdateKernel = QStringLiteral("Update Kernel");
inline const QString RestoreInitial = QStringLiteral("Restore Initial");
inline const QString SaveBackupParameters = QStringLiteral("Save Backup Parameters");
inline const QString LoadBackupParameters = QStringLiteral("Load Backup Parameters");
inline const QString SaveConfiguration = QStringLiteral("Save Configuration");
inline const QString LoadConfiguration = QStringLiteral("Load Configuration");
inline const QString AddRemoteDevice = QStringLiteral("Add Remote Device");

// Main menu
inline const QString MenuDeviceTree = QStringLiteral("DeviceTree Operation");
inline const QString MenuSort = QStringLiteral("Sort      ");
inline const QString SortByName = QStringLiteral("Sort By Device Name");
inline const QString SortByIP = QStringLiteral("Sort By Device IP");
inline const QString ClearOfflineDevice = QStringLiteral("Clear Offline Device");
inline const QString StopAllOperation = QStringLiteral("Stop All Operation");
inline const QString MenuWindow = QStringLiteral("Window");
inline const QString Cascade = QStringLiteral("&Cascade");
inline const QString MinimizeAll = QStringLiteral("&Minimize All");
inline const QString CloseAll = QStringLiteral("Close &All");
inline const QString TileHorizontal = QStringLiteral("Tile &Horizontally");
inline const QString TileVertical = QStringLiteral("Tile &Vertically");
inline const QString MenuSystemSetting = QStringLiteral("System Setting");
inline const QString MenuFile = QStringLiteral("File(&F)  ");
inline const QString MenuHelp = QStringLiteral("Help(&H)  ");
inline const QString MenuAdvanced = QStringLiteral("Device Advanced Opration");
inline const QString SaveBackupParam = QStringLiteral("Save Backup Param");
inline const QString LoadBackupParam = QStringLiteral("Load Backup Param");
inline const QString Recall = QStringLiteral("Recall");

}  // namespace MainTexts

// Texts of the main window's commands.
namespace MainCommandTexts {
inline const QString DeviceInUse = QStringLiteral("DeviceInUse");
inline const QString NoProperDevice = QStringLiteral("No Proper Device");
inline const QString Recalling = QStringLiteral("Recalling");
inline const QString SavingConfiguration = QStringLiteral("Saving Configuration");
inline const QString LoadingConfiguration = QStringLiteral("Loading Configuration");
inline const QString PleaseOpenOneDeviceWindow = QStringLiteral("Please Open One Device Window!");
inline const QString SaveBackupTitle = QStringLiteral("Save BackUP Param As ...");
inline const QString BackupFilter = QStringLiteral("Backup File(*.bac)|*.bac");
inline const QString BackupDefaultExt = QStringLiteral("bac");
inline const QString BackupExtension = QStringLiteral(".bac");
inline const QString VersionMark = QStringLiteral("V");
inline const QString SelectBackupTitle = QStringLiteral("Select BackupParam File");
inline const QString LoadingBackupParam = QStringLiteral("Loading BackupParam");
inline const QString SelectFile = QStringLiteral("Select File");
inline const QString UpdateFilterRr = QStringLiteral("UpdateFileSystem(*.rr)|*.rr");
inline const QString UpdateFilterGz = QStringLiteral("UpdateFileSystem(*.gz)|*.gz");
inline const QString PSIFileFilter = QStringLiteral("PSIFile(*.rsi)|*.rsi");
inline const QString CanNotOpenFile = QStringLiteral("Can not Open File!");
inline const QString UpdatingFileSystem = QStringLiteral("Updating File Syetem");
inline const QString SendingPSIFile = QStringLiteral("Sending PSI File...");
inline const QString LineBreak = QStringLiteral("\r\n");
}  // namespace MainCommandTexts

// A file dialog a command opens; `filter` in the "text|pattern" form.
struct FileDialogRequest {
    bool save = false;
    QString title;
    QString filter;
    QString proposedName;
    QString defaultSuffix;
};
// The Qt name filter of a "text|pattern" filter.
QString QtNameFilter(const QString &filter);
// The update file filter of a device (".rr" or ".gz").
QString UpdateFileFilter(const TDevicenode &record);
// A chosen backup file name: ".bac" is appended unless it already occurs.
QString BackupFileNameFor(const QString &chosen);

// Items of the device tree's pop-up menu, in menu order.
struct TreePopupMenuItems {
    QAction *PopSortByNameItem = nullptr;
    QAction *PopSortBySNItem = nullptr;   // hidden
    QAction *PopSortByIPItem = nullptr;
    QAction *PopclearOfflineDev = nullptr;
    QAction *N13 = nullptr;               // Refresh Device Tree
    QAction *RefreshDevice1 = nullptr;    // hidden
    QAction *ClearAllLog2 = nullptr;
    QAction *StopOpration1 = nullptr;
    QAction *SendPSIFile1 = nullptr;      // hidden
    QAction *PopUpdataFileSystem = nullptr;
    QAction *PopUpdataKernel = nullptr;   // hidden
    QAction *PopRecall = nullptr;
    QAction *SaveBackupParam1 = nullptr;
    QAction *LoadBackupParam1 = nullptr;
    QAction *Save1 = nullptr;
    QAction *LoadConfiguration1 = nullptr;
    QAction *AddRemoteDevice1 = nullptr;
};

// Items of the main menu that commands connect to.
struct MainMenuActions {
    QAction *SortByName = nullptr;
    QAction *SortByIP = nullptr;
    QAction *ClearOfflineDevice = nullptr;
    QAction *RefreshDeviceTree = nullptr;
    QAction *AddRemoteDevice = nullptr;
    QAction *StopAllOperation = nullptr;
    QAction *ClearAllLog1 = nullptr;
    QAction *Cascade = nullptr;        // N7
    QAction *MinimizeAll = nullptr;    // N8
    QAction *CloseAll = nullptr;       // N9
    QAction *TileHorizontal = nullptr; // N5, hidden
    QAction *TileVertical = nullptr;   // N6, hidden
    QAction *SystemSetting = nullptr;  // N2
    // "Device Advanced Opration" (hidden menu)
    QAction *AdvUpdateFileSystem = nullptr;
    QAction *AdvSaveBackupParam = nullptr;
    QAction *AdvLoadBackupParam = nullptr;
    QAction *AdvStopOperation = nullptr;  // StopOpration2
    QAction *Recall2 = nullptr;
};

// The tree's images of 16 x 16 pixels, from the console's one image list;
// the numbers no tree uses are blank.
std::vector<QIcon> MakeTreeImages();
// Panel 1's clock text: start-up wording or the timer's.
QString ClockText(bool startUp, const QDateTime &now = QDateTime::currentDateTime());

class MainWindow : public QMainWindow, public MainWindowSink {
    Q_OBJECT
public:
    // Lays out the window, installs it as the message sink and runs the
    // start-up steps.
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // MainWindowSink
    int showMessageBox(const TMessageBoxRequest &request) override;
    void showProgress(const TProgressReport &report) override;
    void refreshNode(TDevicenode *node) override;
    void addLogRecord(const LogRecordVariant &record, quint8 kind) override;

    DeviceTreeModel &treeModel() { return m_tree; }
    LogRowsModel &logModel() { return m_log; }
    QTreeView *TreeView1 = nullptr;
    QTreeView *LogView = nullptr;
    QMenu *SortDevicePopup = nullptr;
    TreePopupMenuItems popup;
    MainMenuActions menu;
    QMdiArea *mdiArea() const { return m_mdi; }
    // The node the pop-up commands act on (the node of the last mouse release).
    DeviceTreeNode *PopupNode() const;
    DeviceTreeController *treeEvents() const { return m_treeEvents; }

    QProgressBar *progressBar() const { return m_progressBar; }
    const ProgressDisplayState &progressState() const { return m_progress; }
    QString statusPanelText(int panel) const;
    quint32 refreshSeconds() const { return m_refreshSeconds; }
    bool sysTimerActive() const { return m_sysTimer.isActive(); }
    // The close steps already ran.
    bool closed() const { return m_closed; }

    // One second of the system timer.
    void SysTimerTimer();
    // The close steps, once; closing the window runs them too.
    void FormClose();

    // Main-window commands.
    void N2Click();   // System Setting
    void N13Click();  // Refresh Device Tree
    void N7Click();   // Cascade
    void N8Click();   // Minimize All
    void N9Click();   // Close All
    void N5Click();   // tile horizontally
    void N6Click();   // tile vertically

    void PopclearOfflineDevClick();
    void ClearAllLog1Click();
    void ClearAllLog2Click();
    void StopOpration1Click();
    void StopOpration2Click();
    void PopRecallClick();       // Restore Initial, on the tree's selection
    void Recall2Click();         // Recall, on the active device window's device
    void Save1Click();           // Save Configuration
    void LoadConfiguration1Click();
    void SaveBackupParam1Click();  // from the pop-up: the clicked device's window
    void SaveBackupParamClick();   // from the menu: the active device window
    void LoadBackupParam1Click();
    void UpdataFileSystemClick();
    void SendPSIFile1Click();
    void RefreshDevice1Click();
    void AddRemoteDevice1Click();

    // The active MDI child when it is a device window with a record.
    DeviceWindow *activeDeviceWindow() const;
    // Opens the file dialogs of the commands; empty for a cancelled dialog.
    // Replaceable (tests).
    std::function<QString(const FileDialogRequest &)> chooseFile;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildTreeView();
    void buildLogView();
    void buildStatusLine();
    void buildMenus();
    void centreOnScreen();

    void installDiscoveryHooks();
    void installDeviceWindowHooks();
    void closeChildrenLastToFirst();
    void connectCommands();

    // The pop-up node made the tree's selection again; null when none.
    DeviceTreeNode *takePopupNode();
    DeviceTreeNode *selectedTreeNode() const;
    // Restore Initial and the configuration commands on record `d`.
    void startConfigCommand(TDevicenode &d, const QString &status, const QString &operation,
                            bool checkIdle, bool stopListening);
    void startFileCommand(DeviceTreeNode *node, const QString &filter, const QString &status,
                          const QString &operation);
    void saveBackup(bool fromPopup);

    // Start-up, in this order.
    void FormCreate();
    void stepApplicationHints();
    void stepReadSettings();
    void ResetOperationState();
    void stepResetLogView();
    void stepStartUpClock();
    void stepLoadDeviceList();
    void stepInitialSort();
    void stepStartDiscovery();
    void stepStartTimer();
    void stepDefaultCursor();

    // Close, in this order.
    void stepStopDiscovery();
    void stepStopOperations();
    void stepClearForbiddenList();
    void stepStopTimer();
    void stepCloseChildren();
    void stepSaveDeviceList();
    void stepSaveLogFiles();
    void stepUnloadLibrary();

    // A new broadcast pass (auto refresh): stop listening, start broadcasting.
    void restartDiscovery();
    QString deviceListPath() const;
    void renderProgress();
    void placeProgressBar();
    void setBusyCursor(bool busy);

    DeviceTreeModel m_tree;
    DeviceTreeController *m_treeEvents = nullptr;
    LogRowsModel m_log;
    QMdiArea *m_mdi = nullptr;
    QLabel *m_panel0 = nullptr;
    QLabel *m_panel1 = nullptr;
    QProgressBar *m_progressBar = nullptr;
    ProgressDisplayState m_progress;
    bool m_cursorOverridden = false;
    QTimer m_sysTimer;
    quint32 m_refreshSeconds = 0;
    bool m_closed = false;
};

MainWindow *FrmMain();
