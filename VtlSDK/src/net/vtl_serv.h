// A polling set of up to 1024 socket handles, each with a readable, a writable and a one-shot timer
// callback; its owner's thread calls vtl_serv_poll in a loop. On top of it: an RPC request (one TCP
// exchange with a server) and an HTTP POST (an RPC whose reply is read by Content-Length).
#pragma once

#include <sys/socket.h>

#include <cstdint>

#include "VtlSDK/src/net/vtl_sock.h"

struct vtl_serv;
struct vtl_rpc;
struct vtl_http;

constexpr int kVtlServMax = 1024;
constexpr int kVtlReplyCap = 1 << 20;  // a reply longer than this is refused (-19)

typedef void (*vtl_serv_cb)(vtl_sock* s, void* user);
typedef void (*vtl_serv_timer_cb)(vtl_sock* s, int flag, void* user);

vtl_serv* vtl_serv_create(int locking);
void vtl_serv_destroy(vtl_serv* set);
int vtl_serv_add_sock(vtl_serv* set, vtl_sock* s, vtl_serv_cb onRead, vtl_serv_cb onWrite, vtl_serv_timer_cb onTimer,
                      void* user);
int vtl_serv_set_callbacks(vtl_serv* set, vtl_sock* s, vtl_serv_cb onRead, vtl_serv_cb onWrite,
                           vtl_serv_timer_cb onTimer, void* user);
int vtl_serv_set_timer(vtl_serv* set, vtl_sock* s, int flag, int64_t deadlineMs);
// Takes `s` out of the set. On a locking set, when another thread's pass is waiting on `s` right now,
// returns once that wait has ended (at most the pass's `ms`), so the caller may then close `s`.
int vtl_serv_del_sock(vtl_serv* set, vtl_sock* s);
int vtl_serv_count(vtl_serv* set);
// One pass: wait up to `ms` for readiness, call the ready callbacks outside the set's lock, fire due
// timers (at most once per 10 ms, at most 32 per scan). The number of readiness callbacks called.
int vtl_serv_poll(vtl_serv* set, int ms);

struct vtl_rpc_data {
  int owned;  // 1: the request frees `data`
  char* data;
  int len;
};
// Reply callback: error 0 with the bytes so far (answer <0 refuse, 0 need more, >0 complete), or an error
// code with no data.
typedef int (*vtl_rpc_cb)(vtl_rpc* r, int error, const char* data, int len, const sockaddr* peer, socklen_t plen,
                          void* user);
vtl_rpc* vtl_rpc_request(vtl_serv* set, const sockaddr* addr, socklen_t alen, const vtl_rpc_data* req, vtl_rpc_cb cb,
                         int timeoutMs, void* user, int* error);
void vtl_rpc_free(vtl_rpc* r);
void* vtl_rpc_get_user_data(vtl_rpc* r);

typedef void (*vtl_http_cb)(vtl_http* h, int error, int status, const char* body, int len, const sockaddr* peer,
                            socklen_t plen, void* user);
vtl_http* vtl_rpc_http_post(vtl_serv* set, const char* method, const char* url, const char* body, int bodyLen,
                            vtl_http_cb cb, int timeoutMs, void* user, int* error);
void vtl_rpc_http_free(vtl_http* h);

// The reply reader of an HTTP request over the bytes received so far: <0 refuse, 0 need more, >0 the
// reply's length; fills status, body offset and body length when complete. Peer input; fuzzed.
int vtl_http_parse_reply(const char* data, int len, int* status, int* bodyOffset, int* bodyLen);
// Splits "http://host[:port][/path]": 0 or -5.
int vtl_http_parse_url(const char* url, char* host, int hostSize, int* port, const char** path);
