// The new engine against loopback fake devices, each figure beside its anchor from the same run: frame
// throughput (100 KB I frames) and latency (device send to data callback) against a raw loopback TCP
// copy, the delay from an entry call to the device seeing its effect, and memory with 64 devices playing.
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connectlib/hv_interface.h"
#include "connectlib/hv_log.h"
#include "connectlib/splayer/splayer.h"
#include "testkit/bench/bench_args.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/core/process_stats.h"
#include "testkit/core/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using tk::hv::Bytes;
using tk::hv::NewDevice;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::mutex g_mu;
std::vector<int64_t> g_latencyNs;
std::atomic<uint64_t> g_bytes{0};
std::atomic<int> g_connected{0};
std::atomic<int> g_failed{0};

void onConnected(uint32_t, int flag, int reason) {
  if (flag == 1) ++g_connected;
  if (flag == 2) {
    ++g_failed;
    printf("play failed, reason %d\n", reason);
  }
}
void onData(uint32_t, int type, const uint8_t* d, uint32_t len, uint64_t, int) {
  if (type != 1) return;
  if (len >= 8 && len < 1000) {
    int64_t sent = 0;
    memcpy(&sent, d, 8);
    std::lock_guard<std::mutex> g(g_mu);
    g_latencyNs.push_back(nowNs() - sent);
  }
  g_bytes += len;
}
void onDisconnected(uint32_t) {}
int onCmd(int, int, intptr_t, const char*) { return 0; }
void onFound(int, const char*, const char*) {}

bool waitFor(const std::function<bool()>& p, int ms = 10000) {
  auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) {
    if (p()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return p();
}

std::string relayText(const NewDevice& d) {
  return std::to_string(inet_addr(d.ip().c_str())) + ":" + std::to_string(d.port());
}

double median(std::vector<int64_t> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[v.size() / 2]);
}

// Raw loopback TCP: the same bytes copied through one connection, read by another thread.
void rawAnchor(int frames, size_t frameSize, double* mbps, double* latencyUs) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(ls, 1);
  socklen_t l = sizeof a;
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &l);
  int c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  int s = accept(ls, nullptr, nullptr);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<int64_t> lat;
  int64_t doneNs = 0;
  std::thread reader([&] {
    std::vector<uint8_t> buf(1 << 20);
    uint64_t total = 0, want = static_cast<uint64_t>(frames) * frameSize;
    while (total < want) {
      ssize_t n = recv(s, buf.data(), std::min<uint64_t>(buf.size(), want - total), 0);
      if (n <= 0) break;
      total += static_cast<uint64_t>(n);
    }
    doneNs = nowNs();
    for (int i = 0; i < 200; ++i) {
      int64_t sent = 0;
      if (recv(s, &sent, 8, MSG_WAITALL) != 8) break;
      lat.push_back(nowNs() - sent);
    }
  });
  Bytes frame(frameSize, 0x33);
  int64_t t0 = nowNs();
  for (int i = 0; i < frames; ++i) send(c, frame.data(), frame.size(), 0);
  for (int i = 0; i < 200; ++i) {
    int64_t t = nowNs();
    send(c, &t, 8, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  reader.join();
  double secs = static_cast<double>(doneNs - t0) / 1e9;
  *mbps = static_cast<double>(frames) * frameSize / 1e6 / (secs > 0 ? secs : 1e-9);
  *latencyUs = median(lat) / 1000.0;
  close(c);
  close(s);
  close(ls);
}

}  // namespace

int main() {
  tk::TempDir dir;
  hv_init((dir.path() + "/").c_str(), onConnected, onData, onDisconnected, onCmd, onFound);
  hv_set_user_id("bench");
  if (getenv("BENCH_LOG") != nullptr) hv_log_open((dir.path() + "/dl.log").c_str(), 1);

  const int frames = 400;
  const size_t frameSize = 100 * 1024;
  double rawMbps = 0, rawLatUs = 0;
  rawAnchor(frames, frameSize, &rawMbps, &rawLatUs);

  NewDevice dev("127.0.0.50");
  splayer_add_nbrnos({"BENCH0000"}, {relayText(dev)}, {3});
  splayer_connect(5000000, "BENCH0000", "", 1, "admin", "pw");
  if (!waitFor([] { return g_connected.load() == 1; })) {
    printf("bench: play did not start\n");
    return 1;
  }
  // Throughput: 100 KB I frames as fast as the fake sends them.
  Bytes big(frameSize, 0x44);
  int64_t t0 = nowNs();
  for (int i = 0; i < frames; ++i) dev.sendMsg('T', NewDevice::frame(0, 0, big));
  waitFor([&] { return g_bytes.load() >= static_cast<uint64_t>(frames) * frameSize; }, 60000);
  double secs = static_cast<double>(nowNs() - t0) / 1e9;
  double mbps = static_cast<double>(g_bytes.load()) / 1e6 / secs;
  // Latency: small frames stamped with their send time, at 25 fps.
  for (int i = 0; i < 100; ++i) {
    Bytes stamp(8);
    int64_t t = nowNs();
    memcpy(stamp.data(), &t, 8);
    dev.sendMsg('T', NewDevice::frame(0, 0, stamp));
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  waitFor([] {
    std::lock_guard<std::mutex> g(g_mu);
    return g_latencyNs.size() >= 100;
  });
  double latUs;
  {
    std::lock_guard<std::mutex> g(g_mu);
    latUs = median(g_latencyNs) / 1000.0;
  }
  // An entry call until the device holds its message (the writer runs every 50 ms by design).
  std::vector<int64_t> callNs;
  for (int i = 0; i < 40; ++i) {
    size_t before = dev.count('W');
    const uint8_t data[] = {5, 'x'};
    int64_t t = nowNs();
    splayer_send_data(5000000, data, sizeof data);
    waitFor([&] { return dev.count('W') > before; }, 1000);
    callNs.push_back(nowNs() - t);
    std::this_thread::sleep_for(std::chrono::milliseconds(7));
  }
  // Memory: 64 devices, each with its own fake, all playing.
  long rss0 = tk::rssKb();
  std::vector<std::unique_ptr<NewDevice>> many;
  for (int i = 0; i < 64; ++i) {
    many.push_back(std::make_unique<NewDevice>("127.0.1." + std::to_string(i + 1)));
    std::string n = "BENCH" + std::to_string(1000 + i);
    splayer_add_nbrnos({n}, {relayText(*many.back())}, {3});
    splayer_connect(5000001 + i, n.c_str(), "", 1, "admin", "pw");
  }
  waitFor([] { return g_connected.load() == 65; }, 30000);
  long rss1 = tk::rssKb();

  printf("frame throughput (100 KB I frames): %.1f MB/s; raw loopback TCP copy %.1f MB/s; ratio %.3f\n", mbps, rawMbps,
         mbps / rawMbps);
  printf("frame latency (send to data callback, median): %.1f us; raw loopback TCP hop %.1f us; ratio %.1f\n", latUs,
         rawLatUs, latUs / rawLatUs);
  printf("entry call to effect at the device (median): %.1f ms; design bound 50 ms; ratio %.2f\n", median(callNs) / 1e6,
         median(callNs) / 1e6 / 50.0);
  printf(
      "memory with 64 devices playing: %d playing, +%ld KB RSS over one playing device (%.1f KB per device, fakes "
      "included)\n",
      g_connected.load() - 1, rss1 - rss0, static_cast<double>(rss1 - rss0) / 64.0);
  fflush(stdout);
  tk::bench::endNow(0);  // the engine threads run for the life of the process
}
