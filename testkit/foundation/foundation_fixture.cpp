#include "testkit/foundation/foundation_fixture.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/base/clock.h"
#include "platform/foundation/environment.h"

namespace tk {

namespace {

// Lets work a test left on the global queues finish before the next test starts (bounded, real time).
void settleExternalWork() {
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (tv::RunLoop::main().externalWork() > 0 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

FoundationScope::FoundationScope() {
  home_ = dir_.path() + "/home";
  ::mkdir(home_.c_str(), 0700);
  tv::Environment::reset();
  tv::Environment::setSandboxRoot(home_);
  tv::Environment::setLanguage(kLanguage);
  tv::Environment::setTimeZoneName(kTimeZone);
  tv::Environment::setLocaleIdentifier(kLocale);
  tv::setDefaultClock(&clock_);
  tv::RunLoop& l = tv::RunLoop::main();
  l.reset();
  l.setVirtualClock(&clock_, [this](int64_t us) { clock_.advanceUs(us); });
  l.bindToCurrentThread();
  restart();
}

FoundationScope::~FoundationScope() {
  settleExternalWork();
  tv::RunLoop& l = tv::RunLoop::main();
  l.reset();
  l.setClock(nullptr);
  tv::setDefaultClock(nullptr);
  tv::Environment::reset();
}

std::string FoundationScope::scratch(const std::string& name) const {
  std::string p = dir_.path() + "/" + name;
  ::mkdir(p.c_str(), 0700);
  return p;
}

void FoundationScope::setLanguage(const std::string& language) { tv::Environment::setLanguage(language); }
void FoundationScope::setTimeZone(const std::string& name) { tv::Environment::setTimeZoneName(name); }
void FoundationScope::setLocale(const std::string& identifier) { tv::Environment::setLocaleIdentifier(identifier); }

void FoundationScope::restart() {}

}  // namespace tk
