/*
 * Decides whether sections may be added or deleted and whether a CA descriptor is in use by the
 * device, and carries out "Cut" moves. CanDeleteSection puts each descriptor of a CAT record
 * through CheckCADescriptorPID, which passes scramblers on to CheckCASystemID and searches the
 * output table of the old multiplexer itself. Each check returns true when the device record is of
 * a kind it does not read, so only an actual match restricts anything. MoveTreeNode rearranges
 * nodes alone; it changes no record or length.
 */
#include "psi/psitreeedit.h"

#include "psi/psitreeeditparts.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace psi {

namespace S = PSINodeState;
using namespace treeedit;

namespace {

// Climbs the parent links from the candidate; the root itself counts as inside.
bool inSubtree(const PsiTreeNode *candidate, const PsiTreeNode &root)
{
    for (const PsiTreeNode *n = candidate; n; n = n->parent)
        if (n == &root)
            return true;
    return false;
}

// Needs a node with a parent, which MoveTreeNode checks first.
std::unique_ptr<PsiTreeNode> detach(PsiTreeNode &node)
{
    auto &siblings = node.parent->children;
    const auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto &p) { return p.get() == &node; });
    // Ownership is taken out before the erase, which would otherwise destroy the node and its
    // whole subtree.
    std::unique_ptr<PsiTreeNode> owned = std::move(*it);
    siblings.erase(it);
    owned->parent = nullptr;
    return owned;
}

void insertAt(PsiTreeNode &parent, std::size_t index, std::unique_ptr<PsiTreeNode> node)
{
    node->parent = &parent;
    // An index past the end appends instead of inserting out of range.
    index = std::min(index, parent.children.size());
    parent.children.insert(parent.children.begin() + std::ptrdiff_t(index), std::move(node));
}

// Reads the first two data bytes, high byte first: 0x12 and 0x34 give 0x1234. A descriptor shorter
// than 4 bytes cannot hold both system id and PID and yields no id.
std::optional<uint16_t> caSystemId(const TDescriptorSlot &d)
{
    if (d.tag != CADescriptorTag || d.length < 4)
        return std::nullopt;
    return static_cast<uint16_t>(d.data[0] << 8 | d.data[1]);
}

} // namespace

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
    // Two table nodes under the port are the limit, however few sections they hold.
    if (port->childCount() >= 2)
        return false;
    int sections = 0;
    // Every child of a NIT table node counts as a section, while two children of an SDT table node
    // are left out: with 3 children it counts as 1. The max keeps a node with fewer than two from
    // lowering the sum.
    for (const auto &t : port->children)
        sections += nit ? t->childCount() : std::max(0, t->childCount() - 2);
    return sections < 2;
}

bool CanDeleteSection(const WorkingTable &table, const CADeviceRecord &device, unsigned channelMask,
                      const PsiTreeNode &sectionNode, int scramblerSubType)
{
    // NIT sections can go at any time; past the next test only CAT sections remain, as PMT and SDT
    // get false.
    if (std::holds_alternative<NITArray *>(table))
        return true;
    CATArray *const *cats = std::get_if<CATArray *>(&table);
    if (!cats)
        return false;
    // The section record's own descriptor slots decide: what the device's
    // settings may use is what the record holds, not what the tree shows
    // of this session's edits.
    const TCATSection *section = ownedAs<TCATSection>(sectionNode);
    // The record owned by the node has precedence; the working array is consulted only when there
    // is none.
    if (!section && *cats && refersToSection(sectionNode))
        section = elementAt(**cats, sectionNode.ref.section);
    if (!section)
        return false;
    for (const TDescriptorSlot &d : section->descriptors)
        if (!CheckCADescriptorPID(d, device, channelMask, scramblerSubType))
            return false;
    return true;
}

bool CheckCASystemID(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask,
                     int scramblerSubType)
{
    const auto *scr = std::get_if<TScrParam>(&device);
    const auto id = caSystemId(d);
    if (!scr || scramblerSubType != ScrSubTypeLocked || !id)
        return true;
    // Bit i of the mask selects channel i, so a mask of 5 compares channels 0 and 2 only.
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
    // A PID is the low 13 bits of the field; the three bits above must not take part in the
    // comparison: 0xE123 stands for PID 0x0123.
    const uint16_t pid = *field & 0x1FFF;
    // An unreadable count is taken as no routes, and the search goes on with the programs.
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
        // The count comes from the record, so it is capped before it serves as a loop bound.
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
    // The destination must lie outside the moved subtree, the node itself included; otherwise the
    // detached branch would be attached to itself and lost from the tree. Everything that can
    // refuse the move is tested before the node is detached.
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
    // The position is worked out after the node has been detached, so a move among siblings needs
    // no correction. Moving B before D in A B C D finds D at index 2 of A C D and gives A C B D.
    // Mode 1 keeps the 0.
    std::size_t index = 0;
    if (mode == 0)
        index = siblings.children.size();
    else if (mode == 2)
        index = std::size_t(destination.indexInParent());
    insertAt(siblings, index, std::move(moving));
    return true;
}

} // namespace psi
