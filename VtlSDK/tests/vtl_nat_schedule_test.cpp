// The traversal schedule of a relayed connection on virtual time: the first request 2 s after the
// connect, one every 30 s up to 30 attempts, then one every 10 minutes; a failed connector task keeps
// the relay path, reports nothing and leaves the next request to the schedule; a task result that
// arrives after the connection went is ignored.
#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <mutex>
#include <vector>

#include "VtlSDK/src/client/vtl_p2p_connector.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "testkit/core/fake_clock.h"
#include "testkit/net/udp.h"

namespace {

struct Seen {
  std::mutex mu;
  std::vector<int64_t> requestAtMs;
  std::vector<int> attempts;
  std::vector<int> events;
  int pubCount = 0;
};
Seen& seen() {
  static Seen s;
  return s;
}

int natAddrs(int, const char*, sockaddr_storage* pub, int* pubCount, sockaddr_storage*, int* upnpCount, int* udp4,
             int* udp6) {
  sockaddr_in a = tk::loopbackAddr("127.0.0.1", 40000);
  memcpy(&pub[0], &a, sizeof a);
  *pubCount = 1;
  *upnpCount = 0;
  *udp4 = 7;  // only stored: no task is started here
  *udp6 = -1;
  return 0;
}

int recordRequest(vtl_conn*, const sockaddr_storage*, int pubCount, int, int attempt) {
  std::lock_guard<std::mutex> g(seen().mu);
  seen().requestAtMs.push_back(vtl_time_ms());
  seen().attempts.push_back(attempt);
  seen().pubCount = pubCount;
  return 0;
}

void recordEvent(vtlc_conn_id, int type, int, int, const char*, const char*, int, const vtlc_dev_info*) {
  std::lock_guard<std::mutex> g(seen().mu);
  seen().events.push_back(type);
}

class NatSchedule : public ::testing::Test {
 protected:
  tk::FakeClock clock;
  tv::ScopedDefaultClock use{clock};
  vtl_conn* c = nullptr;
  int64_t startMs = 0;

  void SetUp() override {
    {
      std::lock_guard<std::mutex> g(seen().mu);
      seen().requestAtMs.clear();
      seen().attempts.clear();
      seen().events.clear();
    }
    ASSERT_EQ(vtl_conn_side_init(VTL_SIDE_ADK, 0), 0);
    vtl_conn_set_callbacks(recordEvent, nullptr, nullptr);
    vtl_conn_set_nat_addrs_callback(VTL_SIDE_ADK, natAddrs);
    vtl_conn_set_nat_request_fn(recordRequest);
    c = vtl_conn_alloc(VTL_SIDE_ADK);
    ASSERT_NE(c, nullptr);
    startMs = vtl_time_ms();
    ASSERT_EQ(vtl_conn_arm_nat_traversal(c, "134351234564"), 0);
  }
  void TearDown() override {
    if (c) vtl_conn_unref(c);
    vtl_conn_set_nat_request_fn(nullptr);
    vtl_conn_set_nat_addrs_callback(VTL_SIDE_ADK, nullptr);
    vtl_conn_set_callbacks(nullptr, nullptr, nullptr);
    vtl_conn_side_release(VTL_SIDE_ADK);
  }
  // Ticks the way the worker does, 100 ms apart, until `ms` of virtual time went by.
  void runFor(int64_t ms) {
    for (int64_t t = 0; t < ms; t += 100) {
      clock.advanceMs(100);
      vtl_conn_nat_traversal_tick(c);
    }
  }
  size_t requests() {
    std::lock_guard<std::mutex> g(seen().mu);
    return seen().requestAtMs.size();
  }
  int64_t requestAt(size_t i) {
    std::lock_guard<std::mutex> g(seen().mu);
    return seen().requestAtMs.at(i) - startMs;
  }
  void failTask() {
    vtl_p2p_task_req req;
    req.conn = vtl_conn_get_id(c);
    req.serial = vtl_conn_get_serial(c);
    req.session = 0x1234;
    vtl_conn_on_p2p_task_result(-13, &req, nullptr, 0, -1);
  }
};

TEST_F(NatSchedule, FailedTasksKeepTheRelayAndTheScheduleRunsTwoThenThirtyThenSixHundredSeconds) {
  vtl_sock* relaySock = vtl_conn_socket(c);
  int before = vtl_conn_count(VTL_SIDE_ADK);
  runFor(1900);
  EXPECT_EQ(requests(), 0u);  // nothing before 2 s
  runFor(100);
  ASSERT_EQ(requests(), 1u);
  EXPECT_EQ(requestAt(0), 2000);
  EXPECT_EQ(seen().pubCount, 1);

  // Each attempt's task fails: the relay path stays, no event, and the next request waits its period.
  for (int attempt = 1; attempt < 30; ++attempt) {
    failTask();
    EXPECT_EQ(vtl_conn_nat_enabled(c), 1);
    EXPECT_EQ(vtl_conn_socket(c), relaySock);
    EXPECT_EQ(vtl_conn_count(VTL_SIDE_ADK), before);  // no p2p connection was made
    runFor(29900);
    ASSERT_EQ(requests(), size_t(attempt)) << attempt;
    runFor(100);
    ASSERT_EQ(requests(), size_t(attempt + 1)) << attempt;
    EXPECT_EQ(requestAt(size_t(attempt)) - requestAt(size_t(attempt - 1)), 30000) << attempt;
  }
  EXPECT_EQ(vtl_conn_nat_attempts(c), 30);

  // After 30 attempts: every 10 minutes.
  for (int extra = 0; extra < 2; ++extra) {
    failTask();
    runFor(599900);
    ASSERT_EQ(requests(), size_t(30 + extra));
    runFor(100);
    ASSERT_EQ(requests(), size_t(31 + extra));
    EXPECT_EQ(requestAt(size_t(30 + extra)) - requestAt(size_t(29 + extra)), 600000);
  }
  EXPECT_EQ(vtl_conn_nat_attempts(c), 32);
  {
    std::lock_guard<std::mutex> g(seen().mu);
    for (size_t i = 0; i < seen().attempts.size(); ++i) EXPECT_EQ(seen().attempts[i], int(i + 1));
    EXPECT_TRUE(seen().events.empty());  // in particular no event 4
  }
  EXPECT_EQ(vtl_conn_nat_enabled(c), 1);
}

TEST_F(NatSchedule, TaskResultAfterTheConnectionWentIsIgnored) {
  vtl_p2p_task_req req;
  req.conn = vtl_conn_get_id(c);
  req.serial = vtl_conn_get_serial(c);
  req.session = 0x77;
  vtl_conn_unref(c);
  c = nullptr;
  ASSERT_EQ(vtl_conn_count(VTL_SIDE_ADK), 0);
  sockaddr_in a = tk::loopbackAddr("127.0.0.1", 40000);
  // A found path for a connection that is gone starts no p2p connection.
  vtl_conn_on_p2p_task_result(0, &req, reinterpret_cast<sockaddr*>(&a), int(sizeof a), 7);
  EXPECT_EQ(vtl_conn_count(VTL_SIDE_ADK), 0);
  std::lock_guard<std::mutex> g(seen().mu);
  EXPECT_TRUE(seen().events.empty());
}

}  // namespace
