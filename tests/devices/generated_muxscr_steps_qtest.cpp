// Generated step sequences on the multiplexer-scrambler family's windows
// ("MuxScr", "IPEncMux", "IPEnc" with its program and its channel pages),
// run against the stand-in with real operations: random edits, Applies,
// Adds and Removes, lookup rows, access-criteria rows, channel use, NIT and
// SDT switched off and on, scrambling, backups saved, opened and applied,
// reloads, a Set refused at any index of its step (its answer lost or not)
// with the retry answered Yes or No or "Stop Operation" pressed while it
// asks, a read-back that fails partway, close and reopen, programs added or
// removed with the output PMT Set given up and the window opened afresh,
// another console setting the device's blocks (support/muxscrotherconsole.h)
// before a reload, a Set given up or a backup's Apply given up, or leaving a
// stream scrambled and disabled whose ECM PID a lookup row then takes, or a
// "Use Channel" ticked on over a program scrambled on the other channel
// before the modulator's Apply and "Apply ". The device may start sending no
// NIT or no SDT, and the owner steps tick and untick those boxes unsent
// before an edit that puts an owner on an output PID. After every step
// an oracle that decodes the stand-in's blocks on the test's side
// (support/muxscrblocks.h) checks that (a) every output PID the device
// carries has one owner; (b) every block the window holds is the device's,
// apart from the operator's unsent edits; (c) on the multiplexer-scrambler,
// after an Apply that went through the device holds every field the pages
// show (the test's own model of them), after one that did not each block
// is as before or as shown, and an Apply is refused only for a reason the
// model itself finds; on the others an Apply with no edit sends back what
// the device holds. Seeds through ZEVU_SEEDS (tests/support/seeds.h).

#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "devices/common/tsoverippage.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/registry.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/muxscrmodsteps.h"
#include "tests/devices/support/muxscrotherconsole.h"
#include "tests/devices/support/muxscrownersteps.h"
#include "tests/devices/support/muxtwin.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QMdiArea>
#include <QMouseEvent>
#include <QTreeWidget>

#include <array>
#include <map>
#include <random>
#include <set>

namespace {

using namespace muxscrsteps;
using Random = std::mt19937;

constexpr int kSequences = 10;
constexpr int kSteps = 24;
// The multiplexer-scrambler's model covers more: more and longer sequences.
constexpr int kMuxScrSequences = 30;
constexpr int kMuxScrSteps = 32;

int Below(Random &r, int n) { return int(r() % unsigned(n)); }

const Kind kKinds[] = {
    {"MuxScr", "MuxScr", "192.168.10.21", "3.2.0", 0x1114},
    {"IPEncMux", "IPEncMux", "192.168.10.22", "2.2.0", 0x1004},
    {"IPEnc programs", "IPEnc", "192.168.10.23", "1.0.0", 0x1004},
    {"IPEnc channels", "IPEnc", "192.168.10.23", "2.0.0", 0x1004},
};

// A lookup table's rows as port, input PID and output PID (the byte after
// the port is the device's own).
std::vector<std::array<unsigned, 3>> LutRowsOf(const QByteArray &lut)
{
    std::vector<std::array<unsigned, 3>> rows;
    const B::Reader r(lut);
    for (int e = 0; e + 6 <= lut.size(); e += 6)
        rows.push_back({r.u8(e), r.u16(e + 2), r.u16(e + 4)});
    return rows;
}

// The lookup grid's rows as the device's block would hold them ("ASI n" is
// port n - 1, or n + 7 with encoder boards); an empty grid holds none, a
// row that does not read gives nothing.
std::optional<QByteArray> GridLut(const Kind &k, TMuxScrLutPage &page)
{
    const TImpStringgrid &grid = *page.grid();
    QByteArray lut;
    for (int r = 1; r < grid.RowCount(); ++r) {
        const QString port = grid.Cells(1, r), in = grid.Cells(2, r), out = grid.Cells(3, r);
        if (port.isEmpty() && in.isEmpty() && out.isEmpty())
            continue;
        bool a = false, b = false, c = false;
        const unsigned n = port.mid(4).toUInt(&a);
        const unsigned inPid = in.toUInt(&b), outPid = out.toUInt(&c);
        if (!a || !b || !c || !port.startsWith(QLatin1String("ASI ")))
            return std::nullopt;
        lut += B::LutEntryOf(n - 1 + (muxscr::HasEncoderBoards(k.capability) ? 8 : 0), inPid, outPid);
    }
    return lut;
}

}  // namespace

class GeneratedMuxScrStepsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
        RegisterAllDeviceWindows();
    }
    void init() { m_area = windowtest::NewWindowArea(m_started); }
    void cleanup() { QVERIFY(windowtest::CloseWindowArea(m_area)); }
    void sequences_data();
    void sequences();
    void twins_data();
    void twins();
    void twinCuts_data();
    void twinCuts();
    void lutGridCuts_data();
    void lutGridCuts();
    void backupCutParses();
    void tableOffLookupRows_data();
    void tableOffLookupRows();

private:
    DeviceWindow *window() const { return qobject_cast<DeviceWindow *>(DeviceWindowOf(m_record)); }
    // ---- the twin: the same operator steps on a second device without the failure ----
    struct Twins {
        TDevicenode *main = nullptr;
        TDevicenode *twin = nullptr;
    };
    // What a twin round does in place of its draws.
    struct TwinDraw;
    // Presses the kind's "Apply " (or, in a window showing a backup, its
    // "Apply  Backup Parameters") on `record`'s window; true when it went through.
    bool twinApply(TDevicenode *record);
    // The device and its twin added, their inputs given EMM PIDs their CATs
    // announce, the windows opened, and the same start applied on both: the
    // programs of input `port` (drawn when none), scrambled on the
    // multiplexer-scrambler. Empty, or what went wrong.
    QString startTwins(const Kind &k, int kind, Random &random, Twins &t, std::optional<int> port = std::nullopt);
    QString twinRound(const Kind &k, Random &random, const Twins &t, QString &done, const TwinDraw *forced = nullptr);
    // The stand-in reset and the kind's window opened on it afresh (the
    // modulator's IF mode by `seed`); empty, or what went wrong.
    QString openFresh(const Kind &k, uint32_t seed);
    // Runs one step; false when the window is gone.
    QString step(const Kind &k, Random &random, Pending &pending, QString &done);
    // Set by a step stopped while a Set whose answer was lost asked its
    // question, until the window reads the device again.
    std::optional<HeldCandidates> m_stoppedLost;
    HeldClashes m_heldClashes;  // left by mixes of Applies not gone through (MixLeft)
    // After a step: (a) and, unless the window shows a backup, (b); empty,
    // or what is wrong.
    QString checks(const Kind &k, const Pending &pending);
    bool apply(const Kind &k, int which);
    // "Apply " (0), or the page's own Apply (1), with the model's checks.
    QString applyStep(const Kind &k, Random &random, Pending &pending, QString &done, bool withFault);
    QString muxScrStep(const Kind &k, Random &random, Pending &pending, QString &done);
    // Programs added or removed, "Apply " with its output PMT Set given up,
    // the window closed and opened afresh, then "Apply " again: the device
    // then holds one PMT per program.
    QString pmtGivenUpStep(const Kind &k, Random &random, Pending &pending, QString &done);
    // Another console sets the device's parameter block, lookup table or
    // access-criteria list while the window is open. The window learns them
    // from a reload, or from the read-back of an Apply whose Set of one of
    // them is given up: it then holds the device's blocks, while its pages
    // still show their values, edits the device lacks that the next Apply sends.
    QString otherConsoleStep(const Kind &k, Random &random, Pending &pending, QString &done);
    // Another console leaves the first program's first stream scrambled and
    // disabled, with its ECM PID; after a reload a lookup row typed onto that
    // PID, which no longer goes out, and an Apply, which takes it.
    QString disabledStreamStep(const Kind &k, Random &random, Pending &pending, QString &done);
    // On a device with one CA channel in use, a program scrambled on it
    // alone (and applied, unless the device holds one); the other channel's
    // "Use Channel" ticked on, the modulator's "Apply" (it sends no
    // parameters), then "Apply ": the tick is the next send's, not one the
    // device holds, so "Apply " judges it (the program's ECM PID for the
    // ticked channel).
    QString channelTickedStep(const Kind &k, Random &random, Pending &pending, QString &done);
    // "Use Channel" `channel` clicked; what it did.
    QString clickUseChannel(TFrmMuxSCR *w, int channel, Pending &pending);
    // The first program scrambled on `channel` (the AC list given a row when
    // it has none); what it did.
    QString scrambleFirst(TFrmMuxSCR *w, int channel, int position, int ecm, Pending &pending);
    // A backup saved with access-criteria rows that another console then
    // changes on the device; the backup opened and its Apply given up at a
    // Set before its list went out (the window holds the device's list, the
    // grid the file's rows); the next Apply sends the grid's rows.
    QString backupOverOtherStep(const Kind &k, Random &random, Pending &pending, QString &done);
    // After an Apply given up (`applied`, with the fault it found), the
    // checks, then "Apply " or "Apply Parameters" with no fault.
    QString applyAfterGivenUp(const Kind &k, Random &random, Pending &pending, QString &done, const QString &applied,
                              const QString &appliedFault);
    // After an Apply that sends the lookup table (`which` 0 or 1, started):
    // a grid not typed into since it was drawn shows the table the window
    // holds, also after a step that did not go through (the table read back),
    // and the model follows it; rows the device took are drawn from then on.
    QString followLutGrid(const Kind &k, int which);
    // The lookup table the grid showed when it was last drawn from the table
    // the window held (none: shown from a backup file, the operator's rows).
    std::optional<QByteArray> m_lutDrawn;
    // While the window lists blocks a backup's Apply left unknown and the
    // device cannot be read, "Parse Program" on the last input port is
    // refused naming them; empty, or what went wrong.
    QString parseWhileUnknown(const Kind &k, QString &done);
    int m_parsesRefused = 0;  // parses tried while blocks were unknown
    // A backup saved while the window shows what the device holds (else `done` stays empty).
    QString saveBackup(const Kind &k, QString &done);
    // The saved backup opened and applied at once, unless the device holds what it holds.
    QString openBackup(const Kind &k, Random &random, Pending &pending, QString &done);
    QString reload(const Kind &k, Pending &pending);
    // The window closed and opened afresh: it reads what the device holds and
    // nothing is pending; empty, or what went wrong.
    QString reopen(const Kind &k, Pending &pending);

    Model m_model;
    std::map<QByteArray, QByteArray> m_backup;  // the blocks the saved backup holds, by suffix
    QString m_backupPath;
    int m_refusals = 0;
    bool m_afterPartial = false;
    // What the next applyStep does in place of its own draws.
    struct NextApply {
        std::optional<int> which;    // its button
        bool giveUp = false;         // a Set refused and given up
        QByteArray failBlock;        // the refused Set's block (suffix); empty: an index drawn
        std::optional<bool> lost;    // the refused Set's answer lost
        std::optional<int> readBackCut;  // the read-back cut at this Load (a step given up)
        bool unreadable = false;         // and every Load after it fails until the step is checked
    };
    Random m_cutRandom;  // a backup's Apply given up with its read-back cut
    NextApply m_next;
    int m_pmtsGivenUp = 0;
    int m_disabledStreams = 0;  // lookup rows onto a disabled stream's ECM PID applied
    std::map<QString, int> m_ownerTally;

    QTemporaryDir m_dir;
    StepSink m_sink;
    QMdiArea *m_area = nullptr;
    QList<OperationArgs> m_started;
    windowtest::Records m_records;
    TDevicenode *m_record = nullptr;
};

