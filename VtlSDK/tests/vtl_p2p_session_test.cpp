// NAT-traversal sessions over loopback UDP on the virtual clock: two library instances that find each
// other, give-up timing, hostile answers and the candidate limit. The far end is either a second instance
// or the test kit's probe peer, which is written from the packet table and shares no code with the library.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/p2p/p2p.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"
#include "testkit/vtlp2p/probe_peer.h"
#include "testkit/vtlp2p/stepper.h"

namespace {

using tk::vtlp2p::pollReal;
using tk::vtlp2p::probePacket;
using tk::vtlp2p::ProbePeer;

struct Event {
  int event;
  uint32_t session;
  std::string eid;
  sockaddr_in addr{};
  int addrLen;
  int sock;
};

// What one library instance reported; handed to it as the sessions' user data.
struct Recorder {
  std::mutex mu;
  std::vector<Event> events;
  std::vector<int64_t> eventAtMs;
  std::vector<Event> copy() {
    std::lock_guard<std::mutex> g(mu);
    return events;
  }
  size_t count(int ev) {
    std::lock_guard<std::mutex> g(mu);
    size_t n = 0;
    for (const auto& e : events) n += e.event == ev;
    return n;
  }
};

void onEvent(int event, uint32_t session, const char* eid, int eidLen, const sockaddr* addr, int addrLen, int sock,
             void* user) {
  auto* r = static_cast<Recorder*>(user);
  Event e{event, session, std::string(eid, size_t(eidLen)), {}, addrLen, sock};
  if (addr && addrLen >= int(sizeof(sockaddr_in))) memcpy(&e.addr, addr, sizeof e.addr);
  std::lock_guard<std::mutex> g(r->mu);
  r->events.push_back(e);
  r->eventAtMs.push_back(tv::defaultClock().nowUs() / 1000);
}

// Log lines of every instance, each with the virtual time at which it was written.
std::mutex g_logMu;
std::vector<std::pair<int64_t, std::string>> g_logs;
void onLog(const char* text, int len) {
  std::lock_guard<std::mutex> g(g_logMu);
  g_logs.emplace_back(tv::defaultClock().nowUs() / 1000, std::string(text, size_t(len)));
}
std::vector<std::pair<int64_t, std::string>> logsWith(const std::string& part) {
  std::lock_guard<std::mutex> g(g_logMu);
  std::vector<std::pair<int64_t, std::string>> out;
  for (const auto& l : g_logs)
    if (l.second.find(part) != std::string::npos) out.push_back(l);
  return out;
}

// A UDP socket whose datagrams go into one library instance, unless the path to it is blocked.
class Endpoint {
 public:
  Endpoint(P2pLib& lib, const std::string& ip) : lib_(lib), sock_(ip) {
    thread_ = std::thread([this] {
      while (!stop_) {
        std::vector<uint8_t> dg;
        sockaddr_in from{};
        if (!sock_.recvFrom(dg, &from, 10)) continue;
        ++received_;
        if (blocked_) continue;
        lib_.inputPacket(sock_.fd(), dg.data(), int(dg.size()), reinterpret_cast<sockaddr*>(&from), sizeof from);
      }
    });
  }
  ~Endpoint() {
    stop_ = true;
    thread_.join();
  }
  int fd() const { return sock_.fd(); }
  sockaddr_in address() const { return sock_.address(); }
  void setBlocked(bool b) { blocked_ = b; }
  int received() const { return received_; }

 private:
  P2pLib& lib_;
  tk::UdpSocket sock_;
  std::atomic<bool> stop_{false}, blocked_{false};
  std::atomic<int> received_{0};
  std::thread thread_;
};

const sockaddr* sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

class P2pSession : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> g(g_logMu);
      g_logs.clear();
    }
    lib.setLogCallback(onLog);
    ASSERT_EQ(lib.start(8, onEvent), 0);
  }
  void step(int64_t ms) { tk::vtlp2p::stepWith(clock, lib.workerId(), ms); }
  bool stepUntil(const std::function<bool()>& pred, int64_t limitMs) {
    return tk::vtlp2p::stepUntil(clock, lib.workerId(), pred, limitMs);
  }

  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock{clock};
  P2pLib lib;
  Recorder rec;
  const std::string eid = "VTL-DEVICE-000123";
};

