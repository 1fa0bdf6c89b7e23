// Refusals generated from the window itself: for a device window, every push
// button that takes a step to the device (found by pressing each one on a
// fresh window, as the operator would) meets every refusal the stand-in and
// the window can give it: a busy device and a missing library (each with and
// without the operator's edits of the number fields beside the button), each
// question answered No, each Load of the successful run failing once and each
// Set of it (every Set of the step in turn, not only the first of its block)
// failing once, with the retry answered No, each checked field beside the button given a
// value out of its range, and the window's own refusal of the edits. A button
// that refuses even without edits meets its own refusal with edits. A
// button a window keeps hidden but still wires to a step is pressed too.
// Afterwards discovery listens, nothing went out past the refusal, the window
// shows what it showed, a backup saved now equals one saved before (for a
// step refused while it ran and the device took blocks of it: one of a window
// opened afresh, which holds what the device holds), and the progress display
// and busy cursor have ended. That a window opened afresh tells what the
// device holds is checked on the successful run: its backup equals the one
// the window saves after that run.
// Two more kinds of row per button: each Set (every one in turn) failing
// once after the fields beside the button were edited, the retry answered No (a backup saved next holds
// what the device holds: the one saved before, or, where the device took
// blocks before the failure, one of a window opened afresh); and the button
// pressed again while its own operation still runs, held in its retry
// question (the second press is refused with a word and leaves the running
// operation's display, busy cursor and final status its own).
//
// One row per device variant; a single one runs as
//   generated_refusal_qtest refusalsLeaveTheConsoleAsItWas:<variant tag>
// and GENERATED_REFUSAL_VARIANTS="Mux|Qam" runs only the variants named.

#include "core/operations/sendsequences.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/common/deviceframe.h"
#include "tests/devices/support/refusalsupport.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <vector>

namespace {

// The variants whose windows are generated: one of every window type, and
// the chassis whose main card type the device cannot take.
const char *const kVariants[] = {"Mux",      "NewMux", "Scr",    "IPScr",     "Qam",
                                 "Enc",      "HDEnc",  "HDEnc4", "MultiEnc",  "Vek",
                                 "MuxScr",   "IPEncMux", "IPEnc", "Vek main 0x00",
                                 // The modulator page and its "Apply" show only with the modulator bit.
                                 "MuxScr modulator"};

// Combinations that fail until the owning family's mending is merged: the
// variant, the button's caption (trimmed), the refusal (a name or the start
// of one), and the instance it belongs to. A listed combination that passes
// fails the test, so that its entry is removed.
struct ExpectedFailure {
    const char *variant;
    const char *button;
    const char *refusal;
    const char *instance;
};
const std::vector<ExpectedFailure> kExpectedFailures = {};

// Where a later step goes out after a given-up one because the send
// sequence has it so: the modulator's optional steps and the four-channel
// encoder's two block senders each run on their own.
struct SequenceGoesOn {
    const char *variant;
    const char *refusal;
    const char *reason;
};
const SequenceGoesOn kSequenceGoesOn[] = {
    {"Qam", "Set QamLut fails", "the lookup table has no result: the parameter step follows"},
    {"HDEnc4", "Set HDEnc4IPParam fails", "\"SetHDEnc4Param\" sends the IP block, then the output block"},
};

// `refusal` is the failure's name, or that name followed by which of the
// block's calls failed.
bool SequenceGoesOnAfter(const QString &variant, const QString &refusal)
{
    return std::any_of(std::begin(kSequenceGoesOn), std::end(kSequenceGoesOn), [&](const SequenceGoesOn &g) {
        return variant == QLatin1String(g.variant)
               && (refusal == QLatin1String(g.refusal) || refusal.startsWith(QLatin1String(g.refusal) + QLatin1String(" (")));
    });
}

// The expected failure a combination belongs to, or null.
const ExpectedFailure *Expected(const QString &variant, const QString &button, const QString &refusal)
{
    for (const ExpectedFailure &e : kExpectedFailures)
        if (variant == QLatin1String(e.variant) && button == QLatin1String(e.button)
            && refusal.startsWith(QLatin1String(e.refusal)))
            return &e;
    return nullptr;
}

// The sink of these tests: questions answered by the case's rule, the
// point in the stand-in's journal where the operator said No remembered.
class CaseSink : public refusal::ReportSink {
public:
    enum class Rule { Yes, NoAfter, NoToRetry };

