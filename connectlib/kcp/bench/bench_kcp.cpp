// KCP goodput and message latency through the impairment proxy at 0%, 1% and 5% loss, against a
// loopback TCP link carrying the same messages in the same run; and the heap held per KCP link.
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "connectlib/kcp/tests/kcp_udp_link.h"

namespace {

// Must hold at least a size_t, because the first bytes of each message carry its index. At 1024
// bytes it also stays below the engine's default mss of 1376, so a message is one segment.
constexpr size_t kMessage = 1024;
constexpr size_t kTotal = 8u << 20;
// The device link's settings open their congestion window one segment per flush: a smaller load keeps the run short.
constexpr size_t kTotalDeviceSettings = 1u << 20;
// 256 messages of 1024 bytes allow 256 KB in flight. In runTcp one thread writes that much before
// it first reads, so the loopback socket buffers must take it or the blocking send would wait.
constexpr size_t kInFlight = 256;  // messages the sender keeps queued

// All zeros doubles as the answer of a run that failed.
struct Result {
  double mbPerSec = 0;
  double p50Ms = 0, p99Ms = 0;
};

double nowUs() { return double(tv::systemClock().steadyUs()); }

// Sorts the caller's samples in place and needs at least one of them, since it indexes by rank.
// With 8192 samples p50 is element 4096 and p99 is element 8110; samples are in microseconds,
// results in milliseconds.
Result finish(std::vector<double>& lat, double elapsedUs, size_t total) {
  std::sort(lat.begin(), lat.end());
  Result r;
  r.mbPerSec = double(total) / elapsedUs;  // bytes per us = MB/s
  r.p50Ms = lat[lat.size() / 2] / 1000;
  r.p99Ms = lat[lat.size() * 99 / 100] / 1000;
  return r;
}

// Drives both ends of the link from one thread, so the window check can read the receiver's count
// directly. If the link fails to set up, peakHeap is left as the caller set it.
Result runKcp(double loss, bool fast, size_t* peakHeap) {
  tk::Impairment imp;
  imp.drop = loss;
  kcptest::Link link(imp, 7, fast);
  if (!link.ok) {
    std::fprintf(stderr, "link set-up failed\n");
    return {};
  }
  size_t total = fast ? kTotal : kTotalDeviceSettings;
  size_t count = total / kMessage;
  std::vector<double> sentAt(count), lat;
  std::vector<char> msg(kMessage), buf(1 << 16);
  size_t sent = 0, got = 0;
  // Baseline taken once the link and the fixed vectors exist, so the peak shows growth during the
  // transfer. The latency list is not reserved and its growth is counted too.
  size_t heap0 = mallinfo2().uordblks;
  *peakHeap = 0;
  double start = nowUs();
  while (got < count) {
    while (sent < count && sent - got < kInFlight) {
      std::memcpy(msg.data(), &sent, sizeof sent);
      // Stamped before the send, so time spent waiting in the engine's send queue is part of the
      // latency.
      sentAt[sent] = nowUs();
      ikcp_send(link.a.kcp, msg.data(), int(msg.size()));
      sent++;
    }
    link.round();
    int n;
    // Drains every message that is ready after this round; a negative answer means no complete one
    // is left.
    while ((n = ikcp_recv(link.b.kcp, buf.data(), int(buf.size()))) > 0) {
      size_t i;
      std::memcpy(&i, buf.data(), sizeof i);
      lat.push_back(nowUs() - sentAt[i]);
      got++;
    }
    *peakHeap = std::max(*peakHeap, mallinfo2().uordblks - std::min(heap0, size_t(mallinfo2().uordblks)));
  }
  return finish(lat, nowUs() - start, total);
}

// send may take just part of the buffer, hence the loop. MSG_NOSIGNAL turns a closed peer into an
// error return instead of a SIGPIPE that would end the process.
bool sendAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

// TCP keeps no message boundaries, so exactly n bytes are gathered here. A zero from recv means
// the peer closed, which counts as failure.
bool recvAll(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

// The same messages over a loopback TCP connection, one thread writing and reading in the same window.
Result runTcp() {
  int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr = tk::bindLoopback(ls);
  ::listen(ls, 1);
  int a = ::socket(AF_INET, SOCK_STREAM, 0);
  ::connect(a, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  // One thread can connect first and accept afterwards because the kernel completes the handshake
  // for a listening socket.
  int b = ::accept(ls, nullptr, nullptr);
  // Switches off Nagle's algorithm, which could otherwise hold small writes back and inflate the
  // latency that KCP is compared with.
  int one = 1;
  ::setsockopt(a, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  size_t count = kTotal / kMessage;
  std::vector<double> sentAt(count), lat;
  std::vector<char> msg(kMessage), buf(kMessage);
  size_t sent = 0, got = 0;
  double start = nowUs();
  while (got < count) {
    while (sent < count && sent - got < kInFlight) {
      std::memcpy(msg.data(), &sent, sizeof sent);
      sentAt[sent] = nowUs();
      if (!sendAll(a, msg.data(), msg.size())) return {};
      sent++;
    }
    // One message is read per turn, so after the first 256 writes the loop settles into one write
    // for each read.
    if (!recvAll(b, buf.data(), buf.size())) return {};
    size_t i;
    std::memcpy(&i, buf.data(), sizeof i);
    lat.push_back(nowUs() - sentAt[i]);
    got++;
  }
  Result r = finish(lat, nowUs() - start, kTotal);
  ::close(a);
  ::close(b);
  ::close(ls);
  return r;
}

// Averages over 1000 links to even out allocator rounding. The second reading must come before the
// release loop; the pointer list's own few bytes per link are included.
size_t idleLinkHeap() {
  constexpr int kLinks = 1000;
  std::vector<ikcp_block*> blocks;
  size_t before = mallinfo2().uordblks;
  for (int i = 0; i < kLinks; i++) {
    ikcp_block* k = ikcp_create(uint32_t(i), nullptr);
    ikcp_setmtu(k, 1400);
    ikcp_wndsize(k, 102400, 307200);
    blocks.push_back(k);
  }
  size_t after = mallinfo2().uordblks;
  for (auto* k : blocks) ikcp_release(k);
  return (after - before) / kLinks;
}

}  // namespace

int main() {
  // Runs first because every KCP line below is printed as a ratio to these figures.
  Result tcp = runTcp();
  std::printf("loopback TCP: %.1f MB/s, latency p50 %.3f ms p99 %.3f ms (anchor)\n", tcp.mbPerSec, tcp.p50Ms,
              tcp.p99Ms);
  for (bool fast : {true, false}) {
    for (double loss : {0.0, 0.01, 0.05}) {
      size_t peak = 0;
      Result k = runKcp(loss, fast, &peak);
      std::printf(
          "KCP via proxy (%s), %2.0f%% loss: %.1f MB/s (%.3f x TCP), latency p50 %.3f ms (%.1f x TCP) p99 %.3f ms "
          "(%.1f x TCP), peak heap in flight %zu KB\n",
          fast ? "fast mode" : "device link settings", loss * 100, k.mbPerSec, k.mbPerSec / tcp.mbPerSec, k.p50Ms,
          k.p50Ms / tcp.p50Ms, k.p99Ms, k.p99Ms / tcp.p99Ms, peak / 1024);
    }
  }
  std::printf("idle KCP link: %zu bytes of heap each\n", idleLinkHeap());
  return 0;
}
