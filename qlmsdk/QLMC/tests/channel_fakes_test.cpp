// What the channel relies on of the engine, the helper and the legacy channel, shown on their fakes, and the
// channel steps that consult them (LAN and helper check, hole-punch result, number-cache refresh).
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <thread>

#include "platform/base/clock.h"
#include "qlmsdk/QLMC/CChannel.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/loopback_setup.h"
#include "testkit/core/fake_clock.h"

namespace {

sockaddr_in addrOf(const char* ip, int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

TEST(ChannelFakes, EngineServesItsScriptsAndRecordsOrderAndThread) {
  tk::FakeEngine eng;
  tk::FakeEngine::NbrNoReply r;
  r.result = 1;
  r.addr = addrOf("127.0.0.9", 4000);
  r.sock = 33;
  r.servers.resize(2);
  eng.scriptNbrNoInfo(r);
  std::vector<STCSERVER> servers;
  sockaddr_in a{};
  char ip[16] = {};
  int port = 0, sock = -1, kind = 0;
  EXPECT_EQ(eng.GetNbrNoInfo("A", 1, servers, &a, ip, &port, &sock, &kind), 1);
  EXPECT_STREQ(ip, "127.0.0.9");
  EXPECT_EQ(port, 4000);
  EXPECT_EQ(sock, 33);
  EXPECT_EQ(servers.size(), 2u);
  EXPECT_EQ(eng.GetNbrNoInfo("A", 1, servers, &a, ip, &port, &sock, &kind), -1);
  EXPECT_EQ(sock, 0);

  UDP_PACKAGE p;
  p.len = 3;
  eng.scriptNatReply(p);
  std::vector<UDP_PACKAGE> got;
  EXPECT_EQ(eng.TakeNatReplies(0, 1, got), 1);
  EXPECT_EQ(eng.TakeNatReplies(0, 1, got), 0);

  std::thread t([&] {
    tv::setCurrentThreadName("worker-x");
    eng.NotifyConnectChange(4, 1, "(P2P)", 0, __FILE__, __LINE__, __func__, 2, "ud");
  });
  t.join();
  eng.NotifyConnectChange(4, 6, nullptr, 0, __FILE__, __LINE__, __func__, 0, nullptr);
  auto ev = eng.events("connect");
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_LT(ev[0].seq, ev[1].seq);
  EXPECT_EQ(ev[0].threadName, "worker-x");
  EXPECT_EQ(ev[0].userData, (std::vector<uint8_t>{'u', 'd'}));
  EXPECT_TRUE(ev[1].textNull);
  EXPECT_NE(ev[0].thread, ev[1].thread);
}

// A channel whose connect ended at once, for driving single steps.
std::unique_ptr<CCChannel> idleChannel(tk::FakeEngine& eng, const char* group, int linkKind = 2) {
  STCONNECTPARAM p;
  p.nConnectMode = 5;
  p.nChannel = 1;
  p.nNbrNo = 77;
  std::memcpy(p.chGroup, group, strnlen(group, 4));
  std::strcpy(p.chUser, "u");
  std::strcpy(p.chPassword, "p");
  p.nPathMode = 1;
  p.nConnectType = 1;
  p.nLinkKind = linkKind;
  auto ch = std::make_unique<CCChannel>(p, &eng);
  while (!ch->m_bConnThreadEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return ch;
}

TEST(ChannelFakes, LanAndHelperCheck) {
  {
    tk::FakeEngine eng;
    auto ch = idleChannel(eng, "A");
    ch->m_param.nPathMode = 2;  // relay only, no servers known
    ch->m_nStatus = NEW_NBR;
    EXPECT_EQ(ch->CheckNewHelp(), 0);
    EXPECT_EQ(ch->m_nStatus.load(), NEW_NBR);
  }
  {
    tk::FakeEngine eng;
    eng.scriptLanDevice("127.0.0.5", 9101);
    auto ch = idleChannel(eng, "A");
    EXPECT_EQ(ch->CheckNewHelp(), 1);
    EXPECT_EQ(ch->m_nStatus.load(), NEW_VIRTUAL_IP);
    EXPECT_STREQ(ch->m_param.chServerIP, "127.0.0.5");
    EXPECT_EQ(ch->m_param.nServerPort, 9101);
  }
  {
    tk::FakeEngine eng;
    tk::FakeHelpCtrl help;
    help.answer = 1;
    help.addr = addrOf("127.0.0.6", 7001);
    help.linkSocket = 12;
    eng.help = &help;
    auto ch = idleChannel(eng, "SC", 3);
    EXPECT_EQ(ch->CheckNewHelp(), 1);
    EXPECT_EQ(ch->m_nStatus.load(), NEW_VIRTUAL_IP);
    EXPECT_EQ(ch->m_param.nCacheSocket, 12);
    EXPECT_STREQ(ch->m_param.chServerIP, "127.0.0.6");
    ASSERT_EQ(help.asked.size(), 1u);
    EXPECT_EQ(help.asked[0].nNbrNo, 77);
    EXPECT_EQ(std::memcmp(&help.asked[0].nGroup, "SC\0\0", 4), 0);
  }
  {
    // A channel whose group letters are unusable never asks the engine about them.
    tk::FakeEngine eng;
    eng.scriptLanDevice("127.0.0.5", 9101);
    auto ch = idleChannel(eng, "%s");
    EXPECT_EQ(ch->CheckNewHelp(), 0);
  }
}

// A punch that never reports (its object was replaced, or its threads hang) does not hold the connect for
// ever: past the punch's own time-outs the channel goes on to the relay.
TEST(ChannelFakes, HolePunchWaitIsBounded) {
  tk::FakeEngine eng;
  auto ch = idleChannel(eng, "A");
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  ch->m_bConnThreadEnded = false;
  ch->m_nStatus = WAIT_MAKE_HOLE;
  ch->CheckHoleWait();  // the wait starts
  clock.advanceMs(CCChannel::kHoleWaitMs);
  ch->CheckHoleWait();
  EXPECT_EQ(ch->m_nStatus.load(), WAIT_MAKE_HOLE);
  clock.advanceMs(1);
  ch->CheckHoleWait();
  EXPECT_EQ(ch->m_nStatus.load(), NEW_TURN);
  // A later wait starts its own time.
  ch->m_nStatus = WAIT_MAKE_HOLE;
  ch->CheckHoleWait();
  clock.advanceMs(CCChannel::kHoleWaitMs);
  ch->CheckHoleWait();
  EXPECT_EQ(ch->m_nStatus.load(), WAIT_MAKE_HOLE);
  ch->m_bConnThreadEnded = true;
  ch->m_nStatus = FAILD;
}

TEST(ChannelFakes, FailedHolePunchWhileWaitingGoesToTheRelay) {
  tk::FakeEngine eng;
  auto ch = idleChannel(eng, "A");
  // The punch thread only hands its result over; the connect thread (played here by the test) takes it
  // up between two handlers.
  ch->m_bConnThreadEnded = false;
  ch->m_nStatus = WAIT_MAKE_HOLE;
  EXPECT_TRUE(ch->OnHoleResult(0, sockaddr_in{}, 0, true, 0, false));
  EXPECT_EQ(ch->m_nStatus.load(), WAIT_MAKE_HOLE);
  EXPECT_TRUE(ch->TakeHoleResult());
  EXPECT_EQ(ch->m_nStatus.load(), NEW_TURN);
  EXPECT_FALSE(ch->TakeHoleResult());
  // A direct answer: the device's LAN address is tried next.
  EXPECT_TRUE(ch->OnHoleResult(0, addrOf("127.0.0.8", 5000), 0, false, 0, true));
  EXPECT_STREQ(ch->m_param.chServerIP, "");
  EXPECT_TRUE(ch->TakeHoleResult());
  EXPECT_EQ(ch->m_nStatus.load(), NEW_HAVE_LOCAL);
  EXPECT_STREQ(ch->m_param.chServerIP, "127.0.0.8");
  // A newer punched socket replaces one not taken up yet: the older one is closed, not leaked.
  EXPECT_TRUE(ch->OnHoleResult(0, addrOf("127.0.0.8", 5000), 0, false, 4101, false));
  EXPECT_TRUE(ch->OnHoleResult(0, addrOf("127.0.0.8", 5000), 0, false, 4102, false));
  auto closes = eng.events("close-udt");
  ASSERT_EQ(closes.size(), 1u);
  EXPECT_EQ(closes[0].value, 4101);
  // Once the connect has ended nothing takes results up: a punched socket is closed at once.
  ch->m_bConnThreadEnded = true;
  EXPECT_FALSE(ch->OnHoleResult(0, addrOf("127.0.0.8", 5000), 0, false, 4103, false));
  closes = eng.events("close-udt");
  ASSERT_EQ(closes.size(), 2u);
  EXPECT_EQ(closes[1].value, 4103);
  // and the pending 4102 goes with the channel
  ch.reset();
  closes = eng.events("close-udt");
  ASSERT_EQ(closes.size(), 3u);
  EXPECT_EQ(closes[2].value, 4102);
}

// The connect thread replaces the legacy channel while an engine thread is still sending through it: the
// old one goes only when that send has returned.
TEST(ChannelFakes, LegacyChannelOutlivesASendInProgress) {
  tk::FakeEngine eng;
  auto ch = idleChannel(eng, "A");
  ASSERT_TRUE(ch->HandToOldChannel(WAIT_IP_CONNECTOLD, 0));
  auto first = eng.oldChannels()[0];
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> inside{false};
  first->onSend = [&] {
    inside = true;
    released.wait();
  };
  std::thread engineThread([&] { EXPECT_TRUE(ch->SendData(0x70, nullptr, 0)); });
  ASSERT_TRUE(tk::WaitTrue([&] { return inside.load(); }));
  ASSERT_TRUE(ch->HandToOldChannel(WAIT_IP_CONNECTOLD, 1));
  {
    std::lock_guard<std::mutex> lk(first->mu);
    EXPECT_FALSE(first->deleted);
  }
  release.set_value();
  engineThread.join();
  {
    std::lock_guard<std::mutex> lk(first->mu);
    EXPECT_TRUE(first->deleted);
  }
  // Sends now reach the new legacy channel.
  EXPECT_TRUE(ch->SendData(0x70, nullptr, 0));
  auto second = eng.oldChannels()[1];
  std::lock_guard<std::mutex> lk(second->mu);
  EXPECT_EQ(second->sent.size(), 1u);
}

TEST(ChannelFakes, NumberCacheRefreshAtMostEveryFifteenSeconds) {
  tk::FakeClock clock;
  tv::ScopedDefaultClock use(clock);
  tk::FakeEngine eng;
  auto ch = idleChannel(eng, "A");
  ch->RefreshNbrNoInfo();
  ch->RefreshNbrNoInfo();
  EXPECT_EQ(eng.events("set-nbr-addr").size(), 1u);
  clock.advanceMs(15001);
  ch->RefreshNbrNoInfo();
  EXPECT_EQ(eng.events("set-nbr-addr").size(), 2u);
  ch->m_bRelayed = true;
  clock.advanceMs(20000);
  ch->RefreshNbrNoInfo();
  EXPECT_EQ(eng.events("set-nbr-addr").size(), 2u);
}

TEST(ChannelFakes, LegacyChannelOwnsSendsAndDisconnect) {
  tk::FakeEngine eng;
  auto ch = idleChannel(eng, "A");
  ASSERT_TRUE(ch->HandToOldChannel(WAIT_IP_CONNECTOLD, 1));
  auto rec = eng.oldChannels().at(0);
  EXPECT_EQ(rec->stateAtStart, WAIT_IP_CONNECTOLD);
  uint8_t b[2] = {1, 2};
  EXPECT_TRUE(ch->SendData(0x3A, b, 2));
  // A second hand-over replaces the first legacy channel.
  ASSERT_TRUE(ch->HandToOldChannel(WAIT_IP_CONNECTOLD, 0));
  EXPECT_TRUE(rec->deleted);
  EXPECT_EQ(rec->sent.size(), 1u);
  EXPECT_TRUE(ch->DisConnect());
  EXPECT_EQ(eng.oldChannels().at(1)->disconnects, 1);
  eng.makeOldChannel = false;
  EXPECT_FALSE(ch->HandToOldChannel(WAIT_IP_CONNECTOLD, 0));
}

}  // namespace
