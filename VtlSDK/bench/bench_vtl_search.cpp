// Loopback figures of the LAN search and the log service, each printed as a ratio against its anchor in
// the same run: time from a search to its first found device against one raw UDP round trip to the same
// fake device; a scan of 256 addresses against 256 raw datagrams; the cost of a log line with a viewer
// registered against the same line with none.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtl_search.h"
#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/net/vtl_localaddr.h"
#include "VtlSDK/src/pub/vtl_logsvc.h"
#include "testkit/vtllan/fake_lan.h"
#include "testkit/vtllan/log_viewer.h"

using Clock = std::chrono::steady_clock;

namespace {

double usSince(Clock::time_point t) { return std::chrono::duration<double, std::micro>(Clock::now() - t).count(); }

// Takes the vector by value, so sorting leaves the caller's samples in order. For an even count it
// returns the upper middle one: element 25 of 50. An empty vector gives 0.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Reports a single interface, eth0 at 127.0.0.5. main installs it as the address source, so the
// search works from this entry and not from the interfaces of the machine it runs on.
std::vector<vtl_ifaddr_entry> table() {
  vtl_ifaddr_entry e;
  e.ifname = "eth0";
  auto* a = reinterpret_cast<sockaddr_in*>(&e.addr);
  a->sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.5", &a->sin_addr);
  return {e};
}

// The worker callbacks are plain function pointers made from lambdas without captures, so what
// they share with main has to live in globals. g_set is filled before kWorker is installed.
vtl_serv* g_set = nullptr;
std::atomic<vtl_search_tick_fn> g_tick{nullptr};
// The first callback hands out the service set and the second stores the tick function, which
// main's worker thread calls after each poll. The third ignores its arguments.
const vtl_search_worker kWorker{[]() { return g_set; }, [](int, vtl_search_tick_fn fn) { g_tick = fn; },
                                [](int, vtl_search_addr_fn) {}};

std::atomic<int> g_found{0};
std::atomic<int> g_ended{0};
Clock::time_point g_firstAt;
void onResult(int event, const vtlc_search_dev_info*) {
  // fetch_add returns the old count, so only the first device found since main reset the counter
  // takes the time; later finds in the round are merely counted.
  if (event == VTLC_SEARCH_FOUND && g_found.fetch_add(1) == 0) g_firstAt = Clock::now();
  if (event == VTLC_SEARCH_TIMEOUT) g_ended++;
}

// One raw UDP round trip to the fake device: the anchor of the first-device time.
double rawRoundTripUs(int fd, int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.1.1", &to.sin_addr);
  tk::Bytes req = {1, 7, 1, 1, 0, 0, 0, 2, 0x08, 0x00};
  auto t = Clock::now();
  sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  pollfd p{fd, POLLIN, 0};
  uint8_t buf[2048];
  // If no answer comes within 2 s, the function still returns the elapsed time, so a lost reply
  // shows up as a sample of about 2,000,000 us. The median keeps a few of those from moving the
  // result.
  if (poll(&p, 1, 2000) > 0) recv(fd, buf, sizeof buf, 0);
  return usSince(t);
}

double rawBurstUs(int port, int count) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  tk::Bytes req = {1, 7, 1, 1, 0, 0, 0, 2, 0x08, 0x00};
  auto t = Clock::now();
  for (int i = 0; i < count; ++i) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(port));
    to.sin_addr.s_addr = htonl((127u << 24) | (4u << 8) | uint32_t(i));
    sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  double us = usSince(t);
  close(fd);
  return us;
}

}  // namespace

