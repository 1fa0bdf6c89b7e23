// Shared by the device tests: a PMT grown to a chosen section_length, to
// bring a program to the edge of its section.
#pragma once

#include "psi/psirecords.h"

#include <algorithm>

namespace blocktest {

// Pads the PMT's program loop with private descriptors (tag 0x5F) until its
// section_length is `length`; the length fields follow.
inline void PadProgramLoop(psi::TPMTSection &pmt, int length)
{
    for (int need = length - pmt.header.sectionLength(); need > 0;) {
        psi::TDescriptorSlot pad;
        pad.tag = 0x5F;
        pad.length = uint8_t(std::clamp(need, 2, 257) - 2);
        pmt.programDescriptors.push_back(pad);
        pmt.header.setSectionLength(uint16_t(pmt.header.sectionLength() + pad.length + 2));
        pmt.setProgramInfoLength(uint16_t(pmt.programInfoLength() + pad.length + 2));
        need -= pad.length + 2;
    }
}

}  // namespace blocktest
