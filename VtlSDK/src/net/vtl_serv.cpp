#include "VtlSDK/src/net/vtl_serv.h"

#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/net/vtl_resolver.h"

namespace {

struct Entry {
  vtl_sock* sock;
  vtl_serv_cb onRead;
  vtl_serv_cb onWrite;
  vtl_serv_timer_cb onTimer;
  int64_t deadline;  // SDK ms; 0 = no timer
  void* user;
};

constexpr int kTimersPerScan = 32;
constexpr int kInitialReply = 16384;

}  // namespace

// The wait of a pass in progress on a locking set: a removal by another thread waits for it to end, since
// the wait reads the handles it took before it began.
struct ServWait {
  std::mutex mu;
  std::condition_variable ended;
  bool waiting = false;          // guarded by mu
  std::thread::id poller;        // guarded by mu
  std::vector<vtl_sock*> socks;  // guarded by mu: the handles the wait reads
};

struct vtl_serv {
  vtl_mutex* mu;   // none without locking
  ServWait* wait;  // locking sets only
  Entry entries[kVtlServMax];
  int count;
  vtl_sock_ready scratch[kVtlServMax];
  int64_t timerMark;
};

namespace {

struct Lock {
  explicit Lock(vtl_serv* s) : m(s->mu) { vtl_mutex_lock(m); }
  ~Lock() { vtl_mutex_unlock(m); }
  vtl_mutex* m;
};

int indexOf(vtl_serv* set, vtl_sock* s, int hint) {
  for (int i : {hint, hint + 1, hint - 1})
    if (i >= 0 && i < set->count && set->entries[i].sock == s) return i;
  for (int i = 0; i < set->count; ++i)
    if (set->entries[i].sock == s) return i;
  return -1;
}

}  // namespace

vtl_serv* vtl_serv_create(int locking) {
  void* p = VTL_CALLOC(sizeof(vtl_serv));
  if (!p) return nullptr;
  auto* set = static_cast<vtl_serv*>(p);
  if (locking) {
    set->mu = vtl_mutex_create();
    set->wait = new (std::nothrow) ServWait;
    if (!set->mu || !set->wait) {
      vtl_mutex_destroy(set->mu);
      delete set->wait;
      VTL_FREE(set);
      return nullptr;
    }
  }
  set->timerMark = vtl_steady_ms();
  return set;
}

void vtl_serv_destroy(vtl_serv* set) {
  if (!set) return;
  vtl_mutex_destroy(set->mu);
  delete set->wait;
  VTL_FREE(set);
}

int vtl_serv_add_sock(vtl_serv* set, vtl_sock* s, vtl_serv_cb onRead, vtl_serv_cb onWrite, vtl_serv_timer_cb onTimer,
                      void* user) {
  if (!set || !s) return -1;
  Lock g(set);
  if (indexOf(set, s, 0) >= 0) return 0;
  if (set->count >= kVtlServMax) return -1;
  set->entries[set->count++] = Entry{s, onRead, onWrite, onTimer, 0, user};
  return 0;
}

int vtl_serv_set_callbacks(vtl_serv* set, vtl_sock* s, vtl_serv_cb onRead, vtl_serv_cb onWrite,
                           vtl_serv_timer_cb onTimer, void* user) {
  if (!set) return -1;
  Lock g(set);
  int i = indexOf(set, s, 0);
  if (i < 0) return -1;
  Entry& e = set->entries[i];
  e.onRead = onRead;
  e.onWrite = onWrite;
  e.onTimer = onTimer;
  e.user = user;
  return 0;
}

int vtl_serv_set_timer(vtl_serv* set, vtl_sock* s, int flag, int64_t deadlineMs) {
  if (!set || flag != 0) return -1;
  Lock g(set);
  int i = indexOf(set, s, 0);
  if (i < 0) return -1;
  set->entries[i].deadline = deadlineMs;
  return 0;
}

