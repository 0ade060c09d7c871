// File download (service 3), talk (service 4) and commands (service 0 on the command stream).
#include <cstring>
#include <memory>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/client/vtlc_service_util.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#define ALOG(lvl, ...) vtl_log_write(1, (lvl), __FILE__, __LINE__, __VA_ARGS__)

namespace {

enum { kServiceCmd = 0, kServiceDown = 3, kServiceChat = 4 };

std::atomic<vtlc_service_event_cb> g_downStatus{nullptr};
std::atomic<vtlc_down_data_cb> g_downData{nullptr};
std::atomic<vtlc_chat_event_cb> g_chatEvent{nullptr};
std::atomic<vtlc_chat_frame_cb> g_chatFrame{nullptr};
std::atomic<vtlc_cmd_notify_cb> g_cmdNotify{nullptr};

// ---- download -----------------------------------------------------------------------------------------------

void downStartResult(int conn, int stream, int error, const uint8_t* resp, int len) {
  if (error == 0) {
    auto* r = VTL_PB_UNPACK(vtl_vtltp_down_start_response, resp, len);
    if (!r) {
      vtlc_close_service_stream(conn, stream, 1);
      ALOG(VTL_LOG_ERROR, "read down start response failed, conn=%d", conn);
      error = VTL_ERR_PARSE;
    } else if (r->err_code != 0) {
      vtlc_close_service_stream(conn, stream, 1);
      ALOG(VTL_LOG_ERROR, "down start failed, ret=%d, conn=%d", r->err_code, conn);
      error = r->err_code;
    }
    VTL_PB_FREE(vtl_vtltp_down_start_response, r);
  }
  if (vtlc_service_event_cb cb = g_downStatus)
    vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, conn, stream, error] {
      ALOG(VTL_LOG_DEBUG, "down service start event callback, conn=%d, stream=%d, ec=%d", conn, stream, error);
      cb(conn, stream, 0, error, error ? vtl_strerror(error) : "");
      ALOG(VTL_LOG_DEBUG, "down service start event callback return success, conn=%d, stream=%d, ec=%d", conn, stream,
           error);
    });
}

void downMessage(int conn, int stream, const uint8_t* msg, int len) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d, stream=%d, data_len=%d", conn, stream, len);
    return;
  }
  const uint8_t* head = nullptr;
  int headLen = 0;
  VtlVtltpDownPackage* p = nullptr;
  if (vtl_pb_split_framed(msg, len, &head, &headLen) == 0) p = VTL_PB_UNPACK(vtl_vtltp_down_package, head, headLen);
  if (!p) {
    ALOG(VTL_LOG_ERROR, "parse down package failed, ret=%d, conn=%d, stream=%d, data_len=%d", VTL_ERR_PARSE, conn,
         stream, len);
    vtl_conn_unref(c);
    return;
  }
  int64_t at = 4 + int64_t(headLen);
  if (at + p->playload > len) {
    ALOG(VTL_LOG_ERROR,
         "down package data length failed, conn=%d, stream=%d, data_len=%d, header_len=%d, playload_len=%u", conn,
         stream, len, int(at), p->playload);
  } else {
    VtlVtltpDownPackageAck ack = VTL_VTLTP_DOWN_PACKAGE_ACK__INIT;
    ack.has_pkg_id = 1;
    ack.pkg_id = p->pkg_id;
    uint8_t buf[16];
    size_t n = protobuf_c_message_pack(&ack.base, buf);
    // Inside the session's own processing: the stream lock is held, the connection mutex is not taken.
    vtl_vtltp_ctx* ctx = vtl_conn_session(c);
    auto* st = ctx ? static_cast<vtl_vtltp_stream*>(vtl_idtable_get(ctx->streams, stream)) : nullptr;
    int r = st ? vtl_vtltp_stream_send_notify(st, 513, buf, int(n), nullptr) : VTL_ERR_UNINIT;
    // The device paces its packages on these acknowledgements: it goes out before the package is handed
    // on, not after the application's callback and the rest of this read pass.
    if (r == 0) vtl_vtltp_flush_queue(ctx);
    if (r < 0)
      ALOG(VTL_LOG_ERROR, "send down package ack failed, ret=%d, conn=%d, stream=%d, pkg_id=%u", r, conn, stream,
           p->pkg_id);
    // The package reaches the application after the stream lock is let go, with a copy of its bytes.
    if (vtlc_down_data_cb cb = g_downData)
      vtl_conn_callout(c, [cb, conn, stream, id = p->pkg_id, size = p->file_size, pos = p->send_pos,
                           data = std::make_shared<std::vector<uint8_t>>(msg + at, msg + at + p->playload)] {
        vtlc_down_package pkg{id, data->data(), uint32_t(data->size()), size, pos};
        cb(conn, stream, &pkg);
      });
  }
  VTL_PB_FREE(vtl_vtltp_down_package, p);
  vtl_conn_unref(c);
}

