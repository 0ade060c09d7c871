// Live stream (service 1) and playback by file (2) and by date and time (5): open with a start request,
// take the start result, and hand metadata, video and audio frames to the application.
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/client/vtlc_frames.h"
#include "VtlSDK/src/client/vtlc_service_util.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_pb.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

#define ALOG(lvl, ...) vtl_log_write(1, (lvl), __FILE__, __LINE__, __VA_ARGS__)

namespace {

enum { kServiceStream = 1, kServiceVod = 2, kServiceVod2 = 5 };
enum { kNotifyKeyFrame = 513, kNotifySetMode = 514 };

struct MediaService {
  const char* name;  // "stream", "vod", "vod2": selects the texts
  std::atomic<vtlc_service_event_cb> status{nullptr};
  std::atomic<vtlc_frame_cb> frame{nullptr};
};
MediaService g_stream{"stream"};
MediaService g_vod{"vod"};
MediaService g_vod2{"vod2"};

struct StreamSlot {
  int conn;
  int stream;  // 0: free
  int64_t lastData;
  int firstKey;
};
std::recursive_mutex g_tableMu;
StreamSlot g_slots[256];  // guarded by g_tableMu

MediaService& serviceOf(int id) { return id == kServiceStream ? g_stream : id == kServiceVod ? g_vod : g_vod2; }

// Start result shared by the three services; `which` picks the response message.
void startResult(int service, int conn, int stream, int error, const uint8_t* resp, int len) {
  MediaService& s = serviceOf(service);
  if (error == 0) {
    int code = 0;
    bool parsed = true;
    if (service == kServiceStream) {
      auto* r = VTL_PB_UNPACK(vtl_vtltp_stream_start_response, resp, len);
      parsed = r != nullptr;
      if (r) code = r->err_code;
      VTL_PB_FREE(vtl_vtltp_stream_start_response, r);
    } else if (service == kServiceVod) {
      auto* r = VTL_PB_UNPACK(vtl_vtltp_vod_start_response, resp, len);
      parsed = r != nullptr;
      if (r) code = r->err_code;
      VTL_PB_FREE(vtl_vtltp_vod_start_response, r);
    } else {
      auto* r = VTL_PB_UNPACK(vtl_vtltp_vod2_start_response, resp, len);
      parsed = r != nullptr;
      if (r) code = r->err_code;
      VTL_PB_FREE(vtl_vtltp_vod2_start_response, r);
    }
    if (!parsed || code != 0) {
      vtlc_close_service_stream(conn, stream, 1);
      if (!parsed) {
        ALOG(VTL_LOG_ERROR,
             service == kServiceStream ? "read stream start response failed, conn=%d"
                                       : "read vod start response failed, conn=%d",
             conn);
        error = VTL_ERR_PARSE;
      } else {
        ALOG(VTL_LOG_ERROR,
             service == kServiceStream ? "stream start failed, ret=%d, conn=%d" : "vod start failed, ret=%d, conn=%d",
             code, conn);
        error = code;
      }
    }
  }
  if (vtlc_service_event_cb cb = s.status) {
    vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, name = s.name, conn, stream, error] {
      ALOG(VTL_LOG_DEBUG, "%s start event callback, conn=%d, stream=%d, ec=%d", name, conn, stream, error);
      cb(conn, stream, 0, error, error ? vtl_strerror(error) : "");
      ALOG(VTL_LOG_DEBUG, "%s start event callback return success, conn=%d, stream=%d, ec=%d", name, conn, stream,
           error);
    });
  }
  if (error == 0 && service == kServiceStream) {
    std::lock_guard<std::recursive_mutex> g(g_tableMu);
    for (auto& sl : g_slots)
      if (sl.stream == 0) {
        sl.conn = conn;
        sl.stream = stream;
        vtl_time_mark(&sl.lastData);
        sl.firstKey = 0;
        break;
      }
  }
}

