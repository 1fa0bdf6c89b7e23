// Generated operator sessions on the program pages of the new multiplexer and
// of the IP encoder-multiplexer, opened on the stand-in's default devices:
// fixed seeds pick a sequence of Adds (a port or one program), Applies and
// Parses run through the stand-in, and program pages opened on a random
// program where the operator types an output value into a random PID row
// and leaves the cell with Tab, Enter or a click elsewhere, then presses OK.
//
// The typed value is the one the cell showed, so every OK changes nothing:
// it must be taken, and the program's record must hold what it held.
//
// The sessions with backup loads mix in, from a second fixed seed, backup
// files saved from the window and loaded back: a whole file (the window
// shows the programs it held and "Apply  Backup Parameters" sends them), a
// file cut short and a file of another device type (both refused with
// their message, the window's programs as they were). After every step no
// output PID has two owners.

#include "core/backup/backupfiles.h"
#include "core/messages/mainmessages.h"
#include "core/operations/initialloads.h"
#include "devices/common/deviceframe.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/muxscr/ipencmuxtexts.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/muxscrprogrampage.h"
#include "devices/mux/outputpidcheck.h"
#include "devices/muxscr/muxscrtrees.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/impinplaceedit.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>

#include "tests/support/seeds.h"

namespace {

constexpr int kSteps = 14;

int Below(std::mt19937 &rng, int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(rng); }

TDevicenode IPEncMuxNode()
{
    TDevicenode node;
    node.TypeKey = IPEncMuxTexts::TypeKey;
    node.SN = QStringLiteral("SIM-12");
    node.IP = QStringLiteral("192.168.10.22");
    node.Name = QStringLiteral("IPEncMux-SIM");
    node.ModelName = QStringLiteral("SIM-IPENCMUX");
    node.SoftwareVersion = QStringLiteral("2.2.0");
    node.Capability = 0x1004;
    node.Online = 1;
    return node;
}

// The program nodes of an output tree.
template <typename IsProgram>
QList<QTreeWidgetItem *> ProgramNodes(QTreeWidget *tree, IsProgram isProgram)
{
    QList<QTreeWidgetItem *> nodes;
    for (int t = 0; t < tree->topLevelItemCount(); ++t)
        for (int i = 0; i < tree->topLevelItem(t)->childCount(); ++i) {
            QTreeWidgetItem *n = tree->topLevelItem(t)->child(i);
            if (isProgram(n))
                nodes << n;
        }
    return nodes;
}

// The operator types the output value a PID row shows into its cell and
// leaves it: Tab (which moves on, past the last cell of the grid too),
// Enter, or a click on another cell.
void RetypeOutputValue(TImpStringgrid *grid, int row, int leave)
{
    const QString value = grid->Cells(3, row);
    grid->setFocus();
    grid->SetCurrentCell(3, row);
    grid->ShowEditor();
    QLineEdit *editor = grid->InplaceEditor();
    if (!editor)
        return;
    editor->selectAll();
    QTest::keyClicks(editor, value);
    if (leave == 0)
        QTest::keyClick(editor, Qt::Key_Tab);
    else if (leave == 1)
        QTest::keyClick(editor, Qt::Key_Return);
    else
        grid->SetCurrentCell(3, 1);
}

// One window type's steps, told through what the test needs of it.
struct Session {
    virtual ~Session() = default;
    virtual bool open() = 0;
    virtual QWidget *window() = 0;
    virtual void add(std::mt19937 &rng) = 0;
    virtual void apply() = 0;
    virtual void parse(std::mt19937 &rng) = 0;
    virtual QTreeWidget *outputTree() = 0;
    virtual QList<QTreeWidgetItem *> programs() = 0;
    virtual void openPage(QTreeWidgetItem *program) = 0;
    virtual TImpStringgrid *grid() = 0;
    virtual bool ok() = 0;
    virtual QByteArray programRecord(int slot) const = 0;
    virtual int slotOf(QTreeWidgetItem *program) const = 0;
    virtual const mux::OutputTableImage &output() const = 0;
    virtual TDevicenode &deviceNode() = 0;
    virtual DeviceWindow *deviceWindow() = 0;
    // Writes the window's backup file; false for a window that keeps none.
    virtual bool saveBackup(const QString &) { return false; }
    virtual bool applyBackup() { return false; }
    // "Load Backup Param" on the window's device: the file is read as the
    // main window reads it, and the window takes what it holds.
    void loadBackup(const QString &path)
    {
        LoadResult load;
        if (!LoadBackupFile(path, deviceNode(), load))
            return;
        load.openFromBackup = true;
        deviceWindow()->takeLoad(std::move(load));
    }
};

QTreeWidgetItem *RandomInputNode(QTreeWidget *tree, std::mt19937 &rng)
{
    QList<QTreeWidgetItem *> nodes;
    for (int t = 0; t < tree->topLevelItemCount(); ++t) {
        QTreeWidgetItem *port = tree->topLevelItem(t);
        if (port->childCount() == 0)
            continue;
        nodes << port;
        for (int i = 0; i < port->childCount(); ++i)
            nodes << port->child(i);
    }
    return nodes.isEmpty() ? nullptr : nodes[Below(rng, int(nodes.size()))];
}

void SelectOnly(QTreeWidget *tree, QTreeWidgetItem *node)
{
    tree->clearSelection();
    if (node) {
        node->setSelected(true);
        tree->setCurrentItem(node);
    }
}

struct NewMuxSession : Session {
    TDevicenode node = SimNewMuxNode();
    std::unique_ptr<TFrmNewMux> w;
    bool open() override { return bool(w = OpenSimNewMux(node)); }
    QWidget *window() override { return w.get(); }
    void add(std::mt19937 &rng) override
    {
        SelectOnly(w->portPage(0).inputTree, RandomInputNode(w->portPage(0).inputTree, rng));
        w->addSelectedPrograms(0);
    }
    void apply() override { (void)w->apply(); }
    void parse(std::mt19937 &rng) override
    {
        TXTreeView *in = w->portPage(0).inputTree;
        SelectOnly(in, in->topLevelItem(Below(rng, in->topLevelItemCount())));
        (void)w->parsePrograms(0);
    }
    QTreeWidget *outputTree() override { return w->portPage(0).outputTree; }
    QList<QTreeWidgetItem *> programs() override
    {
        return ProgramNodes(outputTree(), [](QTreeWidgetItem *n) {
            return ((n->data(0, TFrmNewMux::TagRole).toUInt() >> 16) & 0xFF) == mux::MuxNodeKind::Program;
        });
    }
    void openPage(QTreeWidgetItem *program) override
    {
        outputTree()->setCurrentItem(program);
        emit outputTree()->itemDoubleClicked(program, 0);
    }
    TImpStringgrid *grid() override { return w->portPage(0).program.pidGrid; }
    bool ok() override { return w->programPageOk(0); }
    QByteArray programRecord(int slot) const override
    {
        const mux::OutputTSTable &out = w->tables().outputs[0];
        return out.bytes().mid(qsizetype(mux::OutputTSTable::slotAt(slot)), qsizetype(mux::OutputTSTable::SlotSize));
    }
    int slotOf(QTreeWidgetItem *program) const override { return program->data(0, TFrmNewMux::SlotRole).toInt(); }
    const mux::OutputTableImage &output() const override { return w->tables().outputs[0]; }
    TDevicenode &deviceNode() override { return node; }
    DeviceWindow *deviceWindow() override { return w.get(); }
};

struct IPEncMuxSession : Session {
    TDevicenode node = IPEncMuxNode();
    std::unique_ptr<TFrmIPEncMux> w;
    bool open() override
    {
        LoadResult load;
        if (!LoadIPEncMuxParams(node, load, MakeStopFlag()))
            return false;
        w = std::make_unique<TFrmIPEncMux>();
        w->bindNode(&node);
        w->takeLoad(std::move(load));
        return true;
    }
    QWidget *window() override { return w.get(); }
    void add(std::mt19937 &rng) override
    {
        SelectOnly(w->inputTree(), RandomInputNode(w->inputTree(), rng));
        w->addSelectedPrograms();
    }
    void apply() override { (void)w->applyMux(); }
    void parse(std::mt19937 &rng) override
    {
        // The port is the node the last mouse release was on.
        QTreeWidget *in = w->inputTree();
        SelectOnly(in, in->topLevelItem(Below(rng, in->topLevelItemCount())));
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), QPointF(-5, -5), Qt::RightButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(in->viewport(), &release);
        (void)w->parsePrograms();
    }
    QTreeWidget *outputTree() override { return w->outputTree(); }
    QList<QTreeWidgetItem *> programs() override
    {
        return ProgramNodes(outputTree(), [](QTreeWidgetItem *n) {
            return muxscr::KindOf(muxscr::NodeState(n)) == muxscr::TreeNodeKind::Program;
        });
    }
    void openPage(QTreeWidgetItem *program) override
    {
        outputTree()->setCurrentItem(program);
        emit outputTree()->itemDoubleClicked(program, 0);
    }
    TImpStringgrid *grid() override { return w->programPage()->pidGrid(); }
    bool ok() override { return w->programPage()->ok(); }
    QByteArray programRecord(int slot) const override
    {
        const mux::OutputTSTable &out = w->data().mux.output();
        return out.bytes().mid(qsizetype(mux::OutputTSTable::slotAt(slot)), qsizetype(mux::OutputTSTable::SlotSize));
    }
    int slotOf(QTreeWidgetItem *program) const override { return muxscr::NodeData(program); }
    const mux::OutputTableImage &output() const override { return w->data().mux.output(); }
    TDevicenode &deviceNode() override { return node; }
    DeviceWindow *deviceWindow() override { return w.get(); }
    bool saveBackup(const QString &path) override
    {
        QFile::remove(path);
        w->SaveBackupFile(path, node);
        return QFile::exists(path);
    }
    bool applyBackup() override { return w->applyBackup(); }
};

