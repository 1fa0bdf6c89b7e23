// A device whose output program table already holds two owners on one PID:
// the stand-in's table plus two EMM entries of two inputs, one numbered
// 8451 and one 259, which both go out on 259. The window reads it and shows
// the entries, names the clash once with its PID and both owners, and every
// Apply pressed without an edit sends back what was stored: the clash is
// the device's, not the Apply's. A window that keeps backup files does the
// same when it is opened from the file it saved.

#include "core/windows/backupcommands.h"
#include "core/windows/deviceopen.h"
#include "core/windows/genericdevicewindow.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/mux/programtables.h"
#include "tests/devices/support/freshwindow.h"
#include "tests/devices/support/storedblocks.h"
#include "tests/devices/support/unchangedapply.h"
#include "tests/devices/support/windowtestsupport.h"

#include <QMdiArea>
#include <QTreeWidget>

#include <optional>

namespace {

struct Form {
    const char *variant; // a plain variant of the matrix
    const char *block;   // its output program block
    bool oldLayout;      // the old multiplexer's table
    bool backup;         // the window saves and opens backup files
};

const Form kForms[] = {
    {"Mux", "MuxOutputTS", true, true},
    {"NewMux", "NewMuxOneOutputTS", false, false},
    {"MuxScr", "MuxScrOutputTS", false, true},
    {"IPEncMux", "IPEncMuxOutputTS", false, true},
};

constexpr uint16_t ClashPid = 259;

// Appends the two EMM entries that go out on 259; false without room.
bool addClash(mux::OutputTableImage &t)
{
    const int e = t.emmCount();
    if (e + 2 > 50)
        return false;
    t.setEmmCount(e + 2);
    return t.setEmm(e, {7, 0, 0x0555, 0, uint16_t(0x2000 | ClashPid)}) && t.setEmm(e + 1, {6, 0, 0x0556, 0, ClashPid});
}

std::optional<QByteArray> storedWithClash(const Form &f, const QByteArray &stored)
{
    if (f.oldLayout) {
        mux::MuxOutputTable t;
        if (!stored.isEmpty() && !mux::DecodeMuxOutputTSBlock(psi::bytesOf(stored), t))
            return std::nullopt;
        return addClash(t) ? std::optional(mux::BuildMuxOutputBlock(t)) : std::nullopt;
    }
    mux::OutputTSTable t(1);
    if (!stored.isEmpty() && !mux::DecodeOutputTSBlock(psi::bytesOf(stored), t))
        return std::nullopt;
    return addClash(t) ? mux::BuildOutputBlock(t) : std::nullopt;
}

int outputNodes(QWidget *window)
{
    int n = 0;
    for (QTreeWidget *tree : window->findChildren<QTreeWidget *>())
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            n += tree->topLevelItem(i)->childCount();
    return n;
}

} // namespace

class StoredPidClashTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(unchanged::StartVariantHeadEnd(m_dir, m_sink, m_area)); }
    void cleanupTestCase() { QVERIFY(windowtest::StopVariantHeadEnd(m_area)); }
    void opensNamesTheClashAndAppliesAsStored_data()
    {
        QTest::addColumn<int>("form");
        for (std::size_t n = 0; n < std::size(kForms); ++n)
            QTest::newRow(kForms[n].variant) << int(n);
    }
    void opensNamesTheClashAndAppliesAsStored();

private:
    // Opens `record`'s window anew from the backup it saves; what went wrong.
    QStringList reopenFromBackup(DeviceWindow *window, TDevicenode *record)
    {
        const QString path = m_dir.filePath(QStringLiteral("clash-%1.bak").arg(record->IP));
        m_sink.messages.clear();
        m_sink.progress.clear();
        if (!SaveBackupFile(window, *record, path) || !windowtest::WaitForOperations())
            return {QStringLiteral("save: ") + m_sink.messages.join(QLatin1Char('|'))};
        QCoreApplication::processEvents();
        m_sink.messages.clear();
        m_sink.progress.clear();
        if (!OpenDeviceFromBackup(record, path))
            return {QStringLiteral("load: ") + m_sink.messages.join(QLatin1Char('|'))};
        QCoreApplication::processEvents();
        return {};
    }

    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void StoredPidClashTest::opensNamesTheClashAndAppliesAsStored()
{
    QFETCH(int, form);
    const Form &f = kForms[form];
    const variants::Variant *v = variants::Find(QLatin1String(f.variant));
    QVERIFY(v);
    bool stored = false;
    windowtest::FreshSetUp setUp;
    setUp.seed = [&](TDevicenode &r) {
        const std::optional<QByteArray> block = storedWithClash(f, storedblocks::LoadBlock(r.IP, f.block, 65534));
        stored = block && storedblocks::StoreBlock(r.IP, f.block, *block);
        m_sink.messages.clear();
        m_sink.progress.clear();
        return stored;
    };
    const auto [record, w] = windowtest::OpenFresh(m_area, m_records, f.variant, 900 + form, setUp);
    QVERIFY2(stored, "the stand-in's table reads and has room");
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    QCOMPARE(m_sink.progress.isEmpty() ? QString() : m_sink.progress.last(), QStringLiteral("Free"));
    QCOMPARE(m_sink.messages, QStringList{"PID 259: EMM PID 259, EMM PID 259 Conflict With Other PID!"});
    QVERIFY(outputNodes(w) >= 2);

    const QStringList faults = unchanged::PressEveryApply(w, *v, record, m_sink, m_dir);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
    if (!f.backup)
        return;

    const QStringList reopened = reopenFromBackup(w, record);
    QVERIFY2(reopened.isEmpty(), qPrintable(reopened.join(QLatin1Char('|'))));
    QCOMPARE(m_sink.messages, QStringList{"PID 259: EMM PID 259, EMM PID 259 Conflict With Other PID!"});
    auto *fromFile = qobject_cast<DeviceWindow *>(DeviceWindowOf(record));
    QVERIFY(fromFile);
    const QStringList again = unchanged::PressEveryApply(fromFile, *v, record, m_sink, m_dir);
    QVERIFY2(again.isEmpty(), qPrintable(again.join(QStringLiteral("\n    "))));
}

QTEST_MAIN(StoredPidClashTest)
#include "stored_pidclash_qtest.moc"
