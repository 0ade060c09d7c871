/*
 * Plays the device end of a classic connection for a test: the constructor makes one of two fakes,
 * and the later calls go to whichever pointer is set. startStream lays out the whole run of
 * stamped frames up front, then a pump thread steps the chunks out until stop. The message readers
 * copy the fake's log afresh, so waitFor sees what arrives while it polls.
 */
#include "tests/e2e/tests/classic_camera.h"

#include <algorithm>
#include <chrono>

#include "platform/base/clock.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/player/classic_layouts.h"

namespace e2e {

ClassicCamera::ClassicCamera(bool tcp) {
  if (tcp)
    tcp_ = std::make_unique<tk::FakeDevice>(tk::PartnerModeDevice("admin", "pw"));
  else
    udt_ = std::make_unique<tk::FakeUdtDevice>(tk::PartnerModeDevice("admin", "pw"));
}

// The pump thread uses stream_ and must be joined first; destroying a joinable std::thread ends
// the process.
ClassicCamera::~ClassicCamera() { stop(); }

std::vector<uint8_t> ClassicCamera::frame(uint8_t type, const std::vector<uint8_t>& payload) {
  return tk::Frame(type, payload);
}

int ClassicCamera::port() const { return tcp_ ? tcp_->port() : udt_->port(); }
bool ClassicCamera::send(const std::vector<uint8_t>& b) { return tcp_ ? tcp_->send(b) : udt_->send(b); }
bool ClassicCamera::waitClosed() { return tcp_ ? tcp_->waitClosed() : udt_->waitClosed(); }

void ClassicCamera::startStream(int width, int height, const std::vector<std::vector<uint8_t>>& video,
                                const std::vector<bool>& key, const std::vector<std::vector<uint8_t>>& sound,
                                int soundMs, int audioType, int rounds) {
  send(tk::Frame(0x08, tk::classicStreamHeader(0x10, uint32_t(width), uint32_t(height), true, 1, 25, 1,
                                               uint16_t(audioType), 8000)));
  std::vector<tk::StreamFrame> frames;
  const uint32_t base = 1000;
  // The longer track sets the round, so stamps never run back: 100 pictures and 66 sounds of 60 ms
  // give max(4000, 3960), and round 1 starts at 5000.
  const uint32_t roundMs = uint32_t(std::max(video.size() * 40, sound.size() * size_t(soundMs)));
  for (int r = 0; r < rounds; ++r) {
    size_t v = 0, a = 0;
    while (v < video.size() || a < sound.size()) {
      const uint32_t vs = base + uint32_t(r) * roundMs + uint32_t(v * 40);
      const uint32_t as = base + uint32_t(r) * roundMs + uint32_t(a * size_t(soundMs));
      // Merges by stamp, picture first on a tie; with 60 ms sound: picture 1000, sound 1000,
      // picture 1040, sound 1060. `key` needs an entry for each picture.
      if (v < video.size() && (a >= sound.size() || vs <= as)) {
        frames.push_back({uint8_t(key[v] ? 1 : 2), vs, video[v]});
        ++v;
      } else {
        frames.push_back({4, as, sound[a]});
        ++a;
      }
    }
  }
  auto chunks = tk::buildChunks(frames, 1);
  stream_ = tcp_ ? std::make_unique<tk::StreamDevice>(*tcp_, std::move(chunks), tv::defaultClock())
                 : std::make_unique<tk::StreamDevice>(*udt_, std::move(chunks), tv::defaultClock());
  stream_->begin();
  // One start per camera: stop_ is never reset, and assigning over a running thread ends the
  // process.
  pump_ = std::thread([this] {
    while (!stop_) {
      stream_->step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  });
}

void ClassicCamera::stop() {
  stop_ = true;
  // Lets a test call stop before the destructor does, or never start a stream.
  if (pump_.joinable()) pump_.join();
}

std::vector<CameraMsg> ClassicCamera::messages() {
  tk::DeviceLog& log = tcp_ ? static_cast<tk::DeviceLog&>(*tcp_) : static_cast<tk::DeviceLog&>(*udt_);
  std::vector<CameraMsg> out;
  for (auto& m : log.messages()) out.push_back({m.type, m.payload});
  return out;
}

std::vector<std::vector<uint8_t>> ClassicCamera::received(uint8_t type) {
  std::vector<std::vector<uint8_t>> out;
  for (auto& m : messages())
    if (m.type == type) out.push_back(m.payload);
  return out;
}

bool ClassicCamera::waitFor(const std::function<bool(const std::vector<CameraMsg>&)>& pred, int limitMs) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  // Tested before the deadline, so `pred` runs at least once even with a zero limit.
  while (!pred(messages())) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace e2e
