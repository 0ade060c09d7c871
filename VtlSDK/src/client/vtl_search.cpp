#include "VtlSDK/src/client/vtl_search.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"

namespace {

constexpr int kMaxAddrs = 16;
constexpr int kBufSize = 1536;
// An accepted connection has this long to deliver its message; it waits in the polling set, so a silent
// peer holds nothing but its slot.
constexpr int kConnDeadlineMs = 500;
constexpr int kMaxPendingConns = 64;
constexpr int kMinTimeoutMs = 200;
constexpr int kRefreshMs = 15000;
constexpr int kMaxRange = 256;

#define SLOG(level, ...) vtl_log_write(1, (level), __FILE__, __LINE__, __VA_ARGS__)

struct SockItem {
  vtl_sock* sock = nullptr;
  vtl_local_addr addr;
};
struct PendingConn {
  vtl_sock* sock = nullptr;
  sockaddr_storage peer{};
  socklen_t peerLen = 0;
};

// The broadcast record: the sockets on the local search port and the polling set that drives them.
// Process-wide and never destroyed, so a polling-set callback racing a stop never sees freed state.
struct Broadcast {
  std::mutex mu;
  vtl_serv* serv = nullptr;               // guarded by mu
  int localPort = 0;                      // guarded by mu
  char ifname[256] = {};                  // guarded by mu
  vtl_local_addr addrs[kMaxAddrs];        // guarded by mu: the local addresses last read
  int addrCount = 0;                      // guarded by mu
  SockItem udp[kMaxAddrs];                // guarded by mu
  int udpCount = 0;                       // guarded by mu
  SockItem tcp[kMaxAddrs];                // guarded by mu
  int tcpCount = 0;                       // guarded by mu
  PendingConn pending[kMaxPendingConns];  // guarded by mu
  int pendingCount = 0;                   // guarded by mu
};
Broadcast g_bc;

struct SearchState {
  std::mutex mu;
  bool started = false;                        // guarded by mu
  int devicePort = 0;                          // guarded by mu
  vtlc_search_result_cb cb = nullptr;          // guarded by mu
  int64_t startMs = 0;                         // guarded by mu; 0: no search running
  int timeoutMs = 0;                           // guarded by mu
  int wantType = 0;                            // guarded by mu
  bool searching = false;                      // guarded by mu
  int64_t refreshMark = 0;                     // guarded by mu
  vtl_search_css_state css;                    // guarded by mu
  char broadcastAddr[64] = "255.255.255.255";  // guarded by mu
};
SearchState g_st;

std::atomic<const vtl_search_worker*> g_worker{nullptr};

void onUdpRead(vtl_sock* s, void* user);
void onAccept(vtl_sock* s, void* user);
void onConnRead(vtl_sock* s, void* user);
void onConnTimer(vtl_sock* s, int flag, void* user);

void closeItem(Broadcast& bc, vtl_sock* s) {
  if (!s) return;
  if (bc.serv) vtl_serv_del_sock(bc.serv, s);
  vtl_sock_close(s);
}

// Caller holds bc.mu.
void closeAllLocked(Broadcast& bc, bool withPending) {
  for (int i = 0; i < bc.udpCount; ++i) closeItem(bc, bc.udp[i].sock);
  for (int i = 0; i < bc.tcpCount; ++i) closeItem(bc, bc.tcp[i].sock);
  bc.udpCount = bc.tcpCount = 0;
  if (withPending) {
    for (int i = 0; i < bc.pendingCount; ++i) closeItem(bc, bc.pending[i].sock);
    bc.pendingCount = 0;
  }
}

bool sameAddr(const vtl_local_addr& a, const vtl_local_addr& b) {
  return a.len == b.len && memcmp(&a.addr, &b.addr, size_t(a.len)) == 0;
}

int udpSocket(Broadcast& bc, const vtl_local_addr& a, vtl_sock** out) {
  vtl_sock* s = vtl_sock_create(a.addr.ss_family, SOCK_DGRAM, 0);
  if (!s) {
    SLOG(VTL_LOG_ERROR, "search service sys socket create fail, errno=%d", vtl_errno());
    return VTL_ERR_CREATE_SOCKET;
  }
  int on = 1;
  const char* fail = nullptr;
  int fd = vtl_sock_get_fd(s);
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0)
    fail = "search service sys socket set opt reuse fail, errno=%d";
  else if (vtl_sock_bind(s, reinterpret_cast<const sockaddr*>(&a.addr), a.len) < 0)
    fail = "search service, socket bind fail, errno=%d";
  else if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) < 0)
    fail = "search service, sys socket set opt broadcast fail, errno=%d";
  else if (vtl_serv_add_sock(bc.serv, s, onUdpRead, nullptr, nullptr, &bc) < 0)
    fail = "search service, net service add fail, errno=%d";
  if (fail) {
    SLOG(VTL_LOG_ERROR, fail, vtl_errno());
    vtl_sock_close(s);
    return VTL_ERR_CREATE_SOCKET;
  }
  *out = s;
  return 0;
}

