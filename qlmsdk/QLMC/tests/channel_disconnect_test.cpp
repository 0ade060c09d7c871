// DisConnect called by the application from inside the channel's own callbacks (the data callback on the
// receive thread, the connect-change callback on the connect thread) while the link's send buffer is full
// and another thread is stuck sending a whole frame: it returns without waiting for that send, and nothing
// is reported after it returned.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/channel/stream_device.h"
#include "testkit/core/fake_clock.h"

namespace {

using namespace std::chrono_literals;

tk::DeviceScript partnerDevice(bool stallAfterPassword) {
  tk::DeviceScript s = tk::PartnerModeDevice("admin", "pw");
  s.stallAfterPassword = stallAfterPassword;
  return s;
}

bool isReport(const std::string& kind) { return kind != "close-udt"; }

// Fills the link's send buffer with raw bytes until it takes no more.
void fillLink(CCChannel* ch) {
  std::vector<uint8_t> junk(16384, 0xEE);
  int s = ch->m_nSocket;
  if (ch->IsTcpLink()) {
    int small = 4096;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    for (int i = 0; i < 100000; ++i)
      if (::send(s, junk.data(), junk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) <= 0) return;
  } else {
    for (int i = 0; i < 100000; ++i)
      if (QlmcUdtSendMsg(s, junk.data(), int(junk.size())) <= 0) return;
  }
}

struct Case {
  const char* name;
  bool tcp;
  bool fromConnectChange;  // else from the data callback
};

class DisconnectFromCallback : public ::testing::TestWithParam<Case> {};

TEST_P(DisconnectFromCallback, ReturnsWithoutWaitingForTheStuckSendAndNothingFollows) {
  const Case& c = GetParam();
  // The TCP link runs on a virtual clock that never moves: a DisConnect that waited for the send's stall
  // limit could not return. The transport needs its clock to connect and keeps the real one.
  tk::FakeClock clock;
  std::unique_ptr<tv::ScopedDefaultClock> useClock;
  if (c.tcp) {
    useClock = std::make_unique<tv::ScopedDefaultClock>(clock);
  } else {
    UDT::startup();
  }
  std::unique_ptr<tk::FakeDevice> tcpDev;
  std::unique_ptr<tk::FakeUdtDevice> udtDev;
  int port;
  if (c.tcp) {
    tcpDev = std::make_unique<tk::FakeDevice>(partnerDevice(c.fromConnectChange));
    port = tcpDev->port();
  } else {
    udtDev = std::make_unique<tk::FakeUdtDevice>(partnerDevice(c.fromConnectChange));
    port = udtDev->port();
  }
  tk::FakeEngine eng;
  eng.openUdpSocket();

  std::atomic<CCChannel*> chp{nullptr};
  std::atomic<bool> triggered{false}, returned{false}, stopSender{false};
  std::atomic<int> seqAtReturn{0};
  std::atomic<int> threadOfCallback{0};
  std::thread sender;
  eng.onEvent = [&](const tk::EngineEvent& e) {
    bool wanted = c.fromConnectChange ? (e.kind == "connect" && e.type == 1) : (e.kind == "normal" && e.type == 5);
    if (!wanted || triggered.exchange(true)) return;
    CCChannel* ch = nullptr;
    for (int i = 0; i < 5000 && !(ch = chp.load()); ++i) std::this_thread::sleep_for(1ms);
    ASSERT_NE(ch, nullptr);
    threadOfCallback = c.fromConnectChange ? 1 : 2;
    fillLink(ch);
    // Another thread (the engine sending a request) gets stuck in a whole-frame send on the full link.
    sender = std::thread([&, ch] {
      std::vector<uint8_t> big(30000, 0x11);
      while (!stopSender) ch->SendData(0x08, big.data(), int(big.size()));
    });
    bool held = false;
    for (int i = 0; i < 20000 && !held; ++i) {
      held = !ch->m_sendLock.try_lock();
      if (!held) {
        ch->m_sendLock.unlock();
        std::this_thread::sleep_for(100us);
      }
    }
    EXPECT_TRUE(held) << "the sender never held the send lock";
    EXPECT_TRUE(ch->DisConnect());
    auto all = eng.events();
    seqAtReturn = all.empty() ? 0 : all.back().seq;
    returned = true;
  };

  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(c.tcp ? 3 : 0, port, 9, 1, "admin", "pw"), &eng);
  chp = ch.get();
  if (!c.fromConnectChange) {
    tk::DeviceLog& log = c.tcp ? static_cast<tk::DeviceLog&>(*tcpDev) : *udtDev;
    ASSERT_TRUE(log.waitForType(0x70));
    ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bWorking.load(); }));
    log.stallReading(true);
    const auto info = tk::Frame(0x05, {1, 0, 0, 0, 2, 0, 0, 0});
    ASSERT_TRUE(c.tcp ? tcpDev->send(info) : udtDev->send(info));
  }
  ASSERT_TRUE(tk::WaitTrue([&] { return returned.load(); }, 20000ms));
  EXPECT_EQ(threadOfCallback.load(), c.fromConnectChange ? 1 : 2);
  stopSender = true;
  sender.join();
  // The stuck send ended because the channel was ending, not because the link stalled past its limit.
  EXPECT_EQ(ch->m_nSendStalls.load(), 0u);
  // The destructor joins every thread: whatever any of them did after DisConnect is recorded by now.
  ch.reset();
  for (const auto& e : eng.events())
    if (e.seq > seqAtReturn) {
      EXPECT_FALSE(isReport(e.kind)) << e.kind << " " << e.type << " after DisConnect";
    }
  EXPECT_EQ(eng.countConnect(1), 1);
}

