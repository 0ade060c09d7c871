#include "VtlSDK/src/net/vtl_sock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "platform/base/own_port.h"

namespace {

vtl_sock_ops g_ops[2];

int waitTime(int ms) { return ms < 0 ? INT_MAX : ms; }

int setNonBlocking(int fd, bool on) {
  int fl = fcntl(fd, F_GETFL, 0);
  if (fl < 0) return -1;
  fl = on ? (fl | O_NONBLOCK) : (fl & ~O_NONBLOCK);
  return fcntl(fd, F_SETFL, fl);
}

// Readiness by poll(): descriptors of any number work, unlike select's 1024-descriptor sets.
int pollOne(int fd, int* readable, int* writable, int ms) {
  pollfd p{fd, 0, 0};
  if (readable && *readable) p.events |= POLLIN;
  if (writable && *writable) p.events |= POLLOUT;
  int r;
  do r = poll(&p, 1, waitTime(ms));
  while (r < 0 && errno == EINTR);
  if (r > 0) {
    short err = short(POLLERR | POLLHUP | POLLNVAL);
    if (readable && *readable) *readable = (p.revents & (POLLIN | err)) ? 1 : 0;
    if (writable && *writable) *writable = (p.revents & (POLLOUT | err)) ? 1 : 0;
  }
  return r;
}

int sysWait(vtl_sock* s, bool forRead, int ms) {
  int r = forRead ? 1 : 0, w = forRead ? 0 : 1;
  return pollOne(s->fd, &r, &w, ms);
}

int sysCreate(vtl_sock* s, int family, int type, int protocol, int existing) {
  int fd = existing >= 0 ? existing : socket(family, type, protocol);
  if (fd < 0) return -1;
  setNonBlocking(fd, true);
  s->type = VTL_SOCK_SYSTEM;
  s->fd = fd;
  return 0;
}

int sysClose(vtl_sock* s) {
  if (s->fd != -1) ::close(s->fd);
  s->fd = -1;
  return 0;
}

// A socket bound to any port never shares it, whatever reuse its maker asked for (platform/base/own_port.h).
int sysBind(vtl_sock* s, const sockaddr* a, socklen_t len) { return tv::bindOwnPort(s->fd, a, len); }
int sysListen(vtl_sock* s, int backlog) { return ::listen(s->fd, backlog); }

int sysAccept(vtl_sock* s, vtl_sock* out, sockaddr* a, socklen_t* len) {
  int fd = ::accept4(s->fd, a, len, SOCK_NONBLOCK);
  if (fd < 0) return -1;
  out->type = VTL_SOCK_SYSTEM;
  out->fd = fd;
  return 0;
}

int sysConnectWait(vtl_sock* s, const sockaddr* a, socklen_t len) {
  setNonBlocking(s->fd, false);
  int r = ::connect(s->fd, a, len);
  setNonBlocking(s->fd, true);
  return r;
}

int sysConnect(vtl_sock* s, const sockaddr* a, socklen_t len) {
  int r = ::connect(s->fd, a, len);
  return (r == 0 || errno == EINPROGRESS || errno == EINTR) ? 0 : -1;
}

int sysConnectState(vtl_sock* s) {
  int err = 0;
  socklen_t l = sizeof err;
  if (getsockopt(s->fd, SOL_SOCKET, SO_ERROR, &err, &l) < 0) return -1;
  return err ? 1 : 0;
}

int sysWaitConnect(vtl_sock* s, int ms) {
  int r = sysWait(s, false, ms);
  if (r <= 0) return r;
  return sysConnectState(s) == 0 ? 1 : -1;
}

int sysSelectOne(vtl_sock* s, int* readable, int* writable, int ms) { return pollOne(s->fd, readable, writable, ms); }

int sysSelectMany(vtl_sock_ready* recs, int count, int ms) {
  if (count <= 0) {
    vtl_sleep_ms(ms);
    return 0;
  }
  std::vector<pollfd> p(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    p[size_t(i)].fd = recs[i].sock->fd;
    p[size_t(i)].events = short((recs[i].readable ? POLLIN : 0) | (recs[i].writable ? POLLOUT : 0));
    if (!p[size_t(i)].events) p[size_t(i)].fd = -1;
  }
  int r;
  do r = poll(p.data(), nfds_t(count), waitTime(ms));
  while (r < 0 && errno == EINTR);
  if (r > 0) {
    short err = short(POLLERR | POLLHUP | POLLNVAL);
    for (int i = 0; i < count; ++i) {
      short ev = p[size_t(i)].revents;
      if (recs[i].readable) recs[i].readable = (ev & (POLLIN | err)) ? 1 : 0;
      if (recs[i].writable) recs[i].writable = (ev & (POLLOUT | err)) ? 1 : 0;
    }
  }
  return r;
}

// Every send passes MSG_NOSIGNAL: a peer that closed never raises SIGPIPE.
int sysSendOnce(vtl_sock* s, const void* d, int len) {
  ssize_t n = ::send(s->fd, d, size_t(len), MSG_NOSIGNAL);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return int(n);
}

int sysSend(vtl_sock* s, const void* d, int len, int ms) {
  int r = sysSendOnce(s, d, len);
  if (r > 0) return r;
  int w = sysWait(s, false, ms);
  if (w <= 0) return w;
  return sysSendOnce(s, d, len);
}

int sysRecvOnce(vtl_sock* s, void* b, int size, int flags) {
  ssize_t n = ::recv(s->fd, b, size_t(size), flags);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  // An orderly close by the peer is an end, not "nothing yet": a reader must not wait on it forever.
  if (n == 0 && size > 0) return -1;
  return int(n);
}

int sysRecv(vtl_sock* s, void* b, int size, int ms, int flags) {
  int r = sysRecvOnce(s, b, size, flags);
  if (r > 0) return r;
  int w = sysWait(s, true, ms);
  if (w <= 0) return w;
  return sysRecvOnce(s, b, size, flags);
}

int sysSendv(vtl_sock* s, const vtl_iovec* v, int count) {
  int total = 0;
  for (int i = 0; i < count; ++i) {
    int r = sysSendOnce(s, v[i].data, v[i].len);
    if (r <= 0) {
      int w = 1;
      int rr = 0;
      int pr = pollOne(s->fd, &rr, &w, 0);
      return pr < 0 ? pr : total;
    }
    total += r;
    if (r < v[i].len) break;
  }
  return total;
}

int sysSendtoOnce(vtl_sock* s, const void* d, int len, const sockaddr* a, socklen_t alen) {
  ssize_t n = ::sendto(s->fd, d, size_t(len), MSG_NOSIGNAL, a, alen);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return int(n);
}

int sysSendto(vtl_sock* s, const void* d, int len, const sockaddr* a, socklen_t alen, int ms) {
  int r = sysSendtoOnce(s, d, len, a, alen);
  if (r > 0) return r;
  int w = sysWait(s, false, ms);
  if (w <= 0) return w;
  return sysSendtoOnce(s, d, len, a, alen);
}

int sysRecvfromOnce(vtl_sock* s, void* b, int size, sockaddr* a, socklen_t* alen) {
  ssize_t n = ::recvfrom(s->fd, b, size_t(size), 0, a, alen);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return int(n);
}

int sysRecvfrom(vtl_sock* s, void* b, int size, sockaddr* a, socklen_t* alen, int ms) {
  socklen_t keep = alen ? *alen : 0;
  int r = sysRecvfromOnce(s, b, size, a, alen);
  if (r > 0) return r;
  int w = sysWait(s, true, ms);
  if (w <= 0) return w;
  if (alen) *alen = keep;
  return sysRecvfromOnce(s, b, size, a, alen);
}

int sysSetOpt(vtl_sock* s, int opt, int v) { return setsockopt(s->fd, SOL_SOCKET, opt, &v, sizeof v); }
int sysGetOpt(vtl_sock* s, int opt, int* v) {
  socklen_t l = sizeof *v;
  return getsockopt(s->fd, SOL_SOCKET, opt, v, &l);
}
int sysSetSnd(vtl_sock* s, int b) { return sysSetOpt(s, SO_SNDBUF, b); }
int sysGetSnd(vtl_sock* s, int* b) { return sysGetOpt(s, SO_SNDBUF, b); }
int sysSetRcv(vtl_sock* s, int b) { return sysSetOpt(s, SO_RCVBUF, b); }
int sysGetRcv(vtl_sock* s, int* b) { return sysGetOpt(s, SO_RCVBUF, b); }
int sysSetMode(vtl_sock* s, int nb) { return setNonBlocking(s->fd, nb != 0); }
int sysLocal(vtl_sock* s, sockaddr* a, socklen_t* l) { return getsockname(s->fd, a, l); }
int sysPeer(vtl_sock* s, sockaddr* a, socklen_t* l) { return getpeername(s->fd, a, l); }
int sysNodelay(vtl_sock*, int) { return 0; }
int sysStartup(int) { return 0; }
void sysCleanup() {}

void fillSystem(vtl_sock_ops* o) {
  o->startup = sysStartup;
  o->cleanup = sysCleanup;
  o->create = sysCreate;
  o->close = sysClose;
  o->bind = sysBind;
  o->listen = sysListen;
  o->accept = sysAccept;
  o->connect_wait = sysConnectWait;
  o->connect = sysConnect;
  o->connect_state = sysConnectState;
  o->wait_connect = sysWaitConnect;
  o->select_one = sysSelectOne;
  o->select_many = sysSelectMany;
  o->send = sysSend;
  o->recv = sysRecv;
  o->sendv = sysSendv;
  o->sendto = sysSendto;
  o->recvfrom = sysRecvfrom;
  o->set_sndbuf = sysSetSnd;
  o->get_sndbuf = sysGetSnd;
  o->set_rcvbuf = sysSetRcv;
  o->get_rcvbuf = sysGetRcv;
  o->set_mode = sysSetMode;
  o->local_addr = sysLocal;
  o->peer_addr = sysPeer;
  o->nodelay = sysNodelay;
}

std::once_flag g_tablesOnce;
void ensureTables() {
  std::call_once(g_tablesOnce, [] {
    fillSystem(&g_ops[0]);
    vtl_sock_rudp_fill_ops(&g_ops[1]);
  });
}

const vtl_sock_ops* opsOf(const vtl_sock* s) {
  if (!s || (s->type != VTL_SOCK_SYSTEM && s->type != VTL_SOCK_RUDP)) return nullptr;
  ensureTables();
  return &g_ops[s->type];
}

vtl_sock* newHandle(int type) {
  void* p = VTL_MALLOC(sizeof(vtl_sock));
  if (!p) return nullptr;
  auto* s = new (p) vtl_sock();
  s->type = type;
  return s;
}

vtl_sock* createOf(int type, int family, int stype, int protocol, int existing) {
  ensureTables();
  const vtl_sock_ops& o = g_ops[type];
  if (!o.create) return nullptr;
  vtl_sock* s = newHandle(type);
  if (!s) return nullptr;
  if (o.create(s, family, stype, protocol, existing) < 0) {
    VTL_FREE(s);
    return nullptr;
  }
  return s;
}

}  // namespace

