// The vtltp transport session: trunks (8-byte head and a body) over one socket, relay forward heads,
// trunk commands (keep-alive, set max trunk size, switch), the send queue that cuts stream messages into
// trunks, the streams that reassemble them, the system commands of the handshake and the pending user
// rpcs. One session belongs to one connection; its worker thread runs vtl_vtltp_trans_proc.
//
// Locks: the stream lock may be held while the queue lock or the rpc lock is taken; the socket lock and
// the queue lock are never held together. Handlers of the connection run with the stream lock held; what they tell
// the application waits until the lock is let go (vtl_conn_callout).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_container.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/vtltp/vtl_crypt.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"

struct vtl_conn;

enum : int {
  VTLTP_STATE_IDLE = 0,
  VTLTP_STATE_REFUSED = 1,
  VTLTP_STATE_CONNECTING = 2,
  VTLTP_STATE_ACCEPTING = 3,
  VTLTP_STATE_CONNECTED = 4,
};
enum : int {
  VTLTP_STREAM_CLOSED = 0,
  VTLTP_STREAM_OPENING = 1,
  VTLTP_STREAM_OPEN = 2,
  VTLTP_STREAM_CLOSING = 3,
  VTLTP_STREAM_CLOSING_CROSSED = 4,
  VTLTP_STREAM_CLOSE_WANTED = 5,
};
enum : int {
  VTLTP_TRUNK_KEEPALIVE = 0,
  VTLTP_TRUNK_SET_MAX = 1,
  VTLTP_TRUNK_SWITCH = 2,
};
enum : int {
  VTLTP_CMD_CONNECT = 1,
  VTLTP_CMD_DISCONNECT = 2,
  VTLTP_CMD_OPEN_STREAM = 3,
  VTLTP_CMD_CLOSE_STREAM = 4,
  VTLTP_CMD_NAT_TRAVERSAL = 5,
  VTLTP_CMD_P2P_CONNECT = 6,
  VTLTP_CMD_GET_PUB_KEY = 7,
};

constexpr int kVtltpTrunkHead = 8;
constexpr int kVtltpForwardHead = 12;
constexpr int kVtltpDefaultMaxTrunk = 32768;
constexpr int kVtltpSocketBuffer = 32832;
// The trunk length field has 3 bytes; a larger maximum could never be framed.
constexpr int kVtltpTrunkLimit = 0xFFFFFF;
constexpr int kVtltpStreamReuseMs = 10000;
// What all streams of a session may hold of unfinished messages together, in maximum payloads.
constexpr int kVtltpPayloadsHeld = 4;

// Largest message payload a stream accepts from a peer (default 8 MiB); a larger announced payload is a
// parse error (-19) instead of an allocation the peer chose.
void vtl_vtltp_set_max_payload(int bytes);
int vtl_vtltp_get_max_payload();

// ---- trunk and forward heads -------------------------------------------------------------------------
struct vtl_vtltp_trunk_head {
  int version;
  int headSize;
  int streamId;
  int encrypted;
  int trunkSize;
};
// Writes the 8-byte head; -1 when `cap` < 8 or the trunk length does not fit 24 bits.
int vtl_vtltp_write_trunk_head(uint8_t* out, int cap, int streamId, int encrypted, int64_t trunkSize);
// Head length when complete, 0 when incomplete, -1 when malformed.
int vtl_vtltp_read_trunk_head(const uint8_t* data, int len, vtl_vtltp_trunk_head* h);
int vtl_vtltp_write_forward_head(uint8_t* out, int cap, int64_t trunkSize, uint32_t relaySession);

// ---- pending block and socket -----------------------------------------------------------------------
struct vtl_vtltp_pending_block {
  void* held = nullptr;  // reference-counted block (vtl_mem_ref_*)
  int heldStart = 0;
  int heldEnd = 0;
  uint8_t* buf = nullptr;
  int cap = 0;
  int front = 0;
  int back = 0;
};

