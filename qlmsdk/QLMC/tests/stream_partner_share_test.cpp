// A connected channel sharing the live stream with two direct partners (fake viewers over loopback TCP
// that hold the same chunks as the device): once the first seconds are over the device is asked for no
// chunk, and every frame still reaches the engine intact and in order.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "platform/base/byteorder.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/partner_peer.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/channel/stream_partner_peer.h"
#include "testkit/core/fake_clock.h"

namespace {

// The transport's collector thread of earlier tests may look up the process clock while a test has its
// virtual clock installed: that clock lives as long as the process.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  return *clock;
}

void Drive(tk::FakeClock& clock, tk::StreamDevice* sd, int virtualMs, CCChannel* ch) {
  tk::DriveOptions o;
  o.slice = std::chrono::microseconds(250);
  o.passes = {&ch->m_nRecvPasses, &ch->m_nPtPasses};
  tk::DriveClock(clock, sd, virtualMs, o);
}

TEST(StreamPartnerShare, TwoDirectPartnersSupplyTheChunksAfterTheFirstSeconds) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  tk::FakeDevice dev(tk::PartnerModeDevice("admin", "pw"));
  tk::FakeEngine eng;
  eng.openUdpSocket();
  const int seconds = 12;
  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 11);
  auto chunks = tk::buildChunks(frames, 1);
  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, dev.port(), 5, 1, "admin", "pw"), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));

  tk::StreamDevice sd(dev, chunks, clock);
  sd.begin();
  tk::StreamPartnerPeer a(101, chunks, clock, clock.nowMs()), b(102, chunks, clock, clock.nowMs());
  // The device answers the client's first list requests with an empty list; then it names the partners.
  Drive(clock, &sd, 100, ch.get());
  ASSERT_TRUE(dev.send(tk::DirectPartnerList({{a.id(), a.port()}, {b.id(), b.port()}})));
  Drive(clock, &sd, (seconds + 6) * 1000, ch.get());

  EXPECT_TRUE(a.greeted());
  EXPECT_TRUE(b.greeted());
  const uint32_t base = chunks.front().stamp, first = chunks.front().number;
  size_t late = 0;
  for (uint32_t n : sd.asked())
    if (int64_t(chunks[n - first].completeStamp) - int64_t(base) > 3000) ++late;
  EXPECT_EQ(late, 0u) << "chunks of the device asked of it after the first three seconds";
  size_t fromPartners = a.served().size() + b.served().size();
  EXPECT_GT(fromPartners, chunks.size() / 2);
  printf("chunks: %zu, asked of the device %zu, served by partners %zu + %zu\n", chunks.size(), sd.asked().size(),
         a.served().size(), b.served().size());

  std::vector<tk::EngineEvent> played;
  for (auto& e : eng.events("normal"))
    if (e.type == 1 || e.type == 2 || e.type == 4) played.push_back(e);
  size_t j = 0;
  while (j < played.size() && played[j].type != 1) ++j;
  ASSERT_LT(j, played.size());
  size_t k = 0;
  while (k < frames.size() && !(frames[k].type == 1 && frames[k].bytes == played[j].data)) ++k;
  ASSERT_LT(k, frames.size());
  ASSERT_EQ(played.size() - j, frames.size() - k);
  for (size_t i = 0; j + i < played.size(); ++i) {
    ASSERT_EQ(played[j + i].type, frames[k + i].type) << i;
    ASSERT_EQ(played[j + i].data, frames[k + i].bytes) << i;
  }
  EXPECT_TRUE(ch->DisConnect());
  ch.reset();
}

}  // namespace
