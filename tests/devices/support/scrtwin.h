// A step cut short on the scrambler and IP scrambler windows, then one
// follow-up, against a twin: a second stand-in device with the same blocks
// takes the same operator steps without the failure (where a reopen dropped
// an edit the cut device never took, the twin goes without that edit).
//
// Each row: both devices seeded alike (channel 1 in use, channel 2 in use
// in half the rows, an AC list, a CAT with the channels' descriptors, in
// either order and in half the rows with the reserved bits above their
// PIDs, and one put in by hand), one program scrambled as a whole on both and applied (the CAT's
// descriptors then as stored); then an edit (channel 1's EMM PID, channel 1's CA system, the
// scrambled program's ECM PID, or a new AC row with a second program
// scrambled on it) and an Apply, or a backup saved before the edit, opened
// and applied after it. On the cut device that Apply has its n-th Set
// refused and answered No, refused once and answered Yes, or its answer
// lost (the device took it) and answered No. Then the follow-up: an
// unedited Apply; the value typed back and Apply; close, reopen and Apply;
// another edit and Apply; a backup saved, opened and applied.
//
// After the follow-up every block of the two devices is compared byte for
// byte (a PMT or CAT slot up to its section's end; a difference is told
// with the decoded CAT and PMTs), and after every step that went through,
// on both devices, the receiver check (scrreceiver.h) reads the device's
// own blocks. Rows no twin can follow by operator steps are judged by the
// receiver check alone: a backup's Apply given up (the device holds a mix
// of the file's blocks and its own), and a new AC row's program table
// taken without the AC list, then a reopen (the cut window's first Apply
// is then refused with "...ACIndex is Wrong!", the second goes through).
#pragma once

#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "devices/scrambler/ipscrwindow.h"
#include "devices/scrambler/scrwindow.h"
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/generatedscr.h"
#include "tests/devices/support/scrreceiver.h"
#include "tests/devices/support/scrsteps.h"
#include "widgets/impstringgrid.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTreeWidget>

namespace scrtwin {

using generated::Rng;
using storedblocks::LoadBlock;
using storedblocks::StoreBlock;

enum Kind { EmmPid, CasId, EcmPid, NewACRow, KindCount };
enum Answer { AnswerNo, AnswerYes, AnswerLost, AnswerCount };
enum Follow { Unedited, TypedBack, Reopen, AnotherEdit, Backup, FollowCount };

inline const char *KindName(int k)
{
    static const char *const names[] = {"EMM PID", "CA system", "ECM PID", "new AC row"};
    return names[k];
}
inline const char *AnswerName(int a)
{
    static const char *const names[] = {"No", "Yes", "answer lost"};
    return names[a];
}
inline const char *FollowName(int f)
{
    static const char *const names[] = {"unedited Apply", "typed back", "reopen, Apply", "another edit", "backup"};
    return names[f];
}

struct Row {
    int kind = 0;
    bool backupCut = false;  // the cut Apply is a backup's
    int set = 0;             // index of the refused Set among the Apply's Sets
    int answer = 0;
    int follow = 0;
};

inline int SetCount(const QString &type) { return type == QLatin1String("IPScr") ? 6 : 5; }

// Every row of a window type: each kind, each Set of the edit's Apply and
// of a backup's, each answer, each follow-up (after a backup's cut, the
// unedited Apply and another edit: the backup's blocks are no edit to type
// back, and a reopen leaves the device a mix of the file's blocks and the
// held ones that no twin takes by operator steps).
inline std::vector<Row> Rows(const QString &type)
{
    std::vector<Row> out;
    for (int kind = 0; kind < KindCount; ++kind)
        for (int backupCut = 0; backupCut < 2; ++backupCut)
            for (int set = 0; set < SetCount(type); ++set)
                for (int answer = 0; answer < AnswerCount; ++answer)
                    for (int follow = 0; follow < FollowCount; ++follow)
                        if (!backupCut || follow == Unedited || follow == AnotherEdit)
                            out.push_back({kind, backupCut != 0, set, answer, follow});
    return out;
}

inline QString RowName(const Row &r)
{
    return QStringLiteral("%1, %2 Set %3 cut, %4, then %5")
        .arg(QLatin1String(KindName(r.kind)), r.backupCut ? QStringLiteral("backup Apply") : QStringLiteral("Apply"))
        .arg(r.set + 1)
        .arg(QLatin1String(AnswerName(r.answer)), QLatin1String(FollowName(r.follow)));
}

// The descriptor the test puts into both CATs by hand.
inline const scrreceiver::Owned kHandMade{1234, 100};

// One device and its window.
struct Side {
    TDevicenode *record = nullptr;
    QPointer<TFrmOldScr> window;
    QString name;
};

class Runner {
public:
    explicit Runner(QString type) : m_type(std::move(type)) {}
    bool start() { return unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area); }
    bool stop()
    {
        psi::setMessageSink({});
        return windowtest::StopVariantHeadEnd(m_area);
    }

