// The requester's handshake of the real transport, played against a raw-UDP peer that answers byte by byte
// (testkit/udt/scripted_peer), and the first packets of the connection it sets up.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/base/byteorder.h"
#include "platform/base/clock.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"
#include "testkit/udt/scripted_peer.h"

namespace {

using Bytes = std::vector<uint8_t>;
using tk::PeerDatagram;
using tk::ScriptedPeer;

constexpr int32_t kOldVersion = 20130116;
constexpr int32_t kNewVersion = 20170518;

int32_t seqAdd(int32_t s, int n) { return int32_t((uint32_t(s) + uint32_t(n)) & 0x7FFFFFFFu); }

Bytes be32(uint32_t v) {
  Bytes b(4);
  tv::putBE32(b.data(), v);
  return b;
}

// The peer itself, checked against hand-written bytes with a plain socket as the requester: its answers
// must be right on their own, or the transcripts below would prove nothing.
TEST(ScriptedPeerSelfCheck, AnswersByteForByte) {
  ScriptedPeer::Script s;
  s.forwardA = tk::loopbackAddr("192.168.1.20", 9000);
  s.forwardB = tk::loopbackAddr("10.0.0.2", 8080);
  s.respVersion2 = 20170519;
  ScriptedPeer peer(s, "127.0.0.1");
  ASSERT_TRUE(peer.start());
  tk::UdpSocket req("127.0.0.1");
  Bytes request = {
      0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,              // header, no destination yet
      0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x12, 0x34, 0x56, 0x78,              // version, stream, ISN
      0x00, 0x00, 0x05, 0x78, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x01,              // 1400, 8192, request type 1
      0x0A, 0xBC, 0x12, 0x34, 0x00, 0x00, 0x00, 0x00,                                      // socket id, cookie
      0x01, 0x00, 0x00, 0x7F, 0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,  // peer address 127.0.0.1
      0x00, 0x00, 0x00, 0x01,                                                              // channel 1
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
      0,    0,    0,    0,  // forwarding pair
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0,
      0,    0,    0,    0,                                                     //
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,     // reserved
      0x00, 0x00, 0x42, 0x41, 0x00, 0x12, 0xD6, 0x87, 0x01, 0x33, 0x29, 0x44,  // AB, 1234567, 20130116
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // responder version, virtual, local
      0x00, 0x00, 0x00, 0x01, 0x01, 0x33, 0xC7, 0x16, 0x00, 0x00, 0x00, 0x00,  // flags, 20170518, responder's
  };
  ASSERT_EQ(request.size(), 152u);
  ASSERT_TRUE(req.sendTo(peer.address(), request));
  Bytes got;
  ASSERT_TRUE(req.recvFrom(got, nullptr, 2000));
  Bytes answer = request;
  auto put = [&answer](size_t off, const Bytes& b) { std::copy(b.begin(), b.end(), answer.begin() + off); };
  put(8, {0x0A, 0xBC, 0x12, 0x34});         // to the requester's socket
  put(12 + 16, {0x00, 0x00, 0x20, 0x00});   // flow window 8192
  put(12 + 24, {0x00, 0xAB, 0xCD, 0xEF});   // responder's socket id
  put(12 + 28, {0x5E, 0xC0, 0xC1, 0xE5});   // its cookie
  put(12 + 116, {0x01, 0x33, 0x29, 0x44});  // responder version
  put(12 + 128, {0x00, 0x00, 0x01, 0x01});  // responder's flag at byte 130
  put(12 + 136, {0x01, 0x33, 0xC7, 0x17});  // responder second version
  EXPECT_EQ(got, answer);                   // the cookie answer: request type stays 1

  // The second request brings the cookie back; the final answer names the forwarding pair.
  Bytes second = request;
  std::copy_n(Bytes{0xFF, 0xFF, 0xFF, 0xFF}.begin(), 4, second.begin() + 12 + 20);  // request type -1
  std::copy_n(Bytes{0x5E, 0xC0, 0xC1, 0xE5}.begin(), 4, second.begin() + 12 + 28);  // cookie
  ASSERT_TRUE(req.sendTo(peer.address(), second));
  ASSERT_TRUE(req.recvFrom(got, nullptr, 2000));
  put(8, {0x0A, 0xBC, 0x12, 0x34});
  put(12 + 20, {0xFF, 0xFF, 0xFF, 0xFF});                          // request type -1
  put(12 + 52, {0x02, 0x00, 0x00, 0x0A});                          // address B 10.0.0.2
  put(12 + 68, {0x14, 0x01, 0xA8, 0xC0});                          // address A 192.168.1.20
  put(12 + 84, {0x00, 0x00, 0x1F, 0x90, 0x00, 0x00, 0x23, 0x28});  // ports 8080, 9000
  EXPECT_EQ(got, answer);
  EXPECT_TRUE(peer.finalSent());
  EXPECT_TRUE(peer.problems().empty()) << peer.problems().front();
  ASSERT_EQ(peer.requests().size(), 2u);
  EXPECT_EQ(peer.requests()[1].cookie, s.cookie);

  // A request that breaks the rules is reported.
  Bytes bad = request;
  bad[11] = 7;        // destination id in a request
  bad[12 + 3] = 5;    // version
  bad[12 + 131] = 2;  // flag byte
  ASSERT_TRUE(req.sendTo(peer.address(), bad));
  ASSERT_TRUE(peer.waitFor([](const std::vector<PeerDatagram>& all) { return all.size() == 3; }));
  EXPECT_EQ(peer.problems().size(), 3u);
}

class Transcript : public ::testing::Test {
 protected:
  // Tests that move time install the virtual clock before the transport starts, so that every thread of
  // the transport sees one clock from the beginning.
  void start(bool fakeClock = false) {
    if (fakeClock) {
      clock_ = std::make_unique<tk::FakeClock>();
      scoped_ = std::make_unique<tv::ScopedDefaultClock>(*clock_);
    }
    UDT::startup();
  }
  void TearDown() override {
    for (UDTSOCKET u : sockets_) UDT::close(u);
    if (clock_) {
      // Closed sockets leave the receive side only after their timers have lapsed: keep time moving.
      std::atomic<bool> done{false};
      std::thread th([&] {
        UDT::cleanup();
        done = true;
      });
      joinWhileTimeMoves(th, done, 50, "cleanup");
    } else {
      UDT::cleanup();
    }
    scoped_.reset();
    clock_.reset();
  }

