// Frame delivery through the connect library against a loopback fake device, each figure next to its
// anchor measured in the same run: frame latency (device send to data callback) at 25 fps against a raw
// loopback TCP hop, one link's throughput with 100 KB frames against a raw loopback TCP copy, and the
// CPU and memory of 16 plays at once.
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
#include <thread>
#include <vector>

#include "connectlib/hv_interface.h"
#include "connectlib/hv_settings.h"
#include "testkit/bench/bench_args.h"
#include "testkit/connectlib/fake_splayer.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/core/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;
using tk::hv::Bytes;
using tk::hv::Out;

// The stamp for latencies. The steady clock does not jump with the wall clock, and the fake
// devices send from this same process, so a stamp taken at sending can be subtracted from one
// taken in the callback.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Guards g_latencyNs, which the data callback appends to while main may copy it. The counters
// below are atomic so that main can poll them without the lock.
std::mutex g_mu;
std::vector<int64_t> g_latencyNs;
std::atomic<uint64_t> g_bytes{0};
std::atomic<int> g_frames{0};
std::atomic<int> g_connected{0};

void onConnected(uint32_t, int flag, int) {
  if (flag == 1) ++g_connected;
}
// Counts frames of types 1 and 2 and takes the latency from the stamp that frame() wrote into the
// first 8 bytes.
void onData(uint32_t, int type, const uint8_t* d, uint32_t len, uint64_t, int) {
  if (type != 1 && type != 2) return;
  if (len >= 8) {
    int64_t sent = 0;
    memcpy(&sent, d, 8);
    std::lock_guard<std::mutex> g(g_mu);
    g_latencyNs.push_back(nowNs() - sent);
  }
  // The frame count goes up last. When main sees the count it waits for, the bytes and latencies
  // of those frames are already recorded.
  g_bytes += len;
  ++g_frames;
}
void onDisconnected(uint32_t) {}
int onCmd(int, int, intptr_t, const char*) { return 0; }
void onFound(int, const char*, const char*) {}

// The size must be at least 8, as the send time overwrites the first 8 filler bytes.
Bytes frame(size_t size) {
  Bytes f(size, 0x5A);
  int64_t t = nowNs();
  memcpy(f.data(), &t, 8);
  return f;
}

bool sendFrame(tk::hv::PlayDevice& dev, size_t size, int conn = 0) {
  return dev.sendMsg(69, Out().u64(0).raw(frame(size)).b, 100, conn);
}

// Sorts its own copy and picks the sample at the rounded-down index, then turns nanoseconds into
// microseconds. With 125 samples, p 0.5 takes index 62 and p 0.99 takes 122 (from 122.76). No
// samples give 0.
double pct(std::vector<int64_t> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return static_cast<double>(v[static_cast<size_t>(p * (v.size() - 1))]) / 1000.0;
}

