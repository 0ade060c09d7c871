// RUDP handles in the socket layer: every slot maps onto the reliable-UDP transport's flat interface.
// RUDP sockets are non-blocking underneath; blocking with a time-out is waiting for readiness and
// trying once more, as for system sockets. "No send-buffer space" (6001) and "no data" (6002) are
// would-block, reported as 0.
#include <sys/time.h>

#include <atomic>
#include <cstring>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/net/vtl_sock.h"
#include "VtlSDK/src/rudp/api.h"

using namespace VTL_UDT;

namespace {

std::atomic<int> g_defaultMss{0};

int setBool(int id, int opt, bool v) { return UDT::setsockopt(id, 0, opt, &v, sizeof v); }

void makeNonBlocking(int id) {
  setBool(id, UDT_SNDSYN, false);
  setBool(id, UDT_RCVSYN, false);
}

timeval toTimeval(int ms) {
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  return tv;
}

int64_t sdkClockUs() { return vtl_time_us(); }

int rStartup(int flag) {
  UDT::set_clock(sdkClockUs);
  if (UDT::startup() < 0) return -1;
  int tmp = UDT::socket(AF_INET, SOCK_DGRAM, 0);
  if (tmp < 0) return -1;
  int r = setBool(tmp, UDT_SESSION, flag != 0);
  UDT::close(tmp);
  return r < 0 ? -1 : 0;
}

void rCleanup() { UDT::cleanup(); }

int rCreate(vtl_sock* s, int family, int type, int protocol, int existing) {
  int id = existing;
  if (id < 0) {
    id = UDT::socket(family, type, protocol);
    if (id < 0) return -1;
    int mss = g_defaultMss.load();
    if (mss > 0 && UDT::setsockopt(id, 0, UDT_MSS, &mss, sizeof mss) < 0) {
      UDT::close(id);
      return -1;
    }
  }
  makeNonBlocking(id);
  s->type = VTL_SOCK_RUDP;
  s->fd = id;
  return 0;
}

int rClose(vtl_sock* s) {
  if (s->fd != -1) UDT::close(s->fd);
  s->fd = -1;
  return 0;
}

int rBind(vtl_sock* s, const sockaddr* a, socklen_t len) { return UDT::bind(s->fd, a, int(len)); }
int rListen(vtl_sock* s, int backlog) { return UDT::listen(s->fd, backlog); }

int rAccept(vtl_sock* s, vtl_sock* out, sockaddr* a, socklen_t* len) {
  int l = len ? int(*len) : 0;
  int id = UDT::accept(s->fd, a, len ? &l : nullptr);
  if (id < 0) return -1;
  if (len) *len = socklen_t(l);
  return rCreate(out, 0, 0, 0, id);
}

int rConnectWait(vtl_sock* s, const sockaddr* a, socklen_t len) {
  setBool(s->fd, UDT_SNDSYN, true);
  setBool(s->fd, UDT_RCVSYN, true);
  int r = UDT::connect(s->fd, a, int(len));
  makeNonBlocking(s->fd);
  return r;
}

int rConnect(vtl_sock* s, const sockaddr* a, socklen_t len) { return UDT::connect(s->fd, a, int(len)); }

// An empty send succeeds exactly when the connection is up.
int rConnectState(vtl_sock* s) { return UDT::send(s->fd, "", 0, 0) == 0 ? 0 : 1; }

int rWaitConnect(vtl_sock* s, int ms) {
  int64_t start = vtl_steady_ms();
  while (UDT::send(s->fd, "", 0, 0) != 0) {
    if (ms >= 0 && vtl_steady_ms() - start >= ms) return 0;
    vtl_sleep_ms(5);
  }
  return 1;
}

int rSelectOne(vtl_sock* s, int* readable, int* writable, int ms) {
  int r = readable && *readable ? s->fd : -1;
  int w = writable && *writable ? s->fd : -1;
  timeval tv = toTimeval(ms < 0 ? 0 : ms);
  int n = UDT::select_single(0, r >= 0 ? &r : nullptr, w >= 0 ? &w : nullptr, nullptr, ms < 0 ? nullptr : &tv);
  if (n > 0) {
    if (readable && *readable) *readable = r == s->fd ? 1 : 0;
    if (writable && *writable) *writable = w == s->fd ? 1 : 0;
  }
  return n;
}

int rSelectMany(vtl_sock_ready* recs, int count, int ms) {
  ud_set rs, ws;
  for (int i = 0; i < count; ++i) {
    if (recs[i].readable) rs.insert(recs[i].sock->fd);
    if (recs[i].writable) ws.insert(recs[i].sock->fd);
  }
  timeval tv = toTimeval(ms < 0 ? 0 : ms);
  int n = UDT::select(0, &rs, &ws, nullptr, ms < 0 ? nullptr : &tv);
  if (n > 0)
    for (int i = 0; i < count; ++i) {
      if (recs[i].readable) recs[i].readable = rs.count(recs[i].sock->fd) ? 1 : 0;
      if (recs[i].writable) recs[i].writable = ws.count(recs[i].sock->fd) ? 1 : 0;
    }
  return n;
}

int sendOnce(vtl_sock* s, const void* d, int len) {
  int n = UDT::send(s->fd, static_cast<const char*>(d), len, 0);
  if (n < 0 && UDT::getlasterror_code() == 6001) return 0;
  return n;
}

int recvOnce(vtl_sock* s, void* b, int size) {
  int n = UDT::recv(s->fd, static_cast<char*>(b), size, 0);
  if (n < 0 && UDT::getlasterror_code() == 6002) return 0;
  return n;
}

int rSend(vtl_sock* s, const void* d, int len, int ms) {
  int r = sendOnce(s, d, len);
  if (r > 0) return r;
  if (r < 0) return r;
  int w = vtl_sock_wait_writable(s, ms);
  if (w <= 0) return w;
  return sendOnce(s, d, len);
}

int rRecv(vtl_sock* s, void* b, int size, int ms, int) {
  int r = recvOnce(s, b, size);
  if (r != 0) return r;
  int w = vtl_sock_wait_readable(s, ms);
  if (w <= 0) return w;
  return recvOnce(s, b, size);
}

int rSendv(vtl_sock* s, const vtl_iovec* v, int count) {
  iovec vec[8];
  int n = count < 8 ? count : 8;
  for (int i = 0; i < n; ++i) vec[i] = iovec{const_cast<void*>(v[i].data), size_t(v[i].len > 0 ? v[i].len : 0)};
  int r = UDT::sendv(s->fd, vec, n);
  if (r < 0) return UDT::getlasterror_code() == 6001 ? 0 : -1;
  return r;
}

int rSendto(vtl_sock* s, const void*, int, const sockaddr*, socklen_t, int ms) {
  int w = vtl_sock_wait_writable(s, ms);
  return w <= 0 ? w : -1;
}

int rRecvfrom(vtl_sock* s, void*, int, sockaddr*, socklen_t*, int ms) {
  int w = vtl_sock_wait_readable(s, ms);
  return w <= 0 ? w : -1;
}

int setInt(vtl_sock* s, int opt, int v) { return UDT::setsockopt(s->fd, 0, opt, &v, sizeof v); }
int getInt(vtl_sock* s, int opt, int* v) {
  int len = sizeof *v;
  return UDT::getsockopt(s->fd, 0, opt, v, &len);
}
int rSetSnd(vtl_sock* s, int b) { return setInt(s, UDT_SNDBUF, b); }
int rGetSnd(vtl_sock* s, int* b) { return getInt(s, UDT_SNDBUF, b); }
int rSetRcv(vtl_sock* s, int b) { return setInt(s, UDT_RCVBUF, b); }
int rGetRcv(vtl_sock* s, int* b) { return getInt(s, UDT_RCVBUF, b); }
int rSetMode(vtl_sock* s, int nb) {
  return setBool(s->fd, UDT_SNDSYN, nb == 0) < 0 || setBool(s->fd, UDT_RCVSYN, nb == 0) < 0 ? -1 : 0;
}
int rLocal(vtl_sock* s, sockaddr* a, socklen_t* l) {
  int n = int(*l);
  int r = UDT::getsockname(s->fd, a, &n);
  *l = socklen_t(n);
  return r;
}
int rPeer(vtl_sock* s, sockaddr* a, socklen_t* l) {
  int n = int(*l);
  int r = UDT::getpeername(s->fd, a, &n);
  *l = socklen_t(n);
  return r;
}

}  // namespace