void downStop(int conn, int stream) {
  vtlc_down_data_cb cb = g_downData;
  vtlc_service_event_cb st = g_downStatus;
  if (!cb && !st) return;
  vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, st, conn, stream] {
    if (cb) {
      ALOG(VTL_LOG_DEBUG, "down service stop package proc callback, conn=%d, stream=%d", conn, stream);
      cb(conn, stream, nullptr);
      ALOG(VTL_LOG_DEBUG, "down service stop package proc callback return success, conn=%d, stream=%d", conn, stream);
    }
    if (st) {
      ALOG(VTL_LOG_DEBUG, "down service stop event callback, conn=%d, stream=%d", conn, stream);
      st(conn, stream, 1, 0, "");
      ALOG(VTL_LOG_DEBUG, "down service stop event callback return success, conn=%d, stream=%d", conn, stream);
    }
  });
}

// ---- talk ---------------------------------------------------------------------------------------------------

void chatStartResult(int conn, int stream, int error, const uint8_t* resp, int len) {
  vtlc_chat_audio_params params{};
  if (error == 0) {
    auto* r = VTL_PB_UNPACK(vtl_vtltp_chat_start_response, resp, len);
    if (!r) {
      vtlc_close_service_stream(conn, stream, 1);
      ALOG(VTL_LOG_ERROR, "read chat start response failed, conn=%d", conn);
      error = VTL_ERR_PARSE;
    } else if (r->err_code != 0) {
      vtlc_close_service_stream(conn, stream, 1);
      ALOG(VTL_LOG_ERROR, "chat start failed, ret=%d, conn=%d", r->err_code, conn);
      error = r->err_code;
    } else {
      params = {r->audio_codec, r->audio_channels, r->audio_sample_rate, r->audio_sample_bits};
    }
    VTL_PB_FREE(vtl_vtltp_chat_start_response, r);
  }
  if (vtlc_chat_event_cb cb = g_chatEvent)
    vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, conn, stream, error, params] {
      ALOG(VTL_LOG_DEBUG, "chat service start event callback, conn=%d, stream=%d, ec=%d", conn, stream, error);
      cb(conn, stream, 0, error, &params);
      ALOG(VTL_LOG_DEBUG, "chat service start event callback return success, conn=%d, stream=%d, ec=%d", conn, stream,
           error);
    });
}

