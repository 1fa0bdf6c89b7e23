/*
 * Supplies the picture indices, fixed captions and descriptor loop walk that the document trees
 * build their nodes from. The loop helper hands each slot to DescriptorToTree together with a
 * DataRef that leads from the node back to its descriptor.
 */
#pragma once

// Pieces shared by the two document trees (the PSI document view and the QAM
// view): picture indices, value texts and descriptor loops.

#include "psi/descriptordecoder.h"
#include "psi/psidocumentparts.h"
#include "psi/psitree.h"
#include "psi/psitreetexts.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace psi::documenttree {

// Inline constants give every source file that includes this header the same single definition.
inline constexpr int PicGroup = 0;
inline constexpr int PicRoot = 1;
inline constexpr int PicCat = 5;
inline constexpr int PicNit = 6;
inline constexpr int PicValue = 7;
inline constexpr int PicEntry = 8;
inline constexpr int PicProgram = 14;
inline constexpr int PicPat = 15;
inline constexpr int PicPmt = 16;
inline constexpr int PicSdt = 17;
inline constexpr int PicBat = 18;
inline constexpr int PicNitEntry = 19;

using text::dec;
using docparts::isPresent;
using docparts::usedSets;

// Captions both trees show.
namespace cap {
// PIDs and table ids are written into these captions by hand, not computed, so a changed id needs
// its caption changed too.
inline const QString Psi = QStringLiteral("PSI");
inline const QString NitGroup = QStringLiteral("NIT (PID=16[0x10])");
inline const QString SdtGroup = QStringLiteral("SDT (PID=17[0x11])");
inline const QString CatGroup = QStringLiteral("CAT (PID=1[0x01])");
inline const QString BatGroup = QStringLiteral("BAT (PID=17[0x11])");
inline const QString NitActualTable = QStringLiteral("Table ID=0x40(Current Transport Stream)");
inline const QString SdtActualTable = QStringLiteral("Table ID=0x42(Current Transport Stream)");
} // namespace cap
inline QString tableIdText(uint8_t tableId) { return text::L(treetext::TableIdHex) + HexText(tableId, 2); }

// The index k is passed both as the node position and inside the DataRef. The node state has room
// for only 4 bits of it, so from the 17th descriptor on only the DataRef tells the slots apart. An
// empty loop adds no nodes.
template <typename Loop>
void descriptorsToTree(const Loop &loop, PsiTreeNode &parent, int location, int owner, int section, int entry)
{
    for (std::size_t k = 0; k < loop.size(); ++k) {
        const int pos = static_cast<int>(k);
        DescriptorToTree(loop[k], parent, pos, location, owner, DataRef::descriptorOf(section, -1, entry, location, pos));
    }
}

} // namespace psi::documenttree
