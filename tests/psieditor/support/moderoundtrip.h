// The edit round trip in the editor's other modes, over the generated
// documents of docroundtrip.h:
// - the SDT-other set (table mode 2): a set of two sections of one table,
//   a descriptor of a service of either section opened as the document
//   window in SDT-other mode opens it;
// - the device tables (table mode 1): the document's SDT, NIT, PMT and CAT
//   as the arrays of a device window, shown as the "PSI/SI Tree" dialog
//   shows them; the sheet's record goes through the tree edit ("Modify",
//   "Add", "Delete") and the dialog's OK rebuilds the array;
// - "Add Descriptor" on the document, the set and the device tables: the
//   page of the stored descriptor's kind chosen and filled as it shows it,
//   the descriptor written after the loop's last.
// What an edit hands back must equal what was opened in every byte but the
// edited descriptor and the lengths that count it. For the device tables
// the array wanted is the one the dialog's OK builds from a tree filled
// afresh with the descriptor already in its place: every other
// descriptor, entry and section as stored and in its order.
#pragma once

#include "psi/psidocumentdisplay.h"
#include "psi/psitreeedit.h"
#include "psi/sdtotherset.h"
#include "psi/tablerebuild.h"
#include "psi/tabletree.h"
#include "psieditor/descriptorpage.h"
#include "psieditor/editortexts.h"
#include "psieditor/pmtdescriptorpages.h"
#include "psieditor/tablearraytree.h"
#include "tests/psieditor/support/docroundtrip.h"

#include <QTabWidget>

