// The IP encoder window opened on the stand-in's default "IPEnc" with the
// blocks of the real loader: pages by firmware generation and capability,
// the output page's Apply, and a backup file written and opened again.

#include "core/windows/deviceopen.h"
#include "core/operations/initialloads.h"
#include "core/operations/sendsequences.h"
#include "core/messages/mainmessages.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/common/tsoverippage.h"
#include "devices/muxscr/ipencblocks.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/ipencwindowtexts.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamstexts.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/register.h"
#include "tests/devices/muxtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace T = IPEncTexts;

namespace {

// Capability and version are the two values the tests vary; all else is fixed, so a difference
// between two opened windows comes from these two alone.
TDevicenode SimIPEncNode(quint32 capability, const QString &version)
{
    TDevicenode node;
    node.TypeKey = T::TypeKey;
    node.IP = QStringLiteral("192.168.10.23");
    node.Name = QStringLiteral("IPEnc-SIM");
    node.ModelName = QStringLiteral("SIM-IPENC");
    node.HardwareVersion = QStringLiteral("1.0.0");
    node.SoftwareVersion = version;
    node.Capability = capability;
    node.Online = 1;
    return node;
}

// Reads the tab's own visible flag, which holds even while the window is not on screen. A page
// that is not in `tabs` gives index -1, which counts as not shown.
bool tabShown(QTabWidget *tabs, QWidget *page) { return tabs->isTabVisible(tabs->indexOf(page)); }

// The blocks the operation's send sequence sets for `node`, in order.
QStringList PlannedSetBlocks(OperationArgs args, const TDevicenode &node)
{
    // `args` is a copy, so filling in the node leaves the recorded operation the caller passed
    // untouched.
    args.node = node;
    args.hasNode = true;
    QStringList blocks;
    // The loop binds to the `steps` member of a temporary, which keeps the whole plan alive until
    // the loop ends.
    for (const SendStep &step : PlanSendSequence(args).steps)
        if (step.op == QLatin1String("Set"))
            blocks << QString::fromLatin1(step.block);
    return blocks;
}

} // namespace

// Each test opens a window through open() or openBackup(), drives it by its own methods and
// widgets, then reads what reached m_sink (messages and statuses) and m_started (operations). Qt
// Test runs init() and cleanup() around each test function and each data row, so neither record
// carries over.
class IPEncWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void registeredForItsTypeKey();
    void pagesByCapabilityAndFirmware_data();
    void pagesByCapabilityAndFirmware();
    void unknownChannelCountLeavesTheTabs();
    void pictureControlsIgnoreTheMuxPictureBit();
    void channelPagesShowTheBlockWhateverTheCount_data();
    void channelPagesShowTheBlockWhateverTheCount();
    void applyReportsTheBitrateAndSendsTheStoredValue();
    void ipPageApplySendsBothBlocks();
    void refusedTsIpTabSendsNothing_data();
    void refusedTsIpTabSendsNothing();
    void addAndRemoveThroughTheTrees();
    void unbuildablePmtEndsUnFinished();
    void backupFileReopensInBackupMode();
    void backupSaveOfAnUnreadOutputTableNamesTheBlock();
    void ipPageOfABackupSendsOnlyTheTsIpBlockItHolds_data();
    void ipPageOfABackupSendsOnlyTheTsIpBlockItHolds();
    void doubleClickOpensTheProgramPage();
    void outputMenuOpensThePageOnly();
    void pidEditsHaveNoKeyFilter();

private:
    std::unique_ptr<TFrmIPEnc> open(quint32 capability, const QString &version);
    // Opens a new window from the backup file at `path`, as "Load Backup Param" does.
    std::unique_ptr<TFrmIPEnc> openBackup(const QString &path);

    // One directory serves the whole run and is deleted with the test object. Backup files of
    // different tests lie side by side in it, so each test uses its own file name.
    QTemporaryDir m_dir;
    // Registered by address in init(). Tests drop earlier messages by assigning `{}` in place,
    // which keeps the registration valid.
    RecordingSink m_sink;
    // A member because bindNode() is given its address and it must outlive the windows the tests
    // hold. Each open() overwrites it, and a test may edit it to act as a different device for the
    // next openBackup().
    TDevicenode m_node;
    // Operations in the order the windows asked to start them; the starter set in init() records
    // them and runs none.
    QList<OperationArgs> m_started;
};

