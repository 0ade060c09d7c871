// Connection objects, their connect thread, the transfer pass, connection events and service dispatch.
#include "VtlSDK/src/vtltp/vtl_conn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "VtlSDK/src/client/vtl_p2p_connector.h"
#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/kernel/vtl_container.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#define SLOG(side, lvl, ...) vtl_log_write((side), (lvl), __FILE__, __LINE__, __VA_ARGS__)

// NAT traversal of a relayed connection and, on a p2p connection, the connection it hands its path to.
struct vtl_conn_p2p_state {
  std::atomic<int> enabled{0};
  int attempts = 0;
  int64_t timer = 0;  // 0: not marked
  int pending = 0;    // a request was sent and its answer has not come
  int udp4 = -1, udp6 = -1;
  char eid[64] = "";
  // p2p connection only
  int isP2p = 0;
  uint32_t session = 0;
  int boundConn = -1, boundSerial = -1;
  int peerConn = 0, peerGid = 0;
  std::atomic<int> handedOver{0};
  // device side: the p2p session id handed out with the last traversal answer, which a p2p connect
  // naming this connection must carry
  std::atomic<int> offered{0};
  std::atomic<uint32_t> offeredSession{0};
};

struct vtl_conn {
  int side;
  int refs;  // guarded by the side's table mutex
  int connId;
  int serial;
  vtl_mutex* mutex;
  vtl_thread* thread;
  std::atomic<int> running;
  std::atomic<int> alive;
  vtl_sock* sock;
  vtl_sock* newSock;
  vtl_vtltp_ctx* session;
  int transferState;
  char* host;
  int port;
  char* user;
  char* password;
  int tcp;
  int serviceFlag;
  int relayLimit;
  int lastError;
  int peerDisconnectCode;
  vtl_sock* givenSock;
  char peer[256];
  std::atomic<int> closedByCaller;  // set by the caller's thread, read by the worker's
  int selfExit;
  int value;
  std::atomic<int> firstVideo;
  int devInfoPresent;
  char* devEid;
  char* devName;
  char* devProps;
  vtlc_dev_info devInfo;
  int encryptType;
  sockaddr_storage addr;
  socklen_t addrLen;
  // Relayed over UDP through the connection service: the relay's session id, the descriptor the service's
  // RUDP multiplexer rides on, and the relay's numeric host that relay limit notices are matched against.
  uint32_t relaySession;
  int relayUdpFd;
  char relayHost[256];
  char publicSelf[256];
  char publicPeer[256];
  // Relay bytes that arrived behind the relay's push session, parsed before the socket is read.
  uint8_t* preload;
  int preloadLen;
  vtl_conn_p2p_state p2p;
  // What the connection has to tell the application (events, the services' callbacks), in the order raised;
  // delivered by one thread at a time, never under a lock of the SDK (see vtl_conn_callout).
  std::mutex callMu;
  std::deque<std::function<void()>> calls;  // guarded by callMu
  bool delivering = false;                  // guarded by callMu
  bool callsStopped = false;                // guarded by callMu: closed by the caller, nothing more is told
};

struct vtl_side_ctx {
  vtl_verify_user_fn verify = nullptr;
  vtlc_conn_event_cb event = nullptr;
  vtl_nat_addrs_fn nat = nullptr;
  vtl_dev_encrypt_type_fn encType = nullptr;
  vtl_dev_info_fn devInfo = nullptr;
  vtl_peer_service_handlers peerServices[kVtlMaxServices];
  vtl_service_handlers services[kVtlMaxServices];
  vtl_crypt_fn encrypt = nullptr;
  vtl_crypt_fn decrypt = nullptr;
  uint8_t priv[16384];
  int privLen = 0;
  uint8_t pub[4096];
  int pubLen = 0;
  int clientType = 0;
  int buffers[4] = {65536, 65536, 131072, 131072};
  vtl_idtable* table = nullptr;  // vtl_conn*, guarded by tableMutex
  vtl_mutex* tableMutex = nullptr;
};

static vtl_side_ctx g_sides[2];
static std::atomic<int> g_serial{0};
static inline vtl_side_ctx& sideOf(int side) { return g_sides[side == VTL_SIDE_EDK ? 0 : 1]; }

// ---- remembered encrypt types ---------------------------------------------------------------------------
// A device that once took encrypted credentials never gets them in the clear again from this process.
namespace {
std::mutex g_encMu;
struct EncEntry {
  sockaddr_storage addr;
  socklen_t len;
  int type;
};
EncEntry g_enc[64];
int g_encCount = 0;

bool sameHost(const sockaddr* a, socklen_t al, const sockaddr_storage& b, socklen_t bl) {
  return vtl_sockaddr_same_host(a, al, reinterpret_cast<const sockaddr*>(&b), bl) == 0 &&
         vtl_sockaddr_port(a) == vtl_sockaddr_port(reinterpret_cast<const sockaddr*>(&b));
}
}  // namespace

void vtl_conn_remember_encrypt_type(const sockaddr* addr, socklen_t len, int type) {
  if (!addr || len == 0 || len > sizeof(sockaddr_storage)) return;
  std::lock_guard<std::mutex> g(g_encMu);
  for (int i = 0; i < g_encCount; ++i)
    if (sameHost(addr, len, g_enc[i].addr, g_enc[i].len)) {
      if (type > g_enc[i].type) g_enc[i].type = type;
      return;
    }
  int at = g_encCount < 64 ? g_encCount++ : 63;
  memcpy(&g_enc[at].addr, addr, len);
  g_enc[at].len = len;
  g_enc[at].type = type;
}

int vtl_conn_remembered_encrypt_type(const sockaddr* addr, socklen_t len) {
  std::lock_guard<std::mutex> g(g_encMu);
  for (int i = 0; i < g_encCount; ++i)
    if (sameHost(addr, len, g_enc[i].addr, g_enc[i].len)) return g_enc[i].type;
  return -1;
}

void vtl_conn_forget_encrypt_types() {
  std::lock_guard<std::mutex> g(g_encMu);
  g_encCount = 0;
}

// ---- side ------------------------------------------------------------------------------------------------

int vtl_conn_side_init(int side, int clientType) {
  vtl_side_ctx& s = sideOf(side);
  vtl_idtable* table = s.table;
  vtl_mutex* mu = s.tableMutex;
  s.verify = nullptr;
  s.event = nullptr;
  s.nat = nullptr;
  s.encType = nullptr;
  s.devInfo = nullptr;
  memset(s.peerServices, 0, sizeof s.peerServices);
  memset(s.services, 0, sizeof s.services);
  s.encrypt = s.decrypt = nullptr;
  s.privLen = s.pubLen = 0;
  if (!table) table = vtl_idtable_create(int(sizeof(vtl_conn*)), 10000);
  if (!mu) mu = vtl_mutex_create();
  if (!table || !mu) {
    if (table && !s.table) vtl_idtable_destroy(table);
    if (mu && !s.tableMutex) vtl_mutex_destroy(mu);
    return VTL_ERR_INIT;
  }
  s.table = table;
  s.tableMutex = mu;
  s.clientType = clientType;
  if (side == VTL_SIDE_ADK) {
    s.buffers[0] = 65536;
    s.buffers[2] = 131072;
  } else {
    s.buffers[0] = 131072;
    s.buffers[2] = 262144;
  }
  s.buffers[1] = 65536;
  s.buffers[3] = 131072;
  return 0;
}

void vtl_conn_side_release(int side) {
  vtl_side_ctx& s = sideOf(side);
  if (s.table) vtl_idtable_destroy(s.table);
  if (s.tableMutex) vtl_mutex_destroy(s.tableMutex);
  s.table = nullptr;
  s.tableMutex = nullptr;
}

void vtl_conn_set_buffer_size(int side, int index, int bytes) {
  if (index >= 0 && index < 4) sideOf(side).buffers[index] = bytes;
}
int vtl_conn_get_buffer_size(int side, int index) { return index >= 0 && index < 4 ? sideOf(side).buffers[index] : 0; }

void vtl_conn_set_callbacks(vtlc_conn_event_cb event, vtl_nat_addrs_fn nat, vtl_dev_encrypt_type_fn encType) {
  vtl_side_ctx& s = sideOf(VTL_SIDE_ADK);
  s.event = event;
  s.nat = nat;
  s.encType = encType;
}

void vtl_conn_set_device_callbacks(vtl_verify_user_fn verify, vtl_dev_info_fn devInfo) {
  vtl_side_ctx& s = sideOf(VTL_SIDE_EDK);
  s.verify = verify;
  s.devInfo = devInfo;
}

void vtl_conn_set_device_keys(const uint8_t* priv, int privLen, const uint8_t* pub, int pubLen) {
  vtl_side_ctx& s = sideOf(VTL_SIDE_EDK);
  s.privLen = priv && privLen > 0 && privLen <= 16384 ? privLen : 0;
  if (s.privLen) memcpy(s.priv, priv, size_t(privLen));
  s.pubLen = pub && pubLen > 0 && pubLen <= 4096 ? pubLen : 0;
  if (s.pubLen) memcpy(s.pub, pub, size_t(pubLen));
}

void vtl_conn_set_crypt(int side, vtl_crypt_fn encrypt, vtl_crypt_fn decrypt) {
  sideOf(side).encrypt = encrypt;
  sideOf(side).decrypt = decrypt;
}

int vtl_conn_register_service(int side, const vtl_service_handlers* h) {
  if (!h || h->serviceId < 0 || h->serviceId >= kVtlMaxServices) return VTL_ERR_PARAM;
  sideOf(side).services[h->serviceId] = *h;
  return 0;
}

int vtl_conn_register_peer_service(int side, const vtl_peer_service_handlers* h) {
  if (!h || h->serviceId < 0 || h->serviceId >= kVtlMaxServices) return VTL_ERR_PARAM;
  sideOf(side).peerServices[h->serviceId] = *h;
  return 0;
}

int vtl_conn_encrypt(int side, int type, const uint8_t* key, int keyLen, const uint8_t* in, int inLen, uint8_t* out,
                     int cap) {
  vtl_crypt_fn f = sideOf(side).encrypt;
  return f ? f(type, key, keyLen, in, inLen, out, cap) : -1;
}
int vtl_conn_decrypt(int side, int type, const uint8_t* key, int keyLen, const uint8_t* in, int inLen, uint8_t* out,
                     int cap) {
  vtl_crypt_fn f = sideOf(side).decrypt;
  return f ? f(type, key, keyLen, in, inLen, out, cap) : -1;
}