struct vtl_vtltp_socket {
  int connId = 0;
  int side = 1;
  vtl_sock* sendSock = nullptr;
  vtl_vtltp_pending_block sendBlock;
  vtl_sock* recvSock = nullptr;
  uint8_t* recvBuf = nullptr;
  int recvCap = 0;
  int recvFilled = 0;
  vtl_sock* newSock = nullptr;
  vtl_sock* oldSendSock = nullptr;
  vtl_vtltp_pending_block oldBlock;
  int blockCap = 0;
};

int vtl_vtltp_socket_init(vtl_vtltp_socket* s, int connId, int side, vtl_sock* base, int sendCap, int recvCap);
void vtl_vtltp_socket_destroy(vtl_vtltp_socket* s);
int vtl_vtltp_socket_complete(vtl_vtltp_socket* s);
int vtl_vtltp_socket_recv(vtl_vtltp_socket* s, uint8_t** out, int* outLen);
void vtl_vtltp_socket_consume(vtl_vtltp_socket* s, int count);
int vtl_vtltp_socket_recv_capacity(vtl_vtltp_socket* s);
int vtl_vtltp_socket_grow_recv(vtl_vtltp_socket* s, int newCap);
// Pieces: at most 4; `owners[i]` non-null means the piece lies in that reference-counted block.
int vtl_vtltp_socket_send(vtl_vtltp_socket* s, const vtl_iovec* pieces, void* const* owners, int count, int force);
int _vtl_vtltp_socket_do_send(vtl_vtltp_socket* s, vtl_sock* sock, vtl_vtltp_pending_block* b);
// Pushes whatever is pending on both paths (1 when nothing is left, 0 when bytes remain, or an error).
int vtl_vtltp_socket_flush(vtl_vtltp_socket* s);
int vtl_vtltp_socket_has_pending(vtl_vtltp_socket* s);
int vtl_vtltp_socket_begin_switch(vtl_vtltp_socket* s, vtl_sock* newSock);
int vtl_vtltp_socket_switch_send(vtl_vtltp_socket* s);
int vtl_vtltp_socket_switch_recv(vtl_vtltp_socket* s);
void vtl_vtltp_socket_end_switch(vtl_vtltp_socket* s);
void vtl_vtltp_socket_drop_roles(vtl_vtltp_socket* s);

// ---- send queue -------------------------------------------------------------------------------------
typedef void (*vtl_vtltp_done_cb)(int connId, int streamId, int serviceId);

struct vtl_vtltp_queue_item {
  int slot;
  uint16_t streamId;
  uint16_t serviceId;
  uint8_t* data;
  int len;
  int byRef;
  vtl_vtltp_done_cb done;
};

struct vtl_vtltp_slot {
  int waiting = 0;
  int offset = -1;
  uint16_t streamId = 0;
  uint16_t serviceId = 0;
  uint8_t* data = nullptr;
  int len = 0;
  int byRef = 0;
  vtl_vtltp_done_cb done = nullptr;
};

struct vtl_vtltp_send_queue {
  int connId = 0;
  int current = -1;
  vtl_array* items = nullptr;  // vtl_vtltp_queue_item, oldest first
  uint8_t header[1024];
  vtl_vtltp_slot slots[16];
  int lastDataLen = 0;
};

struct vtl_vtltp_chunk {
  int streamId;
  int serviceId;
  int parts;
  vtl_iovec part[2];
  void* owner[2];
};

int vtl_vtltp_send_queue_init(vtl_vtltp_send_queue* q, int connId);
void vtl_vtltp_send_queue_destroy(vtl_vtltp_send_queue* q);
// Copies the data, or takes one reference when `item->byRef` (data is then a vtl_mem_ref block).
int vtl_vtltp_send_queue_add(vtl_vtltp_send_queue* q, int slot, const vtl_vtltp_queue_item* item);
int vtl_vtltp_send_queue_next(vtl_vtltp_send_queue* q, int maxTrunk, vtl_vtltp_chunk* c);
// Advances when `sent`; when the item is complete returns 1 with its ids and callback.
int vtl_vtltp_send_queue_done(vtl_vtltp_send_queue* q, int sent, int* streamId, int* serviceId,
                              vtl_vtltp_done_cb* done);
