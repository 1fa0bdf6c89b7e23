// The new multiplexer window on the stand-in's default "NewMux": the program
// page opened from the output tree, parse and clear, and the PSI table buttons.

#include "devices/mux/muxtexts.h"
#include "devices/mux/newmuxpagetexts.h"
#include "devices/mux/newmuxwindow.h"
#include "widgets/impstringgrid.h"
#include "tests/devices/muxtestsupport.h"
#include "widgets/xtreeview.h"

#include <QComboBox>
#include <QPushButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

using namespace mux;
namespace P = NewMuxPageTexts;


// Each test opens its own window, and init() renews the simulated device's state, the sink and the
// node before it. The tests drive the window through its public methods and compare the tables,
// the widgets and what the sink recorded.
class NewMuxPagesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void programPageEditsTheProgram();
    void tsIdPage();
    void cancelChangesNothing();
    void parseTakesTheInputOut();
    void parseWithoutSelectionAsks();
    void parseWithoutTheLibraryKeepsTheTables();
    void clearAsksFirst();
    void clearGivenUpDoesNotReload();
    void editSdtOfPortTwoReadsItFirst();
    void gridCellsFollowTheirRules();
    void pageReadsEachInputWithTheOutput();
    void namesKeepTheirBlanks();

private:
    // The window is bound to the address of m_node, so the node is a member and outlives the
    // window each test holds locally.
    std::unique_ptr<TFrmNewMux> open() { return OpenSimNewMux(m_node); }
    // Adds the programs of input 1 to output port 1.
    void addInputOne(TFrmNewMux &w);

    // One folder serves the whole run; the state files in it are kept apart by the test's name.
    QTemporaryDir m_dir;
    RecordingSink m_sink;
    TDevicenode m_node;
};

// Emptying the sink also sets its answer back to Yes and drops answers given by text, so a test
// that chose No does not affect the next. The assignment keeps the object's address, so the sink
// installed just before stays valid.
void NewMuxPagesTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()));
    SetMainWindowSink(&m_sink);
    m_sink = {};
    m_node = SimNewMuxNode();
}

void NewMuxPagesTest::cleanup() { SetMainWindowSink(nullptr); }

// Selecting the input's own line adds all its programs, not a single one. The selection is left in
// the tree, so a test that selects there again clears it first.
void NewMuxPagesTest::addInputOne(TFrmNewMux &w)
{
    w.portPage(0).inputTree->topLevelItem(0)->setSelected(true);
    w.addSelectedPrograms(0);
}

void NewMuxPagesTest::programPageEditsTheProgram()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    const TFrmNewMux::PortPage &page = w->portPage(0);
    // The input-port line under the second program opens that program.
    QTreeWidgetItem *program = page.outputTree->topLevelItem(0)->child(2);
    // Child 0 of the port line is the TS ID and the programs follow, so child 2 is the program in
    // slot 1, the index used in the checks below.
    page.outputTree->setCurrentItem(program->child(0));
    w->openProgramPage(0);
    QCOMPARE(w->pageMode(0), PageMode::Program);
    QVERIFY(page.sheets->isTabVisible(2));
    QCOMPARE(page.sheets->currentIndex(), 2);
    const TFrmNewMux::ProgramSheet &s = page.program;
    const OutputTSTable &out = w->tables().outputs[0];
    // The grid has four rows more than the program has PIDs; the program number stands in row 1,
    // and grid calls take the column before the row.
    QCOMPARE(s.pidGrid->RowCount(), out.pidCount(1) + 4);
    QCOMPARE(s.pidGrid->Cells(0, 1), QStringLiteral("Program No"));
    QCOMPARE(s.pidGrid->Cells(3, 1), QString::number(out.outputProgramNumber(1)));
    QCOMPARE(s.inputPort->currentText(), QStringLiteral("ASI IN1"));
    QVERIFY(!s.inputPort->isEnabled());

    s.serviceName->setText(QStringLiteral("Renamed"));
    s.pidGrid->SetCells(3, 1, QStringLiteral("77"));
    QVERIFY(w->programPageOk(0));
    QCOMPARE(out.serviceName(1), QByteArray("Renamed"));
    QCOMPARE(int(out.outputProgramNumber(1)), 77);
    // The program number is held twice, in the output table and in the PMT's header, and OK must
    // change both. Slot 1 is also PMT index 1 here because no program was removed before it.
    QCOMPARE(int(w->tables().outputPsi[0].pmt[1].header.idField()), 77);
    QVERIFY(!page.sheets->isTabVisible(2));
    QCOMPARE(page.outputTree->topLevelItem(0)->child(2)->text(0), QStringLiteral("Renamed"));
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
}