int vtl_serv_del_sock(vtl_serv* set, vtl_sock* s) {
  if (!set) return -1;
  {
    Lock g(set);
    int i = indexOf(set, s, 0);
    if (i < 0) return -1;
    memmove(&set->entries[i], &set->entries[i + 1], sizeof(Entry) * size_t(set->count - i - 1));
    set->count--;
  }
  if (ServWait* w = set->wait) {
    std::unique_lock<std::mutex> wl(w->mu);
    auto busy = [&] {
      return w->waiting && w->poller != std::this_thread::get_id() &&
             std::find(w->socks.begin(), w->socks.end(), s) != w->socks.end();
    };
    // Bounded: a pass waits at most its own `ms`; the bound only guards against a poller that never returns.
    w->ended.wait_for(wl, std::chrono::seconds(5), [&] { return !busy(); });
  }
  return 0;
}

int vtl_serv_count(vtl_serv* set) {
  if (!set) return 0;
  Lock g(set);
  return set->count;
}

int vtl_serv_poll(vtl_serv* set, int ms) {
  if (!set) return -1;
  int n;
  {
    Lock g(set);
    n = set->count;
    for (int i = 0; i < n; ++i) {
      const Entry& e = set->entries[i];
      set->scratch[i] = vtl_sock_ready{e.sock, e.onRead ? 1 : 0, e.onWrite ? 1 : 0};
    }
    // Published with the snapshot, so a removal either comes first or sees the wait.
    if (set->wait && n > 0) {
      std::lock_guard<std::mutex> wl(set->wait->mu);
      set->wait->waiting = true;
      set->wait->poller = std::this_thread::get_id();
      set->wait->socks.assign(size_t(n), nullptr);
      for (int i = 0; i < n; ++i) set->wait->socks[size_t(i)] = set->scratch[i].sock;
    }
  }
  int ready = 0, called = 0;
  if (n == 0) {
    vtl_sleep_ms(ms);
  } else if (n == 1) {
    vtl_sock_ready& r = set->scratch[0];
    ready = vtl_sock_select(r.sock, &r.readable, &r.writable, ms);
  } else {
    ready = vtl_sock_select_many(set->scratch, n, ms);
  }
  if (set->wait && n > 0) {
    std::lock_guard<std::mutex> wl(set->wait->mu);
    set->wait->waiting = false;
    set->wait->socks.clear();
    set->wait->ended.notify_all();
  }
  if (ready < 0) return ready;
  if (ready > 0) {
    for (int i = 0; i < n; ++i) {
      vtl_sock_ready r = set->scratch[i];
      for (int which = 0; which < 2; ++which) {
        if (!(which == 0 ? r.readable : r.writable)) continue;
        vtl_serv_cb cb = nullptr;
        void* user = nullptr;
        {
          Lock g(set);
          int at = indexOf(set, r.sock, i);
          if (at < 0) break;  // removed by an earlier callback
          cb = which == 0 ? set->entries[at].onRead : set->entries[at].onWrite;
          user = set->entries[at].user;
        }
        if (cb) {
          cb(r.sock, user);
          ++called;
        }
      }
    }
  }
  // Due timers, collected under the lock and called outside it.
  if (vtl_time_elapsed(&set->timerMark, 10) != 0) {
    struct Due {
      vtl_sock* sock;
      vtl_serv_timer_cb cb;
      void* user;
    } due[kTimersPerScan];
    int nd = 0;
    {
      Lock g(set);
      int64_t now = vtl_steady_ms();
      for (int i = 0; i < set->count && nd < kTimersPerScan; ++i) {
        Entry& e = set->entries[i];
        if (e.deadline == 0 || e.deadline > now) continue;
        e.deadline = 0;
        if (e.onTimer) due[nd++] = Due{e.sock, e.onTimer, e.user};
      }
    }
    for (int i = 0; i < nd; ++i) due[i].cb(due[i].sock, 0, due[i].user);
  }
  return called;
}

// ---- RPC request

struct vtl_rpc {
  vtl_rpc_data req;
  vtl_rpc_cb cb;
  void* user;
  vtl_serv* set;
  vtl_sock* sock;
  int connected;
  int sent;
  char* reply;
  int cap;
  int got;
  int result;
  int finished;
};

