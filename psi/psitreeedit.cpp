/*
 * Applies add, modify and delete operations to a PSI tree and to the records behind its nodes.
 * OperateTreeItem is the entry point: it checks the record against the table and level, then
 * builds, merges or removes nodes; adds, deletes and descriptor changes pass through
 * AdjustTreeLengths first. A node's record is either its own `owned` copy or an element of the
 * table array found through its DataRef, and the Node... getters hide that difference. After a
 * merge the record is read back and the Update... functions rewrite texts from it. NIT and SDT
 * header edits are then carried on to the other sections of the tree.
 */
#include "psi/psitreeedit.h"

#include "psi/descriptordecoder.h"
#include "psi/psidocumenttables.h"
#include "psi/psitreeeditparts.h"
#include "psi/tabletree.h"
#include "psi/valuenames.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace psi {

namespace S = PSINodeState;
using namespace treeedit;

namespace {

// Looks at direct children only. The image is tested along with the state because a packed state
// can equal a small line code: pack(0, 0, 0, 0, 7) is 7, the same number as VersionLine. Callers
// treat null as "no such line" and skip the refresh.
PsiTreeNode *firstLine(PsiTreeNode &n, quint32 state)
{
    for (auto &c : n.children)
        if (IsValueLine(*c) && c->state == state)
            return c.get();
    return nullptr;
}

// ---- Records handed to an edit --------------------------------------------

bool recordFits(const WorkingTable &table, TreeItemLevel level, const OwnedRecord &r)
{
    // A descriptor slot fits whatever the table is, so this is settled before the table type is
    // looked at.
    if (isDescriptorLevel(level))
        return std::holds_alternative<TDescriptorSlot>(r);
    // Every remaining level other than Section expects the table's entry type. A CAT has no entry
    // record, so it accepts nothing but a section.
    const bool section = level == TreeItemLevel::Section;
    return std::visit(Overloaded{
                          [&](NITArray *) {
                              return section ? std::holds_alternative<TNITSection>(r)
                                             : std::holds_alternative<TNITTransportStream>(r);
                          },
                          [&](SDTArray *) {
                              return section ? std::holds_alternative<TSDTSection>(r)
                                             : std::holds_alternative<TSDTService>(r);
                          },
                          [&](PMTArray *) {
                              return section ? std::holds_alternative<TPMTSection>(r)
                                             : std::holds_alternative<TPMTStream>(r);
                          },
                          [&](CATArray *) { return section && std::holds_alternative<TCATSection>(r); },
                      },
                      table);
}

template <class Header>
void copyHeaderKeepingLength(Header &to, const Header &from)
{
    // Bytes 1 and 2 hold section_length with the flag bits above it. Both are kept whole, so the
    // flags of `from` are not taken over either.
    const uint8_t b1 = to.bytes[1];
    const uint8_t b2 = to.bytes[2];
    to.bytes = from.bytes;
    to.bytes[1] = b1;
    to.bytes[2] = b2;
}

// Writes the fixed fields of a modified section or entry into the node's own
// record; its length fields and loops stay (the tree holds the loops).
bool mergeFixedFields(const WorkingTable &table, PsiTreeNode &node, const OwnedRecord &r)
{
    // Each branch yields true only when the node's record was found and written. A record of a
    // type foreign to the table leaves `from` null, which keeps `to` null and gives false without
    // touching anything.
    return std::visit(
        Overloaded{
            [&](NITArray *a) {
                if (auto *from = std::get_if<TNITSection>(&r)) {
                    TNITSection *to = NodeNITSection(*a, node);
                    if (to)
                        copyHeaderKeepingLength(to->header, from->header);
                    return to != nullptr;
                }
                auto *from = std::get_if<TNITTransportStream>(&r);
                TNITTransportStream *to = from ? NodeTransportStream(*a, node) : nullptr;
                if (to) {
                    to->transportStreamId = from->transportStreamId;
                    to->originalNetworkId = from->originalNetworkId;
                }
                return to != nullptr;
            },
            [&](SDTArray *a) {
                if (auto *from = std::get_if<TSDTSection>(&r)) {
                    TSDTSection *to = NodeSDTSection(*a, node);
                    if (to) {
                        copyHeaderKeepingLength(to->header, from->header);
                        to->originalNetworkId = from->originalNetworkId;
                        to->reserved = from->reserved;
                    }
                    return to != nullptr;
                }
                auto *from = std::get_if<TSDTService>(&r);
                TSDTService *to = from ? NodeService(*a, node) : nullptr;
                if (to) {
                    to->serviceId = from->serviceId;
                    to->eitFlags = from->eitFlags;
                    // The upper four bits come from the edit; the lower four are the top of the
                    // 12-bit descriptor loop length and must stay. With 0x9A in `from` and 0x83 in
                    // `to` the result is 0x93.
                    to->statusAndLength.b[0] =
                        static_cast<uint8_t>((from->statusAndLength.b[0] & 0xF0) | (to->statusAndLength.b[0] & 0x0F));
                }
                return to != nullptr;
            },
            [&](PMTArray *a) {
                if (auto *from = std::get_if<TPMTSection>(&r)) {
                    TPMTSection *to = NodePMTSection(*a, node);
                    if (to) {
                        // In a PMT header bytes 10 and 11 carry the program info length.
                        // copyHeaderKeepingLength protects only bytes 1 and 2, so these two are
                        // saved here and put back after the copy; the PCR PID in bytes 8 and 9
                        // does come from the edit.
                        const uint16_t info = to->header.bytes[10] << 8 | to->header.bytes[11];
                        copyHeaderKeepingLength(to->header, from->header);
                        to->header.bytes[10] = uint8_t(info >> 8);
                        to->header.bytes[11] = uint8_t(info);
                    }
                    return to != nullptr;
                }
                auto *from = std::get_if<TPMTStream>(&r);
                TPMTStream *to = from ? NodeStream(*a, node) : nullptr;
                if (to) {
                    to->streamType = from->streamType;
                    to->elementaryPid = from->elementaryPid;
                }
                return to != nullptr;
            },
            [&](CATArray *a) {
                auto *from = std::get_if<TCATSection>(&r);
                TCATSection *to = from ? NodeCATSection(*a, node) : nullptr;
                if (to)
                    copyHeaderKeepingLength(to->header, from->header);
                return to != nullptr;
            },
        },
        table);
}

template <class Array, class SectionOf, class EntryOf>
std::optional<OwnedRecord> recordOf(Array &a, PsiTreeNode &node, bool section, SectionOf sectionOf, EntryOf entryOf)
{
    // The result is a copy, so it keeps its values when the node's record is edited later.
    // headerBefore depends on this for its snapshot.
    if (section) {
        if (auto *r = sectionOf(a, node))
            return OwnedRecord(*r);
    } else if (auto *r = entryOf(a, node)) {
        return OwnedRecord(*r);
    }
    return std::nullopt;
}

// The node's record as it stands now, for the text refresh.
std::optional<OwnedRecord> currentRecord(const WorkingTable &table, PsiTreeNode &node, TreeItemLevel level)
{
    const bool section = level == TreeItemLevel::Section;
    return std::visit(Overloaded{
                          [&](NITArray *a) { return recordOf(*a, node, section, NodeNITSection, NodeTransportStream); },
                          [&](SDTArray *a) { return recordOf(*a, node, section, NodeSDTSection, NodeService); },
                          [&](PMTArray *a) { return recordOf(*a, node, section, NodePMTSection, NodeStream); },
                          [&](CATArray *a) -> std::optional<OwnedRecord> {
                              // At any level but Section the pointer is null, so a CAT gives
                              // nullopt there.
                              if (auto *r = section ? NodeCATSection(*a, node) : nullptr)
                                  return OwnedRecord(*r);
                              return std::nullopt;
                          },
                      },
                      table);
}

// Appends the node at the end of `parent` and gives it its own copy of the slot. The Owned
// reference carries no indexes, so NodeDescriptor can reach the slot only through `owned`, which
// has to be set here.
PsiTreeNode &addOwnedDescriptor(PsiTreeNode &parent, const TDescriptorSlot &slot)
{
    auto &node = DescriptorToTree(slot, parent, 0, KindEditorDescriptor, 0, DataRef{DataRef::Target::Owned});
    node.owned = std::make_shared<OwnedRecord>(slot);
    return node;
}

// A record in the table array outlives its node, so deleting the node has to flag the record as
// well. An owned record needs no flag because the node holds it. PMT and CAT tables fall into the
// empty generic branch.
void markSectionUnused(const WorkingTable &table, const PsiTreeNode &n)
{
    if (n.owned || !refersToSection(n))
        return;
    std::visit(Overloaded{
                   [&](NITArray *a) {
                       if (auto *r = NodeNITSection(*a, n))
                           r->header.markUnused();
                   },
                   [&](SDTArray *a) {
                       if (auto *r = NodeSDTSection(*a, n))
                           r->header.markUnused();
                   },
                   [](auto *) {},
               },
               table);
}

bool isNITOrSDT(const WorkingTable &table)
{
    return std::holds_alternative<NITArray *>(table) || std::holds_alternative<SDTArray *>(table);
}

quint32 withLowByte(quint32 state, uint8_t low) { return (state & ~0xFFu) | low; }
quint32 sectionState(quint32 state, int i, uint8_t tid)
{
    // Keeps the kind bits, puts the index in the owner field and the table_id in the low byte, and
    // clears entry and position. Kind 13 with index 2 and table_id 0x41 gives 0xD0002041. The mask
    // stops an index above 255 from spilling into the entry field.
    return (state & 0xF0000000u) | (quint32(i & 0xFF) << 12) | tid;
}

// Numbers the section nodes under a table node 0.. with last = count - 1,
// optionally giving them a new table_id.
template <class Array, class Getter>
void renumberSections(Array &a, PsiTreeNode &table, Getter nodeRecord, std::optional<uint8_t> newTid)
{
    // The section nodes are gathered first because each header needs the total: three nodes get 0,
    // 1, 2 in byte 6 and 2 in byte 7. Children with another image than the table node, such as
    // value lines, are not counted.
    std::vector<PsiTreeNode *> sections;
    for (auto &c : table.children)
        if (c->image == table.image)
            sections.push_back(c.get());
    const int count = int(sections.size());
    for (int i = 0; i < count; ++i) {
        PsiTreeNode *s = sections[std::size_t(i)];
        // Without a new table_id the one packed in the node's state is used, and it is written
        // into the record too, so state and record agree afterwards.
        const uint8_t tid = newTid ? *newTid : uint8_t(S::low(s->state));
        if (auto *rec = nodeRecord(a, *s)) {
            rec->header.bytes[0] = tid;
            rec->header.bytes[6] = uint8_t(i);
            rec->header.bytes[7] = uint8_t(count - 1);
        }
        // Text and state are renewed even when the getter finds no record for the node.
        s->text = L(E::SectionNum) + dec(i);
        s->state = sectionState(s->state, i, tid);
    }
}

void setFirstChildLine(PsiTreeNode &node, const QString &text)
{
    // Relies on the length line being the first child. A node without children gets the line
    // created, so the text is shown in either case.
    if (PsiTreeNode *first = node.firstChild())
        first->text = text;
    else
        node.add(text, PsiImage::ValueLine, S::LoopLengthLine);
}

// ---- A header edit reaching its whole table --------------------------------

bool isSectionNode(const PsiTreeNode &n) { return n.parent && n.parent->image == n.image; }

PsiTreeNode &treeTop(PsiTreeNode &n)
{
    // A walk that starts from this node covers every table in the tree, not just the one being
    // edited.
    PsiTreeNode *top = &n;
    while (top->parent)
        top = top->parent;
    return *top;
}

// The records of the section nodes (`image`) under `n`, each once, in tree
// order.
template <class Array, class Section, class Getter>
void collectSections(Array &a, PsiTreeNode &n, int image, Getter nodeRecord, std::vector<Section *> &out)
{
    // Visits the whole subtree. A table node is left out because its parent has another image, and
    // the pointer comparison keeps a record that several nodes resolve to from being listed twice.
    for (auto &c : n.children) {
        if (c->image == image && isSectionNode(*c))
            if (Section *rec = nodeRecord(a, *c); rec && std::ranges::find(out, rec) == out.end())
                out.push_back(rec);
        collectSections(a, *c, image, nodeRecord, out);
    }
}

template <class Section>
void copyTableIds(Section &to, const Section &from)
{
    // Byte 0 is the table_id and bytes 3 and 4 the identifier. The original network id is copied
    // only for section types that have such a member; for the others that line is dropped at
    // compile time.
    to.header.bytes[0] = from.header.bytes[0];
    to.header.bytes[3] = from.header.bytes[3];
    to.header.bytes[4] = from.header.bytes[4];
    if constexpr (requires { to.originalNetworkId; })
        to.originalNetworkId = from.originalNetworkId;
}

// The section records under the table node `t`.
template <class Array, class Section, class Getter>
std::vector<Section *> sectionsUnder(Array &a, PsiTreeNode &t, Getter nodeRecord)
{
    // Takes direct children only, unlike collectSections, and does not filter repeated records.
    std::vector<Section *> out;
    for (auto &c : t.children)
        if (c->image == t.image)
            if (Section *rec = nodeRecord(a, *c))
                out.push_back(rec);
    return out;
}

// The modified header of `target` (a table or section node; it was `before`)
// reaches the tree's other sections: a table node's edit takes every section
// of the table it stood for along with it, and a changed table_id has already
// gone to every section under the table node. A changed version goes to the
// whole table the edited section is in after the edit, else sections the
// edit moved into another table take that table's version and current_next.
template <class Array, class Getter>
void carryHeaderEdit(Array &a, PsiTreeNode &target, const auto &before, int image, Getter nodeRecord)
{
    using Section = std::remove_cvref_t<decltype(before)>;
    // The edited record already holds the new header here, so `before` is the only source for the
    // old values.
    Section *edited = nodeRecord(a, target);
    if (!edited)
        return;
    std::vector<Section *> sections;
    // Sections are collected from the whole tree because new identifiers can make the edited
    // section part of a table that sits under another node.
    collectSections(a, treeTop(target), image, nodeRecord, sections);
    // From a section node the table is its parent; otherwise the target is itself the table node.
    PsiTreeNode &t = isSectionNode(target) ? *target.parent : target;
    std::vector<const Section *> moved{edited};
    for (Section *m : sectionsUnder<Array, Section>(a, t, nodeRecord)) {
        if (m == edited || !docparts::isPresent(*m))
            continue;
        // Membership is judged against `before`, since the edited record no longer carries the old
        // identifiers. The table_id is left out of the test because UpdateSectionNode has
        // rewritten it by now.
        const bool sameIds = m->header.idField() == before.header.idField()
            && docparts::TableKeyOf(*m).originalNetworkId == docparts::TableKeyOf(before).originalNetworkId;
        // Only an edit made on the table node takes its members along. If the network id goes from
        // 0x10 to 0x20, members with 0x10 become 0x20, while one with 0x30 keeps its id and counts
        // as moved only if the table_id changed too.
        if (!isSectionNode(target) && sameIds) {
            copyTableIds(*m, *edited);
            moved.push_back(m);
        } else if (before.header.tableId() != edited->header.tableId()) {
            moved.push_back(m);
        }
    }
    auto pick = [&](int q) -> Section & { return *sections[std::size_t(q)]; };
    // The sections are handed over by index through `pick`, and the predicate tells by address
    // which of them changed table with this edit.
    docparts::CarryVersionAfterHeaderEdit(pick, int(sections.size()), before, *edited, [&](const void *m) {
        return std::ranges::find(moved, m) != moved.end();
    });
}

// NIT section nodes show their own identifier and version lines.
void refreshNITSectionLines(PsiTreeNode &s, const TNITSection &r)
{
    if (PsiTreeNode *line = firstLine(s, S::IdentifierLine))
        line->text = L(E::NetworkId) + HexText(r.header.idField(), 4);
    if (PsiTreeNode *line = firstLine(s, S::VersionLine))
        line->text = L(E::VersionNumber) + dec(versionOf(r.header.versionByte()));
}

void refreshNITLines(NITArray &a, PsiTreeNode &n)
{
    // Walks every NIT section node below `n`, since a carried version or identifier may have
    // reached sections far from the edited one.
    for (auto &c : n.children) {
        if (c->image == PsiImage::NITSection && isSectionNode(*c))
            if (const TNITSection *r = NodeNITSection(a, *c))
                refreshNITSectionLines(*c, *r);
        refreshNITLines(a, *c);
    }
}

// Before the node's record takes the edit: what the header was.
std::optional<OwnedRecord> headerBefore(const WorkingTable &table, PsiTreeNode &target, TreeItemLevel level)
{
    // PMT and CAT edits, and all entry edits, get nullopt here, which makes OperateTreeItem skip
    // the carry step.
    if (level != TreeItemLevel::Section || !isNITOrSDT(table))
        return std::nullopt;
    return currentRecord(table, target, level);
}

void carryHeaderEdit(const WorkingTable &table, PsiTreeNode &target, const OwnedRecord &before)
{
    // Runs only when the table and the snapshot are of the same kind; any other pairing leaves the
    // tree as it is.
    if (auto *nit = std::get_if<NITArray *>(&table); nit && std::holds_alternative<TNITSection>(before)) {
        carryHeaderEdit(**nit, target, std::get<TNITSection>(before), PsiImage::NITSection, NodeNITSection);
        refreshNITLines(**nit, treeTop(target));
    } else if (auto *sdt = std::get_if<SDTArray *>(&table); sdt && std::holds_alternative<TSDTSection>(before)) {
        carryHeaderEdit(**sdt, target, std::get<TSDTSection>(before), PsiImage::SDTSection, NodeSDTSection);
    }
}

} // namespace

