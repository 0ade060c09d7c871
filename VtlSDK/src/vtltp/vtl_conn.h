// Connections of the relay-service SDK: per-side tables (callbacks, service registry, crypt callbacks,
// buffer sizes, the connection id table), connection objects with ids, serials and reference counts, the
// connect thread, the transfer pass the worker pool runs, connection events and the dispatch of stream
// events to the registered services.
#pragma once

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/vtltp/vtl_crypt.h"

struct vtl_vtltp_ctx;

enum : int { VTL_SIDE_EDK = 0, VTL_SIDE_ADK = 1 };
constexpr int kVtlMaxServices = 1024;

typedef void (*vtl_service_closed_fn)(int conn, int error, const char* text);
typedef int (*vtl_service_start_fn)(int conn, int stream, const uint8_t* data, int len, uint8_t** reply, int* replyLen);
typedef void (*vtl_service_start_result_fn)(int conn, int stream, int error, const uint8_t* resp, int len);
typedef void (*vtl_service_stop_fn)(int conn, int stream);
typedef void (*vtl_service_msg_fn)(int conn, int stream, const uint8_t* data, int len);
typedef int (*vtl_service_request_fn)(int conn, int stream, int cmd, uint32_t reqId, const uint8_t* data, int len);

struct vtl_service_handlers {
  int serviceId;
  vtl_service_closed_fn closed;
  vtl_service_start_result_fn startResult;
  vtl_service_stop_fn stop;
  vtl_service_msg_fn msg;
};
struct vtl_peer_service_handlers {
  int serviceId;
  vtl_service_closed_fn closed;
  vtl_service_start_fn start;
  vtl_service_stop_fn stop;
  vtl_service_msg_fn msg;
  vtl_service_request_fn request;
};

typedef int (*vtl_verify_user_fn)(int conn, const char* user, const char* password, const char* peer);
typedef int (*vtl_dev_encrypt_type_fn)(const sockaddr* addr, socklen_t len);
typedef int (*vtl_dev_info_fn)(int conn, vtlc_dev_info* out);
// This side's candidates for NAT traversal: public and UPnP-mapped addresses (counts in: capacity, out:
// filled) and the UDP descriptors of the transport service sockets (-1 when absent).
typedef int (*vtl_nat_addrs_fn)(int conn, const char* eid, sockaddr_storage* pub, int* pubCount, sockaddr_storage* upnp,
                                int* upnpCount, int* udp4, int* udp6);

struct vtl_conn_msg {
  uint16_t streamId;
  uint16_t serviceId;
  const uint8_t* data;
  int len;
};

struct vtl_conn;

// ---- calls into the application ----------------------------------------------------------------------------
// A connection's events and its services' callbacks into the application never run under a lock of the SDK. A pass
// that holds locks while it reads (a worker's pass, the stream lock of a read unit) opens a scope: what it raises
// meanwhile is kept, with copies of what the call reads and a reference to the connection, and runs once the
// outermost scope of the thread has closed, after the locks are let go. A connection's calls run one at a time, in
// the order they were raised, on whichever thread raised them (outside a scope: at once).
struct vtl_conn_callout_scope {
  vtl_conn_callout_scope();
  ~vtl_conn_callout_scope();
  vtl_conn_callout_scope(const vtl_conn_callout_scope&) = delete;
  vtl_conn_callout_scope& operator=(const vtl_conn_callout_scope&) = delete;
};
// Whether calls raised on this thread now wait for a scope to close.
int vtl_conn_callout_deferred();
void vtl_conn_callout(vtl_conn* c, std::function<void()> call);
// The same for the connection of that id (nothing when it is gone).
void vtl_conn_callout_by_id(int side, int connId, std::function<void()> call);
// The caller closes the connection: its waiting calls are dropped and none is raised any more, so none begins once
// this has returned (one already running goes on: it may be waiting for the thread that closes).
void vtl_conn_stop_callouts(vtl_conn* c);

// Side set-up.
int vtl_conn_side_init(int side, int clientType);
void vtl_conn_side_release(int side);
void vtl_conn_set_buffer_size(int side, int index, int bytes);
int vtl_conn_get_buffer_size(int side, int index);
void vtl_conn_set_callbacks(vtlc_conn_event_cb event, vtl_nat_addrs_fn nat, vtl_dev_encrypt_type_fn encType);
// Device side only: the user check and the device information answered with a connect.
void vtl_conn_set_device_callbacks(vtl_verify_user_fn verify, vtl_dev_info_fn devInfo);
void vtl_conn_set_device_keys(const uint8_t* priv, int privLen, const uint8_t* pub, int pubLen);
void vtl_conn_set_crypt(int side, vtl_crypt_fn encrypt, vtl_crypt_fn decrypt);
int vtl_conn_register_service(int side, const vtl_service_handlers* h);
int vtl_conn_register_peer_service(int side, const vtl_peer_service_handlers* h);

