// The edit round trip inside a whole document (tests/psieditor/support/
// docroundtrip.h): each descriptor page of the SDT, PMT, NIT and CAT sheets
// over generated documents (fixed seeds), its descriptor among others in
// every loop of every table. Each field edited there and back, and each
// list's Add and Delete, must leave every byte of the document outside the
// edited descriptor as stored.

#include "core/messages/mainmessages.h"
#include "tests/psieditor/nitgenerated.h"
#include "tests/psieditor/pmtcatgen.h"
#include "tests/psieditor/support/docroundtrip.h"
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

// A private tag no page of the sheets takes for its own.
uint8_t PrivateTag(Gen &g) { return uint8_t(g.between(0x84, 0xFE)); }

struct DocumentPage {
    const char *page; // the page's name in the page oracle
    Loop loop;
    std::function<psi::TDescriptorSlot(Gen &)> stored;
};

std::function<psi::TDescriptorSlot(Gen &)> SdtCase(const char *page)
{
    for (const sdtgen::PageCase &c : sdtgen::PageCases())
        if (QLatin1String(c.page) == QLatin1String(page))
            return c.make;
    return {};
}

std::function<psi::TDescriptorSlot(Gen &)> PmtCase(const char *name)
{
    for (const pmtcatgen::PageKind &k : pmtcatgen::PMTPageKinds())
        if (QLatin1String(k.name) == QLatin1String(name))
            return [k](Gen &g) {
                const uint8_t tag = k.page == psieditor::PMTPage::Generic ? PrivateTag(g) : k.tag(g);
                // Grids of a few entries: the rows edited are the first, middle and last.
                const bool grid = k.page == psieditor::PMTPage::VBIData || k.page == psieditor::PMTPage::Teletext ||
                                  k.page == psieditor::PMTPage::Subtitling ||
                                  k.page == psieditor::PMTPage::ISO639Language;
                const QByteArray data = k.data(g);
                return storedgen::Descriptor(tag, g.sometimesShort(grid ? data.left(40) : data));
            };
    return {};
}

std::function<psi::TDescriptorSlot(Gen &)> NitCase(const char *key, const char *loop)
{
    for (const nitgen::DescriptorKind &k : nitgen::Kinds())
        if (QLatin1String(k.key) == QLatin1String(key) && QLatin1String(k.loop) == QLatin1String(loop))
            return [k](Gen &g) {
                const uint8_t tag = k.tag >= 0 ? uint8_t(k.tag) : PrivateTag(g);
                return storedgen::Descriptor(tag, g.sometimesShort(k.data(g)));
            };
    return {};
}

const std::vector<DocumentPage> &Pages()
{
    static const std::vector<DocumentPage> pages = {
        {"sdt generic", Loop::SDTService,
         [](Gen &g) { return storedgen::Descriptor(PrivateTag(g), g.bytes(g.between(0, 60))); }},
        {"sdt multilingual", Loop::SDTService, SdtCase("sdt multilingual")},
        {"sdt mosaic", Loop::SDTService, SdtCase("sdt mosaic")},
        {"sdt linkage", Loop::SDTService, SdtCase("sdt linkage")},
        {"sdt nvod", Loop::SDTService, [](Gen &g) { return storedgen::Descriptor(0x4B, g.bytes(g.between(0, 40))); }},
        {"sdt caid", Loop::SDTService, [](Gen &g) { return storedgen::Descriptor(0x53, g.bytes(g.between(0, 20))); }},
        {"sdt telephone", Loop::SDTService, SdtCase("sdt telephone")},
        {"sdt data broadcast", Loop::SDTService, SdtCase("sdt data broadcast")},
        {"sdt private data", Loop::SDTService, SdtCase("sdt private data")},
        {"pmt vbi", Loop::PMTStream, PmtCase("vbi")},
        {"pmt teletext", Loop::PMTStream, PmtCase("teletext")},
        {"pmt subtitling", Loop::PMTStream, PmtCase("subtitling")},
        {"pmt generic", Loop::PMTProgram, PmtCase("generic")},
        {"pmt video", Loop::PMTStream, PmtCase("video")},
        {"pmt audio", Loop::PMTStream, PmtCase("audio")},
        {"pmt iso639", Loop::PMTStream, PmtCase("iso639")},
        {"pmt max bitrate", Loop::PMTProgram, PmtCase("max bitrate")},
        {"pmt private indicator", Loop::PMTStream, PmtCase("private indicator")},
        {"pmt ca", Loop::PMTStream, PmtCase("ca")},
        {"nit network name", Loop::NITNetwork, NitCase("NetworkName", "NIT")},
        // The document window opens a multilingual network name (0x5B) on
        // the generic page, as every tag its key table does not name.
        {"nit network generic", Loop::NITNetwork, NitCase("Generic", "NIT")},
        {"nit network linkage", Loop::NITNetwork, NitCase("Linkage", "NIT")},
        {"nit cable", Loop::NITStream, NitCase("CaDes", "TransportStream")},
        {"nit satellite", Loop::NITStream, NitCase("SatDes", "TransportStream")},
        {"nit service list", Loop::NITStream, NitCase("ServiceList", "TransportStream")},
        {"nit ts generic", Loop::NITStream, NitCase("Generic", "TransportStream")},
        {"nit announcement", Loop::NITStream, NitCase("Announce", "TransportStream")},
        {"nit stuffing", Loop::NITStream, NitCase("Stuffing", "TransportStream")},
        {"nit lcn", Loop::NITStream, NitCase("LogicalChannel", "TransportStream")},
        {"cat ca", Loop::CAT,
         [](Gen &g) { return storedgen::Descriptor(0x09, g.sometimesShort(g.bytes(g.between(4, 16)))); }},
        {"cat generic", Loop::CAT, [](Gen &g) { return storedgen::Descriptor(PrivateTag(g), g.bytes(g.between(0, 60))); }},
        {"sdt service", Loop::SDTService, SdtCase("sdt service")},
    };
    return pages;
}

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
        for (int k = 0; k < documents && faults.size() < 5; ++k) {
            const uint32_t seed = testseeds::Seed(700000u + 1000u * uint32_t(index) + uint32_t(k));
            Gen g(seed);
            const psi::TPSIDocument base = docroundtrip::Document(g);
            const docroundtrip::Place at = docroundtrip::PlaceIn(g, base, p.loop);
            const psi::TPSIDocument doc = docroundtrip::WithPlaceAt(base, at);
            const psi::TDescriptorSlot stored = p.stored(g);
            auto found = std::make_shared<docroundtrip::DocumentFaults>();
            const pageoracle::HarnessMaker<psi::TDescriptorSlot> harness = [doc, at, found] {
                return std::make_unique<docroundtrip::DocumentHarness>(doc, at, found);
            };
            editroundtrip::Report r =
                editroundtrip::RoundTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf);
            editroundtrip::ListRoundTrip<psi::TDescriptorSlot>(p.page, harness, stored, pageoracle::WireOf, r);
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