void onMessage(int service, int conn, int stream, const uint8_t* msg, int len) {
  MediaService& s = serviceOf(service);
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d, stream=%d, data_len=%d", conn, stream, len);
    return;
  }
  int headLen = 0;
  VtlVtltpStreamFrame* f = vtl_media_parse_frame(msg, len, &headLen);
  if (!f) {
    ALOG(VTL_LOG_ERROR, "parse %s frame failed, ret=%d, conn=%d, stream=%d, data_len=%d", s.name, VTL_ERR_PARSE, conn,
         stream, len);
    vtl_conn_unref(c);
    return;
  }
  vtlc_frame_cb cb = s.frame;
  int64_t dataAt = 4 + int64_t(headLen);
  // The frames reach the application after the stream lock is let go: each takes a copy of its bytes, as the
  // stream's buffer takes the next message meanwhile.
  auto bytes = [](const uint8_t* p, uint32_t n) { return std::make_shared<std::vector<uint8_t>>(p, p + n); };
  if (f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_AUDIO) {
    uint32_t pl = f->audio->playload;
    if (vtl_media_frame_fits(f, len, headLen)) {
      if (cb)
        vtl_conn_callout(c, [cb, conn, stream, data = bytes(msg + dataAt, pl), ts = f->audio->timestamp] {
          vtlc_audio_frame a{data->data(), uint32_t(data->size()), ts};
          cb(conn, stream, 3, &a);
        });
    } else {
      ALOG(VTL_LOG_ERROR, "audio data length failed, conn=%d, stream=%d, data_len=%d, header_len=%d, audio_data_len=%u",
           conn, stream, len, int(dataAt), pl);
    }
  } else if (f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_VIDEO) {
    uint32_t pl = f->video->playload;
    if (vtl_media_frame_fits(f, len, headLen)) {
      if (service == kServiceStream && f->video->type == 1) {
        std::lock_guard<std::recursive_mutex> g(g_tableMu);
        for (auto& sl : g_slots)
          if (sl.stream == stream && sl.conn == conn && !sl.firstKey) {
            sl.firstKey = 1;
            ALOG(VTL_LOG_DEBUG, "stream service recved first key frame, conn=%d, stream=%d, len=%u", conn, stream, pl);
          }
      }
      if (cb)
        vtl_conn_callout(
            c, [cb, conn, stream, type = f->video->type, data = bytes(msg + dataAt, pl), ts = f->video->timestamp] {
              vtlc_video_frame v{type, data->data(), uint32_t(data->size()), ts};
              cb(conn, stream, 2, &v);
            });
      if (service == kServiceStream) vtl_conn_mark_first_video(c);
    } else {
      ALOG(VTL_LOG_ERROR, "video data length failed, conn=%d, stream=%d, data_len=%d, header_len=%d, video_data_len=%u",
           conn, stream, len, int(dataAt), pl);
    }
  } else if (f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_METADATA) {
    const VtlVtltpStreamMetadataFrame* m = f->metadata;
    vtlc_metadata_frame md{m->video_codec,
                           m->video_width,
                           m->video_height,
                           m->video_framerate,
                           m->audio_codec,
                           m->audio_channels,
                           m->audio_sample_rate,
                           m->audio_sample_bits,
                           m->duration,
                           nullptr,
                           0};
    std::shared_ptr<std::vector<uint8_t>> user;
    if (m->has_user_defined && m->user_defined.len > 0)
      user = bytes(m->user_defined.data, uint32_t(m->user_defined.len));
    if (cb)
      vtl_conn_callout(c, [cb, conn, stream, md, user] {
        vtlc_metadata_frame frame = md;
        if (user) {
          frame.user_defined = user->data();
          frame.user_defined_len = uint32_t(user->size());
        }
        cb(conn, stream, 1, &frame);
      });
    ALOG(VTL_LOG_DEBUG,
         "%s service recved metadata, conn=%d, stream=%d, vcode=%u, vwidth=%u, vheight=%u,vfrate=%f, acode=%u, "
         "achannel=%u, asrate=%u, asbits=%u, duration=%u",
         s.name, conn, stream, md.video_codec, md.video_width, md.video_height, md.video_framerate / 10000.0,
         md.audio_codec, md.audio_channels, md.audio_sample_rate, md.audio_sample_bits, md.duration);
  } else {
    ALOG(VTL_LOG_WARNING, "unknown %s frame type, type=%d, conn=%d, stream=%d, data_len=%d", s.name, int(f->frame_case),
         conn, stream, len);
  }
  VTL_PB_FREE(vtl_vtltp_stream_frame, f);
  vtl_conn_unref(c);
  if (service == kServiceStream) {
    std::lock_guard<std::recursive_mutex> g(g_tableMu);
    for (auto& sl : g_slots)
      if (sl.stream == stream && sl.conn == conn) vtl_time_mark(&sl.lastData);
  }
}

