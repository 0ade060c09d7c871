/*
 * Relays UDP datagrams between a client and a server on one thread, which sleeps in poll until a
 * datagram, a due time or a stop request. Each datagram passes through arrive(), which decides its
 * fate, then admit(), which gives it a departure time, then flush(), which sends it. The two
 * directions share this code but keep separate settings, generators, queues and counters. One
 * mutex guards that state, so settings and counters can be used from other threads while the proxy
 * runs.
 */
#include "testkit/net/impairment_proxy.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "platform/base/clock.h"
#include "testkit/net/udp.h"

namespace tk {

namespace {

int64_t realNowUs() { return tv::systemClock().steadyUs(); }

// Every datagram draws the same number of values whatever the settings, so the fate of the n-th datagram
// of a direction depends only on the seed and n.
struct Draw {
  double drop, duplicate, reorder;
  uint64_t depth;
};
Draw draw(std::mt19937_64& rng) {
  // Values lie in [0, 1) and are tested with <, so a probability of 0 never fires and 1 always
  // does.
  std::uniform_real_distribution<double> u(0.0, 1.0);
  Draw d;
  d.drop = u(rng);
  d.duplicate = u(rng);
  d.reorder = u(rng);
  d.depth = rng();
  return d;
}

}  // namespace

ImpairmentProxy::ImpairmentProxy(const sockaddr_in& server, uint64_t seed, const std::string& listenIp,
                                 uint16_t listenPort)
    : server_(server), listenIp_(listenIp), listenPort_(listenPort) {
  up_.rng.seed(seed);
  // The changed seed gives the down direction a sequence of its own, while one seed still fixes
  // both.
  down_.rng.seed(seed ^ 0x9E3779B97F4A7C15ULL);
}

ImpairmentProxy::~ImpairmentProxy() { stop(); }

uint16_t ImpairmentProxy::port() const { return portOf(listen_); }

// Calling it while running is a no-op. Each failure path closes what was opened and resets the
// descriptors to -1, so a later start() can try again.
bool ImpairmentProxy::start() {
  if (fd_ >= 0) return true;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd_ < 0) return false;
  int buf = 8 << 20;
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &buf, sizeof buf);
  ::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &buf, sizeof buf);
  sockaddr_in a = loopbackAddr(listenIp_, listenPort_);
  socklen_t len = sizeof listen_;
  // getsockname fills in the port the kernel picked when listenPort_ is 0, which address() and
  // port() report.
  if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd_, reinterpret_cast<sockaddr*>(&listen_), &len) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // Gives stop() a way to end a poll that has no timeout.
  wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // Must be cleared before the thread starts, or run() would return at once after an earlier
  // stop().
  stop_ = false;
  if (!thread_.start("tk-impair", 0, [this] { run(); })) {
    ::close(wakeFd_);
    ::close(fd_);
    wakeFd_ = fd_ = -1;
    return false;
  }
  return true;
}

void ImpairmentProxy::stop() {
  if (fd_ < 0) return;
  // The flag is set before the wake-up so the thread sees it on waking. The join comes before the
  // closes, as the thread uses both descriptors, and without mu_ held, as run() takes that lock.
  stop_ = true;
  uint64_t one = 1;
  [[maybe_unused]] ssize_t w = ::write(wakeFd_, &one, sizeof one);
  thread_.join();
  ::close(wakeFd_);
  ::close(fd_);
  wakeFd_ = fd_ = -1;
  // Only waiting datagrams are cleared; settings, counters, generator state and the known client
  // carry over to another start().
  std::lock_guard<std::mutex> g(mu_);
  for (Direction* d : {&up_, &down_}) {
    d->held.clear();
    d->queue.clear();
    d->queuedBytes = 0;
  }
}

void ImpairmentProxy::setUp(const Impairment& s) {
  std::lock_guard<std::mutex> g(mu_);
  up_.cfg = s;
  // arrive() indexes this list in step with cfg.dropFirst, so both must be replaced together. The
  // generator is not reseeded.
  up_.dropFirstSeen.assign(s.dropFirst.size(), 0);
}

void ImpairmentProxy::setDown(const Impairment& s) {
  std::lock_guard<std::mutex> g(mu_);
  down_.cfg = s;
  down_.dropFirstSeen.assign(s.dropFirst.size(), 0);
}