namespace {

void rpcFinish(vtl_rpc* r, int code) {
  r->result = code;
  r->finished = 1;
  // The error is reported once: the socket keeps its place in the set but no longer calls back.
  vtl_serv_set_callbacks(r->set, r->sock, nullptr, nullptr, nullptr, r);
  vtl_serv_set_timer(r->set, r->sock, 0, 0);
  r->cb(r, code, nullptr, 0, nullptr, 0, r->user);
}

void rpcRead(vtl_sock* s, void* user);
void rpcSend(vtl_sock* s, void* user);

void rpcTimeout(vtl_sock*, int, void* user) {
  auto* r = static_cast<vtl_rpc*>(user);
  if (!r->finished) rpcFinish(r, r->connected ? VTL_ERR_TIMEOUT : VTL_ERR_CONNECT_TIMEOUT);
}

void rpcRead(vtl_sock* s, void* user) {
  auto* r = static_cast<vtl_rpc*>(user);
  if (r->finished) return;
  if (!r->reply) {
    r->reply = static_cast<char*>(VTL_MALLOC(kInitialReply));
    if (!r->reply) return rpcFinish(r, VTL_ERR_NOMEM);
    r->cap = kInitialReply;
  }
  int n = vtl_sock_recv(s, r->reply + r->got, r->cap - r->got, 0, 0);
  if (n <= 0) {
    if (n == 0 && vtl_sock_wait_readable(s, 0) == 0) return;  // nothing yet after all
    return rpcFinish(r, r->sent < r->req.len ? VTL_ERR_SEND : VTL_ERR_RECV);
  }
  r->got += n;
  sockaddr_storage peer{};
  socklen_t plen = sizeof peer;
  if (vtl_sock_getpeername(s, reinterpret_cast<sockaddr*>(&peer), &plen) < 0) plen = 0;
  int a = r->cb(r, 0, r->reply, r->got, reinterpret_cast<sockaddr*>(&peer), plen, r->user);
  if (a < 0) return rpcFinish(r, VTL_ERR_PARSE);
  if (a > 0) {
    r->finished = 1;
    vtl_serv_set_callbacks(r->set, r->sock, nullptr, nullptr, nullptr, r);
    vtl_serv_set_timer(r->set, r->sock, 0, 0);
    return;
  }
  if (r->got == r->cap) {
    if (r->cap >= kVtlReplyCap) return rpcFinish(r, VTL_ERR_PARSE);  // replies are capped
    char* bigger = static_cast<char*>(VTL_REALLOC(r->reply, size_t(r->cap) * 2));
    if (!bigger) return rpcFinish(r, VTL_ERR_NOMEM);
    r->reply = bigger;
    r->cap *= 2;
  }
}

void rpcSend(vtl_sock* s, void* user) {
  auto* r = static_cast<vtl_rpc*>(user);
  if (r->finished) return;
  int n = r->sent < r->req.len ? vtl_sock_send(s, r->req.data + r->sent, r->req.len - r->sent, 0) : 0;
  if (r->sent < r->req.len && n <= 0) return rpcFinish(r, VTL_ERR_SEND);
  r->sent += n > 0 ? n : 0;
  if (r->sent >= r->req.len) vtl_serv_set_callbacks(r->set, s, rpcRead, nullptr, rpcTimeout, r);
}

void rpcConnected(vtl_sock* s, void* user) {
  auto* r = static_cast<vtl_rpc*>(user);
  if (r->finished) return;
  if (vtl_sock_check_connect(s) != 0) return rpcFinish(r, VTL_ERR_CONNECT);
  r->connected = 1;
  vtl_serv_set_callbacks(r->set, s, rpcRead, rpcSend, rpcTimeout, r);
  rpcSend(s, user);
}

}  // namespace