void GeneratedMuxScrStepsTest::sequences_data()
{
    QTest::addColumn<int>("kind");
    for (std::size_t n = 0; n < std::size(kKinds); ++n)
        QTest::newRow(kKinds[n].name) << int(n);
}

bool GeneratedMuxScrStepsTest::apply(const Kind &k, int which)
{
    DeviceWindow *w = window();
    if (auto *m = qobject_cast<TFrmMuxSCR *>(w)) {
        if (m->fromBackup())
            return Pages(m)->applyBackup();
        if (which == 2)
            return Pages(m)->applyModulator();
        return which == 0 ? PressApply(m) : Pages(m)->applyParameters();
    }
    if (auto *m = qobject_cast<TFrmIPEncMux *>(w))
        return m->applyMux();
    if (auto *m = qobject_cast<TFrmIPEnc *>(w))
        return which == 0 || HasPrograms(k) ? m->applyOutput() : m->applyIP();
    return false;
}

QString GeneratedMuxScrStepsTest::applyStep(const Kind &k, Random &random, Pending &pending, QString &done,
                                            bool withFault)
{
    auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
    const QString ip = QString::fromLatin1(k.ip);
    const bool backup = muxScr && muxScr->fromBackup();
    // 0 "Apply ", 1 "Apply Parameters", 2 the modulator page's "Apply".
    int which = backup ? 0 : muxScr && muxscr::HasModulator(k.capability) && Below(random, 4) == 0 ? 2 : Below(random, 2);
    const NextApply next = std::exchange(m_next, {});
    if (next.which)
        which = *next.which;
    const bool giveUp = withFault && next.giveUp;
    const int fault = giveUp ? 1 : withFault ? Below(random, 3) : 0;  // 0 none
    bool lost = Below(random, 2);
    if (next.lost)
        lost = *next.lost;
    m_sink.retryAnswer = !giveUp && Below(random, 3) == 0 ? ResultYes : ResultNo;
    m_sink.stopAtQuestion = !giveUp && fault && Below(random, 4) == 0;
    m_sink.stopIp = ip;
    m_sink.gaveUp = m_sink.stopped = false;
    m_sink.retries = 0;
    // Every Set of the step can be the one refused: a backup's sends the
    // encoder and modulator blocks and the input tables first.
    // The first Sets (the parameter blocks) weigh more: each has a block of its own.
    const int skip = Below(random, 1 + Below(random, backup ? 30 : 12));
    // A read-back that fails partway, after a step given up.
    const bool readBackFails = (giveUp && next.readBackCut)
        || (!giveUp && fault && m_sink.retryAnswer == ResultNo && !m_sink.stopAtQuestion && Below(random, 3) == 0);
    const int drawnSkip = Below(random, 8);
    const int loadSkip = next.readBackCut.value_or(drawnSkip);
    Snapshot before;
    for (const char *suffix : {"Param", "IPParam", "Lut", "ACIndex", "AllEncParam", "QamParam"})
        before[suffix] = Device(k, suffix, 22400);
    const OutputSources beforeSources = DeviceSources(k);
    // The output table the window shows, as "Apply " sends it.
    mux::OutputTSTable shownTable = muxScr ? muxScr->data().output() : mux::OutputTSTable();
    const QByteArray shownOutput = muxScr ? mux::BuildOutputBlock(shownTable).value_or(QByteArray()) : QByteArray();
    const QString failBlock = next.failBlock.isEmpty() ? QString() : QLatin1String(k.type) + QLatin1String(next.failBlock);
    const QString failAt = failBlock.isEmpty() ? QStringLiteral(R"("skip":%1)").arg(skip) : QStringLiteral(R"("block":"%1")").arg(failBlock);
    if (fault)
        (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set",%2,"answerLost":%3})")
                                        .arg(ip, failAt, lost ? QStringLiteral("true") : QStringLiteral("false"))));
    if (readBackFails)
        (void)SimControl(qPrintable(
            QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":%2,"count":%3})")
                .arg(ip)
                .arg(loadSkip)
                .arg(next.unreadable ? 1000 : 1)));
    m_sink.messages.clear();
    const bool started = apply(k, which);
    if (!windowtest::Settled())
        return QStringLiteral("the step did not end");
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
    const bool through = started && !m_sink.gaveUp && !m_sink.stopped;
    done = QStringLiteral("%1apply %2 fault %3 skip %4 lost %5 answer %6 stop %7 read-back %8: %9")
               .arg(QLatin1String(backup ? "backup " : ""))
               .arg(which)
               .arg(fault)
               .arg(failBlock.isEmpty() ? QString::number(skip) : failBlock)
               .arg(lost)
               .arg(QLatin1String(m_sink.retryAnswer == ResultYes ? "Yes" : "No"))
               .arg(m_sink.stopAtQuestion)
               .arg(readBackFails ? loadSkip : -1)
               .arg(QLatin1String(started ? (through ? "through" : "not through") : "refused"));
    m_sink.stopAtQuestion = false;
    if ((m_sink.stopped && lost) || (readBackFails && !through)) {
        // The window may hold the blocks of this step's start as well as
        // those of an earlier stopped step's start.
        AddCandidates(m_stoppedLost ? *m_stoppedLost : m_stoppedLost.emplace(), before);
    }
    // A stopped backup Apply asks nothing more: the blocks go back to what
    // the window held before, the file's. A read-back cut short leaves none
    // of them: the window reads the blocks it did not reach.
    if (backup && m_sink.stopped) {
        Snapshot file;
        for (const char *suffix : kModelled)
            file[suffix] = m_backup[suffix];
        AddCandidates(m_stoppedLost ? *m_stoppedLost : m_stoppedLost.emplace(), file);
    }
    // The blocks a step that went through sent are the device's again; a
    // block it did not send stays as a stopped step left it until a reload.
    const QList<QByteArray> sentBlocks =
        which == 2 ? QList<QByteArray>{"QamParam"} : QList<QByteArray>{"Param", "IPParam", "Lut", "ACIndex"};
    if (through && m_stoppedLost)
        for (const QByteArray &suffix : sentBlocks)
            m_stoppedLost->erase(suffix);
    if (through && which != 2) {
        pending.pages = pending.click = pending.acList = false;
        // "Apply Parameters" sends no program.
        if (!(muxScr && which != 0))
            pending.programs = false;
    }
    if (started)
        if (const QString grid = followLutGrid(k, which); !grid.isEmpty())
            return grid;
    if (!muxScr)
        return through && which == 0 && HasPrograms(k) ? ReceiverFault(k) : QString();
    if (!started) {
        const QByteArray deviceOutput = Device(k, "OutputTS");
        if (!RefusalExplained(m_model, m_sink.messages, which == 1 ? &deviceOutput : nullptr))
            return QStringLiteral("an Apply the model has no reason to refuse was refused: ")
                   + m_sink.messages.join(QLatin1Char('|'));
        ++m_refusals;
        auto *page = Pages(muxScr)->scrBasicPage();
        // A refused bitrate gets the stored one back; a refused repeat empties its edit.
        if (m_model.bitrateBad) {
            m_model.bitrateBad = false;
            PutU16(m_model.param(), 0, page->bitrateEdit()->text().toUInt() & 0xFFFF);
            PutU16(m_model.param(), 2, page->bitrateEdit()->text().toUInt() >> 16);
        } else if (ChannelsRepeat(m_model.param())) {
            m_model.channelPageBad = true;
        }
        return {};
    }
    if (!through) {
        if (const std::optional<OutputSources> mix = MixLeft(k, beforeSources, m_model, which, shownOutput))
            AddHeldClashes(m_heldClashes, *mix);
        if (muxScr && backup)
            FollowHeldIFMode(m_model, muxScr->data().qamParam);
        // Read back, the window holds the device's blocks again (the edits stay
        // shown); a stopped step, or a read-back cut short, puts back what
        // the window held before.
        if (which != 2 && !m_sink.stopped && !readBackFails)
            pending.acList = pending.click = false;
        m_afterPartial = true;
        return PartialFault(k, m_model, before);
    }
    QList<QByteArray> sent{"Param", "Lut", "ACIndex"};
    if (which == 2)
        sent = {"QamParam"};
    if (backup)
        sent << "AllEncParam" << "QamParam";
    const bool programs = which == 0;
    QString fault2 = ThroughFault(k, m_model, sent, programs);
    if (programs && fault2.isEmpty())
        fault2 = ReceiverFault(k);
    if (programs) {
        m_model.output = Device(k, "OutputTS");
        m_model.programs = false;
        m_model.scramble.reset();
        // "Apply " gone through reopens the window: every page shows the
        // device's blocks again, those it did not send too (a modulator block
        // a backup's Apply given up left other than the file's, say).
        for (const char *suffix : kModelled)
            m_model.shown[suffix] = Device(k, suffix, 22400);
    }
    return fault2;
}

