// Streams of a session: the stream table, message reassembly across trunks, the open and close commands
// with their state machine, the dispatch of command messages and the sending operations of the services.
#include <cstring>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#define CLOG(ctx, lvl, ...) vtl_log_write((ctx)->side, (lvl), __FILE__, __LINE__, __VA_ARGS__)

vtl_vtltp_stream* vtl_vtltp_alloc_stream(vtl_vtltp_ctx* ctx, int id) {
  int got = vtl_idtable_alloc_id(ctx->streams, id);
  if (got < 0 || (id >= 0 && got != id)) {
    if (got >= 0) vtl_idtable_release(ctx->streams, got);
    return nullptr;
  }
  auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, got));
  if (!st) return nullptr;
  memset(st, 0, sizeof *st);
  st->ctx = ctx;
  st->id = got;
  if (got == 1) st->state = VTLTP_STREAM_OPEN;
  return st;
}

void vtl_vtltp_free_stream(vtl_vtltp_ctx* ctx, int streamId) {
  auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, streamId));
  if (!st) return;
  if (st->payload) VTL_FREE(st->payload);
  ctx->payloadHeld -= st->payloadCap;
  memset(st, 0, sizeof *st);
  vtl_idtable_release(ctx->streams, streamId);
}

void vtl_vtltp_free_all_streams(vtl_vtltp_ctx* ctx) {
  int id = -1;
  while (void* p = vtl_idtable_next(ctx->streams, &id)) {
    auto* st = static_cast<vtl_vtltp_stream*>(p);
    if (st->payload) VTL_FREE(st->payload);
    st->payload = nullptr;
    st->payloadCap = 0;
  }
  ctx->payloadHeld = 0;
  vtl_idtable_clear(ctx->streams);
}

// ---- sending --------------------------------------------------------------------------------------------

static int queueItem(vtl_vtltp_ctx* ctx, int slot, const vtl_vtltp_queue_item* item) {
  vtl_mutex_lock(ctx->queueLock);
  int r = vtl_vtltp_send_queue_add(&ctx->queue, slot, item);
  vtl_mutex_unlock(ctx->queueLock);
  return r;
}

int vtl_vtltp_stream_send_cmd(vtl_vtltp_stream* st, const VtlVtltpCmdMsg* msg, vtl_vtltp_done_cb done) {
  vtl_vtltp_ctx* ctx = st->ctx;
  int len = 0;
  uint8_t* buf = vtl_pb_pack_alloc(&msg->base, 1, &len);
  if (!buf) {
    CLOG(ctx, VTL_LOG_ERROR, "send vtltp command failed, write cmd header failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  vtl_vtltp_queue_item it{1, uint16_t(st->id), 0, buf, len, 0, done};
  int r = queueItem(ctx, 1, &it);
  VTL_FREE(buf);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "send vtltp command failed, send message failed, conn=%d", ctx->connId);
    return VTL_ERR;
  }
  return 0;
}

int vtl_vtltp_stream_send_notify(vtl_vtltp_stream* st, int cmd, const uint8_t* data, int len, vtl_vtltp_done_cb done) {
  if (st->state != VTLTP_STREAM_OPEN) return VTL_ERR_UNINIT;
  VtlVtltpNotifyCmdMsg n = VTL_VTLTP_NOTIFY_CMD_MSG__INIT;
  n.has_command = 1;
  n.command = uint32_t(cmd);
  if (data && len > 0) {
    n.has_data = 1;
    n.data.data = const_cast<uint8_t*>(data);
    n.data.len = size_t(len);
  }
  VtlVtltpCmdMsg m = VTL_VTLTP_CMD_MSG__INIT;
  m.msg_case = VTL_VTLTP_CMD_MSG__MSG_NOTIFY;
  m.notify = &n;
  return vtl_vtltp_stream_send_cmd(st, &m, done);
}

