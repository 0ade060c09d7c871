// A channel connected over the transport in partner mode: the device behind the transport responder
// announces chunks by buffer maps, serves the chunk requests the channel sends over the transport, echoes
// nothing but what it is sent, and closes the link; all on a virtual clock that the transport follows too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_builder.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/fake_clock.h"

namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

STCONNECTPARAM udtParam(int port) { return tk::LoopbackParam(0, port, 7, 1, "admin", "pw"); }

tk::DeviceScript partnerDevice(bool answerPassword = true) {
  tk::DeviceScript s = tk::PartnerModeDevice("admin", "pw");
  s.checkPassword = answerPassword;
  return s;
}

// Moves the virtual clock one millisecond per step, each step after a fixed slice of real time, letting the
// device act at every step; with `ch` it keeps pace with the channel's loops. Stops early when `until`
// holds; returns whether it held.
bool Drive(tk::FakeClock& clock, tk::StreamDevice* sd, int virtualMs, std::chrono::microseconds slice,
           const std::function<bool()>& until = nullptr, CCChannel* ch = nullptr) {
  tk::DriveOptions o;
  o.slice = slice;
  o.until = until;
  if (ch) o.passes = {&ch->m_nRecvPasses, &ch->m_nPtPasses};
  return tk::DriveClock(clock, sd, virtualMs, o);
}

// The transport's threads outlive a test and may still be waiting on the clock they last read, so the
// virtual clock is never destroyed; the transport starts (and its collector thread reads the clock) before
// the virtual clock is installed.
tk::FakeClock& TestClock() {
  static auto* clock = new tk::FakeClock;
  UDT::startup();
  return *clock;
}

bool HasMessage(tk::FakeUdtDevice& dev, const Bytes& bytes) {
  for (auto& r : dev.raw())
    if (r == bytes) return true;
  return false;
}

TEST(StreamChannelUdt, LiveStreamOverTheTransportReachesTheEngineInOrder) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  tk::FakeUdtDevice dev(partnerDevice());
  tk::FakeEngine eng;
  eng.openUdpSocket();
  const int seconds = 5;
  auto frames = tk::makeStream(seconds, 25, 50, 40000, 60000, 23);
  auto chunks = tk::buildChunks(frames, 1);
  auto ch = std::make_unique<CCChannel>(udtParam(dev.port()), &eng);
  ASSERT_TRUE(Drive(clock, nullptr, 8000, 1000us, [&] {
    for (auto t : dev.types())
      if (t == 0x70) return ch->m_bWorking.load();
    return false;
  }));
  ASSERT_EQ(eng.countConnect(1), 1);
  ASSERT_FALSE(ch->IsTcpLink());

  tk::StreamDevice sd(dev, chunks, clock);
  sd.begin();
  Drive(clock, &sd, (seconds + 6) * 1000, 150us, nullptr, ch.get());

  std::vector<tk::EngineEvent> played;
  for (auto& e : eng.events("normal"))
    if (e.type == 1 || e.type == 2 || e.type == 4) played.push_back(e);
  // From the first key frame on every frame arrives, in order, with its type and its bytes.
  ASSERT_FALSE(played.empty());
  ASSERT_EQ(played.front().type, 1);
  ASSERT_EQ(played.size(), frames.size());
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i].type, frames[i].type) << i;
    ASSERT_EQ(played[i].data, frames[i].bytes) << i;
  }
  bool full = false;
  for (auto& e : eng.events("bufrate")) full = full || e.value == 100;
  EXPECT_TRUE(full);

  // The device was asked for chunks only after it announced them, each request one 9-byte message.
  auto asked = sd.asked();
  ASSERT_FALSE(asked.empty());
  EXPECT_TRUE(sd.askedUnannounced().empty());
  Bytes req = {0x9D, 4, 0, 0, 0};
  Bytes num(4);
  tv::putLE32(num.data(), asked.front());
  req.insert(req.end(), num.begin(), num.end());
  EXPECT_TRUE(HasMessage(dev, req));

  // A keep-alive comes back byte for byte while the stream runs.
  const Bytes keep = {0x96, 4, 0, 0, 0, 0xDE, 0xAD, 0x01, 0x7F};
  ASSERT_TRUE(dev.send(keep));
  EXPECT_TRUE(Drive(clock, &sd, 2000, 500us, [&] { return HasMessage(dev, keep); }));

  // The device closes: one connect change, the channel answers with its own close, and every socket closes.
  const int link = ch->m_nSocket.load();
  ASSERT_GT(link, 0);
  ASSERT_TRUE(dev.send(tk::Frame(0x80)));
  EXPECT_TRUE(Drive(clock, nullptr, 3000, 500us, [&] {
    return eng.countConnect(7) == 1 && ch->m_nSocket.load() == 0 && ch->m_nSocket2.load() == 0 &&
           ch->m_nSocket3.load() == 0 && ch->m_nRelaySocket.load() == 0 && ch->m_nStatus.load() == FAILD;
  }));
  EXPECT_TRUE(Drive(clock, nullptr, 3000, 500us, [&] { return HasMessage(dev, tk::Frame(0x80)); }))
      << "the channel's own close notice did not reach the device";
  EXPECT_TRUE(Drive(clock, nullptr, 3000, 500us, [&] { return dev.waitClosed(0ms); }));
  bool closedLink = false;
  for (auto& e : eng.events("close-udt")) closedLink = closedLink || e.value == link;
  EXPECT_TRUE(closedLink);

  EXPECT_TRUE(ch->DisConnect());
  ch.reset();
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 2u);
  EXPECT_EQ(changes[0].type, 1);
  EXPECT_EQ(changes[1].type, 7);
}