vtl_rpc* vtl_rpc_request(vtl_serv* set, const sockaddr* addr, socklen_t alen, const vtl_rpc_data* req, vtl_rpc_cb cb,
                         int timeoutMs, void* user, int* error) {
  int dummy;
  if (!error) error = &dummy;
  if (!set || !addr || alen <= 0 || !req || !cb || (!req->data && req->len > 0) || req->len < 0) {
    *error = VTL_ERR_PARAM;
    return nullptr;
  }
  auto* r = static_cast<vtl_rpc*>(VTL_CALLOC(sizeof(vtl_rpc)));
  if (!r) {
    *error = VTL_ERR_NOMEM;
    return nullptr;
  }
  r->req = *req;
  r->cb = cb;
  r->user = user;
  r->set = set;
  r->sock = vtl_sock_create(addr->sa_family, SOCK_STREAM, 0);
  int err = 0;
  if (!r->sock)
    err = VTL_ERR_CREATE_SOCKET;
  else if (vtl_serv_add_sock(set, r->sock, nullptr, rpcConnected, rpcTimeout, r) < 0)
    err = VTL_ERR_BIND_SERVICE;
  else if (timeoutMs > 0 && vtl_serv_set_timer(set, r->sock, 0, vtl_steady_ms() + timeoutMs) < 0)
    err = VTL_ERR_BIND_SERVICE;
  else if (vtl_sock_connect(r->sock, addr, alen) < 0)
    err = VTL_ERR_CONNECT;
  if (err) {
    if (r->sock) {
      vtl_serv_del_sock(set, r->sock);
      vtl_sock_close(r->sock);
    }
    VTL_FREE(r);  // the request data stays the caller's
    *error = err;
    VTL_LOG(1, VTL_LOG_ERROR, "rpc request failed: %s", vtl_strerror(err));
    return nullptr;
  }
  *error = 0;
  return r;
}

void vtl_rpc_free(vtl_rpc* r) {
  if (!r) return;
  if (r->req.owned) VTL_FREE(r->req.data);
  vtl_serv_del_sock(r->set, r->sock);
  vtl_sock_close(r->sock);
  VTL_FREE(r->reply);
  VTL_FREE(r);
}

void* vtl_rpc_get_user_data(vtl_rpc* r) { return r ? r->user : nullptr; }

// ---- HTTP POST

struct vtl_http {
  int done;
  int error;
  int status;
  char* body;
  int bodyLen;
  vtl_rpc* rpc;
  vtl_http_cb cb;
  void* user;
};

int vtl_http_parse_url(const char* url, char* host, int hostSize, int* port, const char** path) {
  if (!url || !host || hostSize <= 0 || !port || strncasecmp(url, "http://", 7) != 0) return VTL_ERR_PARSE_ADDR;
  const char* h = url + 7;
  size_t hl = strcspn(h, ":/");
  if (hl == 0 || hl >= size_t(hostSize)) return VTL_ERR_PARSE_ADDR;
  memcpy(host, h, hl);
  host[hl] = 0;
  const char* rest = h + hl;
  long p = 80;
  if (*rest == ':') {
    ++rest;
    p = 0;
    while (*rest >= '0' && *rest <= '9') {
      p = p * 10 + (*rest++ - '0');
      if (p > 65535) return VTL_ERR_PARSE_ADDR;
    }
  }
  if (p <= 0) return VTL_ERR_PARSE_ADDR;
  const char* slash = strchr(rest, '/');
  *port = int(p);
  if (path) *path = slash ? slash : "/";
  return 0;
}

int vtl_http_parse_reply(const char* d, int len, int* status, int* bodyOffset, int* bodyLen) {
  if (!d || len < 0) return -1;
  if (len < 5) return strncasecmp(d, "HTTP/", size_t(len)) == 0 ? 0 : -1;
  if (strncasecmp(d, "HTTP/", 5) != 0) return -1;
  const char* end = static_cast<const char*>(memmem(d, size_t(len), "\r\n\r\n", 4));
  if (!end) return len >= kVtlReplyCap ? -1 : 0;
  int head = int(end - d) + 4;
  int st = 0;
  const char* sp = static_cast<const char*>(memchr(d, ' ', size_t(head)));
  if (sp)
    for (const char* c = sp + 1; c < d + head && *c >= '0' && *c <= '9' && st < 100000; ++c) st = st * 10 + (*c - '0');
  long clen = 0;
  bool haveLen = false;
  for (const char* line = d; line < d + head && !haveLen;) {
    const char* nl = static_cast<const char*>(memchr(line, '\n', size_t(d + head - line)));
    const char* lineEnd = nl ? nl : d + head;
    if (lineEnd - line >= 16 && strncasecmp(line, "Content-Length: ", 16) == 0) {
      haveLen = true;
      const char* c = line + 16;
      if (c >= lineEnd || *c < '0' || *c > '9') return -1;
      for (; c < lineEnd && *c >= '0' && *c <= '9'; ++c) {
        clen = clen * 10 + (*c - '0');
        if (clen > kVtlReplyCap) return -1;  // bigger than any reply we take
      }
    }
    line = nl ? nl + 1 : d + head;
  }
  if (int64_t(head) + clen > kVtlReplyCap) return -1;
  if (len < head + clen) return 0;
  if (status) *status = st;
  if (bodyOffset) *bodyOffset = head;
  if (bodyLen) *bodyLen = int(clen);
  return head + int(clen);
}