void vtl_vtltp_make_request(VtlVtltpCmdMsg* m, VtlVtltpRequestCmdMsg* q, int cmd, uint32_t reqId, const uint8_t* param,
                            int len) {
  *q = VTL_VTLTP_REQUEST_CMD_MSG__INIT;
  q->has_command = 1;
  q->command = uint32_t(cmd);
  q->has_req_id = 1;
  q->req_id = reqId;
  if (param && len > 0) {
    q->has_param = 1;
    q->param.data = const_cast<uint8_t*>(param);
    q->param.len = size_t(len);
  }
  *m = VTL_VTLTP_CMD_MSG__INIT;
  m->msg_case = VTL_VTLTP_CMD_MSG__MSG_RPC_REQUEST;
  m->rpc_request = q;
}

void vtl_vtltp_make_response(VtlVtltpCmdMsg* m, VtlVtltpResponseCmdMsg* r, int cmd, uint32_t reqId, int code,
                             const char* text, const uint8_t* result, int len) {
  *r = VTL_VTLTP_RESPONSE_CMD_MSG__INIT;
  r->has_command = 1;
  r->command = uint32_t(cmd);
  r->has_req_id = 1;
  r->req_id = reqId;
  r->has_err_code = 1;
  r->err_code = code;
  r->err_msg = const_cast<char*>(text ? text : "");
  if (result && len > 0) {
    r->has_result = 1;
    r->result.data = const_cast<uint8_t*>(result);
    r->result.len = size_t(len);
  }
  *m = VTL_VTLTP_CMD_MSG__INIT;
  m->msg_case = VTL_VTLTP_CMD_MSG__MSG_RPC_RESPONSE;
  m->rpc_response = r;
}

static int sendRequest(vtl_vtltp_stream* st, int cmd, uint32_t reqId, const uint8_t* req, int len) {
  VtlVtltpRequestCmdMsg q;
  VtlVtltpCmdMsg m;
  vtl_vtltp_make_request(&m, &q, cmd, reqId, req, len);
  return vtl_vtltp_stream_send_cmd(st, &m, nullptr);
}

int vtl_vtltp_stream_rpc_request(vtl_vtltp_stream* st, int cmd, uint32_t reqId, const uint8_t* req, int len) {
  if (st->state != VTLTP_STREAM_OPEN) return VTL_ERR_UNINIT;
  return sendRequest(st, cmd, reqId, req, len);
}

int vtl_vtltp_stream_send_rpc_response(vtl_vtltp_stream* st, int cmd, uint32_t reqId, int code, const char* text,
                                       const uint8_t* result, int len) {
  VtlVtltpResponseCmdMsg r;
  VtlVtltpCmdMsg m;
  vtl_vtltp_make_response(&m, &r, cmd, reqId, code, text, result, len);
  return vtl_vtltp_stream_send_cmd(st, &m, nullptr);
}

int vtl_vtltp_send_data(vtl_vtltp_ctx* ctx, int slot, const vtl_vtltp_queue_item* item) {
  if (slot < 4 || slot > 15 || item->serviceId == 0) return VTL_ERR_PARAM;
  vtl_mutex_lock(ctx->streamLock);
  int r;
  auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, item->streamId));
  if (!st || item->streamId <= 1)
    r = VTL_ERR_PARAM;
  else if (st->state != VTLTP_STREAM_OPEN)
    r = VTL_ERR_UNINIT;
  else if (st->serviceId != item->serviceId)
    r = VTL_ERR_PARAM;
  else
    r = queueItem(ctx, slot, item);
  vtl_mutex_unlock(ctx->streamLock);
  return r;
}

int vtl_vtltp_send_notify(vtl_vtltp_ctx* ctx, int streamId, int cmd, const uint8_t* data, int len,
                          vtl_vtltp_done_cb done) {
  vtl_mutex_lock(ctx->streamLock);
  auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, streamId));
  int r = st && streamId >= 1 ? vtl_vtltp_stream_send_notify(st, cmd, data, len, done) : VTL_ERR_PARAM;
  vtl_mutex_unlock(ctx->streamLock);
  return r;
}

// ---- open and close -------------------------------------------------------------------------------------

