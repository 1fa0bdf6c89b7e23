// Random step sequences on the old and the new multiplexer window against the
// stand-in: edits, Adds and Removes, lookup rows, Applies, parses, reloads,
// a Set refused or its answer lost (retry Yes or No), "Stop Operation",
// close and reopen. After every step the stand-in's own blocks are decoded
// and checked apart from the window's code: (a) one owner per output PID,
// counting only what the output carries; (b) every block the window holds as
// the device's is the device's, and with no edit pending its table builds
// back to the device's block; (c) at the end, an Apply with no edit sends
// back what the device holds.

#include "core/messages/mainmessages.h"
#include "core/network/netbridge.h"
#include "core/operations/initialloads.h"
#include "core/operations/opslots.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/simcontrol.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"
#include "widgets/impstringgrid.h"
#include "widgets/xtreeview.h"

#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <random>
#include <set>

using namespace mux;

namespace {

constexpr uint32_t FirstSeed = 4700;
constexpr int Sequences = 6;
constexpr int Steps = 16;

// ---- the oracle: the stand-in's blocks, decoded and counted here ----

// One owner name per claim: tables, a PMT, an input PID of an input port
// (streams, PCRs and lookup rows alike), an EMM entry.
using Owners = std::map<int, std::set<QString>>;

void ClaimTables(Owners &o, uint8_t enables)
{
    o[0].insert(QStringLiteral("PAT"));
    o[1].insert(QStringLiteral("CAT"));
    if (enables & 0x04)
        o[16].insert(QStringLiteral("NIT"));
    if (enables & 0x08)
        o[17].insert(QStringLiteral("SDT"));
}

QString InputOwner(int port, int pid) { return QStringLiteral("in %1:%2").arg(port).arg(pid & 0x1FFF); }

void ClaimLookup(Owners &o, const QByteArray &lut, int outputPort)
{
    for (qsizetype at = 0; at + 6 <= lut.size(); at += 6) {
        const auto u16 = [&](qsizetype i) { return int(uint8_t(lut[i])) | int(uint8_t(lut[i + 1])) << 8; };
        if (outputPort >= 0 && uint8_t(lut[at + 1]) != outputPort)
            continue;
        const int out = u16(at + 4);
        if ((out & 0x1FFF) == 0x1FFF)
            continue;
        // A stored PID past 13 bits goes out on its low bits as an owner of its own.
        o[out & 0x1FFF].insert(InputOwner(uint8_t(lut[at]), u16(at + 2)) + (out > 0x1FFF ? QStringLiteral("*") : QString()));
    }
}

void ClaimTable(Owners &o, const OutputTableImage &t)
{
    for (int s = 0; s < MaxPrograms; ++s) {
        if (!t.used(s))
            continue;
        const int port = t.inputPort(s);
        if (t.pmtPid(s) > 0)
            o[t.pmtPid(s) & 0x1FFF].insert(QStringLiteral("pmt %1").arg(s));
        const int pcr = t.inputPcrPid(s) & 0x1FFF;
        if (pcr > 0 && pcr < 0x1FFF)
            o[t.outputPcrPid(s) & 0x1FFF].insert(InputOwner(port, pcr));
        for (int e = 0; e < t.pidCount(s); ++e)
            o[t.pidU16(s, e, ProgramPidField::OutputPid) & 0x1FFF].insert(
                InputOwner(port, t.pidU16(s, e, ProgramPidField::InputPid)));
    }
    for (int h = 0; h < t.emmCount(); ++h) {
        const OutputEmmEntry e = t.emm(h);
        if ((e.outputEmmPid & 0x1FFF) != 0x1FFF)
            o[e.outputEmmPid & 0x1FFF].insert(QStringLiteral("emm %1:%2").arg(e.inputPort).arg(e.inputEmmPid & 0x1FFF));
    }
    o.erase(0x1FFF);
}

// The PIDs held by more than one owner, with their owners.
std::map<int, std::set<QString>> Clashes(const Owners &o)
{
    std::map<int, std::set<QString>> c;
    for (const auto &[pid, owners] : o)
        if (owners.size() > 1)
            c[pid] = owners;
    return c;
}

// The input port of a random program of `t`, else a random one of the first two.
int FedInput(std::mt19937 &rng, const OutputTableImage &t)
{
    std::vector<int> ports;
    for (int s = 0; s < MaxPrograms; ++s)
        if (t.used(s) && t.inputPort(s) < 8)
            ports.push_back(t.inputPort(s));
    return ports.empty() ? int(rng() % 2) : ports[rng() % ports.size()];
}

QByteArray Load(const TDevicenode &node, const char *block, int capacity, qint32 index = 0)
{
    return windowtest::LoadFromStandIn(block, node.IP, capacity, index);
}

// ---- what a sequence drives ----

class Sink : public RecordingSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        const QString text = ComposeMessageText(r);
        shown << text;
        if (r.Buttons == 2)
            return ResultOk;
        return text.contains(QStringLiteral("Confirm")) && !text.contains(QStringLiteral("Retry")) ? ResultYes : retry;
    }
    void refreshNode(TDevicenode *) override { refreshed = true; }
    int retry = ResultYes;
    bool refreshed = false;
};