int tcpSocket(Broadcast& bc, const vtl_local_addr& a, vtl_sock** out) {
  vtl_sock* s = vtl_sock_create(a.addr.ss_family, SOCK_STREAM, 0);
  if (!s) {
    SLOG(VTL_LOG_ERROR, "search sercvice tcp sys socket create fail, errno=%d", vtl_errno());
    return VTL_ERR_CREATE_SOCKET;
  }
  int on = 1;
  setsockopt(vtl_sock_get_fd(s), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  const char* fail = nullptr;
  if (vtl_sock_bind(s, reinterpret_cast<const sockaddr*>(&a.addr), a.len) < 0)
    fail = "search service tcp bind fail, errno=%d";
  else if (vtl_sock_listen(s, 10) < 0)
    fail = "search service tcp listen fail, errno=%d";
  else if (vtl_serv_add_sock(bc.serv, s, onAccept, nullptr, nullptr, &bc) < 0)
    fail = "search service tcp add net service fail, errno=%d";
  if (fail) {
    SLOG(VTL_LOG_ERROR, fail, vtl_errno());
    vtl_sock_close(s);
    return VTL_ERR_CREATE_SOCKET;
  }
  *out = s;
  return 0;
}

// Makes the socket set again when the local addresses changed (or always when forced).
int updateSockets(Broadcast& bc, bool forced) {
  std::lock_guard<std::mutex> g(bc.mu);
  if (!bc.serv) return 0;
  vtl_local_addr now[kMaxAddrs];
  int n = vtl_local_addresses(now, kMaxAddrs, bc.ifname[0] ? bc.ifname : nullptr, 0, 0);
  if (n <= 0) return 0;
  if (!forced && n == bc.addrCount) {
    bool same = true;
    for (int i = 0; i < n && same; ++i) same = sameAddr(now[i], bc.addrs[i]);
    if (same) return 0;
  }
  closeAllLocked(bc, false);
  for (int i = 0; i < n; ++i) bc.addrs[i] = now[i];
  bc.addrCount = n;
  // One socket per distinct host.
  vtl_local_addr uniq[kMaxAddrs];
  int u = 0;
  for (int i = 0; i < n; ++i) {
    bool dup = false;
    for (int j = 0; j < u && !dup; ++j)
      dup = vtl_sockaddr_same_host(reinterpret_cast<const sockaddr*>(&now[i].addr), now[i].len,
                                   reinterpret_cast<const sockaddr*>(&uniq[j].addr), uniq[j].len) == 0;
    if (!dup) uniq[u++] = now[i];
  }
  for (int i = 0; i < u; ++i) vtl_sockaddr_set_port(reinterpret_cast<sockaddr*>(&uniq[i].addr), bc.localPort);
  for (int i = 0; i < u; ++i) {
    vtl_sock* s = nullptr;
    if (udpSocket(bc, uniq[i], &s) < 0) {
      SLOG(VTL_LOG_ERROR, "search service, broadcast create socks fail, ret=%d", VTL_ERR_CREATE_SOCKET);
      closeAllLocked(bc, false);
      bc.addrCount = 0;
      return VTL_ERR_CREATE_SOCKET;
    }
    bc.udp[bc.udpCount].sock = s;
    bc.udp[bc.udpCount].addr.len = sizeof(sockaddr_storage);
    vtl_sock_getsockname(s, reinterpret_cast<sockaddr*>(&bc.udp[bc.udpCount].addr.addr), &bc.udp[bc.udpCount].addr.len);
    bc.udpCount++;
  }
  for (int i = 0; i < u; ++i) {
    vtl_sock* s = nullptr;
    if (tcpSocket(bc, uniq[i], &s) < 0) {
      SLOG(VTL_LOG_ERROR, "search service, tcp broadcast create socks fail, ret=%d", VTL_ERR_CREATE_SOCKET);
      closeAllLocked(bc, false);
      bc.addrCount = 0;
      return VTL_ERR_CREATE_SOCKET;
    }
    bc.tcp[bc.tcpCount].sock = s;
    bc.tcp[bc.tcpCount].addr.len = sizeof(sockaddr_storage);
    vtl_sock_getsockname(s, reinterpret_cast<sockaddr*>(&bc.tcp[bc.tcpCount].addr.addr), &bc.tcp[bc.tcpCount].addr.len);
    bc.tcpCount++;
  }
  return 0;
}

// Sends from every UDP socket of the destination's family (or from `only`): 0 when one send took the
// whole datagram, else -20.
int broadcastSend(Broadcast& bc, vtl_sock* only, const void* data, int len, const sockaddr* to, socklen_t toLen) {
  std::lock_guard<std::mutex> g(bc.mu);
  bool ok = false;
  for (int i = 0; i < bc.udpCount; ++i) {
    if (only && bc.udp[i].sock != only) continue;
    if (bc.udp[i].addr.addr.ss_family != to->sa_family) continue;
    if (vtl_sock_sendto(bc.udp[i].sock, data, len, to, toLen, 10) == len) ok = true;
  }
  return ok ? 0 : VTL_ERR_SEND;
}

void onUdpRead(vtl_sock* s, void* user) {
  auto& bc = *static_cast<Broadcast*>(user);
  uint8_t buf[kBufSize];
  sockaddr_storage from{};
  socklen_t fromLen = sizeof from;
  int n = 0;
  {
    std::lock_guard<std::mutex> g(bc.mu);
    bool mine = false;
    for (int i = 0; i < bc.udpCount && !mine; ++i) mine = bc.udp[i].sock == s;
    if (!mine) return;  // closed by a refresh or a stop since the poll saw it
    n = vtl_sock_recvfrom(s, buf, sizeof buf, reinterpret_cast<sockaddr*>(&from), &fromLen, 0);
  }
  if (n > 0) vtl_search_handle_packet(buf, n, reinterpret_cast<sockaddr*>(&from), fromLen);
}

void onAccept(vtl_sock* s, void* user) {
  auto& bc = *static_cast<Broadcast*>(user);
  std::lock_guard<std::mutex> g(bc.mu);
  bool mine = false;
  for (int i = 0; i < bc.tcpCount && !mine; ++i) mine = bc.tcp[i].sock == s;
  if (!mine) return;
  PendingConn p;
  p.peerLen = sizeof p.peer;
  p.sock = vtl_sock_accept(s, reinterpret_cast<sockaddr*>(&p.peer), &p.peerLen);
  if (!p.sock) return;
  if (bc.pendingCount >= kMaxPendingConns ||
      vtl_serv_add_sock(bc.serv, p.sock, onConnRead, nullptr, onConnTimer, &bc) < 0) {
    vtl_sock_close(p.sock);
    return;
  }
  vtl_serv_set_timer(bc.serv, p.sock, 0, vtl_steady_ms() + kConnDeadlineMs);
  bc.pending[bc.pendingCount++] = p;
}

// Removes the pending connection `s` (caller holds bc.mu); false when it is not pending any more.
bool takePending(Broadcast& bc, vtl_sock* s, PendingConn* out) {
  for (int i = 0; i < bc.pendingCount; ++i) {
    if (bc.pending[i].sock != s) continue;
    *out = bc.pending[i];
    bc.pending[i] = bc.pending[--bc.pendingCount];
    return true;
  }
  return false;
}

void onConnRead(vtl_sock* s, void* user) {
  auto& bc = *static_cast<Broadcast*>(user);
  uint8_t buf[kBufSize];
  PendingConn p;
  int n = 0;
  {
    std::lock_guard<std::mutex> g(bc.mu);
    if (!takePending(bc, s, &p)) return;
    n = vtl_sock_recv(s, buf, sizeof buf, 0, 0);
    closeItem(bc, s);
  }
  if (n > 0) vtl_search_handle_packet(buf, n, reinterpret_cast<sockaddr*>(&p.peer), p.peerLen);
}

void onConnTimer(vtl_sock* s, int, void* user) {
  auto& bc = *static_cast<Broadcast*>(user);
  std::lock_guard<std::mutex> g(bc.mu);
  PendingConn p;
  if (takePending(bc, s, &p)) closeItem(bc, s);
}

const char* text(const char* s) { return s ? s : ""; }

void handleSearchReply(const uint8_t* body, int len, const sockaddr* from, socklen_t fromLen) {
  int want = 0;
  vtlc_search_result_cb cb = nullptr;
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    if (g_st.startMs == 0) return;  // late: the search has ended
    want = g_st.wantType;
    cb = g_st.cb;
  }
  VtlVtltpAppSearchDeviceResponse* m = VTL_PB_UNPACK(vtl_vtltp_app_search_device_response, body, len);
  if (!m) {
    SLOG(VTL_LOG_ERROR, "proc search dev response failed, parse message failed");
    return;
  }
  const VtlVtltpDevInfo* d = m->dev_info;
  uint32_t type = d && d->has_dev_type ? d->dev_type : 0;
  if (want == 0 || uint32_t(want) == type) {
    char ip[64] = {};
    vtl_sockaddr_ntop(from, fromLen, ip, sizeof ip);
    vtlc_search_dev_info info{};
    info.eid = m->eid ? m->eid : (d ? text(d->uoid_eid) : "");
    info.name = d ? text(d->name) : "";
    info.dev_type = type;
    info.dev_sub_type = d && d->has_dev_sub_type ? d->dev_sub_type : 0;
    info.channel_num = d && d->has_channel_num ? d->channel_num : 0;
    info.sub_stream_num = d && d->has_sub_stream_num ? d->sub_stream_num : 0;
    info.props = d ? text(d->props) : "";
    info.ip = ip;
    info.trans_port = m->has_trans_port ? m->trans_port : 0;
    SLOG(VTL_LOG_NOTIFY, "search device event, find dev, eid=%s, type=%d, sub_type=%d, channels=%d, sub_streams=%d",
         info.eid, int(info.dev_type), int(info.dev_sub_type), int(info.channel_num), int(info.sub_stream_num));
    if (cb) {
      SLOG(VTL_LOG_DEBUG, "search service find device event callback");
      cb(VTLC_SEARCH_FOUND, &info);
      SLOG(VTL_LOG_DEBUG, "search service find device event callback return success");
    }
  }
  VTL_PB_FREE(vtl_vtltp_app_search_device_response, m);
}

