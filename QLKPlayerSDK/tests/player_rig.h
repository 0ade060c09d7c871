// What the player tests share: the application callbacks recording every event, one initialisation per
// process, and pulls that judge pictures against ffmpeg's decode.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "QLKPlayerSDK/CSMediaSvr.h"
#include "QLKPlayerSDK/HVPlayer.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "connectlib/hv_settings.h"
#include "platform/base/clock.h"
#include "testkit/connectlib/rig.h"
#include "testkit/core/temp_dir.h"
#include "testkit/media/audio_fixtures.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace ptest {

struct Event {
  int kind = 0;  // 0 connect, 1 normal data, 2 frame/text
  int type = 0;  // callback type (frame/text, normal data) or connect status
  int id = 0;
  int param = 0;
  std::string text;
  int length = 0;
  int libKind = -1;
  std::thread::id thread;  // the thread that raised it
  int64_t atMs = 0;        // the process clock's steady time when it was raised
};

class Events {
 public:
  static Events& get();
  void add(Event e);
  std::vector<Event> all();
  std::vector<Event> ofType(int kind, int type);
  void clear();
  // Waits (bounded by `tries` short real-time waits) until an event of the kind and type arrived.
  bool waitFor(int kind, int type, int tries = 200);
  // Called on the raising thread for every event, outside the recorder's lock.
  std::function<void(const Event&)> hook;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

struct Pulled {
  int result = 0;
  HVVideoFrame v{};
  HVFrameInfo info{};
};

inline Events& Events::get() {
  // Never destroyed: a player thread that ended itself is detached and may record after the test's statics go.
  static Events* e = new Events;
  return *e;
}
inline void Events::add(Event e) {
  if (hook) hook(e);
  {
    std::lock_guard<std::mutex> lk(mu_);
    events_.push_back(std::move(e));
  }
  cv_.notify_all();
}
inline std::vector<Event> Events::all() {
  std::lock_guard<std::mutex> lk(mu_);
  return events_;
}
inline std::vector<Event> Events::ofType(int kind, int type) {
  std::vector<Event> out;
  for (auto& e : all())
    if (e.kind == kind && e.type == type) out.push_back(e);
  return out;
}
inline void Events::clear() {
  std::lock_guard<std::mutex> lk(mu_);
  events_.clear();
}
inline bool Events::waitFor(int kind, int type, int tries) {
  std::unique_lock<std::mutex> lk(mu_);
  for (int i = 0; i < tries; ++i) {
    for (auto& e : events_)
      if (e.kind == kind && e.type == type) return true;
    cv_.wait_for(lk, std::chrono::milliseconds(50));
  }
  return false;
}

namespace detail {
inline void onConnect(int32_t id, const HVConnectInfo* info) {
  Event e;
  e.kind = 0;
  e.type = info->status;
  e.id = id;
  e.libKind = info->libKind;
  if (info->pMsg && info->nMsgLen > 0) e.text.assign(info->pMsg, size_t(info->nMsgLen));
  e.length = info->nMsgLen;
  Events::get().add(e);
}
inline void onNormal(int32_t type, int32_t id, int32_t flag, const uint8_t* data, int32_t len) {
  Event e;
  e.kind = 1;
  e.type = type;
  e.id = id;
  e.param = flag;
  if (data && len > 0) e.text.assign(reinterpret_cast<const char*>(data), size_t(len));
  e.length = len;
  Events::get().add(e);
}
inline void onText(HV_CALLBACK_TYPE type, int32_t id, int32_t param, const uint8_t* text, int32_t len) {
  Event e;
  e.kind = 2;
  e.type = type;
  e.id = id;
  e.param = param;
  // Texts are raw buffers of `len` bytes, except the header JSON (its length leaves out the line feed) and
  // the text-chat and download JSON texts (their length is the received message's).
  auto* t = reinterpret_cast<const char*>(text);
  if (t)
    e.text.assign(t, (type == HV_CB_STREAM_HEADER || type == HV_CB_TEXT || type == HV_CB_DOWNLOAD)
                         ? strlen(t)
                         : strnlen(t, size_t(len > 0 ? len : 0)));
  e.length = len;
  e.thread = std::this_thread::get_id();
  e.atMs = tv::defaultClock().steadyMs();
  Events::get().add(e);
}
}  // namespace detail

// The test key and vector of the direct-transmit stream key (not the devices' values).
constexpr const char* kTestAesKey = "testkeyz12345678";
constexpr const char* kTestAesIv = "0123456789abcdef";

// The SDKs' folder (their logs and saved device lists): a temporary folder of the test program, removed
// when it ends.
inline const std::string& sdkDir() {
  static tk::TempDir dir;
  return dir.path();
}

// Called at the start of every player test: initialises the player interface once per process, and
// starts the test with no event of an earlier test recorded and no hook left behind.
inline void initOnce() {
  static bool done = [] {
    // Every player test runs on the virtual clock, with the connect library kept on loopback.
    rig::clock();
    hv_set_settings(rig::loopback());
    smedia_set_settings({kTestAesKey, kTestAesIv});
    vtl_log_serv_set_default_port(0);  // the relay SDK's log service on a free port, never the fixed one
    HVPlayer_Init(detail::onConnect, detail::onNormal, detail::onText, 9200, sdkDir().c_str(), 0, 0, 0);
    return true;
  }();
  (void)done;
  Events::get().hook = nullptr;
  Events::get().clear();
}

// The machine's time, for the tests on the relay SDK, which keeps its own time on the process clock: one
// object for the process, kept alive past the end of the statics for the libraries' threads.
class LastingClock : public tv::Clock {
 public:
  int64_t nowUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }
  int64_t steadyUs() override {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  std::cv_status waitUntil(std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                           int64_t deadlineSteadyUs) override {
    return cv.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::microseconds(deadlineSteadyUs)));
  }
  void sleepUntil(int64_t deadlineSteadyUs) override {
    std::this_thread::sleep_until(std::chrono::steady_clock::time_point(std::chrono::microseconds(deadlineSteadyUs)));
  }
};
inline void useRealClock() {
  static LastingClock* clock = new LastingClock;
  tv::setDefaultClock(clock);
}

