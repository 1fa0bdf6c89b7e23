// Generated cut steps on the IP encoder's output page (firmware before
// "2.0.0"), run against the stand-in with real operations.
//
// Twin rows: two devices seeded alike; on both a program is added from an
// encoder port, or one of the output's removed, then "Apply ". On the cut
// device that Apply has its n-th Set refused, or taken with its answer lost,
// and the retry answered No; the twin's
// goes through. Then the follow-up on both: an unedited "Apply "; close,
// reopen and "Apply "; or a backup saved, opened and applied. After it every
// output block of the two devices is compared byte for byte, and each device
// passes the receiver check (one PMT and one SDT service per program,
// nothing else announced, every table whole).
//
// Backup rows: a backup saved; another console then sets the parameter and
// channel blocks' bytes the pages neither show nor write. The backup opened,
// its Apply refused at its n-th Set and given up, the read-back cut at a
// Load (once, or at every Load until the test lifts it). The next "Apply "
// and "Apply All" then carry those bytes as the device held them where the
// device did not take the file's, never the file's; while the device cannot
// be read they are refused with "Error In LoadingParam" naming the blocks.
//
// Channel rows: the same on firmware "2.0.0", whose window opened from a
// backup sends through the channel pages' "Apply" and "Apply All" (no
// backup button): one of them refused and given up, the read-back cut.
// IP encoder-multiplexer rows: its "Apply  Backup Parameters" so cut, then
// the channel pages' sends, "Apply All" and a channel's "Apply", meet the
// same rule.
// Seeds through ZEVU_SEEDS (tests/support/seeds.h).

#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrtrees.h"
#include "tests/devices/support/muxblockdecode.h"
#include "tests/devices/support/muxscrstepfaults.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/variantmatrix.h"
#include "tests/support/seeds.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTreeWidget>

#include <functional>
#include <random>

namespace {

using storedblocks::LoadBlock;
using storedblocks::StoreBlock;
using Random = std::mt19937;

enum Edit { AddProgram, RemoveProgram, EditCount, AddPort = EditCount };
// A refusal answered Yes goes through at once: nothing is cut.
enum Answer { AnswerNo, AnswerLost, AnswerCount };
enum Follow { Unedited, Reopen, Backup, FollowCount };

const char *const kEditNames[] = {"program added", "program removed"};
const char *const kAnswerNames[] = {"No", "answer lost"};
const char *const kFollowNames[] = {"unedited Apply", "reopen, Apply", "backup saved, opened, applied"};

// The Sets of "Apply " ("IPEncParam", "IPEncIPParam", "IPEncAllProg", then
// the output CAT, PMT, SDT and NIT) and of the backup's Apply, which sends
// the channel block first.
constexpr int kApplySets = 7;
constexpr int kBackupSets = 4;  // the channel, parameter, TS-over-IP and program blocks
constexpr int kReadBackLoads = 6;
const char *const kBackupBlocks[kBackupSets] = {"IPEncAllEncParam", "IPEncParam", "IPEncIPParam", "IPEncAllProg"};

// The channel rows' sends: one channel's "Apply" or "Apply All"; the
// read-back of firmware "2.0.0" loads the parameter, TS-over-IP and channel
// blocks.
enum ChannelSend { OneChannel, AllChannels, ChannelSendCount };
const char *const kChannelSendNames[] = {"a channel's Apply", "Apply All"};
constexpr int kChannelReadBackLoads = 3;

// The IP encoder-multiplexer's backup send: the channel, lookup,
// TS-over-IP, parameter and program blocks, then the tables; its read-back
// loads the parameter, TS-over-IP and lookup blocks, the input and output
// program blocks, the bitrates and the channel block.
constexpr int kMuxBackupSets = 5;
const char *const kMuxBackupBlocks[kMuxBackupSets] = {"IPEncMuxAllEncParam", "IPEncMuxLut", "IPEncMuxIPParam",
                                                      "IPEncMuxParam", "IPEncMuxAllProg"};
constexpr int kMuxReadBackLoads = 7;

const char *const kOutputBlocks[] = {"OutputTS", "OutputPMT", "OutputSDT", "OutputCAT", "OutputNIT", "Param",
                                     "IPParam", "AllEncParam"};

// The bytes of the 92-byte parameter block the output page neither shows
// nor writes, and of each 324-byte channel record past what its page reads.
constexpr int kParamHiddenFrom = 5, kParamHiddenTo = 68;
constexpr int kChannelHiddenFrom = 100, kChannelHiddenTo = 120;

int Below(Random &r, int n) { return int(r() % unsigned(n)); }

struct Side {
    TDevicenode *record = nullptr;
    QByteArray ip;
    QString name;
    muxscrsteps::Kind kind() const { return {"IPEnc", "IPEnc", ip.constData(), "1.8.0", record->Capability}; }
    TFrmIPEnc *window() const { return qobject_cast<TFrmIPEnc *>(DeviceWindowOf(record)); }
    TFrmIPEncMux *muxWindow() const { return qobject_cast<TFrmIPEncMux *>(DeviceWindowOf(record)); }
    TMuxScrFamilyFrame *frame() const { return qobject_cast<TMuxScrFamilyFrame *>(DeviceWindowOf(record)); }
};

// The device kinds of the rows: the IP encoder before and from "2.0.0", the
// IP encoder-multiplexer with four channels and the TS-over-IP board.
struct DeviceKind {
    const char *type, *sw;
    qint64 capability;
};
constexpr DeviceKind kOldIPEnc{"IPEnc", "1.8.0", 0x1008};
constexpr DeviceKind kIPPageIPEnc{"IPEnc", "2.0.0", 0x1008};
constexpr DeviceKind kIPEncMux{"IPEncMux", "2.2.0", 0x1004};

}  // namespace

class GeneratedIPEncCutTwinTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void twins_data();
    void twins();
    void backupCuts_data();
    void backupCuts();
    void channelCuts_data();
    void channelCuts();
    void muxBackupCuts_data();
    void muxBackupCuts();

private:
    QStringList twinRow(int edit, int set, int answer, int follow, quint32 seed);
    QStringList backupRow(int set, int loadCut, bool unreadable, quint32 seed);
    QStringList channelRow(int send, int loadCut, bool unreadable, quint32 seed);
    QStringList muxBackupRow(int set, int loadCut, bool unreadable, quint32 seed);

    bool present(Side &s, const QString &name, const DeviceKind &kind = kOldIPEnc);
    bool open(Side &s);
    // The other console's change after a backup was saved: the channel
    // records' bytes no page reads, drawn from `random`, stored on the
    // device. `file` and `device` get the block before and after.
    bool scribbleChannels(const Side &s, const char *block, Random &random, QByteArray &file, QByteArray &device);
    // Each record's bytes no page reads, as the device now holds them, must
    // be `wanted`'s (`wantedName` says whose they are).
    void expectHiddenChannels(const Side &s, const char *block, const QByteArray &wanted, const char *wantedName);
    // The channel pages' sends of the window (channel -1: "Apply All"), and
    // its other send (the IP page's "Apply", or "Apply "); true when it went
    // through (no box, no step given up).
    bool pressChannels(Side &s, int channel);
    bool pressOther(Side &s);
    // "Parse Program" on the IP encoder-multiplexer's last input port.
    bool pressParse(Side &s);
    // While the window lists unknown blocks, each of its sends is refused
    // naming them.
    void expectRefusedWhileUnknown(Side &s, int channel);
    QStringList rowReport(quint32 seed) const;
    void armLoadCut(const Side &s, int loadCut, bool unreadable) const;
    // Presses the Apply the output page shows ("Apply " or "Apply  Backup
    // Parameters"); true when it went through (no box, no step given up).
    bool apply(Side &s);
    void editOutput(Side &s, int edit, Random &random);
    void reopen(Side &s);
    void saveAndOpenBackup(Side &s, const QString &path);
    void receiver(const Side &s, const QString &after);
    void compareTwins(const Side &cut, const Side &twin);
    void armCut(const Side &s, int set, bool lost) const;
    void clearFailures(const Side &s) const;

    QTemporaryDir m_dir;
    muxscrsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_next = 0;
    QStringList m_faults, m_steps;
};

void GeneratedIPEncCutTwinTest::initTestCase()
{
    QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
}

void GeneratedIPEncCutTwinTest::cleanupTestCase()
{
    psi::setMessageSink({});
    QVERIFY(windowtest::CloseWindowArea(m_area));
    SetMainWindowSink(nullptr);
}

bool GeneratedIPEncCutTwinTest::present(Side &s, const QString &name, const DeviceKind &kind)
{
    variants::Variant v;
    v.tag = "IPEnc cut";
    v.type = kind.type;
    v.sw = kind.sw;
    v.capability = kind.capability;
    s.record = m_records.keep(variants::RecordOf(v, 7000 + m_next++));
    s.ip = s.record->IP.toLatin1();
    s.name = name;
    return variants::Present(v, *s.record);
}

bool GeneratedIPEncCutTwinTest::open(Side &s)
{
    return windowtest::OpenFromStandIn<TMuxScrFamilyFrame>(s.record) && windowtest::Settled();
}

bool GeneratedIPEncCutTwinTest::apply(Side &s)
{
    TFrmIPEnc *w = s.window();
    m_sink.messages.clear();
    m_sink.gaveUp = m_sink.stopped = false;
    const bool backup = w && !w->applyBackupButton()->isHidden() && w->applyBackupButton()->isEnabled();
    const bool started = w && (backup ? w->applyBackup() : w->applyOutput());
    windowtest::Settled();
    return started && !m_sink.gaveUp && m_sink.messages.isEmpty();
}