QString GeneratedMuxScrStepsTest::muxScrStep(const Kind &k, Random &random, Pending &pending, QString &done)
{
    auto *w = qobject_cast<TFrmMuxSCR *>(window());
    switch (Below(random, 8)) {
    case 5:
        return pmtGivenUpStep(k, random, pending, done);
    case 0:
    case 1: {  // access-criteria rows: one added at the end, or the last deleted, taken with "OK"
        const int high = HighestACUsed(m_model.output, m_model.param(), m_model.scramble);
        done = EditACRows(w, random, high, m_model.shown["ACIndex"]);
        pending.acList = pending.acList || !done.isEmpty();
        return {};
    }
    case 2: {  // "NIT:" or "SDT:" ticked on or off
        const int table = 2 + Below(random, 2);
        QCheckBox *box = Pages(w)->scrBasicPage()->enableBox(table);
        box->click();
        done = QStringLiteral("%1 %2").arg(QLatin1String(table == 2 ? "NIT" : "SDT"), QLatin1String(box->isChecked() ? "on" : "off"));
        QByteArray &param = m_model.param();
        if (param.size() == B::ParamSize)
            param[6] = char(box->isChecked() ? quint8(param[6]) | (1u << table) : quint8(param[6]) & ~(1u << table));
        pending.pages = true;
        return {};
    }
    case 3:
    case 4:  // a backup saved while the window shows what the device holds, or opened
        if (m_backupPath.isEmpty() || Below(random, 4) == 0)
            return saveBackup(k, done);
        m_next.giveUp = Below(random, 2) == 0;
        return openBackup(k, random, pending, done);
    case 6:
        return otherConsoleStep(k, random, pending, done);
    case 7:
        return backupOverOtherStep(k, random, pending, done);
    }
    return {};
}

QString GeneratedMuxScrStepsTest::followLutGrid(const Kind &k, int which)
{
    auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
    auto *ipEncMux = qobject_cast<TFrmIPEncMux *>(window());
    TMuxScrLutPage *page = muxScr ? Pages(muxScr)->lutPage() : ipEncMux ? ipEncMux->lutPage() : nullptr;
    if (!page || which == 2)
        return {};
    const muxscr::MuxScrData &data = muxScr ? muxScr->data() : ipEncMux->data().mux;
    const QByteArray device = Device(k, "Lut", 1200);
    // What the window holds is not known to be the device's: nothing to show.
    if (LutRowsOf(data.lut.value_or(QByteArray())) != LutRowsOf(device))
        return {};
    QByteArray &shown = m_model.shown["Lut"];
    if (m_lutDrawn && LutRowsOf(shown) == LutRowsOf(*m_lutDrawn)) {
        const std::optional<QByteArray> grid = GridLut(k, *page);
        if (!grid || LutRowsOf(*grid) != LutRowsOf(device))
            return QStringLiteral("the lookup grid, not typed into since it was drawn, does not show the table read back: "
                                  "grid %1, device %2")
                .arg(QString::fromLatin1(grid.value_or("unreadable").toHex()), QString::fromLatin1(device.toHex()));
        shown = device;
    }
    if (LutRowsOf(shown) == LutRowsOf(device))
        m_lutDrawn = shown;
    return {};
}

QString GeneratedMuxScrStepsTest::saveBackup(const Kind &k, QString &done)
{
    auto *w = qobject_cast<TFrmMuxSCR *>(window());
    if (w->fromBackup() || m_model.programs)
        return {};
    for (const char *suffix : kModelled)
        if (!BlockDiff(suffix, Device(k, suffix, 22400), m_model.shown[suffix]).isEmpty())
            return {};
    const QString path = m_dir.filePath(QStringLiteral("steps.bac"));
    done = QStringLiteral("backup saved");
    if (!SaveBackupFile(w, *m_record, path) || !windowtest::Settled())
        return QStringLiteral("the backup was not saved: ") + m_sink.messages.join(QLatin1Char('|'));
    m_backupPath = path;
    for (const char *suffix : kModelled)
        m_backup[suffix] = Device(k, suffix, 22400);
    m_backup["OutputTS"] = Device(k, "OutputTS");
    return {};
}

QString GeneratedMuxScrStepsTest::openBackup(const Kind &k, Random &random, Pending &pending, QString &done)
{
    const bool differs = std::any_of(std::begin(kModelled), std::end(kModelled), [&](const char *suffix) {
        return Device(k, suffix, 22400) != m_backup[suffix];
    });
    if (!differs) {
        m_next = {};
        return {};
    }
    done = QStringLiteral("backup opened");
    if (!OpenDeviceFromBackup(m_record, m_backupPath) || !windowtest::Settled())
        return QStringLiteral("the backup did not open");
    m_model.sync(k);
    m_lutDrawn.reset();
    for (const char *suffix : kModelled)
        m_model.shown[suffix] = m_backup[suffix];
    m_model.output = m_backup["OutputTS"];
    pending = {};
    pending.programs = true;  // the file's programs, not the device's
    m_stoppedLost.reset();
    if (m_next.giveUp && !m_next.readBackCut && Below(m_cutRandom, 2) == 0)
        m_next.readBackCut = Below(m_cutRandom, 8);
    // Applied at once, a Set of it refused or not, or given up.
    QString applied;
    const QString fault = applyStep(k, random, pending, applied, true);
    done += QStringLiteral(", ") + applied;
    if (!fault.isEmpty())
        return fault;
    return parseWhileUnknown(k, done);
}

QString GeneratedMuxScrStepsTest::parseWhileUnknown(const Kind &k, QString &done)
{
    auto *w = qobject_cast<TFrmMuxSCR *>(window());
    if (!w || w->data().unlearnt.isEmpty())
        return {};
    const QStringList unknown = w->data().unlearnt;
    const QString ip = QString::fromLatin1(k.ip);
    const QByteArray before = Device(k, "OutputTS");
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":0,"count":1000})").arg(ip)));
    // Released on the port, as the menu's click remembers its node.
    QTreeWidget *tree = w->inputTree();
    QTreeWidgetItem *port = tree->topLevelItem(tree->topLevelItemCount() - 1);
    tree->setCurrentItem(port);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), QPointF(-5, -5), Qt::RightButton, Qt::NoButton,
                        Qt::NoModifier);
    QCoreApplication::sendEvent(tree->viewport(), &release);
    tree->clearSelection();
    port->setSelected(true);
    m_sink.messages.clear();
    m_sink.gaveUp = m_sink.stopped = false;
    const bool started = w->parsePrograms();
    const bool settled = windowtest::Settled();
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
    ++m_parsesRefused;
    done += QStringLiteral(", parse while %1 unknown").arg(unknown.join(QLatin1Char(',')));
    if (!settled)
        return QStringLiteral("the parse did not end");
    if (started || Device(k, "OutputTS") != before)
        return QStringLiteral("the parse went out while the window did not know ") + unknown.join(QLatin1Char(','));
    const QString told = QStringLiteral("Error In LoadingParam\r\n") + unknown.join(QStringLiteral(", "));
    if (!m_sink.messages.join(QLatin1Char('|')).contains(told))
        return QStringLiteral("the parse over unknown blocks was refused without naming them: ")
               + m_sink.messages.join(QLatin1Char('|'));
    return {};
}

QString GeneratedMuxScrStepsTest::otherConsoleStep(const Kind &k, Random &random, Pending &pending, QString &done)
{
    if (qobject_cast<TFrmMuxSCR *>(window())->fromBackup())
        return {};
    // The bitrate always, the lookup table and the list mostly: each block a
    // given-up Set leaves to the read-back then differs from the window's.
    QStringList wrote{OtherSetsBitrate(k, random)};
    if (Below(random, 4) != 0)
        wrote << OtherSetsLut(k, random);
    if (Below(random, 3) != 0)
        wrote << OtherChangesACRows(k, random, false);
    wrote.removeAll(QString());
    done = QStringLiteral("another console set ") + wrote.join(QStringLiteral(", "));
    if (Below(random, 4) == 0) {
        done += QStringLiteral(", reload");
        return reload(k, pending);
    }
    // The lookup table's Set comes first: given up there, every block is the read-back's.
    const char *const blocks[] = {"Lut", "Lut", "ACIndex", "Param"};
    m_next.giveUp = true;
    m_next.failBlock = blocks[Below(random, 4)];
    m_next.which = Below(random, 2);
    m_next.lost = Below(random, 4) == 0;
    QString applied;
    const QString fault = applyStep(k, random, pending, applied, true);
    return applyAfterGivenUp(k, random, pending, done, applied, fault);
}

QString GeneratedMuxScrStepsTest::disabledStreamStep(const Kind &k, Random &random, Pending &pending, QString &done)
{
    if (qobject_cast<TFrmMuxSCR *>(window())->fromBackup())
        return {};
    const unsigned ecm = 32 + unsigned(Below(random, 8158));
    const std::optional<OwnerMap> owners = OwnersOf(DeviceSources(k));
    if (!owners || owners->count(int(ecm)))
        return {};
    QStringList trail{OtherDisablesScrambledStream(k, ecm)};
    if (trail.front().isEmpty())
        return {};
    trail << OtherAddsACRows(k, random, 1);
    trail.removeAll(QString());
    done = QStringLiteral("another console: ") + trail.join(QStringLiteral(", ")) + QStringLiteral(", reload");
    if (const QString fault = reload(k, pending); !fault.isEmpty())
        return fault;
    const int in = 32 + Below(random, 8158);
    done += QStringLiteral(", lookup row %1 -> %2").arg(in).arg(ecm);
    TypeLookupRow(Pages(qobject_cast<TFrmMuxSCR *>(window()))->lutPage(), k, in, int(ecm), m_model.shown["Lut"]);
    pending.pages = true;
    m_next.which = Below(random, 2);
    QString applied;
    const QString fault = applyStep(k, random, pending, applied, false);
    done += QStringLiteral(", ") + applied;
    m_disabledStreams += applied.endsWith(QLatin1String(": through"));
    return fault;
}

QString GeneratedMuxScrStepsTest::clickUseChannel(TFrmMuxSCR *w, int channel, Pending &pending)
{
    QCheckBox *box = Pages(w)->scrBasicPage()->channelPage(channel)->useBox();
    box->click();
    QByteArray &param = m_model.param();
    const unsigned word = B::Reader(param).u16(16);
    if (bool(word & (1u << (channel - 1))) != box->isChecked())
        PutU16(param, 16, ChannelUseAfterClick(word, channel, box->isChecked()));
    pending.click = true;
    pending.programs = true;
    m_model.programs = true;
    m_model.scramble.reset();
    return QStringLiteral("use channel %1 clicked %2").arg(channel).arg(QLatin1String(box->isChecked() ? "on" : "off"));
}

QString GeneratedMuxScrStepsTest::scrambleFirst(TFrmMuxSCR *w, int channel, int position, int ecm, Pending &pending)
{
    if (!w->data().acList) {
        (void)TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B"));
        m_model.shown["ACIndex"] = B::ACRecordOf("1", QByteArray::fromHex("0A0B"));
        pending.acList = true;
    }
    if (w->data().channelUse[std::size_t(channel - 1)]) {
        const qsizetype told = m_sink.messages.size();
        const bool ticked = ScrambleFirstProgram(w, channel, position, QString::number(ecm));
        if (ticked && m_sink.messages.size() == told)
            m_model.scramble = Scramble{channel, position, unsigned(ecm)};
        else
            m_model.scramble.reset();
    }
    pending.programs = true;
    m_model.programs = true;
    return QStringLiteral("scramble on channel %1 with AC %2 and ECM PID %3").arg(channel).arg(position).arg(ecm);
}

