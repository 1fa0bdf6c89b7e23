#pragma once

// Edits of one device table tree in the "PSI/SI Tree" dialog: sections or
// PMT programs, loop entries and descriptors are added, modified, deleted
// and moved on the tree, the length fields of the records behind the nodes
// and the length lines of the tree kept in step.
//
// Until the dialog's OK the tree is the only record of the edit: the loops
// of the working array are not changed here (only the length fields of its
// records, and the section_length of a deleted section, which marks it
// unused); the rebuild (psi/tablerebuild.h) turns the tree back into the
// array. Nodes that an edit adds own their record (`PsiTreeNode::owned`);
// it goes away with the node.

#include "psi/psirecords.h"
#include "psi/psitree.h"
#include "psi/psitreetexts.h"
#include "psi/recordviews.h"
#include "psi/tableitems.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <variant>

namespace psi {

// The dialog's working array; the alternative says which table the tree shows.
using WorkingTable = std::variant<PMTArray *, SDTArray *, NITArray *, CATArray *>;

// "PMT", "SDT", "NIT" or "CAT".
QString TableKeyOf(const WorkingTable &table);

// What an edit concerns.
enum class TreeItemLevel : int {
    Section = 0,           // a NIT, SDT or CAT section, or a PMT program
    LoopEntry = 1,         // PMT stream, NIT transport stream, SDT service
    SectionDescriptor = 2, // NIT network loop, CAT, PMT program-info loop
    EntryDescriptor = 3,   // descriptor of a transport stream, service or PMT stream
};

// ---- The record behind a node ---------------------------------------------
// The node's own record when it owns one, else the element of the working
// array that its data reference names; nullptr when there is neither.
TNITSection *NodeNITSection(NITArray &a, const PsiTreeNode &n);
TSDTSection *NodeSDTSection(SDTArray &a, const PsiTreeNode &n);
TPMTSection *NodePMTSection(PMTArray &a, const PsiTreeNode &n);
TCATSection *NodeCATSection(CATArray &a, const PsiTreeNode &n);
TNITTransportStream *NodeTransportStream(NITArray &a, const PsiTreeNode &n);
TSDTService *NodeService(SDTArray &a, const PsiTreeNode &n);
TPMTStream *NodeStream(PMTArray &a, const PsiTreeNode &n);
const TDescriptorSlot *NodeDescriptor(const WorkingTable &table, const PsiTreeNode &n);

// Node roles.
[[nodiscard]] bool IsValueLine(const PsiTreeNode &n);
[[nodiscard]] bool IsStreamNode(const PsiTreeNode &n); // images 50, 52 and 54

// ---- Edits -----------------------------------------------------------------
// "Add": `record` is the new item (a section record for level 0, an entry
// for level 1, a descriptor slot for 2 and 3) and `target` the node it goes
// under; the new node owns the record. "Modify": `target` is the item's own
// node; for levels 0 and 1 the record's fixed fields (ids, version, stream
// type, PID, flags) replace those of the node's record, its length fields and
// loops staying; for 2 and 3 the descriptor replaces the node's, in place.
// "Delete": `target` is the item's own node. `pmtPid` is shown on a new PMT
// program node. True when the edit was applied; false when a limit refused
// it (tree and records unchanged) or the record does not fit the table.
[[nodiscard]] bool OperateTreeItem(QStringView operation, const WorkingTable &table, std::optional<OwnedRecord> record,
                     PsiTreeNode &target, int port, TreeItemLevel level, int pmtPid = 8191);

// Turns an edit into length changes. False when the NIT section limit refused
// it (after its message); nothing has changed then.
[[nodiscard]] bool AdjustTreeLengths(QStringView operation, const WorkingTable &table, const OwnedRecord *record,
                       PsiTreeNode &target, TreeItemLevel level);

// Adds `delta` to one length field of the node's record (line state 1: the
// section, 2: the entry) and rewrites its length line; a node with section
// children of its own image passes the change on to each of them. False when
// a NIT section would pass 1021 bytes (after the message); nothing written.
[[nodiscard]] bool PropagateLengthChange(const WorkingTable &table, TreeItemLevel level, quint32 lineState, PsiTreeNode &node,
                           int delta);

// Section and entry nodes of the editor family for the record's table; the
// new node owns the record (a CAT section node refers to element 0 of the
// working CAT array instead). nullptr when the builder refused.
PsiTreeNode *AddSectionNode(OwnedRecord record, int pmtPid, int sectionIndex, int stateKind, int port,
                            PsiTreeNode &parent);
PsiTreeNode *AddLoopEntryNode(OwnedRecord entry, PsiTreeNode &parent, int entryIndex, int stateKind,
                              int ownerIndex);

// Removes a node with its subtree (and the records they own). A level-0 NIT
// or SDT node that refers to the working array marks its record(s) unused; a
// table node left without sections goes too, and the NIT sections left under
// a table node are renumbered.
[[nodiscard]] bool DeleteTreeNode(const WorkingTable &table, PsiTreeNode &node, TreeItemLevel level);

// Refresh the texts (and for a table_id change the records) after a modification.
void UpdateSectionNode(const WorkingTable &table, const OwnedRecord &record, PsiTreeNode &node);
void UpdateLoopEntryNode(const WorkingTable &table, const OwnedRecord &entry, PsiTreeNode &node);

// Release the records owned by a node (kind 15; kind 14 for PMT, NIT, SDT,
// BAT; kind 13 for NIT and SDT when `releaseSections`) or by a subtree.
void FreeNodeData(QStringView tableKey, PsiTreeNode &node, bool releaseSections);
void FreeTreeData(QStringView tableKey, PsiTreeNode &node, bool releaseSections);

// ---- Rules of the dialog's commands ----------------------------------------
// The device record the CA descriptor rules read: none (no restriction), a
// scrambler's TScrParam, the multiplexer-scrambler's TMuxScrParam or the old
// multiplexer's TMuxOutputTSTable.
using CADeviceRecord = std::variant<std::monostate, TScrParam, TMuxScrParam, OutputTable>;
inline constexpr int ScrSubTypeLocked = 10;

[[nodiscard]] bool CanAddSection(QStringView tableKey, const PsiTreeNode &root);
[[nodiscard]] bool CanDeleteSection(const WorkingTable &table, const CADeviceRecord &device, unsigned channelMask,
                      const PsiTreeNode &sectionNode, int scramblerSubType);
// False when the CA descriptor is in use by the device's scrambling settings.
[[nodiscard]] bool CheckCASystemID(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask,
                     int scramblerSubType);
[[nodiscard]] bool CheckCADescriptorIDs(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask,
                          int scramblerSubType);
[[nodiscard]] bool CheckCADescriptorPID(const TDescriptorSlot &d, const CADeviceRecord &device, unsigned channelMask,
                          int scramblerSubType);

// "Cut": mode 0 last sibling of the destination, 1 its first sibling, 2 just
// before it, 3 its last child, 4 its first child. False (nothing moved) for
// another operation or mode, or a move into the node's own subtree.
[[nodiscard]] bool MoveTreeNode(QStringView operation, int mode, PsiTreeNode &destination, PsiTreeNode &node);

} // namespace psi