void GeneratedIPEncCutTwinTest::editOutput(Side &s, int edit, Random &random)
{
    TFrmIPEnc *w = s.window();
    if (!w) {
        m_faults << QStringLiteral("the %1 window is gone").arg(s.name);
        return;
    }
    if (edit == AddProgram || edit == AddPort) {
        // A program of a port (or a port with its programs), drawn alike on both sides.
        std::vector<QTreeWidgetItem *> items;
        for (int p = 0; p < w->inputTree()->topLevelItemCount(); ++p) {
            QTreeWidgetItem *port = w->inputTree()->topLevelItem(p);
            bool programs = false;
            for (int i = 0; i < port->childCount(); ++i)
                if (muxscr::KindOf(muxscr::NodeState(port->child(i))) == muxscr::TreeNodeKind::Program) {
                    programs = true;
                    if (edit == AddProgram)
                        items.push_back(port->child(i));
                }
            if (programs && edit == AddPort)
                items.push_back(port);
        }
        if (items.empty()) {
            m_faults << QStringLiteral("the %1 window's encoder ports hold no program").arg(s.name);
            return;
        }
        w->inputTree()->clearSelection();
        items[std::size_t(Below(random, int(items.size())))]->setSelected(true);
        w->addSelectedPrograms();
        return;
    }
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    std::vector<QTreeWidgetItem *> programs;
    for (int i = 0; root && i < root->childCount(); ++i)
        if (muxscr::KindOf(muxscr::NodeState(root->child(i))) == muxscr::TreeNodeKind::Program)
            programs.push_back(root->child(i));
    if (programs.empty()) {
        m_faults << QStringLiteral("the %1 output holds no program to remove").arg(s.name);
        return;
    }
    w->outputTree()->clearSelection();
    programs[std::size_t(Below(random, int(programs.size())))]->setSelected(true);
    w->removeSelected();
}

void GeneratedIPEncCutTwinTest::reopen(Side &s)
{
    if (TFrmIPEnc *w = s.window())
        if (QMdiSubWindow *sub = w->subWindow())
            sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    windowtest::WaitForOperations();
    if (!open(s))
        m_faults << QStringLiteral("the %1 window did not reopen").arg(s.name);
}

void GeneratedIPEncCutTwinTest::saveAndOpenBackup(Side &s, const QString &path)
{
    QFile::remove(path);
    if (!SaveBackupFile(s.window(), *s.record, path) || !windowtest::Settled() || !QFile::exists(path)) {
        m_faults << QStringLiteral("the %1 backup was not saved").arg(s.name);
        return;
    }
    if (!OpenDeviceFromBackup(s.record, path) || !windowtest::Settled() || !s.window() || !s.window()->fromBackup())
        m_faults << QStringLiteral("the %1 backup did not open").arg(s.name);
}

void GeneratedIPEncCutTwinTest::receiver(const Side &s, const QString &after)
{
    if (const QString fault = muxscrsteps::ReceiverFault(s.kind()); !fault.isEmpty())
        m_faults << QStringLiteral("the %1 device after %2: %3").arg(s.name, after, fault);
}

void GeneratedIPEncCutTwinTest::compareTwins(const Side &cut, const Side &twin)
{
    for (const char *suffix : kOutputBlocks) {
        const QByteArray a = muxscrsteps::Device(cut.kind(), suffix), b = muxscrsteps::Device(twin.kind(), suffix);
        if (a == b)
            continue;
        int at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        m_faults << QStringLiteral("the devices' IPEnc%1 differ at byte %2: %3 | twin %4")
                        .arg(QLatin1String(suffix))
                        .arg(at)
                        .arg(QString::fromLatin1(a.mid(at, 12).toHex(' ')), QString::fromLatin1(b.mid(at, 12).toHex(' ')));
    }
    if (!m_faults.isEmpty()) {
        const auto services = [](const Side &s) {
            QStringList ids;
            for (const int id : muxdecode::SdtServiceIds(muxscrsteps::Device(s.kind(), "OutputSDT")))
                ids << QString::number(id);
            return ids.join(QLatin1Char(','));
        };
        m_faults << QStringLiteral("SDT services: cut {%1}, twin {%2}").arg(services(cut), services(twin));
    }
}

void GeneratedIPEncCutTwinTest::armCut(const Side &s, int set, bool lost) const
{
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                                    .arg(QString::fromLatin1(s.ip))
                                    .arg(set)
                                    .arg(QLatin1String(lost ? "true" : "false"))));
}

void GeneratedIPEncCutTwinTest::clearFailures(const Side &s) const
{
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(QString::fromLatin1(s.ip))));
}