int vtl_vtltp_open_stream(vtl_vtltp_ctx* ctx, int serviceId, const uint8_t* req, int len) {
  vtl_mutex_lock(ctx->streamLock);
  vtl_vtltp_stream* st = vtl_vtltp_alloc_stream(ctx, -1);
  if (!st) {
    vtl_mutex_unlock(ctx->streamLock);
    return VTL_ERR_CONTEXT;
  }
  st->serviceId = serviceId;
  st->openedByPeer = 0;
  st->state = VTLTP_STREAM_OPENING;
  VtlVtltpRpcOpenStreamParam p = VTL_VTLTP_RPC_OPEN_STREAM_PARAM__INIT;
  p.has_service_id = 1;
  p.service_id = uint32_t(serviceId);
  if (req && len > 0) {
    p.has_data = 1;
    p.data.data = const_cast<uint8_t*>(req);
    p.data.len = size_t(len);
  }
  int plen = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&p.base, 0, &plen);
  int id = st->id;
  int r;
  if (!packed) {
    CLOG(ctx, VTL_LOG_ERROR, "write open stream cmd failed, conn=%d, stream=%d", ctx->connId, id);
    r = VTL_ERR_SERIAL;
  } else {
    CLOG(ctx, VTL_LOG_INFO, "send open stream cmd, conn=%d, stream=%d", ctx->connId, id);
    r = sendRequest(st, VTLTP_CMD_OPEN_STREAM, 0, packed, plen);
    VTL_FREE(packed);
  }
  if (r < 0)
    vtl_vtltp_free_stream(ctx, id);
  else
    r = id;
  vtl_mutex_unlock(ctx->streamLock);
  return r;
}

int vtl_vtltp_close_stream(vtl_vtltp_ctx* ctx, int streamId, int locked) {
  if (!locked) vtl_mutex_lock(ctx->streamLock);
  int r = 0;
  auto* st = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, streamId));
  if (st && streamId > 1 && st->state == VTLTP_STREAM_OPEN) {
    st->state = VTLTP_STREAM_CLOSING;
    if (st->inStartResult) st->quietStop = 1;
    CLOG(ctx, VTL_LOG_INFO, "send close stream cmd, conn=%d, stream=%d", ctx->connId, streamId);
    r = sendRequest(st, VTLTP_CMD_CLOSE_STREAM, 0, nullptr, 0);
  } else if (st && streamId > 1 && st->state == VTLTP_STREAM_OPENING) {
    st->state = VTLTP_STREAM_CLOSE_WANTED;
  } else {
    CLOG(ctx, VTL_LOG_WARNING, "vtlc close stram, stream status =%d, conn=%d, stream=%d", st ? st->state : -1,
         ctx->connId, streamId);
    r = VTL_ERR_UNINIT;
  }
  if (!locked) vtl_mutex_unlock(ctx->streamLock);
  return r;
}

static int procOpenRequest(vtl_vtltp_stream* st, const VtlVtltpRequestCmdMsg* q) {
  vtl_vtltp_ctx* ctx = st->ctx;
  if (st->state != VTLTP_STREAM_CLOSED) {
    CLOG(ctx, VTL_LOG_WARNING, "ignore open stream req, stream status error, conn=%d, status=%d", ctx->connId,
         st->state);
    return VTL_ERR;
  }
  auto* p = VTL_PB_UNPACK(vtl_vtltp_rpc_open_stream_param, q->param.data, q->param.len);
  if (!p) {
    CLOG(ctx, VTL_LOG_ERROR, "proc open stream req msg failed, parse args error, conn=%d, len=%d", ctx->connId,
         int(q->param.len));
    return VTL_ERR_PARSE;
  }
  st->serviceId = int(p->service_id);
  st->openedByPeer = 1;
  CLOG(ctx, VTL_LOG_INFO, "recved open stream req, conn=%d", ctx->connId);
  uint8_t* reply = nullptr;
  int replyLen = 0;
  int code = vtl_conn_on_service_start(ctx->conn, st->id, st->serviceId, 1, p->has_data ? p->data.data : nullptr,
                                       p->has_data ? int(p->data.len) : 0, &reply, &replyLen);
  VTL_PB_FREE(vtl_vtltp_rpc_open_stream_param, p);
  VtlVtltpRpcOpenStreamResult res = VTL_VTLTP_RPC_OPEN_STREAM_RESULT__INIT;
  if (reply && replyLen > 0) {
    res.has_data = 1;
    res.data.data = reply;
    res.data.len = size_t(replyLen);
  }
  int rlen = 0;
  uint8_t* packed = vtl_pb_pack_alloc(&res.base, 0, &rlen);
  if (reply) VTL_FREE(reply);
  if (!packed) {
    CLOG(ctx, VTL_LOG_ERROR, "write open stream result failed, conn=%d", ctx->connId);
    code = VTL_ERR_SERIAL;
  }
  CLOG(ctx, VTL_LOG_INFO, "send open stream result cmd, conn=%d, stream=%d, ec=%d, em=%s, data_len=%d", ctx->connId,
       st->id, code, vtl_strerror(code), packed ? rlen : 0);
  int sr = vtl_vtltp_stream_send_rpc_response(st, VTLTP_CMD_OPEN_STREAM, q->req_id, code, vtl_strerror(code),
                                              packed && code == 0 ? packed : nullptr, packed && code == 0 ? rlen : 0);
  if (packed) VTL_FREE(packed);
  if (code != 0 || sr < 0)
    vtl_vtltp_free_stream(ctx, st->id);
  else
    st->state = VTLTP_STREAM_OPEN;
  return 0;
}