void IPEncWindowTest::init()
{
    // A failed check here makes Qt Test skip the test function, so no test runs without a usable
    // directory.
    QVERIFY(m_dir.isValid());
    // currentTestFunction() gives the function name without the data row's tag, so rows of one
    // test share the name; the call is repeated for each row.
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    m_started.clear();
    // Returning true tells the window that the operation started, so it carries on as after a
    // successful start while the arguments are only kept for the checks.
    DeviceFrame::SetOperationStarter([this](DeviceFrame &, OperationArgs args) {
        m_started << args;
        return true;
    });
}

void IPEncWindowTest::cleanup()
{
    // Both registrations point into this object, the starter through its captured `this` and the
    // sink by address, so they are taken back after each test.
    DeviceFrame::SetOperationStarter(nullptr);
    SetMainWindowSink(nullptr);
}

// Uses m_node as it stands, so a test calls open() first to fill it in. The load result carries
// only the type key, the backup flag and the path; the blocks have to come from the file in
// takeLoad().
std::unique_ptr<TFrmIPEnc> IPEncWindowTest::openBackup(const QString &path)
{
    LoadResult load;
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = path;
    auto w = std::make_unique<TFrmIPEnc>();
    w->bindNode(&m_node);
    w->takeLoad(load);
    return w;
}

// Fills m_node, runs the loader on it and hands the result to a new window. Returns null when the
// load fails, which is why callers check the pointer first. Nothing here calls show(), so tests
// ask for hidden flags and tab flags instead of isVisible() on the window's widgets.
std::unique_ptr<TFrmIPEnc> IPEncWindowTest::open(quint32 capability, const QString &version)
{
    m_node = SimIPEncNode(capability, version);
    LoadResult load;
    if (!LoadIPEncParams(m_node, load, MakeStopFlag()))
        return nullptr;
    auto w = std::make_unique<TFrmIPEnc>();
    w->bindNode(&m_node);
    w->takeLoad(std::move(load));
    return w;
}

// Follows the path from registration to lookup by type key to a built window.
void IPEncWindowTest::registeredForItsTypeKey()
{
    RegisterMuxScrWindows();
    const DeviceWindowFactory factory = DeviceWindowFactoryFor(T::TypeKey);
    // Checked before the call, since calling an empty factory could not end in a plain test
    // failure.
    QVERIFY(factory);
    // The factory's result is put straight into a unique_ptr to the base class, which owns it; the
    // cast below then shows which concrete window was built.
    std::unique_ptr<DeviceWindow> w(factory());
    QVERIFY(dynamic_cast<TFrmIPEnc *>(w.get()));
    QCOMPARE(w->objectName(), T::FormName);
}

void IPEncWindowTest::pagesByCapabilityAndFirmware_data()
{
    QTest::addColumn<quint32>("capability");
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("outputPage");
    QTest::addColumn<bool>("tsIpTab");
    QTest::addColumn<bool>("bitrateEnabled");
    QTest::addColumn<int>("channels");
    // Compare with the next row: the same board capability on "1.2.0" has the bitrate edit
    // enabled, on "1.1.5" disabled. The third row shows that "1.1.5" without the board leaves it
    // enabled, so neither the version nor the board decides alone.
    QTest::newRow("board 1.1.5") << quint32(0x1004) << QStringLiteral("1.1.5") << true << true << false << 4;
    QTest::newRow("board 1.2.0") << quint32(0x1004) << QStringLiteral("1.2.0") << true << true << true << 4;
    QTest::newRow("no board 1.1.5") << quint32(0x0006) << QStringLiteral("1.1.5") << true << false << true << 6;
    // Compared as text, "10.0.0" sorts before "2.0.1" because '1' is below '2'. The row expects
    // the output page, as the 1.x rows do, and a numeric comparison of versions would break it.
    QTest::newRow("10.0.0 is older") << quint32(0x0008) << QStringLiteral("10.0.0") << true << false << true << 8;
    // With no output page the test returns early, so the tab and bitrate values of this row are
    // never compared; the channel count of 2 is.
    QTest::newRow("2.0.1") << quint32(0x0002) << QStringLiteral("2.0.1") << false << false << false << 2;
}

