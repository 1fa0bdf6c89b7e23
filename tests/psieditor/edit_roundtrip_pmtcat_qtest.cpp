// Every PMT descriptor page, the CAT pages, the PMT section header and stream
// entry and the CAT section header, over generated stored items (fixed
// seeds): each field the page shows is edited to another valid value and
// back; the bytes written then are the stored ones, or a listed rewrite
// explains them.

#include "core/messages/mainmessages.h"
#include "psieditor/catitemeditor.h"
#include "psieditor/pmtitemeditor.h"
#include "tests/psieditor/pmtcatgen.h"
#include "tests/psieditor/support/editroundtrip.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"

#include <QTest>

#include <functional>

using namespace psieditor;
using namespace pmtcatgen;

namespace {

constexpr int ItemsPerPage = 100;

QByteArray Bytes(const auto &array) { return QByteArray(reinterpret_cast<const char *>(array.data()), int(array.size())); }

// Runs the round trip over `ItemsPerPage` generated items; the faults of the
// first items that show any fail the test with their seeds.
template <typename Item>
void Check(const char *page, uint32_t firstSeed, const std::function<Item(Gen &)> &make,
           const pageoracle::HarnessMaker<Item> &harness, const std::function<QByteArray(const Item &)> &bytesOf)
{
    psieditortest::BoxCloser boxes; // the hex routine and the exit handlers tell what they refuse
    QStringList faults;
    int edits = 0;
    for (uint32_t seed = firstSeed; seed < firstSeed + ItemsPerPage && faults.size() < 5; ++seed) {
        Gen g(seed);
        const editroundtrip::Report r = editroundtrip::RoundTrip<Item>(page, harness, make(g), bytesOf);
        edits += r.edits;
        for (const QString &f : r.faults)
            faults << QStringLiteral("seed %1, %2").arg(seed).arg(f);
    }
    qInfo("%s: %d edits there and back", page, edits);
    if (!faults.isEmpty())
        QFAIL(qPrintable(faults.join(QLatin1Char('\n'))));
    QVERIFY(edits > 0);
}

constexpr int GridBytes = 40;
bool IsGridPage(PMTPage p)
{
    return p == PMTPage::VBIData || p == PMTPage::Teletext || p == PMTPage::Subtitling || p == PMTPage::ISO639Language;
}

// A PMT descriptor page of one sheet built once per stored item and filled
// anew at each opening (showing reloads every control of the page): the
// sheet with its ten pages is costly to build for every step.
class PmtPageOnOneSheet : public pageoracle::Harness<psi::TDescriptorSlot> {
public:
    explicit PmtPageOnOneSheet(PMTPage which) : m_which(which) { m_pages.selectPage(which, true); }
    QWidget *open(const psi::TDescriptorSlot &d) override
    {
        PMTDescriptorPage *page = m_pages.page(m_which);
        page->prepareNew();
        page->showDescriptor(d);
        return page;
    }
    pageoracle::Confirmed<psi::TDescriptorSlot> ok() override
    {
        psi::TDescriptorSlot out;
        if (const PageVerdict v = m_pages.page(m_which)->encode(QStringLiteral("Modify"), PMTPageItemKey(m_which), out))
            return pageoracle::RefusedItem<psi::TDescriptorSlot>(*v);
        return {out, {}};
    }

private:
    PMTPage m_which;
    PMTDescriptorPages m_pages;
};

// The PMT sheet on a record of a device table, built once per stored item
// and showing the record anew at each opening.
template <typename Record>
class PmtSheetOnce : public pageoracle::Harness<Record> {
public:
    explicit PmtSheetOnce(const char *itemKind)
    {
        m_request.operation = QStringLiteral("Modify");
        m_request.deviceKind = QStringLiteral("QAM");
        m_request.itemKind = QLatin1String(itemKind);
        m_request.tableMode = TableModeDeviceArray;
    }
    QWidget *open(const Record &stored) override
    {
        m_work = {};
        m_work.itemKind = m_request.itemKind;
        m_work.nodeRecord = psi::OwnedRecord(stored);
        return m_sheet.showItem(m_request, m_work) ? &m_sheet : nullptr;
    }
    pageoracle::Confirmed<Record> ok() override
    {
        if (const PageVerdict v = m_sheet.encode(m_request, m_work))
            return pageoracle::RefusedItem<Record>(*v);
        if (const Record *record = std::get_if<Record>(&*m_work.nodeRecord))
            return {*record, {}};
        return {std::nullopt, QStringLiteral("(nothing handed back)")};
    }

private:
    ItemEditRequest m_request;
    ItemWorkspace m_work;
    PMTItemPage m_sheet;
};

psi::TDescriptorSlot CATDescriptor(Gen &g, bool ca)
{
    const uint8_t tag = ca ? 0x09 : uint8_t(g.chance(50) ? g.between(0x11, 0x3F) : g.between(0x80, 0xFE));
    return storedgen::Descriptor(tag, g.sometimesShort(ca ? CAData(g) : AnyLength(g)));
}

QByteArray StreamBytes(const psi::TPMTStream &s)
{
    return QByteArray(1, char(s.streamType)) + Bytes(s.elementaryPid.b) + Bytes(s.esInfoLength.b);
}

} // namespace