static void procOpenResult(vtl_vtltp_stream* st, const VtlVtltpResponseCmdMsg* r) {
  vtl_vtltp_ctx* ctx = st->ctx;
  if (st->state != VTLTP_STREAM_OPENING && st->state != VTLTP_STREAM_CLOSE_WANTED) {
    CLOG(ctx, VTL_LOG_WARNING, "ignore open stream result, conn=%d, ec=%d, status=%d", ctx->connId, r->err_code,
         st->state);
    return;
  }
  int wasWanted = st->state == VTLTP_STREAM_CLOSE_WANTED;
  int code = r->err_code;
  VtlVtltpRpcOpenStreamResult* res = nullptr;
  if (code == 0 && r->has_result) {
    res = VTL_PB_UNPACK(vtl_vtltp_rpc_open_stream_result, r->result.data, r->result.len);
    if (!res) code = VTL_ERR_PARSE;
  }
  int id = st->id;
  int service = st->serviceId;
  if (code != 0) {
    CLOG(ctx, VTL_LOG_ERROR, "open stream result failed, conn=%d, ec=%d", ctx->connId, code);
    st->state = VTLTP_STREAM_CLOSED;
  } else {
    st->state = VTLTP_STREAM_OPEN;
  }
  st->inStartResult = 1;
  vtl_conn_on_service_start_result(ctx->conn, id, service, 0, code, res && res->has_data ? res->data.data : nullptr,
                                   res && res->has_data ? int(res->data.len) : 0);
  st->inStartResult = 0;
  VTL_PB_FREE(vtl_vtltp_rpc_open_stream_result, res);
  if (code != 0) {
    vtl_vtltp_free_stream(ctx, id);
    return;
  }
  auto* again = static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, id));
  if (wasWanted && again && again->state == VTLTP_STREAM_OPEN) vtl_vtltp_close_stream(ctx, id, 1);
}