namespace moderoundtrip {

using docroundtrip::Loop;
using docroundtrip::Place;
using docroundtrip::Sections;
using docroundtrip::SectionDifferences;

// ---- places --------------------------------------------------------------

// `doc` without the descriptor at `at` (the later ones move down); lengths
// counted anew.
inline psi::TPSIDocument WithoutDescriptor(psi::TPSIDocument doc, const Place &at)
{
    psi::TDescriptorSlot *slot = docroundtrip::SlotAt(doc, at);
    const auto erase = [&](auto &loop) {
        for (std::size_t i = 0; i < loop.size(); ++i)
            if (&loop[i] == slot) {
                (void)loop.erase(i);
                return;
            }
    };
    docroundtrip::OnLoopAt(doc, at, erase);
    docroundtrip::CountLengths(doc);
    return doc;
}

// The place after the last descriptor of the loop `at` names.
inline Place LoopEnd(const psi::TPSIDocument &doc, Place at)
{
    for (at.index = 0; docroundtrip::SlotAt(doc, at); ++at.index) {
    }
    return at;
}

// `doc` with `d` put in at `at` (the later ones move on); lengths counted anew.
inline psi::TPSIDocument WithInserted(const psi::TPSIDocument &doc, const Place &at, const psi::TDescriptorSlot &d)
{
    return docroundtrip::WithDescriptor(docroundtrip::WithPlaceAt(doc, at), at, d);
}

inline QString Wire(const psi::TDescriptorSlot *d)
{
    return d ? QString::fromLatin1(docroundtrip::Wire(*d).toHex(' ')) : QStringLiteral("(none)");
}

// The node of a document's or set's tree that owns the loop of `at`
// (service, transport stream, stream, section, program, the CAT): the parent
// of its first descriptor (the generated loops hold two or more).
inline psi::PsiTreeNode *LoopOwnerOf(psi::PsiTree &tree, Place at)
{
    at.index = 0;
    psi::PsiTreeNode *first = docroundtrip::NodeOf(tree, at);
    return first ? first->parent : nullptr;
}

// ---- "Add Descriptor" --------------------------------------------------------

// The SDT sheet's page index of an SDT page kind; -1 for another page.
inline int SdtPageIndex(const QString &page)
{
    static const char *const pages[] = {"sdt service", "sdt generic", "sdt multilingual", "sdt mosaic", "sdt linkage",
                                        "sdt nvod",    "sdt caid",    "sdt telephone",    "sdt data broadcast",
                                        "sdt private data"};
    for (int i = 0; i < int(std::size(pages)); ++i)
        if (page == QLatin1String(pages[i]))
            return i;
    return -1;
}

// The pages of the NIT, PMT and CAT sheets an added descriptor is written
// on: the page kind's name, the sheet's page (for the NIT the network or
// transport-stream page control).
struct AddPage {
    const char *page;
    Loop loop; // the loop whose owner node the descriptor is added under
    int index;
};
inline const AddPage kAddPages[] = {
    {"nit network name", Loop::NITNetwork, 0},   {"nit multilingual", Loop::NITNetwork, 1},
    {"nit network generic", Loop::NITNetwork, 2}, {"nit network linkage", Loop::NITNetwork, 3},
    {"nit cable", Loop::NITStream, 0},           {"nit terrestrial", Loop::NITStream, 1},
    {"nit satellite", Loop::NITStream, 2},       {"nit service list", Loop::NITStream, 3},
    {"nit private data", Loop::NITStream, 4},    {"nit ts generic", Loop::NITStream, 5},
    {"nit ts linkage", Loop::NITStream, 6},      {"nit announcement", Loop::NITStream, 7},
    {"nit stuffing", Loop::NITStream, 8},        {"nit lcn", Loop::NITStream, 9},
    {"pmt vbi", Loop::PMTStream, int(psieditor::PMTPage::VBIData)},
    {"pmt teletext", Loop::PMTStream, int(psieditor::PMTPage::Teletext)},
    {"pmt subtitling", Loop::PMTStream, int(psieditor::PMTPage::Subtitling)},
    {"pmt generic", Loop::PMTProgram, int(psieditor::PMTPage::Generic)},
    {"pmt video", Loop::PMTStream, int(psieditor::PMTPage::VideoStream)},
    {"pmt audio", Loop::PMTStream, int(psieditor::PMTPage::AudioStream)},
    {"pmt iso639", Loop::PMTStream, int(psieditor::PMTPage::ISO639Language)},
    {"pmt max bitrate", Loop::PMTProgram, int(psieditor::PMTPage::MaxBitrate)},
    {"pmt private indicator", Loop::PMTStream, int(psieditor::PMTPage::PrivateDataIndicator)},
    {"pmt ca", Loop::PMTStream, int(psieditor::PMTPage::CA)},
    {"cat ca", Loop::CAT, 0},
    {"cat generic", Loop::CAT, 1},
};

// Whether a descriptor of the page kind can be added on its sheet.
inline bool AddsOn(const QString &page)
{
    if (SdtPageIndex(page) >= 0)
        return true;
    for (const AddPage &a : kAddPages)
        if (page == QLatin1String(a.page))
            return true;
    return false;
}

// The loop key the sheets' entry points give an "Add Descriptor" under
// `owner`.
inline QString AddLoopKey(Loop loop, const psi::PsiTreeNode &owner)
{
    switch (loop) {
    case Loop::NITNetwork:
    case Loop::NITStream:
        return psieditor::nit::NITLoopKey(psieditor::texts::ItemDescriptor, owner);
    case Loop::PMTProgram:
    case Loop::PMTStream:
        return psieditor::PMTDescriptorLoopOf(owner);
    case Loop::CAT:
        return QStringLiteral("CAT");
    default:
        return {};
    }
}

// The page of kind `page` chosen on `sheet`, shown for "Add Descriptor", as
// the operator picks it, and filled as the stored descriptor shows; its
// controls are the fields. Nothing when the sheet does not let it be chosen.
inline QWidget *ChooseAddPage(psieditor::ItemSheetWidget &sheet, const QString &page, const psi::TDescriptorSlot &stored)
{
    const auto choose = [](QTabWidget *pages, int index) {
        pages->setCurrentIndex(index);
        return pages->currentIndex() == index && pages->isTabVisible(index) && pages->isEnabled();
    };
    if (auto *sdt = dynamic_cast<psieditor::SdtEditorPage *>(&sheet)) {
        const int i = SdtPageIndex(page);
        if (i < 0 || !choose(sdt->descriptorPages(), i))
            return nullptr;
        return sdt->descriptorPage(i)->fill(stored) ? sdt->descriptorPage(i) : nullptr;
    }
    const AddPage *a = nullptr;
    for (const AddPage &p : kAddPages)
        if (page == QLatin1String(p.page))
            a = &p;
    if (!a)
        return nullptr;
    if (auto *nit = dynamic_cast<psieditor::NITItemPage *>(&sheet)) {
        const bool network = a->loop == Loop::NITNetwork;
        if (!choose(network ? nit->networkPages() : nit->streamPages(), a->index))
            return nullptr;
        psieditor::DescriptorPage *p = network ? nit->networkPage(a->index) : nit->streamPage(a->index);
        return p->fill(stored) ? p : nullptr;
    }
    if (auto *pmt = dynamic_cast<psieditor::PMTItemPage *>(&sheet)) {
        if (!choose(pmt->pages(), a->index))
            return nullptr;
        psieditor::PMTDescriptorPage *p = pmt->pages()->page(psieditor::PMTPage(a->index));
        p->showDescriptor(stored);
        return p;
    }
    if (auto *cat = dynamic_cast<psieditor::CATItemPage *>(&sheet)) {
        if (!choose(cat->pages(), a->index))
            return nullptr;
        // The CAT pages keep no stored descriptor: the operator types what
        // the stored one shows.
        if (a->index == 0) {
            const psieditor::CAFields f = psieditor::DecodeCA(stored);
            cat->systemIdEdit()->setText(f.systemId);
            cat->caPidEdit()->setText(f.pid);
            cat->caMemo()->setText(f.data);
        } else {
            cat->tagEdit()->setText(QString::fromLatin1(QByteArray(1, char(stored.tag)).toHex().toUpper()));
            cat->userMemo()->setText(QString::fromLatin1(docroundtrip::Wire(stored).mid(2).toHex().toUpper()));
        }
        return cat->pages()->currentWidget();
    }
    return nullptr;
}

// The sheet's OK up to the hand-back, an added descriptor's page resolved
// as the editor's OK resolves it: the refusal, if the sheet refused.
inline std::optional<pageoracle::Confirmed<psi::TDescriptorSlot>> OkRefused(psieditor::ItemSheetWidget &sheet,
                                                                             const psieditor::ItemEditRequest &request,
                                                                             psieditor::ItemWorkspace &work)
{
    if (const QString key = sheet.shownItemKey(); work.itemKind == psieditor::texts::ItemDescriptor && !key.isEmpty())
        work.itemKind = key;
    if (const psieditor::PageVerdict v = sheet.validate(request, work))
        return pageoracle::RefusedItem<psi::TDescriptorSlot>(*v);
    if (const psieditor::PageVerdict v = sheet.encode(request, work))
        return pageoracle::RefusedItem<psi::TDescriptorSlot>(*v);
    return std::nullopt;
}

// ---- the SDT-other set ------------------------------------------------------

// The document's two SDTs as the two sections of one other-stream table:
// the first section's ids and version, numbered 0 and 1 of 1.
inline psi::TSDTOtherSet SetOf(const psi::TPSIDocument &doc)
{
    psi::TSDTOtherSet set;
    set.sectionCount = 2;
    for (int s = 0; s < 2; ++s) {
        set.sections[std::size_t(s)] = doc.sets[std::size_t(s)].sdt;
        psi::SectionHeader<8> &h = set.sections[std::size_t(s)].header;
        const psi::SectionHeader<8> &first = doc.sets[0].sdt.header;
        h.bytes[0] = 0x46;
        for (int i : {3, 4, 5})
            h.bytes[std::size_t(i)] = first.bytes[std::size_t(i)];
        h.bytes[6] = uint8_t(s);
        h.bytes[7] = 1;
        set.sections[std::size_t(s)].originalNetworkId = doc.sets[0].sdt.originalNetworkId;
    }
    return set;
}

inline Sections SetBytes(const psi::TSDTOtherSet &set)
{
    Sections out{{QStringLiteral("count"), QByteArray::number(set.sectionCount)}};
    for (int s = 0; s < psi::TSDTOtherSet::MaxSections; ++s)
        out.push_back({QStringLiteral("section %1").arg(s), docroundtrip::SdtBytes(set.sections[std::size_t(s)])});
    return out;
}

inline psi::TSDTOtherSet Counted(psi::TSDTOtherSet set)
{
    for (psi::TSDTSection &s : set.sections)
        docroundtrip::CountSdt(s);
    return set;
}

inline psi::TDescriptorSlot *SetSlot(psi::TSDTOtherSet &set, const Place &at)
{
    if (at.owner < 0 || at.owner >= set.sectionCount)
        return nullptr;
    auto &services = set.sections[std::size_t(at.owner)].services;
    if (at.entry < 0 || std::size_t(at.entry) >= services.size())
        return nullptr;
    auto &loop = services[std::size_t(at.entry)].descriptors;
    return at.index >= 0 && std::size_t(at.index) < loop.size() ? &loop[std::size_t(at.index)] : nullptr;
}

// The SDT sheet on the set, as the document window's SDT-other mode opens
// it: "Modify" on the descriptor at `at` (an SDT service place), or "Add
// Descriptor" on its service node with the page of the stored kind filled
// from the stored bytes (`addPage` given). OK hands back the descriptor
// written at `at` (for an Add: after the loop's last one) and records every
// other difference of the set in `found`.
class SetHarness : public pageoracle::Harness<psi::TDescriptorSlot> {
public:
    SetHarness(psi::TPSIDocument base, Place at, std::shared_ptr<docroundtrip::DocumentFaults> found, QString addPage = {})
        : m_base(std::move(base)), m_at(at), m_found(std::move(found)), m_addPage(std::move(addPage))
    {
    }
    QWidget *open(const psi::TDescriptorSlot &stored) override
    {
        m_opened = Counted(SetOf(adding() ? m_base : docroundtrip::WithDescriptor(m_base, m_at, stored)));
        m_set = m_opened;
        m_tree = std::make_unique<psi::PsiTree>();
        psi::DisplaySDTTree(&m_set, *m_tree, 0);
        psi::PsiTreeNode *node = adding() ? ServiceNode() : docroundtrip::NodeOf(*m_tree, m_at);
        if (!node)
            return nullptr;
        m_sheet = std::make_unique<psieditor::SdtEditorPage>();
        const QString kind = adding() ? QStringLiteral("Descriptor") : psieditor::DocumentItemKey(*node);
        m_request = psieditor::NewItemEditRequest(adding() ? QStringLiteral("Add") : QStringLiteral("Modify"),
                                                  QStringLiteral("MuxScr"), kind, QStringLiteral("SDT"), node,
                                                  psieditor::ItemTable(&m_set), 0, psieditor::TableModeSDTOther);
        m_work = {};
        m_work.itemKind = kind;
        m_work.sdtSet = m_set;
        if (!m_sheet->showItem(m_request, m_work))
            return nullptr;
        if (!adding())
            return m_sheet.get();
        // The page chosen is no field of the descriptor: the page's own
        // controls are the fields.
        return ChooseAddPage(*m_sheet, m_addPage, stored);
    }
    pageoracle::Confirmed<psi::TDescriptorSlot> ok() override
    {
        psieditor::ItemWorkspace work = m_work;
        if (auto refused = OkRefused(*m_sheet, m_request, work))
            return *refused;
        if (!work.sdtSet)
            return {std::nullopt, QStringLiteral("(no set handed back)")};
        psi::TSDTOtherSet got = *work.sdtSet;
        const Place at = adding() ? SetLoopEnd(m_opened) : m_at;
        const psi::TDescriptorSlot *written = SetSlot(got, at);
        if (!written) {
            m_found->faults << QStringLiteral("%1: the descriptor is not at its place")
                                   .arg(adding() ? QStringLiteral("Add") : QStringLiteral("Modify"));
            return {std::nullopt, QStringLiteral("(descriptor gone)")};
        }
        psi::TSDTOtherSet want = m_opened;
        if (adding()) {
            auto &loop = want.sections[std::size_t(at.owner)].services[std::size_t(at.entry)].descriptors;
            loop.push_back(*written);
        } else {
            *SetSlot(want, at) = *written;
        }
        const QStringList diff = SectionDifferences(SetBytes(Counted(want)), SetBytes(got));
        if (!diff.isEmpty())
            m_found->faults << QStringLiteral("SDT-other %1: written %2 over stored %3; outside it:\n  %4")
                                   .arg(adding() ? QStringLiteral("Add") : QStringLiteral("Modify"), Wire(written),
                                        Wire(adding() ? nullptr : SetSlot(m_opened, at)), diff.join(QStringLiteral("\n  ")));
        return {*written, {}};
    }

private:
    bool adding() const { return !m_addPage.isEmpty(); }
    Place SetLoopEnd(psi::TSDTOtherSet &set) const
    {
        Place end = m_at;
        for (end.index = 0; SetSlot(set, end); ++end.index) {
        }
        return end;
    }
    psi::PsiTreeNode *ServiceNode() { return LoopOwnerOf(*m_tree, m_at); }

