#include "platform/base/resolve.h"

#include <poll.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <climits>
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
// joins it instead of starting another, so one name never holds more than one thread, however long it hangs. A
// worker idle for kIdle ends; its thread is joined by the next caller that finds it ended, or when the look-ups
// are ended. A worker stuck in the system resolver cannot be interrupted: ending the look-ups leaves it to finish
// on its own (detached, holding the pool alive) and forgets its callers, so a process exit never waits on a
// look-up.
// A look-up that hangs must not hold up the names asked after it. A watcher gives up the slot of a look-up running
// longer than kSlotHold: the slow one goes on in the hung allowance (kMaxHung threads, counted apart from the
// kWorkers slots) and ends once its system look-up returns, so the slots stay free for fresh names. While some
// look-up hangs, a name that waited kSlotHold in the queue gets a thread of its own from the same allowance, so a
// flood of hanging names queued before it does not hold it either. After kLookupBound a look-up's callers hear
// nothing (a later ask of that name is refused until the system look-up returns). With the allowance full, a slow
// look-up keeps its slot: the threads stay bounded (kMaxThreads) and fresh names wait for a hung one to return.
constexpr size_t kWorkers = 4;
constexpr size_t kMaxHung = 60;
constexpr size_t kMaxThreads = kWorkers + kMaxHung;
constexpr size_t kMaxQueued = 1024;  // look-ups waiting for a worker; beyond it a look-up is refused
constexpr auto kIdle = std::chrono::seconds(5);
constexpr int64_t kSlotHoldUs = 2'000'000;
constexpr int64_t kLookupBoundUs = 20'000'000;

}  // namespace

bool reservedInvalidHost(const std::string& host) {
  std::string h = host;
  if (!h.empty() && h.back() == '.') h.pop_back();
  if (h.size() < 7) return false;
  std::string tail = h.substr(h.size() - 7);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == "invalid" && (h.size() == 7 || h[h.size() - 8] == '.');
}

