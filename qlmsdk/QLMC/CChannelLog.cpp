#include "CChannelLog.h"

#include <sys/select.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/base/clock.h"

namespace {
std::mutex g_sinkMu;
std::function<void(const std::string&)> g_sink;

void emit(const std::string& line) {
  std::lock_guard<std::mutex> lk(g_sinkMu);
  if (g_sink) g_sink(line);
}

const char* baseName(const char* file) {
  const char* slash = std::strrchr(file, '/');
  return slash ? slash + 1 : file;
}
}  // namespace

int64_t ChNowMs() { return tv::defaultClock().nowMs(); }

void ChSleepMs(int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  select(0, nullptr, nullptr, nullptr, &tv);
}

void ChRunLog(int localChannel, const char* text, const char* file, int line, const char* detail) {
  char buf[1024];
  std::snprintf(buf, sizeof buf, "RUN LOCH_%d [%s:%d] %s%s", localChannel, baseName(file), line, text,
                detail ? detail : "");
  emit(buf);
}

void ChDbgLog(int category, const char* file, int line, const char* func, const char* fmt, ...) {
  char text[1024];
  va_list ap;
  va_start(ap, fmt);
  std::vsnprintf(text, sizeof text, fmt, ap);
  va_end(ap);
  char buf[1200];
  std::snprintf(buf, sizeof buf, "QNL [File:%s,Line:%d] %d %s %s", baseName(file), line, category, func, text);
  emit(buf);
}

void ChSetLogSink(std::function<void(const std::string&)> sink) {
  std::lock_guard<std::mutex> lk(g_sinkMu);
  g_sink = std::move(sink);
}