QString GeneratedMuxScrStepsTest::channelTickedStep(const Kind &k, Random &random, Pending &pending, QString &done)
{
    auto *w = qobject_cast<TFrmMuxSCR *>(window());
    if (w->fromBackup() || pending.any() || !muxscr::HasModulator(k.capability) || !FirstProgramNode(w))
        return {};
    const unsigned use = B::Reader(Device(k, "Param", B::ParamSize)).u16(16) & 3u;
    if (use != 1 && use != 2)
        return {};
    const int on = int(use), off = 3 - on;
    QStringList trail;
    const auto applied = [&](int which) {
        m_next.which = which;
        QString step;
        const QString fault = applyStep(k, random, pending, step, false);
        trail << step;
        return fault.isEmpty() && !step.endsWith(QLatin1String(": through")) ? QStringLiteral("-") : fault;
    };
    const std::optional<B::OutputBlock> held = B::DecodeOutput(Device(k, "OutputTS"));
    if (!held || std::none_of(held->programs.begin(), held->programs.end(),
                              [](const B::OutputSlot &slot) { return slot.scrambleMode == 1; })) {
        trail << scrambleFirst(w, on, 0, 32 + Below(random, 8158), pending);
        const QString fault = applied(0);
        done = trail.join(QStringLiteral(", "));
        if (!fault.isEmpty())
            return fault == QLatin1String("-") ? QString() : fault;
        w = qobject_cast<TFrmMuxSCR *>(window());
    }
    trail << clickUseChannel(w, off, pending);
    QString fault = applied(2);
    if (fault.isEmpty() || fault == QLatin1String("-"))
        fault = applied(0);
    done = trail.join(QStringLiteral(", "));
    return fault == QLatin1String("-") ? QString() : fault;
}

QString GeneratedMuxScrStepsTest::backupOverOtherStep(const Kind &k, Random &random, Pending &pending, QString &done)
{
    if (qobject_cast<TFrmMuxSCR *>(window())->fromBackup())
        return {};
    // Two rows or more on the device, and the window showing what the device holds.
    QStringList trail{QStringLiteral("another console: ") + OtherAddsACRows(k, random, 2), QStringLiteral("reload")};
    trail.removeAll(QStringLiteral("another console: "));
    if (const QString fault = reload(k, pending); !fault.isEmpty())
        return fault;
    QString saved;
    if (const QString fault = saveBackup(k, saved); !fault.isEmpty() || saved.isEmpty()) {
        done = trail.join(QStringLiteral(", "));
        return fault;
    }
    trail << saved << QStringLiteral("another console: ") + OtherChangesACRows(k, random, true);
    // Given up at a Set before the list's, or at the list's, its answer
    // not lost: the device keeps the other console's list.
    QList<QByteArray> blocks{"Lut", "ACIndex"};
    if (muxscr::HasEncoderBoards(k.capability))
        blocks << "AllEncParam";
    if (muxscr::HasModulator(k.capability))
        blocks << "QamParam";
    m_next.giveUp = true;
    m_next.failBlock = blocks[Below(random, int(blocks.size()))];
    m_next.lost = false;
    done = trail.join(QStringLiteral(", "));
    QString opened;
    const QString fault = openBackup(k, random, pending, opened);
    return applyAfterGivenUp(k, random, pending, done, opened, fault);
}

QString GeneratedMuxScrStepsTest::applyAfterGivenUp(const Kind &k, Random &random, Pending &pending, QString &done,
                                                    const QString &applied, const QString &appliedFault)
{
    done += QStringLiteral(", ") + applied;
    if (!appliedFault.isEmpty())
        return appliedFault;
    if (applied.endsWith(QLatin1String(": refused"))) {
        // The window never learnt the other console's blocks.
        done += QStringLiteral(", reload");
        return reload(k, pending);
    }
    if (!applied.endsWith(QLatin1String(": not through")))
        return {};
    // The window holds the device's blocks now, before an Apply renews them.
    if (const QString fault = checks(k, pending); !fault.isEmpty())
        return QStringLiteral("after the Apply given up: ") + fault;
    m_next.which = Below(random, 2);
    QString again;
    const QString fault = applyStep(k, random, pending, again, false);
    done += QStringLiteral(", then ") + again;
    return fault;
}

QString GeneratedMuxScrStepsTest::reload(const Kind &k, Pending &pending)
{
    OpenDeviceWindow(m_record);
    if (!windowtest::Settled())
        return QStringLiteral("the reload did not end");
    pending = {};
    m_stoppedLost.reset();
    m_model.sync(k);
    m_lutDrawn = m_model.shown["Lut"];
    return {};
}

QString GeneratedMuxScrStepsTest::checks(const Kind &k, const Pending &pending)
{
    QString found = OwnerFault(k, &m_heldClashes);
    PruneHeldClashes(m_heldClashes, k);
    const auto *shown = qobject_cast<TFrmMuxSCR *>(window());
    if (found.isEmpty() && window() && !(shown && shown->fromBackup()))
        found = BlockFault(k, window(), pending, m_stoppedLost ? &*m_stoppedLost : nullptr);
    return found;
}

QString GeneratedMuxScrStepsTest::pmtGivenUpStep(const Kind &k, Random &random, Pending &pending, QString &done)
{
    auto *w = qobject_cast<TFrmMuxSCR *>(window());
    if (w->fromBackup() || pending.any())
        return {};
    QTreeWidgetItem *root = w->outputTree()->topLevelItem(0);
    if (root && root->childCount() > 0 && Below(random, 2)) {
        done = QStringLiteral("remove ") + root->child(root->childCount() - 1)->text(0);
        w->outputTree()->clearSelection();
        root->child(root->childCount() - 1)->setSelected(true);
        w->removeSelected();
    } else {
        const int port = Below(random, w->inputTree()->topLevelItemCount());
        done = QStringLiteral("add port %1").arg(port);
        AddPortPrograms(w, port);
    }
    m_model.programs = true;
    m_model.scramble.reset();
    const QString ip = QString::fromLatin1(k.ip);
    (void)SimControl(qPrintable(
        QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"MuxScrOutputPMT","answerLost":%2})")
            .arg(ip, QLatin1String(Below(random, 2) ? "true" : "false"))));
    m_sink.retryAnswer = ResultNo;
    m_sink.stopAtQuestion = false;
    m_sink.gaveUp = m_sink.stopped = false;
    m_sink.messages.clear();
    const bool started = PressApply(w);
    if (!windowtest::Settled())
        return QStringLiteral("the step did not end");
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
    done += QStringLiteral(", apply with its output PMT Set given up: %1")
                .arg(QLatin1String(!started ? "refused" : m_sink.gaveUp ? "given up" : "through"));
    if (!started && !RefusalExplained(m_model, m_sink.messages))
        return QStringLiteral("an Apply the model has no reason to refuse was refused: ") + m_sink.messages.join(QLatin1Char('|'));
    ++m_pmtsGivenUp;
    // Closed and opened afresh: the window reads what the device holds.
    if (const QString fault = reopen(k, pending); !fault.isEmpty())
        return fault;
    m_next.which = 0;
    QString applied;
    if (const QString fault = applyStep(k, random, pending, applied, false); !fault.isEmpty())
        return fault;
    done += QStringLiteral(", reopened, ") + applied;
    if (!applied.endsWith(QLatin1String(": through")))
        return {};
    return PmtPerProgramFault(k);
}

QString GeneratedMuxScrStepsTest::reopen(const Kind &k, Pending &pending)
{
    if (QMdiSubWindow *sub = window()->subWindow())
        sub->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!windowtest::OpenFromStandIn<DeviceWindow>(m_record))
        return QStringLiteral("no window reopened");
    pending = {};
    m_stoppedLost.reset();
    m_model.sync(k);
    m_lutDrawn = m_model.shown["Lut"];
    return {};
}

