#include "platform/base/thread.h"

#include <pthread.h>

#include <memory>
#include <utility>

namespace tv {

namespace {
// What a new thread starts from.
struct Start {
  std::string name;
  std::function<void()> fn;
};

void* trampoline(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  setCurrentThreadName(start->name);
  auto fn = std::move(start->fn);
  start.reset();
  fn();
  return nullptr;
}
}  // namespace

Thread::~Thread() { join(); }

Thread::Thread(Thread&& other) noexcept : handle_(other.handle_), running_(other.running_) { other.running_ = false; }

Thread& Thread::operator=(Thread&& other) noexcept {
  if (this != &other) {
    join();
    handle_ = other.handle_;
    running_ = other.running_;
    other.running_ = false;
  }
  return *this;
}

bool Thread::start(const std::string& name, size_t stackBytes, std::function<void()> fn) {
  join();
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (stackBytes > 0) {
    // Sanitizer builds need more room than the libraries plan for; never go below the minimum.
    const size_t minimum = size_t(PTHREAD_STACK_MIN);
    size_t want = stackBytes < minimum ? minimum : stackBytes;
#if defined(__SANITIZE_ADDRESS__)
    want *= 4;
#endif
    pthread_attr_setstacksize(&attr, want);
  }
  auto* start = new Start{markedThreadName(name), std::move(fn)};
  const std::string named = start->name;
  int rc = pthread_create(&handle_, &attr, trampoline, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return false;
  }
  // Named by the starter too, before start() returns: the thread names itself only once it runs, and a census
  // of the process's threads taken right after a start must find it under its name, not its starter's. The
  // starter does not wait for the thread to run: a launch starts many, and each such wait is a switch to the new
  // thread and back, longer when the process's loader is busy.
  pthread_setname_np(handle_, named.c_str());
  running_ = true;
  return true;
}

void Thread::join() {
  if (!running_) return;
  if (pthread_equal(handle_, pthread_self())) {
    pthread_detach(handle_);
  } else {
    pthread_join(handle_, nullptr);
  }
  running_ = false;
}

bool Thread::joinable() const { return running_; }

bool Thread::isCurrent() const { return running_ && pthread_equal(handle_, pthread_self()); }

namespace {
// The group mark a name begins with ("w:"), or nothing.
std::string markOf(const std::string& name) {
  return name.size() >= 2 && name[1] == ':' && name[0] != ':' ? name.substr(0, 2) : std::string();
}
}  // namespace

std::string markedThreadName(const std::string& name) {
  const std::string mark = markOf(currentThreadName());
  const std::string full = mark.empty() || !markOf(name).empty() ? name : mark + name;
  return full.substr(0, 15);
}

void setCurrentThreadName(const std::string& name) {
  pthread_setname_np(pthread_self(), markedThreadName(name).c_str());
}

void setThreadName(pthread_t thread, const std::string& name) {
  pthread_setname_np(thread, markedThreadName(name).c_str());
}

std::string currentThreadName() {
  char buf[32] = {0};
  pthread_getname_np(pthread_self(), buf, sizeof buf);
  return buf;
}

}  // namespace tv
