// The NIT section header and transport-stream entry, edited there and back
// on the NIT sheet over generated stored items (fixed seeds).

#include "core/messages/mainmessages.h"
#include "tests/psieditor/nitroundtrip.h"
#include "tests/psieditor/support/recordingsink.h"

using namespace nitroundtrip;

// Both slots use the shared check and differ in the item type, its generator, the part of the
// sheet opened and the function that turns the item into bytes for comparison.
class EditRoundTripNitSheetTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs this before each test function and cleanup after it, so the sink is not left
    // registered once the test object is gone.
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void sectionHeader()
    {
        Check<psi::TNITSection>("nit section header", 400000, nitgen::StoredSection,
                                pageoracle::SheetMaker<psi::TNITSection>(NewNitSheet, "Section", "MuxScr"),
                                nitgen::SectionBytes);
    }

    void transportStreamEntry()
    {
        Check<psi::TNITTransportStream>("nit transport stream", 410000, nitgen::StoredStream,
                                        pageoracle::SheetMaker<psi::TNITTransportStream>(NewNitSheet, "TransportStream",
                                                                                         "MuxScr"),
                                        nitgen::StreamBytes);
    }

private:
    psieditortest::RecordingSink sink;
};

// The class is declared in a .cpp file, so its meta-object code has to be included after it.
QTEST_MAIN(EditRoundTripNitSheetTest)
#include "edit_roundtrip_nitsheet_qtest.moc"