// Waits (real time, bounded by `tries` short sleeps) until `pred` holds.
inline bool eventually(const std::function<bool()>& pred, int tries = 2000) {
  for (int i = 0; i < tries; ++i) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return pred();
}

inline Pulled pullVideo(int id, HVVideoFrame* keep) {
  Pulled p;
  p.v = *keep;
  p.result = HVPlayer_GetVideoData(id, 1, &p.v, &p.info);
  *keep = p.v;
  return p;
}

inline bool samePicture(const HVVideoFrame& v, const tk::YuvFrame& ref) {
  if (v.nWidth != ref.width || v.nHeight != ref.height) return false;
  // The first chroma plane carries Cr (ffmpeg's V), the second Cb.
  return tk::samePlane(v.pY, v.nYPitch, ref.y, ref.width, ref.height) &&
         tk::samePlane(v.pU, v.nUPitch, ref.v, ref.width / 2, ref.height / 2) &&
         tk::samePlane(v.pV, v.nVPitch, ref.u, ref.width / 2, ref.height / 2);
}

// Sends video frame i (time stamp i * 40) with `send`, pulls it and compares each picture with ffmpeg's
// decode `ref`; returns the number of pictures compared.
inline size_t sendPullAndMatch(int id, HVVideoFrame* v, const std::vector<tk::YuvFrame>& ref, size_t n,
                               const std::function<bool(size_t)>& send) {
  size_t matched = 0;
  for (size_t i = 0; i < n; ++i) {
    EXPECT_TRUE(send(i)) << i;
    auto p = pullVideo(id, v);
    EXPECT_GE(p.result, 0) << i;
    if (p.result < 0) break;
    EXPECT_EQ(p.info.ullTs, i * 40);
    if (v->nWidth) {
      EXPECT_TRUE(samePicture(*v, ref[matched])) << "picture " << matched;
      ++matched;
    }
  }
  return matched;
}

// Sends the first five A-law frames of `alaw` with `send`, pulls each as 320 samples and compares the
// sound with ffmpeg's decode.
inline void sendPullAndMatchAlaw(int id, const tk::AudioClip& alaw, const std::function<bool(size_t)>& send) {
  HVPlayer_PlayAudio(id, 1);
  std::vector<uint8_t> codes;
  std::vector<int16_t> pcm;
  for (size_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(send(i)) << i;
    codes.insert(codes.end(), alaw.frames[i].begin(), alaw.frames[i].end());
    HVAudioFrame af{};
    // The queue's count starts one ahead, so one take may find nothing while the frame is on its way.
    int bytes = HVPlayer_GetAudioData(id, &af);
    if (bytes == 0) bytes = HVPlayer_GetAudioData(id, &af);
    ASSERT_EQ(bytes, 640) << i;
    auto* s = reinterpret_cast<int16_t*>(af.pPcm);
    pcm.insert(pcm.end(), s, s + 320);
  }
  EXPECT_EQ(pcm, tk::ffmpegDecodeG711("alaw", codes));
}

}  // namespace ptest
