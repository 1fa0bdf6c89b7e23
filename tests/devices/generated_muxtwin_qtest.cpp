// A step cut short on a multiplexer, then one follow-up and an Apply,
// against a twin: a second stand-in device of the same type takes the same
// operator steps without the failure.
//
// Each generated row, on the old multiplexer and the new one with 2 and 4
// outputs: both devices get the programs of inputs 1 and 2 on their output
// ports (which ones drawn; in half the rows the inputs with an EMM PID
// each, announced in their CATs; in one in three each port's SDT with a
// section 0 another operator filled, under another original_network_id,
// version and current_next), applied; then the step: an Apply (the old
// multiplexer's "Apply Program") sending programs of an input added onto a
// port or the last program of a port removed, or "Parse Program" on an
// input port 1 carries. On the device that step has its n-th Set refused
// and answered No, refused once and answered Yes, or its answer lost (the
// device took it) and answered No. A round of rows cuts every Set of the
// Apply and of the parse with each answer, in order (PlanOf); the
// follow-up, on both: nothing (an unedited Apply); the edit typed back
// (the added programs removed again); another edit (a program removed, or
// added where a port has none); the window closed and reopened. Then Apply
// on both.
//
// Where the step's blocks reached the device matters: a reopen drops an
// edit the device never took, and a parse given up leaves the window what it
// reads back. There the twin device is put back to hold what the device
// took of the step (each block the device kept as before the step, its own
// from before), and its window reopened. After the last Apply every block
// of the two devices is compared byte for byte (told with the decoded
// tables), and each device passes the receiver check (muxtwin.h; each PMT
// its input's, streams in order with their descriptors, every table whole).

#include "core/messages/mainmessages.h"
#include "tests/devices/muxtestsupport.h"
#include "tests/devices/support/muxharness.h"
#include "tests/devices/support/muxtwin.h"
#include "tests/devices/support/retrysink.h"
#include "tests/devices/support/simcontrol.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/support/seeds.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <random>
#include <set>
#include <tuple>

using namespace muxharness;

namespace {

constexpr uint32_t FirstSeed = 9100;

// `applySets` and `parseSets`: the Sets the Apply (the old multiplexer's
// "Apply Program") and the parse of the rows send.
struct Variant {
    const char *name;
    const char *key; // GENERATED_MUXTWIN_VARIANT runs this one alone (the test runner runs them side by side)
    bool oldMux;
    int outputs;
    int applySets, parseSets;
};
constexpr Variant kVariants[] = {{"old multiplexer", "oldmux", true, 1, 5, 4},
                                 {"new multiplexer, 2 outputs", "newmux2", false, 2, 12, 8},
                                 {"new multiplexer, 4 outputs", "newmux4", false, 4, 14, 10}};

enum class Step { Add, Remove, Parse };
enum class Answer { No, Yes, Lost };
enum class Follow { Unedited, TypedBack, AnotherEdit, Reopen };
constexpr int kAnswers = 3;

// What a row cuts and how it goes on.
struct Plan {
    Step step;
    int set; // the Set cut, counted from 0 in the twin's step
    Answer answer;
    Follow follow;
};

// The rows of a variant, 3 x (Apply Sets + parse Sets) a round: every Set
// of the Apply, then of the parse, each answered each way. The follow-up
// (the edit typed back after an Add alone; a reopen after a step given up)
// and the edit the Apply sends (programs added or one removed) turn with
// the Set, and move on by one at each further round and each `turn`.
Plan PlanOf(const Variant &v, int row, uint32_t turn)
{
    const int applyRows = kAnswers * v.applySets, rows = applyRows + kAnswers * v.parseSets;
    const bool parse = row % rows >= applyRows;
    const int at = row % rows - (parse ? applyRows : 0);
    const uint32_t round = uint32_t(row / rows) + turn;
    Plan plan{parse ? Step::Parse : Step::Add, at / kAnswers, Answer(at % kAnswers), Follow::Unedited};
    const uint32_t spin = uint32_t(plan.set) + round;
    if (parse) {
        static constexpr Follow kParseFollows[] = {Follow::Unedited, Follow::AnotherEdit, Follow::Reopen};
        plan.follow = kParseFollows[spin % std::size(kParseFollows)];
    } else {
        plan.follow = Follow(spin % 4);
        if (plan.follow != Follow::TypedBack && (spin / 4 + uint32_t(plan.answer)) % 2)
            plan.step = Step::Remove;
    }
    if (plan.answer == Answer::Yes && plan.follow == Follow::Reopen)
        plan.follow = Follow::AnotherEdit;
    return plan;
}

const char *const kStepNames[] = {"programs added, Apply", "a program removed, Apply", "parse"};
const char *const kAnswerNames[] = {"refused, No", "refused once, Yes", "answer lost, No"};
const char *const kFollowNames[] = {"an unedited Apply", "the edit typed back, Apply", "another edit, Apply",
                                    "close, reopen, Apply"};

// The boxes of a step that tell of no failure: its confirmation, the parse's end.
QStringList Told(const QStringList &shown)
{
    QStringList out;
    for (const QString &text : shown)
        if (!(text.contains(QLatin1String("Confirm")) && !text.contains(QLatin1String("Retry"))))
            out << text;
    return out;
}

// The blocks of the Sets a journal holds, in order; with `failedOnly` those refused.
QStringList SetsIn(const QString &journal, bool failedOnly)
{
    QStringList blocks;
    for (const QString &line : journal.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String("Set\t")) && (!failedOnly || line.endsWith(QLatin1String("\tfail"))))
            blocks << line.section(QLatin1Char('\t'), 1, 1);
    return blocks;
}