void vtl_sock_rudp_fill_ops(vtl_sock_ops* o) {
  o->startup = rStartup;
  o->cleanup = rCleanup;
  o->create = rCreate;
  o->close = rClose;
  o->bind = rBind;
  o->listen = rListen;
  o->accept = rAccept;
  o->connect_wait = rConnectWait;
  o->connect = rConnect;
  o->connect_state = rConnectState;
  o->wait_connect = rWaitConnect;
  o->select_one = rSelectOne;
  o->select_many = rSelectMany;
  o->send = rSend;
  o->recv = rRecv;
  o->sendv = rSendv;
  o->sendto = rSendto;
  o->recvfrom = rRecvfrom;
  o->set_sndbuf = rSetSnd;
  o->get_sndbuf = rGetSnd;
  o->set_rcvbuf = rSetRcv;
  o->get_rcvbuf = rGetRcv;
  o->set_mode = rSetMode;
  o->local_addr = rLocal;
  o->peer_addr = rPeer;
  o->nodelay = nullptr;  // no such option on RUDP sockets
}

int vtl_udt_sock_bind_udp(vtl_sock* s, int udpFd) {
  if (!s || s->type != VTL_SOCK_RUDP) return -1;
  return UDT::bind2(s->fd, udpFd) < 0 ? -1 : 0;
}

int vtl_sock_connect_session(vtl_sock* s, const sockaddr* a, socklen_t len, uint32_t sessionId) {
  if (!s || s->type != VTL_SOCK_RUDP) return -1;
  return UDT::connect_session(s->fd, a, int(len), sessionId);
}

static int pendingOf(vtl_sock* s, int opt) {
  if (!s || s->type != VTL_SOCK_RUDP) return -1;
  int v = 0, len = sizeof v;
  return UDT::getsockopt(s->fd, 0, opt, &v, &len) < 0 ? -1 : v;
}
int vtl_sock_rudp_send_pending(vtl_sock* s) { return pendingOf(s, UDT_SNDDATA); }
int vtl_sock_rudp_recv_pending(vtl_sock* s) { return pendingOf(s, UDT_RCVDATA); }

void vtl_udt_set_mss(int mss) { g_defaultMss = mss; }
void vtl_udt_set_packet_hooks(vtl_udt_hook recvHook, vtl_udt_hook) { UDT::set_packet_hook(recvHook); }
void vtl_udt_set_log(void (*fn)(const char*, int)) { UDT::set_log(fn); }