// One window type as a sequence sees it.
struct Driver {
    virtual ~Driver() = default;
    virtual TDevicenode node() const = 0;
    virtual void open() = 0;
    virtual bool opened() const = 0;
    virtual void close() = 0;
    virtual void reload() = 0;
    virtual bool running() const = 0;
    virtual int outputs() const = 0;
    virtual void add(std::mt19937 &rng) = 0;
    virtual void remove(std::mt19937 &rng) = 0;
    virtual void lookupRow(std::mt19937 &rng) = 0;
    virtual void bitrate(std::mt19937 &rng) = 0;
    // An Apply; `which` picks one of the window's sends.
    virtual bool apply(int which) = 0;
    virtual void parse(std::mt19937 &rng) = 0;
    // The blocks the steps may make fail.
    virtual QStringList sentBlocks() const = 0;
    // The oracle's views.
    virtual QByteArray deviceParam() const = 0;
    virtual QByteArray deviceLut() const = 0;
    virtual QByteArray deviceBlock(int port) const = 0;
    virtual uint8_t enables(const QByteArray &param, int port) const = 0;
    virtual QStringList decodeInto(Owners &o, int port) const = 0;
    // (b): the window's blocks held as the device's; `clean`: no edit pending.
    virtual QStringList windowAgrees(bool clean) const = 0;
};

TDevicenode g_node;

