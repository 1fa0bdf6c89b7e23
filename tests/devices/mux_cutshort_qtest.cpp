// A parse or an Apply the stand-in takes in part, cut at every Set it
// sends (every port's block, every table, 2 and 4 outputs, both
// multiplexers), answered: refused and retry No, answer lost and retry No
// or Yes, refused with a read-back that fails partway. Then the next Apply
// or parse (by turns, with or without a reload before it) must go out and
// leave every port's PMT and SDT in step with its program block and every
// table whole, as decoded here from the stand-in's bytes (muxblockdecode.h,
// as a receiver finds them); the read-back
// of the cut step shows nothing, and the window holds the device's blocks.

#include "core/messages/mainmessages.h"
#include "core/operations/initialloads.h"
#include "devices/mux/newmuxwindow.h"
#include "devices/mux/oldmuxwindow.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/muxharness.h"
#include "tests/devices/support/muxwindowview.h"
#include "tests/devices/support/retrysink.h"
#include "tests/devices/support/simcontrol.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/windowtestsupport.h"
#include "widgets/xtreeview.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mux;

namespace {

enum class Answer { RefusedNo, LostNo, LostYes, RefusedReadBackFails };
const char *AnswerName(Answer a)
{
    constexpr const char *names[] = {"refused, No", "answer lost, No", "answer lost, Yes", "refused, read-back fails"};
    return names[int(a)];
}

using muxsteps::Sink;

using namespace muxharness;

struct Variant {
    const char *name;
    bool oldMux;
    int outputs;
};
constexpr Variant kVariants[] = {{"old multiplexer", true, 1}, {"new multiplexer, 2 outputs", false, 2},
                                 {"new multiplexer, 4 outputs", false, 4}};

int FailedSets(const QString &journal)
{
    int n = 0;
    for (const QString &line : journal.split(QLatin1Char('\n')))
        n += line.startsWith(QLatin1String("Set\t")) && line.endsWith(QLatin1String("\tfail")) ? 1 : 0;
    return n;
}

} // namespace

class MuxCutShortTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void parseCutAtEverySet_data() { table(); }
    void parseCutAtEverySet() { run(true); }
    void applyCutAtEverySet_data() { table(); }
    void applyCutAtEverySet() { run(false); }
    void readBackCutBeforeTheLookupTableKeepsIt_data() { table(); }
    void readBackCutBeforeTheLookupTableKeepsIt();
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

private:
    void table();
    void run(bool parse);
    // One cut at Set `index`; false when the step sent fewer Sets.
    bool cut(const Variant &v, bool parse, int index, Answer answer, QStringList &faults);
    bool settle(Harness &h);
    TDevicenode nodeOf(const Variant &v, const QString &state);
    QStringList oracle(const Variant &v, Harness &h);
    // After the cut step: the window holds what the device holds, its
    // blocks always, after a parse its program tables and the PMTs it read.
    QStringList holdsTheDevices(const Variant &v, Harness &h, bool parse);

    QTemporaryDir m_dir;
    Sink m_sink;
    TDevicenode m_node;
};

void MuxCutShortTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    SetMainWindowSink(&m_sink);
}

void MuxCutShortTest::table()
{
    QTest::addColumn<int>("variant");
    for (int v = 0; v < int(std::size(kVariants)); ++v)
        QTest::newRow(kVariants[v].name) << v;
}

TDevicenode MuxCutShortTest::nodeOf(const Variant &v, const QString &state)
{
    UseFreshSimState(m_dir, state);
    TDevicenode node = v.oldMux ? SimOldMuxNode() : SimNewMuxNode();
    if (v.outputs == 4) {
        // The library is loaded by the first call; the four-output device is added then.
        (void)windowtest::LoadFromStandIn("NewMuxParam", node.IP, 136, 0);
        node.SN = QStringLiteral("SIM1097");
        node.IP = QStringLiteral("192.168.10.97");
        node.Capability = 0x0408;
        (void)SimControl(R"({"cmd":"addDevice","device":{"sn":"SIM1097","ip":"192.168.10.97","type":"NewMux",)"
                         R"("hw":"1.2.0","sw":"4.0.2","capability":"0x0408"}})");
    }
    return node;
}

bool MuxCutShortTest::settle(Harness &h)
{
    const bool ended = WaitUntil([&] { return !h.running(); }, 15000);
    if (std::exchange(m_sink.refreshed, false))
        h.reload(m_node);
    return ended;
}

