// Stored PMT and CAT items made from fixed seeds, shown on the real page and
// confirmed without an edit: the bytes come back identical, or the page
// refuses with its message and writes nothing. A failing seed prints the
// stored and the written bytes.
//
// Refusals met on the way are the pages' own checks: a video frame rate code
// outside 1-15 (0 is forbidden), an ISO 639 audio type 4-63 or a repeated
// language, more than 250 private bytes, a user-defined CAT tag outside its
// ranges.

#include "psieditor/catitemeditor.h"
#include "psieditor/itemeditor.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/pmtitemeditor.h"

#include "core/messages/mainmessages.h"
#include "psi/tabletree.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/psieditor/pmtcatgen.h"
#include "tests/psieditor/support/storedgen.h"

#include <QTest>

#include <functional>
#include <memory>

using namespace psieditor;
using namespace psieditortest;
using namespace pmtcatgen;
using storedgen::Gen;

namespace {

// Builds a stored descriptor or section from a seed, has the page take it and confirm it, and
// reduces the outcome to a Run that an Oracle judges. PMT descriptor pages are called directly
// through showDescriptor and encode, while CAT and PMT items go through a prepared editor, with a
// tree built from a one-section table. Pages and editors are reused for all items of a data row,
// so the state one item leaves behind is part of what is tested. Each row ends with the Oracle's
// verify, which reports the collected differences and limits the share of refusals.
constexpr int ItemsPerPage = 1000;
QByteArray WireOf(const psi::TDescriptorSlot &d)
{
    // Tag, length, then as many data bytes as the length says, so a descriptor of length 4 gives 6
    // bytes. Data beyond the length takes no part in a comparison.
    QByteArray b;
    b.append(char(d.tag));
    b.append(char(d.length));
    b.append(reinterpret_cast<const char *>(d.data.data()), d.length);
    return b;
}

// What OK without an edit made of one stored item.
struct Run {
    // Set for a refusal on confirming and also when the item could not be opened; the default of
    // untouched then stands, so the Oracle takes it as a plain refusal.
    bool refused = false;
    bool untouched = true; // a refusal wrote nothing
    QByteArray written;
};

// ---- Running the pages -------------------------------------------------------------

Run RunPMTDescriptor(PMTDescriptorPages &pages, PMTPage which, const psi::TDescriptorSlot &stored)
{
    PMTDescriptorPage *page = pages.page(which);
    page->showDescriptor(stored);
    // The target starts with recognisable bytes, EE 03 01 02 03, instead of empty. A refusal that
    // still wrote into it shows against the copy, and an accepted item that wrote nothing would
    // return these bytes instead of the stored ones.
    psi::TDescriptorSlot out = storedgen::Descriptor(0xEE, QByteArray("\x01\x02\x03", 3));
    const psi::TDescriptorSlot before = out;
    Run run;
    run.refused = bool(page->encode(QStringLiteral("Modify"), PMTPageItemKey(which), out));
    run.untouched = out == before;
    run.written = WireOf(out);
    return run;
}

// The sheet in an editor that is prepared and confirmed, not shown; one
// editor takes item after item.
struct Sheet {
    TPSIEditor editor;
    // The editor takes ownership of the page, which then serves item after item.
    Sheet(EditorSheet sheet, std::unique_ptr<ItemEditorPage> page) { editor.setPage(sheet, std::move(page)); }
    // False when the editor did not open on the item.
    bool ok(const ItemEditRequest &request)
    {
        // The result of the item before would otherwise remain, and accepted() could report a
        // ResultYes that belongs to it.
        editor.setResult(0);
        if (!editor.prepare(request))
            return false;
        editor.acceptItem();
        // True says only that the item was opened and OK was run; whether OK went through is what
        // accepted() tells.
        return true;
    }
    bool accepted() const { return editor.result() == ResultYes; }
};

// Copies the elements as raw bytes. The size is taken as the number of elements, so it fits only
// containers of one-byte elements.
QByteArray Bytes(const auto &array) { return QByteArray(reinterpret_cast<const char *>(array.data()), int(array.size())); }

// The table and the tree are locals whose addresses go into the request, so the item must be
// prepared, confirmed and read out before this returns.
Run RunCAT(Sheet &sheet, const QString &itemKind, const psi::TCATSection &stored)
{
    psi::CATArray cats{stored};
    psi::PsiTree tree;
    psi::DisplayDeviceTable(tree, &cats, 0);
    const bool section = itemKind == QLatin1String("Section");
    psi::PsiTreeNode *node = FindNode(tree.top, [section](const psi::PsiTreeNode &n) {
        return section ? n.ref.target == psi::DataRef::Target::Section : n.ref.target == psi::DataRef::Target::Descriptor;
    });
    Run run;
    // The order matters: without a node no request is made, and the workspace is read only after
    // the editor has opened.
    if (!node || !sheet.ok(NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("QAM"), itemKind,
                                              QStringLiteral("CAT"), node, &cats, 0, TableModeDeviceArray))) {
        run.refused = true;
        return run;
    }
    const ItemWorkspace &work = sheet.editor.workspace();
    run.refused = !sheet.accepted();
    // The two item kinds come back by different ways: a section as the changed node record, a
    // descriptor as the new item.
    if (section) {
        const auto *record = work.nodeRecord ? std::get_if<psi::TCATSection>(&*work.nodeRecord) : nullptr;
        run.untouched = !work.nodeRecordChanged;
        // Only the header bytes are handed back for a section, which is also all that catItems
        // compares. Without a record the result is empty and so differs from the stored bytes.
        run.written = record ? Bytes(record->header.bytes) : QByteArray();
    } else {
        const auto *slot = work.newItem ? std::get_if<psi::TDescriptorSlot>(&*work.newItem) : nullptr;
        // A descriptor counts as written as soon as the workspace holds one, so a refusal must
        // leave newItem without a slot.
        run.untouched = !slot;
        run.written = slot ? WireOf(*slot) : QByteArray();
    }
    return run;
}