// ---- objects ---------------------------------------------------------------------------------------------

static void releaseObject(vtl_conn* c) {
  SLOG(c->side, VTL_LOG_DEBUG, "conn release, conn=%d, conn_ptr=%p", c->connId, static_cast<void*>(c));
  if (c->thread) vtl_thread_free(c->thread);
  if (c->session) vtl_vtltp_destroy(c->session);
  if (c->sock) {
    if (vtl_sock_get_type(c->sock) == VTL_SOCK_RUDP)
      SLOG(c->side, VTL_LOG_DEBUG, "conn release, close conn socket, conn=%d, handle = %d", c->connId,
           vtl_sock_get_rudp_id(c->sock));
    vtl_sock_close(c->sock);
  }
  if (c->newSock) {
    SLOG(c->side, VTL_LOG_DEBUG, "conn release, close conn new socket, conn=%d, handle = %d", c->connId,
         vtl_sock_get_rudp_id(c->newSock));
    vtl_sock_close(c->newSock);
  }
  for (char* p : {c->host, c->devEid, c->devName, c->devProps})
    if (p) VTL_FREE(p);
  if (c->preload) VTL_FREE(c->preload);
  for (char* p : {c->user, c->password})
    if (p) {
      memset(p, 0, strlen(p));
      VTL_FREE(p);
    }
  if (c->mutex) vtl_mutex_destroy(c->mutex);
  c->~vtl_conn();
  VTL_FREE(c);
}

vtl_conn* vtl_conn_alloc(int side) {
  vtl_side_ctx& s = sideOf(side);
  if (!s.table || !s.tableMutex) return nullptr;
  void* mem = VTL_CALLOC(sizeof(vtl_conn));
  if (!mem) return nullptr;
  auto* c = new (mem) vtl_conn();
  c->side = side;
  c->refs = 1;
  c->encryptType = -1;
  c->mutex = vtl_mutex_create();
  if (!c->mutex) {
    releaseObject(c);
    return nullptr;
  }
  vtl_mutex_lock(s.tableMutex);
  int id = vtl_idtable_alloc(s.table);
  auto** slot = id >= 0 ? static_cast<vtl_conn**>(vtl_idtable_get(s.table, id)) : nullptr;
  if (slot) {
    *slot = c;
    c->connId = id;
    c->serial = ++g_serial;
  }
  vtl_mutex_unlock(s.tableMutex);
  if (!slot) {
    releaseObject(c);
    return nullptr;
  }
  return c;
}

vtl_conn* vtl_conn_get(int side, int connId, int serial) {
  vtl_side_ctx& s = sideOf(side);
  if (!s.table || !s.tableMutex || connId < 0) return nullptr;
  vtl_mutex_lock(s.tableMutex);
  auto** slot = static_cast<vtl_conn**>(vtl_idtable_get(s.table, connId));
  vtl_conn* c = slot ? *slot : nullptr;
  if (c && serial >= 0 && c->serial != serial) c = nullptr;
  if (c) c->refs++;
  vtl_mutex_unlock(s.tableMutex);
  return c;
}

void vtl_conn_ref(vtl_conn* c) {
  vtl_side_ctx& s = sideOf(c->side);
  vtl_mutex_lock(s.tableMutex);
  c->refs++;
  vtl_mutex_unlock(s.tableMutex);
}

void vtl_conn_unref(vtl_conn* c) {
  if (!c) return;
  vtl_side_ctx& s = sideOf(c->side);
  vtl_mutex_lock(s.tableMutex);
  bool last = --c->refs == 0;
  if (last) {
    auto** slot = static_cast<vtl_conn**>(vtl_idtable_get(s.table, c->connId));
    if (slot) *slot = nullptr;
    vtl_idtable_release(s.table, c->connId);
  }
  vtl_mutex_unlock(s.tableMutex);
  if (last) releaseObject(c);
}

int vtl_conn_exists(int side, int connId, int serial) {
  vtl_conn* c = vtl_conn_get(side, connId, serial);
  if (!c) return 0;
  vtl_conn_unref(c);
  return 1;
}

int vtl_conn_count(int side) {
  vtl_side_ctx& s = sideOf(side);
  if (!s.table) return 0;
  vtl_mutex_lock(s.tableMutex);
  int n = 0, id = -1;
  while (void* p = vtl_idtable_next(s.table, &id))
    if (*static_cast<vtl_conn**>(p)) ++n;
  vtl_mutex_unlock(s.tableMutex);
  return n;
}

int vtl_conn_get_id(const vtl_conn* c) { return c->connId; }
int vtl_conn_get_serial(const vtl_conn* c) { return c->serial; }
int vtl_conn_get_side(const vtl_conn* c) { return c->side; }
void vtl_conn_set_encrypt_type(vtl_conn* c, int type) { c->encryptType = type; }
void vtl_conn_set_closed_by_caller(vtl_conn* c) {
  c->closedByCaller = 1;
  vtl_conn_stop_callouts(c);
}
int vtl_conn_is_running(vtl_conn* c) { return c->running; }
int vtl_conn_is_tcp(vtl_conn* c) { return c->tcp; }
vtl_vtltp_ctx* vtl_conn_session(vtl_conn* c) { return c ? c->session : nullptr; }
int vtl_conn_is_relayed(vtl_conn* c) { return c && c->serviceFlag && c->givenSock; }
void vtl_conn_set_peer_disconnect_code(vtl_conn* c, int code) {
  if (c) c->peerDisconnectCode = code;
}
int vtl_conn_get_last_error(vtl_conn* c) { return c ? c->lastError : 0; }
void vtl_conn_set_peer_text(vtl_conn* c, const char* text) {
  if (c && text) snprintf(c->peer, sizeof c->peer, "%s", text);
}
int vtl_conn_mark_first_video(vtl_conn* c) {
  if (!c || c->firstVideo.exchange(1) != 0) return 0;
  vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_VIDEO, nullptr, 0);
  return 1;
}

// ---- calls into the application -------------------------------------------------------------------------------

namespace {

// The thread's open scopes and the connections whose calls wait for the outermost one to close (one reference
// each, so a connection and its id outlive its calls).
struct CalloutThread {
  int depth = 0;
  std::vector<vtl_conn*> waiting;
};
thread_local CalloutThread t_callout;

// Runs the connection's waiting calls in order on this thread, unless another thread is at it (it runs ours too).
void deliverCalls(vtl_conn* c) {
  std::unique_lock<std::mutex> g(c->callMu);
  if (c->delivering) return;
  c->delivering = true;
  while (!c->calls.empty() && !c->callsStopped) {
    std::function<void()> call = std::move(c->calls.front());
    c->calls.pop_front();
    g.unlock();
    call();
    g.lock();
  }
  c->delivering = false;
}

}  // namespace

vtl_conn_callout_scope::vtl_conn_callout_scope() { ++t_callout.depth; }

vtl_conn_callout_scope::~vtl_conn_callout_scope() {
  if (--t_callout.depth > 0) return;
  // A call may raise more (a callback's own request of the SDK): they join the list while it is worked through.
  while (!t_callout.waiting.empty()) {
    vtl_conn* c = t_callout.waiting.front();
    t_callout.waiting.erase(t_callout.waiting.begin());
    deliverCalls(c);
    vtl_conn_unref(c);
  }
}

int vtl_conn_callout_deferred() { return t_callout.depth > 0; }

void vtl_conn_callout(vtl_conn* c, std::function<void()> call) {
  if (!c) return;
  {
    std::lock_guard<std::mutex> g(c->callMu);
    if (c->callsStopped) return;
    c->calls.push_back(std::move(call));
  }
  if (t_callout.depth == 0) {
    deliverCalls(c);
    return;
  }
  for (vtl_conn* w : t_callout.waiting)
    if (w == c) return;
  vtl_conn_ref(c);
  t_callout.waiting.push_back(c);
}

void vtl_conn_callout_by_id(int side, int connId, std::function<void()> call) {
  vtl_conn* c = vtl_conn_get(side, connId, -1);
  if (!c) {
    SLOG(side, VTL_LOG_WARNING, "no connection to tell, conn=%d", connId);
    return;
  }
  vtl_conn_callout(c, std::move(call));
  vtl_conn_unref(c);
}

void vtl_conn_stop_callouts(vtl_conn* c) {
  // A call already running goes on: it may be waiting for the very thread that closes (an application that hands
  // its close to another thread), so the close never waits for it.
  std::lock_guard<std::mutex> g(c->callMu);
  c->callsStopped = true;
  c->calls.clear();
}

// ---- events ----------------------------------------------------------------------------------------------

static void callClosedHandlers(vtl_conn* c, int error, const char* text) {
  vtl_side_ctx& s = sideOf(c->side);
  for (int i = 0; i < kVtlMaxServices; ++i) {
    if (s.peerServices[i].closed) s.peerServices[i].closed(c->connId, error, text);
    if (s.services[i].closed) s.services[i].closed(c->connId, error, text);
  }
}

static void buildPeerTextFrom(vtl_conn* c, vtl_sock* sock) {
  if (c->peer[0] || !sock) return;
  sockaddr_storage a{};
  socklen_t l = sizeof a;
  if (vtl_sock_getpeername(sock, reinterpret_cast<sockaddr*>(&a), &l) < 0) return;
  char host[128];
  if (vtl_sockaddr_ntop(reinterpret_cast<sockaddr*>(&a), l, host, sizeof host) < 0) return;
  snprintf(c->peer, sizeof c->peer, "%s:%d", host, vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)));
}
static void buildPeerText(vtl_conn* c) { buildPeerTextFrom(c, c->sock); }

