/*
 * Builds the console's main window and runs it from start-up to close. The constructor makes the
 * widgets first, then FormCreate installs the hooks, reads the settings, loads and sorts the
 * device tree, and starts discovery and the one-second timer. From then on the timer repeats
 * discovery and redraws the clock, while menu commands arrange the device windows or open the
 * settings. Other modules reach the tree, the log and the MDI area through hooks that capture this
 * window, so the destructor must take them back. FormClose stops the work before it saves the
 * device list and the log.
 */
#include "core/windows/mainwindow.h"

#include "core/discovery/discovery.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "core/operations/sendsequences.h"
#include "core/settings/appstate.h"
#include "core/settings/settings.h"
#include "core/tree/devicelistfile.h"
#include "core/windows/deviceopen.h"
#include "core/windows/devicewindow.h"
#include "core/windows/systemsettingdialog.h"
#include "core/windows/treeevents.h"
#include "psi/psimessages.h"
#include "widgets/treeimages.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QScreen>
#include <QStatusBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QTreeView>
#include <exception>

namespace {

// Set by the constructor and cleared by the destructor, so FrmMain() is null while no main window
// exists.
MainWindow *g_frmMain = nullptr;

constexpr int TreeWidth = 234;
constexpr int LogHeight = 59;
constexpr int LogMinimumHeight = 50;
constexpr int StatusHeight = 23;
const QColor Cream(255, 251, 240);
const QColor HintAqua(0, 255, 255);
constexpr int HintPauseMs = 100;

// The window's font: "MS Sans Serif", 11 pixels high. Where the system has
// no font of that name, the nearest sans-serif one stands in.
QFont WindowFont()
{
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(11);
    return font;
}

// The log view draws grid lines between its cells, as a report list does.
class LogGridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::paint(painter, option, index);
        const QRect r = option.rect;
        // The painter is shared by all cells, so save and restore keep this pen out of the next
        // one. Only the bottom and right edges are drawn; the neighbours supply the other two.
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawLine(r.bottomLeft(), r.bottomRight());
        painter->drawLine(r.topRight(), r.bottomRight());
        painter->restore();
    }
};

// The log view's design height shows barely two rows at today's font
// sizes: it opens high enough for its header, four rows and the scroll bar
// under them (its columns are wider than the window's design width).
int LogViewHeight(const QTreeView *view)
{
    // Text height plus 4 pixels stands for a row. With rows of 17, a header of 20, a scroll bar of
    // 16 and a frame of 1 the sum is 20 + 68 + 16 + 2 = 106, which wins over LogHeight.
    const int row = view->fontMetrics().height() + 4;
    const int scrollBar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    return std::max(LogHeight, view->header()->sizeHint().height() + 4 * row + scrollBar + 2 * view->frameWidth());
}

// The local time format without its time-zone part.
QString LongTimeText(const QTime &time)
{
    QString format = QLocale::system().timeFormat(QLocale::LongFormat);
    // Takes out a run of "t" with the blanks around it: "HH:mm:ss t" becomes "HH:mm:ss".
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    return QLocale::system().toString(time, format.trimmed());
}

// The application style with the console's hint pause: a hint shows 100 ms
// after the pointer rests on a control.
class HintPauseStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_ToolTip_WakeUpDelay)
            return HintPauseMs;
        // A hint that follows another waits the same pause: the toolkit
        // shows it almost at once while the last one is "awake", so that
        // state ends as the last hint goes.
        if (hint == SH_ToolTip_FallAsleepDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Runs one close step; a failure is logged and the later steps still run, so
// a failing step cannot cost the files the others write.
template <typename Step>
void RunCloseStep(const char *name, Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        qCritical() << "close step" << name << "failed:" << e.what();
    } catch (...) {
        // Something thrown that is no std::exception carries no text to log, so just the step's
        // name is written.
        qCritical() << "close step" << name << "failed";
    }
}

}  // namespace

