// The punched UDP path and the KCP link over it, each figure beside its anchor from the same run:
//  - goodput and message latency (p50/p99) of 8 MB over two KCP links through the impairment proxy at 0 %,
//    1 % and 5 % loss, against a loopback TCP copy of the same messages (no loss: TCP cannot cross the
//    datagram proxy);
//  - time from connect to the KCP link for a cone-NAT phone, and datagrams sent per attempt, against a raw
//    UDP round trip;
//  - memory per KCP link (256 links), against a bare socket pair.
// Real time throughout; the bench plays the engine loop itself. A lossy run stops after 30 s ("cut").
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "connectlib/splayer/skcpconn.h"
#include "connectlib/splayer/snattest.h"
#include "connectlib/splayer/srudpa.h"
#include "testkit/core/process_stats.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"

namespace {

using SteadyClock = std::chrono::steady_clock;

int64_t nowUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

int boundUdp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  tk::bindLoopback(fd);
  return fd;
}

sockaddr_in addrOf(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
  return a;
}

sp::SAddr toSAddr(const sockaddr_in& a) { return sp::makeAddr(a.sin_addr.s_addr, ntohs(a.sin_port), 'k', 'a'); }

struct Transfer {
  double mbps = 0;
  double p50Ms = 0, p99Ms = 0;
  bool complete = false;
};

double pct(std::vector<int64_t>& v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return double(v[std::min(v.size() - 1, size_t(p * double(v.size())))]) / 1000.0;
}

constexpr size_t kTotal = 8u << 20;
constexpr size_t kMsg = 4000;

// Each message carries its send time in its first 8 bytes.
Transfer kcpTransfer(double loss) {
  int fdA = boundUdp(), fdB = boundUdp();
  tk::ImpairmentProxy proxy(addrOf(fdB), 11);
  proxy.start();
  tk::Impairment imp;
  imp.drop = loss;
  proxy.setBoth(imp);
  const uint32_t conv = 0x00110001;
  SKcpConnection a(toSAddr(proxy.address()), fdA, conv, "p", 1, 0, 0, 1400, 102400, 307200);
  SKcpConnection b(toSAddr(proxy.address()), fdB, conv, "p", 2, 0, 0, 1400, 102400, 307200);
  std::vector<uint8_t> msg(kMsg, 'x');
  std::vector<uint8_t> buf(65536);
  std::vector<int64_t> lat;
  size_t sent = 0, got = 0;
  const int64_t start = nowUs();
  while (got < kTotal && nowUs() - start < 30000000) {
    while (sent < kTotal && a.isWritable()) {
      const int64_t t = nowUs();
      std::memcpy(msg.data(), &t, 8);
      a.write(msg.data(), int(kMsg));
      sent += kMsg;
    }
    pollfd pf[2] = {{fdA, POLLIN, 0}, {fdB, POLLIN, 0}};
    ::poll(pf, 2, 1);
    for (int r; (r = b.read(buf.data(), int(buf.size()))) != kWouldBlockRead;) {
      int64_t t = 0;
      std::memcpy(&t, buf.data(), 8);
      lat.push_back(nowUs() - t);
      got += size_t(r);
    }
    while (a.read(buf.data(), int(buf.size())) != kWouldBlockRead) {
    }
    const uint64_t ms = uint64_t(nowUs() / 1000);
    a.update(ms);
    b.update(ms);
  }
  Transfer out;
  out.complete = got >= kTotal;
  out.mbps = double(got) / (double(nowUs() - start) / 1e6) / 1e6;
  out.p50Ms = pct(lat, 0.5);
  out.p99Ms = pct(lat, 0.99);
  return out;
}