int vtl_vtltp_send_queue_empty(vtl_vtltp_send_queue* q);

// ---- streams ----------------------------------------------------------------------------------------
struct vtl_vtltp_ctx;

struct vtl_vtltp_stream {
  vtl_vtltp_ctx* ctx;
  int id;
  int serviceId;
  int openedByPeer;
  int state;
  int inMessage;
  uint16_t msgStream;
  uint16_t msgService;
  uint32_t msgLen;
  uint8_t* payload;
  uint32_t payloadCap;
  uint32_t collected;
  int inStartResult;  // the service's start-result handler runs
  int quietStop;      // closed by its own failed start: the service hears no stop
};

// ---- pending user rpc -------------------------------------------------------------------------------
struct vtl_vtltp_rpc {
  std::atomic<int> pending;
  int64_t deadline;
  uint32_t reqId;
  int code;
  uint8_t* data;
  int len;
};

// ---- session ----------------------------------------------------------------------------------------
struct vtl_vtltp_ctx {
  int side = 1;
  int connId = 0;
  int connSerial = 0;
  vtl_conn* conn = nullptr;
  int accepting = 0;
  char* user = nullptr;
  char* password = nullptr;
  uint32_t clientType = 0;
  int encryptOn = 0;
  int encryptType = 0;
  uint8_t* encIn = nullptr;
  uint8_t* encOut = nullptr;
  int encCap = 0;
  uint8_t* decBuf = nullptr;
  int decCap = 0;
  uint8_t sessionKey[256];
  int keyLen = 0;
  uint8_t* privKey = nullptr;
  int privLen = 0;
  uint8_t* pubKey = nullptr;
  int pubLen = 0;
  vtl_idtable* streams = nullptr;  // guarded by streamLock
  vtl_mutex* streamLock = nullptr;
  vtl_vtltp_send_queue queue;  // guarded by queueLock
  vtl_mutex* queueLock = nullptr;
  int rpcCounter = 0;  // guarded by rpcLock
  int64_t lastRpcScan = 0;
  vtl_array* rpcs = nullptr;  // vtl_vtltp_rpc*, guarded by rpcLock
  vtl_mutex* rpcLock = nullptr;
  std::atomic<int> state{0};
  vtl_vtltp_socket sock;  // guarded by sockLock
  vtl_mutex* sockLock = nullptr;
  std::atomic<int> maxTrunk{kVtltpDefaultMaxTrunk};
  int64_t keepaliveTimer = 0;
  int64_t lastRecv = 0;
  int64_t statusTimer = 0;
  uint32_t keepaliveId = 0;
  int sendForwardHead = 0;
  uint32_t relaySession = 0;
  int expectServerHeads = 0;
  int readSocket = 1;
  int waitPeerSwitch = 0;
  std::atomic<int> switched{0};
  int relayLimited = 0;
  int recvSwitched = 0;  // the receive path moved during this read pass
  // Receive capacity a peer asked for; applied once the read pass has let go of the buffer it parses.
  int pendingRecvCap = 0;
  // Bytes the streams' message buffers hold together (guarded by streamLock): a peer names the streams and
  // the lengths, so the sum is bounded, and a buffer grows only with the bytes that actually arrive.
  int64_t payloadHeld = 0;
};

vtl_vtltp_ctx* vtl_vtltp_create(int side, vtl_sock* base, int encryptType, int connId, int connSerial, vtl_conn* conn,
                                const uint8_t* privKey, int privLen, const uint8_t* pubKey, int pubLen);
