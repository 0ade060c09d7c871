// Error lines of the object-storage client, written to standard output whatever the log level.
#pragma once

#include <cstdio>

#define OBSS_LOG_ERR(fmt, ...) \
  std::printf("[OBSS_ERROR] %s, %d, %s: " fmt "\n", OBSS_SRC, __LINE__, __func__ __VA_OPT__(, ) __VA_ARGS__)
#define OBSS_CHECK_RET(cond, ret)                              \
  do {                                                         \
    if (!(cond)) {                                             \
      OBSS_LOG_ERR("%s", "OBSS_CHECK_RET(" #cond ") FAILED!"); \
      return ret;                                              \
    }                                                          \
  } while (0)