void handleSetCss(const uint8_t* body, int len) {
  VtlVtltpAppSetDeviceCssResponse* m = VTL_PB_UNPACK(vtl_vtltp_app_set_device_css_response, body, len);
  if (!m) {
    SLOG(VTL_LOG_ERROR, "proc set device css response failed, parse message failed");
    return;
  }
  SLOG(VTL_LOG_INFO, "search service receive set device css resp");
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.css.set_code = m->has_code ? vtl_pb_enum(m->code) : 2;
  }
  VTL_PB_FREE(vtl_vtltp_app_set_device_css_response, m);
}

void handleGetCss(const uint8_t* body, int len) {
  VtlVtltpAppGetDeviceCssResponse* m = VTL_PB_UNPACK(vtl_vtltp_app_get_device_css_response, body, len);
  if (!m) {
    SLOG(VTL_LOG_ERROR, "proc get device css response failed, parse message failed");
    return;
  }
  SLOG(VTL_LOG_INFO, "search service receive get device css resp");
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.css.get_code = m->has_code ? vtl_pb_enum(m->code) : 2;
    if (g_st.css.get_code == 0) {
      if (m->has_trans_mode) g_st.css.trans_mode = int(m->trans_mode);
      g_st.css.css.clear();
      for (size_t i = 0; i < m->n_css_list; ++i) {
        const EntryAddr* e = m->css_list[i];
        if (!e) continue;
        vtl_search_css_entry c;
        c.host = text(e->host);
        c.port = e->has_port ? e->port : 0;
        g_st.css.css.push_back(c);
      }
    }
  }
  VTL_PB_FREE(vtl_vtltp_app_get_device_css_response, m);
}

