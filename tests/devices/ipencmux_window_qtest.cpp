// The IP encoder-multiplexer window opened on the stand-in's default
// "IPEncMux" with the blocks of the real loader: pages shaped by the
// capability word, the basic page's checks, the apply buttons and the
// window's own backup file.

#include "core/windows/deviceopen.h"
#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"
#include "devices/common/deviceframe.h"
#include "devices/common/tsoverippage.h"
#include "devices/encoder/encchannelpage.h"
#include "devices/encoder/sdencoderchannel.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/register.h"
#include "tests/devices/muxtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xpbitbtn.h"
#include "widgets/xtreeview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QLabel>
#include <QGroupBox>
#include <QCoreApplication>
#include <QMenu>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace T = IPEncMuxTexts;
using ipencmux::DecodeIPEncMuxParam;
using ipencmux::EncodeIPEncMuxParam;

namespace {

// The list is told from the page's other boxes by its 12 entries and its first text; if either
// changes, the result is null.
QComboBox *AudioInputList(TEncChannelPage *page)
{
    for (QComboBox *box : page->findChildren<QComboBox *>())
        if (box->count() == 12 && box->itemText(0) == QStringLiteral("SDI CH1&2"))
            return box;
    return nullptr;
}

// The first input port that holds programs.
QTreeWidgetItem *PortWithPrograms(const TFrmIPEncMux &w)
{
    // A port's first child is its TS ID line, so only a second child shows that it holds programs.
    for (int p = 0; p < w.inputTree()->topLevelItemCount(); ++p)
        if (w.inputTree()->topLevelItem(p)->childCount() > 1)
            return w.inputTree()->topLevelItem(p);
    return nullptr;
}

} // namespace

class IPEncMuxWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void registeredForItsTypeKey();
    void pagesFollowTheCapabilityWord_data();
    void pagesFollowTheCapabilityWord();
    void bitrateOutOfRangeSendsNothing();
    void applySendsTheWindowsBlocks();
    void encoderChannelAudioInput();
    void psiGroupWithItsHeadings();
    void channelPagesShowTheBlockWhateverTheCount_data();
    void channelPagesShowTheBlockWhateverTheCount();
    void addProgramThenApply();
    void inputMenuOnlyOnAsiPortsWithEncoders();
    void parseTakesTheNodeOfTheLastMouseUp();
    void tableButtonNeedsTheLibraryBeforeReading();
    void doubleClickOpensTheProgramPage();
    void backupFileWrittenAndReadBack();
    void refusedBackupFileClosesTheWindow();
    void backupSaveOfAnUnreadOutputTableNamesTheBlock();
    void lookupRowLeftJudgedByItsOwnPid_data();
    void lookupRowLeftJudgedByItsOwnPid();

private:
    // Gives null when the simulated load fails, so tests check the pointer before use.
    std::unique_ptr<TFrmIPEncMux> open(uint32_t capability);
    std::unique_ptr<TFrmIPEncMux> openBackup(uint32_t capability, const QString &path);

    QTemporaryDir m_dir;
    RecordingSink m_sink;
    // The window is bound to the address of this node, and opening a backup can change its
    // capability word. open and openBackup both overwrite it, so a test with two windows lets the
    // first go before it opens the second.
    TDevicenode m_node;
    QList<OperationArgs> m_started;
};

void IPEncMuxWindowTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    // The sink is emptied in place: the registered pointer refers to this member and stays good.
    m_sink = {};
    m_started.clear();
    // Takes the place of the real operation start: the arguments are kept for the test to read and
    // the window is told that the start succeeded. Nothing is sent, and m_started stays empty when
    // a window refuses.
    DeviceFrame::SetOperationStarter([this](DeviceFrame &, OperationArgs args) {
        m_started << args;
        return true;
    });
}

void IPEncMuxWindowTest::cleanup()
{
    // Both registrations point into this test object, the starter through the captured this, so
    // they are taken back after each test.
    DeviceFrame::SetOperationStarter(nullptr);
    SetMainWindowSink(nullptr);
}

std::unique_ptr<TFrmIPEncMux> IPEncMuxWindowTest::open(uint32_t capability)
{
    m_node = SimIPEncMuxNode(capability);
    LoadResult load;
    if (!LoadIPEncMuxParams(m_node, load, MakeStopFlag()))
        return nullptr;
    auto w = std::make_unique<TFrmIPEncMux>();
    // The node is bound before the load is handed over, since the pages are shaped by the node's
    // capability word.
    w->bindNode(&m_node);
    w->takeLoad(std::move(load));
    return w;
}

