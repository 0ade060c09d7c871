// Loopback figures of the transport: single-connection throughput at 0 %, 1 % and 3 % loss (the last with
// reordering, every message checked), the raw-UDP ceiling for datagrams of the same size (one datagram a call, and
// with the offload the transport itself uses), kernel TCP, the 1-byte message round trip against a raw-UDP
// ping-pong and one with the transport's threads, CPU per GB against SRT's file transfer over the same bytes (when
// srt-file-transmit is installed), and resident memory per connected socket. The goals' figures come in rounds
// taken in turns with their anchors, as min / median / max: --one (one connection, 20 runs), --loss (1 % against
// 0 % through the same proxy) and --many (1, 8 and 32 connections against as many raw-UDP pairs).
#include <arpa/inet.h>
#include <netinet/tcp.h>
#include <netinet/udp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/bench/bench_args.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"

namespace {

using Clock = std::chrono::steady_clock;
const int kMss = 1400;           // the library MTU the application sets
const int kPayload = kMss - 40;  // transport payload per datagram
const int kHeader = 16;          // the transport's header in front of each payload
const int kDatagram = kPayload + kHeader;
// Datagrams per offloaded send of the raw anchor: a 20000-byte message, the longest the transfers send, which
// leaves the transport as one train.
const int kTrain = 15;
const int64_t kBulkBytes = 200LL << 20;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long rssKb() {
  FILE* f = fopen("/proc/self/statm", "r");
  long pages = 0, resident = 0;
  if (f) {
    if (fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    fclose(f);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

UDTSOCKET connectTo(const sockaddr_in& peer, int fd = -1) {
  tk::UdtConnectOptions o;
  o.fd = fd;
  o.mss = kMss;
  UDTSOCKET u = tk::udtConnect(peer, o);
  if (u < 0) return -1;
  bool on = true;
  UDT::setsockopt(u, 0, UDT_SNDSYN, &on, sizeof on);
  return u;
}

tk::UdtResponder::Options responderOptions() {
  tk::UdtResponder::Options o;
  o.mss = kMss;
  return o;
}

// Context switches of this process so far (voluntary and forced): each is a thread that waited or was
// pre-empted, the cost of every hand-off between threads.
long contextSwitches() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_nvcsw + u.ru_nivcsw;
}

double cpuSeconds(int who = RUSAGE_SELF) {
  rusage u{};
  getrusage(who, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Datagrams the system dropped at a loopback UDP port because its receive buffer was full (the drops column
// of /proc/net/udp); -1 when the port is not listed.
long udpDrops(int port) {
  FILE* f = fopen("/proc/net/udp", "r");
  if (!f) return -1;
  char want[16];
  snprintf(want, sizeof want, ":%04X", port);
  char line[512];
  long drops = -1;
  while (drops < 0 && fgets(line, sizeof line, f)) {
    // Fields: slot, local address:port, ..., drops last.
    char* save = nullptr;
    char* field = strtok_r(line, " \n", &save);
    char* local = field ? strtok_r(nullptr, " \n", &save) : nullptr;
    if (!local || strlen(local) < 5 || strcmp(local + strlen(local) - 5, want) != 0) continue;
    char* last = local;
    while ((field = strtok_r(nullptr, " \n", &save))) last = field;
    drops = atol(last);
  }
  fclose(f);
  return drops;
}

struct Transfer {
  double mbps = 0;
  int64_t bytes = 0;
  bool intact = true;
  double seconds = 0;
  double cpuPerGB = 0;  // CPU seconds of both ends (this process) per GB moved
  double switchesPerDatagram = 0;
  long kernelDrops = -1;  // datagrams the receiving port's full system buffer dropped during the transfer
  // The sender's state at the end: the link capacity its peer reported (packets a second), which scales its
  // rate increase, and the pace it was sending at (packets a second).
  int capacity = 0;
  double pace = 0;
};

// Sends random-size messages (1..20000 bytes) for up to `bytes` or `capSeconds`; the responder checks every
// message against the same generator.
Transfer transfer(const sockaddr_in& to, tk::UdtResponder& resp, int64_t bytes, double capSeconds) {
  Transfer r;
  UDTSOCKET u = connectTo(to);
  tk::UdtResponder::Conn* c = u > 0 ? resp.accept(5000) : nullptr;
  if (!c) {
    r.intact = false;
    return r;
  }
  std::atomic<bool> stop{false};
  std::atomic<int64_t> sentMsgs{0};
  const long drops0 = udpDrops(resp.port());
  auto start = Clock::now();
  double cpu0 = cpuSeconds();
  long cs0 = contextSwitches();
  std::thread sender([&] {
    std::mt19937 rng(1);
    std::vector<char> m(20000);
    int64_t sent = 0;
    while (sent < bytes && !stop) {
      int len = 1 + int(rng() % 20000);
      uint32_t fill = rng();
      for (int i = 0; i < len; i += 4)
        memcpy(&m[size_t(i)], &fill, std::min(4, len - i)), fill = fill * 1664525u + 1013904223u;
      // Whole messages only (the in-order argument): a message that does not fit waits for room instead of
      // being cut in two. The wait sleeps rather than spins, so that the CPU figure is the transport's.
      int n;
      while ((n = UDT::sendmsg(u, m.data(), len, -1, true)) == 0 && !stop)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      if (n != len) {
        stop = true;
        break;
      }
      sent += len;
      ++sentMsgs;
    }
    stop = true;
  });
  std::mt19937 rng(1);
  std::vector<char> buf(20001), want(20000);
  int64_t got = 0, msgs = 0;
  while (true) {
    if (stop && msgs >= sentMsgs) break;
    if (secondsSince(start) > capSeconds) {
      stop = true;
      break;
    }
    int n = c->recvMsg(buf.data(), int(buf.size()), 200);
    if (n < 0) {
      fprintf(stderr, "receive failed after %lld messages (%lld sent)\n", (long long)msgs, (long long)sentMsgs.load());
      r.intact = false;
      break;
    }
    if (n == 0) continue;
    int len = 1 + int(rng() % 20000);
    uint32_t fill = rng();
    for (int i = 0; i < len; i += 4)
      memcpy(&want[size_t(i)], &fill, std::min(4, len - i)), fill = fill * 1664525u + 1013904223u;
    if (n != len || memcmp(buf.data(), want.data(), size_t(len)) != 0) {
      if (r.intact) fprintf(stderr, "message %lld differs: %d bytes, %d expected\n", (long long)msgs, n, len);
      r.intact = false;
    }
    got += n;
    ++msgs;
  }
  r.seconds = secondsSince(start);
  stop = true;
  sender.join();
  if (got > 0) {
    r.cpuPerGB = (cpuSeconds() - cpu0) / (double(got) / 1e9);
    r.switchesPerDatagram = double(contextSwitches() - cs0) / (double(got) / kPayload);
  }
  r.bytes = got;
  r.mbps = double(got) / r.seconds / 1e6;
  const long drops1 = udpDrops(resp.port());
  if (drops0 >= 0 && drops1 >= 0) r.kernelDrops = drops1 - drops0;
  if (CUDT* udt = UDTTable().lookup(u)) {
    r.capacity = udt->bandwidth();
    const double us = double(udt->sendInterval()) / double(CTimer::getCPUFrequency());
    r.pace = us > 0 ? 1e6 / us : 0;
  }
  UDT_LINGER_VALUE noLinger{0, 0};  // a capped run leaves data unsent: close at once
  UDT::setsockopt(u, 0, UDT_LINGER, &noLinger, sizeof noLinger);
  UDT::close(u);
  return r;
}

// The raw-UDP anchor: datagrams of the transport's size sent as fast as one sender thread can, counted (less
// their header) by one receiver thread. Without `offload` each system call sends one datagram and reads one;
// with it, the sender hands the system trains of kTrain datagrams that it cuts itself (segmentation offload)
// and the receiver takes joined trains whole (receive offload), as the transport does; a system that refuses
// either falls back to single datagrams for that side.
struct RawPair {
  int rx = -1;
  sockaddr_in to{};
  bool offload = false;
};

RawPair openRawPair(bool offload) {
  RawPair p;
  p.offload = offload;
  p.rx = socket(AF_INET, SOCK_DGRAM, 0);
  int big = 8 << 20;
  setsockopt(p.rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  p.to = tk::bindLoopback(p.rx);
  timeval tv{0, 100000};
  setsockopt(p.rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int on = 1;
  if (offload) setsockopt(p.rx, SOL_UDP, UDP_GRO, &on, sizeof on);
  return p;
}

// Payload bytes the receiver took until `stop`.
int64_t rawReceive(const RawPair& p, const std::atomic<bool>& stop) {
  std::vector<char> b(65536);
  int64_t bytes = 0;
  char control[CMSG_SPACE(sizeof(int))];
  while (!stop) {
    iovec iov{b.data(), b.size()};
    msghdr mh{};
    mh.msg_iov = &iov;
    mh.msg_iovlen = 1;
    mh.msg_control = control;
    mh.msg_controllen = sizeof control;
    ssize_t r = recvmsg(p.rx, &mh, 0);
    if (r <= kHeader) continue;
    int seg = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c))
      if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO) memcpy(&seg, CMSG_DATA(c), sizeof seg);
    const int64_t datagrams = seg > 0 ? (r + seg - 1) / seg : 1;
    bytes += r - datagrams * kHeader;
  }
  return bytes;
}

void rawSend(const RawPair& p, const std::atomic<bool>& stop) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  bool offload = p.offload;
  if (offload) {
    int seg = kDatagram;
    offload = setsockopt(s, SOL_UDP, UDP_SEGMENT, &seg, sizeof seg) == 0;
  }
  std::vector<char> d(size_t(kDatagram * (offload ? kTrain : 1)), 'u');
  while (!stop) {
    if (sendto(s, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&p.to), sizeof p.to) < 0 && offload &&
        (errno == EINVAL || errno == EIO || errno == EOPNOTSUPP)) {
      offload = false;
      d.resize(size_t(kDatagram));
    }
  }
  close(s);
}

// `n` raw-UDP pairs at once, each a sender thread and a receiver thread of its own: the aggregate MB/s
// received over `seconds`.
double rawUdpPairs(int n, double seconds, bool offload) {
  std::atomic<bool> stop{false};
  std::atomic<int64_t> total{0};
  std::vector<std::thread> threads;
  std::vector<RawPair> pairs;
  for (int i = 0; i < n; ++i) pairs.push_back(openRawPair(offload));
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] { total += rawReceive(pairs[size_t(i)], stop); });
    threads.emplace_back([&, i] { rawSend(pairs[size_t(i)], stop); });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  const double el = secondsSince(start);
  for (auto& t : threads) t.join();
  for (const RawPair& p : pairs) close(p.rx);
  return double(total.load()) / el / 1e6;
}

double rawUdp(double seconds, bool offload) { return rawUdpPairs(1, seconds, offload); }

double kernelTcp(int64_t total) {
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = tk::bindLoopback(ls);
  listen(ls, 1);
  std::thread tx([&] {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    std::vector<char> d(1 << 16, 't');
    int64_t sent = 0;
    while (sent < total) {
      ssize_t n = send(s, d.data(), size_t(std::min<int64_t>(int64_t(d.size()), total - sent)), 0);
      if (n <= 0) break;
      sent += n;
    }
    close(s);
  });
  int c = accept(ls, nullptr, nullptr);
  std::vector<char> b(1 << 16);
  int64_t got = 0;
  auto start = Clock::now();
  while (true) {
    ssize_t n = recv(c, b.data(), b.size(), 0);
    if (n <= 0) break;
    got += n;
  }
  double el = secondsSince(start);
  tx.join();
  close(c);
  close(ls);
  return double(got) / el / 1e6;
}

// The `pct` percentile of round-trip times (sorts them), 0 when there are none.
double percentile(std::vector<double>& us, int pct) {
  if (us.empty()) return 0;
  std::sort(us.begin(), us.end());
  return us[std::min(us.size() - 1, us.size() * size_t(pct) / 100)];
}

// The anchor of the round trip: a 1-byte datagram echoed by a thread that blocks in recv, over loopback.
double rawUdpPingPong(int rounds) {
  int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in aa = tk::bindLoopback(a), ba = tk::bindLoopback(b);
  timeval tv{0, 200000};
  setsockopt(a, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(b, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    char c[16];
    while (!stop) {
      ssize_t n = recv(b, c, sizeof c, 0);
      if (n > 0) sendto(b, c, size_t(n), 0, reinterpret_cast<sockaddr*>(&aa), sizeof aa);
    }
  });
  std::vector<double> us;
  char c[16];
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    sendto(a, "x", 1, 0, reinterpret_cast<sockaddr*>(&ba), sizeof ba);
    if (recv(a, c, sizeof c, 0) != 1) continue;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  stop = true;
  echo.join();
  close(a);
  close(b);
  return percentile(us, 50);
}

// A mutex-guarded queue of datagram bytes, handed from a receive thread to the thread that uses them.
struct Handoff {
  std::mutex mu;
  std::condition_variable cond;
  std::deque<char> q;
  void push(const char* d, size_t n) {
    {
      std::lock_guard<std::mutex> g(mu);
      q.insert(q.end(), d, d + n);
    }
    cond.notify_one();
  }
  bool tryPop(char& c) {
    std::lock_guard<std::mutex> g(mu);
    if (q.empty()) return false;
    c = q.front();
    q.pop_front();
    return true;
  }
};

// Reads every datagram of `fd` as the transport's receive worker does (a readiness wait of at most 10 ms,
// then a non-blocking read) and hands it on. With `ackTo`, each message handed on is answered, after the
// hand-off, with a 28-byte datagram to that address (as the transport acknowledges every message), and such
// datagrams coming in are read and dropped.
void receiveThread(int fd, Handoff& to, const std::atomic<bool>& stop, const sockaddr_in* ackTo) {
  char c[64];
  const char ack[28] = {};
  while (!stop) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 10) <= 0) continue;
    ssize_t n = recv(fd, c, sizeof c, MSG_DONTWAIT);
    if (n <= 0 || (ackTo && n == ssize_t(sizeof ack))) continue;
    to.push(c, size_t(n));
    if (ackTo) sendto(fd, ack, sizeof ack, 0, reinterpret_cast<const sockaddr*>(ackTo), sizeof *ackTo);
  }
}

