// Command messages on the command stream: the connect handshake with public-key protected credentials
// and a session key, the disconnect notification, NAT traversal addresses, and the pending user rpcs.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstring>

#include "VtlSDK/src/client/vtl_stat.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"
#include "platform/base/crypto.h"

#define CLOG(ctx, lvl, ...) vtl_log_write((ctx)->side, (lvl), __FILE__, __LINE__, __VA_ARGS__)

static bool cmdEncrypted(const VtlVtltpCmdMsg* m) {
  if (m->msg_case == VTL_VTLTP_CMD_MSG__MSG_NOTIFY) return true;
  uint32_t cmd = m->msg_case == VTL_VTLTP_CMD_MSG__MSG_RPC_REQUEST    ? m->rpc_request->command
                 : m->msg_case == VTL_VTLTP_CMD_MSG__MSG_RPC_RESPONSE ? m->rpc_response->command
                                                                      : 0;
  return !(cmd == VTLTP_CMD_CONNECT || cmd == VTLTP_CMD_P2P_CONNECT || cmd == VTLTP_CMD_GET_PUB_KEY);
}

int vtl_vtltp_send_cmd(vtl_vtltp_ctx* ctx, const VtlVtltpCmdMsg* msg) {
  int clen = 0;
  uint8_t* cmd = vtl_pb_pack_alloc(&msg->base, 1, &clen);
  if (!cmd) {
    CLOG(ctx, VTL_LOG_ERROR, "send vtltp command failed, write cmd header failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  VtlVtltpMessageHeader h = VTL_VTLTP_MESSAGE_HEADER__INIT;
  h.has_service_id = 1;
  h.service_id = 0;
  h.has_playload = 1;
  h.playload = uint32_t(clen);
  uint8_t head[64];
  int hlen = vtl_pb_pack_prefixed_into(&h.base, head, sizeof head);
  int r = VTL_ERR;
  if (hlen < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "write vtltp message header failed, conn=%d, ret=%d", ctx->connId, hlen);
    CLOG(ctx, VTL_LOG_ERROR, "send vtltp command failed, send message failed, conn=%d", ctx->connId);
  } else {
    int sr = vtl_vtltp_send_trunk(ctx, 1, 1, head, hlen, nullptr, cmd, clen, nullptr, cmdEncrypted(msg) ? 1 : 0);
    if (sr < 0)
      CLOG(ctx, VTL_LOG_ERROR, "send vtltp command failed, send message failed, conn=%d", ctx->connId);
    else
      r = 0;
  }
  VTL_FREE(cmd);
  return r;
}

int vtl_vtltp_send_sys_rpc_request(vtl_vtltp_ctx* ctx, int cmd, const uint8_t* param, int len) {
  VtlVtltpRequestCmdMsg q;
  VtlVtltpCmdMsg m;
  vtl_vtltp_make_request(&m, &q, cmd, 0, param, len);
  return vtl_vtltp_send_cmd(ctx, &m);
}

int vtl_vtltp_send_sys_rpc_response(vtl_vtltp_ctx* ctx, int cmd, int code, const char* text, const uint8_t* result,
                                    int len) {
  VtlVtltpResponseCmdMsg r;
  VtlVtltpCmdMsg m;
  vtl_vtltp_make_response(&m, &r, cmd, 0, code, text, result, len);
  return vtl_vtltp_send_cmd(ctx, &m);
}

static char* dupText(const char* s) { return s ? VTL_STRDUP(s) : nullptr; }

int vtl_vtltp_send_get_pub_key(vtl_vtltp_ctx* ctx, const char* user, const char* password, uint32_t clientType) {
  CLOG(ctx, VTL_LOG_INFO, "do vtltp connect, conn=%d", ctx->connId);
  if (ctx->user) VTL_FREE(ctx->user);
  if (ctx->password) VTL_FREE(ctx->password);
  ctx->user = dupText(user);
  ctx->password = dupText(password);
  ctx->clientType = clientType;
  ctx->accepting = 0;
  ctx->state = VTLTP_STATE_CONNECTING;
  if (ctx->encryptOn) {
    VtlVtltpRpcGetPubKeyParam p = VTL_VTLTP_RPC_GET_PUB_KEY_PARAM__INIT;
    p.has_reserved = 1;
    p.reserved = 0;
    uint8_t buf[16];
    size_t n = protobuf_c_message_pack(&p.base, buf);
    if (vtl_vtltp_send_sys_rpc_request(ctx, VTLTP_CMD_GET_PUB_KEY, buf, int(n)) < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "write get pub key cmd failed, conn=%d", ctx->connId);
      return VTL_ERR;
    }
    CLOG(ctx, VTL_LOG_INFO, "send get pub key cmd, conn=%d", ctx->connId);
    return 0;
  }
  return vtl_vtltp_send_connect(ctx, user, password, clientType);
}

