// The peer-to-peer connector against the test kit's probe peer (a device end written from the probe table
// and the connect-test layout) over loopback, on the virtual clock: NAT traversal, the direct check, both
// side by side, connect tests addressed to this endpoint and the task table.
#include "VtlSDK/src/client/vtl_p2p_connector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/p2p/p2p.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"
#include "testkit/vtlp2p/probe_peer.h"
#include "testkit/vtlp2p/stepper.h"

namespace {

using tk::vtlp2p::connectTestPacket;
using tk::vtlp2p::pollReal;
using tk::vtlp2p::ProbePeer;

struct Result {
  int error;
  vtl_p2p_task_req req;
  sockaddr_in addr;
  int addrLen;
  int sock;
  int64_t atMs;
};
std::mutex g_mu;
std::vector<Result> g_results;

void onResult(int error, const vtl_p2p_task_req* req, const sockaddr* addr, int addrLen, int sock) {
  Result r{error, *req, {}, addrLen, sock, tv::defaultClock().nowUs() / 1000};
  if (addr && addrLen >= int(sizeof(sockaddr_in))) memcpy(&r.addr, addr, sizeof r.addr);
  std::lock_guard<std::mutex> g(g_mu);
  g_results.push_back(r);
}
std::vector<Result> results() {
  std::lock_guard<std::mutex> g(g_mu);
  return g_results;
}

const sockaddr* sa(const sockaddr_in& a) { return reinterpret_cast<const sockaddr*>(&a); }

// A transport service socket whose datagrams go to the connector.
class ServiceSocket {
 public:
  explicit ServiceSocket(const std::string& ip) : sock_(ip) {
    thread_ = std::thread([this] {
      while (!stop_) {
        std::vector<uint8_t> dg;
        sockaddr_in from{};
        if (sock_.recvFrom(dg, &from, 10))
          vtl_p2p_connor_on_packet(sock_.fd(), dg.data(), int(dg.size()), sa(from), sizeof from);
      }
    });
  }
  ~ServiceSocket() {
    stop_ = true;
    thread_.join();
  }
  int fd() const { return sock_.fd(); }
  sockaddr_in address() const { return sock_.address(); }

 private:
  tk::UdpSocket sock_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class P2pConnector : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_results.clear();
    }
    ASSERT_EQ(vtl_p2p_connor_start(kLocal), 0);
    session = vtl_p2p_connor_next_session();
  }
  void TearDown() override { vtl_p2p_connor_stop(); }

  // Steps in time with the P2P library's worker and lets the connector's worker catch up with each step: it
  // waits again on a deadline ahead of the clock (a worker whose deadline the step reached is still counted
  // among the clock's waiters until it wakes, so the number of waiters alone lets a loaded worker fall behind).
  void step(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 5) {
      tk::vtlp2p::stepWith(clock, p2p_instance().workerId(), 5);
      pollReal([&] { return clock.waitingAhead(vtl_p2p_connor_worker_id()); }, 5000);
    }
  }
  bool stepUntil(const std::function<bool()>& pred, int64_t limitMs) {
    for (int64_t t = 0; t < limitMs; t += 5) {
      if (pred()) return true;
      step(5);
    }
    return pred();
  }
  int64_t nowMs() { return clock.nowUs() / 1000; }
  int createTask(int role = 0) {
    vtl_p2p_task_req req{11, 22, session, 33, 44};
    return vtl_p2p_connor_create_task(session, kDevice, onResult, &req, role);
  }

  static constexpr const char* kLocal = "APP-ENDPOINT-1";
  static constexpr const char* kDevice = "DEV-0000-AAAA";
  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock{clock};
  uint32_t session = 0;
};