void GeneratedIPEncCutTwinTest::armLoadCut(const Side &s, int loadCut, bool unreadable) const
{
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":%2,"count":%3})")
                                    .arg(QString::fromLatin1(s.ip))
                                    .arg(loadCut)
                                    .arg(unreadable ? 1000 : 1)));
}

QStringList GeneratedIPEncCutTwinTest::rowReport(quint32 seed) const
{
    if (m_faults.isEmpty())
        return {};
    return QStringList{QStringLiteral("seed %1; steps: %2").arg(seed).arg(m_steps.join(QStringLiteral("; ")))} + m_faults;
}

bool GeneratedIPEncCutTwinTest::scribbleChannels(const Side &s, const char *block, Random &random, QByteArray &file,
                                                 QByteArray &device)
{
    file = LoadBlock(QString::fromLatin1(s.ip), block, 2592);
    if (file.size() != 2592)
        return false;
    device = file;
    for (int c = 0; c < 8; ++c)
        for (int i = c * 324 + kChannelHiddenFrom; i < c * 324 + kChannelHiddenTo; ++i)
            device[i] = char(random());
    return StoreBlock(QString::fromLatin1(s.ip), block, device);
}

void GeneratedIPEncCutTwinTest::expectHiddenChannels(const Side &s, const char *block, const QByteArray &wanted,
                                                     const char *wantedName)
{
    const QByteArray held = LoadBlock(QString::fromLatin1(s.ip), block, 2592);
    for (int c = 0; c < 8; ++c) {
        const int from = c * 324 + kChannelHiddenFrom, length = kChannelHiddenTo - kChannelHiddenFrom;
        if (held.mid(from, length) != wanted.mid(from, length)) {
            m_faults << QStringLiteral("%1 channel %2's unread bytes are not the %3's: %4")
                            .arg(QLatin1String(block))
                            .arg(c + 1)
                            .arg(QLatin1String(wantedName), QString::fromLatin1(held.mid(from, length).toHex()));
            return;
        }
    }
}

bool GeneratedIPEncCutTwinTest::pressChannels(Side &s, int channel)
{
    m_sink.messages.clear();
    m_sink.gaveUp = m_sink.stopped = false;
    bool started = false;
    if (TFrmIPEnc *w = s.window())
        started = channel < 0 ? w->applyAllChannels() : w->applyChannel(channel);
    else if (TFrmIPEncMux *m = s.muxWindow())
        started = channel < 0 ? m->applyAllChannels() : m->applyChannel(channel);
    windowtest::Settled();
    return started && !m_sink.gaveUp && m_sink.messages.isEmpty();
}

bool GeneratedIPEncCutTwinTest::pressParse(Side &s)
{
    m_sink.messages.clear();
    m_sink.gaveUp = m_sink.stopped = false;
    TFrmIPEncMux *m = s.muxWindow();
    if (!m)
        return false;
    // The last input port (an ASI port), released on as the menu's click
    // remembers its node.
    QTreeWidget *tree = m->inputTree();
    QTreeWidgetItem *port = tree->topLevelItem(tree->topLevelItemCount() - 1);
    tree->setCurrentItem(port);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), QPointF(-5, -5), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &release);
    tree->clearSelection();
    port->setSelected(true);
    const bool started = m->parsePrograms();
    windowtest::Settled();
    return started && !m_sink.gaveUp && m_sink.messages.isEmpty();
}

bool GeneratedIPEncCutTwinTest::pressOther(Side &s)
{
    m_sink.messages.clear();
    m_sink.gaveUp = m_sink.stopped = false;
    bool started = false;
    if (TFrmIPEnc *w = s.window())
        started = w->applyIP();
    else if (TFrmIPEncMux *m = s.muxWindow())
        started = m->applyMux();
    windowtest::Settled();
    return started && !m_sink.gaveUp && m_sink.messages.isEmpty();
}

void GeneratedIPEncCutTwinTest::expectRefusedWhileUnknown(Side &s, int channel)
{
    TMuxScrFamilyFrame *f = s.frame();
    const QStringList unknown = f ? f->familyData().unlearnt : QStringList();
    if (unknown.isEmpty()) {
        m_faults << QStringLiteral("the window knows every block while the device cannot be read");
        return;
    }
    const QString told = QStringLiteral("Error In LoadingParam\r\n") + unknown.join(QStringLiteral(", "));
    std::vector<std::pair<const char *, std::function<bool()>>> sends{
        {"Apply All", [&] { return pressChannels(s, -1); }},
        {"a channel's Apply", [&] { return pressChannels(s, channel); }},
        {s.window() ? "the IP page's Apply" : "Apply ", [&] { return pressOther(s); }},
    };
    if (s.muxWindow())
        sends.push_back({"Parse Program", [&] { return pressParse(s); }});
    for (const auto &[name, press] : sends) {
        if (press())
            m_faults << QStringLiteral("%1 went through while the window did not know %2")
                            .arg(QLatin1String(name), unknown.join(QLatin1Char(',')));
        else if (!m_sink.messages.join(QLatin1Char('|')).contains(told))
            m_faults << QStringLiteral("%1 over unknown blocks was refused without naming them: %2")
                            .arg(QLatin1String(name), m_sink.messages.join(QLatin1Char('|')));
    }
    m_steps << QStringLiteral("each send tried while %1 unknown")
                   .arg(unknown.join(QLatin1Char(',')));
}