TEST(P2pPacket, RequestBytesAndWhatAReaderAccepts) {
  uint8_t eid[P2P_EID_MAX] = {'A', 'B', 'C'};
  uint8_t out[P2P_REQUEST_LEN];
  ASSERT_EQ(p2p_write_request(out, 0x01020304, eid, 2), 52);
  const uint8_t golden[52] = {1,   9, 3, 0, 0, 0, 0, 44, 0x27, 0x10, 0x60, 0x01, 1, 2, 3, 4, 'A', 'B',
                              'C', 0, 0, 0, 0, 0, 0, 0,  0,    0,    0,    0,    0, 0, 0, 0, 0,   0,
                              0,   0, 0, 0, 0, 0, 0, 0,  0,    0,    0,    0,    2, 0, 0, 0};
  EXPECT_EQ(0, memcmp(out, golden, sizeof golden));

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    int result;
    uint8_t role;
  };
  auto req = probePacket(tk::vtlp2p::kProbeRequest, 7, "E", 1);
  auto bad = [&](size_t at, uint8_t v) {
    auto b = req;
    b[at] = v;
    return b;
  };
  auto lying = bad(7, 200);  // the body length is not looked at
  const Case cases[] = {
      {"request", req, 0, 1},
      {"response of 48 bytes has no role", probePacket(tk::vtlp2p::kProbeResponse, 7, "E", 1, 48), 0, 0},
      {"47 bytes", probePacket(tk::vtlp2p::kProbeRequest, 7, "E", 1, 47), -1, 0},
      {"version", bad(0, 2), -1, 0},
      {"kind", bad(1, 7), -1, 0},
      {"number", bad(2, 1), -1, 0},
      {"direction", bad(3, 1), -1, 0},
      {"mark", bad(9, 0x11), -1, 0},
      {"type", bad(11, 0x03), -1, 0},
      {"body length", lying, 0, 1},
  };
  for (const auto& c : cases) {
    p2p_packet p;
    EXPECT_EQ(p2p_parse_packet(c.bytes.data(), int(c.bytes.size()), &p), c.result) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(p.session, 7u) << c.name;
      EXPECT_EQ(p.role, c.role) << c.name;
    }
  }
}

TEST_F(P2pSession, ArgumentsOutOfRangeFailWithoutTouchingTheLibrary) {
  sockaddr_in a = tk::loopbackAddr("127.0.0.9", 4000);
  std::string eid33(33, 'x');
  EXPECT_EQ(lib.createSession(1, eid33.c_str(), 33, &rec, 1), 1);
  EXPECT_EQ(lib.createSession(1, eid.c_str(), 0, &rec, 1), 1);
  EXPECT_EQ(lib.createSession(1, nullptr, 3, &rec, 1), 1);
  EXPECT_TRUE(logsWith("SESSION").empty()) << "a refused eid writes no line";
  ASSERT_EQ(lib.createSession(1, eid.c_str(), int(eid.size()), &rec, 1), 0);
  tk::UdpSocket s("127.0.0.1");
  EXPECT_EQ(lib.addCandidate(1, eid.c_str(), int(eid.size()), sa(a), sizeof a, 0, s.fd()), 1);
  EXPECT_EQ(lib.addCandidate(1, eid.c_str(), int(eid.size()), sa(a), sizeof a, 4, s.fd()), 1);
  EXPECT_EQ(lib.addCandidate(2, eid.c_str(), int(eid.size()), sa(a), sizeof a, 2, s.fd()), 1) << "no such session";
  sockaddr_in unix{};
  unix.sin_family = AF_UNIX;
  EXPECT_EQ(lib.addCandidate(1, eid.c_str(), int(eid.size()), sa(unix), sizeof unix, 2, s.fd()), 1);
  EXPECT_EQ(lib.addCandidate(1, eid.c_str(), int(eid.size()), sa(a), 8, 2, s.fd()), 1) << "address cut short";
  EXPECT_EQ(lib.inputPacket(s.fd(), nullptr, 52, sa(a), sizeof a), 1);
  uint8_t junk[4] = {};
  EXPECT_EQ(lib.inputPacket(s.fd(), junk, 0, sa(a), sizeof a), 1);
  EXPECT_EQ(lib.inputPacket(s.fd(), junk, 4, sa(a), sizeof a), 0) << "not a P2P packet is not an error";
  lib.stop();
  EXPECT_EQ(lib.createSession(1, eid.c_str(), int(eid.size()), &rec, 1), 1);
  EXPECT_EQ(lib.inputPacket(s.fd(), junk, 4, sa(a), sizeof a), 1);
  EXPECT_EQ(p2p_input_packet(s.fd(), junk, 4, sa(a), sizeof a), 1) << "the process instance is not started";
}