    // One row with values drawn from `seed`; what went wrong.
    QStringList run(const Row &row, quint32 seed)
    {
        m_faults.clear();
        m_steps.clear();
        Rng rng(seed);
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_cut = {present(rng), {}, QStringLiteral("cut")};
        m_twin = {present(rng), {}, QStringLiteral("twin")};
        if (!m_cut.record || !m_twin.record || !seedAlike(rng))
            return {QStringLiteral("the stand-in did not take the devices")};
        drawValues(rng);
        for (Side *s : {&m_cut, &m_twin})
            if (!open(*s))
                return {QStringLiteral("the %1 window did not open").arg(s->name)};
        if (m_programs < 2)
            return {};  // nothing to scramble: the stand-in's device has too few programs
        // One program scrambled on both, applied.
        for (Side *s : {&m_cut, &m_twin})
            scramble(*s, m_scrambled, 0, m_ecm);
        step(QStringLiteral("program %1 scrambled, ECM PID %2").arg(m_scrambled).arg(m_ecm));
        applyBoth(QStringLiteral("Apply"));
        // No channel changed: the CAT's descriptors are as stored, the bits
        // above their PIDs included.
        if (const std::optional<scrca::CAT> cat = scrca::ParseCAT(LoadBlock(m_cut.record->IP, name("ScrCAT").constData(), 184));
            !cat || cat->descriptors != m_seededCat)
            m_faults << QStringLiteral("an Apply that changed no channel changed the CAT's descriptors");
        if (!m_faults.isEmpty())
            return done(row, seed);

        if (row.backupCut) {
            for (Side *s : {&m_cut, &m_twin})
                saveBackup(*s);
            editBoth(row.kind, Value::Edited);
            applyBoth(QStringLiteral("Apply"));
            for (Side *s : {&m_cut, &m_twin})
                openBackup(*s);
            step(QStringLiteral("backup opened"));
            applyCut(row);
        } else {
            m_beforeEdit = generatedscr::StoredOf(m_type.toLatin1().constData(), m_twin.record->IP);
            editBoth(row.kind, Value::Edited);
            applyCut(row);
        }
        if (!m_faults.isEmpty())
            return done(row, seed);
        // A given-up backup Apply leaves the cut device a mix of the file's
        // blocks and the held ones that no operator step gives the twin; so
        // does a new AC row's program table taken without the AC list, then
        // a reopen (the program's AC index names a row no twin can hold).
        // Those rows are judged by the receiver check alone.
        m_noTwin = row.backupCut && row.answer != AnswerYes;
        followUp(row);
        if (m_noTwin)
            ++receiverOnly;
        else if (m_faults.isEmpty())
            compareTwins();
        return done(row, seed);
    }

    int applies = 0, refusedFollowUps = 0, receiverOnly = 0;

private:
    enum class Value { Original, Edited, Another };

    QStringList done(const Row &row, quint32 seed)
    {
        if (m_faults.isEmpty())
            return {};
        return QStringList{QStringLiteral("%1 (seed %2)").arg(RowName(row)).arg(seed),
                           QStringLiteral("steps: ") + m_steps.join(QStringLiteral("; "))}
             + m_faults;
    }

    void step(const QString &what) { m_steps << what; }

    TDevicenode *present(Rng &)
    {
        variants::Variant v;
        v.tag = "twin";
        const QByteArray type = m_type.toLatin1();
        v.type = type.constData();
        TDevicenode *record = m_records.keep(variants::RecordOf(v, 5000 + m_next++));
        return variants::Present(v, *record) ? record : nullptr;
    }

    QByteArray name(const char *block) const { return scrsteps::Name(m_type, block); }