void IPEncWindowTest::pagesByCapabilityAndFirmware()
{
    QFETCH(quint32, capability);
    QFETCH(QString, version);
    QFETCH(bool, outputPage);
    QFETCH(bool, tsIpTab);
    QFETCH(bool, bitrateEnabled);
    QFETCH(int, channels);
    auto w = open(capability, version);
    QVERIFY(w);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));
    QCOMPARE(tabShown(w->outerTabs(), w->outputPage()), outputPage);
    // Exactly one of the two pages is shown: the output page or the IP page, never both.
    QCOMPARE(tabShown(w->outerTabs(), w->ipPage()), !outputPage);
    // For a count of 6, tabs 0 to 5 must be visible and 6 and 7 hidden.
    for (int c = 0; c < 8; ++c)
        QCOMPARE(w->channelTabs()->isTabVisible(c), c < channels);
    if (!outputPage) {
        QVERIFY(!w->data().hasOutputTable);
        return;
    }
    QCOMPARE(w->outputIpTabs()->isTabVisible(0), tsIpTab);
    // When the first tab is hidden, the second must be the current one, or the page would open on
    // a tab the user cannot see.
    QCOMPARE(w->outputIpTabs()->currentIndex(), tsIpTab ? 0 : 1);
    QCOMPARE(w->bitrateEdit()->isEnabled(), bitrateEnabled);
    // The input tree has eight ports whatever the channel count: the rows with 4 channels expect 8
    // here as well, and so do the port rates below.
    QCOMPARE(w->inputTree()->topLevelItemCount(), 8);
    QVERIFY(w->inputTree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("ENC IN 1")));
    QVERIFY(w->outputTree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("ASI OUT(Bitrate:")));
    QVERIFY(w->outputTree()->CheckBoxes());
    QVERIFY(!w->inputTree()->CheckBoxes());
    QCOMPARE(w->data().portRates.size(), 8);
}

void IPEncWindowTest::unknownChannelCountLeavesTheTabs()
{
    // The low digit 3 is none of the counts 2, 4, 6 and 8 that the rows above use to hide tabs, so
    // all eight stay.
    auto w = open(0x0003, QStringLiteral("1.2.0"));
    QVERIFY(w);
    for (int c = 0; c < 8; ++c)
        QVERIFY(w->channelTabs()->isTabVisible(c));
}

// Bit 0x8000 hides brightness, contrast, saturation and hue on the IP
// encoder-multiplexer only; this window shows them whatever the bit says.
void IPEncWindowTest::pictureControlsIgnoreTheMuxPictureBit()
{
    auto w = open(0x8004, QStringLiteral("1.2.0"));
    QVERIFY(w);
    TEncChannelPage *page = w->encoderPages()->channelPage(0);
    int shown = 0;
    // isHidden() tells whether a label was hidden itself; isVisible() would be false for every
    // label of a window that is not on screen. The sum is 2 only if both captions exist and
    // neither is hidden, so a renamed label fails the test too.
    for (QLabel *label : page->findChildren<QLabel *>())
        if (label->text() == QStringLiteral("Video Brightness") || label->text() == QStringLiteral("Video Hue"))
            shown += label->isHidden() ? 0 : 1;
    QCOMPARE(shown, 2);
}

void IPEncWindowTest::channelPagesShowTheBlockWhateverTheCount_data()
{
    QTest::addColumn<quint32>("capability");
    QTest::addColumn<QString>("version");
    QTest::newRow("no channel count") << quint32(0x0000) << QStringLiteral("1.8.0");
    QTest::newRow("count 3") << quint32(0x0003) << QStringLiteral("2.0.1");
    QTest::newRow("eight channels") << quint32(0x1008) << QStringLiteral("1.8.0");
}