// Objects.
vtl_conn* vtl_conn_alloc(int side);
vtl_conn* vtl_conn_get(int side, int connId, int serial);
// Test seam: called on a connect thread right before it binds its connection to a worker.
void vtl_conn_set_before_bind_hook(void (*hook)(vtl_conn* c));
void vtl_conn_ref(vtl_conn* c);
void vtl_conn_unref(vtl_conn* c);
int vtl_conn_exists(int side, int connId, int serial);
int vtl_conn_get_id(const vtl_conn* c);
int vtl_conn_get_serial(const vtl_conn* c);
int vtl_conn_get_side(const vtl_conn* c);
void vtl_conn_set_encrypt_type(vtl_conn* c, int type);
// The caller's close: its closed handlers are not called and nothing more is told (vtl_conn_stop_callouts).
void vtl_conn_set_closed_by_caller(vtl_conn* c);
int vtl_conn_count(int side);

int vtl_conn_start_by_host(vtl_conn* c, const char* host, int port, const char* user, const char* password, int tcp);
// Client side, relayed over UDP: an RUDP connection on the connection service's UDP descriptor `udpFd`
// (whose RUDP socket `udp` becomes the given socket), carrying the relay session id in every datagram.
int vtl_conn_start_udp_relay(vtl_conn* c, const char* eid, const char* host, int port, uint32_t relaySession,
                             const char* user, const char* password, vtl_sock* udp, int udpFd, int tryP2p);
// Client side, relayed over TCP: the handshake runs on the connected relay socket `sock` behind forward
// heads carrying the relay session id; `preload` (at most kVtlMaxRelayPreload bytes) came from the relay
// behind its push session and is parsed first. Unless the arguments are refused (-2), the connection owns
// the socket from this call on.
constexpr int kVtlMaxRelayPreload = 1024;
int vtl_conn_start_tcp_relay(vtl_conn* c, const char* eid, vtl_sock* sock, uint32_t relaySession, const char* user,
                             const char* password, const uint8_t* preload, int preloadLen);
// The public endpoints ("ip:port") of this side and of the peer as the relay saw them, and the relay's host.
void vtl_conn_set_relay_texts(vtl_conn* c, const char* self, const char* peer, const char* relayHost);
// Sets the relay limit flag of the first relayed connection with that session id and relay host: 0, or -1.
int vtl_conn_mark_relay_limit(uint32_t relaySession, int side, const char* relayHost);
// Device side: takes an accepted socket and answers the handshake.
int vtl_conn_start_accepted(vtl_conn* c, vtl_sock* s);

int vtl_conn_open_stream(vtl_conn* c, int serviceId, const uint8_t* req, int len);
int vtl_conn_send_msg(vtl_conn* c, int slot, const vtl_conn_msg* msg);
int vtl_conn_send_notify(vtl_conn* c, int streamId, int cmd, const uint8_t* data, int len, int flag);
int vtl_conn_rpc(vtl_conn* c, int streamId, int cmd, const uint8_t* req, int len, uint8_t** reply, int* replyLen,
                 int timeoutMs);
int vtl_conn_close_stream(vtl_conn* c, int streamId, int locked);
// The session of a connection for calls made from inside the session's own processing (no mutex).
vtl_vtltp_ctx* vtl_conn_session(vtl_conn* c);

void vtl_conn_close(vtl_conn* c);
void vtl_conn_end(vtl_conn* c);
void vtl_conn_on_socket_read(vtl_conn* c, int polled);
void vtl_conn_on_socket_write(vtl_conn* c);
int vtl_conn_is_running(vtl_conn* c);
int vtl_conn_is_tcp(vtl_conn* c);

// Called by the session.
void connnect_event_proc(vtl_conn* c, int type, int error, const char* text);
void vtl_conn_on_connect_result(vtl_conn* c, int error, const char* text, int value, const vtlc_dev_info* info);
void vtl_conn_on_peer_disconnect(vtl_conn* c, int code);
void vtl_conn_set_peer_disconnect_code(vtl_conn* c, int code);
int vtl_conn_get_last_error(vtl_conn* c);
int _vtl_conn_verify_user_proc(vtl_conn* c, const char* user, const char* password);
int vtl_conn_get_dev_info(vtl_conn* c, vtlc_dev_info* out);
int vtl_conn_is_relayed(vtl_conn* c);
void vtl_conn_set_peer_text(vtl_conn* c, const char* text);
int vtl_conn_encrypt(int side, int type, const uint8_t* key, int keyLen, const uint8_t* in, int inLen, uint8_t* out,
                     int cap);
int vtl_conn_decrypt(int side, int type, const uint8_t* key, int keyLen, const uint8_t* in, int inLen, uint8_t* out,
                     int cap);
int vtl_conn_on_service_start(vtl_conn* c, int streamId, int serviceId, int openedByPeer, const uint8_t* data, int len,
                              uint8_t** reply, int* replyLen);
void vtl_conn_on_service_start_result(vtl_conn* c, int streamId, int serviceId, int openedByPeer, int error,
                                      const uint8_t* data, int len);
void vtl_conn_on_service_stop(vtl_conn* c, int streamId, int serviceId, int openedByPeer);
void vtl_conn_on_service_msg(vtl_conn* c, int streamId, int serviceId, int openedByPeer, const uint8_t* data, int len);
int vtl_conn_on_service_request(vtl_conn* c, int streamId, int serviceId, int openedByPeer, int cmd, uint32_t reqId,
                                const uint8_t* data, int len);
