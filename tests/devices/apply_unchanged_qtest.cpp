// Every device variant of the matrix (versions, capability bits, card types,
// sub-types, table sizes), presented by the stand-in and opened through the
// real load: each Apply button pressed without an edit runs its real
// operation to the end with "Free", and the device then holds byte for byte
// what it held before, apart from the fields an Apply recomputes (listed
// in unchangedapply.h and with the variant, each with the reason).

#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "core/network/netbridge.h"
#include "core/operations/operationthread.h"
#include "core/operations/opslots.h"
#include "devices/registry.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QElapsedTimer>
#include <QMdiArea>

class ApplyUnchangedTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyApplySendsBackWhatWasLoaded_data();
    void everyApplySendsBackWhatWasLoaded();

private:
    QStringList applyEveryButton(const variants::Variant &v, TDevicenode *record);

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void ApplyUnchangedTest::initTestCase()
{
    QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
}

void ApplyUnchangedTest::cleanupTestCase()
{
    QVERIFY(windowtest::CloseWindowArea(m_area));
    SetMainWindowSink(nullptr);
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
    if (v.presented)
        QVERIFY2(v.presented(record->IP), v.presentedBy);

    const QStringList faults = applyEveryButton(v, record);
    qInfo("%s: %lld ms", v.tag, qint64(clock.elapsed()));
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

// Opens the variant's window and presses every Apply; what went wrong.
QStringList ApplyUnchangedTest::applyEveryButton(const variants::Variant &v, TDevicenode *record)
{
    auto *window = windowtest::OpenFromStandIn<DeviceWindow>(record);
    if (!window || qobject_cast<GenericDeviceWindow *>(window))
        return {QStringLiteral("no window: ") + m_sink.progress.join(QLatin1Char(','))};
    QStringList faults;
    if (m_sink.progress.isEmpty() || m_sink.progress.last() != QStringLiteral("Free"))
        faults << QStringLiteral("load: ") + m_sink.progress.join(QLatin1Char(','));
    if (!m_sink.messages.isEmpty())
        faults << QStringLiteral("load: ") + m_sink.messages.join(QLatin1Char('|'));
    return faults + unchanged::PressEveryApply(window, v, record, m_sink, m_dir);
}

QTEST_MAIN(ApplyUnchangedTest)
#include "apply_unchanged_qtest.moc"
