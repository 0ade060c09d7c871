#include "QLKPlayerSDK/utils/hvlog.h"

#include <cstdarg>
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
  std::string out = "[" + std::string(func) + "]:" + std::to_string(lineNo) + (error ? " ERROR:" : " INFO:") + "[" +
                    func + "]:" + std::to_string(lineNo) + msg + "\n";
  fwrite(out.data(), 1, out.size(), stdout);
}
}  // namespace hvlog