    // Both devices get one AC list, parameter record and CAT: channel 1 in
    // use, channel 2 in half the rows with a CA system and EMM PID of its
    // own on channel 1's ECMG.
    bool seedAlike(Rng &rng)
    {
        std::vector<scrdecode::ACEntry> acRows;
        for (int i = 0, n = 2 + int(rng() % 3); i < n; ++i)
            acRows.push_back({QByteArray("AC") + QByteArray::number(i), QByteArray(1 + int(rng() % 20), char('a' + i))});
        QByteArray param = LoadBlock(m_cut.record->IP, name("Scr").constData(), 100);
        if (param.size() != 100)
            return false;
        const auto put16 = [&param](int at, quint16 v) {
            param[at] = char(v & 0xFF);
            param[at + 1] = char(v >> 8);
        };
        const bool two = rng() % 2;
        param[0] = char(two ? 3 : 1);
        param[1] = 0;
        m_cas1 = quint16(0x4A00 + rng() % 0x100);
        m_emm1 = quint16(7000 + rng() % 400);
        put16(20 + 8, m_emm1);
        put16(20 + 14, m_cas1);
        param.replace(40, 4, param.mid(20, 4));
        put16(40 + 8, quint16(7500 + rng() % 400));
        put16(40 + 14, quint16(0x0B00 + rng() % 0x100));
        put16(40 + 6, quint16(quint16(param[26]) + 1));  // EMMG TCP port of its own
        put16(40 + 16, quint16(quint16(param[36]) + 1)); // ECM channel ID of its own
        const std::optional<scrca::Channels> channels = scrca::ChannelsOf(param);
        std::optional<scrca::CAT> cat = scrca::ParseCAT(LoadBlock(m_cut.record->IP, name("ScrCAT").constData(), 184));
        if (!channels || !cat)
            return false;
        // In half the rows the channels' descriptors carry the standard
        // reserved bits ('111') above their PIDs.
        const quint16 reserved = rng() % 2 ? 0xE000 : 0;
        cat->descriptors.clear();
        for (const scrca::Channel &c : *channels)
            if (c.used)
                cat->descriptors.push_back(scrca::CADescriptor(c.cas, quint16(c.emm | reserved)));
        if (rng() % 2)
            std::reverse(cat->descriptors.begin(), cat->descriptors.end());
        cat->descriptors.insert(cat->descriptors.begin() + int(rng() % (cat->descriptors.size() + 1)),
                                scrca::CADescriptor(kHandMade.cas, kHandMade.pid));
        m_seededCat = cat->descriptors;
        const QByteArray section = scrca::SectionOf(*cat);
        for (const Side *s : {&m_cut, &m_twin}) {
            if (!StoreBlock(s->record->IP, name("ACIndex").constData(), scrdecode::EncodeAC(acRows))
                || !StoreBlock(s->record->IP, name("Scr").constData(), param)
                || !StoreBlock(s->record->IP, name("ScrCAT").constData(), section + QByteArray(184 - section.size(), '\0')))
                return false;
            if (m_type == QLatin1String("IPScr") && !variants::SeedReceiveAddress(s->record->IP, 0x010101E0))
                return false;
        }
        // The IP records name each device's own address: the twin takes the cut device's.
        if (m_type == QLatin1String("IPScr"))
            for (const char *block : {"IPScrIPParam", "IPScrHostIPParam"})
                if (!StoreBlock(m_twin.record->IP, block, LoadBlock(m_cut.record->IP, block, 56)))
                    return false;
        m_acRows = int(acRows.size());
        const QByteArray type = m_type.toLatin1();
        return generatedscr::StoredOf(type.constData(), m_cut.record->IP) == generatedscr::StoredOf(type.constData(), m_twin.record->IP);
    }

    void drawValues(Rng &rng)
    {
        m_programs = int(scrsteps::DevicePrograms(m_type, m_cut.record->IP).size() / scrca::kProgramSize);
        m_scrambled = m_programs > 0 ? int(rng() % quint32(m_programs)) : 0;
        m_second = m_programs > 1 ? (m_scrambled + 1 + int(rng() % quint32(m_programs - 1))) % m_programs : 0;
        m_ecm = quint16(6000 + rng() % 300);
        m_ecmEdited = quint16(m_ecm + 1 + rng() % 100);
        m_ecmAnother = quint16(m_ecmEdited + 1 + rng() % 100);
        m_emmEdited = quint16(m_emm1 + 1 + rng() % 50);
        m_emmAnother = quint16(m_emmEdited + 1 + rng() % 50);
        m_casEdited = quint16(m_cas1 + 1 + rng() % 50);
        m_casAnother = quint16(m_casEdited + 1 + rng() % 50);
    }

