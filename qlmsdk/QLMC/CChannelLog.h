// Time and logging as the channel uses them.
#pragma once

#include <cstdint>

#include "services/NetUtil.h"
#include "services/QLM_DBG.h"
#include "services/RunLog.h"

class CCWorkerIf;

// Milliseconds of the wall clock (the process's injectable clock): the base of every time-out.
inline int64_t ChNowMs() { return int64_t(GetTimeMs()); }
// Paces the connect and receive loops in real time; time-outs never depend on it.
void ChSleepMs(int ms);
// A run-log line of a local channel in the engine's run log.
void ChRunLog(CCWorkerIf* engine, int localChannel, const char* text, const char* file, int line, const char* detail);

#define CH_RUNLOG(loch, text, detail) ChRunLog(m_pWorker, (loch), (text), __FILE__, __LINE__, (detail))
#define CH_DBGLOG(cat, ...) g_DbgLog.Log((cat), __FILE__, __LINE__, __func__, __VA_ARGS__)
