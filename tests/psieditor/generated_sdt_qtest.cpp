// Every page of the SDT sheet, the section header, the service entry and the
// mosaic cell dialog, filled from generated stored bytes (fixed seeds) and
// confirmed without an edit: the stored bytes come back, or the page refuses
// and writes nothing.
//
// Kept on purpose: none. A stored descriptor the page cannot show (a mosaic
// whose logical cell names an elementary cell outside its grid, or one that
// another logical cell names too) is refused on opening, which the oracle
// counts as a refusal.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/pageoracle.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"
#include "tests/psieditor/support/storedgen.h"

#include <QApplication>
#include <QTest>

#include <functional>

using namespace psieditor;
using storedgen::Gen;
using namespace sdtgen;

namespace {

constexpr int ItemsPerPage = 1000;

QString Failure(const char *what, uint32_t seed, const QByteArray &stored, const pageoracle::Outcome &o)
{
    return QStringLiteral("%1, seed %2\n  stored  %3\n  written %4")
        .arg(QLatin1String(what))
        .arg(seed)
        .arg(storedgen::Hex(stored), storedgen::Hex(o.bytes));
}

// Runs `count` generated items through `run`; the first item whose bytes
// changed fails with its seed and both byte strings.
template <typename Item>
void Check(const char *what, uint32_t firstSeed, const std::function<Item(Gen &)> &make,
           const std::function<pageoracle::Outcome(const Item &)> &run,
           const std::function<QByteArray(const Item &)> &bytesOf)
{
    int written = 0;
    const int items = testseeds::Count(ItemsPerPage);
    for (int k = 0; k < items; ++k) {
        const uint32_t seed = testseeds::Seed(firstSeed + uint32_t(k));
        Gen g(seed);
        const Item stored = make(g);
        const pageoracle::Outcome o = run(stored);
        if (!o.refused() && o.bytes != bytesOf(stored))
            QFAIL(qPrintable(Failure(what, seed, bytesOf(stored), o)));
        written += o.refused() ? 0 : 1;
    }
    qInfo("%s: %d of %d written back", what, written, items);
}

} // namespace

class GeneratedSdtTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorPageKeepsStoredBytes_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(PageCases().size()); ++i)
            QTest::newRow(PageCases()[std::size_t(i)].page) << i;
    }
    void descriptorPageKeepsStoredBytes()
    {
        QFETCH(int, index);
        const PageCase &c = PageCases()[std::size_t(index)];
        const pageoracle::DescriptorRun *run = pageoracle::DescriptorPageRun(QLatin1String(c.page));
        QVERIFY(run);
        Check<psi::TDescriptorSlot>(c.page, 1000u * uint32_t(index + 1), c.make, *run, pageoracle::WireOf);
    }

    void sectionHeaderKeepsStoredBytes()
    {
        Check<psi::TSDTSection>("sdt section header", 20000, SectionOf, pageoracle::SdtSectionRun,
                                pageoracle::SectionBytes);
    }

    void serviceEntryKeepsStoredBytes()
    {
        Check<psi::TSDTService>("sdt service entry", 30000, ServiceOf, pageoracle::SdtServiceRun,
                                pageoracle::ServiceBytes);
    }

    void mosaicDialogKeepsTheCell()
    {
        Check<psi::TMosaicCell>("mosaic cell dialog", 40000, CellOf, pageoracle::MosaicDialogRun,
                                pageoracle::CellBytes);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(GeneratedSdtTest)
#include "generated_sdt_qtest.moc"