    bool open(Side &s)
    {
        s.window = windowtest::OpenFromStandIn<TFrmOldScr>(s.record);
        return s.window && windowtest::Settled();
    }

    QTreeWidget *tree(Side &s) const { return s.window->findChild<QTreeWidget *>(QStringLiteral("SCRtree")); }

    QTreeWidgetItem *programItem(Side &s, int program)
    {
        QTreeWidgetItem *ts = s.window->tsNode();
        for (int i = 0; ts && i < ts->childCount(); ++i)
            if (ts->child(i)->data(0, TFrmOldScr::ProgramRole).toInt() == program)
                return ts->child(i);
        return nullptr;
    }

    // A program ticked (or unticked), on AC row `acRow` with ECM PID `ecm`
    // on every channel in use (channel 2's one above channel 1's).
    void scramble(Side &s, int program, int acRow, quint16 ecm, bool on = true)
    {
        QTreeWidgetItem *item = programItem(s, program);
        if (!item) {
            m_faults << QStringLiteral("the %1 window has no program %2").arg(s.name).arg(program);
            return;
        }
        tree(s)->setCurrentItem(item);
        const bool ticked = TXTreeView::StateIndex(item) == widgets::csChecked;
        if (ticked != on)
            s.window->clickNodeBox(item);
        if (on)
            for (int k = 1; k <= 2; ++k) {
                auto *combo = s.window->findChild<QComboBox *>(k == 1 ? QStringLiteral("ComboBox3") : QStringLiteral("ComboBox6"));
                if (!combo || !combo->isEnabled())
                    continue;
                s.window->chooseACIndex(k, acRow);
                setECM(s, k, quint16(ecm + 500 * (k - 1)));
            }
        tree(s)->setCurrentItem(s.window->tsNode());
    }

    void setECM(Side &s, int k, quint16 value)
    {
        auto *ecm = s.window->findChild<QLineEdit *>(k == 1 ? QStringLiteral("Edit5") : QStringLiteral("Edit6"));
        ecm->setText(QString::number(value));
        s.window->enterECMEdit(k);
        s.window->leaveECMEdit(k);
    }

    void editECM(Side &s, int program, quint16 value)
    {
        QTreeWidgetItem *item = programItem(s, program);
        if (!item)
            return;
        tree(s)->setCurrentItem(item);
        setECM(s, 1, value);
        tree(s)->setCurrentItem(s.window->tsNode());
    }

    void setText(Side &s, const char *edit, const QString &text)
    {
        if (auto *e = s.window->findChild<QLineEdit *>(QLatin1String(edit)))
            e->setText(text);
    }

    static QString Hex4(quint16 v) { return QStringLiteral("%1").arg(v, 4, 16, QLatin1Char('0')).toUpper(); }

    // The row's edit, with the value named, in one window.
    void edit(Side &s, int kind, Value value)
    {
        switch (kind) {
        case EmmPid:
            setText(s, "Edit11", QString::number(value == Value::Original ? m_emm1 : value == Value::Edited ? m_emmEdited : m_emmAnother));
            break;
        case CasId:
            setText(s, "Edit3", Hex4(value == Value::Original ? m_cas1 : value == Value::Edited ? m_casEdited : m_casAnother));
            break;
        case EcmPid:
            editECM(s, m_scrambled, value == Value::Original ? m_ecm : value == Value::Edited ? m_ecmEdited : m_ecmAnother);
            break;
        case NewACRow:
            if (value == Value::Edited) {
                auto *grid = s.window->findChild<TImpStringgrid *>(QStringLiteral("ACList"));
                const int row = grid->RowCount();
                grid->SetRowCount(row + 1);
                grid->SetCells(0, row, QString::number(row));
                grid->SetCells(1, row, QStringLiteral("NEW"));
                grid->SetCells(2, row, QStringLiteral("C0FFEE"));
                s.window->acListOK();
                scramble(s, m_second, row - 1, m_ecmEdited);
            } else if (value == Value::Original) {
                scramble(s, m_second, 0, 0, false);
            } else {
                editECM(s, m_second, m_ecmAnother);
            }
            break;
        }
    }