// Marks the first video frame of the connection; 1 the first time.
int vtl_conn_mark_first_video(vtl_conn* c);
// The device-encrypt-type answer remembered per device address once a connection with it succeeded.
void vtl_conn_remember_encrypt_type(const sockaddr* addr, socklen_t len, int type);
int vtl_conn_remembered_encrypt_type(const sockaddr* addr, socklen_t len);
void vtl_conn_forget_encrypt_types();
// The highest type remembered for any port of that host, or -1.
int vtl_conn_remembered_encrypt_type_host(const sockaddr* addr, socklen_t len);

// Worker pool (vtl_conn_worker.cpp).
int vtl_conn_workers_init();
void vtl_conn_workers_set_max(int n);
int vtl_conn_workers_per_type();
int vtl_conn_worker_bind(vtl_conn* c, vtl_sock* s, int poolLocked);
int vtl_conn_worker_unbind(vtl_conn* c, vtl_sock* s);
int vtl_conn_worker_update(vtl_conn* c, vtl_sock* oldSock, vtl_sock* newSock);
void vtl_conn_workers_stop();
// Bound connections of one worker (-1 when the worker was never started); for tests and diagnostics.
int vtl_conn_worker_load(int side, int type, int index);
// Test seam: called by every worker at the start of a pass, with the worker's lock held.
void vtl_conn_workers_set_pass_hook(void (*hook)());
// Workers whose thread outlived its stop and still holds its state; for tests and diagnostics.
int vtl_conn_workers_lingering();

// ---- NAT traversal and the switch of a relayed connection to a direct path (vtl_conn.cpp) ----------------
constexpr int kVtlNatMaxAddrs = 16;
void vtl_conn_set_nat_addrs_callback(int side, vtl_nat_addrs_fn fn);
// Worker pass: starts a traversal attempt when due (2 s after the connect, then every 30 s, then 10 min).
int vtl_conn_nat_traversal_tick(vtl_conn* c);
// The peer's answer to a traversal request: starts a connector task with its addresses.
void vtl_conn_on_nat_traversal_result(vtl_conn* c, int protoVer, const sockaddr_storage* pub, int pubCount,
                                      const sockaddr_storage* upnp, int upnpCount, int tryUpnp, uint32_t session,
                                      int peerConn, int peerGid);
// The connector's result (its thread): makes the p2p connection over the path found.
void vtl_conn_on_p2p_task_result(int error, const struct vtl_p2p_task_req* req, const sockaddr* addr, int addrLen,
                                 int udpFd);
// The peer accepted the p2p connect: hands the p2p connection's socket to the bind connection.
int vtl_conn_on_p2p_connect_result(vtl_conn* p2p, uint32_t session, int boundConn, int boundSerial);
// This side's address as the device saw it on the p2p connection, recorded for the connection it serves.
void vtl_conn_p2p_record_peer_view(vtl_conn* p2p, const char* host, int port);
// The bind connection's session finished the switch: event 4.
void vtl_conn_on_p2p_switched(vtl_conn* c, int ctype);
// Device side: a client asks this connection to traverse. Gives the code, this side's public and UPnP
// addresses (capacity 16 each) and the p2p session id the client's p2p connect must carry.
int vtl_conn_on_nat_traversal_request(vtl_conn* c, int tryUpnp, const sockaddr_storage* peerPub, int peerPubCount,
                                      const sockaddr_storage* peerUpnp, int peerUpnpCount, int protoVer,
                                      sockaddr_storage* pub, int* pubCount, sockaddr_storage* upnp, int* upnpCount,
                                      uint32_t* session);
// Device side: 0 when another connection of this side with that id and serial exists and was handed the
// p2p session id `session` by its last traversal answer, else -3.
int vtl_conn_check_p2p_request(vtl_conn* c, int connId, int gid, uint32_t session);
// Whether the connection is a p2p connection (made only to hand a direct path over).
int vtl_conn_is_p2p(const vtl_conn* c);
// Release: p2p connections still connecting end now (bounded wait).
void vtl_conn_p2p_stop_all();
// Traversal state, for tests and diagnostics: attempts made, whether traversal is still enabled, the socket.
int vtl_conn_nat_attempts(vtl_conn* c);
int vtl_conn_nat_enabled(vtl_conn* c);
vtl_sock* vtl_conn_socket(vtl_conn* c);
// Seams for driving the traversal schedule without a transport: a replacement for writing the request on
// the session (null: the session again), and a connection put in the state of a relayed one that has just
// connected (running, traversal enabled for `eid`, a session without a socket, schedule starting now).
typedef int (*vtl_nat_request_fn)(vtl_conn* c, const sockaddr_storage* pub, int pubCount, int upnpCount, int attempt);
void vtl_conn_set_nat_request_fn(vtl_nat_request_fn fn);
int vtl_conn_arm_nat_traversal(vtl_conn* c, const char* eid);
