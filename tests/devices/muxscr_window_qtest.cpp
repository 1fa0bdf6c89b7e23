// The multiplexer-scrambler window opened on the stand-in's default "MuxScr"
// with the blocks of the real loader: pages shaped by the capability word,
// the trees, Add and Remove, the program page and the program apply.

#include "core/messages/sharedtexts.h"
#include "core/windows/deviceopen.h"
#include "core/operations/initialloads.h"
#include "core/operations/opslots.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "devices/common/deviceframe.h"
#include "devices/muxscr/muxscrtexts.h"
#include "devices/muxscr/muxscrtrees.h"
#include "devices/muxscr/register.h"
#include "devices/muxscr/muxscrwindow.h"
#include "devices/muxscr/muxscrparamspages.h"
#include "devices/muxscr/muxscrencmodpage.h"
#include "devices/encoder/encchannelpage.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/pmtpadding.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

namespace T = MuxScrTexts;

namespace {

// indexOf gives -1 for a page that is not in the tab widget, and isTabVisible(-1) is false. A page
// taken out and a page merely hidden therefore both count as not shown.
bool tabShown(QTabWidget *tabs, QWidget *page) { return tabs->isTabVisible(tabs->indexOf(page)); }

} // namespace

// Each test opens its own window as a local and drives it through its public methods. The results
// are read in three places: the window's data(), the messages in m_sink and the operations in
// m_started. QTest runs the slots in the order they are declared.
class MuxScrWindowTest : public QObject {
    Q_OBJECT
private slots:
    // QTest calls this before each test function, and for a data-driven test before each row, so
    // no test sees the messages or starts of the one before.
    void init();
    void cleanup();
    void registeredForItsTypeKey();
    void encoderBoardsAndScrambler();
    void modulatorWithoutEncoders();
    // QTest pairs this slot with the test of the same name without "_data"; renaming one without
    // the other leaves the test without its rows.
    void otherSdtButtonFollowsTheVersion_data();
    void otherSdtButtonFollowsTheVersion();
    void addRemoveAndApplyProgram();
    void refusedCADescriptorStopsTheProgramApply();
    void programPageChangesTheTransportStreamId();
    void startAsksAndStarts();
    void startReportsStartingBeforeTheIdleCheck();
    void parseDropsThePortsPrograms();
    void refusedParseStartLeavesTheTables();
    void parseRefusesAnOutputTableThatDidNotDecode();
    void ecmCountRefusalOfApplyProgramEndsWithItsBox();
    void refusedEncoderChannelStartLeavesTheBlock();
    void encoderProgramAddReadsTheOutputTables();
    void clearAsksAndReopens();
    void programPageRefusesAReservedPid();
    void editSdtReadsOnceAndTakesTheEditorsResult();
    void tableButtonsNeedTheLibraryBeforeReading();
    void otherSdtTakesTheSetOnlyOnOk();
    void backupFileModeAndRefusal();
    void aRefusedInputPortIsNamedAndTheOthersShown();

private:
    // The tests that do not care about the version get 3.2.0; only the button test and the
    // other-SDT test pass their own.
    std::unique_ptr<TFrmMuxSCR> open(uint32_t capability, const QString &version = QStringLiteral("3.2.0"));

    // One directory serves the whole class; init() keeps the tests apart by handing over the name
    // of the running function.
    QTemporaryDir m_dir;
    RecordingSink m_sink;
    // The windows work on this member, and the backup tests bind its address, so it has to outlive
    // them. It does, because the windows are locals of the test functions. A second open() in the
    // same test assigns it anew.
    TDevicenode m_node;
    // Filled by the starter that init() installs. Tests compare its size with 0 or 1, so it has to
    // be empty when a test begins.
    QList<OperationArgs> m_started;
};

void MuxScrWindowTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    // The reset assigns to the same object, so the pointer registered just above stays valid.
    m_sink = {};
    windowtest::RecordOperationStarts(m_started);
}

// Runs after a failed test too, since QVERIFY and QCOMPARE only return from the test function.
// Starters that refuse everything are therefore taken down before the next test. The test's
// windows are already destroyed here, so the sink was still in place while they closed.
void MuxScrWindowTest::cleanup()
{
    DeviceFrame::SetOperationStarter(nullptr);
    SetMainWindowSink(nullptr);
}

// The capability word decides which pages and ports the window builds. Callers check the returned
// pointer first, because everything after it dereferences the window.
std::unique_ptr<TFrmMuxSCR> MuxScrWindowTest::open(uint32_t capability, const QString &version)
{
    m_node = SimMuxScrNode(capability, version);
    return OpenSimMuxScr(m_node);
}

void MuxScrWindowTest::registeredForItsTypeKey()
{
    RegisterMuxScrWindows();
    // The factory is looked up by the same type key that the registration used, and the cast then
    // proves that the key leads to this window class and not just to some DeviceWindow.
    const DeviceWindowFactory factory = DeviceWindowFactoryFor(T::TypeKey);
    QVERIFY(factory);
    std::unique_ptr<DeviceWindow> w(factory());
    QVERIFY(dynamic_cast<TFrmMuxSCR *>(w.get()));
    QCOMPARE(w->objectName(), T::FormName);
}

