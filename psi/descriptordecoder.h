#pragma once

// Turns one descriptor slot into a descriptor node with decoded detail lines.
// Two families share one behaviour and differ only in node images, the label
// of the linkage descriptor's private bytes and the terrestrial centre
// frequency: the editor family (PSI document display, tree editing) and the
// device family (device table trees).
//
// Every read is bounded by the descriptor's own length byte: a loop ends at
// the last whole entry, and once a line needs a byte past the length, that
// line and the ones after it are left out (the descriptor node and the lines
// before stay). The node is not turned into the generic node then: a short
// descriptor keeps its kind, so a CA descriptor stays a CA node that the
// editor and the CA checks find by its tag. Only a tag the decoder does not
// know is shown as the generic node.

#include "psi/byteutils.h"
#include "psi/descriptorvaluetexts.h"
#include "psi/psitree.h"

#include <QString>

namespace psi {

enum class DescriptorFamily { Editor, Device };

// Adds the descriptor node as the last child of `parent` and returns it.
// State = location x 2^28 + owner x 2^12 + position x 2^8 + tag; `ref` is the
// node's data (the slot) and that of the detail lines that carry it.
// Positions above 15 do not fit their 4-bit field: the state keeps the low 4
// bits and `ref.descriptor` holds the true index.
PsiTreeNode &DescriptorToTree(const TDescriptorSlot &slot, PsiTreeNode &parent, int position, int location,
                              int owner, const DataRef &ref);
PsiTreeNode &DeviceDescriptorToTree(const TDescriptorSlot &slot, PsiTreeNode &parent, int position, int location,
                                    int owner, const DataRef &ref);
PsiTreeNode &DecodeDescriptor(DescriptorFamily family, const TDescriptorSlot &slot, PsiTreeNode &parent,
                              int position, int location, int owner, const DataRef &ref);

// Image of a descriptor node of `tag` (known tags; 49 for the rest).
int DescriptorImage(DescriptorFamily family, int tag);

} // namespace psi
