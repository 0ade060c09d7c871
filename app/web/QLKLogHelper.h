// The application's own log files in the Documents folder: one shared helper holds an append stream per log
// file for the life of the process, writes typed texts on the global queue, keeps the device-number log
// ("nbrnumber.md": each number once, "A1|B2|", emptied when the helper is made) and installs the writer of the
// crash report ("CatchCrash.md", replaced by each report).
//
// Threads: any thread. The streams are guarded by one lock; each device-number entry is written whole under
// it. The crash writer runs on the thread that raised the exception.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/exception.h"

class QLKLogHelper {
 public:
  // The log files by type code; any other code writes nothing.
  enum : int { kAppLog = 0, kDeviceManagerLog = 1, kAccountLog = 2, kCrashLog = 3, kNumberLog = 4, kTypeCount = 5 };
  static constexpr const char* kFiles[kTypeCount] = {"applog.md", "DeviceManagerLog.md", "AccountLOGPath.md",
                                                     "CatchCrash.md", "nbrnumber.md"};
  static constexpr const char* kServiceConfig = "accountServiceConfig.md";

  // Made on first use under a lock: deletes the device-number log, then opens the six streams ("ab+").
  static QLKLogHelper& shareQLKLogHelper();
  // The one instance the first time it is asked, nothing after (the shared instance is the only one).
  static QLKLogHelper* allocWithZone();
  // Tests: closes the streams and forgets the instance, so the next use starts as a new process would.
  static void releaseShared();

  // Installs the crash writer as the uncaught-exception handler (the one before is no longer called).
  static void setDefaultHandler();
  static NSUncaughtExceptionHandler getHandler();
  // The crash writer: the report of `exception` replaces Documents/CatchCrash.md (a failed write is ignored).
  static void crashWriter(NSException& exception);
  // The report's text.
  static std::string crashReport(const std::string& name, const std::string& reason, const std::string& symbols);

  // Returns at once; the write runs on the global queue.
  void writeDataToFile(const std::string& text, int fileType);
  // What that task runs: the type's writer with the type's stream (nothing for a code outside 0 to 4).
  void performWrite(const std::string& text, int fileType);
  // The general writer of types 0 to 3: it writes nothing.
  void writeHandleDataToFile(const std::string& text, FILE* stream);
  // Appends "number|" to the device-number log unless the number is there already (letter case aside).
  void writeNbrNumberHandleDataToFile(const std::string& number, FILE* stream);
  // The whole device-number log (empty when missing).
  std::string nbrNumberWithLog();
  bool checkNbrNumberIsInNbrNumbers(const std::string& number);
  // Closes the "applog.md" stream; the others stay open.
  void close();
  // The open stream of a type (nil when it could not be opened or was closed).
  FILE* streamOf(int fileType);

  ~QLKLogHelper();
  QLKLogHelper(const QLKLogHelper&) = delete;
  QLKLogHelper& operator=(const QLKLogHelper&) = delete;

 private:
  QLKLogHelper();
  static std::string path(const std::string& name);

  std::mutex mu_;
  FILE* streams_[kTypeCount] = {};  // guarded by mu_
  FILE* configStream_ = nullptr;    // guarded by mu_; opened and never written through
};
