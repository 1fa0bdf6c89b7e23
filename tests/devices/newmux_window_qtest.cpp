// The new multiplexer window opened on the stand-in's default "NewMux" with
// the blocks of the real loader: tree shapes, Add, Remove and Apply.

#include "core/messages/sharedtexts.h"
#include "core/operations/initialloads.h"
#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxwindow.h"
#include "tests/devices/lutframecases.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/refusalsupport.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/xtreeview.h"

#include <QApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QCoreApplication>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace mux;

class NewMuxWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTheDefaultDevice();
    void addAndRemovePrograms();
    void addWithoutSelectionAsks();
    void addEndedByAFailedLoadShowsWhatWasAdded();
    void applySendsTheOutputBlocks();
    void applyRefusedAtTheStartKeepsTheOutputTables();
    void outputTableThatDidNotReadIsNotSent();
    void refusedSetLeavesTheDevicesBlock();
    void emmLinesShowTheStoredWords();
    void lookupAddFramesTheRefusedCell();
    void lookupRowMoveSendsTheShownOrder();
    void lookupCellsTakeWhatTheirColumnAllows();
    void lookupPidTypedAboveTheRangeBecomesZero();
    void lookupGridShowsItsTitlesWhole();
    void fourOutputsApplySendsTheStoredParameters();
    void treeMenusOpenByTheirOffsets();
    void psiButtonsHandThePortsParameterBlock();
    void refusedParseLeavesWhatTheDeviceHolds();
    void reloadRunsNoEditHandler();

private:
    std::unique_ptr<TFrmNewMux> open() { return OpenSimNewMux(m_node); }

    QTemporaryDir m_dir;
    RecordingSink m_sink;
    TDevicenode m_node;
};

void NewMuxWindowTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    m_node = SimNewMuxNode();
}

void NewMuxWindowTest::cleanup() { SetMainWindowSink(nullptr); }

// The journal lines of the stand-in's Sets of `block` since `from`: "index ok|fail".
static QStringList SetsOf(const char *block, int from = 0)
{
    QStringList sets;
    const QStringList lines = SimJournal().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (int i = from; i < lines.size(); ++i) {
        const QStringList f = lines[i].split(QLatin1Char('\t'));
        if (f.value(0) == QLatin1String("Set") && f.value(1) == QLatin1String(block))
            sets << f.value(5) + QLatin1Char(' ') + f.value(6);
    }
    return sets;
}

static int JournalLength() { return int(SimJournal().split(QLatin1Char('\n'), Qt::SkipEmptyParts).size()); }

