// The edit round trip over a whole document: a descriptor of a generated
// PSI document (two NITs, a BAT, two SDTs, the CAT, the PAT and PMTs, every
// loop holding descriptors before and after it) is opened on the sheet of
// its table as the document window's "Property" opens it (table mode 0),
// edited and confirmed with OK. The document the sheet hands back must equal
// the document it was opened on in every byte but the edited descriptor and
// the lengths that count it: every other descriptor, loop entry, section
// and table as stored, and those lengths the count of what follows them.
//
// The document is written out here, apart from psi/: DocumentBytes() lists
// each section's bytes as its records hold them (lengths as stored, no CRC),
// and WithDescriptor() puts a descriptor at a place and counts the lengths
// anew.
#pragma once

#include "psi/psidocument.h"
#include "psi/psidocumentdisplay.h"
#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psieditor/catitemeditor.h"
#include "psieditor/itemeditor.h"
#include "psieditor/nititemeditor.h"
#include "psieditor/nitsectionedit.h"
#include "psieditor/pmtitemeditor.h"
#include "psieditor/psidocumenttreewindow.h"
#include "psieditor/sdtitemeditor.h"
#include "tests/psieditor/support/pageoracle.h"
#include "tests/psieditor/support/storedgen.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace docroundtrip {

using storedgen::Gen;

// The loop a descriptor is in.
enum class Loop { NITNetwork, NITStream, BATBouquet, SDTService, PMTProgram, PMTStream, CAT };

// A descriptor's place: the loop, the set (NIT, BAT, SDT) or PMT index, the
// loop entry (-1 for a section-level loop) and its index in the loop.
struct Place {
    Loop loop = Loop::SDTService;
    int owner = 0;
    int entry = -1;
    int index = 0;
};

inline QByteArray Be16Bytes(const psi::Be16 &v) { return QByteArray(reinterpret_cast<const char *>(v.b.data()), 2); }

template <std::size_t N>
QByteArray HeaderBytes(const psi::SectionHeader<N> &h)
{
    return QByteArray(reinterpret_cast<const char *>(h.bytes.data()), int(N));
}

inline QByteArray Wire(const psi::TDescriptorSlot &d) { return pageoracle::WireOf(d); }

template <typename Loop>
QByteArray LoopBytes(const Loop &loop)
{
    QByteArray b;
    for (const psi::TDescriptorSlot &d : loop)
        b += Wire(d);
    return b;
}

inline QByteArray StreamEntryBytes(const psi::TNITTransportStream &e)
{
    return Be16Bytes(e.transportStreamId) + Be16Bytes(e.originalNetworkId) + Be16Bytes(e.transportDescriptorsLength) +
           LoopBytes(e.descriptors);
}

template <typename Section>
QByteArray NitLikeBytes(const Section &s)
{
    auto [length, loop] = psi::SectionLoopOf(const_cast<Section &>(s));
    QByteArray b = HeaderBytes(s.header) + Be16Bytes(length) + LoopBytes(loop) + Be16Bytes(s.transportStreamLoopLength);
    for (const psi::TNITTransportStream &e : s.transportStreams)
        b += StreamEntryBytes(e);
    return b;
}

inline QByteArray SdtBytes(const psi::TSDTSection &s)
{
    QByteArray b = HeaderBytes(s.header) + Be16Bytes(s.originalNetworkId) + char(s.reserved);
    for (const psi::TSDTService &v : s.services)
        b += Be16Bytes(v.serviceId) + char(v.eitFlags) + Be16Bytes(v.statusAndLength) + LoopBytes(v.descriptors);
    return b;
}

inline QByteArray PmtBytes(const psi::TPMTSection &s)
{
    QByteArray b = HeaderBytes(s.header) + LoopBytes(s.programDescriptors);
    for (const psi::TPMTStream &e : s.streams)
        b += char(e.streamType) + Be16Bytes(e.elementaryPid) + Be16Bytes(e.esInfoLength) + LoopBytes(e.descriptors);
    return b;
}

inline QByteArray PatBytes(const psi::TPATSection &s)
{
    QByteArray b = HeaderBytes(s.header);
    for (const psi::TPATProgram &p : s.programs)
        b += Be16Bytes(p.programNumber) + Be16Bytes(p.pid);
    return b;
}