// ---- The record behind a node ---------------------------------------------

QString TableKeyOf(const WorkingTable &table)
{
    // There is no catch-all branch, so a table type added to the variant will not compile until it
    // gets a key here.
    return std::visit(Overloaded{
                          [](PMTArray *) { return QStringLiteral("PMT"); },
                          [](SDTArray *) { return QStringLiteral("SDT"); },
                          [](NITArray *) { return QStringLiteral("NIT"); },
                          [](CATArray *) { return QStringLiteral("CAT"); },
                      },
                      table);
}

// An owned record takes precedence, and the reference is consulted only when the node owns
// nothing. A node that does not refer to a section gives null, which callers must check.
TNITSection *NodeNITSection(NITArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TNITSection>(n);
    return refersToSection(n) ? innerOf(a, n.ref) : nullptr;
}

TSDTSection *NodeSDTSection(SDTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TSDTSection>(n);
    return refersToSection(n) ? innerOf(a, n.ref) : nullptr;
}

// PMT sections, like CAT ones, are direct elements of the array, so the section index is enough
// and `inner` plays no part.
TPMTSection *NodePMTSection(PMTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TPMTSection>(n);
    return refersToSection(n) ? elementAt(a, n.ref.section) : nullptr;
}

TCATSection *NodeCATSection(CATArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TCATSection>(n);
    return refersToSection(n) ? elementAt(a, n.ref.section) : nullptr;
}

