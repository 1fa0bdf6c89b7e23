/*
 * Tests the device tree model together with its controller, using real widgets. init() builds a
 * tree with three local devices and one remote device, a popup menu, a log table and the
 * controller that joins them. The tests then trigger actions, rename through the model or an
 * editor, or send mouse and key events. They check the node records and captions, the nodes passed
 * to the open callback and the messages caught by the sink. The sort settings live in the
 * application state that App() returns, so init() resets them before each test.
 */
#include "core/messages/mainmessages.h"
#include "core/settings/appstate.h"
#include "core/tree/devicetree.h"
#include "core/windows/treeevents.h"
#include "core/windows/windowtexts.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStandardItemModel>
#include <QTableView>
#include <QToolTip>
#include <QTreeView>
#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Keeps the requests and answers ResultOk at once, so boxes.size() tells how many messages a step
// raised.
struct RecordingSink : MainWindowSink {
    std::vector<TMessageBoxRequest> boxes;
    int showMessageBox(const TMessageBoxRequest &r) override { boxes.push_back(r); return ResultOk; }
    void showProgress(const TProgressReport &) override {}
    void refreshNode(TDevicenode *) override {}
    void addLogRecord(const LogRecordVariant &, quint8) override {}
};

// Fills a record as a child of group and gives it to the model, which takes ownership. The
// describe leaves are added last because they need the finished node as their parent.
DeviceTreeNode *AddDevice(DeviceTreeModel &tree, DeviceTreeNode *group, const QString &name,
                          const QString &sn, const QString &ip, int image = ImageNormal,
                          const QString &type = "Qam", const QString &version = "1.0.0")
{
    auto r = std::make_unique<TDevicenode>();
    r->SN = sn;
    r->Name = name;
    r->IP = ip;
    r->SortIP = PadIPForSort(ip);
    r->TypeKey = type;
    r->SoftwareVersion = version;
    r->ParentName = group->record().Name;
    r->Level = qint16(group->record().Level + 1);
    DeviceTreeNode *n = tree.addNode(group, std::move(r), name, image);
    AddDescribeNodes(tree, n);
    return n;
}

// Reads the stored names and not the captions, so the result is the same with or without the IP
// suffix.
QStringList ChildNames(const DeviceTreeNode *group)
{
    QStringList out;
    for (int i = 0; i < group->childCount(); ++i)
        out << group->child(i)->record().Name;
    return out;
}

}  // namespace

class TreeEventsTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sortByNameTogglesOrderAndLabel();
    void sortByIPRelabelsCaptions();
    void comparisonFoldsOnlyAsciiLetters();
    void renameStoresNameAndShowsSuffix();
    void renameEditorStartsFromStoredName();
    void renameOverLimitIsCutAndReported();
    void renameWithCommaIsRefused();
    void popupEnablingByNode_data();
    void popupEnablingByNode();
    void rightClickOpensMenuAndRemembersNode();
    void doubleClickOpensOnlyDevices();
    void enterOpensSelectedDevice();
    void openWithoutSelectionShowsMessage();
    void hintShowsLogHistoryNewestFirst();
    void captionColoursFollowSelection();
    void logRowHintShowsStatus();

private:
    void select(DeviceTreeNode *node);
    QRect rectOf(DeviceTreeNode *node);

    RecordingSink sink;
    std::unique_ptr<DeviceTreeModel> model;
    std::unique_ptr<QTreeView> tree;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<QStandardItemModel> logRows;
    std::unique_ptr<QTableView> logView;
    std::unique_ptr<DeviceTreeController> controller;
    TreePopupActions actions;
    // Nodes passed to the open callback, in order. The model owns them, as it does local and
    // remote below, so these pointers are good only until the model is replaced.
    std::vector<DeviceTreeNode *> opened;
    DeviceTreeNode *local = nullptr;
    DeviceTreeNode *remote = nullptr;
};

