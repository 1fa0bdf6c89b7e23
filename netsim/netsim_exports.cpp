// The library's C exports: thin shells over the simulation; nothing may
// throw across them.
#include "netsim/netdll_abi.h"
#include "netsim/netsim_control.h"
#include "netsim/simulation.h"

#include <atomic>
#include <exception>
#include <type_traits>

using netsim::ParamCall;
using netsim::Simulation;

namespace {

// A console's worker may still be inside a call when the process exits (or
// may call once more during the exit). The head end is freed at teardown only
// when no call is under way; a call that comes after the teardown finds no
// head end and fails.
std::atomic<int> s_callsInside{0};
std::atomic<bool> s_tornDown{false};

// Marks one call as under way for its lifetime and hands it the simulation, or nothing after
// teardown. An export must test it before using the arrow operator.
class CallScope {
public:
    CallScope()
    {
        // The count goes up before the flag is read, while Teardown sets the flag before it reads
        // the count. In either interleaving at least one side notices the other, so the simulation
        // is not freed under a call that got hold of it.
        ++s_callsInside;
        if (!s_tornDown.load())
            m_simulation = &Simulation::instance();
    }
    ~CallScope() { --s_callsInside; }
    // A copy would lower the count a second time for a single increment.
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;
    Simulation *operator->() const { return m_simulation; }
    explicit operator bool() const { return m_simulation != nullptr; }

private:
    Simulation *m_simulation = nullptr;
};

struct Teardown {
    ~Teardown()
    {
        s_tornDown = true;
        // With a call still inside, the simulation is deliberately left allocated for the process
        // to end with.
        if (s_callsInside.load() == 0)
            Simulation::destroyInstance();
    }
} s_teardown;

} // namespace

extern "C" {

NETDLL_EXPORT int32_t ParamOperation(const NetShortString *op, const char *block, const NetShortString *ip,
                                     void *buffer, int32_t *size, int32_t *port)
{
    if (!op || !ip)
        return 0;
    try {
        // The texts are built from their length byte, as the characters need not be
        // zero-terminated. A null block becomes an empty name.
        ParamCall call{std::string(op->chars, op->length), block ? std::string(block) : std::string(),
                       std::string(ip->chars, ip->length), buffer, size, port};
        CallScope simulation;
        return simulation && simulation->paramOperation(call) ? 1 : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

NETDLL_EXPORT const NetDeviceRecord *RemoteUDP(const NetShortString *ip)
{
    if (!ip)
        return nullptr;
    try {
        CallScope simulation;
        return simulation ? simulation->remoteUdp(std::string(ip->chars, ip->length)) : nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

// The address list is not passed on, so it has no influence on the result. Only a stop value of
// exactly 1 counts as a stop request. Failures set *count to 0, so that a caller does not walk a
// null list.
NETDLL_EXPORT const NetDeviceRecord *UDPListen(int32_t mode, const char *addresses, uint8_t stop, int32_t *count)
{
    try {
        CallScope simulation;
        if (!simulation) {
            if (count)
                *count = 0;
            return nullptr;
        }
        return simulation->udpListen(mode, stop == 1, count);
    } catch (const std::exception &) {
        if (count)
            *count = 0;
        return nullptr;
    }
}

NETDLL_EXPORT int32_t OnlineDevice(const NetShortString *ip)
{
    if (!ip)
        return 0;
    try {
        CallScope simulation;
        return simulation && simulation->online(std::string(ip->chars, ip->length)) ? 1 : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

NETDLL_EXPORT int32_t Initial(void)
{
    return 1;
}

// Returns -1 for failure, including after teardown, since 0 is a valid reply length.
NETDLL_EXPORT int32_t NetSimControl(const char *jsonCommand, char *reply, int32_t replyCapacity)
{
    try {
        CallScope simulation;
        return simulation ? simulation->control(jsonCommand, reply, replyCapacity) : -1;
    } catch (const std::exception &) {
        return -1;
    }
}

} // extern "C"

// The console looks these functions up by name, where no compiler compares signatures. These
// checks break the build when an export and its pointer type drift apart.
static_assert(std::is_same_v<decltype(&ParamOperation), NetParamOperationFn>);
static_assert(std::is_same_v<decltype(&RemoteUDP), NetRemoteUDPFn>);
static_assert(std::is_same_v<decltype(&UDPListen), NetUDPListenFn>);
static_assert(std::is_same_v<decltype(&OnlineDevice), NetOnlineDeviceFn>);
static_assert(std::is_same_v<decltype(&Initial), NetInitialFn>);
static_assert(std::is_same_v<decltype(&NetSimControl), NetSimControlFn>);