// One device and its window.
struct Side {
    TDevicenode node;
    std::unique_ptr<Harness> h;
    QString name;
};

} // namespace

class GeneratedMuxTwinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }
    void twins_data();
    void twins();
    void cleanupTestCase() { SetMainWindowSink(nullptr); }

private:
    // One row; what went wrong.
    QStringList row(const Variant &v, int n, uint32_t seed);
    bool start(const Variant &v, uint32_t seed, std::mt19937 &rng);
    bool settle(Side &s);
    // The step on one side; false when the window refused to start it.
    bool step(Side &s);
    void followUp(Side &s);
    // An Apply on one side: started, and no box told of a failure.
    bool apply(Side &s, QStringList &told);
    QStringList receiver(Side &s, const QString &after);
    int programsOn(Side &s, int page) const;
    // Both inputs with an EMM PID their CATs announce, on both devices.
    bool giveInputEmms(const Variant &v);
    static int EmmPid(int input) { return 0x1F00 + 0x10 * input; }
    // Each port's SDT with a section 0 another operator filled by hand, on both devices.
    bool giveHandSdts(const Variant &v, int originalNetworkId, uint8_t versionByte);
    // Where a given-up step left the device holding some of the step's
    // blocks: the twin put back to hold them too (its own blocks from
    // before the step where the device kept those) and reopened. `follows`
    // false: the device holds a block that is neither. False when the twin
    // did not take its blocks or its window did not reopen.
    bool twinTakes(const muxtwin::Stored &before, const muxtwin::Stored &after, QStringList &trail, bool &follows);

    QTemporaryDir m_dir;
    muxsteps::Sink m_sink;
    Side m_cut, m_twin;
    Variant m_v{};
    Step m_step = Step::Add;
    Follow m_follow = Follow::Unedited;
    bool m_emms = false;
    QString m_handSdt; // empty: the SDTs as the stand-in starts them
    int m_page = 0, m_input = 0, m_added = 0, m_otherPage = 0;
    int m_receiverOnly = 0, m_withoutStep = 0, m_partial = 0, m_compared = 0, m_handSdts = 0;
    // The Sets each step kind (0 Apply, 1 parse) sent, and those cut with each answer.
    int m_sets[2] = {0, 0};
    std::set<std::tuple<int, int, int>> m_cuts;
};

void GeneratedMuxTwinTest::twins_data()
{
    QTest::addColumn<int>("variant");
    const QByteArray only = qgetenv("GENERATED_MUXTWIN_VARIANT");
    for (int v = 0; v < int(std::size(kVariants)); ++v)
        if (only.isEmpty() || only == kVariants[v].key)
            QTest::newRow(kVariants[v].name) << v;
}

bool GeneratedMuxTwinTest::giveInputEmms(const Variant &v)
{
    const char *program = v.oldMux ? "MuxAllTS" : "NewMuxAllTS";
    const char *cat = v.oldMux ? "MuxInputCAT" : "NewMuxInputCAT";
    for (const Side *s : {&m_cut, &m_twin}) {
        const auto block = muxtwin::WithInputEmms(windowtest::LoadFromStandIn(program, s->node.IP, 65534),
                                                  [](int port) { return EmmPid(port); });
        if (!block || !storedblocks::StoreBlock(s->node.IP, program, *block))
            return false;
        for (int input : {0, 1})
            if (!storedblocks::StoreBlock(s->node.IP, cat, muxtwin::InputCat({{0x0B00 + input, EmmPid(input)}}), input))
                return false;
    }
    return true;
}

