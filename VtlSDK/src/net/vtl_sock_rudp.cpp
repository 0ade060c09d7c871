// RUDP handles in the socket layer: until the transport is linked in, every RUDP operation answers -1.
#include "VtlSDK/src/net/vtl_sock.h"

void vtl_sock_rudp_fill_ops(vtl_sock_ops*) {}
int vtl_udt_sock_bind_udp(vtl_sock*, int) { return -1; }
int vtl_sock_connect_session(vtl_sock*, const sockaddr*, socklen_t, uint32_t) { return -1; }
int vtl_sock_rudp_send_pending(vtl_sock*) { return -1; }
int vtl_sock_rudp_recv_pending(vtl_sock*) { return -1; }