std::unique_ptr<TFrmIPEncMux> IPEncMuxWindowTest::openBackup(uint32_t capability, const QString &path)
{
    m_node = SimIPEncMuxNode(capability);
    LoadResult load;
    // No device blocks are loaded: the type key, the flag and the path are enough, and the window
    // reads the file while it takes the load. A refused file shows in isClosed and not as a null
    // pointer.
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = path;
    auto w = std::make_unique<TFrmIPEncMux>();
    w->bindNode(&m_node);
    w->takeLoad(load);
    return w;
}

void IPEncMuxWindowTest::registeredForItsTypeKey()
{
    RegisterMuxScrWindows();
    const DeviceWindowFactory factory = DeviceWindowFactoryFor(T::TypeKey);
    QVERIFY(factory);
    std::unique_ptr<DeviceWindow> w(factory());
    QVERIFY(dynamic_cast<TFrmIPEncMux *>(w.get()));
}

void IPEncMuxWindowTest::pagesFollowTheCapabilityWord_data()
{
    QTest::addColumn<uint32_t>("capability");
    QTest::addColumn<int>("channelTabs");
    QTest::addColumn<bool>("tsIp");
    QTest::addColumn<bool>("outputEnabled");
    QTest::newRow("4 channels, TS over IP") << 0x1004u << 4 << true << true;
    QTest::newRow("8 channels, fixed output") << 0x0108u << 8 << false << false;
    // 0x1000 carries no channel count, and all eight channel tabs are expected all the same.
    QTest::newRow("no encoders") << 0x1000u << 8 << true << true;
}

void IPEncMuxWindowTest::pagesFollowTheCapabilityWord()
{
    QFETCH(uint32_t, capability);
    QFETCH(int, channelTabs);
    QFETCH(bool, tsIp);
    QFETCH(bool, outputEnabled);
    auto w = open(capability);
    QVERIFY(w);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));
    for (int c = 0; c < 8; ++c)
        QCOMPARE(w->channelTabs()->isTabVisible(c), c < channelTabs);
    QCOMPARE(w->tsIpTabs()->isTabVisible(0), tsIp);
    // The first tab can be current only while it is visible; without TS over IP the second one
    // takes its place.
    QCOMPARE(w->tsIpTabs()->currentIndex(), tsIp ? 0 : 1);
    QCOMPARE(w->basicPage()->bitrateEdit()->isEnabled(), outputEnabled);
    QCOMPARE(w->outerTabs()->currentWidget(), w->muxPage());
    QCOMPARE(w->inputTree()->topLevelItemCount(), 10);
    QVERIFY(w->inputTree()->topLevelItem(7)->text(0).startsWith(QStringLiteral("ENC IN 8")));
    QVERIFY(w->inputTree()->topLevelItem(9)->text(0).startsWith(QStringLiteral("ASI IN 2")));
    // The third inner tab belongs to the program page and stays hidden; that page opens by a
    // double-click instead.
    QVERIFY(!w->innerTabs()->isTabVisible(2));
    QVERIFY(w->data().mux.outputAllLoaded);
    QVERIFY(w->applyBackupButton()->isHidden());
}

void IPEncMuxWindowTest::bitrateOutOfRangeSendsNothing()
{
    auto w = open(0x1000);
    QVERIFY(w);
    // StoreBasicParams writes the other fields even when it refuses the bitrate, so comparing the
    // whole encoded block shows whether the window let such a half-stored state into its own data.
    const QByteArray before = EncodeIPEncMuxParam(w->data().param);
    const QString shown = w->basicPage()->bitrateEdit()->text();
    w->basicPage()->bitrateEdit()->setText(QStringLiteral("160001"));
    w->basicPage()->enableBox(0)->setChecked(!w->basicPage()->enableBox(0)->isChecked());
    QVERIFY(!w->applyMux());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.shown.last(), QStringLiteral("Output Bitrate Exceed Value Range:1000~160000!"));
    // The refusal puts the loaded bitrate back in the field.
    QCOMPARE(w->basicPage()->bitrateEdit()->text(), shown);
    QCOMPARE(EncodeIPEncMuxParam(w->data().param), before);
}