// Every section slot of the document with its bytes, by name.
using Sections = std::vector<std::pair<QString, QByteArray>>;
inline Sections DocumentBytes(const psi::TPSIDocument &doc)
{
    Sections out;
    out.push_back({QStringLiteral("counts"), QByteArray::number(doc.setCount) + '/' + QByteArray::number(doc.batCount)});
    for (int s = 0; s < psi::TPSIDocument::MaxSets; ++s) {
        const psi::TPSISectionSet &set = doc.sets[std::size_t(s)];
        out.push_back({QStringLiteral("NIT of set %1").arg(s), NitLikeBytes(set.nit)});
        out.push_back({QStringLiteral("BAT of set %1").arg(s), NitLikeBytes(set.bat)});
        out.push_back({QStringLiteral("SDT of set %1").arg(s), SdtBytes(set.sdt)});
    }
    out.push_back({QStringLiteral("CAT"), HeaderBytes(doc.cat.header) + LoopBytes(doc.cat.descriptors)});
    out.push_back({QStringLiteral("PAT"), PatBytes(doc.pat)});
    for (int p = 0; p < int(doc.pmts.size()); ++p)
        out.push_back({QStringLiteral("PMT %1").arg(p), PmtBytes(doc.pmts[std::size_t(p)])});
    QByteArray pids;
    for (uint16_t pid : doc.pmtPids)
        pids += QByteArray::number(pid) + ' ';
    out.push_back({QStringLiteral("PMT PIDs"), pids});
    return out;
}

// ---- lengths, counted here

// section_length of a header whose fields after it take `body` bytes
// before the CRC.
template <std::size_t N>
void SetSectionLength(psi::SectionHeader<N> &h, int body)
{
    h.bytes[1] = uint8_t((h.bytes[1] & 0xF0) | ((body + 4) >> 8 & 0x0F));
    h.bytes[2] = uint8_t(body + 4);
}

template <typename Section>
void CountNitLike(Section &s)
{
    if (s.header.sectionLength() == 0)
        return;
    auto [length, loop] = psi::SectionLoopOf(s);
    length.setLow12(uint16_t(psi::LoopWireSize(loop)));
    int streams = 0;
    for (psi::TNITTransportStream &e : s.transportStreams) {
        e.transportDescriptorsLength.setLow12(uint16_t(psi::LoopWireSize(e.descriptors)));
        streams += 6 + psi::LoopWireSize(e.descriptors);
    }
    s.transportStreamLoopLength.setLow12(uint16_t(streams));
    SetSectionLength(s.header, 5 + 2 + psi::LoopWireSize(loop) + 2 + streams);
}

inline void CountSdt(psi::TSDTSection &s)
{
    if (s.header.sectionLength() == 0)
        return;
    int body = 5 + 3;
    for (psi::TSDTService &v : s.services) {
        v.statusAndLength.setLow12(uint16_t(psi::LoopWireSize(v.descriptors)));
        body += 5 + psi::LoopWireSize(v.descriptors);
    }
    SetSectionLength(s.header, body);
}

inline void CountPmt(psi::TPMTSection &s)
{
    s.setProgramInfoLength(uint16_t(psi::LoopWireSize(s.programDescriptors)));
    int body = 9 + psi::LoopWireSize(s.programDescriptors);
    for (psi::TPMTStream &e : s.streams) {
        e.esInfoLength.setLow12(uint16_t(psi::LoopWireSize(e.descriptors)));
        body += 5 + psi::LoopWireSize(e.descriptors);
    }
    SetSectionLength(s.header, body);
}

inline void CountLengths(psi::TPSIDocument &doc)
{
    for (psi::TPSISectionSet &set : doc.sets) {
        CountNitLike(set.nit);
        CountNitLike(set.bat);
        CountSdt(set.sdt);
    }
    if (doc.cat.header.sectionLength() != 0)
        SetSectionLength(doc.cat.header, 5 + psi::LoopWireSize(doc.cat.descriptors));
    SetSectionLength(doc.pat.header, 5 + 4 * int(doc.pat.programs.size()));
    for (psi::TPMTSection &p : doc.pmts)
        CountPmt(p);
}