// The application's connection event, with copies of what it reads (the connection's texts may change or go once
// the call has been put off); the statistics record ends after it when the event ends the connection.
static void raiseEvent(vtl_conn* c, vtlc_conn_event_cb event, int type, int ctype, int error, const char* text,
                       bool withInfo, bool endsStats) {
  struct Info {
    std::string eid, name, props;
    vtlc_dev_info info;
  };
  std::shared_ptr<Info> info;
  if (withInfo) {
    info = std::make_shared<Info>();
    info->eid = c->devInfo.uoid_eid ? c->devInfo.uoid_eid : "";
    info->name = c->devInfo.name ? c->devInfo.name : "";
    info->props = c->devInfo.props ? c->devInfo.props : "";
    info->info = c->devInfo;
    info->info.uoid_eid = info->eid.c_str();
    info->info.name = info->name.c_str();
    info->info.props = info->props.c_str();
  }
  vtl_conn_callout(c, [event, side = c->side, connId = c->connId, serial = c->serial, type, ctype, error,
                       text = std::string(text ? text : ""), peer = std::string(c->peer), value = c->value, info,
                       endsStats] {
    SLOG(side, VTL_LOG_INFO, "connnect_event_proc callback, conn=%d, type=%d, ctype=%d, ec=%d, host=%s", connId, type,
         ctype, error, peer.c_str());
    event(connId, type, ctype, error, text.c_str(), peer.c_str(), value, info ? &info->info : nullptr);
    SLOG(side, VTL_LOG_INFO, "connect_event_proc callback return success, conn=%d, type=%d, ctype=%d, ec=%d, host=%s",
         connId, type, ctype, error, peer.c_str());
    if (endsStats) vtl_conn_stats_end(side, connId, serial, error);
  });
}

void connnect_event_proc(vtl_conn* c, int type, int error, const char* text) {
  if (!c || c->p2p.isP2p) return;  // a p2p connection is never seen by the application
  if (type == 3) callClosedHandlers(c, error, text);
  vtl_side_ctx& s = sideOf(c->side);
  if (!s.event) return;
  buildPeerText(c);
  int ctype = (c->tcp ? 1 : 0) | (c->givenSock ? 2 : 0);
  if (type == 4) ctype = 0;
  raiseEvent(c, s.event, type, ctype, error, text, c->devInfoPresent && type == 1, type == 3 || error != 0);
}

// The path a connection took, for its statistics record: 1 TCP to a host, 2 RUDP to a host, 3 TCP relay,
// 4 RUDP through the connection service; a direct path also gives the peer's address.
static void recordPath(vtl_conn* c) {
  int path = c->givenSock ? (c->tcp ? VTL_STAT_TCP_RELAY : VTL_STAT_RUDP_RELAY)
                          : (c->tcp ? VTL_STAT_TCP_DIRECT : VTL_STAT_RUDP_DIRECT);
  vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_CONNECT_RESULT, nullptr, path);
  if (c->givenSock || c->addrLen == 0) return;
  char host[128];
  if (vtl_sockaddr_ntop(reinterpret_cast<sockaddr*>(&c->addr), c->addrLen, host, sizeof host) < 0) return;
  vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_EDK_P2P_IP, host, 0);
  vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_EDK_P2P_PORT, nullptr,
                     vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&c->addr)));
}

void vtl_conn_on_connect_result(vtl_conn* c, int error, const char* text, int value, const vtlc_dev_info* info) {
  if (!c) return;
  c->value = c->side == VTL_SIDE_ADK ? 0 : value;
  if (info) {
    c->devEid = VTL_STRDUP(info->uoid_eid ? info->uoid_eid : "");
    c->devName = VTL_STRDUP(info->name ? info->name : "");
    c->devProps = VTL_STRDUP(info->props ? info->props : "");
    c->devInfo = *info;
    c->devInfo.uoid_eid = c->devEid;
    c->devInfo.name = c->devName;
    c->devInfo.props = c->devProps;
    c->devInfoPresent = c->devEid && c->devName && c->devProps;
  }
  if (error == 0 && c->side == VTL_SIDE_ADK && c->addrLen > 0 && c->session)
    vtl_conn_remember_encrypt_type(reinterpret_cast<sockaddr*>(&c->addr), c->addrLen, c->session->encryptType);
  // Only a connection that got through has a path; a refused one keeps its end code as the result.
  if (error == 0 && c->side == VTL_SIDE_ADK) recordPath(c);
  if (error == 0 && c->p2p.enabled) vtl_time_mark(&c->p2p.timer);
  int type = c->user && c->password ? 1 : 2;
  connnect_event_proc(c, type, error, text);
}

void vtl_conn_on_peer_disconnect(vtl_conn* c, int code) {
  if (!c) return;
  c->lastError = code;
  connnect_event_proc(c, 3, code, vtl_strerror(code));
}

int _vtl_conn_verify_user_proc(vtl_conn* c, const char* user, const char* password) {
  int side = c ? c->side : VTL_SIDE_EDK;
  vtl_side_ctx& s = sideOf(side);
  if (!s.verify) return VTL_ERR_VERIFY;
  if (!c) return VTL_ERR_VERIFY;
  buildPeerText(c);
  SLOG(side, VTL_LOG_INFO, "_vtl_conn_verify_user_proc,peer host is: %s", c->peer);
  return s.verify(c->connId, user, password, c->peer);
}

int vtl_conn_get_dev_info(vtl_conn* c, vtlc_dev_info* out) {
  if (!c) return -1;
  vtl_dev_info_fn f = sideOf(c->side).devInfo;
  return f ? f(c->connId, out) : -1;
}

// ---- service dispatch -----------------------------------------------------------------------------------

int vtl_conn_on_service_start(vtl_conn* c, int streamId, int serviceId, int openedByPeer, const uint8_t* data, int len,
                              uint8_t** reply, int* replyLen) {
  int side = c ? c->side : VTL_SIDE_ADK;
  int connId = c ? c->connId : -1;
  if (serviceId < 0 || serviceId >= kVtlMaxServices) {
    SLOG(side, VTL_LOG_ERROR, "invalid service id, conn=%d, stream=%d, service=%d, data_len=%d", connId, streamId,
         serviceId, len);
    return VTL_ERR;
  }
  if (!openedByPeer) {
    SLOG(side, VTL_LOG_ERROR, "illegal service start event, conn=%d, stream=%d, service=%d, data_len=%d", connId,
         streamId, serviceId, len);
    return -29;
  }
  const vtl_peer_service_handlers& h = sideOf(side).peerServices[serviceId];
  if (!h.start) {
    SLOG(side, VTL_LOG_WARNING,
         "start service failed, unsupport service id, conn=%d, stream=%d, service=%d, data_len=%d", connId, streamId,
         serviceId, len);
    return -29;
  }
  int r = h.start(connId, streamId, data, len, reply, replyLen);
  if (r < 0)
    SLOG(side, VTL_LOG_ERROR,
         "start service failed, callback return failed, ret=%d, conn=%d, stream=%d, service=%d, data_len=%d", r, connId,
         streamId, serviceId, len);
  return r;
}

void vtl_conn_on_service_start_result(vtl_conn* c, int streamId, int serviceId, int openedByPeer, int error,
                                      const uint8_t* data, int len) {
  int side = c ? c->side : VTL_SIDE_ADK;
  int connId = c ? c->connId : -1;
  if (serviceId < 0 || serviceId >= kVtlMaxServices) {
    SLOG(side, VTL_LOG_ERROR, "invalid service id, conn=%d, stream=%d, service=%d, data_len=%d", connId, streamId,
         serviceId, len);
  } else if (openedByPeer) {
    SLOG(side, VTL_LOG_ERROR, "illegal service start result event, conn=%d, stream=%d, service=%d, data_len=%d", connId,
         streamId, serviceId, len);
  } else if (const auto& h = sideOf(side).services[serviceId]; h.startResult) {
    h.startResult(connId, streamId, error, data, len);
  } else {
    SLOG(side, VTL_LOG_WARNING,
         "illegal service start result event, unsupport service id, conn=%d, stream=%d, service=%d, data_len=%d",
         connId, streamId, serviceId, len);
  }
}

void vtl_conn_on_service_stop(vtl_conn* c, int streamId, int serviceId, int openedByPeer) {
  int side = c ? c->side : VTL_SIDE_ADK;
  int connId = c ? c->connId : -1;
  if (serviceId < 0 || serviceId >= kVtlMaxServices) {
    SLOG(side, VTL_LOG_ERROR, "invalid service id, conn=%d, stream=%d, service=%d", connId, streamId, serviceId);
    return;
  }
  vtl_service_stop_fn f =
      openedByPeer ? sideOf(side).peerServices[serviceId].stop : sideOf(side).services[serviceId].stop;
  if (f)
    f(connId, streamId);
  else
    SLOG(side, VTL_LOG_WARNING, "stop service failed, unsupport service id, conn=%d, stream=%d, service=%d", connId,
         streamId, serviceId);
}

void vtl_conn_on_service_msg(vtl_conn* c, int streamId, int serviceId, int openedByPeer, const uint8_t* data, int len) {
  int side = c ? c->side : VTL_SIDE_ADK;
  int connId = c ? c->connId : -1;
  if (serviceId < 0 || serviceId >= kVtlMaxServices) {
    SLOG(side, VTL_LOG_ERROR, "invalid service id, conn=%d, stream=%d, service=%d, data_size=%d", connId, streamId,
         serviceId, len);
    return;
  }
  vtl_service_msg_fn f = openedByPeer ? sideOf(side).peerServices[serviceId].msg : sideOf(side).services[serviceId].msg;
  if (f)
    f(connId, streamId, data, len);
  else
    SLOG(side, VTL_LOG_WARNING, "proc msg failed, unsupport service id, conn=%d, stream=%d, service=%d, data_size=%d",
         connId, streamId, serviceId, len);
}

int vtl_conn_on_service_request(vtl_conn* c, int streamId, int serviceId, int openedByPeer, int cmd, uint32_t reqId,
                                const uint8_t* data, int len) {
  int side = c ? c->side : VTL_SIDE_ADK;
  int connId = c ? c->connId : -1;
  if (serviceId < 0 || serviceId >= kVtlMaxServices) {
    SLOG(side, VTL_LOG_ERROR, "invalid service id, conn=%d, stream=%d, service=%d, cmd=%d, req_id=%u, request_len=%d",
         connId, streamId, serviceId, cmd, reqId, len);
    return 0;
  }
  if (streamId != 1 && !openedByPeer) {
    SLOG(side, VTL_LOG_ERROR,
         "illegal service start event, conn=%d, stream=%d, service=%d, cmd=%d, req_id=%u, request_len=%d", connId,
         streamId, serviceId, cmd, reqId, len);
    return 0;
  }
  vtl_service_request_fn f = sideOf(side).peerServices[serviceId].request;
  if (!f) {
    SLOG(side, VTL_LOG_WARNING,
         "proc rpc request failed, unsupport service id, conn=%d, stream=%d, service=%d, cmd=%d, req_id=%u, "
         "request_len=%d",
         connId, streamId, serviceId, cmd, reqId, len);
    return 0;
  }
  int r = f(connId, streamId, cmd, reqId, data, len);
  if (r < 0)
    SLOG(side, VTL_LOG_ERROR,
         "proc rpc request failed, callback return failed, ret=%d, conn=%d, stream=%d, service=%d, cmd=%d, req_id=%u, "
         "request_len=%d",
         r, connId, streamId, serviceId, cmd, reqId, len);
  return 0;
}

