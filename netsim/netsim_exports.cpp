// The library's C exports: thin shells over the simulation; nothing may
// throw across them.
#include "netsim/netdll_abi.h"
#include "netsim/netsim_control.h"
#include "netsim/simulation.h"

#include <exception>
#include <type_traits>

using netsim::ParamCall;
using netsim::Simulation;

extern "C" {

NETDLL_EXPORT int32_t ParamOperation(const NetShortString *op, const char *block, const NetShortString *ip,
                                     void *buffer, int32_t *size, int32_t *port)
{
    if (!op || !ip)
        return 0;
    try {
        ParamCall call{std::string(op->chars, op->length), block ? std::string(block) : std::string(),
                       std::string(ip->chars, ip->length), buffer, size, port};
        return Simulation::instance().paramOperation(call) ? 1 : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

NETDLL_EXPORT const NetDeviceRecord *RemoteUDP(const NetShortString *ip)
{
    if (!ip)
        return nullptr;
    try {
        return Simulation::instance().remoteUdp(std::string(ip->chars, ip->length));
    } catch (const std::exception &) {
        return nullptr;
    }
}

NETDLL_EXPORT const NetDeviceRecord *UDPListen(int32_t mode, const char *addresses, uint8_t stop, int32_t *count)
{
    try {
        return Simulation::instance().udpListen(mode, stop == 1, count);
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
        return Simulation::instance().online(std::string(ip->chars, ip->length)) ? 1 : 0;
    } catch (const std::exception &) {
        return 0;
    }
}

NETDLL_EXPORT int32_t Initial(void)
{
    return 1;
}

NETDLL_EXPORT int32_t NetSimControl(const char *jsonCommand, char *reply, int32_t replyCapacity)
{
    try {
        return Simulation::instance().control(jsonCommand, reply, replyCapacity);
    } catch (const std::exception &) {
        return -1;
    }
}

} // extern "C"

static_assert(std::is_same_v<decltype(&ParamOperation), NetParamOperationFn>);
static_assert(std::is_same_v<decltype(&RemoteUDP), NetRemoteUDPFn>);
static_assert(std::is_same_v<decltype(&UDPListen), NetUDPListenFn>);
static_assert(std::is_same_v<decltype(&OnlineDevice), NetOnlineDeviceFn>);
static_assert(std::is_same_v<decltype(&Initial), NetInitialFn>);
static_assert(std::is_same_v<decltype(&NetSimControl), NetSimControlFn>);