    psi::TPSIDocument m_base;
    Place m_at;
    std::shared_ptr<docroundtrip::DocumentFaults> m_found;
    QString m_addPage;
    psi::TSDTOtherSet m_opened, m_set;
    std::unique_ptr<psi::PsiTree> m_tree;
    std::unique_ptr<psieditor::SdtEditorPage> m_sheet;
    psieditor::ItemEditRequest m_request;
    psieditor::ItemWorkspace m_work;
};

// ---- the device tables ------------------------------------------------------

// The document's tables as a device window holds them: the SDT and NIT as
// one section each of the actual and the other table, the PMTs, the CAT.
struct DeviceTables {
    psi::SDTArray sdt;
    psi::NITArray nit;
    psi::PMTArray pmt;
    psi::CATArray cat;
    psi::PMTInfoArray pids;
};

inline DeviceTables TablesOf(const psi::TPSIDocument &doc)
{
    DeviceTables t;
    t.sdt.resize(1);
    t.nit.resize(1);
    for (int s = 0; s < 2; ++s) {
        t.sdt[0].push_back(doc.sets[std::size_t(s)].sdt);
        t.nit[0].push_back(doc.sets[std::size_t(s)].nit);
    }
    t.pmt.assign(doc.pmts.begin(), doc.pmts.end());
    t.cat = {doc.cat};
    t.pids.assign(doc.pmtPids.begin(), doc.pmtPids.end());
    return t;
}

inline psi::WorkingTable TableOf(DeviceTables &t, Loop loop)
{
    switch (loop) {
    case Loop::SDTService:
        return &t.sdt;
    case Loop::NITNetwork:
    case Loop::NITStream:
        return &t.nit;
    case Loop::PMTProgram:
    case Loop::PMTStream:
        return &t.pmt;
    default:
        return &t.cat;
    }
}

inline Sections TableBytes(const DeviceTables &t, Loop loop)
{
    Sections out;
    switch (loop) {
    case Loop::SDTService:
        for (std::size_t i = 0; i < t.sdt.size(); ++i)
            for (std::size_t k = 0; k < t.sdt[i].size(); ++k)
                out.push_back({QStringLiteral("SDT [%1][%2]").arg(i).arg(k), docroundtrip::SdtBytes(t.sdt[i][k])});
        break;
    case Loop::NITNetwork:
    case Loop::NITStream:
        for (std::size_t i = 0; i < t.nit.size(); ++i)
            for (std::size_t k = 0; k < t.nit[i].size(); ++k)
                out.push_back({QStringLiteral("NIT [%1][%2]").arg(i).arg(k), docroundtrip::NitLikeBytes(t.nit[i][k])});
        break;
    case Loop::PMTProgram:
    case Loop::PMTStream:
        for (std::size_t i = 0; i < t.pmt.size(); ++i)
            out.push_back({QStringLiteral("PMT %1").arg(i), docroundtrip::PmtBytes(t.pmt[i])});
        break;
    default:
        for (std::size_t i = 0; i < t.cat.size(); ++i)
            out.push_back({QStringLiteral("CAT %1").arg(i), docroundtrip::HeaderBytes(t.cat[i].header) +
                                                              docroundtrip::LoopBytes(t.cat[i].descriptors)});
        break;
    }
    return out;
}

inline void Fill(DeviceTables &t, Loop loop, psi::PsiTree &tree)
{
    psi::PMTPidSource pids;
    pids.pmtPids = &t.pids;
    psieditor::FillPSITableTree(TableOf(t, loop), 0, pids, tree);
}

// The tables as the dialog's OK rebuilds them from a tree filled from them;
// nothing when the rebuild refuses.
inline std::optional<DeviceTables> Rebuilt(DeviceTables t, Loop loop)
{
    psi::PsiTree tree;
    Fill(t, loop, tree);
    if (!psi::RebuildTableFromTree(tree, TableOf(t, loop)))
        return std::nullopt;
    return t;
}

// The node of the descriptor `slot` of the tables.
inline psi::PsiTreeNode *DescriptorNode(psi::PsiTree &tree, const psi::WorkingTable &table, const psi::TDescriptorSlot *slot)
{
    return const_cast<psi::PsiTreeNode *>(docroundtrip::FindNode(tree.top, [&](const psi::PsiTreeNode &n) {
        return n.ref.target == psi::DataRef::Target::Descriptor && psi::NodeDescriptor(table, n) == slot;
    }));
}

// The slot of the tables at the document place `at`.
inline psi::TDescriptorSlot *TableSlot(DeviceTables &t, const Place &at)
{
    const auto in = [&](auto &loop) -> psi::TDescriptorSlot * {
        return at.index >= 0 && std::size_t(at.index) < loop.size() ? &loop[std::size_t(at.index)] : nullptr;
    };
    switch (at.loop) {
    case Loop::SDTService:
        return in(t.sdt[0][std::size_t(at.owner)].services[std::size_t(at.entry)].descriptors);
    case Loop::NITNetwork:
        return in(t.nit[0][std::size_t(at.owner)].networkDescriptors);
    case Loop::NITStream:
        return in(t.nit[0][std::size_t(at.owner)].transportStreams[std::size_t(at.entry)].descriptors);
    case Loop::PMTProgram:
        return in(t.pmt[std::size_t(at.owner)].programDescriptors);
    case Loop::PMTStream:
        return in(t.pmt[std::size_t(at.owner)].streams[std::size_t(at.entry)].descriptors);
    case Loop::CAT:
        return in(t.cat[0].descriptors);
    default:
        return nullptr;
    }
}

// The node a descriptor of the loop at `at` is added under: the service,
// transport stream or stream, else the section or program.
inline psi::PsiTreeNode *OwnerNode(psi::PsiTree &tree, DeviceTables &t, const Place &at)
{
    psi::PsiTreeNode *first = DescriptorNode(tree, TableOf(t, at.loop), TableSlot(t, Place{at.loop, at.owner, at.entry, 0}));
    return first ? first->parent : nullptr;
}

// Where a device-table round trip's faults outside the edited bytes go, with
// the number of tree edits made.
struct TableFaults {
    QStringList faults;
    int treeEdits = 0;
};

// The sheet of the descriptor's table on the device table holding the
// stored descriptor at `at` ("Modify", table mode 1), or on the table
// without it, "Add Descriptor" under the loop's owner with the page
// `addPage` filled as the stored descriptor shows. OK hands the sheet's
// record to the tree edit as the dialog does, and the dialog's OK rebuilds
// the array. The array must be the one rebuilt from the tables with the
// written descriptor in its place (an added one after the loop's last).
class TableHarness : public pageoracle::Harness<psi::TDescriptorSlot> {
public:
    TableHarness(psi::TPSIDocument base, Place at, std::shared_ptr<TableFaults> found, QString addPage = {})
        : m_base(std::move(base)), m_at(at), m_found(std::move(found)), m_addPage(std::move(addPage))
    {
    }
    QWidget *open(const psi::TDescriptorSlot &stored) override
    {
        m_opened = adding() ? m_base : docroundtrip::WithDescriptor(m_base, m_at, stored);
        m_tables = TablesOf(m_opened);
        m_tree = std::make_unique<psi::PsiTree>();
        Fill(m_tables, m_at.loop, *m_tree);
        const psi::WorkingTable table = TableOf(m_tables, m_at.loop);
        m_node = adding() ? OwnerNode(*m_tree, m_tables, m_at) : DescriptorNode(*m_tree, table, TableSlot(m_tables, m_at));
        if (!m_node)
            return nullptr;
        const QString key = psi::TableKeyOf(table);
        m_sheet.reset(docroundtrip::NewSheetOf(m_at.loop));
        const psieditor::ItemTable items = std::visit([](auto *a) { return psieditor::ItemTable(a); }, table);
        m_request = psieditor::NewItemEditRequest(
            adding() ? QStringLiteral("Add") : QStringLiteral("Modify"), QStringLiteral("MuxScr"),
            adding() ? psieditor::texts::ItemDescriptor : psieditor::TableTreeItemKind(key, *m_node), key, m_node, items, 0,
            psieditor::TableModeDeviceArray);
        if (adding())
            m_request.loopKey = AddLoopKey(m_at.loop, *m_node);
        else if (m_at.loop == Loop::NITNetwork || m_at.loop == Loop::NITStream)
            m_request.loopKey = psieditor::nit::NITLoopKey(m_request.itemKind, *m_node);
        else if (m_at.loop == Loop::CAT)
            m_request.loopKey = QStringLiteral("CAT");
        m_work = {};
        m_work.itemKind = m_request.itemKind;
        m_work.loopKey = m_request.loopKey;
        m_work.nodeRecord = psieditor::NodeRecord(items, *m_node);
        if (!m_sheet->showItem(m_request, m_work) || !m_sheet->okEnabled())
            return nullptr;
        return adding() ? ChooseAddPage(*m_sheet, m_addPage, stored) : m_sheet.get();
    }
    pageoracle::Confirmed<psi::TDescriptorSlot> ok() override
    {
        psieditor::ItemWorkspace work = m_work;
        if (auto refused = OkRefused(*m_sheet, m_request, work))
            return *refused;
        const psi::TDescriptorSlot *written = work.newItem ? std::get_if<psi::TDescriptorSlot>(&*work.newItem) : nullptr;
        if (!written)
            return {std::nullopt, QStringLiteral("(nothing handed back)")};
        const psi::TDescriptorSlot edited = *written;
        const psi::WorkingTable table = TableOf(m_tables, m_at.loop);
        const QString op = adding() ? QStringLiteral("Add") : QStringLiteral("Modify");
        if (!psi::OperateTreeItem(op, table, psi::OwnedRecord(edited), *m_node, 0, level())) {
            m_found->faults << QStringLiteral("%1 of %2 refused by the tree").arg(op, Wire(&edited));
            return {std::nullopt, QStringLiteral("(tree refused)")};
        }
        ++m_found->treeEdits;
        const psi::TPSIDocument want = adding() ? WithInserted(m_opened, LoopEnd(m_opened, m_at), edited)
                                                : docroundtrip::WithDescriptor(m_opened, m_at, edited);
        check(*m_tree, m_tables, want, QStringLiteral("%1 of %2").arg(op, Wire(&edited)));
        // The dialog stays open: the tree edit opens afresh from the tables.
        return {edited, {}};
    }