ImpairmentCounters ImpairmentProxy::up() const {
  std::lock_guard<std::mutex> g(mu_);
  return up_.n;
}

ImpairmentCounters ImpairmentProxy::down() const {
  std::lock_guard<std::mutex> g(mu_);
  return down_.n;
}

uint64_t ImpairmentProxy::strangers() const {
  std::lock_guard<std::mutex> g(mu_);
  return strangers_;
}

bool ImpairmentProxy::hasClient() const {
  std::lock_guard<std::mutex> g(mu_);
  return haveClient_;
}

// All zeros until hasClient() is true; after that the address stays the same.
sockaddr_in ImpairmentProxy::client() const {
  std::lock_guard<std::mutex> g(mu_);
  return client_;
}

// The caller holds mu_, as for admit(), flush() and nextWakeUs().
void ImpairmentProxy::arrive(Direction& d, std::vector<uint8_t> data, int64_t nowUs) {
  ++d.n.received;
  Draw r = draw(d.rng);
  if (data.size() >= 4) {
    const uint32_t word = (uint32_t(data[0]) << 24) | (uint32_t(data[1]) << 16) | (uint32_t(data[2]) << 8) | data[3];
    for (size_t i = 0; i < d.cfg.dropFirst.size(); ++i) {
      const DropFirst& rule = d.cfg.dropFirst[i];
      // A rule that has used up its count is skipped, so a later matching rule can still take the
      // datagram; one datagram counts against one rule at most.
      if ((word & rule.mask) != rule.value || d.dropFirstSeen[i] >= rule.count) continue;
      ++d.dropFirstSeen[i];
      ++d.n.dropped;
      return;
    }
  }
  // Both kinds of drop return before the countdown below, so a lost datagram does not count as
  // passing the held ones.
  if (r.drop < d.cfg.drop) {
    ++d.n.dropped;
    return;
  }
  // Datagrams already held count this one as passing them by.
  for (auto& h : d.held) --h.remaining;
  bool dup = r.duplicate < d.cfg.duplicate;
  if (dup) ++d.n.duplicated;
  if (r.reorder < d.cfg.reorder) {
    ++d.n.reordered;
    // At least 1, which keeps the modulo below from dividing by zero. With depth 3 and a draw of
    // 7, the datagram waits for 1 + 7 % 3 = 2 later ones.
    int depth = std::max(1, d.cfg.reorderDepth);
    d.held.push_back(
        Held{data, 1 + static_cast<int>(r.depth % static_cast<uint64_t>(depth)), nowUs + d.cfg.reorderHoldUs});
    if (dup) admit(d, std::move(data), nowUs);  // the copy takes the normal path
  } else {
    if (dup) admit(d, data, nowUs);
    admit(d, std::move(data), nowUs);
  }
  // Release what has now been passed by enough later datagrams, oldest first.
  while (!d.held.empty()) {
    // The search restarts after each erase because erasing invalidates deque iterators. A datagram
    // held just now has at least 1 remaining, so it is not released here.
    auto it = std::find_if(d.held.begin(), d.held.end(), [](const Held& h) { return h.remaining <= 0; });
    if (it == d.held.end()) break;
    std::vector<uint8_t> out = std::move(it->data);
    d.held.erase(it);
    admit(d, std::move(out), nowUs);
  }
}

void ImpairmentProxy::admit(Direction& d, std::vector<uint8_t> data, int64_t nowUs) {
  // The limit has no effect without a rate. With 3000 bytes allowed and 1000-byte datagrams, the
  // third still fits and a fourth is dropped.
  if (d.cfg.queueLimitBytes > 0 && d.cfg.rateBytesPerSec > 0 && d.queuedBytes + data.size() > d.cfg.queueLimitBytes) {
    ++d.n.queueDropped;
    return;
  }
  int64_t due = nowUs + d.cfg.delayUs;
  if (d.cfg.rateBytesPerSec > 0) {
    // Sending starts when the delay is over or the link is free, whichever is later. At 1000000
    // bytes/s and a 5000 us delay, two 1000-byte datagrams arriving at time 0 are due at 6000 and
    // 7000 us.
    int64_t start = std::max(due, d.linkFreeUs);
    int64_t serialise = static_cast<int64_t>(data.size() * 1000000ULL / d.cfg.rateBytesPerSec);
    d.linkFreeUs = start + serialise;
    due = d.linkFreeUs;
  }
  // Settings can change mid-run; never let a later datagram overtake an earlier one in the queue.
  if (!d.queue.empty()) due = std::max(due, d.queue.back().dueUs);
  d.queuedBytes += data.size();
  d.queue.push_back(Pending{std::move(data), due});
}