// ---- using a connection -----------------------------------------------------------------------------------

int vtl_conn_open_stream(vtl_conn* c, int serviceId, const uint8_t* req, int len) {
  vtl_mutex_lock(c->mutex);
  int r = c->session ? vtl_vtltp_open_stream(c->session, serviceId, req, len) : VTL_ERR_UNINIT;
  vtl_mutex_unlock(c->mutex);
  return r;
}

int vtl_conn_send_msg(vtl_conn* c, int slot, const vtl_conn_msg* msg) {
  vtl_mutex_lock(c->mutex);
  int r;
  if (!c->session) {
    SLOG(c->side, VTL_LOG_ERROR, "send msg failed, vtltp ctx is empty, conn=%d", c->connId);
    r = VTL_ERR_UNINIT;
  } else {
    vtl_vtltp_queue_item it{slot, msg->streamId, msg->serviceId, const_cast<uint8_t*>(msg->data), msg->len, 0, nullptr};
    r = vtl_vtltp_send_data(c->session, slot, &it);
    if (r < 0) SLOG(c->side, VTL_LOG_ERROR, "send msg failed, conn=%d, ret=%d", c->connId, r);
  }
  vtl_mutex_unlock(c->mutex);
  return r;
}

int vtl_conn_send_notify(vtl_conn* c, int streamId, int cmd, const uint8_t* data, int len, int flag) {
  (void)flag;
  vtl_mutex_lock(c->mutex);
  int r;
  if (!c->session) {
    SLOG(c->side, VTL_LOG_ERROR, "send notify failed, vtltp ctx is empty, conn=%d", c->connId);
    r = VTL_ERR_UNINIT;
  } else {
    SLOG(c->side, VTL_LOG_DEBUG, "vtl conn send notify, conn=%d, stream=%d", c->connId, streamId);
    r = vtl_vtltp_send_notify(c->session, streamId, cmd, data, len, nullptr);
    if (r < 0) SLOG(c->side, VTL_LOG_ERROR, "send notify failed, conn=%d, ret=%d", c->connId, r);
  }
  vtl_mutex_unlock(c->mutex);
  return r;
}

int vtl_conn_rpc(vtl_conn* c, int streamId, int cmd, const uint8_t* req, int len, uint8_t** reply, int* replyLen,
                 int timeoutMs) {
  vtl_mutex_lock(c->mutex);
  if (!c->session) {
    vtl_mutex_unlock(c->mutex);
    SLOG(c->side, VTL_LOG_ERROR, "remote rpc failed, vtltp ctx is empty, conn=%d", c->connId);
    return VTL_ERR_UNINIT;
  }
  vtl_vtltp_rpc* rec = nullptr;
  int r = vtl_vtltp_rpc_request(c->session, streamId, cmd, req, len, timeoutMs, &rec);
  vtl_mutex_unlock(c->mutex);
  if (r < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "remote rpc send request failed, conn=%d, ret=%d", c->connId, r);
    return r;
  }
  r = vtl_vtltp_rpc_wait(rec, reply, replyLen);
  if (r != 0) {
    SLOG(c->side, VTL_LOG_ERROR, "remote rpc failed, conn=%d, ret=%d", c->connId, r);
    if (*reply) {
      VTL_FREE(*reply);
      *reply = nullptr;
      *replyLen = 0;
    }
  }
  return r;
}

int vtl_conn_close_stream(vtl_conn* c, int streamId, int locked) {
  if (!locked) vtl_mutex_lock(c->mutex);
  int r = c->session ? vtl_vtltp_close_stream(c->session, streamId, locked) : VTL_ERR_UNINIT;
  if (!locked) vtl_mutex_unlock(c->mutex);
  return r;
}

// ---- connect thread --------------------------------------------------------------------------------------

static void failConnect(vtl_conn* c, int error) {
  if (c->sock) {
    vtl_sock_close(c->sock);
    c->sock = nullptr;
  }
  c->lastError = error;
  connnect_event_proc(c, 1, error, vtl_strerror(error));
}

static int transferPass(vtl_conn* c, int readable, int writable);

// A connection through a relay over TCP: every trunk goes out behind a forward head, the relay's units come
// in behind server heads, and the bytes that came with the push session are parsed before the socket.
static void relayMode(vtl_conn* c, vtl_vtltp_ctx* ctx) {
  ctx->sendForwardHead = 1;
  ctx->expectServerHeads = 1;
  ctx->relaySession = c->relaySession;
  if (c->preloadLen <= 0) return;
  vtl_mutex_lock(ctx->sockLock);
  if (c->preloadLen <= ctx->sock.recvCap - ctx->sock.recvFilled) {
    memcpy(ctx->sock.recvBuf + ctx->sock.recvFilled, c->preload, size_t(c->preloadLen));
    ctx->sock.recvFilled += c->preloadLen;
    ctx->readSocket = 0;
  }
  vtl_mutex_unlock(ctx->sockLock);
}

// The session of a connection whose socket is up, published under the connection's lock; null (logged)
// when it cannot be made.
static vtl_vtltp_ctx* attachSession(vtl_conn* c, vtl_side_ctx& s) {
  vtl_vtltp_ctx* ctx =
      vtl_vtltp_create(c->side, c->sock, c->encryptType < 0 ? 0 : c->encryptType, c->connId, c->serial, c,
                       s.privLen ? s.priv : nullptr, s.privLen, s.pubLen ? s.pub : nullptr, s.pubLen);
  if (!ctx) {
    SLOG(c->side, VTL_LOG_ERROR, "create vtltp context failed, conn=%d", c->connId);
    return nullptr;
  }
  vtl_mutex_lock(c->mutex);
  c->session = ctx;
  vtl_mutex_unlock(c->mutex);
  return ctx;
}

static std::atomic<void (*)(vtl_conn*)> g_beforeBind{nullptr};
void vtl_conn_set_before_bind_hook(void (*hook)(vtl_conn* c)) { g_beforeBind = hook; }

static void* connectThreadMain(void* arg) {
  auto* c = static_cast<vtl_conn*>(arg);
  vtl_side_ctx& s = sideOf(c->side);
  do {
    if (!c->sock) {
      SLOG(c->side, VTL_LOG_INFO, "base protocol connect to host %s, conn=%d", c->host, c->connId);
      sockaddr_storage a{};
      socklen_t alen = sizeof a;
      if (vtl_resolve(c->host, c->port, 0, reinterpret_cast<sockaddr*>(&a), &alen, 10000) < 0) {
        SLOG(c->side, VTL_LOG_ERROR, "parse hostname failed, conn=%d, host=%s, port=%d, ec=%d, em=%s", c->connId,
             c->host, c->port, VTL_ERR_PARSE_ADDR, vtl_strerror(VTL_ERR_PARSE_ADDR));
        failConnect(c, VTL_ERR_PARSE_ADDR);
        break;
      }
      memcpy(&c->addr, &a, alen);
      c->addrLen = alen;
      if (c->encryptType < 0) {
        int t = -1;
        for (int i = 0; i < 41 && s.encType && c->running; ++i) {
          t = s.encType(reinterpret_cast<sockaddr*>(&a), alen);
          if (t >= 0) break;
          vtl_sleep_ms(50);
        }
        if (t < 0) {
          SLOG(c->side, VTL_LOG_WARNING, "get dev encript type failed, use default value, conn=%d", c->connId);
          t = 0;
        }
        c->encryptType = t;
      }
      // Credentials never go in the clear to a device that took them encrypted before.
      if (c->encryptType == 0 && vtl_conn_remembered_encrypt_type(reinterpret_cast<sockaddr*>(&a), alen) == 1)
        c->encryptType = 1;
      if (!c->running) {
        SLOG(c->side, VTL_LOG_ERROR, "user abort connect proc, conn=%d", c->connId);
        failConnect(c, VTL_ERR_ABORT);
        break;
      }
      int family = a.ss_family;
      // A relayed RUDP connection shares the service's UDP port (and its multiplexer) with the other
      // relayed connections and the server traffic.
      vtl_sock* sk = c->tcp           ? vtl_sock_create(family, SOCK_STREAM, 0)
                     : c->serviceFlag ? vtl_sock_create_rudp_on(family, SOCK_STREAM, 0, c->relayUdpFd)
                                      : vtl_sock_create_rudp(family, SOCK_STREAM, 0);
      if (!sk) {
        SLOG(c->side, VTL_LOG_ERROR, "create socket failed, conn=%d, af=%d, ec=%d, em=%s", c->connId, family, errno,
             strerror(errno));
        failConnect(c, VTL_ERR_CREATE_SOCKET);
        break;
      }
      c->sock = sk;
      if (c->tcp) {
        if (vtl_sock_set_sndbuf(sk, s.buffers[0]) < 0)
          SLOG(c->side, VTL_LOG_ERROR, "set socket send buf size failed, conn=%d", c->connId);
        if (vtl_sock_set_rcvbuf(sk, s.buffers[1]) < 0)
          SLOG(c->side, VTL_LOG_ERROR, "set socket recv buf size failed, conn=%d", c->connId);
        if (c->side == VTL_SIDE_ADK && vtl_sock_set_nodelay(sk, 1) < 0)
          SLOG(c->side, VTL_LOG_ERROR, "set tcp socket nodelay failed, conn=%d", c->connId);
      } else {
        if (vtl_sock_set_sndbuf(sk, s.buffers[2]) < 0)
          SLOG(c->side, VTL_LOG_ERROR, "set socket send buf size failed, conn=%d", c->connId);
        if (vtl_sock_set_rcvbuf(sk, s.buffers[3]) < 0)
          SLOG(c->side, VTL_LOG_ERROR, "set socket recv buf size failed, conn=%d", c->connId);
      }
      int cr = c->serviceFlag && !c->tcp
                   ? vtl_sock_connect_session(sk, reinterpret_cast<sockaddr*>(&a), alen, c->relaySession)
                   : vtl_sock_connect(sk, reinterpret_cast<sockaddr*>(&a), alen);
      if (cr < 0) {
        SLOG(c->side, VTL_LOG_ERROR, "async connect failed, conn=%d, ec=%d, em=%s", c->connId, errno, strerror(errno));
        failConnect(c, VTL_ERR_SYSCALL);
        break;
      }
      int w = 0;
      for (int i = 0; i < 60 && c->running; ++i) {
        w = vtl_sock_wait_connect(sk, 100);
        if (w != 0) break;
      }
      if (w < 0) {
        SLOG(c->side, VTL_LOG_ERROR, "wait connect failed, conn=%d, ec=%d, em=%s", c->connId, errno, strerror(errno));
        failConnect(c, VTL_ERR_CONNECT);
        break;
      }
      if (w == 0) {
        SLOG(c->side, VTL_LOG_ERROR, "connect timeout, conn=%d", c->connId);
        failConnect(c, VTL_ERR_CONNECT_TIMEOUT);
        break;
      }
      SLOG(c->side, VTL_LOG_INFO, "base protocol connect ok, conn=%d", c->connId);
    } else if (c->tcp && c->serviceFlag && c->side == VTL_SIDE_ADK && vtl_sock_set_nodelay(c->sock, 1) < 0) {
      SLOG(c->side, VTL_LOG_ERROR, "set tcp forward socket nodelay failed, conn=%d", c->connId);
    }
    const bool tcpRelay = c->tcp && c->serviceFlag;
    bool login = c->user && c->password;
    SLOG(c->side, VTL_LOG_INFO, "start vtltp handshake, conn=%d, conn_ptr=%p", c->connId, static_cast<void*>(c));
    vtl_vtltp_ctx* ctx = attachSession(c, s);
    int r = VTL_ERR;
    if (ctx) {
      if (tcpRelay) relayMode(c, ctx);
      r = vtl_vtltp_set_max_trunk_size(ctx, kVtltpDefaultMaxTrunk);
      if (r == 0)
        r = login ? vtl_vtltp_send_get_pub_key(ctx, c->user, c->password, uint32_t(s.clientType))
                  : vtl_vtltp_start_accept(ctx);
      if (r < 0) SLOG(c->side, VTL_LOG_ERROR, "start vtltp connect proc failed, conn=%d, ret=%d", c->connId, r);
    }
    if (r < 0) {
      vtl_mutex_lock(c->mutex);
      if (c->session) vtl_vtltp_destroy(c->session);
      c->session = nullptr;
      vtl_mutex_unlock(c->mutex);
      c->lastError = VTL_ERR_CONNECT;
      connnect_event_proc(c, login ? 1 : 2, VTL_ERR_CONNECT, vtl_strerror(VTL_ERR_CONNECT));
      break;
    }
    if (!c->running) break;  // closed meanwhile: the close disconnects the session
    if (tcpRelay) {
      SLOG(c->side, VTL_LOG_DEBUG, "tcp turn conn proc stick relay data come with push session, conn=%d", c->connId);
      if (ctx->readSocket == 0 && transferPass(c, 1, 0) < 0) {
        SLOG(c->side, VTL_LOG_DEBUG, "conn worker, _vtl_conn_do_vtltp_trans_proc, end worker, conn=%d", c->connId);
        vtl_conn_end(c);
        break;
      }
    }
    if (void (*hook)(vtl_conn*) = g_beforeBind.load()) hook(c);
    if (vtl_conn_worker_bind(c, c->sock, 0) < 0) {
      SLOG(c->side, VTL_LOG_ERROR, "conn worker bind conn failed, conn=%d", c->connId);
      vtl_conn_end(c);
      break;
    }
    // A close that ran between the check above and the bind found nothing bound to take back: the bind is
    // undone here, or the worker would keep the connection until the SDK is released. Only one of the
    // two finds it bound, so its reference is dropped once.
    if (!c->running && vtl_conn_worker_unbind(c, c->sock) == 0) vtl_conn_unref(c);
  } while (false);
  c->alive = 0;
  vtl_conn_unref(c);
  return nullptr;
}