int startSearch(int type, const sockaddr* first, const sockaddr* last, int timeoutMs) {
  int port;
  char bcast[64];
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    port = g_st.devicePort;
    memcpy(bcast, g_st.broadcastAddr, sizeof bcast);
  }
  if (port == 0) {
    SLOG(VTL_LOG_ERROR, "search service, no server port");
    return VTL_ERR_UNINIT;
  }
  uint32_t count = 0;  // addresses in the range minus one
  if (first) {
    if (first->sa_family != last->sa_family) return VTL_ERR_PARAM;
    if (first->sa_family == AF_INET) {
      uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(first)->sin_addr.s_addr);
      uint32_t b = ntohl(reinterpret_cast<const sockaddr_in*>(last)->sin_addr.s_addr);
      count = b - a;
    } else {
      const uint8_t* a = reinterpret_cast<const sockaddr_in6*>(first)->sin6_addr.s6_addr;
      const uint8_t* b = reinterpret_cast<const sockaddr_in6*>(last)->sin6_addr.s6_addr;
      if (memcmp(a, b, 14) != 0) return VTL_ERR_PARAM;
      int d = ((b[14] << 8) | b[15]) - ((a[14] << 8) | a[15]);
      if (d < 0) return VTL_ERR_PARAM;
      count = uint32_t(d);
    }
    if (count > uint32_t(kMaxRange)) return VTL_ERR_PARAM;
  }
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    if (g_st.startMs != 0) return VTL_ERR_REPEAT;
    int64_t now = vtl_steady_ms();
    g_st.startMs = now != 0 ? now : 1;
    g_st.timeoutMs = timeoutMs < kMinTimeoutMs ? kMinTimeoutMs : timeoutMs;
    g_st.wantType = type;
  }
  VtlVtltpAppSearchDeviceRequest req = VTL_VTLTP_APP_SEARCH_DEVICE_REQUEST__INIT;
  req.has_dev_type = 1;
  req.dev_type = uint32_t(type);
  uint8_t pkt[128];
  size_t body = protobuf_c_message_get_packed_size(&req.base);
  vtl_lan_head h;
  h.version = 1;
  h.kind = 7;
  h.number = 1;
  h.direction = 1;
  h.body_len = uint32_t(body);
  if (body + kVtlLanHeadLen > sizeof pkt || vtl_lan_head_write(pkt, sizeof pkt, h) != kVtlLanHeadLen) {
    SLOG(VTL_LOG_ERROR, "write search dev request failed");
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.startMs = 0;
    return VTL_ERR_SERIAL;
  }
  protobuf_c_message_pack(&req.base, pkt + kVtlLanHeadLen);
  int len = int(kVtlLanHeadLen + body);
  if (first) {
    sockaddr_storage to{};
    socklen_t toLen = first->sa_family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6);
    memcpy(&to, first, toLen);
    vtl_sockaddr_set_port(reinterpret_cast<sockaddr*>(&to), port);
    for (uint32_t i = 0; i <= count; ++i) {
      broadcastSend(g_bc, nullptr, pkt, len, reinterpret_cast<sockaddr*>(&to), toLen);
      if (to.ss_family == AF_INET) {
        auto* a4 = reinterpret_cast<sockaddr_in*>(&to);
        a4->sin_addr.s_addr = htonl(ntohl(a4->sin_addr.s_addr) + 1);
      } else {
        uint8_t* b = reinterpret_cast<sockaddr_in6*>(&to)->sin6_addr.s6_addr;
        uint16_t v = uint16_t(((b[14] << 8) | b[15]) + 1);
        b[14] = uint8_t(v >> 8);
        b[15] = uint8_t(v);
      }
    }
    return 0;
  }
  sockaddr_storage to{};
  socklen_t toLen = sizeof to;
  int r = vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&to), &toLen, bcast, port);
  if (r >= 0) r = broadcastSend(g_bc, nullptr, pkt, len, reinterpret_cast<sockaddr*>(&to), toLen);
  if (r < 0) {
    SLOG(VTL_LOG_ERROR, "send search dev request failed");
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.startMs = 0;
    return VTL_ERR_SEND;
  }
  return 0;
}