// An entry in the array is found in two steps, first its section and then the index in that
// section's loop. A miss in the first step gives null without trying the second.
TNITTransportStream *NodeTransportStream(NITArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TNITTransportStream>(n);
    TNITSection *s = refersToEntry(n) ? innerOf(a, n.ref) : nullptr;
    return s ? elementAt(s->transportStreams, n.ref.entry) : nullptr;
}

TSDTService *NodeService(SDTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TSDTService>(n);
    TSDTSection *s = refersToEntry(n) ? innerOf(a, n.ref) : nullptr;
    return s ? elementAt(s->services, n.ref.entry) : nullptr;
}

TPMTStream *NodeStream(PMTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TPMTStream>(n);
    TPMTSection *s = refersToEntry(n) ? elementAt(a, n.ref.section) : nullptr;
    return s ? elementAt(s->streams, n.ref.entry) : nullptr;
}

const TDescriptorSlot *NodeDescriptor(const WorkingTable &table, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TDescriptorSlot>(n);
    return std::visit([&](auto *a) { return ResolveDescriptor(*a, n.ref); }, table);
}

bool IsValueLine(const PsiTreeNode &n) { return n.image == PsiImage::ValueLine; }

bool IsStreamNode(const PsiTreeNode &n)
{
    return n.image == PsiImage::OtherStream || n.image == PsiImage::VideoStream || n.image == PsiImage::AudioStream;
}

