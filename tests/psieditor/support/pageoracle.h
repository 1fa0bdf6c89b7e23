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

// A descriptor page with fill/encode (the NIT and SDT pages).
template <typename Page>
DescriptorRun FilledPage(std::function<Page *()> make)
{
    return [make](const psi::TDescriptorSlot &d) {
        std::unique_ptr<Page> page(make());
        if (!page->fill(d))
            return Outcome{{}, QStringLiteral("(not shown)")};
        psi::TDescriptorSlot out;
        const psieditor::PageVerdict verdict = page->encode(out);
        return Written(verdict, WireOf(out));
    };
}

inline DescriptorRun PmtPage(psieditor::PMTPage which)
{
    return [which](const psi::TDescriptorSlot &d) {
        psieditor::PMTDescriptorPages pages;
        psieditor::PMTDescriptorPage *page = pages.page(which);
        page->showDescriptor(d);
        psi::TDescriptorSlot out;
        const psieditor::PageVerdict verdict =
            page->encode(QStringLiteral("Modify"), psieditor::PMTPageItemKey(which), out);
        return Written(verdict, WireOf(out));
    };
}

// A sheet page of the item editor on a device table's record (mode 1): the
// record it hands back, or what it changed in place.
template <typename Record>
Outcome SheetRun(psieditor::ItemSheetWidget &sheet, const QString &itemKind, const QString &deviceKind,
                 const Record &stored, const std::function<QByteArray(const Record &)> &bytesOf)
{
    psieditor::ItemEditRequest request;
    request.operation = QStringLiteral("Modify");
    request.deviceKind = deviceKind;
    request.itemKind = itemKind;
    request.tableMode = psieditor::TableModeDeviceArray;
    psieditor::ItemWorkspace work;
    work.itemKind = itemKind;
    work.nodeRecord = psi::OwnedRecord(stored);
    if (!sheet.showItem(request, work))
        return {{}, QStringLiteral("(not shown)")};
    if (const psieditor::PageVerdict v = sheet.validate(request, work))
        return Refused(*v);
    if (const psieditor::PageVerdict v = sheet.encode(request, work))
        return Refused(*v);
    const psi::OwnedRecord *written = work.newItem ? work.newItem.get() : &*work.nodeRecord;
    const Record *record = std::get_if<Record>(written);
    if (!record)
        return {{}, QStringLiteral("(nothing handed back)")};
    return {bytesOf(*record), {}};
}

inline DescriptorRun CatPage(const char *itemKind)
{
    const QString kind = QLatin1String(itemKind);
    return [kind](const psi::TDescriptorSlot &d) {
        psieditor::CATItemPage sheet(nullptr, 0);
        return SheetRun<psi::TDescriptorSlot>(sheet, kind, QStringLiteral("QAM"), d, WireOf);
    };
}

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

inline Outcome MosaicDialogRun(const psi::TMosaicCell &stored)
{
    psi::TMosaicCell cell = stored;
    psieditor::TfrmEditMosaic dialog(&cell);
    // The dialog's own OK, without its message box: the form it shows,
    // applied to the cell as OK applies it.
    psi::TMosaicCell written = cell;
    if (const psieditor::PageVerdict v = psieditor::mosaic::ApplyForm(dialog.form(), written))
        return Refused(*v);
    return {CellBytes(written), {}};
}

// Every descriptor page kind of the editor, by name, with the tags it edits
// (empty: any tag).
struct DescriptorPageKind {
    const char *name;
    std::vector<int> tags;
    DescriptorRun run;
};

