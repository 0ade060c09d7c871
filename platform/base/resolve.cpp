#include "platform/base/resolve.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>

#include "platform/base/clock.h"
#include "platform/base/process_end.h"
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

// A few workers take the look-ups from one queue; a name asked again while its look-up is queued or running
// joins it instead of starting another. A worker idle for kIdle ends; its thread is joined by the next caller
// that finds it ended, or when the look-ups are ended. A worker stuck in the system resolver cannot be
// interrupted: ending the look-ups leaves it to finish on its own (detached, holding the pool alive) and forgets
// its callers, so a process exit never waits on a look-up.
constexpr size_t kWorkers = 4;
constexpr size_t kMaxQueued = 1024;  // look-ups waiting for a worker; beyond it a look-up is refused
constexpr auto kIdle = std::chrono::seconds(5);

using Done = std::function<void(ResolvedAddresses)>;
using Key = std::tuple<std::string, int, int>;

struct Lookup {
  Key key;
  bool running = false;                          // guarded by Pool::mu
  std::list<std::pair<uint64_t, Done>> callers;  // guarded by Pool::mu
};

struct Worker {
  std::thread thread;
  bool ended = false;      // guarded by Pool::mu; its loop has returned
  bool abandoned = false;  // guarded by Pool::mu; detached by endResolves while in a look-up
  bool busy = false;       // guarded by Pool::mu
};

struct Pool {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Lookup>> queue;     // guarded by mu
  std::map<Key, std::shared_ptr<Lookup>> byKey;  // guarded by mu; queued or running
  std::list<std::shared_ptr<Worker>> workers;    // guarded by mu; started, not yet joined
  size_t starting = 0;                           // guarded by mu; workers counted before their thread exists
  size_t idle = 0;                               // guarded by mu
  size_t abandonedBusy = 0;                      // guarded by mu; detached workers still in a look-up
  uint64_t generation = 0;                       // guarded by mu; raised by endResolves
  uint64_t nextCaller = 1;                       // guarded by mu
};

void endLookups();

// The pool lives as long as the last thread that uses it: a worker left in a hanging look-up at exit keeps it.
// The process's exit ends the look-ups before the pool's own reference goes, so no callback runs while the
// process's statics are destroyed.
std::shared_ptr<Pool>& poolRef() {
  static std::shared_ptr<Pool> p = std::make_shared<Pool>();
  static struct AtExit {
    ~AtExit() { endLookups(); }
  } atExit;
  return p;
}
Pool& pool() { return *poolRef(); }

void workerLoop(std::shared_ptr<Pool> p, std::shared_ptr<Worker> self, uint64_t generation) {
  std::unique_lock<std::mutex> lk(p->mu);
  while (true) {
    if (p->generation != generation) break;
    if (p->queue.empty()) {
      ++p->idle;
      const bool woken = p->cv.wait_for(lk, kIdle, [&] { return !p->queue.empty() || p->generation != generation; });
      --p->idle;
      if (!woken) break;
      continue;
    }
    std::shared_ptr<Lookup> job = std::move(p->queue.front());
    p->queue.pop_front();
    job->running = true;
    self->busy = true;
    lk.unlock();
    ResolvedAddresses found = systemLookup(std::get<0>(job->key), std::get<1>(job->key), std::get<2>(job->key));
    lk.lock();
    self->busy = false;
    if (self->abandoned) {
      // Its callers were forgotten when the look-ups ended; nobody waits for this one any more.
      --p->abandonedBusy;
      return;
    }
    auto it = p->byKey.find(job->key);
    if (it != p->byKey.end() && it->second == job) p->byKey.erase(it);
    std::list<std::pair<uint64_t, Done>> callers = std::move(job->callers);
    lk.unlock();
    // Each caller hears the answer with no lock of ours held.
    for (auto& [id, done] : callers)
      if (done) done(found);
    callers.clear();
    lk.lock();
  }
  self->ended = true;
}

// Takes the workers whose loop has returned off the list; the caller joins them with no lock held.
std::list<std::shared_ptr<Worker>> takeEnded(Pool& p) {
  std::list<std::shared_ptr<Worker>> ended;
  for (auto it = p.workers.begin(); it != p.workers.end();) {
    if ((*it)->ended) {
      ended.push_back(std::move(*it));
      it = p.workers.erase(it);
    } else {
      ++it;
    }
  }
  return ended;
}

void joinAll(std::list<std::shared_ptr<Worker>>& workers) {
  for (auto& w : workers)
    if (w->thread.joinable()) w->thread.join();
  workers.clear();
}

// Queues a look-up of `key` for `done` (joining one already in flight); the caller's id for cancel, 0 when the
// queue is full. Starts a worker when every one is busy and there is room for another, outside the lock.
uint64_t enqueue(const Key& key, Done done, std::shared_ptr<Lookup>* lookupOut) {
  const std::shared_ptr<Pool> p = poolRef();
  std::list<std::shared_ptr<Worker>> ended;
  uint64_t id = 0;
  bool startOne = false;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> g(p->mu);
    ended = takeEnded(*p);
    auto it = p->byKey.find(key);
    std::shared_ptr<Lookup> job;
    if (it != p->byKey.end()) {
      job = it->second;
    } else {
      if (p->queue.size() >= kMaxQueued) return 0;
      job = std::make_shared<Lookup>();
      job->key = key;
      p->byKey.emplace(key, job);
      p->queue.push_back(job);
    }
    id = p->nextCaller++;
    job->callers.emplace_back(id, std::move(done));
    if (lookupOut) *lookupOut = job;
    const size_t live = p->workers.size() + p->starting;
    const size_t waitingWork = p->queue.size();
    if (waitingWork > p->idle && live < kWorkers) {
      ++p->starting;
      startOne = true;
      generation = p->generation;
    }
    p->cv.notify_one();
  }
  joinAll(ended);
  if (startOne) {
    atProcessEnd("host look-ups", &endLookups);
    auto w = std::make_shared<Worker>();
    std::thread t;
    try {
      t = std::thread([p, w, generation] {
        setCurrentThreadName("tv-resolve");
        workerLoop(p, w, generation);
      });
      pthread_setname_np(t.native_handle(), "tv-resolve");
    } catch (const std::system_error&) {
    }
    bool late = false;
    {
      std::lock_guard<std::mutex> g(p->mu);
      --p->starting;
      // Look-ups ended while it started: it returns at once and is joined here.
      late = p->generation != generation;
      if (t.joinable() && !late) {
        w->thread = std::move(t);
        p->workers.push_back(std::move(w));
      }
    }
    if (late && t.joinable()) t.join();
  }
  return id;
}

