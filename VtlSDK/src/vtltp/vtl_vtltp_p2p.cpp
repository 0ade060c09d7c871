// System commands that move a relayed connection to a direct path: the NAT traversal request that trades
// candidate addresses with the peer, and the p2p connect that names the existing connection on a second
// socket so that its path can be handed over.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#define CLOG(ctx, lvl, ...) vtl_log_write((ctx)->side, (lvl), __FILE__, __LINE__, __VA_ARGS__)

int vtl_vtltp_read_addrs(ProtobufCBinaryData* compact, size_t compactCount, ProtobufCBinaryData* legacy,
                         size_t legacyCount, sockaddr_storage* out, int cap) {
  int n = 0;
  if (compactCount > 0) {
    for (size_t i = 0; i < compactCount && n < cap; ++i, ++n) {
      out[n] = sockaddr_storage{};
      if (vtl_sockaddr_decode(compact[i].data, int(compact[i].len), reinterpret_cast<sockaddr*>(&out[n]),
                              int(sizeof out[n])) <= 0)
        out[n] = sockaddr_storage{};
    }
    return n;
  }
  for (size_t i = 0; i < legacyCount && n < cap; ++i, ++n) {
    out[n] = sockaddr_storage{};
    sockaddr_in a{};
    if (vtl_sockaddr_decode_legacy(legacy[i].data, int(legacy[i].len), &a) == 0) memcpy(&out[n], &a, sizeof a);
  }
  return n;
}

namespace {
// One side's addresses as a traversal message carries them: every address in the compact list, the IPv4
// ones also in the legacy list, and the UPnP-mapped ones in the compact form.
struct AddrLists {
  uint8_t compact[kVtlNatMaxAddrs][20], legacy[kVtlNatMaxAddrs][16], upnpBytes[kVtlNatMaxAddrs][20];
  ProtobufCBinaryData v2[kVtlNatMaxAddrs], v1[kVtlNatMaxAddrs], vu[kVtlNatMaxAddrs];
  size_t n2 = 0, n1 = 0, nu = 0;

  void fill(const sockaddr_storage* pub, int pubCount, const sockaddr_storage* upnp, int upnpCount) {
    for (int i = 0; pub && i < pubCount && i < kVtlNatMaxAddrs; ++i) {
      const auto* a = reinterpret_cast<const sockaddr*>(&pub[i]);
      int len = vtl_sockaddr_encode(a, compact[n2], 20);
      if (len > 0) v2[n2] = {size_t(len), compact[n2]}, ++n2;
      if (a->sa_family == AF_INET) {
        vtl_sockaddr_encode_legacy(reinterpret_cast<const sockaddr_in*>(a), legacy[n1]);
        v1[n1] = {16, legacy[n1]};
        ++n1;
      }
    }
    for (int i = 0; upnp && i < upnpCount && i < kVtlNatMaxAddrs; ++i) {
      int len = vtl_sockaddr_encode(reinterpret_cast<const sockaddr*>(&upnp[i]), upnpBytes[nu], 20);
      if (len > 0) vu[nu] = {size_t(len), upnpBytes[nu]}, ++nu;
    }
  }
};
}  // namespace

int vtl_vtltp_start_nat_traversal(vtl_vtltp_ctx* ctx, const sockaddr_storage* pub, int pubCount,
                                  const sockaddr_storage* upnp, int upnpCount, int tryUpnp, int firstAttempt) {
  (void)firstAttempt;  // the request carries no attempt number
  if (!pub || pubCount <= 0) return VTL_ERR_PARAM;
  if (vtl_sock_get_type(ctx->sock.sendSock) != VTL_SOCK_RUDP || ctx->state != VTLTP_STATE_CONNECTED)
    return VTL_ERR_HANDLE;
  if (!upnp || upnpCount < 0 || !tryUpnp) upnpCount = 0;
  AddrLists l;
  l.fill(pub, pubCount, upnp, upnpCount);
  size_t n2 = l.n2, nu = l.nu;
  VtlVtltpRpcNatTraversalParam p = VTL_VTLTP_RPC_NAT_TRAVERSAL_PARAM__INIT;
  p.n_pub_addrs = l.n1;
  p.pub_addrs = l.v1;
  p.n_pub_addrs2 = n2;
  p.pub_addrs2 = l.v2;
  p.has_proto_ver = 1;
  p.proto_ver = 1;
  p.has_try_upnp_addr = 1;
  p.try_upnp_addr = tryUpnp ? 1 : 0;
  p.n_upnp_addrs = nu;
  p.upnp_addrs = l.vu;
  int len = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&p.base, 0, &len);
  int r = packed ? vtl_vtltp_send_sys_rpc_request(ctx, VTLTP_CMD_NAT_TRAVERSAL, packed, len) : VTL_ERR;
  if (packed) VTL_FREE(packed);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "write nat traversal cmd failed, conn=%d, addr_num=%d", ctx->connId, int(n2));
    CLOG(ctx, VTL_LOG_ERROR, "start nat traversal failed, conn=%d, ver=%d, ret=%d, addr_num=%d, upnp_addr_num=%d",
         ctx->connId, 1, r, int(n2), int(nu));
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "send nat traversal cmd, conn=%d, addr_num=%d", ctx->connId, int(n2));
  CLOG(ctx, VTL_LOG_INFO, "start nat traversal, conn=%d, ver=%d, addr_num=%d, upnp_addr_num=%d", ctx->connId, 1,
       int(n2), int(nu));
  return 0;
}