// A raw loopback TCP pair (no library): the anchors.
struct RawPair {
  int a = -1, b = -1;
  RawPair() {
    int l = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in s{};
    s.sin_family = AF_INET;
    s.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(l, reinterpret_cast<sockaddr*>(&s), sizeof s);
    listen(l, 1);
    socklen_t sl = sizeof s;
    // The port was left 0, so the system chose one at bind; it is read back here for the connect
    // below.
    getsockname(l, reinterpret_cast<sockaddr*>(&s), &sl);
    a = socket(AF_INET, SOCK_STREAM, 0);
    // One thread can do both ends: the connection completes in the listen queue before accept is
    // called.
    connect(a, reinterpret_cast<sockaddr*>(&s), sizeof s);
    b = accept(l, nullptr, nullptr);
    close(l);
    int on = 1;
    // Small writes leave at once instead of waiting for acknowledgements, which would spoil the
    // latency anchor.
    setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  ~RawPair() {
    close(a);
    close(b);
  }
};

// Sends stamped frames at the same 40 ms pace as the library run. The reader alone writes out, and
// it is joined before out is returned.
std::vector<int64_t> rawLatency(int n, size_t size) {
  RawPair p;
  std::vector<int64_t> out;
  std::thread reader([&] {
    std::vector<uint8_t> buf(size);
    for (int i = 0; i < n; ++i) {
      // TCP keeps no frame borders, so a 10,000-byte frame may come in pieces; the latency runs
      // until its last byte.
      size_t got = 0;
      while (got < size) got += static_cast<size_t>(std::max<ssize_t>(0, recv(p.b, buf.data() + got, size - got, 0)));
      int64_t sent = 0;
      memcpy(&sent, buf.data(), 8);
      out.push_back(nowNs() - sent);
    }
  });
  for (int i = 0; i < n; ++i) {
    Bytes f = frame(size);
    send(p.a, f.data(), f.size(), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  reader.join();
  return out;
}

double rawThroughputMBs(int n, size_t size) {
  RawPair p;
  auto t0 = Clock::now();
  std::thread reader([&] {
    std::vector<uint8_t> buf(1 << 16);
    // Each message is 17 bytes longer than its frame, 8 of them the zero u64 put before it. For
    // 500 frames of 102,400 bytes the reader expects 51,208,500 bytes, while the returned rate
    // counts the 51,200,000 of payload, as the library's figure does.
    size_t total = static_cast<size_t>(n) * (size + 17), got = 0;
    while (got < total) {
      ssize_t r = recv(p.b, buf.data(), buf.size(), 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
      // The copy a receiver makes of each frame.
      volatile uint8_t x = buf[0];
      (void)x;
    }
  });
  for (int i = 0; i < n; ++i) {
    Bytes m = tk::hv::msg(69, Out().u64(0).raw(frame(size)).b);
    size_t off = 0;
    while (off < m.size())
      off += static_cast<size_t>(std::max<ssize_t>(0, send(p.a, m.data() + off, m.size() - off, 0)));
  }
  reader.join();
  double s = std::chrono::duration<double>(Clock::now() - t0).count();
  return static_cast<double>(n) * static_cast<double>(size) / s / 1e6;
}

// User plus system time of all threads in the process, so the fake devices' work is in it.
double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}
// The peak so far, which never falls: a later reading includes what the earlier measurements
// needed.
long rssKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Tests the condition before the deadline and polls every 2 ms, so a measured time that ends here
// can be about that much too long.
bool waitFor(const std::function<bool()>& pred, int seconds) {
  auto end = Clock::now() + std::chrono::seconds(seconds);
  while (!pred()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

}  // namespace

int main() {
  tk::TempDir dir;
  tk::hv::LookupServer lookup;
  constexpr int kPlays = 16;
  std::vector<std::unique_ptr<tk::hv::PlayDevice>> devs;
  std::vector<std::string> numbers;
  for (int i = 0; i < kPlays; ++i) {
    devs.push_back(std::make_unique<tk::hv::PlayDevice>("127.0.0.3"));
    std::string n = "HV00" + std::to_string(10000 + i);
    numbers.push_back(n);
    lookup.texts[n] = "<root><server><netconfig><ip>127.0.0.3</ip><tports><port>" + std::to_string(devs[i]->port()) +
                      "</port></tports><uports><port>0</port></uports><op>a</op></netconfig></server></root>";
    tk::hv::FakeSplayer::get().script(n, 1);
  }
  hv_settings s = rig::loopback(lookup.ip(), lookup.port());
  hv_set_settings(s);
  long rss0 = rssKb();
  if (hv_init(dir.path().c_str(), onConnected, onData, onDisconnected, onCmd, onFound) != 0) return 1;
  hv_set_user_id("bench");
  // Numbers lie in fixed slots of 20 bytes. "HV0010000" fills 9 of them, and the zero fill ends
  // the text.
  std::vector<char> slots(numbers.size() * 20, 0);
  for (size_t i = 0; i < numbers.size(); ++i) memcpy(slots.data() + 20 * i, numbers[i].data(), numbers[i].size());
  hv_add_nbrnos(slots.data(), static_cast<int>(numbers.size()));
  // Connecting starts after every device has received message 111 at least once. Exit codes tell
  // the stages apart: 1 for the start, 2 for this wait, 3 for the connections.
  if (!waitFor([&] { return std::all_of(devs.begin(), devs.end(), [](auto& d) { return d->count(111) >= 1; }); }, 30))
    return 2;
  std::vector<uint32_t> hs;
  for (auto& n : numbers) {
    int reason = 0;
    hs.push_back(static_cast<uint32_t>(hv_connect(n.c_str(), "", 1, &reason, "admin", "secret")));
  }
  if (!waitFor([] { return g_connected == kPlays; }, 30)) return 3;

  // Latency at 25 fps, 10 KB frames, one play.
  const int kLatencyFrames = 125;
  for (int i = 0; i < kLatencyFrames; ++i) {
    sendFrame(*devs[0], 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  waitFor([] { return g_frames >= kLatencyFrames; }, 10);
  // Copied before the next phase, whose large frames add their own latencies to the shared list.
  std::vector<int64_t> lib;
  {
    std::lock_guard<std::mutex> g(g_mu);
    lib = g_latencyNs;
  }
  std::vector<int64_t> raw = rawLatency(kLatencyFrames, 10000);
  printf(
      "frame latency, 25 fps, 10 KB: p50 %.1f us (raw TCP %.1f us, ratio %.2f), p99 %.1f us (raw TCP %.1f us, ratio "
      "%.2f)\n",
      pct(lib, 0.5), pct(raw, 0.5), pct(lib, 0.5) / std::max(0.001, pct(raw, 0.5)), pct(lib, 0.99), pct(raw, 0.99),
      pct(lib, 0.99) / std::max(0.001, pct(raw, 0.99)));

  // One link's throughput with 100 KB frames.
  const int kBig = 500;
  const size_t kBigSize = 100 * 1024;
  // The counters run on from the latency phase, so this phase is measured as a difference from
  // here.
  int before = g_frames;
  uint64_t bytes0 = g_bytes;
  auto t0 = Clock::now();
  // Sending has its own thread so that main can watch arrivals meanwhile; the clock stops after
  // both the wait and the join.
  std::thread feeder([&] {
    for (int i = 0; i < kBig; ++i) sendFrame(*devs[1], kBigSize);
  });
  waitFor([&] { return g_frames >= before + kBig; }, 60);
  feeder.join();
  double secs = std::chrono::duration<double>(Clock::now() - t0).count();
  double libMBs = static_cast<double>(g_bytes - bytes0) / secs / 1e6;
  double rawMBs = rawThroughputMBs(kBig, kBigSize);
  printf("throughput, 100 KB frames: %.0f MB/s (raw loopback TCP %.0f MB/s, ratio %.2f)\n", libMBs, rawMBs,
         libMBs / rawMBs);

  // 16 plays at 25 fps with 10 KB frames for 5 s.
  double cpu0 = cpuSeconds();
  auto w0 = Clock::now();
  // 125 rounds of 16 frames make 2,000 frames. The sending time adds to the 40 ms sleeps, so the
  // wall time is measured and not assumed to be 5 s: 0.5 s of CPU over 5 s prints 10 %.
  for (int t = 0; t < 125; ++t) {
    for (int i = 0; i < kPlays; ++i) sendFrame(*devs[i], 10000);
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
  }
  double wall = std::chrono::duration<double>(Clock::now() - w0).count();
  double cpu = cpuSeconds() - cpu0;
  printf(
      "16 plays, 25 fps, 10 KB frames: %.1f %% of one core over %.1f s (fakes included), max RSS %ld KB (%ld KB before "
      "start)\n",
      100.0 * cpu / wall, wall, rssKb(), rss0);
  fflush(stdout);
  tk::bench::endNow(0);  // the library has no release call; its threads end with the process
}