// ---- Edits -----------------------------------------------------------------

bool OperateTreeItem(QStringView operation, const WorkingTable &table, std::optional<OwnedRecord> record,
                     PsiTreeNode &target, int port, TreeItemLevel level, int pmtPid)
{
    // A delete ignores `record`. A node without a parent is the tree's top and cannot be deleted.
    if (isKey(operation, keys::Delete)) {
        if (!target.parent)
            return false;
        // The lengths must be adjusted first because DeleteTreeNode destroys `target`. If the
        // adjustment fails, the node stays in the tree.
        return AdjustTreeLengths(operation, table, nullptr, target, level) && DeleteTreeNode(table, target, level);
    }
    const bool add = isKey(operation, keys::Add);
    // Unknown operations, absent records and records of the wrong type are turned away before
    // anything changes. The std::get calls further down rely on this check; without it they could
    // throw.
    if ((!add && !isKey(operation, keys::Modify)) || !record || !recordFits(table, level, *record))
        return false;

    if (add) {
        // For an add, `target` is the parent of the new node. The record is passed on before the
        // calls below move from it.
        if (!AdjustTreeLengths(operation, table, &*record, target, level))
            return false;
        if (isDescriptorLevel(level)) {
            addOwnedDescriptor(target, std::get<TDescriptorSlot>(*record));
            return true;
        }
        if (level == TreeItemLevel::LoopEntry)
            return AddLoopEntryNode(std::move(*record), target, 0, KindEditorEntry, 0) != nullptr;
        return AddSectionNode(std::move(*record), pmtPid, 0, KindEditorSection, port, target) != nullptr;
    }

    if (isDescriptorLevel(level)) {
        PsiTreeNode *parent = target.parent;
        if (!parent)
            return false;
        // The following sibling is remembered because `target` is about to be destroyed. For the
        // last child the index is past the end and child() returns null.
        PsiTreeNode *next = parent->child(target.indexInParent() + 1);
        if (!AdjustTreeLengths(operation, table, &*record, target, level))
            return false;
        (void)DeleteTreeNode(table, target, level); // a descriptor node of `parent`: always removed
        // A descriptor is replaced rather than merged. The new node lands at the end of the list,
        // which is already right if the old one was last; otherwise MoveTreeNode has to bring it
        // back to its place by `next`.
        PsiTreeNode &node = addOwnedDescriptor(*parent, std::get<TDescriptorSlot>(*record));
        return !next || MoveTreeNode(u"Cut", 2, *next, node);
    }
    // Must be taken before the merge, which overwrites the header in place.
    const std::optional<OwnedRecord> before = headerBefore(table, target, level);
    if (!mergeFixedFields(table, target, *record)) {
        errorInPSI(table);
        return false;
    }
    // The record is read back instead of using the caller's, because the merge kept the node's own
    // length fields and the texts have to show those.
    const auto now = currentRecord(table, target, level);
    if (!now)
        return false;
    if (level == TreeItemLevel::LoopEntry) {
        UpdateLoopEntryNode(table, *now, target);
        return true;
    }
    // Has to run before carryHeaderEdit, which counts on a new table_id having reached all
    // sections under the table node.
    UpdateSectionNode(table, *now, target);
    if (before) {
        carryHeaderEdit(table, target, *before);
        // the lines show what the carry left
        if (const auto carried = currentRecord(table, target, level))
            UpdateSectionNode(table, *carried, target);
    }
    return true;
}