static int startThread(vtl_conn* c) {
  c->running = 1;
  c->alive = 1;
  c->thread = vtl_thread_create(connectThreadMain, c, 0, "vtl_conn_worker");
  if (!c->thread) {
    c->running = 0;
    c->alive = 0;
    SLOG(c->side, VTL_LOG_ERROR, "create worker thread failed, conn=%d, ec=%d, em=%s", c->connId, errno,
         strerror(errno));
    return VTL_ERR_THREAD;
  }
  return 0;
}

int vtl_conn_start_by_host(vtl_conn* c, const char* host, int port, const char* user, const char* password, int tcp) {
  vtl_mutex_lock(c->mutex);
  c->host = VTL_STRDUP(host ? host : "");
  c->port = port;
  c->user = user ? VTL_STRDUP(user) : nullptr;
  c->password = password ? VTL_STRDUP(password) : nullptr;
  c->tcp = tcp ? 1 : 0;
  c->serviceFlag = 0;
  vtl_mutex_unlock(c->mutex);
  // The thread takes over the starter's reference on success; keep one for the starter meanwhile.
  vtl_conn_ref(c);
  int r = startThread(c);
  if (r < 0) vtl_conn_unref(c);
  return r;
}

int vtl_conn_start_udp_relay(vtl_conn* c, const char* eid, const char* host, int port, uint32_t relaySession,
                             const char* user, const char* password, vtl_sock* udp, int udpFd, int tryP2p) {
  if (!c || !host || !udp || udpFd < 0) return VTL_ERR_PARAM;
  vtl_mutex_lock(c->mutex);
  snprintf(c->p2p.eid, sizeof c->p2p.eid, "%s", eid ? eid : "");
  c->p2p.enabled = tryP2p && c->p2p.eid[0] ? 1 : 0;
  c->host = VTL_STRDUP(host);
  c->port = port;
  c->user = user ? VTL_STRDUP(user) : nullptr;
  c->password = password ? VTL_STRDUP(password) : nullptr;
  c->tcp = 0;
  c->serviceFlag = 1;
  c->givenSock = udp;
  c->relayUdpFd = udpFd;
  c->relaySession = relaySession;
  vtl_mutex_unlock(c->mutex);
  vtl_conn_ref(c);
  int r = startThread(c);
  if (r < 0) vtl_conn_unref(c);
  return r;
}

int vtl_conn_start_tcp_relay(vtl_conn* c, const char* eid, vtl_sock* sock, uint32_t relaySession, const char* user,
                             const char* password, const uint8_t* preload, int preloadLen) {
  (void)eid;  // the device id comes back with the device information of the handshake
  if (!c || !sock || preloadLen < 0 || preloadLen > kVtlMaxRelayPreload || (preloadLen > 0 && !preload))
    return VTL_ERR_PARAM;
  vtl_mutex_lock(c->mutex);
  c->user = user ? VTL_STRDUP(user) : nullptr;
  c->password = password ? VTL_STRDUP(password) : nullptr;
  c->tcp = 1;
  c->serviceFlag = 1;
  c->givenSock = sock;
  c->sock = sock;  // the connection owns the relay socket from here on, whatever the start's result
  c->relaySession = relaySession;
  if (preloadLen > 0) {
    c->preload = static_cast<uint8_t*>(VTL_MALLOC(size_t(preloadLen)));
    if (c->preload) {
      memcpy(c->preload, preload, size_t(preloadLen));
      c->preloadLen = preloadLen;
    }
  }
  vtl_mutex_unlock(c->mutex);
  if (preloadLen > 0 && !c->preload) return VTL_ERR_NOMEM;
  vtl_conn_ref(c);
  int r = startThread(c);
  if (r < 0) vtl_conn_unref(c);
  return r;
}

void vtl_conn_set_relay_texts(vtl_conn* c, const char* self, const char* peer, const char* relayHost) {
  if (!c) return;
  vtl_mutex_lock(c->mutex);
  if (self) snprintf(c->publicSelf, sizeof c->publicSelf, "%s", self);
  if (peer) snprintf(c->publicPeer, sizeof c->publicPeer, "%s", peer);
  if (relayHost) snprintf(c->relayHost, sizeof c->relayHost, "%s", relayHost);
  vtl_mutex_unlock(c->mutex);
}

int vtl_conn_mark_relay_limit(uint32_t relaySession, int side, const char* relayHost) {
  vtl_side_ctx& s = sideOf(side);
  if (!s.table || !relayHost) return -1;
  int found = -1, id = -1;
  vtl_mutex_lock(s.tableMutex);
  while (void* p = found < 0 ? vtl_idtable_next(s.table, &id) : nullptr) {
    vtl_conn* c = *static_cast<vtl_conn**>(p);
    if (c && c->serviceFlag && c->relaySession == relaySession && strcmp(c->relayHost, relayHost) == 0) {
      c->relayLimit = 1;
      found = 0;
    }
  }
  vtl_mutex_unlock(s.tableMutex);
  return found;
}

int vtl_conn_start_accepted(vtl_conn* c, vtl_sock* s) {
  vtl_mutex_lock(c->mutex);
  c->sock = s;
  c->tcp = vtl_sock_get_type(s) == VTL_SOCK_SYSTEM;
  vtl_mutex_unlock(c->mutex);
  vtl_conn_ref(c);
  int r = startThread(c);
  if (r < 0) vtl_conn_unref(c);
  return r;
}

// ---- transfer pass and end ---------------------------------------------------------------------------------

static void finishSwitch(vtl_conn* c);

static int transferPass(vtl_conn* c, int readable, int writable) {
  vtl_vtltp_ctx* ctx = c->session;
  if (!ctx) return VTL_ERR;
  int pending = c->transferState;
  int r = vtl_vtltp_trans_proc(ctx, readable, writable, &pending);
  c->transferState = pending;
  if (r >= 0) finishSwitch(c);
  // A p2p connection is this side's own means: its end is no event for the application.
  if (r < 0 && !c->p2p.isP2p) {
    int state = ctx->state;
    c->lastError = r;
    if (state == VTLTP_STATE_CONNECTED) {
      int err = (c->relayLimit || ctx->relayLimited) ? -35 : VTL_ERR_CONN_ABORT;
      c->lastError = err;
      connnect_event_proc(c, 3, err, vtl_strerror(err));
    } else if (state == VTLTP_STATE_ACCEPTING) {
      connnect_event_proc(c, 2, VTL_ERR_CONNECT, vtl_strerror(VTL_ERR_CONNECT));
    } else if (state == VTLTP_STATE_CONNECTING) {
      connnect_event_proc(c, 1, VTL_ERR_CONNECT, vtl_strerror(VTL_ERR_CONNECT));
    }
  }
  return r;
}

