// Loopback figures of the relay-service client against the fake device, each printed as a ratio against
// its anchor in the same run: connect latency (TCP and RUDP, encrypted and plain) against a raw TCP
// connect plus one round trip; frame latency from the device's send to the callback at 25 fps (p50, p99)
// and the process CPU meanwhile; download throughput (encrypted session and plain) against a raw TCP copy.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/client/vtlc.h"
#include "VtlSDK/src/kernel/vtl_log.h"
#include "testkit/core/temp_dir.h"
#include "testkit/vtldev/fake_device.h"
#include "vtltp.pb.h"

using Clock = std::chrono::steady_clock;
using tk::vtldev::FakeDevice;
using tk::vtldev::OpenReply;

namespace {

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now().time_since_epoch()).count();
}

std::mutex g_mu;
std::atomic<int> g_connected{-1};
std::vector<double> g_latency;
std::atomic<int64_t> g_downBytes{0};

void onConn(int, int type, int, int error, const char*, const char*, int, const vtlc_dev_info*) {
  if (type == 1) g_connected = error;
}
void onService(int, int, int, int, const char*) {}
void onFrame(int, int, int type, const void* f) {
  if (type != 2) return;
  auto* v = static_cast<const vtlc_video_frame*>(f);
  std::lock_guard<std::mutex> g(g_mu);
  g_latency.push_back(double(nowUs() - int64_t(v->timestamp)) / 1000.0);
}
void onDown(int, int, const vtlc_down_package* p) {
  if (p) g_downBytes += p->len;
}

double connectOnce(FakeDevice& dev, int flags, int encrypt) {
  g_connected = 1;
  auto t = Clock::now();
  int id = vtlc_connect_by_hostname("127.0.0.1", dev.port(), "admin", "s3cret", flags, encrypt, 0);
  while (g_connected == 1 && msSince(t) < 10000) std::this_thread::sleep_for(std::chrono::microseconds(200));
  double ms = msSince(t);
  vtlc_close_conn(id);
  return g_connected == 0 ? ms : -1;
}

double rawTcpConnectRoundTrip() {
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(l, 4);
  socklen_t len = sizeof a;
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread peer([&] {
    int c = accept(l, nullptr, nullptr);
    char b;
    if (recv(c, &b, 1, 0) == 1) send(c, &b, 1, 0);
    close(c);
  });
  auto t = Clock::now();
  int s = socket(AF_INET, SOCK_STREAM, 0);
  connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  char b = 'x';
  send(s, &b, 1, 0);
  recv(s, &b, 1, 0);
  double ms = msSince(t);
  close(s);
  peer.join();
  close(l);
  return ms;
}

double rawTcpCopy(size_t bytes) {
  int l = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a);
  listen(l, 4);
  socklen_t len = sizeof a;
  getsockname(l, reinterpret_cast<sockaddr*>(&a), &len);
  std::thread peer([&] {
    int c = accept(l, nullptr, nullptr);
    std::vector<char> buf(60000, 'd');
    for (size_t sent = 0; sent < bytes;) sent += size_t(send(c, buf.data(), std::min(buf.size(), bytes - sent), 0));
    close(c);
  });
  auto t = Clock::now();
  int s = socket(AF_INET, SOCK_STREAM, 0);
  connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  std::vector<char> buf(65536);
  size_t got = 0;
  while (got < bytes) {
    ssize_t n = recv(s, buf.data(), buf.size(), 0);
    if (n <= 0) break;
    got += size_t(n);
  }
  double sec = msSince(t) / 1000.0;
  close(s);
  peer.join();
  close(l);
  return double(got) / sec / 1e6;
}