// RSA-encrypts `text` with its terminating zero and Base64-encodes the cipher bytes.
static char* rsaBase64(vtl_vtltp_ctx* ctx, const char* text) {
  int inLen = int(strlen(text)) + 1;
  int chunks = ctx->pubLen > 0 ? (inLen + 244) / 245 + 1 : 1;
  int cap = chunks * 512 + 64;
  auto* cipher = static_cast<uint8_t*>(VTL_MALLOC(size_t(cap)));
  if (!cipher) return nullptr;
  int n = vtl_conn_encrypt(ctx->side, VTL_CRYPT_RSA, ctx->pubKey, ctx->pubLen, reinterpret_cast<const uint8_t*>(text),
                           inLen, cipher, cap);
  char* out = nullptr;
  if (n > 0) {
    int tcap = (n + 2) / 3 * 4 + 1;
    out = static_cast<char*>(VTL_MALLOC(size_t(tcap)));
    if (out && vtl_base64_encode(out, tcap, cipher, n) < 0) {
      VTL_FREE(out);
      out = nullptr;
    }
  }
  VTL_FREE(cipher);
  return out;
}

int vtl_vtltp_send_connect(vtl_vtltp_ctx* ctx, const char* user, const char* password, uint32_t clientType) {
  VtlVtltpRpcConnectParam p = VTL_VTLTP_RPC_CONNECT_PARAM__INIT;
  char* encUser = nullptr;
  char* encPwd = nullptr;
  uint8_t encKey[1024];
  int encKeyLen = 0;
  if (ctx->encryptType == 1) {
    // The session key comes from the OS random source.
    tv::randomBytes(ctx->sessionKey, 32);
    ctx->keyLen = 32;
    encUser = rsaBase64(ctx, user ? user : "");
    encPwd = rsaBase64(ctx, password ? password : "");
    encKeyLen = vtl_conn_encrypt(ctx->side, VTL_CRYPT_RSA, ctx->pubKey, ctx->pubLen, ctx->sessionKey, 32, encKey,
                                 int(sizeof encKey));
    if (!encUser || !encPwd || encKeyLen <= 0) {
      CLOG(ctx, VTL_LOG_ERROR, "rsa encrypt data failed, conn=%d", ctx->connId);
      if (encUser) VTL_FREE(encUser);
      if (encPwd) VTL_FREE(encPwd);
      return VTL_ERR;
    }
    p.user = encUser;
    p.pwd = encPwd;
    p.has_aes_key = 1;
    p.aes_key.data = encKey;
    p.aes_key.len = size_t(encKeyLen);
  } else {
    p.user = const_cast<char*>(user ? user : "");
    p.pwd = const_cast<char*>(password ? password : "");
  }
  p.host = const_cast<char*>("");
  p.has_client_type = 1;
  p.client_type = clientType;
  p.has_encrypt_type = 1;
  p.encrypt_type = uint32_t(ctx->encryptType);
  int len = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&p.base, 0, &len);
  if (encUser) VTL_FREE(encUser);
  if (encPwd) VTL_FREE(encPwd);
  if (!packed) {
    CLOG(ctx, VTL_LOG_ERROR, "write connect cmd failed, conn=%d", ctx->connId);
    return VTL_ERR_NOMEM;
  }
  int r = vtl_vtltp_send_sys_rpc_request(ctx, VTLTP_CMD_CONNECT, packed, len);
  memset(packed, 0, size_t(len));
  VTL_FREE(packed);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "write connect cmd failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "send connect cmd, conn=%d", ctx->connId);
  return 0;
}

