// A NIT that cannot be sent: five sections of 80 transport streams build to
// more than 2048 bytes.
#pragma once

#include "psi/psirecords.h"

#include <cstdint>

namespace nitfixture {

inline psi::NITArray OversizedNit()
{
    psi::NITArray nit(5);
    for (std::size_t i = 0; i < nit.size(); ++i) {
        psi::TNITSection n;
        const int length = 5 + 2 + 2 + 6 * 80 + 4;
        n.header.bytes = {0x40, uint8_t(0xF0 | (length >> 8)), uint8_t(length & 0xFF), 0x00, 0x01, 0xC1, uint8_t(i), 4};
        n.networkDescriptorsLength.set(0xF000);
        n.transportStreamLoopLength.set(uint16_t(0xF000 | (6 * 80)));
        for (int t = 0; t < 80; ++t) {
            psi::TNITTransportStream ts;
            ts.transportStreamId.set(uint16_t(t));
            ts.originalNetworkId.set(1);
            ts.transportDescriptorsLength.set(0xF000);
            n.transportStreams.push_back(ts);
        }
        nit[i].push_back(n);
    }
    return nit;
}

}  // namespace nitfixture