// Port 2's output program block holds a second record (read over the same
// slots, it would drop the first one's programs): the window says so on
// opening. The Apply sends the parameters, the lookup table and port 1,
// names port 2 and leaves its block as the device holds it; a parse (which
// sends every output table) is refused naming the block and the port.
void NewMuxWindowTest::outputTableThatDidNotReadIsNotSent()
{
    const auto setPort2 = [this](QByteArray block) {
        qint32 size = qint32(block.size());
        qint32 port = 1;
        return NetBridge::ParamOperation(QStringLiteral("Set"), "NewMuxOneOutputTS", m_node.IP, block.data(), &size, &port);
    };
    OutputTSTable fresh(2);
    const QByteArray stored = BuildOutputBlock(fresh).value();
    QVERIFY(setPort2(stored + stored));
    // The stand-in outlives this test: the next ones find the port as it was.
    const auto restore = qScopeGuard([&] { QVERIFY(setPort2(stored)); });
    auto w = open();
    QVERIFY(w);
    QVERIFY(m_sink.shown.contains(NewMuxTexts::ErrorInDisp));
    QVERIFY(!w->tables().outputUnread[0]);
    QVERIFY(w->tables().outputUnread[1]);

    const QStringList refusal{m_node.Name + QLatin1Char(':') + ParamText::ErrorInSettingParam
                              + QStringLiteral("\r\nNewMuxOneOutputTS OutputPort2")};
    const int from = JournalLength();
    m_sink.shown.clear();
    QSignalSpy ended(w.get(), &DeviceWindow::operationEnded);
    QVERIFY(w->apply());
    QCOMPARE(m_sink.shown, refusal);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QCOMPARE(SetsOf("NewMuxParam", from), QStringList{QStringLiteral("- ok")});
    QCOMPARE(SetsOf("NewMuxLut", from), QStringList{QStringLiteral("- ok")});
    QCOMPARE(SetsOf("NewMuxOneOutputTS", from), QStringList{QStringLiteral("0 ok")});
    QCOMPARE(SetsOf("NewMuxOutputPMT", from), QStringList{QStringLiteral("0 ok")});
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxOneOutputTS", m_node.IP, 65534, 1), stored + stored);

    const int sets = SimJournalCount(QStringLiteral("Set"));
    w->portPage(0).inputTree->topLevelItem(0)->setSelected(true);
    m_sink.shown.clear();
    QVERIFY(!w->parsePrograms(0));
    QCOMPARE(m_sink.shown, refusal);
    QCOMPARE(SimJournalCount(QStringLiteral("Set")), sets);

    // An Add onto that port is refused at once, naming it; nothing changes.
    const QByteArray before = w->tables().outputs[1].bytes();
    w->portPage(1).inputTree->topLevelItem(0)->setSelected(true);
    w->portPage(1).outputTree->topLevelItem(0)->setSelected(true);
    m_sink.shown.clear();
    w->addSelectedPrograms(1);
    QCOMPARE(m_sink.shown, refusal);
    QCOMPARE(w->tables().outputs[1].bytes(), before);
}

// The window takes a block only once the device took it. Port 1's bitrate
// 40000 refused by the device (retry No): the window still holds the
// device's bitrate, so a later bitrate the Apply refuses is put back as
// that one, and goes out as such.
void NewMuxWindowTest::refusedSetLeavesTheDevicesBlock()
{
    auto w = open();
    QVERIFY(w);
    QLineEdit *bitrate = w->portPage(0).bitrate;
    const QString stored = bitrate->text();
    QVERIFY(stored != QLatin1String("40000"));
    bitrate->setText(QStringLiteral("40000"));
    QVERIFY(SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"NewMuxParam"})")
                           .arg(m_node.IP)
                           .toUtf8()
                           .constData()));
    m_sink.answer = ResultNo;
    QSignalSpy ended(w.get(), &DeviceWindow::operationEnded);
    QVERIFY(w->apply());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    m_sink.answer = ResultYes;

    bitrate->setText(QStringLiteral("999"));
    const int from = JournalLength();
    QVERIFY(w->apply());
    QCOMPARE(bitrate->text(), stored);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 10000);
    QCOMPARE(SetsOf("NewMuxParam", from), QStringList{QStringLiteral("- ok")});
    const QByteArray param = windowtest::LoadFromStandIn("NewMuxParam", m_node.IP, 136);
    QCOMPARE(QString::number(ReadPortParam(param, 0).value().bitrate), stored);
}

// EMM lines show the output EMM PID as the table holds it (EMM PID 1 of
// input 9 is 8451), in the order of those words.
void NewMuxWindowTest::emmLinesShowTheStoredWords()
{
    auto w = open();
    QVERIFY(w);
    OutputTSTable &out = w->tables().outputs[0];
    QVERIFY(out.setEmm(0, {8, 0, 1, 0, 8451}));
    QVERIFY(out.setEmm(1, {0, 0, 0x20, 0, 8001}));
    out.setEmmCount(2);
    TXTreeView *tree = w->portPage(0).outputTree;
    w->buildOutputTree(tree, 0);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    QVERIFY(root->childCount() >= 3);
    QCOMPARE(root->child(1)->text(0), QStringLiteral("EMM PID:8001[0x1F41]"));
    QTreeWidgetItem *emm = root->child(2);
    QCOMPARE(emm->text(0), QStringLiteral("EMM PID:8451[0x2103]"));
    QCOMPARE(emm->childCount(), 3);
    QCOMPARE(emm->child(0)->text(0), QStringLiteral("Input Port:1"));
    QCOMPARE(emm->child(1)->text(0), QStringLiteral("Input Value:1[0x0001]"));
    QCOMPARE(emm->child(2)->text(0), QStringLiteral("Output Value:8451[0x2103]"));
}

