// A device whose output program table already holds two owners on one PID:
// its programs as the stand-in keeps them, plus an EMM entry numbered
// 8192 + the first program's PMT PID, which goes out on that PMT PID. The
// window reads it and shows its programs, names the clash once with its PID
// and both owners, and every Apply pressed without an edit sends back what
// was stored: the clash is the device's, not the Apply's.

#include "core/windows/genericdevicewindow.h"
#include "devices/mux/oldmuxtables.h"
#include "devices/mux/programtables.h"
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
};

const Form kForms[] = {
    {"Mux", "MuxOutputTS", true},
    {"NewMux", "NewMuxOneOutputTS", false},
    {"MuxScr", "MuxScrOutputTS", false},
};

const variants::Variant *variantOf(const char *tag)
{
    for (const variants::Variant &v : variants::All())
        if (QLatin1String(v.tag) == QLatin1String(tag))
            return &v;
    return nullptr;
}

// Appends the EMM entry that goes out on the first program's PMT PID and
// gives that PID; 0 when the table holds no program or no room.
uint16_t addClash(mux::OutputTableImage &t)
{
    int slot = 0;
    while (slot < 80 && !t.used(slot))
        ++slot;
    const int e = t.emmCount();
    if (slot == 80 || e >= 50)
        return 0;
    const uint16_t pmt = t.pmtPid(slot) & 0x1FFF;
    t.setEmmCount(e + 1);
    return t.setEmm(e, {7, 0, 0x0555, 0, uint16_t(0x2000 | pmt)}) ? pmt : 0;
}

std::optional<QByteArray> storedWithClash(const Form &f, const QByteArray &stored, uint16_t &pmt)
{
    if (f.oldLayout) {
        mux::MuxOutputTable t;
        if (!mux::DecodeMuxOutputTSBlock(psi::bytesOf(stored), t))
            return std::nullopt;
        pmt = addClash(t);
        return pmt ? std::optional(mux::BuildMuxOutputBlock(t)) : std::nullopt;
    }
    mux::OutputTSTable t(1);
    if (!mux::DecodeOutputTSBlock(psi::bytesOf(stored), t))
        return std::nullopt;
    pmt = addClash(t);
    return pmt ? mux::BuildOutputBlock(t) : std::nullopt;
}

int programNodes(QWidget *window)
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
    void cleanupTestCase()
    {
        QVERIFY(windowtest::CloseWindowArea(m_area));
        SetMainWindowSink(nullptr);
    }
    void opensNamesTheClashAndAppliesAsStored_data()
    {
        QTest::addColumn<int>("form");
        for (std::size_t n = 0; n < std::size(kForms); ++n)
            QTest::newRow(kForms[n].variant) << int(n);
    }
    void opensNamesTheClashAndAppliesAsStored();

private:
    QTemporaryDir m_dir;
    windowtest::Sink m_sink;
    QMdiArea *m_area = nullptr;
    windowtest::Records m_records;
};

void StoredPidClashTest::opensNamesTheClashAndAppliesAsStored()
{
    QFETCH(int, form);
    const Form &f = kForms[form];
    const variants::Variant *v = variantOf(f.variant);
    QVERIFY(v);
    m_area->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    TDevicenode *record = m_records.keep(variants::RecordOf(*v, 900 + form));
    QVERIFY(variants::Present(*v, *record));

    uint16_t pmt = 0;
    const std::optional<QByteArray> block =
        storedWithClash(f, storedblocks::LoadBlock(record->IP, f.block, 65534), pmt);
    QVERIFY2(block, "the stand-in's table holds a program");
    QVERIFY(storedblocks::StoreBlock(record->IP, f.block, *block));

    m_sink.messages.clear();
    m_sink.progress.clear();
    auto *w = windowtest::OpenFromStandIn<DeviceWindow>(record);
    QVERIFY(w && !qobject_cast<GenericDeviceWindow *>(w));
    QCOMPARE(m_sink.progress.isEmpty() ? QString() : m_sink.progress.last(), QStringLiteral("Free"));
    const QString named = QStringLiteral("PID %1: EMM PID %1, ").arg(pmt);
    QCOMPARE(m_sink.messages.filter(named).size(), 1);
    QCOMPARE(m_sink.messages.size(), 1);
    QVERIFY(programNodes(w) > 0);

    const QStringList faults = unchanged::PressEveryApply(w, *v, record, m_sink, m_dir);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("\n    "))));
}

QTEST_MAIN(StoredPidClashTest)
#include "stored_pidclash_qtest.moc"