int vtl_vtltp_proc_nat_traversal_resp(vtl_vtltp_ctx* ctx, const VtlVtltpResponseCmdMsg* r) {
  auto* res = VTL_PB_UNPACK(vtl_vtltp_rpc_nat_traversal_result, r->result.data, r->result.len);
  if (!res) {
    CLOG(ctx, VTL_LOG_ERROR, "proc nat traversal result msg failed, parse args error, conn=%d, len=%d", ctx->connId,
         int(r->result.len));
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "recved nat traversal result, conn=%d", ctx->connId);
  // The outer response's code is the one the peer answers with; the result's own copy counts as well.
  int ec = r->err_code != 0 ? r->err_code : res->err_code;
  if (ec != 0) {
    CLOG(ctx, VTL_LOG_ERROR, "nat traversal return an error, conn=%d, ec=%d, em=%s", ctx->connId, ec,
         r->err_msg ? r->err_msg : "");
    VTL_PB_FREE(vtl_vtltp_rpc_nat_traversal_result, res);
    return 0;
  }
  sockaddr_storage pub[kVtlNatMaxAddrs], upnp[kVtlNatMaxAddrs];
  int pubCount =
      vtl_vtltp_read_addrs(res->pub_addrs2, res->n_pub_addrs2, res->pub_addrs, res->n_pub_addrs, pub, kVtlNatMaxAddrs);
  int tryUpnp = res->has_try_upnp_addr && res->try_upnp_addr;
  int upnpCount = 0;
  if (res->n_upnp_addrs >= size_t(kVtlNatMaxAddrs)) {
    tryUpnp = 0;  // a full list is not trusted: none of it is tried
  } else {
    upnpCount = vtl_vtltp_read_addrs(res->upnp_addrs, res->n_upnp_addrs, nullptr, 0, upnp, kVtlNatMaxAddrs);
  }
  vtl_conn_on_nat_traversal_result(ctx->conn, int(res->proto_ver), pub, pubCount, upnp, upnpCount, tryUpnp,
                                   res->session, int(res->conn_id), int(res->conn_gid));
  VTL_PB_FREE(vtl_vtltp_rpc_nat_traversal_result, res);
  return 0;
}