struct NewMuxDriver : Driver {
    std::unique_ptr<TFrmNewMux> w;
    TDevicenode node() const override { return SimNewMuxNode(); }
    void open() override { w = OpenSimNewMux(g_node); }
    bool opened() const override { return w != nullptr; }
    void close() override { w.reset(); }
    void reload() override
    {
        LoadResult load;
        if (LoadNewMuxParams(g_node, load, MakeStopFlag()))
            w->takeLoad(std::move(load));
    }
    bool running() const override { return w->operationRunning(); }
    int outputs() const override { return 2; }
    void add(std::mt19937 &rng) override
    {
        const int page = int(rng() % 2);
        TXTreeView *in = w->portPage(page).inputTree;
        in->clearSelection();
        w->portPage(page).outputTree->clearSelection();
        QTreeWidgetItem *port = in->topLevelItem(int(rng() % uint32_t(std::max(1, in->topLevelItemCount()))));
        if (!port)
            return;
        QTreeWidgetItem *item = port->childCount() > 1 && rng() % 2 ? port->child(1 + int(rng() % uint32_t(port->childCount() - 1))) : port;
        item->setSelected(true);
        w->addSelectedPrograms(page);
    }
    void remove(std::mt19937 &rng) override
    {
        const int page = int(rng() % 2);
        TXTreeView *out = w->portPage(page).outputTree;
        QTreeWidgetItem *root = out->topLevelItem(0);
        if (!root || root->childCount() < 2)
            return;
        out->clearSelection();
        root->child(1 + int(rng() % uint32_t(root->childCount() - 1)))->setSelected(true);
        w->removeSelected(page);
    }
    void lookupRow(std::mt19937 &rng) override
    {
        TImpStringgrid *grid = w->portPage(int(rng() % 2)).lut;
        GridRows rows = GridCells(*grid);
        static const int pids[] = {18, 19, 20, 16, 17, 300, 769, 6000, 7001};
        const int pid = pids[rng() % std::size(pids)];
        if (rng() % 3 == 0)
            rows = GridRows{rows[0], {QStringLiteral("1"), {}, {}, {}}};
        else
            rows.append({QString::number(rows.size()), QStringLiteral("ASI %1").arg(1 + rng() % 2),
                         QString::number(4000 + rng() % 50), QString::number(pid)});
        SetGridCells(*grid, rows);
    }
    void bitrate(std::mt19937 &rng) override
    {
        w->portPage(int(rng() % 2)).bitrate->setText(QString::number(30000 + 1000 * int(rng() % 10)));
    }
    bool apply(int) override { return w->apply(); }
    void parse(std::mt19937 &rng) override
    {
        TXTreeView *in = w->portPage(0).inputTree;
        in->clearSelection();
        if (QTreeWidgetItem *port = in->topLevelItem(FedInput(rng, w->tables().outputs[0])))
            port->setSelected(true);
        (void)w->parsePrograms(0);
    }
    QStringList sentBlocks() const override
    {
        return {"NewMuxParam", "NewMuxLut", "NewMuxOneOutputTS", "NewMuxOutputPMT"};
    }
    QByteArray deviceParam() const override { return Load(g_node, "NewMuxParam", 136); }
    QByteArray deviceLut() const override { return Load(g_node, "NewMuxLut", 1200); }
    QByteArray deviceBlock(int port) const override { return Load(g_node, "NewMuxOneOutputTS", 65534, port); }
    uint8_t enables(const QByteArray &param, int port) const override
    {
        const auto p = ReadPortParam(param, port);
        return p ? p->enables : 0x0F;
    }
    QStringList decodeInto(Owners &o, int port) const override
    {
        OutputTSTable t(uint16_t(port + 1));
        if (!DecodeOutputTSBlock(psi::bytesOf(deviceBlock(port)), t))
            return {QStringLiteral("port %1 block does not read").arg(port + 1)};
        ClaimTable(o, t);
        ClaimLookup(o, deviceLut(), port);
        return {};
    }
    QStringList windowAgrees(bool clean) const override
    {
        QStringList faults;
        if (w->paramBlock() != deviceParam())
            faults << QStringLiteral("parameter block");
        if (w->lutBlock() != deviceLut())
            faults << QStringLiteral("lookup block");
        for (int p = 0; p < 2; ++p) {
            const QByteArray device = deviceBlock(p);
            const StoredOutputBlock &stored = w->tables().storedOutputs[std::size_t(p)];
            if (!device.isEmpty() && stored.block != device)
                faults << QStringLiteral("port %1 as stored").arg(p + 1);
            OutputTSTable table = w->tables().outputs[std::size_t(p)];
            if (clean && !device.isEmpty() && OutputBlockToSend(table, stored, BuildOutputBlock) != device)
                faults << QStringLiteral("port %1 table").arg(p + 1);
        }
        return faults;
    }
};