inline const std::vector<DescriptorPageKind> &DescriptorPages()
{
    using namespace psieditor;
    static const std::vector<DescriptorPageKind> pages = {
        {"sdt service", {0x48}, FilledPage<SdtDescriptorPage>([] { return new SdtServicePage; })},
        {"sdt generic", {}, FilledPage<SdtDescriptorPage>([] { return new SdtGenericPage; })},
        {"sdt multilingual", {0x5D}, FilledPage<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::Multilingual); })},
        {"sdt mosaic", {0x51}, FilledPage<SdtDescriptorPage>([] { return new SdtMosaicPage; })},
        {"sdt linkage", {0x4A}, FilledPage<SdtDescriptorPage>([] { return new SdtLinkagePage; })},
        {"sdt nvod", {0x4B}, FilledPage<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::NVOD); })},
        {"sdt caid", {0x53}, FilledPage<SdtDescriptorPage>([] { return new SdtGridPage(SdtGrid::CAID); })},
        {"sdt telephone", {0x57}, FilledPage<SdtDescriptorPage>([] { return new SdtTelephonePage; })},
        {"sdt data broadcast", {0x64}, FilledPage<SdtDescriptorPage>([] { return new SdtDataBroadcastPage; })},
        {"sdt private data", {0x5F}, FilledPage<SdtDescriptorPage>([] { return new SdtPrivateDataPage; })},
        {"nit network name", {0x40}, FilledPage<DescriptorPage>([] { return NewNetworkNamePage(); })},
        {"nit private data", {0x5F}, FilledPage<DescriptorPage>([] { return NewPrivateDataPage(); })},
        {"nit cable", {0x44}, FilledPage<DescriptorPage>([] { return NewCablePage(); })},
        {"nit terrestrial", {0x5A}, FilledPage<DescriptorPage>([] { return NewTerrestrialPage(); })},
        {"nit satellite", {0x43}, FilledPage<DescriptorPage>([] { return NewSatellitePage(); })},
        {"nit multilingual", {0x5B}, FilledPage<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::MultilingualName); })},
        {"nit service list", {0x41}, FilledPage<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::ServiceList); })},
        {"nit lcn", {0x83}, FilledPage<DescriptorPage>([] { return new NITGridPage(nit::NITGrid::LogicalChannel); })},
        {"nit announcement", {0x6E}, FilledPage<DescriptorPage>([] { return new NITAnnouncementPage; })},
        {"nit network generic", {}, FilledPage<DescriptorPage>([] { return new NITGenericPage(true); })},
        {"nit ts generic", {}, FilledPage<DescriptorPage>([] { return new NITGenericPage(false); })},
        {"nit network linkage", {0x4A}, FilledPage<DescriptorPage>([] { return new NITLinkagePage(true); })},
        {"nit ts linkage", {0x4A}, FilledPage<DescriptorPage>([] { return new NITLinkagePage(false); })},
        {"nit stuffing", {0x42}, FilledPage<DescriptorPage>([] { return new NITStuffingPage; })},
        {"pmt vbi", {0x45}, PmtPage(PMTPage::VBIData)},
        {"pmt teletext", {0x56}, PmtPage(PMTPage::Teletext)},
        {"pmt subtitling", {0x59}, PmtPage(PMTPage::Subtitling)},
        {"pmt generic", {}, PmtPage(PMTPage::Generic)},
        {"pmt video", {0x02}, PmtPage(PMTPage::VideoStream)},
        {"pmt audio", {0x03}, PmtPage(PMTPage::AudioStream)},
        {"pmt iso639", {0x0A}, PmtPage(PMTPage::ISO639Language)},
        {"pmt max bitrate", {0x0E}, PmtPage(PMTPage::MaxBitrate)},
        {"pmt private indicator", {0x0F}, PmtPage(PMTPage::PrivateDataIndicator)},
        {"pmt ca", {0x09}, PmtPage(PMTPage::CA)},
        {"cat ca", {0x09}, CatPage("CA")},
        {"cat generic", {}, CatPage("Generic")},
    };
    return pages;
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

inline Outcome SdtSectionRun(const psi::TSDTSection &stored)
{
    psieditor::SdtEditorPage sheet;
    return SheetRun<psi::TSDTSection>(sheet, QStringLiteral("Section"), QStringLiteral("QAM"), stored, SectionBytes);
}

inline Outcome SdtServiceRun(const psi::TSDTService &stored)
{
    psieditor::SdtEditorPage sheet;
    return SheetRun<psi::TSDTService>(sheet, QStringLiteral("ServiceID"), QStringLiteral("QAM"), stored, ServiceBytes);
}

} // namespace pageoracle