std::vector<QIcon> MakeTreeImages()
{
    QPixmap blank(16, 16);
    blank.fill(Qt::transparent);
    std::vector<QIcon> images;
    // A number without an image gets a transparent icon instead of being left out, so that the
    // position in the list stays equal to the image number.
    for (int i = 0; i < TreeImages::Count; ++i)
        images.push_back(TreeImages::HasImage(i) ? TreeImages::Icon(i) : QIcon(blank));
    return images;
}

QString ClockText(bool startUp, const QDateTime &now)
{
    const QString date = QLocale::system().toString(now.date(), QLocale::ShortFormat);
    const QString time = LongTimeText(now.time());
    if (startUp)
        return MainTexts::ClockStartDate + date + QLatin1Char(',') + MainTexts::ClockStartTime
               + QLatin1Char(':') + time;
    return MainTexts::ClockDate + date + QLatin1Char(',') + MainTexts::ClockTime + time;
}

MainWindow *FrmMain() { return g_frmMain; }

MainWindow::MainWindow(QWidget *parent) : QMainWindow(parent)
{
    // Set first, so that FrmMain() already answers for code called while the window builds itself.
    g_frmMain = this;
    buildLayout();
    // The sink is in place before FormCreate, whose steps may have messages to show, such as a
    // refused device list.
    SetMainWindowSink(this);
    // The PSI library shows nothing itself; its messages come here.
    psi::setMessageSink(ShowPsiMessage);
    FormCreate();
}

MainWindow::~MainWindow()
{
    // Taken back only while this window is still the registered sink; one registered later by
    // another window stays.
    if (CurrentMainWindowSink() == this) {
        SetMainWindowSink(nullptr);
        psi::setMessageSink({});
    }
    setBusyCursor(false);
    // If another main window has taken over the pointer, the hooks are left to it.
    if (g_frmMain == this) {
        // The hooks reach into this window: they leave with it (a worker's
        // end, a refresh timer or a pass may still come after the close).
        SetTreeRecordIdentity({});
        SetDiscoveryHooks({});
        SetRestartListening({});
        // The MDI area dies with this window, so the shared pointer to it must not outlive it. An
        // area set by someone else is left in place.
        if (DeviceWindowArea() == m_mdi)
            SetDeviceWindowArea(nullptr);
        g_frmMain = nullptr;
    }
}

// ---- layout ---------------------------------------------------------------

void MainWindow::buildLayout()
{
    setObjectName(QStringLiteral("FrmMain"));
    setWindowTitle(MainTexts::Caption);
    m_mdi = new QMdiArea(this);
    setCentralWidget(m_mdi);
    // The tree runs the full height on the left; the log view sits under the MDI area.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
    setCorner(Qt::TopLeftCorner, Qt::LeftDockWidgetArea);
    // The order matters: buildMenus hands TreeView1 and LogView to the tree controller, so both
    // views must exist by then.
    buildTreeView();
    buildLogView();
    buildStatusLine();
    buildMenus();
    resize(957, 758);
    centreOnScreen();
    // One tick per second is what m_refreshSeconds relies on as its unit. The timer is only set up
    // here; stepStartTimer starts it.
    m_sysTimer.setInterval(1000);
    connect(&m_sysTimer, &QTimer::timeout, this, &MainWindow::SysTimerTimer);
}