int main() {
  vtl_log_init_side(1, VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
  vtl_set_ifaddr_source(&table);
  vtl_search_set_broadcast_addr("127.0.1.255");
  // The fake LAN listens on all local addresses because the bench sends to many 127.0.x.y
  // destinations. Port 0 leaves the choice to the system, and lan.port() is passed on wherever the
  // port is needed.
  tk::FakeLan lan("0.0.0.0", 0);
  lan.setBroadcastAddress("127.0.1.255");
  tk::FakeLanDevice d;
  d.address = "127.0.1.1";
  lan.addDevice(d);
  g_set = vtl_serv_create(1);
  vtl_search_set_worker(&kWorker);
  std::atomic<bool> run{true};
  // This thread stands in for the SDK's own worker: it polls the set for up to 5 ms at a time and
  // then runs the tick, if one has been registered.
  std::thread worker([&] {
    while (run) {
      vtl_serv_poll(g_set, 5);
      if (auto t = g_tick.load()) t();
    }
  });
  if (vtlc_start_search_device_service(0, lan.port(), nullptr, onResult) != 0) {
    fprintf(stderr, "search service did not start\n");
    return 1;
  }

  const int rounds = 50;
  std::vector<double> first, raw;
  int rawFd = socket(AF_INET, SOCK_DGRAM, 0);
  for (int i = 0; i < rounds; ++i) {
    // The found counter is cleared and the ended count noted before the search starts, so neither
    // a quick answer nor a quick timeout can be missed.
    g_found = 0;
    int ended = g_ended;
    auto t = Clock::now();
    if (vtlc_search_device(0, 200) != 0) return 1;
    while (g_found == 0 && usSince(t) < 2e6) std::this_thread::yield();
    first.push_back(std::chrono::duration<double, std::micro>(g_firstAt - t).count());
    while (g_ended == ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The raw trip runs only after the search has reported its end. Taking one in each round
    // exposes both medians to the same machine load.
    raw.push_back(rawRoundTripUs(rawFd, lan.port()));
  }
  close(rawFd);
  double f = median(first), r = median(raw);
  printf("first found device: %.1f us (median of %d) vs raw UDP round trip %.1f us: ratio %.2f\n", f, rounds, r, f / r);

  std::vector<double> scan, burst;
  for (int i = 0; i < 10; ++i) {
    // The request counter keeps growing over the whole run, so each measurement waits for 256 more
    // than the count noted just before it.
    int before = lan.requestCount();
    auto t = Clock::now();
    if (vtlc_scan_device(0, "127.0.3.0", "127.0.3.255", 200) != 0) return 1;
    lan.waitRequests(before + 256, 5000);
    scan.push_back(usSince(t));
    int ended = g_ended;
    while (g_ended == ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    before = lan.requestCount();
    t = Clock::now();
    // The time returned here is not used. Like the scan, the burst is timed until the fake LAN has
    // counted its requests, so both figures include the receiving side.
    rawBurstUs(lan.port(), 256);
    lan.waitRequests(before + 256, 5000);
    burst.push_back(usSince(t));
  }
  double s = median(scan), b = median(burst);
  printf("scan of 256 addresses: %.0f us vs 256 raw datagrams %.0f us: ratio %.2f\n", s, b, s / b);

  vtlc_stop_search_device_service();
  // The thread polls g_set, so it must be joined before the set is destroyed at the end of this
  // block.
  run = false;
  worker.join();
  vtl_search_set_worker(nullptr);
  vtl_serv_destroy(g_set);

  // Log lines: with a viewer at level 2 every info line is packed and sent; with none it stops at the
  // side's threshold check.
  vtl_log_serv_start(1, 0);
  int port = vtl_log_serv_port(1);
  const int lines = 20000;
  // Returns the mean time of one line over 20,000 calls, since a single call is too short to time
  // well.
  auto perLine = [&] {
    auto t = Clock::now();
    for (int i = 0; i < lines; ++i) vtl_log_write(1, VTL_LOG_INFO, __FILE__, __LINE__, "bench line %d of %d", i, lines);
    return usSince(t) / lines;
  };
  // Taken before the viewer registers, because registration changes the level that decides whether
  // a line is sent.
  double none = perLine();
  tk::LogViewer viewer;
  viewer.registerAt(port, VTL_LOG_INFO);
  auto t = Clock::now();
  // Registration reaches the service through its port, so the level changes a little later.
  // Waiting up to 2 s for it keeps the second run from starting while lines are still being
  // dropped.
  while (vtl_log_serv_level(1) != VTL_LOG_INFO && usSince(t) < 2e6)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double with = perLine();
  printf("log line with a viewer: %.3f us vs none %.3f us: ratio %.1f\n", with, none, none > 0 ? with / none : 0.0);
  vtl_log_serv_stop(1);
  vtl_set_ifaddr_source(nullptr);
  return 0;
}