QString GeneratedMuxScrStepsTest::step(const Kind &k, Random &random, Pending &pending, QString &done)
{
    DeviceWindow *w = window();
    if (!w)
        return QStringLiteral("no window");
    auto *muxScr = qobject_cast<TFrmMuxSCR *>(w);
    auto *ipEncMux = qobject_cast<TFrmIPEncMux *>(w);
    auto *ipEnc = qobject_cast<TFrmIPEnc *>(w);
    int pick = Below(random, muxScr ? 16 : 11);
    // A window opened from a backup is there to be applied; a step that did
    // not go through is often followed by an Apply that should mend it.
    if (muxScr && muxScr->fromBackup() && Below(random, 4) != 0)
        pick = 2;
    else if (m_afterPartial && Below(random, 2) == 0)
        pick = 9;
    m_afterPartial = false;
    switch (pick) {
    case 0: {  // an output bitrate, in range or not
        const int rate = Below(random, 4) == 0 ? 999 : 1000 + Below(random, 49001);
        const QString value = QString::number(rate);
        done = QStringLiteral("bitrate ") + value;
        QLineEdit *edit = muxScr    ? Pages(muxScr)->scrBasicPage()->bitrateEdit()
                          : ipEncMux ? ipEncMux->basicPage()->bitrateEdit()
                                     : ipEnc->bitrateEdit();
        edit->setText(value);
        if (muxScr) {
            m_model.bitrateBad = rate < 1000;
            if (!m_model.bitrateBad) {
                PutU16(m_model.param(), 0, unsigned(rate) & 0xFFFF);
                PutU16(m_model.param(), 2, unsigned(rate) >> 16);
            }
        }
        pending.pages = true;
        return {};
    }
    case 1: {  // a TS-over-IP destination port or a protocol, or channel 1's EMM PID
        if (muxScr) {
            const int pid = 32 + Below(random, 8158);
            done = QStringLiteral("channel 1 EMM PID %1").arg(pid);
            Pages(muxScr)->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(QString::number(pid));
            PutU16(m_model.param(), EmmPidAt(1), unsigned(pid));
        } else {
            TTsIpPage *page = ipEncMux ? ipEncMux->tsIpPage() : (HasPrograms(k) ? ipEnc->outputTsIpPage() : ipEnc->channelIpPage());
            const int row = Below(random, page->rowCount());
            if (Below(random, 2)) {
                const int item = Below(random, page->protocolList(row)->count());
                done = QStringLiteral("row %1 protocol %2").arg(row).arg(item);
                page->protocolList(row)->setCurrentIndex(item);
                emit page->protocolList(row)->activated(item);
            } else {
                const QString port = QString::number(1 + Below(random, 65535));
                done = QStringLiteral("row %1 port %2").arg(row).arg(port);
                page->destPortEdit(row)->setText(port);
            }
        }
        pending.pages = true;
        return {};
    }
    case 2:
    case 3:  // "Apply " or the page's own Apply, a Set refused at a random index or not
        return applyStep(k, random, pending, done, true);
    case 4:  // a reload from the device
        done = QStringLiteral("reload");
        return reload(k, pending);
    case 5: {  // close and reopen
        done = QStringLiteral("close and reopen");
        return reopen(k, pending);
    }
    case 6: {  // Add or Remove
        if (!HasPrograms(k))
            return {};
        auto *frame = static_cast<TMuxScrFamilyFrame *>(w);
        if (Below(random, 2)) {
            const int port = Below(random, frame->inputTree()->topLevelItemCount());
            done = QStringLiteral("add port %1").arg(port);
            frame->inputTree()->clearSelection();
            frame->inputTree()->topLevelItem(port)->setSelected(true);
            frame->addSelectedPrograms();
        } else {
            QTreeWidgetItem *root = frame->outputTree()->topLevelItem(0);
            if (!root || root->childCount() == 0)
                return {};
            done = QStringLiteral("remove ") + root->child(root->childCount() - 1)->text(0);
            frame->outputTree()->clearSelection();
            root->child(root->childCount() - 1)->setSelected(true);
            frame->removeSelected();
        }
        pending.programs = true;
        m_model.programs = true;
        m_model.scramble.reset();
        return {};
    }
    case 7: {  // a lookup row added, or the last one deleted
        TMuxScrLutPage *lut = muxScr ? Pages(muxScr)->lutPage() : ipEncMux ? ipEncMux->lutPage() : nullptr;
        if (!lut)
            return {};
        QByteArray &modelLut = m_model.shown["Lut"];
        if (Below(random, 3) == 0) {
            done = QStringLiteral("delete lookup row");
            DeleteLastLookupRow(lut, modelLut);
        } else {
            const int in = 32 + Below(random, 8158);
            // One row in five goes onto the NIT's or the SDT's PID, owned only
            // while its table goes out (taken from `in`: the draws stay as they were).
            const int drawn = 32 + Below(random, 8158);
            const int out = in % 5 == 0 ? 16 + (in / 5) % 2 : drawn;
            done = QStringLiteral("lookup row %1 -> %2").arg(in).arg(out);
            TypeLookupRow(lut, k, in, out, modelLut);
        }
        pending.pages = true;
        return {};
    }
    case 8: {  // "Use Channel", or a program scrambled
        if (!muxScr)
            return {};
        if (Below(random, 2)) {
            done = clickUseChannel(muxScr, 1 + Below(random, 2), pending);
            return {};
        }
        const int channel = muxScr->data().channelUse[0] ? 1 : 2;
        // A window without a list is given one row first (scrambleFirst).
        const int rows = muxScr->data().acList ? int(m_model.shown["ACIndex"].size() / B::ACRecord) : 1;
        const int position = Below(random, std::max(rows, 1));
        const int ecm = 32 + Below(random, 8158);
        done = scrambleFirst(muxScr, channel, position, ecm, pending);
        return {};
    }
    case 9:
    case 10: {  // (c) an Apply with no new edit: the device then holds what the window shows
        if (muxScr)
            return applyStep(k, random, pending, done, false);
        if (pending.any())
            return {};
        done = QStringLiteral("apply without an edit");
        const QList<QByteArray> before = AppliedBlocks(k);
        m_sink.messages.clear();
        const bool started = apply(k, 0);
        if (!windowtest::Settled())
            return QStringLiteral("the step did not end");
        if (!started)
            return QStringLiteral("an Apply with no edit was refused: ") + m_sink.messages.join(QLatin1Char('|'));
        if (const QString changed = ChangedBlocks(k, before, AppliedBlocks(k)); !changed.isEmpty())
            return QStringLiteral("an Apply with no edit changed the device's blocks: ") + changed;
        return HasPrograms(k) ? ReceiverFault(k) : QString();
    }
    default:
        return muxScrStep(k, random, pending, done);
    }
}

QString GeneratedMuxScrStepsTest::openFresh(const Kind &k, uint32_t seed)
{
    m_stoppedLost.reset();
    m_heldClashes.clear();
    m_next = {};
    if (!SimControl(R"({"cmd":"reset","wipeState":true})"))
        return QStringLiteral("the stand-in did not reset");
    if (IsMuxScr(k)) {
        // The modulator's IF mode: free, fixed on 44000 kHz, or one
        // without a layout of its own.
        QByteArray qam = Device(k, "QamParam", 320);
        const unsigned mode = seed % 3;
        PutU16(qam, 14, mode);
        PutU16(qam, 16, mode == 0 ? 36000 : 44000);
        if (!StoreDeviceBlock(QString::fromLatin1(k.ip), "MuxScrQamParam", qam))
            return QStringLiteral("the modulator block was not stored");
    }
    // One start in three on a device that sends no NIT, or no SDT: the boxes
    // ticked since meet a table the device does not send yet, and those
    // unticked one it sends until the parameters go out.
    if (!IsIPEnc(k) && (seed >> 4) % 3 == 0) {
        QByteArray param = Device(k, "Param", IsMuxScr(k) ? B::ParamSize : B::IPEncMuxParamSize);
        param[B::EnablesAt] = char(quint8(param[B::EnablesAt]) & ~((seed >> 6) % 2 ? 0x08u : 0x04u));
        if (!StoreDeviceBlock(QString::fromLatin1(k.ip), (QByteArray(k.type) + "Param").constData(), param))
            return QStringLiteral("the parameter block was not stored");
    }
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDevicenode node = SimMuxScrNode(k.capability, QString::fromLatin1(k.version));
    node.TypeKey = QString::fromLatin1(k.type);
    node.IP = QString::fromLatin1(k.ip);
    m_record = m_records.keep(node);
    if (!windowtest::OpenFromStandIn<DeviceWindow>(m_record))
        return QStringLiteral("no window opened");
    m_model.sync(k);
    m_lutDrawn = m_model.shown["Lut"];
    m_backupPath.clear();
    m_backup.clear();
    return OwnerFault(k);
}

void GeneratedMuxScrStepsTest::sequences()
{
    QFETCH(int, kind);
    const Kind &k = kKinds[kind];
    m_refusals = 0;
    int steps = 0, applies = 0, notThrough = 0;
    for (int n = 0; n < testseeds::Count(IsMuxScr(k) ? kMuxScrSequences : kSequences); ++n) {
        const uint32_t seed = testseeds::Seed(uint32_t(kind * 1000 + n + 1));
        Random random(seed);
        const QString first = openFresh(k, seed);
        QVERIFY2(first.isEmpty(), qPrintable(QStringLiteral("seed %1 at open: %2").arg(seed).arg(first)));
        Pending pending;
        QStringList trail;
        // The owner steps draw from a generator of their own: the other steps' draws stay.
        Random ownerRandom(seed ^ 0x5EEDu);
        Random modRandom(seed ^ 0x40Du);  // the modulator steps' (support/muxscrmodsteps.h)
        m_cutRandom.seed(seed ^ 0xC07u);
        Random disabledRandom(seed ^ 0xD15Au);  // the disabled-stream steps
        Random channelRandom(seed ^ 0xC4A7u);   // the channel ticked over another send
        for (int s = 0; s < (IsMuxScr(k) ? kMuxScrSteps : kSteps); ++s) {
            QString done;
            QString fault;
            if (auto *muxScr = qobject_cast<TFrmMuxSCR *>(window()); muxScr && Below(ownerRandom, 5) == 0) {
                fault = OwnerStep{k, muxScr, m_model, pending, m_sink, ownerRandom, m_ownerTally}.run(done);
                if (!done.isEmpty())
                    trail << done;
                done.clear();
            }
            if (auto *muxScr = qobject_cast<TFrmMuxSCR *>(window()); fault.isEmpty() && muxScr && Below(modRandom, 12) == 0) {
                fault = ModIFStep{k, muxScr, m_model, m_sink, modRandom}.run(done);
                if (m_stoppedLost)
                    m_stoppedLost->erase("QamParam");
                if (!done.isEmpty())
                    trail << done;
                done.clear();
            }
            if (auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
                fault.isEmpty() && muxScr && muxScr->scrambler() && Below(disabledRandom, 10) == 0) {
                fault = disabledStreamStep(k, disabledRandom, pending, done);
                if (!done.isEmpty())
                    trail << done;
                done.clear();
            }
            if (auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
                fault.isEmpty() && muxScr && muxScr->scrambler() && Below(channelRandom, 10) == 0) {
                fault = channelTickedStep(k, channelRandom, pending, done);
                if (!done.isEmpty())
                    trail << done;
                done.clear();
            }
            if (fault.isEmpty())
                fault = step(k, random, pending, done);
            if (!done.isEmpty())
                trail << done;
            if (qEnvironmentVariableIsSet("GENERATED_MUXSCR_TRAIL") && IsMuxScr(k) && window())
                trail << QStringLiteral("      device %1 window %2 model %3; IF device %4 window %5 model %6")
                             .arg(QString::fromLatin1(Device(k, "Param", 68).left(8).toHex()),
                                  QString::fromLatin1(qobject_cast<TFrmMuxSCR *>(window())->data().param.left(8).toHex()),
                                  QString::fromLatin1(m_model.param().left(8).toHex()),
                                  QString::fromLatin1(Device(k, "QamParam", 320).mid(14, 10).toHex()),
                                  QString::fromLatin1(qobject_cast<TFrmMuxSCR *>(window())->data().qamParam.value_or(QByteArray()).mid(14, 10).toHex()),
                                  QString::fromLatin1(m_model.shown["QamParam"].mid(14, 10).toHex()));
            if (done.contains(QLatin1String("apply ")) && done.contains(QLatin1Char(':'))) {
                ++applies;
                notThrough += done.endsWith(QLatin1String("not through"));
            }
            ++steps;
            const QString found = fault.isEmpty() ? checks(k, pending) : fault;
            if (!found.isEmpty() && qEnvironmentVariableIsSet("GENERATED_MUXSCR_TRAIL"))
                qInfo("%s", qPrintable(trail.join(QStringLiteral("\n    "))));
            QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2), step %3: %4\n    %5")
                                                     .arg(seed)
                                                     .arg(testseeds::Offset())
                                                     .arg(s)
                                                     .arg(found, trail.join(QStringLiteral("\n    ")))));
        }
        if (qEnvironmentVariableIsSet("GENERATED_MUXSCR_TRAIL"))
            qInfo("seed %u:\n    %s", seed, qPrintable(trail.join(QStringLiteral("\n    "))));
    }
    qInfo("%s: %d steps, %d applies, %d not gone through, %d refused as the model explains, %d output PMT Sets given up, "
          "%d lookup rows onto a disabled stream's ECM PID applied",
          k.name, steps, applies, notThrough, m_refusals, m_pmtsGivenUp, std::exchange(m_disabledStreams, 0));
    if (const int parses = std::exchange(m_parsesRefused, 0))
        qInfo("%s: %d parses tried while blocks were unknown", k.name, parses);
    if (const QString owners = OwnerTallyLine(std::exchange(m_ownerTally, {})); !owners.isEmpty())
        qInfo("%s owner steps: %s", k.name, qPrintable(owners));
    m_pmtsGivenUp = 0;
    m_refusals = 0;
}