class EditRoundTripPmtCatTest : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMainWindowSink(&sink); }
    void cleanup() { SetMainWindowSink(nullptr); }

    void pmtDescriptorPage_data()
    {
        QTest::addColumn<int>("kind");
        const std::vector<PageKind> kinds = PMTPageKinds();
        for (int k = 0; k < int(kinds.size()); ++k)
            QTest::newRow(kinds[std::size_t(k)].name) << k;
    }
    void pmtDescriptorPage()
    {
        QFETCH(int, kind);
        const PageKind page = PMTPageKinds()[std::size_t(kind)];
        const QByteArray name = "pmt " + QByteArray(page.name);
        QVERIFY(pageoracle::DescriptorPageKindNamed(QLatin1String(name)));
        Check<psi::TDescriptorSlot>(
            name.constData(), 90000u + 1000u * uint32_t(kind),
            [&page](Gen &g) {
                const uint8_t tag = page.tag(g);
                // Grids of a few entries: the fields edited are in the first, middle and last rows.
                const QByteArray data = page.data(g);
                return storedgen::Descriptor(tag, g.sometimesShort(IsGridPage(page.page) ? data.left(GridBytes) : data));
            },
            [which = page.page] { return std::make_unique<PmtPageOnOneSheet>(which); }, pageoracle::WireOf);
    }

    void catDescriptorPage_data()
    {
        QTest::addColumn<bool>("ca");
        QTest::newRow("cat ca") << true;
        QTest::newRow("cat generic") << false;
    }
    void catDescriptorPage()
    {
        QFETCH(bool, ca);
        const pageoracle::DescriptorPageKind *oracle = pageoracle::DescriptorPageKindNamed(QLatin1String(QTest::currentDataTag()));
        QVERIFY(oracle);
        Check<psi::TDescriptorSlot>(QTest::currentDataTag(), ca ? 110000u : 120000u,
                                    [ca](Gen &g) { return CATDescriptor(g, ca); }, oracle->harness, pageoracle::WireOf);
    }

    void pmtSectionHeader()
    {
        Check<psi::TPMTSection>("pmt section header", 130000, StoredPMT,
                                [] { return std::make_unique<PmtSheetOnce<psi::TPMTSection>>("Section"); },
                                [](const psi::TPMTSection &s) { return Bytes(s.header.bytes); });
    }

    void pmtStreamEntry()
    {
        Check<psi::TPMTStream>("pmt stream entry", 140000, [](Gen &g) { return StoredPMT(g).streams[0]; },
                               [] { return std::make_unique<PmtSheetOnce<psi::TPMTStream>>("PMTTS"); },
                               StreamBytes);
    }

    void catSectionHeader()
    {
        Check<psi::TCATSection>(
            "cat section header", 150000,
            [](Gen &g) {
                const std::array<uint8_t, 8> header{0x01, 0xB0, 0, 0xFF, 0xFF, g.byte(), 0, 0};
                return CATWith(CATDescriptor(g, true), header);
            },
            pageoracle::SheetMaker<psi::TCATSection>([] { return new CATItemPage(nullptr, 0); }, "Section", "QAM"),
            [](const psi::TCATSection &s) { return Bytes(s.header.bytes); });
    }

private:
    psieditortest::RecordingSink sink;
};

QTEST_MAIN(EditRoundTripPmtCatTest)
#include "edit_roundtrip_pmtcat_qtest.moc"