    int showMessageBox(const TMessageBoxRequest &r) override
    {
        messages.append(r.Text);
        titles.append(r.Title);
        buttons.append(r.Buttons);
        if (r.Buttons == 2)
            return ResultOk;
        // Runs while the question holds its operation, before it is answered.
        if (const std::function<void()> held = std::exchange(onQuestion, {}))
            held();
        ++questions;
        const QStringList journal = SimJournal().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        bool no = false;
        if (rule == Rule::NoAfter)
            no = yesAnswers-- <= 0;
        else if (rule == Rule::NoToRetry)
            no = !journal.isEmpty() && journal.last().endsWith(QStringLiteral("\tfail"));
        if (no && noAt < 0)
            noAt = int(journal.size());
        return no ? ResultNo : ResultYes;
    }

    // The main window reloads the window of the node (the test's open()).
    void refreshNode(TDevicenode *) override { ++refreshes; }

    void reset(Rule r, int yes = 0)
    {
        clear();
        refreshes = 0;
        rule = r;
        yesAnswers = yes;
        questions = 0;
        noAt = -1;
    }

    Rule rule = Rule::Yes;
    std::function<void()> onQuestion;  // once, at the next question
    int refreshes = 0;
    int questions = 0;
    int noAt = -1;  // journal lines before the first No, -1: no No given
};

QStringList JournalLines() { return SimJournal().split(QLatin1Char('\n'), Qt::SkipEmptyParts); }

QString Op(const QString &line) { return line.section(QLatin1Char('\t'), 0, 0); }
QString Block(const QString &line) { return line.section(QLatin1Char('\t'), 1, 1); }

// Buttons a window keeps hidden whose step it still takes when pressed: the
// window type and the caption. Pressed as if they showed.
struct HiddenStep {
    const char *windowClass;
    const char *caption;
};
const HiddenStep kHiddenSteps[] = {{"TFrmMuxSCR", "Apply Parameters"}};

bool HiddenStepOf(QPushButton *b, DeviceWindow *window)
{
    return b->isHidden() && b->isEnabled() && std::any_of(std::begin(kHiddenSteps), std::end(kHiddenSteps), [&](const HiddenStep &h) {
        return window->inherits(h.windowClass) && b->text().trimmed() == QLatin1String(h.caption);
    });
}

// The buttons an operator can press on the window, in the window's order.
QList<QPushButton *> PushButtons(DeviceWindow *window)
{
    QList<QPushButton *> out;
    for (QPushButton *b : window->findChildren<QPushButton *>()) {
        if (b->menu())
            continue;
        if (unchanged::Pressable(b, window)) {
            out << b;
        } else if (HiddenStepOf(b, window)) {
            // Pressable as the shown buttons beside it are.
            b->show();
            const bool pressable = unchanged::Pressable(b, window);
            b->hide();
            if (pressable)
                out << b;
        }
    }
    return out;
}

// The innermost stacked page around `w`, or the window.
const QWidget *PageOf(const QWidget *w, const QWidget *window)
{
    for (const QWidget *child = w, *p = w->parentWidget(); p && child != window; child = p, p = p->parentWidget())
        if (qobject_cast<const QStackedWidget *>(p))
            return child;
    return window;
}

// The checked edits an operator reads beside the button: on its page, or
// anywhere for a button on no page.
QList<QLineEdit *> FieldsBeside(DeviceWindow *window, QPushButton *button)
{
    QList<QLineEdit *> out;
    auto *frame = qobject_cast<DeviceFrame *>(window);
    if (!frame)
        return out;
    const QWidget *page = PageOf(button, window);
    for (QLineEdit *e : frame->checkedEdits()) {
        if (!e->isEnabled() || e->isReadOnly() || !refusal::Showing(e, window))
            continue;
        if (page == window || page->isAncestorOf(e))
            out << e;
    }
    std::sort(out.begin(), out.end(), [](QLineEdit *a, QLineEdit *b) { return a->objectName() < b->objectName(); });
    return out;
}

// The number edits an operator types into beside the button: on its page,
// or anywhere for a button on no page.
QList<QLineEdit *> NumbersBeside(DeviceWindow *window, QPushButton *button)
{
    QList<QLineEdit *> out;
    const QWidget *page = PageOf(button, window);
    for (QLineEdit *e : window->findChildren<QLineEdit *>()) {
        bool number = false;
        (void)e->text().toLongLong(&number);
        if (!number || !e->isEnabled() || e->isReadOnly() || !refusal::Showing(e, window))
            continue;
        if (page == window || page->isAncestorOf(e))
            out << e;
    }
    return out;
}

// One step from the shown number, kept within the edit's length.
QString Stepped(const QString &text)
{
    const qint64 v = text.toLongLong();
    return QString::number(v > 0 ? v - 1 : v + 1);
}

// Another value the field takes: one step from the shown one.
QString InRangeEdit(const QLineEdit *e, const IntegerField &f)
{
    bool ok = false;
    const qint64 v = e->text().toLongLong(&ok);
    if (!ok || v < f.min || v > f.max)
        return QString::number(f.min);
    return QString::number(v < f.max ? v + 1 : v - 1);
}

// A value past the field's range that fits the edit, or an empty text.
QString OutOfRange(const QLineEdit *e, const IntegerField &f)
{
    const QString over = QString::number(f.max + 1);
    if (over.size() <= e->maxLength())
        return over;
    if (f.min > 0)
        return QString::number(f.min - 1);
    return QString();
}

// The first differing byte of two backups, for the message.
QString FirstDifference(const QByteArray &a, const QByteArray &b)
{
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("%1 bytes, now %2; at %3: %4 / now %5")
        .arg(a.size())
        .arg(b.size())
        .arg(i)
        .arg(QString::fromLatin1(a.mid(i, 16).toHex(' ')), QString::fromLatin1(b.mid(i, 16).toHex(' ')));
}

// One refusal of one button.
struct Case;
bool FailureTaken(const QStringList &journal, const Case &c);
void ConsumeFailure(const Case &c, const QString &ip);

// One refusal of one button.
struct Case {
    QString name;
    std::function<std::shared_ptr<void>(DeviceWindow *, TDevicenode *)> arrange;
    CaseSink::Rule rule = CaseSink::Rule::Yes;
    int yes = 0;
    bool edits = false;           // the fields beside the button edited first
    int outOfRange = -1;          // the checked field beside the button given a value past its range
    // The device's call that fails once (op and block), for the failure
    // cases: the one after `failSkip` calls of that op and block.
    QString failOp, failBlock;
    int failSkip = 0;
    bool secondPress = false;     // the button pressed again while the failure's question holds its operation
};

// Whether the case's failing call came up.
bool FailureTaken(const QStringList &journal, const Case &c)
{
    return std::any_of(journal.begin(), journal.end(), [&](const QString &l) {
        return Op(l) == c.failOp && Block(l) == c.failBlock && l.endsWith(QStringLiteral("\tfail"));
    });
}

// A failure that did not come up is dropped: it must not fail the next
// case's calls.
void ConsumeFailure(const Case &, const QString &ip)
{
    (void)SimControl(QStringLiteral(R"({"cmd":"clearFailures","ip":"%1"})").arg(ip).toUtf8().constData());
}

}  // namespace

class GeneratedRefusalTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
        // A sequence that ends restarts listening as the main window does.
        SetRestartListening([] {
            QMetaObject::invokeMethod(
                qApp, [] { StartDiscovery(DiscoveryListen, QStringLiteral("127.0.0.1"), nullptr); },
                Qt::QueuedConnection);
        });
        // A box that opens as a window of its own is closed (cancelled).
        connect(&m_boxes, &QTimer::timeout, this, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_boxes.start(20);
    }
    void cleanupTestCase()
    {
        SetRestartListening({});
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }

    void refusalsLeaveTheConsoleAsItWas_data()
    {
        QTest::addColumn<QString>("variant");
        // The test's entries split the variants between them ('|' between tags).
        const QString chosen = qEnvironmentVariable("GENERATED_REFUSAL_VARIANTS");
        const QStringList only = chosen.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        for (const char *tag : kVariants)
            if (only.isEmpty() || only.contains(QLatin1String(tag)))
                QTest::newRow(tag) << QString::fromLatin1(tag);
    }
    void refusalsLeaveTheConsoleAsItWas();

private:
    DeviceWindow *open();
    QStringList probe(int index, QString *caption, QStringList *journal, int *questions, bool *refuses);
    QStringList runCase(int index, const QString &caption, const Case &c);
    QStringList failAfterEdit(DeviceWindow *window, QPushButton *button, const Case &c, const QByteArray &saved);
    QStringList pressWhileRunning(QPushButton *button, const Case &c);
    [[nodiscard]] bool failOnce(const Case &c);
    // What a backup must hold after a step that `journal` shows: what the
    // window held before (`saved`) when the device took no block of it,
    // otherwise the backup of a window opened afresh from the device.
    QByteArray deviceBackup(const QStringList &journal, const QByteArray &saved);
    // The backup of the window as the operator has it now: after the
    // reload that the step's end asked for, if it asked for one.
    QByteArray backupAsShown();
    QString m_variant;
    QByteArray backup();
    std::vector<Case> casesFor(int index, const QStringList &journal, int questions);

    // The rows whose refusal did not come up (the step did not reach the
    // call or the question), named in the output.
    QStringList m_untaken;
    QString m_caption;
    void untaken(const Case &c) { m_untaken << QStringLiteral("\"%1\", %2").arg(m_caption, c.name); }

    QTemporaryDir m_dir;
    CaseSink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
    QTimer m_boxes;
    TDevicenode *m_record = nullptr;
    bool m_hasBackup = false;
};