void NewMuxWindowTest::showsTheDefaultDevice()
{
    auto w = open();
    QVERIFY(w);
    QCOMPARE(w->nameLabel()->text(), QStringLiteral("New MultiplexerMux-SIM"));
    QCOMPARE(w->statusLabel()->text(), NewMuxTexts::Normal);
    QVERIFY(!m_sink.shown.contains(NewMuxTexts::ErrorInDisp));
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    QVERIFY(ShowedTableProgress(m_sink.statuses, m_sink.names));

    // Two outputs: the pages of ports 3 and 4 are hidden, the program sheets too.
    QVERIFY(w->portTabs()->isTabVisible(1));
    QVERIFY(!w->portTabs()->isTabVisible(2));
    QVERIFY(!w->portTabs()->isTabVisible(3));
    QVERIFY(!w->portPage(0).sheets->isTabVisible(2));

    for (int page = 0; page < 2; ++page) {
        const TXTreeView *in = w->portPage(page).inputTree;
        QCOMPARE(in->topLevelItemCount(), 8);
        QVERIFY(in->topLevelItem(0)->text(0).startsWith(QStringLiteral("ASI IN 1  (Bitrate:")));
        // Port 1: TS ID line and 3 programs; port 2: TS ID and 2; the rest empty.
        QCOMPARE(in->topLevelItem(0)->childCount(), 4);
        QCOMPARE(in->topLevelItem(1)->childCount(), 3);
        for (int i = 2; i < 8; ++i)
            QCOMPARE(in->topLevelItem(i)->childCount(), 0);
        QTreeWidgetItem *program = in->topLevelItem(0)->child(1);
        QCOMPARE(program->childCount(), 4);
        QVERIFY(program->child(0)->text(0).startsWith(NewMuxTexts::ProgramNumber));
        QTreeWidgetItem *pids = program->child(3);
        QCOMPARE(pids->text(0), NewMuxTexts::PIDList);
        QCOMPARE(pids->childCount(), 4); // PMT, PCR, video, audio
        QVERIFY(pids->child(2)->text(0).startsWith(NewMuxTexts::VIDPID));
        QVERIFY(pids->child(3)->text(0).startsWith(NewMuxTexts::AUDPID));

        const TXTreeView *out = w->portPage(page).outputTree;
        QCOMPARE(out->topLevelItemCount(), 1);
        QCOMPARE(out->topLevelItem(0)->text(0), QStringLiteral("ASI OUT%1(Bitrate:0Kbps)").arg(page + 1));
        QCOMPARE(out->topLevelItem(0)->childCount(), 0);
        const QTreeWidget *psiTree = w->portPage(page).psiTree;
        QVERIFY(psiTree->topLevelItemCount() >= 4);
        // Every port's tree shows its tables under the one port line of the display.
        for (int t = 0; t < psiTree->topLevelItemCount(); ++t)
            if (psiTree->topLevelItem(t)->childCount() > 0)
                QCOMPARE(psiTree->topLevelItem(t)->child(0)->text(0), QStringLiteral("Port 1"));
    }
    QVERIFY(w->tables().outputPsi[0].pmtLoaded);
    QVERIFY(w->tables().outputPsi[1].sdtLoaded);
}

