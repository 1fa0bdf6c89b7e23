// Generated step sequences on the multiplexer-scrambler family's windows
// ("MuxScr", "IPEncMux", "IPEnc" with its program and its channel pages),
// run against the stand-in with real operations: random edits, Applies,
// Adds and Removes, lookup rows, channel use, scrambling, reloads, a Set
// refused at a random index (its answer lost or not) with the retry
// answered Yes or No or "Stop Operation" pressed while it asks, close and
// reopen. After every step an oracle that reads only the stand-in's blocks
// checks that (a) every output PID the device carries has one owner,
// counting only what the device's output carries; (b) every block the
// window holds is the device's, apart from the operator's unsent edits; (c)
// an Apply with no edit sends back what the device holds. Seeds through
// ZEVU_SEEDS (tests/support/seeds.h).

#include "core/operations/opslots.h"
#include "core/windows/deviceopen.h"
#include "devices/common/tsoverippage.h"
#include "devices/mux/programtables.h"
#include "devices/muxscr/ipencmuxparam.h"
#include "devices/muxscr/ipencmuxwindow.h"
#include "devices/muxscr/ipencwindow.h"
#include "devices/muxscr/muxscrparamspage.h"
#include "devices/registry.h"
#include "tests/devices/support/muxscrfixtures.h"
#include "tests/devices/support/muxscrsteps.h"
#include "tests/devices/support/windowtestsupport.h"
#include "tests/support/seeds.h"

#include <QMdiArea>
#include <QTreeWidget>

#include <map>
#include <random>
#include <set>