void chatMessage(int conn, int stream, const uint8_t* msg, int len) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d, stream=%d, data_len=%d", conn, stream, len);
    return;
  }
  const uint8_t* head = nullptr;
  int headLen = 0;
  VtlVtltpChatFrame* f = nullptr;
  if (vtl_pb_split_framed(msg, len, &head, &headLen) == 0) f = VTL_PB_UNPACK(vtl_vtltp_chat_frame, head, headLen);
  if (!f) {
    ALOG(VTL_LOG_ERROR, "parse chat frame failed, ret=%d, conn=%d, stream=%d, data_len=%d", VTL_ERR_PARSE, conn, stream,
         len);
  } else {
    int64_t at = 4 + int64_t(headLen);
    if (at + f->playload <= len) {
      if (vtlc_chat_frame_cb cb = g_chatFrame)
        vtl_conn_callout(c, [cb, conn, stream, ts = f->timestamp,
                             data = std::make_shared<std::vector<uint8_t>>(msg + at, msg + at + f->playload)] {
          cb(conn, stream, data->data(), int(data->size()), ts);
        });
    } else {
      ALOG(VTL_LOG_ERROR, "chat data length failed, conn=%d, stream=%d, data_len=%d, header_len=%d, audio_data_len=%u",
           conn, stream, len, int(at), f->playload);
    }
    VTL_PB_FREE(vtl_vtltp_chat_frame, f);
  }
  vtl_conn_unref(c);
}

void chatStop(int conn, int stream) {
  vtlc_chat_frame_cb cb = g_chatFrame;
  vtlc_chat_event_cb ev = g_chatEvent;
  if (!cb && !ev) return;
  vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, ev, conn, stream] {
    if (cb) cb(conn, stream, nullptr, 0, 0);
    if (ev) {
      ALOG(VTL_LOG_DEBUG, "chat event proc, conn=%d, stream=%d", conn, stream);
      ev(conn, stream, 1, 0, nullptr);
      ALOG(VTL_LOG_DEBUG, "chat event proc, conn=%d, stream=%d", conn, stream);
    }
  });
}

// ---- commands -----------------------------------------------------------------------------------------------

int cmdStart(int, int, const uint8_t*, int, uint8_t**, int*) { return VTL_ERR; }
void cmdStop(int, int) {}
void cmdMsg(int, int, const uint8_t*, int) {}

int cmdRequest(int conn, int stream, int cmd, uint32_t reqId, const uint8_t* data, int len) {
  if (cmd <= 1024 || cmd > 2048) {
    ALOG(VTL_LOG_WARNING, "unsupport cmd service rpc command, conn=%d, stream=%d, command=%d, req_len=%d", conn, stream,
         cmd, len);
    return 0;
  }
  if (vtlc_cmd_notify_cb cb = g_cmdNotify) {
    auto bytes = std::make_shared<std::vector<uint8_t>>();
    if (data && len > 0) bytes->assign(data, data + len);
    vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, conn, stream, cmd, reqId, bytes, given = data != nullptr] {
      ALOG(VTL_LOG_DEBUG, "vtlc cmd service callback, conn=%d, stream=%d, command=%d, req_id=%u, request_len=%d", conn,
           stream, cmd, reqId, int(bytes->size()));
      // Without data the application gets a null pointer, as the command carried none.
      static const uint8_t kNone = 0;
      cb(conn, cmd, !given ? nullptr : bytes->empty() ? &kNone : bytes->data(), int(bytes->size()));
      ALOG(VTL_LOG_DEBUG,
           "vtlc cmd service callback return success, conn=%d, stream=%d, command=%d, req_id=%u, request_len=%d", conn,
           stream, cmd, reqId, int(bytes->size()));
    });
  }
  return 0;
}

// Sends request `cmd` on the command stream and waits; the reply bytes belong to the caller.
int cmdRpc(int conn, int cmd, const ProtobufCMessage* m, int timeoutMs, uint8_t** reply, int* replyLen,
           const char* writeFail) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d", conn);
    return VTL_ERR_HANDLE;
  }
  int len = 0;
  uint8_t* req = vtl_pb_pack_alloc(m, 0, &len);
  if (!req || len <= 0) {
    ALOG(VTL_LOG_ERROR, "%s, conn=%d", writeFail, conn);
    if (req) VTL_FREE(req);
    vtl_conn_unref(c);
    return VTL_ERR_SERIAL;
  }
  *reply = nullptr;
  *replyLen = 0;
  int r = vtl_conn_rpc(c, 1, cmd, req, len, reply, replyLen, timeoutMs);
  VTL_FREE(req);
  vtl_conn_unref(c);
  return r;
}