// The record's type picks the builder, and a type that is not a section gives null. `port` matters
// to NIT, SDT and CAT only, `pmtPid` and `sectionIndex` to PMT only.
PsiTreeNode *AddSectionNode(OwnedRecord record, int pmtPid, int sectionIndex, int stateKind, int port,
                            PsiTreeNode &parent)
{
    if (auto *nit = std::get_if<TNITSection>(&record))
        return AddNITSectionNode(std::make_unique<TNITSection>(std::move(*nit)), parent, port, stateKind);
    if (auto *sdt = std::get_if<TSDTSection>(&record))
        return AddSDTSectionNode(std::make_unique<TSDTSection>(std::move(*sdt)), parent, port, stateKind);
    // Unlike the PMT branch, this one passes a reference to element 0 of the table array, not an
    // Owned one.
    if (auto *cat = std::get_if<TCATSection>(&record))
        return AddCATSectionNode(*cat, parent, port, stateKind, DataRef::sectionOf(0));
    if (auto *pmt = std::get_if<TPMTSection>(&record)) {
        PsiTreeNode *node = AddPMTSectionNode(*pmt, parent, pmt->header.tableId(), stateKind, sectionIndex, pmtPid,
                                              DataRef{DataRef::Target::Owned});
        // `pmt` points into `record`, so the record may be moved into the node only after the
        // builder has read it.
        if (node)
            node->owned = std::make_shared<OwnedRecord>(std::move(record));
        return node;
    }
    return nullptr;
}