void onStop(int service, int conn, int stream) {
  MediaService& s = serviceOf(service);
  vtlc_frame_cb cb = s.frame;
  vtlc_service_event_cb st = s.status;
  if (cb || st)
    vtl_conn_callout_by_id(VTL_SIDE_ADK, conn, [cb, st, name = s.name, conn, stream] {
      if (cb) cb(conn, stream, 0, nullptr);
      if (st) {
        ALOG(VTL_LOG_DEBUG, "%s stop event callback , conn=%d, stream=%d", name, conn, stream);
        st(conn, stream, 1, 0, nullptr);
        ALOG(VTL_LOG_DEBUG, "%s stop event callback return success, conn=%d, stream=%d", name, conn, stream);
      }
    });
  if (service == kServiceStream) {
    std::lock_guard<std::recursive_mutex> g(g_tableMu);
    for (auto& sl : g_slots)
      if (sl.stream == stream && sl.conn == conn) sl = StreamSlot{};
  }
}

void streamClosed(int conn, int, const char*) {
  std::lock_guard<std::recursive_mutex> g(g_tableMu);
  for (auto& sl : g_slots)
    if (sl.conn == conn && sl.stream > 0) sl = StreamSlot{};
}

template <int S>
void startResultOf(int conn, int stream, int error, const uint8_t* resp, int len) {
  startResult(S, conn, stream, error, resp, len);
}
template <int S>
void stopOf(int conn, int stream) {
  onStop(S, conn, stream);
}
template <int S>
void msgOf(int conn, int stream, const uint8_t* data, int len) {
  onMessage(S, conn, stream, data, len);
}

int initService(int service, vtlc_service_event_cb status, vtlc_frame_cb frame) {
  if (!frame) return VTL_ERR_PARAM;
  vtl_service_handlers h{};
  h.serviceId = service;
  if (service == kServiceStream) {
    h.closed = streamClosed;
    h.startResult = startResultOf<kServiceStream>;
    h.stop = stopOf<kServiceStream>;
    h.msg = msgOf<kServiceStream>;
  } else if (service == kServiceVod) {
    h.startResult = startResultOf<kServiceVod>;
    h.stop = stopOf<kServiceVod>;
    h.msg = msgOf<kServiceVod>;
  } else {
    h.startResult = startResultOf<kServiceVod2>;
    h.stop = stopOf<kServiceVod2>;
    h.msg = msgOf<kServiceVod2>;
  }
  MediaService& s = serviceOf(service);
  s.status = status;
  s.frame = frame;
  return vtl_conn_register_service(VTL_SIDE_ADK, &h);
}

int notifyWith(int conn, int stream, int cmd, const ProtobufCMessage* m, const char* what) {
  vtl_conn* c = vtl_conn_get(VTL_SIDE_ADK, conn, -1);
  if (!c) {
    ALOG(VTL_LOG_ERROR, "invalid conn id, conn=%d, stream=%d", conn, stream);
    return VTL_ERR_HANDLE;
  }
  uint8_t* data = nullptr;
  int len = 0;
  if (m) {
    data = vtl_pb_pack_alloc(m, 0, &len);
    if (!data) {
      ALOG(VTL_LOG_ERROR, "write %s cmd failed, conn=%d, stream=%d", what, conn, stream);
      vtl_conn_unref(c);
      return VTL_ERR_SERIAL;
    }
  }
  int r = vtl_conn_send_notify(c, stream, cmd, data, len, 0);
  if (data) VTL_FREE(data);
  vtl_conn_unref(c);
  if (r < 0) ALOG(VTL_LOG_ERROR, "send %s cmd failed, ret=%d, conn=%d, stream=%d", what, r, conn, stream);
  return r < 0 ? r : 0;
}

}  // namespace

VtlVtltpStreamFrame* vtl_media_parse_frame(const uint8_t* msg, int len, int* headLen) {
  const uint8_t* head = nullptr;
  if (vtl_pb_split_framed(msg, len, &head, headLen) != 0) return nullptr;
  return VTL_PB_UNPACK(vtl_vtltp_stream_frame, head, *headLen);
}

