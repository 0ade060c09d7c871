// Time, sleep and logging as the channel uses them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Milliseconds of the wall clock (the process's injectable clock): the base of every time-out.
int64_t ChNowMs();
// Sleeps that long in real time (the connect and receive loops' pacing).
void ChSleepMs(int ms);

// Run-log line of a local channel (event text, source position, detail or null).
void ChRunLog(int localChannel, const char* text, const char* file, int line, const char* detail);
// Debug line with category, source position and function.
void ChDbgLog(int category, const char* file, int line, const char* func, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

// Every line written, for tests that check what reaches the logs.
void ChSetLogSink(std::function<void(const std::string&)> sink);

#define CH_RUNLOG(loch, text, detail) ChRunLog((loch), (text), __FILE__, __LINE__, (detail))
#define CH_DBGLOG(cat, ...) ChDbgLog((cat), __FILE__, __LINE__, __func__, __VA_ARGS__)