// Takes caller `id` off `job`; a queued look-up that no caller waits for any more leaves the queue.
void cancelCaller(const std::shared_ptr<Lookup>& job, uint64_t id) {
  Pool& p = pool();
  Done dropped;
  std::lock_guard<std::mutex> g(p.mu);
  for (auto it = job->callers.begin(); it != job->callers.end(); ++it) {
    if (it->first == id) {
      dropped = std::move(it->second);
      job->callers.erase(it);
      break;
    }
  }
  if (!job->running && job->callers.empty()) {
    auto k = p.byKey.find(job->key);
    if (k != p.byKey.end() && k->second == job) {
      p.byKey.erase(k);
      p.queue.erase(std::remove(p.queue.begin(), p.queue.end(), job), p.queue.end());
    }
  }
}

}  // namespace

void setResolveFunction(ResolveFunction fn) { g_resolve.store(fn); }

size_t resolvesInFlight() {
  Pool& p = pool();
  std::list<std::shared_ptr<Worker>> ended;
  size_t n = 0;
  {
    std::lock_guard<std::mutex> g(p.mu);
    ended = takeEnded(p);
    n = p.byKey.size() + p.abandonedBusy;
  }
  joinAll(ended);
  return n;
}

size_t resolveThreads() {
  Pool& p = pool();
  std::lock_guard<std::mutex> g(p.mu);
  size_t n = p.abandonedBusy;
  for (const auto& w : p.workers)
    if (!w->ended) ++n;
  return n;
}

namespace {
void endLookups() {
  const std::shared_ptr<Pool> p = poolRef();
  std::list<std::shared_ptr<Worker>> workers;
  std::deque<std::shared_ptr<Lookup>> forgotten;
  {
    std::lock_guard<std::mutex> g(p->mu);
    ++p->generation;
    workers = std::move(p->workers);
    p->workers.clear();
    for (auto& w : workers) {
      if (w->busy && !w->ended) {
        w->abandoned = true;
        ++p->abandonedBusy;
      }
    }
    for (auto& [key, job] : p->byKey) forgotten.push_back(job);
    p->byKey.clear();
    p->queue.clear();
    p->cv.notify_all();
  }
  // Idle workers see the new generation and return at once; one inside the system resolver is left to it.
  for (auto& w : workers) {
    bool abandoned;
    {
      std::lock_guard<std::mutex> g(p->mu);
      abandoned = w->abandoned;
    }
    if (!w->thread.joinable()) continue;
    if (abandoned)
      w->thread.detach();
    else
      w->thread.join();
  }
  // The callers' callbacks go with no lock held; none of them is called.
  std::list<std::pair<uint64_t, Done>> callers;
  {
    std::lock_guard<std::mutex> g(p->mu);
    for (auto& job : forgotten) callers.splice(callers.end(), job->callers);
  }
  callers.clear();
}
}  // namespace

void endResolves() { endLookups(); }

bool resolveAsync(const std::string& host, int family, int socktype, std::function<void(ResolvedAddresses)> done) {
  ResolvedAddresses direct;
  if (numeric(host, family, socktype, direct)) {
    if (done) done(std::move(direct));
    return true;
  }
  return enqueue(Key{host, family, socktype}, std::move(done), nullptr) != 0;
}

ResolvedAddresses resolveHost(const std::string& host, int family, int socktype, int timeoutMs, int cancelFd) {
  ResolvedAddresses direct;
  if (numeric(host, family, socktype, direct)) return direct;
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    ResolvedAddresses found;
  };
  auto w = std::make_shared<Wait>();
  std::shared_ptr<Lookup> job;
  const uint64_t id = enqueue(
      Key{host, family, socktype},
      [w](ResolvedAddresses found) {
        {
          std::lock_guard<std::mutex> g(w->mu);
          w->found = std::move(found);
          w->done = true;
        }
        w->cv.notify_all();
      },
      &job);
  if (id == 0) return {};
  Clock& clock = defaultClock();
  const int64_t deadline = clock.steadyUs() + int64_t(std::max(timeoutMs, 0)) * 1000;
  bool answered = false;
  ResolvedAddresses found;
  {
    std::unique_lock<std::mutex> lk(w->mu);
    while (!w->done && clock.steadyUs() < deadline) {
      if (cancelFd >= 0) {
        pollfd p{cancelFd, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) break;
      }
      // Short slices, so a cancel is seen soon.
      clock.waitUntil(w->cv, lk, std::min(deadline, clock.steadyUs() + 20000));
    }
    answered = w->done;
    if (answered) found = std::move(w->found);
  }
  // A wait that gave up takes itself off the look-up, which leaves the queue when nobody else waits for it.
  if (!answered) cancelCaller(job, id);
  return found;
}

}  // namespace tv