void MuxScrWindowTest::encoderBoardsAndScrambler()
{
    auto w = open(0x0014);
    QVERIFY(w);
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    QVERIFY(ShowedTableProgress(m_sink.statuses, m_sink.names));
    QVERIFY(tabShown(w->outerTabs(), w->encodePage()));
    // All eight channel tabs exist whatever the boards are; with this capability only the first
    // four are visible. Checking all eight also catches a tab that is shown by mistake.
    for (int c = 0; c < 8; ++c)
        QCOMPARE(w->encoderChannelTabs()->isTabVisible(c), c < 4);
    QVERIFY(!tabShown(w->outerTabs(), w->modPage()));
    QCOMPARE(w->outerTabs()->tabText(w->outerTabs()->indexOf(w->muxPage())), T::MuxScrPage);
    QVERIFY(tabShown(w->parameterTabs(), w->acPage()));
    QVERIFY(tabShown(w->parameterTabs(), w->scrBasicPage()));
    QVERIFY(!tabShown(w->parameterTabs(), w->muxBasicPage()));
    // Encoder inputs come before the ASI inputs: index 0 is "ENC IN 1" and index 8 is "ASI IN 1",
    // which leaves 11 - 8 = 3 ASI ports. The rate list below has just those 3 entries, so a tree
    // index is not a rate index on such a device.
    QCOMPARE(w->inputTree()->topLevelItemCount(), 11);
    QVERIFY(w->inputTree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("ENC IN 1")));
    QVERIFY(w->inputTree()->topLevelItem(8)->text(0).startsWith(QStringLiteral("ASI IN 1  (Bitrate:")));
    QCOMPARE(w->data().portRates.size(), 3);
    // The stand-in's parameter block has channel 1 in use.
    QVERIFY(w->data().channelUse[0]);
    QVERIFY(!w->data().channelUse[1]);
    QVERIFY(w->outputTree()->CheckBoxes());
}

void MuxScrWindowTest::modulatorWithoutEncoders()
{
    auto w = open(0x0100);
    QVERIFY(w);
    QVERIFY(!tabShown(w->outerTabs(), w->encodePage()));
    QVERIFY(tabShown(w->outerTabs(), w->modPage()));
    QCOMPARE(w->outerTabs()->tabText(w->outerTabs()->indexOf(w->muxPage())), T::MuxPage);
    QVERIFY(!tabShown(w->parameterTabs(), w->acPage()));
    QVERIFY(tabShown(w->parameterTabs(), w->muxBasicPage()));
    // Without encoder inputs the tree and the rate list have the same length, 10 each, unlike the
    // 11 and 3 of the encoder device.
    QCOMPARE(w->inputTree()->topLevelItemCount(), 10);
    QCOMPARE(w->data().portRates.size(), 10);
    QVERIFY(!w->programPageVisible());
}

void MuxScrWindowTest::otherSdtButtonFollowsTheVersion_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("shown");
    QTest::newRow("2.2.9") << QStringLiteral("2.2.9") << false;
    QTest::newRow("2.3.0") << QStringLiteral("2.3.0") << true;
    // By number 2.10.0 is later than 2.3.0, yet the button is expected to stay hidden. That agrees
    // with comparing the versions as text, where '1' sorts before '3'. A change to numeric
    // comparison would make this row fail.
    QTest::newRow("2.10.0") << QStringLiteral("2.10.0") << false;
}

void MuxScrWindowTest::otherSdtButtonFollowsTheVersion()
{
    QFETCH(QString, version);
    QFETCH(bool, shown);
    auto w = open(0, version);
    QVERIFY(w);
    // isHidden() reads the button's own state, so the result does not depend on whether the window
    // itself is on the screen. The button and the loaded set must agree: a shown button without
    // its set would have nothing to edit.
    QCOMPARE(!w->psiButton(4)->isHidden(), shown);
    QCOMPARE(w->data().otherSdtLoaded, shown);
}