// The second anchor of the round trip: the transport's thread structure without the transport. On each side
// a receive thread reads the datagrams and hands them on: at the echo side to an echo thread woken through a
// condition variable (as the responder's reader is woken), at the measuring side to the measuring thread,
// which spins with yield on the queue (as the round trip spins on UDT::recvmsg). Each reply is sent from the
// echo thread, each request from the measuring thread. One datagram each way, no acknowledgements: what is
// left between this and the transport is the transport's own work and its ACK traffic. With `acks` each
// receive thread also acknowledges every message to the other side (4 datagrams a round, as the transport
// puts on the wire), which leaves only the transport's own work.
double threadedUdpPingPong(int rounds, bool acks = false) {
  int a = socket(AF_INET, SOCK_DGRAM, 0), b = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in aa = tk::bindLoopback(a), ba = tk::bindLoopback(b);
  std::atomic<bool> stop{false};
  Handoff toEcho, toClient;
  std::thread serverRx([&] { receiveThread(b, toEcho, stop, acks ? &aa : nullptr); });
  std::thread clientRx([&] { receiveThread(a, toClient, stop, acks ? &ba : nullptr); });
  std::thread echo([&] {
    while (!stop) {
      char c;
      {
        std::unique_lock<std::mutex> lk(toEcho.mu);
        toEcho.cond.wait_for(lk, std::chrono::milliseconds(50), [&] { return !toEcho.q.empty() || stop; });
        if (toEcho.q.empty()) continue;
        c = toEcho.q.front();
        toEcho.q.pop_front();
      }
      sendto(b, &c, 1, 0, reinterpret_cast<sockaddr*>(&aa), sizeof aa);
    }
  });
  std::vector<double> us;
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    sendto(a, "x", 1, 0, reinterpret_cast<sockaddr*>(&ba), sizeof ba);
    char c;
    bool got = false;
    while (!(got = toClient.tryPop(c)) && Clock::now() - t0 < std::chrono::milliseconds(200)) std::this_thread::yield();
    if (got) us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  stop = true;
  toEcho.cond.notify_all();
  echo.join();
  serverRx.join();
  clientRx.join();
  close(a);
  close(b);
  return percentile(us, 50);
}

