// The unchanged-OK oracle of the item editor: a real page filled from stored
// bytes and confirmed without an edit writes the stored bytes back, or
// refuses. Shared by the generated tests and the editor-page fuzz target.
#pragma once

#include "psi/psirecords.h"
#include "psieditor/catitemeditor.h"
#include "psieditor/itemeditor.h"
#include "psieditor/mosaicdialog.h"
#include "psieditor/nitdescriptorpages.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/sdtdescriptorpages.h"
#include "psieditor/sdtitemeditor.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace pageoracle {

// What OK without an edit made of the stored item: the bytes written, or the
// refusal (its text, or a word when it was shown elsewhere).
struct Outcome {
    QByteArray bytes;
    QString refusal;
    bool refused() const { return !refusal.isEmpty(); }
};

inline QByteArray WireOf(const psi::TDescriptorSlot &d)
{
    QByteArray b;
    b.append(char(d.tag));
    b.append(char(d.length));
    b.append(reinterpret_cast<const char *>(d.data.data()), d.length);
    return b;
}

inline Outcome Refused(const psieditor::EditorMessage &m)
{
    return {{}, m.text.isEmpty() ? QStringLiteral("(shown)") : m.text};
}

inline Outcome Written(const psieditor::PageVerdict &verdict, const QByteArray &bytes)
{
    return verdict ? Refused(*verdict) : Outcome{bytes, {}};
}

using DescriptorRun = std::function<Outcome(const psi::TDescriptorSlot &)>;

// What OK made of an item: the item written, or the refusal.
template <typename Item>
struct Confirmed {
    std::optional<Item> item;
    QString refusal;
};

// One page of the editor as the operator meets it: opened on a stored item
// (a fresh page each time), then confirmed with OK. The edit round trip
// (editroundtrip.h) edits the controls under what open() returns in between.
template <typename Item>
class Harness {
public:
    virtual ~Harness() = default;
    // A fresh page filled from `stored`: the widget whose controls the
    // operator edits, or null when the page cannot show the item.
    virtual QWidget *open(const Item &stored) = 0;
    // OK on the page opened last.
    virtual Confirmed<Item> ok() = 0;
};
template <typename Item>
using HarnessMaker = std::function<std::unique_ptr<Harness<Item>>()>;

template <typename Item>
Confirmed<Item> RefusedItem(const psieditor::EditorMessage &m)
{
    return {std::nullopt, m.text.isEmpty() ? QStringLiteral("(shown)") : m.text};
}

// The unchanged-OK run of a harness: opened on the stored item, OK at once.
template <typename Item>
Outcome UnchangedOutcome(Harness<Item> &h, const Item &stored, const std::function<QByteArray(const Item &)> &bytesOf)
{
    if (!h.open(stored))
        return Outcome{{}, QStringLiteral("(not shown)")};
    const Confirmed<Item> c = h.ok();
    return c.item ? Outcome{bytesOf(*c.item), {}} : Outcome{{}, c.refusal};
}

inline DescriptorRun UnchangedRun(HarnessMaker<psi::TDescriptorSlot> make)
{
    return [make](const psi::TDescriptorSlot &d) {
        std::unique_ptr<Harness<psi::TDescriptorSlot>> h = make();
        return UnchangedOutcome<psi::TDescriptorSlot>(*h, d, WireOf);
    };
}

// A descriptor page with fill/encode (the NIT and SDT pages).
template <typename Page>
class FilledPageHarness : public Harness<psi::TDescriptorSlot> {
public:
    explicit FilledPageHarness(std::function<Page *()> make) : m_make(std::move(make)) {}
    QWidget *open(const psi::TDescriptorSlot &d) override
    {
        m_page.reset(m_make());
        return m_page->fill(d) ? m_page.get() : nullptr;
    }
    Confirmed<psi::TDescriptorSlot> ok() override
    {
        psi::TDescriptorSlot out;
        if (const psieditor::PageVerdict v = m_page->encode(out))
            return RefusedItem<psi::TDescriptorSlot>(*v);
        return {out, {}};
    }

private:
    std::function<Page *()> m_make;
    std::unique_ptr<Page> m_page;
};

template <typename Page>
HarnessMaker<psi::TDescriptorSlot> FilledPageMaker(std::function<Page *()> make)
{
    return [make] { return std::make_unique<FilledPageHarness<Page>>(make); };
}

