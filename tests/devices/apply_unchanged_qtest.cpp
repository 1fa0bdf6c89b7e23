// Every device variant of the matrix (versions, capability bits, card types,
// sub-types, table sizes), presented by the stand-in and opened through the
// real load: each Apply button pressed without an edit runs its real
// operation to the end with "Free", and the device then holds byte for byte
// what it held before, apart from the fields an Apply recomputes (listed
// below and with the variant, each with the reason).

#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "devices/registry.h"
#include "tests/devices/support/variantmatrix.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QStackedWidget>
#include <QTabWidget>

#include <map>

namespace {

// What every Apply writes afresh, so it may differ from what was loaded:
// bytes of a block, or (length 0) the whole block, which then goes out empty.
// A variant adds the bytes its own values make the device's rules rewrite.
const variants::Write kRecomputed[] = {
    {"OutputCAT", 0, 0, "a CAT without descriptors is serialised to no section"},
    {"OutputSDT", 0, 0, "an SDT without services is serialised to no section"},
};

// The rewrite allowed for a stored block, or null.
const variants::Write *RecomputedFor(const variants::Variant &v, const QString &key)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    for (const variants::Write &w : kRecomputed)
        if (name.endsWith(QLatin1String(w.block)))
            return &w;
    for (const variants::Write &w : v.writes)
        if (name == QLatin1String(w.block))
            return &w;
    return nullptr;
}

bool IsRecomputed(const variants::Variant &v, const QString &key, int offset)
{
    const variants::Write *w = RecomputedFor(v, key);
    return w && offset >= w->offset && offset < w->offset + w->length;
}

// A block an Apply may send as no bytes.
bool MayGoEmpty(const variants::Variant &v, const QString &key)
{
    const variants::Write *w = RecomputedFor(v, key);
    return w && w->length == 0;
}

// Whether a button can be pressed: enabled, and neither it nor a page or
// tab around it is hidden.
bool Pressable(QAbstractButton *button, QWidget *window)
{
    if (!button->isEnabled() || button->isHidden())
        return false;
    for (QWidget *w = button->parentWidget(); w && w != window; w = w->parentWidget()) {
        auto *stack = qobject_cast<QStackedWidget *>(w->parentWidget());
        auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
        if (tabs) {
            if (!tabs->isTabVisible(tabs->indexOf(w)) || !tabs->isTabEnabled(tabs->indexOf(w)))
                return false;
        } else if (w->isHidden()) {
            return false;
        }
    }
    return true;
}

}  // namespace

class ApplyUnchangedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyApplySendsBackWhatWasLoaded_data();
    void everyApplySendsBackWhatWasLoaded();

private:
    // The device's stored blocks, as the stand-in persists them.
    std::map<QString, QByteArray> stored(const TDevicenode &record);
    QStringList journalSets() const;
    QStringList applyEveryButton(const variants::Variant &v, TDevicenode *record);

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

// The questions an Apply asks before it sends; the operator answers Yes.
const QStringList kConfirmations = {QStringLiteral("Confirm to apply the programs?"),
                                    QStringLiteral("Confirm to apply the parameters?")};

QStringList Refusals(const QStringList &messages)
{
    QStringList out;
    for (const QString &m : messages)
        if (!kConfirmations.contains(m))
            out << m;
    return out;
}

void ApplyUnchangedTest::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(windowtest::StartStandIn(m_dir, m_sink));
    m_sink.answer = ResultYes;
    RegisterAllDeviceWindows();
    m_area = new QMdiArea;
    m_area->resize(1200, 1000);
    m_area->show();
    SetDeviceWindowArea(m_area);
    OperationSlots().clear();
}

void ApplyUnchangedTest::cleanupTestCase()
{
    QVERIFY(windowtest::CloseWindowArea(m_area));
    SetMainWindowSink(nullptr);
}