// The device's window opened afresh from what the device holds.
DeviceWindow *GeneratedRefusalTest::open()
{
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    OperationSlots().clear();
    m_sink.reset(CaseSink::Rule::Yes);
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(m_record);
    if (!window || qobject_cast<GenericDeviceWindow *>(window))
        return nullptr;
    return window;
}

// A backup of the window's blocks as a save now writes it; empty for a
// window without backups.
QByteArray GeneratedRefusalTest::backup()
{
    if (!m_hasBackup)
        return {};
    auto *window = qobject_cast<DeviceWindow *>(DeviceWindowOf(m_record));
    const QString path = m_dir.filePath(QStringLiteral("refusal.bac"));
    QFile::remove(path);
    const CaseSink::Rule rule = m_sink.rule;
    m_sink.rule = CaseSink::Rule::Yes;
    const bool saved = window && SaveBackupFile(window, *m_record, path) && windowtest::WaitForOperations();
    m_sink.rule = rule;
    QCoreApplication::processEvents();
    QFile file(path);
    if (!saved || !file.open(QIODevice::ReadOnly))
        return QByteArrayLiteral("(no backup saved)");
    return file.readAll();
}

// Presses button `index` of a fresh window with every question answered
// Yes: its caption, the calls it made and the questions it asked. A button
// that sent nothing takes no step (empty journal).
QStringList GeneratedRefusalTest::probe(int index, QString *caption, QStringList *journal, int *questions,
                                        bool *refuses)
{
    DeviceWindow *window = open();
    if (!window)
        return {QStringLiteral("the window did not open")};
    const QList<QPushButton *> buttons = PushButtons(window);
    if (index >= buttons.size())
        return {QStringLiteral("button %1 is gone").arg(index)};
    *caption = buttons[index]->text().trimmed();
    SimControl(R"({"cmd":"clearJournal"})");
    m_sink.reset(CaseSink::Rule::Yes);
    buttons[index]->click();
    if (!windowtest::WaitForOperations())
        return {*caption + QStringLiteral(": the operation did not end")};
    QCoreApplication::processEvents();
    journal->clear();
    for (const QString &line : JournalLines())
        journal->append(line);
    *questions = m_sink.questions;
    const bool sent = std::any_of(journal->begin(), journal->end(),
                                  [](const QString &l) { return Op(l) != QLatin1String("Load"); });
    // A button that told the operator why it sent nothing refuses by the
    // device's own rules.
    *refuses = !sent && std::find(m_sink.buttons.begin(), m_sink.buttons.end(), quint8(2)) != m_sink.buttons.end();
    if (!sent) {
        journal->clear();
        return {};
    }
    // After a successful run the window holds what the device holds: a
    // window opened afresh saves the same backup.
    const QByteArray afterRun = backupAsShown();
    const QByteArray fresh = open() ? backup() : QByteArrayLiteral("(the window did not open again)");
    if (fresh != afterRun)
        return {QStringLiteral("\"%1\": a window opened afresh saves another backup than this one after the step: %2")
                    .arg(*caption, FirstDifference(afterRun, fresh))};
    return {};
}