bool GeneratedMuxTwinTest::giveHandSdts(const Variant &v, int originalNetworkId, uint8_t versionByte)
{
    const char *sdt = v.oldMux ? "MuxOutputSDT" : "NewMuxOutputSDT";
    const char *program = v.oldMux ? "MuxOutputTS" : "NewMuxOneOutputTS";
    for (const Side *s : {&m_cut, &m_twin})
        for (int p = 0; p < v.outputs; ++p) {
            const auto block = muxdecode::DecodeBlock(windowtest::LoadFromStandIn(program, s->node.IP, 65534, p),
                                                      v.oldMux ? muxdecode::OldMux : muxdecode::NewMux);
            if (!storedblocks::StoreBlock(s->node.IP, sdt,
                                          muxdecode::FullHandSdtSection(block ? block->tsid : 1, originalNetworkId, versionByte), p))
                return false;
        }
    return true;
}

bool GeneratedMuxTwinTest::start(const Variant &v, uint32_t seed, std::mt19937 &rng)
{
    UseFreshSimState(m_dir, QStringLiteral("twin-%1-%2").arg(v.outputs).arg(seed));
    m_cut = {v.oldMux ? SimOldMuxNode() : SimNewMuxNode(), nullptr, QStringLiteral("device")};
    // The library is loaded by the first call; the devices are added then.
    (void)windowtest::LoadFromStandIn(v.oldMux ? "MuxParam" : "NewMuxParam", m_cut.node.IP, 368, 0);
    const auto add = [&](TDevicenode &node, const QString &sn, const QString &ip, int capability) {
        node.SN = sn;
        node.IP = ip;
        node.Capability = capability;
        return SimControl(qPrintable(QStringLiteral(R"({"cmd":"addDevice","device":{"sn":"%1","ip":"%2","type":"%3",)"
                                                    R"("hw":"%4","sw":"%5","capability":"0x%6"}})")
                                         .arg(sn, ip, node.TypeKey, node.HardwareVersion, node.SoftwareVersion)
                                         .arg(capability, 4, 16, QLatin1Char('0'))))
            .has_value();
    };
    m_twin = {m_cut.node, nullptr, QStringLiteral("twin")};
    if (v.outputs == 4 && !add(m_cut.node, QStringLiteral("SIM1097"), QStringLiteral("192.168.10.97"), 0x0408))
        return false;
    if (!add(m_twin.node, QStringLiteral("SIMTWIN"), QStringLiteral("192.168.10.98"), m_cut.node.Capability))
        return false;
    // In half the rows both inputs carry an EMM PID their CATs announce.
    m_emms = rng() % 2 == 1;
    if (m_emms && !giveInputEmms(v))
        return false;
    // In one row in three each port's SDT starts with a section 0 another
    // operator filled by hand, under another original_network_id, version
    // and current_next: the services of the programs spill into section 1,
    // which every Add, Remove and parse keeps one whole table with section 0.
    m_handSdt.clear();
    if (rng() % 3 == 0) {
        static const int networkIds[] = {8442, 0x1FFF, 65535};
        const int onid = networkIds[rng() % std::size(networkIds)];
        const uint8_t versionByte = uint8_t(0xC0 | (rng() % 32) << 1 | rng() % 2);
        if (!giveHandSdts(v, onid, versionByte))
            return false;
        m_handSdt = QStringLiteral("SDT section 0 full (original_network_id %1, version byte 0x%2)")
                        .arg(onid).arg(versionByte, 2, 16, QLatin1Char('0'));
        ++m_handSdts;
    }
    for (Side *s : {&m_cut, &m_twin}) {
        s->h = v.oldMux ? std::unique_ptr<Harness>(new OldMuxHarness) : std::unique_ptr<Harness>(new NewMuxHarness);
        if (!s->h->open(s->node))
            return false;
    }
    return true;
}

bool GeneratedMuxTwinTest::settle(Side &s)
{
    const bool ended = WaitUntil([&] { return !s.h->running(); }, 15000);
    if (std::exchange(m_sink.refreshed, false))
        s.h->reload(s.node);
    return ended;
}

int GeneratedMuxTwinTest::programsOn(Side &s, int page) const
{
    const muxdecode::Block t = s.h->heldTable(page);
    return int(t.programs.size());
}