void NewMuxPagesTest::tsIdPage()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    const TFrmNewMux::PortPage &page = w->portPage(0);
    // The port line itself opens the page for the TS ID instead of a program, which leaves the
    // program panel disabled.
    page.outputTree->setCurrentItem(page.outputTree->topLevelItem(0));
    w->openProgramPage(0);
    QCOMPARE(w->pageMode(0), PageMode::TS);
    QCOMPARE(page.program.tsId->text(), QStringLiteral("1"));
    QVERIFY(!page.program.programPanel->isEnabled());
    // 99999 does not fit the 16 bits of a TS ID. OK refuses it, puts the stored 1 back and leaves
    // the page open for another try.
    page.program.tsId->setText(QStringLiteral("99999"));
    QVERIFY(!w->programPageOk(0));
    QCOMPARE(page.program.tsId->text(), QStringLiteral("1"));
    page.program.tsId->setText(QStringLiteral("1000"));
    QVERIFY(w->programPageOk(0));
    QCOMPARE(int(w->tables().outputs[0].tsid()), 1000);
}

void NewMuxPagesTest::cancelChangesNothing()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    // A copy of the whole block, so the comparison after Cancel covers more than the deleted PID.
    const QByteArray before = w->tables().outputs[0].bytes();
    const TFrmNewMux::PortPage &page = w->portPage(0);
    page.outputTree->setCurrentItem(page.outputTree->topLevelItem(0)->child(1));
    w->openProgramPage(0);
    page.program.pidGrid->SetCurrentCell(1, 4);
    w->deletePidRow(0);
    // Deleting marks the row as disabled in the grid instead of taking it out, so Cancel has
    // nothing to restore in the table.
    QCOMPARE(page.program.pidGrid->Cells(1, 4), P::Disable);
    QVERIFY(w->pidRowsDeleted());
    w->programPageCancel(0);
    QVERIFY(!page.sheets->isTabVisible(2));
    QCOMPARE(w->tables().outputs[0].bytes(), before);
}

void NewMuxPagesTest::parseTakesTheInputOut()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    // Port 2 gets the same input too, since parsing an input must take its programs out of each
    // output that carries them, not just the output of the page in use.
    w->portPage(1).inputTree->topLevelItem(0)->setSelected(true);
    w->addSelectedPrograms(1);
    QCOMPARE(int(w->tables().outputs[1].programCount()), 3);

    TXTreeView *in = w->portPage(0).inputTree;
    in->clearSelection();
    in->topLevelItem(0)->setSelected(true);
    QVERIFY(w->parsePrograms(0));
    for (int p = 0; p < 2; ++p) {
        QCOMPARE(int(w->tables().outputs[std::size_t(p)].programCount()), 0);
        QVERIFY(w->tables().outputPsi[std::size_t(p)].pmt.empty());
    }
    QCOMPARE(w->lastParse().parseList, QByteArray(1, '\0'));
    QVERIFY(w->lastParse().changeMask & 0x22u);
    // parsePrograms returns once the send has started; the wait runs the event loop until the
    // operation has ended.
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QVERIFY(m_sink.shown.contains(QStringLiteral("NewMux-SIM:ParseProgFinish")));
}

// The parse is taken only when its send starts: without the network
// library the window keeps its tables and trees, and the progress report
// the parse started ends with one "UnFinish".
void NewMuxPagesTest::parseWithoutTheLibraryKeepsTheTables()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    const QByteArray before = w->tables().outputs[0].bytes();
    const int shownPrograms = w->portPage(0).outputTree->topLevelItem(0)->childCount();
    TXTreeView *in = w->portPage(0).inputTree;
    in->clearSelection();
    in->topLevelItem(0)->setSelected(true);
    QTemporaryDir empty;
    // A library already loaded would go on serving calls, so it is unloaded before the folder is
    // pointed at an empty one.
    NetBridge::Unload();
    NetBridge::SetLibraryFolder(empty.path());
    m_sink.statuses.clear();
    const bool parsed = w->parsePrograms(0);
    // Put back before the first check, because a failing QVERIFY leaves the test at once.
    NetBridge::SetLibraryFolder(QCoreApplication::applicationDirPath());
    QVERIFY(!parsed);
    QVERIFY(m_sink.shown.contains(QStringLiteral("Can Not LoadDLL!")));
    // The extra parentheses keep the macro from taking the comma inside the braces as an argument
    // separator.
    QCOMPARE(m_sink.statuses, (QStringList{QStringLiteral("ParsingMuxProg"), QStringLiteral("UnFinish")}));
    QCOMPARE(w->tables().outputs[0].bytes(), before);
    QCOMPARE(w->portPage(0).outputTree->topLevelItem(0)->childCount(), shownPrograms);
    QVERIFY(!w->operationRunning());
}