    // The dialog's OK over `tree` (edited on `tables`) against the tables of
    // `want`, rebuilt from a tree of their own.
    // Tables the dialog's OK refuses (a limit of the table) must be refused
    // either way.
    void check(psi::PsiTree &tree, DeviceTables &tables, const psi::TPSIDocument &want, const QString &what)
    {
        const std::optional<DeviceTables> wanted = Rebuilt(TablesOf(want), m_at.loop);
        const bool rebuilt = psi::RebuildTableFromTree(tree, TableOf(tables, m_at.loop));
        if (!wanted || !rebuilt) {
            if (wanted)
                m_found->faults << what + QStringLiteral(": the dialog's OK refused");
            else if (rebuilt)
                m_found->faults << what + QStringLiteral(": the dialog's OK took tables past a limit");
            return;
        }
        const QStringList diff = SectionDifferences(TableBytes(*wanted, m_at.loop), TableBytes(tables, m_at.loop));
        if (!diff.isEmpty())
            m_found->faults << QStringLiteral("%1 at %2/%3/%4:\n  %5")
                                   .arg(what)
                                   .arg(m_at.owner)
                                   .arg(m_at.entry)
                                   .arg(m_at.index)
                                   .arg(diff.join(QStringLiteral("\n  ")));
    }

    // "Delete Descriptor" on the stored descriptor, then OK.
    void deleteDescriptor(const psi::TDescriptorSlot &stored)
    {
        if (!open(stored))
            return;
        if (!psi::OperateTreeItem(QStringLiteral("Delete"), TableOf(m_tables, m_at.loop), std::nullopt, *m_node, 0,
                                  psieditor::DescriptorDeleteLevel(*m_node))) {
            m_found->faults << QStringLiteral("Delete of %1 refused by the tree").arg(Wire(&stored));
            return;
        }
        ++m_found->treeEdits;
        check(*m_tree, m_tables, WithoutDescriptor(m_opened, m_at), QStringLiteral("Delete of %1").arg(Wire(&stored)));
    }