bool GeneratedMuxTwinTest::step(Side &s)
{
    switch (m_step) {
    case Step::Add: s.h->addInput(m_page, m_input); break;
    case Step::Remove: s.h->removeLast(m_page); break;
    case Step::Parse: return s.h->parseInput(m_input);
    }
    return s.h->apply();
}

void GeneratedMuxTwinTest::followUp(Side &s)
{
    switch (m_follow) {
    case Follow::Unedited: break;
    case Follow::TypedBack:
        for (int n = 0; n < m_added; ++n)
            s.h->removeLast(m_page);
        break;
    case Follow::AnotherEdit:
        if (programsOn(s, m_otherPage) > 0)
            s.h->removeLast(m_otherPage);
        else
            s.h->addInput(m_otherPage, 0);
        break;
    case Follow::Reopen:
        s.h->close();
        (void)s.h->open(s.node);
        break;
    }
}

bool GeneratedMuxTwinTest::apply(Side &s, QStringList &told)
{
    m_sink.shown.clear();
    const bool started = s.h->apply();
    const bool ended = settle(s);
    told = Told(m_sink.shown);
    return started && ended && told.isEmpty();
}

QStringList GeneratedMuxTwinTest::receiver(Side &s, const QString &after)
{
    QStringList faults;
    for (const QString &f : muxtwin::ReceiverFaults(muxtwin::StoredOf(s.node.IP, muxtwin::WrittenBlocks(m_v.oldMux, m_v.outputs)),
                                                    m_v.oldMux, m_v.outputs, s.node.IP))
        faults << QStringLiteral("the %1 after %2: %3").arg(s.name, after, f);
    return faults;
}

bool GeneratedMuxTwinTest::twinTakes(const muxtwin::Stored &before, const muxtwin::Stored &after, QStringList &trail,
                                     bool &follows)
{
    const muxtwin::Stored took = muxtwin::StoredOf(m_cut.node.IP, muxtwin::WrittenBlocks(m_v.oldMux, m_v.outputs));
    muxtwin::Stored putBack;
    QStringList neither;
    for (const auto &[name, bytes] : took) {
        if (muxtwin::SameBlock(name, bytes, after.at(name)))
            continue;
        if (muxtwin::SameBlock(name, bytes, before.at(name)))
            putBack[name] = before.at(name);
        else
            neither << QStringLiteral("%1 %2").arg(QString::fromLatin1(name.name)).arg(name.index);
    }
    follows = neither.isEmpty();
    if (!follows) {
        ++m_receiverOnly;
        trail << QStringLiteral("the device holds blocks neither as before the step nor as the twin's step left them (%1): no twin")
                     .arg(neither.join(QStringLiteral(", ")));
        return true;
    }
    if (putBack.empty())
        return true;
    const bool none = muxtwin::ProgramBlocks(took) == muxtwin::ProgramBlocks(before);
    ++(none ? m_withoutStep : m_partial);
    QStringList names;
    for (const auto &[name, bytes] : putBack) {
        names << QStringLiteral("%1 %2").arg(QString::fromLatin1(name.name)).arg(name.index);
        if (!storedblocks::StoreBlock(m_twin.node.IP, name.name.constData(), bytes, name.index))
            return false;
    }
    trail << QStringLiteral("the twin put back to the blocks the device took (%1 as before the step)").arg(names.join(QStringLiteral(", ")));
    m_twin.h->close();
    return m_twin.h->open(m_twin.node);
}

