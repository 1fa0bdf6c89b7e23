// The old multiplexer window opened on the stand-in's default "Mux" with the
// blocks of the real loader: header, trees, Add, Remove, the program page,
// the applies and the backup file.

#include "core/messages/sharedtexts.h"
#include "core/backup/backupfiles.h"
#include "core/windows/backupcommands.h"
#include "core/windows/formutils.h"
#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "devices/mux/oldmuxtexts.h"
#include "devices/mux/oldmuxwindow.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/simcontrol.h"

#include <QApplication>
#include <QComboBox>
#include <QScopeGuard>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace mux;
namespace T = OldMuxTexts;

namespace {

class Sink : public MainWindowSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages << r.Text;
        return r.Buttons == 2 ? ResultOk : answerFor ? answerFor(r.Text) : answer;
    }
    void showProgress(const TProgressReport &r) override
    {
        statuses << r.Status;
        names << r.DeviceName;
    }
    void refreshNode(TDevicenode *) override { ++refreshes; }
    void addLogRecord(const LogRecordVariant &, quint8) override {}
    QStringList messages;
    QStringList statuses;
    QStringList names;
    int answer = ResultYes;
    std::function<int(const QString &)> answerFor;
    int refreshes = 0;
};

// Adds the programs of input 1 to the output; the first program node of the output tree.
QTreeWidgetItem *addInputOne(TFrmMux &w)
{
    w.inputTree()->topLevelItem(0)->setSelected(true);
    w.addSelected();
    QTreeWidgetItem *root = w.outputTree()->topLevelItem(0);
    for (int c = 0; c < root->childCount(); ++c)
        if (((root->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 16) & 0xFF) == 19)
            return root->child(c);
    return nullptr;
}

// Adds input 1 and opens the program page of its first program; that
// program node, or null when either step fails.
QTreeWidgetItem *openProgramPageOfInputOne(TFrmMux &w)
{
    QTreeWidgetItem *program = addInputOne(w);
    if (!program)
        return nullptr;
    w.setPopupNode(program);
    w.openProgramPage();
    return w.programPage().mode == QLatin1String("Program") ? program : nullptr;
}

QByteArray loadBlock(const TDevicenode &node, const char *block)
{
    QByteArray buffer(65534, '\0');
    qint32 size = qint32(buffer.size());
    if (!NetBridge::ParamOperation(QStringLiteral("Load"), block, node.IP, buffer.data(), &size, nullptr))
        return {};
    return buffer.left(size);
}

} // namespace

class OldMuxWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheDefaultDevice();
    void addAndRemovePrograms();
    void addEndedByAFailedLoadIsUnfinished();
    void removeEndedByAMissingPmtIsUnfinished();
    void removeWithAPidLineSelectedKeepsTheProgram();
    void deletePidOnADisabledRowMarksTheRowsChanged();
    void disabledPidStaysThroughReopenApplyAndBackup();
    void multipleSelectionTakesOnlySiblings();
    void inputTreeTakesNoShiftRange();
    void applyProgramSendsTheOutputBlock();
    void tablesThatDidNotReadAreToldAndNotSent();
    void applyParametersRefusesABadBitrate();
    void programPageEditsTheProgramOfAPidLine();
    void unlistedServiceTypeSurvivesAnUnchangedOk();
    void underivablePmtEndsTheOkUnfinished();
    void clearAnsweredNoDoesNothing();
    void parseWithoutTheLibraryKeepsTheTables();
    void refusedParseLeavesWhatTheDeviceHolds();
    void storedClashIsWhatTheDeviceHoldsNow();
    void reloadRunsNoEditHandler();
    void clearGivenUpDoesNotReload();
    void psiButtonReadsTheTableOnce();
    void psiSheetMenuRunsTheButtons();
    void catEditorKnowsTheEmmPidsInUse();
    void refusedStreamTypeIsFramed();
    void outputMenuOpensBelowTheClick();
    void backupFileReopensTheWindow();
    void refusedBackupLeavesTheShownWindowAsItWas();
    void unbuildableTableKeepsTheEarlierBackupFile();
    void unreadableBackupFileIsToldInTheWindowsWords();

private:
    std::unique_ptr<TFrmMux> open();

    QTemporaryDir m_dir;
    Sink m_sink;
    TDevicenode m_node;
};

void OldMuxWindowTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    m_node = SimOldMuxNode();
}

void OldMuxWindowTest::cleanup() { SetMainWindowSink(nullptr); }

std::unique_ptr<TFrmMux> OldMuxWindowTest::open() { return OpenOnSimLoad<TFrmMux>(m_node, LoadMuxParams); }

