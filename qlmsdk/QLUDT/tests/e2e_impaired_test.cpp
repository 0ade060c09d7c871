// End to end through the impairment proxy, many sockets on one port, expiry on a virtual clock, and
// hostile control packets.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"
#include "testkit/udt/virtual_time.h"

namespace {

UDTSOCKET connectTo(const sockaddr_in& peer, int fd = -1, int timeoutMs = 5000) {
  tk::UdtConnectOptions o;
  o.fd = fd;
  o.timeoutMs = timeoutMs;
  return tk::udtConnect(peer, o);
}

int recvMsgWait(UDTSOCKET u, char* buf, int len, int ms) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    int r = UDT::recvmsg(u, buf, len);
    if (r != 0) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

int32_t requestIsn(const tk::UdtResponder::Conn* c) {
  uint32_t w;
  memcpy(&w, c->requestBytes.data() + 8, 4);
  return int32_t(w);
}

}  // namespace

// A smaller amount than the 200 MB of the loopback benchmark keeps this quick under the sanitizers; the
// benchmark moves the full amount in the release build.
TEST(UdtImpaired, RandomMessagesSurviveLossAndReorderExactlyOnceInOrder) {
  tk::UdtResponder resp;
  tk::ImpairmentProxy proxy(resp.address(), 20261217);
  ASSERT_TRUE(proxy.start());
  tk::Impairment imp;
  imp.drop = 0.03;
  imp.reorder = 0.01;
  proxy.setBoth(imp);

  UDTSOCKET u = connectTo(proxy.address());
  ASSERT_GT(u, 0) << UDT::getlasterror().getErrorMessage();
  tk::UdtResponder::Conn* c = resp.accept(5000);
  ASSERT_NE(c, nullptr);
  bool blocking = true;
  UDT::setsockopt(u, 0, UDT_SNDSYN, &blocking, sizeof blocking);

  std::mt19937 rng(99);
  const int64_t total = 2 * 1024 * 1024;
  std::vector<std::vector<char>> msgs;
  for (int64_t sum = 0; sum < total;) {
    std::vector<char> m(1 + rng() % 20000);
    for (auto& ch : m) ch = char(rng());
    sum += int64_t(m.size());
    msgs.push_back(std::move(m));
  }
  std::atomic<bool> sendFailed{false};
  std::thread sender([&] {
    for (auto& m : msgs) {
      int off = 0;
      while (off < int(m.size())) {
        int r = UDT::sendmsg(u, m.data() + off, int(m.size()) - off, -1, false);
        if (r <= 0) {
          sendFailed = true;
          return;
        }
        off += r;
      }
    }
  });
  std::vector<char> buf(20001);
  for (size_t i = 0; i < msgs.size(); ++i) {
    int n = c->recvMsg(buf.data(), int(buf.size()), 20000);
    ASSERT_EQ(n, int(msgs[i].size())) << "message " << i << " of " << msgs.size();
    ASSERT_EQ(memcmp(buf.data(), msgs[i].data(), size_t(n)), 0) << "message " << i;
  }
  sender.join();
  EXPECT_FALSE(sendFailed);
  // Delivery is in order, so a message delivered twice would come before this last one.
  const std::string last = "the last message";
  ASSERT_EQ(UDT::sendmsg(u, last.data(), int(last.size()), -1, true), int(last.size()));
  int n = c->recvMsg(buf.data(), int(buf.size()), 20000);
  EXPECT_EQ(std::string(buf.data(), size_t(n > 0 ? n : 0)), last) << "nothing arrives twice";
  EXPECT_GT(proxy.up().dropped, 0u);
  EXPECT_GT(proxy.up().reordered, 0u);
  UDT::close(u);
  UDT::cleanup();
}

