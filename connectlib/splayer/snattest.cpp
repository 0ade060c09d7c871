#include "connectlib/splayer/snattest.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "connectlib/hv_buf.h"
#include "connectlib/hv_log.h"

namespace sp {

namespace {

constexpr int kBindTries = 6;
constexpr int kPassesAfterAnswer = 6;
constexpr int kUnboundBuffer = 51200;
// Smallest answers that hold every field read: Test I, and Test I2 or a port probe.
constexpr size_t kTestIAnswerLen = 61;
constexpr size_t kMappingAnswerLen = 48;

uint16_t getLE16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }

uint32_t getIp(const uint8_t* p) {
  uint32_t ip;
  std::memcpy(&ip, p, 4);
  return ip;
}

// Sockets 1 and 2 are bound to every interface; 3 and 4 stay unbound, with larger buffers.
int openUdp(uint16_t port, bool bindIt) {
  if (bindIt) return hv_udp_bind_any(port);
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int size = kUnboundBuffer;
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
  return fd;
}

}  // namespace

std::string nat_type_name(uint64_t flags) {
  switch (flags & kNatTypeMask) {
    case kNatOpen:
      return "open";
    case kNatFullCone:
      return "full cone";
    case kNatAddressRestricted:
      return "ip restricted";
    case kNatPortRestricted:
      return "port restricted";
    case kNatFirewall:
      return "firewall";
    case kNatSymmetric: {
      std::string s = "symm";
      if (flags & kNatPortPreserved) s += ", port preserver";
      if (flags & kNatHairpin) s += ", haipin";
      if (flags & kNatComputedPort) s += ", calc_1";
      if (flags & kNatPortIncrement) s += ", inc_dec=" + std::to_string(flags >> kNatStepShift);
      return s;
    }
    default:
      return "unknown";
  }
}

bool nat_type_known(uint64_t flags) {
  const uint64_t t = flags & kNatTypeMask;
  return t == kNatOpen || (t >= kNatFullCone && t <= kNatFirewall);
}

// One watched socket of a worker: what it reads goes to the worker with the socket's descriptor.
struct SNatTestWorker::Watch : SReactorHandler {
  SNatTestWorker* owner = nullptr;
  int fd = -1;
  void handleRead() override {
    uint8_t buf[512];
    for (;;) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n < 0) return;
      owner->onDatagram(fd, buf, size_t(n), from);
    }
  }
  void handleWrite() override {}
  void handleException() override {}
};

std::function<uint32_t()>& SNatTestWorker::randomSource() {
  static std::function<uint32_t()> f = [] {
    static std::mt19937 gen{std::random_device{}()};
    return uint32_t(gen());
  };
  return f;
}

std::function<bool(uint32_t)>& SNatTestWorker::canBindLocally() {
  // An address some interface of ours holds can be bound; a mapping elsewhere means a NAT in between.
  static std::function<bool(uint32_t)> f = [](uint32_t ip) { return hv_ip_is_ours(ip); };
  return f;
}

SNatTestWorker::SNatTestWorker() = default;

SNatTestWorker::~SNatTestWorker() { closeAll(); }

void SNatTestWorker::closeAll() {
  for (int i = 0; i < 4; ++i) {
    if (socks_[i] > 0) {
      snet_unwatch(socks_[i]);
      ::close(socks_[i]);
    }
    socks_[i] = 0;
    watches_[i].reset();
  }
}

bool SNatTestWorker::start(const SAddr& server) {
  closeAll();
  bool bound = false;
  for (int t = 0; t < kBindTries && !bound; ++t) {
    const int p = 2000 + int(randomSource()() % 30000);
    const int s1 = openUdp(uint16_t(p), true);
    if (s1 < 0) {
      hv_log(HV_LOG_WARN, "test nat, listen1 open failed, %d", p);
      continue;
    }
    const int s2 = openUdp(uint16_t(p + 1), true);
    if (s2 < 0) {
      ::close(s1);
      hv_log(HV_LOG_WARN, "test nat, listen1 and listen2 open failed, %d", p);
      continue;
    }
    socks_[0] = s1;
    socks_[1] = s2;
    localPort_ = p;
    bound = true;
  }
  if (!bound) {
    hv_log(HV_LOG_WARN, "test nat, create 2 sock failed");
    return false;
  }
  for (int i = 2; i < 4; ++i) socks_[i] = std::max(openUdp(0, false), 0);
  for (int i = 0; i < 4; ++i) {
    if (socks_[i] <= 0) continue;
    watches_[i] = std::make_unique<Watch>();
    watches_[i]->owner = this;
    watches_[i]->fd = socks_[i];
    snet_watch_read(socks_[i], watches_[i].get());
  }
  serverText_ = server.text;
  server_ = server;
  serverIp_ = server.ip;
  serverPort_ = server.port;
  flags_ = 0;
  mapped_ = SAddr{};
  portPreserved_ = hairpinSeen_ = testI_ = testI2_ = i2Same_ = testII_ = testIII_ = hairpin_ = false;
  testIIp_ = testI2Ip_ = changedIp_ = altIp_ = 0;
  testIPort_ = testI2Port_ = changedPort_ = altPort_ = 0;
  std::memset(probe_, 0, sizeof probe_);
  std::memset(probePort_, 0, sizeof probePort_);
  behindNat_ = true;
  running_ = true;
  passes_ = 1;
  sendPass();
  return true;
}

