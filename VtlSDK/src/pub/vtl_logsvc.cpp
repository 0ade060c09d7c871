#include "VtlSDK/src/pub/vtl_logsvc.h"

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"

namespace {

constexpr int kRecvBuf = 2048;
constexpr int kRecvWaitMs = 100;
constexpr int kLineMax = 4096;

// One record per log side. Static and never destroyed: any thread may be inside the side's log callback
// while the service stops.
struct LogServ {
  std::mutex mu;
  int port = 0;
  vtl_thread* thread = nullptr;  // start and stop only
  vtl_sock* sock = nullptr;      // guarded by mu (replaced only by the worker or by stop once it ended)
  int level = VTL_LOG_NONE;      // guarded by mu
  sockaddr_storage listener{};   // guarded by mu
  socklen_t listenerLen = 0;     // guarded by mu
  int64_t lastRegister = 0;      // guarded by mu
  std::atomic<uint32_t> lines{0};
  std::atomic<bool> running{false};
};
LogServ g_serv[2];

std::mutex g_bindMu;
char g_bindHost[64] = "127.0.0.1";  // guarded by g_bindMu

std::atomic<int> g_defaultPort{kVtlLogServPort};

bool validSide(int side) { return side == 0 || side == 1; }

// True while the listener's last register is recent enough (caller holds mu). A clock that went back
// counts the listening time again from now.
bool listeningLocked(LogServ& s, int64_t now) {
  if (s.level >= VTL_LOG_NONE) return false;
  if (now < s.lastRegister) s.lastRegister = now;
  return now - s.lastRegister < kVtlLogServListenMs;
}

vtl_sock* openSocket(int port) {
  char host[64];
  {
    std::lock_guard<std::mutex> g(g_bindMu);
    memcpy(host, g_bindHost, sizeof host);
  }
  sockaddr_storage a{};
  socklen_t al = sizeof a;
  if (vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&a), &al, host, port) < 0 || a.ss_family != AF_INET)
    return nullptr;
  vtl_sock* s = vtl_sock_create(AF_INET, SOCK_DGRAM, 0);
  if (!s) return nullptr;
  int on = 1;
  if (setsockopt(vtl_sock_get_fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0 ||
      vtl_sock_bind(s, reinterpret_cast<sockaddr*>(&a), al) < 0) {
    vtl_sock_close(s);
    return nullptr;
  }
  return s;
}

void handleDatagram(int side, LogServ& s, const uint8_t* buf, int n, const sockaddr_storage& from, socklen_t fromLen) {
  vtl_lan_head h;
  if (vtl_lan_head_read(buf, n, &h) != kVtlLanHeadLen || h.kind != 7 || h.number != 2 ||
      uint64_t(h.body_len) != uint64_t(n - kVtlLanHeadLen))
    return;
  VtlVtltpLogServiceMessage* m = VTL_PB_UNPACK(vtl_vtltp_log_service_message, buf + kVtlLanHeadLen, h.body_len);
  if (!m) {
    vtl_log_write(side, VTL_LOG_WARNING, __FILE__, __LINE__, "parse pkg failed, len=%d", n);
    return;
  }
  if (m->msg_case != VTL_VTLTP_LOG_SERVICE_MESSAGE__MSG_REGISTER_MSG || !m->register_msg) {
    int type = int(m->msg_case);
    VTL_PB_FREE(vtl_vtltp_log_service_message, m);
    vtl_log_write(side, VTL_LOG_WARNING, __FILE__, __LINE__, "unknown log service message type, type=%d, len=%d", type,
                  n);
    return;
  }
  uint32_t want = m->register_msg->has_log_level ? m->register_msg->log_level : 0;
  VTL_PB_FREE(vtl_vtltp_log_service_message, m);
  int level = want >= uint32_t(VTL_LOG_NONE) ? VTL_LOG_NONE : int(want);
  bool changed;
  {
    std::lock_guard<std::mutex> g(s.mu);
    memcpy(&s.listener, &from, sizeof from);
    s.listenerLen = fromLen;
    s.lastRegister = vtl_steady_ms();
    changed = level != s.level;
    s.level = level;
  }
  if (changed) vtl_log_set_callback(side, level, vtl_log_serv_send_line);
}

void* worker(void* arg) {
  int side = int(reinterpret_cast<intptr_t>(arg));
  LogServ& s = g_serv[side];
  uint8_t buf[kRecvBuf];
  while (s.running.load()) {
    vtl_sock* sock;
    {
      std::lock_guard<std::mutex> g(s.mu);
      sock = s.sock;
    }
    sockaddr_storage from{};
    socklen_t fromLen = sizeof from;
    int n =
        sock ? vtl_sock_recvfrom(sock, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &fromLen, kRecvWaitMs) : -1;
    if (n < 0) {
      vtl_sock* fresh = openSocket(s.port);
      {
        std::lock_guard<std::mutex> g(s.mu);
        if (s.sock) vtl_sock_close(s.sock);
        s.sock = fresh;
      }
      if (!fresh) break;
    } else if (n > 0) {
      handleDatagram(side, s, buf, n, from, fromLen);
    }
    bool expired = false;
    {
      std::lock_guard<std::mutex> g(s.mu);
      if (s.level < VTL_LOG_NONE && !listeningLocked(s, vtl_steady_ms())) {
        s.level = VTL_LOG_NONE;
        expired = true;
      }
    }
    if (expired) vtl_log_set_callback(side, VTL_LOG_NONE, vtl_log_serv_send_line);
  }
  return nullptr;
}

}  // namespace

