#include "psi/psitreeedit.h"

#include "psi/descriptordecoder.h"
#include "psi/psimessages.h"
#include "psi/tabletree.h"
#include "psi/valuenames.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace psi {

namespace S = PSINodeState;
namespace E = treeedittext;

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

QString L(const char *s) { return QString::fromLatin1(s); }
QString dec(qint64 v) { return QString::number(v); }
int versionOf(uint8_t versionByte) { return (versionByte >> 1) & 0x1F; }
bool fits12(int v) { return v >= 0 && v <= 0x0FFF; }

bool isKey(QStringView key, const char16_t *k) { return key == QStringView(k); }

template <class R>
R *ownedAs(const PsiTreeNode &n)
{
    return n.owned ? std::get_if<R>(n.owned.get()) : nullptr;
}

template <class V>
auto at(V &v, int i) -> decltype(&v[0])
{
    return i >= 0 && std::size_t(i) < v.size() ? &v[std::size_t(i)] : nullptr;
}

template <class Pair>
auto innerOf(std::vector<Pair> &a, const DataRef &r) -> decltype(&a[0][0])
{
    Pair *pair = at(a, r.section);
    return pair ? at(*pair, r.inner) : nullptr;
}

bool refersToSection(const PsiTreeNode &n) { return n.ref.target == DataRef::Target::Section; }
bool refersToEntry(const PsiTreeNode &n) { return n.ref.target == DataRef::Target::LoopEntry; }

void errorInPSI(const WorkingTable &table)
{
    showMessage({MessageStyle::Confirmation, TableKeyOf(table), L(E::ErrorInPSI)});
}

void nitLimitMessage()
{
    showMessage({MessageStyle::Information, L(E::TitleNIT), L(E::ExceedLengthLimit) + dec(E::ReportedSectionLimit)});
}

PsiTreeNode *firstLine(PsiTreeNode &n, quint32 state)
{
    for (auto &c : n.children)
        if (IsValueLine(*c) && c->state == state)
            return c.get();
    return nullptr;
}

// ---- Length bookkeeping ----------------------------------------------------

enum class LenResult { Ok, Refused, Failed };

// One node whose record gets the change, with its length line.
struct LengthTarget {
    PsiTreeNode *node;
    PsiTreeNode *line;
};

void collectTargets(PsiTreeNode &n, quint32 s, std::vector<LengthTarget> &out)
{
    for (auto &c : n.children) {
        if (c->image == n.image) {
            collectTargets(*c, s, out);
            continue;
        }
        if (IsValueLine(*c) && c->state == s) {
            out.push_back({&n, c.get()});
            return;
        }
    }
}

// Adds delta to one 12-bit length field; the commit pass writes it and its line.
template <class Write>
LenResult changeLength12(int current, int delta, bool commit, LengthTarget t, const char *label, Write write)
{
    const int len = current + delta;
    if (!fits12(len))
        return LenResult::Failed;
    if (commit) {
        write(len);
        t.line->text = L(label) + dec(len);
    }
    return LenResult::Ok;
}

LenResult changeNIT(NITArray &a, TreeItemLevel level, quint32 s, LengthTarget t, int delta, bool commit)
{
    if (s == S::SectionLengthLine) {
        TNITSection *rec = NodeNITSection(a, *t.node);
        if (!rec)
            return LenResult::Failed;
        const int len = rec->header.sectionLength() + delta;
        if (len > MaxSectionLength)
            return LenResult::Refused;
        Be16 *loop = nullptr;
        if (level == TreeItemLevel::SectionDescriptor)
            loop = &rec->networkDescriptorsLength;
        else if (level == TreeItemLevel::LoopEntry || level == TreeItemLevel::EntryDescriptor)
            loop = &rec->transportStreamLoopLength;
        const int loopLen = loop ? loop->low12() + delta : 0;
        if (!fits12(len) || !fits12(loopLen))
            return LenResult::Failed;
        if (commit) {
            rec->header.setSectionLength(uint16_t(len));
            if (loop)
                loop->setLow12(uint16_t(loopLen));
            t.line->text = L(E::SectionLength) + dec(len);
        }
        return LenResult::Ok;
    }
    TNITTransportStream *ts = s == S::LoopLengthLine ? NodeTransportStream(a, *t.node) : nullptr;
    if (!ts)
        return LenResult::Failed;
    return changeLength12(ts->transportDescriptorsLength.low12(), delta, commit, t, E::TransportStreamDescriptorLength,
                          [&](int len) { ts->transportDescriptorsLength.setLow12(uint16_t(len)); });
}

