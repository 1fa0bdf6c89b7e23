// Random step sequences on the scrambler, IP scrambler and modulator
// windows over the stand-in: edits in the pages and the program tree,
// Applies (clean, a Set refused at a random place and answered Yes or No,
// an answer lost, "Stop Operation" at the question), parses, reloads, close
// and reopen, another client writing the device behind the window
// (scrbehind.h). After every step the oracle reads what the stand-in holds
// (its blocks, never the window's own reading of them) and checks that
//  (b) every block the window holds equals the device's, or differs only in
//      fields the operator edited since the last step that sent everything;
//      the PSI page shows the tables the window holds;
//  (c) an Apply right after a reload, with no edit, sends back what the
//      device holds, and the reload itself wrote and asked nothing;
//  and one owner per PID the window assigns: a scrambled program's ECM PIDs
//  are no program's PID and differ between its channels, and a used
//  channel's EMM PID is no program's PID.
// After an Apply that went through, the device's CAT (decoded here) carries
// the descriptor of every channel the device holds in use, and a receiver
// reading the device's blocks finds every table whole and every CA
// descriptor owned by its records and a stream's on the PMT stream of its
// PID, while a third of the sequences start with PMTs that list their
// streams in another order than the records or with a PID renumbered
// (scrreceiver.h); channel 2 is
// ticked and unticked now and then, sharing channel 1's CA system and EMM
// PID in half the sequences. A read-back after a refused Set may fail
// partway: only a block the device changed and the read-back never got (the
// stand-in's journal tells) may then differ, until the window loads again.
#pragma once

#include "core/operations/opslots.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/qamwindow.h"
#include "devices/scrambler/scrwindow.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "psi/sectionbuild.h"
#include "psi/tabletree.h"
#include "psieditor/psitreeview.h"
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/generatedscr.h"
#include "tests/devices/support/scrbehind.h"
#include "tests/devices/support/scrcadescriptors.h"
#include "tests/devices/support/scrdecode.h"
#include "tests/devices/support/scrrefusals.h"
#include "tests/devices/support/scrstepsoracle.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/variantmatrix.h"
#include "widgets/ipedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>
#include <functional>
#include <set>

namespace scrsteps {

using generated::Rng;
using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

constexpr int kSequences = 16;  // per window type
constexpr int kSteps = 24;     // per sequence

// The sink of the steps: a question may stop the running operation
// ("Stop Operation" while it waits), and a node refresh reopens the
// window as the main window does.
class StepSink : public windowtest::Sink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        if (r.Buttons != 2 && stopAtQuestion) {
            stopAtQuestion = false;
            messages.append(r.Text);
            StopOperations(ip);
            return ResultNo;
        }
        if (r.Buttons != 2 && onQuestion)
            std::exchange(onQuestion, {})();
        return windowtest::Sink::showMessageBox(r);
    }
    // Runs once, at the next question.
    std::function<void()> onQuestion;
    void refreshNode(TDevicenode *node) override
    {
        if (node)
            OpenDeviceWindow(node);
    }
    bool stopAtQuestion = false;
    QString ip;
};

class Runner : public StepOracle {
public:
    explicit Runner(QString type) : StepOracle(std::move(type)) {}
    bool start() { return unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area); }
    bool stop()
    {
        psi::setMessageSink({});
        return windowtest::StopVariantHeadEnd(m_area);
    }

    struct Counts {
        int steps = 0, applies = 0, faulted = 0, refusedEdits = 0, reloads = 0;
    };
    Counts counts;

    // One sequence; what went wrong.
    QStringList run(int sequence)
    {
        const quint32 typeOffset = m_type == QLatin1String("IPScr") ? 100000u : m_type == QLatin1String("Qam") ? 200000u : 0u;
        const quint32 seed = testseeds::Seed(quint32(sequence + 1) * 7919u + typeOffset);
        Rng rng(seed);
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!present(sequence, rng))
            return {QStringLiteral("the stand-in did not take the device")};
        m_sink.ip = m_record->IP;
        m_sink.answer = ResultNo;
        m_edited.clear();
        m_kept.clear();
        m_hostIPFromFile = false;
        m_unknown.clear();
        m_catJudged = false;
        m_pageShown = true;
        if (!open())
            return {QStringLiteral("the window did not open: ") + m_sink.messages.join(QLatin1Char('|'))};
        QStringList faults = check(QStringLiteral("open"));
        QStringList steps;
        for (int step = 0; step < kSteps && faults.isEmpty(); ++step) {
            const QString what = doStep(rng);
            steps << what;
            ++counts.steps;
            // Tree edits move CA descriptors in the window's tables; the page
            // shows them with the next Apply that starts, or the next show.
            if (what.startsWith(QLatin1String("tick")) || what.startsWith(QLatin1String("untick")))
                m_pageShown = false;
            else if (what.startsWith(QLatin1String("reload")) || what.startsWith(QLatin1String("close"))
                     || (what.startsWith(QLatin1String("Apply")) && !what.contains(QLatin1String("not started"))
                         && !what.contains(QLatin1String("refused:"))))
                m_pageShown = true;
            faults << check(what);
            if (!faults.isEmpty()) {
                faults.prepend(QStringLiteral("seed %1, step %2 (%3)").arg(seed).arg(step).arg(what));
                faults << QStringLiteral("steps: ") + steps.join(QStringLiteral("; "));
            }
        }
        return faults;
    }