void vtl_vtltp_destroy(vtl_vtltp_ctx* ctx);
void vtl_vtltp_reset(vtl_vtltp_ctx* ctx);
int vtl_vtltp_set_max_trunk_size(vtl_vtltp_ctx* ctx, int size);
int vtl_vtltp_start_accept(vtl_vtltp_ctx* ctx);
int vtl_vtltp_trans_proc(vtl_vtltp_ctx* ctx, int readable, int writable, int* writePending);
// Runs the writer half now: queued chunks go to the socket as far as it takes them (0 or an error).
int vtl_vtltp_flush_queue(vtl_vtltp_ctx* ctx);
// Parses received units from the front of `buf` (the reader half without the socket): 0 or the error that
// ends the session; `consumed` gets the bytes of complete units.
int vtl_vtltp_proc_recv_data(vtl_vtltp_ctx* ctx, uint8_t* buf, int filled, int* consumed);
// One read pass: takes what the socket has into its receive buffer, parses every complete unit, drops them
// and then grows the buffer where a peer asked for larger trunks. 0 or an error code.
int vtl_vtltp_read_pass(vtl_vtltp_ctx* ctx);
int vtl_vtltp_switch_p2p(vtl_vtltp_ctx* ctx, vtl_sock* p2p, int wait);
int vtl_vtltp_send_trunk(vtl_vtltp_ctx* ctx, int streamId, int force, const uint8_t* p1, int l1, void* o1,
                         const uint8_t* p2, int l2, void* o2, int encrypt);
int vtl_vtltp_send_trunk_cmd(vtl_vtltp_ctx* ctx, int cmd, const uint8_t* args, int len);
int vtl_vtltp_send_keepalive(vtl_vtltp_ctx* ctx, uint64_t t1, uint64_t t2, uint32_t msgId);
int vtl_vtltp_send_switch(vtl_vtltp_ctx* ctx);
// Whether the worker should also wait for writability (output waits in the queue or the socket).
int vtl_vtltp_want_write(vtl_vtltp_ctx* ctx);
vtl_sock* vtl_vtltp_recv_sock(vtl_vtltp_ctx* ctx);

// Streams (vtl_vtltp_stream.cpp).
vtl_vtltp_stream* vtl_vtltp_alloc_stream(vtl_vtltp_ctx* ctx, int id);
int vtl_vtltp_open_stream(vtl_vtltp_ctx* ctx, int serviceId, const uint8_t* req, int len);
int vtl_vtltp_close_stream(vtl_vtltp_ctx* ctx, int streamId, int locked);
void vtl_vtltp_free_stream(vtl_vtltp_ctx* ctx, int streamId);
void vtl_vtltp_free_all_streams(vtl_vtltp_ctx* ctx);
int vtl_vtltp_stream_proc_data(vtl_vtltp_stream* st, const uint8_t* body, int len);
int vtl_vtltp_send_data(vtl_vtltp_ctx* ctx, int slot, const vtl_vtltp_queue_item* item);
int vtl_vtltp_send_notify(vtl_vtltp_ctx* ctx, int streamId, int cmd, const uint8_t* data, int len,
                          vtl_vtltp_done_cb done);
int vtl_vtltp_stream_send_notify(vtl_vtltp_stream* st, int cmd, const uint8_t* data, int len, vtl_vtltp_done_cb done);
int vtl_vtltp_stream_rpc_request(vtl_vtltp_stream* st, int cmd, uint32_t reqId, const uint8_t* req, int len);
int vtl_vtltp_stream_send_rpc_response(vtl_vtltp_stream* st, int cmd, uint32_t reqId, int code, const char* text,
                                       const uint8_t* result, int len);
int vtl_vtltp_stream_send_cmd(vtl_vtltp_stream* st, const VtlVtltpCmdMsg* msg, vtl_vtltp_done_cb done);
// Fill a command message around `q` or `r` (which must outlive `m`); the bytes are borrowed, not copied.
void vtl_vtltp_make_request(VtlVtltpCmdMsg* m, VtlVtltpRequestCmdMsg* q, int cmd, uint32_t reqId, const uint8_t* param,
                            int len);
void vtl_vtltp_make_response(VtlVtltpCmdMsg* m, VtlVtltpResponseCmdMsg* r, int cmd, uint32_t reqId, int code,
                             const char* text, const uint8_t* result, int len);