void IPEncMuxWindowTest::applySendsTheWindowsBlocks()
{
    auto w = open(0x0008);
    QVERIFY(w);
    w->basicPage()->bitrateEdit()->setText(QStringLiteral("1000"));
    QVERIFY(w->applyMux());
    QCOMPARE(m_started.size(), 1);
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::SetIPEncMux);
    QCOMPARE(a.window.data(), static_cast<QObject *>(w.get()));
    // Bits 0 to 3 stand for the output tables and the input ports follow from bit 4, so only the
    // low four are compared.
    QCOMPARE(a.changeMask & 0x0Fu, 0x0Fu);  // every output table was read at show time
    // The typed bitrate is checked in both places: in the block handed to the operation and,
    // below, in the window's own data.
    QCOMPARE(DecodeIPEncMuxParam(*OpBlock(a.table[11])).OutputBitrate, 1000u);
    QVERIFY(!OpPresent(a.table[13]));  // no TS-over-IP output fitted
    QCOMPARE(w->data().param.OutputBitrate, 1000u);
}

// The table enables stand in their own "PSI/SI" group under their two headings.
void IPEncMuxWindowTest::psiGroupWithItsHeadings()
{
    auto w = open(0x1000);
    QVERIFY(w);
    auto *group = w->findChild<QGroupBox *>(QStringLiteral("PsiSiGroup"));
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("PSI/SI"));
    // isHidden asks for the group's own state, so it holds even if the window itself is not on the
    // screen.
    QVERIFY(!group->isHidden());
    QStringList headings;
    for (QLabel *label : group->findChildren<QLabel *>())
        headings << label->text();
    QCOMPARE(headings, (QStringList{QStringLiteral("PSI/SI Enable"), QStringLiteral("PSI/SI Interval")}));
    for (int i = 0; i < 4; ++i) {
        QVERIFY(group->isAncestorOf(w->basicPage()->enableBox(i)));
        QVERIFY(group->isAncestorOf(w->basicPage()->intervalList(i)));
    }
}

void IPEncMuxWindowTest::encoderChannelAudioInput()
{
    auto w = open(0x1008);
    QVERIFY(w);
    QByteArray block = *w->data().mux.encParam;
    auto channels = sdenc::DecodeBlock(block);
    QVERIFY(channels);
    (*channels)[2].AudioInput = 2;
    w->data().mux.encParam = sdenc::EncodeBlock(*channels);
    w->encoderPages()->showChannels(*w->data().mux.encParam, muxscr::PictureControlsShown(0x1008));
    QComboBox *audio = AudioInputList(w->encoderPages()->channelPage(2));
    QVERIFY(audio);
    QVERIFY(!audio->isHidden());
    // Record value 2 is shown as the first of the 12 entries, so a list position is not the stored
    // number. The entry chosen next is stored as 13.
    QCOMPARE(audio->currentText(), QStringLiteral("SDI CH1&2"));
    audio->setCurrentText(QStringLiteral("SDI CH4&3"));
    QVERIFY(w->applyChannel(2));
    QCOMPARE(m_started.last().operation, T::SetIPEncMuxOneEncParam);
    QCOMPARE(OpCell(m_started.last().data[2]), std::optional<qint32>(2));
    QCOMPARE(sdenc::DecodeBlock(*w->data().mux.encParam)->at(2).AudioInput, quint16(13));
}

void IPEncMuxWindowTest::channelPagesShowTheBlockWhateverTheCount_data()
{
    QTest::addColumn<quint32>("capability");
    QTest::newRow("no channel count") << quint32(0x1000);
    QTest::newRow("eight channels") << quint32(0x1008);
}

// Every channel page shows its record, so each channel's Apply and "Apply
// All" send the loaded block back unchanged.
void IPEncMuxWindowTest::channelPagesShowTheBlockWhateverTheCount()
{
    QFETCH(quint32, capability);
    auto w = open(capability);
    QVERIFY(w);
    const QByteArray loaded = *w->data().mux.encParam;
    // One channel's apply also carries the whole block, so a page that did not show its record
    // would change the bytes compared here, even where the capability word names no channel count.
    for (int c = 0; c < 8; ++c) {
        QVERIFY2(w->applyChannel(c), qPrintable(m_sink.shown.join(QLatin1Char('|'))));
        QCOMPARE(*OpBlock(m_started.last().data[1]), loaded);
    }
    QVERIFY(w->applyAllChannels());
    QCOMPARE(*OpBlock(m_started.last().data[1]), loaded);
    QVERIFY(m_sink.shown.isEmpty());
}

