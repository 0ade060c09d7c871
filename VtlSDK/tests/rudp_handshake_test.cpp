#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/rudp/api.h"
#include "VtlSDK/tests/rudp_test_util.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"
#include "testkit/vtl/scripted_peer.h"

using namespace VTL_UDT;
namespace wire = tk::rudp;

// Keeps each test's virtual clock reachable (external linkage, so the store is not dropped).
tk::FakeClock* g_rudpTestClocks[64] = {};
int g_rudpTestClockCount = 0;

namespace {

using rudp_test::loopback;
using rudp_test::portOf;

UDTSOCKET makeListener(int backlog) {
  UDTSOCKET l = UDT::socket(AF_INET, 1, 0);
  sockaddr_in a = loopback(0);
  EXPECT_EQ(UDT::bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  EXPECT_EQ(UDT::listen(l, backlog), 0);
  return l;
}

bool isHandshake(const wire::Datagram& d) { return d.control() && d.type() == 0; }

wire::Handshake handshakeOf(const wire::Datagram& d) {
  wire::Handshake h;
  wire::decodeHandshake(d.payload, h);
  return h;
}

// Runs the cookie round from `peer` against the listener; returns the answer to the second request.
bool fullHandshake(wire::ScriptedPeer& peer, const sockaddr_in& listener, wire::Handshake* answer, int sockType = 1) {
  peer.send(peer.request(1, 0, sockType), listener);
  wire::Datagram d;
  if (!peer.receiveUntil(d, nullptr, 2000, isHandshake)) return false;
  int32_t cookie = handshakeOf(d).cookie;
  peer.send(peer.request(-1, cookie, sockType), listener);
  if (!peer.receiveUntil(d, nullptr, 2000, isHandshake)) return false;
  *answer = handshakeOf(d);
  return true;
}

// Virtual time for one test. The clock itself is never freed: the transport's threads live for the whole
// process and may still hold it when the test ends; they are let go by moving it far ahead.
struct VirtualTime {
  tk::FakeClock& clock = *(g_rudpTestClocks[g_rudpTestClockCount++ % 64] = new tk::FakeClock);
  VirtualTime() { tv::setDefaultClock(&clock); }
  ~VirtualTime() {
    tv::setDefaultClock(nullptr);
    clock.advanceMs(3600000);
  }
};

std::mutex g_logMu;
std::vector<std::string> g_log;
void captureLog(const char* t, int n) {
  std::lock_guard<std::mutex> g(g_logMu);
  g_log.emplace_back(t, size_t(n));
}
// The listener writes its line just after it answers: give it a moment (real time, bounded).
bool logged(const std::string& part) {
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> g(g_logMu);
      for (const auto& l : g_log)
        if (l.find(part) != std::string::npos) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(RudpListener, CookieRoundAnswersAndRepeatedRequest) {
  UDT::set_log(captureLog);
  UDTSOCKET l = makeListener(4);
  sockaddr_in to = loopback(portOf(l));
  wire::ScriptedPeer peer;

  peer.send(peer.request(1, 0), to);
  wire::Datagram d;
  wire::Bytes raw;
  sockaddr_in from{};
  ASSERT_TRUE(peer.receive(d, &from, 2000, &raw));
  ASSERT_TRUE(isHandshake(d));
  EXPECT_EQ(raw.size(), 76u);
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 4, raw.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 68}));
  EXPECT_EQ(d.dest, uint32_t(peer.id));
  wire::Handshake first = handshakeOf(d);
  EXPECT_EQ(first.version, 100);
  EXPECT_EQ(first.reqType, 1);
  EXPECT_TRUE(logged("Listen, Create cookie."));