    void editBoth(int kind, Value value)
    {
        for (Side *s : {&m_cut, &m_twin})
            edit(*s, kind, value);
        step(QStringLiteral("%1 %2").arg(QLatin1String(KindName(kind)),
                                         value == Value::Original ? QStringLiteral("typed back")
                                         : value == Value::Edited ? QStringLiteral("edited")
                                                                  : QStringLiteral("edited again")));
    }

    // Apply in one window; whether it went through (Free, no box).
    bool apply(Side &s)
    {
        ++applies;
        m_sink.messages.clear();
        m_sink.progress.clear();
        SimControl(R"({"cmd":"clearJournal"})");
        const bool started = s.window && s.window->apply();
        windowtest::WaitForOperations();
        windowtest::Settled();
        const bool through = started && !m_sink.progress.isEmpty() && m_sink.progress.last() == StatusText::Free
                          && m_sink.messages.isEmpty();
        if (!through)
            m_told[s.name] = m_sink.messages.join(QLatin1Char('|')) + (started ? QStringLiteral(" [ended ") + m_sink.progress.join(QLatin1Char(',')) + QLatin1Char(']') : QStringLiteral(" [not started]"));
        return through;
    }

    // Both Applies go through; each device then passes the receiver check.
    void applyBoth(const QString &what)
    {
        step(what);
        for (Side *s : {&m_cut, &m_twin}) {
            if (!apply(*s))
                m_faults << QStringLiteral("the %1 window's %2 did not go through: %3").arg(s->name, what, m_told[s->name]);
            else
                receiver(*s, what);
        }
    }

    void receiver(Side &s, const QString &after)
    {
        const QString ip = s.record->IP;
        const QStringList faults = scrreceiver::ReceiverFaults(
            LoadBlock(ip, name("Scr").constData(), 100), scrsteps::DevicePrograms(m_type, ip),
            int(scrdecode::DecodeAC(LoadBlock(ip, name("ACIndex").constData(), 22400)).size()),
            LoadBlock(ip, name("ScrPMT").constData(), 400 * 367), LoadBlock(ip, name("ScrCAT").constData(), 184), {kHandMade});
        for (const QString &f : faults)
            m_faults << QStringLiteral("the %1 device after %2: %3").arg(s.name, after, f);
    }