TEST_F(P2pSession, TwoInstancesFindEachOtherOnceTheBlockedDirectionOpens) {
  P2pLib other;
  Recorder otherRec;
  other.setLogCallback(onLog);
  ASSERT_EQ(other.start(8, onEvent), 0);
  Endpoint a(lib, "127.0.0.2"), b(other, "127.0.0.3");
  b.setBlocked(true);  // nothing from a reaches b
  ASSERT_EQ(lib.createSession(77, eid.c_str(), int(eid.size()), &rec, 1), 0);
  ASSERT_EQ(other.createSession(77, eid.c_str(), int(eid.size()), &otherRec, 2), 0);
  sockaddr_in aa = a.address(), ba = b.address();
  ASSERT_EQ(lib.addCandidate(77, eid.c_str(), int(eid.size()), sa(ba), sizeof ba, 2, a.fd()), 0);
  ASSERT_EQ(other.addCandidate(77, eid.c_str(), int(eid.size()), sa(aa), sizeof aa, 2, b.fd()), 0);

  // Both workers must see the steps: move the clock in step with one and give the other real time too.
  auto both = [&](int64_t ms) {
    for (int64_t t = 0; t < ms; t += 5) {
      tk::vtlp2p::stepWith(clock, lib.workerId(), 5);
      pollReal([&] { return clock.waitingAhead(other.workerId()); });
    }
  };
  both(1000);
  EXPECT_GT(a.received(), 0) << "b's probes reach a, whose answers are lost";
  EXPECT_EQ(rec.count(P2P_EVENT_SUCCESS) + otherRec.count(P2P_EVENT_SUCCESS), 0u);

  b.setBlocked(false);
  for (int i = 0; i < 4000 && (rec.count(1) == 0 || otherRec.count(1) == 0); ++i) both(5);
  ASSERT_TRUE(pollReal([&] { return rec.count(1) == 1 && otherRec.count(1) == 1; }));
  auto ea = rec.copy()[0], eb = otherRec.copy()[0];
  EXPECT_EQ(ea.session, 77u);
  EXPECT_EQ(ea.eid, eid);
  EXPECT_TRUE(tk::sameAddr(ea.addr, ba));
  EXPECT_EQ(ea.addrLen, 16);
  EXPECT_EQ(ea.sock, a.fd());
  EXPECT_TRUE(tk::sameAddr(eb.addr, aa));
  EXPECT_EQ(eb.sock, b.fd());
  both(30000);
  EXPECT_EQ(rec.count(P2P_EVENT_FAILED) + otherRec.count(P2P_EVENT_FAILED), 0u) << "a found session never fails";
  EXPECT_EQ(rec.count(P2P_EVENT_SUCCESS), 1u) << "success is reported once";
  other.stop();
}

TEST_F(P2pSession, AnAbsentPeerIsProbedEightTimesAndFailsAt25500Ms) {
  ProbePeer silent("127.0.0.4");
  silent.setAnswerRequests(false);
  tk::UdpSocket s("127.0.0.2");
  ASSERT_EQ(lib.createSession(5, eid.c_str(), int(eid.size()), &rec, 1), 0);
  sockaddr_in to = silent.address();
  ASSERT_EQ(lib.addCandidate(5, eid.c_str(), int(eid.size()), sa(to), sizeof to, 2, s.fd()), 0);
  ASSERT_TRUE(stepUntil([&] { return rec.count(P2P_EVENT_FAILED) == 1; }, 30000));

  auto sends = logsWith("Start to send p2p request");
  ASSERT_EQ(sends.size(), 8u);
  const int64_t offsets[8] = {0, 100, 300, 700, 1500, 3100, 6300, 12700};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(sends[size_t(i)].first - sends[0].first, offsets[i]) << "request " << i;
  std::lock_guard<std::mutex> g(rec.mu);
  EXPECT_EQ(rec.eventAtMs[0] - sends[0].first, 25500);
  EXPECT_EQ(rec.events[0].addrLen, 0);
  EXPECT_TRUE(pollReal([&] { return silent.count(true, tk::vtlp2p::kProbeRequest) == 8; }));
  EXPECT_EQ(logsWith("Check 127.0.0.4").size(), 1u);
  EXPECT_EQ(logsWith("All Check is completed").size(), 1u);
}

