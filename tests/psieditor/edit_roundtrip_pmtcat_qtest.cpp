// Every PMT descriptor page, the CAT pages, the PMT section header and stream
// entry and the CAT section header, over generated stored items (fixed
// seeds): each field the page shows is edited to another valid value and
// back; the bytes written then are the stored ones, or a listed rewrite
// explains them.

#include "core/messages/mainmessages.h"
#include "psieditor/catitemeditor.h"
#include "psieditor/pmtitemeditor.h"
#include "tests/psieditor/pmtcatgen.h"
#include "tests/psieditor/support/roundtripcheck.h"
#include "tests/psieditor/support/modaltest.h"
#include "tests/psieditor/support/recordingsink.h"
#include "tests/support/shares.h"

#include <QTest>

#include <functional>

using namespace psieditor;
using namespace pmtcatgen;

namespace {


QByteArray Bytes(const auto &array) { return QByteArray(reinterpret_cast<const char *>(array.data()), int(array.size())); }

using editroundtrip::Check;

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

// The rows as ordinals of the shares the program runs in (the PMT pages
// first, then the CAT pages, then the headers).
bool InShare(int ordinal) { return testshares::InShare("PMTCAT_ROUNDTRIP_PART", ordinal); }
const int CatPageRow = int(PMTPageKinds().size());
const int HeaderRow = CatPageRow + 2;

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
            if (InShare(k))
                QTest::newRow(kinds[std::size_t(k)].name) << k;
    }
    void pmtDescriptorPage()
    {
        if (!QTest::currentDataTag())
            QSKIP("in another share");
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
        if (InShare(CatPageRow))
            QTest::newRow("cat ca") << true;
        if (InShare(CatPageRow + 1))
            QTest::newRow("cat generic") << false;
    }
    void catDescriptorPage()
    {
        if (!QTest::currentDataTag())
            QSKIP("in another share");
        QFETCH(bool, ca);
        const pageoracle::DescriptorPageKind *oracle = pageoracle::DescriptorPageKindNamed(QLatin1String(QTest::currentDataTag()));
        QVERIFY(oracle);
        Check<psi::TDescriptorSlot>(QTest::currentDataTag(), ca ? 110000u : 120000u,
                                    [ca](Gen &g) { return CATDescriptor(g, ca); }, oracle->harness, pageoracle::WireOf);
    }

    void pmtSectionHeader()
    {
        if (!InShare(HeaderRow))
            QSKIP("in another share");
        Check<psi::TPMTSection>("pmt section header", 130000, StoredPMT,
                                [] { return std::make_unique<PmtSheetOnce<psi::TPMTSection>>("Section"); },
                                [](const psi::TPMTSection &s) { return Bytes(s.header.bytes); });
    }

    void pmtStreamEntry()
    {
        if (!InShare(HeaderRow + 1))
            QSKIP("in another share");
        Check<psi::TPMTStream>("pmt stream entry", 140000, [](Gen &g) { return StoredPMT(g).streams[0]; },
                               [] { return std::make_unique<PmtSheetOnce<psi::TPMTStream>>("PMTTS"); },
                               StreamBytes);
    }

    void catSectionHeader()
    {
        if (!InShare(HeaderRow + 2))
            QSKIP("in another share");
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
