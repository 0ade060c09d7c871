// The device connection service: connects to a device known only by its device id through the status
// index, the device management servers and the relays, while probing the device's local addresses. It
// owns the transport service sockets (one UDP port, IPv4 and IPv6, each shared with the reliable-UDP
// transport); datagrams that are not RUDP packets come back through the server-head dispatcher. Session
// ticks run on the client worker thread; reply handlers on the RUDP receive thread. One recursive lock
// guards the sessions; no connection event is raised while it is held.
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "VtlSDK/src/client/vtl_srv_head.h"

struct vtl_sock;
struct Vtlpmts__Base__PublicAddr;

// Connect flags of a connect by device id.
enum : int {
  VTL_CONN_FLAG_NO_P2P = 1,
  VTL_CONN_FLAG_NO_LOCAL_PROBE = 2,
  VTL_CONN_FLAG_TCP_ONLY = 4,
  VTL_CONN_FLAG_EXCELLENT_MTS = 8,
};

int vtl_conn_service_start(int port);
void vtl_conn_service_stop();
int vtl_conn_service_restart();
int vtl_conn_service_port();
int vtl_conn_service_open_session(int connId, int connSerial, const char* eid, const char* user, const char* password,
                                  int value, int flags);
void vtl_conn_service_cancel(int connId, int error);
void vtl_conn_service_connect_proc();
void vtl_conn_service_on_datagram(const uint8_t* head, int fd, const char* data, int len, const sockaddr* from,
                                  int fromLen);
// Read handler of a relay TCP socket in the client worker's set (worker thread): the relay's connect reply
// and push session; a message longer than the socket's 1024-byte buffer closes the socket.
void vtl_conn_service_on_mts_tcp(vtl_sock* sock, void* user);
// One datagram from the service socket of the address's family: 0, -2 family, -3 no socket, -20 not whole.
int vtl_conn_service_sendto(const sockaddr* addr, socklen_t len, const void* data, int dataLen);
// The local probe: a search request {dev_type 0, eid} behind head 1, 7, 1, 1, by UDP to the entry (its
// UDP port) or to `addr`; with `tcp` a TCP request to the entry's TCP port (or `addr`) on the client
// worker's set, whose reply is handled there. 0 or a negative code.
int vtl_conn_service_send_search_dev(const vtl_server_entry* entry, const sockaddr* addr, socklen_t addrLen,
                                     const char* eid, int tcp);
// Search-reply cache: the encryption type a device reported in its last probe answer from `host`, and
// when (ms); 0, or -1 when the host never answered.
int vtl_conn_service_search_reply(const char* host, uint32_t* encryptType, int64_t* lastReplyMs);
// The connection's look-up of a local device's encryption type: the type its last search reply (under
// 10 s old) reported, never below 1 once a login to that host went encrypted; else -1, after sending a
// search request to the device port (at most once per 200 ms per host).
int vtl_conn_search_encrypt_type(const sockaddr* addr, socklen_t len);
// The device port searched when the search service has none (default 29999).
void vtl_conn_search_set_default_device_port(int port);
// Learned public addresses of this client (most recent first), as relays reported them.
int vtl_conn_service_public_addrs(sockaddr_storage* out, int capacity);
// The service sockets (null when not open), for the connection's candidate provider.
void vtl_conn_service_sockets(vtl_sock** udp4, vtl_sock** udp6);
// "ip:port" of an endpoint a relay reports (a name, or a 4- or 16-byte address as numeric text) into `out`:
// the text's length, or 0 when the address is of no usable kind or does not fit.
int vtl_mts_endpoint_text(const Vtlpmts__Base__PublicAddr* p, char* out, int cap);
// The NAT-traversal candidates of this client for a connection: its learned public addresses, its
// UPnP-mapped address (when the gateway mapped the service port) and the service's UDP descriptors.
int vtl_conn_service_local_candidates(int conn, const char* eid, sockaddr_storage* pub, int* pubCount,
                                      sockaddr_storage* upnp, int* upnpCount, int* udp4, int* udp6);
// Status of the session of a connection (0 when it has none); for tests and diagnostics.
int vtl_conn_service_session_status(int connId);