// ---- twin rows ----

void GeneratedIPEncCutTwinTest::twins_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("answer");
    QTest::addColumn<int>("follow");
    for (int edit = 0; edit < EditCount; ++edit)
        for (int set = 0; set < kApplySets; ++set)
            for (int answer = 0; answer < AnswerCount; ++answer)
                for (int follow = 0; follow < FollowCount; ++follow)
                    QTest::newRow(qPrintable(QStringLiteral("%1, Set %2 cut, %3, then %4")
                                                 .arg(QLatin1String(kEditNames[edit]))
                                                 .arg(set + 1)
                                                 .arg(QLatin1String(kAnswerNames[answer]), QLatin1String(kFollowNames[follow]))))
                        << edit << set << answer << follow;
}

void GeneratedIPEncCutTwinTest::twins()
{
    QFETCH(int, edit);
    QFETCH(int, set);
    QFETCH(int, answer);
    QFETCH(int, follow);
    const quint32 base = quint32(((edit * kApplySets + set) * AnswerCount + answer) * FollowCount + follow);
    for (int n = 0; n < testseeds::Count(1); ++n) {
        const quint32 seed = testseeds::Seed(base * 7919u + quint32(n));
        const QStringList faults = twinRow(edit, set, answer, follow, seed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }
}

QStringList GeneratedIPEncCutTwinTest::twinRow(int edit, int set, int answer, int follow, quint32 seed)
{
    m_faults.clear();
    m_steps.clear();
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Side cut, twin;
    if (!present(cut, QStringLiteral("cut")) || !present(twin, QStringLiteral("twin")))
        return {QStringLiteral("the stand-in did not take the devices")};
    const auto report = [&] {
        if (m_faults.isEmpty())
            return QStringList{};
        return QStringList{QStringLiteral("seed %1; steps: %2").arg(seed).arg(m_steps.join(QStringLiteral("; ")))}
             + m_faults;
    };
    // The blocks that name a device's own addresses are the cut device's on both.
    for (const auto &[block, size] : {std::pair{"IPEncParam", 92}, {"IPEncIPParam", 184}})
        if (!StoreBlock(QString::fromLatin1(twin.ip), block, LoadBlock(QString::fromLatin1(cut.ip), block, size)))
            return {QStringLiteral("the twin's %1 was not seeded").arg(QLatin1String(block))};
    for (Side *s : {&cut, &twin})
        if (!open(*s))
            return {QStringLiteral("the %1 window did not open").arg(s->name)};
    // A port's programs in the output on both, applied; then the same draws on both sides.
    for (Side *s : {&cut, &twin}) {
        Random random(seed);
        editOutput(*s, AddPort, random);
        if (!apply(*s))
            m_faults << QStringLiteral("the %1 window's first Apply did not go through: %2")
                            .arg(s->name, m_sink.messages.join(QLatin1Char('|')));
        editOutput(*s, edit, random);
    }
    m_steps << QStringLiteral("a port's programs added, Apply") << QLatin1String(kEditNames[edit]);
    if (!m_faults.isEmpty())
        return report();
    const QByteArray before = muxscrsteps::Device(cut.kind(), "OutputTS");

    m_steps << QStringLiteral("Apply, Set %1 refused, %2").arg(set + 1).arg(QLatin1String(kAnswerNames[answer]));
    armCut(cut, set, answer == AnswerLost);
    m_sink.retryAnswer = ResultNo;
    const bool cutThrough = apply(cut);
    m_sink.retryAnswer = ResultYes;
    clearFailures(cut);
    if (cutThrough)
        receiver(cut, QStringLiteral("the cut Apply"));
    // A reopen drops an edit whose program block the cut device never
    // took: the twin goes without the edit (its window reopened unsent).
    const bool dropped = follow == Reopen && muxscrsteps::Device(cut.kind(), "OutputTS") == before;
    if (dropped)
        m_steps << QStringLiteral("(the twin without the edit)");
    else if (!apply(twin))
        m_faults << QStringLiteral("the twin's Apply did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    else
        receiver(twin, QStringLiteral("the Apply"));
    if (!m_faults.isEmpty())
        return report();

    m_steps << QLatin1String(kFollowNames[follow]);
    for (Side *s : {&cut, &twin}) {
        if (follow == Reopen)
            reopen(*s);
        if (follow == Backup)
            saveAndOpenBackup(*s, m_dir.filePath(s->name + QStringLiteral(".bac")));
    }
    if (!m_faults.isEmpty())
        return report();
    // A refusal is told; the operator presses Apply again.
    if (!apply(cut)) {
        m_steps << QStringLiteral("refused (%1), Apply").arg(m_sink.messages.join(QLatin1Char('|')));
        if (!apply(cut))
            m_faults << QStringLiteral("the cut window's Apply after the follow-up refused twice: ")
                            + m_sink.messages.join(QLatin1Char('|'));
    }
    if (!apply(twin))
        m_faults << QStringLiteral("the twin's Apply after the follow-up did not go through: ")
                        + m_sink.messages.join(QLatin1Char('|'));
    for (const Side *s : {&cut, &twin})
        receiver(*s, QStringLiteral("the follow-up"));
    if (m_faults.isEmpty())
        compareTwins(cut, twin);
    return report();
}

// ---- backup rows ----

void GeneratedIPEncCutTwinTest::backupCuts_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("loadCut");
    QTest::addColumn<bool>("unreadable");
    for (int set = 0; set < kBackupSets; ++set)
        for (int load = 0; load < kReadBackLoads; ++load)
            for (const bool unreadable : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 refused, read-back cut at Load %2%3")
                                             .arg(QLatin1String(kBackupBlocks[set]))
                                             .arg(load + 1)
                                             .arg(unreadable ? QStringLiteral(", the device unreadable") : QString())))
                    << set << load << unreadable;
}

