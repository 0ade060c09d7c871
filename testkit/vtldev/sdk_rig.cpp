#include "testkit/vtldev/sdk_rig.h"

#include <cstdlib>

#include "VtlSDK/src/client/vtl_eid.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"

namespace tk::vtlrig {

Record& rec() {
  static Record r;
  return r;
}

namespace {

void onConn(int conn, int type, int ctype, int error, const char* text, const char* peer, int, const vtlc_dev_info* i) {
  ConnEvent e{conn,
              type,
              ctype,
              error,
              text ? text : "",
              peer ? peer : "",
              i != nullptr,
              i ? i->uoid_eid : "",
              i ? i->name : "",
              i ? i->dev_type : 0,
              i ? i->channel_num : 0};
  rec().post([e](Record& r) { r.conns.push_back(e); });
}
void onService(int conn, int stream, int event, int error, const char* text) {
  ServiceEvent e{conn, stream, event, error, text == nullptr};
  rec().post([e](Record& r) { r.services.push_back(e); });
}
void onFrame(int conn, int stream, int type, const void* frame) {
  FrameRec f{conn, stream, type, 0, {}, 0, 0, true};
  if (type == 1) {
    auto* m = static_cast<const vtlc_metadata_frame*>(frame);
    f.vcodec = m->video_codec;
    f.userDefinedNull = m->user_defined == nullptr;
    if (m->user_defined) f.data.assign(reinterpret_cast<const char*>(m->user_defined), m->user_defined_len);
  } else if (type == 2) {
    auto* v = static_cast<const vtlc_video_frame*>(frame);
    f.videoType = v->type;
    f.data.assign(reinterpret_cast<const char*>(v->data), v->len);
    f.ts = v->timestamp;
  } else if (type == 3) {
    auto* a = static_cast<const vtlc_audio_frame*>(frame);
    f.data.assign(reinterpret_cast<const char*>(a->data), a->len);
    f.ts = a->timestamp;
  }
  rec().post([f = std::move(f)](Record& r) { r.frames.push_back(f); });
}
void onChatEvent(int conn, int stream, int event, int error, const vtlc_chat_audio_params*) {
  ServiceEvent e{conn, stream, event, error, false};
  rec().post([e](Record& r) { r.chatEvents.push_back(e); });
}
void onChatFrame(int, int stream, const uint8_t* data, int len, uint64_t ts) {
  ChatRec c{stream, data ? std::string(reinterpret_cast<const char*>(data), size_t(len)) : "", ts, data == nullptr};
  rec().post([c](Record& r) { r.chats.push_back(c); });
}
void onDown(int, int stream, const vtlc_down_package* p) {
  DownRec d{stream, p == nullptr, 0, {}, 0, 0};
  if (p) {
    d.id = p->pkg_id;
    d.data.assign(reinterpret_cast<const char*>(p->data), p->len);
    d.fileSize = p->file_size;
    d.pos = p->send_pos;
  }
  std::function<void(const DownRec&)> hook;
  {
    std::lock_guard<std::mutex> g(rec().inMu);
    hook = rec().onDown;
  }
  if (hook) hook(d);
  rec().post([d = std::move(d)](Record& r) { r.downs.push_back(d); });
}
int onCmd(int, int command, const uint8_t* data, int len) {
  std::pair<int, std::string> c(
      command, std::string(reinterpret_cast<const char*>(data ? data : (const uint8_t*)""), size_t(len > 0 ? len : 0)));
  rec().post([c](Record& r) { r.cmds.push_back(c); });
  return 0;
}

}  // namespace

int startSdk(const std::string& dir) {
  vtlc_set_mtu(1400);
  vtl_log_serv_set_default_port(0);  // the log service on a free port, never the fixed one
  int r = vtlc_init_sdk(dir.c_str(), 0, "PELLIX", 6, "CN");
  if (r != 0) return r;
  vtlc_set_crypt_callbacks(vtl_crypt_encrypt, vtl_crypt_decrypt);
  // VTL_TEST_LOG=<level> shows the SDK's log lines on standard output while debugging a test.
  const char* show = getenv("VTL_TEST_LOG");
  vtlc_enable_log(VTL_LOG_ERROR, dir.c_str(), show ? atoi(show) : VTL_LOG_NONE);
  vtlc_register_callbacks(onConn);
  if ((r = vtlc_stream_init_module(onService, onFrame)) != 0) return r;
  if ((r = vtlc_vod_init_module(onService, onFrame)) != 0) return r;
  if ((r = vtlc_chat_init_module(onChatEvent, onChatFrame)) != 0) return r;
  if ((r = vtlc_down_init_module(onService, onDown)) != 0) return r;
  if ((r = vtlc_cmd_init_module(onCmd)) != 0) return r;
  return vtlc_vod2_init_module(onService, onFrame);
}

bool waitUntil(const std::function<bool()>& pred, int ms) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < until) {
    {
      std::lock_guard<std::mutex> g(rec().mu);
      rec().drainLocked();
      if (pred()) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::lock_guard<std::mutex> g(rec().mu);
  rec().drainLocked();
  return pred();
}

std::vector<ConnEvent> eventsOf(int conn) {
  std::vector<ConnEvent> out;
  for (auto& e : copyOf(rec().conns))
    if (e.conn == conn) out.push_back(e);
  return out;
}

bool waitEvent(int conn, int type, int ms) {
  return waitUntil(
      [&] {
        for (auto& e : rec().conns)  // the wait holds the record's lock
          if (e.conn == conn && e.type == type) return true;
        return false;
      },
      ms);
}

std::string eidWithoutRegion() {
  // Twelve characters: the region digit at 10 is a 6, and the check character at 11 is searched for.
  std::string e = "134II123456?";
  for (int c = 33; c < 127; ++c) {
    e[11] = char(c);
    if (vtl_eid_char_value(&e[11]) >= 0 && vtl_eid_check_char(e.c_str(), 11) == vtl_eid_char_value(&e[11])) return e;
  }
  return "";
}

}  // namespace tk::vtlrig