static int procCloseRequest(vtl_vtltp_stream* st, const VtlVtltpRequestCmdMsg* q) {
  vtl_vtltp_ctx* ctx = st->ctx;
  if (st->id <= 1) {
    CLOG(ctx, VTL_LOG_WARNING, "ignore close stream request, conn=%d, stream=%d", ctx->connId, st->id);
    return 0;
  }
  CLOG(ctx, VTL_LOG_INFO, "recved close stream req, conn=%d, stream=%d", ctx->connId, st->id);
  int id = st->id;
  if (st->state == VTLTP_STREAM_OPEN) {
    st->state = VTLTP_STREAM_CLOSED;
    int r = vtl_vtltp_stream_send_rpc_response(st, VTLTP_CMD_CLOSE_STREAM, q->req_id, 0, "", nullptr, 0);
    if (r < 0) {
      CLOG(ctx, VTL_LOG_ERROR, "send close stream response, conn=%d, stream=%d", ctx->connId, id);
      return r;
    }
    int service = st->serviceId;
    int byPeer = st->openedByPeer;
    vtl_conn_on_service_stop(ctx->conn, id, service, byPeer);
    vtl_vtltp_free_stream(ctx, id);
    return 0;
  }
  if (st->state == VTLTP_STREAM_CLOSING) {
    st->state = VTLTP_STREAM_CLOSING_CROSSED;
    int r = vtl_vtltp_stream_send_rpc_response(st, VTLTP_CMD_CLOSE_STREAM, q->req_id, 0, "", nullptr, 0);
    if (r < 0) CLOG(ctx, VTL_LOG_ERROR, "send close stream response, conn=%d, stream=%d", ctx->connId, id);
    return r;
  }
  if (st->state == VTLTP_STREAM_CLOSED) {
    // A stream this side does not know (already freed here, or one of an earlier session): the peer is told it is
    // closed, so its own record goes too, and the session's other streams go on.
    CLOG(ctx, VTL_LOG_WARNING, "close stream request for an unknown stream, conn=%d, stream=%d", ctx->connId, id);
    int r = vtl_vtltp_stream_send_rpc_response(st, VTLTP_CMD_CLOSE_STREAM, q->req_id, 0, "", nullptr, 0);
    if (r < 0) CLOG(ctx, VTL_LOG_ERROR, "send close stream response, conn=%d, stream=%d", ctx->connId, id);
    vtl_vtltp_free_stream(ctx, id);
    return 0;
  }
  CLOG(ctx, VTL_LOG_ERROR, "proc close stream request failed, status failed, conn=%d, stream=%d, status=%d",
       ctx->connId, id, st->state);
  return VTL_ERR;
}

static void procCloseResult(vtl_vtltp_stream* st) {
  vtl_vtltp_ctx* ctx = st->ctx;
  if (st->id <= 1) {
    CLOG(ctx, VTL_LOG_WARNING, "ignore close stream result, conn=%d, stream=%d", ctx->connId, st->id);
    return;
  }
  if (st->state == VTLTP_STREAM_CLOSING || st->state == VTLTP_STREAM_CLOSING_CROSSED)
    CLOG(ctx, VTL_LOG_INFO, "recv close stream result, conn=%d, stream=%d", ctx->connId, st->id);
  else
    CLOG(ctx, VTL_LOG_WARNING, "unexpected close stream result, conn=%d, stream=%d, status=%d", ctx->connId, st->id,
         st->state);
  int id = st->id;
  int service = st->serviceId;
  int byPeer = st->openedByPeer;
  bool wasRunning = (st->state == VTLTP_STREAM_CLOSING || st->state == VTLTP_STREAM_CLOSING_CROSSED) && !st->quietStop;
  st->state = VTLTP_STREAM_CLOSED;
  if (wasRunning) vtl_conn_on_service_stop(ctx->conn, id, service, byPeer);
  vtl_vtltp_free_stream(ctx, id);
}

// ---- reception ----------------------------------------------------------------------------------------------

