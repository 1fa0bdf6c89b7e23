/*
 * Carries the size change of an edit into the length fields of the NIT, CAT, PMT and SDT records
 * and into the tree lines that show them. AdjustTreeLengths works out a signed delta and the nodes
 * concerned, collectTargets finds their length lines, and changeLength hands each one to the
 * function for its table. A check pass that writes nothing comes before the commit pass, so a NIT
 * refusal leaves no trace. For a deletion or modification the old item must still be in the tree,
 * because its size is read from there.
 */
#include "psi/psitreeedit.h"

#include "psi/psitreeeditparts.h"

#include <vector>

namespace psi {

namespace S = PSINodeState;
using namespace treeedit;

namespace {

// 4095 is the most a 12-bit length field can hold; the lower bound catches a deletion larger than
// the length on record.
bool fits12(int v) { return v >= 0 && v <= 0x0FFF; }

// Refused means the NIT section limit and stops the edit in the check pass. Failed means a missing
// record or a result outside 12 bits; it is reported in the commit pass only.
enum class LenResult { Ok, Refused, Failed };

// One node whose record gets the change, with its length line.
struct LengthTarget {
    PsiTreeNode *node;
    PsiTreeNode *line;
};

// Walks down through children with the same image as their parent, so a table node leads to its
// sections. At each node the first value line in state `s` ends the search, giving at most one
// target per node; a node without such a line adds nothing.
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
    // Record and line are written together, so the text shown always follows the field just
    // stored.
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
        // Tested before the 12-bit range so that an oversized section counts as a refusal, not a
        // failure. With the limit of 1021, a length of 1010 can grow by 11 but not by 12.
        if (len > MaxSectionLength)
            return LenResult::Refused;
        // A NIT section has two inner loops, and the level tells which loop length moves with the
        // section length: the network descriptors for a section descriptor, the transport stream
        // loop for an entry or its descriptors. For a section edit it stays null and only the
        // section length changes.
        Be16 *loop = nullptr;
        if (level == TreeItemLevel::SectionDescriptor)
            loop = &rec->networkDescriptorsLength;
        else if (level == TreeItemLevel::LoopEntry || level == TreeItemLevel::EntryDescriptor)
            loop = &rec->transportStreamLoopLength;
        const int loopLen = loop ? loop->low12() + delta : 0;
        // Both results are checked before either is written, so the record never ends up with just
        // one of its two lengths changed.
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
                              [&](int len) { rec->header.setSectionLength(uint16_t(len)); });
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
    // The length shares its 16-bit word with status bits, hence the access through the low 12 bits
    // instead of the whole word.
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
    // A Failed result is passed over here; the commit pass meets it again and shows the message
    // then.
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
    // Without a length line there is nothing to update, so the user is told and the records stay
    // as they are.
    if (targets.empty())
        errorInPSI(table);
    // A failure at one target does not stop the others; each failing one brings its own message.
    for (const auto &t : targets)
        if (changeLength(table, level, s, t, delta, true) != LenResult::Ok)
            errorInPSI(table);
}

// Gives the growth in bytes: the new size for an addition, minus the old size for a deletion, the
// difference for a replacement. Putting a 10-byte descriptor in place of a 6-byte one gives 4.
// `ok` turns false when a descriptor needed for the sum is missing.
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

} // namespace

bool PropagateLengthChange(const WorkingTable &table, TreeItemLevel level, quint32 lineState, PsiTreeNode &node,
                           int delta)
{
    // All sections below the node are checked before the first is written; otherwise a refusal at
    // the second would leave the first already changed.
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
        // For an addition the target is the container itself; otherwise it is the item, and the
        // container is its parent.
        PsiTreeNode *holder = add ? &target : target.parent;
        if (!ok || !holder) {
            errorInPSI(table);
            // Still true, since false is reserved for the NIT limit; the lengths are unchanged and
            // the user has seen the message.
            return true;
        }
        if (level == TreeItemLevel::SectionDescriptor)
            return PropagateLengthChange(table, level, S::SectionLengthLine, *holder, delta);
        PsiTreeNode *section = holder->parent;
        if (!section) {
            errorInPSI(table);
            return true;
        }
        // The section is checked before the entry's own length is written, because a refusal after
        // that would leave the entry changed and the section not.
        if (!lengthsFit(table, level, S::SectionLengthLine, *section, delta))
            return false;
        commitLengths(table, level, S::LoopLengthLine, *holder, delta);
        commitLengths(table, level, S::SectionLengthLine, *section, delta);
        return true;
    }
    auto *nit = std::get_if<NITArray *>(&table);
    // Only adding or deleting a NIT transport stream goes on from here; other edits at these
    // levels return without touching a length.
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
    // The entry takes its descriptors plus 6 fixed bytes: transport stream id, original network id
    // and the length word, 2 each. With 20 bytes of descriptors the section changes by 26.
    const int size = ts->transportDescriptorsLength.low12() + 6;
    return PropagateLengthChange(table, level, S::SectionLengthLine, *section, add ? size : -size);
}

} // namespace psi