  UDTSOCKET newSocket() {
    UDTSOCKET u = UDT::socket(AF_INET, SOCK_STREAM, 0);
    EXPECT_GT(u, 0);
    sockets_.push_back(u);
    // Leave at once on close even with data that the scripted peer never acknowledges.
    UDT_LINGER_VALUE l{0, 0};
    EXPECT_EQ(0, UDT::setsockopt(u, 0, UDT_LINGER, &l, sizeof l));
    return u;
  }

  // The connect record as the device channel fills it, aimed at `peer`.
  UDT_CONNECT_PARAM param(UDTSOCKET u, const ScriptedPeer& peer, int timeoutMs) {
    target_ = peer.address();
    UDT_CONNECT_PARAM p;
    std::memset(&p, 0, sizeof p);
    p.u = u;
    p.name = reinterpret_cast<const sockaddr*>(&target_);
    p.namelen = sizeof target_;
    p.nChannel = 2;
    std::memcpy(p.chGroup, "AB", 2);
    p.nNbr = 1234567;
    p.nOldVersion = kOldVersion;
    p.nNewVersion = kNewVersion;
    p.nTimeoutMs = timeoutMs;
    p.bPeerFlag = 1;
    return p;
  }

  // Runs a connect on its own thread while the virtual clock moves in small steps, and gives the connect's
  // result and how much virtual time it took.
  struct Timed {
    int result;
    int errorCode;
    int64_t elapsedMs;
  };
  // `holdUntil`, when given, keeps the clock still until it holds: an answer the peer has to give first must
  // not arrive late in virtual time just because the peer's thread ran late in real time.
  Timed connectMovingTime(UDT_CONNECT_PARAM p, const ScriptedPeer& peer, std::function<bool()> holdUntil = {}) {
    std::atomic<bool> done{false};
    Timed t{0, 0, 0};
    int64_t t0 = clock_->steadyMs();
    std::thread th([&] {
      t.result = UDT::connect(p);
      t.errorCode = t.result < 0 ? UDT::getlasterror().getErrorCode() : 0;
      done = true;
    });
    // Time moves one step only while the connect waits on it for a later time, never because this thread
    // happened to sleep: a connecting thread slowed down by load cannot be overtaken by the clock.
    auto lastStep = std::chrono::steady_clock::now();
    while (!done) {
      if (holdUntil && holdUntil()) holdUntil = nullptr;
      // After a step that reached its deadline, the connect must first wake and wait again.
      if (!holdUntil && clock_->waitingAhead(th.get_id())) {
        clock_->advanceMs(20);
        lastStep = std::chrono::steady_clock::now();
        continue;
      }
      if (std::chrono::steady_clock::now() - lastStep > std::chrono::seconds(20)) {
        ADD_FAILURE() << "the connect did not wait on the clock for 20 s (real), after " << peer.requests().size()
                      << " requests at " << (clock_->steadyMs() - t0) << " ms";
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    // After a failure above, time runs freely so that the connect ends on its own time-out.
    joinWhileTimeMoves(th, done, 20, "connect");
    t.elapsedMs = clock_->steadyMs() - t0;
    return t;
  }

  // Joins `th` (which sets `done` when finished) while moving the virtual clock. A thread that does not end
  // within 30 s of real time fails the run here with a message instead of hanging it.
  void joinWhileTimeMoves(std::thread& th, const std::atomic<bool>& done, int stepMs, const char* what) {
    auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done) {
      if (std::chrono::steady_clock::now() > limit) {
        std::fprintf(stderr, "%s did not end within 30 s (real) while the virtual clock moved\n", what);
        std::abort();
      }
      clock_->advanceMs(stepMs);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    th.join();
  }

  tk::UdpSocket engine_{"127.0.0.1"};  // outlives the transport, which only borrows it
  std::unique_ptr<tk::FakeClock> clock_;
  std::unique_ptr<tv::ScopedDefaultClock> scoped_;
  std::vector<UDTSOCKET> sockets_;
  sockaddr_in target_{};
};

// Handshake requests among the datagrams (prefix stripped).
std::vector<PeerDatagram> handshakes(const std::vector<PeerDatagram>& all) {
  std::vector<PeerDatagram> out;
  for (const auto& d : all)
    if (d.isControl() && d.type() == 0) out.push_back(d);
  return out;
}

TEST_F(Transcript, CookieRoundConnectsWithTheRecordOnTheWire) {
  start();
  ScriptedPeer::Script s;
  s.respFlag = 0;             // the requester's own flag is 1: the peer's must come from byte 130
  s.respVersion2 = 20170519;  // tells the newer version word from the older one
  ScriptedPeer peer(s, "127.0.0.1");
  ASSERT_TRUE(peer.start());
  // Bound onto an existing UDP descriptor, as the engine binds every link onto its one port.
  UDTSOCKET u = newSocket();
  ASSERT_EQ(0, UDT::bind2(u, engine_.fd(), 0)) << UDT::getlasterror().getErrorMessage();
  ASSERT_EQ(0, UDT::connect(param(u, peer, 3000))) << UDT::getlasterror().getErrorMessage();
  EXPECT_EQ(1, UDT::isconnected(u));
  EXPECT_TRUE(tk::sameAddr(peer.requester(), engine_.address()));
  EXPECT_EQ(20170519, UDT::getpeerver(u));
  EXPECT_EQ(0, UDT::getpeerflag(u));
  EXPECT_TRUE(peer.problems().empty()) << peer.problems().front();

  auto hs = handshakes(peer.received());
  ASSERT_GE(hs.size(), 2u);
  auto reqs = peer.requests();
  EXPECT_EQ(reqs[0].reqType, 1);
  EXPECT_EQ(reqs[0].cookie, 0);
  EXPECT_EQ(reqs.back().reqType, -1);
  EXPECT_EQ(reqs.back().cookie, s.cookie);

  // The first request, byte for byte; only the initial sequence number is the requester's own choice.
  const PeerDatagram& first = hs[0];
  ASSERT_EQ(first.bytes.size(), 152u);
  EXPECT_EQ(first.prefixLen, 0u);
  int32_t isn = int32_t(tv::getBE32(first.bytes.data() + 12 + 8));
  EXPECT_GE(isn, 0);
  Bytes want = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // header
                0x00, 0x00, 0x00, 0x04,                                                  //   0 version
                0x00, 0x00, 0x00, 0x01};                                                 //   4 stream
  auto add = [&want](const Bytes& b) { want.insert(want.end(), b.begin(), b.end()); };
  add(be32(uint32_t(isn)));       //   8
  add({0x00, 0x00, 0x05, 0x00});  //  12 segment size 1280
  add({0x00, 0x00, 0x20, 0x00});  //  16 flow window 8192
  add({0x00, 0x00, 0x00, 0x01});  //  20 request type 1
  add(be32(uint32_t(u)));         //  24 socket id
  add({0x00, 0x00, 0x00, 0x00});  //  28 cookie
  add({0x01, 0x00, 0x00, 0x7F});  //  32 peer address 127.0.0.1
  add(Bytes(12, 0));              //
  add({0x00, 0x00, 0x00, 0x02});  //  48 channel 2
  add(Bytes(40, 0));              //  52 forwarding pair
  add(Bytes(12, 0));              //  92 reserved words
  add({0x00, 0x00, 0x42, 0x41});  // 104 group "AB"
  add({0x00, 0x12, 0xD6, 0x87});  // 108 number 1234567
  add({0x01, 0x33, 0x29, 0x44});  // 112 20130116
  add({0x00, 0x00, 0x00, 0x00});  // 116
  add({0x00, 0x00, 0x00, 0x00});  // 120 not a helper link
  add({0x00, 0x00, 0x00, 0x00});  // 124 local channel
  add({0x00, 0x00, 0x00, 0x01});  // 128 requester's flag at byte 131
  add({0x01, 0x33, 0xC7, 0x16});  // 132 20170518
  add({0x00, 0x00, 0x00, 0x00});  // 136
  EXPECT_EQ(first.bytes, want);

  // The second request differs only in request type and cookie.
  Bytes second = hs.back().bytes;
  ASSERT_EQ(second.size(), 152u);
  Bytes expect2 = want;
  std::memcpy(expect2.data() + 12 + 20, be32(0xFFFFFFFFu).data(), 4);
  std::memcpy(expect2.data() + 12 + 28, be32(uint32_t(s.cookie)).data(), 4);
  EXPECT_EQ(second, expect2);
}

TEST_F(Transcript, DirectFinalAnswerConnects) {
  start();
  ScriptedPeer::Script s;
  s.cookieRound = false;
  ScriptedPeer peer(s);
  ASSERT_TRUE(peer.start());
  UDTSOCKET u = newSocket();
  ASSERT_EQ(0, UDT::connect(param(u, peer, 3000))) << UDT::getlasterror().getErrorMessage();
  EXPECT_EQ(kNewVersion, UDT::getpeerver(u));
  EXPECT_EQ(1, UDT::getpeerflag(u));
  EXPECT_TRUE(peer.problems().empty()) << peer.problems().front();
  EXPECT_EQ(peer.requests().front().reqType, 1);
}

TEST_F(Transcript, RefusedAnswersFailTheConnect) {
  struct Case {
    const char* name;
    bool cookieRound;
    ScriptedPeer::Final final;
    int code;  // major * 1000 + minor
  };
  const Case cases[] = {
      {"rejection", false, ScriptedPeer::Final::Reject, 1002},
      {"rejection after the cookie", true, ScriptedPeer::Final::Reject, 1002},
      {"wrong initial sequence number", true, ScriptedPeer::Final::WrongIsn, 1004},
  };
  start();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer::Script s;
    s.cookieRound = c.cookieRound;
    s.final = c.final;
    ScriptedPeer peer(s);
    ASSERT_TRUE(peer.start());
    UDTSOCKET u = newSocket();
    EXPECT_EQ(-1, UDT::connect(param(u, peer, 3000)));
    EXPECT_EQ(c.code, UDT::getlasterror().getErrorCode());
    EXPECT_EQ(-1, UDT::isconnected(u));
    EXPECT_EQ(-1, UDT::getpeerver(u));
    EXPECT_TRUE(peer.finalSent());
    EXPECT_TRUE(peer.problems().empty()) << peer.problems().front();
  }
}

TEST_F(Transcript, SilencePeersTimeOutOnTheVirtualClock) {
  struct Case {
    const char* name;
    bool cookieRound;  // the peer answers the cookie round, then nothing more
    int timeoutMs;
    int64_t expectMs;
  };
  const Case cases[] = {
      {"default", false, 0, 3000},
      {"negative", false, -1, 3000},
      {"above the limit", false, 30001, 3000},
      {"given", false, 1000, 1000},
      {"longest", false, 30000, 30000},
      {"first answer caps a long time-out", true, 20000, 6000},
  };
  start(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedPeer::Script s;
    s.cookieRound = c.cookieRound;
    s.final = ScriptedPeer::Final::Silent;
    ScriptedPeer peer(s);
    ASSERT_TRUE(peer.start());
    UDTSOCKET u = newSocket();
    std::function<bool()> hold;
    if (c.cookieRound) hold = [&] { return peer.requests().size() >= 2; };  // the cookie answer was taken in
    Timed t = connectMovingTime(param(u, peer, c.timeoutMs), peer, hold);
    EXPECT_EQ(-1, t.result);
    EXPECT_EQ(1001, t.errorCode);
    EXPECT_GE(t.elapsedMs, c.expectMs);
    EXPECT_LE(t.elapsedMs, c.expectMs + 900);
    // The request is repeated on every pass (about every 400 ms) until the time-out. Virtual time ran
    // much faster than real time, so the peer may still be taking in the last requests.
    const size_t want = size_t(c.expectMs / 400 - 2);
    EXPECT_TRUE(peer.waitFor([&](const std::vector<PeerDatagram>& all) { return handshakes(all).size() >= want; }))
        << peer.requests().size() << " requests after " << t.elapsedMs << " ms";
    EXPECT_TRUE(peer.problems().empty()) << peer.problems().front();
    EXPECT_EQ(-1, UDT::isconnected(u));
  }
}

TEST_F(Transcript, NumberPrefixRidesOnHandshakesOnly) {
  start();
  ScriptedPeer peer(ScriptedPeer::Script{});
  ASSERT_TRUE(peer.start());
  UDTSOCKET u = newSocket();
  UDT_CONNECT_PARAM p = param(u, peer, 3000);
  std::memcpy(p.chRelayGroup, "XY", 2);
  p.nRelayNbr = 7654321;  // 0x0074CBB1
  ASSERT_EQ(0, UDT::connect(p)) << UDT::getlasterror().getErrorMessage();
  const Bytes prefix = {0x8D, 0x00, 0x00, 0x00, 0xB1, 0xCB, 0x74, 0x00, 'X', 'Y', 0x00, 0x00};
  auto hs = handshakes(peer.received());
  ASSERT_GE(hs.size(), 2u);
  for (const auto& d : hs) {
    ASSERT_EQ(d.bytes.size(), 164u);
    EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.begin() + 12), prefix);
  }
  // The record inside still names the device, not the relay.
  EXPECT_EQ(Bytes(hs[0].bytes.begin() + 24 + 104, hs[0].bytes.begin() + 24 + 108), (Bytes{0, 0, 0x42, 0x41}));

  // Data after the handshake goes without prefix.
  const char msg[] = "after";
  ASSERT_EQ(5, UDT::sendmsg(u, msg, 5, -1, false));
  ASSERT_TRUE(peer.waitFor([](const std::vector<PeerDatagram>& all) {
    for (const auto& d : all)
      if (d.isTransport() && !d.isControl()) return true;
    return false;
  }));
  for (const auto& d : peer.received())
    if (!(d.isControl() && d.type() == 0)) {
      EXPECT_EQ(d.prefixLen, 0u) << "type " << d.type();
    }
}