PsiTreeNode *AddLoopEntryNode(OwnedRecord entry, PsiTreeNode &parent, int entryIndex, int stateKind, int ownerIndex)
{
    const DataRef ref{DataRef::Target::Owned};
    PsiTreeNode *node = nullptr;
    // As with PMT sections, the builder reads the entry in place and the move into `owned` comes
    // last. A record that is no loop entry leaves `node` null and adds nothing.
    if (auto *st = std::get_if<TPMTStream>(&entry))
        node = &AddStreamNode(*st, parent, entryIndex, stateKind, ownerIndex, ref);
    else if (auto *sv = std::get_if<TSDTService>(&entry))
        node = &AddServiceNode(*sv, parent, entryIndex, stateKind, ownerIndex, ref);
    else if (auto *ts = std::get_if<TNITTransportStream>(&entry))
        node = &AddTransportStreamNode(*ts, parent, entryIndex, stateKind, ownerIndex, ref);
    if (node)
        node->owned = std::make_shared<OwnedRecord>(std::move(entry));
    return node;
}

bool DeleteTreeNode(const WorkingTable &table, PsiTreeNode &node, TreeItemLevel level)
{
    PsiTreeNode *parent = node.parent;
    if (!parent)
        return false;
    const bool section = level == TreeItemLevel::Section;
    // Array records are flagged while the node still exists to lead to them. Deleting a section
    // node flags its one record; deleting a table node flags the record of each section child.
    if (section && isNITOrSDT(table)) {
        if (parent->image == node.image) {
            markSectionUnused(table, node);
        } else {
            for (auto &c : node.children)
                if (c->image == node.image)
                    markSectionUnused(table, *c);
        }
    }
    // Holds the parent that may be left empty by the deletion: the table node, or for a CAT the
    // port node. It stays null when a whole table node or a loop entry goes, and then no cleanup
    // follows.
    PsiTreeNode *remembered = nullptr;
    if (section && (parent->image == node.image
                    || (std::holds_alternative<CATArray *>(table) && parent->image == PsiImage::Port)))
        remembered = parent;

    // `node` is a dangling reference from here on, so everything needed from it has been read
    // above.
    parent->remove(&node); // the subtree's owned records go with it

    if (!remembered)
        return true;
    // An emptied parent is removed as well, but only this one level; the top node has no parent
    // and stays.
    if (remembered->childCount() == 0) {
        if (remembered->parent)
            remembered->parent->remove(remembered);
    } else if (auto *nit = std::get_if<NITArray *>(&table)) {
        // Closes the gap in a NIT: removing section 1 of 0, 1, 2 leaves 0 and 1, both with 1 as
        // their last section number. The table_id of each node is kept.
        renumberSections(**nit, *remembered, NodeNITSection, std::nullopt);
    }
    return true;
}