QStringList MuxCutShortTest::oracle(const Variant &v, Harness &h)
{
    QStringList faults;
    for (int p = 0; p < v.outputs; ++p) {
        const QByteArray bytes = h.deviceBlock(m_node.IP, p);
        const auto block = muxdecode::DecodeBlock(bytes, h.layout());
        if (!block) {
            faults << QStringLiteral("port %1 block does not read").arg(p + 1);
            continue;
        }
        for (const QString &f : muxdecode::PmtDisagreements(*block, muxdecode::DecodePmts(h.devicePmt(m_node.IP, p))))
            faults << QStringLiteral("port %1: %2").arg(p + 1).arg(f);
        // Every program announced with its PMT and its one SDT service,
        // nothing else, every table whole.
        for (const QString &f : muxdecode::ReceiverFaults(*block, h.devicePmt(m_node.IP, p), h.deviceSdt(m_node.IP, p),
                                                          h.deviceCat(m_node.IP, p), true,
                                                          [&](int input) { return h.deviceInputPmt(m_node.IP, input); }))
            faults << QStringLiteral("port %1 receiver: %2").arg(p + 1).arg(f);
        if (!bytes.isEmpty() && h.heldBlock(p) != bytes)
            faults << QStringLiteral("port %1: the window holds another block").arg(p + 1);
    }
    return faults;
}

QStringList MuxCutShortTest::holdsTheDevices(const Variant &v, Harness &h, bool parse)
{
    QStringList faults;
    for (int p = 0; p < v.outputs; ++p) {
        const QByteArray bytes = h.deviceBlock(m_node.IP, p);
        const auto block = muxdecode::DecodeBlock(bytes, h.layout());
        if (!bytes.isEmpty() && h.heldBlock(p) != bytes)
            faults << QStringLiteral("port %1: the window holds another block").arg(p + 1);
        if (!parse || !block)
            continue;
        faults << muxview::BlockDifferences(*block, h.heldTable(p), p);
        const OutputPortPsi &ps = h.heldPsi(p);
        if (!ps.pmtLoaded)
            continue;
        std::vector<int> held, device;
        for (const psi::TPMTSection &pmt : ps.pmt)
            held.push_back(pmt.header.idField());
        for (const muxdecode::Pmt &pmt : muxdecode::DecodePmts(h.devicePmt(m_node.IP, p)))
            device.push_back(pmt.programNumber);
        std::sort(held.begin(), held.end());
        std::sort(device.begin(), device.end());
        if (held != device)
            faults << QStringLiteral("port %1: the window holds other PMTs").arg(p + 1);
    }
    return faults;
}

bool MuxCutShortTest::cut(const Variant &v, bool parse, int index, Answer answer, QStringList &faults)
{
    const QString where = QStringLiteral("%1, %2 cut at Set %3, %4")
                              .arg(QLatin1String(v.name), parse ? QStringLiteral("parse") : QStringLiteral("Apply"))
                              .arg(index)
                              .arg(QLatin1String(AnswerName(answer)));
    m_node = nodeOf(v, QStringLiteral("%1-%2-%3-%4").arg(v.outputs).arg(parse).arg(index).arg(int(answer)));
    std::unique_ptr<Harness> h = v.oldMux ? std::unique_ptr<Harness>(new OldMuxHarness) : std::make_unique<NewMuxHarness>();
    m_sink = {};
    m_sink.retry = ResultYes;
    if (!h->open(m_node)) {
        faults << where + QStringLiteral(": the window did not open");
        return false;
    }
    h->addPrograms();
    if (!h->apply() || !settle(*h)) {
        faults << where + QStringLiteral(": the set-up Apply did not go out");
        return false;
    }
    if (!parse)
        h->removeOneProgram();

    const bool lost = answer == Answer::LostNo || answer == Answer::LostYes;
    m_sink.retry = answer == Answer::LostYes ? ResultYes : ResultNo;
    const QString ip = m_node.IP;
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                         .arg(ip)
                         .arg(index)
                         .arg(lost ? QStringLiteral("true") : QStringLiteral("false"))
                         .toUtf8()
                         .constData());
    if (answer == Answer::RefusedReadBackFails)
        for (const char *block : {h->pmtBlock(), "NewMuxOneOutputTS", "MuxOutputTS"})
            (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2","count":1000})")
                                 .arg(ip, QLatin1String(block))
                                 .toUtf8()
                                 .constData());
    (void)SimControl(QStringLiteral(R"({"cmd":"clearJournal"})").toUtf8().constData());
    m_sink.shown.clear();
    const bool started = parse ? h->parseInput(0) : h->apply();
    const bool ended = settle(*h);
    const bool reached = FailedSets(SimJournal()) > 0;
    (void)SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip).toUtf8().constData());
    if (!started || !ended) {
        faults << where + QStringLiteral(": the step did not go out");
        return false;
    }
    for (const QString &text : m_sink.shown)
        if (text.contains(QLatin1String("NoLoad")))
            faults << where + QStringLiteral(": the read-back showed ") + text;
    // A read-back that failed could not take the device's blocks back.
    if (answer != Answer::RefusedReadBackFails)
        for (const QString &f : holdsTheDevices(v, *h, parse))
            faults << where + QStringLiteral(" (before the next Apply): ") + f;

    // The next step: after a refusal an Apply on the window as the cut left
    // it (a table whose Set was refused, and whose quiet read-back failed,
    // is read again first); after a lost answer, by turns an Apply or a
    // parse of input 2, on the window as the cut left it or after the
    // operator's reload.
    m_sink.retry = ResultYes;
    m_sink.shown.clear();
    const bool refused = answer == Answer::RefusedNo || answer == Answer::RefusedReadBackFails;
    const int next = refused ? 0 : index % 4;
    if (next >= 2)
        h->reload(m_node);
    const bool nextParse = next % 2 == 1;
    if (!(nextParse ? h->parseInput(1) : h->apply()))
        faults << where + QStringLiteral(": the next step was refused: ") + m_sink.shown.join(QLatin1String(" | "));
    else if (!settle(*h))
        faults << where + QStringLiteral(": the next step did not end");
    for (const QString &f : oracle(v, *h))
        faults << where + QStringLiteral(": ") + f;
    h->close();
    return reached;
}