void NewMuxPagesTest::parseWithoutSelectionAsks()
{
    auto w = open();
    QVERIFY(w);
    QVERIFY(!w->parsePrograms(1));
    QCOMPARE(m_sink.shown, QStringList{QStringLiteral("NewMux-SIM:Select InputPort")});
    QVERIFY(!w->operationRunning());
}

void NewMuxPagesTest::clearAsksFirst()
{
    auto w = open();
    QVERIFY(w);
    m_sink.answer = ResultNo;
    QVERIFY(!w->clearPrograms());
    QCOMPARE(m_sink.shown, QStringList{P::ConfirmClearProgram});
    QVERIFY(!w->operationRunning());
    QCOMPARE(SimJournalCount(P::ClearNewMuxProg), 0);

    // Yes: the device is told on the operation thread, then the node is reloaded.
    m_sink.answer = ResultYes;
    QVERIFY(w->clearPrograms());
    // No events have run since the start, so a refresh seen here would mean the node was reloaded
    // without waiting for the device.
    QVERIFY(m_sink.refreshed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(m_sink.refreshed, QList<TDevicenode *>{&m_node}, 10000);
    QCOMPARE(SimJournalCount(P::ClearNewMuxProg), 1);
}

void NewMuxPagesTest::clearGivenUpDoesNotReload()
{
    auto w = open();
    QVERIFY(w);
    QVERIFY(SimControl(R"({"cmd":"fail","ip":"192.168.10.12","op":"ClearNewMuxProg"})"));
    // No is given to this question alone; the confirmation before it still gets the default Yes.
    // Declining the retry is what keeps the journal at one call.
    m_sink.answers[P::CanNotClearProgram] = ResultNo;
    QVERIFY(w->clearPrograms());
    QTRY_VERIFY_WITH_TIMEOUT(!w->operationRunning(), 10000);
    QCOMPARE(m_sink.shown.last(), m_node.Name + QStringLiteral(":") + P::CanNotClearProgram);
    QCOMPARE(m_sink.statuses.last(), StatusText::UnFinish);
    QVERIFY(m_sink.refreshed.isEmpty());
    QCOMPARE(SimJournalCount(P::ClearNewMuxProg), 1);
}

void NewMuxPagesTest::editSdtOfPortTwoReadsItFirst()
{
    auto w = open();
    QVERIFY(w);
    OutputPortPsi &ps = w->tables().outputPsi[1];
    // Flag, array and tree are all emptied, so the later checks can pass only if the button press
    // read the table and filled the tree again.
    ps.sdtLoaded = false;
    ps.sdt.clear();
    w->portPage(1).psiTree->clear();
    QList<int> edited;
    PsiTableServices fake;
    fake.edit = [&](const PsiTableTarget &t) {
        edited << t.port;
        QCOMPARE(t.deviceKind, QStringLiteral("MuxScr"));
        // Checked inside the callback because the order matters: the SDT must be filled by the
        // time the editor gets it. A failure here leaves the lambda but is still recorded against
        // the test.
        QVERIFY(!std::get<psi::SDTArray *>(t.array)->empty());
    };
    w->setPsiTableServices(fake);
    w->psiTableButton(1, PsiTableKind::SDT);
    QVERIFY(ps.sdtLoaded);
    QCOMPARE(edited, QList<int>{1});
    QVERIFY(w->portPage(1).psiTree->topLevelItemCount() >= 4);
    QCOMPARE(m_sink.statuses.last(), StatusText::Free);
    // Cancelled (the fake changes nothing): a second press reads nothing and redraws.
    const psi::SDTArray before = ps.sdt;
    w->psiTableButton(1, PsiTableKind::SDT);
    QCOMPARE(edited.size(), 2);
    QVERIFY(ps.sdt == before);
}

void NewMuxPagesTest::gridCellsFollowTheirRules()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    const TFrmNewMux::PortPage &page = w->portPage(0);
    page.outputTree->setCurrentItem(page.outputTree->topLevelItem(0)->child(1));
    w->openProgramPage(0);
    TImpStringgrid *grid = page.program.pidGrid;
    // Output values take digits only.
    grid->SetCurrentCell(3, 4);
    QCOMPARE(w->programFrames(0).size(), std::size_t(1));
    // A refused key opens no editor at all, while an accepted one opens it with the digit already
    // typed, so Return commits 7.
    QTest::keyClick(grid, Qt::Key_X);
    QVERIFY(!grid->InplaceEditor());
    QTest::keyClick(grid, Qt::Key_7);
    QVERIFY(grid->InplaceEditor());
    QTest::keyClick(grid->InplaceEditor(), Qt::Key_Return);
    QTRY_COMPARE(grid->Cells(3, 4), QStringLiteral("7"));
    // The label column of a normal program is read-only.
    grid->SetCurrentCell(0, 4);
    QTest::keyClick(grid, Qt::Key_1);
    QVERIFY(!grid->InplaceEditor());
    // A stream type the device reserves is refused as it is committed.
    grid->SetCurrentCell(1, 4);
    grid->SetCells(1, 4, QStringLiteral("7F"));
    QCOMPARE(grid->Cells(1, 4), QStringLiteral("70"));
    QCOMPARE(m_sink.shown.last(), P::StreamType7e);
}


