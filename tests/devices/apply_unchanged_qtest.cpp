// Every device window of the stand-in's default head end, opened through the
// real load: each of its Apply buttons pressed without an edit runs its real
// operation to the end with "Free", and the device then holds byte for byte
// what it held before, apart from the fields an Apply recomputes (listed
// below with the reason).

#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "devices/registry.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMdiArea>
#include <QStackedWidget>
#include <QTabWidget>

#include <map>

namespace {

// The stand-in's default head end: address, versions and capability as its
// discovery reports them.
TDevicenode SimRecord(const QString &type)
{
    static const QHash<QString, QPair<QString, quint32>> versions = {
        {"Mux", {"3.1.0", 0}},       {"NewMux", {"4.0.2", 0x0208}}, {"Scr", {"2.3.1", 0}},    {"IPScr", {"2.3.1", 0}},
        {"Qam", {"2.0.5", 0}},       {"Enc", {"2.1.0", 0}},         {"HDEnc", {"1.4.0", 0}},  {"HDEnc4", {"1.1.0", 0}},
        {"MultiEnc", {"1.0.8", 10}}, {"Vek", {"1.3.0", 0}},         {"MuxScr", {"3.2.0", 0}}, {"IPEncMux", {"2.2.0", 0x1008}},
        {"IPEnc", {"1.8.0", 0x1008}}};
    static const QStringList order = {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4",
                                      "MultiEnc", "Vek", "MuxScr", "IPEncMux", "IPEnc"};
    TDevicenode r;
    r.TypeKey = type;
    r.IP = QStringLiteral("192.168.10.%1").arg(11 + order.indexOf(type));
    r.SN = QStringLiteral("SIM%1").arg(1001 + order.indexOf(type));
    r.Name = type + QStringLiteral("-SIM");
    r.HardwareVersion = type == QLatin1String("HDEnc4") ? QStringLiteral("1.1.2") : QStringLiteral("1.2.0");
    r.SoftwareVersion = versions.value(type).first;
    r.Capability = versions.value(type).second;
    r.Online = 1;
    if (type == QLatin1String("Vek"))
        r.CardType = {0x80, 0x81, 0x81, 0x81, 0x81, 0x00};
    return r;
}

// What an Apply writes afresh, so it may differ from what was loaded: bytes
// of a block, or (length 0) the whole block, which then goes out empty.
struct Recomputed {
    const char *type;    // "" for every type
    const char *block;   // the end of the block's name in the stand-in's store
    int offset;
    int length;
    const char *reason;
};

const Recomputed kRecomputed[] = {
    {"", "OutputCAT", 0, 0, "a CAT without descriptors is serialised to no section"},
    {"", "OutputSDT", 0, 0, "an SDT without services is serialised to no section"},
};

const Recomputed *RecomputedFor(const QString &type, const QString &key)
{
    const QString name = key.section(QLatin1Char('#'), 0, 0);
    for (const Recomputed &r : kRecomputed)
        if ((!*r.type || type == QLatin1String(r.type)) && name.endsWith(QLatin1String(r.block)))
            return &r;
    return nullptr;
}

bool IsRecomputed(const QString &type, const QString &key, int offset)
{
    const Recomputed *r = RecomputedFor(type, key);
    return r && offset >= r->offset && offset < r->offset + r->length;
}

// A block an Apply may send as no bytes.
bool MayGoEmpty(const QString &type, const QString &key)
{
    const Recomputed *r = RecomputedFor(type, key);
    return r && r->length == 0;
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
    QTest::addColumn<QString>("type");
    QTest::addColumn<quint32>("capability");  // 0: the default device's own
    for (const char *t : {"Mux", "NewMux", "Scr", "IPScr", "Qam", "Enc", "HDEnc", "HDEnc4", "MultiEnc", "Vek",
                          "MuxScr", "IPEncMux", "IPEnc"})
        QTest::newRow(t) << QString::fromLatin1(t) << quint32(0);
    // The default multiplexer-scrambler has none of its boards; this one has
    // eight encoder channels, the scrambler and the modulator.
    QTest::newRow("MuxScr with every board") << QStringLiteral("MuxScr") << quint32(0x0118);
}

void ApplyUnchangedTest::everyApplySendsBackWhatWasLoaded()
{
    QFETCH(QString, type);
    QFETCH(quint32, capability);
    m_sink.messages.clear();
    m_sink.progress.clear();
    TDevicenode sim = SimRecord(type);
    if (capability != 0) {
        sim.SN = QStringLiteral("SIM1099");
        sim.IP = QStringLiteral("192.168.10.99");
        sim.Capability = capability;
        const QString add = QStringLiteral(R"({"cmd":"addDevice","device":{"sn":"%1","ip":"%2","type":"%3","hw":"%4",)"
                                           R"("sw":"%5","capability":"0x%6"}})")
                                .arg(sim.SN, sim.IP, type, sim.HardwareVersion, sim.SoftwareVersion)
                                .arg(capability, 0, 16);
        QVERIFY(SimControl(add.toLatin1().constData()));
    }
    TDevicenode *record = m_records.keep(sim);
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
    QVERIFY2(window, qPrintable(m_sink.progress.join(QLatin1Char(','))));
    QVERIFY(!qobject_cast<GenericDeviceWindow *>(window));
    QCOMPARE(m_sink.progress.last(), QStringLiteral("Free"));
    QVERIFY2(m_sink.messages.isEmpty(), qPrintable(m_sink.messages.join(QLatin1Char('|'))));

    QList<QAbstractButton *> applies;
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->text().trimmed().startsWith(QStringLiteral("Apply")) && Pressable(b, window))
            applies << b;
    QVERIFY(!applies.isEmpty());
    qInfo("%s: %d Apply buttons", qPrintable(type), int(applies.size()));