// Both record-list requests carry a channel and a UTC time range; the reply bytes go to the caller.
template <class Request>
int askRecords(int conn, int cmd, int timeoutMs, Request* q, const vtlc_rec_query* query, uint8_t** reply,
               int* replyLen, const char* writeFail) {
  q->has_channel = q->has_start_time = q->has_end_time = 1;
  q->channel = query->channel;
  q->start_time = uint64_t(vtl_date_time_to_utc(&query->start));
  q->end_time = uint64_t(vtl_date_time_to_utc(&query->end));
  int r = cmdRpc(conn, cmd, &q->base, timeoutMs, reply, replyLen, writeFail);
  if (r != 0) ALOG(VTL_LOG_ERROR, "get rec file list failed, ret=%d, conn=%d", r, conn);
  return r;
}

}  // namespace

int vtlc_down_init_module(vtlc_service_event_cb status, vtlc_down_data_cb data) {
  ALOG(VTL_LOG_INFO, "vtlc_down_init_module(%p,%p)", reinterpret_cast<void*>(status), reinterpret_cast<void*>(data));
  if (!data) return VTL_ERR_PARAM;
  vtl_service_handlers h{kServiceDown, nullptr, downStartResult, downStop, downMessage};
  g_downStatus = status;
  g_downData = data;
  return vtl_conn_register_service(VTL_SIDE_ADK, &h);
}

int vtlc_down_open(vtlc_conn_id conn, const char* path, int startPos) {
  ALOG(VTL_LOG_INFO, "vtlc_down_open(%d,%s,%d)", conn, path ? path : "", startPos);
  VtlVtltpDownStartRequest q = VTL_VTLTP_DOWN_START_REQUEST__INIT;
  q.path = const_cast<char*>(path ? path : "");
  q.has_start_pos = 1;
  q.start_pos = uint64_t(int64_t(startPos));
  return vtlc_open_service_stream(conn, kServiceDown, &q.base, "down");
}

void vtlc_down_close(vtlc_conn_id conn, int stream) {
  ALOG(VTL_LOG_INFO, "vtlc_down_close(%d,%d)", conn, stream);
  vtlc_close_service_stream(conn, stream, 0);
}

int vtlc_chat_init_module(vtlc_chat_event_cb event, vtlc_chat_frame_cb frame) {
  ALOG(VTL_LOG_INFO, "vtlc_chat_init_module(%p,%p)", reinterpret_cast<void*>(event), reinterpret_cast<void*>(frame));
  if (!frame) return VTL_ERR_PARAM;
  vtl_service_handlers h{kServiceChat, nullptr, chatStartResult, chatStop, chatMessage};
  g_chatEvent = event;
  g_chatFrame = frame;
  return vtl_conn_register_service(VTL_SIDE_ADK, &h);
}

int vtlc_chat_open(vtlc_conn_id conn, int channel) {
  ALOG(VTL_LOG_INFO, "vtlc_chat_open(%d)", conn);
  VtlVtltpChatStartRequest q = VTL_VTLTP_CHAT_START_REQUEST__INIT;
  q.has_channel = 1;
  q.channel = uint32_t(channel);
  return vtlc_open_service_stream(conn, kServiceChat, &q.base, "chat");
}

void vtlc_chat_close(vtlc_conn_id conn, int stream) {
  ALOG(VTL_LOG_INFO, "vtlc_chat_close(%d,%d)", conn, stream);
  vtlc_close_service_stream(conn, stream, 0);
}