namespace {

using Done = std::function<void(ResolvedAddresses)>;
using Key = std::tuple<std::string, int, int>;

struct Lookup {
  Key key;
  int64_t queuedSinceUs = 0;                     // guarded by Pool::mu; on the process clock
  bool running = false;                          // guarded by Pool::mu
  bool overdue = false;                          // guarded by Pool::mu; callers answered, system look-up running
  std::list<std::pair<uint64_t, Done>> callers;  // guarded by Pool::mu
};

struct Worker {
  std::thread thread;
  bool ended = false;           // guarded by Pool::mu; its loop has returned
  bool abandoned = false;       // guarded by Pool::mu; detached by endResolves while in a look-up
  bool busy = false;            // guarded by Pool::mu
  bool released = false;        // guarded by Pool::mu; its slow look-up gave up its slot, it ends after it
  bool spare = false;           // set before it starts; from the hung allowance: one look-up, then it ends
  bool fresh = true;            // guarded by Pool::mu; its loop has not yet looked at the queue
  int64_t busySinceUs = 0;      // guarded by Pool::mu; on the process clock
  std::shared_ptr<Lookup> job;  // guarded by Pool::mu; while busy
};

struct Pool {
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::shared_ptr<Lookup>> queue;     // guarded by mu
  std::map<Key, std::shared_ptr<Lookup>> byKey;  // guarded by mu; queued or running
  std::list<std::shared_ptr<Worker>> workers;    // guarded by mu; started, not yet joined
  size_t starting = 0;                           // guarded by mu; slot workers counted before their thread exists
  size_t startingSpare = 0;                      // guarded by mu; spare workers counted before their thread exists
  size_t idle = 0;                               // guarded by mu
  size_t abandonedBusy = 0;                      // guarded by mu; detached workers still in a look-up
  size_t answering = 0;                          // guarded by mu; finished look-ups whose callers hear it now
  uint64_t generation = 0;                       // guarded by mu; raised by endResolves
  uint64_t nextCaller = 1;                       // guarded by mu
  std::condition_variable watchCv;
  bool watching = false;  // guarded by mu; the watcher runs
  std::thread watcher;    // guarded by mu; joined by whoever starts the next one, or by endLookups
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

// Workers holding a slot: those neither ended nor slow (a slow one gave its slot up) nor spare, and those starting.
size_t slotsTaken(const Pool& p) {
  size_t n = p.starting;
  for (const auto& w : p.workers)
    if (!w->ended && !w->released && !w->spare) ++n;
  return n;
}

// Threads of the hung allowance: slow look-ups that gave their slot up, spares (starting ones too), and those
// left inside the system resolver when the look-ups were ended.
size_t hungThreads(const Pool& p) {
  size_t n = p.startingSpare + p.abandonedBusy;
  for (const auto& w : p.workers)
    if (!w->ended && (w->released || w->spare)) ++n;
  return n;
}

// Whether the queue needs one more worker and a slot is free (called with mu held; counts it as starting).
// Slots and the hung allowance together keep the threads within kMaxThreads.
bool claimWorkerStart(Pool& p) {
  if (p.queue.size() > p.idle && slotsTaken(p) < kWorkers) {
    ++p.starting;
    return true;
  }
  return false;
}

void workerLoop(std::shared_ptr<Pool> p, std::shared_ptr<Worker> self, uint64_t generation) {
  std::unique_lock<std::mutex> lk(p->mu);
  self->fresh = false;
  while (true) {
    if (p->generation != generation) break;
    // A worker whose look-up was slow gave its slot to another: it ends rather than take more.
    if (self->released) break;
    if (p->queue.empty()) {
      // A spare is for the queue it was started for; once that is taken it ends.
      if (self->spare) break;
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
    self->job = job;
    self->busySinceUs = defaultClock().steadyUs();
    p->watchCv.notify_all();
    lk.unlock();
    ResolvedAddresses found = systemLookup(std::get<0>(job->key), std::get<1>(job->key), std::get<2>(job->key));
    lk.lock();
    self->busy = false;
    self->job.reset();
    if (self->abandoned) {
      // Its callers were forgotten when the look-ups ended; nobody waits for this one any more. Its place in the
      // hung allowance is free again.
      --p->abandonedBusy;
      p->watchCv.notify_all();
      return;
    }
    auto it = p->byKey.find(job->key);
    if (it != p->byKey.end() && it->second == job) p->byKey.erase(it);
    std::list<std::pair<uint64_t, Done>> callers = std::move(job->callers);
    // Still in flight until its callers have heard it, so a caller that waits for none left has its answer.
    ++p->answering;
    lk.unlock();
    // Each caller hears the answer with no lock of ours held.
    for (auto& [id, done] : callers)
      if (done) done(found);
    callers.clear();
    lk.lock();
    --p->answering;
    // A look-up of the hung allowance that returned makes room there: the watcher looks again.
    if (self->released || self->spare) p->watchCv.notify_all();
    if (self->spare) break;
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

bool startWorker(const std::shared_ptr<Pool>& p, uint64_t generation, bool spare);

// Whether the queue's head, waiting since kSlotHold or longer while some look-up hangs, gets a spare of the hung
// allowance (called with mu held; counts it as starting). When the head has not waited that long, `next` gets the
// time it will have. Workers idle, starting or started but not yet at the queue take a look-up each first.
bool claimSpareStart(Pool& p, int64_t now, bool someLookUpHangs, int64_t& next) {
  size_t coming = p.idle + p.starting + p.startingSpare;
  for (const auto& w : p.workers)
    if (w->fresh && !w->ended) ++coming;
  if (p.queue.size() <= coming) return false;
  const int64_t due = p.queue.front()->queuedSinceUs + kSlotHoldUs;
  if (now < due) {
    next = std::min(next, due);
    return false;
  }
  if (!someLookUpHangs || hungThreads(p) >= kMaxHung) return false;
  ++p.startingSpare;
  return true;
}

// Watches the busy workers and the queue while there are any: a look-up past kSlotHold gives its slot up (a worker
// starts for the queue) while the hung allowance has room, a name that waited as long in the queue behind hanging
// look-ups gets a spare, and a look-up past kLookupBound answers its callers with nothing. Waits on the process
// clock; never inside a system call, so ending the look-ups joins it.
void watchLoop(std::shared_ptr<Pool> p, uint64_t generation) {
  std::unique_lock<std::mutex> lk(p->mu);
  while (p->generation == generation) {
    Clock& clock = defaultClock();
    const int64_t now = clock.steadyUs();
    int64_t next = INT64_MAX;
    bool anyBusy = false, someLookUpHangs = false;
    size_t hung = hungThreads(*p);
    std::list<std::pair<uint64_t, Done>> late;
    for (auto& w : p->workers) {
      if (!w->busy || w->ended || w->abandoned) continue;
      anyBusy = true;
      const bool overHold = now - w->busySinceUs >= kSlotHoldUs;
      someLookUpHangs = someLookUpHangs || overHold;
      if (!w->released && !w->spare) {
        if (!overHold) {
          next = std::min(next, w->busySinceUs + kSlotHoldUs);
        } else if (hung < kMaxHung) {
          w->released = true;
          ++hung;
        }
        // Otherwise the allowance is full: it keeps its slot until a hung look-up returns (which wakes us).
      }
      if (w->job && !w->job->overdue) {
        if (now - w->busySinceUs >= kLookupBoundUs) {
          w->job->overdue = true;
          late.splice(late.end(), w->job->callers);
        } else {
          next = std::min(next, w->busySinceUs + kLookupBoundUs);
        }
      }
    }
    if (!anyBusy && p->queue.empty()) break;
    const bool start = claimWorkerStart(*p);
    const bool spare = !start && claimSpareStart(*p, now, someLookUpHangs, next);
    if (start || spare || !late.empty()) {
      lk.unlock();
      for (auto& [id, done] : late)
        if (done) done({});
      late.clear();
      const bool failed = (start || spare) && !startWorker(p, generation, spare);
      lk.lock();
      // No thread to be had now: try again later rather than at once.
      if (failed) clock.waitUntil(p->watchCv, lk, now + kSlotHoldUs);
      continue;
    }
    // Nothing due: wait for the next deadline or a change (a look-up taken or one of the allowance ended).
    if (next == INT64_MAX) next = now + kSlotHoldUs;
    clock.waitUntil(p->watchCv, lk, next);
  }
  if (p->generation == generation) p->watching = false;
}

// Starts the watcher unless it runs (called with mu held); the earlier one, already returned, comes back to be
// joined with no lock held.
std::thread ensureWatcher(const std::shared_ptr<Pool>& p) {
  if (p->watching) return {};
  std::thread old = std::move(p->watcher);
  try {
    const uint64_t generation = p->generation;
    p->watcher = std::thread([p, generation] {
      setCurrentThreadName("tv-resolve-watch");
      watchLoop(p, generation);
    });
    p->watching = true;
  } catch (const std::system_error&) {
  }
  return old;
}

// Starts a worker counted as starting (a slot's, or a spare of the hung allowance); false when no thread could be
// made.
bool startWorker(const std::shared_ptr<Pool>& p, uint64_t generation, bool spare) {
  atProcessEnd("host look-ups", &endLookups);
  auto w = std::make_shared<Worker>();
  w->spare = spare;
  std::thread t;
  try {
    t = std::thread([p, w, generation] {
      setCurrentThreadName("tv-resolve");
      workerLoop(p, w, generation);
    });
    pthread_setname_np(t.native_handle(), "tv-resolve");
  } catch (const std::system_error&) {
  }
  const bool made = t.joinable();
  bool late = false, inLookUp = false;
  {
    std::lock_guard<std::mutex> g(p->mu);
    --(spare ? p->startingSpare : p->starting);
    // Look-ups ended while it started: it returns at once and is joined here, unless it took a look-up before they
    // ended. That one may not return for long: it is left to end on its own, as the ending does with the workers it
    // found inside a look-up, so that neither this thread nor the process's exit waits on it.
    late = p->generation != generation;
    if (t.joinable() && !late) {
      w->thread = std::move(t);
      p->workers.push_back(std::move(w));
    } else if (t.joinable() && w->busy) {
      w->abandoned = true;
      ++p->abandonedBusy;
      inLookUp = true;
    }
  }
  if (t.joinable()) {
    if (inLookUp)
      t.detach();
    else
      t.join();
  }
  return made;
}

// Threads taken off the pool under its lock, joined once the lock is let go, on every way out of the caller.
struct JoinLater {
  std::list<std::shared_ptr<Worker>> workers;
  std::thread watcher;
  JoinLater() = default;
  JoinLater(const JoinLater&) = delete;
  JoinLater& operator=(const JoinLater&) = delete;
  ~JoinLater() {
    if (watcher.joinable()) watcher.join();
    joinAll(workers);
  }
};

// Queues a look-up of `key` for `done` (joining one already in flight); the caller's id for cancel, 0 when the
// queue is full or the name's last look-up is still inside the system resolver past its bound. Starts a worker
// when every one is busy and there is room for another, outside the lock.
uint64_t enqueue(const Key& key, Done done, std::shared_ptr<Lookup>* lookupOut) {
  const std::shared_ptr<Pool> p = poolRef();
  // Declared before the lock: whatever way this returns, the ended threads are joined after the lock is let go.
  JoinLater joins;
  uint64_t id = 0;
  bool startOne = false;
  uint64_t generation = 0;
  {
    std::lock_guard<std::mutex> g(p->mu);
    joins.workers = takeEnded(*p);
    auto it = p->byKey.find(key);
    std::shared_ptr<Lookup> job;
    if (it != p->byKey.end()) {
      job = it->second;
      if (job->overdue) return 0;
    } else {
      if (p->queue.size() >= kMaxQueued) return 0;
      job = std::make_shared<Lookup>();
      job->key = key;
      job->queuedSinceUs = defaultClock().steadyUs();
      p->byKey.emplace(key, job);
      p->queue.push_back(job);
    }
    id = p->nextCaller++;
    job->callers.emplace_back(id, std::move(done));
    if (lookupOut) *lookupOut = job;
    startOne = claimWorkerStart(*p);
    generation = p->generation;
    joins.watcher = ensureWatcher(p);
    p->cv.notify_one();
  }
  if (startOne) startWorker(p, generation, false);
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
    n = p.byKey.size() + p.abandonedBusy + p.answering;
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
  std::thread watcher;
  {
    std::lock_guard<std::mutex> g(p->mu);
    ++p->generation;
    watcher = std::move(p->watcher);
    p->watching = false;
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
    p->watchCv.notify_all();
  }
  if (watcher.joinable()) watcher.join();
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
  if (reservedInvalidHost(host)) {
    if (done) done({});
    return true;
  }
  return enqueue(Key{host, family, socktype}, std::move(done), nullptr) != 0;
}

ResolvedAddresses resolveHost(const std::string& host, int family, int socktype, int timeoutMs, int cancelFd) {
  ResolvedAddresses direct;
  if (numeric(host, family, socktype, direct)) return direct;
  if (reservedInvalidHost(host)) return {};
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