void MainWindow::buildTreeView()
{
    // Created without a parent; the dock takes ownership in setWidget below.
    TreeView1 = new QTreeView;
    TreeView1->setObjectName(QStringLiteral("TreeView1"));
    TreeView1->setFont(WindowFont());
    PrepareDeviceTreeView(*TreeView1);
    TreeView1->setModel(&m_tree);
    TreeView1->setToolTip(MainTexts::TreeHint);
    TreeView1->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    // With this policy Qt delivers right clicks to the view as ordinary mouse events and does not
    // pass a context menu request on to the parent.
    TreeView1->setContextMenuPolicy(Qt::PreventContextMenu);
    m_tree.setImages(MakeTreeImages());

    auto *dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("TreeDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // An empty widget as title bar hides the dock's own. Together with the missing features it
    // makes the tree a fixed pane that cannot be closed, moved or floated.
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(TreeView1);
    addDockWidget(Qt::LeftDockWidgetArea, dock);
    resizeDocks({dock}, {TreeWidth}, Qt::Horizontal);
}

void MainWindow::buildLogView()
{
    LogView = new QTreeView;
    LogView->setObjectName(QStringLiteral("LogView"));
    LogView->setFont(WindowFont());
    LogView->setItemDelegate(new LogGridDelegate(LogView));
    LogView->setModel(&m_log);
    LogView->setRootIsDecorated(false);
    LogView->setItemsExpandable(false);
    // Lets the view measure one row and use its height for the rest, which holds only while the
    // rows are equally high.
    LogView->setUniformRowHeights(true);
    LogView->setSelectionBehavior(QAbstractItemView::SelectRows);
    LogView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LogView->setAllColumnsShowFocus(true);
    QPalette palette = LogView->palette();
    palette.setColor(QPalette::Base, Cream);
    LogView->setPalette(palette);
    // A column is never narrower than its caption, and "Time" never narrower
    // than the times it shows (the stand-in font may be wider than the
    // design's).
    const int widths[] = {-1, 120, 70, 110, 90, 410};
    for (int c = 0; c < int(std::size(widths)); ++c)
        if (widths[c] > 0)
            LogView->header()->resizeSection(c, std::max(widths[c], LogView->header()->sectionSizeHint(c)));
    // The width is measured on a sample time made mostly of eights, a wide digit in many fonts,
    // and written by the log's own formatter.
    const int timeText = LogView->fontMetrics().horizontalAdvance(FormatLogTime(QDateTime(QDate(2088, 8, 28), QTime(8, 8, 28))));
    const int margins = 2 * (LogView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, LogView) + 1) + 4;
    LogView->header()->resizeSection(LogRowsModel::ColTime, std::max(LogView->header()->sectionSize(LogRowsModel::ColTime), timeText + margins));
    // The model names the row and the view scrolls to it. LogView is the context object, so the
    // connection ends with the view.
    connect(&m_log, &LogRowsModel::rowShouldBeVisible, LogView,
            [this](int row) { LogView->scrollTo(m_log.index(row, 0)); });

    auto *dock = new QDockWidget(this);
    dock->setObjectName(QStringLiteral("LogDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    dock->setTitleBarWidget(new QWidget(dock));
    dock->setWidget(LogView);
    dock->setMinimumHeight(LogMinimumHeight);
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    // Called after addDockWidget, since resizeDocks works on docks that are already in the
    // window's layout.
    resizeDocks({dock}, {LogViewHeight(LogView)}, Qt::Vertical);
}

void MainWindow::buildStatusLine()
{
    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("StatusLine"));
    status->setFont(WindowFont());
    status->setFixedHeight(StatusHeight);
    status->setSizeGripEnabled(false);
    m_panel0 = new QLabel(status);
    m_panel0->setFixedWidth(600);
    // The panel's events pass through this window's eventFilter before the label gets them.
    m_panel0->installEventFilter(this);
    m_panel1 = new QLabel(MainTexts::StatusInitial, status);
    // 200 pixels at least; the clock text is longer in most locales, so the
    // last panel takes the rest of the line rather than clipping it.
    m_panel1->setMinimumWidth(200);
    status->addWidget(m_panel0);
    status->addWidget(m_panel1, 1);
    // Keeps the stored text equal to what the label shows, since renderProgress works from
    // m_progress.
    m_progress.panel1Text = MainTexts::StatusInitial;
}

void MainWindow::buildMenus()
{
    using namespace MainTexts;
    // Hidden entries are created like the others, so their pointers are valid and the entries can
    // be made visible later.
    auto add = [](QMenu *menu, const QString &caption, bool visible = true) {
        QAction *a = menu->addAction(caption);
        a->setVisible(visible);
        return a;
    };

    SortDevicePopup = new QMenu(this);
    SortDevicePopup->setObjectName(QStringLiteral("SortDevicePopup"));
    popup.PopSortByNameItem = add(SortDevicePopup, PopSortByName);
    popup.PopSortBySNItem = add(SortDevicePopup, PopSortBySN, false);
    popup.PopSortByIPItem = add(SortDevicePopup, PopSortByIP);
    popup.PopclearOfflineDev = add(SortDevicePopup, PopClearOffline);
    popup.N13 = add(SortDevicePopup, RefreshDeviceTree);
    popup.RefreshDevice1 = add(SortDevicePopup, RefreshDevice, false);
    popup.ClearAllLog2 = add(SortDevicePopup, ClearAllLog);
    SortDevicePopup->addSeparator();
    popup.StopOpration1 = add(SortDevicePopup, StopOperation);
    SortDevicePopup->addSeparator();
    popup.SendPSIFile1 = add(SortDevicePopup, SendPSIFile, false);
    popup.PopUpdataFileSystem = add(SortDevicePopup, UpdateFileSystem);
    popup.PopUpdataKernel = add(SortDevicePopup, UpdateKernel, false);
    popup.PopRecall = add(SortDevicePopup, RestoreInitial);
    popup.SaveBackupParam1 = add(SortDevicePopup, SaveBackupParameters);
    popup.LoadBackupParam1 = add(SortDevicePopup, LoadBackupParameters);
    popup.Save1 = add(SortDevicePopup, SaveConfiguration);
    popup.LoadConfiguration1 = add(SortDevicePopup, LoadConfiguration);
    SortDevicePopup->addSeparator();
    popup.AddRemoteDevice1 = add(SortDevicePopup, MainTexts::AddRemoteDevice);

    QMenuBar *bar = menuBar();
    QMenu *file = bar->addMenu(MenuFile);
    // A menu in a menu bar is shown through its action, so that is what gets hidden. The actions
    // inside the menu exist all the same.
    file->menuAction()->setVisible(false);
    QMenu *advanced = bar->addMenu(MenuAdvanced);
    advanced->menuAction()->setVisible(false);
    menu.AdvUpdateFileSystem = add(advanced, UpdateFileSystem);
    menu.AdvSaveBackupParam = add(advanced, SaveBackupParam);
    menu.AdvLoadBackupParam = add(advanced, LoadBackupParam);
    menu.AdvStopOperation = add(advanced, StopOperation);
    menu.Recall2 = add(advanced, Recall);

    QMenu *tree = bar->addMenu(MenuDeviceTree);
    QMenu *sort = tree->addMenu(MenuSort);
    menu.SortByName = add(sort, MainTexts::SortByName);
    menu.SortByIP = add(sort, MainTexts::SortByIP);
    menu.ClearOfflineDevice = add(tree, ClearOfflineDevice);
    menu.RefreshDeviceTree = add(tree, RefreshDeviceTree);
    menu.AddRemoteDevice = add(tree, MainTexts::AddRemoteDevice);
    menu.StopAllOperation = add(tree, StopAllOperation);
    menu.ClearAllLog1 = add(tree, ClearAllLog);

    QMenu *window = bar->addMenu(MenuWindow);
    menu.Cascade = add(window, Cascade);
    menu.MinimizeAll = add(window, MinimizeAll);
    menu.CloseAll = add(window, CloseAll);
    menu.TileHorizontal = add(window, TileHorizontal, false);
    menu.TileVertical = add(window, TileVertical, false);

    menu.SystemSetting = bar->addAction(MenuSystemSetting);
    QMenu *help = bar->addMenu(MenuHelp);
    help->menuAction()->setVisible(false);

    connect(menu.Cascade, &QAction::triggered, this, &MainWindow::N7Click);
    connect(menu.MinimizeAll, &QAction::triggered, this, &MainWindow::N8Click);
    connect(menu.CloseAll, &QAction::triggered, this, &MainWindow::N9Click);
    connect(menu.TileHorizontal, &QAction::triggered, this, &MainWindow::N5Click);
    connect(menu.TileVertical, &QAction::triggered, this, &MainWindow::N6Click);
    connect(menu.SystemSetting, &QAction::triggered, this, &MainWindow::N2Click);

    // The controller gets the popup and the actions it deals with as plain pointers, so the popup
    // must be filled before this point.
    TreePopupActions items;
    items.menu = SortDevicePopup;
    items.updateFileSystem = popup.PopUpdataFileSystem;
    items.updateKernel = popup.PopUpdataKernel;
    items.restoreInitial = popup.PopRecall;
    items.saveBackup = popup.SaveBackupParam1;
    items.loadBackup = popup.LoadBackupParam1;
    items.addRemoteDevice = popup.AddRemoteDevice1;
    items.sendPSIFile = popup.SendPSIFile1;
    items.sortByName = popup.PopSortByNameItem;
    items.sortByIP = popup.PopSortByIPItem;
    // This window is the parent and deletes the controller. Opening a device window is passed in
    // as a callback.
    m_treeEvents = new DeviceTreeController(TreeView1, &m_tree, items, LogView,
                                            [](DeviceTreeNode *node) { OpenDeviceWindow(node); }, this);
    connect(menu.SortByName, &QAction::triggered, m_treeEvents, &DeviceTreeController::sortByName);
    connect(menu.SortByIP, &QAction::triggered, m_treeEvents, &DeviceTreeController::sortByIP);
    // Comes last, when the menu actions, the popup actions and m_treeEvents have all been set.
    connectCommands();
}

DeviceTreeNode *MainWindow::PopupNode() const
{
    // Null as well before buildMenus has created the controller.
    return m_treeEvents ? m_treeEvents->popupNode() : nullptr;
}

void MainWindow::centreOnScreen()
{
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        // A screen smaller than the design size gets a window that fits it.
        resize(size().boundedTo(screen->availableGeometry().size()));
        QRect frame = geometry();
        // Moves the rectangle without resizing it. On a free area of 1920 x 1040 at 0,0, a window
        // of 957 x 758 lands at 481,141. Without a primary screen the window stays where it is.
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// ---- start-up ---------------------------------------------------------------

void MainWindow::installDiscoveryHooks()
{
    // The callbacks capture this window and stay installed until the destructor replaces them with
    // empty ones.
    DiscoveryHooks hooks;
    hooks.switchTreeMenu = [this](bool enabled) {
        for (QAction *a : {popup.PopclearOfflineDev, popup.PopSortBySNItem, popup.PopSortByIPItem,
                           popup.PopSortByNameItem})
            a->setEnabled(enabled);
    };
    hooks.sortTree = [this] {
        const AppState &app = App();
        // The key indexes an array of three directions, so a value outside 0 to 2, such as 5,
        // falls back to 0.
        const int key = (app.sortKey >= 0 && app.sortKey < 3) ? app.sortKey : 0;
        SortDeviceTree(m_tree, key, app.sortAscending[std::size_t(key)]);
    };
    hooks.activeDeviceRecord = [this]() -> TDevicenode * {
        const QMdiSubWindow *active = m_mdi->activeSubWindow();
        const auto *window = DeviceWindowIn(active);
        // With no device window active the answer is a null record.
        return window ? window->deviceNode() : nullptr;
    };
    hooks.expandNode = [this](DeviceTreeNode *node) { TreeView1->expand(m_tree.indexOf(node)); };
    hooks.selectNode = [this](DeviceTreeNode *node) { TreeView1->setCurrentIndex(m_tree.indexOf(node)); };
    SetDiscoveryHooks(std::move(hooks));

    // Send sequences restart listening from their worker; discovery is
    // started on the GUI thread.
    SetRestartListening([this] {
        // The queued call returns to the worker at once and runs later in this window's thread. As
        // `this` is its context, Qt drops the call if the window is destroyed first.
        QMetaObject::invokeMethod(this, [this] {
            StartDiscovery(DiscoveryListen, DiscoveryListenAddress(), &m_tree, &m_log);
        }, Qt::QueuedConnection);
    });
}

void MainWindow::installDeviceWindowHooks()
{
    SetDeviceWindowArea(m_mdi);
    SetTreeRecordIdentity([this](const TDevicenode *record) -> quint64 {
        const DeviceTreeNode *node = m_tree.nodeOfRecord(record);
        // 0 stands for a record that is not in the tree.
        return node ? node->identity() : 0;
    });
    // A window whose device leaves the tree lets go of its record first.
    connect(&m_tree, &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                // The signal comes before the removal, so the rows can still be looked up here.
                for (int row = first; row <= last; ++row) {
                    // The signal names just the topmost rows that go, but their descendants leave
                    // with them. The stack walks each subtree so that the records below are
                    // announced too.
                    std::vector<DeviceTreeNode *> pending{m_tree.nodeOf(m_tree.index(row, 0, parent))};
                    while (!pending.empty()) {
                        DeviceTreeNode *node = pending.back();
                        pending.pop_back();
                        if (!node)
                            continue;
                        DeviceRecordRemoved(&node->record());
                        for (int i = 0; i < node->childCount(); ++i)
                            pending.push_back(node->child(i));
                    }
                }
            });
}

void MainWindow::FormCreate()
{
    // The order carries dependencies. The hooks come before the list is loaded and discovery runs.
    // Settings are read before discovery, which needs the broadcast address. ResetOperationState
    // clears the sort directions, so it must precede the load, which sets them again. The first
    // sort uses the key from that load.
    installDeviceWindowHooks();
    installDiscoveryHooks();
    stepApplicationHints();
    stepReadSettings();
    ResetOperationState();
    stepResetLogView();
    stepStartUpClock();
    stepLoadDeviceList();
    stepInitialSort();
    stepStartDiscovery();
    stepStartTimer();
    stepDefaultCursor();
}

void MainWindow::stepApplicationHints()
{
    QPalette palette = QToolTip::palette();
    palette.setColor(QPalette::ToolTipBase, HintAqua);
    QToolTip::setPalette(palette);
    // The test keeps a second main window from wrapping the style twice. The base is a fresh style
    // made by name, because setStyle deletes the application's current one.
    if (!dynamic_cast<HintPauseStyle *>(QApplication::style()))
        QApplication::setStyle(new HintPauseStyle(QStyleFactory::create(QApplication::style()->name())));
}

void MainWindow::stepReadSettings()
{
    SysInfo() = ReadConfigIni(SettingsTexts::ConfigFileName);
    // Passed on before discovery starts; restarted listening asks for this address through
    // DiscoveryListenAddress.
    SetDiscoveryListenAddress(SysInfo().ListenIP);
}

void MainWindow::ResetOperationState()
{
    AppState &app = App();
    // This state is shared by the whole application, so a new main window must not start with what
    // an earlier one left there.
    app.firstDiscoveryPass = true;
    app.logClearedFlag = false;
    app.forbiddenIPs.clear();
    OperationSlots().clear();
    app.sortAscending = {false, false, false};
}

void MainWindow::stepResetLogView() { ResetLogView(m_log, 2); }

void MainWindow::stepStartUpClock()
{
    // Only the stored text changes here; renderProgress brings it to the status line.
    m_progress.panel1Text = ClockText(true);
    renderProgress();
}

void MainWindow::stepLoadDeviceList()
{
    // Also sets SortKey and its stored direction.
    // A refused file has shown "DeviceListFileError"; the console starts with
    // the tree as the load left it.
    (void)LoadDeviceList(m_tree, deviceListPath(),
                         [this](const QModelIndex &index) { TreeView1->expand(index); });
}

void MainWindow::stepInitialSort()
{
    // SortKey 1 keeps the file's order.
    if (App().sortKey == SortKeyValue::SortByName)
        m_treeEvents->sortByName();
    else if (App().sortKey == SortKeyValue::SortByIP)
        m_treeEvents->sortByIP();
}

void MainWindow::stepStartDiscovery()
{
    // No log model is given for this first pass, unlike restartDiscovery, which passes m_log.
    StartDiscovery(DiscoveryBroadcast, SysInfo().BroadcastIP, &m_tree, nullptr);
}

void MainWindow::stepStartTimer()
{
    // The count starts at zero so that the first automatic refresh comes after a full interval.
    m_refreshSeconds = 0;
    m_sysTimer.start(1000);
}

void MainWindow::stepDefaultCursor() { setBusyCursor(false); }

// ---- close -----------------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent *event)
{
    // The event is accepted whatever the steps did; none of them can hold the window open.
    FormClose();
    event->accept();
}

void MainWindow::FormClose()
{
    if (m_closed)
        return;
    // Set before the steps run, so a second close that arrives during one of them does not start
    // the sequence again.
    m_closed = true;
    // Discovery, operations and the timer are told to stop before the device windows close. The
    // device list and the log are written after that, so they include what the earlier steps
    // changed. The network library goes last, behind the steps that may still call it.
    RunCloseStep("stop discovery", [this] { stepStopDiscovery(); });
    RunCloseStep("stop operations", [this] { stepStopOperations(); });
    RunCloseStep("forbidden list", [this] { stepClearForbiddenList(); });
    RunCloseStep("timer", [this] { stepStopTimer(); });
    RunCloseStep("device windows", [this] { stepCloseChildren(); });
    RunCloseStep("device list", [this] { stepSaveDeviceList(); });
    RunCloseStep("log files", [this] { stepSaveLogFiles(); });
    RunCloseStep("network library", [this] { stepUnloadLibrary(); });
}

void MainWindow::stepStopDiscovery() { StopDiscovery(DiscoveryListen); }

void MainWindow::stepStopOperations() { StopOperations(MainTexts::All); }

void MainWindow::stepClearForbiddenList() { App().forbiddenIPs.clear(); }

void MainWindow::stepStopTimer() { m_sysTimer.stop(); }

void MainWindow::stepCloseChildren() { closeChildrenLastToFirst(); }

// Closes the device windows from the last to the first; a window whose close
// fails is released and the lower ones go with the main window.
void MainWindow::closeChildrenLastToFirst()
{
    // The list is a copy in order of creation, so closing a window does not shift the positions
    // still to come.
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList(QMdiArea::CreationOrder);
    // The index is signed: an empty list starts at -1 and the loop does not run.
    for (qsizetype i = children.size() - 1; i >= 0; --i) {
        try {
            children[i]->close();
        } catch (...) {
            children[i]->deleteLater();
            return;
        }
    }
}

void MainWindow::stepSaveDeviceList()
{
    const AppState &app = App();
    // Same fallback as for sorting: a key outside 0 to 2 is saved as 0, because it also picks one
    // of three stored directions.
    const int key = (app.sortKey >= 0 && app.sortKey < 3) ? app.sortKey : 0;
    // A failed write has shown its own error box and left the previous file whole.
    (void)SaveDeviceList(m_tree, deviceListPath(), key, app.sortAscending[std::size_t(key)]);
}

void MainWindow::stepSaveLogFiles()
{
    const LogSaveResult result = SaveLogFiles(m_log, SysInfo().LogDir);
    // A log file that cannot be written is only noted; it does not stop the close.
    for (const QString &failed : result.failedFiles)
        qWarning().noquote() << "log file not written:" << failed;
}

void MainWindow::stepUnloadLibrary() { NetBridge::Unload(); }

QString MainWindow::deviceListPath() const
{
    // The parts are joined as they are, so the directory text has to bring its own separator.
    return ProgramDirectory() + MainTexts::DeviceListBase + MainTexts::DeviceListExtension;
}

// ---- timer -----------------------------------------------------------------

void MainWindow::SysTimerTimer()
{
    const TSysInfo &info = SysInfo();
    if (info.AutoRefresh) {
        // Minutes become seconds, in 64 bits so that a large interval cannot overflow. An interval
        // of 5 gives 300: 300 ticks raise the counter to 300 and the next one restarts discovery.
        // With 0 each tick restarts it.
        const qint64 limit = qint64(info.RefreshInterval) * 60;
        if (limit >= 0 && qint64(m_refreshSeconds) < limit) {
            ++m_refreshSeconds;
        } else {
            m_refreshSeconds = 0;
            restartDiscovery();
        }
    }
    // While a progress bar is up the clock leaves the status line alone. The refresh count above
    // has already been served, so a long operation does not delay it.
    if (m_progress.barExists)
        return;
    m_progress.panel1Text = ClockText(false);
    renderProgress();
}

void MainWindow::restartDiscovery()
{
    // Listening ends before the broadcast pass begins. Automatic refreshes and start-up share the
    // address but not the log argument.
    StopDiscovery(DiscoveryListen);
    StartDiscovery(DiscoveryBroadcast, SysInfo().BroadcastIP, &m_tree, &m_log);
}

// ---- commands ----------------------------------------------------------------

void MainWindow::N2Click()
{
    // The callback lets the dialog run N13Click while it is still open, without waiting for exec()
    // to return.
    SystemSettingDialog dialog(SysInfo(), LocalIPv4Addresses(),
                               ProgramDirectory() + SettingsTexts::ConfigFileName,
                               [this] { N13Click(); }, this);
    dialog.exec();
}

void MainWindow::N13Click()
{
    // The log view is reset only if the flag says it was cleared; otherwise its rows stay through
    // the new pass.
    if (App().logClearedFlag)
        ResetLogView(m_log, 0);
    StopDiscovery(DiscoveryListen);
    StartDiscovery(DiscoveryBroadcast, SysInfo().BroadcastIP, &m_tree, nullptr);
}

void MainWindow::N7Click()
{
    // Restoring the windows first brings minimised ones into the cascade as well.
    for (QMdiSubWindow *w : m_mdi->subWindowList())
        if (w->isMinimized() || w->isMaximized())
            w->showNormal();
    m_mdi->cascadeSubWindows();
}

void MainWindow::N8Click()
{
    // Goes from the newest window to the oldest, over a copy of the list.
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList(QMdiArea::CreationOrder);
    for (qsizetype i = children.size() - 1; i >= 0; --i)
        children[i]->showMinimized();
}

void MainWindow::N9Click() { closeChildrenLastToFirst(); }

void MainWindow::N5Click()
{
    // Tiles side by side in rows (horizontal): one column of full-width windows.
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList();
    // Besides sparing the work, this keeps the division below from dividing by zero.
    if (children.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // Whole pixels only: three windows in 500 pixels get 166 each, at 0, 166 and 332, and the last
    // 2 pixels stay free.
    const int h = area.height() / int(children.size());
    for (qsizetype i = 0; i < children.size(); ++i) {
        // A minimised or maximised window is restored first, so that the geometry applies to its
        // normal state.
        children[i]->showNormal();
        children[i]->setGeometry(0, int(i) * h, area.width(), h);
    }
}

void MainWindow::N6Click()
{
    const QList<QMdiSubWindow *> children = m_mdi->subWindowList();
    // Returns early for the same reason as N5Click: the width is divided by the number of windows.
    if (children.isEmpty())
        return;
    const QRect area = m_mdi->viewport()->rect();
    // The same split across the width: four windows in 957 pixels get 239 each, at 0, 239, 478 and
    // 717, with 1 pixel left over.
    const int w = area.width() / int(children.size());
    for (qsizetype i = 0; i < children.size(); ++i) {
        children[i]->showNormal();
        children[i]->setGeometry(int(i) * w, 0, w, area.height());
    }
}