    for (QAbstractButton *button : applies) {
        const QString what = type + QStringLiteral(" \"") + button->text() + QLatin1Char('"');
        const std::map<QString, QByteArray> before = stored(*record);
        QVERIFY(!before.empty());
        SimControl(R"({"cmd":"clearJournal"})");
        m_sink.progress.clear();
        m_sink.messages.clear();
        button->click();
        QVERIFY2(windowtest::WaitForOperations(), qPrintable(what));
        QCoreApplication::processEvents();

        QVERIFY2(Refusals(m_sink.messages).isEmpty(),
                 qPrintable(what + QStringLiteral(": ") + m_sink.messages.join(QLatin1Char('|'))));
        const QStringList sets = journalSets();
        QVERIFY2(!sets.isEmpty(), qPrintable(what + QStringLiteral(" sent nothing")));
        QVERIFY2(!m_sink.progress.isEmpty() && m_sink.progress.last() == QStringLiteral("Free"),
                 qPrintable(what + QStringLiteral(": ") + m_sink.progress.join(QLatin1Char(','))));

        const std::map<QString, QByteArray> after = stored(*record);
        QStringList changed;
        for (const auto &[key, bytes] : after) {
            const QByteArray old = before.count(key) ? before.at(key) : QByteArray();
            if (bytes.isEmpty() && MayGoEmpty(type, key))
                continue;
            if (bytes.size() != old.size()) {
                changed << QStringLiteral("%1: %2 bytes, loaded %3 (%4 / %5)")
                               .arg(key)
                               .arg(bytes.size())
                               .arg(old.size())
                               .arg(QString::fromLatin1(bytes.left(24).toHex(' ')),
                                    QString::fromLatin1(old.left(24).toHex(' ')));
                continue;
            }
            for (int i = 0; i < bytes.size(); ++i)
                if (bytes[i] != old[i] && !IsRecomputed(type, key, i)) {
                    changed << QStringLiteral("%1 byte %2: %3, loaded %4")
                                   .arg(key)
                                   .arg(i)
                                   .arg(QString::fromLatin1(bytes.mid(i, 24).toHex(' ')),
                                        QString::fromLatin1(old.mid(i, 24).toHex(' ')));
                    break;
                }
        }
        QVERIFY2(changed.isEmpty(), qPrintable(what + QStringLiteral(" (sent ") + sets.join(QLatin1Char(','))
                                               + QStringLiteral("): ") + changed.join(QStringLiteral("; "))));
    }
}

QTEST_MAIN(ApplyUnchangedTest)
#include "apply_unchanged_qtest.moc"
