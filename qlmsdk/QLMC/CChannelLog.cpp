#include "CChannelLog.h"

#include <sys/select.h>

#include "CCWorkerIf.h"

void ChSleepMs(int ms) {
  timeval tv{ms / 1000, (ms % 1000) * 1000};
  select(0, nullptr, nullptr, nullptr, &tv);
}

void ChRunLog(CCWorkerIf* engine, int localChannel, const char* text, const char* file, int line, const char* detail) {
  CRunLog* log = engine ? engine->GetRunLog() : nullptr;
  if (log) log->SetRunInfo(localChannel, text, file, line, detail);
}