void GeneratedIPEncCutTwinTest::backupCuts()
{
    QFETCH(int, set);
    QFETCH(int, loadCut);
    QFETCH(bool, unreadable);
    const quint32 base = quint32((set * kReadBackLoads + loadCut) * 2 + (unreadable ? 1 : 0));
    for (int n = 0; n < testseeds::Count(1); ++n) {
        const quint32 seed = testseeds::Seed(base * 104729u + quint32(n));
        const QStringList faults = backupRow(set, loadCut, unreadable, seed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }
}

QStringList GeneratedIPEncCutTwinTest::backupRow(int set, int loadCut, bool unreadable, quint32 seed)
{
    m_faults.clear();
    m_steps.clear();
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Side s;
    if (!present(s, QStringLiteral("device")) || !open(s))
        return {QStringLiteral("the device's window did not open")};
    const QString ip = QString::fromLatin1(s.ip);
    const QString path = m_dir.filePath(QStringLiteral("file.bac"));
    QFile::remove(path);
    if (!SaveBackupFile(s.window(), *s.record, path) || !windowtest::Settled())
        return {QStringLiteral("the backup was not saved")};
    // Another console: bytes no page shows, drawn from the seed.
    Random random(seed);
    const auto scribble = [&random](QByteArray &block, int from, int to) {
        for (int i = from; i < to && i < block.size(); ++i)
            block[i] = char(random());
    };
    QByteArray param = LoadBlock(ip, "IPEncParam", 92), channels = LoadBlock(ip, "IPEncAllEncParam", 2592);
    if (param.size() != 92 || channels.size() != 2592)
        return {QStringLiteral("the device's blocks did not load")};
    const QByteArray fileParam = param, fileChannels = channels;
    scribble(param, kParamHiddenFrom, kParamHiddenTo);
    for (int c = 0; c < 8; ++c)
        scribble(channels, c * 324 + kChannelHiddenFrom, c * 324 + kChannelHiddenTo);
    if (!StoreBlock(ip, "IPEncParam", param) || !StoreBlock(ip, "IPEncAllEncParam", channels))
        return {QStringLiteral("the other console's blocks were not stored")};
    m_steps << QStringLiteral("backup saved, the device's hidden bytes changed");

    if (!OpenDeviceFromBackup(s.record, path) || !windowtest::Settled() || !s.window() || !s.window()->fromBackup())
        return {QStringLiteral("the backup did not open")};
    armCut(s, set, false);
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":%2,"count":%3})")
                                    .arg(ip)
                                    .arg(loadCut)
                                    .arg(unreadable ? 1000 : 1)));
    m_sink.retryAnswer = ResultNo;
    (void)apply(s);
    m_sink.retryAnswer = ResultYes;
    m_steps << QStringLiteral("backup Apply given up at %1, read-back cut at Load %2")
                   .arg(QLatin1String(kBackupBlocks[set]))
                   .arg(loadCut + 1);
    const QStringList unknown = s.window() ? s.window()->data().mux.unlearnt : QStringList();
    if (unreadable && !unknown.isEmpty()) {
        // While the device cannot be read, a send that judges the blocks
        // the window did not learn is refused naming them.
        const QString told = QStringLiteral("Error In LoadingParam\r\n") + unknown.join(QStringLiteral(", "));
        if (apply(s))
            m_faults << QStringLiteral("an Apply went through while the window did not know %1").arg(unknown.join(QLatin1Char(',')));
        else if (!m_sink.messages.join(QLatin1Char('|')).contains(told))
            m_faults << QStringLiteral("an Apply over unknown blocks was refused without naming them: ")
                            + m_sink.messages.join(QLatin1Char('|'));
        m_steps << QStringLiteral("Apply while %1 unknown").arg(unknown.join(QLatin1Char(',')));
    }
    clearFailures(s);
    if (!apply(s) && !apply(s))
        m_faults << QStringLiteral("the Apply after the backup's did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    m_steps << QStringLiteral("Apply");
    TFrmIPEnc *w = s.window();
    m_sink.messages.clear();
    if (!w || !w->applyAllChannels() || !windowtest::Settled() || !m_sink.messages.isEmpty())
        m_faults << QStringLiteral("Apply All did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    m_steps << QStringLiteral("Apply All");
    // A block the backup's Apply set before its cut is the file's; any
    // other is the device's, whose hidden bytes no page overwrote.
    const auto expect = [&](const char *block, const QByteArray &file, const QByteArray &device, int from, int to,
                            int step) {
        int index = 0;
        while (index < kBackupSets && qstrcmp(kBackupBlocks[index], block) != 0)
            ++index;
        const QByteArray &wanted = index < set ? file : device;
        const QByteArray held = LoadBlock(ip, block, int(file.size()));
        for (int at = 0; at + from < held.size(); at += step)
            if (held.mid(at + from, to - from) != wanted.mid(at + from, to - from)) {
                m_faults << QStringLiteral("%1 bytes %2-%3 are the %4's, not the %5's: %6")
                                .arg(QLatin1String(block))
                                .arg(at + from)
                                .arg(at + to - 1)
                                .arg(QLatin1String(index < set ? "device" : "file"),
                                     QLatin1String(index < set ? "file" : "device"),
                                     QString::fromLatin1(held.mid(at + from, to - from).toHex()));
                return;
            }
    };
    expect("IPEncParam", fileParam, param, kParamHiddenFrom, kParamHiddenTo, 92);
    expect("IPEncAllEncParam", fileChannels, channels, kChannelHiddenFrom, kChannelHiddenTo, 324);
    if (m_faults.isEmpty())
        return {};
    return QStringList{QStringLiteral("seed %1; steps: %2").arg(seed).arg(m_steps.join(QStringLiteral("; ")))} + m_faults;
}

// ---- channel rows (firmware "2.0.0") ----

void GeneratedIPEncCutTwinTest::channelCuts_data()
{
    QTest::addColumn<int>("send");
    QTest::addColumn<int>("loadCut");
    QTest::addColumn<bool>("unreadable");
    for (int send = 0; send < ChannelSendCount; ++send)
        for (int load = 0; load < kChannelReadBackLoads; ++load)
            for (const bool unreadable : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 refused, read-back cut at Load %2%3")
                                             .arg(QLatin1String(kChannelSendNames[send]))
                                             .arg(load + 1)
                                             .arg(unreadable ? QStringLiteral(", the device unreadable") : QString())))
                    << send << load << unreadable;
}

