// The worker pool that drives established connections: per side and socket kind up to 64 workers, each
// serving up to the configured number of connections; a connection goes to the first worker with room.
#include <atomic>
#include <cstdio>
#include <mutex>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/net/vtl_serv.h"
#include "VtlSDK/src/vtltp/vtl_conn.h"
#include "VtlSDK/src/vtltp/vtl_vtltp.h"

namespace {

constexpr int kMaxWorkers = 64;
constexpr int kMaxPerWorker = 1024;
constexpr int kStopWaitMs = 2000;

// One running worker. It lives on the heap, apart from its pool slot: a worker thread that outlives its
// stop keeps using its own state, which is freed only once that thread has returned, and the slot can take
// a new worker meanwhile.
struct Worker {
  std::atomic<bool> running{false};
  vtl_mutex* mutex = nullptr;  // held for a whole pass; recursive so a pass can unbind its own connection
  vtl_thread* thread = nullptr;
  vtl_serv* serv = nullptr;
  int count = 0;  // guarded by mutex
  vtl_conn* conns[kMaxPerWorker];
  int side = 0;
  int type = 0;
};

std::atomic<Worker*> g_workers[2][2][kMaxWorkers];  // a slot is filled under g_poolMu
std::mutex g_poolMu;
std::atomic<int> g_maxPerWorker{kMaxPerWorker};
std::atomic<int> g_perType{4};
std::atomic<void (*)()> g_passHook{nullptr};
std::atomic<int> g_lingering{0};  // workers whose thread outlived its stop and has not returned yet
bool g_inited = false;

void onReadable(vtl_sock*, void* user) { vtl_conn_on_socket_read(static_cast<vtl_conn*>(user), 1); }

// Runs `step` on each bound connection in order, skipping a place whose connection changed meanwhile.
template <class F>
void forEachConn(Worker* w, F step) {
  for (int i = 0; i < w->count; ++i) {
    vtl_conn* c = w->conns[i];
    step(c);
    if (i >= w->count || w->conns[i] != c) --i;  // the pass ended it: the list moved up
  }
}

void* workerMain(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  while (w->running) {
    vtl_worker_sleep(w->running, 10);
    if (!w->running) break;
    // What the pass tells the application runs once the worker's lock is let go.
    vtl_conn_callout_scope calls;
    vtl_mutex_lock(w->mutex);
    if (void (*hook)() = g_passHook.load()) hook();
    if (w->type == VTL_SOCK_SYSTEM) {
      int r = vtl_serv_poll(w->serv, 10);
      if (r >= 0) forEachConn(w, [](vtl_conn* c) { vtl_conn_on_socket_write(c); });
    } else {
      for (int i = 0; i < w->count; ++i) {
        vtl_conn* c = w->conns[i];
        vtl_conn_on_socket_write(c);
        if (i < w->count && w->conns[i] == c) vtl_conn_on_socket_read(c, 0);
        if (i >= w->count || w->conns[i] != c) --i;
      }
    }
    vtl_mutex_unlock(w->mutex);
  }
  return nullptr;
}

// Lets go of the worker's connections and frees its state; its thread has returned (or never ran).
void freeWorker(void* arg) {
  auto* w = static_cast<Worker*>(arg);
  int n = 0;
  vtl_conn* held[kMaxPerWorker];
  if (w->mutex) {
    vtl_mutex_lock(w->mutex);
    n = w->count;
    for (int i = 0; i < n; ++i) held[i] = w->conns[i];
    w->count = 0;
    vtl_mutex_unlock(w->mutex);
  }
  if (w->serv) vtl_serv_destroy(w->serv);
  for (int i = 0; i < n; ++i) vtl_conn_unref(held[i]);
  if (w->mutex) vtl_mutex_destroy(w->mutex);
  delete w;
}

void freeLingeringWorker(void* arg) {
  freeWorker(arg);
  --g_lingering;
}

// Empties the slot and ends its worker. A thread still inside a pass after the wait keeps its state: the
// state goes once the thread has returned, on that thread.
void stopWorker(std::atomic<Worker*>& slot) {
  Worker* w = slot.exchange(nullptr);
  if (!w) return;
  w->running = false;
  vtl_worker_wake();
  if (w->thread && !vtl_thread_wait_exit(w->thread, kStopWaitMs)) {
    vtl_thread_kill(w->thread);
    ++g_lingering;
    vtl_thread_free_after(w->thread, freeLingeringWorker, w);
    return;
  }
  vtl_thread_free(w->thread);
  freeWorker(w);
}

Worker* startWorker(int side, int type, int index) {
  auto* w = new Worker;
  w->side = side;
  w->type = type;
  w->mutex = vtl_mutex_create();
  w->serv = vtl_serv_create(1);
  if (!w->mutex || !w->serv) {
    freeWorker(w);
    return nullptr;
  }
  w->running = true;
  char name[32];
  snprintf(name, sizeof name, "vtl_%s_work%d", type == VTL_SOCK_SYSTEM ? "tcp" : "udt", index);
  w->thread = vtl_thread_create(workerMain, w, 0, name);
  if (!w->thread) {
    freeWorker(w);
    return nullptr;
  }
  return w;
}

}  // namespace

void vtl_conn_workers_set_pass_hook(void (*hook)()) { g_passHook = hook; }

int vtl_conn_workers_lingering() { return g_lingering; }