Run RunPMT(Sheet &sheet, const QString &itemKind, const psi::TPMTSection &stored)
{
    psi::PMTArray pmts{stored};
    psi::PMTInfoArray pids{0x20};
    psi::PsiTree tree;
    psi::PMTPidSource source;
    // The source only points to the PID list, so the list must live at least until the tree is
    // built.
    source.pmtPids = &pids;
    psi::DisplayDeviceTable(tree, &pmts, 0, source);
    const bool section = itemKind == QLatin1String("Section");
    psi::PsiTreeNode *node = FindNode(tree.top, [section](const psi::PsiTreeNode &n) {
        return section ? n.image == psi::PsiImage::PMTProgram : psi::IsStreamNode(n);
    });
    Run run;
    if (!node || !sheet.ok(NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("QAM"), itemKind,
                                              QStringLiteral("PMT"), node, &pmts, 0, TableModeDeviceArray))) {
        run.refused = true;
        return run;
    }
    const ItemWorkspace &work = sheet.editor.workspace();
    run.refused = !sheet.accepted();
    // Here both kinds, section and stream entry, come back in the node record, so one flag serves
    // both.
    run.untouched = !work.nodeRecordChanged;
    if (section) {
        const auto *record = work.nodeRecord ? std::get_if<psi::TPMTSection>(&*work.nodeRecord) : nullptr;
        run.written = record ? Bytes(record->header.bytes) : QByteArray();
    } else if (const auto *entry = work.nodeRecord ? std::get_if<psi::TPMTStream>(&*work.nodeRecord) : nullptr) {
        // Stream type, PID bytes and length bytes, in the order in which pmtItems puts together
        // the stored side; the two must be changed together. The descriptors of the stream are not
        // compared.
        run.written = QByteArray(1, char(entry->streamType)) + Bytes(entry->elementaryPid.b) + Bytes(entry->esInfoLength.b);
    }
    return run;
}

// Collects the seeds whose OK wrote something else than stored.
class Oracle {
public:
    explicit Oracle(const char *page) : m_page(page) {}
    // There are two good outcomes: a refusal that wrote nothing, and an accepted item with equal
    // bytes. A refusal that did write is a failure even if the bytes happen to be equal.
    void check(uint32_t seed, const QByteArray &stored, const Run &run)
    {
        ++m_items;
        if (run.refused) {
            ++m_refused;
            if (run.untouched)
                return;
        } else if (run.written == stored) {
            return;
        }
        // Only the first five differences are kept as text; the count below goes on, so the total
        // in the message is right.
        if (m_failures.size() < 5)
            m_failures << QStringLiteral("%1 seed %2%3\n  stored  %4\n  written %5")
                              .arg(QLatin1String(m_page))
                              .arg(seed)
                              .arg(run.refused ? QStringLiteral(" (refused, yet written)") : QString())
                              .arg(storedgen::Hex(stored), storedgen::Hex(run.written));
        ++m_failed;
    }
    // Call it last in a test: a failing QVERIFY2 leaves only this method, not its caller. Of 1000
    // items 499 may be refused, but 500 fail, and so does a run without any items.
    void verify() const
    {
        qInfo("%s: %d items, %d refused by the page's checks", m_page, m_items, m_refused);
        QVERIFY2(m_failed == 0, qPrintable(QStringLiteral("%1 of %2 items changed:\n").arg(m_failed).arg(m_items)
                                           + m_failures.join(QLatin1Char('\n'))));
        // Most items pass the page's checks: the generator does not steer around them.
        QVERIFY2(m_refused * 2 < m_items, qPrintable(QStringLiteral("%1: %2 of %3 refused")
                                                         .arg(QLatin1String(m_page))
                                                         .arg(m_refused)
                                                         .arg(m_items)));
    }

private:
    // Not copied, so the name must outlive the Oracle; the callers pass the name of a page kind
    // they hold or the current data tag.
    const char *m_page;
    int m_items = 0;
    int m_refused = 0;
    int m_failed = 0;
    QStringList m_failures;
};

} // namespace

class GeneratedPMTCATTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&m_sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void pmtDescriptorPages_data()
    {
        QTest::addColumn<int>("kind");
        const std::vector<PageKind> kinds = PMTPageKinds();
        for (int k = 0; k < int(kinds.size()); ++k)
            QTest::newRow(kinds[std::size_t(k)].name) << k;
    }
    void pmtDescriptorPages()
    {
        QFETCH(int, kind);
        const PageKind page = PMTPageKinds()[std::size_t(kind)];
        BoxCloser boxes;
        PMTDescriptorPages pages;
        Oracle oracle(page.name);
        for (int k = 1; k <= testseeds::Count(ItemsPerPage); ++k) {
            const uint32_t seed = testseeds::Seed(uint32_t(k));
            // The row number is mixed in, so equal seeds give different items on different pages:
            // seed 1 becomes 7922 in row 3 and 7923 in row 4. A failure prints the seed before
            // mixing, so the row is needed as well to get the item again.
            Gen g(seed * 7919u + uint32_t(kind));
            const uint8_t tag = page.tag(g);
            const psi::TDescriptorSlot stored = storedgen::Descriptor(tag, g.sometimesShort(page.data(g)));
            oracle.check(seed, WireOf(stored), RunPMTDescriptor(pages, page.page, stored));
        }
        oracle.verify();
    }

    void catItems_data()
    {
        QTest::addColumn<QString>("itemKind");
        QTest::newRow("ca") << QStringLiteral("CA");
        QTest::newRow("user defined") << QStringLiteral("Generic");
        QTest::newRow("section") << QStringLiteral("Section");
    }
    void catItems()
    {
        QFETCH(QString, itemKind);
        BoxCloser boxes;
        Sheet sheet(EditorSheet::CAT, std::make_unique<CATItemPage>(nullptr, 0));
        Oracle oracle(QTest::currentDataTag());
        for (int k = 1; k <= testseeds::Count(ItemsPerPage); ++k) {
            const uint32_t seed = testseeds::Seed(uint32_t(k));
            // The length of the kind's name tells the rows apart: seed 1 becomes 104731 for CA and
            // 104736 for Generic. Section has seven letters as well and thus puts the same
            // descriptors into its sections.
            Gen g(seed * 104729u + uint32_t(itemKind.size()));
            const bool ca = itemKind == QLatin1String("CA");
            // A user-defined tag within the page's range now and then outside it.
            const uint8_t tag = ca ? 0x09 : (g.chance(90) ? uint8_t(g.chance(50) ? g.between(0x11, 0x3F) : g.between(0x80, 0xFE)) : g.byte());
            const psi::TDescriptorSlot d = storedgen::Descriptor(tag, g.sometimesShort(ca ? CAData(g) : AnyLength(g)));
            // Only the sixth byte is drawn. The expected bytes are taken from the finished section
            // below, so whatever CATWith sets in the header is included.
            const std::array<uint8_t, 8> header{0x01, 0xB0, 0, 0xFF, 0xFF, g.byte(), 0, 0};
            const psi::TCATSection stored = CATWith(d, header);
            const QByteArray storedBytes = itemKind == QLatin1String("Section") ? Bytes(stored.header.bytes) : WireOf(d);
            oracle.check(seed, storedBytes, RunCAT(sheet, itemKind, stored));
        }
        oracle.verify();
    }

    void pmtItems_data()
    {
        QTest::addColumn<QString>("itemKind");
        QTest::newRow("section header") << QStringLiteral("Section");
        QTest::newRow("stream entry") << QStringLiteral("PMTTS");
    }
    void pmtItems()
    {
        QFETCH(QString, itemKind);
        BoxCloser boxes;
        Sheet sheet(EditorSheet::PMT, std::make_unique<PMTItemPage>());
        Oracle oracle(QTest::currentDataTag());
        for (int k = 1; k <= testseeds::Count(ItemsPerPage); ++k) {
            const uint32_t seed = testseeds::Seed(uint32_t(k));
            // Unsigned arithmetic wraps around, which is harmless here because it does so the same
            // way on each run: from seed 278 on the product exceeds 32 bits, and 278 itself gives
            // 10102618 before the name length is added.
            Gen g(seed * 15485863u + uint32_t(itemKind.size()));
            const psi::TPMTSection stored = StoredPMT(g);
            // Refers into the section above, which must have at least one stream and must stay
            // alive while the entry is used.
            const psi::TPMTStream &entry = stored.streams[0];
            const QByteArray storedBytes = itemKind == QLatin1String("Section")
                ? Bytes(stored.header.bytes)
                : QByteArray(1, char(entry.streamType)) + Bytes(entry.elementaryPid.b) + Bytes(entry.esInfoLength.b);
            oracle.check(seed, storedBytes, RunPMT(sheet, itemKind, stored));
        }
        oracle.verify();
    }

private:
    RecordingSink m_sink;
};

QTEST_MAIN(GeneratedPMTCATTest)
#include "generated_pmtcat_qtest.moc"