std::map<QString, QByteArray> ApplyUnchangedTest::stored(const TDevicenode &record)
{
    // "SaveDefault" changes no block and makes the stand-in persist them all.
    if (!NetBridge::ParamOperation(QStringLiteral("SaveDefault"), QByteArray(), record.IP, nullptr, nullptr, nullptr))
        return {};
    QFile file(m_dir.filePath(QStringLiteral("state/") + record.SN + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject blocks = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("blocks")).toObject();
    std::map<QString, QByteArray> out;
    for (auto it = blocks.begin(); it != blocks.end(); ++it)
        out[it.key()] = QByteArray::fromBase64(it.value().toString().toLatin1());
    return out;
}

QStringList ApplyUnchangedTest::journalSets() const
{
    QStringList sets;
    for (const QString &line : SimJournal().split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Set\t")))
            sets << line.section(QLatin1Char('\t'), 1, 1);
    return sets;
}

void ApplyUnchangedTest::everyApplySendsBackWhatWasLoaded_data()
{
    QTest::addColumn<int>("variant");
    for (std::size_t n = 0; n < variants::All().size(); ++n)
        QTest::newRow(variants::All()[n].tag) << int(n);
}

void ApplyUnchangedTest::everyApplySendsBackWhatWasLoaded()
{
    QFETCH(int, variant);
    const variants::Variant &v = variants::All()[std::size_t(variant)];
    QElapsedTimer clock;
    clock.start();
    // The windows of earlier variants are closed: a device window is kept
    // per device, and every one open holds its blocks.
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_sink.messages.clear();
    m_sink.progress.clear();
    TDevicenode *record = m_records.keep(variants::RecordOf(v, variant));
    QVERIFY(variants::Present(v, *record));
    if (v.presented && !v.presented(record->IP))
        QSKIP(qPrintable(QStringLiteral("waits for the ") + QString::fromLatin1(v.waitsFor)));

    const QStringList faults = applyEveryButton(v, record);
    qInfo("%s: %lld ms", v.tag, qint64(clock.elapsed()));
    if (v.applyFault) {
        qInfo("known fault: %s", qPrintable(faults.join(QStringLiteral("\n    "))));
        QEXPECT_FAIL("", v.applyFault, Abort);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// Opens the variant's window and presses every Apply; what went wrong.
QStringList ApplyUnchangedTest::applyEveryButton(const variants::Variant &v, TDevicenode *record)
{
    const QString type = record->TypeKey;
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
    if (!window || qobject_cast<GenericDeviceWindow *>(window))
        return {QStringLiteral("no window: ") + m_sink.progress.join(QLatin1Char(','))};
    QStringList faults;
    if (m_sink.progress.isEmpty() || m_sink.progress.last() != QStringLiteral("Free"))
        faults << QStringLiteral("load: ") + m_sink.progress.join(QLatin1Char(','));
    if (!m_sink.messages.isEmpty())
        faults << QStringLiteral("load: ") + m_sink.messages.join(QLatin1Char('|'));

    QList<QAbstractButton *> applies;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && Pressable(b, window))
            applies << b;
    if (applies.isEmpty())
        faults << QStringLiteral("no Apply button can be pressed");

    for (QAbstractButton *button : applies) {
        const QString what = QStringLiteral("\"") + button->text() + QLatin1Char('"');
        const std::map<QString, QByteArray> before = stored(*record);
        if (before.empty())
            return faults << QStringLiteral("the stand-in kept no blocks");
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.progress.clear();
        m_sink.messages.clear();
        button->click();
        if (!windowtest::WaitForOperations())
            return faults << what + QStringLiteral(" did not end");
        QCoreApplication::processEvents();

        if (!Refusals(m_sink.messages).isEmpty())
            faults << what + QStringLiteral(": ") + m_sink.messages.join(QLatin1Char('|'));
        const QStringList sets = journalSets();
        if (sets.isEmpty())
            faults << what + QStringLiteral(" sent nothing");
        if (m_sink.progress.isEmpty() || m_sink.progress.last() != QStringLiteral("Free"))
            faults << what + QStringLiteral(": ") + m_sink.progress.join(QLatin1Char(','));

        const std::map<QString, QByteArray> after = stored(*record);
        for (const auto &[key, bytes] : after) {
            const QByteArray old = before.count(key) ? before.at(key) : QByteArray();
            if (bytes.isEmpty() && MayGoEmpty(v, key))
                continue;
            if (bytes.size() != old.size()) {
                faults << QStringLiteral("%1 %2: %3 bytes, loaded %4 (%5 / %6)")
                              .arg(what, key)
                              .arg(bytes.size())
                              .arg(old.size())
                              .arg(QString::fromLatin1(bytes.left(24).toHex(' ')),
                                   QString::fromLatin1(old.left(24).toHex(' ')));
                continue;
            }
            for (int i = 0; i < bytes.size(); ++i)
                if (bytes[i] != old[i] && !IsRecomputed(v, key, i)) {
                    faults << QStringLiteral("%1 %2 byte %3: %4, loaded %5")
                                  .arg(what, key)
                                  .arg(i)
                                  .arg(QString::fromLatin1(bytes.mid(i, 24).toHex(' ')),
                                       QString::fromLatin1(old.mid(i, 24).toHex(' ')));
                    break;
                }
        }
    }
    return faults;
}

QTEST_MAIN(ApplyUnchangedTest)
#include "apply_unchanged_qtest.moc"
