#include "testkit/world/world_live.h"

#include <chrono>
#include <string>

#include "testkit/channel/fake_device.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/world/world_media.h"

namespace tk::world {

namespace {

// A parameter set (text packet of type 3) that changes the stream quality: the camera restarts its encoder.
bool setsQuality(const DeviceMsg& m) {
  if (m.type != 0x51 || m.payload.size() < 4 || (m.payload[0] & 0x1F) != 3) return false;
  const std::string text(m.payload.begin() + 4, m.payload.end());
  return text.find("MobileQuality=") != std::string::npos;
}

}  // namespace

void liveRecords(std::vector<WorldDevice>& devices) {
  for (auto& d : devices)
    if (d.library == "classic") d.record["dev_net"] = "2007918";
}

ClassicDirectStream::ClassicDirectStream(FakeUdtDevice& device, const std::string& clip)
    : device_(device), frames_(clipFrames(clip, false)) {
  if (!frames_.empty()) thread_ = std::thread([this] { run(); });
}

ClassicDirectStream::~ClassicDirectStream() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool ClassicDirectStream::pause(int ms) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void ClassicDirectStream::run() {
  size_t seen = 0;       // messages looked at
  bool asked = false;    // a video request is being served
  bool earlier = false;  // a message came before the one looked at
  DeviceMsg before;      // that message (its type and link)
  int link = 0;          // the link that asked
  int direct = 0;        // the newest direct link
  uint32_t stamp = 0;
  uint16_t sequence = 0;
  size_t next = 0;
  auto start = std::chrono::steady_clock::now();
  long sent = 0;
  while (!pause(asked ? 5 : 50)) {
    for (const DeviceMsg& m : device_.messagesFrom(seen)) {
      // A direct link: its video request follows the preface on the same link. A later request on that link
      // (live video again after card playback) starts the stream again.
      const bool preface = earlier && before.type == 0x72 && before.connection == m.connection;
      earlier = true, before.type = m.type, before.connection = m.connection;
      if (m.type == 0x70 && (preface || (direct && m.connection == direct))) {
        asked = true, link = direct = m.connection, next = 0, sent = 0;
        start = std::chrono::steady_clock::now();
      } else if (m.type == 0x70 || m.connection != link) {
        asked = false;  // a link by number, or another link: its stream is not ours
      } else if (asked && setsQuality(m)) {
        // The new quality starts with a new stream header, as the live request's did; the phone then reads
        // the parameters again and finds the quality it chose.
        if (!device_.send(Frame(0x08, classicStreamHeader(0x10, 640, 360, true, 1, 25, 1, 2, 8000)))) asked = false;
      }
    }
    if (!asked) continue;
    const auto due =
        long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count() /
             40) +
        1;
    for (; sent < due; ++sent) {
      const auto& [key, bytes] = frames_[next];
      // Other frames carry the time stamp of the key frame they follow.
      std::vector<uint8_t> p;
      for (int i = 0; i < 4; ++i) p.push_back(uint8_t(stamp >> (8 * i)));
      p.push_back(uint8_t(sequence)), p.push_back(uint8_t(sequence >> 8));
      p.insert(p.end(), 4, 0);
      p.insert(p.end(), bytes.begin(), bytes.end());
      if (!device_.send(Frame(key ? 0x01 : 0x02, p))) {
        asked = false;
        break;
      }
      ++sequence;
      next = (next + 1) % frames_.size();
      if (frames_[next].first) stamp += 1000;
    }
  }
}

}  // namespace tk::world