TEST_F(P2pConnector, NatTraversalReportsTheDeviceThatAnswers) {
  ServiceSocket mine("127.0.0.2");
  ProbePeer device("127.0.0.3");
  ASSERT_EQ(createTask(), 0);
  sockaddr_in d = device.address();
  ASSERT_EQ(vtl_p2p_connor_add_task(session, kDevice, mine.fd(), sa(d), sizeof d), 0);
  ASSERT_TRUE(stepUntil([] { return !results().empty(); }, 2000));
  auto r = results()[0];
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(tk::sameAddr(r.addr, d));
  EXPECT_EQ(r.addrLen, 16);
  EXPECT_EQ(r.sock, mine.fd());
  EXPECT_EQ(r.req.conn, 11);
  EXPECT_EQ(r.req.serial, 22);
  EXPECT_EQ(r.req.session, session);
  EXPECT_EQ(r.req.peer_conn, 33);
  EXPECT_EQ(r.req.peer_gid, 44);
  auto probes = device.seen();
  ASSERT_FALSE(probes.empty());
  EXPECT_EQ(probes[0].role, 1) << "the client side takes role 1";
  EXPECT_EQ(probes[0].eid, kDevice);
  EXPECT_EQ(probes[0].session, session);
  step(30000);
  EXPECT_EQ(results().size(), 1u) << "one result per task";
  EXPECT_EQ(createTask(), 0) << "the task was freed";
}

TEST_F(P2pConnector, TheDeviceSideProbesWithRoleTwoAndAnswersTheClient) {
  ServiceSocket mine("127.0.0.2");
  ProbePeer client("127.0.0.3");
  client.setAnswerRequests(false);
  ASSERT_EQ(createTask(1), 0);
  sockaddr_in c = client.address();
  ASSERT_EQ(vtl_p2p_connor_add_task(session, kDevice, mine.fd(), sa(c), sizeof c), 0);
  step(10);
  ASSERT_TRUE(pollReal([&] { return client.count(true, tk::vtlp2p::kProbeRequest) >= 1; }));
  EXPECT_EQ(client.seen()[0].role, 2);
  client.sendRequest(mine.address(), session, kDevice, 1);  // the client's own probe
  ASSERT_TRUE(pollReal([&] { return client.count(true, tk::vtlp2p::kProbeResponse) == 1; }));
}

TEST_F(P2pConnector, NatTraversalWithoutAnswerFailsWhenItsLastCandidateEnds) {
  ServiceSocket mine("127.0.0.2");
  ProbePeer first("127.0.0.3"), second("127.0.0.4");
  first.setAnswerRequests(false);
  second.setAnswerRequests(false);
  ASSERT_EQ(createTask(), 0);
  sockaddr_in a = first.address(), b = second.address();
  ASSERT_EQ(vtl_p2p_connor_add_task(session, kDevice, mine.fd(), sa(a), sizeof a), 0);
  step(4000);
  int64_t lastAdded = nowMs();
  ASSERT_EQ(vtl_p2p_connor_add_task(session, kDevice, mine.fd(), sa(b), sizeof b), 0);
  ASSERT_TRUE(stepUntil([] { return !results().empty(); }, 40000));
  auto r = results()[0];
  EXPECT_EQ(r.error, VTL_ERR_TIMEOUT);
  EXPECT_EQ(r.addrLen, 0);
  // The second candidate's first probe goes at the first pass after it was added.
  // Upper bounds allow a few of the worker's 5 ms passes: under load the test's steps can run ahead of it.
  EXPECT_GE(r.atMs - lastAdded, 25500);
  EXPECT_LE(r.atMs - lastAdded, 25600);
}

TEST_F(P2pConnector, ADirectCheckWithoutAnswerFailsAfterTenSecondsOfBursts) {
  ServiceSocket mine("127.0.0.2");
  ProbePeer device("127.0.0.3");
  ASSERT_EQ(createTask(), 0);
  int64_t created = nowMs();
  sockaddr_in d = device.address();
  ASSERT_EQ(vtl_p2p_connor_add_direct_addr(session, kDevice, mine.fd(), sa(d), sizeof d), 0);
  ASSERT_TRUE(stepUntil([] { return !results().empty(); }, 15000));
  auto r = results()[0];
  EXPECT_EQ(r.error, VTL_ERR_TIMEOUT);
  EXPECT_GE(r.atMs - created, 10000);
  EXPECT_LE(r.atMs - created, 10100);
  ASSERT_TRUE(pollReal([&] { return device.count(false, 1) >= 10; }));
  EXPECT_LE(device.count(false, 1), 11u) << "one test at once, then one a second";
  for (const auto& s : device.seen()) {
    uint8_t dir;
    std::string eid;
    uint32_t sess;
    ASSERT_TRUE(tk::vtlp2p::readConnectTest(s.bytes, &dir, &eid, &sess));
    EXPECT_EQ(eid, kDevice);
    EXPECT_EQ(sess, session);
  }
}