// The descriptor at `at`, or null when the document has no such place.
template <typename Doc>
auto *SlotAt(Doc &doc, const Place &at)
{
    using Slot = std::conditional_t<std::is_const_v<Doc>, const psi::TDescriptorSlot, psi::TDescriptorSlot>;
    const auto in = [&](auto &loop) -> Slot * {
        return at.index >= 0 && std::size_t(at.index) < loop.size() ? &loop[std::size_t(at.index)] : nullptr;
    };
    const auto entry = [&](auto &entries) -> decltype(&entries[0]) {
        return at.entry >= 0 && std::size_t(at.entry) < entries.size() ? &entries[std::size_t(at.entry)] : nullptr;
    };
    if (at.loop == Loop::PMTProgram || at.loop == Loop::PMTStream) {
        if (at.owner < 0 || std::size_t(at.owner) >= doc.pmts.size())
            return static_cast<Slot *>(nullptr);
        auto &pmt = doc.pmts[std::size_t(at.owner)];
        if (at.loop == Loop::PMTProgram)
            return in(pmt.programDescriptors);
        auto *e = entry(pmt.streams);
        return e ? in(e->descriptors) : nullptr;
    }
    if (at.loop == Loop::CAT)
        return in(doc.cat.descriptors);
    if (at.owner < 0 || at.owner >= psi::TPSIDocument::MaxSets)
        return static_cast<Slot *>(nullptr);
    auto &set = doc.sets[std::size_t(at.owner)];
    switch (at.loop) {
    case Loop::NITNetwork:
        return in(set.nit.networkDescriptors);
    case Loop::BATBouquet:
        return in(set.bat.bouquetDescriptors);
    case Loop::NITStream: {
        auto *e = entry(set.nit.transportStreams);
        return e ? in(e->descriptors) : nullptr;
    }
    case Loop::SDTService: {
        auto *e = entry(set.sdt.services);
        return e ? in(e->descriptors) : nullptr;
    }
    default:
        return static_cast<Slot *>(nullptr);
    }
}

// `doc` with `d` at `at` and every length counted anew.
inline psi::TPSIDocument WithDescriptor(psi::TPSIDocument doc, const Place &at, const psi::TDescriptorSlot &d)
{
    if (psi::TDescriptorSlot *slot = SlotAt(doc, at))
        *slot = d;
    CountLengths(doc);
    return doc;
}

// Where two byte listings differ, section by section: empty when alike.
inline QStringList SectionDifferences(const Sections &a, const Sections &b)
{
    QStringList out;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] == b[i])
            continue;
        qsizetype at = 0;
        while (at < a[i].second.size() && at < b[i].second.size() && a[i].second[at] == b[i].second[at])
            ++at;
        out << QStringLiteral("%1 differs from byte %2:\n    want %3\n    got  %4")
                   .arg(a[i].first)
                   .arg(at)
                   .arg(QString::fromLatin1(a[i].second.mid(at, 24).toHex(' ')),
                        QString::fromLatin1(b[i].second.mid(at, 24).toHex(' ')));
    }
    if (a.size() != b.size())
        out << QStringLiteral("%1 sections, %2 wanted").arg(b.size()).arg(a.size());
    return out;
}

// Where two documents differ, section by section: empty when alike.
inline QStringList Differences(const psi::TPSIDocument &want, const psi::TPSIDocument &got)
{
    return SectionDifferences(DocumentBytes(want), DocumentBytes(got));
}

// ---- the generated document

inline psi::TDescriptorSlot Neighbour(Gen &g)
{
    // Small descriptors of private tags and plain bodies: no page reads
    // them, so nothing but a fault changes them.
    return storedgen::Descriptor(uint8_t(g.between(0x80, 0xFE)), g.bytes(g.between(0, 12)));
}

template <typename LoopT>
void FillLoop(Gen &g, LoopT &loop, int lo, int hi)
{
    for (int k = g.between(lo, hi); k > 0; --k)
        loop.push_back(Neighbour(g));
}

// The flags above section_length: 1111 for the SI tables, 1011 (the zero
// bit 0) for the PAT, the CAT and the PMTs.
template <std::size_t N>
void Header(psi::SectionHeader<N> &h, Gen &g, uint8_t tableId, uint16_t id)
{
    h.bytes[0] = tableId;
    h.bytes[1] = tableId >= 0x40 ? 0xF0 : 0xB0;
    h.bytes[3] = uint8_t(id >> 8);
    h.bytes[4] = uint8_t(id);
    h.bytes[5] = uint8_t(0xC1 | g.between(0, 31) << 1);
    h.bytes[6] = 0; // each table one section: whole as it stands
    h.bytes[7] = 0;
}

inline psi::TNITTransportStream StreamEntry(Gen &g, uint16_t tsId)
{
    psi::TNITTransportStream e;
    e.transportStreamId.set(tsId);
    e.originalNetworkId.set(uint16_t(g.between(1, 0xFFFE)));
    e.transportDescriptorsLength.set(0xF000);
    FillLoop(g, e.descriptors, 2, 3);
    return e;
}