void TreeEventsTest::init()
{
    SetMainWindowSink(&sink);
    sink.boxes.clear();
    // Both sort flags start out false, so the first click on a sort in a test always gives the
    // reversed order.
    App().sortKey = 0;
    App().sortAscending = {};
    model = std::make_unique<DeviceTreeModel>();
    DeviceTreeNode *root = CreateTreeRoots(*model);
    local = root->child(0);
    remote = root->child(1);
    // The order and images here matter, because tests address devices by row: row 0 is normal, row
    // 1 offline and row 2 in alarm. The names are unsorted on purpose of comparison, so a sort in
    // either direction moves rows.
    AddDevice(*model, local, "bravo", "SN-B", "10.0.0.20");
    AddDevice(*model, local, "Alpha", "SN-A", "10.0.0.3", ImageOffline);
    AddDevice(*model, local, "charlie", "SN-C", "10.0.0.100", ImageAlarm);
    AddDevice(*model, remote, "Remote MuxScr0001", "SN-R", "192.168.1.1", ImageNormal, "MuxScr",
              "1.3.0");

    tree = std::make_unique<QTreeView>();
    tree->setModel(model.get());
    tree->expandAll();
    tree->resize(400, 600);
    menu = std::make_unique<QMenu>();
    // The previous test's actions were deleted with its menu just above, so the old pointers are
    // cleared before new ones are stored.
    actions = {};
    actions.menu = menu.get();
    const auto add = [this](const char *text) { return menu->addAction(QString::fromLatin1(text)); };
    actions.updateFileSystem = add("Update File System");
    actions.updateKernel = add("Update Kernel");
    actions.restoreInitial = add("Restore Initial");
    actions.saveBackup = add("Save Backup Parameters");
    actions.loadBackup = add("Load Backup Parameters");
    actions.addRemoteDevice = add("Add Remote Device");
    actions.sendPSIFile = add("Send PSI File");
    actions.sortByName = add("Sort By Device Name(Up)");
    actions.sortByIP = add("Sort By Device IP(Up)");
    // The two update actions start disabled, so the popup test can tell whether preparePopup
    // enabled them.
    actions.updateFileSystem->setEnabled(false);
    actions.updateKernel->setEnabled(false);

    logRows = std::make_unique<QStandardItemModel>(0, 6);
    logRows->setHorizontalHeaderLabels(
        {"Num", "Time", "Type", "Device Name", "Device Serial Number", "Status Description"});
    // Appends one log row with a cell for each of the six headers; number and device name stay
    // blank. Only time, serial number and status differ between rows.
    const auto row = [this](const char *time, const char *sn, const char *status) {
        QList<QStandardItem *> items;
        for (const char *t : {"", time, "Alarm", "", sn, status})
            items << new QStandardItem(QString::fromLatin1(t));
        logRows->appendRow(items);
    };
    // SN-A has three rows with one of SN-B between them, so the hint test checks both the choice
    // by serial number and the order.
    row("10:00:00", "SN-A", "first");
    row("10:00:01", "SN-B", "other device");
    row("10:00:02", "SN-A", "second");
    row("10:00:03", "SN-A", "third");
    logView = std::make_unique<QTableView>();
    logView->setModel(logRows.get());

    opened.clear();
    // The controller is built last because it is given the tree, model, actions and log view,
    // which must already exist.
    controller = std::make_unique<DeviceTreeController>(
        tree.get(), model.get(), actions, logView.get(),
        [this](DeviceTreeNode *n) { opened.push_back(n); });
    tree->show();
    // Mouse tests take positions from the laid-out tree, so wait until it is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(tree.get()));
}

void TreeEventsTest::cleanup()
{
    // The controller goes first, since it was given pointers to the other objects, and the tree
    // goes before the model it displays.
    controller.reset();
    tree.reset();
    logView.reset();
    model.reset();
    SetMainWindowSink(nullptr);
}

void TreeEventsTest::select(DeviceTreeNode *node)
{
    // In a view that allows selection, setCurrentIndex selects the item as well as making it
    // current.
    tree->setCurrentIndex(model->indexOf(node));
}