// The end of the five texts that head a backup file, and where its type key
// (the fourth) starts; none when the bytes end first.
std::optional<std::pair<int, int>> BackupHeadEnd(const QByteArray &file)
{
    int pos = 0, type = 0;
    for (int text = 0; text < 5; ++text) {
        if (pos >= file.size())
            return std::nullopt;
        if (text == 3)
            type = pos;
        pos += 1 + quint8(file[pos]);
    }
    return pos <= file.size() ? std::optional(std::pair{pos, type}) : std::nullopt;
}

std::unique_ptr<Session> MakeSession(const QString &type)
{
    if (type == QLatin1String("NewMux"))
        return std::make_unique<NewMuxSession>();
    return std::make_unique<IPEncMuxSession>();
}

// A session of `type` whose window is open and shown; null if it did not open.
std::unique_ptr<Session> OpenShownSession(const QString &type)
{
    std::unique_ptr<Session> s = MakeSession(type);
    if (!s->open())
        return nullptr;
    s->window()->resize(1200, 900);
    s->window()->show();
    return QTest::qWaitForWindowExposed(s->window()) ? std::move(s) : nullptr;
}

// Whether this run takes the sessions of `part` ("operator" or "backup"):
// PROGRAMPAGE_SEQUENCE_PART names the one to run, both when unset.
bool RunsPart(const char *part)
{
    const QByteArray only = qgetenv("PROGRAMPAGE_SEQUENCE_PART");
    return only.isEmpty() || only == part;
}

} // namespace

class ProgramPageSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void retypedValuesAreTaken_data();
    void retypedValuesAreTaken();
    void backupLoadsInSessions_data();
    void backupLoadsInSessions();

private:
    struct SavedFile {
        QString path;
        QByteArray output; // the window's output table when it was saved
        bool saved;        // written by the window (not made by the test)
    };
    // One step of the operator's: an Add, an Apply, a Parse or a program
    // page OK after a retyped output value.
    void operatorStep(Session &s, std::mt19937 &rng, QStringList &steps);
    // One step with backup files: a save, or a load of a whole, cut or
    // foreign file.
    void backupStep(Session &s, std::mt19937 &rng, std::vector<SavedFile> &saved, QStringList &steps);
    QTemporaryDir m_dir;
    RecordingSink m_sink;
};

void ProgramPageSequenceTest::init()
{
    QVERIFY(m_dir.isValid());
    UseFreshSimState(m_dir, QString::fromLatin1(QTest::currentTestFunction()) + QTest::currentDataTag());
    SetMainWindowSink(&m_sink);
    m_sink = {};
}

void ProgramPageSequenceTest::cleanup()
{
    SetMainWindowSink(nullptr);
}

void ProgramPageSequenceTest::retypedValuesAreTaken_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<unsigned>("seed");
    for (const char *type : {"NewMux", "IPEncMux"})
        for (unsigned seed = 1; RunsPart("operator") && seed <= unsigned(testseeds::Count(12)); ++seed)
            QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(QLatin1String(type)).arg(seed)))
                << QString::fromLatin1(type) << seed;
}