template <typename Section>
void NitLike(Section &s, Gen &g, uint8_t tableId, uint16_t id)
{
    Header(s.header, g, tableId, id);
    s.header.bytes[2] = 1; // present; counted below
    auto [length, loop] = psi::SectionLoopOf(s);
    length.set(0xF000);
    FillLoop(g, loop, 2, 3);
    s.transportStreamLoopLength.set(0xF000);
    for (int k = 0; k < 2; ++k)
        s.transportStreams.push_back(StreamEntry(g, uint16_t(0x100 * (id & 0xFF) + k + 1)));
}

inline void Sdt(psi::TSDTSection &s, Gen &g, uint8_t tableId, uint16_t tsId)
{
    Header(s.header, g, tableId, tsId);
    s.header.bytes[2] = 1;
    s.originalNetworkId.set(uint16_t(g.between(1, 0xFFFE)));
    s.reserved = 0xFF;
    for (int k = 0; k < 3; ++k) {
        psi::TSDTService v;
        v.serviceId.set(uint16_t(tsId + k + 1));
        v.eitFlags = uint8_t(0xFC | g.between(0, 3));
        v.statusAndLength.set(uint16_t(g.between(0, 15) << 12));
        FillLoop(g, v.descriptors, 2, 3);
        s.services.push_back(v);
    }
}

inline psi::TPMTSection Pmt(Gen &g, uint16_t program)
{
    psi::TPMTSection s;
    Header(s.header, g, 0x02, program);
    s.header.bytes[8] = uint8_t(0xE0 | g.between(0, 0x1F));
    s.header.bytes[9] = g.byte();
    s.header.bytes[10] = 0xF0;
    FillLoop(g, s.programDescriptors, 2, 3);
    for (int k = 0; k < 3; ++k) {
        psi::TPMTStream e;
        e.streamType = uint8_t(g.between(1, 0x1B));
        e.elementaryPid.set(uint16_t(0xE000 | (0x200 + 0x10 * program + k)));
        e.esInfoLength.set(0xF000);
        FillLoop(g, e.descriptors, 2, 3);
        s.streams.push_back(e);
    }
    return s;
}

// A document with every table and loop holding descriptors; its lengths
// counted, each table whole (one section, number 0 of 0).
inline psi::TPSIDocument Document(Gen &g)
{
    psi::TPSIDocument doc;
    doc.setCount = 2;
    doc.batCount = 1;
    for (psi::TPSISectionSet &set : doc.sets) {
        set.nit.header.markUnused();
        set.sdt.header.markUnused();
        set.bat.header.markUnused();
    }
    NitLike(doc.sets[0].nit, g, 0x40, 1);
    NitLike(doc.sets[1].nit, g, 0x41, 2);
    NitLike(doc.sets[0].bat, g, 0x4A, 5);
    Sdt(doc.sets[0].sdt, g, 0x42, 0x10);
    Sdt(doc.sets[1].sdt, g, 0x46, 0x20);
    Header(doc.cat.header, g, 0x01, 0xFFFF);
    doc.cat.header.bytes[2] = 1; // present; counted below
    FillLoop(g, doc.cat.descriptors, 2, 3);
    Header(doc.pat.header, g, 0x00, 0x10);
    for (uint16_t program = 1; program <= 2; ++program) {
        psi::TPATProgram p;
        p.programNumber.set(program);
        const uint16_t pid = uint16_t(0x100 + program);
        p.pid.set(uint16_t(0xE000 | pid));
        doc.pat.programs.push_back(p);
        doc.pmts.push_back(Pmt(g, program));
        doc.pmtPids.push_back(pid);
    }
    CountLengths(doc);
    return doc;
}