template <typename Page>
DescriptorRun FilledPage(std::function<Page *()> make)
{
    return UnchangedRun(FilledPageMaker<Page>(std::move(make)));
}

class PmtPageHarness : public Harness<psi::TDescriptorSlot> {
public:
    explicit PmtPageHarness(psieditor::PMTPage which) : m_which(which) {}
    QWidget *open(const psi::TDescriptorSlot &d) override
    {
        m_pages = std::make_unique<psieditor::PMTDescriptorPages>();
        psieditor::PMTDescriptorPage *page = m_pages->page(m_which);
        page->showDescriptor(d);
        return page;
    }
    Confirmed<psi::TDescriptorSlot> ok() override
    {
        psi::TDescriptorSlot out;
        if (const psieditor::PageVerdict v = m_pages->page(m_which)->encode(
                QStringLiteral("Modify"), psieditor::PMTPageItemKey(m_which), out))
            return RefusedItem<psi::TDescriptorSlot>(*v);
        return {out, {}};
    }

private:
    psieditor::PMTPage m_which;
    std::unique_ptr<psieditor::PMTDescriptorPages> m_pages;
};

inline HarnessMaker<psi::TDescriptorSlot> PmtPageMaker(psieditor::PMTPage which)
{
    return [which] { return std::make_unique<PmtPageHarness>(which); };
}

inline DescriptorRun PmtPage(psieditor::PMTPage which) { return UnchangedRun(PmtPageMaker(which)); }

// A sheet page of the item editor on a device table's record (mode 1): the
// record it hands back, or what it changed in place.
using MakeSheet = std::function<psieditor::ItemSheetWidget *()>;
// The sheet each open() fills: a fresh one unless said otherwise.
using SheetSource = std::function<std::shared_ptr<psieditor::ItemSheetWidget>()>;

// Sheets that serve `opens` opens each, for runs where a new sheet costs
// more than the items it is filled with (each open fills it anew).
inline SheetSource ReusedSheets(MakeSheet make, int opens)
{
    auto sheet = std::make_shared<std::shared_ptr<psieditor::ItemSheetWidget>>();
    auto served = std::make_shared<int>(0);
    return [make, opens, sheet, served] {
        if (!*sheet || (*served)++ % opens == 0)
            sheet->reset(make());
        return *sheet;
    };
}

template <typename Record>
class SheetHarness : public Harness<Record> {
public:
    using MakeSheet = pageoracle::MakeSheet;
    // `tableKey` and `loopKey`: the table and descriptor loop of the item,
    // where the sheet tells them apart.
    SheetHarness(MakeSheet make, const QString &itemKind, const QString &deviceKind, const QString &tableKey = {},
                 const QString &loopKey = {}, SheetSource source = {})
        : m_make(std::move(make)), m_source(std::move(source))
    {
        m_request.operation = QStringLiteral("Modify");
        m_request.deviceKind = deviceKind;
        m_request.itemKind = itemKind;
        m_request.tableKey = tableKey;
        m_request.loopKey = loopKey;
        m_request.tableMode = psieditor::TableModeDeviceArray;
    }
    QWidget *open(const Record &stored) override
    {
        m_sheet = m_source ? m_source() : std::shared_ptr<psieditor::ItemSheetWidget>(m_make());
        m_work = {};
        m_work.itemKind = m_request.itemKind;
        m_work.loopKey = m_request.loopKey;
        m_work.nodeRecord = psi::OwnedRecord(stored);
        return m_sheet->showItem(m_request, m_work) ? m_sheet.get() : nullptr;
    }
    Confirmed<Record> ok() override
    {
        if (const psieditor::PageVerdict v = m_sheet->validate(m_request, m_work))
            return RefusedItem<Record>(*v);
        if (const psieditor::PageVerdict v = m_sheet->encode(m_request, m_work))
            return RefusedItem<Record>(*v);
        const psi::OwnedRecord *written = m_work.newItem ? m_work.newItem.get() : &*m_work.nodeRecord;
        if (const Record *record = std::get_if<Record>(written))
            return {*record, {}};
        return {std::nullopt, QStringLiteral("(nothing handed back)")};
    }

private:
    MakeSheet m_make;
    SheetSource m_source;
    psieditor::ItemEditRequest m_request;
    psieditor::ItemWorkspace m_work;
    std::shared_ptr<psieditor::ItemSheetWidget> m_sheet;
};