  peer.send(peer.request(-1, first.cookie), to);
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHandshake));
  wire::Handshake answer = handshakeOf(d);
  EXPECT_EQ(answer.reqType, -1);
  EXPECT_EQ(answer.isn, peer.isn);
  EXPECT_EQ(d.dest, uint32_t(peer.id));
  EXPECT_EQ(std::vector<uint8_t>(answer.peerIp, answer.peerIp + 4), (std::vector<uint8_t>{127, 0, 0, 1}));
  sockaddr_in pa{};
  int plen = sizeof pa;
  UDTSOCKET s = UDT::accept(l, reinterpret_cast<sockaddr*>(&pa), &plen);
  ASSERT_NE(s, INVALID_SOCK);
  EXPECT_EQ(s, answer.id);
  EXPECT_EQ(ntohs(pa.sin_port), peer.port());

  // The same request again: the existing socket answers, nothing new is queued.
  peer.send(peer.request(-1, first.cookie), to);
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHandshake));
  EXPECT_EQ(handshakeOf(d).id, s);
  EXPECT_EQ(handshakeOf(d).reqType, -1);
  bool no = false;
  UDT::setsockopt(l, 0, UDT_RCVSYN, &no, sizeof no);
  EXPECT_EQ(UDT::accept(l, nullptr, nullptr), INVALID_SOCK);
  EXPECT_EQ(UDT::getlasterror_code(), 6002);

  // A request addressed to the connected socket itself: its answer is 52 bytes (48 and 4 zero bytes) with
  // only version, ISN, MSS, flight window, request type and socket id set; every other word is 0.
  peer.send(peer.request(1, 0, 1, uint32_t(s)), to);
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHandshake, &raw));
  EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 4, raw.begin() + 8), (std::vector<uint8_t>{0, 0, 0, 72}));
  ASSERT_EQ(d.payload.size(), 52u);
  wire::Handshake again = handshakeOf(d);
  EXPECT_EQ(again.version, 100);
  EXPECT_EQ(again.sockType, 0);
  EXPECT_EQ(again.reqType, -1);
  EXPECT_EQ(again.id, s);
  EXPECT_EQ(again.cookie, 0);
  EXPECT_EQ(wire::Bytes(d.payload.begin() + 32, d.payload.end()), wire::Bytes(20, 0));  // peer IP and the tail

  // A handshake of 52 bytes to the listener is not answered.
  wire::Bytes p52 = wire::encodeHandshake(wire::Handshake{});
  p52.resize(52, 0);
  wire::ScriptedPeer other;
  other.send(wire::control(0, 0, 0, p52), to);
  EXPECT_FALSE(other.receive(d, nullptr, 200));

  UDT::close(s);
  UDT::close(l);
  UDT::set_log(nullptr);
}

TEST(RudpListener, WrongTypeAndFullBacklogAreRefusedWith1002) {
  UDTSOCKET l = makeListener(1);
  sockaddr_in to = loopback(portOf(l));
  wire::ScriptedPeer datagramPeer;
  wire::Handshake h;
  ASSERT_TRUE(fullHandshake(datagramPeer, to, &h, 2));
  EXPECT_EQ(h.reqType, 1002);

  wire::ScriptedPeer a, b;
  b.id = 0x0A0B0C0D;
  ASSERT_TRUE(fullHandshake(a, to, &h));
  EXPECT_EQ(h.reqType, -1);
  ASSERT_TRUE(fullHandshake(b, to, &h));  // backlog 1 and one connection waits unaccepted
  EXPECT_EQ(h.reqType, 1002);
  UDT::close(l);
}

TEST(RudpListener, CookieOfThePreviousMinuteOnlyAndSilentRefusal) {
  VirtualTime vt;
  tk::FakeClock& clock = vt.clock;
  UDT::set_log(captureLog);
  UDTSOCKET l = makeListener(4);
  sockaddr_in to = loopback(portOf(l));
  wire::ScriptedPeer a;
  a.send(a.request(1, 0), to);
  wire::Datagram d;
  ASSERT_TRUE(a.receiveUntil(d, nullptr, 2000, isHandshake));
  int32_t cookie = handshakeOf(d).cookie;
  clock.advanceMs(60000);
  a.send(a.request(-1, cookie), to);
  ASSERT_TRUE(a.receiveUntil(d, nullptr, 2000, isHandshake));
  EXPECT_EQ(handshakeOf(d).reqType, -1);

  wire::ScriptedPeer b;
  b.id = 77;
  b.send(b.request(1, 0), to);
  ASSERT_TRUE(b.receiveUntil(d, nullptr, 2000, isHandshake));
  cookie = handshakeOf(d).cookie;
  clock.advanceMs(120000);
  b.send(b.request(-1, cookie), to);
  EXPECT_FALSE(b.receive(d, nullptr, 300));
  EXPECT_TRUE(logged("Listen, Error: Invalid cookie."));
  UDT::close(l);
  UDT::set_log(nullptr);
}

