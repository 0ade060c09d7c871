#include "connectlib/splayer/snet.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <vector>

#include "connectlib/hv_log.h"
#include "platform/base/clock.h"

namespace {
struct Engine {
  uint64_t now = 0;
  std::map<int, SReactorHandler*> watched;
  ne_timer_heap timers;
  int heartbeatTimer = -1;
  std::vector<std::function<void()>> deferred;
  std::vector<std::function<void()>> events;
  std::mutex mu;
  int connId = 10000;  // the first connection is 10001
  int wakeFd = -1;
  std::atomic<uint64_t> lastTurn{0};
};
Engine& eng() {
  static auto* e = new Engine;  // lives for the process: its thread never ends
  return *e;
}
void refresh() { eng().now = static_cast<uint64_t>(tv::defaultClock().nowMs()); }

void heartbeat(uint32_t type, void*) {
  if (type == 0)
    hv_log(HV_LOG_VERB, "snet engine timer");
  else
    hv_log(HV_LOG_WARN, "snet engine timer, unknown timer type=%u", type);
}

void runDeferred() {
  auto& e = eng();
  // Entries appended while the queue runs run in the same pass.
  for (size_t i = 0; i < e.deferred.size(); ++i) {
    auto fn = std::move(e.deferred[i]);
    fn();
  }
  e.deferred.clear();
}

void runEvents() {
  std::vector<std::function<void()>> batch;
  {
    std::lock_guard<std::mutex> g(eng().mu);
    batch.swap(eng().events);
  }
  for (auto& fn : batch) fn();
  if (!eng().deferred.empty()) runDeferred();
}
}  // namespace

int snet_init() {
  auto& e = eng();
  refresh();
  int rc = e.timers.init();
  if (rc != 0) {
    hv_log(HV_LOG_WERROR, "snet engine init failed, timer init, ret=%d", rc);
    return rc;
  }
  e.heartbeatTimer = snet_register_timer(0, 60000, -1, heartbeat, 0, nullptr);
  if (e.heartbeatTimer < 0) {
    hv_log(HV_LOG_WERROR, "snet engine init failed, register ne heartbeat timer");
    return -1;
  }
  if (e.wakeFd < 0) e.wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  return 0;
}

uint64_t snet_now() { return eng().now; }

int snet_register_timer(uint32_t firstDelay, uint32_t period, int count, ne_timer_cb cb, uint32_t type, void* user) {
  return eng().timers.add(eng().now, firstDelay, period, count, cb, type, user);
}

void snet_cancel_timer(int id) {
  if (id >= 0) eng().timers.cancel(static_cast<uint32_t>(id));
}

void snet_watch_read(int fd, SReactorHandler* h) {
  eng().watched.emplace(fd, h);
  if (h->flags & 1) {
    hv_log(HV_LOG_VERB, "monitor readable, repeat monitor read event");
    return;
  }
  h->flags |= 5;
}

void snet_watch_write(int fd, SReactorHandler* h) {
  eng().watched.emplace(fd, h);
  if (h->flags & 2) {
    hv_log(HV_LOG_VERB, "monitor writeable, repeat monitor write event");
    return;
  }
  h->flags |= 2;
}

void snet_unwatch_write(int fd) {
  auto it = eng().watched.find(fd);
  if (it == eng().watched.end()) return;
  if (!(it->second->flags & 2)) hv_log(HV_LOG_VERB, "unmonitor writeable, repeat unmonitor write event");
  it->second->flags &= ~2;
  if (it->second->flags == 0) eng().watched.erase(it);
}

void snet_unwatch(int fd) {
  auto it = eng().watched.find(fd);
  if (it == eng().watched.end()) return;
  it->second->flags = 0;
  eng().watched.erase(it);
}

void snet_defer(std::function<void()> fn) { eng().deferred.push_back(std::move(fn)); }

void snet_run_deferred() {
  if (!eng().deferred.empty()) runDeferred();
}

void snet_post_event(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> g(eng().mu);
    eng().events.push_back(std::move(fn));
  }
  snet_wakeup();
}

int snet_next_conn_id() { return ++eng().connId; }

uint64_t snet_last_turn_ms() { return eng().lastTurn.load(); }

void snet_wakeup() {
  int fd = eng().wakeFd;
  if (fd >= 0) {
    uint64_t one = 1;
    ssize_t r = write(fd, &one, sizeof one);
    (void)r;
  }
}

namespace {
std::atomic<bool> g_stopRun{false};
}

void snet_stop_run(bool stop) {
  g_stopRun = stop;
  if (stop) snet_wakeup();
}

void snet_run() {
  auto& e = eng();
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::vector<pollfd> fds;
  while (!g_stopRun) {
    fds.clear();
    for (auto& [fd, h] : e.watched) {
      short ev = 0;
      if (h->flags & 1) ev |= POLLIN;
      if (h->flags & 2) ev |= POLLOUT;
      fds.push_back({fd, ev, 0});
    }
    size_t wakeAt = fds.size();
    fds.push_back({e.wakeFd, POLLIN, 0});
    refresh();
    int64_t wait = 300000;
    if (!e.timers.empty()) wait = e.timers.earliest() <= e.now ? 0 : static_cast<int64_t>(e.timers.earliest() - e.now);
    {
      std::lock_guard<std::mutex> g(e.mu);
      if (!e.events.empty()) wait = 0;
    }
    // The clock may be virtual: never sleep longer than the engine's shortest period in real time.
    if (wait > 50) wait = 50;
    int n = poll(fds.data(), fds.size(), static_cast<int>(wait));
    refresh();
    if (n < 0) {
      if (errno == EINTR) continue;
      hv_log(HV_LOG_WERROR, "select failed. errno=%d", errno);
      return;
    }
    if (n > 0) {
      if (fds[wakeAt].revents & POLLIN) {
        uint64_t v;
        ssize_t r = read(e.wakeFd, &v, sizeof v);
        (void)r;
      }
      std::vector<int> rd, wr, ex;
      for (size_t i = 0; i < wakeAt; ++i) {
        short r = fds[i].revents;
        if (r & (POLLIN | POLLHUP)) rd.push_back(fds[i].fd);
        if (r & POLLOUT) wr.push_back(fds[i].fd);
        if ((r & (POLLERR | POLLNVAL)) && !(r & (POLLIN | POLLHUP | POLLOUT))) ex.push_back(fds[i].fd);
      }
      auto call = [&](const std::vector<int>& list, int bit, void (SReactorHandler::*fn)()) {
        for (int fd : list) {
          auto it = e.watched.find(fd);
          if (it == e.watched.end() || !(it->second->flags & bit)) continue;
          (it->second->*fn)();
          if (!e.deferred.empty()) runDeferred();
        }
      };
      call(rd, 1, &SReactorHandler::handleRead);
      call(wr, 2, &SReactorHandler::handleWrite);
      call(ex, 4, &SReactorHandler::handleException);
    }
    e.timers.runDue(e.now);
    if (!e.deferred.empty()) runDeferred();
    runEvents();
    e.lastTurn.store(e.now);
  }
}
