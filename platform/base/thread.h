// Threads with a name and an explicit stack size, as the libraries start them.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>
#include <string>

namespace tv {

class Thread {
 public:
  Thread() = default;
  ~Thread();  // joins a thread that is still joinable, so no thread outlives its owner
  Thread(Thread&& other) noexcept;
  Thread& operator=(Thread&& other) noexcept;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts `fn` on a new thread named `name` (the kernel keeps the first 15 bytes) with a stack of
  // `stackBytes` (0: the system default). Returns false when the thread could not be started.
  bool start(const std::string& name, size_t stackBytes, std::function<void()> fn);
  // Waits for the thread to end; does nothing when it was never started or is already joined.
  // Joining from the thread itself detaches it instead of deadlocking.
  void join();
  bool joinable() const;
  // True when called on this thread.
  bool isCurrent() const;

 private:
  pthread_t handle_{};
  bool running_ = false;
};

// Names the calling thread.
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();
// Names another thread (one the caller just started).
void setThreadName(pthread_t thread, const std::string& name);

// A thread's name may begin with a group mark, a letter and a colon ("w:"). A thread named by a marked thread,
// or naming itself while it still carries the mark it was started with, keeps the mark in front of its name, so
// a census of the process's threads by name tells a group apart (the simulated world's threads from the
// application's). `name` with the calling thread's mark, cut to the 15 bytes the kernel keeps.
std::string markedThreadName(const std::string& name);

}  // namespace tv
