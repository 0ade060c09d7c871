// The world's media side, kept apart because the media fixtures' names clash with the channel fakes': the
// clips, and the second brand's RTMP server that sends one of them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tk::world {

// Ten seconds at 25 frames a second, 640x360, a key frame with its parameter sets every second, `name` drawn
// over the test pattern; Annex-B H.264 or H.265 at `path`.
bool makeClip(const std::string& path, const std::string& name, bool hevc);

// The clip at `clip` (Annex-B H.264, 25 frames a second) copied into an MP4 file at `mp4`, as a camera's card keeps
// a recording.
bool makeClipMp4(const std::string& clip, const std::string& mp4);

// The clip's access units in order, each with whether it is a key frame (led by its parameter sets).
std::vector<std::pair<bool, std::vector<uint8_t>>> clipFrames(const std::string& clip, bool hevc);

// An RTMP server on 127.0.0.1 that sends the H.264 clip at `clip` (as FLV tags, made beside it) to whoever plays,
// its frames six times over (a minute of pictures).
class RtmpSide {
 public:
  RtmpSide();
  ~RtmpSide();
  // `clip` empty: the server answers but has nothing to send.
  bool start(const std::string& clip, std::string& error);
  int port() const;
  bool streams() const { return streams_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool streams_ = false;
};

// The second brand's stream-media server on `host` (a loopback address): a client that logs in is answered
// and then sent the H.264 clip (its header, then its frames 40 ms apart, looping) until it hangs up.
class StreamMediaSide {
 public:
  StreamMediaSide();
  ~StreamMediaSide();
  // `clip` empty: logins are answered but nothing is sent.
  bool start(const std::string& clip, const std::string& host, std::string& error);
  int port() const;
  // The identifier a client connects with to the camera `name` through this server.
  std::string identifier(const std::string& name) const;
  size_t logins() const { return logins_.load(); }
  bool streams() const { return streams_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string host_;
  bool streams_ = false;
  std::atomic<size_t> logins_{0};
};

// Sends a clip's frames at 25 a second, looping, over a fake device's link once the phone asks to play: each
// new request (the count `requests` gives grows) starts the clip again from its first key frame; a send that
// fails (the link is gone) stops until the next request. Its thread is joined when it is destroyed.
class ClipPump {
 public:
  using Send = std::function<bool(bool key, uint64_t stampMs, const std::vector<uint8_t>& frame)>;
  ClipPump(const std::string& clip, bool hevc, std::function<size_t()> requests, Send send);
  ~ClipPump();
  ClipPump(const ClipPump&) = delete;
  ClipPump& operator=(const ClipPump&) = delete;
  bool ok() const { return !frames_.empty(); }
  uint64_t framesSent() const { return sent_.load(); }

 private:
  void run();
  std::vector<std::vector<uint8_t>> frames_;
  std::vector<bool> key_;
  std::function<size_t()> requests_;
  Send send_;
  std::atomic<uint64_t> sent_{0};
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::world