void MuxCutShortTest::run(bool parse)
{
    // MUX_CUTSHORT_STEP ("parse" or "apply") runs one of the two, for the
    // test runner to run them side by side.
    const QByteArray only = qgetenv("MUX_CUTSHORT_STEP");
    if (!only.isEmpty() && only != (parse ? "parse" : "apply"))
        QSKIP("the other step's entry runs it");
    QFETCH(int, variant);
    const Variant &v = kVariants[variant];
    QStringList faults;
    int cuts = 0;
    for (int index = 0; index < 40; ++index) {
        bool reached = false;
        // The refusals that leave the step cut every time; the other two by turns.
        const Answer other = index % 2 ? Answer::LostYes : Answer::RefusedReadBackFails;
        for (Answer a : {Answer::RefusedNo, Answer::LostNo, other})
            reached = cut(v, parse, index, a, faults) || reached;
        if (!reached)
            break;
        ++cuts;
    }
    QVERIFY2(cuts > 1, qPrintable(QStringLiteral("only %1 Sets cut").arg(cuts)));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    qInfo("%s: %s cut at %d Sets", v.name, parse ? "parse" : "Apply", cuts);
}

// The lookup table's Set refused, retry No, and the quiet read-back cut at
// the bitrate block, before the table: the window still holds the device's
// table (it never read another), not an empty one.
void MuxCutShortTest::readBackCutBeforeTheLookupTableKeepsIt()
{
    QFETCH(int, variant);
    const Variant &v = kVariants[variant];
    m_node = nodeOf(v, QStringLiteral("lut-%1").arg(variant));
    const std::unique_ptr<Harness> h = v.oldMux ? std::unique_ptr<Harness>(new OldMuxHarness)
                                                : std::unique_ptr<Harness>(new NewMuxHarness);
    // Two rows on output 1: input 1 PID 4100 onto 5100, input 2 PID 4200 onto 5200.
    QVERIFY(storedblocks::StoreBlock(m_node.IP, h->lutBlock(), QByteArray::fromHex("00000410ec13010068105014")));
    QVERIFY(h->open(m_node));
    const QByteArray device = windowtest::LoadFromStandIn(h->lutBlock(), m_node.IP, 1200, 0);
    QCOMPARE(device.size(), 12);
    QCOMPARE(h->heldLut(), device);
    m_sink.retry = ResultNo;
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"%2"})")
                         .arg(m_node.IP, QLatin1String(h->lutBlock()))
                         .toUtf8()
                         .constData());
    (void)SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","block":"%2"})")
                         .arg(m_node.IP, QLatin1String(h->bitRateBlock()))
                         .toUtf8()
                         .constData());
    m_sink.shown.clear();
    QVERIFY(h->applyLookup());
    QVERIFY(settle(*h));
    (void)SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(m_node.IP).toUtf8().constData());
    QCOMPARE(windowtest::LoadFromStandIn(h->lutBlock(), m_node.IP, 1200, 0), device);
    QCOMPARE(h->heldLut(), device);
    for (const QString &text : m_sink.shown)
        QVERIFY2(!text.contains(QLatin1String("NoLoad")), qPrintable(text));
    h->close();
}

QTEST_MAIN(MuxCutShortTest)
#include "mux_cutshort_qtest.moc"