TEST_F(P2pConnector, ADirectAnswerPassesOnlyFromTheStoredHostOnTheStoredSocket) {
  struct Case {
    const char* name;
    bool otherPort;    // the answer leaves the device from another port
    bool otherSocket;  // the answer arrives on another local socket
    bool otherHost;    // the answer comes from another host
    bool passes;
  };
  const Case cases[] = {
      {"as sent", false, false, false, true},
      {"another port of the device", true, false, false, true},
      {"another local socket", false, true, false, false},
      {"another host", false, false, true, false},
  };
  for (const auto& c : cases) {
    {
      std::lock_guard<std::mutex> g(g_mu);
      g_results.clear();
    }
    session = vtl_p2p_connor_next_session();
    ServiceSocket mine("127.0.0.2"), spare("127.0.0.2");
    ProbePeer device("127.0.0.3");
    tk::UdpSocket devicePort2("127.0.0.3"), stranger("127.0.0.5");
    ASSERT_EQ(createTask(), 0) << c.name;
    sockaddr_in d = device.address();
    ASSERT_EQ(vtl_p2p_connor_add_direct_addr(session, kDevice, mine.fd(), sa(d), sizeof d), 0);
    ASSERT_TRUE(pollReal([&] { return device.count(false, 1) == 1; }));
    auto answer = connectTestPacket(2, kDevice, session);
    tk::UdpSocket& out = c.otherHost ? stranger : devicePort2;
    if (!c.otherPort && !c.otherHost) {
      device.sendRaw(c.otherSocket ? spare.address() : mine.address(), answer);
    } else {
      out.sendTo(c.otherSocket ? spare.address() : mine.address(), answer);
    }
    if (c.passes) {
      ASSERT_TRUE(pollReal([] { return !results().empty(); })) << c.name;
      EXPECT_EQ(results()[0].error, 0) << c.name;
      EXPECT_EQ(results()[0].sock, mine.fd()) << c.name;
    } else {
      step(50);
      EXPECT_TRUE(results().empty()) << c.name;
      ASSERT_TRUE(stepUntil([] { return !results().empty(); }, 15000)) << c.name;
      EXPECT_EQ(results()[0].error, VTL_ERR_TIMEOUT) << c.name;
    }
  }
}

TEST_F(P2pConnector, BothMethodsFailOnlyWhenBothHaveEndedAndEitherSuccessEndsAtOnce) {
  ServiceSocket mine("127.0.0.2");
  ProbePeer silent("127.0.0.3"), direct("127.0.0.4");
  silent.setAnswerRequests(false);
  direct.setAnswerRequests(false);
  ASSERT_EQ(createTask(), 0);
  int64_t created = nowMs();
  sockaddr_in s = silent.address(), d = direct.address();
  ASSERT_EQ(vtl_p2p_connor_add_task(session, kDevice, mine.fd(), sa(s), sizeof s), 0);
  ASSERT_EQ(vtl_p2p_connor_add_direct_addr(session, kDevice, mine.fd(), sa(d), sizeof d), 0);
  step(12000);
  EXPECT_TRUE(results().empty()) << "the direct check ended, NAT traversal still runs";
  ASSERT_TRUE(stepUntil([] { return !results().empty(); }, 20000));
  EXPECT_EQ(results()[0].error, VTL_ERR_TIMEOUT);
  EXPECT_GE(results()[0].atMs - created, 25500);

  // A direct answer while NAT traversal runs ends the task with the answering address.
  {
    std::lock_guard<std::mutex> g(g_mu);
    g_results.clear();
  }
  session = vtl_p2p_connor_next_session();
  direct.setConnectTestEid(kDevice);
  ASSERT_EQ(createTask(), 0);
  ASSERT_EQ(vtl_p2p_connor_add_task(session, kDevice, mine.fd(), sa(s), sizeof s), 0);
  ASSERT_EQ(vtl_p2p_connor_add_direct_addr(session, kDevice, mine.fd(), sa(d), sizeof d), 0);
  ASSERT_TRUE(pollReal([] { return !results().empty(); }));
  EXPECT_EQ(results()[0].error, 0);
  EXPECT_TRUE(tk::sameAddr(results()[0].addr, d));
  step(30000);
  EXPECT_EQ(results().size(), 1u) << "the NAT session's later failure belongs to no task";
}