void ProgramPageSequenceTest::retypedValuesAreTaken()
{
    if (!RunsPart("operator"))
        QSKIP("the operator's sessions run as an entry of their own");
    QFETCH(QString, type);
    QFETCH(unsigned, seed);
    std::unique_ptr<Session> s = OpenShownSession(type);
    QVERIFY(s);
    std::mt19937 rng(testseeds::Seed(seed));
    QStringList steps;
    for (int step = 0; step < kSteps; ++step) {
        operatorStep(*s, rng, steps);
        if (QTest::currentTestFailed())
            return;
    }
}

void ProgramPageSequenceTest::operatorStep(Session &session, std::mt19937 &rng, QStringList &steps)
{
    Session *s = &session;
    const QList<QTreeWidgetItem *> programs = s->programs();
    const int action = programs.isEmpty() ? 0 : Below(rng, 5);
    if (action == 0) {
        s->add(rng);
        steps << QStringLiteral("add");
        return;
    }
    if (action == 4) {
        s->parse(rng);
        QVERIFY(windowtest::Settled());
        steps << QStringLiteral("parse");
        return;
    }
    if (action == 1) {
        s->apply();
        QVERIFY(windowtest::Settled());
        steps << QStringLiteral("apply");
        return;
    }
    QTreeWidgetItem *program = programs[Below(rng, int(programs.size()))];
    const int slot = s->slotOf(program);
    s->openPage(program);
    TImpStringgrid *grid = s->grid();
    const int rows = grid->RowCount();
    const QByteArray before = s->programRecord(slot);
    const int row = rows > 4 ? 4 + Below(rng, rows - 4) : 1;
    const int leave = Below(rng, 3);
    RetypeOutputValue(grid, row, leave);
    steps << QStringLiteral("page slot %1 row %2 of %3 leave %4").arg(slot).arg(row).arg(rows - 1).arg(leave);
    m_sink.shown.clear();
    const bool taken = s->ok();
    QVERIFY2(taken, qPrintable(steps.join(QStringLiteral(", ")) + QStringLiteral(": refused with ")
                               + m_sink.shown.join(QLatin1Char('|'))));
    QCOMPARE(s->programRecord(slot).toHex(' '), before.toHex(' '));
}

void ProgramPageSequenceTest::backupLoadsInSessions_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<unsigned>("seed");
    for (const char *type : {"NewMux", "IPEncMux"})
        for (unsigned seed = 1; RunsPart("backup") && seed <= unsigned(testseeds::Count(QLatin1String(type) == QLatin1String("NewMux") ? 3 : 10));
             ++seed)
            QTest::newRow(qPrintable(QStringLiteral("%1 seed %2").arg(QLatin1String(type)).arg(seed)))
                << QString::fromLatin1(type) << seed;
}

void ProgramPageSequenceTest::backupLoadsInSessions()
{
    if (!RunsPart("backup"))
        QSKIP("the sessions with backup files run as an entry of their own");
    QFETCH(QString, type);
    QFETCH(unsigned, seed);
    std::unique_ptr<Session> s = OpenShownSession(type);
    QVERIFY(s);
    std::mt19937 rng(testseeds::Seed(seed));
    std::mt19937 files(testseeds::Seed(seed + 1000));
    QStringList steps;
    std::vector<SavedFile> saved;
    for (int step = 0; step < kSteps + 6; ++step) {
        if (Below(files, 3) == 0)
            backupStep(*s, files, saved, steps);
        else
            operatorStep(*s, rng, steps);
        if (QTest::currentTestFailed())
            return;
        const auto clash = mux::FindOutputPidClash(s->output());
        QVERIFY2(!clash, qPrintable(steps.join(QStringLiteral(", ")) + QStringLiteral(": two owners on PID ")
                                    + QString::number(clash ? clash->pid : 0)));
    }
    qInfo("%s", qPrintable(steps.filter(QStringLiteral("load")).join(QStringLiteral(", "))));
}

