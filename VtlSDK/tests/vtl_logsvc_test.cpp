// Log service against a loopback log viewer that speaks the datagram layout from the other side; the
// listener's 30 s run on the virtual clock.
#include "VtlSDK/src/pub/vtl_logsvc.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtllan/log_viewer.h"

namespace {

constexpr int kSide = 1;

class VtlLogServ : public ::testing::Test {
 protected:
  void SetUp() override {
    vtl_log_init_side(kSide, VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
    ASSERT_EQ(vtl_log_serv_start(kSide, 0), 0);
    port = vtl_log_serv_port(kSide);
    ASSERT_GT(port, 0);
    ASSERT_TRUE(viewer.ok());
  }
  void TearDown() override {
    vtl_log_serv_stop(kSide);
    EXPECT_EQ(vtl_log_serv_port(kSide), 0);
    vtl_log_serv_set_bind_host(nullptr);
    vtl_log_disable_side(kSide);
  }

  // The register is handled on the service's thread: wait (bounded) until it shows.
  bool waitLevel(int level, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (vtl_log_serv_level(kSide) != level) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  bool registerAs(tk::LogViewer& v, int level) { return v.registerAt(port, uint32_t(level)) && waitLevel(level); }
  // True when a line containing `text` reaches `v` soon; lines are sent on the logging thread, so a line
  // that is sent is already on its way when the log call returns.
  static bool gets(tk::LogViewer& v, const std::string& text) {
    tk::LogLine l;
    return v.receiveUntil(text, &l, 2000);
  }
  static bool quiet(tk::LogViewer& v) {
    tk::LogLine l;
    return !v.receive(&l, 100);
  }

  tk::FakeClock clock;
  tv::ScopedDefaultClock useClock{clock};
  tk::LogViewer viewer;
  int port = 0;
};

TEST_F(VtlLogServ, ViewerAtLevelTwoGetsInfoAndAboveAsNumberedDatagrams) {
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));
  VTL_LOG(kSide, VTL_LOG_DEBUG, "debug %d", 0);
  VTL_LOG(kSide, VTL_LOG_INFO, "first %d", 1);
  VTL_LOG(kSide, VTL_LOG_DEBUG, "debug %d", 1);
  VTL_LOG(kSide, VTL_LOG_WARNING, "second %d", 2);
  VTL_LOG(kSide, VTL_LOG_ERROR, "third %d", 3);
  VTL_LOG(0, VTL_LOG_ERROR, "the other side %d", 4);
  const char* want[] = {"info: vtl_logsvc_test.cpp", "warning: vtl_logsvc_test.cpp", "error: vtl_logsvc_test.cpp"};
  const char* body[] = {"first 1\n", "second 2\n", "third 3\n"};
  for (uint32_t i = 0; i < 3; ++i) {
    tk::LogLine l;
    ASSERT_TRUE(viewer.receive(&l, 2000)) << i;
    ASSERT_TRUE(l.ok) << i;
    EXPECT_EQ(l.direction, 3);
    EXPECT_TRUE(l.hasId);
    EXPECT_EQ(l.id, i + 1);
    EXPECT_EQ(l.text.rfind("ADK: ", 0), 0u) << l.text;
    EXPECT_NE(l.text.find(want[i]), std::string::npos) << l.text;
    EXPECT_EQ(l.text.substr(l.text.size() - strlen(body[i])), body[i]);
  }
  EXPECT_TRUE(quiet(viewer));
}

TEST_F(VtlLogServ, LinesStopThirtySecondsAfterTheLastRegister) {
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_DEBUG));
  clock.advanceMs(20000);
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));  // a register renews the listener
  clock.advanceMs(29999);
  VTL_LOG(kSide, VTL_LOG_ERROR, "still listening");
  EXPECT_TRUE(gets(viewer, "still listening"));
  clock.advanceMs(1);
  VTL_LOG(kSide, VTL_LOG_ERROR, "too late");
  EXPECT_TRUE(quiet(viewer));
  EXPECT_TRUE(waitLevel(VTL_LOG_NONE));  // the service's own pass drops the listener as well
  // Registering again starts a new stream.
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));
  VTL_LOG(kSide, VTL_LOG_INFO, "back again");
  EXPECT_TRUE(gets(viewer, "back again"));
}

TEST_F(VtlLogServ, LevelSixStopsTheStreamAtOnce) {
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));
  VTL_LOG(kSide, VTL_LOG_ERROR, "before");
  EXPECT_TRUE(gets(viewer, "before"));
  for (uint32_t level : {6u, 200u}) {
    ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));
    ASSERT_TRUE(viewer.registerAt(port, level));
    ASSERT_TRUE(waitLevel(VTL_LOG_NONE)) << level;
    VTL_LOG(kSide, VTL_LOG_ERROR, "after");
    EXPECT_TRUE(quiet(viewer)) << level;
  }
}