void IPEncMuxWindowTest::addProgramThenApply()
{
    auto w = open(0x1000);
    QVERIFY(w);
    QTreeWidgetItem *port = PortWithPrograms(*w);
    QVERIFY(port);
    port->setSelected(true);
    w->addSelectedPrograms();
    const int programs = w->data().mux.output().programCount();
    QVERIFY(programs > 0);
    QCOMPARE(w->data().mux.outputPsi().pmt.size(), std::size_t(programs));
    QVERIFY(w->applyMux());
    const OperationArgs &a = m_started.last();
    QVERIFY(OpBlock(a.data[1]) && OpBlock(a.data[1])->size() > 6);
    QVERIFY(OpPresent(a.table[13]));  // TS-over-IP block with bit 0x1000

    // A PID line names no program: Remove takes nothing.
    QTreeWidgetItem *program = w->outputTree()->topLevelItem(0)->child(1);
    QCOMPARE(muxscr::KindOf(muxscr::NodeState(program)), muxscr::TreeNodeKind::Program);
    // The PID list is the last child of a program, and its children are the single PID lines.
    QTreeWidgetItem *pidList = program->child(program->childCount() - 1);
    QVERIFY(pidList->childCount() > 0);
    pidList->child(0)->setSelected(true);
    w->removeSelected();
    QCOMPARE(int(w->data().mux.output().programCount()), programs);
    // The PID line has to leave the selection first, so that the next Remove acts on the output
    // port alone.
    w->outputTree()->clearSelection();

    // Remove takes them out again.
    w->outputTree()->topLevelItem(0)->setSelected(true);
    w->removeSelected();
    QCOMPARE(int(w->data().mux.output().programCount()), 0);
}

void IPEncMuxWindowTest::doubleClickOpensTheProgramPage()
{
    auto w = open(0x1008);
    QVERIFY(w);
    QTreeWidgetItem *port = PortWithPrograms(*w);
    QVERIFY(port);
    port->setSelected(true);
    w->addSelectedPrograms();
    // This is a reference to the window's live table, so the checks after OK see what the page has
    // written.
    const mux::OutputTSTable &out = w->data().mux.output();
    QTreeWidgetItem *program = nullptr;
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    for (int i = 0; i < root->childCount() && !program; ++i)
        if (muxscr::KindOf(muxscr::NodeState(root->child(i))) == muxscr::TreeNodeKind::Program)
            program = root->child(i);
    QVERIFY(program);
    const int slot = muxscr::NodeData(program);
    TMuxScrProgramPage *page = w->programPage();
    w->outputTree()->setCurrentItem(program);
    // The signal is emitted directly, so no mouse position is needed; the item is made current
    // first, as a real click would do.
    emit w->outputTree()->itemDoubleClicked(program, 0);
    QVERIFY(w->programPageVisible());
    QCOMPARE(page->mode(), mux::PageMode::Program);
    // The page is shown without a tab of its own.
    QVERIFY(!w->innerTabs()->isTabVisible(2));
    QCOMPARE(page->serviceNameEdit()->text(), QString::fromLatin1(out.serviceName(slot)));
    // Cells takes the column first and the row second: column 3 holds the output values, with the
    // program number in row 1, the PMT PID in row 2 and a PID in row 4.
    QCOMPARE(page->pidGrid()->Cells(3, 1), QString::number(out.outputProgramNumber(slot)));
    QCOMPARE(page->pidGrid()->Cells(3, 2), QString::number(out.pmtPid(slot)));
    QCOMPARE(page->inputPortCombo()->currentIndex(), int(out.inputPort(slot)));

    // A PID on the reserved SDT PID is refused: the record stays as it was.
    const QByteArray before = out.bytes();
    const QString pid = page->pidGrid()->Cells(3, 4);
    page->pidGrid()->SetCells(3, 4, QStringLiteral("17"));
    QVERIFY(!page->ok());
    QVERIFY(w->programPageVisible());
    QCOMPARE(out.bytes(), before);
    // A double-click on the program whose page is open shows the page again,
    // filled from the record.
    emit w->outputTree()->itemDoubleClicked(program, 0);
    QVERIFY(w->programPageVisible());
    QVERIFY(page->isVisibleTo(w.get()));
    // The text compared was taken before the refused edit, so 17 must be gone from the grid.
    QCOMPARE(page->pidGrid()->Cells(3, 4), pid);

    page->pidGrid()->SetCells(3, 4, pid);
    page->serviceNameEdit()->setText(QStringLiteral("Renamed"));
    page->pidGrid()->SetCells(3, 1, QStringLiteral("4321"));
    QVERIFY(page->ok());
    QVERIFY(!w->programPageVisible());
    QCOMPARE(out.serviceName(slot), QByteArray("Renamed"));
    QCOMPARE(out.outputProgramNumber(slot), uint16_t(4321));
    // The PMT section is found by program number, so a renumbered program must take its section
    // along; otherwise the old section would stand over no program.
    QVERIFY(psi::FindPSIEntry(psi::keys::PMT, w->data().mux.outputPsi().pmt, 4321) >= 0);
    QCOMPARE(w->innerTabs()->currentIndex(), 0);
}