void OldMuxWindowTest::showsTheDefaultDevice()
{
    auto w = open();
    QVERIFY(w);
    QCOMPARE(w->nameLabel()->text(), QStringLiteral("Multiplexer-SIM"));
    QCOMPARE(w->statusLabel()->text(), T::Normal);
    QCOMPARE(w->windowTitle(), QStringLiteral("Mux-SIM :IP=192.168.10.11"));
    QVERIFY(!m_sink.messages.contains(T::ErrorInDisp));
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    QVERIFY(ShowedTableProgress(m_sink.statuses, m_sink.names));
    QVERIFY(!w->pages()->isTabVisible(2));
    QCOMPARE(w->inputTree()->topLevelItemCount(), 8);
    QVERIFY(w->inputTree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("ASI IN 1  (Bitrate:")));
    QVERIFY(w->inputTree()->topLevelItem(0)->childCount() > 1);
    QCOMPARE(w->outputTree()->topLevelItemCount(), 1);
    QVERIFY(w->outputTree()->topLevelItem(0)->text(0).startsWith(QStringLiteral("ASI OUT(Bitrate:")));
    QVERIFY(w->tables().outputPsi.pmtLoaded);
    QVERIFY(w->tables().outputPsi.nitLoaded);
    QVERIFY(w->psiTree()->topLevelItemCount() >= 4);

    // A name of three characters or fewer leaves "Multiplexer" alone.
    m_node.Name = QStringLiteral("Mux");
    auto short_ = open();
    QVERIFY(short_);
    QCOMPARE(short_->nameLabel()->text(), T::Multiplexer);
}

// An Add whose table read fails (the retry declined) ends "UnFinish", not "Free".
void OldMuxWindowTest::addEndedByAFailedLoadIsUnfinished()
{
    auto w = open();
    QVERIFY(w);
    QVERIFY(SimControl(R"({"cmd":"fail","ip":"192.168.10.11","op":"Load","block":"MuxInputCAT","count":1})"));
    m_sink.answer = ResultNo;
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelected();
    QCOMPARE(w->tables().output.usedCount(), 0);
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
}

// A Remove that finds no PMT for its program ends "UnFinish", and the
// program stays.
void OldMuxWindowTest::removeEndedByAMissingPmtIsUnfinished()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    const int used = w->tables().output.usedCount();
    w->tables().outputPsi.pmt.clear();
    w->tables().outputPsi.pmtPids.clear();
    w->outputTree()->clearSelection();
    program->setSelected(true);
    m_sink.statuses.clear();
    w->removeSelected();
    QCOMPARE(w->tables().output.usedCount(), used);
    QVERIFY(!m_sink.statuses.isEmpty());
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
}

void OldMuxWindowTest::addAndRemovePrograms()
{
    auto w = open();
    QVERIFY(w);
    const MuxOutputTable &table = w->tables().output;
    const int before = table.usedCount();
    QTreeWidgetItem *port = w->inputTree()->topLevelItem(0);
    int programs = 0;
    for (int c = 0; c < port->childCount(); ++c)
        programs += ((port->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 16) & 0xFF) == 19 ? 1 : 0;
    QVERIFY(programs > 0);
    port->setSelected(true);
    w->addSelected();
    QCOMPARE(table.usedCount(), before + programs);
    QCOMPARE(int(w->tables().outputPsi.pmt.size()), int(table.programCount()));
    QVERIFY(w->tables().inputPsi[0].pmtLoaded);

    // The same port again adds nothing.
    w->addSelected();
    QCOMPARE(table.usedCount(), before + programs);

    // Remove through the root: every program and EMM entry leaves.
    w->inputTree()->clearSelection();
    w->outputTree()->clearSelection();
    w->outputTree()->topLevelItem(0)->setSelected(true);
    w->removeSelected();
    QCOMPARE(table.usedCount(), 0);
    QCOMPARE(int(table.programCount()), 0);
    QCOMPARE(w->tables().outputPsi.pmt.size(), std::size_t(0));
    QCOMPARE(w->outputTree()->topLevelItem(0)->childCount(), 0);
}

// The parse is taken only when its send starts: without the network
// library the window keeps its tables and tree, and the progress report the
// parse started ends with one "UnFinish".
void OldMuxWindowTest::parseWithoutTheLibraryKeepsTheTables()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidgetItem *port = w->inputTree()->topLevelItem(0);
    port->setSelected(true);
    w->addSelected();
    const QByteArray before = w->tables().output.bytes();
    const int shown = w->outputTree()->topLevelItem(0)->childCount();
    QVERIFY(w->tables().output.usedCount() > 0);
    w->inputTree()->clearSelection();
    port->setSelected(true);
    w->inputTree()->setCurrentItem(port);
    QTemporaryDir empty;
    NetBridge::Unload();
    NetBridge::SetLibraryFolder(empty.path());
    m_sink.statuses.clear();
    m_sink.messages.clear();
    w->parsePrograms();
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
    QVERIFY(m_sink.messages.contains(QStringLiteral("Can Not LoadDLL!")));
    QCOMPARE(m_sink.statuses, (QStringList{QStringLiteral("ParsingMuxProg"), QStringLiteral("UnFinish")}));
    QCOMPARE(w->tables().output.bytes(), before);
    QCOMPARE(w->outputTree()->topLevelItem(0)->childCount(), shown);
}

void OldMuxWindowTest::removeWithAPidLineSelectedKeepsTheProgram()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    const int used = w->tables().output.usedCount();
    QTreeWidgetItem *pidList = program->child(program->childCount() - 1);
    QVERIFY(pidList->childCount() > 0);
    w->outputTree()->clearSelection();
    pidList->child(0)->setSelected(true);
    w->removeSelected();
    QCOMPARE(w->tables().output.usedCount(), used);

    program = nullptr;
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    for (int c = 0; c < root->childCount() && !program; ++c)
        if (((root->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 16) & 0xFF) == 19)
            program = root->child(c);
    QVERIFY(program);
    w->outputTree()->clearSelection();
    program->child(program->childCount() - 1)->setSelected(true);
    w->removeSelected();
    QCOMPARE(w->tables().output.usedCount(), used - 1);
}