TEST_F(Transcript, ForwardingPairPutsTheAddressPrefixOnEveryLaterPacket) {
  start();
  ScriptedPeer::Script s;
  s.forwardA = tk::loopbackAddr("10.1.2.3", 4321);
  s.forwardB = tk::loopbackAddr("10.9.9.9", 8080);
  ScriptedPeer peer(s);
  ASSERT_TRUE(peer.start());
  UDTSOCKET u = newSocket();
  ASSERT_EQ(0, UDT::connect(param(u, peer, 3000))) << UDT::getlasterror().getErrorMessage();

  ASSERT_TRUE(peer.probeServed());
  const char msg[] = "hello";
  ASSERT_EQ(5, UDT::sendmsg(u, msg, 5, -1, false));
  // The peer sends a message too, so the transport answers with an ACK.
  int32_t isn = peer.requesterIsn();
  ASSERT_TRUE(peer.sendData(isn, 0xC0000001u, {'h', 'i'}));
  auto dataAndAck = [&](const std::vector<PeerDatagram>& all) {
    bool data = false, ack = false;
    for (const auto& d : all) {
      data |= d.isTransport() && !d.isControl();
      ack |= d.type() == 2;
    }
    return data && ack;
  };
  ASSERT_TRUE(peer.waitFor(dataAndAck));

  const Bytes prefix = {0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xE1, 10, 1, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0};
  // The handshake went plain; everything after it carries the prefix naming address A.
  auto all = peer.received();
  for (size_t i = 0; i < all.size(); ++i) {
    const auto& d = all[i];
    if (d.prefixLen == 0 && d.isControl() && d.type() == 0) continue;
    ASSERT_GE(d.bytes.size(), 32u);
    EXPECT_EQ(Bytes(d.bytes.begin(), d.bytes.begin() + 20), prefix) << "datagram " << i;
    EXPECT_EQ(d.prefixLen, 20u);
    EXPECT_EQ(d.word(2), uint32_t(s.socketId));  // addressed to the responder's socket
    if (d.isTransport() && !d.isControl()) {
      EXPECT_EQ(Bytes(d.bytes.begin() + 20, d.bytes.end()),
                (Bytes{uint8_t(isn >> 24), uint8_t(isn >> 16), uint8_t(isn >> 8), uint8_t(isn),  //
                       0xC0, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD, 0xEF, 'h', 'e', 'l', 'l', 'o'}));
    }
  }
  char buf[16];
  int n = 0;
  for (int i = 0; i < 500 && n == 0; ++i) {
    n = UDT::recvmsg(u, buf, sizeof buf);
    if (n == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(std::string(buf, std::max(n, 0)), "hi");
}

// Acknowledgements and loss reports as the receiving transport puts them on the wire. The clock stands
// still, so only the every-5-packets rule sends ACKs and the order of events is fixed.
TEST_F(Transcript, AcksAndLossReportsOnTheWire) {
  start(true);
  // A host of its own: the peer cache keeps the RTT of earlier connections by address, and the first ACK
  // must carry the first guess.
  ScriptedPeer peer(ScriptedPeer::Script{}, tk::nextLoopbackHost());
  ASSERT_TRUE(peer.start());
  UDTSOCKET u = newSocket();
  ASSERT_EQ(0, UDT::connect(param(u, peer, 3000))) << UDT::getlasterror().getErrorMessage();
  const int32_t isn = peer.requesterIsn();
  // A handshake request on the connected socket is answered with this side's initial sequence number,
  // segment size, flight window, request type -1 and socket id, every other field 0.
  ASSERT_TRUE(peer.probeServed());
  PeerDatagram probeAnswer;
  for (const auto& d : peer.received())
    if (d.type() == 0 && d.word(2) == 0x00ABCDEFu) probeAnswer = d;
  Bytes want = {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF,  //
                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  Bytes isnBytes = be32(uint32_t(isn)), idBytes = be32(uint32_t(u));
  want.insert(want.end(), isnBytes.begin(), isnBytes.end());
  for (uint8_t b : {0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x64, 0x00, 0xFF, 0xFF, 0xFF, 0xFF}) want.push_back(b);
  want.insert(want.end(), idBytes.begin(), idBytes.end());
  want.resize(152, 0);
  EXPECT_EQ(probeAnswer.bytes, want);
  uint32_t msgNo = 1;
  auto sendSeq = [&](int off) { ASSERT_TRUE(peer.sendData(seqAdd(isn, off), 0xC0000000u | msgNo++, {uint8_t(off)})); };
  auto controls = [&](int type) {
    std::vector<PeerDatagram> out;
    for (const auto& d : peer.received())
      if (d.type() == type) out.push_back(d);
    return out;
  };
  auto waitControls = [&](int type, size_t n) {
    return peer.waitFor([&](const std::vector<PeerDatagram>& all) {
      size_t k = 0;
      for (const auto& d : all) k += d.type() == type;
      return k >= n;
    });
  };

  for (int i = 0; i < 5; ++i) sendSeq(i);
  ASSERT_TRUE(waitControls(2, 1));
  auto acks = controls(2);
  ASSERT_EQ(acks.size(), 1u);
  // First full ACK: 24 bytes with speed and capacity; ACK number 1; acknowledges up to isn+5.
  const auto& a1 = acks[0];
  EXPECT_EQ(a1.packetLen(), 12u + 24u);
  EXPECT_EQ(Bytes(a1.bytes.begin(), a1.bytes.begin() + 12),
            (Bytes{0x80, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0xAB, 0xCD, 0xEF}));
  EXPECT_EQ(a1.payloadWord(0), uint32_t(seqAdd(isn, 5)));
  EXPECT_EQ(a1.payloadWord(1), 100000u);  // RTT before any sample
  EXPECT_EQ(a1.payloadWord(2), 50000u);
  EXPECT_GE(a1.payloadWord(3), 2u);

  // Five more at the same instant: the 16-byte form.
  for (int i = 5; i < 10; ++i) sendSeq(i);
  ASSERT_TRUE(waitControls(2, 2));
  acks = controls(2);
  ASSERT_EQ(acks.size(), 2u);
  EXPECT_EQ(acks[1].packetLen(), 12u + 16u);
  EXPECT_EQ(acks[1].word(1), 2u);
  EXPECT_EQ(acks[1].payloadWord(0), uint32_t(seqAdd(isn, 10)));

  // One packet missing: a one-word loss report naming it.
  sendSeq(11);
  ASSERT_TRUE(waitControls(3, 1));
  auto naks = controls(3);
  EXPECT_EQ(naks[0].bytes, (Bytes{0x80, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xAB, 0xCD, 0xEF,  //
                                  uint8_t(seqAdd(isn, 10) >> 24), uint8_t(seqAdd(isn, 10) >> 16),
                                  uint8_t(seqAdd(isn, 10) >> 8), uint8_t(seqAdd(isn, 10))}));
  // Two adjacent packets missing: a range, first word with bit 31 set.
  sendSeq(14);
  ASSERT_TRUE(waitControls(3, 2));
  naks = controls(3);
  ASSERT_EQ(naks[1].payloadLen(), 8u);
  EXPECT_EQ(naks[1].payloadWord(0), uint32_t(seqAdd(isn, 12)) | 0x80000000u);
  EXPECT_EQ(naks[1].payloadWord(1), uint32_t(seqAdd(isn, 13)));

  // Filling the gaps: the next full ACK covers everything, and every message reads back in order.
  sendSeq(10);
  sendSeq(12);
  sendSeq(13);
  ASSERT_TRUE(peer.waitFor([&](const std::vector<PeerDatagram>& all) {
    for (const auto& d : all)
      if (d.type() == 2 && d.payloadLen() >= 16 && d.payloadWord(0) == uint32_t(seqAdd(isn, 15))) return true;
    return false;
  }));
  for (const auto& d : controls(2)) EXPECT_TRUE(d.payloadLen() == 16 || d.payloadLen() == 24) << d.payloadLen();
  std::vector<int> got;
  for (int spins = 0; spins < 2000 && got.size() < 15; ++spins) {
    char b[8];
    int n = UDT::recvmsg(u, b, sizeof b);
    if (n > 0)
      got.push_back(uint8_t(b[0]));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::vector<int> inOrder;
  for (int i = 0; i < 15; ++i) inOrder.push_back(i);
  EXPECT_EQ(got, inOrder);
}

}  // namespace