QRect TreeEventsTest::rectOf(DeviceTreeNode *node)
{
    // The rectangle is in viewport coordinates, which is why the mouse events are sent to
    // tree->viewport() and not to the tree.
    return tree->visualRect(model->indexOf(node));
}

void TreeEventsTest::sortByNameTogglesOrderAndLabel()
{
    // Triggering the action, where the IP test calls the controller directly, also covers the
    // connection between the two.
    actions.sortByName->trigger();
    QCOMPARE(ChildNames(local), QStringList({"charlie", "bravo", "Alpha"}));
    QCOMPARE(actions.sortByName->text(), TreeText::SortNameUp);
    QCOMPARE(App().sortKey, 0);
    // The flag is true while the names run from charlie down to Alpha: a set flag means the
    // reversed order.
    QVERIFY(App().sortAscending[0]);
    // Every level is sorted, the groups and the describe leaves too.
    QCOMPARE(ChildNames(model->firstNode()), QStringList({"Remote", "Local"}));
    QCOMPARE(local->child(0)->child(0)->caption(), QStringLiteral("SN:SN-C"));

    actions.sortByName->trigger();
    QCOMPARE(ChildNames(local), QStringList({"Alpha", "bravo", "charlie"}));
    QCOMPARE(actions.sortByName->text(), TreeText::SortNameDown);
    QVERIFY(!App().sortAscending[0]);
}

// Addresses and names sort alike here (Alpha .3, bravo .20, charlie .100), so it is the caption
// suffix, the label and sortKey 2 that show which sort ran. Sorting unpadded text would give the
// opposite order on the first click.
void TreeEventsTest::sortByIPRelabelsCaptions()
{
    controller->sortByIP();
    // Padded addresses: 10.0.0.100 > 10.0.0.20 > 10.0.0.3, reversed on the first click.
    QCOMPARE(ChildNames(local), QStringList({"charlie", "bravo", "Alpha"}));
    QCOMPARE(local->child(0)->caption(), QStringLiteral("charlie IP:10.0.0.100"));
    QCOMPARE(actions.sortByIP->text(), TreeText::SortIPUp);
    QCOMPARE(App().sortKey, 2);
    controller->sortByIP();
    QCOMPARE(ChildNames(local), QStringList({"Alpha", "bravo", "charlie"}));
    QCOMPARE(actions.sortByIP->text(), TreeText::SortIPDown);
    // Back to key 0: captions lose the suffix.
    controller->sortByName();
    QCOMPARE(local->child(0)->caption(), local->child(0)->record().Name);
}

void TreeEventsTest::comparisonFoldsOnlyAsciiLetters()
{
    TDevicenode a, b;
    const struct {
        const char *x, *y;
        // Only the sign is compared, since the size of the result does not matter: a result of -7
        // counts as -1.
        int sign;
    } cases[] = {
        {"abc", "ABC", 0}, {"abc", "abd", -1}, {"ab", "abc", -1},
        {"_x", "ax", 1},  // letters fold to upper case, which sorts before "_"
        {"Z", "a", 1},
    };
    for (const auto &c : cases) {
        a.Name = QString::fromLatin1(c.x);
        b.Name = QString::fromLatin1(c.y);
        const int r = CompareDeviceNodes(a, b, 0, false);
        QCOMPARE((r > 0) - (r < 0), c.sign);
        const int rev = CompareDeviceNodes(a, b, 0, true);
        // Reversing flips the sign, and names that compare equal stay equal.
        QCOMPARE((rev > 0) - (rev < 0), -c.sign);
    }
}