void OldMuxWindowTest::multipleSelectionTakesOnlySiblings()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidget *tree = w->inputTree();
    QTreeWidgetItem *port1 = tree->topLevelItem(0);
    QTreeWidgetItem *port2 = tree->topLevelItem(1);
    QVERIFY(port1->childCount() > 1);
    tree->setCurrentItem(port1);
    // Ctrl with another root: both roots stay selected.
    tree->setCurrentItem(port2, 0, QItemSelectionModel::Select);
    QCOMPARE(tree->selectedItems().size(), 2);
    // Ctrl with a program: only it and its siblings remain.
    QTreeWidgetItem *program = port1->child(1);
    tree->setCurrentItem(program, 0, QItemSelectionModel::Select);
    QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{program});
    port1->child(port1->childCount() - 1)->setSelected(true);
    QCOMPARE(tree->selectedItems().size(), 2);
}

// The input tree adds nodes with Ctrl only: a Shift click selects the
// clicked node alone, where the output tree selects the range.
void OldMuxWindowTest::inputTreeTakesNoShiftRange()
{
    auto w = open();
    QVERIFY(w);
    w->resize(700, 500);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const auto click = [](QTreeWidget *tree, QTreeWidgetItem *item, Qt::KeyboardModifiers keys) {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, keys, tree->visualItemRect(item).center());
    };
    QTreeWidget *in = w->inputTree();
    click(in, in->topLevelItem(0), Qt::NoModifier);
    click(in, in->topLevelItem(2), Qt::ShiftModifier);
    QCOMPARE(in->selectedItems(), QList<QTreeWidgetItem *>{in->topLevelItem(2)});
    click(in, in->topLevelItem(0), Qt::ControlModifier);
    QCOMPARE(in->selectedItems().size(), 2);
    // Shift with the keyboard moves the selection, it does not widen it.
    QTest::keyClick(in->viewport(), Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(in->selectedItems().size(), 1);

    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    QTreeWidget *out = w->outputTree();
    QTreeWidgetItem *root = out->topLevelItem(0);
    QVERIFY(root->childCount() >= 3);
    click(out, root->child(1), Qt::NoModifier);
    click(out, root->child(2), Qt::ShiftModifier);
    QCOMPARE(out->selectedItems().size(), 2);
}

// A parse whose program block the device refused (retry No) leaves the
// window's output as the device holds it, programs and tables, and an Apply
// Program after it sends the device's programs back; a parse whose answer was
// lost (the device took the block) leaves the window with the device's block.
void OldMuxWindowTest::refusedParseLeavesWhatTheDeviceHolds()
{
    // The stand-in outlives this test: the output blocks go back as they were.
    const std::array<const char *, 4> blocks{"MuxAllProg", "MuxOutputPMT", "MuxOutputSDT", "MuxOutputCAT"};
    QList<QByteArray> initial{loadBlock(m_node, "MuxOutputTS"), loadBlock(m_node, "MuxOutputPMT"),
                              loadBlock(m_node, "MuxOutputSDT"), loadBlock(m_node, "MuxOutputCAT")};
    const auto restore = qScopeGuard([&] {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            QByteArray bytes = initial[qsizetype(b)];
            qint32 size = qint32(bytes.size());
            QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), blocks[b], m_node.IP, bytes.data(), &size, nullptr));
        }
    });
    auto w = open();
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelected();
    QVERIFY(w->applyPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    const int used = w->tables().output.usedCount();
    QVERIFY(used > 0);
    const QByteArray block = loadBlock(m_node, "MuxOutputTS"), pmt = loadBlock(m_node, "MuxOutputPMT");
    const auto parse = [&](bool answerLost) {
        m_sink.answer = ResultNo; // the retry question
        QVERIFY(SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxAllProg","answerLost":%2})")
                               .arg(m_node.IP, answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                               .toUtf8()
                               .constData()));
        QTreeWidgetItem *port = w->inputTree()->topLevelItem(0);
        w->inputTree()->clearSelection();
        port->setSelected(true);
        w->inputTree()->setCurrentItem(port);
        w->parsePrograms();
        QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
        m_sink.answer = ResultYes;
    };
    parse(false);
    QCOMPARE(loadBlock(m_node, "MuxOutputTS"), block);
    QCOMPARE(w->tables().output.usedCount(), used);
    QCOMPARE(w->outputTree()->topLevelItem(0)->childCount(), used + 1);
    QCOMPARE(w->tables().outputPsi.pmt.size(), std::size_t(used));
    QVERIFY(w->applyPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QCOMPARE(loadBlock(m_node, "MuxOutputTS"), block);
    QCOMPARE(loadBlock(m_node, "MuxOutputPMT"), pmt);

    parse(true);
    MuxOutputTable device;
    QVERIFY(DecodeMuxOutputTSBlock(psi::bytesOf(loadBlock(m_node, "MuxOutputTS")), device));
    QCOMPARE(device.usedCount(), 0);
    QCOMPARE(w->tables().output.usedCount(), 0);
    QCOMPARE(w->tables().output.programCount(), device.programCount());
}

