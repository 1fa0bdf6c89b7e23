// The SDT section header, the service entry and the mosaic cell dialog, over
// generated stored items (fixed seeds): each field the page shows is edited
// to another valid value and back; the bytes written then are the stored
// ones, or a listed rewrite explains them.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/roundtripcheck.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"
#include "tests/psieditor/support/tabcaptions.h"

#include <QTest>

using namespace psieditor;
using storedgen::Gen;

using editroundtrip::Check;

class EditRoundTripSdtItemsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void sectionHeader()
    {
        Check<psi::TSDTSection>("sdt section header", 70000, sdtgen::SectionOf, pageoracle::SdtSectionMaker(),
                                pageoracle::SectionBytes);
        // The sheet as the round trip opens it shows every descriptor tab's caption whole.
        const std::unique_ptr<pageoracle::Harness<psi::TSDTSection>> h = pageoracle::SdtSectionMaker()();
        Gen g(testseeds::Seed(70000));
        QWidget *sheet = h->open(sdtgen::SectionOf(g));
        QVERIFY(sheet);
        int tabs = 0;
        const QStringList cut = psieditortest::CutTabCaptions(*sheet, &tabs);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
        QVERIFY(tabs >= 10);
    }

    void serviceEntry()
    {
        Check<psi::TSDTService>("sdt service entry", 80000, sdtgen::ServiceOf, pageoracle::SdtServiceMaker(),
                                pageoracle::ServiceBytes);
    }

    void mosaicDialog()
    {
        Check<psi::TMosaicCell>("mosaic cell dialog", 90000, sdtgen::CellOf, pageoracle::MosaicDialogMaker(),
                                pageoracle::CellBytes);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripSdtItemsTest)
#include "edit_roundtrip_sdtitems_qtest.moc"
