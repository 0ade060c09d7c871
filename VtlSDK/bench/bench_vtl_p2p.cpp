// NAT traversal between two session-library instances over loopback, on the real clock: the time from
// arming both ends to both reporting the path, and the probe datagrams one traversal costs, each printed
// against its anchor in the same run (a raw UDP round trip; the two datagrams of one request and answer).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "VtlSDK/src/p2p/p2p.h"
#include "testkit/net/udp.h"

using Clock = std::chrono::steady_clock;

namespace {

std::atomic<int> g_found{0};

void onEvent(int event, uint32_t, const char*, int, const sockaddr*, int, int, void*) {
  if (event == P2P_EVENT_SUCCESS) ++g_found;
}

struct End {
  P2pLib lib;
  tk::UdpSocket sock;
  std::atomic<bool> stop{false};
  std::atomic<long> datagrams{0};
  std::thread reader;
  explicit End(const std::string& ip) : sock(ip) {
    lib.start(64, onEvent);
    reader = std::thread([this] {
      std::vector<uint8_t> dg;
      sockaddr_in from{};
      while (!stop) {
        if (!sock.recvFrom(dg, &from, 10)) continue;
        ++datagrams;
        lib.inputPacket(sock.fd(), dg.data(), int(dg.size()), reinterpret_cast<sockaddr*>(&from), sizeof from);
      }
    });
  }
  ~End() {
    stop = true;
    reader.join();
    lib.stop();
  }
};

double rawRoundTripMs(int rounds) {
  tk::UdpSocket a("127.0.0.1"), b("127.0.0.1");
  std::vector<uint8_t> dg(52, 1), in;
  auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    a.sendTo(b.address(), dg);
    sockaddr_in from{};
    b.recvFrom(in, &from, 1000);
    b.sendTo(from, in);
    a.recvFrom(in, nullptr, 1000);
  }
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count() / rounds;
}

}  // namespace

int main() {
  double rtt = rawRoundTripMs(2000);
  std::printf("anchor: raw UDP round trip of a 52-byte datagram %.4f ms\n", rtt);
  End a("127.0.0.2"), b("127.0.0.3");
  const std::string eid = "BENCH-DEVICE-1";
  constexpr int kRuns = 100;
  double total = 0;
  for (int i = 0; i < kRuns; ++i) {
    g_found = 0;
    uint32_t session = 1000 + uint32_t(i);
    auto t0 = Clock::now();
    a.lib.createSession(session, eid.c_str(), int(eid.size()), nullptr, 1);
    b.lib.createSession(session, eid.c_str(), int(eid.size()), nullptr, 2);
    sockaddr_in aa = a.sock.address(), ba = b.sock.address();
    a.lib.addCandidate(session, eid.c_str(), int(eid.size()), reinterpret_cast<sockaddr*>(&ba), sizeof ba, 2,
                       a.sock.fd());
    b.lib.addCandidate(session, eid.c_str(), int(eid.size()), reinterpret_cast<sockaddr*>(&aa), sizeof aa, 2,
                       b.sock.fd());
    while (g_found < 2 && Clock::now() - t0 < std::chrono::seconds(5)) std::this_thread::yield();
    total += std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // Let both sessions finish before the next run re-uses their records.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  double avg = total / kRuns;
  double perRun = double(a.datagrams + b.datagrams) / kRuns;
  std::printf("traversal, both ends armed to both paths found: %.3f ms = %.1f x raw round trip\n", avg, avg / rtt);
  std::printf("datagrams per traversal: %.2f = %.2f x one request and answer\n", perRun, perRun / 2.0);
  return 0;
}