// A lookup row onto a program's PID that the device holds is named at open
// and goes back as stored; once an Apply took it off the device, putting it
// back is a clash of its own, refused as it would be in a window opened
// afresh. The same after a given-up Apply whose answer was lost.
void OldMuxWindowTest::storedClashIsWhatTheDeviceHoldsNow()
{
    // The stand-in outlives this test: the output program block goes back as it was.
    QByteArray initial = loadBlock(m_node, "MuxOutputTS");
    const auto restore = qScopeGuard([&] {
        qint32 size = qint32(initial.size());
        QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxAllProg", m_node.IP, initial.data(), &size, nullptr));
    });
    auto w = open();
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelected();
    QVERIFY(w->applyPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    const uint16_t pid = w->tables().output.pidU16(0, 0, OutputPidField::OutputPid) & 0x1FFF;
    QByteArray lut = EncodeLut({{1, 0, 4000, pid}});
    qint32 size = qint32(lut.size());
    QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxLut", m_node.IP, lut.data(), &size, nullptr));
    w = open();
    QVERIFY(w);
    QVERIFY(std::any_of(m_sink.messages.cbegin(), m_sink.messages.cend(),
                        [](const QString &m) { return m.contains(QStringLiteral("Conflict With Other PID!")); }));
    const GridRows headed = GridCells(*w->lutGrid());
    const GridRows withRow{headed[0], {"1", "ASI 2", "4000", QString::number(pid)}};
    const GridRows empty{headed[0], {"1", "", "", ""}};
    const auto applyGrid = [&](const GridRows &rows) {
        SetGridCells(*w->lutGrid(), rows);
        m_sink.messages.clear();
        const bool started = w->applyParameters();
        return QTest::qWaitFor([&] { return !w->operationRunning(); }, 10000) && started;
    };
    QVERIFY(applyGrid(withRow)); // as stored
    QVERIFY(applyGrid(empty));
    QCOMPARE(loadBlock(m_node, "MuxLut"), QByteArray());
    QVERIFY(!applyGrid(withRow));
    QVERIFY(m_sink.messages.contains(QStringLiteral("Conflict With Other PID!")));
    QCOMPARE(loadBlock(m_node, "MuxLut"), QByteArray());

    // Put back on the device by a step whose answer was lost and given up.
    w = open();
    QVERIFY(w);
    QVERIFY(!applyGrid(withRow));
    lut = EncodeLut({{1, 0, 4000, pid}});
    size = qint32(lut.size());
    QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), "MuxLut", m_node.IP, lut.data(), &size, nullptr));
    w = open();
    QVERIFY(w);
    QVERIFY(SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxLut","answerLost":true})")
                           .arg(m_node.IP)
                           .toUtf8()
                           .constData()));
    m_sink.answerFor = [](const QString &text) {
        return text.contains(QStringLiteral("Confirm to apply")) ? ResultYes : ResultNo;
    };
    QVERIFY(applyGrid(empty));
    m_sink.answerFor = nullptr;
    QCOMPARE(loadBlock(m_node, "MuxLut"), QByteArray());
    QVERIFY(!applyGrid(withRow));
    QVERIFY(m_sink.messages.contains(QStringLiteral("Conflict With Other PID!")));
}

// A reload shows what the device holds and runs no edit handler: a TS ID
// left half typed on the program page, its focus lost as the reload closes
// the page, gives no message.
void OldMuxWindowTest::reloadRunsNoEditHandler()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    QApplication::setActiveWindow(w.get());
    w->setPopupNode(w->outputTree()->topLevelItem(0));
    w->openProgramPage();
    QCOMPARE(w->programPage().mode, QStringLiteral("TS"));
    QLineEdit *tsId = w->tsIdEdit();
    tsId->setFocus();
    QTRY_VERIFY(tsId->hasFocus());
    tsId->selectAll();
    QTest::keyClicks(tsId, QStringLiteral("70000"));
    LoadResult load;
    QVERIFY(LoadMuxParams(m_node, load, MakeStopFlag()));
    m_sink.messages.clear();
    w->takeLoad(std::move(load));
    QVERIFY(!tsId->hasFocus());
    QCOMPARE(m_sink.messages, QStringList{});
}