int vtlc_chat_send_frame(vtlc_conn_id conn, int stream, const uint8_t* data, int len, uint64_t timestamp) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d, stream=%d", conn, stream);
    return VTL_ERR_HANDLE;
  }
  if (len < 0 || (len > 0 && !data)) len = 0;
  VtlVtltpChatFrame f = VTL_VTLTP_CHAT_FRAME__INIT;
  f.has_playload = f.has_timestamp = 1;
  f.playload = uint32_t(len);
  f.timestamp = timestamp;
  size_t h = protobuf_c_message_get_packed_size(&f.base);
  int64_t total = int64_t(h) + len + 4;
  auto* buf = total <= 0x7FFFFFFF ? static_cast<uint8_t*>(VTL_MALLOC(size_t(total))) : nullptr;
  if (!buf) {
    ALOG(VTL_LOG_ERROR, "write chat frame failed, conn=%d, stream=%d", conn, stream);
    vtl_conn_unref(c);
    return VTL_ERR_SERIAL;
  }
  vtl_put_u32(buf, uint32_t(h));
  protobuf_c_message_pack(&f.base, buf + 4);
  if (len > 0) memcpy(buf + 4 + h, data, size_t(len));
  vtl_conn_msg m{uint16_t(stream), kServiceChat, buf, int(total)};
  int r = vtl_conn_send_msg(c, 6, &m);
  VTL_FREE(buf);
  vtl_conn_unref(c);
  if (r < 0) {
    ALOG(VTL_LOG_ERROR, "send chat frame failed, ret=%d, conn=%d, stream=%d", r, conn, stream);
    return r;
  }
  return 0;
}

int vtlc_cmd_init_module(vtlc_cmd_notify_cb cb) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_init_module(%p)", reinterpret_cast<void*>(cb));
  vtlc_cmd_release_module();
  if (!cb) {
    ALOG(VTL_LOG_ERROR, "init cmd service failed, invaild param");
    return VTL_ERR_PARAM;
  }
  vtl_peer_service_handlers h{kServiceCmd, nullptr, cmdStart, cmdStop, cmdMsg, cmdRequest};
  g_cmdNotify = cb;
  return vtl_conn_register_peer_service(VTL_SIDE_ADK, &h);
}

void vtlc_cmd_release_module() {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_release_module()");
  vtl_peer_service_handlers h{kServiceCmd, nullptr, nullptr, nullptr, nullptr, nullptr};
  vtl_conn_register_peer_service(VTL_SIDE_ADK, &h);
  g_cmdNotify = nullptr;
}

int vtlc_cmd_send_notify(vtlc_conn_id conn, int command, const uint8_t* data, int len) {
  if (command < 1025 || command > 2048) return VTL_ERR_HANDLE;
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d, command=%d, data_len=%d", conn, command, len);
    return VTL_ERR_HANDLE;
  }
  int r = vtl_conn_send_notify(c, 1, command, data, len, 0);
  vtl_conn_unref(c);
  if (r < 0) {
    ALOG(VTL_LOG_ERROR, "send cmd notify failed, ret=%d, conn=%d, command=%d, data_len=%d", r, conn, command, len);
    return r;
  }
  return 0;
}

