// The peer-to-peer connector: finds a working UDP path to a device for a connection that is to go direct.
// Each traversal is a task that runs up to two methods side by side, and the first that succeeds reports
// the path:
// - NAT traversal: the P2P session library probes the peer's server-given addresses while the peer probes
//   ours (`vtl_p2p_connor_add_task`);
// - direct check: connect-test requests go once a second, for at most 10 s after the task was created, to
//   the device's directly reachable (UPnP-mapped) addresses (`vtl_p2p_connor_add_direct_addr`).
// A task fails (-13) only when both have ended without success. The connector also answers connect tests
// addressed to this endpoint and hands NAT-traversal packets to the P2P library. Its worker thread is
// "vtl_p2p_worker". Result callbacks are called without any lock of the connector held, on the worker
// thread, on the P2P library's thread or on the thread that handed a datagram in.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <thread>

enum : int { VTL_P2P_MAX_TASKS = 128, VTL_P2P_MAX_DIRECT = 16 };

// The caller's 20-byte request record, handed back untouched with the result.
struct vtl_p2p_task_req {
  int32_t conn = 0;
  int32_t serial = 0;
  uint32_t session = 0;
  int32_t peer_conn = 0;
  int32_t peer_gid = 0;
};
static_assert(sizeof(vtl_p2p_task_req) == 20);

// (error, request record, address, address length, local UDP socket): error 0 with the path found, or
// -13 (no address) when the traversal failed.
typedef void (*vtl_p2p_connor_result_fn)(int error, const vtl_p2p_task_req* req, const sockaddr* addr, int addrLen,
                                         int sock);

// Starts the connector once (-1 when already started): the P2P library with 128 sessions, the worker.
int vtl_p2p_connor_start(const char* localEid);
void vtl_p2p_connor_stop();
// The worker thread's id while it runs (a default id otherwise): lets a test on a virtual clock step in time
// with it.
std::thread::id vtl_p2p_connor_worker_id();
// The session id of a new traversal (the counter, seeded at random at start, plus one).
uint32_t vtl_p2p_connor_next_session();
// -1 when a task with this session and eid exists or all 128 are in use; else 0.
int vtl_p2p_connor_create_task(uint32_t session, const char* peerEid, vtl_p2p_connor_result_fn cb,
                               const vtl_p2p_task_req* req, int roleFlag);
// Adds a NAT candidate (the first one also opens the task's P2P session). 0 or -1.
int vtl_p2p_connor_add_task(uint32_t session, const char* peerEid, int udpSock, const sockaddr* addr, int addrLen);
// Adds a directly reachable address (at most 16) and sends it a connect test at once. 0 or -1.
int vtl_p2p_connor_add_direct_addr(uint32_t session, const char* peerEid, int udpSock, const sockaddr* addr,
                                   int addrLen);
// Sends one connect-test request. 0, or a negative code when it could not be written or sent.
int vtl_p2p_connor_send_connect_test(int udpSock, const char* peerEid, uint32_t session, const sockaddr* addr,
                                     int addrLen);
// A datagram that reached a transport service socket and is not a reliable-UDP packet.
void vtl_p2p_connor_on_packet(int udpSock, const uint8_t* data, int len, const sockaddr* from, int fromLen);

// The connect-test messages: the common head (version 1, kind 7, number 3, direction 1 request or 2
// result, body length) and the packed message {eid, session}. Written: bytes, or -1 when `cap` is short.
int vtl_p2p_connor_write_connect_test(uint8_t* out, int cap, int direction, const char* eid, uint32_t session);
