// The console's MDI main window: device tree, log view, status line with its
// progress display and clock, the menus, and the start-up and close orders.
#pragma once

#include "core/logs/logs.h"
#include "core/messages/mainmessages.h"
#include "core/messages/sharedtexts.h"
#include "core/tree/devicetree.h"
#include "core/windows/progressdisplay.h"
#include "core/windows/windowtexts.h"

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

// Texts of the main window's commands.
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