void UpdateSectionNode(const WorkingTable &table, const OwnedRecord &record, PsiTreeNode &node)
{
    if (auto *nitTable = std::get_if<NITArray *>(&table)) {
        const auto *r = std::get_if<TNITSection>(&record);
        if (!r)
            return;
        NITArray &a = **nitTable;
        // `node` may be the table node or one of its sections. `t` becomes the table node and `s`
        // the section whose lines are refreshed, which is the first child when the table node
        // itself was given.
        PsiTreeNode *t = node.parent && node.parent->image == PsiImage::NITSection ? node.parent : &node;
        PsiTreeNode *s = t == &node ? t->firstChild() : &node;
        const uint8_t tid = r->header.tableId();
        // The old table_id is read from the node's state, because the record behind the edited
        // node has already taken the new one. A change is spread to the table node's record, its
        // state and every section under it.
        if (tid != S::low(t->state)) {
            t->text = L(tid == 0x40 ? E::NITActualTable : E::NITOtherTable);
            if (TNITSection *tr = NodeNITSection(a, *t))
                tr->header.bytes[0] = tid;
            t->state = withLowByte(t->state, tid);
            renumberSections(a, *t, NodeNITSection, tid);
        }
        if (s)
            refreshNITSectionLines(*s, *r);
        return;
    }
    if (auto *sdtTable = std::get_if<SDTArray *>(&table)) {
        const auto *r = std::get_if<TSDTSection>(&record);
        if (!r)
            return;
        SDTArray &a = **sdtTable;
        // The SDT identifier and version lines are looked up under the table node, whereas those
        // of a NIT sit under each section node.
        PsiTreeNode *t = node.parent && node.parent->image == PsiImage::SDTSection ? node.parent : &node;
        const uint8_t tid = r->header.tableId();
        if (tid != S::low(t->state)) {
            t->text = L(tid == 0x42 ? E::SDTActualTable : E::SDTOtherTable);
            if (TSDTSection *tr = NodeSDTSection(a, *t))
                tr->header.bytes[0] = tid;
            t->state = withLowByte(t->state, tid);
            renumberSections(a, *t, NodeSDTSection, tid);
        }
        if (PsiTreeNode *line = firstLine(*t, S::IdentifierLine))
            line->text = TsAndNetworkIdsText(r->header.idField(), r->originalNetworkId.value());
        if (PsiTreeNode *line = firstLine(*t, S::VersionLine))
            line->text = L(E::VersionNumber) + dec(versionOf(r->header.versionByte()));
        return;
    }
    // PMT and CAT nodes have only their version line refreshed here; any other record type is
    // ignored.
    uint8_t versionByte = 0;
    if (auto *pmt = std::get_if<TPMTSection>(&record))
        versionByte = pmt->header.versionByte();
    else if (auto *cat = std::get_if<TCATSection>(&record))
        versionByte = cat->header.versionByte();
    else
        return;
    if (PsiTreeNode *line = firstLine(node, S::VersionLine))
        line->text = L(E::VersionNumber) + dec(versionOf(versionByte));
}