void IPEncMuxWindowTest::inputMenuOnlyOnAsiPortsWithEncoders()
{
    auto w = open(0x1008);
    QVERIFY(w);
    // Port 0 is an encoder input and gets no menu; port 8 is the first ASI input. The return value
    // says whether there is a menu to open.
    QVERIFY(!w->prepareInputMenu(w->inputTree()->topLevelItem(0)));
    QVERIFY(w->prepareInputMenu(w->inputTree()->topLevelItem(8)));
    const QList<QAction *> actions = w->inputMenu()->actions();
    QCOMPARE(actions.size(), 3);
    QVERIFY(actions[0]->isEnabled());
    QCOMPARE(actions[0]->text(), QStringLiteral("Parse Program"));
}

void IPEncMuxWindowTest::parseTakesTheNodeOfTheLastMouseUp()
{
    auto w = open(0x1008);
    QVERIFY(w);
    QTreeWidget *tree = w->inputTree();
    QVERIFY(!w->parsePrograms()); // no node remembered yet
    QVERIFY(m_started.isEmpty());

    // Released on the second ASI port, then the selection moves on.
    tree->setCurrentItem(tree->topLevelItem(9));
    // The point lies outside the viewport, so no item is under it: the node remembered must be the
    // current one, the second ASI port.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), QPointF(-5, -5), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &release);
    tree->clearSelection();
    tree->topLevelItem(0)->setSelected(true); // an encoder port: not parsed
    QTreeWidgetItem *asi1 = tree->topLevelItem(8);
    (asi1->childCount() > 0 ? asi1->child(0) : asi1)->setSelected(true); // its TS ID line
    QVERIFY(w->parsePrograms());
    QVERIFY(tree->topLevelItem(9)->isSelected());
    // Two ports are expected: 9 from the remembered node, though it is no longer selected, and 8
    // from the selected child line. The bytes are sorted because their order in the block does not
    // matter here.
    QByteArray ports = *OpBlock(m_started.last().data[3]);
    std::sort(ports.begin(), ports.end());
    QCOMPARE(ports, QByteArray("\x08\x09"));
}

// "Edit SDT" on a table not yet loaded reads it only through a library that
// has the export: otherwise "Can Not LoadDLL!" and the click ends.
void IPEncMuxWindowTest::tableButtonNeedsTheLibraryBeforeReading()
{
    auto w = open(0x1008);
    QVERIFY(w);
    int edits = 0;
    mux::PsiTableServices services;
    // The editor is replaced by a counter, so a click that got past the library check would show
    // as an edit.
    services.edit = [&](const mux::PsiTableTarget &) { ++edits; };
    w->setPsiTableServices(services);
    w->data().mux.outputPsi().sdtLoaded = false;
    m_sink.answer = ResultNo;
    m_sink.shown.clear();
    QTemporaryDir empty;
    NetBridge::SetLibraryFolder(empty.path());
    // A library loaded earlier could satisfy the check, so it is unloaded after the folder has
    // been pointed at an empty directory.
    NetBridge::Unload();
    w->editPsiTable(int(mux::PsiTableKind::SDT));
    // The folder goes back before the first check, because a failed QCOMPARE leaves the function
    // at once and would hand the empty folder to the tests that follow.
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
    QCOMPARE(m_sink.shown, QStringList{QStringLiteral("Can Not LoadDLL!")});
    QVERIFY(!w->data().mux.outputPsi().sdtLoaded);
    QCOMPARE(edits, 0);
}

