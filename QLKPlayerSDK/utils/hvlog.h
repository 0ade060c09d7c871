// Log lines of the player adapter: "[func]:line INFO:" or "ERROR:" then the message, on standard output.
#pragma once

#include <atomic>
#include <cstdio>

namespace hvlog {
// Information lines print at 40 and above, error lines at 100 and above.
extern std::atomic<int> level;
void line(bool error, const char* func, int lineNo, const char* fmt, ...) __attribute__((format(printf, 4, 5)));
}  // namespace hvlog

#define HV_INFO(...) ::hvlog::line(false, __func__, __LINE__, __VA_ARGS__)
#define HV_ERROR(...) ::hvlog::line(true, __func__, __LINE__, __VA_ARGS__)