// Every channel page shows its record, so each channel's Apply and "Apply
// All" send the loaded block back unchanged.
void IPEncWindowTest::channelPagesShowTheBlockWhateverTheCount()
{
    QFETCH(quint32, capability);
    QFETCH(QString, version);
    auto w = open(capability, version);
    QVERIFY(w);
    // A copy taken before the first Apply, so a change an Apply made to the window's own block
    // would show up in the comparisons.
    const QByteArray loaded = w->data().encParam;
    // Runs over all eight channels, also in the rows whose capability names no usable count.
    for (int c = 0; c < 8; ++c) {
        // On failure the test prints the messages the window showed, joined by '|', which tell why
        // the Apply was refused.
        QVERIFY2(w->applyChannel(c), qPrintable(m_sink.shown.join(QLatin1Char('|'))));
        QCOMPARE(*OpBlock(m_started.last().data[1]), loaded);
    }
    QVERIFY(w->applyAllChannels());
    QCOMPARE(*OpBlock(m_started.last().data[1]), loaded);
    QVERIFY(m_sink.shown.isEmpty());
}

void IPEncWindowTest::applyReportsTheBitrateAndSendsTheStoredValue()
{
    auto w = open(0x1004, QStringLiteral("1.2.0"));
    QVERIFY(w);
    const QString stored = w->bitrateEdit()->text();
    // One above the upper limit of 70000. The Apply is not refused: it shows the range message,
    // puts the stored text back into the edit and starts the operation with the stored rate.
    w->bitrateEdit()->setText(QStringLiteral("70001"));
    QVERIFY(w->applyOutput());
    QVERIFY(m_sink.shown.contains(QStringLiteral("Output Bitrate Exceed Value Range:1000~70000!")));
    QCOMPARE(w->bitrateEdit()->text(), stored);
    QCOMPARE(m_started.size(), 1);
    // A reference into m_started, valid only until the next operation is appended. The second
    // Apply below therefore reads m_started.last() again instead of using `a`.
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::SetIPEnc);
    QCOMPARE(ipenc::DecodeParam(*OpBlock(a.table[3]))->OutputBitrate, stored.toUInt());
    QVERIFY(OpBlock(a.table[4]));
    QVERIFY(!OpBlock(a.table[7]));

    // The upper limit itself is accepted and sent, so the range includes its end.
    w->bitrateEdit()->setText(QStringLiteral("70000"));
    QVERIFY(w->applyOutput());
    QCOMPARE(ipenc::DecodeParam(*OpBlock(m_started.last().table[3]))->OutputBitrate, 70000u);
}

// The capability has no board bit, yet the IP page of a live window sends the TS-over-IP block in
// entry 4 beside the parameter block in entry 3. The encoder block, `data[1]`, is left out, so
// this Apply does not touch the channels.
void IPEncWindowTest::ipPageApplySendsBothBlocks()
{
    auto w = open(0x0008, QStringLiteral("2.0.1"));
    QVERIFY(w);
    QVERIFY(w->applyIP());
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::SetIPEnc);
    QCOMPARE(a.changeMask, 0u);
    QCOMPARE(OpBlock(a.table[3])->size(), ipenc::ParamSize);
    QCOMPARE(OpBlock(a.table[4])->size(), ipenc::IPParamSize);
    QVERIFY(!OpBlock(a.data[1]));
}

void IPEncWindowTest::refusedTsIpTabSendsNothing_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("ipPage");
    QTest::addColumn<QString>("bitrate");
    QTest::addColumn<int>("messages");
    // `messages` counts everything shown during the Apply: one for the refused tab, plus one in
    // the next row for the bitrate out of range.
    QTest::newRow("output page, TS-over-IP board") << QStringLiteral("1.2.0") << false << QStringLiteral("20000") << 1;
    QTest::newRow("output page, bitrate out of range") << QStringLiteral("1.2.0") << false << QStringLiteral("70001")
                                                       << 2;
    QTest::newRow("IP page") << QStringLiteral("2.0.1") << true << QStringLiteral("20000") << 1;
}