QStringList GeneratedMuxTwinTest::row(const Variant &v, int n, uint32_t seed)
{
    std::mt19937 rng(seed);
    m_v = v;
    m_sink = {};
    m_sink.retry = ResultYes;
    if (!start(v, seed, rng))
        return {QStringLiteral("seed %1: the stand-in did not take the two devices").arg(seed)};
    const std::vector<muxtwin::BlockName> names = muxtwin::WrittenBlocks(v.oldMux, v.outputs);
    // The set-up, the same on both: port 1 carries input `first`, port 2
    // (the other port the window has a page of) none, one or both inputs.
    const int pages = std::min(v.outputs, 2);
    const int first = int(rng() % 2);
    std::vector<std::vector<int>> setup{std::size_t(pages)};
    setup[0] = {first};
    for (int p = 1; p < pages; ++p)
        for (int input : {0, 1})
            if (rng() % 2)
                setup[std::size_t(p)].push_back(input);
    const Plan plan = PlanOf(v, n, testseeds::Offset());
    m_step = plan.step;
    const Answer answer = plan.answer;
    m_follow = plan.follow;
    m_page = m_step == Step::Parse ? 0 : int(rng() % uint32_t(pages));
    if (m_step == Step::Add) {
        // An input the port does not carry yet.
        const std::vector<int> &on = setup[std::size_t(m_page)];
        m_input = std::find(on.begin(), on.end(), 0) == on.end() ? 0 : 1;
        if (on.size() == 2) {
            m_step = Step::Remove;
            if (m_follow == Follow::TypedBack)
                m_follow = Follow::Unedited;
        }
    } else {
        m_input = first;
    }
    if (m_step == Step::Remove && setup[std::size_t(m_page)].empty())
        m_page = 0;
    m_otherPage = int(rng() % uint32_t(pages));
    QStringList trail{QStringLiteral("set-up")};
    for (std::size_t p = 0; p < setup.size(); ++p) {
        QStringList inputs;
        for (int input : setup[p])
            inputs << QString::number(input + 1);
        trail.last() += QStringLiteral(" port %1 {%2}").arg(p + 1).arg(inputs.join(QLatin1Char(',')));
    }
    if (m_emms)
        trail.last() += QStringLiteral(", inputs with EMM PIDs");
    if (!m_handSdt.isEmpty())
        trail.last() += QStringLiteral(", ") + m_handSdt;
    const auto fault = [&](const QStringList &faults) {
        return faults.isEmpty() ? QStringList()
                                : QStringList{QStringLiteral("seed %1: %2").arg(seed).arg(trail.join(QStringLiteral("; ")))} + faults;
    };
    QStringList told;
    for (Side *s : {&m_cut, &m_twin}) {
        for (std::size_t p = 0; p < setup.size(); ++p)
            for (int input : setup[p])
                s->h->addInput(int(p), input);
        if (!apply(*s, told))
            return fault({QStringLiteral("the %1's set-up Apply did not go through: %2").arg(s->name, told.join(QLatin1String(" | ")))});
    }
    if (const QStringList apart = muxtwin::TwinDifferences(muxtwin::StoredOf(m_cut.node.IP, names),
                                                           muxtwin::StoredOf(m_twin.node.IP, names), v.oldMux);
        !apart.isEmpty())
        return fault(QStringList{QStringLiteral("the twins start apart")} + apart);

    // The twin's step first, through: the Sets it sends, its blocks before and after.
    const muxtwin::Stored before = muxtwin::StoredOf(m_twin.node.IP, names);
    const int programsBefore = programsOn(m_twin, m_page);
    (void)SimControl(R"({"cmd":"clearJournal"})");
    m_sink.shown.clear();
    const bool twinStarted = step(m_twin);
    if (!twinStarted || !settle(m_twin))
        return fault({QStringLiteral("the twin's %1 did not go out: %2").arg(QLatin1String(kStepNames[int(m_step)]),
                                                                              m_sink.shown.join(QLatin1String(" | ")))});
    const QStringList setBlocks = SetsIn(SimJournal(), false);
    const int sets = int(setBlocks.size());
    m_added = std::max(0, programsOn(m_twin, m_page) - programsBefore);
    const muxtwin::Stored after = muxtwin::StoredOf(m_twin.node.IP, names);
    const int kind = m_step == Step::Parse ? 1 : 0;
    const int index = sets > 0 ? plan.set % sets : 0;
    m_sets[kind] = std::max(m_sets[kind], sets);
    m_cuts.insert({kind, index, int(answer)});
    trail << QStringLiteral("%1 (port %2, input %3), Set %4 of %5 (%6) cut, %7, then %8")
                 .arg(QLatin1String(kStepNames[int(m_step)])).arg(m_page + 1).arg(m_input + 1).arg(index + 1).arg(sets)
                 .arg(setBlocks.value(index), QLatin1String(kAnswerNames[int(answer)]), QLatin1String(kFollowNames[int(m_follow)]));

    // The device's step, cut.
    const QString ip = m_cut.node.IP;
    m_sink.retry = answer == Answer::Yes ? ResultYes : ResultNo;
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                                    .arg(ip).arg(index).arg(QLatin1String(answer == Answer::Lost ? "true" : "false"))));
    (void)SimControl(R"({"cmd":"clearJournal"})");
    m_sink.shown.clear();
    const bool cutStarted = step(m_cut);
    const bool cutEnded = settle(m_cut);
    const bool reached = !SetsIn(SimJournal(), true).isEmpty();
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
    m_sink.retry = ResultYes;
    if (!cutStarted || !cutEnded)
        return fault({QStringLiteral("the device's step did not go out: ") + m_sink.shown.join(QLatin1String(" | "))});
    if (!reached)
        return fault({QStringLiteral("the cut Set was never sent")});

    // Where the window no longer holds the step (a parse given up reads the
    // device back; a reopen reads it afresh), the twin is brought to hold
    // what the device took of it.
    bool twinFollows = true;
    if (answer != Answer::Yes && (m_step == Step::Parse || m_follow == Follow::Reopen)) {
        if (!twinTakes(before, after, trail, twinFollows))
            return fault({QStringLiteral("the twin did not take the blocks the device holds, or its window did not reopen")});
    }

    for (Side *s : {&m_cut, &m_twin})
        followUp(*s);
    QStringList faults;
    QStringList cutTold, twinTold;
    const bool cutThrough = apply(m_cut, cutTold);
    const bool twinThrough = apply(m_twin, twinTold);
    if (cutThrough)
        faults << receiver(m_cut, QStringLiteral("the follow-up"));
    if (twinThrough)
        faults << receiver(m_twin, QStringLiteral("the follow-up"));
    if (!twinFollows)
        return fault(faults);
    if (cutThrough != twinThrough || cutTold != twinTold)
        faults << QStringLiteral("the follow-up's Apply: the device's %1 (%2), the twin's %3 (%4)")
                      .arg(QLatin1String(cutThrough ? "went through" : "did not"), cutTold.join(QLatin1String(" | ")),
                           QLatin1String(twinThrough ? "went through" : "did not"), twinTold.join(QLatin1String(" | ")));
    else if (cutThrough) {
        ++m_compared;
        faults << muxtwin::TwinDifferences(muxtwin::StoredOf(ip, names), muxtwin::StoredOf(m_twin.node.IP, names), v.oldMux);
    }
    if (qEnvironmentVariableIsSet("GENERATED_MUXTWIN_TRAIL"))
        qInfo("seed %u: %s", seed, qPrintable(trail.join(QStringLiteral("; "))));
    return fault(faults);
}