void TreeEventsTest::renameStoresNameAndShowsSuffix()
{
    // Setting the key does not sort the rows, so child(0) is still bravo; it only makes a renamed
    // caption carry the address.
    App().sortKey = 2;
    DeviceTreeNode *dev = local->child(0);
    QVERIFY(model->setData(model->indexOf(dev), QStringLiteral("Hall Qam")));
    QCOMPARE(dev->record().Name, QStringLiteral("Hall Qam"));
    QCOMPARE(dev->caption(), QStringLiteral("Hall Qam IP:10.0.0.20"));
    // Each describe leaf keeps the device's name in its own record, so a rename has to reach both
    // of them.
    QCOMPARE(dev->child(0)->record().ParentName, QStringLiteral("Hall Qam"));
    QCOMPARE(dev->child(1)->record().ParentName, QStringLiteral("Hall Qam"));
    // Nodes without a serial number show the name alone.
    QVERIFY(model->setData(model->indexOf(remote), QStringLiteral("Remote far")));
    QCOMPARE(remote->caption(), QStringLiteral("Remote far"));
    QVERIFY(sink.boxes.empty());
}

void TreeEventsTest::renameEditorStartsFromStoredName()
{
    App().sortKey = 2;
    // Changing sortKey alone leaves existing captions as they are; this call adds the suffix that
    // the editor must not pick up.
    RelabelTreeNodes(*model, 2);
    DeviceTreeNode *dev = local->child(0);
    QCOMPARE(dev->caption(), QStringLiteral("bravo IP:10.0.0.20"));
    select(dev);
    tree->edit(model->indexOf(dev));
    auto *editor = tree->findChild<QLineEdit *>();
    QVERIFY(editor);
    // Had the editor started from the caption, the address would be saved as part of the name.
    QCOMPARE(editor->text(), QStringLiteral("bravo"));
    editor->setText(QStringLiteral("hall"));
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate may commit after the key event has returned, so poll for the new name instead
    // of reading it once.
    QTRY_COMPARE(dev->record().Name, QStringLiteral("hall"));
    QCOMPARE(dev->caption(), QStringLiteral("hall IP:10.0.0.20"));
    QVERIFY(opened.empty());  // Enter in the editor does not open the device
}

void TreeEventsTest::renameOverLimitIsCutAndReported()
{
    DeviceTreeNode *dev = local->child(0);
    // 100 characters is the longest name taken without a message. At 101 the name is cut to 100
    // and reported, yet setData still returns true.
    QVERIFY(model->setData(model->indexOf(dev), QString(100, QChar('n'))));
    QVERIFY(sink.boxes.empty());
    QVERIFY(model->setData(model->indexOf(dev), QString(101, QChar('x'))));
    QCOMPARE(sink.boxes.size(), std::size_t(1));
    QCOMPARE(sink.boxes[0].Text, TreeText::NameTooLong);
    QCOMPARE(sink.boxes[0].TextFlag, quint8(1));
    QCOMPARE(dev->caption(), QString(100, QChar('x')));
    QCOMPARE(dev->record().Name, QString(100, QChar('x')));
    QCOMPARE(dev->child(0)->record().ParentName, QString(100, QChar('x')));
}

void TreeEventsTest::renameWithCommaIsRefused()
{
    DeviceTreeNode *dev = local->child(0);
    // The device list file could not keep any of these as typed.
    for (const QString &bad : {QStringLiteral("a,b"), QStringLiteral("a\nb"), QStringLiteral("a\rb"),
                               QString::fromUtf8("Hall \u4e00")}) {
        // Cleared for each name, so a count of one below shows that this very name was reported.
        sink.boxes.clear();
        QVERIFY(!model->setData(model->indexOf(dev), bad));
        QCOMPARE(dev->record().Name, QStringLiteral("bravo"));
        QCOMPARE(dev->caption(), QStringLiteral("bravo"));
        QCOMPARE(sink.boxes.size(), std::size_t(1));
        QCOMPARE(sink.boxes[0].Text, TreeText::NameBadChar);
    }
}