void OldMuxWindowTest::applyProgramSendsTheOutputBlock()
{
    auto w = open();
    QVERIFY(w);
    w->inputTree()->topLevelItem(1)->setSelected(true);
    w->addSelected();
    QVERIFY(w->applyPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    MuxOutputTable back;
    QVERIFY(DecodeMuxOutputTSBlock(psi::bytesOf(loadBlock(m_node, "MuxOutputTS")), back));
    QCOMPARE(back.usedCount(), w->tables().output.usedCount());
    QCOMPARE(int(back.outputProgramNumber(0)), 81);
    QCOMPARE(int(back.pmtPid(0)), 337);
}

// An output program block of two records (read over the same slots, the
// second would drop the first one's programs) and an output CAT block
// holding a PAT section: the window says so for each, and the programs are
// not sent over the device's.
void OldMuxWindowTest::tablesThatDidNotReadAreToldAndNotSent()
{
    const auto set = [this](const char *block, QByteArray bytes) {
        qint32 size = qint32(bytes.size());
        return NetBridge::ParamOperation(QStringLiteral("Set"), block, m_node.IP, bytes.data(), &size, nullptr);
    };
    const QByteArray twoRecords = QByteArray::fromHex("0a000100000000000000").repeated(2);
    QVERIFY(set("MuxAllProg", twoRecords));
    QVERIFY(set("MuxOutputCAT", QByteArray::fromHex("00b00d0001c100000001e100e8f95e7d")));
    auto w = open();
    QVERIFY(w);
    QVERIFY(w->tables().outputUnread);
    QVERIFY(m_sink.messages.contains(T::ErrorInDisp));
    QCOMPARE(m_sink.messages.count(ParamText::ErrorInSettingParam), 1);
    QVERIFY(!w->tables().outputPsi.catLoaded);

    m_sink.messages.clear();
    m_sink.statuses.clear();
    const int sets = SimJournalCount(QStringLiteral("Set"));
    QVERIFY(!w->applyPrograms());
    QCOMPARE(m_sink.messages.last(), QStringLiteral("ErrorInSettingParam\r\nMuxOutputTS OutputPort1"));
    // An error in the send: the step ends "UnFinish".
    QCOMPARE(m_sink.statuses, QStringList{StatusText::UnFinish});
    QCOMPARE(SimJournalCount(QStringLiteral("Set")), sets);
    QCOMPARE(loadBlock(m_node, "MuxOutputTS"), twoRecords);

    // An Add onto that output is refused at once, naming it.
    const QByteArray before = w->tables().output.bytes();
    w->inputTree()->topLevelItem(0)->setSelected(true);
    m_sink.messages.clear();
    w->addSelected();
    QCOMPARE(m_sink.messages, QStringList{QStringLiteral("ErrorInSettingParam\r\nMuxOutputTS OutputPort1")});
    QCOMPARE(w->tables().output.bytes(), before);
}

void OldMuxWindowTest::applyParametersRefusesABadBitrate()
{
    auto w = open();
    QVERIFY(w);
    const uint32_t stored = MuxParamBitrate(w->tables().param);
    w->bitrateEdit()->setText(QStringLiteral("200001"));
    QVERIFY(!w->applyParameters());
    QVERIFY(m_sink.messages.contains(T::BitrateRangeAtApply));
    QCOMPARE(w->bitrateEdit()->text(), QString::number(stored));
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);

    w->bitrateEdit()->setText(QStringLiteral("200000"));
    QVERIFY(w->applyParameters());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QCOMPARE(MuxParamBitrate(loadBlock(m_node, "MuxParam")), 200000u);
}

void OldMuxWindowTest::programPageEditsTheProgramOfAPidLine()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    const int slot = int((program->data(0, TFrmMux::TagRole).toUInt() >> 8) & 0xFF);
    QTreeWidgetItem *pidLine = program->child(4)->child(0);
    w->setPopupNode(pidLine);
    w->openProgramPage();
    QVERIFY(w->pages()->isTabVisible(2));
    QCOMPARE(w->programPage().mode, QStringLiteral("Program"));
    QCOMPARE(w->programPage().slot, slot);
    QCOMPARE(w->pidGrid()->Cells(0, 1), QStringLiteral("Program No"));
    w->serviceNameEdit()->setText(QStringLiteral("Renamed"));
    QVERIFY(w->programPageOk());
    QVERIFY(!w->pages()->isTabVisible(2));
    QCOMPARE(w->tables().output.serviceName(slot), QByteArray("Renamed"));

    // The root opens the TS ID.
    w->setPopupNode(w->outputTree()->topLevelItem(0));
    w->openProgramPage();
    QCOMPARE(w->programPage().mode, QStringLiteral("TS"));
    QCOMPARE(w->tsIdEdit()->text(), QString::number(w->tables().output.tsid()));
    w->programPageCancel();
    QVERIFY(!w->pages()->isTabVisible(2));
}

// A service type the list does not name shows whole in the hexadecimal edit,
// so an OK without an edit stores it back as it was.
void OldMuxWindowTest::unlistedServiceTypeSurvivesAnUnchangedOk()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    const int slot = int((program->data(0, TFrmMux::TagRole).toUInt() >> 8) & 0xFF);
    const std::pair<uint16_t, const char *> cases[] = {{0x09, "09"}, {0x80, "80"}, {0x1A3, "1a3"}, {0xFFFF, "ffff"}};
    for (const auto &[type, shown] : cases) {
        w->tables().output.setSlotU16(slot, MuxSlot::ServiceType, type);
        w->setPopupNode(program);
        w->openProgramPage();
        QCOMPARE(w->serviceTypeBox()->currentIndex(), 14);
        QVERIFY(w->serviceTypeHexEdit()->isVisibleTo(w.get()));
        QCOMPARE(w->serviceTypeHexEdit()->text(), QString::fromLatin1(shown));
        QVERIFY(w->programPageOk());
        QCOMPARE(w->tables().output.serviceType(slot), type);
        // The output tree was drawn anew: the same program's node again.
        QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
        for (int c = 0; c < root->childCount(); ++c)
            if (int((root->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 8) & 0xFF) == slot
                && ((root->child(c)->data(0, TFrmMux::TagRole).toUInt() >> 16) & 0xFF) == 19)
                program = root->child(c);
    }
}