// ---- the twin ----

namespace {

constexpr int kTwinSequences = 12;
constexpr int kTwinRounds = 5;

// The twin of each kind: the same type and capability at an address of its own.
QString TwinIp(const Kind &k)
{
    QString ip = QString::fromLatin1(k.ip);
    return ip.left(ip.lastIndexOf(QLatin1Char('.')) + 1) + QStringLiteral("1") + ip.mid(ip.lastIndexOf(QLatin1Char('.')) + 1);
}

// What an operator step edits: a value of the parameter block, or the output
// table. The draws pick among the first six.
enum class TwinEdit { EmmPid, EcmPid, Add, Remove, Parse, BackupApply, RemoveEmm };
// What follows the step cut short.
enum class FollowUp { Nothing, TypedBack, Reopen, AnotherEdit, Backup };

const char *const kFollowUpNames[] = {"an unedited Apply", "the value typed back", "a reopen and Apply",
                                      "another edit", "a backup saved, opened and applied"};

// The last node under the output tree's root of `kind` (a program or an EMM entry).
QTreeWidgetItem *LastOutputNode(QTreeWidget *tree, uint32_t kind)
{
    QTreeWidgetItem *root = tree->topLevelItem(0);
    for (int i = root ? root->childCount() : 0; i-- > 0;) {
        QTreeWidgetItem *node = root->child(i);
        if (muxscr::KindOf(muxscr::NodeState(node)) == kind
            || (node->childCount() > 0 && muxscr::KindOf(muxscr::NodeState(node->child(0))) == kind))
            return node;
    }
    return nullptr;
}

// Input `port`'s EMM PID, announced in its CAT under a CA system of its own.
int InputEmmPid(int port) { return 0x1E00 + 0x10 * port; }
int InputCaSystem(int port) { return 0x0D00 + port; }

// The first input port whose tables the window reads: with encoder boards
// the first ASI port.
int FirstAsiPort(const Kind &k) { return (k.capability & 0xF) ? 8 : 0; }

// The input program block with an EMM PID on every port record, and a
// record of `port` with its EMM PID alone where the block has none.
std::optional<QByteArray> WithEmmRecords(const QByteArray &allTs, int port)
{
    std::optional<QByteArray> block = muxtwin::WithInputEmms(allTs, InputEmmPid);
    if (!block)
        return std::nullopt;
    for (qsizetype at = 0; at + 8 <= block->size(); at += B::Reader(*block).u16(int(at)))
        if (B::Reader(*block).u16(int(at + 4)) == unsigned(port))
            return block;
    // Length, TS ID, port index, no program; one EMM PID.
    for (const int word : {12, 0x40 + port, port, 0, 1, InputEmmPid(port)})
        block->append(char(word & 0xFF)).append(char(word >> 8));
    return block;
}

}  // namespace

struct GeneratedMuxScrStepsTest::TwinDraw {
    TwinEdit edit;
    int port;  // the input port an Add takes
    int skip;  // the Set refused, counted from 0
    bool lost; // its answer lost: the device took it
    FollowUp follow;
};

void GeneratedMuxScrStepsTest::twins_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("half");
    // The multiplexer-scrambler and the IP encoder-multiplexer; each half of
    // the sequences a row, so a row keeps within its time at twice and three
    // times the count.
    for (std::size_t n = 0; n < 2; ++n)
        for (int half = 0; half < 2; ++half)
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(kKinds[n].name)).arg(half + 1))) << int(n) << half;
}

bool GeneratedMuxScrStepsTest::twinApply(TDevicenode *record)
{
    DeviceWindow *w = qobject_cast<DeviceWindow *>(DeviceWindowOf(record));
    m_sink.gaveUp = m_sink.stopped = false;
    bool started = false;
    if (auto *m = qobject_cast<TFrmMuxSCR *>(w))
        started = m->fromBackup() ? Pages(m)->applyBackup() : PressApply(m);
    else if (auto *m = qobject_cast<TFrmIPEncMux *>(w))
        started = m->fromBackup() ? m->applyBackup() : m->applyMux();
    return windowtest::Settled() && started && !m_sink.gaveUp;
}