void SNatTestWorker::sendProbe(int fd, uint8_t id, uint32_t ip, uint16_t port) {
  if (fd <= 0 || ip == 0 || port == 0) return;
  uint8_t probe[kNatProbeLen];
  std::memset(probe, 0x01, sizeof probe);
  probe[0] = 1;
  probe[1] = id;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = ip;
  to.sin_port = htons(port);
  ::sendto(fd, probe, sizeof probe, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void SNatTestWorker::sendPass() {
  const int s1 = socks_[0];
  if (!testI_) sendProbe(s1, kNatTestI, serverIp_, serverPort_);
  if (testI_ && changedIp_ != 0 && !testI2_) sendProbe(s1, kNatTestI2, changedIp_, serverPort_);
  if (!testII_) sendProbe(s1, kNatTestII, serverIp_, serverPort_);
  if (!testIII_) sendProbe(s1, kNatTestIII, serverIp_, serverPort_);
  if (testI_ && !hairpin_) sendProbe(s1, kNatTestHairpin, testIIp_, testIPort_);
  if (testI_ && altIp_ != 0) {
    const int from[3] = {socks_[0], socks_[2], socks_[3]};
    for (int i = 0; i < 3; ++i) {
      if (!probe_[2 * i]) sendProbe(from[i], uint8_t(kNatTestPortProbe + 2 * i), altIp_, altPort_);
      if (!probe_[2 * i + 1])
        sendProbe(from[i], uint8_t(kNatTestPortProbe + 2 * i + 1), altIp_, uint16_t(altPort_ + 1));
    }
  }
}

bool SNatTestWorker::fromKnownServer(const sockaddr_in& from) const {
  // Only the test server, the servers its first answer named (any port) and our own mapping (the hairpin
  // probe) can answer.
  const uint32_t ip = from.sin_addr.s_addr;
  if (ip == 0) return false;
  if (ip == serverIp_) return true;
  if (!testI_) return false;
  return ip == changedIp_ || ip == altIp_ || ip == testIIp_;
}

void SNatTestWorker::onDatagram(int, const uint8_t* data, size_t len, const sockaddr_in& from) {
  if (!running_ || len < 2 || !fromKnownServer(from)) return;
  const uint8_t id = data[1];
  switch (id) {
    case kNatTestI:
      if (len < kTestIAnswerLen) return;
      if (!testI_) {
        testI_ = true;
        testIIp_ = getIp(data + 43);
        testIPort_ = getLE16(data + 47);
        mapped_ = makeAddr(testIIp_, testIPort_, 'k', data[42]);
        portPreserved_ = testIPort_ == localPort_;
        changedIp_ = getIp(data + 49);
        changedPort_ = serverPort_;
        altIp_ = getIp(data + 55);
        altPort_ = getLE16(data + 59);
        passes_ = 0;
      }
      break;
    case kNatTestII:
      testII_ = true;
      break;
    case kNatTestIII:
      testIII_ = true;
      break;
    case kNatTestI2:
      if (len < kMappingAnswerLen) return;
      if (!testI2_) {
        testI2_ = true;
        testI2Ip_ = getIp(data + 42);
        testI2Port_ = getLE16(data + 46);
        i2Same_ = testI2Ip_ == testIIp_ && testI2Port_ == testIPort_;
      }
      break;
    case kNatTestHairpin:
      hairpin_ = true;
      break;
    default:
      if (id < kNatTestPortProbe || id > kNatTestPortProbe + 5 || len < kMappingAnswerLen) return;
      if (!probe_[id - kNatTestPortProbe]) {
        probe_[id - kNatTestPortProbe] = true;
        probePort_[id - kNatTestPortProbe] = getLE16(data + 46);
      }
      break;
  }
  if (passes_ == 0) {
    passes_ = 1;
    sendPass();
  }
}

void SNatTestWorker::tick() {
  if (!running_) return;
  if (passes_++ < kPassesAfterAnswer) {
    sendPass();
    return;
  }
  finish();
}

void SNatTestWorker::finish() {
  running_ = false;
  hv_log(HV_LOG_VERB, "try to test local is public ip");
  if (testI_) behindNat_ = !canBindLocally()(testIIp_);
  hv_log(HV_LOG_INFO,
         "respTestI=%d, respTestII=%d, respTestIII=%d, respTestI2=%d, isNat=%d, mappedIpSame=%d, respTestHairpin=%d, "
         "respTestPreservePort=%d",
         int(testI_), int(testII_), int(testIII_), int(testI2_), int(behindNat_), int(i2Same_), int(hairpin_),
         int(portPreserved_));
  uint64_t type;
  if (!testI_)
    type = kNatNoAnswer;
  else if (!behindNat_)
    type = testII_ ? kNatOpen : kNatFirewall;
  else if (testI2_ && !i2Same_)
    type = kNatSymmetric;
  else
    type = testII_ ? kNatFullCone : testIII_ ? kNatAddressRestricted : kNatPortRestricted;
  uint64_t flags = type;
  if (hairpin_) flags |= kNatHairpin;
  if (portPreserved_) flags |= kNatPortPreserved;
  if (type == kNatSymmetric && !portPreserved_) {
    // The mapping some symmetric NATs compute from both ends; the sum is taken modulo 65535, as the
    // devices that read this flag expect.
    sockaddr_in local{};
    socklen_t ll = sizeof local;
    uint32_t localIp = 0;
    if (socks_[0] > 0 && ::getsockname(socks_[0], reinterpret_cast<sockaddr*>(&local), &ll) == 0)
      localIp = ntohl(local.sin_addr.s_addr);
    const uint32_t sum = localIp + uint32_t(localPort_) + ntohl(serverIp_) + uint32_t(serverPort_);
    if (sum % 65535 == testIPort_) flags |= kNatComputedPort;
    if (!(flags & kNatComputedPort)) {
      int steps[3];
      bool all = true;
      for (int i = 0; i < 3; ++i) {
        all = all && probe_[2 * i] && probe_[2 * i + 1];
        steps[i] = std::abs(int(probePort_[2 * i + 1]) - int(probePort_[2 * i]));
      }
      if (all && steps[0] == steps[1] && steps[1] == steps[2] && steps[0] > 0 && steps[0] < 256)
        flags |= kNatPortIncrement | (uint64_t(steps[0]) << kNatStepShift);
    }
  }
  flags_ = flags;
  hv_log(HV_LOG_INFO, "%s, test complete, %lld, %s", "nat test", static_cast<long long>(flags),
         nat_type_name(flags).c_str());
}

SNatTestManager& SNatTestManager::instance() {
  static auto* m = new SNatTestManager;  // used by the engine thread, which lives for the process
  return *m;
}

void SNatTestManager::addServers(uint8_t net, const std::vector<SAddr>& servers) {
  if (servers.empty() || resultFor(net) != nullptr) return;
  for (const auto& g : waiting_)
    if (g.net == net) return;
  for (const auto& g : retired_)
    if (g.net == net) return;
  SNatGroup g;
  g.net = net;
  g.servers = servers;
  waiting_.push_back(std::move(g));
}

void SNatTestManager::kick() {
  if (!waiting_.empty() && !worker_) startNext();
}

void SNatTestManager::startNext() {
  SNatGroup& g = waiting_.front();
  const SAddr server = g.servers[g.next % g.servers.size()];
  ++g.next;
  worker_ = std::make_unique<SNatTestWorker>();
  // A worker without sockets would never finish: it is dropped, and a later kick tries again.
  if (!worker_->start(server)) worker_.reset();
}

void SNatTestManager::tick() {
  if (!worker_) return;
  worker_->tick();
  if (worker_->running()) return;
  const uint64_t flags = worker_->result();
  if (nat_type_known(flags)) {
    SNatResult r;
    r.flags = flags;
    r.mapped = worker_->mapped();
    r.net = waiting_.front().net;
    r.server = worker_->server();
    results_.push_back(r);
    waiting_.erase(waiting_.begin());
    worker_.reset();
    if (!waiting_.empty()) startNext();
    return;
  }
  worker_.reset();
  if ((flags & kNatTypeMask) != kNatNoAnswer || waiting_.empty()) return;
  SNatGroup& g = waiting_.front();
  if (g.next >= g.servers.size()) {
    g.next = 0;
    retired_.push_back(std::move(g));
    waiting_.erase(waiting_.begin());
  }
  if (waiting_.empty()) {
    waiting_.swap(retired_);
    return;
  }
  startNext();
}

const SNatResult* SNatTestManager::resultFor(uint8_t net) const {
  for (const auto& r : results_)
    if (r.net == net) return &r;
  return nullptr;
}

void SNatTestManager::injectResult(const SNatResult& r) {
  auto sameNet = [&](const auto& x) { return x.net == r.net; };
  if (worker_ && !waiting_.empty() && sameNet(waiting_.front())) worker_.reset();
  std::erase_if(results_, sameNet);
  std::erase_if(waiting_, sameNet);
  std::erase_if(retired_, sameNet);
  results_.push_back(r);
}

void SNatTestManager::reset() {
  worker_.reset();
  waiting_.clear();
  retired_.clear();
  results_.clear();
}

}  // namespace sp