struct SrtRun {
  bool ran = false;
  double mbps = 0;
  double cpuPerGB = 0;  // both processes
};

// The outside anchor: SRT's file transfer of the same number of bytes over loopback, both ends as child
// processes, their CPU time taken from the kernel's accounting of the children.
SrtRun srtFileTransfer(int64_t bytes) {
  SrtRun r;
  const char* tool = "/usr/bin/srt-file-transmit";
  if (access(tool, X_OK) != 0) return r;
  std::string dir = tk::bench::folderTemplate("bench_srt");
  if (!mkdtemp(dir.data())) return r;
  std::string in = std::string(dir) + "/in", out = std::string(dir) + "/out";
  mkdir(in.c_str(), 0700);
  mkdir(out.c_str(), 0700);
  std::string file = in + "/data.bin";
  {
    FILE* f = fopen(file.c_str(), "wb");
    if (!f) return r;
    std::mt19937 rng(7);
    std::vector<uint32_t> block(1 << 16);
    for (int64_t left = bytes; left > 0;) {
      for (auto& w : block) w = rng();
      size_t n = size_t(std::min<int64_t>(left, int64_t(block.size() * 4)));
      fwrite(block.data(), 1, n, f);
      left -= int64_t(n);
    }
    fclose(f);
  }
  int probe = socket(AF_INET, SOCK_DGRAM, 0);
  int port = ntohs(tk::bindLoopback(probe).sin_port);
  close(probe);
  std::string listen = "srt://127.0.0.1:" + std::to_string(port) + "?mode=listener";
  std::string call = "srt://127.0.0.1:" + std::to_string(port);
  std::string src = "file://" + file, dst = "file://" + out + "/";
  auto spawn = [&](const std::string& a, const std::string& b) {
    pid_t pid = fork();
    if (pid == 0) {
      execl(tool, tool, "-q", a.c_str(), b.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  double cpu0 = cpuSeconds(RUSAGE_CHILDREN);
  pid_t rx = spawn(listen, dst);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  auto start = Clock::now();
  pid_t tx = spawn(src, call);
  int st = 0;
  bool ok = tx > 0 && waitpid(tx, &st, 0) == tx && WIFEXITED(st) && WEXITSTATUS(st) == 0;
  ok = rx > 0 && waitpid(rx, &st, 0) == rx && ok;
  double el = secondsSince(start);
  struct stat sb {};
  ok = ok && stat((out + "/data.bin").c_str(), &sb) == 0 && int64_t(sb.st_size) == bytes;
  if (ok) {
    r.ran = true;
    r.mbps = double(bytes) / el / 1e6;
    r.cpuPerGB = (cpuSeconds(RUSAGE_CHILDREN) - cpu0) / (double(bytes) / 1e9);
  }
  unlink(file.c_str());
  unlink((out + "/data.bin").c_str());
  rmdir(in.c_str());
  rmdir(out.c_str());
  rmdir(dir.c_str());
  return r;
}

struct RoundTrip {
  double p50 = 0, p99 = 0;
  double switches = 0;   // context switches of this process per round trip
  double datagrams = 0;  // datagrams on the wire per round trip, both ways (only when run through a proxy)
};

// 1-byte messages echoed by the responder, the measuring thread spinning on UDT::recvmsg (which never
// blocks). With `proxy` (a pass-through proxy in front of the responder) the datagrams of the rounds are
// counted as they pass it.
RoundTrip roundTrip(tk::UdtResponder& resp, int rounds, tk::ImpairmentProxy* proxy = nullptr) {
  RoundTrip r;
  UDTSOCKET u = connectTo(proxy ? proxy->address() : resp.address());
  tk::UdtResponder::Conn* c = u > 0 ? resp.accept(5000) : nullptr;
  if (!c) return r;
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    char b[16];
    while (!stop) {
      int n = c->recvMsg(b, sizeof b, 50);
      if (n > 0) c->sendMsg(b, n);
      if (n < 0) break;
    }
  });
  auto passed = [&] { return proxy ? proxy->up().received + proxy->down().received : 0; };
  std::vector<double> us;
  char b[16];
  long cs0 = contextSwitches();
  uint64_t d0 = passed();
  for (int i = 0; i < rounds; ++i) {
    auto t0 = Clock::now();
    UDT::sendmsg(u, "x", 1, -1, false);
    int n = 0;
    while ((n = UDT::recvmsg(u, b, sizeof b)) == 0) std::this_thread::yield();
    if (n < 0) break;
    us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
  }
  if (rounds > 0) r.switches = double(contextSwitches() - cs0) / rounds;
  // The last reply's ACK (and its answer) leave after the reply itself.
  if (proxy) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (proxy && !us.empty()) r.datagrams = double(passed() - d0) / double(us.size());
  stop = true;
  echo.join();
  UDT::close(u);
  r.p50 = percentile(us, 50);
  r.p99 = percentile(us, 99);
  return r;
}

// Datagrams on the wire per transport round trip, counted through a pass-through proxy (a separate run: the
// proxy's extra hop would distort the timed one).
double datagramsPerRoundTrip(int rounds) {
  tk::UdtResponder resp(responderOptions());
  tk::ImpairmentProxy proxy(resp.address(), 1);
  if (!proxy.start()) return 0;
  return roundTrip(resp, rounds, &proxy).datagrams;
}

// The round trip against both anchors, in one run: the raw-UDP ping-pong (the floor of any design) and the
// threaded one (the floor of this thread structure), with the datagrams each puts on the wire per round.
struct RoundTripFigures {
  RoundTrip ours;
  double ping = 0, threaded = 0, threadedAcks = 0;
  double ratioPing() const { return ping > 0 ? ours.p50 / ping : 0; }
  double ratioThreaded() const { return threaded > 0 ? ours.p50 / threaded : 0; }
  double ratioThreadedAcks() const { return threadedAcks > 0 ? ours.p50 / threadedAcks : 0; }
};

RoundTripFigures roundTripFigures(int rounds) {
  RoundTripFigures f;
  {
    tk::UdtResponder resp(responderOptions());
    f.ours = roundTrip(resp, rounds);
  }
  f.ping = rawUdpPingPong(rounds);
  f.threaded = threadedUdpPingPong(rounds);
  f.threadedAcks = threadedUdpPingPong(rounds, true);
  f.ours.datagrams = datagramsPerRoundTrip(std::min(rounds, 2000));
  return f;
}

void printRoundTrip(const char* prefix, const RoundTripFigures& f) {
  printf(
      "%sround trip p50 %.0f us p99 %.0f us, %.1f context switches and %.2f datagrams each; raw-UDP ping-pong %.0f "
      "us, threaded raw-UDP ping-pong %.0f us (2 datagrams each), threaded with an ACK per message %.0f us (4 "
      "datagrams each); p50 ratio %.2f against the raw, %.2f against the threaded, %.2f against the threaded with "
      "ACKs\n",
      prefix, f.ours.p50, f.ours.p99, f.ours.switches, f.ours.datagrams, f.ping, f.threaded, f.threadedAcks,
      f.ratioPing(), f.ratioThreaded(), f.ratioThreadedAcks());
}

// `n` transport connections at once, each with a sender thread of its own sending 20000-byte messages as fast
// as the connection takes them (blocking sends) and a reader of its own at the far end: the aggregate MB/s delivered
// over `seconds`. Each connection goes to a responder of its own (one far device each). With `sharedPort` the near ends
// all sit on one UDP port (bound onto one descriptor, as the engine binds every device link), so they share that port's
// send and receive workers; without it each near end has a port and workers of its own.
struct ManyFigures {
  double mbps = 0;
  int connected = 0;
  double cpuSeconds = 0;  // this process (both ends) over the measured span
};

ManyFigures manyConnections(int n, bool sharedPort, double seconds) {
  ManyFigures f;
  std::vector<std::unique_ptr<tk::UdtResponder>> resps;
  std::vector<UDTSOCKET> socks;
  std::vector<tk::UdtResponder::Conn*> conns;
  int fd = -1;
  if (sharedPort) {
    fd = socket(AF_INET, SOCK_DGRAM, 0);
    tk::bindLoopback(fd);
  }
  for (int i = 0; i < n; ++i) {
    resps.push_back(std::make_unique<tk::UdtResponder>(responderOptions()));
    UDTSOCKET u = connectTo(resps.back()->address(), fd);
    tk::UdtResponder::Conn* c = u > 0 ? resps.back()->accept(5000) : nullptr;
    if (!c) {
      if (u > 0) UDT::close(u);
      break;
    }
    socks.push_back(u);
    conns.push_back(c);
  }
  f.connected = int(socks.size());
  std::atomic<bool> stop{false};
  std::atomic<int64_t> delivered{0};
  std::vector<std::thread> threads;
  for (size_t i = 0; i < socks.size(); ++i) {
    threads.emplace_back([&, i] {
      // Parts of a message are taken as they fit (not the whole-only send), so the sender blocks in the
      // transport while its buffer is full instead of polling it.
      std::vector<char> m(20000, 'm');
      while (!stop)
        if (UDT::sendmsg(socks[i], m.data(), int(m.size()), -1, false) < 0) break;
    });
    threads.emplace_back([&, i] {
      std::vector<char> b(20001);
      while (!stop) {
        int r = conns[i]->recvMsg(b.data(), int(b.size()), 50);
        if (r < 0) break;
        delivered.fetch_add(r, std::memory_order_relaxed);
      }
    });
  }
  // The connections reach their pace before the span is measured.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const int64_t bytes0 = delivered.load();
  const double cpu0 = cpuSeconds();
  const auto start = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  const int64_t bytes1 = delivered.load();
  f.cpuSeconds = cpuSeconds() - cpu0;
  f.mbps = double(bytes1 - bytes0) / secondsSince(start) / 1e6;
  stop = true;
  for (auto& t : threads) t.join();
  for (UDTSOCKET u : socks) {
    UDT_LINGER_VALUE noLinger{0, 0};
    UDT::setsockopt(u, 0, UDT_LINGER, &noLinger, sizeof noLinger);
    UDT::close(u);
  }
  resps.clear();
  if (fd >= 0) close(fd);
  return f;
}

// Memory of connected sockets, measured in this process while the responder runs in a child process.
void memoryPerSocket(double& kb1, double& kb64) {
  int portPipe[2], stopPipe[2];
  if (pipe(portPipe) != 0 || pipe(stopPipe) != 0) return;
  pid_t pid = fork();
  if (pid == 0) {
    close(portPipe[0]);
    close(stopPipe[1]);
    {
      tk::UdtResponder resp(responderOptions());
      int port = resp.port();
      if (write(portPipe[1], &port, sizeof port) != sizeof port) _exit(1);
      char ch;
      if (read(stopPipe[0], &ch, 1) < 0) _exit(1);
    }
    _exit(0);
  }
  close(portPipe[1]);
  close(stopPipe[0]);
  int port = 0;
  if (read(portPipe[0], &port, sizeof port) != sizeof port) return;
  sockaddr_in to = tk::loopbackAddr("127.0.0.1", uint16_t(port));

  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  tk::bindLoopback(fd);
  UDT::startup();
  // A first socket brings up the port's multiplexer; its threads and pool are not per-socket memory.
  UDTSOCKET warm = connectTo(to, fd);
  long base = rssKb();
  UDTSOCKET one = connectTo(to, fd);
  UDT::sendmsg(one, "m", 1, -1, false);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kb1 = double(rssKb() - base);
  std::vector<UDTSOCKET> more;
  long base64 = rssKb();
  for (int i = 0; i < 64; ++i) {
    UDTSOCKET s = connectTo(to, fd);
    UDT::sendmsg(s, "m", 1, -1, false);
    more.push_back(s);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  kb64 = double(rssKb() - base64) / 64.0;
  for (UDTSOCKET s : more) UDT::close(s);
  UDT::close(one);
  UDT::close(warm);
  UDT::cleanup();
  close(fd);
  if (write(stopPipe[1], "x", 1) < 0) {
  }
  close(stopPipe[1]);
  waitpid(pid, nullptr, 0);
}

// Min / median / max of a figure's rounds.
struct Spread {
  double min = 0, median = 0, max = 0;
};

Spread spreadOf(std::vector<double> v) {
  Spread s;
  if (v.empty()) return s;
  std::sort(v.begin(), v.end());
  s.min = v.front();
  s.max = v.back();
  const size_t n = v.size();
  s.median = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  return s;
}

void printSpread(const char* what, const std::vector<double>& v) {
  const Spread s = spreadOf(v);
  printf("  %s: %.2f / %.2f / %.2f (min / median / max of %zu)\n", what, s.min, s.median, s.max, v.size());
}

double loadAverage() {
  double l[1] = {0};
  return getloadavg(l, 1) == 1 ? l[0] : -1;
}

}  // namespace

// Connections at once (1, 8 and 32, or `only` alone), `rounds` rounds in turns: in each, as many raw-UDP pairs
// sending one datagram a call, as many with the transport's offload (trains cut by the system, joined trains
// read whole), then the connections each on a port of its own and all on one shared port; every figure as a
// ratio against the anchors of its own round. `ownOnly` leaves out the shared port.
int manyFigures(int rounds, int only, bool ownOnly) {
  const double kSeconds = 3;
  for (int n : {1, 8, 32}) {
    if (only > 0 && n != only) continue;
    std::vector<double> ownPlain, ownOffload, sharedPlain, sharedOffload;
    for (int r = 0; r < rounds; ++r) {
      const double load = loadAverage();
      const double raw = rawUdpPairs(n, kSeconds, false);
      const double rawOff = rawUdpPairs(n, kSeconds, true);
      const ManyFigures own = manyConnections(n, false, kSeconds);
      ManyFigures shared;
      if (!ownOnly) shared = manyConnections(n, true, kSeconds);
      char sharedText[128] = "";
      if (!ownOnly)
        snprintf(sharedText, sizeof sharedText, ", shared port %.1f MB/s (%d connected, %.2f CPU s/s)", shared.mbps,
                 shared.connected, shared.cpuSeconds / kSeconds);
      printf(
          "%2d connections, round %d (load %.0f): own ports %.1f MB/s (%d connected, %.2f CPU s/s)%s; %d raw-UDP pairs "
          "%.1f MB/s one datagram a call, %.1f MB/s offloaded\n",
          n, r + 1, load, own.mbps, own.connected, own.cpuSeconds / kSeconds, sharedText, n, raw, rawOff);
      ownPlain.push_back(raw > 0 ? own.mbps / raw : 0);
      ownOffload.push_back(rawOff > 0 ? own.mbps / rawOff : 0);
      sharedPlain.push_back(raw > 0 ? shared.mbps / raw : 0);
      sharedOffload.push_back(rawOff > 0 ? shared.mbps / rawOff : 0);
    }
    printf("%2d connections against as many raw-UDP pairs of the same round:\n", n);
    printSpread("own ports / offloaded pairs", ownOffload);
    printSpread("own ports / one datagram a call", ownPlain);
    if (!ownOnly) {
      printSpread("shared port / offloaded pairs", sharedOffload);
      printSpread("shared port / one datagram a call", sharedPlain);
    }
  }
  UDT::cleanup();
  return 0;
}

// One connection at 0 % loss, `runs` runs of the 200 MB transfer, each in turn with both raw-UDP anchors: every
// run against its median (the goal: none below 0.7 of it), and the figure against each anchor of its run.
int oneConnection(int runs) {
  std::vector<double> mbps, plain, offload;
  bool intact = true;
  for (int r = 0; r < runs; ++r) {
    const double load = loadAverage();
    const double raw = rawUdp(1.0, false);
    const double rawOff = rawUdp(1.0, true);
    Transfer t;
    {
      tk::UdtResponder resp(responderOptions());
      t = transfer(resp.address(), resp, kBulkBytes, 30);
    }
    intact = intact && t.intact;
    printf(
        "run %2d (load %.0f): %.1f MB/s, %.2f context switches a datagram, %.2f CPU s per GB; raw UDP %.1f MB/s one "
        "datagram a call, %.1f MB/s offloaded\n",
        r + 1, load, t.mbps, t.switchesPerDatagram, t.cpuPerGB, raw, rawOff);
    mbps.push_back(t.mbps);
    plain.push_back(raw > 0 ? t.mbps / raw : 0);
    offload.push_back(rawOff > 0 ? t.mbps / rawOff : 0);
  }
  const double median = spreadOf(mbps).median;
  std::vector<double> toMedian;
  for (double m : mbps) toMedian.push_back(median > 0 ? m / median : 0);
  printf("one connection, 0%% loss, %d runs (median %.1f MB/s):\n", runs, median);
  printSpread("run / median of the runs (goal: min >= 0.7)", toMedian);
  printSpread("run / raw UDP offloaded, same run", offload);
  printSpread("run / raw UDP one datagram a call, same run", plain);
  UDT::cleanup();
  return intact ? 0 : 1;
}

// The same transfer through the impairment proxy at 0 % and at 1 % loss, `rounds` rounds in turns: 1 % against
// 0 % of the same round.
int lossFigures(int rounds) {
  const int64_t kBytes = 100LL << 20;
  std::vector<double> ratio;
  bool intact = true;
  for (int r = 0; r < rounds; ++r) {
    const double load = loadAverage();
    Transfer at[2];
    for (int k = 0; k < 2; ++k) {
      tk::UdtResponder resp(responderOptions());
      tk::ImpairmentProxy proxy(resp.address(), uint64_t(1 + r));
      proxy.start();
      tk::Impairment imp;
      imp.drop = k == 0 ? 0 : 0.01;
      proxy.setBoth(imp);
      at[k] = transfer(proxy.address(), resp, kBytes, 10);
      intact = intact && at[k].intact;
    }
    printf(
        "round %d (load %.0f): through the proxy 0%% loss %.1f MB/s, 1%% loss %.1f MB/s (%lld MB in %.1f s); at the "
        "end of the 1%% run the sender was told a capacity of %d packets/s and paced at %.0f packets/s\n",
        r + 1, load, at[0].mbps, at[1].mbps, (long long)(at[1].bytes >> 20), at[1].seconds, at[1].capacity, at[1].pace);
    ratio.push_back(at[0].mbps > 0 ? at[1].mbps / at[0].mbps : 0);
  }
  printSpread("1% loss / 0% loss through the same proxy, same round (goal: >= 0.12)", ratio);
  UDT::cleanup();
  return intact ? 0 : 1;
}

// Only the figures a change of the transport's core must keep: the raw-UDP anchor, the 0 % loss transfer and
// the 1-byte round trip, so that two builds can be compared run against run.
int coreFigures(bool withSrt) {
  double raw = rawUdp(1.0, false);
  double rawOff = rawUdp(1.0, true);
  Transfer t0;
  {
    tk::UdtResponder resp(responderOptions());
    t0 = transfer(resp.address(), resp, kBulkBytes, 30);
    printf("core: 0%% loss transfer: %ld datagrams dropped by the receiving port's full system buffer\n",
           t0.kernelDrops);
  }
  RoundTripFigures rt = roundTripFigures(2000);
  printf("core: context switches %.2f per data datagram, %.1f per round trip; CPU %.2f s per GB\n",
         t0.switchesPerDatagram, rt.ours.switches, t0.cpuPerGB);
  if (withSrt) {
    SrtRun srt = srtFileTransfer(kBulkBytes);
    if (srt.ran && srt.cpuPerGB > 0)
      printf("core: SRT %.2f CPU s per GB; transport/SRT CPU per GB %.2f\n", srt.cpuPerGB, t0.cpuPerGB / srt.cpuPerGB);
  }
  printf(
      "core: raw UDP %.1f MB/s one datagram a call, %.1f MB/s offloaded; transport 0%% loss %.1f MB/s (%.2f of the "
      "first, %.2f of the offloaded)\n",
      raw, rawOff, t0.mbps, raw > 0 ? t0.mbps / raw : 0, rawOff > 0 ? t0.mbps / rawOff : 0);
  printRoundTrip("core: ", rt);
  UDT::cleanup();
  return t0.intact ? 0 : 1;
}

TK_BENCH_USAGE(
    "[--full | --core [--srt] | --one [RUNS] | --loss [ROUNDS] | --many [ROUNDS [N [own]]] | --many N shared|own | "
    "--rtt [ROUNDS]]",
    "  (no option)         every figure once\n"
    "  --full              the 3 % loss transfer runs to its end however long it takes\n"
    "  --core [--srt]      the figures a change of the transport's core must keep (with SRT's file transfer)\n"
    "  --one [RUNS]        one connection against raw UDP, RUNS runs (20)\n"
    "  --loss [ROUNDS]     1 % loss against 0 % through the same proxy (5 rounds)\n"
    "  --many [ROUNDS [N [own]]]  1, 8 and 32 connections (or N alone; own: no shared port) (5 rounds)\n"
    "  --many N shared|own N connections on one shared port or on a port each, once\n"
    "  --rtt [ROUNDS]      the 1-byte message round trip (20000 rounds)\n");

// --full: the 3 % loss run moves all 200 MB however long it takes (several minutes), instead of stopping
// after 20 s. --core: only the raw-UDP anchors, the 0 % loss transfer and the round trip (--core --srt: and
// SRT's CPU per GB as the anchor of the transfer's CPU). --rtt [rounds]: only the round trip, 20,000 rounds unless
// given, against the raw-UDP and the threaded raw-UDP ping-pong (without and with ACKs). --one [runs]: one
// connection's 0 % loss transfer, 20 runs unless given, each with both raw-UDP anchors. --loss [rounds]: 1 %
// against 0 % loss through the same proxy, 5 rounds unless given. --many [rounds [N [own]]]: 1, 8 and 32
// connections (or N alone; `own`: own ports only) against as many raw-UDP pairs, 5 rounds unless given;
// --many N shared|own: that one case once (for a profile).
int main(int argc, char** argv) {
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::string mode = argc > 1 ? argv[1] : "";
  auto count = [&](int i, int otherwise) { return argc > i ? std::max(1, atoi(argv[i])) : otherwise; };
  bool full = mode == "--full";
  if (mode == "--core") return coreFigures(argc > 2 && std::string(argv[2]) == "--srt");
  if (mode == "--one") return oneConnection(count(2, 20));
  if (mode == "--loss") return lossFigures(count(2, 5));
  if (mode == "--many") {
    if (argc > 3 && (std::string(argv[3]) == "shared" || std::string(argv[3]) == "own")) {
      const int n = std::max(1, atoi(argv[2]));
      const ManyFigures f = manyConnections(n, std::string(argv[3]) == "shared", 3);
      printf("%d connections (%s port): %.1f MB/s, %d connected, %.2f CPU s/s\n", n, argv[3], f.mbps, f.connected,
             f.cpuSeconds / 3);
      UDT::cleanup();
      return 0;
    }
    return manyFigures(count(2, 5), argc > 3 ? atoi(argv[3]) : 0, argc > 4 && std::string(argv[4]) == "own");
  }
  if (mode == "--rtt") {
    const int rounds = count(2, 20000);
    printRoundTrip("", roundTripFigures(rounds));
    UDT::cleanup();
    return 0;
  }
  double kb1 = 0, kb64 = 0;
  memoryPerSocket(kb1, kb64);  // first: forks before this process starts any other thread

  printf("transport loopback bench (segment size %d, payload %d bytes per datagram)\n", kMss, kPayload);
  double raw = rawUdp(1.0, false);
  double rawOff = rawUdp(1.0, true);
  printf(
      "raw UDP ceiling (%d-byte datagrams, no reliability): %.1f MB/s one datagram a call, %.1f MB/s offloaded "
      "(trains of %d cut by the system, joined trains read whole, as the transport sends and reads)\n",
      kDatagram, raw, rawOff, kTrain);
  double tcp = kernelTcp(kBulkBytes);
  printf("kernel TCP: %.1f MB/s\n", tcp);

  Transfer t0, tp, t1, t3;
  {
    tk::UdtResponder resp(responderOptions());
    t0 = transfer(resp.address(), resp, kBulkBytes, 30);
  }
  printf("transport, 0%% loss: %.1f MB/s (%lld MB in %.2f s, %s)\n", t0.mbps, (long long)(t0.bytes >> 20), t0.seconds,
         t0.intact ? "intact" : "CORRUPT");
  {
    // The anchor of the 1 % loss figure: the same transfer through the same proxy with nothing lost.
    tk::UdtResponder resp(responderOptions());
    tk::ImpairmentProxy proxy(resp.address(), 1);
    proxy.start();
    tp = transfer(proxy.address(), resp, kBulkBytes, 15);
  }
  printf("transport, 0%% loss through the impairment proxy: %.1f MB/s\n", tp.mbps);
  {
    tk::UdtResponder resp(responderOptions());
    tk::ImpairmentProxy proxy(resp.address(), 1);
    proxy.start();
    tk::Impairment imp;
    imp.drop = 0.01;
    proxy.setBoth(imp);
    t1 = transfer(proxy.address(), resp, kBulkBytes, 15);
  }
  printf("transport, 1%% loss (through the impairment proxy): %.1f MB/s (%lld MB in %.2f s, %s)\n", t1.mbps,
         (long long)(t1.bytes >> 20), t1.seconds, t1.intact ? "intact" : "CORRUPT");
  {
    tk::UdtResponder resp(responderOptions());
    tk::ImpairmentProxy proxy(resp.address(), 3);
    proxy.start();
    tk::Impairment imp;
    imp.drop = 0.03;
    imp.reorder = 0.01;
    proxy.setBoth(imp);
    t3 = transfer(proxy.address(), resp, kBulkBytes, full ? 3600 : 20);
  }
  printf("transport, 3%% loss + 1%% reorder: %.1f MB/s (%lld of %lld MB in %.2f s, every message %s)\n", t3.mbps,
         (long long)(t3.bytes >> 20), (long long)(kBulkBytes >> 20), t3.seconds,
         t3.intact ? "exactly once, in order, intact" : "NOT intact");

  RoundTripFigures rt = roundTripFigures(2000);
  printf(
      "1-byte message round trip: p50 %.0f us, p99 %.0f us, %.1f context switches and %.2f datagrams per round "
      "trip\n",
      rt.ours.p50, rt.ours.p99, rt.ours.switches, rt.ours.datagrams);
  printf(
      "raw-UDP 1-byte ping-pong: p50 %.0f us; threaded raw-UDP ping-pong (a receive thread on each side): p50 "
      "%.0f us (2 datagrams per round trip each); the same with an ACK per message: p50 %.0f us (4 datagrams)\n",
      rt.ping, rt.threaded, rt.threadedAcks);
  printf(
      "round trip p50 ratio: %.2f against the raw-UDP ping-pong, %.2f against the threaded one, %.2f against the "
      "threaded one with ACKs\n",
      rt.ratioPing(), rt.ratioThreaded(), rt.ratioThreadedAcks());
  SrtRun srt = srtFileTransfer(kBulkBytes);
  if (srt.ran)
    printf("SRT file transfer (srt-file-transmit, same %lld MB over loopback): %.1f MB/s, %.2f CPU s per GB\n",
           (long long)(kBulkBytes >> 20), srt.mbps, srt.cpuPerGB);
  else
    printf("SRT file transfer: not measured (srt-file-transmit missing or failed)\n");
  printf("transport CPU (both ends) at 0%% loss: %.2f s per GB, %.2f context switches per data datagram\n", t0.cpuPerGB,
         t0.switchesPerDatagram);
  printf("resident memory per connected socket: %.0f KB (1 socket), %.0f KB (64 sockets)\n", kb1, kb64);
  printf(
      "ratios: transport/raw UDP at 0%% loss %.2f against one datagram a call, %.2f against offloaded; 1%% loss/0%% "
      "loss through the same proxy %.2f; transport/TCP %.2f; raw UDP/TCP %.2f one datagram a call, %.2f offloaded\n",
      raw > 0 ? t0.mbps / raw : 0, rawOff > 0 ? t0.mbps / rawOff : 0, tp.mbps > 0 ? t1.mbps / tp.mbps : 0,
      tcp > 0 ? t0.mbps / tcp : 0, tcp > 0 ? raw / tcp : 0, tcp > 0 ? rawOff / tcp : 0);
  printf(
      "targets: transport/raw UDP offloaded at 0%% loss %.2f; transport/SRT CPU per GB %s (<= 1); round trip "
      "p50/raw-UDP ping-pong %.2f (<= 1.3); memory per socket at 64 sockets %.0f KB (<= 32); --one, --loss and "
      "--many give the goals' rounds\n",
      rawOff > 0 ? t0.mbps / rawOff : 0,
      srt.ran && srt.cpuPerGB > 0 ? std::to_string(t0.cpuPerGB / srt.cpuPerGB).substr(0, 4).c_str() : "n/a",
      rt.ratioPing(), kb64);
  UDT::cleanup();
  return (t0.intact && tp.intact && t1.intact && t3.intact) ? 0 : 1;
}
