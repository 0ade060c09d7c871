#include "NetUtil.h"

#include <sys/select.h>

#include <cstring>

#include "platform/base/clock.h"

uint64_t GetTimeMs() { return uint64_t(tv::defaultClock().nowUs() / 1000); }

void SleepMs(unsigned int ms) {
  tv::Clock& c = tv::defaultClock();
  if (&c != &tv::systemClock()) {
    c.sleepFor(int64_t(ms) * 1000);
    return;
  }
  timeval tv{};
  tv.tv_sec = ms / 1000;
  tv.tv_usec = (ms % 1000) * 1000;
  select(0, nullptr, nullptr, nullptr, &tv);
}

bool IsSameAddr(const sockaddr_in* a, const sockaddr_in* b) {
  if (!a || !b) return false;
  return a->sin_port == b->sin_port && a->sin_addr.s_addr == b->sin_addr.s_addr;
}

bool IsSameAddr(const sockaddr* a, const sockaddr* b) {
  return IsSameAddr(reinterpret_cast<const sockaddr_in*>(a), reinterpret_cast<const sockaddr_in*>(b));
}
