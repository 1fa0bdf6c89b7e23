#pragma once

// Turns one descriptor slot into a descriptor node with decoded detail lines.
// Two families share one behaviour and differ only in node images, the label
// of the linkage descriptor's private bytes and the terrestrial centre
// frequency: the editor family (PSI document display, tree editing) and the
// device family (device table trees).
//
// Every read is bounded by the descriptor's own length byte: a loop ends at
// the last whole entry, and a descriptor whose fixed fields or declared inner
// lengths run past its bytes is shown as the generic node instead.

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

// Value-to-text tables (the same in both families).
QString ServiceTypeText(int value);
// Empty for a value outside the table (the caller's text stays as it was).
QString PolarizationText(int value);
QString SatModulationText(int value);
QString InnerFECText(int value);
QString OuterFECText(int value);
QString CableModulationText(int value);
// Field 1..10 (bandwidth .. other frequency flag); empty outside the table.
QString TerrestrialFieldText(int field, int value);

// Number formats of the trees: upper-case hex with at least `digits` digits.
QString HexText(quint64 value, int digits);
// The centre frequency (units of 10 Hz) as the editor shows it: MHz with five
// decimals ("474.00000").
QString TerrestrialMHzText(quint32 tensOfHz);

} // namespace psi