namespace {

using namespace muxscrsteps;
using Random = std::mt19937;

constexpr int kSequences = 8;
constexpr int kSteps = 16;

int Below(Random &r, int n) { return int(r() % unsigned(n)); }

struct Kind {
    const char *name;
    const char *type;
    const char *ip;
    const char *version;
    uint32_t capability;
};

const Kind kKinds[] = {
    {"MuxScr", "MuxScr", "192.168.10.21", "3.2.0", 0x1114},
    {"IPEncMux", "IPEncMux", "192.168.10.22", "2.2.0", 0x1004},
    {"IPEnc programs", "IPEnc", "192.168.10.23", "1.0.0", 0x1004},
    {"IPEnc channels", "IPEnc", "192.168.10.23", "2.0.0", 0x1004},
};

bool IsMuxScr(const Kind &k) { return QLatin1String(k.type) == QLatin1String("MuxScr"); }
bool IsIPEncMux(const Kind &k) { return QLatin1String(k.type) == QLatin1String("IPEncMux"); }
bool IsIPEnc(const Kind &k) { return QLatin1String(k.type) == QLatin1String("IPEnc"); }
bool HasPrograms(const Kind &k) { return QLatin1String(k.version) != QLatin1String("2.0.0"); }

// ---- the oracle: the device's blocks only ----

QByteArray Device(const Kind &k, const char *suffix, int capacity = 65534)
{
    const QByteArray name = QByteArray(k.type) + suffix;
    return windowtest::LoadFromStandIn(name.constData(), QString::fromLatin1(k.ip), capacity);
}

uint16_t U16(const QByteArray &b, int at) { return uint16_t(quint8(b[at]) | quint8(b[at + 1]) << 8); }

// Who sends a PID: the keys that share a PID are one owner.
using Owner = std::tuple<int, int, int>;
enum OwnerKind { Table, Pmt, Input, Ecm, ChannelEmm, InputEmm };

// (a): the owners of every PID the device's output carries, as its blocks say.
QString OwnerFault(const Kind &k)
{
    std::map<int, std::set<Owner>> at;
    const auto own = [&at](int pid, Owner o) {
        pid &= 0x1FFF;
        if (pid != 0x1FFF)
            at[pid].insert(o);
    };
    own(0, {Table, 0, 0});
    if (!Device(k, "OutputCAT").isEmpty())
        own(1, {Table, 1, 0});
    std::array<bool, 2> channels{};
    std::array<int, 2> channelEmm{0x1FFF, 0x1FFF};
    bool nit = true, sdt = true;
    if (IsMuxScr(k)) {
        const QByteArray param = Device(k, "Param", 68);
        if (param.size() == 68) {
            channels = {bool(U16(param, 16) & 1), bool(U16(param, 16) & 2)};
            channelEmm = {U16(param, EmmPidAt(1)), U16(param, EmmPidAt(2))};
            nit = quint8(param[6]) & 4;
            sdt = quint8(param[6]) & 8;
        }
    }
    if (nit && !Device(k, "OutputNIT").isEmpty())
        own(16, {Table, 16, 0});
    if (sdt && !Device(k, "OutputSDT").isEmpty())
        own(17, {Table, 17, 0});
    for (int c = 0; c < 2; ++c)
        if (channels[std::size_t(c)])
            own(channelEmm[std::size_t(c)], {ChannelEmm, c, 0});
    const QByteArray lut = IsIPEnc(k) ? QByteArray() : Device(k, "Lut", 1200);
    for (int e = 0; e + 6 <= lut.size(); e += 6)
        own(U16(lut, e + 4), {Input, quint8(lut[e]), U16(lut, e + 2) & 0x1FFF});
    const QByteArray block = Device(k, "OutputTS");
    mux::OutputTSTable out(1);
    if (!block.isEmpty() && !mux::DecodeOutputTSBlock(psi::bytesOf(block), out))
        return QStringLiteral("the device's output program block does not decode");
    for (int s = 0; !block.isEmpty() && s < mux::MaxPrograms; ++s) {
        if (!out.used(s))
            continue;
        const int port = out.inputPort(s);
        own(out.pmtPid(s), {Pmt, s, 0});
        const int pcr = out.inputPcrPid(s) & 0x1FFF;
        if (pcr > 0 && pcr < 0x1FFF)
            own(out.outputPcrPid(s), {Input, port, pcr});
        const uint16_t mode = out.slotU16(s, mux::OutputSlot::ScrambleMode);
        for (int e = 0; e < out.pidCount(s); ++e) {
            const uint16_t pid = out.pidU16(s, e, mux::ProgramPidField::OutputPid);
            if (pid & 0x4000)
                continue;
            own(pid, {Input, port, out.pidU16(s, e, mux::ProgramPidField::InputPid) & 0x1FFF});
            for (int c = 0; mode == 2 && c < 2; ++c)
                if (channels[std::size_t(c)] && out.pidU16(s, e, mux::OutputPidField::Scrambled) == 1)
                    own(out.pidU16(s, e, mux::OutputPidField::EcmPids + 2 * std::size_t(c)), {Ecm, c, 0});
        }
        for (int c = 0; mode == 1 && c < 2; ++c)
            if (channels[std::size_t(c)])
                own(out.slotU16(s, mux::OutputSlot::EcmPids + 2 * std::size_t(c)), {Ecm, c, 0});
    }
    for (int h = 0; !block.isEmpty() && h < out.emmCount(); ++h) {
        const mux::OutputEmmEntry e = out.emm(h);
        own(e.outputEmmPid, {InputEmm, e.inputPort, e.inputEmmPid & 0x1FFF});
    }
    for (const auto &[pid, owners] : at)
        if (owners.size() > 1)
            return QStringLiteral("PID %1 has %2 owners on the device").arg(pid).arg(owners.size());
    return {};
}

// What the operator changed and has not yet sent.
struct Pending {
    bool pages = false;     // parameter pages (they hold the edit, the blocks do not)
    bool click = false;     // "Use Channel": the parameter block's channel-use word follows it at once
    bool acList = false;    // the AC list taken with its "OK"
    bool programs = false;  // the output table
    bool any() const { return pages || click || acList || programs; }
};

QString Differs(const QString &what, const QByteArray &window, const QByteArray &device)
{
    if (window == device)
        return {};
    return what + QStringLiteral(": window %1, device %2").arg(QString::fromLatin1(window.left(24).toHex()),
                                                                  QString::fromLatin1(device.left(24).toHex()));
}

// The device's blocks before a step, by block suffix.
using Snapshot = std::map<QByteArray, QByteArray>;

// (b): each block the window holds is the device's, apart from `pending`.
// After "Stop Operation" stopped a Set whose answer was lost, the window
// cannot know the device took it: a block may then be the device's as it
// was before the step (`before`), and nothing else.
QString BlockFault(const Kind &k, DeviceWindow *window, const Pending &pending, const Snapshot *before = nullptr)
{
    QStringList faults;
    const auto same = [&](const char *suffix, int capacity, QByteArray held, bool channelUseEdited = false) {
        QByteArray device = Device(k, suffix, capacity);
        QByteArray earlier = before && before->count(suffix) ? before->at(suffix).left(capacity) : device;
        if (channelUseEdited)
            for (QByteArray *b : {&held, &device, &earlier})
                if (b->size() == 68)
                    b->remove(16, 2);
        if (held != device && held != earlier)
            faults << Differs(QString::fromLatin1(k.type) + QLatin1String(suffix), held, device);
    };
    const muxscr::MuxScrData *family = nullptr;
    if (auto *w = qobject_cast<TFrmMuxSCR *>(window)) {
        family = &w->data();
        same("Param", 68, w->data().param, pending.click);
        if (!pending.acList)
            same("ACIndex", 22400, w->data().acList.value_or(QByteArray()));
        same("QamParam", 320, w->data().qamParam.value_or(QByteArray()));
    } else if (auto *w = qobject_cast<TFrmIPEncMux *>(window)) {
        family = &w->data().mux;
        same("Param", 92, ipencmux::EncodeIPEncMuxParam(w->data().param));
        same("IPParam", 184, w->data().ipParam.value_or(QByteArray()));
    } else if (auto *w = qobject_cast<TFrmIPEnc *>(window)) {
        family = &w->data().mux;
        same("Param", 92, w->data().param);
        same("IPParam", 184, w->data().ipParam);
        same("AllEncParam", 2592, w->data().encParam);
    }
    if (!family)
        return QStringLiteral("no window of the type");
    if (!IsIPEnc(k)) {
        same("Lut", 1200, family->lut.value_or(QByteArray()));
        same("AllEncParam", 2592, family->encParam.value_or(QByteArray()));
    }
    if (HasPrograms(k) && !pending.programs) {
        const QByteArray block = Device(k, "OutputTS");
        mux::OutputTSTable device(1);
        if (!block.isEmpty() && !mux::DecodeOutputTSBlock(psi::bytesOf(block), device))
            faults << QStringLiteral("output block does not decode");
        const mux::OutputTSTable &held = family->output();
        for (int s = 0; s < mux::MaxPrograms; ++s)
            if (held.used(s) != device.used(s)
                || (held.used(s)
                    && (held.outputProgramNumber(s) != device.outputProgramNumber(s) || held.pmtPid(s) != device.pmtPid(s)
                        || held.slotU16(s, mux::OutputSlot::ScrambleMode)
                               != device.slotU16(s, mux::OutputSlot::ScrambleMode)))) {
                faults << QStringLiteral("output slot %1").arg(s);
                break;
            }
    }
    return faults.join(QStringLiteral("; "));
}

// The blocks an "Apply " sends back unchanged when nothing was edited.
const char *const kApplied[] = {"Param", "IPParam", "Lut", "ACIndex", "OutputTS", "AllEncParam", "QamParam"};

QList<QByteArray> AppliedBlocks(const Kind &k)
{
    QList<QByteArray> all;
    for (const char *suffix : kApplied)
        all << Device(k, suffix);
    return all;
}

QString ChangedBlocks(const Kind &k, const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    QStringList changed;
    for (int i = 0; i < before.size(); ++i)
        if (before[i] != after[i])
            changed << QString::fromLatin1(k.type) + QLatin1String(kApplied[i])
                           + QStringLiteral(" %1 -> %2").arg(QString::fromLatin1(before[i].left(32).toHex()),
                                                             QString::fromLatin1(after[i].left(32).toHex()));
    return changed.join(QStringLiteral("; "));
}

// ---- the main window's side ----

class StepSink : public ReloadingSink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        const QString text = r.Text;
        if (r.Buttons == 2 || RunningOperationCount() == 0) {
            // Information boxes, and the questions of the Apply itself (overflow).
            messages.append(text);
            return r.Buttons == 2 ? ResultOk : ResultYes;
        }
        ++retries;
        if (stopAtQuestion) {
            stopped = true;
            StopOperations(stopIp);
            return ResultNo;
        }
        if (retryAnswer == ResultNo)
            gaveUp = true;
        return retryAnswer;
    }
    int retryAnswer = ResultYes;
    bool stopAtQuestion = false;
    QString stopIp;
    int retries = 0;
    bool gaveUp = false;
    bool stopped = false;
};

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