void GeneratedMuxTwinTest::twins()
{
    QFETCH(int, variant);
    const Variant &v = kVariants[variant];
    SetMainWindowSink(&m_sink);
    m_receiverOnly = m_withoutStep = m_partial = m_compared = m_handSdts = 0;
    m_sets[0] = m_sets[1] = 0;
    m_cuts.clear();
    const int round = kAnswers * (v.applySets + v.parseSets);
    const int count = testseeds::Count(round);
    QStringList failures;
    for (int n = 0; n < count; ++n) {
        const uint32_t seed = testseeds::Seed(FirstSeed + uint32_t(1000 * variant + n));
        const QStringList faults = row(v, n, seed);
        for (Side *s : {&m_cut, &m_twin})
            if (s->h)
                s->h->close();
        if (!faults.isEmpty())
            failures << faults.join(QStringLiteral("\n    "));
    }
    SetMainWindowSink(nullptr);
    qInfo("%s: %d rows, %d compared with the twin (%d with the twin without the step, %d with the twin put back to "
          "the blocks the device took), %d by the receiver check alone, %d on a full hand-filled SDT section 0; "
          "%d cuts of %d Apply Sets and %d parse Sets, each answered 3 ways",
          v.name, count, m_compared, m_withoutStep, m_partial, m_receiverOnly, m_handSdts, int(m_cuts.size()),
          m_sets[0], m_sets[1]);
    // A round of rows reaches every Set of each step with each answer: a
    // step that sends more Sets than the table above leaves some unreached.
    QStringList unreached;
    if (count >= round)
        for (int kind : {0, 1})
            for (int set = 0; set < m_sets[kind]; ++set)
                for (int answer = 0; answer < kAnswers; ++answer)
                    if (!m_cuts.count({kind, set, answer}))
                        unreached << QStringLiteral("%1 Set %2 %3").arg(QLatin1String(kind ? "parse" : "Apply")).arg(set + 1)
                                         .arg(QLatin1String(kAnswerNames[answer]));
    QVERIFY2(unreached.isEmpty(), qPrintable(QStringLiteral("never cut: ") + unreached.join(QStringLiteral(", "))));
    QVERIFY2(failures.isEmpty(), qPrintable(QStringLiteral("%1 of %2 rows:\n").arg(failures.size()).arg(count)
                                            + failures.join(QLatin1Char('\n'))));
}

QTEST_MAIN(GeneratedMuxTwinTest)
#include "generated_muxtwin_qtest.moc"