#define VTL_CALL(s, slot, ...)           \
  do {                                   \
    const vtl_sock_ops* o_ = opsOf(s);   \
    if (!o_ || !o_->slot) return -1;     \
    return o_->slot((s), ##__VA_ARGS__); \
  } while (0)

const vtl_sock_ops* vtl_sock_table(int type) {
  ensureTables();
  return type == 0 || type == 1 ? &g_ops[type] : nullptr;
}

int vtl_net_init(int startupFlag) {
  ensureTables();
  for (int t = 0; t < 2; ++t) {
    if (!g_ops[t].startup) continue;
    int r = g_ops[t].startup(startupFlag);
    if (r < 0) {
      VTL_LOG(1, VTL_LOG_ERROR, "net init: start-up of socket kind %d failed", t);
      vtl_resolver_stop();
      return r;
    }
  }
  vtl_resolver_start(86400, 60);
  return 0;
}

vtl_sock* vtl_sock_create(int family, int type, int protocol) {
  return createOf(VTL_SOCK_SYSTEM, family, type, protocol, -1);
}
vtl_sock* vtl_sock_create_rudp(int family, int type, int protocol) {
  return createOf(VTL_SOCK_RUDP, family, type, protocol, -1);
}
vtl_sock* vtl_sock_create_rudp_on(int family, int type, int protocol, int udpFd) {
  if (udpFd < 0) return nullptr;
  ensureTables();
  vtl_sock* s = createOf(VTL_SOCK_RUDP, family, type, protocol, -1);
  if (!s) return nullptr;
  if (vtl_udt_sock_bind_udp(s, udpFd) < 0) {
    vtl_sock_close(s);
    return nullptr;
  }
  return s;
}

int vtl_sock_close(vtl_sock* s) {
  const vtl_sock_ops* o = opsOf(s);
  if (!o || !o->close) return -1;
  o->close(s);
  VTL_FREE(s);
  return 0;
}

int vtl_sock_bind(vtl_sock* s, const sockaddr* a, socklen_t len) { VTL_CALL(s, bind, a, len); }
int vtl_sock_listen(vtl_sock* s, int backlog) { VTL_CALL(s, listen, backlog); }

vtl_sock* vtl_sock_accept(vtl_sock* s, sockaddr* a, socklen_t* len) {
  const vtl_sock_ops* o = opsOf(s);
  if (!o || !o->accept) return nullptr;
  vtl_sock* n = newHandle(s->type);
  if (!n) return nullptr;
  if (o->accept(s, n, a, len) < 0) {
    VTL_FREE(n);
    return nullptr;
  }
  return n;
}

int vtl_sock_connect(vtl_sock* s, const sockaddr* a, socklen_t len) { VTL_CALL(s, connect, a, len); }
int vtl_sock_check_connect(vtl_sock* s) { VTL_CALL(s, connect_state); }
int vtl_sock_wait_connect(vtl_sock* s, int ms) { VTL_CALL(s, wait_connect, ms); }
int vtl_sock_select(vtl_sock* s, int* r, int* w, int ms) { VTL_CALL(s, select_one, r, w, ms); }
int vtl_sock_wait_readable(vtl_sock* s, int ms) {
  int r = 1, w = 0;
  return vtl_sock_select(s, &r, &w, ms);
}
int vtl_sock_wait_writable(vtl_sock* s, int ms) {
  int r = 0, w = 1;
  return vtl_sock_select(s, &r, &w, ms);
}

int vtl_sock_finish_send(vtl_sock* s, int ms) {
  if (!s || s->type != VTL_SOCK_SYSTEM || s->fd < 0) return 0;
  if (::shutdown(s->fd, SHUT_WR) != 0) return errno == ENOTCONN ? 0 : -1;
  for (int waited = 0;; ++waited) {
    int unacked = 0;
    if (::ioctl(s->fd, SIOCOUTQ, &unacked) != 0) return -1;
    if (unacked <= 0) return 0;
    if (waited >= ms) return 1;
    vtl_sleep_ms(1);
  }
}

int vtl_sock_select_many(vtl_sock_ready* r, int count, int ms) {
  if (!r || count <= 0 || !r[0].sock) return -1;
  int type = r[0].sock->type;
  for (int i = 0; i < count; ++i)
    if (!r[i].sock || r[i].sock->type != type) return -1;
  const vtl_sock_ops* o = opsOf(r[0].sock);
  if (!o || !o->select_many) return -1;
  return o->select_many(r, count, ms);
}

int vtl_sock_send(vtl_sock* s, const void* d, int len, int ms) { VTL_CALL(s, send, d, len, ms); }
int vtl_sock_recv(vtl_sock* s, void* b, int size, int ms, int flags) { VTL_CALL(s, recv, b, size, ms, flags); }
int vtl_socket_send2(vtl_sock* s, const vtl_iovec* v, int count) { VTL_CALL(s, sendv, v, count); }
int vtl_sock_sendto(vtl_sock* s, const void* d, int len, const sockaddr* a, socklen_t alen, int ms) {
  VTL_CALL(s, sendto, d, len, a, alen, ms);
}
int vtl_sock_recvfrom(vtl_sock* s, void* b, int size, sockaddr* a, socklen_t* alen, int ms) {
  VTL_CALL(s, recvfrom, b, size, a, alen, ms);
}
int vtl_sock_set_sndbuf(vtl_sock* s, int bytes) { VTL_CALL(s, set_sndbuf, bytes); }
int vtl_sock_set_rcvbuf(vtl_sock* s, int bytes) { VTL_CALL(s, set_rcvbuf, bytes); }
int vtl_sock_set_blocking(vtl_sock* s, int nonblocking) { VTL_CALL(s, set_mode, nonblocking); }
int vtl_sock_getsockname(vtl_sock* s, sockaddr* a, socklen_t* len) { VTL_CALL(s, local_addr, a, len); }
int vtl_sock_getpeername(vtl_sock* s, sockaddr* a, socklen_t* len) { VTL_CALL(s, peer_addr, a, len); }
int vtl_sock_set_nodelay(vtl_sock* s, int flag) { VTL_CALL(s, nodelay, flag); }

int vtl_sock_get_type(const vtl_sock* s) { return s ? s->type : -1; }
int vtl_sock_get_fd(const vtl_sock* s) { return s && s->type == VTL_SOCK_SYSTEM ? s->fd : -1; }
int vtl_sock_detach_fd(vtl_sock* s) {
  if (!s || s->type != VTL_SOCK_SYSTEM) return -1;
  int fd = s->fd;
  s->fd = -1;
  return fd;
}
int vtl_sock_get_rudp_id(const vtl_sock* s) { return s && s->type == VTL_SOCK_RUDP ? s->fd : -1; }

int vtl_sockaddr_ntop(const sockaddr* a, socklen_t len, char* out, int size) {
  if (!a || !out || size <= 0) return -1;
  char host[NI_MAXHOST];
  if (getnameinfo(a, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST | NI_NUMERICSERV) != 0) return -1;
  if (char* pct = strchr(host, '%')) *pct = 0;
  if (strlen(host) >= size_t(size)) return -1;
  strcpy(out, host);
  return 0;
}

int vtl_sockaddr_parse(sockaddr* out, socklen_t* len, const char* text, int port) {
  return vtl_resolver_numeric(out, len, text, port, 0);
}

int vtl_sockaddr_same_host(const sockaddr* a, socklen_t alen, const sockaddr* b, socklen_t blen) {
  char x[NI_MAXHOST], y[NI_MAXHOST];
  if (vtl_sockaddr_ntop(a, alen, x, sizeof x) < 0 || vtl_sockaddr_ntop(b, blen, y, sizeof y) < 0) return -1;
  return strcmp(x, y) == 0 ? 0 : 1;
}

int vtl_sockaddr_port(const sockaddr* a) {
  if (!a) return -1;
  if (a->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(a)->sin_port);
  if (a->sa_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6*>(a)->sin6_port);
  return -1;
}

void vtl_sockaddr_set_port(sockaddr* a, int port) {
  if (!a) return;
  if (a->sa_family == AF_INET) reinterpret_cast<sockaddr_in*>(a)->sin_port = htons(uint16_t(port));
  if (a->sa_family == AF_INET6) reinterpret_cast<sockaddr_in6*>(a)->sin6_port = htons(uint16_t(port));
}

int vtl_inet_ntop(int family, const void* src, char* dst, socklen_t size) {
  return inet_ntop(family, src, dst, size) ? 0 : -1;
}
int vtl_inet_pton(int family, const char* src, void* dst) { return inet_pton(family, src, dst); }

int vtl_resolve(const char* host, int port, int familyHint, sockaddr* out, socklen_t* len, int ms) {
  return vtl_resolver_lookup(out, len, host, port, familyHint, ms);
}