static int procGetPubKeyResp(vtl_vtltp_ctx* ctx, const VtlVtltpResponseCmdMsg* r) {
  if (ctx->state != VTLTP_STATE_CONNECTING) {
    CLOG(ctx, VTL_LOG_ERROR, "proc get pub key result msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "recved get pub key result, conn=%d, ec=%d, em=%s", ctx->connId, r->err_code,
       r->err_msg ? r->err_msg : "");
  auto* res = VTL_PB_UNPACK(vtl_vtltp_rpc_get_pub_key_resp_result, r->result.data, r->result.len);
  if (!res) {
    CLOG(ctx, VTL_LOG_ERROR, "parse get pub key resp result failed, conn=%d, len=%d", ctx->connId, int(r->result.len));
    return VTL_ERR;
  }
  int klen = res->has_pub_key ? int(res->pub_key.len) : 0;
  if (klen < 1 || klen > 4096) {
    CLOG(ctx, VTL_LOG_ERROR, "proc get pub key resp result failed, pub key len error, conn=%d, len=%d", ctx->connId,
         klen);
    VTL_PB_FREE(vtl_vtltp_rpc_get_pub_key_resp_result, res);
    return VTL_ERR;
  }
  auto* key = static_cast<uint8_t*>(VTL_REALLOC(ctx->pubKey, size_t(klen)));
  if (!key) {
    VTL_PB_FREE(vtl_vtltp_rpc_get_pub_key_resp_result, res);
    return VTL_ERR_NOMEM;
  }
  memcpy(key, res->pub_key.data, size_t(klen));
  ctx->pubKey = key;
  ctx->pubLen = klen;
  VTL_PB_FREE(vtl_vtltp_rpc_get_pub_key_resp_result, res);
  return vtl_vtltp_send_connect(ctx, ctx->user, ctx->password, ctx->clientType);
}

static void fillDevInfo(const VtlVtltpDevInfo* d, vtlc_dev_info* out) {
  out->uoid_eid = d->uoid_eid ? d->uoid_eid : "";
  out->name = d->name ? d->name : "";
  out->dev_type = d->dev_type;
  out->dev_sub_type = d->dev_sub_type;
  out->channel_num = d->channel_num;
  out->sub_stream_num = d->sub_stream_num;
  out->props = d->props ? d->props : "";
}

static int procConnectResp(vtl_vtltp_ctx* ctx, const VtlVtltpResponseCmdMsg* r) {
  if (ctx->state != VTLTP_STATE_CONNECTING) {
    CLOG(ctx, VTL_LOG_ERROR, "proc connect result msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  const char* em = r->err_msg ? r->err_msg : "";
  CLOG(ctx, VTL_LOG_INFO, "recved connect result, conn=%d, ec=%d, em=%s", ctx->connId, r->err_code, em);
  int code = r->err_code;
  ctx->state = code == 0 ? VTLTP_STATE_CONNECTED : VTLTP_STATE_REFUSED;
  // The device's own text can say anything: the event carries the SDK's text of the code.
  const char* text = vtl_strerror(code);
  if (!r->has_result) {
    vtl_conn_on_connect_result(ctx->conn, code, text, 0, nullptr);
  } else {
    auto* res = VTL_PB_UNPACK(vtl_vtltp_rpc_connect_resp_result, r->result.data, r->result.len);
    if (!res) {
      CLOG(ctx, VTL_LOG_ERROR, "proc connect resp result failed, conn=%d, len=%d", ctx->connId, int(r->result.len));
      return VTL_ERR;
    }
    vtlc_dev_info info{};
    if (res->dev_info) fillDevInfo(res->dev_info, &info);
    // This side's address as the device saw it, on a direct path; recorded before the result can end the record.
    if (res->p2p_peer_host && !vtl_conn_is_relayed(ctx->conn)) {
      vtl_conn_stats_set(ctx->side, ctx->connId, ctx->connSerial, VTL_STAT_ADK_P2P_IP, res->p2p_peer_host, 0);
      vtl_conn_stats_set(ctx->side, ctx->connId, ctx->connSerial, VTL_STAT_ADK_P2P_PORT, nullptr,
                         int(res->p2p_peer_port & 0xffff));
    }
    vtl_conn_on_connect_result(ctx->conn, code, text, 0, res->dev_info ? &info : nullptr);
    VTL_PB_FREE(vtl_vtltp_rpc_connect_resp_result, res);
  }
  return code == 0 ? 0 : VTL_ERR;
}

// ---- device side -------------------------------------------------------------------------------------------

static int procGetPubKeyReq(vtl_vtltp_ctx* ctx, const VtlVtltpRequestCmdMsg* q) {
  if (ctx->state != VTLTP_STATE_ACCEPTING) {
    CLOG(ctx, VTL_LOG_ERROR, "proc get pub key req msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  auto* p = VTL_PB_UNPACK(vtl_vtltp_rpc_get_pub_key_param, q->param.data, q->param.len);
  if (!p) {
    CLOG(ctx, VTL_LOG_ERROR, "proc get pub key req msg failed, parse args error, conn=%d, len=%d", ctx->connId,
         int(q->param.len));
    return VTL_ERR;
  }
  VTL_PB_FREE(vtl_vtltp_rpc_get_pub_key_param, p);
  CLOG(ctx, VTL_LOG_INFO, "recved get pub key req, conn=%d", ctx->connId);
  CLOG(ctx, VTL_LOG_INFO, "send get pub key result, conn=%d", ctx->connId);
  VtlVtltpRpcGetPubKeyRespResult res = VTL_VTLTP_RPC_GET_PUB_KEY_RESP_RESULT__INIT;
  res.has_pub_key = 1;
  res.pub_key.data = ctx->pubKey;
  res.pub_key.len = size_t(ctx->pubLen);
  int len = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&res.base, 0, &len);
  if (!packed) {
    CLOG(ctx, VTL_LOG_ERROR, "write get pub key resp result failed");
    return VTL_ERR;
  }
  int r = vtl_vtltp_send_sys_rpc_response(ctx, VTLTP_CMD_GET_PUB_KEY, 0, "", packed, len);
  VTL_FREE(packed);
  CLOG(ctx, VTL_LOG_INFO, "send get pub key result cmd, conn=%d, len=%d", ctx->connId, ctx->pubLen);
  return r;
}

static int rsaDecryptText(vtl_vtltp_ctx* ctx, const char* b64, uint8_t* out, int cap) {
  int tlen = int(strlen(b64));
  auto* raw = static_cast<uint8_t*>(VTL_MALLOC(size_t(tlen) + 4));
  if (!raw) return -1;
  int n = vtl_base64_decode(raw, tlen + 4, b64, tlen);
  int r = n > 0 ? vtl_conn_decrypt(ctx->side, VTL_CRYPT_RSA, ctx->privKey, ctx->privLen, raw, n, out, cap - 1) : -1;
  VTL_FREE(raw);
  if (r >= 0) out[r] = 0;
  return r;
}

static int procConnectReq(vtl_vtltp_ctx* ctx, const VtlVtltpRequestCmdMsg* q) {
  if (ctx->state != VTLTP_STATE_ACCEPTING) {
    CLOG(ctx, VTL_LOG_ERROR, "proc connect req msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  auto* p = VTL_PB_UNPACK(vtl_vtltp_rpc_connect_param, q->param.data, q->param.len);
  if (!p) {
    CLOG(ctx, VTL_LOG_ERROR, "proc connect req msg failed, parse args error, conn=%d, len=%d", ctx->connId,
         int(q->param.len));
    return VTL_ERR;
  }
  if (!p->user || !p->pwd) {
    CLOG(ctx, VTL_LOG_ERROR, "proc connect req msg failed, args error, conn=%d", ctx->connId);
    VTL_PB_FREE(vtl_vtltp_rpc_connect_param, p);
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "recved connect req, conn=%d", ctx->connId);
  if (p->host) vtl_conn_set_peer_text(ctx->conn, p->host);
  int code;
  if (int(p->encrypt_type) != ctx->encryptType || (p->has_aes_key && p->aes_key.len > 256)) {
    code = -38;
  } else if (ctx->encryptType == 1) {
    auto* u = static_cast<uint8_t*>(VTL_MALLOC(16384));
    auto* w = static_cast<uint8_t*>(VTL_MALLOC(16384));
    int ok = u && w && rsaDecryptText(ctx, p->user, u, 16384) >= 0 && rsaDecryptText(ctx, p->pwd, w, 16384) >= 0;
    int klen = -1;
    if (ok && p->has_aes_key)
      klen = vtl_conn_decrypt(ctx->side, VTL_CRYPT_RSA, ctx->privKey, ctx->privLen, p->aes_key.data,
                              int(p->aes_key.len), ctx->sessionKey, int(sizeof ctx->sessionKey));
    if (!ok || klen <= 0) {
      CLOG(ctx, VTL_LOG_ERROR, "rsa decrypt data failed, conn=%d", ctx->connId);
      if (u) VTL_FREE(u);
      if (w) VTL_FREE(w);
      VTL_PB_FREE(vtl_vtltp_rpc_connect_param, p);
      return VTL_ERR;
    }
    ctx->keyLen = klen;
    code = _vtl_conn_verify_user_proc(ctx->conn, reinterpret_cast<char*>(u), reinterpret_cast<char*>(w));
    memset(u, 0, 16384);
    memset(w, 0, 16384);
    VTL_FREE(u);
    VTL_FREE(w);
  } else {
    code = _vtl_conn_verify_user_proc(ctx->conn, p->user, p->pwd);
  }
  int clientType = int(p->client_type);
  VTL_PB_FREE(vtl_vtltp_rpc_connect_param, p);
  ctx->state = code == 0 ? VTLTP_STATE_CONNECTED : VTLTP_STATE_REFUSED;
  CLOG(ctx, VTL_LOG_INFO, "send connect result, conn=%d, ec=%d, em=%s", ctx->connId, code, vtl_strerror(code));
  VtlVtltpRpcConnectRespResult res = VTL_VTLTP_RPC_CONNECT_RESP_RESULT__INIT;
  VtlVtltpDevInfo di = VTL_VTLTP_DEV_INFO__INIT;
  vtlc_dev_info info{};
  if (vtl_conn_get_dev_info(ctx->conn, &info) >= 0) {
    di.uoid_eid = const_cast<char*>(info.uoid_eid ? info.uoid_eid : "");
    di.name = const_cast<char*>(info.name ? info.name : "");
    di.has_dev_type = di.has_dev_sub_type = di.has_channel_num = di.has_sub_stream_num = 1;
    di.dev_type = info.dev_type;
    di.dev_sub_type = info.dev_sub_type;
    di.channel_num = info.channel_num;
    di.sub_stream_num = info.sub_stream_num;
    di.props = const_cast<char*>(info.props ? info.props : "");
    res.dev_info = &di;
  }
  vtl_conn_on_connect_result(ctx->conn, code, vtl_strerror(code), clientType, nullptr);
  int len = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&res.base, 0, &len);
  if (!packed) {
    CLOG(ctx, VTL_LOG_ERROR, "write connect resp result failed");
    return VTL_ERR;
  }
  int r = vtl_vtltp_send_sys_rpc_response(ctx, VTLTP_CMD_CONNECT, code, vtl_strerror(code), packed, len);
  VTL_FREE(packed);
  CLOG(ctx, VTL_LOG_INFO, "send connect result cmd, conn=%d, ec=%d, em=%s", ctx->connId, code, vtl_strerror(code));
  return r < 0 ? VTL_ERR : 0;
}

// ---- disconnect -----------------------------------------------------------------------------------------------

int vtl_vtltp_disconnect(vtl_vtltp_ctx* ctx, int disconnEc) {
  CLOG(ctx, VTL_LOG_INFO, "do vtltp disconnect, conn=%d", ctx->connId);
  vtl_mutex_lock(ctx->sockLock);
  int complete = vtl_vtltp_socket_complete(&ctx->sock) == 0;
  vtl_mutex_unlock(ctx->sockLock);
  if (complete && ctx->state != VTLTP_STATE_IDLE) {
    // What the services queued before the notice (a stream's close among them) goes out ahead of it: once
    // the roles are dropped nothing sends the queue any more. No worker pass runs beside this one: the
    // caller's close has unbound the connection, and an ending worker calls this itself.
    if (vtl_vtltp_flush_queue(ctx) < 0)
      CLOG(ctx, VTL_LOG_ERROR, "send queued messages before disconnect failed, conn=%d", ctx->connId);
    VtlVtltpDisConnectParam d = VTL_VTLTP_DIS_CONNECT_PARAM__INIT;
    d.has_disconn_ec = 1;
    d.disconn_ec = disconnEc;
    uint8_t buf[16];
    size_t n = protobuf_c_message_pack(&d.base, buf);
    VtlVtltpNotifyCmdMsg nt = VTL_VTLTP_NOTIFY_CMD_MSG__INIT;
    nt.has_command = 1;
    nt.command = VTLTP_CMD_DISCONNECT;
    nt.has_data = 1;
    nt.data.data = buf;
    nt.data.len = n;
    VtlVtltpCmdMsg m = VTL_VTLTP_CMD_MSG__INIT;
    m.msg_case = VTL_VTLTP_CMD_MSG__MSG_NOTIFY;
    m.notify = &nt;
    CLOG(ctx, VTL_LOG_INFO, "send disconnect cmd, conn=%d", ctx->connId);
    if (vtl_vtltp_send_cmd(ctx, &m) < 0)
      CLOG(ctx, VTL_LOG_ERROR, "write disconnect param failed, conn_id = %d", ctx->connId);
    // Give the notice a bounded chance to leave before the roles are dropped.
    vtl_mutex_lock(ctx->sockLock);
    for (int i = 0; i < 10 && vtl_vtltp_socket_flush(&ctx->sock) == 0; ++i)
      vtl_sock_wait_writable(ctx->sock.sendSock, 10);
    // The bytes the kernel took may still wait in it; the peer takes them before the socket can be closed.
    if (vtl_sock_finish_send(ctx->sock.sendSock, 100) != 0)
      CLOG(ctx, VTL_LOG_WARNING, "peer did not take the last bytes before disconnect, conn=%d", ctx->connId);
    vtl_vtltp_socket_drop_roles(&ctx->sock);
    vtl_mutex_unlock(ctx->sockLock);
  }
  ctx->state = VTLTP_STATE_IDLE;
  return 0;
}

static int procDisconnect(vtl_vtltp_ctx* ctx, const VtlVtltpNotifyCmdMsg* n) {
  if (ctx->state != VTLTP_STATE_CONNECTED) {
    CLOG(ctx, VTL_LOG_ERROR, "proc disconnect req msg failed, vtltp status error, conn=%d, status=%d", ctx->connId,
         int(ctx->state));
    return VTL_ERR;
  }
  CLOG(ctx, VTL_LOG_INFO, "recved disconnect req, conn=%d", ctx->connId);
  int peerEc = 0;
  if (n->has_data) {
    auto* d = VTL_PB_UNPACK(vtl_vtltp_dis_connect_param, n->data.data, n->data.len);
    if (!d) {
      CLOG(ctx, VTL_LOG_ERROR, "proc disconnect param failed, conn=%d, len=%d", ctx->connId, int(n->data.len));
      return VTL_ERR;
    }
    peerEc = d->disconn_ec;
    VTL_PB_FREE(vtl_vtltp_dis_connect_param, d);
    vtl_conn_set_peer_disconnect_code(ctx->conn, peerEc);
  }
  ctx->state = VTLTP_STATE_IDLE;
  vtl_conn_on_peer_disconnect(ctx->conn, peerEc == -35 ? -35 : 0);
  return VTL_ERR;
}

int vtl_vtltp_proc_sys_cmd(vtl_vtltp_ctx* ctx, const VtlVtltpCmdMsg* m) {
  int r = 0;
  switch (m->msg_case) {
    case VTL_VTLTP_CMD_MSG__MSG_RPC_RESPONSE: {
      int cmd = int(m->rpc_response->command);
      if (cmd == VTLTP_CMD_GET_PUB_KEY)
        r = procGetPubKeyResp(ctx, m->rpc_response);
      else if (cmd == VTLTP_CMD_CONNECT)
        r = procConnectResp(ctx, m->rpc_response);
      else if (cmd == VTLTP_CMD_NAT_TRAVERSAL)
        r = vtl_vtltp_proc_nat_traversal_resp(ctx, m->rpc_response);
      else if (cmd == VTLTP_CMD_P2P_CONNECT)
        r = vtl_vtltp_proc_p2p_connect_resp(ctx, m->rpc_response);
      else
        CLOG(ctx, VTL_LOG_WARNING, "unknown sys rpc request command type, conn=%d, cmd=%d", ctx->connId, cmd);
      if (r < 0) CLOG(ctx, VTL_LOG_ERROR, "proc sys rpc response failed, conn=%d, cmd=%d, ret=%d", ctx->connId, cmd, r);
      return r;
    }
    case VTL_VTLTP_CMD_MSG__MSG_RPC_REQUEST: {
      int cmd = int(m->rpc_request->command);
      if (cmd == VTLTP_CMD_GET_PUB_KEY)
        r = procGetPubKeyReq(ctx, m->rpc_request);
      else if (cmd == VTLTP_CMD_CONNECT)
        r = procConnectReq(ctx, m->rpc_request);
      // Only a device answers traversal and p2p connect requests; a client treats them as unknown.
      else if (cmd == VTLTP_CMD_NAT_TRAVERSAL && ctx->side == VTL_SIDE_EDK)
        r = vtl_vtltp_proc_nat_traversal_req(ctx, m->rpc_request);
      else if (cmd == VTLTP_CMD_P2P_CONNECT && ctx->side == VTL_SIDE_EDK)
        r = vtl_vtltp_proc_p2p_connect_req(ctx, m->rpc_request);
      else
        CLOG(ctx, VTL_LOG_WARNING, "unknown sys rpc request command type, conn=%d, cmd=%d", ctx->connId, cmd);
      if (r < 0) CLOG(ctx, VTL_LOG_ERROR, "proc sys rpc request failed, conn=%d, cmd=%d, ret=%d", ctx->connId, cmd, r);
      return r;
    }
    case VTL_VTLTP_CMD_MSG__MSG_NOTIFY:
      if (m->notify->command == VTLTP_CMD_DISCONNECT) return procDisconnect(ctx, m->notify);
      CLOG(ctx, VTL_LOG_WARNING, "unknown sys command type, conn=%d, cmd=%d", ctx->connId, int(m->notify->command));
      return 0;
    default:
      CLOG(ctx, VTL_LOG_WARNING, "unknown sys command message type, conn=%d, cmd=%d", ctx->connId, 0);
      return 0;
  }
}

// ---- user rpcs ------------------------------------------------------------------------------------------------

static void rpcDestroy(void* p) {
  auto* r = static_cast<vtl_vtltp_rpc*>(p);
  if (r->data) VTL_FREE(r->data);
  r->data = nullptr;
}

int vtl_vtltp_rpc_request(vtl_vtltp_ctx* ctx, int streamId, int cmd, const uint8_t* req, int len, int timeoutMs,
                          vtl_vtltp_rpc** out) {
  vtl_mutex_lock(ctx->streamLock);
  auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, streamId));
  if (!st || streamId < 1) {
    vtl_mutex_unlock(ctx->streamLock);
    return VTL_ERR_PARAM;
  }
  auto* r = static_cast<vtl_vtltp_rpc*>(vtl_mem_ref_calloc(sizeof(vtl_vtltp_rpc), rpcDestroy, __FILE__, __LINE__));
  if (!r) {
    vtl_mutex_unlock(ctx->streamLock);
    return VTL_ERR_CONTEXT;
  }
  r->pending = 1;
  r->deadline = vtl_steady_ms() + (timeoutMs > 0 ? timeoutMs : 0);
  vtl_mutex_lock(ctx->rpcLock);
  if (ctx->rpcCounter == 0x7FFFFFFF) {
    vtl_mutex_unlock(ctx->rpcLock);
    vtl_mutex_unlock(ctx->streamLock);
    vtl_mem_ref_put(r, __FILE__, __LINE__);
    return VTL_ERR_CONTEXT;
  }
  uint32_t id = uint32_t(++ctx->rpcCounter);
  r->reqId = id;
  auto** slot = static_cast<vtl_vtltp_rpc**>(vtl_array_push(ctx->rpcs));
  if (!slot) {
    vtl_mutex_unlock(ctx->rpcLock);
    vtl_mutex_unlock(ctx->streamLock);
    vtl_mem_ref_put(r, __FILE__, __LINE__);
    return VTL_ERR_CONTEXT;
  }
  *slot = r;                               // the table's reference
  vtl_mem_ref_get(r, __FILE__, __LINE__);  // the waiter's
  vtl_mutex_unlock(ctx->rpcLock);
  CLOG(ctx, VTL_LOG_DEBUG, "send rpc request cmd, conn=%d, stream=%d, req_id=%u, request_len=%d", ctx->connId, streamId,
       id, len);
  int sr = vtl_vtltp_stream_rpc_request(st, cmd, id, req, len);
  vtl_mutex_unlock(ctx->streamLock);
  if (sr < 0) {
    vtl_mem_ref_put(r, __FILE__, __LINE__);
    return sr;
  }
  *out = r;
  return 0;
}

int vtl_vtltp_rpc_wait(vtl_vtltp_rpc* r, uint8_t** data, int* len) {
  for (;;) {
    if (!r->pending.load()) break;
    if (vtl_steady_ms() >= r->deadline) {
      vtl_mem_ref_put(r, __FILE__, __LINE__);
      return VTL_ERR_TIMEOUT;
    }
    vtl_sleep_ms(1);
  }
  int code = r->code;
  *data = r->data;
  *len = r->len;
  r->data = nullptr;
  r->len = 0;
  vtl_mem_ref_put(r, __FILE__, __LINE__);
  return code;
}

void vtl_vtltp_proc_user_rpc_response(vtl_vtltp_ctx* ctx, int streamId, const VtlVtltpResponseCmdMsg* resp) {
  vtl_mutex_lock(ctx->rpcLock);
  vtl_vtltp_rpc* found = nullptr;
  for (int i = 0; i < vtl_array_size(ctx->rpcs); ++i) {
    auto* r = *static_cast<vtl_vtltp_rpc**>(vtl_array_at(ctx->rpcs, i));
    if (r->reqId == resp->req_id) {
      found = r;
      vtl_array_erase(ctx->rpcs, i);
      break;
    }
  }
  if (!found) {
    vtl_mutex_unlock(ctx->rpcLock);
    CLOG(ctx, VTL_LOG_WARNING, "user rpc response command unknown req id, conn=%d, stream=%d, cmd=%d, req_id=%u",
         ctx->connId, streamId, int(resp->command), resp->req_id);
    return;
  }
  found->code = resp->err_code;
  if (resp->has_result && resp->result.len > 0) {
    found->data = static_cast<uint8_t*>(VTL_MALLOC(resp->result.len));
    if (found->data) {
      memcpy(found->data, resp->result.data, resp->result.len);
      found->len = int(resp->result.len);
    } else {
      found->len = 0;
      found->code = VTL_ERR_NOMEM;
    }
  }
  found->pending.store(0);
  vtl_mutex_unlock(ctx->rpcLock);
  vtl_mem_ref_put(found, __FILE__, __LINE__);
}

void vtl_vtltp_rpc_scan(vtl_vtltp_ctx* ctx, int all, int code) {
  if (!ctx->rpcs || !ctx->rpcLock) return;
  int64_t now = vtl_steady_ms();
  vtl_mutex_lock(ctx->rpcLock);
  for (int i = 0; i < vtl_array_size(ctx->rpcs);) {
    auto* r = *static_cast<vtl_vtltp_rpc**>(vtl_array_at(ctx->rpcs, i));
    if (all || r->deadline < now) {
      vtl_array_erase(ctx->rpcs, i);
      r->code = code;
      r->pending.store(0);
      vtl_mem_ref_put(r, __FILE__, __LINE__);
    } else {
      ++i;
    }
  }
  vtl_mutex_unlock(ctx->rpcLock);
}

// ---- compact addresses ----------------------------------------------------------------------------------------

int vtl_sockaddr_encode(const sockaddr* a, uint8_t* out, int cap) {
  if (!a || !out) return -1;
  if (a->sa_family == AF_INET) {
    if (cap < 8) return -1;
    auto* in = reinterpret_cast<const sockaddr_in*>(a);
    vtl_put_u16(out, 2);
    memcpy(out + 2, &in->sin_port, 2);
    memcpy(out + 4, &in->sin_addr, 4);
    return 8;
  }
  if (a->sa_family == AF_INET6) {
    if (cap < 20) return -1;
    auto* in6 = reinterpret_cast<const sockaddr_in6*>(a);
    vtl_put_u16(out, 23);
    memcpy(out + 2, &in6->sin6_port, 2);
    memcpy(out + 4, &in6->sin6_addr, 16);
    return 20;
  }
  return -1;
}

int vtl_sockaddr_decode(const uint8_t* in, int len, sockaddr* out, int outCap) {
  if (!in || len < 2) return 0;
  uint32_t fam = vtl_get_u16(in);
  if (fam == 2) {
    if (len < 8) return 0;
    if (outCap < int(sizeof(sockaddr_in))) return -1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    memcpy(&a.sin_port, in + 2, 2);
    memcpy(&a.sin_addr, in + 4, 4);
    memcpy(out, &a, sizeof a);
    return 8;
  }
  if (fam == 30) {
    if (len < 20) return 0;
    if (outCap < int(sizeof(sockaddr_in6))) return -1;
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    memcpy(&a.sin6_port, in + 2, 2);
    memcpy(&a.sin6_addr, in + 4, 16);
    memcpy(out, &a, sizeof a);
    return 20;
  }
  return -1;
}

int vtl_sockaddr_encode_legacy(const sockaddr_in* a, uint8_t out[16]) {
  memset(out, 0, 16);
  out[0] = 2;  // little-endian family
  out[1] = 0;
  const auto* port = reinterpret_cast<const uint8_t*>(&a->sin_port);
  out[2] = port[0];
  out[3] = port[1];
  const auto* addr = reinterpret_cast<const uint8_t*>(&a->sin_addr);
  for (int i = 0; i < 4; ++i) out[4 + i] = addr[i];
  return 16;
}

int vtl_sockaddr_decode_legacy(const uint8_t* in, int len, sockaddr_in* out) {
  if (len != 16) return -1;
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  memcpy(&out->sin_port, in + 2, 2);
  memcpy(&out->sin_addr, in + 4, 4);
  return 0;
}
