// The NIT network loop pages and the delivery system pages, edited there and
// back over generated stored descriptors (fixed seeds).

#include "core/messages/mainmessages.h"
#include "tests/psieditor/nitroundtrip.h"
#include "tests/psieditor/support/recordingsink.h"

using namespace nitroundtrip;

class EditRoundTripNitTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorPage_data() { DescriptorRows(0); }
    void descriptorPage()
    {
        QFETCH(int, index);
        CheckDescriptorPage(index);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripNitTest)
#include "edit_roundtrip_nit_qtest.moc"