// The loads of the program page in the order the device is asked.
namespace {
QStringList loadsAsked()
{
    QStringList loads;
    for (const QString &line : SimJournal().split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        // The length test guards f[5] against short lines, such as the empty one after a final
        // line break. Block NewMuxInputPMT with index 0 becomes "InputPMT:0", as mid(6) cuts the
        // six letters of the prefix.
        if (f.size() >= 7 && f[0] == QStringLiteral("Load") && f[1].startsWith(QStringLiteral("NewMux")))
            loads << f[1].mid(6) + QLatin1Char(':') + f[5];
    }
    return loads;
}
} // namespace

// The page reads what it lacks input by input, the port's output tables
// together with input 1's: opening it, and again at OK.
void NewMuxPagesTest::pageReadsEachInputWithTheOutput()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    NewMuxTables &t = w->tables();
    OutputPortPsi &out = t.outputPsi[0];
    // Clearing the flags is enough to make the page read again. The journal is emptied after this,
    // so the loads of opening the window and of the Add do not count.
    out.catLoaded = out.pmtLoaded = out.sdtLoaded = out.nitLoaded = false;
    for (InputPortPsi &in : t.inputPsi)
        in.catLoaded = in.pmtLoaded = in.patLoaded = false;
    const TFrmNewMux::PortPage &page = w->portPage(0);
    page.outputTree->setCurrentItem(page.outputTree->topLevelItem(0)->child(1));
    QVERIFY(SimControl(R"({"cmd":"clearJournal"})"));
    w->openProgramPage(0);
    QCOMPARE(loadsAsked(), QStringList({QStringLiteral("InputPMT:0"), QStringLiteral("OutputCAT:0"),
                                        QStringLiteral("OutputPMT:0"), QStringLiteral("OutputSDT:0"),
                                        QStringLiteral("InputPMT:1")}));
    QVERIFY(SimControl(R"({"cmd":"clearJournal"})"));
    QVERIFY(w->programPageOk(0));
    // OK reads just what opening left out: the PMTs, the output CAT and the SDT are not asked for
    // twice. Inputs after the second are not asked at all, though their flags were cleared too.
    QCOMPARE(loadsAsked(), QStringList({QStringLiteral("InputCAT:0"), QStringLiteral("InputPAT:0"),
                                        QStringLiteral("OutputNIT:0"), QStringLiteral("InputCAT:1"),
                                        QStringLiteral("InputPAT:1")}));
}

// The page hands the names over as typed: blanks at either end reach the
// program, and an OK without an edit keeps them.
void NewMuxPagesTest::namesKeepTheirBlanks()
{
    auto w = open();
    QVERIFY(w);
    addInputOne(*w);
    const TFrmNewMux::PortPage &page = w->portPage(0);
    const OutputTSTable &out = w->tables().outputs[0];
    // The item is looked up on each call, so no tree pointer is kept across an OK, which may
    // change the tree.
    const auto openFirst = [&] {
        page.outputTree->setCurrentItem(page.outputTree->topLevelItem(0)->child(1));
        w->openProgramPage(0);
        QCOMPARE(w->pageMode(0), PageMode::Program);
    };
    openFirst();
    const int slot = w->pageState(0).slot;
    page.program.serviceName->setText(QStringLiteral(" Padded "));
    page.program.provider->setText(QStringLiteral("Prov  "));
    QVERIFY(w->programPageOk(0));
    QCOMPARE(out.serviceName(slot), QByteArray(" Padded "));
    QCOMPARE(out.providerName(slot), QByteArray("Prov  "));
    // Comparing the whole block after the second OK shows that opening and confirming without an
    // edit rewrites nothing, neither the names nor the rest.
    const QByteArray stored = out.bytes();
    openFirst();
    QCOMPARE(page.program.serviceName->text(), QStringLiteral(" Padded "));
    QVERIFY(w->programPageOk(0));
    QCOMPARE(out.bytes(), stored);
}

QTEST_MAIN(NewMuxPagesTest)
#include "newmux_pages_qtest.moc"