// The partner thread reports the lost link (no buffer map for 20 s) and the application disconnects from
// that callback, while the engine deletes the channel at once: the DisConnect on the partner thread and
// the destructor never join the same thread.
TEST(DisconnectFromCallbackWhileDeleted, DeleteWaitsForTheRunningDisConnect) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock(clock);
  tk::FakeDevice dev(partnerDevice(false));
  tk::FakeEngine eng;
  eng.openUdpSocket();
  std::atomic<CCChannel*> chp{nullptr};
  std::atomic<bool> started{false}, triggered{false};
  std::string thread;
  eng.onEvent = [&](const tk::EngineEvent& e) {
    if (e.kind != "connect" || e.type != 6 || triggered.exchange(true)) return;
    thread = e.threadName;
    started = true;
    EXPECT_TRUE(chp.load()->DisConnect());
  };
  auto ch = std::make_unique<CCChannel>(tk::LoopbackParam(3, dev.port(), 9, 1, "admin", "pw"), &eng);
  chp = ch.get();
  ASSERT_TRUE(dev.waitForType(0x70));
  ASSERT_TRUE(tk::WaitTrue([&] { return ch->m_bWorking.load(); }));
  // The 20 s check needs no finer steps than 50 ms: in 1 ms steps the drive made 20,000 real sleeps, which a
  // loaded machine stretched past the test's time limit.
  tk::DriveOptions o;
  o.slice = std::chrono::microseconds(100);
  o.passes = {&ch->m_nRecvPasses, &ch->m_nPtPasses};
  o.stepMs = 50;
  o.syncMs = 50;
  o.until = [&] { return started.load(); };
  ASSERT_TRUE(tk::DriveClock(clock, nullptr, 25000, o));
  ch.reset();
  EXPECT_EQ(thread, "PartnerProc");
  EXPECT_EQ(eng.countConnect(1), 1);
  EXPECT_EQ(eng.events("connect").size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Links, DisconnectFromCallback,
                         ::testing::Values(Case{"TcpData", true, false}, Case{"TcpConnectChange", true, true},
                                           Case{"TransportData", false, false},
                                           Case{"TransportConnectChange", false, true}),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
