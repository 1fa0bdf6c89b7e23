/*
 * Test control of the simulated head end (libnetdll.so stand-in only; the
 * console never resolves this export).
 *
 * NetSimControl(jsonCommand, reply, replyCapacity): runs one command, given
 * as a JSON object with a "cmd" field. Returns -1 when the command is
 * malformed or names an unknown device; otherwise the byte length of the
 * reply text (0 for none). The reply is copied into `reply` (zero-terminated,
 * cut to replyCapacity - 1 bytes) when reply is not null and replyCapacity > 0;
 * call with a null reply first to learn the length.
 *
 * Commands:
 *   {"cmd":"fail","ip":IP,"op":OP,"block":BLOCK,"count":N,"skip":S}
 *       the next N ParamOperation calls on IP whose operation is OP and whose
 *       block is BLOCK fail (op/block omitted or "" match any; N defaults to 1),
 *       after S such calls that pass (S defaults to 0); with "answerLost":true the
 *       device still does what the call asks and only the answer is lost
 *   {"cmd":"clearFailures","ip":IP}         drops the failures not yet taken on IP
 *   {"cmd":"offline","ip":IP} / {"cmd":"online","ip":IP}
 *   {"cmd":"alarm","ip":IP,"alarm":"0x..."}   sets the alarm word, queues a listen change
 *   {"cmd":"addDevice","device":{...}}       same fields as a NETSIM_CONFIG device
 *   {"cmd":"reset"}                           as a fresh start: reread NETSIM_CONFIG and
 *                                             NETSIM_STATE, drop failures, journal and queue
 *   {"cmd":"reset","wipeState":true}          also delete the persisted blocks first
 *   {"cmd":"journal"}                         reply: the journal, one line per call
 *   {"cmd":"clearJournal"}
 *   {"cmd":"devices"}                         reply: JSON array of {"sn","ip","type","online"}
 *   {"cmd":"discoveryDelay","ms":N}           every UDPListen pass first waits N ms (N < 0: no
 *                                             answer until a stop request; 0: none); a stop
 *                                             request ends the wait and the pass returns no list
 *   {"cmd":"remoteDelay","ms":N}              every RemoteUDP call first waits N ms (0: none), as
 *                                             a slow device on a far network
 */
#ifndef NETSIM_CONTROL_H
#define NETSIM_CONTROL_H

#include "netsim/netdll_abi.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t (*NetSimControlFn)(const char *jsonCommand, char *reply, int32_t replyCapacity);

#define NETSIM_CONTROL_EXPORT "NetSimControl"

#ifdef __cplusplus
}
#endif

#endif