void MuxScrWindowTest::addRemoveAndApplyProgram()
{
    auto w = open(0);
    QVERIFY(w);
    TXTreeView *in = w->inputTree();
    QTreeWidgetItem *port1 = in->topLevelItem(0);
    // The TS ID line is a child of the port as well, so a single child would not show that there
    // is a program to add.
    QVERIFY(port1->childCount() > 1);
    // Selecting the port's root stands for all its programs; the count compared below is the
    // port's whole program count.
    port1->setSelected(true);
    w->addSelectedPrograms();
    const mux::OutputTSTable &out = w->data().output();
    const int programs = w->data().input(0).programCount();
    QCOMPARE(int(out.programCount()), programs);
    QCOMPARE(out.outputProgramNumber(0), uint16_t(1));
    QCOMPARE(out.pmtPid(0), uint16_t(257));
    // Each program in the output table needs its own PMT, so both counts have to move together on
    // Add and on Remove.
    QCOMPARE(w->data().outputPsi().pmt.size(), std::size_t(programs));
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    QVERIFY(root->text(0).startsWith(QStringLiteral("ASI OUT(Bitrate:")));

    // Adding the same port again adds nothing.
    w->addSelectedPrograms();
    QCOMPARE(int(out.programCount()), programs);

    // The apply asks before it sends, and the sink answers each question with this value.
    m_sink.answer = ResultYes;
    QVERIFY(w->applyProgram());
    QCOMPARE(m_started.size(), 1);
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::SetMuxScrProg);
    QCOMPARE(a.changeMask & 0x0Fu, 0x0Fu); // every output table was read at show time
    QVERIFY(OpBlock(a.data[1]) && !OpBlock(a.data[1])->isEmpty());
    QVERIFY(!OpPresent(a.table[7]));

    // Remove the first program through its node.
    w->outputTree()->clearSelection();
    // The root is fetched again, so the test does not rely on the tree keeping its items through
    // the actions in between.
    root = w->outputTree()->topLevelItem(0);
    QTreeWidgetItem *first = nullptr;
    // The root also has lines that are not programs, so the first program is found by the kind
    // stored in the node and not by its position.
    for (int i = 0; i < root->childCount() && !first; ++i)
        if (muxscr::KindOf(muxscr::NodeState(root->child(i))) == muxscr::TreeNodeKind::Program)
            first = root->child(i);
    QVERIFY(first);
    first->setSelected(true);
    w->removeSelected();
    QCOMPARE(int(w->data().output().programCount()), programs - 1);
    QCOMPARE(w->data().outputPsi().pmt.size(), std::size_t(programs - 1));

    // A program of the second port takes the freed first slot while its PMT
    // goes last: the PMT PID list stays parallel to the PMTs when a later
    // action asks for tables that are already loaded.
    w->inputTree()->clearSelection();
    // Programs follow the TS ID and EMM lines under a port, so the last child is a program.
    in->topLevelItem(1)->child(in->topLevelItem(1)->childCount() - 1)->setSelected(true);
    w->addSelectedPrograms();
    const mux::OutputPortPsi &ps = w->data().outputPsi();
    QCOMPARE(ps.pmtPids.size(), ps.pmt.size());
    // A copy, since ps refers to the live tables and would follow any change loadTables makes.
    const psi::PMTInfoArray before = ps.pmtPids;
    QVERIFY(w->loadTables(2, -1, 0x700));
    QCOMPARE(ps.pmtPids, before);
    // PMT index and slot no longer match here. With three programs, say, the removal frees slot 0
    // and the PMTs left belong to slots 1 and 2; the new program takes slot 0 but its PMT is
    // third. The order is then slots 1, 2, 0, so each PMT is matched to its slot by program
    // number.
    for (std::size_t i = 0; i < ps.pmt.size(); ++i) {
        int slot = 0;
        // used() is tested first, so a number left behind in a free slot cannot match. Reaching
        // MaxPrograms means that no slot has the program, which the next check turns into a
        // failure.
        while (slot < mux::MaxPrograms
               && !(out.used(slot) && out.outputProgramNumber(slot) == ps.pmt[i].header.idField()))
            ++slot;
        QVERIFY(slot < mux::MaxPrograms);
        QCOMPARE(ps.pmtPids[i], out.pmtPid(slot));
    }
}

// A PMT that cannot take its program's CA descriptor: the operator is told
// which program, nothing is sent and the window keeps its tables.
void MuxScrWindowTest::refusedCADescriptorStopsTheProgramApply()
{
    auto w = open(0);
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms();
    muxscr::MuxScrData &d = w->data();
    // Channel 1 in use, a scrambled program and an ECM PID on that channel together make the apply
    // want to put a CA descriptor into the program's PMT.
    d.channelUse[0] = true;
    psi::OutputProgramWriter program = d.output().programWriter(0);
    program.setScrambleMode(1);
    program.setChannelEcmPid(0, 0x700);
    const uint16_t number = d.output().outputProgramNumber(0);
    const int index = psi::FindPSIEntry(psi::keys::PMT, d.outputPsi().pmt, number);
    QVERIFY(index >= 0);
    // Fills the descriptor loop of this one PMT until the CA descriptor no longer fits.
    blocktest::PadProgramLoop(d.outputPsi().pmt[std::size_t(index)], 358);
    // Copied after the padding, so the comparison at the end shows only what the apply itself
    // changed. The CAT is compared too, because a refusal halfway must not leave one table updated
    // and the other not.
    const mux::OutputPortPsi before = d.outputPsi();

    m_sink.answer = ResultYes;
    m_sink.shown.clear();
    QVERIFY(!w->applyProgram());
    QCOMPARE(m_started.size(), 0);
    // After the low-bitrate question, the refusal.
    QCOMPARE(m_sink.shown.size(), 2);
    QCOMPARE(m_sink.shown.last(), QStringLiteral("PMT:Can not Add CA Descriptor Of Program ") + QString::number(number));
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    QCOMPARE(w->data().outputPsi().pmt, before.pmt);
    QCOMPARE(w->data().outputPsi().cat, before.cat);
}

