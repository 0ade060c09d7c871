/*
 * Answers look-ups from a table through a static function that finds its object in one
 * process-wide pointer. A look-up is counted first, then waits while a general or per-name hold
 * applies, and reads the table only after that, so an address given during the hold is still used.
 * Letting go changes the hold under the mutex and then wakes all waiters, each of which checks its
 * own name again.
 */
#include "testkit/core/held_resolver.h"

#include <chrono>
#include <thread>

#include "platform/base/resolve.h"

namespace tk {

namespace {
std::atomic<HeldResolver*> g_current{nullptr};
}

HeldResolver::HeldResolver() {
  // Stored before the function is installed, so a look-up that arrives at once finds the object.
  g_current.store(this);
  tv::setResolveFunction(&HeldResolver::lookup);
}

HeldResolver::~HeldResolver() {
  letGo();
  // Up to 5000 sleeps of 1 ms: a look-up still running uses this object's mutex and maps.
  for (int i = 0; i < 5000 && tv::resolvesInFlight() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  tv::setResolveFunction(nullptr);
  g_current.store(nullptr);
}

void HeldResolver::answer(const std::string& name, const std::string& numericAddress) {
  std::lock_guard<std::mutex> g(mu_);
  names_[name] = numericAddress;
}

void HeldResolver::hold() {
  std::lock_guard<std::mutex> g(mu_);
  held_ = true;
}

void HeldResolver::holdName(const std::string& name) {
  std::lock_guard<std::mutex> g(mu_);
  heldNames_.insert(name);
}

int HeldResolver::askedFor(const std::string& name) {
  std::lock_guard<std::mutex> g(mu_);
  auto it = askedFor_.find(name);
  return it == askedFor_.end() ? 0 : it->second;
}

void HeldResolver::letGo() {
  {
    std::lock_guard<std::mutex> g(mu_);
    held_ = false;
    heldNames_.clear();
  }
  cv_.notify_all();
}

void HeldResolver::letGo(const std::string& name) {
  {
    std::lock_guard<std::mutex> g(mu_);
    heldNames_.erase(name);
  }
  cv_.notify_all();
}

bool HeldResolver::waitAsked(int n, int ms) {
  for (int i = 0; i < ms && asked_.load() < n; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return asked_.load() >= n;
}

int HeldResolver::lookup(const char* host, const addrinfo* hints, addrinfo** result) {
  HeldResolver* self = g_current.load();
  if (!self) return EAI_FAIL;
  std::string address;
  {
    std::unique_lock<std::mutex> lk(self->mu_);
    const std::string name = host ? host : "";
    // Counted before the wait, so waitAsked and askedFor see look-ups that are still held.
    ++self->askedFor_[name];
    self->asked_.fetch_add(1);
    // Bounded, so a test that forgets to let go still ends.
    self->cv_.wait_for(lk, std::chrono::seconds(30),
                       [self, &name] { return !self->held_ && self->heldNames_.count(name) == 0; });
    auto it = self->names_.find(name);
    if (it == self->names_.end()) return EAI_NONAME;
    address = it->second;
  }
  // Keeps the caller's family and socket type; AI_NUMERICHOST makes getaddrinfo parse the address
  // without asking any name service.
  addrinfo numeric = hints ? *hints : addrinfo{};
  numeric.ai_flags |= AI_NUMERICHOST;
  return getaddrinfo(address.c_str(), nullptr, &numeric, result);
}

}  // namespace tk