void removeHooks() {
  const vtl_search_worker* w = g_worker.load();
  if (!w) return;
  if (w->set_tick_handler) w->set_tick_handler(kVtlSearchHookSlot, nullptr);
  if (w->set_addr_handler) w->set_addr_handler(kVtlSearchHookSlot, nullptr);
}

void releaseSockets() {
  std::lock_guard<std::mutex> g(g_bc.mu);
  closeAllLocked(g_bc, true);
  g_bc.addrCount = 0;
  g_bc.serv = nullptr;
}

}  // namespace

int vtl_lan_head_read(const uint8_t* d, int len, vtl_lan_head* out) {
  if (!d || !out || len < kVtlLanHeadLen) return 0;
  out->version = d[0];
  out->kind = d[1];
  out->number = d[2];
  out->direction = d[3];
  out->body_len = vtl_get_u32(d + 4);
  return kVtlLanHeadLen;
}

int vtl_lan_head_write(uint8_t* out, int cap, const vtl_lan_head& h) {
  if (!out || cap < kVtlLanHeadLen) return 0;
  out[0] = h.version;
  out[1] = h.kind;
  out[2] = h.number;
  out[3] = h.direction;
  vtl_put_u32(out + 4, h.body_len);
  return kVtlLanHeadLen;
}