void NewMuxWindowTest::addAndRemovePrograms()
{
    auto w = open();
    QVERIFY(w);
    TXTreeView *in = w->portPage(0).inputTree;
    TXTreeView *out = w->portPage(0).outputTree;
    in->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms(0);

    const OutputTSTable &table = w->tables().outputs[0];
    QCOMPARE(int(table.programCount()), 3);
    QCOMPARE(w->tables().outputPsi[0].pmtPids, (psi::PMTInfoArray{257, 258, 259}));
    QCOMPARE(out->topLevelItem(0)->childCount(), 4); // TS ID line and 3 programs
    QVERIFY(w->tables().inputPsi[0].pmtLoaded);

    // The same port again adds nothing.
    in->clearSelection();
    in->topLevelItem(0)->child(2)->setSelected(true);
    out->clearSelection();
    w->addSelectedPrograms(0);
    QCOMPARE(int(table.programCount()), 3);

    // Remove the second program: its slot is freed, the others stay.
    out->clearSelection();
    out->topLevelItem(0)->child(2)->setSelected(true);
    w->removeSelected(0);
    QCOMPARE(int(table.programCount()), 2);
    QVERIFY(table.used(0));
    QVERIFY(!table.used(1));
    QVERIFY(table.used(2));
    QCOMPARE(w->tables().outputPsi[0].pmt.size(), std::size_t(2));
    QCOMPARE(out->topLevelItem(0)->childCount(), 3);
    QCOMPARE(w->tables().outputs[1].programCount(), uint16_t(0));

    // A line under "PID List:" removes nothing; "PID List:" itself removes its program.
    QTreeWidgetItem *first = out->topLevelItem(0)->child(1);
    QTreeWidgetItem *pidList = first->child(first->childCount() - 1);
    QVERIFY(pidList->childCount() > 0);
    out->clearSelection();
    pidList->child(0)->setSelected(true);
    w->removeSelected(0);
    QCOMPARE(int(table.programCount()), 2);
    QVERIFY(table.used(0));
    out->clearSelection();
    out->topLevelItem(0)->child(1)->child(3)->setSelected(true);
    w->removeSelected(0);
    QCOMPARE(int(table.programCount()), 1);
    QVERIFY(!table.used(0));
}

void NewMuxWindowTest::addWithoutSelectionAsks()
{
    auto w = open();
    QVERIFY(w);
    m_sink.shown.clear();
    w->addSelectedPrograms(1);
    QCOMPARE(m_sink.shown, QStringList{NewMuxTexts::SelectInputPortOrProg});
    QCOMPARE(w->tables().outputs[1].programCount(), uint16_t(0));
}

// A PSI read that fails ends the Add at that item; what was added before it
// stays, and the output tree shows it (a tree left as it was would hide
// programs the next Apply sends).
void NewMuxWindowTest::addEndedByAFailedLoadShowsWhatWasAdded()
{
    auto w = open();
    QVERIFY(w);
    TXTreeView *in = w->portPage(0).inputTree;
    TXTreeView *out = w->portPage(0).outputTree;
    in->topLevelItem(0)->child(1)->setSelected(true);
    w->addSelectedPrograms(0); // reads input 1's CAT and PMT
    QCOMPARE(int(w->tables().outputs[0].programCount()), 1);

    QVERIFY(SimControl(R"({"cmd":"fail","ip":"192.168.10.12","op":"Load","block":"NewMuxInputCAT","count":1})"));
    m_sink.answer = ResultNo;
    in->clearSelection();
    in->topLevelItem(1)->setSelected(true); // its tables cannot be read
    in->topLevelItem(0)->setSelected(true); // selected last: added first
    out->clearSelection();
    w->addSelectedPrograms(0);
    QCOMPARE(int(w->tables().outputs[0].programCount()), 3);
    QCOMPARE(out->topLevelItem(0)->childCount(), 1 + 3); // TS ID line and the three programs
    QCOMPARE(int(w->tables().outputPsi[0].pmt.size()), 3);
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
}

