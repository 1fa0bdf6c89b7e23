// Step sequences on the encoder and chassis windows against the stand-in:
// random edits, Applies (one channel, slot or page, and all), a Set refused
// at a random index answered Yes or No, a Set whose answer is lost, "Stop
// Operation", reloads, close and reopen. The oracle never asks the window
// what it holds: after every step it reads the device's blocks from the
// stand-in and checks
//   - that a backup saved now writes every block as the device holds it
//     (the window's blocks are the device's; edits not yet sent live in
//     the controls only),
//   - that a step that did not go through leaves every control as the
//     operator left it (the edits wait for the next Apply),
//   - that a reload or reopen asks nothing and sends nothing, and an Apply
//     right after it, with no edit, leaves the device holding what it held;
//   - that a backup saved earlier, opened and applied whole, brings the
//     device back to the file's blocks, and one given up leaves the window
//     holding what the device holds, with the file's values the device did
//     not take still shown as unsent edits (the next Apply may send them).
// A read-back after a failed Set may itself fail partway: the window must
// then hold every block the read-back got (the stand-in's journal tells
// which); only a block the device changed and the read-back never reached
// may stay as the window held it, until the window is loaded again or a
// read-back or Apply of its own brings the window and the device together.
// Another console now and then writes an earlier state of the device's
// blocks behind the window's back; a reload must then show it, a read-back
// take it.
// A twin device of the same variant takes the same operator steps in a
// window of its own, without the injected failures: after each Apply that
// went through on both, once the device has been sent everything the
// operator typed since a step was cut short, the two devices hold the same
// bytes. Where the steps part them (a reload drops edits the twin sent,
// another console, a backup), the twin is brought back to the device's
// blocks and reloaded.
#pragma once

#include "core/operations/opslots.h"
#include "core/windows/backupcommands.h"
#include "tests/devices/support/generatedenc.h"
#include "tests/devices/support/refusalsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QHash>
#include <QSet>

#include <functional>
#include <memory>
#include <utility>

namespace encsteps {

using generatedenc::GenBlock;
using generatedenc::Hex;

// Counts the questions and lets a test act while one is open.
class StepSink : public windowtest::Sink {
public:
    int showMessageBox(const TMessageBoxRequest &r) override
    {
        if (r.Buttons != 2) {
            ++questions;
            if (onQuestion)
                onQuestion();
        }
        return windowtest::Sink::showMessageBox(r);
    }
    void clear()
    {
        messages.clear();
        progress.clear();
        questions = 0;
    }
    std::function<void()> onQuestion;
    int questions = 0;
};

// The bytes of a block a backup carries: the HD encoder's 232 of its buffer.
inline int BackupBytes(const QString &type, const GenBlock &b)
{
    return type == QLatin1String("HDEnc") && QLatin1String(b.set) == QLatin1String("HDEncParam") ? 232 : b.capacity;
}

// The blocks the device holds of `blocks`.
inline QList<QByteArray> Held(const TDevicenode &record, const std::vector<GenBlock> &blocks)
{
    QList<QByteArray> out;
    for (const GenBlock &b : blocks)
        out << storedblocks::LoadBlock(record.IP, b.load, b.capacity, b.index);
    return out;
}

// The blocks of `type` the device has (a slot without a card has none).
inline std::vector<GenBlock> PresentBlocks(const TDevicenode &record)
{
    std::vector<GenBlock> out;
    for (const GenBlock &b : generatedenc::BlocksOf(record.TypeKey))
        if (!storedblocks::LoadBlock(record.IP, b.load, b.capacity, b.index).isEmpty())
            out.push_back(b);
    return out;
}

// A block's key in the journal and in the sets below: load name#index.
inline QString KeyOf(const GenBlock &b) { return QStringLiteral("%1#%2").arg(QLatin1String(b.load)).arg(b.index); }

// The blocks the last read-back got: the Loads that went through after the
// journal's last Set.
inline QSet<QString> ReadBackLoads()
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
            out.insert(f[1] + QLatin1Char('#') + (f[5] == QLatin1String("-") ? QStringLiteral("0") : f[5]));
    }
    return out;
}

// Bytes the windows do not interpret and send back as the device holds
// them (reserved bytes, the tail of a name field after its end), one
// record apart by `stride`: another console may write anything there.
struct FreeBytes {
    const char *type;
    const char *set;
    qint32 index;
    int offset;
    int records;
    int stride;
};
inline constexpr FreeBytes kFreeBytes[] = {
    {"Enc", "Enc", 0, 87, 1, 0},                   // the service name field's last byte
    {"Enc", "EncIPParam", 0, 12, 4, 1},            // reserved
    {"HDEnc", "HDEncParam", 0, 130, 78, 1},        // not interpreted
    {"HDEnc", "HDEncIPParam", 0, 12, 4, 1},        // reserved
    {"HDEnc4", "HDEnc4EncParam", 65535, 200, 4, 360},  // a channel record's bytes 120-359
    {"HDEnc4", "HDEnc4IPParam", 0, 60, 5, 80},     // an IP output record's bytes 39-79
    {"MultiEnc", "MultiEncParam", 0, 644, 40, 1},  // not used
};