// An empty port refuses the tab: nothing starts, the blocks stay as loaded
// and the page keeps what the operator typed. The output parameters are
// read first: a bitrate out of range is told before the tab's error.
void IPEncWindowTest::refusedTsIpTabSendsNothing()
{
    QFETCH(QString, version);
    QFETCH(bool, ipPage);
    QFETCH(QString, bitrate);
    QFETCH(int, messages);
    auto w = open(0x1004, version);
    QVERIFY(w);
    TTsIpPage *page = ipPage ? w->channelIpPage() : w->outputTsIpPage();
    // Both blocks are copied before the edits, so the checks at the end can tell whether the
    // refused Apply wrote anything into the window's data.
    const QByteArray param = w->data().param;
    const QByteArray ipParam = w->data().ipParam;
    // A valid port beside the empty one: it must not be stored when the tab is refused, and it
    // must still stand in the edit afterwards.
    page->sourcePortEdit(0)->setText(QStringLiteral("4000"));
    page->destPortEdit(0)->clear();
    w->bitrateEdit()->setText(bitrate);
    QVERIFY(!(ipPage ? w->applyIP() : w->applyOutput()));
    QVERIFY(m_started.isEmpty());
    // Counting the messages also catches an error that is told twice.
    QCOMPARE(m_sink.shown.size(), messages);
    if (messages == 2)
        QCOMPARE(m_sink.shown.first(), QStringLiteral("Output Bitrate Exceed Value Range:1000~70000!"));
    QCOMPARE(w->data().param, param);
    QCOMPARE(w->data().ipParam, ipParam);
    QCOMPARE(page->sourcePortEdit(0)->text(), QStringLiteral("4000"));
    QCOMPARE(page->destPortEdit(0)->text(), QString());
}

void IPEncWindowTest::addAndRemoveThroughTheTrees()
{
    auto w = open(0x0008, QStringLiteral("1.8.0"));
    QVERIFY(w);
    // Nothing selected in the input tree: the message and nothing added.
    w->addSelectedPrograms();
    QVERIFY(m_sink.shown.contains(QStringLiteral("SelectInputPortOrProg")));
    QTreeWidgetItem *port = w->inputTree()->topLevelItem(0);
    QVERIFY(port->childCount() > 1);
    // Selecting the port node itself stands for all of its programs.
    port->setSelected(true);
    w->addSelectedPrograms();
    // The second call adds nothing: the count must stay at `programs` and not become twice that,
    // since a program already in the output is not taken again.
    w->addSelectedPrograms();
    // A reference to the window's live table, so the same `out` shows the count after the removal
    // too.
    const mux::OutputTSTable &out = w->data().mux.output();
    const int programs = w->data().mux.input(0).programCount();
    QVERIFY(programs > 0);
    QCOMPARE(int(out.programCount()), programs);
    QCOMPARE(w->data().mux.outputPsi().pmt.size(), std::size_t(programs));
    // Taken after the programs were added; removing all of them again must leave these CAT bytes
    // as they are.
    const QByteArray cat = w->data().mux.outputPsi().catBytes;

    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QCOMPARE(root->childCount(), programs + 1); // the TS ID node and the programs
    // Programs picked from the last to the first are removed first to last.
    for (int i = root->childCount() - 1; i >= 1; --i)
        root->child(i)->setSelected(true);
    w->removeSelected();
    QCOMPARE(int(out.programCount()), 0);
    QVERIFY(w->data().mux.outputPsi().pmt.empty());
    QCOMPARE(w->data().mux.outputPsi().catBytes, cat);
}

// A PMT that cannot be built stops "Apply " before anything starts, names
// the program and ends the progress with "UnFinish".
void IPEncWindowTest::unbuildablePmtEndsUnFinished()
{
    auto w = open(0x0008, QStringLiteral("1.8.0"));
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms();
    // A mutable reference into the window's own data, so the damage done below is what the next
    // Apply finds.
    mux::OutputPortPsi &ps = w->data().mux.outputPsi();
    QVERIFY(!ps.pmt.empty());
    psi::TPMTSection &pmt = ps.pmt[0];
    // Adds one to the stored section length, so it no longer agrees with the contents of the
    // section and the build fails.
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + 1));
    // Loading and adding have reported statuses of their own; clearing them makes sure that the
    // "UnFinish" checked below comes from this Apply.
    m_sink = {};
    QVERIFY(!w->applyOutput());
    QVERIFY(m_started.isEmpty());
    // The list is joined first because the expected text is only part of a message, and contains()
    // on a string list matches whole entries.
    QVERIFY2(m_sink.shown.join(QLatin1Char('|')).contains(QStringLiteral("Can not Build Section Of Program")),
             qPrintable(m_sink.shown.join(QLatin1Char('|'))));
    QVERIFY(!m_sink.statuses.isEmpty());
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("UnFinish"));
}

