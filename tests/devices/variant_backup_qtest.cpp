// Every device variant whose type has backup files, presented by the stand-in
// and opened through the real load: a backup saved from the window, loaded
// back into it and saved again gives the same file byte for byte, and every
// Apply of the window opened from the file leaves the device as it was (a
// backup that dropped data on saving would rewrite it here).

#include "core/backup/backupfiles.h"
#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/registry.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMdiArea>

namespace {

// The types whose windows write no backup file.
bool HasBackups(const QString &type) { return !DeviceFormName(type).isEmpty() && type != QLatin1String("NewMux"); }

// A file that cannot be opened gives empty bytes, just as an empty one does; roundTrip counts an
// empty first file as a fault, so neither passes as equal.
QByteArray FileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The first differing byte of two files, for the message.
QString FirstDifference(const QByteArray &a, const QByteArray &b)
{
    // When one file is the start of the other, i stops at the shorter length and that file's hex
    // part comes out empty.
    qsizetype i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return QStringLiteral("%1 and %2 bytes, first difference at %3: %4 / %5")
        .arg(a.size())
        .arg(b.size())
        .arg(i)
        .arg(QString::fromLatin1(a.mid(i, 16).toHex(' ')), QString::fromLatin1(b.mid(i, 16).toHex(' ')));
}

}  // namespace

// The library, the area and the sink are shared by all rows, so each row first clears away the
// windows of the row before. The helpers return their faults as text instead of asserting, because
// a QVERIFY inside them would leave only the helper.
class VariantBackupTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area));
    }

    void cleanupTestCase()
    {
        // The area goes first, with a wait for running operations, and only then is the sink taken
        // away.
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }

    void saveLoadSaveGivesTheSameFile_data()
    {
        QTest::addColumn<int>("variant");
        // Rows carry the index into the variant table, which the test uses both to find the
        // variant and to make its record.
        for (std::size_t n = 0; n < variants::All().size(); ++n)
            if (HasBackups(QString::fromLatin1(variants::All()[n].type)))
                QTest::newRow(variants::All()[n].tag) << int(n);
    }

    void saveLoadSaveGivesTheSameFile()
    {
        QFETCH(int, variant);
        const variants::Variant &v = variants::All()[std::size_t(variant)];
        QElapsedTimer clock;
        clock.start();
        m_area->closeAllSubWindows();
        // Closed windows may be waiting for deferred deletion; this carries it out before the next
        // variant is presented.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (v.noBackup)
            QSKIP(v.noBackup);
        // The record is kept for the whole run because its window stays open until the next row or
        // the final cleanup.
        TDevicenode *record = m_records.keep(variants::RecordOf(v, variant));
        QVERIFY(variants::Present(v, *record));
        if (v.presented)
            QVERIFY2(v.presented(record->IP), v.presentedBy);

        const QStringList faults = roundTrip(v, record);
        // The time is printed before the check, so failing variants report it too.
        qInfo("%s: %lld ms", v.tag, qint64(clock.elapsed()));
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    }

private:
    // Saves the window's backup to `path`; what went wrong.
    QStringList save(TDevicenode *record, const QString &path)
    {
        // Both lists are emptied so that the checks below see only what this save reports.
        m_sink.progress.clear();
        m_sink.messages.clear();
        // The window is looked up by its record, so the same helper serves the window opened from
        // the device and the one shown after the backup is loaded.
        auto *window = qobject_cast<DeviceWindow *>(DeviceWindowOf(record));
        if (!window)
            return {QStringLiteral("no window to save")};
        if (!SaveBackupFile(window, *record, path))
            return {QStringLiteral("save refused: ") + m_sink.messages.join(QLatin1Char('|'))};
        // Saving goes on as an operation after SaveBackupFile returns, so the file can be judged
        // only once no operation is running.
        if (!windowtest::WaitForOperations())
            return {QStringLiteral("save did not end")};
        QCoreApplication::processEvents();
        // Any message box counts as a fault, even if the file was written.
        if (m_sink.progress.contains(QStringLiteral("UnFinish")) || !m_sink.messages.isEmpty() || !QFile::exists(path))
            return {QStringLiteral("save: ") + m_sink.progress.join(QLatin1Char(',')) + QLatin1Char(' ')
                    + m_sink.messages.join(QLatin1Char('|'))};
        return {};
    }

    // Steps that later ones depend on return at once on failure. From the file comparison on,
    // faults are collected, so a row can report differing files and a changed device together.
    QStringList roundTrip(const variants::Variant &v, TDevicenode *record)
    {
        m_sink.progress.clear();
        m_sink.messages.clear();
        auto *opened = windowtest::OpenFromStandIn<DeviceWindow>(record);
        // A generic window is treated as no window: it means the variant did not get the window of
        // its own type.
        if (!opened || qobject_cast<GenericDeviceWindow *>(opened))
            return {QStringLiteral("no window: ") + m_sink.progress.join(QLatin1Char(','))};
        const QString first = m_dir.filePath(record->SN + QStringLiteral("-1.bac"));
        const QString second = m_dir.filePath(record->SN + QStringLiteral("-2.bac"));
        if (QStringList f = save(record, first); !f.isEmpty())
            return f;
        m_sink.progress.clear();
        m_sink.messages.clear();
        if (!OpenDeviceFromBackup(record, first))
            return {QStringLiteral("load refused: ") + m_sink.messages.join(QLatin1Char('|'))};
        // A load may return true and still have shown a message; that is a fault as well.
        if (!m_sink.messages.isEmpty())
            return {QStringLiteral("load: ") + m_sink.messages.join(QLatin1Char('|'))};
        if (QStringList f = save(record, second); !f.isEmpty())
            return f;
        const QByteArray a = FileBytes(first);
        const QByteArray b = FileBytes(second);
        QStringList faults;
        if (a.isEmpty() || a != b)
            faults << FirstDifference(a, b);
        auto *window = qobject_cast<DeviceWindow *>(DeviceWindowOf(record));
        if (!window)
            return faults << QStringLiteral("no window after the load");
        // Applies are pressed last, after both files are written, so whatever they send cannot
        // affect the comparison.
        for (const QString &f : unchanged::PressEveryApply(window, v, record, m_sink, m_dir))
            faults << QStringLiteral("restored: ") + f;
        return faults;
    }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

QTEST_MAIN(VariantBackupTest)
#include "variant_backup_qtest.moc"