// The Sets of the last press: block name and index ("-": none), and
// whether each went through.
struct JournalSet {
    QString block;
    QString index;
    bool ok = false;
};
inline QList<JournalSet> JournalSetLines()
{
    QList<JournalSet> out;
    for (const QString &line : SimJournal().split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char('\t'));
        if (f.size() >= 7 && f[0] == QLatin1String("Set"))
            out.append({f[1], f[5] == QLatin1String("-") ? QStringLiteral("0") : f[5], f[6] == QLatin1String("ok")});
    }
    return out;
}

// What is wrong with a backup of `window` saved now: each block the device
// holds must be in it as the device holds it (a block in `unknown`, which
// the window could not learn, is not judged).
inline QStringList BackupFaults(DeviceWindow *window, const TDevicenode &record, const std::vector<GenBlock> &blocks,
                                const QString &path, StepSink &sink, const QSet<QString> &unknown = {})
{
    sink.clear();
    QFile::remove(path);
    if (!SaveBackupFile(window, record, path) || !windowtest::WaitForOperations())
        return {QStringLiteral("backup refused: ") + sink.messages.join(QLatin1Char('|'))};
    QCoreApplication::processEvents();
    const QByteArray file = generatedenc::FileBytes(path);
    if (!sink.messages.isEmpty() || file.isEmpty())
        return {QStringLiteral("backup: ") + sink.messages.join(QLatin1Char('|'))};
    QStringList faults;
    const QList<QByteArray> held = Held(record, blocks);
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const QByteArray device = held[qsizetype(n)].left(BackupBytes(record.TypeKey, blocks[n]));
        if (!unknown.contains(KeyOf(blocks[n])) && !file.contains(device))
            faults << QStringLiteral("the backup does not hold %1#%2 as the device holds it: %3")
                          .arg(QLatin1String(blocks[n].set))
                          .arg(blocks[n].index)
                          .arg(Hex(device));
    }
    return faults;
}

// Where an unedited Apply left the device holding other bytes than it held
// (the chassis's own rewrites of sources and programs of absent slots aside).
inline QStringList ChangedBlocks(const TDevicenode &record, const std::vector<GenBlock> &blocks,
                                 const QList<QByteArray> &before, const QList<QByteArray> &after)
{
    const QString type = record.TypeKey;
    std::array<bool, 5> present{};
    for (const GenBlock &b : blocks)
        if (b.index >= 1 && b.index <= 5)
            present[std::size_t(b.index - 1)] = true;
    QStringList faults;
    for (std::size_t n = 0; n < blocks.size(); ++n) {
        const QByteArray &old = before[qsizetype(n)];
        const QString key = QStringLiteral("%1#%2").arg(QLatin1String(blocks[n].set)).arg(blocks[n].index);
        const bool chassisMain = (type == QLatin1String("MultiEnc") || type == QLatin1String("Vek")) && blocks[n].index == 0;
        const QByteArray now =
            chassisMain ? AbsentSlotProgramsAsStored(type, after[qsizetype(n)], old, present) : after[qsizetype(n)];
        qsizetype i = 0;
        while (i < now.size() && i < old.size() && (now[i] == old[i] || ChassisSourceToNotUsed(type, key, i, now[i])))
            ++i;
        if (i != now.size() || i != old.size())
            faults << QStringLiteral("%1 byte %2: now %3, held %4").arg(key).arg(i).arg(Hex(now.mid(i, 24)), Hex(old.mid(i, 24)));
    }
    return faults;
}

// The Apply buttons the operator can press, and the one that applies everything.
inline QList<QAbstractButton *> Applies(DeviceWindow *window)
{
    QList<QAbstractButton *> out;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && unchanged::Pressable(b, window))
            out << b;
    return out;
}

inline QAbstractButton *ApplyAll(DeviceWindow *window)
{
    const QList<QAbstractButton *> all = Applies(window);
    for (QAbstractButton *b : all)
        if (b->text() == QStringLiteral("Apply  All"))
            return b;
    return all.size() == 1 ? all.first() : nullptr;
}

