#include "VtlSDK/src/kernel/vtl_base.h"

#include <errno.h>
#include <pthread.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "VtlSDK/src/kernel/vtl_log.h"
#include "VtlSDK/src/kernel/vtl_mem.h"
#include "platform/base/clock.h"
#include "platform/base/thread.h"

// A recursive POSIX mutex, initialised and destroyed explicitly: its memory comes from the SDK's pool and is
// used again for other objects, so each lock's end is stated (std::recursive_mutex never destroys its
// native mutex, and the same address would then stand for every lock ever placed there).
struct vtl_mutex {
  pthread_mutex_t m;
};

vtl_mutex* vtl_mutex_create() {
  void* p = vtl_mem_malloc(sizeof(vtl_mutex), __FILE__, __LINE__);
  if (!p) return nullptr;
  auto* m = static_cast<vtl_mutex*>(p);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int rc = pthread_mutex_init(&m->m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) {
    vtl_mem_free(p, __FILE__, __LINE__);
    return nullptr;
  }
  return m;
}
void vtl_mutex_lock(vtl_mutex* m) {
  if (m) pthread_mutex_lock(&m->m);
}
void vtl_mutex_unlock(vtl_mutex* m) {
  if (m) pthread_mutex_unlock(&m->m);
}
void vtl_mutex_destroy(vtl_mutex* m) {
  if (!m) return;
  pthread_mutex_destroy(&m->m);
  vtl_mem_free(m, __FILE__, __LINE__);
}

// The handle is shared by the creator and the thread: whichever lets go last releases it, so a thread
// that outlives its wait never touches freed memory and a thread that ended is joined, not leaked.
struct vtl_thread {
  pthread_t tid{};
  vtl_thread_fn fn = nullptr;
  void* arg = nullptr;
  char name[20] = {};
  std::mutex mu;
  std::condition_variable endedCv;
  bool ended = false;     // guarded by mu
  bool released = false;  // guarded by mu: the owner let go of the handle
  // guarded by mu: what the owner left to run once the thread's function has returned
  void (*cleanup)(void*) = nullptr;
  void* cleanupArg = nullptr;
};

static void vtl_thread_release(vtl_thread* t) {
  t->~vtl_thread();
  vtl_mem_free(t, __FILE__, __LINE__);
}

static void* vtl_thread_main(void* p) {
  auto* t = static_cast<vtl_thread*>(p);
  tv::setCurrentThreadName(t->name);
  // No generator seeding here: nothing in the SDK draws from the process-wide rand().
  t->fn(t->arg);
  bool orphan;
  void (*cleanup)(void*) = nullptr;
  void* cleanupArg = nullptr;
  {
    std::lock_guard<std::mutex> g(t->mu);
    t->ended = true;
    orphan = t->released;
    cleanup = t->cleanup;
    cleanupArg = t->cleanupArg;
    t->cleanup = nullptr;
    t->endedCv.notify_all();
  }
  if (cleanup) cleanup(cleanupArg);
  if (orphan) {
    pthread_detach(t->tid);
    vtl_thread_release(t);
  }
  return nullptr;
}

vtl_thread* vtl_thread_create(vtl_thread_fn fn, void* arg, int stackBytes, const char* name) {
  if (!fn) return nullptr;
  void* mem = vtl_mem_malloc(sizeof(vtl_thread), __FILE__, __LINE__);
  if (!mem) return nullptr;
  auto* t = new (mem) vtl_thread();
  t->fn = fn;
  t->arg = arg;
  if (name) snprintf(t->name, sizeof t->name, "%s", name);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  size_t stack = stackBytes <= 0 ? 524288 : size_t(stackBytes);
#if defined(__SANITIZE_ADDRESS__)
  stack *= 4;
#endif
  if (stack < size_t(PTHREAD_STACK_MIN)) stack = PTHREAD_STACK_MIN;
  pthread_attr_setstacksize(&attr, stack);
  int rc = pthread_create(&t->tid, &attr, vtl_thread_main, t);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    vtl_thread_release(t);
    return nullptr;
  }
  return t;
}

static bool vtl_thread_ended(vtl_thread* t) {
  std::lock_guard<std::mutex> g(t->mu);
  return t->ended;
}