namespace {

int httpReply(vtl_rpc* rpc, int error, const char* data, int len, const sockaddr* peer, socklen_t plen, void* user) {
  auto* h = static_cast<vtl_http*>(user);
  if (error != 0) {
    h->error = error;
    if (h->rpc) h->cb(h, error, 0, nullptr, 0, peer, plen, h->user);
    return -1;
  }
  int status = 0, off = 0, blen = 0;
  int r = vtl_http_parse_reply(data, len, &status, &off, &blen);
  if (r <= 0) return r;
  h->body = static_cast<char*>(VTL_MALLOC(size_t(blen) + 1));
  if (!h->body) return -1;
  memcpy(h->body, data + off, size_t(blen));
  h->body[blen] = 0;
  h->bodyLen = blen;
  h->status = status;
  h->done = 1;
  (void)rpc;
  h->cb(h, 0, status, h->body, blen, peer, plen, h->user);
  return r;
}

}  // namespace

vtl_http* vtl_rpc_http_post(vtl_serv* set, const char* method, const char* url, const char* body, int bodyLen,
                            vtl_http_cb cb, int timeoutMs, void* user, int* error) {
  int dummy;
  if (!error) error = &dummy;
  if (!set || !method || !url || !cb || bodyLen < 0 || (bodyLen > 0 && !body)) {
    *error = VTL_ERR_PARAM;
    return nullptr;
  }
  char host[256];
  int port = 0;
  const char* path = "/";
  if (vtl_http_parse_url(url, host, sizeof host, &port, &path) < 0) {
    *error = VTL_ERR_PARSE_ADDR;
    VTL_LOG(1, VTL_LOG_ERROR, "http post: bad url");
    return nullptr;
  }
  sockaddr_storage addr{};
  socklen_t alen = sizeof addr;
  if (vtl_resolve(host, port, VTL_FAMILY_ANY, reinterpret_cast<sockaddr*>(&addr), &alen, 5000) < 0) {
    *error = VTL_ERR_PARSE_ADDR;
    VTL_LOG(1, VTL_LOG_ERROR, "http post: cannot resolve %s", host);
    return nullptr;
  }
  constexpr int kHeadMax = 32768;
  char* text = static_cast<char*>(VTL_MALLOC(size_t(bodyLen) + kHeadMax));
  if (!text) {
    *error = VTL_ERR_NOMEM;
    return nullptr;
  }
  int head =
      snprintf(text, kHeadMax, "%s %s HTTP/1.1\r\nHost: %s\r\nContent-Length: %d\r\n\r\n", method, path, host, bodyLen);
  if (head < 0 || head >= kHeadMax) {
    VTL_FREE(text);
    *error = VTL_ERR_SERIAL;
    return nullptr;
  }
  if (bodyLen) memcpy(text + head, body, size_t(bodyLen));
  auto* h = static_cast<vtl_http*>(VTL_CALLOC(sizeof(vtl_http)));
  if (!h) {
    VTL_FREE(text);
    *error = VTL_ERR_NOMEM;
    return nullptr;
  }
  h->cb = cb;
  h->user = user;
  vtl_rpc_data req{1, text, head + bodyLen};
  h->rpc = vtl_rpc_request(set, reinterpret_cast<sockaddr*>(&addr), alen, &req, httpReply, timeoutMs, h, error);
  if (!h->rpc) {
    VTL_FREE(text);
    VTL_FREE(h);
    return nullptr;
  }
  return h;
}

void vtl_rpc_http_free(vtl_http* h) {
  if (!h) return;
  vtl_rpc_free(h->rpc);
  VTL_FREE(h->body);
  VTL_FREE(h);
}