void NewMuxWindowTest::applySendsTheOutputBlocks()
{
    auto w = open();
    QVERIFY(w);
    w->portPage(1).inputTree->topLevelItem(1)->setSelected(true);
    w->addSelectedPrograms(1);
    QCOMPARE(w->tables().outputs[1].programCount(), uint16_t(2));

    QVERIFY(w->apply());
    const NewMuxApplyData &sent = w->lastApply();
    QCOMPARE(sent.outputBlocks.size(), 2);
    QCOMPARE(sent.changeMask & 0xFFu, 0xFFu); // every output table of ports 1 and 2 was loaded
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxOneOutputTS", m_node.IP, 65534, 1), sent.outputBlocks[1]);
    OutputTSTable back(2);
    QVERIFY(DecodeOutputTSBlock(psi::bytesOf(sent.outputBlocks[1]), back));
    QCOMPARE(back.usedCount(), 2);
    QCOMPARE(int(back.outputProgramNumber(0)), 81);
}

// The Length word an Apply builds into an output table is the window's only
// once the send starts: a start refused after the build leaves the tables
// as the Add left them.
void NewMuxWindowTest::applyRefusedAtTheStartKeepsTheOutputTables()
{
    const struct {
        const char *tag;
        std::function<std::shared_ptr<void>(const QString &ip)> refuse;
    } cases[] = {
        {"busy device", [](const QString &ip) { return std::make_shared<refusal::BusyDevice>(ip); }},
        {"no library", [](const QString &) { return std::make_shared<refusal::NoLibrary>(); }},
    };
    for (const auto &c : cases) {
        auto w = open();
        QVERIFY(w);
        w->portPage(1).inputTree->topLevelItem(1)->setSelected(true);
        w->addSelectedPrograms(1);
        QCOMPARE(w->tables().outputs[1].programCount(), uint16_t(2));
        const std::array<OutputTSTable, NewMuxOutputPorts> before = w->tables().outputs;
        {
            const std::shared_ptr<void> refused = c.refuse(m_node.IP);
            QVERIFY2(!w->apply(), c.tag);
        }
        for (std::size_t p = 0; p < before.size(); ++p)
            QVERIFY2(w->tables().outputs[p] == before[p], qPrintable(QStringLiteral("%1, port %2").arg(c.tag).arg(p + 1)));
    }
}

void NewMuxWindowTest::lookupAddFramesTheRefusedCell()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    const int port = 1;
    const TFrmNewMux::PortPage &page = w->portPage(port);
    CheckLutAddFrames(*page.lut, [&] { page.lutAdd->click(); }, [&]() -> const auto & { return w->lutFrames(port); });
    if (QTest::currentTestFailed())
        return;
    // The other port's grid is left alone.
    QVERIFY(w->lutFrames(0).empty());
}

// A lookup row dragged by its number is sent where it is shown; every port's
// grid moves rows.
void NewMuxWindowTest::lookupRowMoveSendsTheShownOrder()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    for (int p = 0; p < NewMuxOutputPorts; ++p)
        QVERIFY(w->portPage(p).lut->RowMoving());
    const int port = 1;
    DragLastLutRowToTheTop(*w->portPage(port).lut);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(w->apply());
    QList<int> inputPids, outputPids;
    for (const LutEntry &e : DecodeLut(w->lastApply().lut)) {
        if (e.outputPort != port)
            continue;
        inputPids << e.inputPid;
        outputPids << e.outputPid;
    }
    QCOMPARE(inputPids, (QList<int>{102, 100, 101}));
    QCOMPARE(outputPids, (QList<int>{202, 200, 201}));
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
}