TEST(UdtImpaired, SixtyFourSocketsShareOnePortAndMultiplexer) {
  tk::UdtResponder resp;
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);

  std::vector<UDTSOCKET> socks(64);
  std::vector<std::thread> th;
  std::mutex em;
  std::string errs;
  for (int i = 0; i < 64; ++i)
    th.emplace_back([&, i] {
      socks[size_t(i)] = connectTo(resp.address(), fd);
      if (socks[size_t(i)] < 0) {
        std::lock_guard<std::mutex> g(em);
        errs += std::string(UDT::getlasterror().getErrorMessage()) + "\n";
      }
    });
  for (auto& t : th) t.join();
  for (UDTSOCKET s : socks) ASSERT_GT(s, 0) << errs;
  EXPECT_EQ(UDTTable().multiplexerCount(), 1);
  EXPECT_EQ(UDTTable().multiplexerRefCount(ntohs(a.sin_port)), 64);

  std::vector<tk::UdtResponder::Conn*> conns;
  for (int i = 0; i < 64; ++i) {
    tk::UdtResponder::Conn* c = resp.accept(5000);
    ASSERT_NE(c, nullptr);
    conns.push_back(c);
  }
  for (int i = 0; i < 64; ++i) {
    std::string m = "socket " + std::to_string(i);
    ASSERT_EQ(UDT::sendmsg(socks[size_t(i)], m.data(), int(m.size()), -1, false), int(m.size()));
  }
  // Every responder connection gets the message of its own socket.
  for (auto* c : conns) {
    char buf[64];
    int n = c->recvMsg(buf, sizeof buf, 5000);
    ASSERT_GT(n, 0);
    ASSERT_TRUE(c->sendMsg(buf, n));  // echo
  }
  for (int i = 0; i < 64; ++i) {
    char buf[64];
    int n = recvMsgWait(socks[size_t(i)], buf, sizeof buf, 5000);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buf, size_t(n)), "socket " + std::to_string(i));
  }
  for (UDTSOCKET s : socks) UDT::close(s);
  UDT::cleanup();
  EXPECT_EQ(UDTTable().multiplexerCount(), 0);
  ::close(fd);
}

// Losses at the very start of a connection's data flow, before the sender has any ACK or RTT sample: the first
// data packets, the first loss report or the first ACKs. A camera's stream request is answered by a header and
// then a flow of messages; every one of them must still arrive, in order, whichever side sends.
struct StartLoss {
  const char* name;
  std::vector<tk::DropFirst> toReceiver;  // on the way of the data
  std::vector<tk::DropFirst> toSender;    // on the way of the ACKs and loss reports
  bool responderSends = true;             // the accepting side (a device) sends; else the connecting side
  double reorder = 0;
  int after = 60;  // messages after the header: none leaves a lost tail to the expiry timer alone
};