struct OldMuxDriver : Driver {
    std::unique_ptr<TFrmMux> w;
    TDevicenode node() const override { return SimOldMuxNode(); }
    void open() override { w = OpenOnSimLoad<TFrmMux>(g_node, LoadMuxParams); }
    bool opened() const override { return w != nullptr; }
    void close() override { w.reset(); }
    void reload() override
    {
        LoadResult load;
        if (LoadMuxParams(g_node, load, MakeStopFlag()))
            w->takeLoad(std::move(load));
    }
    bool running() const override { return w->operationRunning(); }
    int outputs() const override { return 1; }
    void add(std::mt19937 &rng) override
    {
        TXTreeView *in = w->inputTree();
        in->clearSelection();
        QTreeWidgetItem *port = in->topLevelItem(int(rng() % uint32_t(std::max(1, in->topLevelItemCount()))));
        if (!port)
            return;
        QTreeWidgetItem *item = port->childCount() > 1 && rng() % 2 ? port->child(1 + int(rng() % uint32_t(port->childCount() - 1))) : port;
        item->setSelected(true);
        w->addSelected();
    }
    void remove(std::mt19937 &rng) override
    {
        QTreeWidget *out = w->outputTree();
        QTreeWidgetItem *root = out->topLevelItem(0);
        if (!root || root->childCount() < 2)
            return;
        out->clearSelection();
        root->child(1 + int(rng() % uint32_t(root->childCount() - 1)))->setSelected(true);
        w->removeSelected();
    }
    void lookupRow(std::mt19937 &rng) override
    {
        GridRows rows = GridCells(*w->lutGrid());
        static const int pids[] = {18, 19, 20, 16, 17, 300, 769, 6000, 7001};
        const int pid = pids[rng() % std::size(pids)];
        if (rng() % 3 == 0)
            rows = GridRows{rows[0], {QStringLiteral("1"), {}, {}, {}}};
        else
            rows.append({QString::number(rows.size()), QStringLiteral("ASI %1").arg(1 + rng() % 2),
                         QString::number(4000 + rng() % 50), QString::number(pid)});
        SetGridCells(*w->lutGrid(), rows);
    }
    void bitrate(std::mt19937 &rng) override
    {
        w->bitrateEdit()->setText(QString::number(30000 + 1000 * int(rng() % 10)));
    }
    bool apply(int which) override { return which % 2 ? w->applyParameters() : w->applyPrograms(); }
    void parse(std::mt19937 &rng) override
    {
        TXTreeView *in = w->inputTree();
        in->clearSelection();
        if (QTreeWidgetItem *port = in->topLevelItem(FedInput(rng, w->tables().output))) {
            port->setSelected(true);
            in->setCurrentItem(port);
        }
        w->parsePrograms();
    }
    QStringList sentBlocks() const override { return {"MuxParam", "MuxLut", "MuxAllProg", "MuxOutputPMT"}; }
    QByteArray deviceParam() const override { return Load(g_node, "MuxParam", 16); }
    QByteArray deviceLut() const override { return Load(g_node, "MuxLut", 1200); }
    QByteArray deviceBlock(int) const override { return Load(g_node, "MuxOutputTS", 65534); }
    uint8_t enables(const QByteArray &param, int) const override
    {
        return param.size() > 6 ? uint8_t(param[6]) : 0x0F;
    }
    QStringList decodeInto(Owners &o, int) const override
    {
        MuxOutputTable t;
        if (!DecodeMuxOutputTSBlock(psi::bytesOf(deviceBlock(0)), t))
            return {QStringLiteral("output block does not read")};
        ClaimTable(o, t);
        ClaimLookup(o, deviceLut(), -1);
        return {};
    }
    QStringList windowAgrees(bool clean) const override
    {
        QStringList faults;
        const OldMuxTables &t = w->tables();
        if (t.param != deviceParam().leftJustified(16, '\0', true))
            faults << QStringLiteral("parameter block");
        if (EncodeLut(t.lut) != deviceLut())
            faults << QStringLiteral("lookup block");
        const QByteArray device = deviceBlock(0);
        if (!device.isEmpty() && t.storedOutput.block != device)
            faults << QStringLiteral("output as stored");
        MuxOutputTable table = t.output;
        if (clean && !device.isEmpty() && MuxOutputBlockToSend(table, t.storedOutput) != device)
            faults << QStringLiteral("output table");
        return faults;
    }
};

} // namespace

class MuxStepSequenceTest : public QObject {
    Q_OBJECT
private slots:
    void oldMultiplexer() { run(std::make_unique<OldMuxDriver>(), QStringLiteral("old")); }
    void newMultiplexer() { run(std::make_unique<NewMuxDriver>(), QStringLiteral("new")); }

private:
    void run(std::unique_ptr<Driver> d, const QString &name);
    QStringList check(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial, bool clean);
    bool settle(Driver &d);

    QTemporaryDir m_dir;
    Sink m_sink;
};

bool MuxStepSequenceTest::settle(Driver &d)
{
    const bool ended = QTest::qWaitFor([&] { return !d.running(); }, 15000);
    // The main window reloads a window whose step went through.
    if (std::exchange(m_sink.refreshed, false))
        d.reload();
    (void)SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(g_node.IP).toUtf8().constData());
    return ended;
}

QStringList MuxStepSequenceTest::check(Driver &d, const std::map<int, std::map<int, std::set<QString>>> &initial,
                                       bool clean)
{
    QStringList faults;
    const QByteArray param = d.deviceParam();
    for (int p = 0; p < d.outputs(); ++p) {
        Owners o;
        ClaimTables(o, d.enables(param, p));
        faults << d.decodeInto(o, p);
        const auto held = initial.count(p) ? initial.at(p) : std::map<int, std::set<QString>>{};
        for (const auto &[pid, owners] : Clashes(o)) {
            const auto it = held.find(pid);
            if (it == held.end() || !std::includes(it->second.begin(), it->second.end(), owners.begin(), owners.end()))
                faults << QStringLiteral("port %1 PID %2: %3").arg(p + 1).arg(pid).arg(QStringList(owners.begin(), owners.end()).join(QLatin1Char(',')));
        }
    }
    faults << d.windowAgrees(clean);
    return faults;
}

