// The edit round trip inside a whole document (tests/psieditor/support/
// docroundtrip.h): each descriptor page of the SDT, PMT, NIT and CAT sheets
// over generated documents (fixed seeds), its descriptor among others in
// every loop of every table. Each field edited there and back, and each
// list's Add and Delete, must leave every byte of the document outside the
// edited descriptor as stored.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/support/docroundtrip.h"
#include "tests/psieditor/support/documentpages.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/support/sdtgen.h"
#include "tests/support/shares.h"

#include <QTest>

#include <functional>
#include <vector>

using docroundtrip::Loop;
using storedgen::Gen;

namespace {

constexpr int DocumentsPerPage = 4;
using documentpages::DocumentPage;
using documentpages::Pages;

} // namespace

class EditRoundTripDocumentTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void pageInDocument_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(Pages().size()); ++i)
            if (testshares::InShare("DOCUMENT_ROUNDTRIP_PART", i))
                QTest::newRow(Pages()[std::size_t(i)].page) << i;
    }
    void pageInDocument()
    {
        QFETCH(int, index);
        const DocumentPage &p = Pages()[std::size_t(index)];
        QVERIFY(p.stored);
        psieditortest::BoxCloser boxes;
        editroundtrip::Report all;
        QStringList faults;
        const int documents = testseeds::Count(DocumentsPerPage);
        // A page whose stored items the documents hold are all refused
        // unedited (a mosaic of cells not connected, say) takes further
        // documents, up to four times as many, until one is edited.
        for (int k = 0; (k < documents || (all.edits + all.listEdits == 0 && k < 4 * documents)) && faults.size() < 5; ++k) {
            const uint32_t seed = testseeds::Seed(700000u + 1000u * uint32_t(index) + uint32_t(k));
            Gen g(seed);
            const psi::TPSIDocument base = docroundtrip::Document(g);
            const docroundtrip::Place at = docroundtrip::PlaceIn(g, base, p.loop);
            const psi::TPSIDocument doc = docroundtrip::WithPlaceAt(base, at);
            auto found = std::make_shared<docroundtrip::DocumentFaults>();
            const pageoracle::HarnessMaker<psi::TDescriptorSlot> harness = [doc, at, found] {
                return std::make_unique<docroundtrip::DocumentHarness>(doc, at, found);
            };
            const psi::TDescriptorSlot stored = documentpages::TakenStored(p, k, g, harness);
            editroundtrip::Report r =
                editroundtrip::RoundTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf);
            editroundtrip::ListRoundTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf, r);
            editroundtrip::MosaicCellTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf, r);
            all.edits += r.edits;
            all.listEdits += r.listEdits;
            for (const QString &known : r.knownFaults)
                qWarning("known product fault: seed %u, %s", seed, qPrintable(known));
            for (const QString &f : r.faults + found->faults)
                faults << QStringLiteral("seed %1, %2").arg(seed).arg(f);
        }
        qInfo("%s: %d edits there and back, %d list edits", p.page, all.edits, all.listEdits);
        if (!faults.isEmpty())
            QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
        // A few documents may hold only descriptors whose edits a page's
        // rules refuse: Add and Delete count then.
        QVERIFY(all.edits + all.listEdits > 0);
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripDocumentTest)
#include "edit_roundtrip_document_qtest.moc"