static int procCmdMsg(vtl_vtltp_stream* st, const uint8_t* payload, uint32_t len) {
  vtl_vtltp_ctx* ctx = st->ctx;
  if (len <= 3 || uint64_t(vtl_get_u32(payload)) + 4 > len) {
    CLOG(ctx, VTL_LOG_ERROR, "unpack vtltp cmd msg failed, conn=%d", ctx->connId);
    return VTL_ERR_PARSE;
  }
  uint32_t l2 = vtl_get_u32(payload);
  auto* m = VTL_PB_UNPACK(vtl_vtltp_cmd_msg, payload + 4, l2);
  if (!m) {
    CLOG(ctx, VTL_LOG_ERROR, "unpack vtltp cmd msg failed, conn=%d", ctx->connId);
    return VTL_ERR_PARSE;
  }
  int r = 0;
  int id = st->id;
  bool open = st->state == VTLTP_STREAM_OPEN;
  switch (m->msg_case) {
    case VTL_VTLTP_CMD_MSG__MSG_RPC_RESPONSE: {
      const VtlVtltpResponseCmdMsg* resp = m->rpc_response;
      int cmd = int(resp->command);
      if (cmd >= 256) {
        if (open)
          vtl_vtltp_proc_user_rpc_response(ctx, id, resp);
        else
          CLOG(ctx, VTL_LOG_INFO, "ignore user response, stream is closing, conn=%d, stream=%d, ", ctx->connId, id);
      } else if (id == 1) {
        r = vtl_vtltp_proc_sys_cmd(ctx, m);
      } else if (cmd == VTLTP_CMD_CLOSE_STREAM) {
        procCloseResult(st);
      } else if (cmd == VTLTP_CMD_OPEN_STREAM) {
        procOpenResult(st, resp);
      }
      break;
    }
    case VTL_VTLTP_CMD_MSG__MSG_RPC_REQUEST: {
      const VtlVtltpRequestCmdMsg* q = m->rpc_request;
      int cmd = int(q->command);
      if (cmd >= 256) {
        if (open) {
          int hr =
              vtl_conn_on_service_request(ctx->conn, id, id == 1 ? 0 : st->serviceId, st->openedByPeer, cmd, q->req_id,
                                          q->has_param ? q->param.data : nullptr, q->has_param ? int(q->param.len) : 0);
          if (hr < 0)
            CLOG(ctx, VTL_LOG_ERROR, "proc rpc request failed, conn=%d, stream=%d, service=%d, cmd=%d, len=%d, ret=%d",
                 ctx->connId, id, st->serviceId, cmd, int(q->param.len), hr);
        } else {
          CLOG(ctx, VTL_LOG_INFO, "ignore user reauest, stream is closing, conn=%d, stream=%d, ", ctx->connId, id);
        }
      } else if (id == 1) {
        r = vtl_vtltp_proc_sys_cmd(ctx, m);
      } else if (cmd == VTLTP_CMD_CLOSE_STREAM) {
        r = procCloseRequest(st, q);
      } else if (cmd == VTLTP_CMD_OPEN_STREAM) {
        r = procOpenRequest(st, q);
      } else {
        CLOG(ctx, VTL_LOG_WARNING, "unknown rpc request command type, conn=%d, stream=%d, cmd=%d", ctx->connId, id,
             cmd);
      }
      if (r < 0 && id != 1)
        CLOG(ctx, VTL_LOG_ERROR, "proc system rpc failed, conn=%d, stream=%d, service=%d, cmd=%d, len=%d, ret=%d",
             ctx->connId, id, st->serviceId, cmd, int(q->param.len), r);
      break;
    }
    case VTL_VTLTP_CMD_MSG__MSG_NOTIFY: {
      const VtlVtltpNotifyCmdMsg* n = m->notify;
      int cmd = int(n->command);
      if (cmd >= 256) {
        if (open) {
          int hr =
              vtl_conn_on_service_request(ctx->conn, id, id == 1 ? 0 : st->serviceId, st->openedByPeer, cmd, 0,
                                          n->has_data ? n->data.data : nullptr, n->has_data ? int(n->data.len) : 0);
          if (hr < 0)
            CLOG(ctx, VTL_LOG_ERROR, "proc notify failed, conn=%d, stream=%d, service=%d, cmd=%d, len=%d, ret=%d",
                 ctx->connId, id, st->serviceId, cmd, int(n->data.len), hr);
        } else {
          CLOG(ctx, VTL_LOG_INFO, "ignore user notify, stream is closing, conn=%d, stream=%d, ", ctx->connId, id);
        }
      } else if (id == 1) {
        r = vtl_vtltp_proc_sys_cmd(ctx, m);
      } else {
        CLOG(ctx, VTL_LOG_WARNING, "unknown message command type, conn=%d, stream=%d, cmd=%d", ctx->connId, id, cmd);
      }
      break;
    }
    default:
      CLOG(ctx, VTL_LOG_WARNING, "unknown command message type, conn=%d, stream=%d, cmd=%d", ctx->connId, id, 0);
      break;
  }
  VTL_PB_FREE(vtl_vtltp_cmd_msg, m);
  if (r < 0) {
    CLOG(ctx, VTL_LOG_ERROR, "proc stream command msg failed, conn=%d, stream=%d, ret=%d", ctx->connId, id, r);
    CLOG(ctx, VTL_LOG_ERROR, "proc message failed, conn=%d, stream=%d, ret=%d", ctx->connId, id, r);
  }
  return r;
}

