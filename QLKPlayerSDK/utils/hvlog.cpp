#include "QLKPlayerSDK/utils/hvlog.h"

#include <cstdarg>
#include <cstring>
#include <mutex>
#include <string>

namespace hvlog {
std::atomic<int> level{120};

void line(bool error, const char* func, int lineNo, const char* fmt, ...) {
  if (level.load() < (error ? 100 : 40)) return;
  char msg[1024];
  va_list ap;
  va_start(ap, fmt);
  vsnprintf(msg, sizeof msg, fmt, ap);
  va_end(ap);
  // One write per line so lines of different threads do not interleave.
  std::string where = std::string("[") + func + "]:" + std::to_string(lineNo);
  std::string out;
  out.reserve(2 * where.size() + strlen(msg) + 8);
  out.append(where).append(error ? " ERROR:" : " INFO:").append(where).append(msg).append("\n");
  fwrite(out.data(), 1, out.size(), stdout);
}
}  // namespace hvlog