double download(FakeDevice& dev, int encrypt, size_t bytes) {
  g_connected = 1;
  int conn = vtlc_connect_by_hostname("127.0.0.1", dev.port(), "admin", "s3cret", 0, encrypt, 0);
  while (g_connected == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  dev.onOpen = [](int, int, const std::string&) {
    return OpenReply{0, VtlVtltpDownStartResponse().SerializeAsString()};
  };
  int stream = vtlc_down_open(conn, "/f", 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  g_downBytes = 0;
  std::string pkg(60000, 'd');
  auto t = Clock::now();
  std::thread tx([&] {
    uint32_t id = 0;
    for (size_t off = 0; off < bytes; off += pkg.size()) dev.sendDownPackage(stream, id++, pkg, bytes, off);
  });
  while (size_t(g_downBytes.load()) < bytes && msSince(t) < 120000)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  double sec = msSince(t) / 1000.0;
  tx.join();
  vtlc_close_conn(conn);
  return double(g_downBytes.load()) / sec / 1e6;
}

}  // namespace

int main() {
  tk::TempDir dir;
  if (vtlc_init_sdk(dir.path().c_str(), 0, "PELLIX", 6, "CN") != 0) return 1;
  vtlc_set_crypt_callbacks(vtl_crypt_encrypt, vtl_crypt_decrypt);
  vtlc_enable_log(VTL_LOG_NONE, nullptr, VTL_LOG_NONE);
  vtlc_register_callbacks(onConn);
  vtlc_stream_init_module(onService, onFrame);
  vtlc_down_init_module(onService, onDown);

  double raw = 0;
  for (int i = 0; i < 5; ++i) raw += rawTcpConnectRoundTrip() / 5;
  std::printf("anchor: raw TCP connect + 1 round trip %.3f ms\n", raw);
  for (int rudp = 0; rudp < 2; ++rudp) {
    tk::vtldev::Options o;
    o.rudp = rudp == 1;
    FakeDevice dev(o);
    for (int enc : {2, 1}) {
      dev.waitFor([] { return false; }, 0);
      tk::vtldev::Options oo = o;
      (void)oo;
      double sum = 0;
      int n = 0;
      for (int i = 0; i < 5; ++i) {
        double ms = connectOnce(dev, rudp, enc);
        if (ms > 0) sum += ms, ++n;
      }
      double avg = n ? sum / n : -1;
      std::printf("connect %s %s: %.3f ms = %.1f x raw\n", rudp ? "RUDP" : "TCP", enc == 2 ? "encrypted" : "plain", avg,
                  avg / raw);
    }
  }

  {
    FakeDevice dev;
    g_connected = 1;
    int conn = vtlc_connect_by_hostname("127.0.0.1", dev.port(), "admin", "s3cret", 0, 2, 0);
    while (g_connected == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    dev.onOpen = [](int, int, const std::string&) {
      return OpenReply{0, VtlVtltpStreamStartResponse().SerializeAsString()};
    };
    int stream = vtlc_stream_open(conn, 1, 1, 0, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rusage r0{};
    getrusage(RUSAGE_SELF, &r0);
    auto t = Clock::now();
    std::string frame(20000, 'v');
    for (int i = 0; i < 125; ++i) {
      dev.sendVideo(stream, 1, i % 25 == 0 ? 1 : 0, frame, uint64_t(nowUs()));
      std::this_thread::sleep_until(t + std::chrono::milliseconds(40 * (i + 1)));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    rusage r1{};
    getrusage(RUSAGE_SELF, &r1);
    double wall = msSince(t);
    double cpu = (double(r1.ru_utime.tv_sec - r0.ru_utime.tv_sec + r1.ru_stime.tv_sec - r0.ru_stime.tv_sec) * 1000 +
                  double(r1.ru_utime.tv_usec - r0.ru_utime.tv_usec + r1.ru_stime.tv_usec - r0.ru_stime.tv_usec) / 1000);
    std::lock_guard<std::mutex> g(g_mu);
    std::sort(g_latency.begin(), g_latency.end());
    if (!g_latency.empty())
      std::printf(
          "frame latency at 25 fps (%zu frames): p50 %.2f ms, p99 %.2f ms (= %.1f x / %.1f x the 40 ms frame "
          "interval); process CPU %.1f %% of one core\n",
          g_latency.size(), g_latency[g_latency.size() / 2], g_latency[g_latency.size() * 99 / 100],
          g_latency[g_latency.size() / 2] / 40, g_latency[g_latency.size() * 99 / 100] / 40, cpu / wall * 100);
    vtlc_close_conn(conn);
  }

  const size_t bytes = 64 << 20;
  double rawCopy = rawTcpCopy(bytes);
  std::printf("anchor: raw TCP copy %.1f MB/s\n", rawCopy);
  FakeDevice dev;
  for (int enc : {2, 1}) {
    double mbs = download(dev, enc, bytes);
    std::printf("download %s session: %.1f MB/s = %.3f x raw TCP copy\n", enc == 2 ? "encrypted" : "plain", mbs,
                mbs / rawCopy);
  }
  vtlc_release_sdk();
  return 0;
}