std::vector<Case> GeneratedRefusalTest::casesFor(int index, const QStringList &journal, int questions)
{
    std::vector<Case> cases;
    const auto busy = [](DeviceWindow *, TDevicenode *r) -> std::shared_ptr<void> {
        return std::make_shared<refusal::BusyDevice>(r->IP);
    };
    const auto noLibrary = [](DeviceWindow *, TDevicenode *) -> std::shared_ptr<void> {
        return std::make_shared<refusal::NoLibrary>();
    };
    cases.push_back({.name = QStringLiteral("busy device"), .arrange = busy});
    cases.push_back({.name = QStringLiteral("no library"), .arrange = noLibrary});
    cases.push_back({.name = QStringLiteral("busy device, fields edited"), .arrange = busy, .edits = true});
    cases.push_back({.name = QStringLiteral("no library, fields edited"), .arrange = noLibrary, .edits = true});

    for (int k = 0; k < questions; ++k)
        cases.push_back({.name = QStringLiteral("question %1 answered No").arg(k + 1),
                         .rule = CaseSink::Rule::NoAfter, .yes = k});
    // Every Set of the step fails in turn; of the other calls, the first of
    // each block.
    std::map<std::pair<QString, QString>, int> calls;
    for (const QString &line : journal) {
        const int before = calls[{Op(line), Block(line)}]++;
        const bool set = Op(line) == QLatin1String("Set");
        if (before > 0 && !set)
            continue;
        const QString which = before == 0 ? QString() : QStringLiteral(" (its call %1)").arg(before + 1);
        cases.push_back({.name = QStringLiteral("%1 %2 fails%3").arg(Op(line), Block(line), which),
                         .rule = CaseSink::Rule::NoToRetry, .failOp = Op(line), .failBlock = Block(line),
                         .failSkip = before});
        if (set)
            cases.push_back({.name = QStringLiteral("%1 %2 fails after an edit%3").arg(Op(line), Block(line), which),
                             .rule = CaseSink::Rule::NoToRetry, .edits = true, .failOp = Op(line),
                             .failBlock = Block(line), .failSkip = before});
    }
    const auto firstSet = std::find_if(journal.begin(), journal.end(),
                                       [](const QString &l) { return Op(l) == QLatin1String("Set"); });
    if (firstSet != journal.end())
        cases.push_back({.name = QStringLiteral("pressed again while its operation runs"),
                         .failOp = Op(*firstSet), .failBlock = Block(*firstSet), .secondPress = true});
    DeviceWindow *window = open();
    if (window && index < PushButtons(window).size()) {
        const QList<QLineEdit *> fields = FieldsBeside(window, PushButtons(window)[index]);
        for (int f = 0; f < fields.size(); ++f)
            cases.push_back({.name = QStringLiteral("%1 out of range").arg(fields[f]->objectName()), .outOfRange = f});
    }
    // Edited beside the button and nothing else: a refusal of the window's
    // own, if any. Last: a send it makes leaves the device edited.
    cases.push_back({.name = QStringLiteral("fields edited"), .edits = true});
    return cases;
}