// A place in the loop `loop` of `doc` between two of its descriptors (each
// loop holds two or more).
inline Place PlaceIn(Gen &g, const psi::TPSIDocument &doc, Loop loop)
{
    Place at{loop, 0, -1, 0};
    const auto between = [&](std::size_t size) { return g.between(1, int(size) - 1); };
    switch (loop) {
    case Loop::NITNetwork:
        at.owner = g.between(0, 1);
        at.index = between(doc.sets[std::size_t(at.owner)].nit.networkDescriptors.size());
        break;
    case Loop::NITStream:
        at.owner = g.between(0, 1);
        at.entry = g.between(0, 1);
        at.index = between(doc.sets[std::size_t(at.owner)].nit.transportStreams[std::size_t(at.entry)].descriptors.size());
        break;
    case Loop::SDTService:
        at.owner = g.between(0, 1);
        at.entry = g.between(0, 2);
        at.index = between(doc.sets[std::size_t(at.owner)].sdt.services[std::size_t(at.entry)].descriptors.size());
        break;
    case Loop::PMTProgram:
        at.owner = g.between(0, 1);
        at.index = between(doc.pmts[std::size_t(at.owner)].programDescriptors.size());
        break;
    case Loop::PMTStream:
        at.owner = g.between(0, 1);
        at.entry = g.between(0, 2);
        at.index = between(doc.pmts[std::size_t(at.owner)].streams[std::size_t(at.entry)].descriptors.size());
        break;
    case Loop::CAT:
        at.index = between(doc.cat.descriptors.size());
        break;
    case Loop::BATBouquet:
        at.index = between(doc.sets[0].bat.bouquetDescriptors.size());
        break;
    }
    return at;
}

// Calls `f` with the descriptor loop of `doc` that `at` names.
template <class F>
void OnLoopAt(psi::TPSIDocument &doc, const Place &at, F &&f)
{
    switch (at.loop) {
    case Loop::NITNetwork:
        f(doc.sets[std::size_t(at.owner)].nit.networkDescriptors);
        break;
    case Loop::NITStream:
        f(doc.sets[std::size_t(at.owner)].nit.transportStreams[std::size_t(at.entry)].descriptors);
        break;
    case Loop::SDTService:
        f(doc.sets[std::size_t(at.owner)].sdt.services[std::size_t(at.entry)].descriptors);
        break;
    case Loop::PMTProgram:
        f(doc.pmts[std::size_t(at.owner)].programDescriptors);
        break;
    case Loop::PMTStream:
        f(doc.pmts[std::size_t(at.owner)].streams[std::size_t(at.entry)].descriptors);
        break;
    case Loop::CAT:
        f(doc.cat.descriptors);
        break;
    case Loop::BATBouquet:
        f(doc.sets[0].bat.bouquetDescriptors);
        break;
    }
}

// `doc` with an empty descriptor put in at `at` (the later ones move on);
// the lengths counted anew.
inline psi::TPSIDocument WithPlaceAt(psi::TPSIDocument doc, const Place &at)
{
    OnLoopAt(doc, at, [&](auto &loop) { (void)loop.insert(std::size_t(at.index), psi::TDescriptorSlot{}); });
    CountLengths(doc);
    return doc;
}

// ---- the sheet on the document

inline int LocationOf(Loop loop)
{
    switch (loop) {
    case Loop::NITNetwork:
        return psi::LocNITNetwork;
    case Loop::NITStream:
        return psi::LocNITTransportStream;
    case Loop::BATBouquet:
        return psi::LocBATBouquet;
    case Loop::SDTService:
        return psi::LocSDTService;
    case Loop::PMTProgram:
        return psi::LocPMTProgram;
    case Loop::PMTStream:
        return psi::LocPMTStream;
    case Loop::CAT:
        return psi::LocCAT;
    }
    return 0;
}

inline const char *TableKeyOf(Loop loop)
{
    switch (loop) {
    case Loop::NITNetwork:
    case Loop::NITStream:
        return "NIT";
    case Loop::SDTService:
        return "SDT";
    case Loop::PMTProgram:
    case Loop::PMTStream:
        return "PMT";
    case Loop::CAT:
        return "CAT";
    case Loop::BATBouquet:
        break;
    }
    return "";
}

inline psieditor::ItemSheetWidget *NewSheetOf(Loop loop)
{
    switch (loop) {
    case Loop::NITNetwork:
    case Loop::NITStream:
        return new psieditor::NITItemPage;
    case Loop::SDTService:
        return new psieditor::SdtEditorPage;
    case Loop::PMTProgram:
    case Loop::PMTStream:
        return new psieditor::PMTItemPage;
    default:
        return new psieditor::CATItemPage(nullptr, 0);
    }
}

inline const psi::PsiTreeNode *FindNode(const psi::PsiTreeNode &n, const std::function<bool(const psi::PsiTreeNode &)> &is)
{
    if (is(n))
        return &n;
    for (const auto &c : n.children)
        if (const psi::PsiTreeNode *found = FindNode(*c, is))
            return found;
    return nullptr;
}

