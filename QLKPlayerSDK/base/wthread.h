// Thread and mutex helpers every thread and lock of the device libraries goes through.
#pragma once

#include <pthread.h>

#include <cstddef>

// A started thread. The libraries that use these helpers run their threads for the whole process.
struct wthread_t {
  pthread_t handle{};
};

using wthread_entry = void* (*)(void*);

// Starts entry(arg) on a new thread with `stackBytes` of stack. Returns a heap handle the caller owns,
// or null after printing what failed.
wthread_t* create_thread(wthread_entry entry, void* arg, size_t stackBytes);

// A plain (non-recursive) mutex; a failed initialisation ends the process.
pthread_mutex_t* create_thread_mutex();
void destroy_thread_mutex(pthread_mutex_t* mutex);
// A failed lock ends the process.
void mutex_lock(pthread_mutex_t* mutex);
void mutex_unlock(pthread_mutex_t* mutex);
// Initialises caller-owned storage with default attributes; prints on failure and goes on.
void init_mutex(pthread_mutex_t* mutex);

// Holds a mutex for one scope.
class wmutex_guard {
 public:
  explicit wmutex_guard(pthread_mutex_t* m) : m_(m) { mutex_lock(m_); }
  ~wmutex_guard() { mutex_unlock(m_); }
  wmutex_guard(const wmutex_guard&) = delete;
  wmutex_guard& operator=(const wmutex_guard&) = delete;

 private:
  pthread_mutex_t* m_;
};