private:
    bool present(int sequence, Rng &rng)
    {
        variants::Variant v;
        v.tag = "steps";
        const QByteArray type = m_type.toLatin1();
        v.type = type.constData();
        const int n = 7000 + sequence + 100 * (m_type == QLatin1String("IPScr")) + 200 * (m_type == QLatin1String("Qam"));
        m_record = m_records.keep(variants::RecordOf(v, n));
        if (!variants::Present(v, *m_record))
            return false;
        // The modulator's lookup table holds entries, so a read-back that
        // never reached it is told from an empty table.
        if (!IsScrambler(m_type))
            return StoreBlock(m_record->IP, "QamLut", LutEntries(rng));
        // Two to five access criteria; channel 1, or both channels on one ECMG.
        std::vector<scrdecode::ACEntry> acRows;
        for (int i = 0, n = 2 + int(rng() % 4); i < n; ++i)
            acRows.push_back({QByteArray("AC") + QByteArray::number(i), QByteArray(1 + int(rng() % 80), char('a' + i))});
        if (!StoreBlock(m_record->IP, Name(m_type, "ACIndex").constData(), scrdecode::EncodeAC(acRows)))
            return false;
        QByteArray param = LoadBlock(m_record->IP, Name(m_type, "Scr").constData(), 100);
        if (param.size() != 100)
            return false;
        if (rng() % 2) {
            param[0] = 3;
            param.replace(40, 4, param.mid(20, 4));
        }
        // Channel 2 with channel 1's CA system and EMM PID, and a CAT with
        // the descriptors of the channels in use and one of no channel.
        m_sharedCA = rng() % 2;
        if (m_sharedCA) {
            param.replace(48, 2, param.mid(28, 2));
            param.replace(54, 2, param.mid(34, 2));
        }
        const std::optional<scrca::Channels> channels = scrca::ChannelsOf(param);
        std::optional<scrca::CAT> cat = scrca::ParseCAT(LoadBlock(m_record->IP, Name(m_type, "ScrCAT").constData(), 184));
        if (!channels || !cat)
            return false;
        cat->descriptors.clear();
        for (const scrca::Channel &c : *channels)
            if (c.used && scrca::FirstMatch(cat->descriptors, c.cas, c.emm) < 0)
                cat->descriptors.push_back(scrca::CADescriptor(c.cas, c.emm));
        cat->descriptors.push_back(scrca::CADescriptor(1234, 100));
        const QByteArray section = scrca::SectionOf(*cat);
        if (!StoreBlock(m_record->IP, Name(m_type, "Scr").constData(), param)
            || !StoreBlock(m_record->IP, Name(m_type, "ScrCAT").constData(), section + QByteArray(184 - section.size(), '\0'))
            || !seedPmtStreams(rng))
            return false;
        return m_type != QLatin1String("IPScr") || variants::SeedReceiveAddress(m_record->IP, 0x010101E0);
    }

    // In a third of the sequences each PMT lists its streams otherwise than
    // the program record, as "Edit PMT" leaves them: in reverse order, or
    // with one stream's PID renumbered ("Modify").
    bool seedPmtStreams(Rng &rng)
    {
        const int how = int(rng() % 6);
        if (how > 1)
            return true;
        const QByteArray name = Name(m_type, "ScrPMT");
        QByteArray pmts = LoadBlock(m_record->IP, name.constData(), 400 * scrca::kPmtSlot);
        for (int i = 0; (i + 1) * scrca::kPmtSlot <= pmts.size(); ++i) {
            std::optional<scrdecode::Pmt> pmt = scrdecode::DecodePmt(pmts.mid(i * scrca::kPmtSlot, scrca::kPmtSlot));
            if (!pmt || pmt->streams.size() < 2)
                continue;
            if (how == 0)
                std::reverse(pmt->streams.begin(), pmt->streams.end());
            else
                pmt->streams[rng() % pmt->streams.size()].pid = 6000 + i;
            pmts.replace(i * scrca::kPmtSlot, scrca::kPmtSlot, scrdecode::EncodePmt(*pmt));
        }
        return StoreBlock(m_record->IP, name.constData(), pmts);
    }

    // Two to five entries of the modulator's lookup table (input word, output PID).
    QByteArray LutEntries(Rng &rng) const
    {
        const int stored = int(LoadBlock(m_record->IP, "Lut", 800).size()) / 4;
        QByteArray out;
        for (int n = stored > 0 ? stored : 2 + int(rng() % 4); n > 0; --n) {
            const int input = int(rng() % 8192), pid = 32 + int(rng() % 8000);
            out += char(input & 0xFF) + QByteArray(1, char(input >> 8)) + char(pid & 0xFF) + char(pid >> 8);
        }
        return out;
    }

    bool open()
    {
        m_sink.messages.clear();
        m_window = windowtest::OpenFromStandIn<DeviceWindow>(m_record);
        return m_window && windowtest::Settled();
    }

    void edit(const QString &block, int offset, int width) { m_edited.append({block, offset, width}); }

    QString doStep(Rng &rng)
    {
        m_sink.messages.clear();
        m_sink.yesAnswers = 0;
        m_sink.answer = ResultNo;
        switch (rng() % (IsScrambler(m_type) ? 12 : 10)) {
        case 0:
        case 1: return editPage(rng);
        case 2: return IsScrambler(m_type) ? editTree(rng) : editPage(rng);
        case 3:
            if (m_type == QLatin1String("IPScr") && rng() % 2)
                return applyHostIP(rng);
            if (IsScrambler(m_type) && m_sharedCA && rng() % 2)
                return useChannelTwo();
            return IsScrambler(m_type) ? editTree(rng) : editPage(rng);
        case 4: return applyClean();
        case 5:
        case 6: return applyFaulted(rng);
        case 7: return parse();
        case 8: return reload();
        case 9: return rng() % 2 ? reopen() : backup(rng);
        default: return changedBehind(rng);
        }
    }

    QString keptPath() const { return m_dir.filePath(m_record->SN + QStringLiteral("-kept.bac")); }

    // The blocks a backup's Apply brings the device to (the host IP record
    // goes with its own button).
    std::map<QString, QByteArray> backupBlocks() const
    {
        const QByteArray type = m_type.toLatin1();
        auto out = generatedscr::StoredOf(type.constData(), m_record->IP);
        out.erase(QStringLiteral("IPScrHostIPParam#0"));
        return out;
    }

    // A backup saved while the window holds what the device holds, or the
    // one kept opened and applied: through, the device ends on the file's
    // blocks (CA descriptors set anew by the Apply's rule); given up at a
    // refused Set answered No, the window holds and shows what the device took.
    QString backup(Rng &rng)
    {
        if (m_kept.empty() || rng() % 3 == 0) {
            if (!m_edited.isEmpty() || !m_unknown.isEmpty())
                return reopen();
            QFile::remove(keptPath());
            if (!SaveBackupFile(m_window, *m_record, keptPath()) || !windowtest::WaitForOperations()) {
                m_reloadFaults << QStringLiteral("the backup was not saved: ") + m_sink.messages.join(QLatin1Char('|'));
                return QStringLiteral("save a backup");
            }
            m_kept = backupBlocks();
            return QStringLiteral("save a backup");
        }
        SimControl(R"({"cmd":"clearJournal"})");
        if (!OpenDeviceFromBackup(m_record, keptPath()) || !windowtest::Settled()) {
            m_reloadFaults << QStringLiteral("the backup did not open: ") + m_sink.messages.join(QLatin1Char('|'));
            return QStringLiteral("open the kept backup");
        }
        m_window = DeviceWindowOf(m_record);
        m_edited.clear();
        m_unknown.clear();
        // The file's host IP record goes out with its own button only.
        m_hostIPFromFile = m_type == QLatin1String("IPScr");
        if (!unchanged::JournalSets().isEmpty())
            m_reloadFaults << QStringLiteral("opening the backup sent ") + unchanged::JournalSets().join(QLatin1Char(','));
        if (!m_window)
            return QStringLiteral("open the kept backup: no window");
        const bool givenUp = rng() % 2;
        const int skip = int(rng() % 6);
        if (givenUp)
            SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2})").arg(m_record->IP).arg(skip).toLatin1().constData());
        QStringList causes = windowRefusalCauses();
        judgeRefusal(pressApply(), causes);
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(m_record->IP).toLatin1().constData());
        const QString what = QStringLiteral("open the kept backup, Apply") + (givenUp ? QStringLiteral(" (Set %1 refused, No)").arg(skip + 1) : QString());
        if (!causes.isEmpty())
            return what + QStringLiteral(" refused: ") + causes.join(QLatin1Char('|'));
        // Given up, the window holds what the device took and shows it (the
        // check after every step); through, the device holds the file.
        if (!givenUp) {
            const QByteArray type = m_type.toLatin1();
            m_reloadFaults << generatedscr::Compare(QStringLiteral("the backup's blocks after its Apply"), m_kept, backupBlocks(),
                                                    generatedscr::RewritesOf(type.constData(), m_kept));
        }
        m_pageShown = true;
        return what;
    }

    QString setText(const char *name, const QString &text)
    {
        if (auto *e = m_window->findChild<QLineEdit *>(QLatin1String(name)))
            e->setText(text);
        return QStringLiteral("%1 := %2").arg(QLatin1String(name), text);
    }

    QString editPage(Rng &rng)
    {
        if (IsScrambler(m_type)) {
            const QString block = QString::fromLatin1(Name(m_type, "Scr"));
            switch (rng() % 3) {
            case 0: edit(block, 2, 2); return setText("Edit1", QString::number(5 + rng() % 3596));
            case 1: edit(block, 4, 4); return setText("Edit2", QString::number(1000 + rng() % 49001));
            default: edit(block, 24, 2); return setText("Edit7", QString::number(1 + rng() % 65535));
            }
        }
        switch (rng() % 3) {
        case 0: return setText("Edit3", QString::number(1000 + rng() % 6001));
        case 1: return setText("Edit1", QString::number(50 + rng() % 811));
        default: return setText("Edit2", QString::number(105 + rng() % 14));
        }
    }

    // Channel 2's "Use Channel" box clicked, then Apply.
    QString useChannelTwo()
    {
        auto *box = m_window->findChild<QCheckBox *>(QStringLiteral("CheckBox1"));
        if (!box || !box->isEnabled())
            return QStringLiteral("no channel 2 box");
        edit(QString::fromLatin1(Name(m_type, "Scr")), 0, 2);
        box->click();
        const QString what = QStringLiteral("channel 2 %1, ").arg(box->isChecked() ? QStringLiteral("ticked") : QStringLiteral("unticked"));
        return what + applyClean();
    }

    // A program ticked (AC index 0 and an ECM PID on each used channel,
    // now and then a program's own PID) or unticked; now and then one
    // stream of a program not scrambled as a whole.
    QString editTree(Rng &rng)
    {
        TFrmOldScr *w = scr();
        QTreeWidgetItem *ts = w->tsNode();
        if (!ts || ts->childCount() == 0 || !w->programs())
            return QStringLiteral("no program to tick");
        auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("SCRtree"));
        QTreeWidgetItem *item = ts->child(int(rng() % quint32(ts->childCount())));
        const int program = item->data(0, TFrmOldScr::ProgramRole).toInt();
        const QByteArray record = scrdecode::ProgramBytes((*w->programs())[std::size_t(program)]);
        edit(QString::fromLatin1(Name(m_type, "ScrProgHeadIndex")), program * 436 + 140, 276);
        // Now and then one stream of a program not scrambled as a whole.
        QString what = QStringLiteral("program %1").arg(program);
        if (TXTreeView::StateIndex(item) != widgets::csChecked && rng() % 3 == 0) {
            std::vector<QTreeWidgetItem *> streams;
            for (int i = 0; i < item->childCount(); ++i)
                if (item->child(i)->data(0, TFrmOldScr::StreamRole).toInt() >= 0)
                    streams.push_back(item->child(i));
            if (!streams.empty()) {
                item = streams[rng() % streams.size()];
                what += QStringLiteral(" stream %1").arg(item->data(0, TFrmOldScr::StreamRole).toInt());
            }
        }
        const bool ticked = TXTreeView::StateIndex(item) == widgets::csChecked;
        w->clickNodeBox(item);
        what = (ticked ? QStringLiteral("untick ") : QStringLiteral("tick ")) + what;
        if (!ticked && TXTreeView::StateIndex(item) == widgets::csChecked) {
            const quint16 own = U16(record, 8) & 0x1FFF;
            for (int k = 1; k <= 2; ++k) {
                auto *combo = m_window->findChild<QComboBox *>(k == 1 ? QStringLiteral("ComboBox3") : QStringLiteral("ComboBox6"));
                auto *ecm = m_window->findChild<QLineEdit *>(k == 1 ? QStringLiteral("Edit5") : QStringLiteral("Edit6"));
                if (!combo || !ecm || !combo->isEnabled())
                    continue;
                const int acRow = int(rng() % quint32(std::max(1, combo->count())));  // a row of the AC list
                w->chooseACIndex(k, acRow);
                const int value = rng() % 5 == 0 ? own : int(1000 + rng() % 40);
                ecm->setText(QString::number(value));
                w->enterECMEdit(k);
                w->leaveECMEdit(k);
                what += QStringLiteral(", channel %1 AC %2 ECM PID %3").arg(k).arg(acRow).arg(value);
            }
        }
        // Leaving the program stores what was chosen for it.
        tree->setCurrentItem(ts);
        if (!m_sink.messages.isEmpty())
            ++counts.refusedEdits;
        return what + (m_sink.messages.isEmpty() ? QString() : QStringLiteral(" told ") + m_sink.messages.join(QLatin1Char('|')));
    }

    // Every Apply of the window; true when each started.
    bool pressApply()
    {
        bool started = true;
        if (TFrmOldScr *w = scr())
            started = w->apply();
        else if (TFrmQAMMod *w = qam())
            started = w->apply() && (windowtest::WaitForOperations(), w->applySections());
        windowtest::WaitForOperations();
        windowtest::Settled();
        return started;
    }

    // What in the window's records may make its Apply refuse, read from
    // their fields before the press (the checks may move values on refusal).
    QStringList windowRefusalCauses() const
    {
        TFrmOldScr *w = scr();
        if (!w || !w->param())
            return {};
        qint32 subType = 0;
        (void)DevicePrograms(m_type, m_record->IP, &subType);
        return RefusalCauses(scrdecode::ParamBytes(*w->param()),
                             w->programs() ? scrdecode::ProgramsBytes(*w->programs()) : QByteArray(), subType);
    }

    // An Apply that did not start fails the sequence unless the records
    // held a cause the oracle's own rules name.
    void judgeRefusal(bool started, const QStringList &causes)
    {
        if (!started && causes.isEmpty())
            m_reloadFaults << QStringLiteral("Apply refused with no cause in the records: ") + m_sink.messages.join(QLatin1Char('|'));
    }

    QString applyClean()
    {
        ++counts.applies;
        SimControl(R"({"cmd":"clearJournal"})");
        const QStringList causes = windowRefusalCauses();
        const bool started = pressApply();
        judgeRefusal(started, causes);
        // A step that sent everything leaves nothing unsent.
        if (started && !m_sink.progress.isEmpty() && m_sink.progress.last() == StatusText::Free
            && m_sink.messages.isEmpty()) {
            m_edited.removeIf([](const Edited &e) { return e.block != QLatin1String("IPScrHostIPParam"); });
            m_unknown.clear();
            m_catJudged = true;
        }
        return QStringLiteral("Apply") + (started ? QString() : QStringLiteral(" refused: ") + m_sink.messages.join(QLatin1Char('|')));
    }

    // A refused Set: of a given block, else the n-th Set of the Apply; the
    // answer; and the load of the read-back that fails ("skip":n, or
    // "block":name), if any.
    struct Refusal {
        QString block;
        int skip = 0;
        int kind = 0;  // 0 No, 1 Yes once, 2 answer lost, 3 stop at the question
        QString cut;
    };

    QString applyFaulted(Rng &rng)
    {
        // The Set refused: one of a given block (each block of the Apply in
        // turn), or the n-th Set of the Apply.
        static const char *const blocks[] = {"Scr", "ACIndex", "ScrProgHeadIndex", "ScrPMT", "ScrCAT"};
        Refusal r;
        const bool byBlock = IsScrambler(m_type) && rng() % 2;
        r.block = byBlock ? QString::fromLatin1(Name(m_type, blocks[rng() % 5])) : QString();
        r.skip = byBlock ? 0 : int(rng() % 5);
        r.kind = int(rng() % 4);
        // Now and then the read-back after the No fails at one of its loads;
        // the modulator's, half the time, at its lookup table.
        if (r.kind != 1 && r.kind != 3 && rng() % 2)
            r.cut = !IsScrambler(m_type) && rng() % 2 ? QStringLiteral(R"("block":"Lut")")
                                                      : QStringLiteral(R"("skip":%1)").arg(rng() % 6);
        return applyRefused(r);
    }

    QString applyRefused(const Refusal &r)
    {
        ++counts.applies;
        ++counts.faulted;
        const QString fail = QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2%3%4})")
                                 .arg(m_record->IP)
                                 .arg(r.skip)
                                 .arg(r.kind == 2 ? QStringLiteral(R"(,"answerLost":true)") : QString(),
                                      r.block.isEmpty() ? QString() : QStringLiteral(R"(,"block":"%1")").arg(r.block));
        SimControl(fail.toLatin1().constData());
        // The read-back's failure is set while the Set's question is open.
        if (!r.cut.isEmpty())
            m_sink.onQuestion = [ip = m_record->IP, cut = r.cut] {
                SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load",%2})").arg(ip, cut).toLatin1().constData());
            };
        const std::map<QString, QByteArray> before = heldBlocks();
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.yesAnswers = r.kind == 1 ? 1 : 0;
        m_sink.stopAtQuestion = r.kind == 3;
        const QStringList causes = windowRefusalCauses();
        const bool started = pressApply();
        judgeRefusal(started, causes);
        m_sink.stopAtQuestion = false;
        m_sink.onQuestion = {};
        const QSet<QString> readBack = ReadBackLoads();
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(m_record->IP).toLatin1().constData());
        if (!r.cut.isEmpty())
            for (const auto &[block, bytes] : heldBlocks())
                if (before.at(block) != bytes && !readBack.contains(block))
                    m_unknown.insert(block);
        static const char *kinds[] = {"No", "Yes", "answer lost", "Stop Operation"};
        return QStringLiteral("Apply, Set %1 refused, %2%3%4")
            .arg(r.block.isEmpty() ? QString::number(r.skip + 1) : r.block)
            .arg(QLatin1String(kinds[r.kind]), started ? QString() : QStringLiteral(" (not started)"),
                 r.cut.isEmpty() ? QString()
                                 : QStringLiteral(", read-back load %1 fails (read %2)")
                                       .arg(r.cut, QStringList(readBack.values()).join(QLatin1Char(' '))));
    }

    // The device's blocks a read-back reads, by their load names.
    std::map<QString, QByteArray> heldBlocks() const
    {
        const QString ip = m_record->IP;
        std::map<QString, QByteArray> out;
        if (!IsScrambler(m_type)) {
            out[QStringLiteral("Qam")] = LoadBlock(ip, "Qam", 320);
            out[QStringLiteral("Lut")] = LoadBlock(ip, "Lut", 800);
            return out;
        }
        for (const char *block : {"Scr", "ScrProgHeadIndex", "ACIndex", "ScrPMT", "ScrCAT"}) {
            const QByteArray name = Name(m_type, block);
            out[QString::fromLatin1(name)] = LoadBlock(ip, name.constData(), QByteArray(block) == "ScrPMT" ? 400 * 367 : 22400);
        }
        if (m_type == QLatin1String("IPScr")) {
            out[QStringLiteral("IPScrIPParam")] = LoadBlock(ip, "IPScrIPParam", 56);
            out[QStringLiteral("IPScrHostIPParam")] = LoadBlock(ip, "IPScrHostIPParam", 24);
        }
        return out;
    }

    // The loads that went through after the journal's last Set.
    static QSet<QString> ReadBackLoads()
    {
        const QStringList lines = SimJournal().split(QLatin1Char('\n'));
        qsizetype from = 0;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].startsWith(QStringLiteral("Set\t")))
                from = i + 1;
        QSet<QString> out;
        for (qsizetype i = from; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(QLatin1Char('\t'));
            if (f.size() >= 7 && f[0] == QLatin1String("Load") && f[6] == QLatin1String("ok"))
                out.insert(f[1]);
        }
        return out;
    }

    // The host IP group edited and sent on its own, now and then with its
    // Set refused (No), its answer lost or the operation stopped.
    QString applyHostIP(Rng &rng)
    {
        auto *w = qobject_cast<TFrmIPSCR *>(m_window.data());
        const QString address = QStringLiteral("10.%1.%2.%3").arg(rng() % 256).arg(rng() % 256).arg(1 + rng() % 254);
        windowtest::Find<TIPEdit>(m_window, "IPEdit4")->SetIPString(address);
        edit(QStringLiteral("IPScrHostIPParam"), 0, 4);
        const int kind = int(rng() % 5);  // 0 clean, 1 No, 2 answer lost, 3 stop, 4 Yes once
        if (kind != 0)
            SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","block":"IPScrHostIPParam"%2})")
                           .arg(m_record->IP, kind == 2 ? QStringLiteral(R"(,"answerLost":true)") : QString())
                           .toLatin1()
                           .constData());
        m_sink.stopAtQuestion = kind == 3;
        m_sink.yesAnswers = kind == 4 ? 1 : 0;
        (void)w->applyHostIP();
        if (kind != 3)
            m_hostIPFromFile = false;
        windowtest::WaitForOperations();
        windowtest::Settled();
        m_sink.stopAtQuestion = false;
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(m_record->IP).toLatin1().constData());
        return QStringLiteral("Apply Host IP %1 (%2)").arg(address).arg(kind);
    }

    QString parse()
    {
        if (TFrmOldScr *w = scr()) {
            auto *tree = m_window->findChild<QTreeWidget *>(QStringLiteral("SCRtree"));
            tree->setCurrentItem(w->tsNode());
            m_sink.answer = ResultYes;
            const bool started = w->parse();
            windowtest::WaitForOperations();
            QCoreApplication::processEvents();
            windowtest::Settled();
            // A parse that went through reopened the window: nothing is unsent.
            if (started) {
                m_edited.clear();
                m_unknown.clear();
            }
            return QStringLiteral("Prase Program");
        }
        qam()->parseSections();
        return QStringLiteral("Parse PSI/SI");
    }

    // The window reopened on what the device holds: nothing written or
    // asked on the way, then an Apply with no edit sends the device's blocks back.
    QString reload()
    {
        m_reloadFaults.clear();
        reloadOnly();
        const QByteArray type = m_type.toLatin1();
        const auto before = generatedscr::StoredOf(type.constData(), m_record->IP);
        const QStringList causes = windowRefusalCauses();
        judgeRefusal(pressApply(), causes);
        const auto after = generatedscr::StoredOf(type.constData(), m_record->IP);
        m_reloadFaults << generatedscr::Compare(QStringLiteral("Apply after the reload"), before, after,
                                                generatedscr::RewritesOf(type.constData(), before));
        return QStringLiteral("reload, Apply");
    }

    // The window loads again in place: it writes and asks nothing.
    QString reloadOnly()
    {
        ++counts.reloads;
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.messages.clear();
        OpenDeviceWindow(m_record);
        windowtest::Settled();
        m_edited.clear();
        m_hostIPFromFile = false;
        m_unknown.clear();
        m_pageShown = true;
        if (!unchanged::JournalSets().isEmpty())
            m_reloadFaults << QStringLiteral("the reload wrote ") + unchanged::JournalSets().join(QLatin1Char(','));
        if (!m_sink.messages.isEmpty())
            m_reloadFaults << QStringLiteral("the reload asked ") + m_sink.messages.join(QLatin1Char('|'));
        return QStringLiteral("reload");
    }

    // Another client writes one field of the device twice, the operator
    // going on after each write: after a reload or an Apply whose Set is
    // refused and answered No, the window holds the device's blocks with
    // the unsent edits on top (the check after every step, run after the
    // first write's step too); an Apply as the window stands, with or
    // without a page edit, sends what the window showed. The second write
    // lands on bytes the first changed, so a baseline the window did not
    // renew takes the first write for an edit of the operator's.
    QString changedBehind(Rng &rng)
    {
        const scrbehind::Target target = scrbehind::PickTarget(m_type, m_record->IP, rng);
        QStringList steps;
        for (int write = 0; write < 2; ++write) {
            m_sink.messages.clear();  // what the first write's step told is judged by then
            const QString written = scrbehind::Write(m_type, m_record->IP, target, rng);
            if (written.isEmpty()) {
                m_reloadFaults << QStringLiteral("the stand-in refused another client's write");
                break;
            }
            steps << QStringLiteral("another client writes ") + written;
            // The second write's step: 0 and 2 a read-back, 1 a reload, 3 an edit and Apply, 4 and 5 an Apply.
            const int next = int(rng() % (write == 0 ? 2 : 6));
            if (next == 1)
                steps << reloadOnly();
            else if (next >= 4)
                steps << applyShown();
            else if (next == 3)
                steps << editPage(rng) + QStringLiteral(", ") + applyShown();
            else
                steps << applyReadBack(target, rng);
            if (write == 0) {
                const QStringList faults = check(steps.join(QStringLiteral(", ")));
                if (!faults.isEmpty()) {
                    m_reloadFaults << QStringLiteral("after %1:").arg(steps.join(QStringLiteral(", "))) << faults;
                    break;
                }
            }
        }
        return steps.join(QStringLiteral(", "));
    }

    // An Apply whose Set (the first, or the written block's) is refused and
    // answered No, or its answer lost: the window reads the device back. An
    // Apply the window refuses reads nothing: the operator reloads.
    QString applyReadBack(const scrbehind::Target &target, Rng &rng)
    {
        Refusal r;
        if (rng() % 2)
            r.block = scrbehind::SetName(m_type, target.block);
        r.kind = rng() % 4 == 0 ? 2 : 0;
        const QString what = applyRefused(r);
        return what.contains(QLatin1String("not started")) ? what + QStringLiteral(", ") + reloadOnly()
                                                            : (m_pageShown = true, what);
    }

    // An Apply with the window as it stands: when it goes through, the
    // device holds the records the window showed, the operator's edits
    // (typed or ticked) in place of theirs.
    QString applyShown()
    {
        TFrmOldScr *w = scr();
        const QList<Edited> edited = m_edited;
        const QByteArray param = w->param() ? scrdecode::ParamBytes(*w->param()) : QByteArray();
        const QByteArray programs = w->programs() ? scrdecode::ProgramsBytes(*w->programs()) : QByteArray();
        const std::vector<scrdecode::ACEntry> ac = w->acList() ? scrdecode::ACOfWindow(*w->acList())
                                                               : std::vector<scrdecode::ACEntry>();
        const QString what = applyClean();
        // An Apply the window refused leaves it as it was: the operator reloads.
        if (what.contains(QLatin1String("refused:")))
            return what + QStringLiteral(", ") + reloadOnly();
        if (!m_catJudged)
            return what + QStringLiteral(" (not through)");
        m_pageShown = true;
        const QString ip = m_record->IP;
        QList<Edited> recordEdits = edited;  // "Use Channel" edits the record itself
        recordEdits.removeIf([](const Edited &e) { return e.offset == 0 && e.width == 2; });
        QStringList faults = compare(QString::fromLatin1(Name(m_type, "Scr")), param,
                                     LoadBlock(ip, Name(m_type, "Scr").constData(), 100), recordEdits);
        faults << compare(QString::fromLatin1(Name(m_type, "ScrProgHeadIndex")), programs, DevicePrograms(m_type, ip),
                          edited);
        if (scrdecode::DecodeAC(LoadBlock(ip, Name(m_type, "ACIndex").constData(), 22400)) != ac)
            faults << QStringLiteral("the AC list");
        for (const QString &f : faults)
            m_reloadFaults << QStringLiteral("the Apply sent otherwise than the window showed: ") + f;
        return what;
    }

    QString reopen()
    {
        if (QMdiSubWindow *sub = m_window ? m_window->subWindow() : nullptr)
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowtest::WaitForOperations();
        m_edited.clear();
        m_hostIPFromFile = false;
        m_unknown.clear();
        if (!open())
            m_reloadFaults << QStringLiteral("the window did not reopen");
        return QStringLiteral("close, reopen");
    }

    QTemporaryDir m_dir;
    StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    bool m_sharedCA = false;   // channel 2 has channel 1's CA system and EMM PID
    std::map<QString, QByteArray> m_kept;  // the device's blocks when the kept backup was saved
};

}  // namespace scrsteps