void MuxScrWindowTest::programPageChangesTheTransportStreamId()
{
    auto w = open(0);
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms();
    // The page opens for the current item, not for the selected ones; the root gives the transport
    // stream mode, a program node the program mode.
    w->outputTree()->setCurrentItem(w->outputTree()->topLevelItem(0));
    w->openProgramPage();
    QVERIFY(w->programPageVisible());
    // The page shows without a tab of its own.
    QVERIFY(w->innerTabs()->currentWidget()->isVisibleTo(w.get()));
    QVERIFY(!w->innerTabs()->isTabVisible(w->innerTabs()->currentIndex()));
    QCOMPARE(w->pageMode(), mux::PageMode::TS);
    // A transport stream ID has 16 bits, so 65535 is the largest. Cut to 16 bits, 70000 would
    // become 4464; instead the entry is refused, the field goes back to the stored 1 and the page
    // stays open.
    w->tsIdEdit()->setText(QStringLiteral("70000"));
    QVERIFY(!w->programPageOk());
    QCOMPARE(w->tsIdEdit()->text(), QStringLiteral("1"));
    // Opened again on the open page (an operator who double-clicks after a
    // refusal), the page still shows.
    emit w->outputTree()->itemDoubleClicked(w->outputTree()->topLevelItem(0), 0);
    QVERIFY(w->programPageVisible());
    QVERIFY(w->innerTabs()->currentWidget()->isVisibleTo(w.get()));
    // 4660 is 0x1234. Its two bytes differ, so an ID written in the wrong byte order would not
    // read back as the same number.
    w->tsIdEdit()->setText(QStringLiteral("4660"));
    QVERIFY(w->programPageOk());
    QVERIFY(!w->programPageVisible());
    QCOMPARE(w->data().output().tsid(), uint16_t(4660));
}

void MuxScrWindowTest::startAsksAndStarts()
{
    auto w = open(0);
    QVERIFY(w);
    // Refusing the question ends the step as "UnFinish" before any operation is started.
    m_sink.answer = ResultNo;
    QVERIFY(!w->startMultiplexing());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    m_sink.answer = ResultYes;
    QVERIFY(w->startMultiplexing());
    QCOMPARE(m_started.last().operation, T::StartMuxScr);
}

// "StartingMux" comes before the idle check; a busy device then ends the
// step with one "UnFinish" and nothing starts.
void MuxScrWindowTest::startReportsStartingBeforeTheIdleCheck()
{
    auto w = open(0);
    QVERIFY(w);
    // Drops the messages of the opening, so that the list compared at the end holds those of the
    // start alone.
    m_sink = {};
    // Holding the operation slot for the device's address makes the device look busy without a
    // real operation running.
    const std::optional<SlotTicket> held = OperationSlots().claim(m_node.IP, MakeStopFlag());
    QVERIFY(held);
    const bool started = w->startMultiplexing();
    // Released before the checks: a failing QVERIFY returns at once and would leave the slot
    // claimed for the tests that follow. That is why the result is kept in a variable first.
    OperationSlots().release(*held);
    QVERIFY(!started);
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.statuses, (QStringList{T::CheckingMux, T::StartingMux, StatusText::UnFinish}));
}

void MuxScrWindowTest::parseDropsThePortsPrograms()
{
    auto w = open(0);
    QVERIFY(w);
    // Both ports are added so that the parse of one has programs of the other to leave alone.
    for (int port : {0, 1}) {
        w->inputTree()->clearSelection();
        w->inputTree()->topLevelItem(port)->setSelected(true);
        w->addSelectedPrograms();
    }
    const int second = w->data().input(1).programCount();
    QVERIFY(second > 0);
    w->inputTree()->clearSelection();
    w->inputTree()->topLevelItem(0)->setSelected(true);
    QVERIFY(w->parsePrograms());
    const OperationArgs &a = m_started.last();
    QCOMPARE(a.operation, T::ParseMuxScr);
    // The port goes out as one byte counted from zero: 0 for the first port here, 1 for the second
    // port further down.
    QCOMPARE(*OpBlock(a.data[3]), QByteArray(1, '\0'));
    QCOMPARE(int(w->data().output().programCount()), second);
    QCOMPARE(w->data().outputPsi().pmt.size(), std::size_t(second));
    // The right count alone could hide a mix-up of ports, so each slot still in use is checked to
    // come from the second port, index 1.
    for (int s = 0; s < mux::MaxPrograms; ++s)
        if (w->data().output().used(s))
            QCOMPARE(int(w->data().output().inputPort(s)), 1);
    QVERIFY(a.changeMask & 2u);

    // A program node, or a line under it, names its port as its root does.
    auto other = open(0);
    QVERIFY(other);
    QTreeWidgetItem *port2 = other->inputTree()->topLevelItem(1);
    port2->setSelected(true);
    other->addSelectedPrograms();
    // The count is that of the second port alone, so this window began with an empty output table
    // and took nothing over from the first one.
    QCOMPARE(int(other->data().output().programCount()), second);
    other->inputTree()->clearSelection();
    QTreeWidgetItem *program = port2->child(port2->childCount() - 1);
    QVERIFY(program->childCount() > 0);
    program->child(0)->setSelected(true);
    QVERIFY(other->parsePrograms());
    QCOMPARE(*OpBlock(m_started.last().data[3]), QByteArray(1, '\x01'));
    QCOMPARE(int(other->data().output().programCount()), 0);
}

