#include "connectlib/hvplayer/router_nat_test.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <string>

#include "QLKPlayerSDK/base/wthread.h"
#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"
#include "connectlib/hvplayer/hv_player.h"

namespace {

constexpr size_t kProbeLen = 42;
constexpr int kRounds = 6;
constexpr int kRoundWaitMs = 150;
constexpr size_t kReplyMax = 2000;
// Smallest replies that hold every field read: Test I (up to the changed address), Test I2 (the mapping).
constexpr size_t kTestIReplyLen = 52;
constexpr size_t kTestI2ReplyLen = 48;

struct Request {
  std::string server;
  int port = 0;
  uint32_t key = 0;
};

struct State {
  std::mutex mu;  // the queue and the stop flag
  std::condition_variable cv;
  std::deque<Request> queue;
  bool stop = false;
  wthread_t* thread = nullptr;
  int a = -1, b = -1;
  std::atomic<int> port{0};
};

State& st() {
  static auto* s = new State;  // shared with a thread that may outlive static destruction
  return *s;
}

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

bool openSockets() {
  State& s = st();
  for (int t = 0; t < 3; ++t) {
    const int p = 10000 + int(nat_test_hooks_ref().random() % 30000);
    const int a = hv_udp_bind_any(uint16_t(p));
    if (a < 0) continue;
    const int b = hv_udp_bind_any(uint16_t(p + 1));
    if (b < 0) {
      ::close(a);
      continue;
    }
    s.a = a;
    s.b = b;
    s.port = p;
    return true;
  }
  return false;
}

void sendTest(int fd, uint8_t code, uint32_t ip, uint16_t port) {
  uint8_t probe[kProbeLen];
  std::memset(probe, 1, sizeof probe);
  probe[1] = code;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  ::sendto(fd, probe, sizeof probe, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// One request's exchange and classification.
uint32_t runTest(const Request& r) {
  State& s = st();
  if (s.a < 0 || s.b < 0) return kRouterNatNotRun;
  in_addr server{};
  if (inet_pton(AF_INET, r.server.c_str(), &server) != 1 || r.port <= 0 || r.port > 65535) return kRouterNatNotRun;
  const uint16_t serverPort = uint16_t(r.port);
  // Drop what earlier tests left queued on the sockets.
  uint8_t buf[kReplyMax];
  for (int fd : {s.a, s.b})
    while (::recv(fd, buf, sizeof buf, 0) > 0) {
    }
  bool testI = false, testII = false, testIII = false, testI2 = false, same = true, hairpin = false;
  bool preserved = false;
  uint32_t mappedIp = 0, changedIp = 0;
  uint16_t mappedPort = 0;
  int rounds = 0;
  uint32_t code = 0xFFFFFFFF;  // set when the exchange ends early
  while (rounds <= kRounds) {
    pollfd pf[2] = {{s.a, POLLIN, 0}, {s.b, POLLIN, 0}};
    const int n = ::poll(pf, 2, rounds == 0 ? 0 : kRoundWaitMs);
    if (n < 0) {
      std::printf("Error %d, %s\n", errno, std::strerror(errno));
      code = kRouterNatNotRun;
      break;
    }
    if (n > 0) {
      for (int i = 0; i < 2 && code == 0xFFFFFFFF; ++i) {
        if (!(pf[i].revents & POLLIN)) continue;
        sockaddr_in from{};
        socklen_t fl = sizeof from;
        const ssize_t got = ::recvfrom(pf[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
        if (got < 1) {
          code = kRouterNatUnreadable;
          break;
        }
        // Only the server asked, the address it named and our own mapping (the hairpin) may answer.
        const uint32_t ip = from.sin_addr.s_addr;
        if (ip != server.s_addr && !(changedIp != 0 && ip == changedIp) && !(mappedIp != 0 && ip == mappedIp)) continue;
        const size_t len = size_t(got);
        if (len < 2) continue;
        switch (buf[1]) {
          case 1:
            if (len < kTestIReplyLen || testI) break;
            testI = true;
            rounds = 0;
            std::memcpy(&mappedIp, buf + 42, 4);
            mappedPort = le16(buf + 46);
            std::memcpy(&changedIp, buf + 48, 4);
            preserved = mappedPort == uint16_t(s.port.load());
            break;
          case 2:
            testII = true;
            break;
          case 3:
            testIII = true;
            break;
          case 10:
            if (len < kTestI2ReplyLen || testI2) break;
            testI2 = true;
            {
              uint32_t ip2;
              std::memcpy(&ip2, buf + 42, 4);
              same = ip2 == mappedIp && le16(buf + 46) == mappedPort;
            }
            break;
          case 11:
            hairpin = true;
            break;
          default:
            break;
        }
      }
      if (code != 0xFFFFFFFF) break;
      continue;
    }
    if (!testI) {
      sendTest(s.a, 1, server.s_addr, serverPort);
      std::printf("respTestI=%s:%d\n", r.server.c_str(), r.port);
    } else if (changedIp != 0 && !testI2) {
      sendTest(s.a, 10, changedIp, serverPort);
      std::printf("testI2dest=%s:%d\n", hv_ip_to_string(changedIp).c_str(), r.port);
    }
    if (!testII) sendTest(s.b, 2, server.s_addr, serverPort);
    ++rounds;
    if (!testIII) sendTest(s.b, 3, server.s_addr, serverPort);
    if (testI && mappedPort != 0 && mappedIp != 0 && !hairpin) sendTest(s.a, 11, mappedIp, mappedPort);
  }
  if (code == 0xFFFFFFFF) {
    const bool nat = !(testI && nat_test_hooks_ref().isLocal(mappedIp));
    std::printf(
        "respTestI=%d, respTestII=%d, respTestIII=%d, respTestI2=%d, isNat=%d, mappedIpSame=%d, respTestHairpin=%d, "
        "respTestPreservePort=%d\n",
        int(testI), int(testII), int(testIII), int(testI2), int(nat), int(same), int(hairpin), int(preserved));
    if (!testI)
      code = kRouterNatNoAnswer;
    else if (!nat)
      code = testII ? kRouterNatOpen : kRouterNatFirewall;
    else if (!same)
      code = kRouterNatSymmetric;
    else
      code = testII ? kRouterNatFullCone : testIII ? kRouterNatRestricted : kRouterNatPortRestricted;
  }
  if (hairpin) code |= kRouterNatHairpin;
  if (preserved) code |= kRouterNatPortPreserved;
  return code;
}

void* testThread(void*) {
  State& s = st();
  std::printf("nat tester run\n");
  std::unique_lock<std::mutex> lk(s.mu);
  while (!s.stop) {
    if (s.a < 0) {
      lk.unlock();
      openSockets();
      lk.lock();
    }
    if (s.queue.empty()) {
      // A request wakes the thread at once; otherwise it looks again after a second.
      s.cv.wait_for(lk, std::chrono::seconds(1), [&] { return s.stop || !s.queue.empty(); });
      continue;
    }
    Request r = std::move(s.queue.front());
    s.queue.pop_front();
    if (r.port < 0) {
      s.cv.wait_for(lk, std::chrono::seconds(1), [&] { return s.stop; });
      continue;
    }
    lk.unlock();
    const uint32_t code = runTest(r);
    const uint32_t low = code & 0x3F;
    const std::string key = hv_ip_to_string(r.key);
    const uint32_t hops = low >= 4 && low <= 7 ? uint32_t(nat_test_hooks_ref().hops(key.c_str())) : 0;
    hv_log(HV_LOG_INFO, "test router property complete, ip=%s, nattype=%u, ttl=%d, is_cone=%d, is_symm=%d", key.c_str(),
           code, int(hops), int(low >= 4 && low <= 6), int(low == 7));
    nat_test_hooks_ref().deliver(r.key, code, hops);
    lk.lock();
  }
  return nullptr;
}

}  // namespace

nat_test_hooks& nat_test_hooks_ref() {
  static auto* h = new nat_test_hooks{
      [] {
        static std::mt19937 gen{std::random_device{}()};
        return uint32_t(gen());
      },
      // An address some interface holds can be bound: the router then does no translation.
      [](uint32_t ip) { return hv_ip_is_ours(ip); },
      [](const char* address) { return hv_guess_hops(address); },
      [](uint32_t key, uint32_t code, uint32_t hops) { hvcore_player()->postNatResult(key, code, hops); },
  };
  return *h;
}

int nat_test_start() {
  State& s = st();
  std::lock_guard<std::mutex> g(s.mu);
  if (s.thread != nullptr) return 0;
  s.stop = false;
  if (s.a < 0) openSockets();
  s.thread = create_thread(testThread, nullptr, 512000);
  return 0;
}

void nat_test_request(const char* server, int port, uint32_t key) {
  if (server == nullptr) return;
  Request r;
  r.server.assign(server, strnlen(server, 31));
  r.port = port;
  r.key = key;
  State& s = st();
  {
    std::lock_guard<std::mutex> g(s.mu);
    s.queue.push_back(std::move(r));
  }
  s.cv.notify_all();
}

int nat_same_router(uint32_t external, uint32_t natType, const char* other, uint32_t otherType) {
  if (other == nullptr) return 0;
  if (hv_ip_to_string(external) == other && !(natType & kRouterNatHairpin) && !(otherType & kRouterNatHairpin))
    return -1;
  return 0;
}

void nat_test_stop() {
  State& s = st();
  wthread_t* t = nullptr;
  {
    std::lock_guard<std::mutex> g(s.mu);
    s.stop = true;
    t = s.thread;
    s.thread = nullptr;
  }
  s.cv.notify_all();
  if (t != nullptr) {
    pthread_join(t->handle, nullptr);
    delete t;
  }
  std::lock_guard<std::mutex> g(s.mu);
  s.queue.clear();
  for (int* fd : {&s.a, &s.b}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
  s.port = 0;
}

int nat_test_local_port() { return st().port.load(); }