void GeneratedRefusalTest::refusalsLeaveTheConsoleAsItWas()
{
    QFETCH(QString, variant);
    m_variant = variant;
    QElapsedTimer clock;
    clock.start();
    const variants::Variant *v = variants::Find(variant);
    QVERIFY(v);
    const int n = int(v - variants::All().data());
    m_record = m_records.keep(variants::RecordOf(*v, n));
    QVERIFY(variants::Present(*v, *m_record));
    m_hasBackup = !DeviceFormName(m_record->TypeKey).isEmpty() && m_record->TypeKey != QLatin1String("NewMux");

    DeviceWindow *window = open();
    QVERIFY2(window, qPrintable(m_sink.progress.join(QLatin1Char(','))));
    const int buttonCount = int(PushButtons(window).size());
    QStringList faults;
    std::map<const ExpectedFailure *, bool> expectedFailed;
    int steps = 0, tried = 0;
    for (int index = 0; index < buttonCount; ++index) {
        QString caption;
        QStringList journal;
        int questions = 0;
        bool refuses = false;
        faults += probe(index, &caption, &journal, &questions, &refuses);
        if (journal.isEmpty() && !refuses)
            continue;
        ++steps;
        const std::vector<Case> cases = refuses ? std::vector<Case>{{.name = QStringLiteral("own refusal, fields edited"),
                                                                     .edits = true}}
                                                : casesFor(index, journal, questions);
        m_caption = caption;
        for (const Case &c : cases) {
            ++tried;
            if (qEnvironmentVariableIsSet("GENERATED_REFUSAL_VERBOSE"))
                qInfo("\"%s\", %s", qPrintable(caption), qPrintable(c.name));
            const QStringList found = runCase(index, caption, c);
            if (const ExpectedFailure *e = Expected(variant, caption, c.name)) {
                expectedFailed[e] |= !found.isEmpty();
                if (!found.isEmpty())
                    qInfo("expected failure (%s): \"%s\", %s: %s", e->instance, qPrintable(caption),
                          qPrintable(c.name), qPrintable(found.join(QStringLiteral("; ")).left(300)));
                continue;
            }
            for (const QString &f : found)
                faults << QStringLiteral("\"%1\", %2: %3").arg(caption, c.name, f);
        }
    }
    qInfo("%s: %d steps, %d refusals (%lld of them did not come up), %lld ms", qPrintable(variant), steps, tried,
          qint64(m_untaken.size()), qint64(clock.elapsed()));
    for (const QString &u : std::exchange(m_untaken, {}))
        qInfo("  did not come up: %s", qPrintable(u));
    for (const auto &[e, failed] : expectedFailed)
        if (!failed)
            faults << QStringLiteral("\"%1\", %2 passes: remove its expected failure").arg(QLatin1String(e->button),
                                                                                            QLatin1String(e->refusal));
    QVERIFY2(steps > 0, "no button takes a step");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// Takes the step of button `index` on a fresh window under the case's
// refusal; what it left changed.
QStringList GeneratedRefusalTest::runCase(int index, const QString &caption, const Case &c)
{
    DeviceWindow *window = open();
    if (!window)
        return {QStringLiteral("the window did not open")};
    QPushButton *button = PushButtons(window).value(index);
    if (!button || button->text().trimmed() != caption)
        return {QStringLiteral("the button moved")};
    const refusal::Listening listening;
    if (!refusal::Listening::start())
        return {QStringLiteral("discovery did not start")};

    if (c.secondPress)
        return pressWhileRunning(button, c);
    const QByteArray saved = backup();
    if (c.edits && !c.failOp.isEmpty())
        return failAfterEdit(window, button, c, saved);
    QStringList faults;
    QString edited;
    bool whileRunning = false;
    QStringList journal;
    {
        if (c.edits) {
            for (QLineEdit *e : NumbersBeside(window, button))
                e->setText(Stepped(e->text()));
            for (QLineEdit *e : FieldsBeside(window, button))
                e->setText(InRangeEdit(e, *qobject_cast<DeviceFrame *>(window)->exitCheckOf(e)));
        }
        QLineEdit *outOfRange = nullptr;
        if (c.outOfRange >= 0) {
            outOfRange = FieldsBeside(window, button).value(c.outOfRange);
            if (!outOfRange)
                return {QStringLiteral("the field is gone")};
            edited = outOfRange->objectName() + QLatin1Char('=');
            outOfRange->setText(OutOfRange(outOfRange, *qobject_cast<DeviceFrame *>(window)->exitCheckOf(outOfRange)));
        }
        const std::shared_ptr<void> refused = c.arrange ? c.arrange(window, m_record) : nullptr;
        const QStringList shownBefore = refusal::Shown(window);
        SimControl(R"({"cmd":"clearJournal"})");
        if (!failOnce(c))
            return {QStringLiteral("the stand-in took no failure")};
        m_sink.reset(c.rule, c.yes);
        button->click();
        if (!windowtest::WaitForOperations())
            faults << QStringLiteral("an operation did not end");
        QCoreApplication::processEvents();

        journal = JournalLines();
        if (!c.failOp.isEmpty() && !FailureTaken(journal, c))
            ConsumeFailure(c, m_record->IP);
        const bool refusedBeforeSending = c.arrange || c.outOfRange >= 0 || c.edits;
        if (!refusedBeforeSending && m_sink.noAt < 0) {
            untaken(c);
            return {};  // the question or the failure did not come up this time
        }
        const int from = refusedBeforeSending ? 0 : m_sink.noAt;
        // Refused once the send had started: compared with a run that succeeded.
        whileRunning = std::any_of(journal.begin(), journal.begin() + std::min<qsizetype>(from, journal.size()), [](const QString &l) {
            return Op(l) != QLatin1String("Load");
        });
        const bool tookTheStep = (c.outOfRange >= 0 || (c.edits && !c.arrange)) && std::any_of(journal.begin(), journal.end(), [](const QString &l) {
            return Op(l) != QLatin1String("Load");
        });
        if (tookTheStep)
            return {};  // not refused: the step went out
        if (!SequenceGoesOnAfter(m_variant, c.name))
            for (int i = from; i < journal.size(); ++i)
                if (Op(journal[i]) != QLatin1String("Load")
                    && (refusedBeforeSending || Op(journal[i]) == QLatin1String("Set")))
                    faults << QStringLiteral("sent past the refusal: ") + journal.mid(from).join(QLatin1String(" | "));
        if (!DiscoveryRunning())
            faults << QStringLiteral("discovery stopped listening");
        if (const QString fault = refusal::ReportFault(m_sink.reports); !fault.isEmpty())
            faults << fault;
        if (c.arrange && m_sink.messages.isEmpty())
            faults << QStringLiteral("refused without a word");
        // A step refused while it ran is held to its blocks (the backup
        // below); what the window shows then may follow the end report.
        QStringList before = shownBefore, after = refusal::Shown(window);
        if (whileRunning)
            before = after;
        if (!edited.isEmpty()) {
            // The refused field may show its stored value again, or the typed one.
            before.erase(std::remove_if(before.begin(), before.end(), [&](const QString &s) { return s.startsWith(edited); }), before.end());
            after.erase(std::remove_if(after.begin(), after.end(), [&](const QString &s) { return s.startsWith(edited); }), after.end());
        }
        if (const QString change = refusal::Change(before, after); !change.isEmpty())
            faults << QStringLiteral("the window changed: ") + change.left(300);
    }
    faults.removeDuplicates();
    const QByteArray now = backupAsShown();
    const QByteArray expected = whileRunning ? deviceBackup(journal, saved) : saved;
    if (now != expected)
        faults << QStringLiteral("the backup changed: %1").arg(FirstDifference(expected, now));
    return faults;
}

QByteArray GeneratedRefusalTest::backupAsShown()
{
    if (m_sink.refreshes > 0 && !open())
        return QByteArrayLiteral("(the window did not open again)");
    return backup();
}

QByteArray GeneratedRefusalTest::deviceBackup(const QStringList &journal, const QByteArray &saved)
{
    const bool tookSome = std::any_of(journal.begin(), journal.end(), [](const QString &l) {
        return Op(l) == QLatin1String("Set") && l.endsWith(QStringLiteral("\tok"));
    });
    if (!tookSome)
        return saved;
    return open() ? backup() : QByteArrayLiteral("(the window did not open again)");
}

// The case's call fails once on the device (nothing for a case without one).
bool GeneratedRefusalTest::failOnce(const Case &c)
{
    if (c.failOp.isEmpty())
        return true;
    const QString fail = QStringLiteral(R"({"cmd":"fail","ip":"%1","op":"%2","block":"%3","count":1,"skip":%4})")
                             .arg(m_record->IP, c.failOp, c.failBlock)
                             .arg(c.failSkip);
    return SimControl(fail.toUtf8().constData()).has_value();
}

// The fields beside the button edited, then a Set of the step fails and its
// retry is answered No: the window's blocks are what the device holds.
QStringList GeneratedRefusalTest::failAfterEdit(DeviceWindow *window, QPushButton *button, const Case &c,
                                                const QByteArray &saved)
{
    for (QLineEdit *e : NumbersBeside(window, button))
        e->setText(Stepped(e->text()));
    for (QLineEdit *e : FieldsBeside(window, button))
        e->setText(InRangeEdit(e, *qobject_cast<DeviceFrame *>(window)->exitCheckOf(e)));
    SimControl(R"({"cmd":"clearJournal"})");
    if (!failOnce(c))
        return {QStringLiteral("the stand-in took no failure")};
    m_sink.reset(c.rule);
    button->click();
    if (!windowtest::WaitForOperations())
        return {QStringLiteral("an operation did not end")};
    QCoreApplication::processEvents();
    const QStringList journal = JournalLines();
    if (!FailureTaken(journal, c)) {
        ConsumeFailure(c, m_record->IP);
        untaken(c);
        return {};  // the edits were refused, or the step did not reach the call
    }
    const QByteArray now = backupAsShown();
    const QByteArray expected = deviceBackup(journal, saved);
    if (now != expected)
        return {QStringLiteral("the backup holds what the device did not take: %1").arg(FirstDifference(expected, now))};
    return {};
}

// The button pressed again while the first press's operation is held in its
// retry question: the second press is refused with a word, and the first
// operation's display, busy cursor and final status stay its own.
QStringList GeneratedRefusalTest::pressWhileRunning(QPushButton *button, const Case &c)
{
    SimControl(R"({"cmd":"clearJournal"})");
    if (!failOnce(c))
        return {QStringLiteral("the stand-in took no failure")};
    m_sink.reset(CaseSink::Rule::Yes);
    QStringList faults;
    bool pressed = false;
    m_sink.onQuestion = [&] {
        pressed = true;
        const qsizetype reports = m_sink.reports.size();
        const qsizetype boxes = m_sink.messages.size();
        ProgressDisplayState state;
        for (const TProgressReport &r : m_sink.reports)
            ApplyProgress(state, r);
        const bool running = state.barExists && state.busyCursor;
        button->click();
        for (qsizetype i = reports; i < m_sink.reports.size(); ++i)
            ApplyProgress(state, m_sink.reports[i]);
        QStringList seen;
        for (qsizetype i = reports; i < m_sink.reports.size(); ++i)
            seen << QStringLiteral("%1 %2").arg(m_sink.reports[i].Status).arg(m_sink.reports[i].Fraction);
        if (running && (!state.barExists || !state.busyCursor))
            faults << QStringLiteral("the refused press ended the running operation's display: ") + seen.join(QLatin1Char(','));
        if (m_sink.messages.size() == boxes)
            faults << QStringLiteral("the second press was refused without a word");
    };
    button->click();
    const bool ended = windowtest::WaitForOperations();
    m_sink.onQuestion = {};
    QCoreApplication::processEvents();
    if (!ended)
        faults << QStringLiteral("an operation did not end");
    if (!pressed) {
        if (!FailureTaken(JournalLines(), c))
            ConsumeFailure(c, m_record->IP);
        untaken(c);
        return faults;  // no question held the operation this time
    }
    faults << refusal::WentThroughFaults(m_sink.reports);
    return faults;
}

QTEST_MAIN(GeneratedRefusalTest)
#include "generated_refusal_qtest.moc"