// An OK whose output PMT cannot be derived tells it and ends "UnFinish"; the
// page stays open.
void OldMuxWindowTest::underivablePmtEndsTheOkUnfinished()
{
    auto w = open();
    QVERIFY(w);
    QVERIFY(openProgramPageOfInputOne(*w));
    w->programPage().pmtIndex = 99;
    QVERIFY(!w->programPageOk());
    QVERIFY(m_sink.messages.last().startsWith(QStringLiteral("Can not Build Section Of Program ")));
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    QVERIFY(w->pages()->isTabVisible(2));
}

void OldMuxWindowTest::deletePidOnADisabledRowMarksTheRowsChanged()
{
    auto w = open();
    QVERIFY(w);
    QVERIFY(openProgramPageOfInputOne(*w));
    TImpStringgrid *grid = w->pidGrid();
    QVERIFY(grid->RowCount() > 4);
    grid->SetCells(1, 4, T::Disable);
    grid->setCurrentIndex(grid->model()->index(3, 1));
    QCOMPARE(grid->Row(), 4);
    QVERIFY(!w->programPage().rowsChanged);
    w->programPageDeletePid();
    QVERIFY(w->programPage().rowsChanged);
    QCOMPARE(grid->Cells(1, 4), T::Disable);
}

// "Delete PID" disables the PID: it stays in the program, reads "Disable"
// when the page opens again (also after its cell editor commits the text),
// and is sent and backed up with its not-routed bit; the PMT leaves it out.
void OldMuxWindowTest::disabledPidStaysThroughReopenApplyAndBackup()
{
    auto w = open();
    QVERIFY(w);
    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    const int slot = int((program->data(0, TFrmMux::TagRole).toUInt() >> 8) & 0xFF);
    const int pids = w->tables().output.pidCount(slot);
    QVERIFY(pids >= 2);
    const int last = 4 + pids - 1;
    const std::size_t streams = w->tables().outputPsi.pmt.front().streams.size();
    const auto reopen = [&] {
        w->setPopupNode(w->outputTree()->topLevelItem(0)->child(1));
        w->openProgramPage();
    };
    reopen();
    QCOMPARE(w->programPage().slot, slot);
    TImpStringgrid *grid = w->pidGrid();
    grid->setCurrentIndex(grid->model()->index(last - 1, 1));
    w->programPageDeletePid();
    QVERIFY(w->programPageOk());

    const auto disabled = [&](const MuxOutputTable &out) {
        return out.pidCount(slot) == pids && (out.pidU16(slot, pids - 1, MuxPid::OutputPid) & DisabledPidFlag);
    };
    QVERIFY(disabled(w->tables().output));
    QCOMPARE(w->tables().outputPsi.pmt.front().streams.size(), streams - 1);
    reopen();
    QCOMPARE(grid->RowCount(), 4 + pids);
    QCOMPARE(grid->Cells(1, last), T::Disable);
    grid->SetCells(1, last, T::Disable); // as the cell editor commits it
    QCOMPARE(grid->Cells(1, last), T::Disable);
    QVERIFY(w->programPageOk());
    QVERIFY(disabled(w->tables().output));

    QVERIFY(w->applyPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    MuxOutputTable sent;
    QVERIFY(DecodeMuxOutputTSBlock(psi::bytesOf(loadBlock(m_node, "MuxOutputTS")), sent));
    QVERIFY(disabled(sent));

    const QString path = m_dir.filePath(QStringLiteral("disabled.bac"));
    QVERIFY(SaveBackupFile(w.get(), m_node, path));
    LoadResult load;
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = path;
    auto offline = std::make_unique<TFrmMux>();
    offline->bindNode(&m_node);
    offline->takeLoad(std::move(load));
    QVERIFY(disabled(offline->tables().output));
    QCOMPARE(offline->tables().outputPsi.pmt.front().streams.size(), streams - 1);
}

void OldMuxWindowTest::clearAnsweredNoDoesNothing()
{
    auto w = open();
    QVERIFY(w);
    m_sink.answer = ResultNo;
    QVERIFY(!w->clearPrograms());
    QVERIFY(m_sink.messages.contains(T::ConfirmClearProgram));
    QVERIFY(!w->operationRunning());
    QCOMPARE(SimJournalCount(T::ClearMuxProg), 0);

    // Yes: the device is told on the operation thread, then the node is reloaded.
    m_sink.answer = ResultYes;
    QVERIFY(w->clearPrograms());
    QCOMPARE(m_sink.refreshes, 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_sink.refreshes, 1, 10000);
    QCOMPARE(SimJournalCount(T::ClearMuxProg), 1);
}

void OldMuxWindowTest::clearGivenUpDoesNotReload()
{
    auto w = open();
    QVERIFY(w);
    // Refused twice: the first retry is taken, the second given up.
    QVERIFY(SimControl(R"({"cmd":"fail","ip":"192.168.10.11","op":"ClearMuxProg","count":2})"));
    int ended = 0;
    m_sink.answerFor = [this](const QString &text) {
        if (text != T::CanNotClearProgram)
            return int(ResultYes);
        return m_sink.messages.count(text) == 1 ? int(ResultYes) : int(ResultNo);
    };
    connect(w.get(), &DeviceWindow::operationEnded, this, [&] { ++ended; });
    QVERIFY(w->clearPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QCOMPARE(ended, 1);
    QCOMPARE(m_sink.messages.count(T::CanNotClearProgram), 2);
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    QCOMPARE(m_sink.refreshes, 0);
    QCOMPARE(SimJournalCount(T::ClearMuxProg), 2);
}

void OldMuxWindowTest::psiButtonReadsTheTableOnce()
{
    auto w = open();
    QVERIFY(w);
    OutputPortPsi &ps = w->tables().outputPsi;
    ps.sdtLoaded = false;
    ps.sdt.clear();
    w->psiTree()->clear();
    QList<PsiTableTarget> edited;
    PsiTableServices fake;
    fake.edit = [&](const PsiTableTarget &t) { edited << t; };
    w->setPsiTableServices(fake);
    w->psiTableButton(PsiTableKind::SDT);
    QVERIFY(ps.sdtLoaded);
    QVERIFY(!ps.sdt.empty());
    QCOMPARE(edited.size(), 1);
    QCOMPARE(edited[0].deviceKind, QStringLiteral("Mux"));
    QCOMPARE(edited[0].blockName, QStringLiteral("MuxOutputSDT"));
    QCOMPARE(edited[0].port, 0);
    QVERIFY(std::get<psi::SDTArray *>(edited[0].array) == &ps.sdt);
    QVERIFY(w->psiTree()->topLevelItemCount() >= 4);
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);

    // A second press edits what the window holds without reading the device.
    const psi::SDTArray before = ps.sdt;
    bool read = false;
    fake.load = [&read](const PsiTableTarget &) { return read = true; };
    w->setPsiTableServices(fake);
    w->psiTableButton(PsiTableKind::SDT);
    QVERIFY(!read);
    QCOMPARE(edited.size(), 2);
    QVERIFY(ps.sdt == before);

    // The PMT editor gets the output table in the old layout with its PMT PID list.
    w->psiTableButton(PsiTableKind::PMT);
    QCOMPARE(edited.size(), 3);
    QCOMPARE(edited[2].blockName, QStringLiteral("MuxOutputPMT"));
    QVERIFY(edited[2].outputTable == &w->tables().output.bytes());
    QVERIFY(edited[2].layout == psi::ProgramTableKind::MuxOutput);
    QVERIFY(edited[2].pmtPids == &ps.pmtPids);
}

void OldMuxWindowTest::psiSheetMenuRunsTheButtons()
{
    auto w = open();
    QVERIFY(w);
    QList<PsiTableKind> edited;
    PsiTableServices fake;
    fake.edit = [&](const PsiTableTarget &t) { edited << t.kind; };
    w->setPsiTableServices(fake);
    const QList<QAction *> items = w->psiSheetMenu()->actions();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items[0]->text(), QStringLiteral("编辑NIT..."));
    for (QAction *item : items)
        item->trigger();
    QCOMPARE(edited, (QList<PsiTableKind>{PsiTableKind::NIT, PsiTableKind::SDT, PsiTableKind::CAT, PsiTableKind::PMT}));
}