    // "Add Descriptor" of `added` under the loop's owner (the new node goes
    // after the loop's last descriptor), then OK.
    void addDescriptor(const psi::TDescriptorSlot &stored, const psi::TDescriptorSlot &added)
    {
        if (!open(stored))
            return;
        psi::PsiTreeNode *owner = OwnerNode(*m_tree, m_tables, m_at);
        if (!owner) {
            m_found->faults << QStringLiteral("no node to add under");
            return;
        }
        if (!psi::OperateTreeItem(QStringLiteral("Add"), TableOf(m_tables, m_at.loop), psi::OwnedRecord(added), *owner, 0,
                                  level())) {
            m_found->faults << QStringLiteral("Add of %1 refused by the tree").arg(Wire(&added));
            return;
        }
        ++m_found->treeEdits;
        check(*m_tree, m_tables, WithInserted(m_opened, LoopEnd(m_opened, m_at), added),
              QStringLiteral("Add of %1").arg(Wire(&added)));
    }

private:
    bool adding() const { return !m_addPage.isEmpty(); }
    // The level of a descriptor edit of the loop: a loop entry's or
    // stream's loop, or the section's or program's own.
    psi::TreeItemLevel level() const
    {
        const bool entryLoop = m_at.loop == Loop::SDTService || m_at.loop == Loop::NITStream || m_at.loop == Loop::PMTStream;
        return entryLoop ? psi::TreeItemLevel::EntryDescriptor : psi::TreeItemLevel::SectionDescriptor;
    }