int vtl_thread_wait_exit(vtl_thread* t, int ms) {
  if (!t) return 1;
  // Woken by the thread's end rather than polling it, so a stop returns as soon as the worker is out.
  tv::Clock& clock = tv::defaultClock();
  int64_t deadline = clock.steadyUs() + int64_t(ms > 0 ? ms : 0) * 1000;
  std::unique_lock<std::mutex> lock(t->mu);
  while (!t->ended && clock.steadyUs() < deadline) clock.waitUntil(t->endedCv, lock, deadline);
  return t->ended ? 1 : 0;
}

namespace {
// Never destroyed: workers of an SDK that is not released sleep on them until the process ends.
std::mutex& g_sleepMu = *new std::mutex;
std::condition_variable& g_sleepCv = *new std::condition_variable;
}  // namespace

void vtl_worker_sleep(const std::atomic<bool>& running, int ms) {
  tv::Clock& clock = tv::defaultClock();
  int64_t deadline = clock.steadyUs() + int64_t(ms) * 1000;
  std::unique_lock<std::mutex> lock(g_sleepMu);
  while (running.load() && clock.steadyUs() < deadline) clock.waitUntil(g_sleepCv, lock, deadline);
}

void vtl_worker_wake() {
  std::lock_guard<std::mutex> g(g_sleepMu);
  g_sleepCv.notify_all();
}

void vtl_thread_kill(vtl_thread* t) {
  if (!t || vtl_thread_ended(t)) return;
  vtl_log_write(1, VTL_LOG_WARNING, __FILE__, __LINE__, "thread %s did not end; left to finish on its own", t->name);
}

void vtl_thread_free(vtl_thread* t) {
  if (!t) return;
  bool ended;
  {
    std::lock_guard<std::mutex> g(t->mu);
    ended = t->ended;
    t->released = true;
  }
  if (ended) {
    pthread_join(t->tid, nullptr);
    vtl_thread_release(t);
  }
  // Otherwise the thread releases the handle when its function returns.
}

void vtl_thread_free_after(vtl_thread* t, void (*cleanup)(void*), void* arg) {
  if (!t) {
    if (cleanup) cleanup(arg);
    return;
  }
  bool ended;
  {
    std::lock_guard<std::mutex> g(t->mu);
    ended = t->ended;
    t->released = true;
    if (!ended) {
      t->cleanup = cleanup;
      t->cleanupArg = arg;
    }
  }
  if (ended) {
    pthread_join(t->tid, nullptr);
    vtl_thread_release(t);
    if (cleanup) cleanup(arg);
  }
}

void vtl_thread_stop(vtl_thread* t, int ms, const char* timeoutText) {
  if (!t) return;
  if (!vtl_thread_wait_exit(t, ms)) {
    vtl_log_write(0, VTL_LOG_WARNING, __FILE__, __LINE__, "%s", timeoutText);
    vtl_log_write(1, VTL_LOG_WARNING, __FILE__, __LINE__, "%s", timeoutText);
    vtl_thread_kill(t);
  }
  vtl_thread_free(t);
}

void vtl_sleep_ms(int ms) {
  if (ms > 0) tv::defaultClock().sleepFor(int64_t(ms) * 1000);
}
void vtl_sleep(int seconds) { vtl_sleep_ms(seconds * 1000); }

int64_t vtl_time_us() { return tv::defaultClock().nowUs(); }
int64_t vtl_time_ms() { return vtl_time_us() / 1000; }

int64_t vtl_steady_ms() { return tv::defaultClock().steadyUs() / 1000; }

int64_t vtl_time_mark(int64_t* mark) {
  int64_t now = vtl_steady_ms();
  if (mark) *mark = now;
  return now;
}

int vtl_time_since(int64_t mark) {
  int64_t d = vtl_steady_ms() - mark;
  if (d < 0 || d > 0x7FFFFFFF) return 0x7FFFFFFF;
  return int(d);
}

int vtl_time_elapsed(int64_t* mark, int64_t intervalMs) {
  int64_t now = vtl_steady_ms();
  if (now >= *mark && now - *mark < intervalMs) return 0;
  int r = now < *mark ? -1 : 1;
  *mark = now;
  return r;
}