int vtl_vtltp_send_p2p_connect(vtl_vtltp_ctx* ctx, uint32_t session, int peerConn, int peerGid) {
  CLOG(ctx, VTL_LOG_INFO, "do p2p connect, session=%u, conn=%d", session, ctx->connId);
  ctx->accepting = 0;
  ctx->state = VTLTP_STATE_CONNECTING;
  VtlVtltpRpcP2pConnectParam p = VTL_VTLTP_RPC_P2P_CONNECT_PARAM__INIT;
  p.has_session = 1;
  p.session = session;
  p.has_conn_id = 1;
  p.conn_id = uint32_t(peerConn);
  p.has_conn_gid = 1;
  p.conn_gid = uint32_t(peerGid);
  uint8_t buf[32];
  size_t n = protobuf_c_message_pack(&p.base, buf);
  if (vtl_vtltp_send_sys_rpc_request(ctx, VTLTP_CMD_P2P_CONNECT, buf, int(n)) < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "write p2p connect cmd failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "send p2p connect cmd, session=%u, conn=%d", session, ctx->connId);
  return 0;
}

int vtl_vtltp_proc_p2p_connect_resp(vtl_vtltp_ctx* ctx, const VtlVtltpResponseCmdMsg* r) {
  // Only a p2p connection waiting for its answer takes one: on any other connection it is a stray.
  if (ctx->state != VTLTP_STATE_CONNECTING || !vtl_conn_is_p2p(ctx->conn)) {
    CLOG(ctx, VTL_LOG_ERROR, "proc p2p connect result msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  const char* em = r->err_msg ? r->err_msg : "";
  if (r->err_code != 0) {
    CLOG(ctx, VTL_LOG_ERROR, "p2p connect result failed, conn=%d, ec=%d, em=%s", ctx->connId, r->err_code, em);
    return VTL_ERR;
  }
  if (r->has_result) {
    auto* res = VTL_PB_UNPACK(vtl_vtltp_rpc_p2p_connect_resp_result, r->result.data, r->result.len);
    if (!res) {
      CLOG(ctx, VTL_LOG_ERROR, "proc connect resp result failed, conn=%d, len=%d", ctx->connId, int(r->result.len));
      return VTL_ERR;
    }
    if (res->p2p_peer_host)
      vtl_conn_p2p_record_peer_view(ctx->conn, res->p2p_peer_host, int(res->p2p_peer_port & 0xffff));
    VTL_PB_FREE(vtl_vtltp_rpc_p2p_connect_resp_result, res);
  }
  ctx->state = VTLTP_STATE_CONNECTED;
  // The peer hands its socket over right after answering: give it that moment before our switch marker
  // reaches it through the relay.
  vtl_sleep_ms(100);
  CLOG(ctx, VTL_LOG_INFO, "recved p2p connect result, conn=%d, ec=%d, em=%s", ctx->connId, r->err_code, em);
  int h = vtl_conn_on_p2p_connect_result(ctx->conn, 0, -1, -1);
  if (h < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "p2p connect failed, conn=%d, ec=%d, em=%s", ctx->connId, h, vtl_strerror(h));
    return VTL_ERR;
  }
  return 0;
}

// ---- device side ------------------------------------------------------------------------------------------

int vtl_vtltp_proc_nat_traversal_req(vtl_vtltp_ctx* ctx, const VtlVtltpRequestCmdMsg* q) {
  auto* p = VTL_PB_UNPACK(vtl_vtltp_rpc_nat_traversal_param, q->param.data, q->param.len);
  if (!p) {
    CLOG(ctx, VTL_LOG_ERROR, "proc nat traversal req msg failed, parse args error, conn=%d, len=%d", ctx->connId,
         int(q->param.len));
    return VTL_ERR;
  }
  if (p->n_pub_addrs == 0) {
    CLOG(ctx, VTL_LOG_ERROR, "proc nat traversal req msg failed, args error, conn=%d", ctx->connId);
    VTL_PB_FREE(vtl_vtltp_rpc_nat_traversal_param, p);
    return VTL_ERR;
  }
  // Probing aims this device's packets at addresses the peer chose: only a peer that logged in on this
  // connection may ask for it.
  if (ctx->state != VTLTP_STATE_CONNECTED || vtl_conn_is_p2p(ctx->conn)) {
    CLOG(ctx, VTL_LOG_ERROR, "proc nat traversal req msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    VTL_PB_FREE(vtl_vtltp_rpc_nat_traversal_param, p);
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "recved nat traversal req, conn=%d", ctx->connId);
  sockaddr_storage peerPub[kVtlNatMaxAddrs], peerUpnp[kVtlNatMaxAddrs];
  int peerPubCount =
      vtl_vtltp_read_addrs(p->pub_addrs2, p->n_pub_addrs2, p->pub_addrs, p->n_pub_addrs, peerPub, kVtlNatMaxAddrs);
  int peerUpnpCount = vtl_vtltp_read_addrs(p->upnp_addrs, p->n_upnp_addrs, nullptr, 0, peerUpnp, kVtlNatMaxAddrs);
  int tryUpnp = p->has_try_upnp_addr && p->try_upnp_addr;
  int protoVer = p->has_proto_ver && p->proto_ver != 0 ? 1 : 0;
  VTL_PB_FREE(vtl_vtltp_rpc_nat_traversal_param, p);

  sockaddr_storage pub[kVtlNatMaxAddrs], upnp[kVtlNatMaxAddrs];
  int pubCount = 0, upnpCount = 0;
  uint32_t session = 0;
  int code = vtl_conn_on_nat_traversal_request(ctx->conn, tryUpnp, peerPub, peerPubCount, peerUpnp, peerUpnpCount,
                                               protoVer, pub, &pubCount, upnp, &upnpCount, &session);
  if (code < 0) pubCount = upnpCount = 0;
  const char* em = vtl_strerror(code);
  CLOG(ctx, VTL_LOG_INFO, "send nat traversal result, conn=%d, ec=%d, em=%s", ctx->connId, code, em);
  int answerUpnp = tryUpnp && upnpCount > 0;
  AddrLists l;
  l.fill(pub, pubCount, upnp, answerUpnp ? upnpCount : 0);
  VtlVtltpRpcNatTraversalResult res = VTL_VTLTP_RPC_NAT_TRAVERSAL_RESULT__INIT;
  res.has_err_code = 1;
  res.err_code = code;
  res.err_msg = const_cast<char*>(em);
  res.n_pub_addrs = l.n1;
  res.pub_addrs = l.v1;
  res.n_pub_addrs2 = l.n2;
  res.pub_addrs2 = l.v2;
  res.has_session = 1;
  res.session = session;
  res.has_conn_id = 1;
  res.conn_id = uint32_t(ctx->connId);
  res.has_conn_gid = 1;
  res.conn_gid = uint32_t(ctx->connSerial);
  res.has_proto_ver = 1;
  res.proto_ver = uint32_t(protoVer);
  if (answerUpnp) {
    res.has_try_upnp_addr = 1;
    res.try_upnp_addr = 1;
  }
  res.n_upnp_addrs = l.nu;
  res.upnp_addrs = l.vu;
  int len = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&res.base, 0, &len);
  int r = packed ? vtl_vtltp_send_sys_rpc_response(ctx, VTLTP_CMD_NAT_TRAVERSAL, code, em, packed, len) : VTL_ERR;
  if (packed) VTL_FREE(packed);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "write nat traversal result cmd failed, conn=%d, ec=%d, em=%s, addr_num=%d", ctx->connId,
         code, em, int(l.n2));
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "send nat traversal result cmd, conn=%d, ec=%d, em=%s, addr_num=%d, ret=%d", ctx->connId,
       code, em, int(l.n2), r);
  return 0;
}

