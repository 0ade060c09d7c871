/*
 * Makes the test clips with ffmpeg and serves their frames over RTMP, over the stream-media
 * protocol, or through a callback. clipFrames cuts a raw clip into frames marked key or not, and
 * both StreamMediaSide and ClipPump fill their lists from it; RtmpSide instead has ffmpeg repack
 * the clip as FLV and reads its tags. The senders work at 25 frames a second, 40 ms a frame, and
 * repeat the clip. Frames are loaded before a server listens or a pump thread starts, and are not
 * changed afterwards.
 */
#include "testkit/world/world_media.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>
#include <vector>

#include "testkit/media/media.h"
#include "testkit/secondbrand/rtmp_peer.h"
#include "testkit/secondbrand/stream_media_peer.h"

namespace tk::world {

namespace {
constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

bool makeClip(const std::string& path, const std::string& name, bool hevc) {
  // Ten seconds at 25 a second make 250 frames. `name` goes into the filter text as it is, between
  // single quotes, so it must hold no character that ends or splits that text.
  std::vector<std::string> args = {"ffmpeg",
                                   "-nostdin",
                                   "-v",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "testsrc=size=640x360:rate=25:duration=10",
                                   "-vf",
                                   std::string("drawtext=fontfile=") + kFont + ":text='" + name +
                                       "':fontsize=40:fontcolor=white:box=1:boxcolor=black@0.6:x=(w-tw)/2:y=h-th-24",
                                   "-pix_fmt",
                                   "yuv420p"};
  // Both encoders put a key frame at every 25th frame and use no B-frames, so frames are stored in
  // the order they are shown and a frame's time follows from its index. For H.265, repeat-headers
  // writes the parameter sets before each key frame, which clipFrames relies on.
  if (hevc)
    args.insert(args.end(),
                {"-c:v", "libx265", "-preset", "ultrafast", "-x265-params",
                 "keyint=25:min-keyint=25:scenecut=0:bframes=0:repeat-headers=1:info=0:log-level=error", "-f", "hevc"});
  else
    args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-bf", "0", "-g", "25", "-sc_threshold", "0",
                             "-f", "h264"});
  args.push_back(path);
  std::error_code ec;
  return runProgram(args) == 0 && std::filesystem::file_size(path, ec) > 0;
}

// The clip must be raw H.264, which carries no container times: "-r 25" before the input supplies
// them. The pictures are copied, not encoded again.
bool makeClipMp4(const std::string& clip, const std::string& mp4) {
  std::error_code ec;
  return runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-r", "25", "-f", "h264", "-i", clip, "-c:v", "copy",
                     "-f", "mp4", mp4}) == 0 &&
         std::filesystem::file_size(mp4, ec) > 0;
}

struct RtmpSide::Impl {
  sb::FakeRtmpServer server;
};

RtmpSide::RtmpSide() : impl_(std::make_unique<Impl>()) {}
RtmpSide::~RtmpSide() { impl_->server.stop(); }

bool RtmpSide::start(const std::string& clip, std::string& error) {
  sb::RtmpScript script;
  if (!clip.empty()) {
    const std::string flv = clip + ".flv";
    // An empty clip name skips all this: the server then starts with an empty script and streams_
    // is left as it was.
    if (runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-r", "25", "-f", "h264", "-i", clip, "-c:v", "copy",
                    "-f", "flv", flv}) != 0) {
      error = "ffmpeg could not make the FLV of " + clip;
      return false;
    }
    script.tags = sb::readFlv(flv);
    streams_ = !script.tags.empty();
    // A minute of pictures: the clip's video frames (not its header tags) again, their times running on.
    std::vector<sb::FlvTag> frames;
    uint32_t span = 0;
    // Type 9 is a video tag, and a second byte of 1 marks pictures, where 0 would be the decoder's
    // header. With times from 0 to 9960 ms, span becomes 10000, the time at which the next round
    // starts.
    for (const auto& t : script.tags)
      if (t.type == 9 && t.data.size() > 1 && t.data[1] == 1) {
        frames.push_back(t);
        span = std::max(span, t.timestamp + 40);
      }
    // Five more rounds follow the original one: the last is moved by 50000 ms and ends at 59960.
    // Each tag is taken by value, so `frames` keeps the first round's times.
    for (int loop = 1; loop < 6; ++loop)
      for (auto t : frames) {
        t.timestamp += span * uint32_t(loop);
        script.tags.push_back(std::move(t));
      }
  }
  if (!impl_->server.start("127.0.0.1", script)) {
    error = "the RTMP server could not listen";
    return false;
  }
  return true;
}

int RtmpSide::port() const { return impl_->server.port(); }

struct StreamMediaSide::Impl {
  sb::SmStream stream;
  std::atomic<bool> stop{false};
  sb::PeerListener listener;  // last: its connection threads are joined first
};

StreamMediaSide::StreamMediaSide() : impl_(std::make_unique<Impl>()) {}
StreamMediaSide::~StreamMediaSide() {
  // Set before the listener is stopped, because the connection loops test this flag to end.
  impl_->stop = true;
  impl_->listener.stop();
}