// The parse works apart from the window's tables: a start refused after it
// leaves them whole, and the next "Apply Program" sends every program.
void MuxScrWindowTest::refusedParseStartLeavesTheTables()
{
    auto w = open(0);
    QVERIFY(w);
    for (int port : {0, 1}) {
        w->inputTree()->clearSelection();
        w->inputTree()->topLevelItem(port)->setSelected(true);
        w->addSelectedPrograms();
    }
    const QByteArray table = w->data().output().bytes();
    const std::size_t pmts = w->data().outputPsi().pmt.size();
    const int programs = w->data().output().programCount();
    // Makes sure the first port added programs too; otherwise the parse would have nothing to drop
    // and the comparison below would pass without proving anything.
    QVERIFY(programs > w->data().input(1).programCount());
    // A starter that returns false is a refused start. It replaces the recorder, which is put back
    // below before the apply.
    DeviceFrame::SetOperationStarter([](DeviceFrame &, OperationArgs) { return false; });
    w->inputTree()->clearSelection();
    w->inputTree()->topLevelItem(0)->setSelected(true);
    QVERIFY(!w->parsePrograms());
    QCOMPARE(w->data().output().bytes(), table);
    QCOMPARE(w->data().outputPsi().pmt.size(), pmts);

    windowtest::RecordOperationStarts(m_started);
    QVERIFY(w->applyProgram());
    const QByteArray &sent = *OpBlock(m_started.last().data[1]);
    // The program count lies in bytes 4 and 5, low byte first: 05 00 is 5. Each byte goes through
    // quint8 because a plain char may be signed, and a value from 0x80 up would then turn negative
    // and spoil the result.
    QCOMPARE(int(quint8(sent[4]) | quint8(sent[5]) << 8), programs);
}

// Only what was read goes out: a parse over an output table that did not
// decode would send an empty table over the device's.
void MuxScrWindowTest::parseRefusesAnOutputTableThatDidNotDecode()
{
    auto w = open(0);
    QVERIFY(w);
    // Set by hand in place of a table that failed to decode; the rest of the window is loaded as
    // usual.
    w->data().outputUnread = true;
    m_sink = {};
    w->inputTree()->topLevelItem(0)->setSelected(true);
    QVERIFY(!w->parsePrograms());
    QVERIFY(m_started.isEmpty());
    // The whole list is compared, so the refusal must be the only box. The check after it shows
    // that the parse had not yet reported any progress.
    QCOMPARE(m_sink.shown, QStringList{m_node.Name + QStringLiteral(":ErrorInSettingParam\r\nMuxScrOutputTS OutputPort1")});
    QVERIFY(!m_sink.statuses.contains(T::ParsingMuxProg));
}

// Shown before any progress, the refusal is its box alone, as "Apply " has it.
void MuxScrWindowTest::ecmCountRefusalOfApplyProgramEndsWithItsBox()
{
    auto w = open(0x0010);
    QVERIFY(w);
    muxscr::MuxScrData &d = w->data();
    d.channelUse[0] = true;
    // Sixteen programs scrambled on channel 1, each with an ECM PID of its own from 0x700 to
    // 0x70F. Shared PIDs would not add up in the same way, so the numbers have to differ.
    for (int s = 0; s < 16; ++s) {
        d.output().setUsed(s, true);
        psi::OutputProgramWriter program = d.output().programWriter(s);
        program.setScrambleMode(1);
        program.setChannelEcmPid(0, quint16(0x700 + s));
    }
    m_sink = {};
    // Set after the reset, which also puts the answer back to its default.
    m_sink.answer = ResultYes;
    QVERIFY(!w->applyProgram());
    QVERIFY(m_started.isEmpty());
    QCOMPARE(m_sink.shown.last(), T::Channel1 + T::EcmPidTooMany);
    QVERIFY(!m_sink.statuses.contains(StatusText::UnFinish));
}

