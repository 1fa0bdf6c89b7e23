#pragma once

// The plain node structure that PSI trees are built in. A widget adapter
// (psieditor/psitreeview.h) shows it; the editing code reads a node's meaning
// from its image, its packed state and its data reference alone.

#include "psi/psirecords.h"

#include <QString>

#include <memory>
#include <variant>
#include <vector>

namespace psi {

// Packed node state: kind (bits 28-31), loop entry (20-27), owner: section or
// program index (12-19), descriptor position (8-11), low byte (0-7: table_id,
// descriptor_tag, stream_type or port index). Value lines carry small codes.
namespace PSINodeState {
inline constexpr quint32 None = 0xFFFFFFFFu; // "not set" (-1)

inline constexpr quint32 SectionLengthLine = 1;
inline constexpr quint32 LoopLengthLine = 2;
inline constexpr quint32 DescriptorLengthLine = 3;
inline constexpr quint32 IdentifierLine = 5;
inline constexpr quint32 PcrPidLine = 6;
inline constexpr quint32 VersionLine = 7;

inline constexpr quint32 pack(unsigned kind, unsigned entry, unsigned owner, unsigned position, unsigned low)
{
    return (kind & 0xFu) << 28 | (entry & 0xFFu) << 20 | (owner & 0xFFu) << 12 | (position & 0xFu) << 8
        | (low & 0xFFu);
}
// A descriptor node: owner is 16 bits (entry * 256 + section for entry loops),
// so it fills the entry and owner fields together.
inline constexpr quint32 descriptor(unsigned location, unsigned owner16, unsigned position, unsigned tag)
{
    return (location & 0xFu) << 28 | (owner16 & 0xFFFFu) << 12 | (position & 0xFu) << 8 | (tag & 0xFFu);
}
inline constexpr unsigned kind(quint32 s) { return s >> 28; }
inline constexpr unsigned entry(quint32 s) { return (s >> 20) & 0xFFu; }
inline constexpr unsigned owner(quint32 s) { return (s >> 12) & 0xFFu; }
inline constexpr unsigned position(quint32 s) { return (s >> 8) & 0xFu; }
inline constexpr unsigned low(quint32 s) { return s & 0xFFu; }
} // namespace PSINodeState

// Where a descriptor sits (the kind of a descriptor node).
enum PSILocationCode : int {
    LocNITNetwork = 1,
    LocCAT = 2,
    LocNITTransportStream = 3,
    LocSDTService = 5,
    LocPMTProgram = 6,
    LocBATBouquet = 7,
    LocBATTransportStream = 11,
    LocPMTStream = 12,
};

// Node kinds of nodes that the editor adds (their records are owned copies).
inline constexpr int KindEditorSection = 13;
inline constexpr int KindEditorEntry = 14;
inline constexpr int KindEditorDescriptor = 15;

// Image indexes that tell the node type.
namespace PsiImage {
inline constexpr int TableRoot = 0;
inline constexpr int PMTTable = 1;
inline constexpr int CATSection = 5;
inline constexpr int NITSection = 6;
inline constexpr int ValueLine = 7;
inline constexpr int Entry = 8;
inline constexpr int Port = 11;
inline constexpr int PATSection = 15;
inline constexpr int PMTProgram = 16;
inline constexpr int SDTSection = 17;
inline constexpr int CodeDownloadEntry = 22;
inline constexpr int GenericDescriptor = 49;
inline constexpr int VideoStream = 50;
inline constexpr int AudioStream = 52;
inline constexpr int OtherStream = 54;
} // namespace PsiImage

// What a node's data refers to, by indexes into the table array the tree was
// built from (never raw pointers, so the array may grow safely). Fields not
// used by a target stay -1.
struct DataRef {
    enum class Target : quint8 {
        None,
        TableArray, // the whole array (table roots)
        Section,    // array element `section` (inner sub-table `inner` for NIT/SDT)
        PATProgram, // program entry `entry` of PAT section `section`
        LoopEntry,  // stream / transport stream / service `entry` of `section`
        Descriptor, // descriptor `descriptor` of loop `location` (PSILocationCode)
        Owned,      // the node's own record (`PsiTreeNode::owned`)
    };
    Target target = Target::None;
    int section = -1;
    int inner = -1;
    int entry = -1;
    int location = 0;
    int descriptor = -1;

    [[nodiscard]] bool isNone() const { return target == Target::None; }
    static DataRef tableArray() { return {Target::TableArray}; }
    static DataRef sectionOf(int section, int inner = -1) { return {Target::Section, section, inner}; }
    static DataRef loopEntry(int section, int inner, int entry) { return {Target::LoopEntry, section, inner, entry}; }
    // `entry` is -1 for a section-level loop.
    static DataRef descriptorOf(int section, int inner, int entry, int location, int index)
    {
        return {Target::Descriptor, section, inner, entry, location, index};
    }
    friend bool operator==(const DataRef &, const DataRef &) = default;
};

// A record that a node added in the editor owns (a table node shares the
// record of its first section node).
using OwnedRecord = std::variant<TNITSection, TSDTSection, TCATSection, TPMTSection, TNITTransportStream,
                                 TSDTService, TPMTStream, TDescriptorSlot>;

struct PsiTreeNode {
    QString text;
    int image = -1; // the selected image is always the same
    quint32 state = PSINodeState::None;
    DataRef ref;
    std::shared_ptr<OwnedRecord> owned;
    bool expanded = false;
    PsiTreeNode *parent = nullptr;
    std::vector<std::unique_ptr<PsiTreeNode>> children;

    PsiTreeNode() = default;
    PsiTreeNode(const PsiTreeNode &) = delete;
    PsiTreeNode &operator=(const PsiTreeNode &) = delete;

    PsiTreeNode &add(QString text, int image, quint32 state = PSINodeState::None, DataRef ref = {});
    // Removes (and destroys) one child; false when it is not a child.
    bool remove(const PsiTreeNode *child);
    int childCount() const { return static_cast<int>(children.size()); }
    PsiTreeNode *child(int i) const
    {
        return i >= 0 && i < childCount() ? children[static_cast<std::size_t>(i)].get() : nullptr;
    }
    PsiTreeNode *firstChild() const { return child(0); }
    PsiTreeNode *lastChild() const { return child(childCount() - 1); }
    int indexInParent() const;
};

// A tree view's content: the top-level nodes are the children of `top`,
// which itself is never shown.
struct PsiTree {
    PsiTreeNode top;
};

} // namespace psi
