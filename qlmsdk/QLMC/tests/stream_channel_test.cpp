// A connected channel in partner mode receiving a live stream from the fake device over TCP: buffer maps
// every 40 ms, chunks on request, frames reaching the engine in order and unchanged, on a virtual clock.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/fake_clock.h"

namespace {

using namespace std::chrono_literals;

STCONNECTPARAM tcpParam(int port) { return tk::LoopbackParam(3, port, 5, 1, "admin", "pw"); }

tk::DeviceScript partnerDevice() { return tk::PartnerModeDevice("admin", "pw"); }

// Records the virtual time of every frame handed to the application.
struct TimedEngine : tk::FakeEngine {
  explicit TimedEngine(tv::Clock& c) : clock(c) {}
  void NotifyNormalData(int loch, uint8_t type, const uint8_t* data, int size, int v1, int v2) override {
    {
      std::lock_guard<std::mutex> g(mu);
      if (type == 1 || type == 2) videoTimes.push_back(clock.nowMs());
    }
    tk::FakeEngine::NotifyNormalData(loch, type, data, size, v1, v2);
  }
  tv::Clock& clock;
  std::mutex mu;
  std::vector<int64_t> videoTimes;
};

// Moves the virtual clock at up to `speed` times real time, letting the device act at every millisecond.
// Virtual time keeps pace with the channel's receive and partner loops (when `ch` is given): on a loaded
// machine a clock that ran on regardless left the channel behind, so frames were due long before it could
// look at them and the stream seemed to stall or skip.
void Drive(tk::FakeClock& clock, tk::StreamDevice* sd, int virtualMs, int speed, CCChannel* ch = nullptr) {
  tk::DriveOptions o;
  o.slice = std::chrono::microseconds(1000 / speed);
  if (ch) o.passes = {&ch->m_nRecvPasses, &ch->m_nPtPasses};
  tk::DriveClock(clock, sd, virtualMs, o);
}

TEST(StreamChannel, LiveStreamFromTheDeviceReachesTheEngineInOrder) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock(clock);
  tk::FakeDevice dev(partnerDevice());
  TimedEngine eng(clock);
  eng.openUdpSocket();
  const int seconds = 16;
  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 11);
  auto chunks = tk::buildChunks(frames, 1);
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  const int64_t connected = clock.nowMs();

  tk::StreamDevice sd(dev, chunks, clock);
  sd.begin();
  Drive(clock, &sd, (seconds + 8) * 1000, 6, ch.get());

  auto normal = eng.events("normal");
  std::vector<tk::EngineEvent> played;
  for (auto& e : normal)
    if (e.type == 1 || e.type == 2 || e.type == 4) played.push_back(e);
  ASSERT_FALSE(played.empty());
  // From the first key frame on, every frame arrives, in order, with its type and bytes.
  size_t j = 0;
  while (j < played.size() && played[j].type != 1) ++j;
  ASSERT_LT(j, played.size());
  size_t k = 0;
  while (k < frames.size() && !(frames[k].type == 1 && frames[k].bytes == played[j].data)) ++k;
  ASSERT_LT(k, frames.size());
  EXPECT_EQ(k, 0u) << "started at frame " << k;
  ASSERT_EQ(played.size() - j, frames.size() - k);
  for (size_t i = 0; j + i < played.size(); ++i) {
    ASSERT_EQ(played[j + i].type, frames[k + i].type) << i;
    ASSERT_EQ(played[j + i].data, frames[k + i].bytes) << i;
  }
  bool full = false;
  for (auto& e : eng.events("bufrate")) full = full || e.value == 100;
  EXPECT_TRUE(full);
  EXPECT_TRUE(sd.askedUnannounced().empty());
  EXPECT_GT(sd.bufferMaps(), seconds * 20);

  // Time to the first frame and the longest pause between video frames in the first ten seconds after it.
  std::lock_guard<std::mutex> g(eng.mu);
  ASSERT_FALSE(eng.videoTimes.empty());
  int64_t first = eng.videoTimes.front();
  int64_t longest = 0;
  for (size_t i = 1; i < eng.videoTimes.size() && eng.videoTimes[i] < first + 10000; ++i)
    longest = std::max(longest, eng.videoTimes[i] - eng.videoTimes[i - 1]);
  printf("time to first frame %lld ms, longest pause in the first 10 s %lld ms\n", (long long)(first - connected),
         (long long)longest);
  EXPECT_LT(first - connected, 6000);
  EXPECT_LT(longest, 500);

  // A keep-alive from the device comes back byte for byte while the stream runs.
  ASSERT_TRUE(dev.send(tk::Frame(0x96, {9, 8, 7, 6})));
  EXPECT_TRUE(dev.waitFor([](const std::vector<tk::DeviceMsg>& m) {
    for (auto& x : m)
      if (x.type == 0x96 && x.payload == std::vector<uint8_t>{9, 8, 7, 6}) return true;
    return false;
  }));

  EXPECT_TRUE(ch->DisConnect());
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

TEST(StreamChannel, NoBufferMapFor20SecondsEndsTheLinkWithOneReport) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock(clock);
  tk::FakeDevice dev(partnerDevice());
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(tcpParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  Drive(clock, nullptr, 19000, 40, ch.get());
  EXPECT_EQ(eng.events("connect").size(), 1u);
  Drive(clock, nullptr, 1500, 40);
  EXPECT_TRUE(dev.waitClosed());
  ASSERT_TRUE(eng.waitFor([](const std::vector<tk::EngineEvent>& ev) {
    int n = 0;
    for (auto& e : ev) n += e.kind == "connect";
    return n >= 2;
  }));
  // Every thread that could report has ended: a second report would be recorded by now.
  ch->StopWorkThreads();
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[1].type, 6);
  ch->DisConnect();
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 2u);
}

TEST(StreamChannel, DeviceAskedUdpProbeGoesOutFromTheEngineSocket) {
  tk::FakeDevice dev(partnerDevice());
  tk::FakeEngine eng;
  eng.openUdpSocket();
  STCONNECTPARAM param = tcpParam(dev.port());
  param.nNbrNo = 4660;
  auto ch = std::make_unique<CCChannel>(param, &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  int u = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(u, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t len = sizeof a;
  getsockname(u, reinterpret_cast<sockaddr*>(&a), &len);
  std::vector<uint8_t> payload(20, 0);
  std::memcpy(payload.data(), "127.0.0.1", 9);
  uint16_t port = ntohs(a.sin_port);
  payload[16] = uint8_t(port);
  payload[17] = uint8_t(port >> 8);
  ASSERT_TRUE(dev.send(tk::Frame(0xA1, payload)));
  pollfd pf{u, POLLIN, 0};
  ASSERT_EQ(poll(&pf, 1, 5000), 1);
  uint8_t got[16];
  EXPECT_EQ(recv(u, got, sizeof got, 0), 8);
  EXPECT_EQ(std::vector<uint8_t>(got, got + 8), (std::vector<uint8_t>{0x78, 0, 0, 0, 0x34, 0x12, 0, 0}));
  close(u);

  // In partner mode the link information lists the device and the connected partners (none here).
  std::vector<uint8_t> info(200, 0xEE);
  int size = int(info.size());
  ch->GetLinkInfo(info.data(), size);
  EXPECT_EQ(size, 45);
  EXPECT_EQ(std::vector<uint8_t>(info.begin(), info.begin() + 9), (std::vector<uint8_t>{1, 1, 0, 0, 0, 1, 0, 0, 0}));
  EXPECT_EQ(info[9 + 21], 5);
  ch->DisConnect();
}

}  // namespace