template <typename Record>
HarnessMaker<Record> SheetMaker(MakeSheet make, const char *itemKind, const char *deviceKind, const char *tableKey = "",
                                const char *loopKey = "", SheetSource source = {})
{
    return [make, itemKind, deviceKind, tableKey, loopKey, source] {
        return std::make_unique<SheetHarness<Record>>(make, QLatin1String(itemKind), QLatin1String(deviceKind),
                                                      QLatin1String(tableKey), QLatin1String(loopKey), source);
    };
}

inline HarnessMaker<psi::TDescriptorSlot> CatPageMaker(const char *itemKind)
{
    return SheetMaker<psi::TDescriptorSlot>([] { return new psieditor::CATItemPage(nullptr, 0); }, itemKind, "QAM");
}

inline DescriptorRun CatPage(const char *itemKind) { return UnchangedRun(CatPageMaker(itemKind)); }

// The cell dialog over one cell record: opened on the cell, OK without an
// edit. Its bytes are the record's fields in order.
inline QByteArray CellBytes(const psi::TMosaicCell &c)
{
    QByteArray b;
    b.append(reinterpret_cast<const char *>(c.head.data()), int(c.head.size()));
    for (uint8_t v : {c.logicalCellPresentationInfo, c.reserved, c.cellLinkageInfo})
        b.append(char(v));
    for (uint16_t v : {c.bouquetId, c.originalNetworkId, c.transportStreamId, c.serviceId, c.eventId}) {
        b.append(char(v >> 8));
        b.append(char(v));
    }
    return b;
}

// The cell dialog over one cell record, OK applied as the dialog's own OK
// applies it (without its message box).
class MosaicDialogHarness : public Harness<psi::TMosaicCell> {
public:
    QWidget *open(const psi::TMosaicCell &stored) override
    {
        m_dialog.reset();
        m_cell = stored;
        m_dialog = std::make_unique<psieditor::TfrmEditMosaic>(&m_cell);
        return m_dialog.get();
    }
    Confirmed<psi::TMosaicCell> ok() override
    {
        psi::TMosaicCell written = m_cell;
        if (const psieditor::PageVerdict v = psieditor::mosaic::ApplyForm(m_dialog->form(), written))
            return RefusedItem<psi::TMosaicCell>(*v);
        return {written, {}};
    }

private:
    psi::TMosaicCell m_cell{};
    std::unique_ptr<psieditor::TfrmEditMosaic> m_dialog;
};

inline HarnessMaker<psi::TMosaicCell> MosaicDialogMaker()
{
    return [] { return std::make_unique<MosaicDialogHarness>(); };
}

inline Outcome MosaicDialogRun(const psi::TMosaicCell &stored)
{
    MosaicDialogHarness h;
    return UnchangedOutcome<psi::TMosaicCell>(h, stored, CellBytes);
}

// Every descriptor page kind of the editor, by name, with the tags it edits
// (empty: any tag).
struct DescriptorPageKind {
    const char *name;
    std::vector<int> tags;
    HarnessMaker<psi::TDescriptorSlot> harness;
    DescriptorRun run = UnchangedRun(harness);
};