int vtl_conn_workers_init() {
  std::lock_guard<std::mutex> g(g_poolMu);
  g_inited = true;
  int q = 8192 / g_maxPerWorker;
  g_perType = q > 129 ? kMaxWorkers : q / 2;
  if (g_perType < 1) g_perType = 1;
  if (g_perType > kMaxWorkers) g_perType = kMaxWorkers;
  return 0;
}

void vtl_conn_workers_set_max(int n) {
  if (n > 0) g_maxPerWorker = n < kMaxPerWorker ? n : kMaxPerWorker;
}

int vtl_conn_workers_per_type() { return g_perType; }

int vtl_conn_worker_bind(vtl_conn* c, vtl_sock* s, int poolLocked) {
  int side = vtl_conn_get_side(c) == VTL_SIDE_EDK ? 0 : 1;
  vtl_conn* ref = vtl_conn_get(side, vtl_conn_get_id(c), vtl_conn_get_serial(c));
  if (!ref || !s) {
    if (ref) vtl_conn_unref(ref);
    return -1;
  }
  int type = vtl_sock_get_type(s) == VTL_SOCK_RUDP ? 1 : 0;
  std::unique_lock<std::mutex> lock(g_poolMu, std::defer_lock);
  if (!poolLocked) lock.lock();
  for (int i = 0; i < g_perType; ++i) {
    Worker* w = g_workers[side][type][i].load();
    if (!w) {
      w = startWorker(side, type, i);
      if (!w) {
        vtl_conn_unref(ref);
        return -1;
      }
      g_workers[side][type][i] = w;
    }
    // The worker's count is read under its lock (its own pass and an unbind change it), and the log, which can
    // call the application, is written once the lock is let go.
    vtl_mutex_lock(w->mutex);
    const int before = w->count;
    const bool room = before < g_maxPerWorker;
    const bool bound =
        room && vtl_serv_add_sock(w->serv, s, type == 0 ? onReadable : nullptr, nullptr, nullptr, c) >= 0;
    if (bound) w->conns[w->count++] = ref;
    vtl_mutex_unlock(w->mutex);
    vtl_log_write(side, VTL_LOG_DEBUG, __FILE__, __LINE__,
                  "conn worker before bind conn, type=%d, index=%d, conn_num=%d, g_vtl_worker_instance_max_size=%d, "
                  "conn_ptr=%p, conn=%d",
                  type, i, before, int(g_maxPerWorker), static_cast<void*>(c), vtl_conn_get_id(c));
    if (bound) {
      vtl_log_write(side, VTL_LOG_DEBUG, __FILE__, __LINE__, "conn worker bind conn, conn=%d, conn_ptr=%p",
                    vtl_conn_get_id(c), static_cast<void*>(c));
      return 0;
    }
    if (room)
      vtl_log_write(side, VTL_LOG_ERROR, __FILE__, __LINE__, "conn worker bind conn failed, conn=%d, conn_ptr=%p",
                    vtl_conn_get_id(c), static_cast<void*>(c));
  }
  vtl_conn_unref(ref);
  return -1;
}

int vtl_conn_worker_unbind(vtl_conn* c, vtl_sock* s) {
  if (!s) return -1;
  int side = vtl_conn_get_side(c) == VTL_SIDE_EDK ? 0 : 1;
  int type = vtl_sock_get_type(s) == VTL_SOCK_RUDP ? 1 : 0;
  int result = -1;
  for (int i = 0; i < g_perType; ++i) {
    Worker* w = g_workers[side][type][i].load();
    if (!w) continue;
    vtl_mutex_lock(w->mutex);
    bool inSet = vtl_serv_del_sock(w->serv, s) >= 0;
    for (int k = 0; k < w->count; ++k)
      if (w->conns[k] == c) {
        for (int j = k + 1; j < w->count; ++j) w->conns[j - 1] = w->conns[j];
        w->count--;
        result = 0;
        break;
      }
    int left = w->count;
    vtl_mutex_unlock(w->mutex);
    if (inSet || result == 0) {
      vtl_log_write(side, VTL_LOG_DEBUG, __FILE__, __LINE__,
                    "conn worker unbind conn, conn=%d, ret=%d, g_conn_workers[%d][%d][%d].conn_num=%d",
                    vtl_conn_get_id(c), result, side, type, i, left);
      break;
    }
  }
  return result;
}

int vtl_conn_worker_update(vtl_conn* c, vtl_sock* oldSock, vtl_sock* newSock) {
  vtl_conn_ref(c);
  vtl_log_write(vtl_conn_get_side(c), VTL_LOG_INFO, __FILE__, __LINE__, "conn worker update conn, conn=%d",
                vtl_conn_get_id(c));
  if (oldSock && vtl_conn_worker_unbind(c, oldSock) == 0) vtl_conn_unref(c);
  int r = vtl_conn_worker_bind(c, newSock, 1);
  vtl_conn_unref(c);
  return r;
}

void vtl_conn_workers_stop() {
  for (auto& side : g_workers)
    for (auto& type : side)
      for (auto& slot : type)
        if (Worker* w = slot.load()) w->running = false;
  vtl_worker_wake();
  for (auto& side : g_workers)
    for (auto& type : side)
      for (auto& slot : type) stopWorker(slot);
}

int vtl_conn_worker_load(int side, int type, int index) {
  if (side < 0 || side > 1 || type < 0 || type > 1 || index < 0 || index >= kMaxWorkers) return -1;
  Worker* w = g_workers[side][type][index].load();
  if (!w) return -1;
  vtl_mutex_lock(w->mutex);
  int n = w->count;
  vtl_mutex_unlock(w->mutex);
  return n;
}