LenResult changeCAT(CATArray &a, quint32 s, LengthTarget t, int delta, bool commit)
{
    TCATSection *rec = s == S::SectionLengthLine ? NodeCATSection(a, *t.node) : nullptr;
    if (!rec)
        return LenResult::Failed;
    return changeLength12(rec->header.sectionLength(), delta, commit, t, E::SectionLength,
                          [&](int len) { rec->header.setSectionLength(uint16_t(len)); });
}

LenResult changePMT(PMTArray &a, quint32 s, LengthTarget t, int delta, bool commit)
{
    if (s == S::SectionLengthLine) {
        TPMTSection *rec = NodePMTSection(a, *t.node);
        if (!rec)
            return LenResult::Failed;
        return changeLength12(rec->header.sectionLength(), delta, commit, t, E::SectionLength,
                              [&](int len) { rec->header.setLengthAndFlags(len, 0xB); });
    }
    TPMTStream *st = s == S::LoopLengthLine ? NodeStream(a, *t.node) : nullptr;
    if (!st)
        return LenResult::Failed;
    return changeLength12(st->esInfoLength.low12(), delta, commit, t, E::ElementStreamLength,
                          [&](int len) { st->esInfoLength.setLow12(uint16_t(len)); });
}

LenResult changeSDT(SDTArray &a, quint32 s, LengthTarget t, int delta, bool commit)
{
    if (s == S::SectionLengthLine) {
        TSDTSection *rec = NodeSDTSection(a, *t.node);
        if (!rec)
            return LenResult::Failed;
        return changeLength12(rec->header.sectionLength(), delta, commit, t, E::SectionLength,
                              [&](int len) { rec->header.setSectionLength(uint16_t(len)); });
    }
    TSDTService *sv = s == S::LoopLengthLine ? NodeService(a, *t.node) : nullptr;
    if (!sv)
        return LenResult::Failed;
    return changeLength12(sv->statusAndLength.low12(), delta, commit, t, E::TransportStreamDescriptorLength,
                          [&](int len) { sv->statusAndLength.setLow12(uint16_t(len)); });
}

LenResult changeLength(const WorkingTable &table, TreeItemLevel level, quint32 s, LengthTarget t, int delta,
                       bool commit)
{
    return std::visit(Overloaded{
                          [&](NITArray *a) { return changeNIT(*a, level, s, t, delta, commit); },
                          [&](CATArray *a) { return changeCAT(*a, s, t, delta, commit); },
                          [&](PMTArray *a) { return changePMT(*a, s, t, delta, commit); },
                          [&](SDTArray *a) { return changeSDT(*a, s, t, delta, commit); },
                      },
                      table);
}

// Check pass: false (after the limit message) when a NIT section would pass
// its limit.
bool lengthsFit(const WorkingTable &table, TreeItemLevel level, quint32 s, PsiTreeNode &node, int delta)
{
    std::vector<LengthTarget> targets;
    collectTargets(node, s, targets);
    for (const auto &t : targets)
        if (changeLength(table, level, s, t, delta, false) == LenResult::Refused) {
            nitLimitMessage();
            return false;
        }
    return true;
}