// The path picks a node by child rows: "0.2" is the root's child 0, then its child 2, the alarm
// device. Type and version overwrite that node's record, while its image stays as init() set it,
// so the row chosen decides between online, alarm and offline. The four MuxScr rows bracket the
// version from which sending a PSI file is offered: 1.3.0 and 2.0.0 qualify, 1.2.9 and an empty
// version do not.
void TreeEventsTest::popupEnablingByNode_data()
{
    QTest::addColumn<QString>("path");  // child rows from the root
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("restore");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("addRemote");
    QTest::addColumn<bool>("sendPsi");
    QTest::newRow("online device") << "0.0" << "Qam" << "" << true << true << false << false;
    QTest::newRow("alarm device") << "0.2" << "Qam" << "" << true << true << false << false;
    QTest::newRow("offline device") << "0.1" << "Qam" << "" << false << false << false << false;
    QTest::newRow("group Local") << "0" << "Local" << "" << false << false << false << false;
    QTest::newRow("group Remote") << "1" << "Remote" << "" << false << false << true << false;
    QTest::newRow("describe") << "0.0.0" << "Describe" << "" << false << false << false << false;
    QTest::newRow("MuxScr 1.3.0") << "1.0" << "MuxScr" << "1.3.0" << true << true << true << true;
    QTest::newRow("MuxScr 2.0.0") << "1.0" << "MuxScr" << "2.0.0" << true << true << true << true;
    QTest::newRow("MuxScr 1.2.9") << "1.0" << "MuxScr" << "1.2.9" << true << true << true << false;
    QTest::newRow("MuxScr empty") << "1.0" << "MuxScr" << "" << true << true << true << false;
}

void TreeEventsTest::popupEnablingByNode()
{
    QFETCH(QString, path);
    QFETCH(QString, type);
    QFETCH(QString, version);
    QFETCH(bool, restore);
    QFETCH(bool, update);
    QFETCH(bool, addRemote);
    QFETCH(bool, sendPsi);
    DeviceTreeNode *node = model->firstNode();
    for (const QString &step : path.split('.'))
        node = node->child(step.toInt());
    node->record().TypeKey = type;
    node->record().SoftwareVersion = version;
    // Both actions are put in the state opposite to the one most rows expect, so a pass shows that
    // preparePopup set them.
    actions.saveBackup->setEnabled(false);
    actions.sendPSIFile->setVisible(true);
    select(node);
    controller->preparePopup(Qt::LeftButton, QPoint());
    QCOMPARE(controller->popupNode(), node);
    QCOMPARE(actions.restoreInitial->isEnabled(), restore);
    // The expected false holds because init() runs again for each data row and leaves the action
    // disabled; preparePopup only ever turns it on.
    QCOMPARE(actions.updateFileSystem->isEnabled(), update);  // never disabled again
    QVERIFY(actions.saveBackup->isEnabled());
    QVERIFY(actions.loadBackup->isEnabled());
    QCOMPARE(actions.addRemoteDevice->isVisible(), addRemote);
    QCOMPARE(actions.sendPSIFile->isVisible(), sendPsi);
    QCOMPARE(actions.sendPSIFile->isEnabled(), sendPsi);
    QVERIFY(!menu->isVisible());  // only the right button opens the menu
}

void TreeEventsTest::rightClickOpensMenuAndRemembersNode()
{
    DeviceTreeNode *dev = local->child(2);
    QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, rectOf(dev).center());
    // No node was selected beforehand, so the controller must have found this one from the click
    // position.
    QCOMPARE(controller->popupNode(), dev);
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->pos(),
             tree->viewport()->mapToGlobal(rectOf(dev).center()) + QPoint(10, 10));
    menu->hide();
    // The remembered node goes away with its node.
    model->removeNode(dev);
    // After removeNode the controller must hold null, or a later menu action would use a deleted
    // node. dev itself must not be used past that call either.
    QCOMPARE(controller->popupNode(), static_cast<DeviceTreeNode *>(nullptr));
}

