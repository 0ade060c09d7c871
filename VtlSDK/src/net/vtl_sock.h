// One socket handle over system sockets (TCP, UDP) and sockets of the SDK's reliable-UDP transport.
// Every socket is non-blocking underneath; the layer gives blocking-with-time-out semantics by waiting
// for readiness and trying once more, and reports "nothing yet" as 0 rather than as an error.
// Time-outs are milliseconds; negative means no practical limit.
#pragma once

#include <sys/socket.h>

#include <cstdint>

enum : int { VTL_SOCK_SYSTEM = 0, VTL_SOCK_RUDP = 1 };

struct vtl_sock {
  int type = VTL_SOCK_SYSTEM;
  int fd = -1;  // system descriptor or RUDP socket id
};

struct vtl_iovec {
  const void* data;
  int len;
};

struct vtl_sock_ready {
  vtl_sock* sock;
  int readable;
  int writable;
};

// The operation table of one socket kind, slot by slot; an empty slot answers -1.
struct vtl_sock_ops {
  int (*startup)(int flag);
  void (*cleanup)();
  int (*create)(vtl_sock* s, int family, int type, int protocol, int existing);
  int (*close)(vtl_sock* s);
  int (*bind)(vtl_sock* s, const sockaddr* a, socklen_t len);
  int (*listen)(vtl_sock* s, int backlog);
  int (*accept)(vtl_sock* s, vtl_sock* out, sockaddr* a, socklen_t* len);
  int (*connect_wait)(vtl_sock* s, const sockaddr* a, socklen_t len);
  int (*connect)(vtl_sock* s, const sockaddr* a, socklen_t len);
  int (*connect_state)(vtl_sock* s);
  int (*wait_connect)(vtl_sock* s, int ms);
  int (*select_one)(vtl_sock* s, int* readable, int* writable, int ms);
  int (*select_many)(vtl_sock_ready* r, int count, int ms);
  int (*send)(vtl_sock* s, const void* data, int len, int ms);
  int (*recv)(vtl_sock* s, void* buf, int size, int ms, int flags);
  int (*sendv)(vtl_sock* s, const vtl_iovec* v, int count);
  void* unused16;
  int (*sendto)(vtl_sock* s, const void* data, int len, const sockaddr* a, socklen_t alen, int ms);
  int (*recvfrom)(vtl_sock* s, void* buf, int size, sockaddr* a, socklen_t* alen, int ms);
  int (*set_sndbuf)(vtl_sock* s, int bytes);
  int (*get_sndbuf)(vtl_sock* s, int* bytes);
  int (*set_rcvbuf)(vtl_sock* s, int bytes);
  int (*get_rcvbuf)(vtl_sock* s, int* bytes);
  int (*set_mode)(vtl_sock* s, int nonblocking);
  int (*local_addr)(vtl_sock* s, sockaddr* a, socklen_t* len);
  int (*peer_addr)(vtl_sock* s, sockaddr* a, socklen_t* len);
  int (*nodelay)(vtl_sock* s, int flag);
};

// Fills both tables, starts each kind, then the name resolver. 0 or the failing start-up's error.
int vtl_net_init(int startupFlag);
// The RUDP kind fills its table here (the transport's adapter); without it RUDP handles answer -1.
void vtl_sock_rudp_fill_ops(vtl_sock_ops* ops);