void IPEncWindowTest::backupFileReopensInBackupMode()
{
    auto live = open(0x1004, QStringLiteral("1.2.0"));
    QVERIFY(live);
    const QString path = m_dir.filePath(QStringLiteral("ipenc.bac"));
    // Writes the live window's blocks for m_node, the same node the file is opened against next,
    // so the device check on opening passes.
    live->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));

    auto w = openBackup(path);
    QVERIFY(!w->isClosed());
    QVERIFY(w->fromBackup());
    // Backup mode swaps the buttons: the backup Apply takes the place of the normal one.
    QVERIFY(!w->applyBackupButton()->isHidden());
    QVERIFY(w->applyButton()->isHidden());
    QCOMPARE(w->data().param, live->data().param);
    QCOMPARE(w->data().portRates, live->data().portRates);
    QVERIFY(w->applyBackup());
    QCOMPARE(m_started.last().operation, T::SetIPEncBackupParam);
    QCOMPARE(OpBlock(m_started.last().data[5])->size(), ipenc::EncBlockSize);
    // Once the backup operation has started, the window leaves backup mode.
    QVERIFY(!w->fromBackup());

    // A node without the TS-over-IP board refuses the file; a never-shown window closes.
    m_node.Capability = 0x0004;
    auto refused = openBackup(path);
    QVERIFY(refused->isClosed());
    QVERIFY(m_sink.shown.contains(MuxScrPageTexts::DeviceTypeDifferent));
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("UnFinish"));
}

// An output program block that was not read is not saved as an empty
// table: the save names the device and the block, and writes no file.
void IPEncWindowTest::backupSaveOfAnUnreadOutputTableNamesTheBlock()
{
    auto w = open(0x0008, QStringLiteral("1.8.0"));
    QVERIFY(w);
    QVERIFY(w->data().hasOutputTable);
    // Set by hand on a window that loaded well, so this flag alone must be enough to stop the
    // save.
    w->data().mux.outputUnread = true;
    const QString path = m_dir.filePath(QStringLiteral("unread.bac"));
    // The checks below compare whole lists, so the statuses of the load have to go first.
    m_sink = {};
    w->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.shown,
             QStringList{m_node.Name + QStringLiteral(":ErrorInSavingParam\r\nIPEncOutputTS OutputPort1")});
    QCOMPARE(m_sink.statuses, QStringList{QStringLiteral("UnFinish")});
    QVERIFY(!QFile::exists(path));
}

void IPEncWindowTest::ipPageOfABackupSendsOnlyTheTsIpBlockItHolds_data()
{
    QTest::addColumn<quint32>("capability");
    QTest::addColumn<bool>("holdsBlock");
    // The rows differ in bit 0x1000 alone; the count of 8 and the firmware are the same.
    QTest::newRow("TS-over-IP board") << quint32(0x1008) << true;
    QTest::newRow("no board: the file holds no block") << quint32(0x0008) << false;
}

// Firmware "2.0.0" and later: the window restored from a backup sends the
// TS-over-IP block only when the file held one; a block of zeros in its
// place would overwrite the device's TS-over-IP settings.
void IPEncWindowTest::ipPageOfABackupSendsOnlyTheTsIpBlockItHolds()
{
    QFETCH(quint32, capability);
    QFETCH(bool, holdsBlock);
    auto live = open(capability, QStringLiteral("2.0.0"));
    QVERIFY(live);
    // The live window holds a full-size block in both rows, so in the row without the board the
    // block is missing because of the save and reopening, not the load.
    QCOMPARE(live->data().ipParam.size(), ipenc::IPParamSize);
    const QString path = m_dir.filePath(QStringLiteral("ipenc-ip.bac"));
    live->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));

    auto w = openBackup(path);
    QVERIFY(!w->isClosed());
    m_sink.shown.clear();
    QVERIFY(w->applyIP());
    QVERIFY2(m_sink.shown.isEmpty(), qPrintable(m_sink.shown.join(QLatin1Char('|'))));
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::SetIPEnc);
    QCOMPARE(*OpBlock(a.table[3]), live->data().param);
    if (holdsBlock)
        QCOMPARE(*OpBlock(a.table[4]), live->data().ipParam);
    else
        QVERIFY(!OpPresent(a.table[4]));
    // Looks one stage further, at the steps planned from these arguments: leaving the entry out
    // must also remove the matching "Set" step.
    const QStringList steps = PlannedSetBlocks(a, m_node);
    QCOMPARE(steps.contains(QStringLiteral("IPEncIPParam")), holdsBlock);

    // Nothing of a block the window does not hold is shown to edit.
    QTabWidget *tabs = w->channelIpPage()->findChild<QTabWidget *>();
    QVERIFY(tabs);
    QCOMPARE(tabs->isTabVisible(0), holdsBlock);
    // The current tab has to move on with the hidden one, as on the output page.
    QCOMPARE(tabs->currentIndex(), holdsBlock ? 0 : 1);
}

