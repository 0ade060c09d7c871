// Temporary stand-in for the engine's loggers until they exist in this tree.
#pragma once

class CRunLog;

namespace streamlog {
inline void RunInfo(CRunLog*, int, const char*, const char*, int, const char*) {}
inline void Debug(const char*, int, const char*, const char*) {}
}  // namespace streamlog