TEST(RudpConnect, SilenceEndsABlockingConnectAt3sAndANonBlockingOneAt6s) {
  VirtualTime vt;
  tk::FakeClock& clock = vt.clock;
  wire::ScriptedPeer silent;
  sockaddr_in to = silent.address();

  UDTSOCKET c = UDT::socket(AF_INET, 1, 0);
  std::atomic<int> result{1};
  std::atomic<int> code{0};
  int64_t start = clock.nowUs();
  std::thread t([&] {
    int r = UDT::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
    code = UDT::getlasterror_code();  // the last error belongs to the calling thread
    result = r;
  });
  int64_t end = 0;
  // Time moves while the connecting thread waits on the clock, so a loaded machine cannot let it run ahead of
  // the thread's own checks (a step is taken anyway after 50 ms of real time, in case it waits elsewhere).
  auto lastStep = std::chrono::steady_clock::now();
  while (result.load() == 1) {
    if (clock.waitingAhead(t.get_id()) || std::chrono::steady_clock::now() - lastStep > std::chrono::milliseconds(50)) {
      clock.advanceMs(20);
      lastStep = std::chrono::steady_clock::now();
    }
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (result.load() != 1 && !end) end = clock.nowUs();
  }
  t.join();
  if (!end) end = clock.nowUs();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(code.load(), 1001);
  EXPECT_GE(end - start, 3000000);
  EXPECT_LT(end - start, 3500000);
  UDT::close(c);

  UDTSOCKET n = UDT::socket(AF_INET, 1, 0);
  bool no = false;
  UDT::setsockopt(n, 0, UDT_RCVSYN, &no, sizeof no);
  start = clock.nowUs();
  ASSERT_EQ(UDT::connect(n, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  EXPECT_EQ(UDT::getsockstate(n), CONNECTING);
  int64_t lastRequest = 0;
  wire::Datagram d;
  while (clock.nowUs() - start < 8000000) {
    clock.advanceMs(50);
    while (silent.receive(d, nullptr, 2))
      if (isHandshake(d)) lastRequest = clock.nowUs() - start;
  }
  EXPECT_GE(lastRequest, 5000000);  // requests repeat until the deadline...
  EXPECT_LE(lastRequest, 6300000);  // ...and stop at 6 s
  UDT::close(n);
}

TEST(RudpConnect, SessionIdOnEveryPacketAndASilentPeerBreaksTheLink) {
  VirtualTime vt;
  tk::FakeClock& clock = vt.clock;
  wire::ScriptedPeer listener;
  sockaddr_in to = listener.address();
  UDTSOCKET c = UDT::socket(AF_INET, 1, 0);
  std::atomic<int> result{1};
  std::thread t([&] { result = UDT::connect_session(c, reinterpret_cast<sockaddr*>(&to), sizeof to, 0xA1B2C3D4u); });

  // The scripted listener: cookie round, then the answer.
  wire::Datagram d;
  wire::Bytes raw;
  sockaddr_in from{};
  ASSERT_TRUE(listener.receive(d, &from, 3000, &raw));
  EXPECT_EQ(raw[1], 9);
  EXPECT_EQ(d.sessionId, 0xA1B2C3D4u);
  wire::Handshake req = handshakeOf(d);
  EXPECT_EQ(req.reqType, 1);
  wire::Handshake reply = req;
  reply.cookie = 0x5555;
  reply.id = listener.id;
  listener.send(wire::control(0, uint32_t(req.id), 0, wire::encodeHandshake(reply)), from);
  ASSERT_TRUE(listener.receiveUntil(d, &from, 3000, [](const wire::Datagram& x) {
    wire::Handshake h;
    wire::decodeHandshake(x.payload, h);
    return x.control() && x.type() == 0 && h.reqType == -1;
  }));
  EXPECT_TRUE(d.session);
  EXPECT_EQ(d.sessionId, 0xA1B2C3D4u);
  req = handshakeOf(d);
  EXPECT_EQ(req.cookie, 0x5555);
  reply = req;
  reply.id = listener.id;
  listener.send(wire::control(0, uint32_t(req.id), 0, wire::encodeHandshake(reply)), from);
  while (result.load() == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  t.join();
  ASSERT_EQ(result.load(), 0);
  EXPECT_EQ(UDT::getsockstate(c), CONNECTED);

  ASSERT_EQ(UDT::send(c, "hello", 5, 0), 5);
  bool sawData = false;
  int keepAlives = 0;
  int64_t start = clock.nowUs();
  auto alive = [&] {
    UDTSTATUS st = UDT::getsockstate(c);
    return st == CONNECTED;
  };
  while (alive() && clock.nowUs() - start < 60000000) {
    clock.advanceMs(25);
    while (listener.receive(d, nullptr, 1, &raw)) {
      EXPECT_EQ(raw[1], 9);
      EXPECT_EQ(d.sessionId, 0xA1B2C3D4u);
      if (!isHandshake(d)) {  // a late request resend goes to id 0
        EXPECT_EQ(d.dest, uint32_t(listener.id));
      }
      if (!d.control()) sawData = d.payload == wire::Bytes{'h', 'e', 'l', 'l', 'o'};
      if ((d.control() && d.type() == 1) || !d.control()) ++keepAlives;  // keep-alive or retransmission
    }
  }
  EXPECT_TRUE(sawData);
  EXPECT_FALSE(alive());  // broken (and possibly already collected)
  EXPECT_GE(clock.nowUs() - start, 5000000);
  EXPECT_GE(keepAlives, 14);  // every expiry before the break sent something
  UDT::close(c);
}

TEST(RudpManager, ClosedForAboutASecondThenGone) {
  VirtualTime vt;
  tk::FakeClock& clock = vt.clock;
  UDTSOCKET a = UDT::socket(AF_INET, 1, 0);
  UDTSOCKET b = UDT::socket(AF_INET, 1, 0);
  EXPECT_EQ(a - b, 1);  // ids count down
  sockaddr_in addr = loopback(0);
  ASSERT_EQ(UDT::bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(UDT::bind(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr), -1);
  EXPECT_EQ(UDT::getlasterror_code(), 5000);
  EXPECT_EQ(UDT::socket(AF_INET, 3, 0), INVALID_SOCK);
  EXPECT_EQ(UDT::getlasterror_code(), 5003);
  ASSERT_EQ(UDT::close(a), 0);
  EXPECT_EQ(UDT::getsockstate(a), CLOSED);
  clock.advanceMs(500);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(UDT::getsockstate(a), CLOSED);
  for (int i = 0; i < 400 && UDT::getsockstate(a) != NONEXIST; ++i) {
    clock.advanceMs(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(UDT::getsockstate(a), NONEXIST);
  EXPECT_EQ(UDT::close(a), -1);
  EXPECT_EQ(UDT::getlasterror_code(), 5004);
  UDT::close(b);
  int none = 0;
  EXPECT_EQ(UDT::select_single(0, nullptr, nullptr, nullptr, nullptr), -1);
  EXPECT_EQ(UDT::getlasterror_code(), 5003);
  (void)none;
}

namespace {
std::mutex g_hookMu;
std::vector<std::vector<char>> g_hooked;
void hook(int, const char* data, int len, const sockaddr*, int) {
  std::lock_guard<std::mutex> g(g_hookMu);
  g_hooked.emplace_back(data, data + len);
}
}  // namespace

TEST(RudpMultiplexer, Bind2SharesOneChannelAndForeignDatagramsReachTheHook) {
  UDT::set_packet_hook(hook);
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = loopback(0);
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  getsockname(udp, reinterpret_cast<sockaddr*>(&a), &l);
  UDTSOCKET s1 = UDT::socket(AF_INET, 1, 0), s2 = UDT::socket(AF_INET, 1, 0);
  ASSERT_EQ(UDT::bind2(s1, udp), 0);
  ASSERT_EQ(UDT::bind2(s2, udp), 0);
  EXPECT_EQ(UDT::mux_refcount(s1), 2);
  EXPECT_EQ(portOf(s2), ntohs(a.sin_port));

  wire::ScriptedPeer peer;
  wire::Bytes custom = {0x01, 0x05, 0x02, 0xFF};
  custom.resize(40, 0x33);
  peer.sendRaw(custom, a);
  wire::Bytes big(3000, 0x44);
  peer.sendRaw(big, a);
  wire::Bytes small = {0x01, 0x00, 0x02, 0xFE, 1, 2, 3};
  peer.sendRaw(small, a);
  for (int i = 0; i < 200; ++i) {
    {
      std::lock_guard<std::mutex> g(g_hookMu);
      if (g_hooked.size() >= 2) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  {
    std::lock_guard<std::mutex> g(g_hookMu);
    ASSERT_EQ(g_hooked.size(), 2u);  // the 3000-byte datagram was dropped
    EXPECT_EQ(std::vector<char>(custom.begin(), custom.end()), g_hooked[0]);
    EXPECT_EQ(std::vector<char>(small.begin(), small.end()), g_hooked[1]);
  }
  UDT::close(s1);
  UDT::close(s2);
  // The collector may take the two sockets in different passes: wait for both.
  for (int i = 0; i < 500 && (UDT::getsockstate(s1) != NONEXIST || UDT::getsockstate(s2) != NONEXIST); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(UDT::getsockstate(s1), NONEXIST);
  EXPECT_EQ(UDT::getsockstate(s2), NONEXIST);
  for (int i = 0; i < 200 && fcntl(udp, F_GETFD) != -1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(fcntl(udp, F_GETFD), -1);  // the shared UDP socket went with the last of them
  UDT::set_packet_hook(nullptr);
}

// A connect that timed out and is then closed leaves nothing in a multiplexer that lives on for the other
// sockets on the same UDP socket (the queue must not touch the freed socket).
TEST(RudpMultiplexer, TimedOutConnectClosedOnASharedChannelLeavesNothingBehind) {
  VirtualTime vt;
  tk::FakeClock& clock = vt.clock;
  int udp = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = loopback(0);
  ASSERT_EQ(bind(udp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  UDTSOCKET keeper = UDT::socket(AF_INET, 1, 0), c = UDT::socket(AF_INET, 1, 0);
  ASSERT_EQ(UDT::bind2(keeper, udp), 0);
  ASSERT_EQ(UDT::bind2(c, udp), 0);
  ASSERT_EQ(UDT::mux_refcount(c), 2);
  bool no = false;
  UDT::setsockopt(c, 0, UDT_RCVSYN, &no, sizeof no);
  wire::ScriptedPeer silent;
  sockaddr_in to = silent.address();
  ASSERT_EQ(UDT::connect_session(c, reinterpret_cast<sockaddr*>(&to), sizeof to, 7), 0);
  for (int i = 0; i < 160; ++i) {  // past the 6 s deadline of a non-blocking connect
    clock.advanceMs(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the queue's passes see the deadline
  UDT::close(c);
  for (int i = 0; i < 400 && UDT::getsockstate(c) != NONEXIST; ++i) {
    clock.advanceMs(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(UDT::getsockstate(c), NONEXIST);
  EXPECT_EQ(UDT::mux_refcount(keeper), 1);
  // The queue keeps running for the keeper, past the connect retry interval.
  for (int i = 0; i < 40; ++i) {
    clock.advanceMs(100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(UDT::getsockstate(keeper), OPENED);
  UDT::close(keeper);
}

TEST(RudpListener, SessionOptionSetsVersion356) {
  UDTSOCKET l = makeListener(4);
  sockaddr_in to = loopback(portOf(l));
  bool on = true;
  ASSERT_EQ(UDT::setsockopt(l, 0, UDT_SESSION, &on, sizeof on), 0);
  wire::ScriptedPeer peer;
  peer.send(peer.request(1, 0), to);
  wire::Datagram d;
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHandshake));
  EXPECT_EQ(handshakeOf(d).version, 356);
  on = false;
  UDT::setsockopt(l, 0, UDT_SESSION, &on, sizeof on);
  peer.send(peer.request(1, 0), to);
  ASSERT_TRUE(peer.receiveUntil(d, nullptr, 2000, isHandshake));
  EXPECT_EQ(handshakeOf(d).version, 100);
  UDT::close(l);
}