// The window keeps a channel's edits only once they go to the device: after
// a refused start a backup saves what the device holds.
void MuxScrWindowTest::refusedEncoderChannelStartLeavesTheBlock()
{
    auto w = open(0x0014);
    QVERIFY(w);
    TMuxScrPages *p = TMuxScrPages::of(*w);
    QVERIFY(p);
    // A copy of the block as it was loaded, used both as the base for each probe and as the
    // expected value at the end.
    const QByteArray stored = *w->data().encParam;
    // One field of channel 1 moved by one, within its range: the edit
    // reaches the block.
    bool edited = false;
    // Goes through the fields until one really changes the block. Fields that are disabled or hold
    // no number are skipped, and an edit that the page refuses or that leaves the bytes alone is
    // undone before the next try, so only one edit remains.
    for (QLineEdit *edit : p->encoderPages()->channelPage(0)->findChildren<QLineEdit *>()) {
        const QString was = edit->text();
        bool number = false;
        const int value = was.toInt(&number);
        if (!number || !edit->isEnabled())
            continue;
        // Moves toward zero when the value is positive and up otherwise: 5 becomes 4 and 0 becomes
        // 1. A field at its maximum is not pushed over it, and a zero does not turn negative.
        edit->setText(QString::number(value > 0 ? value - 1 : value + 1));
        QByteArray probe = stored;
        if (p->encoderPages()->readChannel(probe, 0) && probe != stored) {
            edited = true;
            break;
        }
        edit->setText(was);
    }
    QVERIFY(edited);
    // Both the single-channel and the all-channels apply now read the edited page and are then
    // refused, so either one could leave the edit in the window's block.
    DeviceFrame::SetOperationStarter([](DeviceFrame &, OperationArgs) { return false; });
    (void)p->applyChannel(0);
    (void)p->applyAllChannels();
    QCOMPARE(*w->data().encParam, stored);
}

// An encoder port has no input PSI to read, but the output tables its
// program goes into are read when the show could not: the added PMT and SDT
// entries land in the tables the Apply sends, not in ones a later read replaces.
void MuxScrWindowTest::encoderProgramAddReadsTheOutputTables()
{
    QVERIFY(NetBridge::ResolveNetProc("ParamOperation"));
    // Only the first read of the output PMT fails. Refusing the retry during the opening leaves
    // the table unloaded, while the read made by the later Add can succeed.
    QVERIFY(SimControl(R"({"cmd":"fail","ip":"192.168.10.21","op":"Load","block":"MuxScrOutputPMT","count":1})"));
    m_sink.answer = ResultNo;
    auto w = open(0x0014);
    QVERIFY(w);
    QVERIFY(!w->data().outputPsi().pmtLoaded);
    m_sink.answer = ResultYes;
    QTreeWidgetItem *encoderPort = w->inputTree()->topLevelItem(0);
    QVERIFY(encoderPort->childCount() > 1);
    encoderPort->setSelected(true);
    w->addSelectedPrograms();
    const int programs = int(w->data().output().programCount());
    QVERIFY(programs > 0);
    QVERIFY(w->data().outputPsi().pmtLoaded);
    // One PMT for each program shows that the entries were added after the read; a read that came
    // later would have replaced them.
    QCOMPARE(int(w->data().outputPsi().pmt.size()), programs);
}

void MuxScrWindowTest::clearAsksAndReopens()
{
    auto w = open(0);
    QVERIFY(w);
    m_sink.answer = ResultNo;
    QVERIFY(!w->clearPrograms());
    // A refused question must not ask the main window to open the device again; the accepted one
    // below does so exactly once.
    QVERIFY(m_sink.refreshed.isEmpty());
    m_sink.answer = ResultYes;
    QVERIFY(w->clearPrograms());
    QCOMPARE(m_sink.refreshed.size(), 1);
    QVERIFY(m_sink.shown.contains(T::ConfirmClearProgram));
}

void MuxScrWindowTest::programPageRefusesAReservedPid()
{
    auto w = open(0);
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms();
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    // The first line under the output root is not a program, so the program is taken from index 1
    // and its kind is checked.
    QTreeWidgetItem *program = root->child(1);
    QCOMPARE(muxscr::KindOf(muxscr::NodeState(program)), muxscr::TreeNodeKind::Program);
    w->outputTree()->setCurrentItem(program);
    w->openProgramPage();
    QCOMPARE(w->pageMode(), mux::PageMode::Program);
    const int slot = muxscr::NodeData(program);
    const uint16_t before = w->data().output().pidU16(slot, 0, mux::OutputPidField::OutputPid);
    // Column 3 holds the output value and the PID rows begin at 4, so row 4 is PID 0 of the slot
    // and row 5 is PID 1. The value 17 is 0x11, the PID that DVB reserves for the SDT. The refusal
    // leaves both the table and the open page as they were.
    w->pidGrid()->SetCells(3, 4, QStringLiteral("17"));
    QVERIFY(!w->programPageOk());
    QVERIFY(w->programPageVisible());
    QCOMPARE(w->data().output().pidU16(slot, 0, mux::OutputPidField::OutputPid), before);
    QVERIFY(m_sink.shown.last().startsWith(QStringLiteral("VID PID OutputValue")));
    // The video PID carries the PCR: it must keep the PCR's output value.
    w->pidGrid()->SetCells(3, 4, QStringLiteral("2000"));
    QVERIFY(!w->programPageOk());
    QVERIFY(m_sink.shown.last().contains(QStringLiteral("Output Value Must Be ")));
    // With the video PID back at its old value, 2000 is accepted in the next row. The earlier
    // refusal was therefore about the PCR and not about the number.
    w->pidGrid()->SetCells(3, 4, QString::number(before));
    w->pidGrid()->SetCells(3, 5, QStringLiteral("2000"));
    QVERIFY(w->programPageOk());
    QCOMPARE(w->data().output().pidU16(slot, 1, mux::OutputPidField::OutputPid), uint16_t(2000));
    QVERIFY(!w->programPageVisible());
}