void ProgramPageSequenceTest::backupStep(Session &s, std::mt19937 &rng, std::vector<SavedFile> &saved,
                                         QStringList &steps)
{
    const QString path = m_dir.filePath(QStringLiteral("session-%1.bac").arg(saved.size()));
    const int kind = Below(rng, 4);
    if (kind == 0 || saved.empty()) {
        // A file to load later; a window that keeps none makes one of its
        // device's head and random bytes.
        if (s.saveBackup(path)) {
            saved.push_back({path, s.output().bytes(), true});
            steps << QStringLiteral("save");
            return;
        }
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QByteArray head;
        for (const QString &text : {s.deviceNode().SN, s.deviceNode().Name, s.deviceNode().IP,
                                    s.deviceNode().TypeKey, s.deviceNode().SoftwareVersion})
            head += char(text.size()) + text.toLatin1();
        file.write(head + QByteArray(int(Below(rng, 400)), char(Below(rng, 256))));
        file.close();
        saved.push_back({path, s.output().bytes(), false});
    }
    const SavedFile &chosen = saved[std::size_t(Below(rng, int(saved.size())))];
    const QString &file = chosen.path;
    QFile in(file);
    QVERIFY(in.open(QIODevice::ReadOnly));
    QByteArray bytes = in.readAll();
    in.close();
    const auto head = BackupHeadEnd(bytes);
    QVERIFY(head);
    QString expected;
    if (kind == 2) {
        bytes.truncate(head->first + Below(rng, int(bytes.size()) - head->first));
        expected = QStringLiteral("Error In LoadingParam");
        steps << QStringLiteral("load cut at %1 of a file").arg(bytes.size());
    } else if (kind == 3) {
        const QByteArray other = s.deviceNode().TypeKey == QLatin1String("MuxScr") ? "IPEncMux" : "MuxScr";
        bytes.replace(head->second, 1 + quint8(bytes[head->second]), char(other.size()) + other);
        expected = QStringLiteral("UnMatchTypeWithParam");
        steps << QStringLiteral("load a file of ") + QLatin1String(other);
    } else {
        steps << QStringLiteral("load a whole file");
    }
    const QString loaded = m_dir.filePath(QStringLiteral("loaded.bac"));
    QFile out(loaded);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();

    const QByteArray before = s.output().bytes();
    const int programs = int(s.programs().size());
    m_sink.shown.clear();
    s.loadBackup(loaded);
    QVERIFY(windowtest::Settled());
    const QString told = steps.join(QStringLiteral(", ")) + QStringLiteral(": ") + m_sink.shown.join(QLatin1Char('|'));
    // A device type without a backup section refuses every file.
    if (!chosen.saved)
        expected = QStringLiteral("Error In Loading Param");
    if (!expected.isEmpty()) {
        // Refused: told why, and the window as it was.
        QVERIFY2(!m_sink.shown.isEmpty() && m_sink.shown.last().contains(expected), qPrintable(told));
        QVERIFY2(s.output().bytes() == before, qPrintable(told));
        QCOMPARE(int(s.programs().size()), programs);
        return;
    }
    // Taken: the window shows what the file holds and sends it.
    QVERIFY2(m_sink.shown.isEmpty(), qPrintable(told));
    QVERIFY2(s.output().bytes() == chosen.output, qPrintable(told));
    QCOMPARE(int(s.programs().size()), s.output().usedCount());
    QVERIFY2(s.applyBackup(), qPrintable(steps.join(QStringLiteral(", ")) + QStringLiteral(": backup apply refused with ")
                                         + m_sink.shown.join(QLatin1Char('|'))));
    QVERIFY(windowtest::Settled());
    steps << QStringLiteral("apply backup");
}

QTEST_MAIN(ProgramPageSequenceTest)
#include "programpage_sequence_qtest.moc"