TEST(StreamChannelUdt, PasswordAnswerThatNeverComesTimesOutOnTheClock) {
  tk::FakeClock& clock = TestClock();
  tv::ScopedDefaultClock useClock(clock);
  tk::FakeUdtDevice dev(partnerDevice(false));
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(udtParam(dev.port()), &eng);
  ASSERT_TRUE(Drive(clock, nullptr, 2000, 1000us, [&] { return ch->m_nStatus.load() == WAIT_IPPWCHECK; }));
  // Well inside the wait nothing is reported, however long it takes in real time.
  Drive(clock, nullptr, 2500, 200us);
  EXPECT_TRUE(eng.events("connect").empty());
  EXPECT_TRUE(Drive(clock, nullptr, 1500, 200us, [&] { return ch->m_bConnThreadEnded.load(); }));
  auto changes = eng.events("connect");
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].type, 4);
  EXPECT_EQ(changes[0].text, "check Passwords timeout");
  EXPECT_EQ(ch->m_nSocket.load(), 0);
  // The device hears why the link ends.
  EXPECT_TRUE(Drive(clock, nullptr, 1000, 500us, [&] { return HasMessage(dev, tk::Frame(0x80)); }));
  ch->DisConnect();
  ch.reset();
  EXPECT_EQ(eng.events("connect").size(), 1u);
}

// The success step run again on a live channel (as a new link would) first ends the receive and partner
// threads of the earlier one: they use the buffer control that it replaces.
TEST(StreamChannelUdt, SuccessStepAgainEndsTheEarlierThreadsBeforeReplacingTheBuffer) {
  UDT::startup();
  tk::FakeUdtDevice dev(partnerDevice());
  tk::FakeEngine eng;
  eng.openUdpSocket();
  auto ch = std::make_unique<CCChannel>(udtParam(dev.port()), &eng);
  ASSERT_TRUE(dev.waitForType(0x70));
  auto working = [&] { return ch->m_bWorking.load() && ch->m_pBuffer != nullptr; };
  ASSERT_TRUE(tk::WaitTrue(working));
  // Let both threads run over the buffer control for a while (the receive thread sleeps while the link is
  // idle, so it makes a few passes only).
  const uint32_t r0 = ch->m_nRecvPasses, p0 = ch->m_nPtPasses;
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_nRecvPasses - r0 >= 2 && ch->m_nPtPasses - p0 >= 20; }));
  const int link = ch->m_nSocket.load();
  STCONNQUERY q;
  ch->DealOK(q);
  EXPECT_NE(ch->m_pBuffer, nullptr);
  // The earlier threads have ended by now: each closes the link's socket as it ends.
  bool closed = false;
  for (auto& e : eng.events("close-udt")) closed = closed || e.value == link;
  EXPECT_TRUE(closed);
  EXPECT_TRUE(ch->DisConnect());
  ch.reset();
}

}  // namespace