TEST_F(VtlLogServ, SecondViewerTakesTheStreamOver) {
  tk::LogViewer second;
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));
  ASSERT_TRUE(registerAs(second, VTL_LOG_NOTIFY));
  VTL_LOG(kSide, VTL_LOG_ERROR, "for the second");
  EXPECT_TRUE(gets(second, "for the second"));
  EXPECT_TRUE(quiet(viewer));
}

TEST_F(VtlLogServ, MalformedDatagramsAreDroppedAndOnlyBadBodiesAreLogged) {
  // At level 0 the viewer would see any line the service writes about what it dropped.
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_ALL));
  tk::Bytes reg = tk::logRegister(1);
  tk::Bytes longer = reg;
  longer[7] += 1;  // body length one byte too large
  tk::Bytes shorter = reg;
  shorter[7] -= 1;
  tk::Bytes kind8 = reg;
  kind8[1] = 8;
  tk::Bytes number3 = reg;
  number3[2] = 3;
  for (const tk::Bytes& b : {longer, shorter, kind8, number3, tk::Bytes{1, 7, 2}}) {
    ASSERT_TRUE(viewer.sendRaw(port, b));
    EXPECT_TRUE(quiet(viewer));
  }
  EXPECT_EQ(vtl_log_serv_level(kSide), VTL_LOG_ALL);

  tk::Bytes bad = tk::lanHead(1, 7, 2, 1, 2);
  bad.insert(bad.end(), {0x0A, 0x05});  // a member longer than the message
  ASSERT_TRUE(viewer.sendRaw(port, bad));
  EXPECT_TRUE(gets(viewer, "parse pkg failed, len=10"));

  tk::Bytes line;
  tk::pbBytes(line, 2, std::string("x"));
  tk::Bytes msg;
  tk::pbBytes(msg, 2, line);
  tk::Bytes wrong = tk::lanHead(1, 7, 2, 1, uint32_t(msg.size()));
  wrong.insert(wrong.end(), msg.begin(), msg.end());
  ASSERT_TRUE(viewer.sendRaw(port, wrong));
  EXPECT_TRUE(gets(viewer, "unknown log service message type, type=2"));
}

TEST_F(VtlLogServ, ListensOnLoopbackUnlessTheNetworkIsAskedFor) {
  // A register to another local address does not reach a service bound to 127.0.0.1 ...
  ASSERT_TRUE(viewer.registerAt(port, VTL_LOG_INFO, "127.0.0.2"));
  EXPECT_FALSE(waitLevel(VTL_LOG_INFO, 300));
  // ... and does once the service is opened to every address.
  vtl_log_serv_stop(kSide);
  vtl_log_serv_set_bind_host("0.0.0.0");
  ASSERT_EQ(vtl_log_serv_start(kSide, 0), 0);
  port = vtl_log_serv_port(kSide);
  ASSERT_TRUE(viewer.registerAt(port, VTL_LOG_INFO, "127.0.0.2"));
  EXPECT_TRUE(waitLevel(VTL_LOG_INFO));
  VTL_LOG(kSide, VTL_LOG_INFO, "open");
  EXPECT_TRUE(gets(viewer, "open"));
}

TEST_F(VtlLogServ, StoppedServiceSendsNothing) {
  ASSERT_TRUE(registerAs(viewer, VTL_LOG_INFO));
  vtl_log_serv_stop(kSide);
  EXPECT_EQ(vtl_log_serv_level(kSide), VTL_LOG_NONE);
  VTL_LOG(kSide, VTL_LOG_ERROR, "after stop");
  EXPECT_TRUE(quiet(viewer));
}

TEST(VtlLogServStartUp, SdkStartUpOpensTheClientSidesServiceAndReleaseClosesIt) {
  const int before = vtl_log_serv_default_port();  // the SDK test rig may have moved it to a free port
  vtl_log_serv_set_default_port(-1);               // out of range: back to the default
  EXPECT_EQ(vtl_log_serv_default_port(), 16413);
  vtl_log_serv_set_default_port(0);  // the test's own free port rather than the fixed one
  tk::TempDir dir;
  ASSERT_EQ(vtlc_init_sdk(dir.path().c_str(), 0, "PELLIX", 6, "CN"), 0);
  int port = vtl_log_serv_port(kSide);
  EXPECT_GT(port, 0);
  tk::LogViewer viewer;
  ASSERT_TRUE(viewer.registerAt(port, VTL_LOG_INFO));
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (vtl_log_serv_level(kSide) != VTL_LOG_INFO && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  vtlc_set_mtu(1400);
  tk::LogLine l;
  EXPECT_TRUE(viewer.receiveUntil("vtlc_set_mtu(1400)", &l, 2000));
  vtlc_release_sdk();
  EXPECT_EQ(vtl_log_serv_port(kSide), 0);
  vtl_log_serv_set_default_port(before);
}

}  // namespace