Transfer tcpTransfer() {
  const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ls, 1);
  socklen_t l = sizeof a;
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &l);
  const int c = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  const int s = ::accept(ls, nullptr, nullptr);
  int one = 1;
  setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  std::vector<int64_t> lat;
  const int64_t start = nowUs();
  std::thread writer([c] {
    std::vector<uint8_t> msg(kMsg, 'x');
    for (size_t sent = 0; sent < kTotal; sent += kMsg) {
      const int64_t t = nowUs();
      std::memcpy(msg.data(), &t, 8);
      size_t off = 0;
      while (off < kMsg) {
        const ssize_t w = ::send(c, msg.data() + off, kMsg - off, MSG_NOSIGNAL);
        if (w <= 0) return;
        off += size_t(w);
      }
    }
  });
  std::vector<uint8_t> m(kMsg);
  size_t got = 0;
  while (got < kTotal) {
    size_t off = 0;
    while (off < kMsg) {
      const ssize_t r = ::recv(s, m.data() + off, kMsg - off, 0);
      if (r <= 0) break;
      off += size_t(r);
    }
    if (off < kMsg) break;
    int64_t t = 0;
    std::memcpy(&t, m.data(), 8);
    lat.push_back(nowUs() - t);
    got += kMsg;
  }
  writer.join();
  Transfer out;
  out.complete = got >= kTotal;
  out.mbps = double(got) / (double(nowUs() - start) / 1e6) / 1e6;
  out.p50Ms = pct(lat, 0.5);
  out.p99Ms = pct(lat, 0.99);
  ::close(c);
  ::close(s);
  ::close(ls);
  return out;
}

// ---- time to a punched link ----

struct Router : sp::SMsgRouteHandler {
  std::vector<sp::Bytes> sent;
  int route(const sp::RouteTarget&, const sp::Bytes& m) override {
    sent.push_back(m);
    return 0;
  }
};
struct Owner : SNetHandler {
  SConnection* conn = nullptr;
  void onConnectResult(SConnector*, SConnection* c) override { conn = c; }
};