inline const std::vector<DescriptorPageKind> &DescriptorPages()
{
    using namespace psieditor;
    static const std::vector<DescriptorPageKind> pages = {
        {"sdt service", {0x48}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtServicePage; })},
        {"sdt generic", {}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtGenericPage; })},
        {"sdt multilingual", {0x5D}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::Multilingual); })},
        {"sdt mosaic", {0x51}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtMosaicPage; })},
        {"sdt linkage", {0x4A}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtLinkagePage; })},
        {"sdt nvod", {0x4B}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::NVOD); })},
        {"sdt caid", {0x53}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::CAID); })},
        {"sdt telephone", {0x57}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtTelephonePage; })},
        {"sdt data broadcast", {0x64}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtDataBroadcastPage; })},
        {"sdt private data", {0x5F}, FilledPageMaker<SdtDescriptorPage>([] { return new SdtPrivateDataPage; })},
        {"nit network name", {0x40}, FilledPageMaker<DescriptorPage>([] { return NewNetworkNamePage(); })},
        {"nit private data", {0x5F}, FilledPageMaker<DescriptorPage>([] { return NewPrivateDataPage(); })},
        {"nit cable", {0x44}, FilledPageMaker<DescriptorPage>([] { return NewCablePage(); })},
        {"nit terrestrial", {0x5A}, FilledPageMaker<DescriptorPage>([] { return NewTerrestrialPage(); })},
        {"nit satellite", {0x43}, FilledPageMaker<DescriptorPage>([] { return NewSatellitePage(); })},
        {"nit multilingual", {0x5B}, FilledPageMaker<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::MultilingualName); })},
        {"nit service list", {0x41}, FilledPageMaker<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::ServiceList); })},
        {"nit lcn", {0x83}, FilledPageMaker<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::LogicalChannel); })},
        {"nit announcement", {0x6E}, FilledPageMaker<DescriptorPage>([] { return new NITAnnouncementPage; })},
        {"nit network generic", {}, FilledPageMaker<DescriptorPage>([] { return new NITGenericPage(true); })},
        {"nit ts generic", {}, FilledPageMaker<DescriptorPage>([] { return new NITGenericPage(false); })},
        {"nit network linkage", {0x4A}, FilledPageMaker<DescriptorPage>([] { return new NITLinkagePage(true); })},
        {"nit ts linkage", {0x4A}, FilledPageMaker<DescriptorPage>([] { return new NITLinkagePage(false); })},
        {"nit stuffing", {0x42}, FilledPageMaker<DescriptorPage>([] { return new NITStuffingPage; })},
        {"pmt vbi", {0x45}, PmtPageMaker(PMTPage::VBIData)},
        {"pmt teletext", {0x56}, PmtPageMaker(PMTPage::Teletext)},
        {"pmt subtitling", {0x59}, PmtPageMaker(PMTPage::Subtitling)},
        {"pmt generic", {}, PmtPageMaker(PMTPage::Generic)},
        {"pmt video", {0x02}, PmtPageMaker(PMTPage::VideoStream)},
        {"pmt audio", {0x03}, PmtPageMaker(PMTPage::AudioStream)},
        {"pmt iso639", {0x0A}, PmtPageMaker(PMTPage::ISO639Language)},
        {"pmt max bitrate", {0x0E}, PmtPageMaker(PMTPage::MaxBitrate)},
        {"pmt private indicator", {0x0F}, PmtPageMaker(PMTPage::PrivateDataIndicator)},
        {"pmt ca", {0x09}, PmtPageMaker(PMTPage::CA)},
        {"cat ca", {0x09}, CatPageMaker("CA")},
        {"cat generic", {}, CatPageMaker("Generic")},
    };
    return pages;
}

inline const DescriptorPageKind *DescriptorPageKindNamed(const QString &name)
{
    for (const DescriptorPageKind &k : DescriptorPages())
        if (name == QLatin1String(k.name))
            return &k;
    return nullptr;
}

inline const DescriptorRun *DescriptorPageRun(const QString &name)
{
    for (const DescriptorPageKind &k : DescriptorPages())
        if (name == QLatin1String(k.name))
            return &k.run;
    return nullptr;
}

// The SDT sheet on a section header or a service entry.
inline QByteArray SectionBytes(const psi::TSDTSection &s)
{
    QByteArray b(reinterpret_cast<const char *>(s.header.bytes.data()), int(s.header.bytes.size()));
    b.append(char(s.originalNetworkId.value() >> 8));
    b.append(char(s.originalNetworkId.value()));
    b.append(char(s.reserved));
    return b;
}

inline QByteArray ServiceBytes(const psi::TSDTService &s)
{
    QByteArray b;
    b.append(char(s.serviceId.value() >> 8));
    b.append(char(s.serviceId.value()));
    b.append(char(s.eitFlags));
    b.append(char(s.statusAndLength.value() >> 8));
    b.append(char(s.statusAndLength.value()));
    for (const psi::TDescriptorSlot &d : s.descriptors)
        b += WireOf(d);
    return b;
}

inline HarnessMaker<psi::TSDTSection> SdtSectionMaker()
{
    return SheetMaker<psi::TSDTSection>([] { return new psieditor::SdtEditorPage; }, "Section", "QAM");
}

inline HarnessMaker<psi::TSDTService> SdtServiceMaker()
{
    return SheetMaker<psi::TSDTService>([] { return new psieditor::SdtEditorPage; }, "ServiceID", "QAM");
}

inline Outcome SdtSectionRun(const psi::TSDTSection &stored)
{
    return UnchangedOutcome<psi::TSDTSection>(*SdtSectionMaker()(), stored, SectionBytes);
}

inline Outcome SdtServiceRun(const psi::TSDTService &stored)
{
    return UnchangedOutcome<psi::TSDTService>(*SdtServiceMaker()(), stored, ServiceBytes);
}

} // namespace pageoracle