// Commit pass: a field that cannot take the change is left alone, after the
// "ErrorInPSI" message.
void commitLengths(const WorkingTable &table, TreeItemLevel level, quint32 s, PsiTreeNode &node, int delta)
{
    std::vector<LengthTarget> targets;
    collectTargets(node, s, targets);
    if (targets.empty())
        errorInPSI(table);
    for (const auto &t : targets)
        if (changeLength(table, level, s, t, delta, true) != LenResult::Ok)
            errorInPSI(table);
}

// ---- Records handed to an edit --------------------------------------------

bool recordFits(const WorkingTable &table, TreeItemLevel level, const OwnedRecord &r)
{
    if (level == TreeItemLevel::SectionDescriptor || level == TreeItemLevel::EntryDescriptor)
        return std::holds_alternative<TDescriptorSlot>(r);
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
                    to->statusAndLength.b[0] =
                        static_cast<uint8_t>((from->statusAndLength.b[0] & 0xF0) | (to->statusAndLength.b[0] & 0x0F));
                }
                return to != nullptr;
            },
            [&](PMTArray *a) {
                if (auto *from = std::get_if<TPMTSection>(&r)) {
                    TPMTSection *to = NodePMTSection(*a, node);
                    if (to) {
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
                              if (auto *r = section ? NodeCATSection(*a, node) : nullptr)
                                  return OwnedRecord(*r);
                              return std::nullopt;
                          },
                      },
                      table);
}

PsiTreeNode &addOwnedDescriptor(PsiTreeNode &parent, const TDescriptorSlot &slot)
{
    auto &node = DescriptorToTree(slot, parent, 0, KindEditorDescriptor, 0, DataRef{DataRef::Target::Owned});
    node.owned = std::make_shared<OwnedRecord>(slot);
    return node;
}

bool isDescriptorLevel(TreeItemLevel level)
{
    return level == TreeItemLevel::SectionDescriptor || level == TreeItemLevel::EntryDescriptor;
}

int descriptorDelta(QStringView operation, const WorkingTable &table, const OwnedRecord *record,
                    const PsiTreeNode &target, bool &ok)
{
    const auto *given = record ? std::get_if<TDescriptorSlot>(record) : nullptr;
    const TDescriptorSlot *own = NodeDescriptor(table, target);
    if (isKey(operation, keys::Add)) {
        ok = given != nullptr;
        return given ? given->wireSize() : 0;
    }
    if (isKey(operation, keys::Delete)) {
        ok = own != nullptr;
        return own ? -own->wireSize() : 0;
    }
    ok = given && own;
    return ok ? given->wireSize() - own->wireSize() : 0;
}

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
    return (state & 0xF0000000u) | (quint32(i & 0xFF) << 12) | tid;
}

// Numbers the section nodes under a table node 0.. with last = count - 1,
// optionally giving them a new table_id.
template <class Array, class Getter>
void renumberSections(Array &a, PsiTreeNode &table, Getter nodeRecord, std::optional<uint8_t> newTid)
{
    std::vector<PsiTreeNode *> sections;
    for (auto &c : table.children)
        if (c->image == table.image)
            sections.push_back(c.get());
    const int count = int(sections.size());
    for (int i = 0; i < count; ++i) {
        PsiTreeNode *s = sections[std::size_t(i)];
        const uint8_t tid = newTid ? *newTid : uint8_t(S::low(s->state));
        if (auto *rec = nodeRecord(a, *s)) {
            rec->header.bytes[0] = tid;
            rec->header.bytes[6] = uint8_t(i);
            rec->header.bytes[7] = uint8_t(count - 1);
        }
        s->text = L(E::SectionNum) + dec(i);
        s->state = sectionState(s->state, i, tid);
    }
}

QString idsText(uint16_t tsid, uint16_t onid)
{
    return L(E::TransportStreamId) + HexText(tsid, 4) + QLatin1Char(',') + L(E::OriginalNetworkId) + HexText(onid, 4);
}

