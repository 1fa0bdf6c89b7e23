// Every control of the NIT sheet edited there and back on generated stored
// items, through the whole sheet as the tree opens it (the item kind and
// the loop it hands over): every descriptor kind in each loop, the section
// header and the transport-stream entry. The round trip and its rewrites are
// editroundtrip.h's; the pages alone have theirs in edit_roundtrip_nit*.
// Going back to X is refused here only for a reason RefusedBacks() lists.

#include "tests/psieditor/nitgenerated.h"
#include "tests/psieditor/nitroundtrip.h"
#include "tests/support/shares.h"

#include <QTest>

using namespace psieditor;
using namespace nitgen;

namespace {

constexpr int EditedItemsPerKind = 150;

psieditor::ItemSheetWidget *NewSheet() { return new NITItemPage; }

// A new sheet costs more than many items it is filled with; each open fills
// it anew.
constexpr int OpensPerSheet = 250;

// The first seed of a row: -1 the section header, -2 the transport stream,
// else a descriptor kind.
uint32_t FirstSeed(int kind) { return uint32_t(9000001 + (kind + 2) * 100003); }

bool InShare(int ordinal) { return testshares::InShare("NIT_EDITS_PART", ordinal); }

template <typename Item>
void RoundTrip(const char *page, int kind, const std::function<Item(Gen &)> &make,
               const pageoracle::HarnessMaker<Item> &sheet, const std::function<QByteArray(const Item &)> &bytesOf)
{
    psieditortest::BoxCloser boxes; // the hex routine and the exit handlers tell what they refuse
    const editroundtrip::Report r =
        editroundtrip::Generated<Item, Gen>(page, FirstSeed(kind), EditedItemsPerKind, make, sheet, bytesOf);
    qInfo("%s: %d edits there and back", page, r.edits);
    const QStringList &faults = r.faults;
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(r.edits > 0);
}

} // namespace

class GeneratedNitEditsTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void editsAreWrittenOverTheStoredBytes_data();
    void editsAreWrittenOverTheStoredBytes();
};

void GeneratedNitEditsTest::editsAreWrittenOverTheStoredBytes_data()
{
    QTest::addColumn<int>("kind"); // a descriptor kind, or -1 section, -2 transport stream
    const std::vector<DescriptorKind> kinds = Kinds();
    int ordinal = 0;
    for (std::size_t i = 0; i < kinds.size(); ++i)
        if (InShare(ordinal++))
            QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(kinds[i].key), QLatin1String(kinds[i].loop))))
                << int(i);
    if (InShare(ordinal++))
        QTest::newRow("section header") << -1;
    if (InShare(ordinal++))
        QTest::newRow("transport stream") << -2;
}

void GeneratedNitEditsTest::editsAreWrittenOverTheStoredBytes()
{
    QFETCH(int, kind);
    if (kind == -1) {
        RoundTrip<psi::TNITSection>("nit section header", kind, StoredSection,
                                    pageoracle::SheetMaker<psi::TNITSection>(NewSheet, "Section", "MuxScr", "NIT", "",
                                                                            pageoracle::ReusedSheets(NewSheet, OpensPerSheet)),
                                    SectionBytes);
        return;
    }
    if (kind == -2) {
        RoundTrip<psi::TNITTransportStream>(
            "nit transport stream", kind, StoredStream,
            pageoracle::SheetMaker<psi::TNITTransportStream>(NewSheet, "TransportStream", "MuxScr", "NIT", "",
                                                             pageoracle::ReusedSheets(NewSheet, OpensPerSheet)),
            StreamBytes);
        return;
    }
    const DescriptorKind k = Kinds()[std::size_t(kind)];
    // The page of the kind, by the name its rewrites go by.
    const nitroundtrip::NitPage *page = nullptr;
    for (const nitroundtrip::NitPage &p : nitroundtrip::NitPages)
        if (QLatin1String(p.key) == QLatin1String(k.key) && QLatin1String(p.loop) == QLatin1String(k.loop))
            page = &p;
    QVERIFY(page);
    RoundTrip<psi::TDescriptorSlot>(page->page, kind, nitroundtrip::StoredOf(*page),
                                    pageoracle::SheetMaker<psi::TDescriptorSlot>(
                                        NewSheet, k.key, "MuxScr", "NIT", k.loop, pageoracle::ReusedSheets(NewSheet, OpensPerSheet)),
                                    WireOf);
}

QTEST_MAIN(GeneratedNitEditsTest)
#include "generated_nitedits_qtest.moc"