// Handshake, system commands and user rpcs (vtl_vtltp_cmd.cpp).
int vtl_vtltp_send_get_pub_key(vtl_vtltp_ctx* ctx, const char* user, const char* password, uint32_t clientType);
int vtl_vtltp_send_connect(vtl_vtltp_ctx* ctx, const char* user, const char* password, uint32_t clientType);
int vtl_vtltp_disconnect(vtl_vtltp_ctx* ctx, int disconnEc);
int vtl_vtltp_proc_sys_cmd(vtl_vtltp_ctx* ctx, const VtlVtltpCmdMsg* msg);
int vtl_vtltp_send_cmd(vtl_vtltp_ctx* ctx, const VtlVtltpCmdMsg* msg);
int vtl_vtltp_send_sys_rpc_request(vtl_vtltp_ctx* ctx, int cmd, const uint8_t* param, int len);
int vtl_vtltp_send_sys_rpc_response(vtl_vtltp_ctx* ctx, int cmd, int code, const char* text, const uint8_t* result,
                                    int len);
int vtl_vtltp_rpc_request(vtl_vtltp_ctx* ctx, int streamId, int cmd, const uint8_t* req, int len, int timeoutMs,
                          vtl_vtltp_rpc** out);
int vtl_vtltp_rpc_wait(vtl_vtltp_rpc* r, uint8_t** data, int* len);
void vtl_vtltp_proc_user_rpc_response(vtl_vtltp_ctx* ctx, int streamId, const VtlVtltpResponseCmdMsg* resp);
void vtl_vtltp_rpc_scan(vtl_vtltp_ctx* ctx, int all, int code);

// NAT traversal and the peer-to-peer connect (vtl_vtltp_p2p.cpp).
// Client: sends the traversal request with this side's addresses; -2 without addresses, -3 unless the
// base socket is RUDP and the session connected.
int vtl_vtltp_start_nat_traversal(vtl_vtltp_ctx* ctx, const sockaddr_storage* pub, int pubCount,
                                  const sockaddr_storage* upnp, int upnpCount, int tryUpnp, int firstAttempt);
// On a new p2p connection: state 2 and the p2p connect request naming the peer's existing connection.
int vtl_vtltp_send_p2p_connect(vtl_vtltp_ctx* ctx, uint32_t session, int peerConn, int peerGid);
int vtl_vtltp_proc_nat_traversal_resp(vtl_vtltp_ctx* ctx, const VtlVtltpResponseCmdMsg* r);
int vtl_vtltp_proc_p2p_connect_resp(vtl_vtltp_ctx* ctx, const VtlVtltpResponseCmdMsg* r);
// Device: a logged-in peer's traversal request, answered with this side's addresses and a p2p session id.
int vtl_vtltp_proc_nat_traversal_req(vtl_vtltp_ctx* ctx, const VtlVtltpRequestCmdMsg* q);
// Device, on a new connection still accepting: a p2p connect naming an existing connection of this side,
// whose path this connection's socket becomes.
int vtl_vtltp_proc_p2p_connect_req(vtl_vtltp_ctx* ctx, const VtlVtltpRequestCmdMsg* q);
// Reads up to `cap` peer addresses of a traversal message: the compact list when it has elements, else
// the legacy one; an element that does not decode is left empty (family 0). Returns the count read.
int vtl_vtltp_read_addrs(ProtobufCBinaryData* compact, size_t compactCount, ProtobufCBinaryData* legacy,
                         size_t legacyCount, sockaddr_storage* out, int cap);

// Compact socket addresses of NAT traversal: IPv4 8 bytes (family 2), IPv6 20 bytes (written 23, read 30).
int vtl_sockaddr_encode(const sockaddr* a, uint8_t* out, int cap);
// Bytes consumed (8 or 20), 0 when too short, -1 on an unknown family or a too small record.
int vtl_sockaddr_decode(const uint8_t* in, int len, sockaddr* out, int outCap);
// The 16-byte legacy IPv4 form (little-endian family 2, port, address, 8 zero bytes), byte by byte.
int vtl_sockaddr_encode_legacy(const sockaddr_in* a, uint8_t out[16]);
int vtl_sockaddr_decode_legacy(const uint8_t* in, int len, sockaddr_in* out);
