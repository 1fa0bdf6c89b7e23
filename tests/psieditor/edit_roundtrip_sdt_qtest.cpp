// The SDT sheet's descriptor pages over generated stored items (fixed
// seeds): each field the page shows is edited to another valid value and
// back; the bytes written then are the stored ones, or a listed rewrite
// explains them.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/roundtripcheck.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"

#include <QTest>

using namespace psieditor;
using storedgen::Gen;

using editroundtrip::Check;

class EditRoundTripSdtTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorPage_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(sdtgen::PageCases().size()); ++i)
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

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripSdtTest)
#include "edit_roundtrip_sdt_qtest.moc"