void MuxStepSequenceTest::run(std::unique_ptr<Driver> d, const QString &name)
{
    QVERIFY(m_dir.isValid());
    SetMainWindowSink(&m_sink);
    const int count = testseeds::Count(Sequences);
    int steps = 0, refused = 0, lost = 0, stops = 0, parses = 0;
    for (int n = 0; n < count; ++n) {
        const uint32_t seed = testseeds::Seed(FirstSeed + uint32_t(n));
        UseFreshSimState(m_dir, QStringLiteral("%1-%2").arg(name).arg(seed));
        g_node = d->node();
        std::mt19937 rng(seed);
        m_sink = {};
        d->open();
        QVERIFY(d->opened());
        std::map<int, std::map<int, std::set<QString>>> initial;
        for (int p = 0; p < d->outputs(); ++p) {
            Owners o;
            ClaimTables(o, d->enables(d->deviceParam(), p));
            (void)d->decodeInto(o, p);
            initial[p] = Clashes(o);
        }
        bool clean = true;
        QStringList trail;
        for (int s = 0; s < Steps; ++s, ++steps) {
            const int kind = int(rng() % 11);
            // A Set refused or its answer lost, at a block of the step.
            const auto fail = [&](const QStringList &blocks, uint32_t oneIn) {
                if (rng() % oneIn)
                    return;
                const bool answerLost = rng() % 2;
                m_sink.retry = rng() % 2 ? ResultYes : ResultNo;
                (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2","answerLost":%3})")
                                     .arg(g_node.IP, blocks[int(rng() % uint32_t(blocks.size()))],
                                          answerLost ? QStringLiteral("true") : QStringLiteral("false"))
                                     .toUtf8()
                                     .constData());
                ++(answerLost ? lost : refused);
            };
            m_sink.retry = ResultYes;
            switch (kind) {
            case 0: case 1: trail << "add"; d->add(rng); clean = false; break;
            case 2: trail << "remove"; d->remove(rng); clean = false; break;
            case 3: trail << "lookup"; d->lookupRow(rng); break;
            case 4: trail << "bitrate"; d->bitrate(rng); break;
            case 5: case 6: case 7: {
                // `clean`: no edit of the output table pending.
                const int which = int(rng() % 3 == 2);
                trail << QStringLiteral("apply%1").arg(which);
                fail(d->sentBlocks(), 3);
                const bool retryNo = m_sink.retry == ResultNo;
                if (d->apply(which) && !retryNo && (d->outputs() > 1 || which == 0))
                    clean = true;
                break;
            }
            case 8:
                trail << "parse";
                fail(d->sentBlocks().mid(2, 1), 1);
                d->parse(rng);
                // Gone through (a reload follows) or not, the window then holds the device's table.
                if (d->running()) {
                    clean = true;
                    ++parses;
                }
                break;
            case 9:
                trail << "reload";
                QVERIFY(settle(*d));
                d->reload();
                clean = true;
                break;
            default:
                if (rng() % 2) {
                    trail << "stop";
                    ++stops;
                    if (d->apply(0))
                        StopOperations(g_node.IP);
                } else {
                    trail << "reopen";
                    QVERIFY(settle(*d));
                    d->open();
                    clean = true;
                }
            }
            QVERIFY2(settle(*d), qPrintable(trail.join(QLatin1Char(' '))));
            const QStringList faults = check(*d, initial, clean);
            QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("seed %1 after %2: %3")
                                                      .arg(seed)
                                                      .arg(trail.join(QLatin1Char(' ')), faults.join(QLatin1String("; ")))));
        }
        // (c): with no edit, an Apply sends back what the device holds.
        d->reload();
        const QByteArray param = d->deviceParam(), lut = d->deviceLut();
        QList<QByteArray> blocks;
        for (int p = 0; p < d->outputs(); ++p)
            blocks << d->deviceBlock(p);
        m_sink.retry = ResultYes;
        for (int which = 0; which < (d->outputs() > 1 ? 1 : 2); ++which) {
            (void)d->apply(which);
            QVERIFY(settle(*d));
        }
        QCOMPARE(d->deviceParam(), param);
        QCOMPARE(d->deviceLut(), lut);
        for (int p = 0; p < d->outputs(); ++p)
            QCOMPARE(d->deviceBlock(p), blocks[p]);
        d->close();
    }
    SetMainWindowSink(nullptr);
    qInfo("%s multiplexer: %d sequences, %d steps, %d parses, %d Sets refused, %d answers lost, %d stops",
          qPrintable(name), count, steps, parses, refused, lost, stops);
}

QTEST_MAIN(MuxStepSequenceTest)
#include "mux_stepsequence_qtest.moc"
