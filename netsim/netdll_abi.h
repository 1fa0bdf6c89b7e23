/*
 * The calls between the console and the head-end network library.
 *
 * One header for both sides: the console resolves these exports by name from
 * libnetdll.so at run time; the stand-in library in this folder implements them.
 * Plain C so that either side can be rebuilt alone. Records carry their texts
 * inline (no pointers inside a record), so the layout is the same on 32- and
 * 64-bit builds.
 */
#ifndef NETDLL_ABI_H
#define NETDLL_ABI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define NETDLL_EXPORT __declspec(dllexport)
#else
#define NETDLL_EXPORT __attribute__((visibility("default")))
#endif

/* A length-prefixed text of at most 255 bytes (operation names, device IPs). */
typedef struct NetShortString {
    uint8_t length;
    char chars[255];
} NetShortString;

/* A device text as the library hands it over: a 32-bit length, then the
 * characters, zero-terminated inside the capacity. */
#define NET_TEXT_CAPACITY 64
typedef struct NetText {
    uint32_t length;
    char chars[NET_TEXT_CAPACITY];
} NetText;

/* One device as discovery reports it. */
typedef struct NetDeviceRecord {
    NetText sn;
    NetText name;             /* never read by the console */
    NetText modelName;
    NetText ip;
    NetText sortIp;
    NetText typeKey;
    NetText hardwareVersion;
    NetText softwareVersion;
    NetText parentName;
    uint8_t online;
    uint8_t markFlag;
    int16_t level;
    uint8_t cardType[6];      /* "Vek": main slot and slots 1-5 */
    uint8_t slotInfo[6];      /* "Vek": per-slot bytes, not interpreted */
    uint8_t padding[4];       /* keeps alarmWord 8-aligned on 32-bit builds too */
    uint64_t alarmWord;
    uint32_t capability;
    uint32_t cardVersion[6];  /* "Vek": alarm word of each slot */
    uint32_t reserved;
} NetDeviceRecord;

/* The same bytes on every build: no pointers, every field at a fixed offset. */
#ifdef __cplusplus
static_assert(sizeof(NetDeviceRecord) == 672, "NetDeviceRecord layout");
static_assert(offsetof(NetDeviceRecord, alarmWord) == 632, "NetDeviceRecord layout");
#else
_Static_assert(sizeof(NetDeviceRecord) == 672, "NetDeviceRecord layout");
_Static_assert(offsetof(NetDeviceRecord, alarmWord) == 632, "NetDeviceRecord layout");
#endif

/* ParamOperation: op and ip are length-prefixed, block is zero-terminated
 * (may be empty). *size carries the buffer's capacity (or the count to send)
 * in and the count returned out. port may be null. Returns 1 on success. */
typedef int32_t (*NetParamOperationFn)(const NetShortString *op, const char *block,
                                       const NetShortString *ip, void *buffer,
                                       int32_t *size, int32_t *port);

/* RemoteUDP: the device at that address, or null when it does not answer.
 * The record stays the library's (valid until the next RemoteUDP call; a
 * UDPListen call leaves it alone). */
typedef const NetDeviceRecord *(*NetRemoteUDPFn)(const NetShortString *ip);

/* UDPListen: mode 0 broadcast over the comma-separated list, 1201 listen on
 * one address; stop 1 ends listening (a pass under way returns null) and may
 * come from another thread while a pass runs. Returns null (no list) or the
 * library's records back to back, with their number in *count. Valid until
 * the next UDPListen pass. */
typedef const NetDeviceRecord *(*NetUDPListenFn)(int32_t mode, const char *addresses,
                                                 uint8_t stop, int32_t *count);

/* Known exports that the console resolves but never calls. */
typedef int32_t (*NetOnlineDeviceFn)(const NetShortString *ip);
typedef int32_t (*NetInitialFn)(void);

#define NETDLL_LIBRARY_FILE "libnetdll.so"

#ifdef __cplusplus
}
#endif

#endif