void vtl_search_handle_packet(const uint8_t* data, int len, const sockaddr* from, socklen_t fromLen) {
  vtl_lan_head h;
  if (vtl_lan_head_read(data, len, &h) != kVtlLanHeadLen) {
    SLOG(VTL_LOG_ERROR, "parse search service pkg failed, read msg header failed");
    return;
  }
  if (h.version != 1 || h.kind != 7 || h.direction != 2) {
    SLOG(VTL_LOG_WARNING, "ignore search service pkg, unsupport type, service=%d, method=%d, ver=%d", h.kind,
         h.direction, h.version);
    return;
  }
  if (uint64_t(len) != uint64_t(kVtlLanHeadLen) + h.body_len) {
    SLOG(VTL_LOG_ERROR, "parse search service pkg failed, length error");
    return;
  }
  const uint8_t* body = data + kVtlLanHeadLen;
  int bodyLen = int(h.body_len);
  switch (h.number) {
    case 1:
      handleSearchReply(body, bodyLen, from, fromLen);
      break;
    case 4:
      handleSetCss(body, bodyLen);
      break;
    case 5:
      handleGetCss(body, bodyLen);
      break;
    default:
      SLOG(VTL_LOG_WARNING, "ignore search service pkg, unsupport type, type=%d", h.number);
  }
}