// The controls an operator edits: enabled, shown edits that are not
// read-only or masked, lists and check boxes.
inline QList<QWidget *> Editable(DeviceWindow *window)
{
    QList<QWidget *> out;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        if (!unchanged::Pressable(w, window))
            continue;
        if (auto *e = qobject_cast<QLineEdit *>(w)) {
            if (!e->isReadOnly() && e->inputMask().isEmpty() && !qobject_cast<QComboBox *>(e->parentWidget()))
                out << w;
        } else if (auto *c = qobject_cast<QComboBox *>(w); c && c->count() > 0) {
            out << w;
        } else if (qobject_cast<QCheckBox *>(w)) {
            out << w;
        }
    }
    return out;
}

// One edit as the operator makes it: a number one up or down, a text one
// character longer or shorter, another item, a box ticked or cleared.
inline void EditOne(QWidget *w, QRandomGenerator &random)
{
    if (auto *e = qobject_cast<QLineEdit *>(w)) {
        bool number = false;
        const qint64 value = e->text().toLongLong(&number);
        QString text;
        if (number)
            text = QString::number(std::max<qint64>(0, value + (random.bounded(2) ? 1 : -1)));
        else if (e->text().size() < e->maxLength() && random.bounded(2))
            text = e->text() + QLatin1Char('x');
        else
            text = e->text().left(std::max<qsizetype>(0, e->text().size() - 1));
        if (text.size() <= e->maxLength())
            e->setText(text);
    } else if (auto *c = qobject_cast<QComboBox *>(w)) {
        c->setCurrentIndex(int(random.bounded(quint32(c->count()))));
    } else if (auto *b = qobject_cast<QCheckBox *>(w)) {
        b->click();
    }
}

// One test row for each variant named.
inline void AddTagRows(const QStringList &tags)
{
    QTest::addColumn<int>("variant");
    for (std::size_t n = 0; n < variants::All().size(); ++n)
        if (tags.contains(QString::fromLatin1(variants::All()[n].tag)))
            QTest::newRow(variants::All()[n].tag) << int(n);
}