    psi::TPSIDocument m_base;
    Place m_at;
    std::shared_ptr<TableFaults> m_found;
    QString m_addPage;
    psi::TPSIDocument m_opened;
    DeviceTables m_tables;
    std::unique_ptr<psi::PsiTree> m_tree;
    psi::PsiTreeNode *m_node = nullptr;
    std::unique_ptr<psieditor::ItemSheetWidget> m_sheet;
    psieditor::ItemEditRequest m_request;
    psieditor::ItemWorkspace m_work;
};

// ---- the document's "Add Descriptor" ---------------------------------------

// The sheet of the loop's table on the document, "Add Descriptor" under the
// owner of the loop at `at` (service, transport stream, stream, section,
// program or the CAT) with the page `page` filled from the stored bytes; OK
// hands back the descriptor written after the loop's last one, and records
// every other difference of the document in `found`.
class DocumentAddHarness : public pageoracle::Harness<psi::TDescriptorSlot> {
public:
    DocumentAddHarness(psi::TPSIDocument base, Place at, std::shared_ptr<docroundtrip::DocumentFaults> found, QString page)
        : m_base(std::move(base)), m_at(at), m_found(std::move(found)), m_page(std::move(page))
    {
    }
    QWidget *open(const psi::TDescriptorSlot &stored) override
    {
        m_doc = m_base;
        m_tree = std::make_unique<psi::PsiTree>();
        psi::DispPSIDocument(&m_doc, *m_tree, QStringLiteral("All"));
        psi::PsiTreeNode *owner = LoopOwnerOf(*m_tree, m_at);
        if (!owner)
            return nullptr;
        m_sheet.reset(docroundtrip::NewSheetOf(m_at.loop));
        m_request = psieditor::NewItemEditRequest(QStringLiteral("Add"), QStringLiteral("MuxScr"),
                                                  psieditor::texts::ItemDescriptor,
                                                  QLatin1String(docroundtrip::TableKeyOf(m_at.loop)), owner,
                                                  psieditor::ItemTable(&m_doc), 0, psieditor::TableModeDocument);
        m_request.loopKey = AddLoopKey(m_at.loop, *owner);
        m_work = {};
        m_work.itemKind = m_request.itemKind;
        m_work.loopKey = m_request.loopKey;
        m_work.document = m_doc;
        if (!m_sheet->showItem(m_request, m_work))
            return nullptr;
        return ChooseAddPage(*m_sheet, m_page, stored);
    }
    pageoracle::Confirmed<psi::TDescriptorSlot> ok() override
    {
        psieditor::ItemWorkspace work = m_work;
        if (auto refused = OkRefused(*m_sheet, m_request, work))
            return *refused;
        if (!work.document)
            return {std::nullopt, QStringLiteral("(no document handed back)")};
        const Place end = LoopEnd(m_base, m_at);
        const psi::TDescriptorSlot *written = docroundtrip::SlotAt(*work.document, end);
        if (!written) {
            m_found->faults << QStringLiteral("Add: no descriptor after the loop's last");
            return {std::nullopt, QStringLiteral("(descriptor gone)")};
        }
        const QStringList diff =
            docroundtrip::Differences(WithInserted(m_base, end, *written), *work.document);
        if (!diff.isEmpty())
            m_found->faults << QStringLiteral("Add of %1; outside it:\n  %2").arg(Wire(written), diff.join(QStringLiteral("\n  ")));
        return {*written, {}};
    }

private:
    psi::TPSIDocument m_base;
    Place m_at;
    std::shared_ptr<docroundtrip::DocumentFaults> m_found;
    QString m_page;
    psi::TPSIDocument m_doc;
    std::unique_ptr<psi::PsiTree> m_tree;
    std::unique_ptr<psieditor::ItemSheetWidget> m_sheet;
    psieditor::ItemEditRequest m_request;
    psieditor::ItemWorkspace m_work;
};

} // namespace moderoundtrip