// Input and output PIDs take up to four digits; the input port takes no typed key.
void NewMuxWindowTest::lookupCellsTakeWhatTheirColumnAllows()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    TImpStringgrid *grid = w->portPage(0).lut;
    const auto typeInto = [grid](int col, const QString &keys) {
        const QModelIndex cell = grid->model()->index(0, col);
        grid->setCurrentIndex(cell);
        grid->edit(cell);
        auto *editor = grid->viewport()->findChild<QLineEdit *>();
        if (!editor)
            return QStringLiteral("<no editor>");
        editor->clear();
        QTest::keyClicks(editor, keys);
        const QString text = editor->text();
        grid->closePersistentEditor(cell);
        delete editor;
        return text;
    };
    QCOMPARE(typeInto(2, QStringLiteral("12a345")), QStringLiteral("1234"));
    QCOMPARE(typeInto(3, QStringLiteral("xyz9")), QStringLiteral("9"));
    QCOMPARE(typeInto(1, QStringLiteral("xyz")), QString());
}

// A PID above 8191 typed into a lookup cell is committed; selecting another
// cell tells it and puts "0" into the cell.
void NewMuxWindowTest::lookupPidTypedAboveTheRangeBecomesZero()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    TImpStringgrid *grid = w->portPage(0).lut;
    grid->SetCells(1, 1, QStringLiteral("ASI 1"));
    m_sink.shown.clear();
    QVERIFY(TypeIntoCellAndClickAnother(*grid, 3, 1, QStringLiteral("9999"), 2));
    QCOMPARE(m_sink.shown, QStringList{QStringLiteral("Exceed ValueRange 0~8191")});
    QCOMPARE(grid->Cells(3, 1), QStringLiteral("0"));
}

// At the width a 1024 x 768 screen leaves the window, every lookup grid
// shows every column title whole.
void NewMuxWindowTest::lookupGridShowsItsTitlesWhole()
{
    auto w = open();
    QVERIFY(w);
    w->resize(700, 560);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QVERIFY(ShowsEveryColumn(*w->portPage(0).lut));
}

// A four-output device: every port's sheet shows its stored values, so an
// Apply without an edit writes back the parameter block it loaded.
void NewMuxWindowTest::fourOutputsApplySendsTheStoredParameters()
{
    open().reset(); // the stand-in is loaded
    m_node.SN = QStringLiteral("SIM1098");
    m_node.IP = QStringLiteral("192.168.10.98");
    m_node.Capability = 0x0408;
    QVERIFY(SimControl(R"({"cmd":"addDevice","device":{"sn":"SIM1098","ip":"192.168.10.98","type":"NewMux",)"
                       R"("hw":"1.2.0","sw":"4.0.2","capability":"0x0408"}})"));
    QByteArray param(4 * PortParamSize + 96, '\0');
    for (int p = 0; p < 4; ++p) {
        PortParam stored;
        stored.bitrate = quint32(2000 + 7000 * p);
        stored.packetLength = quint8(p & 1);
        stored.enables = p == 0 ? 0x0F : quint8(0x05 << (p & 1));
        stored.intervals = {1, 2, quint8(5 - p), 5};
        QVERIFY(WritePortParam(param, p, stored));
    }
    for (qsizetype i = 4 * PortParamSize; i < param.size(); ++i)
        param[i] = char(i);
    qint32 size = qint32(param.size());
    QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), QByteArrayLiteral("NewMuxParam"), m_node.IP,
                                      param.data(), &size, nullptr));

    auto w = open();
    QVERIFY(w);
    QCOMPARE(w->outputCount(), 4);
    QCOMPARE(w->portPage(3).bitrate->text(), QStringLiteral("23000"));
    QVERIFY(w->apply());
    QVERIFY2(m_sink.shown.isEmpty(), qPrintable(m_sink.shown.join(QLatin1Char('|'))));
    QCOMPARE(w->lastApply().param, param);
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxParam", m_node.IP, 368), param);
}