void ImpairmentProxy::flush(Direction& d, const sockaddr_in& to, bool haveTo, int64_t nowUs) {
  // Held datagrams whose wait ran out join the queue.
  for (auto it = d.held.begin(); it != d.held.end();) {
    if (it->deadlineUs <= nowUs) {
      std::vector<uint8_t> out = std::move(it->data);
      it = d.held.erase(it);
      admit(d, std::move(out), nowUs);
    } else {
      ++it;
    }
  }
  // admit() keeps due times in order, so looking at the front is enough. Expired held datagrams
  // were admitted first and can leave in this same pass if no delay or rate applies.
  while (!d.queue.empty() && d.queue.front().dueUs <= nowUs) {
    Pending p = std::move(d.queue.front());
    d.queue.pop_front();
    d.queuedBytes -= p.data.size();
    // Without a client there is nowhere to send, so the datagram is discarded and not counted as
    // forwarded.
    if (!haveTo) continue;
    ssize_t n = ::sendto(fd_, p.data.data(), p.data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n == static_cast<ssize_t>(p.data.size())) {
      ++d.n.forwarded;
      d.n.bytesForwarded += p.data.size();
    }
  }
}

int64_t ImpairmentProxy::nextWakeUs(const Direction& d) const {
  int64_t next = std::numeric_limits<int64_t>::max();
  if (!d.queue.empty()) next = d.queue.front().dueUs;
  // Hold times can change between datagrams, so deadlines need not be in order and all are
  // checked.
  for (const auto& h : d.held) next = std::min(next, h.deadlineUs);
  return next;
}

void ImpairmentProxy::run() {
  // Larger than any UDP payload over IPv4, so recvfrom does not cut a datagram short.
  std::vector<uint8_t> buf(65536);
  while (!stop_) {
    int timeoutMs = -1;
    {
      // The lock is released before poll, so setters and counters do not wait for a sleeping
      // thread.
      std::lock_guard<std::mutex> g(mu_);
      int64_t next = std::min(nextWakeUs(up_), nextWakeUs(down_));
      if (next != std::numeric_limits<int64_t>::max()) {
        int64_t wait = next - realNowUs();
        // Rounded up: 1500 us becomes 2 ms. Rounding down would turn the last partial millisecond
        // into a busy loop of zero timeouts.
        timeoutMs = wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000);
      }
    }
    pollfd p[2] = {{fd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
    int r = ::poll(p, 2, timeoutMs);
    if (r < 0 && errno != EINTR) break;
    if (stop_) break;
    std::lock_guard<std::mutex> g(mu_);
    if (r > 0 && (p[0].revents & POLLIN)) {
      // Drain what is there now, a bounded amount so the queues keep moving under a flood.
      for (int i = 0; i < 256; ++i) {
        sockaddr_in src{};
        socklen_t len = sizeof src;
        ssize_t n = ::recvfrom(fd_, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
        if (n < 0) {
          if (errno == ECONNREFUSED || errno == EINTR) continue;  // an ICMP error of an earlier send
          break;
        }
        std::vector<uint8_t> data(buf.begin(), buf.begin() + n);
        int64_t now = realNowUs();
        // The server is checked first so that its datagrams can never make it the client.
        if (sameAddr(src, server_)) {
          arrive(down_, std::move(data), now);
        } else if (!haveClient_ || sameAddr(src, client_)) {
          haveClient_ = true;
          client_ = src;
          arrive(up_, std::move(data), now);
        } else {
          ++strangers_;
        }
      }
    }
    // Read again because draining takes time and more datagrams may have come due.
    int64_t now = realNowUs();
    flush(up_, server_, true, now);
    flush(down_, client_, haveClient_, now);
  }
}

}  // namespace tk
