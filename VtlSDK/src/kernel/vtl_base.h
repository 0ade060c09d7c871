// Kernel services of the relay-service SDK: recursive mutexes, named worker threads with a bounded wait
// for their end, the SDK clock, a local date-time record, whole-file helpers and the error texts.
// Every SDK function reports failure as a negative code from the table in vtl_strerror, 0 or a count on
// success.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

// SDK error codes.
enum : int {
  VTL_OK = 0,
  VTL_ERR = -1,
  VTL_ERR_PARAM = -2,
  VTL_ERR_HANDLE = -3,
  VTL_ERR_ABORT = -4,
  VTL_ERR_PARSE_ADDR = -5,
  VTL_ERR_CREATE_SOCKET = -6,
  VTL_ERR_SYSCALL = -7,
  VTL_ERR_CONNECT_TIMEOUT = -8,
  VTL_ERR_CONNECT = -9,
  VTL_ERR_VERIFY = -10,
  VTL_ERR_CONN_ABORT = -11,
  VTL_ERR_NOMEM = -12,
  VTL_ERR_TIMEOUT = -13,
  VTL_ERR_CONTEXT = -14,
  VTL_ERR_THREAD = -15,
  VTL_ERR_INIT = -16,
  VTL_ERR_UNINIT = -17,
  VTL_ERR_SERIAL = -18,
  VTL_ERR_PARSE = -19,
  VTL_ERR_SEND = -20,
  VTL_ERR_RECV = -21,
  VTL_ERR_BIND = -22,
  VTL_ERR_BIND_SERVICE = -23,
  VTL_ERR_REPEAT = -24,
};

struct vtl_mutex;
struct vtl_thread;
typedef void* (*vtl_thread_fn)(void* arg);

vtl_mutex* vtl_mutex_create();
void vtl_mutex_lock(vtl_mutex* m);
void vtl_mutex_unlock(vtl_mutex* m);
void vtl_mutex_destroy(vtl_mutex* m);

// Starts `fn(arg)` on a new thread named `name` (cut to 19 characters; the kernel keeps 15) with
// `stackBytes` of stack (<= 0: 524,288). Null when the thread cannot be started.
vtl_thread* vtl_thread_create(vtl_thread_fn fn, void* arg, int stackBytes, const char* name);
// Waits up to `ms` (SDK clock) for the thread's function to return: 1 when it has, 0 when it still runs.
int vtl_thread_wait_exit(vtl_thread* t, int ms);
// A thread that did not end within its wait is never signalled: it is logged and left to end on its own
// (its handle is then released by the thread itself).
void vtl_thread_kill(vtl_thread* t);
// Releases the handle; a thread that has ended is joined first.
void vtl_thread_free(vtl_thread* t);
// The worker pattern's stop: wait `ms`, log "wait work thread timeout" when it does not end, free.
void vtl_thread_stop(vtl_thread* t, int ms, const char* timeoutText);
// Lets go of the handle and runs `cleanup(arg)` once the thread's function has returned: now when it has,
// else on that thread right after it returns. State a late thread still uses is freed this way, never
// under it.
void vtl_thread_free_after(vtl_thread* t, void (*cleanup)(void*), void* arg);

// A worker's sleep between passes: returns after `ms` or as soon as `running` is cleared and
// vtl_worker_wake() is called (the stop operations do both), so stops never wait out a sleep.
void vtl_worker_sleep(const std::atomic<bool>& running, int ms);
void vtl_worker_wake();

void vtl_sleep_ms(int ms);
void vtl_sleep(int seconds);

// SDK clock: wall-clock time, for stamps that leave the process or are shown.
int64_t vtl_time_us();
int64_t vtl_time_ms();
inline int64_t vtl_clock_us() { return vtl_time_us(); }
inline int64_t vtl_clock_ms() { return vtl_time_ms(); }
// Monotonic milliseconds: intervals and time-outs, which a step of the wall clock must not end or stretch.
// The marks below are on this clock.
int64_t vtl_steady_ms();
int64_t vtl_time_mark(int64_t* mark);
// Milliseconds since `mark`; 2,147,483,647 when negative or wider than 31 bits.
int vtl_time_since(int64_t mark);
// 0 while the interval runs; 1 (mark := now) once it has passed; -1 (mark := now) when the clock went back.
int vtl_time_elapsed(int64_t* mark, int64_t intervalMs);

struct vtl_datetime {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};
void vtl_local_time(vtl_datetime* out);
void vtl_local_time_at(int64_t us, vtl_datetime* out);

// Reads a whole file into an SDK allocation (plus a NUL with `terminate`); the length counts the NUL.
int vtl_file_read_all(const char* path, char** out, int* outLen, int terminate);
int vtl_file_write(const char* path, const char* mode, const void* data, int len);
int vtl_mkdir(const char* path, int recursive);
int vtl_strcat_safe(char* dst, size_t size, const char* text);

const char* vtl_strerror(int code);
int vtl_errno();
