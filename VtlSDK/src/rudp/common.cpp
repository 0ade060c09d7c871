/*
 * Holds the process-wide clock and log callbacks behind atomics, so they can be replaced while
 * other threads use them.
 */
#include "VtlSDK/src/rudp/common.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "platform/base/clock.h"

namespace VTL_UDT {

namespace {
std::atomic<CTimer::ClockFn> g_clock{nullptr};
std::atomic<LogFn> g_log{nullptr};
}  // namespace

void CTimer::setClock(ClockFn fn) { g_clock = fn; }

uint64_t CTimer::getTime() {
  ClockFn fn = g_clock.load();
  return uint64_t(fn ? fn() : tv::defaultClock().nowUs());
}

uint64_t CTimer::rdtsc() { return uint64_t(tv::defaultClock().steadyUs()); }

void setLogCallback(LogFn fn) { g_log = fn; }

void logLine(const char* fmt, ...) {
  // Loaded once, so the check and the call see the same callback.
  LogFn fn = g_log.load();
  if (!fn) return;
  char buf[1024];
  int head = snprintf(buf, sizeof buf, "[RUDP v%d.%03d]", kVersionMajor, kVersionMinor);
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(buf + head, sizeof buf - size_t(head), fmt, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, so a cut line is reported as at most 1023 bytes.
  int len = head + (n < 0 ? 0 : n);
  if (len > int(sizeof buf) - 1) len = int(sizeof buf) - 1;
  fn(buf, len);
}

}  // namespace VTL_UDT