void vtl_conn_on_socket_read(vtl_conn* c, int polled) {
  (void)polled;
  if (!c->running) return;
  if (transferPass(c, 1, 0) < 0) {
    SLOG(c->side, VTL_LOG_DEBUG, "vtl_conn_on_socket_read, _vtl_conn_do_vtltp_trans_proc, end worker, conn=%d",
         c->connId);
    vtl_conn_end(c);
    return;
  }
  if (c->selfExit) {
    SLOG(c->side, VTL_LOG_DEBUG, "vtl_conn_on_socket_read, self_exit, end worker, conn=%d", c->connId);
    vtl_conn_end(c);
  }
}

void vtl_conn_on_socket_write(vtl_conn* c) {
  if (!c->running) return;
  vtl_conn_nat_traversal_tick(c);
  int writable = 1;
  if (c->session && vtl_vtltp_want_write(c->session)) {
    vtl_sock* s = c->session->sock.sendSock;
    int rr = 0, ww = 1;
    writable = s && vtl_sock_select(s, &rr, &ww, 0) > 0 && ww;
  }
  if (transferPass(c, 0, writable) < 0) {
    SLOG(c->side, VTL_LOG_DEBUG, "vtl_conn_on_socket_write, _vtl_conn_do_vtltp_trans_proc, end worker, conn=%d",
         c->connId);
    vtl_conn_end(c);
  }
}

void vtl_conn_end(vtl_conn* c) {
  vtl_conn_ref(c);
  if (c->session && c->session->sock.recvSock) {
    c->running = 0;
    vtl_sock* s = vtl_vtltp_recv_sock(c->session);
    int found = vtl_conn_worker_unbind(c, s);
    vtl_mutex_lock(c->mutex);
    vtl_vtltp_disconnect(c->session, c->lastError);
    vtl_mutex_unlock(c->mutex);
    if (found == 0) vtl_conn_unref(c);
  }
  if (!c->closedByCaller) callClosedHandlers(c, 0, "");
  if (c->selfExit) vtl_conn_unref(c);
  vtl_conn_unref(c);
}

void vtl_conn_close(vtl_conn* c) {
  vtl_mutex_lock(c->mutex);
  vtl_sock* s = c->session ? vtl_vtltp_recv_sock(c->session) : nullptr;
  vtl_mutex_unlock(c->mutex);
  if (s && vtl_conn_worker_unbind(c, s) == 0) vtl_conn_unref(c);
  vtl_mutex_lock(c->mutex);
  c->running = 0;
  vtl_thread* t = c->thread;
  c->thread = nullptr;
  vtl_mutex_unlock(c->mutex);
  if (t) {
    if (c->alive) {
      vtl_sleep_ms(40);
      // A connect thread that does not end within its wait is left to finish; it is never signalled.
      if (!vtl_thread_wait_exit(t, 5000)) SLOG(c->side, VTL_LOG_WARNING, "wait work thread timeout");
    }
    vtl_thread_free(t);
  }
  vtl_mutex_lock(c->mutex);
  vtl_vtltp_ctx* session = c->session;
  if (session) vtl_vtltp_disconnect(session, 0);
  vtl_mutex_unlock(c->mutex);
  // The streams go outside the connection's lock: a worker pass holds the stream lock while a command it
  // reads takes the connection's lock (a direct-path request, a connect result).
  if (session) {
    vtl_vtltp_reset(session);
    SLOG(c->side, VTL_LOG_INFO, "vtltp disconnect, conn=%d", c->connId);
  }
  callClosedHandlers(c, 0, "");
  vtl_mutex_lock(c->mutex);
  if (c->session) {
    vtl_mutex_lock(c->session->sockLock);
    vtl_vtltp_socket_drop_roles(&c->session->sock);
    vtl_mutex_unlock(c->session->sockLock);
  }
  vtl_mutex_unlock(c->mutex);
}

// ---- NAT traversal and the switch to a direct path ----------------------------------------------------------

namespace {
std::atomic<vtl_nat_addrs_fn> g_natAddrs[2];
std::atomic<vtl_nat_request_fn> g_natRequest{nullptr};
// p2p connection threads still running, and the release's request that they end now
std::atomic<int> g_p2pLive{0};
std::atomic<bool> g_p2pStop{false};

// Period before the next attempt, by the attempts made so far.
int64_t natPeriod(int attempts) { return attempts == 0 ? 2000 : attempts < 30 ? 30000 : 600000; }

std::string addrText(const sockaddr* a, int len, int* port) {
  char host[128] = "";
  if (vtl_sockaddr_ntop(a, socklen_t(len), host, sizeof host) < 0) host[0] = 0;
  *port = vtl_sockaddr_port(a);
  return host;
}

int addrLenOf(const sockaddr_storage& a) {
  return a.ss_family == AF_INET ? int(sizeof(sockaddr_in)) : a.ss_family == AF_INET6 ? int(sizeof(sockaddr_in6)) : 0;
}
}  // namespace

void vtl_conn_set_nat_addrs_callback(int side, vtl_nat_addrs_fn fn) { g_natAddrs[side == VTL_SIDE_EDK ? 0 : 1] = fn; }
int vtl_conn_is_p2p(const vtl_conn* c) { return c && c->p2p.isP2p; }
int vtl_conn_nat_attempts(vtl_conn* c) { return c ? c->p2p.attempts : 0; }
int vtl_conn_nat_enabled(vtl_conn* c) { return c ? c->p2p.enabled.load() : 0; }
vtl_sock* vtl_conn_socket(vtl_conn* c) { return c ? c->sock : nullptr; }
void vtl_conn_set_nat_request_fn(vtl_nat_request_fn fn) { g_natRequest = fn; }

int vtl_conn_arm_nat_traversal(vtl_conn* c, const char* eid) {
  if (!c || !eid || !eid[0] || c->session) return VTL_ERR_PARAM;
  vtl_vtltp_ctx* ctx = vtl_vtltp_create(c->side, nullptr, 0, c->connId, c->serial, c, nullptr, 0, nullptr, 0);
  if (!ctx) return VTL_ERR;
  ctx->state = VTLTP_STATE_CONNECTED;
  vtl_mutex_lock(c->mutex);
  snprintf(c->p2p.eid, sizeof c->p2p.eid, "%s", eid);
  c->session = ctx;
  c->running = 1;
  c->p2p.enabled = 1;
  vtl_mutex_unlock(c->mutex);
  vtl_time_mark(&c->p2p.timer);
  return 0;
}

int vtl_conn_nat_traversal_tick(vtl_conn* c) {
  if (!c->running || !c->p2p.enabled || c->p2p.timer == 0 || !c->session) return 0;
  if (vtl_time_elapsed(&c->p2p.timer, natPeriod(c->p2p.attempts)) == 0) return 0;
  int attempt = ++c->p2p.attempts;
  vtl_nat_addrs_fn fn = g_natAddrs[c->side == VTL_SIDE_EDK ? 0 : 1];
  if (!c->p2p.eid[0] || !fn) {
    SLOG(c->side, VTL_LOG_ERROR, "start nat traversal failed, illegal call, conn=%d", c->connId);
    return VTL_ERR;
  }
  sockaddr_storage pub[kVtlNatMaxAddrs], upnp[kVtlNatMaxAddrs];
  int pubCount = kVtlNatMaxAddrs, upnpCount = kVtlNatMaxAddrs, udp4 = -1, udp6 = -1;
  fn(c->connId, c->p2p.eid, pub, &pubCount, upnp, &upnpCount, &udp4, &udp6);
  if (pubCount <= 0) {
    SLOG(c->side, VTL_LOG_ERROR, "start nat traversal failed, no public addr, conn=%d", c->connId);
    return VTL_ERR_UNINIT;
  }
  if (udp4 < 0 && udp6 < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "start nat traversal failed, udp socket is empty, conn=%d", c->connId);
    return VTL_ERR_UNINIT;
  }
  c->p2p.udp4 = udp4;
  c->p2p.udp6 = udp6;
  vtl_nat_request_fn request = g_natRequest;
  int r = request ? request(c, pub, pubCount, upnpCount < 0 ? 0 : upnpCount, attempt)
                  : vtl_vtltp_start_nat_traversal(c->session, pub, pubCount, upnp, upnpCount < 0 ? 0 : upnpCount,
                                                  upnpCount > 0 ? 1 : 0, attempt == 1);
  if (r < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "start nat traversal failed, conn=%d, ret=%d", c->connId, r);
    return r;
  }
  c->p2p.pending = 1;
  SLOG(c->side, VTL_LOG_DEBUG, "start nat traversal, conn=%d", c->connId);
  return 0;
}

// Hands the usable addresses of `list` to the connector task `session`: as directly reachable addresses
// through the IPv4 socket, or as NAT candidates through the socket of each address's family. Entries that
// did not decode and those of a family without a socket are skipped.
static bool natAddrUsable(const vtl_conn* c, const sockaddr_storage& a, int direct) {
  return addrLenOf(a) > 0 && (direct || (a.ss_family == AF_INET ? c->p2p.udp4 : c->p2p.udp6) >= 0);
}

static void addTaskAddrs(vtl_conn* c, uint32_t session, const sockaddr_storage* list, int count, int direct) {
  for (int i = 0; list && i < count; ++i) {
    if (!natAddrUsable(c, list[i], direct)) continue;
    int len = addrLenOf(list[i]);
    const auto* a = reinterpret_cast<const sockaddr*>(&list[i]);
    int port = 0;
    std::string host = addrText(a, len, &port);
    int ar;
    if (direct) {
      ar = vtl_p2p_connor_add_direct_addr(session, c->p2p.eid, c->p2p.udp4, a, len);
    } else {
      int fd = a->sa_family == AF_INET ? c->p2p.udp4 : c->p2p.udp6;
      ar = fd < 0 ? VTL_ERR_HANDLE : vtl_p2p_connor_add_task(session, c->p2p.eid, fd, a, len);
    }
    if (ar < 0)
      SLOG(c->side, VTL_LOG_DEBUG,
           "nat traversal, p2p add task addr failed, session=%u, conn=%d, hostname=%s, port=%d, addr_len=%d, ret=%d",
           session, c->connId, host.c_str(), port, len, ar);
    else
      SLOG(c->side, VTL_LOG_DEBUG,
           "nat traversal, p2p add task addr success, session=%u, conn=%d, hostname=%s, port=%d, addr_len=%d", session,
           c->connId, host.c_str(), port, len);
  }
}

