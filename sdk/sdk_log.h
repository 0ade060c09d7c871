// The facade's log lines: to standard error with a fixed prefix. Never given secrets or peer texts, only
// their kinds and lengths.
#pragma once

#include <cstdio>

#define SDK_LOG(...)                          \
  do {                                        \
    std::fprintf(stderr, "[QLKNimbrelSDK] "); \
    std::fprintf(stderr, __VA_ARGS__);        \
    std::fputc('\n', stderr);                 \
  } while (0)