bool StreamMediaSide::start(const std::string& clip, const std::string& host, std::string& error) {
  host_ = host;
  if (!clip.empty()) {
    VideoClip v;
    v.width = 640;
    v.height = 360;
    v.esPath = clip;
    for (auto& [key, frame] : clipFrames(clip, false)) {
      v.key.push_back(key);
      v.frames.push_back(std::move(frame));
    }
    impl_->stream = sb::smStreamFromClip(v);
    streams_ = !impl_->stream.frames.empty();
  }
  Impl* impl = impl_.get();
  std::atomic<size_t>* logins = &logins_;
  // Runs for each connection. The stream is filled before listening and only read here, so
  // connections share it without a lock; port 0 lets the system choose, and port() tells the
  // result.
  const bool ok = impl_->listener.listen(host, 0, [impl, logins](sb::PeerConn& c) {
    uint8_t type = 0;
    std::vector<uint8_t> payload;
    sb::SmLogin login;
    // Anything but a readable login message (type 101) ends the connection without a reply and is
    // not counted.
    if (!sb::readSmMessage(c, &type, &payload) || type != 101 || !sb::parseSmLogin(payload, &login)) return;
    ++*logins;
    if (!c.sendAll(sb::smLoginReply(0, 1))) return;
    const sb::SmStream& s = impl->stream;
    // Without frames the phone is still logged in, and the connection is held until it closes or
    // the server stops.
    if (s.frames.empty() || !c.sendAll(sb::smHeader(s.header))) {
      while (!impl->stop && !c.waitClosed(100)) {
      }
      return;
    }
    const auto begin = std::chrono::steady_clock::now();
    for (uint64_t n = 0; !impl->stop; ++n) {
      // Each frame is due at a fixed distance from `begin`, so delays do not add up: frame 25 is
      // due at 1000 ms however late frame 24 went out.
      std::this_thread::sleep_until(begin + std::chrono::milliseconds(40 * n));
      const size_t i = n % s.frames.size();
      // The index wraps but number and time run on: with 250 frames, n = 250 sends frame 0 again
      // as number 251 with time 11000.
      if (!c.sendAll(sb::smFrame(s.key[i], uint32_t(n + 1), 1000 + 40 * n, s.frames[i]))) return;
    }
  });
  if (!ok) error = "the stream-media server could not listen on " + host;
  return ok;
}

int StreamMediaSide::port() const { return impl_->listener.port(); }

// Call it after a successful start, which sets both the host and the port used here.
std::string StreamMediaSide::identifier(const std::string& name) const {
  return sb::smIdentifier(uint16_t(port()), {{0x80, host_}}, name);
}

std::vector<std::pair<bool, std::vector<uint8_t>>> clipFrames(const std::string& clip, bool hevc) {
  std::vector<std::pair<bool, std::vector<uint8_t>>> out;
  for (auto& f : splitAnnexB(readFile(clip), hevc)) {
    // Byte 4 is the first unit's header after a four-byte start code. In H.264, 0x67 & 0x1F is 7,
    // a sequence parameter set; in H.265, 0x40 >> 1 is 32, a video parameter set. A shorter piece
    // counts as type 0, no key frame.
    const int t = f.size() > 4 ? (hevc ? (f[4] >> 1) & 0x3F : f[4] & 0x1F) : 0;
    out.emplace_back(hevc ? t == 32 : t == 7, std::move(f));  // the parameter sets lead each key frame
  }
  return out;
}

ClipPump::ClipPump(const std::string& clip, bool hevc, std::function<size_t()> requests, Send send)
    : requests_(std::move(requests)), send_(std::move(send)) {
  for (auto& [key, frame] : clipFrames(clip, hevc)) {
    key_.push_back(key);
    frames_.push_back(std::move(frame));
  }
  // Without frames no thread starts, so run can index the lists and take the remainder by their
  // size.
  if (!frames_.empty()) thread_ = std::thread([this] { run(); });
}

ClipPump::~ClipPump() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ClipPump::run() {
  size_t seen = 0, next = 0;
  bool streaming = false;
  uint64_t stamp = 0;
  std::unique_lock<std::mutex> lk(mu_);
  while (!stop_) {
    // Both callbacks run without the lock, so the destructor can set stop_ meanwhile; its join
    // still waits for them to return.
    lk.unlock();
    const size_t asked = requests_();
    // requests_ returns a running count. Several requests between two polls cause one restart,
    // from the first frame at time 0.
    if (asked > seen) {
      seen = asked;
      streaming = true;
      next = 0;
      stamp = 0;
    }
    if (streaming) {
      if (send_(key_[next], stamp, frames_[next])) {
        ++sent_;
        next = (next + 1) % frames_.size();
        stamp += 40;
      } else {
        // After a failed send the pump rests until the count rises again; the failed frame is
        // neither counted nor retried.
        streaming = false;
      }
    }
    lk.lock();
    cv_.wait_for(lk, std::chrono::milliseconds(40), [this] { return stop_; });
  }
}

}  // namespace tk::world