// The tree node of the descriptor at `at`, as the document window shows it.
inline psi::PsiTreeNode *NodeOf(psi::PsiTree &tree, const Place &at)
{
    const int section = at.loop == Loop::CAT ? 0 : at.owner;
    return const_cast<psi::PsiTreeNode *>(FindNode(tree.top, [&](const psi::PsiTreeNode &n) {
        return n.ref.target == psi::DataRef::Target::Descriptor && n.ref.location == LocationOf(at.loop) &&
               n.ref.section == section && n.ref.entry == at.entry && n.ref.descriptor == at.index;
    }));
}

// What the document round trips found apart from the page's own bytes.
struct DocumentFaults {
    QStringList faults;
};

// The sheet of the descriptor's table opened on the document with the
// stored descriptor at `at` (Modify, table mode 0); OK hands back the
// descriptor written there, and records in `found` every difference of the
// document outside it.
class DocumentHarness : public pageoracle::Harness<psi::TDescriptorSlot> {
public:
    DocumentHarness(psi::TPSIDocument base, Place at, std::shared_ptr<DocumentFaults> found)
        : m_base(std::move(base)), m_at(at), m_found(std::move(found))
    {
    }
    QWidget *open(const psi::TDescriptorSlot &stored) override
    {
        m_opened = WithDescriptor(m_base, m_at, stored);
        m_doc = m_opened;
        m_tree = std::make_unique<psi::PsiTree>();
        psi::DispPSIDocument(&m_doc, *m_tree, QStringLiteral("All"));
        psi::PsiTreeNode *node = NodeOf(*m_tree, m_at);
        if (!node)
            return nullptr;
        m_sheet.reset(NewSheetOf(m_at.loop));
        m_request = psieditor::NewItemEditRequest(QStringLiteral("Modify"), QStringLiteral("MuxScr"),
                                                  psieditor::DocumentItemKey(*node), QLatin1String(TableKeyOf(m_at.loop)),
                                                  node, psieditor::ItemTable(&m_doc), 0, psieditor::TableModeDocument);
        // As the sheets' own entry points set it.
        if (m_at.loop == Loop::NITNetwork || m_at.loop == Loop::NITStream)
            m_request.loopKey = psieditor::nit::NITLoopKey(m_request.itemKind, *node);
        else if (m_at.loop == Loop::CAT)
            m_request.loopKey = QStringLiteral("CAT");
        m_work = {};
        m_work.itemKind = m_request.itemKind;
        m_work.loopKey = m_request.loopKey;
        m_work.document = m_doc;
        return m_sheet->showItem(m_request, m_work) ? m_sheet.get() : nullptr;
    }
    pageoracle::Confirmed<psi::TDescriptorSlot> ok() override
    {
        psieditor::ItemWorkspace work = m_work;
        if (const psieditor::PageVerdict v = m_sheet->validate(m_request, work))
            return pageoracle::RefusedItem<psi::TDescriptorSlot>(*v);
        if (const psieditor::PageVerdict v = m_sheet->encode(m_request, work))
            return pageoracle::RefusedItem<psi::TDescriptorSlot>(*v);
        if (!work.document)
            return {std::nullopt, QStringLiteral("(no document handed back)")};
        const psi::TDescriptorSlot *written = SlotAt(*work.document, m_at);
        if (!written) {
            m_found->faults << QStringLiteral("the edited descriptor left its place");
            return {std::nullopt, QStringLiteral("(descriptor gone)")};
        }
        const QStringList diff = Differences(WithDescriptor(m_opened, m_at, *written), *work.document);
        if (!diff.isEmpty())
            m_found->faults << QStringLiteral("written %1 over stored %2; outside it:\n  %3")
                                   .arg(QString::fromLatin1(Wire(*written).toHex(' ')),
                                        QString::fromLatin1(Wire(*SlotAt(m_opened, m_at)).toHex(' ')),
                                        diff.join(QStringLiteral("\n  ")));
        return {*written, {}};
    }

private:
    psi::TPSIDocument m_base;
    Place m_at;
    std::shared_ptr<DocumentFaults> m_found;
    psi::TPSIDocument m_opened, m_doc;
    std::unique_ptr<psi::PsiTree> m_tree;
    std::unique_ptr<psieditor::ItemSheetWidget> m_sheet;
    psieditor::ItemEditRequest m_request;
    psieditor::ItemWorkspace m_work;
};

} // namespace docroundtrip
