// Loopback figures of the SDK's reliable-UDP transport, each printed as a ratio against its anchor in the
// same run: single-connection throughput at 0 % and 1 % loss against raw UDP of the same datagram size
// and against the classic reliable-UDP transport; 16 connections sharing one port; the 1-byte round
// trip; the SDK allocator against malloc.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "VtlSDK/src/kernel/vtl_mem.h"
#include "VtlSDK/src/rudp/api.h"
#include "qlmsdk/QLUDT/api.h"
#include "qlmsdk/QLUDT/udt.h"
#include "testkit/net/impairment_proxy.h"
#include "testkit/net/udp.h"
#include "testkit/udt/udt_connect_fixture.h"
#include "testkit/udt/udt_responder.h"

namespace vu = VTL_UDT::UDT;
using Clock = std::chrono::steady_clock;

namespace {

// Both transports are set against the same 1500-byte packet size, so kMss also goes into the
// classic transport's options on each side.
constexpr int kMss = 1500;
// 1500 - 56 gives 1444 data bytes. rawUdp adds 28 back and sends 1472-byte datagrams, which with
// 20 bytes of IPv4 header and 8 of UDP header come to exactly 1500 on the wire.
constexpr int kPayload = kMss - 56;  // bytes of data per datagram
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

sockaddr_in loopback(uint16_t port) { return tk::loopbackAddr("127.0.0.1", port); }

// Floods a loopback socket from a second thread for the given time and counts what the receiver
// gets, not what was sent, so datagrams dropped on a full receive buffer do not raise the figure.
// The result is in millions of bytes per second.
double rawUdp(double seconds) {
  int rx = socket(AF_INET, SOCK_DGRAM, 0);
  // Asks for 8 MiB. The kernel caps the request at net.core.rmem_max, the limit that main prints
  // first.
  int big = 8 << 20;
  setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  // Port 0 lets the kernel choose. getsockname then writes the chosen port back into a, which the
  // sender thread uses as its destination, so the thread must start after that call.
  sockaddr_in a = loopback(0);
  bind(rx, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(rx, reinterpret_cast<sockaddr*>(&a), &l);
  // The 100 ms receive timeout brings the loop back to its clock check even when no datagram
  // arrives; recv then returns -1, which the n > 28 test leaves uncounted.
  timeval tv{0, 100000};
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::atomic<bool> stop{false};
  std::thread tx([&] {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<char> d(size_t(kPayload + 28), 'u');
    while (!stop) sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    close(s);
  });
  std::vector<char> b(65536);
  int64_t bytes = 0;
  auto start = Clock::now();
  while (since(start) < seconds) {
    ssize_t n = recv(rx, b.data(), b.size(), 0);
    // Counts 28 bytes of each datagram as header: a 1472-byte datagram adds 1444, the same data
    // size that kPayload names.
    if (n > 28) bytes += n - 28;
  }
  double el = since(start);
  // The sender holds a and stop by reference, so it has to be joined before this function returns.
  // The elapsed time is taken first, which keeps the teardown out of the rate.
  stop = true;
  tx.join();
  close(rx);
  return double(bytes) / el / 1e6;
}

// Owns one listening stream socket on a loopback port picked by the system. port is usable once
// the constructor returns, and the destructor closes the socket, so a Listener has to outlive the
// accepts made on its id.
struct Listener {
  int id = vu::socket(AF_INET, 1, 0);
  uint16_t port = 0;
  explicit Listener(int backlog) {
    sockaddr_in a = loopback(0);
    vu::bind(id, reinterpret_cast<sockaddr*>(&a), sizeof a);
    vu::listen(id, backlog);
    int len = sizeof a;
    vu::getsockname(id, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { vu::close(id); }
};

// Bytes per second moved from `from` to `to` (stream), up to `bytes` or `cap` seconds.
double pump(int from, int to, int64_t bytes, double cap) {
  // One thread sends while the caller's thread receives and keeps the time. This function closes
  // from on the way out but leaves to open, so the caller closes only the receiving end.
  std::atomic<bool> stop{false};
  std::thread s([&] {
    std::vector<char> d(1 << 20, 's');
    int64_t sent = 0;
    // Each send offers the whole 1 MiB buffer without trimming the last one, so the sender can
    // pass the target by less than 1 MiB.
    while (!stop && sent < bytes) {
      int n = vu::send(from, d.data(), int(d.size()), 0);
      if (n < 0) break;
      sent += n;
    }
  });
  std::vector<char> b(1 << 20);
  int64_t got = 0;
  auto start = Clock::now();
  while (got < bytes && since(start) < cap) {
    int n = vu::recv(to, b.data(), int(b.size()), 0);
    // An error ends the loop early, and the rate then covers just the bytes received up to that
    // point.
    if (n < 0) break;
    got += n;
  }
  double el = since(start);
  stop = true;
  // With linger off, the close below does not wait for data that is still unsent, which matters
  // when the time cap ended the run.
  VTL_UDT::UDTLinger off{0, 0};
  vu::setsockopt(from, 0, VTL_UDT::UDT_LINGER, &off, sizeof off);
  vu::close(from);  // releases a sender blocked on a full buffer
  // Setting stop is not enough to end the thread, because it is read only between sends. The join
  // must therefore come after the close.
  s.join();
  // Decimal megabytes: 268,435,456 bytes in 2 s give 134.2.
  return double(got) / el / 1e6;
}

// Measures one connection with client and server in this process. Without loss the client connects
// straight to the listener; with loss it connects to the proxy's address instead. A failed connect
// gives 0, which main's ratio lines test for before dividing by it.
double rudpOnce(double loss, int64_t bytes) {
  Listener l(4);
  tk::ImpairmentProxy proxy(loopback(l.port), 7);
  sockaddr_in to = loopback(l.port);
  if (loss > 0) {
    tk::Impairment imp;
    imp.drop = loss;
    proxy.setBoth(imp);
    proxy.start();
    to = proxy.address();
  }
  int c = vu::socket(AF_INET, 1, 0);
  if (vu::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return 0;
  int s = vu::accept(l.id, nullptr, nullptr);
  // pump has closed c by the time it returns, so only s is left to close here.
  double r = pump(c, s, bytes, 10.0);
  vu::close(s);
  return r;
}

// The counterpart of rudpOnce for the classic transport, with the same byte target, proxy setup
// and 10 s limit. It moves 16 KiB messages instead of a byte stream, and returns 0 if the
// connection cannot be made.
double classicOnce(double loss, int64_t bytes) {
  tk::UdtResponder::Options o;
  o.mss = kMss;
  tk::UdtResponder resp(o);
  tk::ImpairmentProxy proxy(resp.address(), 7);
  sockaddr_in to = resp.address();
  if (loss > 0) {
    tk::Impairment imp;
    imp.drop = loss;
    proxy.setBoth(imp);
    proxy.start();
    to = proxy.address();
  }
  tk::UdtConnectOptions co;
  co.mss = kMss;
  UDTSOCKET u = tk::udtConnect(to, co);
  if (u < 0) return 0;
  // Blocking sends make sendmsg wait for buffer space. Without that, a full buffer would return an
  // error and end the sender loop at once.
  bool on = true;
  ::UDT::setsockopt(u, 0, UDT_SNDSYN, &on, sizeof on);
  tk::UdtResponder::Conn* c = resp.accept(5000);
  if (!c) return 0;
  std::atomic<bool> stop{false};
  std::thread s([&] {
    std::vector<char> m(16384, 'c');
    int64_t sent = 0;
    while (!stop && sent < bytes) {
      // A time-to-live of -1 means that a message never expires, and true asks for in-order
      // delivery, so loss costs retransmissions rather than missing data.
      int n = ::UDT::sendmsg(u, m.data(), int(m.size()), -1, true);
      if (n < 0) break;
      sent += n;
    }
  });
  // Larger than the 16384-byte messages, so each one fits whole in a single receive.
  std::vector<char> b(20000);
  int64_t got = 0;
  auto start = Clock::now();
  while (got < bytes && since(start) < 10.0) {
    int n = c->recvMsg(b.data(), int(b.size()), 200);
    if (n < 0) break;
    got += n;
  }
  double el = since(start);
  // Same order as in pump: stop, close to release a blocked send, then join.
  stop = true;
  ::UDT::close(u);
  s.join();
  return double(got) / el / 1e6;
}

// Sends one byte and waits for its echo, up to 1000 times in strict turn, so each sample is one
// full trip through both ends with nothing else queued. An early failure leaves fewer samples.
void roundTrip(double* p50, double* p99) {
  Listener l(4);
  sockaddr_in to = loopback(l.port);
  int c = vu::socket(AF_INET, 1, 0);
  vu::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
  int s = vu::accept(l.id, nullptr, nullptr);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    char b;
    while (!stop && vu::recv(s, &b, 1, 0) == 1) vu::send(s, &b, 1, 0);
  });
  std::vector<double> us;
  for (int i = 0; i < 1000; ++i) {
    auto t = Clock::now();
    char b = 'p';
    vu::send(c, &b, 1, 0);
    if (vu::recv(c, &b, 1, 0) != 1) break;
    us.push_back(since(t) * 1e6);
  }
  // The echo thread may be waiting in recv, where it cannot see stop. Both sockets are closed
  // before the join so that it can come out.
  stop = true;
  vu::close(c);
  vu::close(s);
  echo.join();
  // The percentiles are read by index from sorted samples: with 1000 of them, p50 is element 500
  // and p99 element 990. With no samples both are 0.
  std::sort(us.begin(), us.end());
  *p50 = us.empty() ? 0 : us[us.size() / 2];
  *p99 = us.empty() ? 0 : us[us.size() * 99 / 100];
}

// Times allocate-and-free pairs three ways over the same run of sizes, 16 to 271 bytes from 16 +
// (i & 255), and returns pairs per second through the pointers.
void allocator(double* sdk, double* warm, double* libc) {
  constexpr int kPairs = 2000000;
  auto t = Clock::now();
  // Runs a twentieth of the pairs, 100,000 instead of 2,000,000, and the rate below divides by
  // that same smaller count.
  for (int i = 0; i < kPairs / 20; ++i) {  // every pair empties its slab: a map and an unmap each
    void* p = vtl_mem_malloc(size_t(16 + (i & 255)), __FILE__, __LINE__);
    vtl_mem_free(p, __FILE__, __LINE__);
  }
  *sdk = kPairs / 20 / since(t);
  // The same with one live block in every size class in use, so slabs stay mapped.
  std::vector<void*> keep;
  for (int n = 16; n < 16 + 256; n += 16) keep.push_back(vtl_mem_malloc(size_t(n), __FILE__, __LINE__));
  t = Clock::now();
  for (int i = 0; i < kPairs; ++i) {
    void* p = vtl_mem_malloc(size_t(16 + (i & 255)), __FILE__, __LINE__);
    vtl_mem_free(p, __FILE__, __LINE__);
  }
  *warm = kPairs / since(t);
  // The kept blocks may go only after the warm rate is taken, since they are what holds the slabs
  // mapped during the loop.
  for (void* p : keep) vtl_mem_free(p, __FILE__, __LINE__);
  t = Clock::now();
  for (int i = 0; i < kPairs; ++i) {
    void* p = malloc(size_t(16 + (i & 255)));
    // The empty asm takes p as input and claims to touch memory, so the compiler cannot drop the
    // malloc and free pair as having no effect.
    asm volatile("" : : "r"(p) : "memory");
    free(p);
  }
  *libc = kPairs / since(t);
}

}  // namespace

int main() {
  // Line buffering makes each result row appear as soon as it is printed, even when the output
  // goes to a pipe or a file.
  setvbuf(stdout, nullptr, _IOLBF, 0);
  ::UDT::startup();
  long rmem = 0;
  if (FILE* f = fopen("/proc/sys/net/core/rmem_max", "r")) {
    if (fscanf(f, "%ld", &rmem) != 1) rmem = 0;
    fclose(f);
  }
  printf("net.core.rmem_max = %ld bytes: the 12,288,000-byte UDP receive buffer is capped to it\n", rmem);
  const int64_t kBulk = 256LL << 20;
  // This figure is the divisor of every "x raw UDP" ratio below.
  double raw = rawUdp(1.0);
  printf("raw UDP, %d-byte payloads:          %8.1f MB/s (anchor)\n", kPayload, raw);
  double r0 = rudpOnce(0, kBulk);
  fprintf(stderr, "rudp 0%% done\n");
  double r1 = rudpOnce(0.01, kBulk);
  fprintf(stderr, "rudp 1%% done\n");
  double c0 = classicOnce(0, kBulk);
  fprintf(stderr, "classic 0%% done\n");
  double c1 = classicOnce(0.01, kBulk);
  printf("RUDP default controller, 0 %% loss:  %8.1f MB/s  %.2f x raw UDP  %.2f x classic\n", r0, r0 / raw,
         c0 > 0 ? r0 / c0 : 0);
  printf("RUDP default controller, 1 %% loss:  %8.1f MB/s  %.2f x raw UDP  %.2f x classic\n", r1, r1 / raw,
         c1 > 0 ? r1 / c1 : 0);
  printf("classic transport, 0 %% / 1 %% loss:  %8.1f / %.1f MB/s\n", c0, c1);
  // Session mode on (process-wide, so both ends): BBR runs; the default-controller rows above are the anchor.
  bool on = true;
  // This socket carries no traffic; it exists only to have something to set the process-wide
  // option on.
  int t = vu::socket(AF_INET, 1, 0);
  vu::setsockopt(t, 0, VTL_UDT::UDT_SESSION, &on, sizeof on);
  vu::close(t);
  double b0 = rudpOnce(0, kBulk);
  fprintf(stderr, "bbr 0%% done\n");
  double b1 = rudpOnce(0.01, kBulk);
  // Session mode goes off again so that the 16-connection and round-trip runs use the default
  // controller, like the r0 figure that the aggregate is compared with.
  on = false;
  t = vu::socket(AF_INET, 1, 0);
  vu::setsockopt(t, 0, VTL_UDT::UDT_SESSION, &on, sizeof on);
  vu::close(t);
  printf("RUDP BBR controller, 0 %% loss:      %8.1f MB/s  %.2f x raw UDP  %.2f x default controller\n", b0, b0 / raw,
         r0 > 0 ? b0 / r0 : 0);
  printf("RUDP BBR controller, 1 %% loss:      %8.1f MB/s  %.2f x raw UDP  %.2f x default controller\n", b1, b1 / raw,
         r1 > 0 ? b1 / r1 : 0);

  // 16 connections on one listening port, 16 MiB each, moved at once.
  {
    Listener l(32);
    sockaddr_in to = loopback(l.port);
    std::vector<int> cs, ss;
    // Each connect is followed by its own accept before the next one starts, so cs[i] and ss[i]
    // are the two ends of the same connection.
    for (int i = 0; i < 16; ++i) {
      int c = vu::socket(AF_INET, 1, 0);
      vu::connect(c, reinterpret_cast<sockaddr*>(&to), sizeof to);
      cs.push_back(c);
      ss.push_back(vu::accept(l.id, nullptr, nullptr));
    }
    auto start = Clock::now();
    std::vector<std::thread> ts;
    // i is captured by value because the loop changes it while the threads start. Each pump closes
    // its cs[i]; the accepted ends are closed after the joins.
    for (int i = 0; i < 16; ++i) ts.emplace_back([&, i] { pump(cs[size_t(i)], ss[size_t(i)], 16LL << 20, 20.0); });
    for (auto& t : ts) t.join();
    double agg = 16.0 * 16 * 1048576 / since(start) / 1e6;
    printf("16 connections on one port:         %8.1f MB/s aggregate  %.2f x one connection\n", agg,
           r0 > 0 ? agg / r0 : 0);
    for (int s : ss) vu::close(s);
  }
  double p50 = 0, p99 = 0;
  roundTrip(&p50, &p99);
  printf("1-byte round trip:                  p50 %.0f us, p99 %.0f us (%.1f x p50)\n", p50, p99,
         p50 > 0 ? p99 / p50 : 0);
  double sdk = 0, warm = 0, libc = 0;
  allocator(&sdk, &warm, &libc);
  printf("allocator pairs/s, slab emptied each time: %.2fM  (%.3f x malloc %.2fM)\n", sdk / 1e6, sdk / libc,
         libc / 1e6);
  printf("allocator pairs/s, slab kept mapped:       %.2fM  (%.3f x malloc)\n", warm / 1e6, warm / libc);
  ::UDT::cleanup();
  return 0;
}