TEST_F(P2pSession, OnlyAnAnswerOfOurOwnFromACandidateCounts) {
  ProbePeer peer("127.0.0.4"), stranger("127.0.0.5");
  peer.setAnswerRequests(false);
  tk::UdpSocket s("127.0.0.2");
  ASSERT_EQ(lib.createSession(9, eid.c_str(), int(eid.size()), &rec, 1), 0);
  sockaddr_in to = peer.address();
  ASSERT_EQ(lib.addCandidate(9, eid.c_str(), int(eid.size()), sa(to), sizeof to, 2, s.fd()), 0);
  sockaddr_in me = s.address();
  auto deliver = [&](ProbePeer& from, std::vector<uint8_t> bytes) {
    from.sendRaw(me, bytes);
    std::vector<uint8_t> dg;
    sockaddr_in src{};
    ASSERT_TRUE(s.recvFrom(dg, &src, 2000));
    lib.inputPacket(s.fd(), dg.data(), int(dg.size()), sa(src), sizeof src);
  };
  using tk::vtlp2p::kProbeResponse;
  struct Case {
    const char* name;
    ProbePeer* from;
    std::vector<uint8_t> bytes;
  };
  const Case ignored[] = {
      {"the peer's own request reflected (its role)", &peer, probePacket(kProbeResponse, 9, eid, 2)},
      {"another session", &peer, probePacket(kProbeResponse, 10, eid, 1)},
      {"another eid", &peer, probePacket(kProbeResponse, 9, eid + "X", 1)},
      {"from an address never probed", &stranger, probePacket(kProbeResponse, 9, eid, 1)},
  };
  for (const auto& c : ignored) {
    deliver(*c.from, c.bytes);
    EXPECT_EQ(rec.count(P2P_EVENT_SUCCESS), 0u) << c.name;
  }
  deliver(peer, probePacket(kProbeResponse, 9, eid, 1));
  ASSERT_EQ(rec.count(P2P_EVENT_SUCCESS), 1u);
  EXPECT_TRUE(tk::sameAddr(rec.copy()[0].addr, to));
  step(20);
  EXPECT_EQ(logsWith("All Check is completed").size(), 1u);
  deliver(peer, probePacket(kProbeResponse, 9, eid, 1));
  EXPECT_EQ(rec.count(P2P_EVENT_SUCCESS), 1u) << "a finished session takes no late answer";
}

TEST_F(P2pSession, ARequestFromANewAddressIsAnsweredAndProbedBack) {
  ProbePeer peer("127.0.0.4");
  peer.setAnswerRequests(false);
  Endpoint me(lib, "127.0.0.2");
  ASSERT_EQ(lib.createSession(11, eid.c_str(), int(eid.size()), &rec, 1), 0);
  auto req = probePacket(tk::vtlp2p::kProbeRequest, 11, eid, 2, 60);
  req[55] = 0xAB;  // trailing bytes are echoed as received
  peer.sendRaw(me.address(), req);
  ASSERT_TRUE(pollReal([&] { return peer.count(true, tk::vtlp2p::kProbeResponse) == 1; }));
  auto answer = peer.seen()[0].bytes;
  auto expect = req;
  expect[11] = 0x02;
  EXPECT_EQ(answer, expect) << "the response is the request with the response type; the role stays the requester's";
  step(10);
  ASSERT_TRUE(pollReal([&] { return peer.count(true, tk::vtlp2p::kProbeRequest) >= 1; }));
  auto probe = peer.seen()[1];
  EXPECT_EQ(probe.role, 1);
  EXPECT_EQ(probe.bytes.size(), 52u);
  EXPECT_EQ(probe.session, 11u);
  EXPECT_FALSE(logsWith("Add candidate").size() > 0) << "the learnt address is not a caller's add";
  EXPECT_EQ(logsWith("Received p2p request from addreess 127.0.0.4").size(), 1u);
  // A request that carries this session's own role is our own probe coming back: not answered.
  peer.sendRaw(me.address(), probePacket(tk::vtlp2p::kProbeRequest, 11, eid, 1));
  step(5);
  EXPECT_EQ(logsWith("Received p2p request").size(), 1u);
}