int vtl_media_frame_fits(const VtlVtltpStreamFrame* f, int len, int headLen) {
  uint32_t pl = f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_AUDIO   ? f->audio->playload
                : f->frame_case == VTL_VTLTP_STREAM_FRAME__FRAME_VIDEO ? f->video->playload
                                                                       : 0;
  return 4 + int64_t(headLen) + pl <= int64_t(len);
}

// The data time-out check the client worker runs on every pass.
void vtl_stream_service_tick() {
  std::lock_guard<std::recursive_mutex> g(g_tableMu);
  for (auto& sl : g_slots)
    if (sl.stream > 0 && vtl_time_since(sl.lastData) >= 10000) {
      ALOG(VTL_LOG_DEBUG, "stream service data timeout, conn=%d, stream=%d", sl.conn, sl.stream);
      vtl_time_mark(&sl.lastData);
    }
}

int vtlc_stream_init_module(vtlc_service_event_cb status, vtlc_frame_cb frame) {
  ALOG(VTL_LOG_INFO, "vtlc_stream_init_module(%p,%p)", reinterpret_cast<void*>(status), reinterpret_cast<void*>(frame));
  if (!frame) return VTL_ERR_PARAM;
  {
    std::lock_guard<std::recursive_mutex> g(g_tableMu);
    for (auto& sl : g_slots) sl = StreamSlot{};
  }
  return initService(kServiceStream, status, frame);
}

int vtlc_stream_open(vtlc_conn_id conn, int channel, int subStream, int onlyKeyFrame, int ieEnable) {
  ALOG(VTL_LOG_INFO, "vtlc_stream_open(%d,%d,%d,%d)", conn, channel, subStream, onlyKeyFrame);
  if (channel < 1 || subStream < 1) return VTL_ERR_PARAM;
  VtlVtltpStreamStartRequest q = VTL_VTLTP_STREAM_START_REQUEST__INIT;
  q.has_channel = q.has_sub_stream = q.has_only_key_frame = q.has_ie_enable = 1;
  q.channel = uint32_t(channel);
  q.sub_stream = uint32_t(subStream);
  q.only_key_frame = onlyKeyFrame ? 1 : 0;
  q.ie_enable = ieEnable ? 1 : 0;
  return vtlc_open_service_stream(conn, kServiceStream, &q.base, "stream");
}

void vtlc_stream_close(vtlc_conn_id conn, int stream) {
  ALOG(VTL_LOG_INFO, "vtlc_stream_close(%d,%d)", conn, stream);
  vtlc_close_service_stream(conn, stream, 0);
}

int vtlc_stream_insert_keyframe(vtlc_conn_id conn, int stream) {
  ALOG(VTL_LOG_INFO, "vtlc_stream_insert_keyframe(%d,%d)", conn, stream);
  return notifyWith(conn, stream, kNotifyKeyFrame, nullptr, "stream insert keyframe");
}

int vtlc_stream_set_mode(vtlc_conn_id conn, int stream, int onlyKeyFrame) {
  ALOG(VTL_LOG_INFO, "vtlc_stream_set_mode(%d,%d,%d)", conn, stream, onlyKeyFrame);
  VtlVtltpStreamSetMode m = VTL_VTLTP_STREAM_SET_MODE__INIT;
  m.has_only_key_frame = 1;
  m.only_key_frame = onlyKeyFrame ? 1 : 0;
  return notifyWith(conn, stream, kNotifySetMode, &m.base, "stream set mode");
}

int vtlc_vod_init_module(vtlc_service_event_cb status, vtlc_frame_cb frame) {
  ALOG(VTL_LOG_INFO, "vtlc_vod_init_module(%p,%p)", reinterpret_cast<void*>(status), reinterpret_cast<void*>(frame));
  return initService(kServiceVod, status, frame);
}