// The input tree's popup opens 25 right and 100 below the click, the output
// tree's 25 right and 275 below.
void NewMuxWindowTest::treeMenusOpenByTheirOffsets()
{
    auto w = open();
    QVERIFY(w);
    w->resize(700, 500);
    w->move(0, 0);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const TFrmNewMux::PortPage &page = w->portPage(0);
    const struct {
        TXTreeView *tree;
        QPoint offset;
    } cases[] = {{page.inputTree, {25, 100}}, {page.outputTree, {25, 275}}};
    for (const auto &c : cases) {
        // Near the item's left end, so the menu fits the screen where it is put.
        const QPoint click = c.tree->visualItemRect(c.tree->topLevelItem(0)).topLeft() + QPoint(5, 5);
        QPoint opened;
        QTimer::singleShot(0, [&opened] {
            if (QWidget *menu = QApplication::activePopupWidget()) {
                opened = menu->pos();
                menu->close();
            }
        });
        emit c.tree->customContextMenuRequested(click);
        QCOMPARE(opened, c.tree->viewport()->mapToGlobal(click) + c.offset);
    }
}

QTEST_MAIN(NewMuxWindowTest)
// The "Edit PMT", "Edit SDT" and "Edit NIT" buttons hand the editor their
// port's parameter block; "Edit CAT" hands none.
void NewMuxWindowTest::psiButtonsHandThePortsParameterBlock()
{
    auto w = open();
    QVERIFY(w);
    const QByteArray param = windowtest::LoadFromStandIn("NewMuxParam", m_node.IP, 368, 0);
    QList<std::optional<uint32_t>> bitrates;
    PsiTableServices fake;
    fake.edit = [&](const PsiTableTarget &t) {
        const auto *block = t.caSettings ? std::get_if<psi::TMuxScrParam>(t.caSettings) : nullptr;
        bitrates << (block ? block->u32(0) : std::nullopt);
    };
    w->setPsiTableServices(fake);
    for (int port = 0; port < 2; ++port) {
        bitrates.clear();
        for (PsiTableKind kind : {PsiTableKind::PMT, PsiTableKind::SDT, PsiTableKind::NIT, PsiTableKind::CAT})
            w->psiTableButton(port, kind);
        const std::optional<uint32_t> bitrate = ReadPortParam(param, port)->bitrate;
        QCOMPARE(bitrates, (QList<std::optional<uint32_t>>{bitrate, bitrate, bitrate, std::nullopt}));
    }
}