TEST(UdtImpaired, LossesAtTheStartOfTheDataFlowAreRecovered) {
  const tk::DropFirst data{0x80000000u, 0, 0};
  const tk::DropFirst ack{0xFFFF0000u, 0x80020000u, 0};
  const tk::DropFirst nak{0xFFFF0000u, 0x80030000u, 0};
  auto n = [](tk::DropFirst r, int count) {
    r.count = count;
    return r;
  };
  const StartLoss cases[] = {
      {"the first data packet", {n(data, 1)}, {}},
      {"the first three data packets", {n(data, 3)}, {}},
      {"a whole first window of data packets", {n(data, 20)}, {}},
      {"the first data packet and the first loss report", {n(data, 1)}, {n(nak, 1)}},
      {"the first data packets and every early report", {n(data, 2)}, {n(nak, 3), n(ack, 3)}},
      {"the first ACKs", {}, {n(ack, 4)}},
      {"the first data packets, reordered after", {n(data, 3)}, {}, true, 0.2},
      {"the first data packets of the connecting side", {n(data, 3)}, {n(nak, 1)}, false},
      {"the first ACKs of the connecting side", {}, {n(ack, 4)}, false},
      {"a lone header and its first resend", {n(data, 2)}, {}, true, 0, 0},
      {"a lone header of the connecting side and its first resend", {n(data, 2)}, {}, false, 0, 0},
      {"a lone header's ACKs", {}, {n(ack, 3)}, true, 0, 0},
  };
  for (const StartLoss& c : cases) {
    SCOPED_TRACE(c.name);
    tk::UdtResponder resp;
    tk::ImpairmentProxy proxy(resp.address(), 14301);
    ASSERT_TRUE(proxy.start());
    tk::Impairment toReceiver, toSender;
    toReceiver.dropFirst = c.toReceiver;
    toReceiver.reorder = c.reorder;
    toSender.dropFirst = c.toSender;
    // The proxy's "down" direction runs from the responder to the connecting side.
    proxy.setDown(c.responderSends ? toReceiver : toSender);
    proxy.setUp(c.responderSends ? toSender : toReceiver);

    UDTSOCKET u = connectTo(proxy.address());
    ASSERT_GT(u, 0) << UDT::getlasterror().getErrorMessage();
    tk::UdtResponder::Conn* conn = resp.accept(5000);
    ASSERT_NE(conn, nullptr);

    // A header, then messages of one to a dozen packets, as a stream after its request.
    std::mt19937 rng(7);
    std::vector<std::string> msgs = {std::string(260, 'h')};
    for (int i = 0; i < c.after; ++i) {
      std::string m(1 + rng() % 15000, '\0');
      for (auto& ch : m) ch = char(rng());
      msgs.push_back(std::move(m));
    }
    if (c.responderSends) {
      for (const auto& m : msgs) ASSERT_TRUE(conn->sendMsg(m.data(), int(m.size())));
    } else {
      for (const auto& m : msgs) ASSERT_EQ(UDT::sendmsg(u, m.data(), int(m.size()), -1, true), int(m.size()));
    }
    std::vector<char> buf(20000);
    for (size_t i = 0; i < msgs.size(); ++i) {
      const int got = c.responderSends ? recvMsgWait(u, buf.data(), int(buf.size()), 15000)
                                       : conn->recvMsg(buf.data(), int(buf.size()), 15000);
      ASSERT_EQ(got, int(msgs[i].size())) << "message " << i << " of " << msgs.size() << " never came";
      ASSERT_EQ(memcmp(buf.data(), msgs[i].data(), msgs[i].size()), 0) << "message " << i;
      if (i > 0) continue;
      // The loss came before the receiver reported any delivery rate: the sender keeps a pace the link
      // can carry, not the start-up guess of 16 packets a second (62.5 ms a packet), behind which a stream
      // of a few hundred packets a second falls further with every second.
      const uint64_t pace =
          c.responderSends ? conn->sendIntervalUs() : UDTTable().lookup(u)->sendInterval() / CTimer::getCPUFrequency();
      EXPECT_LT(pace, 10000u) << "microseconds between two packets once the header came";
    }
    const tk::ImpairmentCounters toR = c.responderSends ? proxy.down() : proxy.up();
    uint64_t wanted = 0;
    for (const auto& r : c.toReceiver) wanted += uint64_t(r.count);
    EXPECT_GE(toR.dropped, wanted);
    if (!c.toSender.empty()) {
      // A lone message's first ACK may leave the receiver only after the message was read here (the ACK timer):
      // wait for the proxy to have dropped one, bounded.
      auto toSenderDropped = [&] { return (c.responderSends ? proxy.up() : proxy.down()).dropped; };
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while (toSenderDropped() == 0 && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      EXPECT_GT(toSenderDropped(), 0u);
    }
    UDT::close(u);
  }
  UDT::cleanup();
}

class UdtExpiry : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock scoped{clock};

  // Moves virtual time in small steps, giving the receive worker real time to run the timers.
  void step(int64_t ms) {
    clock.advanceMs(ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  CUDT* udt(UDTSOCKET u) { return UDTTable().lookup(u); }
  // Whatever happened in the test, nothing of the transport may outlive the virtual clock.
  void TearDown() override { tk::udtCleanupWhileTimeMoves(clock, 200); }
};

TEST_F(UdtExpiry, SilentPeerBreaksAfterSeventeenExpiries) {
  {
    tk::UdtResponder resp;
    UDTSOCKET u = connectTo(resp.address());
    ASSERT_GT(u, 0);
    ASSERT_NE(resp.accept(2000), nullptr);
    resp.goSilent();

    int64_t start = clock.nowMs();
    int64_t brokenAt = -1;
    int lastExp = 0;
    // With no RTT sample the expiry gaps grow by 300 ms each: 17 expiries take about 50 s.
    for (int i = 0; i < 400 && brokenAt < 0; ++i) {
      step(200);
      if (UDT::getsockstate(u) != CONNECTED) brokenAt = clock.nowMs() - start;
      if (CUDT* p = udt(u)) lastExp = p->expCount();
    }
    ASSERT_GT(brokenAt, 0) << "never broke; expiries " << lastExp;
    // Broken once more than 15 s of silence followed at least 17 expiries. How long 17 expiries take
    // depends on the RTT variance when the silence began (each ACK before it narrows the variance, and
    // how many came is up to the threads), from 13.6 s at the 100 ms floor to about 48 s with the first
    // guess of 100 ms and 50 ms.
    EXPECT_GT(brokenAt, 15000);
    EXPECT_LE(brokenAt, 60000);
    EXPECT_GE(lastExp, 17);
    char b[8];
    EXPECT_EQ(UDT::recvmsg(u, b, 8), -1);
    EXPECT_EQ(UDT::sendmsg(u, "x", 1, -1, false), -1);
    UDT::close(u);
  }
}

TEST_F(UdtExpiry, LongSilenceAfterFewExpiriesBreaksButAClockJumpDoesNot) {
  {
    tk::UdtResponder resp;
    UDTSOCKET a = connectTo(resp.address());
    UDTSOCKET b = connectTo(resp.address());
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    resp.goSilent();
    ASSERT_TRUE(tk::pollUntil(
        [&] {
          step(50);
          return udt(a)->expCount() >= 3 && udt(b)->expCount() >= 3;
        },
        5000));
    EXPECT_EQ(UDT::getsockstate(a), CONNECTED);
    // b: hold its timers for a moment by reading its count, then jump: 100 s of silence breaks it.
    clock.advanceMs(100000);
    ASSERT_TRUE(tk::pollUntil([&] { return UDT::getsockstate(b) != CONNECTED; }, 3000));
    UDT::close(b);
  }
}

TEST_F(UdtExpiry, ClockJumpOfThousandSecondsIsNotSilence) {
  {
    tk::UdtResponder resp;
    UDTSOCKET a = connectTo(resp.address());
    ASSERT_GT(a, 0);
    resp.goSilent();
    ASSERT_TRUE(tk::pollUntil(
        [&] {
          step(50);
          return udt(a)->expCount() >= 3;
        },
        5000));
    int before = udt(a)->expCount();
    ASSERT_LE(before, 16);
    clock.advanceMs(1000000);
    // Let a few timer passes run on the new time.
    ASSERT_TRUE(tk::pollUntil([&] { return udt(a)->expCount() > before; }, 3000));
    EXPECT_EQ(UDT::getsockstate(a), CONNECTED) << "a jump of 1000 s with few expiries is taken for a clock jump";
    UDT::close(a);
  }
}

// A message becomes readable once the receiver acknowledges it. The packet that ends a message makes the ACK
// due in the tick it arrived in, so it must leave as soon as the clock moves on: here the virtual clock
// creeps by 1 us steps, and each message must be read well before one ACK period (10 ms) or a 100 ms timer
// pass of virtual time has gone by. Both directions run the same code.
TEST_F(UdtExpiry, EndOfMessageIsAcknowledgedInTheNextTick) {
  {
    tk::UdtResponder resp;
    UDTSOCKET u = connectTo(resp.address());
    ASSERT_GT(u, 0);
    tk::UdtResponder::Conn* c = resp.accept(2000);
    ASSERT_NE(c, nullptr);
    std::atomic<bool> stop{false};
    std::thread creep([&] {
      while (!stop) {
        clock.advanceUs(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    char b[16];
    int64_t t0 = clock.nowUs();
    ASSERT_TRUE(c->sendMsg("ping", 4));
    int n = 0;
    while (n == 0 && clock.nowUs() - t0 < 20000) n = UDT::recvmsg(u, b, sizeof b);
    int64_t there = clock.nowUs() - t0;
    t0 = clock.nowUs();
    EXPECT_EQ(UDT::sendmsg(u, "pong!", 5, -1, true), 5);
    int m = 0;
    while (m == 0 && clock.nowUs() - t0 < 20000) m = c->recvMsg(b + 4, 8, 1);
    int64_t back = clock.nowUs() - t0;
    stop = true;
    creep.join();
    ASSERT_EQ(n, 4);
    ASSERT_EQ(m, 5);
    EXPECT_EQ(std::string(b, 9), "pingpong!");
    EXPECT_LT(there, 5000);
    EXPECT_LT(back, 5000);
    UDT::close(u);
  }
}

TEST(UdtHostile, BadControlPacketsBreakOrAreIgnoredWithoutHarm) {
  tk::UdtResponder resp;

  // An ACK for packets never sent breaks the connection.
  UDTSOCKET a = connectTo(resp.address());
  ASSERT_GT(a, 0);
  tk::UdtResponder::Conn* ca = resp.accept(2000);
  ASSERT_NE(ca, nullptr);
  int32_t isn = requestIsn(ca);
  ca->sendControl(2, 1, {uint32_t(CSeqNo::incseq(isn, 1000)), 100, 50, 1000, 0, 0});
  EXPECT_TRUE(tk::pollUntil([&] { return UDT::getsockstate(a) != CONNECTED; }, 3000));
  char b[16];
  EXPECT_EQ(UDT::recvmsg(a, b, sizeof b), -1);
  UDT::close(a);

  // A backward loss range breaks it as well.
  UDTSOCKET c = connectTo(resp.address());
  ASSERT_GT(c, 0);
  tk::UdtResponder::Conn* cc = resp.accept(2000);
  ASSERT_NE(cc, nullptr);
  for (int i = 0; i < 20; ++i) UDT::sendmsg(c, "0123456789", 10, -1, false);
  for (int i = 0; i < 20; ++i) ASSERT_GT(cc->recvMsg(b, sizeof b, 3000), 0);
  int32_t cisn = requestIsn(cc);
  cc->sendControl(3, 0, {uint32_t(CSeqNo::incseq(cisn, 10)) | 0x80000000u, uint32_t(CSeqNo::incseq(cisn, 8))});
  EXPECT_TRUE(tk::pollUntil([&] { return UDT::getsockstate(c) != CONNECTED; }, 3000));
  UDT::close(c);

  // A light ACK beyond what was sent, and a drop request over nearly every number, leave the link working.
  UDTSOCKET d = connectTo(resp.address());
  ASSERT_GT(d, 0);
  tk::UdtResponder::Conn* cd = resp.accept(2000);
  ASSERT_NE(cd, nullptr);
  int32_t disn = requestIsn(cd);
  cd->sendControl(2, 0, {uint32_t(CSeqNo::incseq(disn, 100000))});
  cd->sendControl(7, 0x80000001u, {0, 0x7FFFFFFF});
  cd->sendControl(7, 0x80000001u, {uint32_t(CSeqNo::incseq(disn, 5)), uint32_t(CSeqNo::incseq(disn, 1000000000))});
  cd->sendControl(0x7FFF, 0, {1, 2, 3});
  for (int i = 0; i < 50; ++i) {
    std::string m = "after " + std::to_string(i);
    ASSERT_EQ(UDT::sendmsg(d, m.data(), int(m.size()), -1, false), int(m.size()));
    int n = cd->recvMsg(b, sizeof b, 3000);
    ASSERT_EQ(n, int(m.size()));
    ASSERT_TRUE(cd->sendMsg(b, n));
    ASSERT_EQ(recvMsgWait(d, b, sizeof b, 3000), int(m.size())) << i;
    EXPECT_EQ(std::string(b, m.size()), m);
  }
  EXPECT_EQ(UDT::getsockstate(d), CONNECTED);
  UDT::close(d);
  UDT::cleanup();
}