TEST_F(P2pConnector, ConnectTestsAreAnsweredOnlyForThisEndpoint) {
  ServiceSocket mine("127.0.0.2");
  ProbePeer asker("127.0.0.3");
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    bool answered;
  };
  auto cut = connectTestPacket(1, kLocal, 5);
  cut.pop_back();
  auto longer = connectTestPacket(1, kLocal, 5);
  longer.push_back(0);
  auto garbage = std::vector<uint8_t>{1, 7, 3, 1, 0, 0, 0, 3, 0xFF, 0xFF, 0xFF};
  auto badVersion = connectTestPacket(1, kLocal, 5);
  badVersion[0] = 2;
  const Case cases[] = {
      {"for this endpoint", connectTestPacket(1, kLocal, 5), true},
      {"for another endpoint", connectTestPacket(1, "SOMEONE-ELSE", 5), false},
      {"body shorter than its length", cut, false},
      {"bytes after the body", longer, false},
      {"body that does not unpack", garbage, false},
      {"other version", badVersion, false},
      {"head only", std::vector<uint8_t>{1, 7, 3, 1, 0, 0, 0, 0}, false},
      {"seven bytes", std::vector<uint8_t>{1, 7, 3, 1, 0, 0, 0}, false},
  };
  size_t answers = 0;
  for (const auto& c : cases) {
    asker.sendRaw(mine.address(), c.bytes);
    if (c.answered) {
      ++answers;
      ASSERT_TRUE(pollReal([&] { return asker.count(false, 2) == answers; })) << c.name;
      uint8_t dir;
      std::string eid;
      uint32_t sess;
      ASSERT_TRUE(tk::vtlp2p::readConnectTest(asker.seen().back().bytes, &dir, &eid, &sess));
      EXPECT_EQ(eid, kLocal);
      EXPECT_EQ(sess, 5u);
    }
  }
  // A last datagram that is answered shows every earlier one has been handled.
  asker.sendRaw(mine.address(), connectTestPacket(1, kLocal, 6));
  ASSERT_TRUE(pollReal([&] { return asker.count(false, 2) == answers + 1; }));
  EXPECT_EQ(asker.count(false, 2), answers + 1);
}

TEST_F(P2pConnector, TheTaskTableHolds128TasksWithDistinctSessions) {
  EXPECT_EQ(vtl_p2p_connor_start(kLocal), -1) << "started once";
  uint32_t first = vtl_p2p_connor_next_session();
  EXPECT_EQ(vtl_p2p_connor_next_session(), first + 1);
  vtl_p2p_task_req req{};
  for (int i = 0; i < VTL_P2P_MAX_TASKS; ++i)
    ASSERT_EQ(vtl_p2p_connor_create_task(first + uint32_t(i), kDevice, onResult, &req, 0), 0) << i;
  EXPECT_EQ(vtl_p2p_connor_create_task(first + 200, kDevice, onResult, &req, 0), -1) << "129th";
  vtl_p2p_connor_stop();
  ASSERT_EQ(vtl_p2p_connor_start(kLocal), 0);
  ASSERT_EQ(vtl_p2p_connor_create_task(first, kDevice, onResult, &req, 0), 0);
  EXPECT_EQ(vtl_p2p_connor_create_task(first, kDevice, onResult, &req, 0), -1) << "same session and eid";
  EXPECT_EQ(vtl_p2p_connor_create_task(first, "OTHER", onResult, &req, 0), 0);
  sockaddr_in a = tk::loopbackAddr("127.0.0.9", 9);
  EXPECT_EQ(vtl_p2p_connor_add_task(first + 1, kDevice, 3, sa(a), sizeof a), -1) << "no such task";
  EXPECT_EQ(vtl_p2p_connor_add_direct_addr(first + 1, kDevice, 3, sa(a), sizeof a), -1) << "no such task";
  tk::UdpSocket s("127.0.0.2");
  for (int i = 0; i < VTL_P2P_MAX_DIRECT; ++i) {
    sockaddr_in d = tk::loopbackAddr("127.0.0.9", uint16_t(9000 + i));
    ASSERT_EQ(vtl_p2p_connor_add_direct_addr(first, kDevice, s.fd(), sa(d), sizeof d), 0) << i;
  }
  EXPECT_EQ(vtl_p2p_connor_add_direct_addr(first, kDevice, s.fd(), sa(a), sizeof a), -1) << "17th direct address";
}

}  // namespace