vtl_sock* vtl_sock_create(int family, int type, int protocol);
vtl_sock* vtl_sock_create_rudp(int family, int type, int protocol);
vtl_sock* vtl_sock_create_rudp_on(int family, int type, int protocol, int udpFd);
int vtl_sock_close(vtl_sock* s);
int vtl_sock_bind(vtl_sock* s, const sockaddr* a, socklen_t len);
int vtl_sock_listen(vtl_sock* s, int backlog);
vtl_sock* vtl_sock_accept(vtl_sock* s, sockaddr* a, socklen_t* len);
int vtl_sock_connect(vtl_sock* s, const sockaddr* a, socklen_t len);
int vtl_sock_check_connect(vtl_sock* s);
int vtl_sock_wait_connect(vtl_sock* s, int ms);
int vtl_sock_select(vtl_sock* s, int* readable, int* writable, int ms);
int vtl_sock_wait_readable(vtl_sock* s, int ms);
int vtl_sock_wait_writable(vtl_sock* s, int ms);
// Ends the sending side of a TCP socket and waits, at most `ms`, until the peer has acknowledged every byte
// sent. A close with unread bytes in the receive buffer resets the link and drops whatever the kernel still
// held back (small writes wait while earlier ones are in flight), so the last words must be taken first.
// Nothing to do for other sockets. 0 when everything was taken, 1 on the time-out, -1 on an error.
int vtl_sock_finish_send(vtl_sock* s, int ms);
int vtl_sock_select_many(vtl_sock_ready* r, int count, int ms);
int vtl_sock_send(vtl_sock* s, const void* data, int len, int ms);
int vtl_sock_recv(vtl_sock* s, void* buf, int size, int ms, int flags);
int vtl_socket_send2(vtl_sock* s, const vtl_iovec* v, int count);
int vtl_sock_sendto(vtl_sock* s, const void* data, int len, const sockaddr* a, socklen_t alen, int ms);
int vtl_sock_recvfrom(vtl_sock* s, void* buf, int size, sockaddr* a, socklen_t* alen, int ms);
int vtl_sock_set_sndbuf(vtl_sock* s, int bytes);
int vtl_sock_set_rcvbuf(vtl_sock* s, int bytes);
int vtl_sock_set_blocking(vtl_sock* s, int nonblocking);
int vtl_sock_getsockname(vtl_sock* s, sockaddr* a, socklen_t* len);
int vtl_sock_getpeername(vtl_sock* s, sockaddr* a, socklen_t* len);
int vtl_sock_set_nodelay(vtl_sock* s, int flag);

int vtl_sock_get_type(const vtl_sock* s);
int vtl_sock_get_fd(const vtl_sock* s);
int vtl_sock_detach_fd(vtl_sock* s);
int vtl_sock_get_rudp_id(const vtl_sock* s);
int vtl_udt_sock_bind_udp(vtl_sock* s, int udpFd);
int vtl_sock_connect_session(vtl_sock* s, const sockaddr* a, socklen_t len, uint32_t sessionId);
int vtl_sock_rudp_send_pending(vtl_sock* s);
int vtl_sock_rudp_recv_pending(vtl_sock* s);

// SDK settings of the reliable-UDP transport: default segment size for new RUDP sockets (0: none), the
// hook for datagrams on a shared port that are not RUDP packets (the second hook is not kept), the log.
typedef void (*vtl_udt_hook)(int fd, const char* data, int len, const sockaddr* from, int fromlen);
void vtl_udt_set_mss(int mss);
void vtl_udt_set_packet_hooks(vtl_udt_hook recvHook, vtl_udt_hook unused);
void vtl_udt_set_log(void (*fn)(const char* text, int len));

int vtl_resolve(const char* host, int port, int familyHint, sockaddr* out, socklen_t* len, int ms);
int vtl_sockaddr_ntop(const sockaddr* a, socklen_t len, char* out, int size);
int vtl_sockaddr_parse(sockaddr* out, socklen_t* len, const char* text, int port);
int vtl_sockaddr_same_host(const sockaddr* a, socklen_t alen, const sockaddr* b, socklen_t blen);
int vtl_sockaddr_port(const sockaddr* a);
void vtl_sockaddr_set_port(sockaddr* a, int port);
int vtl_inet_ntop(int family, const void* src, char* dst, socklen_t size);
int vtl_inet_pton(int family, const char* src, void* dst);

// Internal to the RUDP adapter: the system handle's table, for reuse of the readiness wait.
const vtl_sock_ops* vtl_sock_table(int type);