int vtl_vtltp_stream_proc_data(vtl_vtltp_stream* st, const uint8_t* body, int len) {
  vtl_vtltp_ctx* ctx = st->ctx;
  if (!st->inMessage) {
    if (len < 4 || uint64_t(vtl_get_u32(body)) + 4 > uint64_t(len)) {
      CLOG(ctx, VTL_LOG_ERROR, "parse vtltp message header failed, conn=%d", ctx->connId);
      return VTL_ERR_PARSE;
    }
    uint32_t l1 = vtl_get_u32(body);
    auto* h = VTL_PB_UNPACK(vtl_vtltp_message_header, body + 4, l1);
    if (!h) {
      CLOG(ctx, VTL_LOG_ERROR, "parse vtltp message header failed, conn=%d", ctx->connId);
      return VTL_ERR_PARSE;
    }
    uint32_t payloadLen = h->playload;
    uint32_t service = h->service_id;
    VTL_PB_FREE(vtl_vtltp_message_header, h);
    // The peer chooses the payload length: a length above the configured cap is refused, not allocated.
    if (payloadLen > uint32_t(vtl_vtltp_get_max_payload()) || service > 0xFFFF) {
      CLOG(ctx, VTL_LOG_ERROR, "parse vtltp message header failed, conn=%d", ctx->connId);
      return VTL_ERR_PARSE;
    }
    // Nothing is reserved for the announced length: the buffer grows as the message's bytes arrive.
    st->inMessage = 1;
    st->msgStream = uint16_t(st->id);
    st->msgService = uint16_t(service);
    st->msgLen = payloadLen;
    st->collected = 0;
    body += 4 + l1;
    len -= int(4 + l1);
  }
  uint32_t want = st->msgLen - st->collected;
  uint32_t take = uint32_t(len) < want ? uint32_t(len) : want;
  if (take > 0 && st->payloadCap < st->collected + take) {
    // Doubling, at least 64 KiB, never beyond the message.
    uint64_t cap = uint64_t(st->payloadCap) * 2;
    if (cap < 65536) cap = 65536;
    if (cap < uint64_t(st->collected) + take) cap = uint64_t(st->collected) + take;
    if (cap > st->msgLen) cap = st->msgLen;
    int64_t limit = int64_t(vtl_vtltp_get_max_payload()) * kVtltpPayloadsHeld;
    if (ctx->payloadHeld + int64_t(cap - st->payloadCap) > limit) {
      CLOG(ctx, VTL_LOG_ERROR, "realloc vtltp message playload buffer failed, conn=%d, len=%u", ctx->connId,
           st->msgLen);
      return VTL_ERR_NOMEM;
    }
    auto* nb = static_cast<uint8_t*>(VTL_REALLOC(st->payload, size_t(cap)));
    if (!nb) {
      CLOG(ctx, VTL_LOG_ERROR, "realloc vtltp message playload buffer failed, conn=%d, len=%u", ctx->connId,
           st->msgLen);
      return VTL_ERR_NOMEM;
    }
    ctx->payloadHeld += int64_t(cap - st->payloadCap);
    st->payload = nb;
    st->payloadCap = uint32_t(cap);
  }
  if (take > 0) memcpy(st->payload + st->collected, body, take);
  st->collected += take;
  if (st->collected < st->msgLen) return 0;
  st->inMessage = 0;
  uint32_t plen = st->msgLen;
  int service = st->msgService;
  if (service != 0) {
    if (st->id == 1) {
      CLOG(ctx, VTL_LOG_ERROR, "invalid command stream message, conn=%d", ctx->connId);
      return VTL_ERR_PARSE;
    }
    if (st->state == VTLTP_STREAM_CLOSED || st->state == VTLTP_STREAM_OPENING) {
      CLOG(ctx, VTL_LOG_WARNING, "parse trunk data failed, out of stream, conn=%d, stream=%d", ctx->connId, st->id);
      vtl_vtltp_free_stream(ctx, st->id);
      return 0;
    }
    if (st->state != VTLTP_STREAM_OPEN) {
      CLOG(ctx, VTL_LOG_INFO, "ignore trunk data, stream is closing, conn=%d, stream=%d", ctx->connId, st->id);
      return 0;
    }
    vtl_conn_on_service_msg(ctx->conn, st->id, service, st->openedByPeer, st->payload, int(plen));
    return 0;
  }
  return procCmdMsg(st, st->payload, plen);
}