void vtl_conn_on_nat_traversal_result(vtl_conn* c, int protoVer, const sockaddr_storage* pub, int pubCount,
                                      const sockaddr_storage* upnp, int upnpCount, int tryUpnp, uint32_t session,
                                      int peerConn, int peerGid) {
  (void)protoVer;
  if (!c) return;
  vtl_nat_addrs_fn fn = g_natAddrs[c->side == VTL_SIDE_EDK ? 0 : 1];
  if (!fn) {
    SLOG(c->side, VTL_LOG_ERROR, "illegal nat traversal response, callback is null, conn=%d, session=%u", c->connId,
         session);
    return;
  }
  if (!c->p2p.eid[0]) {
    SLOG(c->side, VTL_LOG_ERROR, "illegal nat traversal response, conn=%d, session=%u", c->connId, session);
    return;
  }
  // Only the answer to a request of ours starts probing: the peer cannot aim our probes at will.
  if (!c->p2p.pending || !c->p2p.enabled) {
    SLOG(c->side, VTL_LOG_WARNING, "ignore nat traversal response, no request pending, conn=%d, session=%u", c->connId,
         session);
    return;
  }
  c->p2p.pending = 0;
  if (c->p2p.attempts > 1) tryUpnp = 0;
  const sockaddr_storage* list = tryUpnp ? upnp : pub;
  int count = tryUpnp ? upnpCount : pubCount;
  // Entries that did not decode are empty, and one of a family without a socket cannot be probed: a task
  // with nothing to probe would never end.
  int usable = 0;
  for (int i = 0; list && i < count; ++i) usable += natAddrUsable(c, list[i], tryUpnp);
  if (!list || usable == 0) {
    SLOG(c->side, VTL_LOG_ERROR, "nat traversal failed, addr is empty, conn=%d, session=%u", c->connId, session);
    return;
  }
  if (c->p2p.udp4 < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "nat traversal failed, udp socket is empty, conn=%d, session=%u", c->connId, session);
    return;
  }
  vtl_p2p_task_req req;
  req.conn = c->connId;
  req.serial = c->serial;
  req.session = session;
  req.peer_conn = peerConn;
  req.peer_gid = peerGid;
  int r = vtl_p2p_connor_create_task(session, c->p2p.eid, vtl_conn_on_p2p_task_result, &req,
                                     c->side == VTL_SIDE_EDK ? 1 : 0);
  if (r < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "nat traversal failed, start task failed, conn=%d, session=%u, ret=%d", c->connId,
         session, r);
    return;
  }
  addTaskAddrs(c, session, list, count, tryUpnp);
  SLOG(c->side, VTL_LOG_INFO, "start nat traversal, conn=%d, session=%u, try_upnp=%d, addr_num=%d, upnp_addr_num=%d",
       c->connId, session, tryUpnp, pubCount, upnpCount);
}

namespace {
// Traversal codes of the device side: no own address or socket to offer, and no connector task.
constexpr int kNatNoAddr = -29;
constexpr int kNatTaskFailed = -30;

// The device's connector task reports only: the path it found is used by the client's p2p connection.
void deviceTaskResult(int error, const vtl_p2p_task_req* req, const sockaddr*, int, int) {
  if (!req) return;
  if (error == 0)
    SLOG(VTL_SIDE_EDK, VTL_LOG_INFO, "net traversal ok, conn=%d, session=%u", req->conn, req->session);
  else
    SLOG(VTL_SIDE_EDK, VTL_LOG_ERROR, "net traversal failed, conn=%d, session=%u, ec=%d, em=%s", req->conn,
         req->session, error, vtl_strerror(error));
}
}  // namespace

int vtl_conn_on_nat_traversal_request(vtl_conn* c, int tryUpnp, const sockaddr_storage* peerPub, int peerPubCount,
                                      const sockaddr_storage* peerUpnp, int peerUpnpCount, int protoVer,
                                      sockaddr_storage* pub, int* pubCount, sockaddr_storage* upnp, int* upnpCount,
                                      uint32_t* session) {
  (void)peerUpnp;  // the requester's mapped addresses are not probed from this side
  *pubCount = *upnpCount = 0;
  *session = 0;
  if (!c) return VTL_ERR_HANDLE;
  vtl_nat_addrs_fn fn = g_natAddrs[c->side == VTL_SIDE_EDK ? 0 : 1];
  if (!fn) {
    SLOG(c->side, VTL_LOG_ERROR, "illegal nat traversal request, callback is null, conn=%d", c->connId);
    return VTL_ERR;
  }
  uint32_t sid = vtl_p2p_connor_next_session();
  *session = sid;
  int np = kVtlNatMaxAddrs, nu = kVtlNatMaxAddrs, udp4 = -1, udp6 = -1;
  fn(c->connId, c->p2p.eid, pub, &np, upnp, &nu, &udp4, &udp6);
  np = np < 0 ? 0 : np > kVtlNatMaxAddrs ? kVtlNatMaxAddrs : np;
  nu = nu < 0 ? 0 : nu > kVtlNatMaxAddrs ? kVtlNatMaxAddrs : nu;
  if (np == 0) {
    SLOG(c->side, VTL_LOG_ERROR, "proc nat traversal request failed, no public addr, conn=%d", c->connId);
    return kNatNoAddr;
  }
  if (udp4 < 0 && udp6 < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "proc nat traversal request failed, udp socket is empty, conn=%d", c->connId);
    return kNatNoAddr;
  }
  *pubCount = np;
  *upnpCount = nu;
  c->p2p.udp4 = udp4;
  c->p2p.udp6 = udp6;
  // A requester that can reach our mapped addresses checks them itself; else both sides probe.
  if (!(tryUpnp && nu > 0)) {
    vtl_p2p_task_req req;
    req.conn = c->connId;
    req.serial = c->serial;
    req.session = sid;
    int r = vtl_p2p_connor_create_task(sid, c->p2p.eid, deviceTaskResult, &req, 1);
    if (r < 0) {
      SLOG(c->side, VTL_LOG_ERROR, "proc nat traversal request failed, start task failed, conn=%d, ret=%d", c->connId,
           r);
      *pubCount = *upnpCount = 0;
      return kNatTaskFailed;
    }
    addTaskAddrs(c, sid, peerPub, peerPubCount, 0);
  }
  c->p2p.offeredSession = sid;
  c->p2p.offered = 1;
  SLOG(c->side, VTL_LOG_INFO,
       "start nat traversal, conn=%d, gid=%d, proto_ver=%d, try_upnp=%d, addr_num=%d, ret_addr_num=%d, "
       "upnp_addr_num=%d, upnp_ret_addr_num=%d",
       c->connId, c->serial, protoVer, tryUpnp, peerPubCount, np, peerUpnpCount, nu);
  return 0;
}

// The p2p connection's thread: connect, p2p handshake, then transfer passes until the path was handed
// over or the session failed. It holds the p2p connection's only reference and drops it at the end.
static void* p2pConnMain(void* arg) {
  auto* c = static_cast<vtl_conn*>(arg);
  vtl_side_ctx& s = sideOf(c->side);
  int w = 0;
  for (int i = 0; i < 60 && c->running && !g_p2pStop; ++i) {
    w = vtl_sock_wait_connect(c->sock, 100);
    if (w != 0) break;
  }
  if (w < 0) {
    SLOG(c->side, VTL_LOG_ERROR, "wait connect failed, conn=%d, ec=%d, em=%s", c->connId, errno, strerror(errno));
  } else if (w == 0) {
    SLOG(c->side, VTL_LOG_ERROR, "wait connect failed, connect timeout, conn=%d", c->connId);
  } else {
    SLOG(c->side, VTL_LOG_INFO, "base protocol connect ok, conn=%d", c->connId);
    SLOG(c->side, VTL_LOG_INFO, "start p2p handshake, session=%u, conn=%d", c->p2p.session, c->connId);
    vtl_vtltp_ctx* ctx = attachSession(c, s);
    if (ctx) {
      int r = vtl_vtltp_send_p2p_connect(ctx, c->p2p.session, c->p2p.peerConn, c->p2p.peerGid);
      if (r < 0) {
        SLOG(c->side, VTL_LOG_ERROR, "start vtltp p2p connect failed, conn=%d, ret=%d", c->connId, r);
        SLOG(c->side, VTL_LOG_ERROR, "p2p handshake failed, conn=%d, ret=%d", c->connId, r);
      }
      int pending = 0;
      while (r >= 0 && c->running && !g_p2pStop && !c->p2p.handedOver) {
        vtl_sock_wait_readable(c->sock, 20);
        r = vtl_vtltp_trans_proc(ctx, 1, 1, &pending);
      }
      // Whatever the outcome, the session lets go of the socket; the bind connection owns it when it was
      // handed over, else the release below closes it.
      vtl_mutex_lock(ctx->sockLock);
      vtl_vtltp_socket_drop_roles(&ctx->sock);
      vtl_mutex_unlock(ctx->sockLock);
      if (c->p2p.handedOver) c->sock = nullptr;
    }
  }
  c->alive = 0;
  vtl_conn_unref(c);
  g_p2pLive--;
  return nullptr;
}

void vtl_conn_p2p_stop_all() {
  g_p2pStop = true;
  for (int i = 0; i < 400 && g_p2pLive.load() > 0; ++i) vtl_sleep_ms(5);
  g_p2pStop = false;
}

