// Time-outs on the virtual clock, and start-up and release cycles that must leave nothing behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "VtlSDK/src/client/vtl_conn_service.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_base.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/net/vtl_resolver.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "VtlSDK/src/pub/vtl_sdk.h"
#include "platform/base/clock.h"
#include "testkit/core/fake_clock.h"
#include "testkit/core/retained_clock.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtl/fake_names.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/vtldev/sdk_rig.h"

using tk::vtldev::FakeDevice;
using tk::vtldev::RpcReply;
namespace rig = tk::vtlrig;

namespace {

int countEntries(const char* dir) {
  DIR* d = opendir(dir);
  if (!d) return -1;
  int n = 0;
  while (dirent* e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// Moves the virtual clock 5 ms for every real millisecond, so the SDK's waits run at five times speed.
class Pump {
 public:
  explicit Pump(tk::FakeClock& c)
      : clock_(c), thread_([this] {
          while (run_) {
            clock_.advanceMs(5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
        }) {}
  ~Pump() {
    run_ = false;
    thread_.join();
  }

 private:
  tk::FakeClock& clock_;
  std::atomic<bool> run_{true};
  std::thread thread_;
};

class VtlcVirtualTime : public ::testing::Test {
 protected:
  void SetUp() override {
    rig::rec().clear();
    names_.add("camera.test", "127.0.0.1");
    ASSERT_EQ(rig::startSdk(dir_.path()), 0);
  }
  void TearDown() override { vtlc_release_sdk(); }
  int connect(FakeDevice& dev) {
    int id = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", "s3cret", 0, 2, 0);
    EXPECT_TRUE(rig::waitUntil([&] { return !rig::rec().conns.empty(); }, 20000));
    EXPECT_EQ(rig::copyOf(rig::rec().conns).at(0).error, 0);
    return id;
  }

  // The transport's threads read the default clock while they wind down after the test.
  tk::FakeClock& clock_ = tk::retainedFakeClock();
  tv::ScopedDefaultClock install_{clock_};
  Pump pump_{clock_};
  tk::TempDir dir_;
  tk::FakeNames names_{vtl_resolver_set_system};
};

TEST_F(VtlcVirtualTime, ThirtySecondsOfSilenceEndTheConnection) {
  FakeDevice dev;
  int conn = connect(dev);
  dev.setSilent(true);
  int64_t start = vtl_time_ms();
  ASSERT_TRUE(rig::waitUntil([&] { return rig::rec().conns.size() == 2; }, 30000));
  int64_t waited = vtl_time_ms() - start;
  auto ev = rig::copyOf(rig::rec().conns);
  EXPECT_EQ(ev[1].conn, conn);
  EXPECT_EQ(ev[1].type, 3);
  EXPECT_EQ(ev[1].error, -11);
  EXPECT_GE(waited, 29000);
}

TEST_F(VtlcVirtualTime, RemoteConfigurationWaitsItsFactorTimesFiveSeconds) {
  FakeDevice dev;
  int conn = connect(dev);
  dev.onRpc = [](int, uint32_t, const std::string&) { return RpcReply{false, 0, {}}; };
  vtlc_remote_config_request req{nullptr, 0};
  vtlc_remote_config_result res{};
  int64_t start = vtl_time_ms();
  EXPECT_EQ(vtlc_cmd_remote_config(conn, 3, 2, &req, &res), -13);
  int64_t waited = vtl_time_ms() - start;
  EXPECT_GE(waited, 10000);
  EXPECT_LT(waited, 12000);
  EXPECT_EQ(res.data, nullptr);
  vtlc_close_conn(conn);
}

TEST(VtlcLifecycle, TwentyCyclesLeaveNoThreadOrDescriptorBehind) {
  tk::TempDir dir;
  tk::FakeNames names{vtl_resolver_set_system};
  names.add("camera.test", "127.0.0.1");
  FakeDevice dev;
  // One warm-up cycle: process-wide pieces (the transport's collector, the test kit's media) start once.
  auto cycle = [&] {
    rig::rec().clear();
    ASSERT_EQ(rig::startSdk(dir.path()), 0);
    int id = vtlc_connect_by_hostname("camera.test", dev.port(), "admin", "s3cret", 0, 2, 0);
    ASSERT_TRUE(rig::waitUntil([&] { return !rig::rec().conns.empty(); }));
    vtlc_close_conn(id);
    vtlc_release_sdk();
  };
  cycle();
  // The warm-up's threads wind down: the baseline is taken once the count holds still.
  for (int still = 0, last = -1, i = 0; still < 5 && i < 200; ++i) {
    int now = countEntries("/proc/self/task");
    still = now == last ? still + 1 : 0;
    last = now;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  int threads = countEntries("/proc/self/task");
  int fds = countEntries("/proc/self/fd");
  for (int i = 0; i < 20; ++i) cycle();
  EXPECT_TRUE(rig::waitUntil([&] { return countEntries("/proc/self/task") <= threads; }, 5000))
      << countEntries("/proc/self/task") << " threads, were " << threads;
  EXPECT_TRUE(rig::waitUntil([&] { return countEntries("/proc/self/fd") <= fds; }, 5000))
      << countEntries("/proc/self/fd") << " descriptors, were " << fds;
  EXPECT_EQ(vtl_sdk_ref_count(), 0);
}

// A service port that another socket holds for IPv4 is refused rather than taken on IPv6 alone, where every
// request to an IPv4 server would fail for the whole run: the start reports it and leaves nothing started.
TEST(VtlcLifecycle, AServicePortHeldForIPv4IsRefused) {
  tk::TempDir dir;
  vtl_log_serv_set_default_port(0);  // the log service on a free port, never the fixed one
  int held = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(held, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t l = sizeof a;
  ASSERT_EQ(getsockname(held, reinterpret_cast<sockaddr*>(&a), &l), 0);
  const int port = ntohs(a.sin_port);
  EXPECT_LT(vtlc_init_sdk(dir.path().c_str(), port, "PELLIX", 6, "CN"), 0);
  EXPECT_EQ(vtl_conn_service_port(), 0);
  EXPECT_EQ(vtl_sdk_ref_count(), 0);
  close(held);
}

// A port another socket holds for one family (IPv6 alone: v6only), free for the other; port 0 when the machine
// has no such family or the other one is taken too.
struct HeldPort {
  int fd = -1;
  int port = 0;
  explicit HeldPort(int family) {
    fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_storage a{};
    socklen_t l;
    if (family == AF_INET6) {
      const int one = 1;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
      reinterpret_cast<sockaddr_in6*>(&a)->sin6_family = AF_INET6;
      l = sizeof(sockaddr_in6);
    } else {
      reinterpret_cast<sockaddr_in*>(&a)->sin_family = AF_INET;
      l = sizeof(sockaddr_in);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), l) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0)
      return;
    const int p = family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&a)->sin6_port)
                                     : ntohs(reinterpret_cast<sockaddr_in*>(&a)->sin_port);
    // Free for the other family? Another test's socket may hold it there; then this port proves nothing.
    const int otherFamily = family == AF_INET6 ? AF_INET : AF_INET6;
    const int probe = socket(otherFamily, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_storage b{};
    socklen_t bl;
    if (otherFamily == AF_INET6) {
      const int one = 1;
      setsockopt(probe, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&b);
      v6->sin6_family = AF_INET6;
      v6->sin6_port = htons(uint16_t(p));
      bl = sizeof *v6;
    } else {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&b);
      v4->sin_family = AF_INET;
      v4->sin_port = htons(uint16_t(p));
      bl = sizeof *v4;
    }
    const bool free = probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&b), bl) == 0;
    if (probe >= 0) close(probe);
    if (free) port = p;
  }
  ~HeldPort() {
    if (fd >= 0) close(fd);
  }
};

// A given service port that another socket holds for IPv6 alone is still this service's for IPv4, where the relay
// service's servers are: the start takes it (before, it was refused, and a given port is not retried) and says
// which family it could not have. A port held for IPv4 is refused, saying so.
TEST(VtlcLifecycle, AServicePortHeldForIPv6OnlyServesIPv4AndTheLogSaysWhichFamily) {
  HeldPort given(AF_INET6);
  if (given.port == 0) GTEST_SKIP() << "no IPv6 port held for IPv6 alone on this machine";
  tk::TempDir dir;
  vtl_log_serv_set_default_port(0);  // the log service on a free port, never the fixed one
  ASSERT_EQ(vtlc_init_sdk(dir.path().c_str(), given.port, "PELLIX", 6, "CN"), 0);
  EXPECT_EQ(vtl_conn_service_port(), given.port);

  // What the start says, on fresh ports (the transport keeps the last port's socket for a while after a stop).
  static std::mutex mu;
  static std::string lines;
  auto said = [] {
    std::lock_guard<std::mutex> g(mu);
    return lines;
  };
  vtl_conn_service_stop();
  vtl_log_set_callback(1, VTL_LOG_WARNING, [](int, const char* line, int n) {
    std::lock_guard<std::mutex> g(mu);
    lines.append(line, size_t(n));
    return n;
  });
  HeldPort six(AF_INET6), four(AF_INET);
  if (six.port != 0) {
    EXPECT_EQ(vtl_conn_service_start(six.port), 0);
    EXPECT_NE(said().find("port " + std::to_string(six.port) + " is held for IPv6"), std::string::npos) << said();
    vtl_conn_service_stop();
  }
  EXPECT_NE(four.port, 0);
  if (four.port != 0) {
    EXPECT_LT(vtl_conn_service_start(four.port), 0);
    EXPECT_NE(said().find("port " + std::to_string(four.port) + " is held for IPv4"), std::string::npos) << said();
  }
  vtl_log_set_callback(1, VTL_LOG_WARNING, nullptr);
  vtlc_release_sdk();
  EXPECT_EQ(vtl_sdk_ref_count(), 0);
}

TEST(VtlcLifecycle, SecondStartAddsACoreReference) {
  tk::TempDir dir;
  vtl_log_serv_set_default_port(0);  // the log service on a free port, never the fixed one
  ASSERT_EQ(vtlc_init_sdk(dir.path().c_str(), 0, "PELLIX", 6, "CN"), 0);
  ASSERT_EQ(vtl_sdk_init("PELLIX", 0, nullptr, 1), 0);
  EXPECT_EQ(vtl_sdk_ref_count(), 2);
  vtl_sdk_release();
  EXPECT_EQ(vtl_sdk_ref_count(), 1);
  vtlc_release_sdk();
  EXPECT_EQ(vtl_sdk_ref_count(), 0);
  EXPECT_STREQ(vtlc_get_version(), "VtlAdk v1.0.6.9  Dec 31 2019 13:37:13");
}

}  // namespace