private:
    DeviceWindow *window() const { return qobject_cast<DeviceWindow *>(DeviceWindowOf(m_record)); }
    // Runs one step; false when the window is gone.
    QString step(const Kind &k, Random &random, Pending &pending, QString &done);
    // Set by a step stopped while a Set whose answer was lost asked its
    // question, until the window reads the device again.
    std::optional<Snapshot> m_stoppedLost;
    bool apply(const Kind &k, int which);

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
    if (auto *m = qobject_cast<TFrmMuxSCR *>(w))
        return which == 0 ? PressApply(m) : Pages(m)->applyParameters();
    if (auto *m = qobject_cast<TFrmIPEncMux *>(w))
        return m->applyMux();
    if (auto *m = qobject_cast<TFrmIPEnc *>(w))
        return which == 0 || HasPrograms(k) ? m->applyOutput() : m->applyIP();
    return false;
}

QString GeneratedMuxScrStepsTest::step(const Kind &k, Random &random, Pending &pending, QString &done)
{
    DeviceWindow *w = window();
    if (!w)
        return QStringLiteral("no window");
    auto *muxScr = qobject_cast<TFrmMuxSCR *>(w);
    auto *ipEncMux = qobject_cast<TFrmIPEncMux *>(w);
    auto *ipEnc = qobject_cast<TFrmIPEnc *>(w);
    const QString ip = QString::fromLatin1(k.ip);
    switch (Below(random, 11)) {
    case 0: {  // an output bitrate, in range or not
        const QString value = QString::number(Below(random, 4) == 0 ? 999 : 1000 + Below(random, 49001));
        done = QStringLiteral("bitrate ") + value;
        QLineEdit *edit = muxScr    ? Pages(muxScr)->scrBasicPage()->bitrateEdit()
                          : ipEncMux ? ipEncMux->basicPage()->bitrateEdit()
                                     : ipEnc->bitrateEdit();
        edit->setText(value);
        pending.pages = true;
        return {};
    }
    case 1: {  // a TS-over-IP destination port or a protocol, or channel 1's EMM PID
        if (muxScr) {
            const QString pid = QString::number(32 + Below(random, 8158));
            done = QStringLiteral("channel 1 EMM PID ") + pid;
            Pages(muxScr)->scrBasicPage()->channelPage(1)->emmPidEdit()->setText(pid);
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
    case 3: {  // "Apply " or the page's own Apply, a Set refused at a random index or not
        const int which = Below(random, 2);
        const int fault = Below(random, 3);  // 0 none
        const bool lost = Below(random, 2);
        m_sink.retryAnswer = Below(random, 3) == 0 ? ResultYes : ResultNo;
        m_sink.stopAtQuestion = fault && Below(random, 4) == 0;
        m_sink.stopIp = ip;
        m_sink.gaveUp = m_sink.stopped = false;
        m_sink.retries = 0;
        const int skip = Below(random, 6);
        Snapshot before;
        for (const char *suffix : {"Param", "IPParam", "Lut", "ACIndex", "AllEncParam", "QamParam"})
            before[suffix] = Device(k, suffix);
        if (fault)
            (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                                            .arg(ip)
                                            .arg(skip)
                                            .arg(lost ? QStringLiteral("true") : QStringLiteral("false"))));
        const bool started = apply(k, which);
        if (!windowtest::Settled())
            return QStringLiteral("the step did not end");
        (void)SimControl(qPrintable(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip)));
        done = QStringLiteral("apply %1 fault %2 skip %3 lost %4 answer %5 stop %6: %7")
                   .arg(which)
                   .arg(fault)
                   .arg(skip)
                   .arg(lost)
                   .arg(QLatin1String(m_sink.retryAnswer == ResultYes ? "Yes" : "No"))
                   .arg(m_sink.stopAtQuestion)
                   .arg(QLatin1String(started ? (m_sink.gaveUp || m_sink.stopped ? "not through" : "through") : "refused"));
        m_sink.stopAtQuestion = false;
        if (m_sink.stopped && lost && !m_stoppedLost)
            m_stoppedLost = before;
        if (started && !m_sink.gaveUp && !m_sink.stopped) {
            m_stoppedLost.reset();
            pending.pages = pending.click = pending.acList = false;
            // "Apply Parameters" sends no program.
            if (!(muxScr && which == 1))
                pending.programs = false;
        }
        return {};
    }
    case 4: {  // a reload from the device
        done = QStringLiteral("reload");
        OpenDeviceWindow(m_record);
        if (!windowtest::Settled())
            return QStringLiteral("the reload did not end");
        pending = {};
        m_stoppedLost.reset();
        return {};
    }
    case 5: {  // close and reopen
        done = QStringLiteral("close and reopen");
        if (QMdiSubWindow *sub = w->subWindow())
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!windowtest::OpenFromStandIn<DeviceWindow>(m_record))
            return QStringLiteral("no window reopened");
        pending = {};
        m_stoppedLost.reset();
        return {};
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
        return {};
    }
    case 7: {  // a lookup row added, or the last one deleted
        TMuxScrLutPage *lut = muxScr ? Pages(muxScr)->lutPage() : ipEncMux ? ipEncMux->lutPage() : nullptr;
        if (!lut)
            return {};
        TImpStringgrid *grid = lut->grid();
        if (Below(random, 3) == 0) {
            done = QStringLiteral("delete lookup row");
            grid->SetCurrentCell(1, grid->RowCount() - 1);
            lut->deleteRow();
        } else {
            int row = grid->RowCount() - 1;
            if (!grid->Cells(1, row).isEmpty()) {
                lut->addRow();
                row = grid->RowCount() - 1;
            }
            const QString in = QString::number(32 + Below(random, 8158));
            const QString out = QString::number(32 + Below(random, 8158));
            done = QStringLiteral("lookup row %1 -> %2").arg(in, out);
            grid->SetCells(1, row, QStringLiteral("ASI 1"));
            grid->SetCells(2, row, in);
            grid->SetCells(3, row, out);
        }
        pending.pages = true;
        return {};
    }
    case 8: {  // "Use Channel", or a program scrambled
        if (!muxScr)
            return {};
        if (Below(random, 2)) {
            const int channel = 1 + Below(random, 2);
            done = QStringLiteral("use channel %1 clicked").arg(channel);
            Pages(muxScr)->scrBasicPage()->channelPage(channel)->useBox()->click();
            pending.click = true;
            pending.programs = true;
            return {};
        }
        if (!muxScr->data().acList) {
            (void)TakeACRow(muxScr, QStringLiteral("1"), QStringLiteral("0A0B"));
            pending.acList = true;
        }
        const int channel = muxScr->data().channelUse[0] ? 1 : 2;
        const QString ecm = QString::number(32 + Below(random, 8158));
        done = QStringLiteral("scramble on channel %1 with ECM PID %2").arg(channel).arg(ecm);
        if (muxScr->data().channelUse[std::size_t(channel - 1)])
            (void)ScrambleFirstProgram(muxScr, channel, 0, ecm);
        pending.programs = true;
        return {};
    }
    case 9:
    case 10: {  // (c) an Apply with no edit sends back what the device holds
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
        return {};
    }
    }
    return {};
}

