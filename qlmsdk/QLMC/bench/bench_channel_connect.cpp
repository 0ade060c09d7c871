// Connect latency of a device channel by IP (recheck, password, first requests) against a raw TCP connect
// with two request/answer round trips, and the CPU an idle connected channel costs.
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "qlmsdk/QLMC/CChannel.h"
#include "qlmsdk/QLMC/CChannelUdt.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_engine.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/channel/loopback_setup.h"

namespace {

using Clock = std::chrono::steady_clock;

// The application's buffering-rate slot does nothing; the bench engine does the same.
class BenchEngine : public tk::FakeEngine {
 public:
  void NotifyBufRate(int, uint8_t, const uint8_t*, int, int) override {}
};

double usSince(Clock::time_point t0) { return std::chrono::duration<double, std::micro>(Clock::now() - t0).count(); }

// The figures, printed together at the end (the transport writes its own lines meanwhile).
std::vector<std::string> g_lines;

void line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void line(const char* fmt, ...) {
  char buf[256];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  g_lines.push_back(buf);
}

void report(const char* name, std::vector<double> v) {
  if (v.empty()) {
    line("%-44s not available", name);
    return;
  }
  std::sort(v.begin(), v.end());
  double p50 = v[v.size() / 2], p95 = v[std::min(v.size() - 1, v.size() * 95 / 100)];
  line("%-44s n=%zu p50=%8.1f us p95=%8.1f us", name, v.size(), p50, p95);
}

STCONNECTPARAM param(int mode, int port) { return tk::LoopbackParam(mode, port, 1, 1, "admin", "pw"); }

tk::DeviceScript device() {
  const int16_t same[4] = {2, 0, 0, 22};
  tk::DeviceScript s;
  s.recheckReplies = {tk::RecheckAnswer(1, same, 1, 0)};
  s.passReply = tk::PassAnswer(1, false);
  return s;
}

// Connect to connect change 1.
// One engine, as in the library: every transport link shares its UDP port.
BenchEngine& engine() {
  static BenchEngine* eng = [] {
    auto* e = new BenchEngine();
    e->openUdpSocket();
    return e;
  }();
  return *eng;
}

std::vector<double> channelConnects(int mode, int port, int runs) {
  std::vector<double> out;
  BenchEngine& eng = engine();
  for (int i = 0; i < runs; ++i) {
    int before = eng.countConnect(1);
    auto t0 = Clock::now();
    auto ch = std::make_unique<CCChannel>(param(mode, port), &eng);
    if (!eng.waitFor(
            [&](const std::vector<tk::EngineEvent>& ev) {
              int n = 0;
              for (auto& e : ev) n += e.kind == "connect" && e.type == 1;
              return n > before;
            },
            std::chrono::milliseconds(5000))) {
      ch->DisConnect();
      return {};
    }
    out.push_back(usSince(t0));
    ch->DisConnect();
  }
  return out;
}

// A TCP peer that answers each 8-byte request with 8 bytes.
class EchoServer {
 public:
  EchoServer() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 64);
    socklen_t l = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l);
    port_ = ntohs(a.sin_port);
    th_ = std::thread([this] {
      while (!stop_) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int c = ::accept(fd_, nullptr, nullptr);
        if (c < 0) continue;
        int one = 1;
        setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        uint8_t b[8];
        while (::recv(c, b, 8, MSG_WAITALL) == 8) ::send(c, b, 8, MSG_NOSIGNAL);
        ::close(c);
      }
    });
  }
  ~EchoServer() {
    stop_ = true;
    th_.join();
    ::close(fd_);
  }
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread th_;
};

std::vector<double> rawTcp(int port, int runs) {
  std::vector<double> out;
  for (int i = 0; i < runs; ++i) {
    auto t0 = Clock::now();
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return {};
    uint8_t b[8] = {};
    for (int r = 0; r < 2; ++r) {
      ::send(s, b, 8, MSG_NOSIGNAL);
      if (::recv(s, b, 8, MSG_WAITALL) != 8) return {};
    }
    out.push_back(usSince(t0));
    ::close(s);
  }
  return out;
}

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double idleCpuPercent(bool withChannel, int mode, int port) {
  std::unique_ptr<CCChannel> ch;
  if (withChannel) {
    auto runs = channelConnects(mode, port, 1);  // the link works
    if (runs.empty()) return -1;
    ch = std::make_unique<CCChannel>(param(mode, port), &engine());
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  double c0 = cpuSeconds();
  auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(2));
  double wall = usSince(t0) / 1e6;
  double cpu = cpuSeconds() - c0;
  if (ch) ch->DisConnect();
  return 100.0 * cpu / wall;
}

}  // namespace

int main() {
  const int runs = 200;
  tk::FakeDevice dev(device());
  EchoServer echo;
  // Both measured in the same run, interleaved in blocks so that machine load affects them alike.
  std::vector<double> chTcp, raw;
  for (int block = 0; block < 4; ++block) {
    auto a = channelConnects(3, dev.port(), runs / 4);
    auto b = rawTcp(echo.port(), runs / 4);
    chTcp.insert(chTcp.end(), a.begin(), a.end());
    raw.insert(raw.end(), b.begin(), b.end());
  }
  report("channel connect by IP over TCP", chTcp);
  report("raw TCP connect + 2 request/answer trips", raw);
  {
    tk::FakeUdtDevice udev(device());
    std::vector<double> chUdt, raw2;
    for (int block = 0; block < 4; ++block) {
      auto a = channelConnects(0, udev.port(), runs / 4);
      auto b = rawTcp(echo.port(), runs / 4);
      chUdt.insert(chUdt.end(), a.begin(), a.end());
      raw2.insert(raw2.end(), b.begin(), b.end());
    }
    report("channel connect by IP over the transport", chUdt);
    report("raw TCP connect + 2 trips (same blocks)", raw2);
    double idleBase = idleCpuPercent(false, 0, udev.port());
    double idleUdt = idleCpuPercent(true, 0, udev.port());
    line("%-44s %.2f %% of one core (process without channel: %.2f %%)", "idle CPU, connected channel (transport)",
         idleUdt, idleBase);
  }
  double idleBase = idleCpuPercent(false, 3, dev.port());
  double idleCh = idleCpuPercent(true, 3, dev.port());
  line("%-44s %.2f %% of one core (process without channel: %.2f %%)", "idle CPU, connected channel (TCP)", idleCh,
       idleBase);
  std::fflush(stdout);
  for (auto& l : g_lines) std::printf("%s\n", l.c_str());
  return 0;
}