TEST_F(P2pSession, SixteenCandidatesCheckAndASeventeenthWaitsForAFinishedOne) {
  tk::UdpSocket s("127.0.0.2");
  ProbePeer late("127.0.0.6");
  late.setAnswerRequests(false);
  ASSERT_EQ(lib.createSession(3, eid.c_str(), int(eid.size()), &rec, 1), 0);
  auto cand = [&](int i) { return tk::loopbackAddr("127.0.0.7", uint16_t(40000 + i)); };
  sockaddr_in first = cand(0);
  ASSERT_EQ(lib.addCandidate(3, eid.c_str(), int(eid.size()), sa(first), sizeof first, 2, s.fd()), 0);
  step(13000);
  for (int i = 1; i < 16; ++i) {
    sockaddr_in a = cand(i);
    ASSERT_EQ(lib.addCandidate(3, eid.c_str(), int(eid.size()), sa(a), sizeof a, 2, s.fd()), 0) << i;
  }
  sockaddr_in again = cand(3);
  EXPECT_EQ(lib.addCandidate(3, eid.c_str(), int(eid.size()), sa(again), sizeof again, 2, s.fd()), 0)
      << "a known address counts as added";
  sockaddr_in l = late.address();
  EXPECT_EQ(lib.addCandidate(3, eid.c_str(), int(eid.size()), sa(l), sizeof l, 2, s.fd()), 1);
  EXPECT_EQ(logsWith("too many candidates, already (16)").size(), 1u);
  step(12600);  // the first candidate ends 25.5 s after its first request
  EXPECT_EQ(logsWith("Check 127.0.0.7:40000 failed").size(), 1u);
  EXPECT_EQ(lib.addCandidate(3, eid.c_str(), int(eid.size()), sa(l), sizeof l, 2, s.fd()), 0)
      << "it takes the finished candidate's place";
  step(10);
  EXPECT_TRUE(pollReal([&] { return late.count(true, tk::vtlp2p::kProbeRequest) == 1; }));
  EXPECT_EQ(rec.count(P2P_EVENT_FAILED), 0u);
}

TEST_F(P2pSession, RecordsAreReusedAndTheirNumberIsBounded) {
  P2pLib small;
  small.setLogCallback(onLog);
  ASSERT_EQ(small.start(2, onEvent), 0);
  ASSERT_EQ(small.start(2, onEvent), 1) << "already running";
  ProbePeer silent("127.0.0.4");
  silent.setAnswerRequests(false);
  tk::UdpSocket s("127.0.0.2");
  sockaddr_in to = silent.address();
  ASSERT_EQ(small.createSession(1, "A", 1, &rec, 1), 0);  // the first record
  ASSERT_EQ(small.createSession(2, "B", 1, &rec, 1), 0);  // a second one, the maximum
  EXPECT_EQ(small.createSession(3, "C", 1, &rec, 1), 1);
  EXPECT_EQ(logsWith("too many eid, already (2)").size(), 1u);
  ASSERT_EQ(small.addCandidate(1, "A", 1, sa(to), sizeof to, 2, s.fd()), 0);
  ASSERT_TRUE(tk::vtlp2p::stepUntil(
      clock, small.workerId(), [&] { return rec.count(P2P_EVENT_FAILED) == 1; }, 30000));
  EXPECT_EQ(small.createSession(3, "C", 1, &rec, 1), 0) << "the finished record serves the next session";
  EXPECT_EQ(small.addCandidate(1, "A", 1, sa(to), sizeof to, 2, s.fd()), 1) << "session 1 is gone";
  small.stop();
}

}  // namespace
