#include "platform/base/resolve.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>

#include "platform/base/clock.h"
#include "platform/base/thread.h"

namespace tv {

namespace {

std::atomic<ResolveFunction> g_resolve{nullptr};

ResolvedAddresses collect(const addrinfo* res, int family) {
  ResolvedAddresses out;
  for (const addrinfo* a = res; a; a = a->ai_next) {
    if (a->ai_family != AF_INET && a->ai_family != AF_INET6) continue;
    if (family != AF_UNSPEC && a->ai_family != family) continue;
    if (!a->ai_addr || a->ai_addrlen > sizeof(sockaddr_storage)) continue;
    ResolvedAddress r;
    std::memcpy(&r.addr, a->ai_addr, a->ai_addrlen);
    r.length = a->ai_addrlen;
    r.family = a->ai_family;
    out.push_back(r);
  }
  return out;
}

// A numeric address, without the resolver; false when `host` is a name.
bool numeric(const std::string& host, int family, int socktype, ResolvedAddresses& out) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  hints.ai_flags = AI_NUMERICHOST;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) return false;
  out = collect(res, family);
  freeaddrinfo(res);
  return true;
}

ResolvedAddresses systemLookup(const std::string& host, int family, int socktype) {
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = socktype;
  addrinfo* res = nullptr;
  ResolveFunction fn = g_resolve.load();
  const int r = fn ? fn(host.c_str(), &hints, &res) : getaddrinfo(host.c_str(), nullptr, &hints, &res);
  if (r != 0 || !res) return {};
  ResolvedAddresses out = collect(res, family);
  freeaddrinfo(res);
  return out;
}

// The look-up threads. A thread that has ended is joined by the next look-up; those still running at exit
// are joined by the registry's destructor.
struct Job {
  Thread thread;
  std::atomic<bool> ended{false};
};
struct Registry {
  std::mutex mu;
  std::list<std::unique_ptr<Job>> jobs;  // guarded by mu
  ~Registry() {
    std::lock_guard<std::mutex> g(mu);
    for (auto& j : jobs) j->thread.join();
  }
  // Takes the ended jobs out; the caller joins them with no lock held.
  std::list<std::unique_ptr<Job>> takeEnded() {
    std::list<std::unique_ptr<Job>> ended;
    std::lock_guard<std::mutex> g(mu);
    for (auto it = jobs.begin(); it != jobs.end();) {
      if ((*it)->ended.load()) {
        ended.push_back(std::move(*it));
        it = jobs.erase(it);
      } else {
        ++it;
      }
    }
    return ended;
  }
};
Registry& registry() {
  static Registry r;
  return r;
}

}  // namespace

void setResolveFunction(ResolveFunction fn) { g_resolve.store(fn); }

size_t resolvesInFlight() {
  for (auto& j : registry().takeEnded()) j->thread.join();
  std::lock_guard<std::mutex> g(registry().mu);
  return registry().jobs.size();
}

bool resolveAsync(const std::string& host, int family, int socktype, std::function<void(ResolvedAddresses)> done) {
  ResolvedAddresses direct;
  if (numeric(host, family, socktype, direct)) {
    if (done) done(std::move(direct));
    return true;
  }
  for (auto& j : registry().takeEnded()) j->thread.join();
  auto job = std::make_unique<Job>();
  Job* raw = job.get();
  Registry& reg = registry();
  std::lock_guard<std::mutex> g(reg.mu);
  // Started under the registry's lock, so the job is listed before its thread can mark it ended.
  const bool started = raw->thread.start("tv-resolve", 0, [raw, host, family, socktype, done = std::move(done)] {
    ResolvedAddresses found = systemLookup(host, family, socktype);
    if (done) done(std::move(found));
    raw->ended.store(true);
  });
  if (!started) return false;
  reg.jobs.push_back(std::move(job));
  return true;
}

ResolvedAddresses resolveHost(const std::string& host, int family, int socktype, int timeoutMs, int cancelFd) {
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    ResolvedAddresses found;
  };
  auto w = std::make_shared<Wait>();
  const bool started = resolveAsync(host, family, socktype, [w](ResolvedAddresses found) {
    {
      std::lock_guard<std::mutex> g(w->mu);
      w->found = std::move(found);
      w->done = true;
    }
    w->cv.notify_all();
  });
  if (!started) return {};
  Clock& clock = defaultClock();
  const int64_t deadline = clock.steadyUs() + int64_t(std::max(timeoutMs, 0)) * 1000;
  std::unique_lock<std::mutex> lk(w->mu);
  while (!w->done && clock.steadyUs() < deadline) {
    if (cancelFd >= 0) {
      pollfd p{cancelFd, POLLIN, 0};
      if (::poll(&p, 1, 0) > 0) return {};
    }
    // Short slices, so a cancel is seen soon.
    clock.waitUntil(w->cv, lk, std::min(deadline, clock.steadyUs() + 20000));
  }
  return w->done ? w->found : ResolvedAddresses{};
}

}  // namespace tv