int vtlc_vod_open(vtlc_conn_id conn, const char* path, int startPos) {
  ALOG(VTL_LOG_INFO, "vtlc_vod_open(%d,%s,%d)", conn, path ? path : "", startPos);
  VtlVtltpVodStartRequest q = VTL_VTLTP_VOD_START_REQUEST__INIT;
  q.path = const_cast<char*>(path ? path : "");
  q.has_start_pos = 1;
  q.start_pos = uint32_t(startPos);
  return vtlc_open_service_stream(conn, kServiceVod, &q.base, "vod");
}

void vtlc_vod_close(vtlc_conn_id conn, int stream) {
  ALOG(VTL_LOG_INFO, "vtlc_vod_close(%d,%d)", conn, stream);
  vtlc_close_service_stream(conn, stream, 0);
}

int vtlc_vod_set_speed(vtlc_conn_id conn, int stream, int speed) {
  ALOG(VTL_LOG_INFO, "vtlc_vod_set_speed(%d,%d,%d)", conn, stream, speed);
  VtlVtltpVodCmdSetSpeed m = VTL_VTLTP_VOD_CMD_SET_SPEED__INIT;
  m.has_speed = 1;
  m.speed = speed;
  return notifyWith(conn, stream, 513, &m.base, "vod set speed");
}

int vtlc_vod_skip_to(vtlc_conn_id conn, int stream, int pos) {
  ALOG(VTL_LOG_INFO, "vtlc_vod_skip_to(%d,%d,%d)", conn, stream, pos);
  VtlVtltpVodCmdSkipTo m = VTL_VTLTP_VOD_CMD_SKIP_TO__INIT;
  m.has_pos = 1;
  m.pos = uint32_t(pos);
  return notifyWith(conn, stream, 514, &m.base, "vod skip to");
}

int vtlc_vod2_init_module(vtlc_service_event_cb status, vtlc_frame_cb frame) {
  ALOG(VTL_LOG_INFO, "vtlc_vod2_init_module(%p,%p)", reinterpret_cast<void*>(status), reinterpret_cast<void*>(frame));
  return initService(kServiceVod2, status, frame);
}

static const vtlc_date_time kZeroTime{};

int vtlc_vod2_open(vtlc_conn_id conn, int channel, const vtlc_date_time* start) {
  const vtlc_date_time& t = start ? *start : kZeroTime;
  ALOG(VTL_LOG_INFO, "vtlc_vod2_open(%d,%d,{%d-%d-%d,%d:%d:%d.%d})", conn, channel, t.year, t.month, t.day, t.hour,
       t.minute, t.second, t.millisecond);
  VtlVtltpVod2StartRequest q = VTL_VTLTP_VOD2_START_REQUEST__INIT;
  q.has_channel = q.has_start_pos = 1;
  q.channel = uint32_t(channel);
  q.start_pos = uint64_t(vtl_date_time_to_utc(&t));
  return vtlc_open_service_stream(conn, kServiceVod2, &q.base, "vod");
}

void vtlc_vod2_close(vtlc_conn_id conn, int stream) {
  ALOG(VTL_LOG_INFO, "vtlc_vod2_close(%d,%d)", conn, stream);
  vtlc_close_service_stream(conn, stream, 0);
}

int vtlc_vod2_set_speed(vtlc_conn_id conn, int stream, int speed) {
  ALOG(VTL_LOG_INFO, "vtlc_vod2_set_speed(%d,%d,%d)", conn, stream, speed);
  VtlVtltpVod2CmdSetSpeed m = VTL_VTLTP_VOD2_CMD_SET_SPEED__INIT;
  m.has_speed = 1;
  m.speed = speed;
  return notifyWith(conn, stream, 513, &m.base, "vod2 set speed");
}

int vtlc_vod2_skip_to(vtlc_conn_id conn, int stream, const vtlc_date_time* pos) {
  const vtlc_date_time& t = pos ? *pos : kZeroTime;
  ALOG(VTL_LOG_INFO, "vtlc_vod2_skip_to(%d,%d,{%d-%d-%d,%d:%d:%d.%d})", conn, stream, t.year, t.month, t.day, t.hour,
       t.minute, t.second, t.millisecond);
  VtlVtltpVod2CmdSkipTo m = VTL_VTLTP_VOD2_CMD_SKIP_TO__INIT;
  m.has_pos = 1;
  m.pos = uint64_t(vtl_date_time_to_utc(&t));
  return notifyWith(conn, stream, 514, &m.base, "vod2 skip to");
}
