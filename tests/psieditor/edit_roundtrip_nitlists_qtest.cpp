// The NIT transport-stream pages but the delivery systems (service list,
// private data specifier, generic, linkage, announcement support, stuffing,
// logical channel), edited there and back over generated stored descriptors
// (fixed seeds).

#include "core/messages/mainmessages.h"
#include "tests/psieditor/nitroundtrip.h"
#include "tests/psieditor/support/recordingsink.h"

using namespace nitroundtrip;

class EditRoundTripNitListsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorPage_data() { DescriptorRows(1); }
    void descriptorPage()
    {
        QFETCH(int, index);
        CheckDescriptorPage(index);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripNitListsTest)
#include "edit_roundtrip_nitlists_qtest.moc"