// The CAT editor gets the output table, so a CA descriptor carrying an EMM
// PID in use can be neither changed nor deleted with its section.
void OldMuxWindowTest::catEditorKnowsTheEmmPidsInUse()
{
    auto w = open();
    QVERIFY(w);
    w->tables().output.setEmmCount(1);
    w->tables().output.setEmm(0, OutputEmmEntry{0, 0, 0x0200, 0, 0x0100});
    std::optional<bool> emmPidFree, otherPidFree;
    PsiTableServices fake;
    fake.edit = [&](const PsiTableTarget &t) {
        if (!t.caSettings)
            return;
        emmPidFree = psi::CheckCADescriptorPID({9, 4, {0x0B, 0x00, 0xE1, 0x00}}, *t.caSettings, 0, 0);
        otherPidFree = psi::CheckCADescriptorPID({9, 4, {0x0B, 0x00, 0x01, 0x01}}, *t.caSettings, 0, 0);
    };
    w->setPsiTableServices(fake);
    w->psiTableButton(PsiTableKind::CAT);
    QVERIFY(emmPidFree && otherPidFree);
    QVERIFY(!*emmPidFree);
    QVERIFY(*otherPidFree);
}

void OldMuxWindowTest::refusedStreamTypeIsFramed()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    QTreeWidgetItem *program = addInputOne(*w);
    QVERIFY(program);
    w->setPopupNode(program);
    w->openProgramPage();
    TImpStringgrid *grid = w->pidGrid();
    QVERIFY(grid->RowCount() > 4);
    // Selecting a cell frames it in red.
    grid->SetCurrentCell(3, 4);
    QCOMPARE(w->programFrames().size(), std::size_t(1));
    QCOMPARE(w->programFrames()[0].colour, QColor(Qt::red));
    // A reserved stream type typed into row 4 is put back and framed.
    grid->SetCurrentCell(1, 4);
    grid->SetCells(1, 4, QStringLiteral("7e"));
    QCOMPARE(grid->Cells(1, 4), QStringLiteral("70"));
    QCOMPARE(m_sink.messages.last(), T::StreamTypeForbidden);
    // A refused output value at OK frames its cell in red.
    grid->SetCells(3, 2, QStringLiteral("31"));
    QVERIFY(!w->programPageOk());
    QCOMPARE(w->programFrames().size(), std::size_t(1));
    QCOMPARE(w->programFrames()[0].col, 3);
    QCOMPARE(w->programFrames()[0].row, 2);
    const QList<QFrame *> boxes = grid->viewport()->findChildren<QFrame *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0]->geometry(), grid->visualRect(grid->model()->index(1, 3)));
    w->programPageCancel();
    QVERIFY(w->programFrames().empty());
}