    // The cut device's Apply with its Set refused; the twin's goes through.
    void applyCut(const Row &row)
    {
        const QString what = QStringLiteral("Apply, Set %1 refused, %2").arg(row.set + 1).arg(QLatin1String(AnswerName(row.answer)));
        step(what);
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2%3})")
                       .arg(m_cut.record->IP)
                       .arg(row.set)
                       .arg(row.answer == AnswerLost ? QStringLiteral(R"(,"answerLost":true)") : QString())
                       .toLatin1()
                       .constData());
        m_sink.yesAnswers = row.answer == AnswerYes ? 1 : 0;
        m_sink.answer = ResultNo;
        const bool through = apply(m_cut);
        m_sink.yesAnswers = 0;
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(m_cut.record->IP).toLatin1().constData());
        if (through)
            receiver(m_cut, what);
        if (!apply(m_twin))
            m_faults << QStringLiteral("the twin's Apply did not go through: ") + m_told[m_twin.name];
        else
            receiver(m_twin, what);
    }

    // Whether the cut device holds the row's edit in the blocks the edit
    // is typed into.
    bool cutDeviceTookEdit(int kind)
    {
        const QString ip = m_cut.record->IP;
        if (kind == NewACRow
            && int(scrdecode::DecodeAC(LoadBlock(ip, name("ACIndex").constData(), 22400)).size()) == m_acRows)
            return false;
        const QByteArray param = LoadBlock(ip, name("Scr").constData(), 100);
        const QByteArray programs = scrsteps::DevicePrograms(m_type, ip);
        const auto program = [&](int p) { return programs.mid(p * scrca::kProgramSize, scrca::kProgramSize); };
        switch (kind) {
        case EmmPid: return scrca::Le16(param, 28) == m_emmEdited;
        case CasId: return scrca::Le16(param, 34) == m_casEdited;
        case EcmPid: return program(m_scrambled).size() == scrca::kProgramSize && scrca::Le16(program(m_scrambled), 146) == m_ecmEdited;
        default:
            return programTicked(m_cut, m_second);
        }
    }

    bool programTicked(const Side &s, int program)
    {
        const QByteArray record = scrsteps::DevicePrograms(m_type, s.record->IP).mid(program * scrca::kProgramSize, scrca::kProgramSize);
        return record.size() == scrca::kProgramSize && quint8(record[140]) == 1;
    }

    void reopen(Side &s)
    {
        if (QMdiSubWindow *sub = s.window ? s.window->subWindow() : nullptr)
            sub->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowtest::WaitForOperations();
        if (!open(s))
            m_faults << QStringLiteral("the %1 window did not reopen").arg(s.name);
    }

    QString backupPath(const Side &s) const { return m_dir.filePath(s.record->SN + QStringLiteral("-twin.bac")); }

    void saveBackup(Side &s)
    {
        QFile::remove(backupPath(s));
        if (!SaveBackupFile(s.window, *s.record, backupPath(s)) || !windowtest::WaitForOperations())
            m_faults << QStringLiteral("the %1 backup was not saved").arg(s.name);
    }

    void openBackup(Side &s)
    {
        if (!OpenDeviceFromBackup(s.record, backupPath(s)) || !windowtest::Settled()) {
            m_faults << QStringLiteral("the %1 backup did not open").arg(s.name);
            return;
        }
        s.window = qobject_cast<TFrmOldScr *>(DeviceWindowOf(s.record));
    }

    void followUp(const Row &row)
    {
        switch (row.follow) {
        case Unedited:
            break;
        case TypedBack:
            editBoth(row.kind, Value::Original);
            break;
        case Reopen: {
            // A reopen drops an edit the cut device never took; the twin
            // goes without it from the start.
            const bool took = cutDeviceTookEdit(row.kind);
            m_noTwin = m_noTwin || (row.kind == NewACRow && !took && programTicked(m_cut, m_second));
            for (Side *s : {&m_cut, &m_twin})
                reopen(*s);
            step(QStringLiteral("close, reopen") + (took ? QString() : QStringLiteral(" (the twin without the edit)")));
            if (!took)
                untwin(row);
            break;
        }
        case AnotherEdit:
            editBoth(row.kind, Value::Another);
            break;
        case Backup: {
            // The file holds the records as the window holds them: a page's
            // unsent edit is not in them (the twin goes without it), a tree's
            // or the AC list's is.
            const bool dropped = (row.kind == EmmPid || row.kind == CasId) && !cutDeviceTookEdit(row.kind);
            if (dropped)
                untwin(row);
            for (Side *s : {&m_cut, &m_twin}) {
                saveBackup(*s);
                openBackup(*s);
            }
            step(QStringLiteral("backup saved and opened") + (dropped ? QStringLiteral(" (the twin without the edit)") : QString()));
            break;
        }
        }
        if (!m_faults.isEmpty())
            return;
        // An Apply the cut window refuses is told; the operator presses
        // Apply again (a refusal that leaves the records as they were
        // refuses again and fails the row).
        step(QStringLiteral("Apply"));
        if (!apply(m_cut)) {
            ++refusedFollowUps;
            step(QStringLiteral("refused (%1), Apply").arg(m_told[m_cut.name]));
            if (!apply(m_cut))
                m_faults << QStringLiteral("the cut window's Apply after the follow-up refused twice: ") + m_told[m_cut.name];
        }
        if (m_faults.isEmpty())
            receiver(m_cut, QStringLiteral("the follow-up"));
        if (!apply(m_twin))
            m_faults << QStringLiteral("the twin window's Apply after the follow-up did not go through: ") + m_told[m_twin.name];
        else
            receiver(m_twin, QStringLiteral("the follow-up"));
    }

    // The twin's device as it stood before the edit, and its window opened
    // on it again.
    void untwin(const Row &)
    {
        const QString ip = m_twin.record->IP;
        for (const auto &[key, bytes] : m_beforeEdit) {
            const QByteArray block = key.section(QLatin1Char('#'), 0, 0).toLatin1();
            bool stored = true;
            if (block.endsWith("ProgHeadIndex")) {
                const qsizetype colon = bytes.indexOf(':');
                QByteArray records = bytes.mid(colon + 1);
                qint32 size = bytes.left(colon).toInt();
                qint32 count = qint32(records.size() / scrca::kProgramSize);
                stored = NetBridge::ParamOperation(QStringLiteral("Set"), block.constData(), ip, records.data(), &size, &count);
            } else {
                stored = StoreBlock(ip, block.constData(), bytes);
            }
            if (!stored)
                m_faults << QStringLiteral("the twin's %1 was not put back").arg(QString::fromLatin1(block));
        }
        reopen(m_twin);
    }

    // The sections of a PMT or CAT block, slot by slot: the bytes past a
    // section in its slot are no table's (the device's leftovers, which an
    // Apply writes back as the device holds them).
    static QByteArray SectionsOnly(const QByteArray &block, int slot)
    {
        QByteArray out;
        for (int at = 0; at < block.size(); at += slot) {
            const QByteArray s = block.mid(at, slot);
            const int room = s.size() >= 3 && quint8(s[0]) != 0xFF && quint8(s[0]) != 0 ? generatedscr::SectionRoom(s) : 0;
            out += s.left(std::min(room, int(s.size()))) + '|';
        }
        return out;
    }

    // Every block of the two devices, byte for byte (a PMT or CAT slot up to
    // its section's end); a difference is told with the decoded tables.
    void compareTwins()
    {
        const QByteArray type = m_type.toLatin1();
        const auto cut = generatedscr::StoredOf(type.constData(), m_cut.record->IP);
        const auto twin = generatedscr::StoredOf(type.constData(), m_twin.record->IP);
        for (auto [block, bytes] : cut) {
            QByteArray other = twin.count(block) ? twin.at(block) : QByteArray();
            if (block.contains(QLatin1String("PMT")) || block.contains(QLatin1String("CAT"))) {
                bytes = SectionsOnly(bytes, block.contains(QLatin1String("PMT")) ? scrca::kPmtSlot : 184);
                other = SectionsOnly(other, block.contains(QLatin1String("PMT")) ? scrca::kPmtSlot : 184);
            }
            if (bytes == other)
                continue;
            int at = 0;
            while (at < bytes.size() && at < other.size() && bytes[at] == other[at])
                ++at;
            m_faults << QStringLiteral("the devices' %1 differ at byte %2: %3 | twin %4")
                            .arg(block)
                            .arg(at)
                            .arg(QString::fromLatin1(bytes.mid(at, 12).toHex(' ')), QString::fromLatin1(other.mid(at, 12).toHex(' ')));
        }
        if (m_faults.isEmpty())
            return;
        const auto tables = [&](const TDevicenode *record) {
            QStringList out;
            const QString ip = record->IP;
            if (const auto cat = scrdecode::DecodeCat(LoadBlock(ip, name("ScrCAT").constData(), 184))) {
                QStringList ds;
                for (const scrdecode::Descriptor &d : cat->descriptors)
                    ds << QString::fromLatin1(d.data.toHex());
                out << QStringLiteral("CAT [%1]").arg(ds.join(QLatin1Char(' ')));
            }
            const QByteArray pmts = LoadBlock(ip, name("ScrPMT").constData(), 400 * 367);
            for (int i = 0; (i + 1) * scrca::kPmtSlot <= pmts.size() && i < m_programs; ++i)
                if (const auto pmt = scrdecode::DecodePmt(pmts.mid(i * scrca::kPmtSlot, scrca::kPmtSlot))) {
                    QStringList ds;
                    for (const scrdecode::Descriptor &d : pmt->descriptors)
                        ds << QString::fromLatin1(d.data.toHex());
                    for (const scrdecode::Stream &st : pmt->streams)
                        for (const scrdecode::Descriptor &d : st.descriptors)
                            ds << QStringLiteral("%1:%2").arg(st.pid).arg(QString::fromLatin1(d.data.toHex()));
                    out << QStringLiteral("PMT %1 [%2]").arg(i).arg(ds.join(QLatin1Char(' ')));
                }
            return out.join(QStringLiteral(", "));
        };
        m_faults << QStringLiteral("cut device: ") + tables(m_cut.record) << QStringLiteral("twin device: ") + tables(m_twin.record);
    }

    QString m_type;
    QTemporaryDir m_dir;
    scrsteps::StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    int m_next = 0;
    Side m_cut, m_twin;
    QStringList m_faults, m_steps;
    std::map<QString, QString> m_told;
    std::map<QString, QByteArray> m_beforeEdit;  // the twin's blocks before the edit
    bool m_noTwin = false;
    std::vector<QByteArray> m_seededCat;
    int m_programs = 0, m_scrambled = 0, m_second = 0, m_acRows = 0;
    quint16 m_cas1 = 0, m_emm1 = 0;
    quint16 m_ecm = 0, m_ecmEdited = 0, m_ecmAnother = 0, m_emmEdited = 0, m_emmAnother = 0, m_casEdited = 0, m_casAnother = 0;
};

}  // namespace scrtwin