void IPEncMuxWindowTest::backupFileWrittenAndReadBack()
{
    const QString path = m_dir.filePath(QStringLiteral("ipencmux.bac"));
    {
        auto live = open(0x1008);
        QVERIFY(live);
        live->basicPage()->bitrateEdit()->setText(QStringLiteral("12345"));
        // Typing changes only the field; readMuxParams takes it into the window's data, which is
        // what the file is written from.
        QVERIFY(live->readMuxParams());
        live->SaveBackupFile(path, m_node);
        QCOMPARE(m_sink.statuses.last(), QStringLiteral("Free"));
    }
    m_sink = {};
    // The node's word lacks the TS-over-IP bit: it takes the file's word.
    auto w = openBackup(0x0008, path);
    QVERIFY(!w->isClosed());
    QCOMPARE(m_node.Capability, 0x1008u);
    QVERIFY(w->fromBackup());
    QVERIFY(!w->applyBackupButton()->isHidden());
    QVERIFY(w->applyButton()->isHidden());
    QVERIFY(!w->encoderPages()->applyAllButton()->isEnabled());
    QCOMPARE(w->data().param.OutputBitrate, 12345u);
    QVERIFY(w->data().ipParam);
    QCOMPARE(w->data().mux.portRates.size(), 2);

    // A channel whose audio input list has no selection refuses the Apply.
    QComboBox *audio = AudioInputList(w->encoderPages()->channelPage(3));
    const int shownAudio = audio->currentIndex();
    QCOMPARE(shownAudio, 0);  // the stand-in's "SDI CH1&2"
    // An empty selection has no value to store for the audio input, so the apply must stop before
    // anything starts; the old position is put back for the attempt that follows.
    audio->setCurrentIndex(-1);
    QVERIFY(!w->applyBackup());
    QCOMPARE(m_sink.shown.last(), QStringLiteral("InvalidType"));
    QVERIFY(m_started.isEmpty());
    audio->setCurrentIndex(shownAudio);
    const bool applied = w->applyBackup();
    QVERIFY2(applied, qPrintable(m_sink.shown.join('|')));
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::SetIPEncMuxBackupParam);
    // Bits 4 and 5 are input ports 0 and 1, the two that a backup apply covers when encoders are
    // fitted.
    QCOMPARE(a.changeMask & 0x30u, 0x30u);
    QVERIFY(OpPresent(a.table[9]));  // the encoder channel block
    // A backup apply that has started turns the window into a live one: its own button goes and
    // Apply All comes back.
    QVERIFY(!w->fromBackup());
    QVERIFY(w->applyBackupButton()->isHidden());
    QVERIFY(w->encoderPages()->applyAllButton()->isEnabled());
}

void IPEncMuxWindowTest::refusedBackupFileClosesTheWindow()
{
    const QString path = m_dir.filePath(QStringLiteral("ipencmux.bac"));
    {
        // The live window is gone before openBackup refills m_node, to which it is bound.
        auto live = open(0x1008);
        QVERIFY(live);
        live->SaveBackupFile(path, m_node);
    }
    // A device without encoders refuses a file of a device with them.
    auto w = openBackup(0x1000, path);
    QVERIFY(w->isClosed());
    QVERIFY(m_sink.shown.contains(QStringLiteral("Can not Load Backup Parameter,DeviceType is Different! ")));
    // A refused file must not leave its capability word 0x1008 in the node, as an accepted one
    // does.
    QCOMPARE(m_node.Capability, 0x1000u);
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("UnFinish"));
}

// An output program block that was not read is not saved as an empty
// table: the save names the device and the block, and writes no file.
void IPEncMuxWindowTest::backupSaveOfAnUnreadOutputTableNamesTheBlock()
{
    auto w = open(0x1008);
    QVERIFY(w);
    // The flag alone makes the table count as unread; the rest of the load stays as it was, so the
    // message can name this block only.
    w->data().mux.outputUnread = true;
    const QString path = m_dir.filePath(QStringLiteral("unread.bac"));
    m_sink = {};
    w->SaveBackupFile(path, m_node);
    QCOMPARE(m_sink.shown,
             QStringList{m_node.Name + QStringLiteral(":ErrorInSavingParam\r\nIPEncMuxOutputTS OutputPort1")});
    QCOMPARE(m_sink.statuses, QStringList{QStringLiteral("UnFinish")});
    QVERIFY(!QFile::exists(path));
}

