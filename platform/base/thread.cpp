#include "platform/base/thread.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace tv {

namespace {
// What a new thread starts from; its starter waits (bounded) for `named` before start() returns.
struct Start {
  std::string name;
  std::function<void()> fn;
  std::mutex mu;
  std::condition_variable cv;
  bool named = false;  // guarded by mu
};

void* trampoline(void* arg) {
  auto* holder = static_cast<std::shared_ptr<Start>*>(arg);
  std::shared_ptr<Start> start = std::move(*holder);
  delete holder;
  setCurrentThreadName(start->name);
  auto fn = std::move(start->fn);
  {
    std::lock_guard<std::mutex> g(start->mu);
    start->named = true;
  }
  start->cv.notify_all();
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
  auto start = std::make_shared<Start>();
  start->name = markedThreadName(name);
  start->fn = std::move(fn);
  auto* arg = new std::shared_ptr<Start>(start);
  int rc = pthread_create(&handle_, &attr, trampoline, arg);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete arg;
    return false;
  }
  // Named from here too: the thread names itself only once it runs, and a look at the process's threads right
  // after the start would see it under the starter's name.
  pthread_setname_np(handle_, start->name.c_str());
  running_ = true;
  // Returns once the thread carries its name: a census of the process's threads taken right after a start
  // finds it under that name, not its starter's, however late it first runs. A real-time bound, so a
  // stopped test clock cannot hold it.
  std::unique_lock<std::mutex> lk(start->mu);
  start->cv.wait_for(lk, std::chrono::seconds(1), [&] { return start->named; });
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