void GeneratedIPEncCutTwinTest::channelCuts()
{
    QFETCH(int, send);
    QFETCH(int, loadCut);
    QFETCH(bool, unreadable);
    const quint32 base = quint32((send * kChannelReadBackLoads + loadCut) * 2 + (unreadable ? 1 : 0));
    for (int n = 0; n < testseeds::Count(1); ++n) {
        const quint32 seed = testseeds::Seed(base * 15485863u + 7u + quint32(n));
        const QStringList faults = channelRow(send, loadCut, unreadable, seed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }
}

QStringList GeneratedIPEncCutTwinTest::channelRow(int send, int loadCut, bool unreadable, quint32 seed)
{
    m_faults.clear();
    m_steps.clear();
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Side s;
    if (!present(s, QStringLiteral("device"), kIPPageIPEnc) || !open(s) || !s.window())
        return {QStringLiteral("the device's window did not open")};
    const QString path = m_dir.filePath(QStringLiteral("channels.bac"));
    QFile::remove(path);
    if (!SaveBackupFile(s.window(), *s.record, path) || !windowtest::Settled())
        return {QStringLiteral("the backup was not saved")};
    Random random(seed);
    QByteArray file, device;
    if (!scribbleChannels(s, "IPEncAllEncParam", random, file, device))
        return {QStringLiteral("the other console's channel block was not stored")};
    m_steps << QStringLiteral("backup saved, the device's unread channel bytes changed");
    if (!OpenDeviceFromBackup(s.record, path) || !windowtest::Settled() || !s.window() || !s.window()->fromBackup())
        return {QStringLiteral("the backup did not open")};

    const int channel = send == OneChannel ? Below(random, 8) : -1;
    armCut(s, 0, false);
    armLoadCut(s, loadCut, unreadable);
    m_sink.retryAnswer = ResultNo;
    (void)pressChannels(s, channel);
    m_sink.retryAnswer = ResultYes;
    m_steps << QStringLiteral("%1 given up, read-back cut at Load %2")
                   .arg(channel < 0 ? QStringLiteral("Apply All") : QStringLiteral("channel %1's Apply").arg(channel + 1))
                   .arg(loadCut + 1);
    // The device took none of the file's channels and could not be read:
    // the window does not know the block it holds.
    if (unreadable)
        expectRefusedWhileUnknown(s, channel < 0 ? 0 : channel);
    clearFailures(s);
    if (!pressChannels(s, -1) && !pressChannels(s, -1))
        m_faults << QStringLiteral("Apply All did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    m_steps << QStringLiteral("Apply All");
    expectHiddenChannels(s, "IPEncAllEncParam", device, "device");
    return rowReport(seed);
}

// ---- IP encoder-multiplexer backup rows ----

void GeneratedIPEncCutTwinTest::muxBackupCuts_data()
{
    QTest::addColumn<int>("set");
    QTest::addColumn<int>("loadCut");
    QTest::addColumn<bool>("unreadable");
    for (int set = 0; set < kMuxBackupSets; ++set)
        for (int load = 0; load < kMuxReadBackLoads; ++load)
            for (const bool unreadable : {false, true})
                QTest::newRow(qPrintable(QStringLiteral("%1 refused, read-back cut at Load %2%3")
                                             .arg(QLatin1String(kMuxBackupBlocks[set]))
                                             .arg(load + 1)
                                             .arg(unreadable ? QStringLiteral(", the device unreadable") : QString())))
                    << set << load << unreadable;
}

void GeneratedIPEncCutTwinTest::muxBackupCuts()
{
    QFETCH(int, set);
    QFETCH(int, loadCut);
    QFETCH(bool, unreadable);
    const quint32 base = quint32((set * kMuxReadBackLoads + loadCut) * 2 + (unreadable ? 1 : 0));
    for (int n = 0; n < testseeds::Count(1); ++n) {
        const quint32 seed = testseeds::Seed(base * 32452843u + 11u + quint32(n));
        const QStringList faults = muxBackupRow(set, loadCut, unreadable, seed);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n  "))));
    }
}

QStringList GeneratedIPEncCutTwinTest::muxBackupRow(int set, int loadCut, bool unreadable, quint32 seed)
{
    m_faults.clear();
    m_steps.clear();
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Side s;
    if (!present(s, QStringLiteral("device"), kIPEncMux) || !open(s) || !s.muxWindow())
        return {QStringLiteral("the device's window did not open")};
    const QString path = m_dir.filePath(QStringLiteral("mux.bac"));
    QFile::remove(path);
    if (!SaveBackupFile(s.muxWindow(), *s.record, path) || !windowtest::Settled())
        return {QStringLiteral("the backup was not saved")};
    Random random(seed);
    QByteArray file, device;
    if (!scribbleChannels(s, "IPEncMuxAllEncParam", random, file, device))
        return {QStringLiteral("the other console's channel block was not stored")};
    m_steps << QStringLiteral("backup saved, the device's unread channel bytes changed");
    if (!OpenDeviceFromBackup(s.record, path) || !windowtest::Settled() || !s.muxWindow()
        || !s.muxWindow()->fromBackup())
        return {QStringLiteral("the backup did not open")};

    armCut(s, set, false);
    armLoadCut(s, loadCut, unreadable);
    m_sink.retryAnswer = ResultNo;
    m_sink.messages.clear();
    (void)(s.muxWindow() && s.muxWindow()->applyBackup());
    windowtest::Settled();
    m_sink.retryAnswer = ResultYes;
    m_steps << QStringLiteral("backup Apply given up at %1, read-back cut at Load %2")
                   .arg(QLatin1String(kMuxBackupBlocks[set]))
                   .arg(loadCut + 1);
    const int channel = Below(random, 4);
    if (unreadable && s.frame() && !s.frame()->familyData().unlearnt.isEmpty())
        expectRefusedWhileUnknown(s, channel);
    clearFailures(s);
    if (!pressChannels(s, -1) && !pressChannels(s, -1))
        m_faults << QStringLiteral("Apply All did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    m_steps << QStringLiteral("Apply All");
    // The channel block goes first: cut at a later Set, the device took the file's.
    if (set > 0)
        expectHiddenChannels(s, "IPEncMuxAllEncParam", file, "file");
    else
        expectHiddenChannels(s, "IPEncMuxAllEncParam", device, "device");
    return rowReport(seed);
}

QTEST_MAIN(GeneratedIPEncCutTwinTest)
#include "generated_ipenc_cuttwin_qtest.moc"
