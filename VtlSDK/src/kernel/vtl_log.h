// The SDK's one logging function. Every line belongs to a side (0 "EDK", 1 "ADK") and has a level; each
// side has three sinks with their own thresholds: standard output, a per-day file in a log directory, and
// a callback. A line is formatted once and handed to every sink whose threshold it reaches.
#pragma once

#include <cstdarg>

enum : int {
  VTL_LOG_ALL = 0,
  VTL_LOG_DEBUG = 1,
  VTL_LOG_INFO = 2,
  VTL_LOG_NOTIFY = 3,
  VTL_LOG_WARNING = 4,
  VTL_LOG_ERROR = 5,
  VTL_LOG_NONE = 6,
};

typedef int (*vtl_log_callback)(int side, const char* line, int len);

void vtl_log_init_side(int side, int fileLevel, const char* dir, int stdoutLevel);
void vtl_log_set_output(int side, int fileLevel, const char* dir, int stdoutLevel);
void vtl_log_set_callback(int side, int level, vtl_log_callback cb);
void vtl_log_disable_side(int side);
int vtl_log_write(int side, int level, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));
int vtl_log_vwrite(int side, int level, const char* file, int line, const char* fmt, va_list ap);
inline int vtl_log_detail_enabled() { return 1; }

#define VTL_LOG(side, level, ...) vtl_log_write((side), (level), __FILE__, __LINE__, __VA_ARGS__)
