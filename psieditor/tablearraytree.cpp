/*
 * Builds the display tree of one PSI table array (NIT, SDT, PMT or CAT) and answers the window's
 * questions about a clicked node: its kind, its menu, what an edit opens and where an addition
 * goes. FillPSITableTree dispatches on the array type to a filler, which adds port, table,
 * section, entry and descriptor nodes. The two halves meet in the node fields: the fillers write
 * image, state and DataRef, and PsiNodeKind later derives the kind from them. The low byte of
 * state holds a table id on NIT and SDT table nodes and is read as the tag on descriptor nodes, so
 * the kind has to be known before that byte is interpreted.
 */
#include "psieditor/tablearraytree.h"

#include "psi/descriptordecoder.h"
#include "psi/recordviews.h"
#include "psieditor/treewindowtexts.h"

#include <array>
#include <utility>

namespace psieditor {

namespace T = treetexts;
namespace S = psi::PSINodeState;
using psi::DataRef;
using psi::PsiTreeNode;

namespace {




// A node counts as a descriptor either through its reference into the array or through a
// descriptor slot it owns itself. The null test on owned has to come before the dereference.
bool carriesDescriptor(const PsiTreeNode &n)
{
    return n.ref.target == DataRef::Target::Descriptor
        || (n.owned && std::holds_alternative<psi::TDescriptorSlot>(*n.owned));
}

// The walk starts at the parent, so a descriptor node is not inside itself. Ancestors drawn as
// value lines are passed over even if they carry a descriptor reference.
bool insideDescriptor(const PsiTreeNode &n)
{
    for (const PsiTreeNode *p = n.parent; p; p = p->parent)
        if (p->image != psi::PsiImage::ValueLine && carriesDescriptor(*p))
            return true;
    return false;
}

// A node without a parent yields -1 instead of a null dereference, so callers can compare the
// result directly.
int parentKind(const PsiTreeNode &n) { return n.parent ? PsiNodeKind(*n.parent) : -1; }

QString dec(qint64 v) { return QString::number(v); }
QString hex(quint64 v, int digits) { return psi::HexText(v, digits); }
// The version is the five bits above the lowest one. For 0xC3 the shift gives 0x61 and the mask
// leaves 1, which drops the current/next flag and the two reserved top bits.
int versionOf(uint8_t versionByte) { return (versionByte >> 1) & 0x1F; }
QString pidText(int pid) { return dec(pid) + QStringLiteral("[0x") + hex(quint64(pid), 4) + QLatin1Char(']'); }
QString idsText(int tsid, int onid)
{
    return T::TransportStreamId + hex(quint64(tsid), 4) + QLatin1Char(',') + T::OriginalNetworkId
        + hex(quint64(onid), 4);
}

PsiTreeNode &line(PsiTreeNode &under, const QString &text, quint32 state = S::None)
{
    return under.add(text, psi::PsiImage::ValueLine, state);
}

// The device decoder gives descriptor nodes images by tag; this window tells
// a CA descriptor (9) from any other (49).
void descriptorNode(const psi::TDescriptorSlot &slot, PsiTreeNode &parent, int position, int location, int owner,
                    const DataRef &ref)
{
    PsiTreeNode &node = psi::DeviceDescriptorToTree(slot, parent, position, location, owner, ref);
    // This has to follow DeviceDescriptorToTree, whose own image would otherwise stay. It also
    // keeps the node from being drawn as a value line, which PsiNodeKind tests before it looks for
    // a descriptor.
    node.image = slot.tag == CATag ? KindCADescriptor : KindDescriptor;
}

// ---- Filling -------------------------------------------------------------------

PsiTreeNode &tableNodeFor(PsiTreeNode &port, uint8_t tableId, const QString &text, int image, quint32 state,
                          const DataRef &ref, bool &created)
{
    // Sections with the same table id share one table node, found among the port's direct children
    // by image and the low byte of state. The text and reference of that node come from the first
    // section met. The created flag lets the caller add table-level lines just once.
    created = false;
    for (auto &c : port.children)
        if (c->image == image && S::low(c->state) == tableId)
            return *c;
    created = true;
    PsiTreeNode &t = port.add(text, image, state, ref);
    port.expanded = true;
    return t;
}

void fillNITSection(const psi::TNITSection &rec, int i, int inner, PsiTreeNode &port)
{
    const uint8_t tid = rec.header.tableId();
    // The table id goes in as the last packed value because tableNodeFor reads it back with
    // S::low. Without it, each section would get a table node of its own.
    const quint32 state = S::pack(psi::LocNITNetwork, 0, unsigned(i), 0, tid);
    // Table id 0x40 is the NIT of the actual network and gets a name; another id, such as 0x41, is
    // shown in hex.
    const QString tableText = tid == 0x40 ? T::NITActualTable : T::TableIdHex + hex(tid, 2);
    bool created = false;
    PsiTreeNode &table = tableNodeFor(port, tid, tableText, psi::PsiImage::NITSection, state,
                                      DataRef::sectionOf(i, inner), created);
    // Table and section nodes carry the same NITSection image, so later code tells them apart by
    // the parent: a table sits under a port, a section under a table.
    PsiTreeNode &section = table.add(T::SectionNum + dec(rec.header.sectionNumber()), psi::PsiImage::NITSection,
                                     state, DataRef::sectionOf(i, inner));
    line(section, T::SectionLengthSpaced + dec(rec.header.sectionLength()), S::SectionLengthLine);
    line(section, T::NetworkId + hex(rec.header.idField(), 4), S::IdentifierLine);
    line(section, T::VersionNumber + dec(versionOf(rec.header.versionByte())), S::VersionLine);
    // These descriptors belong to the section as a whole, so the loop entry index in their
    // reference is -1.
    for (std::size_t k = 0; k < rec.networkDescriptors.size(); ++k)
        descriptorNode(rec.networkDescriptors[k], section, int(k), psi::LocNITNetwork, i,
                       DataRef::descriptorOf(i, inner, -1, psi::LocNITNetwork, int(k)));
    for (std::size_t b = 0; b < rec.transportStreams.size(); ++b) {
        const auto &ts = rec.transportStreams[b];
        PsiTreeNode &node = section.add(idsText(ts.transportStreamId.value(), ts.originalNetworkId.value()),
                                        psi::PsiImage::Entry, S::pack(psi::LocNITNetwork, unsigned(b), unsigned(i), 0, 0),
                                        DataRef::loopEntry(i, inner, int(b)));
        // The length field is 12 bits wide; low12 leaves out the four bits above it.
        line(node, T::TransportStreamDescriptorLength + dec(ts.transportDescriptorsLength.low12()),
             S::LoopLengthLine);
        // The owner number packs the entry above the low byte and the outer array index into it:
        // entry 2 of index 3 gives 2 * 256 + 3 = 515. The two parts stay separable while the array
        // index is below 256.
        for (std::size_t k = 0; k < ts.descriptors.size(); ++k)
            descriptorNode(ts.descriptors[k], node, int(k), psi::LocNITTransportStream, int(b) * 256 + i,
                           DataRef::descriptorOf(i, inner, int(b), psi::LocNITTransportStream, int(k)));
    }
    section.expanded = true;
    table.expanded = true;
}

void fillSDTSection(const psi::TSDTSection &rec, int i, int inner, PsiTreeNode &port)
{
    const uint8_t tid = rec.header.tableId();
    const quint32 state = S::pack(psi::LocSDTService, 0, unsigned(i), 0, tid);
    // Table id 0x42 is the SDT of the actual transport stream. Another id, such as 0x46, is shown
    // in hex with the suffix for other streams.
    const QString tableText = tid == 0x42 ? T::SDTActualTable : T::TableIdHex + hex(tid, 2) + T::OtherTransportStream;
    bool created = false;
    PsiTreeNode &table = tableNodeFor(port, tid, tableText, psi::PsiImage::SDTSection, state,
                                      DataRef::sectionOf(i, inner), created);
    // The stream ids and version are shown once on the table, taken from the section that created
    // it. They go in before the first section node, so the table's children begin with value
    // lines, not with a section.
    if (created) {
        line(table, idsText(rec.header.idField(), rec.originalNetworkId.value()), S::IdentifierLine);
        line(table, T::VersionNumber + dec(versionOf(rec.header.versionByte())), S::VersionLine);
    }
    // The stored section number counts from 0 and is shown from 1 here, so stored 0 reads as 1.
    // The NIT filler shows its number as stored.
    PsiTreeNode &section = table.add(T::SectionNum + dec(rec.header.sectionNumber() + 1), psi::PsiImage::SDTSection,
                                     state, DataRef::sectionOf(i, inner));
    line(section, T::SectionLengthSpaced + dec(rec.header.sectionLength()), S::SectionLengthLine);
    for (std::size_t c = 0; c < rec.services.size(); ++c) {
        const auto &sv = rec.services[c];
        PsiTreeNode &node = section.add(T::ServiceId + hex(sv.serviceId.value(), 4), psi::PsiImage::Entry,
                                        S::pack(4, unsigned(c), unsigned(i), 0, 0), DataRef::loopEntry(i, inner, int(c)));
        // The 16-bit field also holds the running status and the free CA flag in its top four
        // bits, so the length has to be taken with low12.
        line(node, T::TransportStreamDescriptorLength + dec(sv.statusAndLength.low12()), S::LoopLengthLine);
        // The owner number is packed as in the NIT filler: service 1 of array index 2 gives 258.
        for (std::size_t k = 0; k < sv.descriptors.size(); ++k)
            descriptorNode(sv.descriptors[k], node, int(k), psi::LocSDTService, int(c) * 256 + i,
                           DataRef::descriptorOf(i, inner, int(c), psi::LocSDTService, int(k)));
    }
    section.expanded = true;
    table.expanded = true;
}

template <typename Array, typename FillSection>
void fillSubTables(const Array &array, int port, unsigned location, PsiTreeNode &root, FillSection fill)
{
    // The port node is created when the first filled section turns up. An array whose sections are
    // all empty therefore leaves the root without children.
    PsiTreeNode *portNode = nullptr;
    for (std::size_t i = 0; i < array.size(); ++i) {
        for (std::size_t e = 0; e < array[i].size(); ++e) {
            // A section length of 0 marks a slot with nothing to show. Skipping it does not
            // renumber the others: i and e stay array positions, which the DataRefs built from
            // them rely on.
            if (array[i][e].header.sectionLength() == 0)
                continue;
            if (!portNode)
                portNode = &psi::AddPortNode(root, port, int(location));
            fill(array[i][e], int(i), int(e), *portNode);
        }
    }
}

void fillCAT(const psi::CATArray &array, int port, PsiTreeNode &root)
{
    if (array.empty())
        return;
    // One CAT section is shown, the first in the array, so index 0 serves as its reference and as
    // the owner of its descriptors.
    const psi::TCATSection &rec = array.front();
    PsiTreeNode *section = psi::AddDevCATNode(rec, root, port, psi::LocCAT, DataRef::sectionOf(0));
    // AddDevCATNode can return null, in which case there is no node to hang the descriptors on.
    if (!section)
        return;
    for (std::size_t k = 0; k < rec.descriptors.size(); ++k)
        descriptorNode(rec.descriptors[k], *section, int(k), psi::LocCAT, 0,
                       DataRef::descriptorOf(0, -1, -1, psi::LocCAT, int(k)));
    section->expanded = true;
}

int lookupPmtPid(const psi::PMTPidSource &src, std::size_t i, int programNumber)
{
    using psi::ProgramTableKind;
    // For the two output kinds the PID is found by program number in the output program table. For
    // other kinds it is found by position in pmtPids.
    if (src.kind == ProgramTableKind::MuxOutput || src.kind == ProgramTableKind::Output) {
        if (!src.programTable)
            return psi::NoPid;
        const auto table = src.kind == ProgramTableKind::MuxOutput ? psi::TMuxOutputTSTable(*src.programTable)
                                                                    : psi::TOutputTSTable(*src.programTable);
        for (std::size_t slot = 0; slot < psi::OutputSlotCount; ++slot) {
            const auto program = table.program(slot);
            // An unknown used flag counts as unused. The first used slot with the right number
            // ends the search, even if it has no PMT PID, which gives NoPid.
            if (table.used(slot).value_or(false) && program.outputProgramNumber() == programNumber)
                return program.pmtPid().value_or(psi::NoPid);
        }
        return psi::NoPid;
    }
    // This list runs parallel to the PMT array, so i must be the section's array index. The
    // program number plays no part here, and an index past the end falls through to NoPid.
    if (src.pmtPids && i < src.pmtPids->size())
        return (*src.pmtPids)[i] & 0x1FFF;
    return psi::NoPid;
}

void fillPMT(const psi::PMTArray &array, int port, const psi::PMTPidSource &pids, PsiTreeNode &root,
             const psi::ProgressSink &progress)
{
    const std::size_t count = array.size();
    // Returning before AddPortNode leaves the root alone for an empty array.
    if (count == 0)
        return;
    PsiTreeNode &portNode = psi::AddPortNode(root, port, psi::LocPMTProgram);
    // The number in the caption is the array size, so it includes sections of length 0 that the
    // loop below skips.
    PsiTreeNode &table = portNode.add(T::PMTTableOpen + dec(qint64(count)) + QLatin1Char(' ') + T::ProgramWord
                                          + QLatin1Char(')'),
                                      psi::PsiImage::TableRoot, S::pack(psi::LocPMTProgram, 0, 0, 0, 2));
    portNode.expanded = true;
    table.expanded = true;
    for (std::size_t i = 0; i < count; ++i) {
        // The sink is optional and FillPSITableTree defaults it to empty, so it is tested before
        // use.
        if (progress)
            progress(T::InitDisp, T::TablePMT, 0.4 + double(i) / double(count));
        const psi::TPMTSection &rec = array[i];
        if (rec.header.sectionLength() == 0)
            continue;
        // The owner is the array index, not a count of the programs shown, so skipped sections do
        // not shift the references of later ones.
        const int owner = int(i);
        const int number = rec.header.idField();
        PsiTreeNode &program = table.add(T::Program + dec(number) + T::PMTPidOpen
                                             + pidText(lookupPmtPid(pids, i, number)) + QLatin1Char(')'),
                                         psi::PsiImage::PMTProgram, S::pack(psi::LocPMTProgram, 0, unsigned(owner), 0, 2),
                                         DataRef::sectionOf(owner));
        line(program, T::SectionLength + dec(rec.header.sectionLength()), S::SectionLengthLine);
        line(program, T::PCRPid + pidText(rec.pcrPid()), S::PcrPidLine);
        line(program, T::VersionNumber + dec(versionOf(rec.header.versionByte())), S::VersionLine);
        for (std::size_t k = 0; k < rec.programDescriptors.size(); ++k)
            descriptorNode(rec.programDescriptors[k], program, int(k), psi::LocPMTProgram, owner,
                           DataRef::descriptorOf(owner, -1, -1, psi::LocPMTProgram, int(k)));
        for (std::size_t j = 0; j < rec.streams.size(); ++j) {
            const auto &stream = rec.streams[j];
            PsiTreeNode &node = psi::AddDevStreamNode(stream, program, int(j), psi::LocPMTProgram, owner,
                                                      DataRef::loopEntry(owner, -1, int(j)));
            // The owner number puts the stream above the low byte and the program index into it,
            // so stream 1 of program 4 gives 260. Program-level descriptors above use the plain
            // index.
            for (std::size_t k = 0; k < stream.descriptors.size(); ++k)
                descriptorNode(stream.descriptors[k], node, int(k), psi::LocPMTStream, int(j) * 256 + owner,
                               DataRef::descriptorOf(owner, -1, int(j), psi::LocPMTStream, int(k)));
        }
    }
}

QString rootCaption(const QString &key)
{
    if (key == T::TableSDT)
        return key + T::SuffixSDT;
    if (key == T::TableNIT)
        return key + T::SuffixNIT;
    if (key == T::TableCAT)
        return key + T::SuffixCAT;
    // The PMT key has no suffix and is returned as it is.
    return key;
}

// ---- Item kinds ----------------------------------------------------------------

struct TagKey {
    int tag;
    const char *key;
};

// The tables are short, so a linear scan does. A tag that is not listed yields the generic item,
// not an empty string, so an unknown descriptor still opens something.
QString lookupTag(std::initializer_list<TagKey> table, int tag)
{
    for (const TagKey &t : table)
        if (t.tag == tag)
            return QString::fromLatin1(t.key);
    return T::ItemGeneric;
}

// Looks at direct children and skips those with another image, such as the value lines that
// precede the sections of an SDT table. Returns nullptr when none matches.
psi::PsiTreeNode *firstChildWithImage(PsiTreeNode &n, int image)
{
    for (auto &c : n.children)
        if (c->image == image)
            return c.get();
    return nullptr;
}
} // namespace

// ---- Node kinds ---------------------------------------------------------------------

bool IsDescriptorNode(const PsiTreeNode &node)
{
    // A descriptor reference on a node nested in another descriptor does not count; the outermost
    // node stands for the whole descriptor.
    return node.image != psi::PsiImage::ValueLine && carriesDescriptor(node) && !insideDescriptor(node);
}

// The result is a tag just for descriptor nodes. On a NIT table node the same byte is the table id
// 0x40, which would read as a network name descriptor, so test the kind first.
int DescriptorTagOf(const PsiTreeNode &node) { return int(S::low(node.state)); }

int PsiNodeKind(const PsiTreeNode &node)
{
    // This test has to come first: detail nodes inside a descriptor may carry a descriptor
    // reference themselves and would otherwise pass for descriptors of their own.
    if (node.image == psi::PsiImage::ValueLine || insideDescriptor(node))
        return KindValueLine;
    // The kind comes from the tag in state, so it does not depend on the image the decoder chose.
    if (carriesDescriptor(node))
        return DescriptorTagOf(node) == CATag ? KindCADescriptor : KindDescriptor;
    return node.image;
}

PsiTreeNode *EditedNodeOf(PsiTreeNode *node)
{
    // Nodes inside a descriptor have the value line kind too, so a click deep in one climbs to the
    // descriptor node. Asking for a parent before each step keeps a non-null node from becoming
    // null.
    while (node && node->parent && PsiNodeKind(*node) == KindValueLine)
        node = node->parent;
    // A single step is enough, because the port node hangs directly under the root.
    if (node && node->parent && PsiNodeKind(*node) == psi::PsiImage::Port)
        node = node->parent;
    return node;
}

// ---- Menu ------------------------------------------------------------------------------

TableTreeMenu TableTreeMenuFor(const PsiTreeNode &node, const TableTreeMenuContext &context)
{
    TableTreeMenu m;
    // Items start out disabled but visible, so the service items have to be hidden here; the SDT
    // rows bring them back and hide the transport stream items instead.
    m.addService.visible = false;
    m.deleteService.visible = false;
    auto hideTS = [&m] { m.addTS.visible = m.deleteTS.visible = false; };
    const int kind = PsiNodeKind(node);
    m.show = true;
    switch (kind) {
    // The table node under a PMT port has this image as well, so it shares the row with the root.
    // With nothing to add, the menu is not shown at all.
    case psi::PsiImage::TableRoot:
        m.addSection.enabled = context.canAddSection;
        m.show = m.addSection.enabled;
        break;
    case psi::PsiImage::ValueLine:
    case psi::PsiImage::Port:
        m.show = false;
        break;
    case psi::PsiImage::CATSection:
        m.property.enabled = true;
        m.deleteSection.enabled = context.canDeleteSection;
        m.addDescriptor.enabled = true;
        break;
    // This row serves both the table node and its sections, as they share an image. SectionForAdd
    // later turns a clicked table into a section.
    case psi::PsiImage::NITSection:
        m.property.enabled = m.deleteSection.enabled = m.addTS.enabled = m.addDescriptor.enabled = true;
        break;
    case psi::PsiImage::Entry:
        m.property.enabled = m.addDescriptor.enabled = true;
        // NIT transport streams and SDT services are both Entry nodes, so the table key decides
        // which pair of items applies.
        if (context.tableKey == T::TableSDT) {
            hideTS();
            m.addService.visible = true;
            m.deleteService = {true, true};
        } else {
            m.deleteTS.enabled = true;
        }
        break;
    case KindCADescriptor:
        m.property.enabled = m.deleteDescriptor.enabled = true;
        break;
    case psi::PsiImage::PMTProgram:
        m.property.enabled = m.addDescriptor.enabled = true;
        break;
    case psi::PsiImage::SDTSection:
        m.property.enabled = m.deleteSection.enabled = true;
        hideTS();
        // Delete Service is shown but stays disabled, since no service is selected on a section or
        // table node.
        m.deleteService.visible = true;
        // An SDTSection parent means the node is a real section; on the table node Add Service
        // stays hidden.
        if (parentKind(node) == psi::PsiImage::SDTSection)
            m.addService = {true, true};
        break;
    case psi::PsiImage::VideoStream:
    case psi::PsiImage::AudioStream:
    case psi::PsiImage::OtherStream:
        m.addDescriptor.enabled = true;
        break;
    // Descriptors other than CA land here. A service descriptor (0x48) can be deleted but its
    // properties cannot be opened, in line with TableTreeItemKind.
    default:
        m.property.enabled = DescriptorTagOf(node) != ServiceDescriptorTag;
        m.deleteDescriptor.enabled = true;
        break;
    }
    return m;
}

// Each table has its own list because the kinds offered differ: 0x42 gives Stuffing here but the
// generic item in the SDT list.
QString NITDescriptorItemKind(int tag)
{
    return lookupTag({{0x40, "NetworkName"}, {0x41, "ServiceList"}, {0x42, "Stuffing"}, {0x43, "SatDes"},
                      {0x44, "CaDes"}, {0x4A, "Linkage"}, {0x5A, "Terrestrial"}, {0x5B, "MultiLangNetworkName"},
                      {0x5F, "PrivateData"}, {0x6E, "Announce"}, {0x83, "LogicalChannel"}},
                     tag);
}

// The list contains 0x48, but TableTreeItemKind filters that tag out before calling, so its entry
// serves direct callers.
QString SDTDescriptorItemKind(int tag)
{
    return lookupTag({{0x40, "NetworkName"}, {0x41, "ServiceList"}, {0x43, "SatDes"}, {0x44, "CaDes"},
                      {0x48, "Service"}, {0x4A, "Linkage"}, {0x4B, "NVODReference"}, {0x51, "Mosaic"},
                      {0x53, "CAID"}, {0x57, "Telephone"}, {0x5D, "MultilingualServiceName"},
                      {0x5F, "PrivateData"}, {0x64, "DataBroadcast"}, {0x83, "LogicalChannel"}},
                     tag);
}

QString PMTDescriptorItemKind(int tag)
{
    // Tags 4 to 8 and 11 to 13 share one kind. The gap at 9 and 10 is deliberate in effect: CA and
    // ISO 639 language have entries of their own below.
    if ((tag >= 4 && tag <= 8) || (tag >= 11 && tag <= 13))
        return QStringLiteral("StreamDes");
    return lookupTag({{2, "VideoStream"}, {3, "AudioStream"}, {9, "CA"}, {10, "ISO639Language"}, {14, "MaxBiterate"},
                      {15, "PrivataDataIndicator"}, {0x45, "VBIData"}, {0x46, "VBITeleText"}, {0x56, "TeleText"},
                      {0x59, "Subtitling"}},
                     tag);
}

QString CATDescriptorItemKind(int tag) { return lookupTag({{9, "CA"}, {0x53, "CAID"}}, tag); }

QString TableTreeItemKind(const QString &tableKey, const PsiTreeNode &node)
{
    const int kind = PsiNodeKind(node);
    const bool descriptor = kind == KindCADescriptor || kind == KindDescriptor;
    // Read before the kind is known to be a descriptor, so the value may be a table id; the
    // branches below use it behind the descriptor test.
    const int tag = DescriptorTagOf(node);
    if (tableKey == T::TableNIT) {
        if (kind == psi::PsiImage::NITSection)
            return T::ItemSection;
        if (kind == psi::PsiImage::Entry)
            return T::ItemTransportStream;
        return descriptor ? NITDescriptorItemKind(tag) : QString();
    }
    if (tableKey == T::TableSDT) {
        if (kind == psi::PsiImage::SDTSection)
            return T::ItemSection;
        if (kind == psi::PsiImage::Entry)
            return T::ItemServiceID;
        // The service descriptor is not edited here.
        return descriptor && tag != ServiceDescriptorTag ? SDTDescriptorItemKind(tag) : QString();
    }
    if (tableKey == T::TablePMT) {
        if (kind == psi::PsiImage::PMTProgram)
            return T::ItemSection;
        // Elementary stream nodes are neither programs nor descriptors, so they give an empty
        // string and nothing opens.
        return descriptor ? PMTDescriptorItemKind(tag) : QString();
    }
    if (tableKey == T::TableCAT) {
        if (kind == psi::PsiImage::CATSection)
            return T::ItemSection;
        // Tag 9 is answered here, so the CAT list is reached with other tags.
        if (kind == KindCADescriptor)
            return T::ItemCA;
        return descriptor ? CATDescriptorItemKind(tag) : QString();
    }
    return {};
}

psi::TreeItemLevel DescriptorDeleteLevel(const PsiTreeNode &descriptorNode)
{
    // The parent decides, not the descriptor: the same tag is a section descriptor under a PMT
    // program and an entry descriptor under one of its streams.
    switch (parentKind(descriptorNode)) {
    case psi::PsiImage::Entry:
    case psi::PsiImage::VideoStream:
    case psi::PsiImage::AudioStream:
    case psi::PsiImage::OtherStream:
        return psi::TreeItemLevel::EntryDescriptor;
    default:
        return psi::TreeItemLevel::SectionDescriptor;
    }
}

PsiTreeNode *SectionForAdd(PsiTreeNode &clicked)
{
    const int kind = PsiNodeKind(clicked);
    // A NIT table node is recognised by its port parent. The result is nullptr if the table has no
    // section child, so callers must check it.
    if (kind == psi::PsiImage::NITSection && parentKind(clicked) == psi::PsiImage::Port)
        return firstChildWithImage(clicked, psi::PsiImage::NITSection);
    // An SDT table node is recognised by a parent that is not itself an SDT node; a real section
    // fails this test and is returned unchanged.
    if (kind == psi::PsiImage::SDTSection && parentKind(clicked) != psi::PsiImage::SDTSection)
        return firstChildWithImage(clicked, psi::PsiImage::SDTSection);
    return &clicked;
}

// ---- Filling the tree -----------------------------------------------------------------

void FillPSITableTree(const psi::WorkingTable &table, int port, const psi::PMTPidSource &pmtPids,
                      psi::PsiTree &view, const psi::ProgressSink &progress)
{
    const QString key = psi::TableKeyOf(table);
    // The old nodes are dropped here, so node pointers from an earlier fill must not be kept
    // across this call.
    view.top.children.clear();
    // The root is added before the array is looked at, so a null array still leaves a captioned
    // root.
    PsiTreeNode &root = view.top.add(rootCaption(key), psi::PsiImage::TableRoot, 0, DataRef::tableArray());
    if (progress)
        progress(T::InitDisp, key, 0.4);
    std::visit(
        [&](auto *array) {
            using A = std::remove_cvref_t<decltype(*array)>;
            if (!array)
                return;
            // The choice is made at compile time because each filler accepts just its own array
            // type. A new alternative in WorkingTable would land in the final PMT branch unless it
            // gets a case here.
            if constexpr (std::is_same_v<A, psi::NITArray>)
                fillSubTables(*array, port, psi::LocNITNetwork, root, fillNITSection);
            else if constexpr (std::is_same_v<A, psi::SDTArray>)
                fillSubTables(*array, port, psi::LocSDTService, root, fillSDTSection);
            else if constexpr (std::is_same_v<A, psi::CATArray>)
                fillCAT(*array, port, root);
            else
                fillPMT(*array, port, pmtPids, root, progress);
        },
        table);
    root.expanded = true;
}

} // namespace psieditor