QString GeneratedMuxScrStepsTest::twinRound(const Kind &k, Random &random, const Twins &t, QString &done,
                                            const TwinDraw *forced)
{
    const bool muxScr = IsMuxScr(k);
    const QString ip = t.main->IP, twinIp = t.twin->IP;
    const auto frame = [](TDevicenode *r) { return qobject_cast<TMuxScrFamilyFrame *>(DeviceWindowOf(r)); };
    const bool programs = LastOutputNode(frame(t.main)->outputTree(), muxscr::TreeNodeKind::Program);
    TwinEdit edit = TwinEdit(Below(random, 6));
    if (!muxScr && (edit == TwinEdit::EmmPid || edit == TwinEdit::EcmPid || edit == TwinEdit::BackupApply))
        edit = TwinEdit::Add;
    if (!programs && edit != TwinEdit::EmmPid && edit != TwinEdit::Parse && edit != TwinEdit::BackupApply)
        edit = TwinEdit::Add;
    // "Parse Program" on an input port the device parses (with encoder
    // boards the ASI ports only): the step cut short is the parse itself.
    const int parsedPort = FirstAsiPort(k);
    int port = Below(random, frame(t.main)->inputTree()->topLevelItemCount());
    const int value = 32 + Below(random, 8000);
    if (forced) {
        edit = forced->edit;
        port = forced->port;
    }
    const QByteArray deviceParam = Device(k, "Param", 92);
    const QString original = muxScr ? QString::number(B::Reader(deviceParam).u16(EmmPidAt(1))) : QString();
    // The operator's step, the same on both windows.
    const auto typeValue = [&](TDevicenode *r, const QString &text) {
        auto *w = qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(r));
        if (edit == TwinEdit::EmmPid)
            Pages(w)->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(text);
        else
            (void)ScrambleFirstProgram(w, 1, 0, text);
    };
    const auto doEdit = [&](TDevicenode *r) -> bool {
        switch (edit) {
        case TwinEdit::EmmPid:
        case TwinEdit::EcmPid:
            typeValue(r, QString::number(value));
            break;
        case TwinEdit::Add:
            frame(r)->inputTree()->clearSelection();
            frame(r)->inputTree()->topLevelItem(port)->setSelected(true);
            frame(r)->addSelectedPrograms();
            break;
        case TwinEdit::Remove:
        case TwinEdit::RemoveEmm: {
            QTreeWidgetItem *node = LastOutputNode(frame(r)->outputTree(), edit == TwinEdit::Remove
                                                                               ? muxscr::TreeNodeKind::Program
                                                                               : muxscr::TreeNodeKind::Emm);
            if (!node)
                return false;
            frame(r)->outputTree()->clearSelection();
            node->setSelected(true);
            frame(r)->removeSelected();
            break;
        }
        case TwinEdit::BackupApply: {
            // A backup of what the device holds, a port's programs added
            // and applied, the backup opened: its Apply is the step cut short.
            const QString path = m_dir.filePath(QStringLiteral("twinstep%1.bac").arg(r == t.main ? 0 : 1));
            if (!SaveBackupFile(qobject_cast<DeviceWindow *>(DeviceWindowOf(r)), *r, path) || !windowtest::Settled())
                return false;
            frame(r)->inputTree()->clearSelection();
            frame(r)->inputTree()->topLevelItem(port)->setSelected(true);
            frame(r)->addSelectedPrograms();
            return twinApply(r) && OpenDeviceFromBackup(r, path) && windowtest::Settled();
        }
        case TwinEdit::Parse: {
            // Released on the port, as the menu's click remembers its node.
            QTreeWidget *tree = frame(r)->inputTree();
            tree->setCurrentItem(tree->topLevelItem(parsedPort));
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(-5, -5), QPointF(-5, -5), Qt::RightButton,
                                Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(tree->viewport(), &release);
            tree->clearSelection();
            tree->topLevelItem(parsedPort)->setSelected(true);
            break;
        }
        }
        return true;
    };
    // The step cut short: "Apply ", or the parse; true when it went through.
    const auto send = [&](TDevicenode *r) {
        if (edit != TwinEdit::Parse)
            return twinApply(r);
        m_sink.gaveUp = m_sink.stopped = false;
        QObject *w = DeviceWindowOf(r);
        const bool started = qobject_cast<TFrmMuxSCR *>(w) ? qobject_cast<TFrmMuxSCR *>(w)->parsePrograms()
                                                           : qobject_cast<TFrmIPEncMux *>(w)->parsePrograms();
        return windowtest::Settled() && started && !m_sink.gaveUp;
    };
    const char *const editNames[] = {"channel 1 EMM PID", "program 1 scrambled with ECM PID", "add port",
                                     "remove the last program", "parse port", "backup applied over port",
                                     "remove the last EMM entry"};
    done = QStringLiteral("%1 %2").arg(QLatin1String(editNames[int(edit)]))
               .arg(edit == TwinEdit::Add || edit == TwinEdit::BackupApply ? port : edit == TwinEdit::Parse ? parsedPort : value);
    const QString ecmBefore = muxScr ? Pages(qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(t.main)))->acPage()->ecmPidEdit(1)->text() : QString();
    if (!doEdit(t.main))
        return QStringLiteral("the steps before the cut did not go through");
    // The main device's Apply cut short at one of its Sets.
    // Most cuts fall on a Set the step sends (a backup's Apply sends more).
    int skip = Below(random, edit == TwinEdit::BackupApply ? 14 : 9);
    bool lost = Below(random, 2);
    m_sink.retryAnswer = Below(random, 3) == 0 ? ResultYes : ResultNo;
    if (forced) {
        skip = forced->skip;
        lost = forced->lost;
        m_sink.retryAnswer = ResultNo;
    }
    m_sink.stopAtQuestion = false;
    const char *carrying = edit == TwinEdit::EmmPid ? "Param" : "OutputTS";
    const QByteArray carriedBefore = Device(k, carrying);
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                                    .arg(ip).arg(skip).arg(QLatin1String(lost ? "true" : "false"))));
    const bool through = send(t.main);
    (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
    const bool taken = Device(k, carrying) != carriedBefore;
    FollowUp follow = FollowUp(Below(random, 5));
    if (follow == FollowUp::TypedBack && edit != TwinEdit::EmmPid && edit != TwinEdit::EcmPid)
        follow = FollowUp::Nothing;
    if (follow == FollowUp::Backup && !muxScr)
        follow = FollowUp::Reopen;
    // After a backup's Apply cut short the window still shows the file: what
    // a reopen or another backup would drop is no edit of the operator's.
    if (edit == TwinEdit::BackupApply && follow != FollowUp::AnotherEdit)
        follow = FollowUp::Nothing;
    if (forced)
        follow = forced->follow;
    done += QStringLiteral(", cut at Set %1 lost %2 answered %3: %4, taken %5, then %6")
                .arg(skip).arg(lost).arg(QLatin1String(m_sink.retryAnswer == ResultYes ? "Yes" : "No"))
                .arg(QLatin1String(through ? "through" : "not through")).arg(taken)
                .arg(QLatin1String(kFollowUpNames[int(follow)]));
    m_sink.retryAnswer = ResultNo;
    // The twin takes the step without the failure; where the follow-up
    // drops the unsent edit (a reopen, a backup of the blocks held), the
    // twin has it only when the device took it.
    const bool edits = [&] {
        if (through)
            return true;
        if (follow == FollowUp::Reopen)
            return taken;
        if (follow == FollowUp::Backup)
            return taken || edit != TwinEdit::EmmPid;
        return true;
    }();
    if (edits) {
        if (!doEdit(t.twin))
            return QStringLiteral("the twin's steps before the cut did not go through");
        if (!send(t.twin))
            return QStringLiteral("the twin's Apply did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    }
    const auto followUp = [&](TDevicenode *r) -> QString {
        switch (follow) {
        case FollowUp::Nothing:
            break;
        case FollowUp::TypedBack:
            typeValue(r, edit == TwinEdit::EmmPid ? original : ecmBefore);
            break;
        case FollowUp::Reopen:
            if (QMdiSubWindow *sub = qobject_cast<DeviceWindow *>(DeviceWindowOf(r))->subWindow())
                sub->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!windowtest::OpenFromStandIn<DeviceWindow>(r))
                return QStringLiteral("no window reopened");
            break;
        case FollowUp::AnotherEdit: {
            TMuxScrLutPage *lut = muxScr ? Pages(qobject_cast<TFrmMuxSCR *>(DeviceWindowOf(r)))->lutPage()
                                         : qobject_cast<TFrmIPEncMux *>(DeviceWindowOf(r))->lutPage();
            QByteArray unused;
            TypeLookupRow(lut, k, 7000 + port, 7100 + port, unused);
            break;
        }
        case FollowUp::Backup: {
            const QString path = m_dir.filePath(QStringLiteral("twin%1.bac").arg(r == t.main ? 0 : 1));
            if (!SaveBackupFile(qobject_cast<DeviceWindow *>(DeviceWindowOf(r)), *r, path) || !windowtest::Settled())
                return QStringLiteral("the backup was not saved");
            if (!OpenDeviceFromBackup(r, path) || !windowtest::Settled())
                return QStringLiteral("the backup did not open");
            break;
        }
        }
        return {};
    };
    for (TDevicenode *r : {t.main, t.twin})
        if (const QString fault = followUp(r); !fault.isEmpty())
            return fault;
    m_sink.messages.clear();
    const bool mainThrough = twinApply(t.main);
    const QStringList mainTold = m_sink.messages;
    const bool twinThrough = twinApply(t.twin);
    if (mainThrough != twinThrough)
        return QStringLiteral("the follow-up went through on %1 only: %2")
            .arg(QLatin1String(mainThrough ? "the device" : "the twin"), (mainTold + m_sink.messages).join(QLatin1Char('|')));
    if (!mainThrough)
        return {};
    if (const QString fault = TwinFault(k, ip, twinIp); !fault.isEmpty())
        return QStringLiteral("away from the twin: ") + fault;
    return ReceiverFault(k);
}

QString GeneratedMuxScrStepsTest::startTwins(const Kind &k, int kind, Random &random, Twins &t, std::optional<int> port)
{
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (!SimControl(R"({"cmd":"reset","wipeState":true})"))
        return QStringLiteral("the stand-in did not reset");
    const QString ip = QString::fromLatin1(k.ip), twinIp = TwinIp(k);
    if (!SimControl(qPrintable(QStringLiteral(R"({"cmd":"addDevice","device":{"sn":"SIMTWIN%1","ip":"%2","type":"%3",)"
                                              R"("hw":"1.2.0","sw":"%4","capability":"0x%5"}})")
                                   .arg(kind).arg(twinIp, QLatin1String(k.type), QLatin1String(k.version))
                                   .arg(k.capability, 0, 16))))
        return QStringLiteral("no twin added");
    // Every block the twins are compared by starts as the main device's
    // (those that name the device's own addresses too).
    for (const char *suffix : TwinBlocks(k)) {
        const QByteArray block = QByteArray(k.type) + suffix;
        const QByteArray bytes = windowtest::LoadFromStandIn(block.constData(), ip, 65534);
        if (!bytes.isEmpty() && !StoreDeviceBlock(twinIp, block.constData(), bytes))
            return QStringLiteral("the twin did not take %1").arg(QLatin1String(block));
    }
    // Each input carries an EMM PID; the first port whose tables the window
    // reads announces its own in its CAT, so the output CAT derives a
    // descriptor for its EMM entry.
    const int asi = FirstAsiPort(k);
    const QByteArray inputs = QByteArray(k.type) + "AllTS", cat = QByteArray(k.type) + "InputCAT";
    for (const QString &at : {ip, twinIp}) {
        const std::optional<QByteArray> block = WithEmmRecords(windowtest::LoadFromStandIn(inputs.constData(), at, 65534), asi);
        if (!block || !storedblocks::StoreBlock(at, inputs.constData(), *block)
            || !storedblocks::StoreBlock(at, cat.constData(), muxtwin::InputCat({{InputCaSystem(asi), InputEmmPid(asi)}}), asi))
            return QStringLiteral("no input EMM PIDs");
    }
    for (const QString &at : {ip, twinIp}) {
        TDevicenode node = SimMuxScrNode(k.capability, QString::fromLatin1(k.version));
        node.TypeKey = QString::fromLatin1(k.type);
        node.IP = at;
        node.SN = at == twinIp ? QStringLiteral("SIMTWIN%1").arg(kind) : node.SN;
        (at == twinIp ? t.twin : t.main) = m_records.keep(node);
    }
    m_record = t.main;
    for (TDevicenode *r : {t.main, t.twin})
        if (!windowtest::OpenFromStandIn<DeviceWindow>(r))
            return QStringLiteral("no window opened");
    // The same start on both: a port's programs and the ASI port's EMM
    // entry, scrambled on the multiplexer-scrambler, applied.
    const int first =
        port.value_or(Below(random, qobject_cast<TMuxScrFamilyFrame *>(DeviceWindowOf(t.main))->inputTree()->topLevelItemCount()));
    for (TDevicenode *r : {t.main, t.twin}) {
        auto *frame = qobject_cast<TMuxScrFamilyFrame *>(DeviceWindowOf(r));
        frame->inputTree()->clearSelection();
        frame->inputTree()->topLevelItem(first)->setSelected(true);
        frame->inputTree()->topLevelItem(asi)->setSelected(true);
        frame->addSelectedPrograms();
        if (auto *w = qobject_cast<TFrmMuxSCR *>(frame)) {
            if (!w->data().acList)
                (void)TakeACRow(w, QStringLiteral("1"), QStringLiteral("0A0B"));
            if (w->data().channelUse[0])
                (void)ScrambleFirstProgram(w, 1, 0, QStringLiteral("4000"));
        }
        if (!twinApply(r))
            return QStringLiteral("the start did not go through: ") + m_sink.messages.join(QLatin1Char('|'));
    }
    if (const QString start = TwinFault(k, ip, twinIp); !start.isEmpty())
        return QStringLiteral("the twins start apart: ") + start;
    return {};
}

void GeneratedMuxScrStepsTest::twins()
{
    QFETCH(int, kind);
    QFETCH(int, half);
    const Kind &k = kKinds[kind];
    int rounds = 0, cut = 0;
    for (int n = half; n < testseeds::Count(kTwinSequences); n += 2) {
        const uint32_t seed = testseeds::Seed(uint32_t(50000 + kind * 1000 + n + 1));
        Random random(seed);
        Twins t;
        const QString start = startTwins(k, kind, random, t);
        QVERIFY2(start.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(start)));
        QStringList trail;
        for (int round = 0; round < kTwinRounds; ++round) {
            QString done;
            const QString fault = twinRound(k, random, t, done);
            trail << done;
            ++rounds;
            cut += done.contains(QLatin1String("not through"));
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2), round %3: %4\n    %5")
                                                     .arg(seed).arg(testseeds::Offset()).arg(round)
                                                     .arg(fault, trail.join(QStringLiteral("\n    ")))));
        }
    }
    qInfo("%s twins: %d rounds, %d cut short", k.name, rounds, cut);
}

void GeneratedMuxScrStepsTest::twinCuts_data()
{
    QTest::addColumn<int>("kind");
    for (std::size_t n = 0; n < 2; ++n)
        QTest::newRow(kKinds[n].name) << int(n);
}

