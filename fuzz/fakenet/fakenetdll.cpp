// A network library whose answers come from a fuzz input: each ParamOperation
// call takes one answer (a flag byte, bit 0 = fail, bit 1 = a negative
// length reported, bit 2 = only the first bytes given, see below; a 16-bit little-endian
// length; that many bytes). A load copies what fits the buffer and reports
// the answer's length, as a device may report more than it was asked for.
// When the answers run out, every call succeeds with nothing.

#include "netsim/netdll_abi.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

std::vector<uint8_t> answers;
std::size_t position = 0;

uint8_t Next() { return position < answers.size() ? answers[position++] : 0; }

} // namespace

extern "C" {

NETDLL_EXPORT void FuzzSetAnswers(const uint8_t *data, std::size_t size)
{
    answers.assign(data, data + size);
    position = 0;
}

NETDLL_EXPORT int32_t ParamOperation(const NetShortString *, const char *, const NetShortString *, void *buffer,
                                     int32_t *size, int32_t *)
{
    if (position >= answers.size()) {
        if (size)
            *size = 0;
        return 1;
    }
    const uint8_t flags = Next();
    const std::size_t length = std::size_t(Next()) | std::size_t(Next()) << 8;
    // Bit 2: only the first `given` bytes follow, the rest of the answer is zeros.
    std::size_t given = length;
    if (flags & 4)
        given = std::min(length, std::size_t(Next()) | std::size_t(Next()) << 8);
    const std::size_t available = std::min(given, answers.size() - position);
    if (buffer && size && *size > 0) {
        const std::size_t capacity = std::size_t(*size);
        std::memset(buffer, 0, std::min(length, capacity));
        std::memcpy(buffer, answers.data() + position, std::min(available, capacity));
    }
    position += available;
    if (size)
        *size = (flags & 2) ? -int32_t(length) : int32_t(length);
    return (flags & 1) ? 0 : 1;
}

NETDLL_EXPORT const NetDeviceRecord *RemoteUDP(const NetShortString *) { return nullptr; }

NETDLL_EXPORT const NetDeviceRecord *UDPListen(int32_t, const char *, uint8_t, int32_t *count)
{
    if (count)
        *count = 0;
    return nullptr;
}

NETDLL_EXPORT int32_t OnlineDevice(const NetShortString *) { return 0; }
NETDLL_EXPORT int32_t Initial(void) { return 1; }
}