void vtl_local_time_at(int64_t us, vtl_datetime* out) {
  // Every field from the local calendar time: taking minutes from the epoch seconds would be wrong in
  // zones whose offset is not a whole hour.
  time_t secs = time_t(us / 1000000);
  struct tm tmv {};
  localtime_r(&secs, &tmv);
  out->year = tmv.tm_year + 1900;
  out->month = tmv.tm_mon + 1;
  out->day = tmv.tm_mday;
  out->hour = tmv.tm_hour;
  out->minute = tmv.tm_min;
  out->second = tmv.tm_sec;
  out->millisecond = int((us % 1000000) / 1000);
}

void vtl_local_time(vtl_datetime* out) { vtl_local_time_at(vtl_time_us(), out); }

int vtl_file_read_all(const char* path, char** out, int* outLen, int terminate) {
  if (!path || !out) return -1;
  FILE* f = fopen(path, "rb");
  if (!f) return -1;
  long len = -1;
  if (fseek(f, 0, SEEK_END) == 0) len = ftell(f);
  if (len < 0 || len > 0x7FFFFFF0 || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return -1;
  }
  size_t cap = size_t(len) + (terminate ? 1 : 0);
  char* buf = static_cast<char*>(vtl_mem_malloc(cap ? cap : 1, __FILE__, __LINE__));
  if (!buf) {
    fclose(f);
    return -1;
  }
  size_t got = fread(buf, 1, size_t(len), f);
  fclose(f);
  if (terminate) buf[got] = 0;
  *out = buf;
  if (outLen) *outLen = int(got + (terminate ? 1 : 0));
  return 0;
}

int vtl_file_write(const char* path, const char* mode, const void* data, int len) {
  if (!path || !mode || len < 0) return -1;
  FILE* f = fopen(path, mode);
  if (!f) return -1;
  size_t n = len ? fwrite(data, 1, size_t(len), f) : 0;
  fclose(f);
  return n == size_t(len) ? 0 : -1;
}

int vtl_mkdir(const char* path, int recursive) {
  if (!path || !*path) return -1;
  char p[1025];
  size_t n = strnlen(path, sizeof p);
  if (n >= sizeof p) return -1;
  memcpy(p, path, n + 1);
  if (recursive) {
    for (char* c = p; *c; ++c)
      if (*c == '\\') *c = '/';
    char* slash = strrchr(p, '/');
    if (slash && slash != p) {
      *slash = 0;
      struct stat st;
      if (stat(p, &st) != 0) vtl_mkdir(p, 1);
      *slash = '/';
    }
  }
  if (mkdir(p, 0755) == 0 || errno == EEXIST) return 0;
  return -1;
}

int vtl_strcat_safe(char* dst, size_t size, const char* text) {
  if (!dst || !text) return -1;
  size_t a = strnlen(dst, size), b = strlen(text);
  if (a + b >= size) return -1;
  memcpy(dst + a, text, b + 1);
  return 0;
}

static const char* const kErrTexts[] = {"",
                                        "error",
                                        "invalid param",
                                        "invalid handle",
                                        "user abort proc",
                                        "parse addr failed",
                                        "create socket failed",
                                        "error when call system call",
                                        "connect timeout",
                                        "connect failed",
                                        "user verify failed",
                                        "connection abort",
                                        "alloc memory failed",
                                        "operation timeout",
                                        "alloc context failed",
                                        "start worker thread failed",
                                        "init resources failed",
                                        "uninit resources",
                                        "serial data failed",
                                        "parse data failed",
                                        "send data failed",
                                        "recv data failed",
                                        "socket bind addr failed",
                                        "socket bind net service failed",
                                        "repeat call",
                                        "invaild uoid",
                                        "invaild eid",
                                        "device not online",
                                        "server error",
                                        "peer not ready",
                                        "peer have no resource",
                                        "server reject device online",
                                        "server abort device online status",
                                        "open file failed",
                                        "over limit",
                                        "over relay connection duration limited",
                                        "no such stream",
                                        "not set device info",
                                        "different encrypt type",
                                        "vod data buffer memory limit",
                                        "conn protocol dev unsupport"};

const char* vtl_strerror(int code) {
  if (code <= 0 && code >= -40) return kErrTexts[-code];
  if (code == -1001) return "permission denied";
  if (code == -1002) return "service occupied";
  // Anything else has no SDK text and gets the system's text for that number.
  return strerror(code);
}

int vtl_errno() { return errno; }