void MuxScrWindowTest::editSdtReadsOnceAndTakesTheEditorsResult()
{
    auto w = open(0);
    QVERIFY(w);
    int loads = 0;
    int edits = 0;
    mux::PsiTableServices services;
    services.load = [&](const mux::PsiTableTarget &) { return ++loads, true; };
    services.edit = [&](const mux::PsiTableTarget &t) {
        ++edits;
        QCOMPARE(t.deviceKind, T::TypeKey);
        // The array belongs to the window, so clearing it here changes the window's SDT directly,
        // without a result being handed back.
        std::get<psi::SDTArray *>(t.array)->clear();
    };
    w->setPsiTableServices(services);
    QVERIFY(!w->data().outputPsi().sdt.empty());
    w->editPsiTable(int(mux::PsiTableKind::SDT));
    // The first edit left the table empty, and still nothing is read for the second. An empty
    // table counts as loaded, so an operator's deletions are not undone by a new read.
    w->editPsiTable(int(mux::PsiTableKind::SDT));
    QCOMPARE(loads, 0); // read at show time, kept until the next show
    QCOMPARE(edits, 2);
    QVERIFY(w->data().outputPsi().sdt.empty());
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
}

// A table button whose table is not loaded reads it only through a library
// that has the export: otherwise "Can Not LoadDLL!" and the click ends.
void MuxScrWindowTest::tableButtonsNeedTheLibraryBeforeReading()
{
    auto w = open(0);
    QVERIFY(w);
    mux::OutputPortPsi &ps = w->data().outputPsi();
    int edits = 0;
    mux::PsiTableServices services; // the window's own reads, no editor
    services.edit = [&](const mux::PsiTableTarget &) { ++edits; };
    w->setPsiTableServices(services);
    m_sink.answer = ResultNo; // a read's "Retry?" is not taken up
    QTemporaryDir empty;
    NetBridge::SetLibraryFolder(empty.path());
    // Opening the window used the library, so changing the folder is not enough: the loaded one
    // has to go before the empty folder has any effect.
    NetBridge::Unload();
    for (const mux::PsiTableKind kind :
         {mux::PsiTableKind::PMT, mux::PsiTableKind::SDT, mux::PsiTableKind::NIT, mux::PsiTableKind::CAT}) {
        // Reset on each round, so that each button starts from unread tables and the check at the
        // end covers a read of the wrong table too.
        ps.pmtLoaded = ps.sdtLoaded = ps.nitLoaded = ps.catLoaded = false;
        m_sink.shown.clear();
        m_sink.statuses.clear();
        w->editPsiTable(int(kind));
        QCOMPARE(m_sink.shown, QStringList{QStringLiteral("Can Not LoadDLL!")});
        QVERIFY(!m_sink.statuses.contains(StatusText::Free));
        QVERIFY(!ps.pmtLoaded && !ps.sdtLoaded && !ps.nitLoaded && !ps.catLoaded);
    }
    QCOMPARE(edits, 0);
    // Points back to the application's folder, so that the tests after this one find the library
    // again.
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
}

void MuxScrWindowTest::otherSdtTakesTheSetOnlyOnOk()
{
    auto w = open(0, QStringLiteral("2.3.0"));
    QVERIFY(w);
    QVERIFY(w->data().otherSdt);
    const psi::TSDTOtherSet before = *w->data().otherSdt;
    // Both editors make the same changes and differ only in what they return, so the return value
    // alone decides whether the window takes the set and its section bytes.
    w->setOtherSdtEditor([](psi::TSDTOtherSet &set, QByteArray &sections) {
        set.sectionCount = 1;
        sections = QByteArray("x");
        return false;
    });
    w->editOtherSdt();
    QVERIFY(*w->data().otherSdt == before);
    w->setOtherSdtEditor([](psi::TSDTOtherSet &set, QByteArray &sections) {
        set.sectionCount = 1;
        sections = QByteArray("x");
        return true;
    });
    w->editOtherSdt();
    QCOMPARE(w->data().otherSdt->sectionCount, 1);
    QCOMPARE(w->data().otherSdtBytes, QByteArray("x"));
}