void vtl_conn_on_p2p_task_result(int error, const vtl_p2p_task_req* req, const sockaddr* addr, int addrLen, int udpFd) {
  if (!req) {
    SLOG(VTL_SIDE_ADK, VTL_LOG_ERROR, "net traversal failed, task is null");
    return;
  }
  if (error != 0) {
    SLOG(VTL_SIDE_ADK, VTL_LOG_ERROR, "net traversal failed, conn=%d, session=%u, ec=%d", req->conn, req->session,
         error);
    return;
  }
  if (!vtl_conn_exists(VTL_SIDE_ADK, req->conn, req->serial)) {
    SLOG(VTL_SIDE_ADK, VTL_LOG_WARNING, "ignore net traversal, conn failure, conn=%d, session=%u", req->conn,
         req->session);
    return;
  }
  if (!addr || addrLen <= 0 || addrLen > int(sizeof(sockaddr_storage)) || udpFd < 0) return;
  vtl_conn* p = vtl_conn_alloc(VTL_SIDE_ADK);
  if (!p) {
    SLOG(VTL_SIDE_ADK, VTL_LOG_ERROR, "p2p connect failed, alloc conn object failed, conn=%d, session=%u", req->conn,
         req->session);
    return;
  }
  vtl_side_ctx& s = sideOf(VTL_SIDE_ADK);
  int ret = 0;
  p->p2p.isP2p = 1;
  p->sock = vtl_sock_create_rudp_on(addr->sa_family, SOCK_STREAM, 0, udpFd);
  if (!p->sock) {
    SLOG(p->side, VTL_LOG_ERROR, "create socket failed, conn=%d, ec=%d, em=%s", p->connId, errno, strerror(errno));
    ret = VTL_ERR_CREATE_SOCKET;
  } else {
    if (vtl_sock_set_sndbuf(p->sock, s.buffers[2]) < 0)
      SLOG(p->side, VTL_LOG_ERROR, "set socket send buf size failed, conn=%d", p->connId);
    if (vtl_sock_set_rcvbuf(p->sock, s.buffers[3]) < 0)
      SLOG(p->side, VTL_LOG_ERROR, "set socket recv buf size failed, conn=%d", p->connId);
    if (vtl_sock_connect(p->sock, addr, socklen_t(addrLen)) < 0) {
      SLOG(p->side, VTL_LOG_ERROR, "connect failed, conn=%d, ec=%d, em=%s", p->connId, errno, strerror(errno));
      ret = VTL_ERR_CONNECT;
    }
  }
  if (ret == 0) {
    // The p2p connection speaks the bind connection's encryption: same device, same key pair.
    vtl_conn* bind = vtl_conn_get(VTL_SIDE_ADK, req->conn, req->serial);
    if (bind) {
      p->encryptType = bind->encryptType;
      vtl_conn_unref(bind);
    }
    p->p2p.session = req->session;
    p->p2p.boundConn = req->conn;
    p->p2p.boundSerial = req->serial;
    p->p2p.peerConn = req->peer_conn;
    p->p2p.peerGid = req->peer_gid;
    p->running = 1;
    p->alive = 1;
    // The thread takes the only reference; the object goes when it ends.
    g_p2pLive++;
    vtl_thread* t = vtl_thread_create(p2pConnMain, p, 0, "vtl_p2p_worker");
    if (!t) {
      g_p2pLive--;
      p->running = 0;
      p->alive = 0;
      SLOG(p->side, VTL_LOG_ERROR, "create worker thread failed, conn=%d, ec=%d, em=%s", p->connId, errno,
           strerror(errno));
      ret = VTL_ERR_THREAD;
    } else {
      vtl_mutex_lock(p->mutex);
      p->thread = t;
      vtl_mutex_unlock(p->mutex);
      SLOG(p->side, VTL_LOG_INFO, "p2p connect, conn=%d, session=%u, p2p_conn=%d", req->conn, req->session, p->connId);
      return;
    }
  }
  SLOG(p->side, VTL_LOG_ERROR, "p2p connect failed, call connect failed, conn=%d, session=%u, p2p_conn=%d, ret=%d",
       req->conn, req->session, p->connId, ret);
  vtl_conn_unref(p);
}

int vtl_conn_on_p2p_connect_result(vtl_conn* p2p, uint32_t session, int boundConn, int boundSerial) {
  if (!p2p) return VTL_ERR_PARAM;
  if (boundConn < 0 && boundSerial < 0) {
    boundConn = p2p->p2p.boundConn;
    boundSerial = p2p->p2p.boundSerial;
  }
  if (session == 0) session = p2p->p2p.session;
  bool device = p2p->side == VTL_SIDE_EDK;
  vtl_sock* sock = p2p->sock;
  if (device) {
    // The socket leaves this connection's worker: keep the connection alive by a reference of its own
    // (dropped when it ends itself) in place of the pool's.
    p2p->p2p.isP2p = 1;
    vtl_conn_ref(p2p);
    if (vtl_conn_worker_unbind(p2p, sock) == 0) vtl_conn_unref(p2p);
  }
  vtl_conn* bind = vtl_conn_get(p2p->side, boundConn, boundSerial);
  int r;
  if (!bind) {
    SLOG(p2p->side, VTL_LOG_WARNING, "ignore p2p conn, can't find bind conn, conn=%d, session=%u, bind_conn=%d",
         p2p->connId, session, boundConn);
    r = VTL_ERR_HANDLE;
  } else {
    vtl_mutex_lock(bind->mutex);
    if (!bind->session || !bind->running) {
      r = VTL_ERR_UNINIT;
    } else if (bind->newSock) {
      r = VTL_ERR;  // one switch per connection
    } else {
      int accepting = !bind->user || !bind->password;
      r = vtl_vtltp_switch_p2p(bind->session, sock, accepting);
      if (r == 0) bind->newSock = sock;
    }
    vtl_mutex_unlock(bind->mutex);
    vtl_conn_unref(bind);
    if (r < 0)
      SLOG(p2p->side, VTL_LOG_ERROR, "p2p conn switch bind conn failed, conn=%d, session=%u, bind_conn=%d, ret=%d",
           p2p->connId, session, boundConn, r);
  }
  if (device) {
    // This connection ends itself after the pass that called us; the bind connection owns the socket now,
    // else it closes with this connection.
    p2p->running = 0;
    p2p->selfExit = 1;
    if (r == 0) {
      vtl_vtltp_ctx* ctx = p2p->session;
      if (ctx) {
        vtl_mutex_lock(ctx->sockLock);
        vtl_vtltp_socket_drop_roles(&ctx->sock);
        vtl_mutex_unlock(ctx->sockLock);
      }
      vtl_mutex_lock(p2p->mutex);
      p2p->sock = nullptr;
      vtl_mutex_unlock(p2p->mutex);
    }
    return r;
  }
  // The p2p connection's thread sees this and leaves its loop: it must not end itself in here.
  if (r == 0) p2p->p2p.handedOver = 1;
  return r;
}

// The numeric address and port of the socket's peer as the connection's direct-path statistics.
static void recordPeer(vtl_conn* c, vtl_sock* sock) {
  sockaddr_storage a{};
  socklen_t l = sizeof a;
  char host[128];
  if (!sock || vtl_sock_getpeername(sock, reinterpret_cast<sockaddr*>(&a), &l) < 0 ||
      vtl_sockaddr_ntop(reinterpret_cast<sockaddr*>(&a), l, host, sizeof host) < 0)
    return;
  vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_EDK_P2P_IP, host, 0);
  vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_EDK_P2P_PORT, nullptr,
                     vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)));
}

void vtl_conn_on_p2p_switched(vtl_conn* c, int ctype) {
  if (!c) return;
  c->serviceFlag = 0;
  c->p2p.enabled = 0;
  c->p2p.pending = 0;
  c->peer[0] = 0;  // the peer is now the device's direct address
  vtl_side_ctx& s = sideOf(c->side);
  if (s.event) {
    buildPeerTextFrom(c, c->newSock ? c->newSock : c->sock);
    raiseEvent(c, s.event, 4, ctype, 0, "", c->devInfoPresent, false);
  }
  if (c->side == VTL_SIDE_ADK) {
    SLOG(c->side, VTL_LOG_DEBUG, "client statistics p2p success time=%lld", (long long)vtl_time_ms());
    vtl_conn_stats_set(c->side, c->connId, c->serial, VTL_STAT_P2P_RESULT, nullptr, 3);
    recordPeer(c, c->newSock ? c->newSock : c->sock);
  }
}

void vtl_conn_p2p_record_peer_view(vtl_conn* p2p, const char* host, int port) {
  if (!p2p || !host) return;
  int id = p2p->p2p.boundConn, serial = p2p->p2p.boundSerial;
  vtl_conn_stats_set(p2p->side, id, serial, VTL_STAT_ADK_P2P_IP, host, 0);
  vtl_conn_stats_set(p2p->side, id, serial, VTL_STAT_ADK_P2P_PORT, nullptr, port);
}

int vtl_conn_check_p2p_request(vtl_conn* c, int connId, int gid, uint32_t session) {
  if (!c || connId == c->connId) return VTL_ERR_HANDLE;
  vtl_conn* bind = vtl_conn_get(c->side, connId, gid);
  if (!bind) return VTL_ERR_HANDLE;
  // Only the path of a traversal this side answered for that connection may take it over.
  int ok = bind->p2p.offered && bind->p2p.offeredSession == session && !vtl_conn_is_p2p(bind);
  vtl_conn_unref(bind);
  return ok ? 0 : VTL_ERR_HANDLE;
}

// Once the session moved both paths and nothing waits on the old send path, the old socket closes and the
// direct one becomes the connection's socket.
static void finishSwitch(vtl_conn* c) {
  vtl_vtltp_ctx* ctx = c->session;
  if (!ctx || !ctx->switched) return;
  // The direct socket is handed over by the traversal's thread under the connection's lock.
  vtl_mutex_lock(c->mutex);
  vtl_sock* next = c->newSock;
  vtl_mutex_unlock(c->mutex);
  if (!next) return;
  vtl_mutex_lock(ctx->sockLock);
  bool busy = ctx->sock.oldSendSock || ctx->sock.newSock || ctx->sock.recvSock != next;
  vtl_mutex_unlock(ctx->sockLock);
  if (busy) return;
  vtl_mutex_lock(c->mutex);
  if (c->newSock != next) {
    vtl_mutex_unlock(c->mutex);
    return;
  }
  vtl_sock* old = c->sock;
  c->sock = c->newSock;
  c->newSock = nullptr;
  c->givenSock = nullptr;
  ctx->switched = 0;
  vtl_mutex_unlock(c->mutex);
  SLOG(c->side, VTL_LOG_INFO, "close old socket after p2p switch, conn=%d", c->connId);
  if (old) vtl_sock_close(old);
}

int vtl_conn_remembered_encrypt_type_host(const sockaddr* addr, socklen_t len) {
  std::lock_guard<std::mutex> g(g_encMu);
  int best = -1;
  for (int i = 0; i < g_encCount; ++i)
    if (vtl_sockaddr_same_host(addr, len, reinterpret_cast<const sockaddr*>(&g_enc[i].addr), g_enc[i].len) == 0 &&
        g_enc[i].type > best)
      best = g_enc[i].type;
  return best;
}