void OldMuxWindowTest::outputMenuOpensBelowTheClick()
{
    auto w = open();
    QVERIFY(w);
    w->resize(700, 500);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    TXTreeView *tree = w->outputTree();
    const QPoint click = tree->visualItemRect(tree->topLevelItem(0)).center();
    emit tree->customContextMenuRequested(click);
    QMenu *menu = nullptr;
    for (QMenu *m : w->findChildren<QMenu *>())
        if (m->isVisible())
            menu = m;
    QVERIFY(menu);
    QCOMPARE(menu->actions().first()->text(), T::EditProgram);
    QCOMPARE(menu->pos(), tree->viewport()->mapToGlobal(click) + QPoint(25, 275));
    menu->hide();
}

void OldMuxWindowTest::backupFileReopensTheWindow()
{
    auto w = open();
    QVERIFY(w);
    w->inputTree()->topLevelItem(0)->setSelected(true);
    w->addSelected();
    const QString path = m_dir.filePath(QStringLiteral("mux.bac"));
    QVERIFY(SaveBackupFile(w.get(), m_node, path));
    QVERIFY(QFile::exists(path));

    LoadResult load;
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = path;
    auto offline = std::make_unique<TFrmMux>();
    offline->bindNode(&m_node);
    offline->takeLoad(std::move(load));
    QVERIFY(offline->fromBackup());
    QCOMPARE(BuildMuxOutputBlock(offline->tables().output), BuildMuxOutputBlock(w->tables().output));
    QCOMPARE(offline->tables().outputPsi.pmt, w->tables().outputPsi.pmt);
    QCOMPARE(offline->outputTree()->topLevelItem(0)->childCount(), w->outputTree()->topLevelItem(0)->childCount());

    // Another device type's file is refused.
    TDevicenode other = m_node;
    other.TypeKey = QStringLiteral("NewMux");
    LoadResult wrong;
    wrong.openFromBackup = true;
    wrong.backupFileName = path;
    auto refused = std::make_unique<TFrmMux>();
    refused->bindNode(&other);
    refused->takeLoad(std::move(wrong));
    QVERIFY(m_sink.messages.contains(QStringLiteral("UnMatchTypeWithParam")));
}

// A file refused on a window already shown changes nothing: not its tables,
// not its trees, not its mode (the next Apply would send them).
void OldMuxWindowTest::refusedBackupLeavesTheShownWindowAsItWas()
{
    auto w = open();
    QVERIFY(w);
    const QByteArray output = BuildMuxOutputBlock(w->tables().output);
    const QList<quint32> rates = w->tables().portRates;
    const int inputPrograms = w->inputTree()->topLevelItem(0)->childCount();
    const QString path = m_dir.filePath(QStringLiteral("broken.bac"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray("\x03SN1\x03Mux\x03" "1.2\x03Mux", 16));  // cut short after the head
    file.close();

    LoadResult load;
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = path;
    w->takeLoad(std::move(load));
    QVERIFY(!w->fromBackup());
    QCOMPARE(BuildMuxOutputBlock(w->tables().output), output);
    QCOMPARE(w->tables().portRates, rates);
    QVERIFY(w->tables().outputPsi.pmtLoaded);
    QCOMPARE(w->inputTree()->topLevelItem(0)->childCount(), inputPrograms);
    QVERIFY(m_sink.statuses.last() != StatusText::Free);
}

// A save whose output table cannot be built is refused with the table named,
// before anything is written: the earlier file stays whole.
void OldMuxWindowTest::unbuildableTableKeepsTheEarlierBackupFile()
{
    auto w = open();
    QVERIFY(w);
    QVERIFY(addInputOne(*w));
    const QString path = m_dir.filePath(QStringLiteral("kept.bac"));
    QVERIFY(SaveBackupFile(w.get(), m_node, path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray earlier = file.readAll();
    file.close();
    QVERIFY(!earlier.isEmpty());

    psi::TPMTSection &pmt = w->tables().outputPsi.pmt.front();
    pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + 1));
    m_sink.messages.clear();
    m_sink.statuses.clear();
    (void)SaveBackupFile(w.get(), m_node, path);
    QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Can not Build Section Of Program ")
                                          + QString::number(pmt.header.idField())});
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
}

// A backup file that cannot be read is told as this window tells it:
// "Error In LoadingParam", titled with the device.
void OldMuxWindowTest::unreadableBackupFileIsToldInTheWindowsWords()
{
    const QString path = m_dir.filePath(QStringLiteral("huge.bac"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(MaxBackupFileSize + 1));
    file.close();
    LoadResult load;
    load.typeKey = T::TypeKey;
    load.openFromBackup = true;
    load.backupFileName = path;
    auto w = std::make_unique<TFrmMux>();
    w->bindNode(&m_node);
    w->takeLoad(std::move(load));
    QCOMPARE(m_sink.messages, QStringList{QStringLiteral("Error In LoadingParam")});
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
}

QTEST_MAIN(OldMuxWindowTest)
#include "oldmux_window_qtest.moc"