// The step sequences of one variant after another.
class Runner {
public:
    bool start() { return unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area); }
    bool finish()
    {
        const bool closed = windowtest::CloseWindowArea(m_area);
        SetMainWindowSink(nullptr);
        return closed;
    }

    void run(int variant, int sequences, int steps)
    {
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        closeAll();
        TDevicenode *record = m_records.keep(variants::RecordOf(v, variant));
        QVERIFY(variants::Present(v, *record));
        m_blocks = PresentBlocks(*record);
        m_kept.clear();
        m_setsOf.clear();
        const QList<QByteArray> own = Held(*record, m_blocks);
        m_own = own;
        // The twin: the same variant at an address of its own.
        m_twinRecord = m_records.keep(variants::RecordOf(v, int(variants::All().size()) + variant));
        QVERIFY(variants::Present(v, *m_twinRecord));
        QStringList faults;
        m_counts = {};
        const int count = testseeds::Count(sequences);
        for (int n = 0; n < count && faults.isEmpty(); ++n) {
            const quint32 seed = testseeds::Seed(quint32(variant * 1000 + n));
            // Every sequence starts from the device's own blocks, in a window opened afresh.
            for (std::size_t b = 0; b < m_blocks.size(); ++b)
                QVERIFY(storedblocks::StoreBlock(record->IP, m_blocks[b].set, own[qsizetype(b)], m_blocks[b].index));
            closeAll();
            m_twin = nullptr;
            QRandomGenerator random(seed);
            m_log.clear();
            const QStringList f = sequence(record, random, steps);
            for (const QString &fault : f)
                faults << QStringLiteral("seed %1: %2").arg(seed).arg(fault);
            if (!f.isEmpty())
                faults << QStringLiteral("steps:\n      ") + m_log.join(QStringLiteral("\n      "));
        }
        qInfo("%s: %d sequences of %d steps; %d sent, %d given up, %d stopped, %d refused, %d reloads, "
              "%d other console, %d twin comparisons (%d after a cut step); %lld ms",
              v.tag, count, steps, m_counts.sent, m_counts.givenUp, m_counts.stopped, m_counts.refused,
              m_counts.reloads, m_counts.otherConsole, m_counts.twinCompared, m_counts.twinAfterCut,
              qint64(clock.elapsed()));
        closeAll();
        // The test's own message is cut at a length; the steps are printed whole.
        for (const QString &fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    struct Counts {
        int sent = 0, givenUp = 0, stopped = 0, refused = 0, reloads = 0, otherConsole = 0, twinCompared = 0,
            twinAfterCut = 0;
    };

    void closeAll()
    {
        m_area->closeAllSubWindows();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QStringList sequence(TDevicenode *record, QRandomGenerator &random, int steps)
    {
        DeviceWindow *window = nullptr;
        QStringList faults = reopen(record, window, false);
        if (faults.isEmpty())
            faults += resyncTwin(record);
        bool edited = false;  // edits not yet sent everywhere
        for (int step = 0; step < steps && faults.isEmpty(); ++step) {
            const quint32 pick = random.bounded(100);
            if (pick < 40) {
                faults += edit(window, random);
                edited = true;
            } else if (pick < 55) {
                faults += apply(window, record, random, edited);
            } else if (pick < 68) {
                faults += failingApply(window, record, random, edited);
            } else if (pick < 76) {
                faults += otherConsole(record, random);
                edited = edited || !m_unknown.isEmpty();
            } else if (pick < 81) {
                // Without a kept backup the step does nothing: the edits stay unsent.
                if (!m_kept.isEmpty()) {
                    bool fileUnsent = false;
                    faults += applyBackup(record, window, random, fileUnsent);
                    edited = !faults.isEmpty() || !m_unknown.isEmpty() || fileUnsent;
                    // The file's values the device did not take wait in the
                    // window as edits the twin never had.
                    if (faults.isEmpty())
                        faults += resyncTwin(record);
                    m_twinApart = m_twinApart || fileUnsent;
                }
            } else {
                faults += reopen(record, window, pick >= 92);
                edited = false;
                if (faults.isEmpty())
                    faults += resyncTwin(record);
            }
            if (faults.isEmpty() && (RunningOperationCount() != 0 || OperationSlots().heldCount() != 0))
                faults << QStringLiteral("an operation still holds the device");
            if (faults.isEmpty())
                faults += BackupFaults(window, *record, m_blocks, backupPath(*record), m_sink, m_unknown);
            // Now and then the backup just checked is kept for a later step;
            // not while a block is unknown: the file holds the window's block
            // there, not the device's, and the oracle knows only the device's.
            if (faults.isEmpty() && random.bounded(4) == 0 && m_unknown.isEmpty()) {
                QFile::remove(keptPath(*record));
                if (QFile::copy(backupPath(*record), keptPath(*record)))
                    m_kept = Held(*record, m_blocks);
            }
            if (!m_unknown.isEmpty())
                edited = true;  // the window may send a block the device moved past
        }
        return faults;
    }

    QString backupPath(const TDevicenode &record) const { return m_dir.filePath(record.SN + QStringLiteral(".bac")); }
    QString keptPath(const TDevicenode &record) const { return m_dir.filePath(record.SN + QStringLiteral("-kept.bac")); }

    // The kept backup opened and applied whole: through, the device holds
    // the file's blocks; given up at a Set answered No, the window holds
    // what the device holds (the next step's backup check), and where the
    // device holds other blocks than the file the controls still show the
    // file's values as unsent edits (`fileUnsent`).
    QStringList applyBackup(TDevicenode *record, DeviceWindow *&window, QRandomGenerator &random, bool &fileUnsent)
    {
        if (m_kept.isEmpty())
            return {};
        const bool givenUp = random.bounded(3) == 0;
        m_sink.clear();
        SimControl(R"({"cmd":"clearJournal"})");
        if (!OpenDeviceFromBackup(record, keptPath(*record)) || !windowtest::Settled())
            return {QStringLiteral("the backup did not open: ") + m_sink.messages.join(QLatin1Char('|'))};
        window = DeviceWindowOf(record);
        m_unknown.clear();
        m_movedBehind = false;
        if (!window)
            return {QStringLiteral("no window from the backup")};
        if (!unchanged::JournalSets().isEmpty())
            return {QStringLiteral("opening the backup sent ") + unchanged::JournalSets().join(QLatin1Char(','))};
        QAbstractButton *all = ApplyAll(window);
        if (!all)
            return {QStringLiteral("no Apply for everything in the window from the backup")};
        const int skip = int(random.bounded(3u));
        if (givenUp)
            SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2})").arg(record->IP).arg(skip).toLatin1().constData());
        m_sink.answer = ResultNo;
        const QStringList sets = press(all);
        m_sink.answer = ResultYes;
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(record->IP).toLatin1().constData());
        m_log << QStringLiteral("open the kept backup, press \"%1\"%2: sent %3; %4; %5")
                     .arg(all->text(), givenUp ? QStringLiteral(", Set %1 refused, No").arg(skip + 1) : QString(),
                          sets.join(QLatin1Char(',')), m_sink.messages.join(QLatin1Char('|')),
                          m_sink.progress.join(QLatin1Char(',')));
        if (givenUp) {
            fileUnsent = Held(*record, m_blocks) != m_kept;
            return {};
        }
        if (sets.isEmpty() || !wentThrough())
            return {QStringLiteral("the backup's Apply did not go through")};
        return ChangedBlocks(*record, m_blocks, m_kept, Held(*record, m_blocks));
    }

    QStringList edit(DeviceWindow *window, QRandomGenerator &random)
    {
        const QList<QWidget *> controls = Editable(window);
        if (controls.isEmpty())
            return {QStringLiteral("nothing to edit")};
        const QList<QWidget *> twinControls = m_twin ? Editable(m_twin) : QList<QWidget *>();
        const int edits = 1 + int(random.bounded(3));
        for (int e = 0; e < edits; ++e) {
            const qsizetype k = qsizetype(random.bounded(quint32(controls.size())));
            QWidget *w = controls[k];
            m_sink.clear();
            EditOne(w, random);
            mirrorEdit(w, twinControls.size() == controls.size() ? twinControls[k] : nullptr);
            m_log << QStringLiteral("edit %1 -> %2").arg(w->objectName(), refusal::Shown(w->parentWidget()).filter(w->objectName() + QLatin1Char('=')).value(0));
            if (!m_sink.messages.isEmpty())
                return {QStringLiteral("an edit asked: ") + m_sink.messages.join(QLatin1Char('|'))};
        }
        return {};
    }

    // Presses `button`; the Sets it made, what the operator was told.
    QStringList press(QAbstractButton *button)
    {
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.clear();
        button->click();
        if (!windowtest::Settled())
            return {QStringLiteral("did not end")};
        return unchanged::JournalSets();
    }

    // Nothing was asked or told, and a status line that shows the step ends
    // it with "Free" (what the status line shows after a read-back is not
    // judged here).
    bool wentThrough() const
    {
        return m_sink.messages.isEmpty() && (m_sink.progress.isEmpty() || m_sink.progress.last() == StatusText::Free);
    }

    QStringList apply(DeviceWindow *window, TDevicenode *record, QRandomGenerator &random, bool &edited)
    {
        const QList<QAbstractButton *> applies = Applies(window);
        if (applies.isEmpty())
            return {QStringLiteral("no Apply can be pressed")};
        const qsizetype k = qsizetype(random.bounded(quint32(applies.size())));
        QAbstractButton *button = applies[k];
        QAbstractButton *twinButton = twinButtonLike(applies, k);
        const QList<QByteArray> before = Held(*record, m_blocks);
        const QStringList sets = press(button);
        const QList<JournalSet> setLines = JournalSetLines();
        m_log << QStringLiteral("press \"%1\" (%2): sent %3; %4; %5")
                     .arg(button->text(), button->objectName(), sets.join(QLatin1Char(',')),
                          m_sink.messages.join(QLatin1Char('|')), m_sink.progress.join(QLatin1Char(',')));
        if (sets.isEmpty()) {
            ++m_counts.refused;
            twinPress(twinButton, false);
            return m_sink.messages.isEmpty() ? QStringList{QStringLiteral("an Apply sent nothing and said nothing")}
                                             : QStringList{};
        }
        ++m_counts.sent;
        m_setsOf.insert(button->objectName(), int(sets.size()));
        if (!wentThrough())
            return {QStringLiteral("an Apply ended ") + m_sink.progress.join(QLatin1Char(','))};
        // What the window sent whole, the device holds as the window does.
        for (const JournalSet &set : setLines)
            for (const GenBlock &b : m_blocks)
                if (set.ok && set.block == QLatin1String(b.set) && set.index == QString::number(b.index))
                    m_unknown.remove(KeyOf(b));
        const bool all = button == ApplyAll(window);
        QStringList faults = edited ? QStringList() : ChangedBlocks(*record, m_blocks, before, Held(*record, m_blocks));
        if (all)
            edited = false;
        if (faults.isEmpty() && twinPress(twinButton, true) && all)
            m_twinBehind = false;
        if (faults.isEmpty())
            faults += compareTwin(record, button->text());
        return faults;
    }

    // An Apply whose Set at a random place fails (refused, or done with its
    // answer lost), answered Yes or No, or stopped at the question.
    QStringList failingApply(DeviceWindow *window, TDevicenode *record, QRandomGenerator &random, bool edited)
    {
        const QList<QAbstractButton *> applies = Applies(window);
        if (applies.isEmpty())
            return {QStringLiteral("no Apply can be pressed")};
        const qsizetype k = qsizetype(random.bounded(quint32(applies.size())));
        QAbstractButton *button = applies[k];
        QAbstractButton *twinButton = twinButtonLike(applies, k);
        // Now and then another console has just changed the device: the
        // read-back after the failure, answered No, is how the window learns it.
        const bool behind = random.bounded(3) == 0;
        if (behind)
            if (QStringList f = otherConsole(record, random); !f.isEmpty())
                return f;
        // The failure falls on one of the button's own Sets, as many as its
        // last press sent (before any: up to six for everything, three else).
        const int setsOfButton = m_setsOf.value(button->objectName(), button == ApplyAll(window) ? 6 : 3);
        const int skip = int(random.bounded(quint32(std::max(1, setsOfButton))));
        const bool lost = random.bounded(2);
        // A stop while the question of a Set whose answer was lost is open
        // leaves nothing to learn from (no read-back after a stop): not drawn.
        const int answer = behind ? 1 : int(random.bounded(lost ? 2u : 3u));  // 0 Yes, 1 No, 2 stop
        SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Set","skip":%2,"answerLost":%3})")
                       .arg(record->IP)
                       .arg(skip)
                       .arg(lost ? QStringLiteral("true") : QStringLiteral("false"))
                       .toLatin1()
                       .constData());
        // Now and then the read-back after the No fails at one of its loads
        // (the rule is set while the Set's question is open).
        const int cut = answer == 1 && random.bounded(2) ? int(random.bounded(quint32(m_blocks.size()))) : -1;
        const QList<QByteArray> before = Held(*record, m_blocks);
        m_sink.answer = answer == 0 ? ResultYes : ResultNo;
        if (answer == 2)
            m_sink.onQuestion = [record] { StopOperations(record->IP); };
        else if (cut >= 0)
            m_sink.onQuestion = [record, cut, fired = std::make_shared<bool>(false)] {
                if (std::exchange(*fired, true))
                    return;
                SimControl(QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"Load","skip":%2})")
                               .arg(record->IP)
                               .arg(cut)
                               .toLatin1()
                               .constData());
            };
        const QStringList shown = refusal::Shown(window);
        const QStringList sets = press(button);
        const QSet<QString> readBack = ReadBackLoads();
        const QList<JournalSet> setLines = JournalSetLines();
        m_sink.onQuestion = {};
        m_sink.answer = ResultYes;
        SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(record->IP).toLatin1().constData());
        // A block the device changed that a read-back cut short never got.
        const QList<QByteArray> after = Held(*record, m_blocks);
        if (answer == 1 && cut >= 0)
            for (std::size_t n = 0; n < m_blocks.size(); ++n)
                if (before[qsizetype(n)] != after[qsizetype(n)] && !readBack.contains(KeyOf(m_blocks[n])))
                    m_unknown.insert(KeyOf(m_blocks[n]));
        // A block of this Apply that the read-back got is the window's again
        // (a channel's Set belongs to the block of all four channels).
        if (answer == 1)
            for (const GenBlock &b : m_blocks)
                if (readBack.contains(KeyOf(b))
                    && std::any_of(setLines.cbegin(), setLines.cend(), [&](const JournalSet &set) {
                           return set.block == QLatin1String(b.set)
                                  && (set.index == QString::number(b.index) || b.index == 65535);
                       }))
                    m_unknown.remove(KeyOf(b));
        static const char *const answers[] = {"Yes", "No", "stop"};
        m_log << QStringLiteral("press \"%1\" (%2), Set %3 fails%4%9, %5: sent %6; %7; %8")
                     .arg(button->text(), button->objectName())
                     .arg(skip + 1)
                     .arg(lost ? QStringLiteral(" (answer lost)") : QString())
                     .arg(QLatin1String(answers[answer]), sets.join(QLatin1Char(',')), m_sink.messages.join(QLatin1Char('|')),
                          m_sink.progress.join(QLatin1Char(',')),
                          cut >= 0 ? QStringLiteral(", read-back load %1 fails (read %2)")
                                         .arg(cut + 1)
                                         .arg(QStringList(readBack.values()).join(QLatin1Char(' ')))
                                   : QString());
        if (sets.isEmpty()) {
            ++m_counts.refused;
            twinPress(twinButton, false);
            return {};
        }
        // The twin takes the same step without the failure.
        const bool questionsAsked = m_sink.questions != 0;
        const bool endedFree = wentThroughAfterQuestions();
        const int messages = int(m_sink.messages.size()), questions = m_sink.questions;
        if (questionsAsked)
            m_cutSinceSync = true;
        twinPress(twinButton, true);
        if (!questionsAsked)
            return compareTwin(record, button->text());  // the failure lay past the Sets of this Apply
        ++(answer == 2 ? m_counts.stopped : m_counts.givenUp);
        if (answer != 0 || !endedFree)
            m_twinBehind = true;
        else if (QStringList f = compareTwin(record, button->text()); !f.isEmpty())
            return f;
        // Only the question was asked: every control still shows what the
        // operator left in it (unless another console moved the device since
        // the window last read it: its read-back then shows the device's
        // values where the operator typed nothing).
        if (messages == questions && !m_movedBehind) {
            const QStringList now = refusal::Shown(window);
            for (qsizetype i = 0; i < now.size() && i < shown.size(); ++i)
                if (now[i] != shown[i])
                    return {QStringLiteral("a step that did not go through changed %1 into %2").arg(shown[i], now[i])};
        }
        // The read-back got the other console's blocks whole and nothing was
        // typed since the window last went out: an Apply of everything now
        // sends back what the device holds.
        if (behind && answer == 1 && cut < 0 && !edited && m_unknown.isEmpty())
            return unchangedApplyAll(window, record, QStringLiteral("after the read-back"));
        return {};
    }

    QStringList unchangedApplyAll(DeviceWindow *window, const TDevicenode *record, const QString &when)
    {
        QAbstractButton *all = ApplyAll(window);
        if (!all)
            return {QStringLiteral("no Apply for everything")};
        const QList<QByteArray> before = Held(*record, m_blocks);
        const QStringList sets = press(all);
        m_log << QStringLiteral("press \"%1\" with no edit %2: sent %3; %4; %5")
                     .arg(all->text(), when, sets.join(QLatin1Char(',')), m_sink.messages.join(QLatin1Char('|')),
                          m_sink.progress.join(QLatin1Char(',')));
        if (sets.isEmpty() || !wentThrough())
            return {QStringLiteral("an Apply with no edit %1 did not go through: ").arg(when)
                    + m_sink.messages.join(QLatin1Char('|')) + QLatin1Char(' ') + m_sink.progress.join(QLatin1Char(','))};
        return ChangedBlocks(*record, m_blocks, before, Held(*record, m_blocks));
    }

    // Reloads the window, or closes it and opens it again: nothing is asked
    // or sent, and an Apply with no edit leaves the device as it was.
    QStringList reopen(TDevicenode *record, DeviceWindow *&window, bool close)
    {
        ++m_counts.reloads;
        m_unknown.clear();
        m_movedBehind = false;
        if (close && window) {
            window->subWindow()->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.clear();
        window = windowtest::OpenFromStandIn<DeviceWindow>(record);
        m_log << (close ? QStringLiteral("close and reopen") : QStringLiteral("reload"));
        if (!window)
            return {QStringLiteral("no window")};
        if (!m_sink.messages.isEmpty())
            return {QStringLiteral("the load asked: ") + m_sink.messages.join(QLatin1Char('|'))};
        if (!unchanged::JournalSets().isEmpty())
            return {QStringLiteral("the load sent ") + unchanged::JournalSets().join(QLatin1Char(','))};
        return unchangedApplyAll(window, record, QStringLiteral("after a reload"));
    }

    // An Apply that asked and was answered Yes until it went through: only
    // the questions were shown, and it ended "Free".
    bool wentThroughAfterQuestions() const
    {
        return m_sink.messages.size() == m_sink.questions
               && (m_sink.progress.isEmpty() || m_sink.progress.last() == StatusText::Free);
    }

    // The edit made on `w`, made the same on the twin's control `twin`
    // (the one at the same place among the controls an operator edits).
    void mirrorEdit(QWidget *w, QWidget *twin)
    {
        if (!m_twin || m_twinApart)
            return;
        if (!twin || twin->objectName() != w->objectName() || twin->metaObject() != w->metaObject()) {
            m_twinApart = true;
            return;
        }
        if (auto *e = qobject_cast<QLineEdit *>(w))
            static_cast<QLineEdit *>(twin)->setText(e->text());
        else if (auto *c = qobject_cast<QComboBox *>(w))
            static_cast<QComboBox *>(twin)->setCurrentIndex(c->currentIndex());
        else if (auto *b = qobject_cast<QCheckBox *>(w); b && b->isChecked() != static_cast<QCheckBox *>(twin)->isChecked())
            static_cast<QCheckBox *>(twin)->click();
    }

    // The twin's Apply at the place of `applies[k]` among its own.
    QAbstractButton *twinButtonLike(const QList<QAbstractButton *> &applies, qsizetype k)
    {
        if (!m_twin || m_twinApart)
            return nullptr;
        const QList<QAbstractButton *> twin = Applies(m_twin);
        if (twin.size() != applies.size() || twin[k]->objectName() != applies[k]->objectName()) {
            m_twinApart = true;
            return nullptr;
        }
        return twin[k];
    }

    // The twin presses `button`; whether it went through. A twin that
    // sends where the device's window refused, or the other way round, is
    // on another path from here on.
    bool twinPress(QAbstractButton *button, bool sentOnDevice)
    {
        if (!button || m_twinApart)
            return false;
        const bool sent = !press(button).isEmpty();
        const bool through = sent && wentThrough();
        m_sink.clear();
        if (sent != sentOnDevice || (sent && !through))
            m_twinApart = true;
        return through;
    }

    // After an Apply that went through on both: the device holds what the
    // twin, which took the same steps without the failures, holds.
    QStringList compareTwin(const TDevicenode *record, const QString &what)
    {
        if (!m_twin || m_twinApart || m_twinBehind || !m_unknown.isEmpty())
            return {};
        ++m_counts.twinCompared;
        m_counts.twinAfterCut += m_cutSinceSync ? 1 : 0;
        const QList<QByteArray> device = Held(*record, m_blocks);
        const QList<QByteArray> twin = Held(*m_twinRecord, m_blocks);
        QStringList faults;
        for (std::size_t n = 0; n < m_blocks.size(); ++n) {
            const QByteArray &a = device[qsizetype(n)];
            const QByteArray &b = twin[qsizetype(n)];
            qsizetype i = 0;
            while (i < a.size() && i < b.size() && a[i] == b[i])
                ++i;
            if (i != a.size() || i != b.size())
                faults << QStringLiteral("after \"%1\" the device holds %2 byte %3: %4, where a twin that took the "
                                         "same steps without the failures holds %5")
                              .arg(what, KeyOf(m_blocks[n]))
                              .arg(i)
                              .arg(Hex(a.mid(i, 24)), Hex(b.mid(i, 24)));
        }
        return faults;
    }

    // The twin brought back to the device's blocks and reloaded.
    QStringList resyncTwin(const TDevicenode *record)
    {
        if (!m_twinRecord)
            return {};
        const QList<QByteArray> held = Held(*record, m_blocks);
        for (std::size_t n = 0; n < m_blocks.size(); ++n)
            if (!storedblocks::StoreBlock(m_twinRecord->IP, m_blocks[n].set, held[qsizetype(n)], m_blocks[n].index))
                return {QStringLiteral("the twin did not take ") + KeyOf(m_blocks[n])};
        m_sink.clear();
        m_twin = windowtest::OpenFromStandIn<DeviceWindow>(m_twinRecord);
        const QStringList told = m_sink.messages;
        m_sink.clear();
        if (!m_twin || !told.isEmpty())
            return {QStringLiteral("the twin's window did not load: ") + told.join(QLatin1Char('|'))};
        m_twinApart = m_twinBehind = m_cutSinceSync = false;
        return {};
    }

    // Another console writes blocks of an earlier state of the device (the
    // kept backup's or the variant's own) behind the window's back: the
    // window cannot know them until it reads the device.
    QStringList otherConsole(const TDevicenode *record, QRandomGenerator &random)
    {
        QList<QByteArray> from = !m_kept.isEmpty() && random.bounded(2) ? m_kept : m_own;
        const QList<QByteArray> now = Held(*record, m_blocks);
        // Or, and whenever that state is the device's, bytes the window
        // does not interpret, changed.
        if (from == now || random.bounded(2)) {
            from = now;
            for (const FreeBytes &f : kFreeBytes)
                for (std::size_t n = 0; n < m_blocks.size(); ++n)
                    if (record->TypeKey == QLatin1String(f.type) && QLatin1String(m_blocks[n].set) == QLatin1String(f.set)
                        && m_blocks[n].index == f.index) {
                        QByteArray &bytes = from[qsizetype(n)];
                        const int at = f.offset + (f.stride > 1 ? int(random.bounded(quint32(f.records))) * f.stride
                                                                : int(random.bounded(quint32(f.records))));
                        if (at < bytes.size())
                            bytes[at] = char(bytes[at] ^ (1 + int(random.bounded(255u))));
                    }
        }
        QStringList written;
        for (std::size_t n = 0; n < m_blocks.size(); ++n) {
            if (from[qsizetype(n)] == now[qsizetype(n)])
                continue;
            if (!storedblocks::StoreBlock(record->IP, m_blocks[n].set, from[qsizetype(n)], m_blocks[n].index))
                return {QStringLiteral("another console could not write ") + KeyOf(m_blocks[n])};
            m_unknown.insert(KeyOf(m_blocks[n]));
            written << KeyOf(m_blocks[n]);
        }
        if (!written.isEmpty()) {
            ++m_counts.otherConsole;
            m_twinApart = m_movedBehind = true;
        }
        m_log << QStringLiteral("another console writes %1").arg(written.isEmpty() ? QStringLiteral("nothing new") : written.join(QLatin1Char(' ')));
        return {};
    }

    std::vector<GenBlock> m_blocks;
    QList<QByteArray> m_own;  // the variant's own blocks, as each sequence starts
    TDevicenode *m_twinRecord = nullptr;
    DeviceWindow *m_twin = nullptr;
    bool m_twinApart = false;     // the twin is on another path until it is brought back
    bool m_twinBehind = false;    // the device has not yet been sent every edit the twin was
    bool m_cutSinceSync = false;  // a step was cut short since the twin was brought back
    bool m_movedBehind = false;   // another console wrote the device since the window loaded
    QHash<QString, int> m_setsOf;  // the Sets each Apply button sent when last pressed through
    QSet<QString> m_unknown;  // blocks the window could not learn since its load
    QList<QByteArray> m_kept;  // the device's blocks when the kept backup was saved
    QStringList m_log;
    Counts m_counts;
    QTemporaryDir m_dir;
    StepSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

}  // namespace encsteps