void vtl_log_serv_set_bind_host(const char* host) {
  std::lock_guard<std::mutex> g(g_bindMu);
  snprintf(g_bindHost, sizeof g_bindHost, "%s", host && *host ? host : "127.0.0.1");
}

void vtl_log_serv_set_default_port(int port) {
  g_defaultPort = port >= 0 && port <= 65535 ? port : int(kVtlLogServPort);
}
int vtl_log_serv_default_port() { return g_defaultPort.load(); }

int vtl_log_serv_open_socket(int side) {
  if (!validSide(side)) return -1;
  LogServ& s = g_serv[side];
  vtl_sock* fresh = openSocket(s.port);
  if (!fresh) {
    vtl_log_serv_stop(side);
    return -1;
  }
  std::lock_guard<std::mutex> g(s.mu);
  if (s.sock) vtl_sock_close(s.sock);
  s.sock = fresh;
  return 0;
}

int vtl_log_serv_start(int side, int port) {
  if (!validSide(side) || port < 0 || port > 65535) return -1;
  LogServ& s = g_serv[side];
  if (s.thread || s.running.load()) vtl_log_serv_stop(side);
  {
    std::lock_guard<std::mutex> g(s.mu);
    s.level = VTL_LOG_NONE;
    s.listenerLen = 0;
    s.lastRegister = 0;
  }
  s.lines = 0;
  s.port = port;
  if (vtl_log_serv_open_socket(side) < 0) return -1;
  s.running = true;
  s.thread = vtl_thread_create(worker, reinterpret_cast<void*>(intptr_t(side)), 0, "vtl_log_serv");
  if (!s.thread) {
    vtl_log_serv_stop(side);
    return -1;
  }
  return 0;
}

void vtl_log_serv_stop(int side) {
  if (!validSide(side)) return;
  LogServ& s = g_serv[side];
  vtl_log_set_callback(side, VTL_LOG_NONE, vtl_log_serv_send_line);
  s.running = false;
  bool ended = true;
  if (s.thread) {
    ended = vtl_thread_wait_exit(s.thread, 2000) != 0;
    if (!ended) {
      vtl_log_write(side, VTL_LOG_WARNING, __FILE__, __LINE__, "wait worker thread timeout");
      vtl_thread_kill(s.thread);
    }
    vtl_thread_free(s.thread);
    s.thread = nullptr;
  }
  std::lock_guard<std::mutex> g(s.mu);
  s.level = VTL_LOG_NONE;
  // A worker that has not ended may still read the socket: it is left to it rather than closed under it.
  if (ended && s.sock) {
    vtl_sock_close(s.sock);
    s.sock = nullptr;
  }
}

int vtl_log_serv_port(int side) {
  if (!validSide(side)) return 0;
  LogServ& s = g_serv[side];
  std::lock_guard<std::mutex> g(s.mu);
  if (!s.sock || !s.running.load()) return 0;
  sockaddr_storage a{};
  socklen_t al = sizeof a;
  if (vtl_sock_getsockname(s.sock, reinterpret_cast<sockaddr*>(&a), &al) < 0) return 0;
  return vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a));
}

int vtl_log_serv_level(int side) {
  if (!validSide(side)) return VTL_LOG_NONE;
  std::lock_guard<std::mutex> g(g_serv[side].mu);
  return g_serv[side].level;
}

// Runs on whichever thread logs: it must not log itself, and it allocates nothing.
int vtl_log_serv_send_line(int side, const char* line, int len) {
  if (!validSide(side) || !line || len < 0) return 0;
  LogServ& s = g_serv[side];
  uint32_t id = s.lines.fetch_add(1) + 1;
  char text[kLineMax];
  if (len >= kLineMax) len = kLineMax - 1;
  memcpy(text, line, size_t(len));
  text[len] = 0;
  VtlVtltpLogServiceLogMessage lm = VTL_VTLTP_LOG_SERVICE_LOG_MESSAGE__INIT;
  lm.has_id = 1;
  lm.id = id;
  lm.log = text;
  VtlVtltpLogServiceMessage m = VTL_VTLTP_LOG_SERVICE_MESSAGE__INIT;
  m.msg_case = VTL_VTLTP_LOG_SERVICE_MESSAGE__MSG_LOG_MSG;
  m.log_msg = &lm;
  uint8_t pkt[kVtlLanHeadLen + kLineMax + 32];
  size_t body = protobuf_c_message_get_packed_size(&m.base);
  if (body + kVtlLanHeadLen > sizeof pkt) return 0;
  vtl_lan_head h;
  h.version = 1;
  h.kind = 7;
  h.number = 2;
  h.direction = 3;
  h.body_len = uint32_t(body);
  vtl_lan_head_write(pkt, sizeof pkt, h);
  protobuf_c_message_pack(&m.base, pkt + kVtlLanHeadLen);
  std::lock_guard<std::mutex> g(s.mu);
  if (!s.sock || !listeningLocked(s, vtl_steady_ms())) return 0;
  vtl_sock_sendto(s.sock, pkt, int(kVtlLanHeadLen + body), reinterpret_cast<sockaddr*>(&s.listener), s.listenerLen, 1);
  return 0;
}