void TreeEventsTest::doubleClickOpensOnlyDevices()
{
    DeviceTreeNode *dev = local->child(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rectOf(dev).center());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rectOf(dev).center());
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0], dev);
    // A double click opens the device; it does not start a rename.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    // Item views start an edit by click only after a delay timer, so checking before the wait
    // above could miss one. No editor at all, or a hidden one, is accepted.
    const QLineEdit *editor = tree->findChild<QLineEdit *>();
    QVERIFY(!editor || !editor->isVisible());

    // The Local group and the root are not devices: a double click on them neither opens anything
    // nor shows a message.
    for (DeviceTreeNode *notDevice : {local, model->firstNode()}) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, rectOf(notDevice).center());
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, rectOf(notDevice).center());
    }
    QCOMPARE(opened.size(), std::size_t(1));
    QVERIFY(sink.boxes.empty());

    // Only the left button's double click opens.
    QTest::mouseDClick(tree->viewport(), Qt::RightButton, {}, rectOf(dev).center());
    // The right button may have brought up the popup menu, which is closed before the test goes
    // on.
    menu->hide();
    QCOMPARE(opened.size(), std::size_t(1));
}

void TreeEventsTest::enterOpensSelectedDevice()
{
    DeviceTreeNode *dev = local->child(0);
    select(dev);
    // Keys go to the tree itself, while mouse events go to its viewport.
    QTest::keyClick(tree.get(), Qt::Key_Return);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0], dev);
}

// With nothing selected, openSelected must not call the open callback and must raise exactly one
// message, with an empty title.
void TreeEventsTest::openWithoutSelectionShowsMessage()
{
    tree->clearSelection();
    controller->openSelected();
    QVERIFY(opened.empty());
    QCOMPARE(sink.boxes.size(), std::size_t(1));
    QCOMPARE(sink.boxes[0].Text, TreeText::NoSelection);
    QCOMPARE(sink.boxes[0].Title, QString());
}

void TreeEventsTest::hintShowsLogHistoryNewestFirst()
{
    DeviceTreeNode *offline = local->child(1);  // SN-A, three rows
    select(offline);
    // Log rows 0, 2 and 3 belong to SN-A and are listed from the last to the first, joined by line
    // breaks; row 1 belongs to SN-B and is left out.
    QCOMPARE(tree->toolTip(),
             QStringLiteral("10:00:03  third\r\n10:00:02  second\r\n10:00:00  first"));
    QCOMPARE(tree->toolTipDuration(), HintHidePauseMs);
    // Hovering the tree shows it.
    const QPoint at = rectOf(offline).center();
    QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
    QApplication::sendEvent(tree->viewport(), &help);
    QTRY_COMPARE(QToolTip::text(), tree->toolTip());
    QToolTip::hideText();

    select(local->child(0));  // SN-B, online without alarm
    // SN-B does have a log row, but a device with the normal image gets no hint.
    QCOMPARE(tree->toolTip(), QString());

    model->setImage(local->child(0), ImageAlarm);
    // The hint is worked out when the selection changes, so another node is selected first and
    // then this one again to pick up the new image.
    select(local->child(2));
    select(local->child(0));
    QCOMPARE(tree->toolTip(), QStringLiteral("10:00:01  other device"));
}

void TreeEventsTest::captionColoursFollowSelection()
{
    DeviceTreeNode *a = local->child(0);
    DeviceTreeNode *b = local->child(1);
    select(a);
    QCOMPARE(a->captionColour(), QColor(Qt::white));
    select(b);
    QCOMPARE(a->captionColour(), QColor(Qt::black));
    QCOMPARE(b->captionColour(), QColor(Qt::white));
    // A group gets no colour of its own, yet selecting it must still turn the device selected
    // before back to black.
    select(local);
    QVERIFY(!local->captionColour().isValid());
    QCOMPARE(b->captionColour(), QColor(Qt::black));
}

void TreeEventsTest::logRowHintShowsStatus()
{
    // Row 2 is the third entry added in init(), whose status is "second"; clearing the selection
    // must also remove its hint.
    logView->selectRow(2);
    QCOMPARE(logView->toolTip(), QStringLiteral("second"));
    QCOMPARE(logView->toolTipDuration(), HintHidePauseMs);
    logView->clearSelection();
    QCOMPARE(logView->toolTip(), QString());
}

QTEST_MAIN(TreeEventsTest)
#include "treeevents_qtest.moc"