void setFirstChildLine(PsiTreeNode &node, const QString &text)
{
    if (PsiTreeNode *first = node.firstChild())
        first->text = text;
    else
        node.add(text, PsiImage::ValueLine, S::LoopLengthLine);
}

bool inSubtree(const PsiTreeNode *candidate, const PsiTreeNode &root)
{
    for (const PsiTreeNode *n = candidate; n; n = n->parent)
        if (n == &root)
            return true;
    return false;
}

std::unique_ptr<PsiTreeNode> detach(PsiTreeNode &node)
{
    auto &siblings = node.parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto &p) { return p.get() == &node; });
    std::unique_ptr<PsiTreeNode> owned = std::move(*it);
    siblings.erase(it);
    owned->parent = nullptr;
    return owned;
}

void insertAt(PsiTreeNode &parent, std::size_t index, std::unique_ptr<PsiTreeNode> node)
{
    node->parent = &parent;
    index = std::min(index, parent.children.size());
    parent.children.insert(parent.children.begin() + std::ptrdiff_t(index), std::move(node));
}

std::optional<uint16_t> caSystemId(const TDescriptorSlot &d)
{
    if (d.tag != CADescriptorTag || d.length < 4)
        return std::nullopt;
    return static_cast<uint16_t>(d.data[0] << 8 | d.data[1]);
}

} // namespace

// ---- The record behind a node ---------------------------------------------

QString TableKeyOf(const WorkingTable &table)
{
    return std::visit(Overloaded{
                          [](PMTArray *) { return QStringLiteral("PMT"); },
                          [](SDTArray *) { return QStringLiteral("SDT"); },
                          [](NITArray *) { return QStringLiteral("NIT"); },
                          [](CATArray *) { return QStringLiteral("CAT"); },
                      },
                      table);
}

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

TPMTSection *NodePMTSection(PMTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TPMTSection>(n);
    return refersToSection(n) ? at(a, n.ref.section) : nullptr;
}

TCATSection *NodeCATSection(CATArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TCATSection>(n);
    return refersToSection(n) ? at(a, n.ref.section) : nullptr;
}

TNITTransportStream *NodeTransportStream(NITArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TNITTransportStream>(n);
    TNITSection *s = refersToEntry(n) ? innerOf(a, n.ref) : nullptr;
    return s ? at(s->transportStreams, n.ref.entry) : nullptr;
}

TSDTService *NodeService(SDTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TSDTService>(n);
    TSDTSection *s = refersToEntry(n) ? innerOf(a, n.ref) : nullptr;
    return s ? at(s->services, n.ref.entry) : nullptr;
}