// Every Set from the output program block's to the PMT's refused, its
// answer lost or not, after each edit of the output table (a parse of the
// ASI port too, which takes out its EMM entry): the window
// then closed and opened afresh, and "Apply " again. The device took the
// programs without the tables derived from them (or the tables without the
// programs); the Apply after the reopen derives them again from what the
// device holds, and the twin, which took the same steps without the failure,
// ends the same.
void GeneratedMuxScrStepsTest::twinCuts()
{
    QFETCH(int, kind);
    const Kind &k = kKinds[kind];
    std::vector<TwinEdit> edits{TwinEdit::Add, TwinEdit::Remove, TwinEdit::RemoveEmm, TwinEdit::Parse};
    if (IsMuxScr(k))
        edits.push_back(TwinEdit::EcmPid);
    // The Sets of "Apply ": the lookup table, the second parameter block,
    // the parameter block, then from index 3 the output program block, CAT,
    // PMT, SDT and NIT: the program block taken or not, the tables not.
    constexpr int kFirstCut = 3, kLastCut = 5;
    constexpr int kNoCut = 99;  // past the Sets of any step
    const int asi = FirstAsiPort(k);
    // The edit cut short, after the steps that go through on both first.
    struct Case {
        std::vector<TwinDraw> before;
        TwinEdit edit;
        int port;
    };
    std::vector<Case> cases;
    for (const TwinEdit edit : edits)
        cases.push_back({{}, edit, 1});
    // The ASI port parsed (its EMM entry taken out, left on the null PID),
    // then added again: a new entry beside the one taken out.
    cases.push_back({{{TwinEdit::Parse, asi, kNoCut, false, FollowUp::Nothing}}, TwinEdit::Add, asi});
    int rounds = 0, cut = 0;
    for (const Case &c : cases)
        for (int skip = kFirstCut; skip <= kLastCut; ++skip)
            for (const bool lost : {false, true}) {
                const uint32_t seed = testseeds::Seed(uint32_t(60000 + kind * 1000 + rounds));
                Random random(seed);
                Twins t;
                // Input 0's programs and the ASI port's EMM entry at the start.
                const QString start = startTwins(k, kind, random, t, 0);
                QVERIFY2(start.isEmpty(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(start)));
                QStringList trail;
                for (const TwinDraw &draw : c.before) {
                    QString done;
                    const QString fault = twinRound(k, random, t, done, &draw);
                    trail << done;
                    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1: %2\n    %3").arg(seed).arg(fault, trail.join(QStringLiteral("\n    ")))));
                }
                const TwinDraw draw{c.edit, c.port, skip, lost, FollowUp::Reopen};
                QString done;
                const QString fault = twinRound(k, random, t, done, &draw);
                trail << done;
                ++rounds;
                cut += done.contains(QLatin1String("not through"));
                QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2): %3\n    %4")
                                                         .arg(seed).arg(testseeds::Offset())
                                                         .arg(fault, trail.join(QStringLiteral("\n    ")))));
            }
    qInfo("%s twin cuts: %d rounds, %d cut short", k.name, rounds, cut);
}

// Another console sets the lookup table; "Apply " (or "Apply Parameters")
// given up at the table's Set, its answer lost or not: a grid the operator
// has not typed into shows the table read back, typed rows stay, and the
// next Apply sends what the grid shows (followLutGrid).
void GeneratedMuxScrStepsTest::lutGridCuts_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("typed");
    QTest::addColumn<bool>("lost");
    for (int kind : {0, 1})
        for (int which : {0, 1})
            for (bool typed : {false, true})
                for (bool lost : {false, true})
                    if (kind == 0 || which == 0)
                        QTest::newRow(qPrintable(QStringLiteral("%1 %2, grid %3, answer %4")
                                                     .arg(QLatin1String(kKinds[kind].name),
                                                          QLatin1String(which == 0 ? "Apply " : "Apply Parameters"),
                                                          QLatin1String(typed ? "typed" : "as drawn"),
                                                          QLatin1String(lost ? "lost" : "told"))))
                            << kind << which << typed << lost;
}

void GeneratedMuxScrStepsTest::lutGridCuts()
{
    QFETCH(int, kind);
    QFETCH(int, which);
    QFETCH(bool, typed);
    QFETCH(bool, lost);
    const Kind &k = kKinds[kind];
    const uint32_t seed = testseeds::Seed(uint32_t(90000 + kind * 100 + which * 4 + int(typed) * 2 + int(lost)));
    Random random(seed);
    const QString opened = openFresh(k, seed);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
    TMuxScrLutPage *page = muxScr ? Pages(muxScr)->lutPage() : qobject_cast<TFrmIPEncMux *>(window())->lutPage();
    Pending pending;
    QStringList trail;
    QString fault;
    // Twice: the second time after the first left the grid as it did
    // (typed rows the device took with a lost answer count as drawn).
    for (int round = 0; round < 2 && fault.isEmpty(); ++round) {
        const QString other = OtherSetsLut(k, random);
        QVERIFY2(!other.isEmpty(), "the other console set no lookup rows");
        trail << QStringLiteral("another console set ") + other;
        if (typed && round == 0) {
            TypeLookupRow(page, k, 1234, 7777, m_model.shown["Lut"]);
            pending.pages = true;
            trail << QStringLiteral("lookup row 1234 -> 7777");
        }
        const bool keeps = typed && !lost;
        const std::optional<QByteArray> shownBefore = GridLut(k, *page);
        m_next.which = which;
        m_next.giveUp = true;
        m_next.failBlock = "Lut";
        m_next.lost = round == 0 && lost;
        QString done;
        fault = applyStep(k, random, pending, done, true);
        trail << done;
        const std::optional<QByteArray> grid = GridLut(k, *page);
        if (fault.isEmpty() && !done.endsWith(QLatin1String(": not through")))
            fault = QStringLiteral("the Apply was not given up");
        else if (fault.isEmpty() && keeps && grid != shownBefore)
            fault = QStringLiteral("the typed rows did not stay");
        // The table read back: the other console's rows, or those the lost Set took.
        else if (fault.isEmpty() && !keeps && (!grid || LutRowsOf(*grid) != LutRowsOf(Device(k, "Lut", 1200))))
            fault = QStringLiteral("the grid does not show the table read back");
    }
    const std::optional<QByteArray> grid = GridLut(k, *page);
    if (fault.isEmpty()) {
        QString done;
        m_next.which = which;
        fault = applyStep(k, random, pending, done, false);
        trail << done;
    }
    if (fault.isEmpty() && (!grid || LutRowsOf(Device(k, "Lut", 1200)) != LutRowsOf(*grid)))
        fault = QStringLiteral("the next Apply did not send the rows the grid showed");
    QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2): %3\n    %4")
                                             .arg(seed).arg(testseeds::Offset())
                                             .arg(fault, trail.join(QStringLiteral("\n    ")))));
}

// A backup opened and applied over a device another console changed, its
// Apply given up at each block's Set and its read-back cut at each Load:
// while some block the window holds is unknown, "Parse Program" is refused
// naming them (parseWhileUnknown).
void GeneratedMuxScrStepsTest::backupCutParses()
{
    const Kind &k = kKinds[0];
    int rows = 0, tried = 0;
    for (const char *block : {"AllEncParam", "QamParam", "Lut", "ACIndex", "Param"})
        for (int load = 0; load < 8; ++load) {
            const uint32_t seed = testseeds::Seed(uint32_t(70000 + rows++));
            Random random(seed);
            QString fault = openFresh(k, seed);
            QString done;
            Pending pending;
            if (fault.isEmpty())
                fault = saveBackup(k, done);
            if (fault.isEmpty() && OtherSetsBitrate(k, random).isEmpty())
                fault = QStringLiteral("the other console changed nothing");
            const int before = m_parsesRefused;
            if (fault.isEmpty()) {
                m_next.giveUp = true;
                m_next.failBlock = block;
                m_next.lost = false;
                m_next.readBackCut = load;
                m_next.unreadable = true;
                fault = openBackup(k, random, pending, done);
            }
            tried += m_parsesRefused > before;
            QVERIFY2(fault.isEmpty(), qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2), %3 given up, read-back "
                                                                "cut at Load %4: %5\n    %6")
                                                     .arg(seed).arg(testseeds::Offset())
                                                     .arg(QLatin1String(block)).arg(load).arg(fault, done)));
        }
    qInfo("backup Applies cut: %d, parses tried while blocks were unknown: %d", rows, std::exchange(m_parsesRefused, 0));
    QVERIFY(tried > 0);
}

// "NIT:" or "SDT:" off, already on the device or unticked in the same step,
// and a lookup row onto 16 or 17, which the table then no longer owns:
// "Apply " (and "Apply Parameters") sends the row.
void GeneratedMuxScrStepsTest::tableOffLookupRows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("table");  // 2 NIT, 3 SDT
    QTest::addColumn<int>("which");
    QTest::addColumn<bool>("held");
    for (int kind : {0, 1})
        for (int table : {2, 3})
            for (int which : {0, 1})
                for (bool held : {false, true})
                    if (kind == 0 || which == 0)
                        QTest::newRow(qPrintable(QStringLiteral("%1 %2 off%3, row onto %4, %5")
                                                     .arg(QLatin1String(kKinds[kind].name),
                                                          QLatin1String(table == 2 ? "NIT" : "SDT"),
                                                          QLatin1String(held ? " on the device" : " unsent"))
                                                     .arg(14 + table)
                                                     .arg(QLatin1String(which == 0 ? "Apply " : "Apply Parameters"))))
                            << kind << table << which << held;
}

void GeneratedMuxScrStepsTest::tableOffLookupRows()
{
    QFETCH(int, kind);
    QFETCH(int, table);
    QFETCH(int, which);
    QFETCH(bool, held);
    const Kind &k = kKinds[kind];
    const uint32_t seed = testseeds::Seed(uint32_t(80000 + table * 10 + which * 2 + int(held)));
    const QString opened = openFresh(k, seed);
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    const auto press = [&] {
        m_sink.messages.clear();
        m_sink.retryAnswer = ResultNo;
        m_sink.gaveUp = m_sink.stopped = false;
        const bool started = apply(k, which);
        return windowtest::Settled() && started && !m_sink.gaveUp && !m_sink.stopped;
    };
    const auto page = [&] {
        auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
        return muxScr ? Pages(muxScr)->scrBasicPage() : qobject_cast<TFrmIPEncMux *>(window())->basicPage();
    };
    if (QCheckBox *box = page()->enableBox(table); box->isChecked())
        box->click();
    if (held)
        QVERIFY2(press(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));
    const int out = 14 + table;
    auto *muxScr = qobject_cast<TFrmMuxSCR *>(window());
    TMuxScrLutPage *lut = muxScr ? Pages(muxScr)->lutPage() : qobject_cast<TFrmIPEncMux *>(window())->lutPage();
    TypeLookupRow(lut, k, 1000, out, m_model.shown["Lut"]);
    QVERIFY2(press(), qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(m_sink.messages.join(QLatin1Char('|')))));
    const auto rows = LutRowsOf(Device(k, "Lut", 1200));
    QVERIFY(std::any_of(rows.begin(), rows.end(), [out](const auto &r) { return r[1] == 1000 && int(r[2]) == out; }));
    const QString owners = OwnerFault(k);
    QVERIFY2(owners.isEmpty(), qPrintable(owners));
}

QTEST_MAIN(GeneratedMuxScrStepsTest)
#include "generated_muxscr_steps_qtest.moc"
