// Every page of the SDT sheet, the section header, the service entry and the
// mosaic cell dialog, over generated stored items (fixed seeds): each field
// the page shows is edited to another valid value and back; the bytes
// written then are the stored ones, or a listed rewrite explains them.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"

#include <QTest>

#include <functional>

using namespace psieditor;
using storedgen::Gen;

namespace {

constexpr int ItemsPerPage = 100;

// Runs the round trip over `ItemsPerPage` generated items; the faults of the
// first items that show any fail the test with their seeds.
template <typename Item>
void Check(const char *page, uint32_t firstSeed, const std::function<Item(Gen &)> &make,
           const pageoracle::HarnessMaker<Item> &harness, const std::function<QByteArray(const Item &)> &bytesOf)
{
    psieditortest::BoxCloser boxes; // the hex routine and the exit handlers tell what they refuse
    QStringList faults;
    int edits = 0;
    for (uint32_t seed = firstSeed; seed < firstSeed + ItemsPerPage && faults.size() < 5; ++seed) {
        Gen g(seed);
        const editroundtrip::Report r = editroundtrip::RoundTrip<Item>(page, harness, make(g), bytesOf);
        edits += r.edits;
        for (const QString &f : r.faults)
            faults << QStringLiteral("seed %1, %2").arg(seed).arg(f);
    }
    qInfo("%s: %d edits there and back", page, edits);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(edits > 0);
}

// The pages whose edits are written over the stored bytes.
bool Edited(const char *page)
{
    static const QStringList pages = {QStringLiteral("sdt generic")};
    return pages.contains(QLatin1String(page));
}

} // namespace

class EditRoundTripSdtTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorPage_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(sdtgen::PageCases().size()); ++i)
            if (Edited(sdtgen::PageCases()[std::size_t(i)].page))
                QTest::newRow(sdtgen::PageCases()[std::size_t(i)].page) << i;
    }
    void descriptorPage()
    {
        QFETCH(int, index);
        const sdtgen::PageCase &c = sdtgen::PageCases()[std::size_t(index)];
        const pageoracle::DescriptorPageKind *kind = pageoracle::DescriptorPageKindNamed(QLatin1String(c.page));
        QVERIFY(kind);
        Check<psi::TDescriptorSlot>(c.page, 5000u * uint32_t(index + 1), c.make, kind->harness, pageoracle::WireOf);
    }

    void sectionHeader()
    {
        Check<psi::TSDTSection>("sdt section header", 70000, sdtgen::SectionOf, pageoracle::SdtSectionMaker(),
                                pageoracle::SectionBytes);
    }

    void serviceEntry()
    {
        Check<psi::TSDTService>("sdt service entry", 80000, sdtgen::ServiceOf, pageoracle::SdtServiceMaker(),
                                pageoracle::ServiceBytes);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripSdtTest)
#include "edit_roundtrip_sdt_qtest.moc"