int vtlc_cmd_get_rec_file_list(vtlc_conn_id conn, const vtlc_rec_query* query, vtlc_rec_file_list* result) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_get_rec_file_list(%d,%p,%p)", conn, static_cast<const void*>(query),
       static_cast<void*>(result));
  if (!query || !result) return VTL_ERR_PARAM;
  VtlVtltpAppCmdGetRecFileListRequest q = VTL_VTLTP_APP_CMD_GET_REC_FILE_LIST_REQUEST__INIT;
  uint8_t* reply = nullptr;
  int replyLen = 0;
  int r = askRecords(conn, 258, 5003, &q, query, &reply, &replyLen, "write get rec file list request failed");
  if (r != 0) return r;
  auto* resp = VTL_PB_UNPACK(vtl_vtltp_app_cmd_get_rec_file_list_response, reply, replyLen);
  if (reply) VTL_FREE(reply);
  if (!resp) {
    ALOG(VTL_LOG_ERROR, "read get rec file list response failed, conn=%d", conn);
    return VTL_ERR_PARSE;
  }
  int n = int(resp->n_file_list);
  result->count = n;
  result->entries = nullptr;
  if (n > 0) {
    int64_t bytes = int64_t(sizeof(vtlc_rec_file_entry)) * n;
    for (int i = 0; i < n; ++i) {
      const auto* e = resp->file_list[i];
      bytes += int64_t(e->name ? strlen(e->name) : 0) + 1 + int64_t(e->path ? strlen(e->path) : 0) + 1;
    }
    auto* mem = bytes <= 0x7FFFFFFF ? static_cast<uint8_t*>(VTL_MALLOC(size_t(bytes))) : nullptr;
    if (!mem) {
      ALOG(VTL_LOG_ERROR, "get rec file list failed, alloc mem failed, data_len=%d, conn=%d", replyLen, conn);
      VTL_PB_FREE(vtl_vtltp_app_cmd_get_rec_file_list_response, resp);
      return VTL_ERR_NOMEM;
    }
    auto* entries = reinterpret_cast<vtlc_rec_file_entry*>(mem);
    char* text = reinterpret_cast<char*>(mem + sizeof(vtlc_rec_file_entry) * size_t(n));
    for (int i = 0; i < n; ++i) {
      const auto* e = resp->file_list[i];
      const char* parts[2] = {e->name ? e->name : "", e->path ? e->path : ""};
      const char* placed[2];
      for (int k = 0; k < 2; ++k) {
        size_t l = strlen(parts[k]) + 1;
        memcpy(text, parts[k], l);
        placed[k] = text;
        text += l;
      }
      entries[i].name = placed[0];
      entries[i].path = placed[1];
      entries[i].file_size = e->file_size;
      vtl_utc_to_date_time(int64_t(e->start_time), &entries[i].start_time);
      entries[i].duration = e->duration;
      entries[i].rec_type = e->rec_type;
    }
    result->entries = entries;
  }
  VTL_PB_FREE(vtl_vtltp_app_cmd_get_rec_file_list_response, resp);
  return replyLen;
}

void vtlc_cmd_free_rec_file_list_result(vtlc_rec_file_list* result) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_free_rec_file_list_result(%p)", static_cast<void*>(result));
  if (!result) return;
  if (result->entries) VTL_FREE(result->entries);
  result->entries = nullptr;
}

int vtlc_cmd_get_rec_file_date_list(vtlc_conn_id conn, const vtlc_rec_query* query, vtlc_rec_file_date_list* result) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_get_rec_file_date_list(%d,%p,%p)", conn, static_cast<const void*>(query),
       static_cast<void*>(result));
  if (!query || !result) return VTL_ERR_PARAM;
  VtlVtltpAppCmdGetRecFileDateListRequest q = VTL_VTLTP_APP_CMD_GET_REC_FILE_DATE_LIST_REQUEST__INIT;
  uint8_t* reply = nullptr;
  int replyLen = 0;
  int r = askRecords(conn, 260, 5000, &q, query, &reply, &replyLen, "write get rec file date list request failed");
  if (r != 0) return r;
  auto* resp = VTL_PB_UNPACK(vtl_vtltp_app_cmd_get_rec_file_date_list_response, reply, replyLen);
  if (reply) VTL_FREE(reply);
  if (!resp) {
    ALOG(VTL_LOG_ERROR, "read get rec file list response failed, conn=%d", conn);
    return VTL_ERR_PARSE;
  }
  int n = int(resp->n_file_date_list);
  result->count = n;
  result->entries = nullptr;
  if (n > 0) {
    auto* e = static_cast<vtlc_rec_file_date_entry*>(VTL_MALLOC(sizeof(vtlc_rec_file_date_entry) * size_t(n)));
    if (!e) {
      ALOG(VTL_LOG_ERROR, "get rec file date list failed, alloc mem failed, data_len=%d, conn=%d", replyLen, conn);
      VTL_PB_FREE(vtl_vtltp_app_cmd_get_rec_file_date_list_response, resp);
      return VTL_ERR_NOMEM;
    }
    for (int i = 0; i < n; ++i)
      e[i] = {resp->file_date_list[i]->year, resp->file_date_list[i]->month, resp->file_date_list[i]->day};
    result->entries = e;
  }
  VTL_PB_FREE(vtl_vtltp_app_cmd_get_rec_file_date_list_response, resp);
  return replyLen;
}