// A lookup row the operator leaves is judged by its own output PID. Row 1
// puts its PID on another owner (the NIT's, with "NIT:" ticked unsent; or
// an output program's PMT PID): leaving row 1 empties it and tells the
// clash; leaving the free row 2 beside it keeps row 2, told nothing.
void IPEncMuxWindowTest::lookupRowLeftJudgedByItsOwnPid_data()
{
    QTest::addColumn<bool>("onProgram");
    QTest::addColumn<int>("leftRow");
    for (const bool onProgram : {false, true})
        for (const int leftRow : {1, 2})
            QTest::newRow(qPrintable(QStringLiteral("row 1 onto %1, row %2 left")
                                         .arg(QLatin1String(onProgram ? "a program's PMT PID" : "the NIT's PID"))
                                         .arg(leftRow)))
                << onProgram << leftRow;
}

void IPEncMuxWindowTest::lookupRowLeftJudgedByItsOwnPid()
{
    QFETCH(bool, onProgram);
    QFETCH(int, leftRow);
    auto w = open(0x1000);
    QVERIFY(w);
    // PID 16 is the one DVB reserves for the NIT; it serves the cases without a program.
    int clashPid = 16;
    if (onProgram) {
        QTreeWidgetItem *port = PortWithPrograms(*w);
        QVERIFY(port);
        port->setSelected(true);
        w->addSelectedPrograms();
        const mux::OutputTSTable &out = w->data().mux.output();
        int slot = 0;
        // The first used slot is searched for, since slot 0 need not be taken; the mask 0x1FFF
        // below keeps the 13 bits of a PID.
        while (slot < mux::MaxPrograms && !out.used(slot))
            ++slot;
        QVERIFY(slot < mux::MaxPrograms);
        clashPid = out.slotU16(slot, mux::OutputSlot::PmtPid) & 0x1FFF;
    } else {
        w->basicPage()->enableBox(2)->setChecked(true);
    }
    TImpStringgrid *grid = w->lutPage()->grid();
    const QString asi = ipencmux::LutPortText(0, false);
    GridRows rows = GridCells(*grid);
    // Row 0 is the heading and is kept. Row 1 gets the clashing PID, row 2 the free PID 5000.
    rows = GridRows{rows.value(0),
                    {QStringLiteral("1"), asi, QStringLiteral("4001"), QString::number(clashPid)},
                    {QStringLiteral("2"), asi, QStringLiteral("4002"), QStringLiteral("5000")}};
    {
        // The rows stand in the grid with the cursor on the row to leave,
        // no other row left on the way.
        const QSignalBlocker quiet(grid->selectionModel());
        // With the selection model's signals held back, filling the grid and placing the cursor do
        // not count as leaving a row. The block ends with these braces, so the move below is the
        // first one judged.
        SetGridCells(*grid, rows);
        grid->SetCurrentCell(3, leftRow);
    }
    m_sink.shown.clear();
    // 3 - leftRow is the other row: 2 when row 1 is left, and 1 when row 2 is left.
    grid->SetCurrentCell(1, 3 - leftRow);
    const bool conflictTold = m_sink.shown.join(QLatin1Char('|')).contains(QStringLiteral("Conflict With Other PID"));
    if (leftRow == 1) {
        QCOMPARE(grid->Cells(3, 1), QString());
        QVERIFY2(conflictTold, qPrintable(m_sink.shown.join(QLatin1Char('|'))));
    } else {
        QCOMPARE(grid->Cells(3, 2), QStringLiteral("5000"));
        // Row 1 still holds the clash but has not been left, so it is neither emptied nor
        // reported.
        QCOMPARE(grid->Cells(3, 1), QString::number(clashPid));
        QVERIFY2(!conflictTold, qPrintable(m_sink.shown.join(QLatin1Char('|'))));
    }
}

// The class with Q_OBJECT stands in this source file, so its moc output has to be included after
// it; without that its meta-object would be undefined and the test would not link.
QTEST_MAIN(IPEncMuxWindowTest)
#include "ipencmux_window_qtest.moc"