void MuxScrWindowTest::backupFileModeAndRefusal()
{
    // These windows are bound by hand and given a prepared result, because open() would load from
    // the simulated device.
    m_node = SimMuxScrNode(0);
    LoadResult load;
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = QStringLiteral("x.bac");

    // A refused file closes a window that was never shown, without a message.
    TFrmMuxSCR::SetBackupReader([](TFrmMuxSCR &, const LoadResult &) { return false; });
    // The order counts: the node is bound before the load is handed over, and the reader set above
    // runs within takeLoad.
    auto refused = std::make_unique<TFrmMuxSCR>();
    refused->bindNode(&m_node);
    refused->takeLoad(load);
    QVERIFY(refused->isClosed());
    QVERIFY(!m_sink.shown.contains(T::ErrorInSettingParam));
    QCOMPARE(m_sink.statuses.last(), QStringLiteral("UnFinish"));

    // An accepted file: only "Apply  Backup Parameters" sends; no table is read.
    TFrmMuxSCR::SetBackupReader([](TFrmMuxSCR &w, const LoadResult &) {
        w.data().input(0).setHead(100, 7, 0, 0);
        w.data().inputAllLoaded[0] = w.data().inputAllLoaded[4] = true;  // the ports the file held
        return true;
    });
    auto w = std::make_unique<TFrmMuxSCR>();
    w->bindNode(&m_node);
    w->takeLoad(load);
    // The reader is static and shared by the windows of this class, so it is taken away once this
    // one has its load.
    TFrmMuxSCR::SetBackupReader(nullptr);
    QVERIFY(w->fromBackup());
    QVERIFY(!w->applyBackupButton()->isHidden());
    QVERIFY(w->applyButton()->isHidden());
    QVERIFY(!w->data().outputPsi().sdtLoaded);
    QCOMPARE(w->data().input(0).tsid(), uint16_t(7));
    QVERIFY(w->applyProgram());
    // An input port p that the file held sets bit 4 + p: port 0 gives 0x10 and port 4 gives 0x100,
    // together 0x110. The low four bits stand for the output tables and stay clear, since none was
    // read.
    QCOMPARE(m_started.last().changeMask, 0x110u);
}

// The input program block of the device with a good record for ASI port 2
// (index 1) and one for ASI port 4 (index 3) that counts 81 programs.
void MuxScrWindowTest::aRefusedInputPortIsNamedAndTheOthersShown()
{
    QByteArray good;
    // Writes 16 bits with the low byte first: 212 becomes D4 00 and 0x100 becomes 00 01.
    const auto u16 = [](QByteArray &b, int v) { b.append(char(v & 0xFF)).append(char((v >> 8) & 0xFF)); };
    // The record's total length, 212 bytes: 8 for the four leading values, 4 for the next two, 96
    // for the one program, 2 for the EMM count and 2 * 51 for the EMM PIDs. A field added below
    // has to be counted here as well.
    u16(good, 8 + 4 + 96 + 2 + 2 * 51);
    u16(good, 9);
    u16(good, 1);
    u16(good, 1);
    u16(good, 5);
    u16(good, 0x100);
    // The program's own length, counted from this value to the 0x101 before the EMM count: five
    // values of 2 bytes, the 80-byte name and three more values, 10 + 80 + 6 = 96.
    u16(good, 96);
    u16(good, 5);
    u16(good, 0);
    u16(good, 0x101);
    u16(good, 1);
    good.append(QByteArray("Five").leftJustified(80, '\0'));
    u16(good, 1);
    u16(good, 2);
    u16(good, 0x101);
    u16(good, 51);
    for (int j = 0; j < 51; ++j)
        u16(good, 0x1E00 + j);
    QByteArray bad = good;
    // Bytes 4 and 6 are the low bytes of the port index and the program count. The length stays at
    // 212, so only the count of 81 is wrong for the data that follows.
    bad[4] = 3;
    bad[6] = char(81);
    const QByteArray block = good + bad;

    m_node = SimMuxScrNode(0x0010);
    LoadResult load;
    // The other blocks come from the regular loader; only the input program block is replaced
    // afterwards.
    QVERIFY(LoadMuxScrParams(m_node, load, MakeStopFlag()));
    load.slot[2] = block.leftJustified(65534, '\0');
    // The two records take 424 bytes; the rest of the 65534 is zero padding, and the used size is
    // passed separately here.
    load.length[1] = qint32(block.size());
    auto w = std::make_unique<TFrmMuxSCR>();
    w->bindNode(&m_node);
    w->takeLoad(std::move(load));

    QVERIFY(m_sink.shown.contains(m_node.Name + QStringLiteral(":ErrorInSettingParam\r\nASI IN 4")));
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    QTreeWidgetItem *port2 = w->inputTree()->topLevelItem(1);
    // The good record comes first, and the refusal of the second must not cost it any line: 1 + 51
    // + 1 = 53 children. The refused port keeps its root in the tree but has nothing under it.
    QCOMPARE(port2->childCount(), 1 + 51 + 1); // TS ID, EMM PIDs, the program
    QCOMPARE(w->inputTree()->topLevelItem(3)->childCount(), 0);
}

// Supplies main() with the application object that widgets need. The .moc include after it is
// required because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(MuxScrWindowTest)
#include "muxscr_window_qtest.moc"