void GeneratedMuxScrStepsTest::sequences()
{
    QFETCH(int, kind);
    const Kind &k = kKinds[kind];
    int steps = 0, applies = 0, notThrough = 0;
    for (int n = 0; n < testseeds::Count(kSequences); ++n) {
        const uint32_t seed = testseeds::Seed(uint32_t(kind * 1000 + n + 1));
        m_stoppedLost.reset();
        Random random(seed);
        QVERIFY(SimControl(R"({"cmd":"reset","wipeState":true})"));
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        TDevicenode node = SimMuxScrNode(k.capability, QString::fromLatin1(k.version));
        node.TypeKey = QString::fromLatin1(k.type);
        node.IP = QString::fromLatin1(k.ip);
        m_record = m_records.keep(node);
        QVERIFY2(windowtest::OpenFromStandIn<DeviceWindow>(m_record), k.name);
        const QString first = OwnerFault(k);
        QVERIFY2(first.isEmpty(), qPrintable(QStringLiteral("seed %1 at open: %2").arg(seed).arg(first)));
        Pending pending;
        QStringList trail;
        for (int s = 0; s < kSteps; ++s) {
            QString done;
            const QString fault = step(k, random, pending, done);
            if (!done.isEmpty())
                trail << done;
            if (done.startsWith(QLatin1String("apply"))) {
                ++applies;
                notThrough += done.endsWith(QLatin1String("not through"));
            }
            ++steps;
            QString found = fault;
            if (found.isEmpty())
                found = OwnerFault(k);
            if (found.isEmpty() && window())
                found = BlockFault(k, window(), pending, m_stoppedLost ? &*m_stoppedLost : nullptr);
            QVERIFY2(found.isEmpty(), qPrintable(QStringLiteral("seed %1 (ZEVU_SEEDS offset %2), step %3: %4\n    %5")
                                                     .arg(seed)
                                                     .arg(testseeds::Offset())
                                                     .arg(s)
                                                     .arg(found, trail.join(QStringLiteral("\n    ")))));
        }
    }
    qInfo("%s: %d steps, %d applies, %d not gone through", k.name, steps, applies, notThrough);
}

QTEST_MAIN(GeneratedMuxScrStepsTest)
#include "generated_muxscr_steps_qtest.moc"