uint32_t rd32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The NAT test server and the device end answer at once; the figure is the connector's own work.
bool punchOnce(int64_t* us, int* datagrams) {
  const int stun = boundUdp(), dev = boundUdp();
  const sockaddr_in stunA = addrOf(stun), devA = addrOf(dev);
  Router router;
  Owner owner;
  sp::SNatTestEntry e;
  e.nat = sp::kNatFullCone;
  e.stun = toSAddr(stunA);
  const int64_t t0 = nowUs();
  auto* k = new sp::SRudpAConnector(e, &owner, &router, sp::RouteTarget{1, "N"});
  k->connect(51200, 51200);
  int count = 0;
  std::string pid;
  uint32_t handle = 0;
  bool answered = false;
  uint8_t buf[1600];
  while (owner.conn == nullptr && nowUs() - t0 < 2000000) {
    auto ports = k->processes();
    pollfd pf[3] = {{stun, POLLIN, 0}, {dev, POLLIN, 0}, {ports.empty() ? -1 : ports[0]->fd(), POLLIN, 0}};
    ::poll(pf, 3, 5);
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ssize_t n;
    while ((n = ::recvfrom(stun, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl)) > 0) {
      ++count;
      uint8_t ans[13] = {'3'};
      std::memcpy(ans + 6, &from.sin_addr.s_addr, 4);
      ans[10] = uint8_t(ntohs(from.sin_port));
      ans[11] = uint8_t(ntohs(from.sin_port) >> 8);
      ans[12] = 'a';
      ::sendto(stun, ans, sizeof ans, 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
    if (!answered && !router.sent.empty()) {
      const sp::Bytes& m = router.sent.back();  // '~' head, route type 0, count, body 0
      const uint16_t len = uint16_t(m[14] | m[15] << 8);
      pid.assign(reinterpret_cast<const char*>(&m[16]), len);
      handle = rd32(&m[16 + len + 8 + 8 + 2 + 1]) | 1;
      sp::RouteBody0 b;
      b.pid = pid;
      b.addr = toSAddr(devA);
      b.nat = sp::kNatFullCone;
      b.handles = {handle};
      const sp::Bytes body = sp::packRouteBody0(b);
      k->route(1, body.data(), uint32_t(body.size()));
      answered = true;
    }
    while ((n = ::recvfrom(dev, buf, sizeof buf, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &fl)) > 0) {
      ++count;
      if (buf[0] != '<') continue;
      uint8_t pole[51] = {'<', 2};  // the device agrees on the MTU at once
      std::memcpy(pole + 2, pid.c_str(), pid.size());
      pole[42] = 2;
      std::memcpy(pole + 43, &handle, 4);
      const uint32_t mtu = 1400;
      std::memcpy(pole + 47, &mtu, 4);
      ::sendto(dev, pole, sizeof pole, 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
    for (auto* p : k->processes())
      if (p->fd() >= 0) p->handleRead();
    snet_run_deferred();
  }
  *us = nowUs() - t0;
  *datagrams = count;
  const bool ok = owner.conn != nullptr;
  delete owner.conn;
  if (!ok) {
    k->cancel();
    snet_run_deferred();
  }
  ::close(stun);
  ::close(dev);
  return ok;
}

int64_t udpRoundTripUs() {
  const int a = boundUdp(), b = boundUdp();
  const sockaddr_in bA = addrOf(b);
  uint8_t x[16] = {};
  std::vector<int64_t> v;
  for (int i = 0; i < 200; ++i) {
    const int64_t t = nowUs();
    ::sendto(a, x, sizeof x, 0, reinterpret_cast<const sockaddr*>(&bA), sizeof bA);
    sockaddr_in from{};
    socklen_t fl = sizeof from;
    ::recvfrom(b, x, sizeof x, 0, reinterpret_cast<sockaddr*>(&from), &fl);
    ::sendto(b, x, sizeof x, 0, reinterpret_cast<sockaddr*>(&from), fl);
    ::recvfrom(a, x, sizeof x, 0, nullptr, nullptr);
    v.push_back(nowUs() - t);
  }
  ::close(a);
  ::close(b);
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  std::printf("KCP link over the punched path (8 MB in 4000-byte messages), real time\n");
  const Transfer tcp = tcpTransfer();
  std::printf("  anchor: loopback TCP      %8.1f MB/s  p50 %7.2f ms  p99 %7.2f ms\n", tcp.mbps, tcp.p50Ms, tcp.p99Ms);
  for (double loss : {0.0, 0.01, 0.05}) {
    const Transfer k = kcpTransfer(loss);
    std::printf("  KCP at %2.0f %% loss %s   %8.1f MB/s  p50 %7.2f ms  p99 %7.2f ms  goodput ratio %.3f\n", loss * 100,
                k.complete ? "     " : "(cut)", k.mbps, k.p50Ms, k.p99Ms, k.mbps / tcp.mbps);
  }

  std::printf("Time to a punched KCP link (cone NAT, answers at once)\n");
  const int64_t rtt = udpRoundTripUs();
  std::vector<int64_t> times;
  int dgrams = 0, ok = 0;
  for (int i = 0; i < 50; ++i) {
    int64_t us = 0;
    int n = 0;
    if (punchOnce(&us, &n)) {
      ++ok;
      times.push_back(us);
      dgrams += n;
    }
  }
  std::sort(times.begin(), times.end());
  const int64_t med = times.empty() ? 0 : times[times.size() / 2];
  std::printf("  anchor: UDP round trip p50 %lld us\n", static_cast<long long>(rtt));
  std::printf("  connect to link p50 %lld us (%d/50 made), %.1f datagrams per attempt, ratio to round trip %.1f\n",
              static_cast<long long>(med), ok, ok ? double(dgrams) / ok : 0.0, rtt ? double(med) / double(rtt) : 0.0);

  std::printf("Memory per KCP link (256 links, one 1000-byte message sent on each)\n");
  std::vector<int> fds;
  long before = tk::rssKb();
  for (int i = 0; i < 512; ++i) fds.push_back(boundUdp());
  const double bareKb = double(tk::rssKb() - before) / 256.0;
  before = tk::rssKb();
  std::vector<SKcpConnection*> links;
  for (int i = 0; i < 256; ++i) {
    const int fa = boundUdp(), fb = boundUdp();
    auto* a = new SKcpConnection(toSAddr(addrOf(fb)), fa, uint32_t(0x00200000 + i), "p", i, 0, 0, 1400, 102400, 307200);
    const uint8_t m[1000] = {};
    a->write(m, sizeof m);
    a->update(uint64_t(nowUs() / 1000));
    links.push_back(a);
    fds.push_back(fb);
  }
  const double linkKb = double(tk::rssKb() - before) / 256.0;
  std::printf("  anchor: a bare UDP socket pair %.1f KB\n", bareKb);
  std::printf("  KCP link with its socket pair %.1f KB, ratio %.1f\n", linkKb, bareKb > 0 ? linkKb / bareKb : 0.0);
  for (auto* l : links) delete l;
  for (int f : fds) ::close(f);
  return 0;
}