// Port 1 carries input 1's programs; "Parse Program" on "ASI IN 1" whose
// program block the device refuses (retry No) leaves port 1 as the device
// holds it, programs and PMT, and an Apply that changes only the port's
// bitrate leaves the device's port as it was. With the answer lost (the
// device took the block) the window holds the device's block.
void NewMuxWindowTest::refusedParseLeavesWhatTheDeviceHolds()
{
    // The stand-in outlives this test: port 1's blocks go back as they were.
    const std::array<std::pair<const char *, int>, 4> blocks{std::pair{"NewMuxOneOutputTS", 65534},
                                                             {"NewMuxOutputPMT", 8192},
                                                             {"NewMuxOutputSDT", 65536},
                                                             {"NewMuxOutputCAT", 184}};
    QList<QByteArray> initial;
    for (const auto &[name, capacity] : blocks)
        initial << windowtest::LoadFromStandIn(name, m_node.IP, capacity, 0);
    const auto restore = qScopeGuard([&] {
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            QByteArray bytes = initial[qsizetype(b)];
            qint32 size = qint32(bytes.size());
            qint32 port = 0;
            QVERIFY(NetBridge::ParamOperation(QStringLiteral("Set"), blocks[b].first, m_node.IP, bytes.data(), &size,
                                              &port));
        }
    });
    auto w = open();
    QVERIFY(w);
    QSignalSpy ended(w.get(), &DeviceWindow::operationEnded);
    w->portPage(0).inputTree->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms(0);
    QVERIFY(w->apply());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    const int programs = w->tables().outputs[0].programCount();
    QVERIFY(programs > 0);
    const QByteArray block = windowtest::LoadFromStandIn("NewMuxOneOutputTS", m_node.IP, 65534, 0);
    const QByteArray pmt = windowtest::LoadFromStandIn("NewMuxOutputPMT", m_node.IP, 8192, 0);
    m_sink.answer = ResultNo;
    const auto parse = [&](bool answerLost, int endedBefore) {
        QVERIFY(SimControl(
            QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"NewMuxOneOutputTS","answerLost":%2})")
                .arg(m_node.IP, answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                .toUtf8()
                .constData()));
        TXTreeView *in = w->portPage(0).inputTree;
        in->clearSelection();
        in->topLevelItem(0)->setSelected(true);
        QVERIFY(w->parsePrograms(0));
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), endedBefore + 1, 10000);
    };
    parse(false, 1);
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxOneOutputTS", m_node.IP, 65534, 0), block);
    QCOMPARE(int(w->tables().outputs[0].programCount()), programs);
    QCOMPARE(w->portPage(0).outputTree->topLevelItem(0)->childCount(), programs + 1);
    QCOMPARE(w->tables().outputPsi[0].pmt.size(), std::size_t(programs));
    m_sink.answer = ResultYes;
    QLineEdit *bitrate = w->portPage(0).bitrate;
    bitrate->setText(QString::number(bitrate->text().toInt() == 40000 ? 41000 : 40000));
    QVERIFY(w->apply());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 3, 10000);
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxOneOutputTS", m_node.IP, 65534, 0), block);
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxOutputPMT", m_node.IP, 8192, 0), pmt);

    m_sink.answer = ResultNo;
    parse(true, 3);
    OutputTSTable device(1);
    QVERIFY(DecodeOutputTSBlock(psi::bytesOf(windowtest::LoadFromStandIn("NewMuxOneOutputTS", m_node.IP, 65534, 0)),
                                device));
    QCOMPARE(int(device.programCount()), 0);
    QCOMPARE(int(w->tables().outputs[0].programCount()), 0);
}

// A reload shows what the device holds and runs no edit handler: a bitrate
// left half typed on port 2's page, its focus lost as the reload shows port
// 1, gives no message; an Apply after it sends the device's blocks back.
void NewMuxWindowTest::reloadRunsNoEditHandler()
{
    auto w = open();
    QVERIFY(w);
    w->show();
    QApplication::setActiveWindow(w.get());
    QLineEdit *bitrate = w->portPage(1).bitrate;
    for (QTabWidget *tabs : w->findChildren<QTabWidget *>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(bitrate))
                tabs->setCurrentIndex(i);
    bitrate->setFocus();
    QTRY_VERIFY(bitrate->hasFocus());
    const QString stored = bitrate->text();
    bitrate->selectAll();
    QTest::keyClicks(bitrate, QStringLiteral("999999"));
    LoadResult load;
    QVERIFY(LoadNewMuxParams(m_node, load, MakeStopFlag()));
    m_sink.shown.clear();
    w->takeLoad(std::move(load));
    QVERIFY(!bitrate->hasFocus());
    QCOMPARE(m_sink.shown, QStringList{});
    QCOMPARE(bitrate->text(), stored);

    const QByteArray param = windowtest::LoadFromStandIn("NewMuxParam", m_node.IP, 368, 0);
    const int from = JournalLength();
    QSignalSpy ended(w.get(), &DeviceWindow::operationEnded);
    const bool applied = w->apply();
    QVERIFY2(applied, qPrintable(m_sink.shown.join(QLatin1Char('|'))));
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    QCOMPARE(SetsOf("NewMuxParam", from), QStringList{QStringLiteral("- ok")});
    QCOMPARE(windowtest::LoadFromStandIn("NewMuxParam", m_node.IP, 368, 0), param);
}

#include "newmux_window_qtest.moc"