void vtl_search_set_worker(const vtl_search_worker* worker) { g_worker = worker; }

void vtl_search_set_broadcast_addr(const char* ipv4) {
  std::lock_guard<std::mutex> g(g_st.mu);
  snprintf(g_st.broadcastAddr, sizeof g_st.broadcastAddr, "%s", ipv4 && *ipv4 ? ipv4 : "255.255.255.255");
}

std::string vtl_search_broadcast_addr() {
  std::lock_guard<std::mutex> g(g_st.mu);
  return g_st.broadcastAddr;
}

int vtlc_start_search_device_service(int localPort, int devicePort, const char* ifname, vtlc_search_result_cb cb) {
  SLOG(VTL_LOG_INFO, "vtlc_start_search_device_service(%d,%d,%s,%p)", localPort, devicePort, text(ifname),
       reinterpret_cast<void*>(cb));
  bool wasStarted;
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    wasStarted = g_st.started;
  }
  if (wasStarted) vtlc_stop_search_device_service();
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.devicePort = 0;
    g_st.cb = nullptr;
    g_st.startMs = 0;
    g_st.searching = false;
    g_st.css = vtl_search_css_state{};
  }
  const vtl_search_worker* w = g_worker.load();
  vtl_serv* serv = w && w->serv ? w->serv() : nullptr;
  if (!serv) return VTL_ERR_UNINIT;
  if (localPort < 0 || localPort > 65535 || devicePort < 0 || devicePort > 65535) return VTL_ERR_PARAM;
  {
    std::lock_guard<std::mutex> g(g_bc.mu);
    g_bc.serv = serv;
    g_bc.localPort = localPort;
    snprintf(g_bc.ifname, sizeof g_bc.ifname, "%s", text(ifname));
    g_bc.addrCount = 0;
  }
  int r = updateSockets(g_bc, true);
  if (r < 0) {
    releaseSockets();
    return r;
  }
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    vtl_time_mark(&g_st.refreshMark);
    g_st.devicePort = devicePort;
    g_st.cb = cb;
    g_st.started = true;
  }
  if (w->set_tick_handler) w->set_tick_handler(kVtlSearchHookSlot, vtl_search_tick);
  if (w->set_addr_handler) w->set_addr_handler(kVtlSearchHookSlot, vtl_search_addr_changed);
  return 0;
}

void vtlc_stop_search_device_service() {
  SLOG(VTL_LOG_INFO, "vtlc_stop_search_device_service()");
  SLOG(VTL_LOG_INFO, "vtlc_stop_search_service");
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.devicePort = 0;
    g_st.searching = false;
    g_st.startMs = 0;
    g_st.cb = nullptr;
    g_st.started = false;
  }
  removeHooks();
  releaseSockets();
}

int vtlc_search_device(int devType, int timeoutMs) {
  SLOG(VTL_LOG_INFO, "vtlc_search_device(%d,%d)", devType, timeoutMs);
  int r = startSearch(devType, nullptr, nullptr, timeoutMs);
  if (r < 0) {
    SLOG(VTL_LOG_ERROR, "search device failed, ret=%d, type=%d, timeout=%d", r, devType, timeoutMs);
    return r;
  }
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.searching = true;
  }
  SLOG(VTL_LOG_NOTIFY, "search device, type=%d, timeout=%d", devType, timeoutMs);
  return 0;
}