namespace {

// Compares the full text, case included, against the menu's own actions; submenus are not
// searched. Gives null when no entry matches.
QAction *MenuAction(QMenu *menu, const QString &text)
{
    for (QAction *a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

} // namespace

void IPEncWindowTest::doubleClickOpensTheProgramPage()
{
    auto w = open(0x0008, QStringLiteral("1.8.0"));
    QVERIFY(w);
    w->inputTree()->topLevelItem(1)->setSelected(true);
    w->addSelectedPrograms();
    const mux::OutputTSTable &out = w->data().mux.output();
    // Child 0 is the TS ID node, so child 1 is the first program.
    QTreeWidgetItem *program = w->outputTree()->topLevelItem(0)->child(1);
    QCOMPARE(muxscr::KindOf(muxscr::NodeState(program)), muxscr::TreeNodeKind::Program);
    // The number stored in the tree node is the program's slot in the output table; the name and
    // number checks below use it to read the same record.
    const int slot = muxscr::NodeData(program);
    // Emitting the signal does not move the current item as a mouse click would, so it is set by
    // hand first.
    w->outputTree()->setCurrentItem(program);
    emit w->outputTree()->itemDoubleClicked(program, 0);
    TMuxScrProgramPage *page = w->programPage();
    QVERIFY(w->programPageVisible());
    // A second double-click leaves the page shown.
    emit w->outputTree()->itemDoubleClicked(program, 0);
    QVERIFY(w->programPageVisible());
    // Asks whether the page would be visible if the window were; isVisible() would be false
    // because the window itself is not shown.
    QVERIFY(page->isVisibleTo(w.get()));
    QCOMPARE(page->mode(), mux::PageMode::Program);
    // The page is shown without a tab of its own.
    QVERIFY(!w->innerTabs()->isTabVisible(2));
    QCOMPARE(page->serviceNameEdit()->text(), QString::fromLatin1(out.serviceName(slot)));
    QCOMPARE(page->inputPortCombo()->currentText(), QStringLiteral("Enc IN2"));
    QCOMPARE(page->pidGrid()->Cells(3, 1), QStringLiteral("81")); // first program of the second port
    QCOMPARE(page->pidGrid()->Cells(3, 2), QStringLiteral("337"));

    // A refused program number leaves the whole record as it was.
    const QByteArray before = out.bytes();
    // The new name is valid and only the number is not, so this catches an ok() that stores fields
    // one by one before all of them are checked.
    page->serviceNameEdit()->setText(QStringLiteral("Renamed"));
    page->pidGrid()->SetCells(3, 1, QStringLiteral("0"));
    QVERIFY(!page->ok());
    QCOMPARE(m_sink.shown.last(), QStringLiteral("ProgNo OutputValueExceed ValueRange 1~65535"));
    QVERIFY(w->programPageVisible());
    QCOMPARE(out.bytes(), before);

    page->pidGrid()->SetCells(3, 1, QStringLiteral("600"));
    QVERIFY(page->ok());
    QVERIFY(!w->programPageVisible());
    QCOMPARE(out.serviceName(slot), QByteArray("Renamed"));
    QCOMPARE(out.outputProgramNumber(slot), uint16_t(600));
    // The PMT has to follow the new number: looking it up by 600 must give an index, as a negative
    // result means not found.
    QVERIFY(psi::FindPSIEntry(psi::keys::PMT, w->data().mux.outputPsi().pmt, 600) >= 0);
    QVERIFY(w->outputTree()->topLevelItem(0)->child(1)->text(0).startsWith(QStringLiteral("Renamed")));

    // Removing the program the page shows closes the page.
    program = w->outputTree()->topLevelItem(0)->child(1);
    w->outputTree()->setCurrentItem(program);
    emit w->outputTree()->itemDoubleClicked(program, 0);
    QVERIFY(w->programPageVisible());
    // Leaves the shown program as the only selected node, so removeSelected() takes out just that
    // one.
    w->outputTree()->clearSelection();
    program->setSelected(true);
    w->removeSelected();
    QVERIFY(!w->programPageVisible());
}

void IPEncWindowTest::outputMenuOpensThePageOnly()
{
    auto w = open(0x0008, QStringLiteral("1.8.0"));
    QVERIFY(w);
    QMenu *menu = w->outputMenu();
    QAction *info = MenuAction(menu, MuxScrTexts::ProgramInformationItem);
    QVERIFY(info && info->isVisible());
    QVERIFY(!MenuAction(menu, MuxScrTexts::EditProgram)->isVisible());
    QVERIFY(!MenuAction(menu, MuxScrTexts::DeleteProgram)->isVisible());

    // A right-button release on a node opens the menu 50 right of and 375
    // below the click.
    w->outputTree()->setCurrentItem(w->outputTree()->topLevelItem(0));
    const QPoint click(4, 4);
    const QPoint global(10, 10);
    // Local and global positions differ on purpose, so the check shows that the menu is placed
    // from the global one: 10 + 50 = 60 across and 10 + 375 = 385 down.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(click), QPointF(global), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    // Sent to the viewport because a Qt scroll area receives its mouse events there, not on the
    // tree widget itself.
    QCoreApplication::sendEvent(w->outputTree()->viewport(), &release);
    QVERIFY(menu->isVisible());
    QCOMPARE(menu->pos(), global + QPoint(50, 375));
    // Closes the popup before the actions are triggered directly, so it does not stay open over
    // the remaining steps.
    menu->hide();

    // "Submit Program" and "Start Mux" start nothing and open nothing.
    MenuAction(menu, MuxScrTexts::SubmitProgram)->trigger();
    MenuAction(menu, MuxScrTexts::StartMux)->trigger();
    QVERIFY(m_started.isEmpty());
    QVERIFY(!w->programPageVisible());

    // On the root the page edits the transport stream id.
    info->trigger();
    QVERIFY(w->programPageVisible());
    QCOMPARE(w->programPage()->mode(), mux::PageMode::TS);
    w->programPage()->tsIdEdit()->setText(QStringLiteral("4660"));
    QVERIFY(w->programPage()->ok());
    QCOMPARE(w->data().mux.output().tsid(), uint16_t(4660));
    // Accepting the page returns to the first inner tab.
    QCOMPARE(w->innerTabs()->currentIndex(), 0);
}

// The IP encoder's PID edits take any key; Apply's PID check refuses a
// text that is no number. Every other edit of the page takes digits only.
void IPEncWindowTest::pidEditsHaveNoKeyFilter()
{
    auto w = open(0x0008, QStringLiteral("2.0.1"));
    QVERIFY(w);
    // The list follows the order of the child widgets, so index 0 and 1 depend on how the page
    // builds its edits; adding an edit ahead of them shifts both.
    const QList<QLineEdit *> edits = w->encoderPages()->channelPage(0)->findChildren<QLineEdit *>();
    QLineEdit *system = edits.at(0);
    QLineEdit *pmt = edits.at(1);
    pmt->clear();
    // A letter and a digit in one go: an unfiltered edit keeps "a1", while a digits-only edit
    // drops the 'a' and keeps "1".
    QTest::keyClicks(pmt, QStringLiteral("a1"));
    QCOMPARE(pmt->text(), QStringLiteral("a1"));
    system->clear();
    QTest::keyClicks(system, QStringLiteral("a1"));
    QCOMPARE(system->text(), QStringLiteral("1"));
}

// Creates the application object that widgets need and runs the private slots. The moc file is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(IPEncWindowTest)
#include "ipenc_window_qtest.moc"