TPMTStream *NodeStream(PMTArray &a, const PsiTreeNode &n)
{
    if (n.owned)
        return ownedAs<TPMTStream>(n);
    TPMTSection *s = refersToEntry(n) ? at(a, n.ref.section) : nullptr;
    return s ? at(s->streams, n.ref.entry) : nullptr;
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

bool PropagateLengthChange(const WorkingTable &table, TreeItemLevel level, quint32 lineState, PsiTreeNode &node,
                           int delta)
{
    if (!lengthsFit(table, level, lineState, node, delta))
        return false;
    commitLengths(table, level, lineState, node, delta);
    return true;
}

bool AdjustTreeLengths(QStringView operation, const WorkingTable &table, const OwnedRecord *record,
                       PsiTreeNode &target, TreeItemLevel level)
{
    const bool add = isKey(operation, keys::Add);
    if (isDescriptorLevel(level)) {
        bool ok = false;
        const int delta = descriptorDelta(operation, table, record, target, ok);
        PsiTreeNode *holder = add ? &target : target.parent;
        if (!ok || !holder) {
            errorInPSI(table);
            return true;
        }
        if (level == TreeItemLevel::SectionDescriptor)
            return PropagateLengthChange(table, level, S::SectionLengthLine, *holder, delta);
        PsiTreeNode *section = holder->parent;
        if (!section) {
            errorInPSI(table);
            return true;
        }
        if (!lengthsFit(table, level, S::SectionLengthLine, *section, delta))
            return false;
        commitLengths(table, level, S::LoopLengthLine, *holder, delta);
        commitLengths(table, level, S::SectionLengthLine, *section, delta);
        return true;
    }
    auto *nit = std::get_if<NITArray *>(&table);
    if (level != TreeItemLevel::LoopEntry || !nit || isKey(operation, keys::Modify))
        return true;
    const TNITTransportStream *ts = nullptr;
    if (add)
        ts = record ? std::get_if<TNITTransportStream>(record) : nullptr;
    else
        ts = NodeTransportStream(**nit, target);
    PsiTreeNode *section = add ? &target : target.parent;
    if (!ts || !section) {
        errorInPSI(table);
        return true;
    }
    const int size = ts->transportDescriptorsLength.low12() + 6;
    return PropagateLengthChange(table, level, S::SectionLengthLine, *section, add ? size : -size);
}

bool OperateTreeItem(QStringView operation, const WorkingTable &table, std::optional<OwnedRecord> record,
                     PsiTreeNode &target, int port, TreeItemLevel level, int pmtPid)
{
    if (isKey(operation, keys::Delete)) {
        if (!target.parent)
            return false;
        return AdjustTreeLengths(operation, table, nullptr, target, level) && DeleteTreeNode(table, target, level);
    }
    const bool add = isKey(operation, keys::Add);
    if ((!add && !isKey(operation, keys::Modify)) || !record || !recordFits(table, level, *record))
        return false;

    if (add) {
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
        PsiTreeNode *next = parent->child(target.indexInParent() + 1);
        if (!AdjustTreeLengths(operation, table, &*record, target, level))
            return false;
        (void)DeleteTreeNode(table, target, level); // a descriptor node of `parent`: always removed
        PsiTreeNode &node = addOwnedDescriptor(*parent, std::get<TDescriptorSlot>(*record));
        return !next || MoveTreeNode(u"Cut", 2, *next, node);
    }
    if (!mergeFixedFields(table, target, *record)) {
        errorInPSI(table);
        return false;
    }
    const auto now = currentRecord(table, target, level);
    if (!now)
        return false;
    if (level == TreeItemLevel::LoopEntry)
        UpdateLoopEntryNode(table, *now, target);
    else
        UpdateSectionNode(table, *now, target);
    return true;
}

PsiTreeNode *AddSectionNode(OwnedRecord record, int pmtPid, int sectionIndex, int stateKind, int port,
                            PsiTreeNode &parent)
{
    if (auto *nit = std::get_if<TNITSection>(&record))
        return AddNITSectionNode(std::make_unique<TNITSection>(std::move(*nit)), parent, port, stateKind);
    if (auto *sdt = std::get_if<TSDTSection>(&record))
        return AddSDTSectionNode(std::make_unique<TSDTSection>(std::move(*sdt)), parent, port, stateKind);
    if (auto *cat = std::get_if<TCATSection>(&record))
        return AddCATSectionNode(*cat, parent, port, stateKind, DataRef::sectionOf(0));
    if (auto *pmt = std::get_if<TPMTSection>(&record)) {
        PsiTreeNode *node = AddPMTSectionNode(*pmt, parent, pmt->header.tableId(), stateKind, sectionIndex, pmtPid,
                                              DataRef{DataRef::Target::Owned});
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
    if (section && isNITOrSDT(table)) {
        if (parent->image == node.image) {
            markSectionUnused(table, node);
        } else {
            for (auto &c : node.children)
                if (c->image == node.image)
                    markSectionUnused(table, *c);
        }
    }
    PsiTreeNode *remembered = nullptr;
    if (section && (parent->image == node.image
                    || (std::holds_alternative<CATArray *>(table) && parent->image == PsiImage::Port)))
        remembered = parent;

    parent->remove(&node); // the subtree's owned records go with it

    if (!remembered)
        return true;
    if (remembered->childCount() == 0) {
        if (remembered->parent)
            remembered->parent->remove(remembered);
    } else if (auto *nit = std::get_if<NITArray *>(&table)) {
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
        PsiTreeNode *t = node.parent && node.parent->image == PsiImage::NITSection ? node.parent : &node;
        PsiTreeNode *s = t == &node ? t->firstChild() : &node;
        const uint8_t tid = r->header.tableId();
        if (tid != S::low(t->state)) {
            t->text = L(tid == 0x40 ? E::NITActualTable : E::NITOtherTable);
            if (TNITSection *tr = NodeNITSection(a, *t))
                tr->header.bytes[0] = tid;
            t->state = withLowByte(t->state, tid);
            renumberSections(a, *t, NodeNITSection, tid);
        }
        if (!s)
            return;
        if (PsiTreeNode *line = firstLine(*s, S::IdentifierLine))
            line->text = L(E::NetworkId) + HexText(r->header.idField(), 4);
        if (PsiTreeNode *line = firstLine(*s, S::VersionLine))
            line->text = L(E::VersionNumber) + dec(versionOf(r->header.versionByte()));
        return;
    }
    if (auto *sdtTable = std::get_if<SDTArray *>(&table)) {
        const auto *r = std::get_if<TSDTSection>(&record);
        if (!r)
            return;
        SDTArray &a = **sdtTable;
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
            line->text = idsText(r->header.idField(), r->originalNetworkId.value());
        if (PsiTreeNode *line = firstLine(*t, S::VersionLine))
            line->text = L(E::VersionNumber) + dec(versionOf(r->header.versionByte()));
        return;
    }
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
        const int pid = st->elementaryPid.low13();
        node.text = name + QLatin1Char('(') + L(E::StreamType) + HexText(st->streamType, 2) + L(E::Pid) + dec(pid)
            + QStringLiteral("[0x") + HexText(quint64(pid), 2) + QStringLiteral("])");
    } else if (auto *sv = std::get_if<TSDTService>(&entry)) {
        node.text = L(E::ServiceId) + HexText(sv->serviceId.value(), 4);
        setFirstChildLine(node, L(E::TransportStreamDescriptorLength) + dec(sv->statusAndLength.low12()));
    } else if (auto *ts = std::get_if<TNITTransportStream>(&entry)) {
        node.text = idsText(ts->transportStreamId.value(), ts->originalNetworkId.value());
        setFirstChildLine(node, L(E::TransportStreamDescriptorLength) + dec(ts->transportDescriptorsLength.low12()));
    }
}

void FreeNodeData(QStringView tableKey, PsiTreeNode &node, bool releaseSections)
{
    if (node.state == S::None)
        return;
    const unsigned kind = S::kind(node.state);
    const bool entryTable = isKey(tableKey, keys::PMT) || tableKey == u"NIT" || isKey(tableKey, keys::SDT)
        || tableKey == u"BAT";
    const bool sectionTable = tableKey == u"NIT" || isKey(tableKey, keys::SDT);
    if (kind == unsigned(KindEditorDescriptor) || (kind == unsigned(KindEditorEntry) && entryTable)
        || (kind == unsigned(KindEditorSection) && releaseSections && sectionTable))
        node.owned.reset();
}

void FreeTreeData(QStringView tableKey, PsiTreeNode &node, bool releaseSections)
{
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

// ---- Rules of the dialog's commands ----------------------------------------

bool CanAddSection(QStringView tableKey, const PsiTreeNode &root)
{
    if (isKey(tableKey, keys::CAT))
        return root.childCount() == 0;
    const bool nit = tableKey == u"NIT";
    if (!nit && !isKey(tableKey, keys::SDT))
        return false;
    if (root.childCount() == 0)
        return true;
    const PsiTreeNode *port = root.firstChild();
    if (port->childCount() >= 2)
        return false;
    int sections = 0;
    for (const auto &t : port->children)
        sections += nit ? t->childCount() : std::max(0, t->childCount() - 2);
    return sections < 2;
}

bool CanDeleteSection(const WorkingTable &table, const CADeviceRecord &device, unsigned channelMask,
                      const PsiTreeNode &sectionNode, int scramblerSubType)
{
    if (std::holds_alternative<NITArray *>(table))
        return true;
    if (!std::holds_alternative<CATArray *>(table))
        return false;
    for (const auto &c : sectionNode.children) {
        if (IsValueLine(*c))
            continue;
        const TDescriptorSlot *d = NodeDescriptor(table, *c);
        if (d && !CheckCADescriptorPID(*d, device, channelMask, scramblerSubType))
            return false;
    }
    return true;
}

bool CheckCASystemID(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask,
                     int scramblerSubType)
{
    const auto *scr = std::get_if<TScrParam>(&device);
    const auto id = caSystemId(d);
    if (!scr || scramblerSubType != ScrSubTypeLocked || !id)
        return true;
    for (std::size_t i = 0; i < TScrParam::ChannelCount; ++i)
        if ((channelMask >> i & 1u) && scr->casId(i) == *id)
            return false;
    return true;
}

bool CheckCADescriptorIDs(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask, int)
{
    const auto *muxScr = std::get_if<TMuxScrParam>(&device);
    const auto id = caSystemId(d);
    if (!muxScr || !id)
        return true;
    for (std::size_t i = 0; i < TMuxScrParam::ChannelCount; ++i)
        if ((channelMask >> i & 1u) && muxScr->casId(i) == *id)
            return false;
    return true;
}

bool CheckCADescriptorPID(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask,
                          int scramblerSubType)
{
    if (std::holds_alternative<TScrParam>(device))
        return CheckCASystemID(d, device, channelMask, scramblerSubType);
    const auto *table = std::get_if<OutputTable>(&device);
    const auto field = caPidField(d);
    if (!table || !field)
        return true;
    const uint16_t pid = *field & 0x1FFF;
    const uint16_t routes = table->emmRouteCount().value_or(0);
    for (std::size_t i = 0; i < routes; ++i) {
        const auto route = table->emmRoute(i);
        if (!route)
            break;
        if (route->outputEmmPid == pid)
            return false;
    }
    for (std::size_t slot = 0; slot < OutputSlotCount; ++slot) {
        if (!table->used(slot).value_or(false))
            continue;
        const auto program = table->program(slot);
        const std::size_t count = std::min<std::size_t>(program.pidCount().value_or(0), OutputSlotCount);
        for (std::size_t j = 0; j < count; ++j) {
            const auto entry = program.pid(j);
            if (entry.streamType() == EcmEntryTypeWide && entry.outputPid() == pid)
                return false;
        }
    }
    return true;
}

bool MoveTreeNode(QStringView operation, int mode, PsiTreeNode &destination, PsiTreeNode &node)
{
    if (operation != u"Cut" || mode < 0 || mode > 4 || !node.parent || inSubtree(&destination, node))
        return false;
    const bool asSibling = mode <= 2;
    if (asSibling && !destination.parent)
        return false;
    auto moving = detach(node);
    if (!asSibling) {
        insertAt(destination, mode == 3 ? destination.children.size() : 0, std::move(moving));
        return true;
    }
    PsiTreeNode &siblings = *destination.parent;
    std::size_t index = 0;
    if (mode == 0)
        index = siblings.children.size();
    else if (mode == 2)
        index = std::size_t(destination.indexInParent());
    insertAt(siblings, index, std::move(moving));
    return true;
}

} // namespace psi