void UpdateLoopEntryNode(const WorkingTable &, const OwnedRecord &entry, PsiTreeNode &node)
{
    if (auto *st = std::get_if<TPMTStream>(&entry)) {
        QString name;
        GetFieldValueName(QStringLiteral("StreamType"), st->streamType, name);
        // A PID takes 13 bits, so the three bits stored above it are masked off before it is
        // shown.
        const int pid = st->elementaryPid.low13();
        node.text = name + QLatin1Char('(') + L(E::StreamType) + HexText(st->streamType, 2) + L(E::Pid) + PidText(pid, 2)
            + QLatin1Char(')');
    } else if (auto *sv = std::get_if<TSDTService>(&entry)) {
        node.text = L(E::ServiceId) + HexText(sv->serviceId.value(), 4);
        // The length shares its two bytes with the status bits, so only the low 12 bits are shown:
        // 0x80 0x14 reads as 20.
        setFirstChildLine(node, L(E::TransportStreamDescriptorLength) + dec(sv->statusAndLength.low12()));
    } else if (auto *ts = std::get_if<TNITTransportStream>(&entry)) {
        node.text = TsAndNetworkIdsText(ts->transportStreamId.value(), ts->originalNetworkId.value());
        setFirstChildLine(node, L(E::TransportStreamDescriptorLength) + dec(ts->transportDescriptorsLength.low12()));
    }
}

void FreeNodeData(QStringView tableKey, PsiTreeNode &node, bool releaseSections)
{
    // A node whose state was not set is left alone, even if it owns a record.
    if (node.state == S::None)
        return;
    const unsigned kind = S::kind(node.state);
    // CAT is absent from this list, so owned records of entry kind are released only for the
    // tables named here.
    const bool entryTable = isKey(tableKey, keys::PMT) || tableKey == u"NIT" || isKey(tableKey, keys::SDT)
        || tableKey == u"BAT";
    const bool sectionTable = tableKey == u"NIT" || isKey(tableKey, keys::SDT);
    // Descriptor records are released for any table, section records only for NIT and SDT and only
    // on request. The reset drops this node's share; a record that a table node shares with its
    // first section lives until both have let go.
    if (kind == unsigned(KindEditorDescriptor) || (kind == unsigned(KindEditorEntry) && entryTable)
        || (kind == unsigned(KindEditorSection) && releaseSections && sectionTable))
        node.owned.reset();
}

void FreeTreeData(QStringView tableKey, PsiTreeNode &node, bool releaseSections)
{
    // Works from the leaves up. A child with children of its own is released at the end of its
    // recursive call and a childless one directly, so no node is handled twice; value lines are
    // passed over.
    for (auto &c : node.children) {
        if (IsValueLine(*c))
            continue;
        if (c->childCount() > 0)
            FreeTreeData(tableKey, *c, releaseSections);
        else
            FreeNodeData(tableKey, *c, releaseSections);
    }
    if (!IsValueLine(node))
        FreeNodeData(tableKey, node, releaseSections);
}

} // namespace psi