int vtl_vtltp_proc_p2p_connect_req(vtl_vtltp_ctx* ctx, const VtlVtltpRequestCmdMsg* q) {
  if (ctx->state != VTLTP_STATE_ACCEPTING) {
    CLOG(ctx, VTL_LOG_ERROR, "proc p2p connect req msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  auto* p = VTL_PB_UNPACK(vtl_vtltp_rpc_p2p_connect_param, q->param.data, q->param.len);
  if (!p) {
    CLOG(ctx, VTL_LOG_ERROR, "proc p2p connect req msg failed, parse args error, conn=%d, len=%d", ctx->connId,
         int(q->param.len));
    return VTL_ERR;
  }
  uint32_t session = p->session;
  int localConn = int(p->conn_id), localGid = int(p->conn_gid);
  VTL_PB_FREE(vtl_vtltp_rpc_p2p_connect_param, p);
  CLOG(ctx, VTL_LOG_INFO, "recved p2p connect req, conn=%d, session=%u, local_conn=%d, local_gid=%d", ctx->connId,
       session, localConn, localGid);
  int code = vtl_conn_check_p2p_request(ctx->conn, localConn, localGid, session);
  const char* em = vtl_strerror(code);
  if (code < 0)
    CLOG(ctx, VTL_LOG_ERROR, "check p2p connect request failed, conn=%d, ec=%d, em=%s", ctx->connId, code, em);
  CLOG(ctx, VTL_LOG_INFO, "send p2p connect result, conn=%d, ec=%d, em=%s", ctx->connId, code, em);
  VtlVtltpRpcP2pConnectRespResult res = VTL_VTLTP_RPC_P2P_CONNECT_RESP_RESULT__INIT;
  char host[128] = "";
  if (!vtl_conn_is_relayed(ctx->conn)) {
    sockaddr_storage a{};
    socklen_t al = sizeof a;
    if (ctx->sock.recvSock && vtl_sock_getpeername(ctx->sock.recvSock, reinterpret_cast<sockaddr*>(&a), &al) == 0 &&
        vtl_sockaddr_ntop(reinterpret_cast<sockaddr*>(&a), al, host, sizeof host) >= 0) {
      res.p2p_peer_host = host;
      res.has_p2p_peer_port = 1;
      res.p2p_peer_port = uint32_t(vtl_sockaddr_port(reinterpret_cast<sockaddr*>(&a)));
      CLOG(ctx, VTL_LOG_DEBUG, "client statistics,Nat p2p connect, peer host=%s, port=%d", host,
           int(res.p2p_peer_port));
    }
  }
  int len = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&res.base, 0, &len);
  int r = packed ? vtl_vtltp_send_sys_rpc_response(ctx, VTLTP_CMD_P2P_CONNECT, code, em, packed, len) : VTL_ERR;
  if (packed) VTL_FREE(packed);
  if (r >= 0 && code == 0) {
    r = vtl_conn_on_p2p_connect_result(ctx->conn, session, localConn, localGid);
    if (r < 0) CLOG(ctx, VTL_LOG_ERROR, "p2p connect failed, conn=%d, ec=%d, em=%s", ctx->connId, r, vtl_strerror(r));
  }
  if (r < 0 || code < 0) {
    // A refused request ends this connection too: it was made for nothing else.
    CLOG(ctx, VTL_LOG_ERROR, "send p2p connect result failed, conn=%d, ec=%d, em=%s", ctx->connId, code, em);
    return VTL_ERR;
  }
  return 0;
}
