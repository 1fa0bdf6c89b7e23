// The NIT sheet filled from generated stored items and confirmed without an
// edit: every descriptor page, the section header and the transport-stream
// entry give back the stored bytes, or refuse with a known message and hand
// nothing back.

#include "tests/psieditor/nitgenerated.h"

#include <QTest>

#include <memory>

using namespace psieditor;
using namespace nitgen;

// Draws stored NIT items from seeds, puts each one in a workspace, has Confirm open and accept it
// on a NITItemPage, and compares what was written with what was stored. The path is the same in
// all three tests: seed, Gen, stored item, nodeRecord, Result, checks. Descriptors may be refused
// with a message Known finds in the kind's list, while section headers and transport streams must
// come through without a refusal. A page serves several items in a row before a new one is made,
// so values left over from the previous item would show up as a difference.
class GeneratedNitTest : public QObject {
    Q_OBJECT
    RecordingSink sink;

private slots:
    // Qt Test calls init and cleanup around each data row, so the sink is in place before a page
    // is built and is taken away again afterwards.
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void descriptorsComeBackAsStored_data();
    void descriptorsComeBackAsStored();
    void sectionHeadersComeBackAsStored();
    void transportStreamsComeBackAsStored();
};


// A row carries the index into Kinds(), not the kind itself, because the index also picks the
// seeds. Putting a kind in the middle of the list therefore gives the later rows other items.
void GeneratedNitTest::descriptorsComeBackAsStored_data()
{
    QTest::addColumn<int>("kind");
    const std::vector<DescriptorKind> kinds = Kinds();
    for (std::size_t i = 0; i < kinds.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("%1 in %2").arg(QLatin1String(kinds[i].key), QLatin1String(kinds[i].loop))))
            << int(i);
}

void GeneratedNitTest::descriptorsComeBackAsStored()
{
    QFETCH(int, kind);
    // A copy, so it stays valid even if the list Kinds() returns is a temporary.
    const DescriptorKind k = Kinds()[std::size_t(kind)];
    const ItemEditRequest request = Modify(QLatin1String(k.key), QLatin1String(k.loop));
    int kept = 0;
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < testseeds::Count(ItemsPerKind); ++item) {
        // Item 0 always makes a page, since 0 modulo anything is 0, so the page is never null when
        // it is dereferenced below.
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        // The factor keeps the rows' numbers apart as long as a row has at most 100003 items: item
        // 5 of kind 2 asks for number 200011, item 5 of kind 3 for 300014.
        const uint32_t seed = testseeds::Seed(uint32_t(kind * 100003 + item));
        Gen g(seed);
        // A negative tag in the table means that the tag is drawn too. It is drawn before the
        // data, and changing that order would change the item a seed stands for.
        const uint8_t tag = k.tag >= 0 ? uint8_t(k.tag) : g.byte();
        const psi::TDescriptorSlot stored = storedgen::Descriptor(tag, g.sometimesShort(k.data(g)));
        ItemWorkspace work;
        work.nodeRecord = stored;
        const Result r = Confirm(*page, request, work, sink);
        const QString where = QStringLiteral("seed %1, stored %2").arg(seed).arg(storedgen::Hex(WireOf(stored)));
        QVERIFY2(r.shown, qPrintable(where + QStringLiteral(": not shown")));
        // A known refusal ends the item here and does not count as kept; an unknown one fails the
        // row.
        if (!r.refusal.isEmpty()) {
            QVERIFY2(Known(k.refusals, r.refusal), qPrintable(where + QStringLiteral(": refused with ") + r.refusal));
            continue;
        }
        // Null both when nothing was written and when the record written is of another type, so
        // the next check covers both.
        const auto *written = r.written ? std::get_if<psi::TDescriptorSlot>(&*r.written) : nullptr;
        QVERIFY2(written, qPrintable(where + QStringLiteral(": nothing written")));
        QVERIFY2(WireOf(*written) == WireOf(stored),
                 qPrintable(where + QStringLiteral("\n  written %1").arg(storedgen::Hex(WireOf(*written)))));
        ++kept;
    }
    // Most items come back: the refusals stay the exception.
    QVERIFY2(kept > testseeds::Count(ItemsPerKind) / 2, qPrintable(QStringLiteral("only %1 kept").arg(kept)));
}


void GeneratedNitTest::sectionHeadersComeBackAsStored()
{
    const ItemEditRequest request = Modify(QStringLiteral("Section"), QString());
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < testseeds::Count(ItemsPerKind); ++item) {
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        // The descriptor rows count up from 0 and the streams start at 8000001, so the section
        // headers have a number range of their own.
        const uint32_t seed = testseeds::Seed(uint32_t(7000001 + item));
        Gen g(seed);
        const psi::TNITSection stored = StoredSection(g);
        ItemWorkspace work;
        work.nodeRecord = stored;
        const Result r = Confirm(*page, request, work, sink);
        const QString where = QStringLiteral("seed %1, stored %2").arg(seed).arg(storedgen::Hex(SectionBytes(stored)));
        // Stricter than for descriptors: one refusal fails the test. The text after the colon is
        // empty when the sheet was not shown at all.
        QVERIFY2(r.shown && r.refusal.isEmpty(), qPrintable(where + QStringLiteral(": ") + r.refusal));
        const auto *written = r.written ? std::get_if<psi::TNITSection>(&*r.written) : nullptr;
        QVERIFY2(written, qPrintable(where + QStringLiteral(": nothing written")));
        // Compares the whole records; the bytes only serve the failure message.
        QVERIFY2(*written == stored,
                 qPrintable(where + QStringLiteral("\n  written %1").arg(storedgen::Hex(SectionBytes(*written)))));
    }
}

void GeneratedNitTest::transportStreamsComeBackAsStored()
{
    const ItemEditRequest request = Modify(QStringLiteral("TransportStream"), QString());
    std::unique_ptr<NITItemPage> page;
    for (int item = 0; item < testseeds::Count(ItemsPerKind); ++item) {
        if (item % ItemsPerSheet == 0)
            page = std::make_unique<NITItemPage>();
        const uint32_t seed = testseeds::Seed(uint32_t(8000001 + item));
        Gen g(seed);
        const psi::TNITTransportStream stored = StoredStream(g);
        ItemWorkspace work;
        work.nodeRecord = stored;
        const Result r = Confirm(*page, request, work, sink);
        const QString where = QStringLiteral("seed %1, stored %2").arg(seed).arg(storedgen::Hex(StreamBytes(stored)));
        QVERIFY2(r.shown && r.refusal.isEmpty(), qPrintable(where + QStringLiteral(": ") + r.refusal));
        const auto *written = r.written ? std::get_if<psi::TNITTransportStream>(&*r.written) : nullptr;
        QVERIFY2(written, qPrintable(where + QStringLiteral(": nothing written")));
        // As with the section header, equality of the records decides, not the bytes that are
        // printed.
        QVERIFY2(*written == stored,
                 qPrintable(where + QStringLiteral("\n  written %1").arg(storedgen::Hex(StreamBytes(*written)))));
    }
}

// Every control of every NIT page, of the section header and of the
// transport-stream entry: changed from X to Y and confirmed, filled anew from
// what was written, changed back to X and confirmed. The bytes are the
// stored ones, but for the rewrites the sheet makes of an edited field
QTEST_MAIN(GeneratedNitTest)
#include "generated_nit_qtest.moc"