void vtlc_cmd_free_rec_file_date_list_result(vtlc_rec_file_date_list* result) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_free_rec_file_date_list_result(%p)", static_cast<void*>(result));
  if (!result) return;
  if (result->entries) VTL_FREE(result->entries);
  result->entries = nullptr;
}

int vtlc_cmd_remote_config(vtlc_conn_id conn, int command, int factor, const vtlc_remote_config_request* request,
                           vtlc_remote_config_result* result) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_remote_config(%d,%d,%d,%p,%p)", conn, command, factor, static_cast<const void*>(request),
       static_cast<void*>(result));
  if (!request || !result) return VTL_ERR_PARAM;
  VtlVtltpAppCmdRemoteConfigRequest q = VTL_VTLTP_APP_CMD_REMOTE_CONFIG_REQUEST__INIT;
  q.has_command = 1;
  q.command = uint32_t(command);
  if (request->data) {
    q.has_data = 1;
    q.data.data = const_cast<uint8_t*>(request->data);
    q.data.len = size_t(request->len > 0 ? request->len : 0);
  }
  uint8_t* reply = nullptr;
  int replyLen = 0;
  int64_t timeout = int64_t(factor) * 5000;
  if (timeout < 0) timeout = 0;
  if (timeout > 0x7FFFFFFF) timeout = 0x7FFFFFFF;
  int r = cmdRpc(conn, 259, &q.base, int(timeout), &reply, &replyLen, "write remote config request failed");
  if (r != 0) {
    ALOG(VTL_LOG_ERROR, "remote config failed, ret=%d, conn=%d, command=%d", r, conn, command);
    return r;
  }
  auto* resp = VTL_PB_UNPACK(vtl_vtltp_app_cmd_remote_config_response, reply, replyLen);
  if (reply) VTL_FREE(reply);
  if (!resp) {
    ALOG(VTL_LOG_ERROR, "read remote config response failed, conn=%d, command=%d", conn, command);
    return VTL_ERR_PARSE;
  }
  result->data = nullptr;
  result->len = 0;
  if (resp->has_data && resp->data.len > 0) {
    result->data = static_cast<uint8_t*>(VTL_MALLOC(resp->data.len));
    if (!result->data) {
      ALOG(VTL_LOG_ERROR, "remote config failed, alloc mem failed, data_len=%d, conn=%d, command=%d",
           int(resp->data.len), conn, command);
      VTL_PB_FREE(vtl_vtltp_app_cmd_remote_config_response, resp);
      return VTL_ERR_NOMEM;
    }
    memcpy(result->data, resp->data.data, resp->data.len);
    result->len = int(resp->data.len);
  }
  VTL_PB_FREE(vtl_vtltp_app_cmd_remote_config_response, resp);
  return 0;
}

void vtlc_cmd_free_remote_config_result(vtlc_remote_config_result* result) {
  ALOG(VTL_LOG_INFO, "vtlc_cmd_free_remote_config_result(%p)", static_cast<void*>(result));
  if (!result) return;
  if (result->data) VTL_FREE(result->data);
  result->data = nullptr;
  result->len = 0;
}
