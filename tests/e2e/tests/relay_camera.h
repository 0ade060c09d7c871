// A relay-service camera on loopback as the real relay SDK meets it: the test kit's device over TCP or
// reliable UDP that takes the password "pw", accepts every stream, records the requests, and streams the
// clip on the live stream.
#pragma once

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testkit/media/media.h"
#include "testkit/vtldev/fake_device.h"
#include "vtltp.pb.h"

namespace e2e {

// The camera's side: accepts every stream, remembers the live one and the talk one, records the requests,
// and streams the clip (video and A-law sound, 40 ms apart) on the live stream from a thread of its own.
class RelayCamera {
 public:
  static constexpr const char* kEid = "134351234564";

  explicit RelayCamera(bool rudp) : dev_(options(rudp)) {
    dev_.onOpen = [this](int stream, int service, const std::string&) {
      {
        std::lock_guard<std::mutex> lk(mu_);
        opened_.push_back({stream, service});
      }
      VtlVtltpStreamStartResponse r;
      r.set_err_code(0);
      return tk::vtldev::OpenReply{0, r.SerializeAsString()};
    };
    dev_.onRpc = [this](int command, uint32_t, const std::string& param) {
      std::lock_guard<std::mutex> lk(mu_);
      rpcs_.push_back({command, param});
      return tk::vtldev::RpcReply{true, 0, ""};
    };
  }
  ~RelayCamera() { stop(); }

  tk::vtldev::FakeDevice& dev() { return dev_; }
  // The first stream the client opened on `service` (-1 while none).
  int streamOf(int service) {
    std::lock_guard<std::mutex> lk(mu_);
    for (auto& [stream, s] : opened_)
      if (s == service) return stream;
    return -1;
  }
  std::vector<std::pair<int, std::string>> rpcs() {
    std::lock_guard<std::mutex> lk(mu_);
    return rpcs_;
  }

  void startStream(int stream, const tk::VideoClip& clip, const tk::AudioClip& sound, int rounds) {
    dev_.sendMetadata(stream, 1, 1, uint32_t(clip.width), uint32_t(clip.height), 250000, 1);
    pump_ = std::thread([=, this, &clip, &sound] {
      const auto start = std::chrono::steady_clock::now();
      uint64_t n = 0;
      for (int r = 0; r < rounds && !stop_; ++r)
        for (size_t i = 0; i < clip.frames.size() && !stop_; ++i, ++n) {
          std::this_thread::sleep_until(start + std::chrono::milliseconds(40 * n));
          dev_.sendVideo(stream, 1, clip.key[i] ? 1 : 2, std::string(clip.frames[i].begin(), clip.frames[i].end()),
                         n * 40);
          if (i < sound.frames.size())
            dev_.sendAudio(stream, 1, std::string(sound.frames[i].begin(), sound.frames[i].end()), n * 40);
        }
    });
  }
  void stop() {
    stop_ = true;
    if (pump_.joinable()) pump_.join();
  }

 private:
  static tk::vtldev::Options options(bool rudp) {
    tk::vtldev::Options o;
    o.rudp = rudp;
    o.password = "pw";
    o.eid = kEid;
    return o;
  }

  tk::vtldev::FakeDevice dev_;
  std::mutex mu_;
  std::vector<std::pair<int, int>> opened_;        // guarded by mu_
  std::vector<std::pair<int, std::string>> rpcs_;  // guarded by mu_
  std::atomic<bool> stop_{false};
  std::thread pump_;
};

}  // namespace e2e