int vtlc_scan_device(int devType, const char* first, const char* last, int timeoutMs) {
  SLOG(VTL_LOG_INFO, "vtlc_scan_device(%d,%s,%s,%d)", devType, text(first), text(last), timeoutMs);
  sockaddr_storage a{}, b{};
  socklen_t al = sizeof a, bl = sizeof b;
  if (!first || !last || vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&a), &al, first, 0) < 0 ||
      vtl_sockaddr_parse(reinterpret_cast<sockaddr*>(&b), &bl, last, 0) < 0 || a.ss_family != b.ss_family) {
    SLOG(VTL_LOG_ERROR, "scan device error, invalid param, type=%d, start=%s, end=%s, timeout=%d", devType, text(first),
         text(last), timeoutMs);
    return VTL_ERR_PARAM;
  }
  int r = startSearch(devType, reinterpret_cast<sockaddr*>(&a), reinterpret_cast<sockaddr*>(&b), timeoutMs);
  if (r < 0) {
    SLOG(VTL_LOG_ERROR, "scan device error, ret=%d, type=%d, start=%s, end=%s, timeout=%d", r, devType, first, last,
         timeoutMs);
  } else {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.searching = true;
  }
  SLOG(VTL_LOG_NOTIFY, "scan device, type=%d, start=%s, end=%s, timeout=%d", devType, first, last, timeoutMs);
  return r;
}

int vtlc_reset_search_service() {
  bool started;
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    g_st.searching = false;
    started = g_st.started;
  }
  SLOG(VTL_LOG_INFO, "vtlc_reset_search_service()");
  if (!started) return 0;
  return updateSockets(g_bc, true);
}

int vtl_search_device_port() {
  std::lock_guard<std::mutex> g(g_st.mu);
  return g_st.devicePort;
}

void vtl_search_tick() {
  vtlc_search_result_cb cb = nullptr;
  bool ended = false, refresh = false;
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    if (!g_st.started) return;
    if (g_st.startMs != 0) {
      int64_t now = vtl_steady_ms();
      if (now < g_st.startMs) {
        g_st.startMs = now != 0 ? now : 1;  // the clock went back: the time-out runs again from now
      } else if (now - g_st.startMs >= g_st.timeoutMs) {
        g_st.startMs = 0;
        g_st.searching = false;
        cb = g_st.cb;
        ended = true;
      }
    }
    refresh = !g_st.searching && vtl_time_elapsed(&g_st.refreshMark, kRefreshMs) == 1;
  }
  if (ended) {
    SLOG(VTL_LOG_NOTIFY, "search device event, timeout");
    if (cb) {
      SLOG(VTL_LOG_DEBUG, "search service timeout event callback");
      cb(VTLC_SEARCH_TIMEOUT, nullptr);
      SLOG(VTL_LOG_DEBUG, "search service timeout event callback return success");
    }
  }
  if (refresh) {
    int r = updateSockets(g_bc, false);
    if (r < 0) SLOG(VTL_LOG_ERROR, "update local addr failed, ret=%d", r);
  }
}

void vtl_search_addr_changed(int event) {
  if (event != 0) return;
  {
    std::lock_guard<std::mutex> g(g_st.mu);
    if (!g_st.started) return;
  }
  updateSockets(g_bc, false);
}

int vtl_search_local_socks(vtl_local_addr* udp, vtl_local_addr* tcp, int max) {
  std::lock_guard<std::mutex> g(g_bc.mu);
  for (int i = 0; i < g_bc.udpCount && i < max; ++i) {
    if (udp) udp[i] = g_bc.udp[i].addr;
    if (tcp && i < g_bc.tcpCount) tcp[i] = g_bc.tcp[i].addr;
  }
  return g_bc.udpCount;
}

int vtl_search_pending_conns() {
  std::lock_guard<std::mutex> g(g_bc.mu);
  return g_bc.pendingCount;
}

void vtl_search_css_answers(vtl_search_css_state* out) {
  if (!out) return;
  std::lock_guard<std::mutex> g(g_st.mu);
  *out = g_st.css;
}
