#include "app/web/QLKLogHelper.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

#include "app/uikit/QLKSystemUtility.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"

namespace {
std::mutex& classLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<QLKLogHelper>& instance() {  // guarded by classLock()
  static std::shared_ptr<QLKLogHelper> i;
  return i;
}
bool& allocated() {  // guarded by classLock()
  static bool a = false;
  return a;
}

std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}
}  // namespace

std::string QLKLogHelper::path(const std::string& name) {
  return QLKSystemUtility::shareSystemUtilityInstance().getDocumentpathAtFileName(name);
}

QLKLogHelper* QLKLogHelper::allocWithZone() {
  std::lock_guard<std::mutex> lock(classLock());
  if (allocated()) return nullptr;
  allocated() = true;
  instance() = std::shared_ptr<QLKLogHelper>(new QLKLogHelper());
  return instance().get();
}

QLKLogHelper& QLKLogHelper::shareQLKLogHelper() {
  {
    std::lock_guard<std::mutex> lock(classLock());
    if (instance()) return *instance();
  }
  allocWithZone();
  std::lock_guard<std::mutex> lock(classLock());
  return *instance();
}

void QLKLogHelper::releaseShared() {
  std::lock_guard<std::mutex> lock(classLock());
  instance().reset();
  allocated() = false;
}

QLKLogHelper::QLKLogHelper() {
  // Each process starts its device-number log afresh.
  std::error_code ignored;
  NSFileManager::defaultManager().removeItemAtPath(path(kFiles[kNumberLog]), &ignored);
  std::lock_guard<std::mutex> lock(mu_);
  for (int type : {kAppLog, kDeviceManagerLog, kAccountLog})
    streams_[type] = std::fopen(path(kFiles[type]).c_str(), "ab+");
  configStream_ = std::fopen(path(kServiceConfig).c_str(), "ab+");
  for (int type : {kNumberLog, kCrashLog}) streams_[type] = std::fopen(path(kFiles[type]).c_str(), "ab+");
}

QLKLogHelper::~QLKLogHelper() {
  std::lock_guard<std::mutex> lock(mu_);
  for (auto*& s : streams_)
    if (s) std::fclose(std::exchange(s, nullptr));
  if (configStream_) std::fclose(std::exchange(configStream_, nullptr));
}

FILE* QLKLogHelper::streamOf(int fileType) {
  if (fileType < 0 || fileType >= kTypeCount) return nullptr;
  std::lock_guard<std::mutex> lock(mu_);
  return streams_[fileType];
}

void QLKLogHelper::writeDataToFile(const std::string& text, int fileType) {
  // The task holds the helper, so a helper released meanwhile (tests) ends after it.
  std::shared_ptr<QLKLogHelper> self;
  {
    std::lock_guard<std::mutex> lock(classLock());
    if (instance().get() == this) self = instance();
  }
  if (!self) return;
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0),
                 [self, text, fileType] { self->performWrite(text, fileType); });
}

void QLKLogHelper::performWrite(const std::string& text, int fileType) {
  if (fileType < 0 || fileType >= kTypeCount) return;
  FILE* stream = streamOf(fileType);
  if (fileType == kNumberLog)
    writeNbrNumberHandleDataToFile(text, stream);
  else
    writeHandleDataToFile(text, stream);
}

void QLKLogHelper::writeHandleDataToFile(const std::string&, FILE*) {}

void QLKLogHelper::writeNbrNumberHandleDataToFile(const std::string& number, FILE* stream) {
  if (!stream) return;
  if (checkNbrNumberIsInNbrNumbers(number)) return;
  const std::string entry = number + "|";
  std::lock_guard<std::mutex> lock(mu_);
  // The stream may have been closed meanwhile; only a stream still held is written.
  if (std::find(std::begin(streams_), std::end(streams_), stream) == std::end(streams_)) return;
  std::fwrite(entry.data(), 1, entry.size(), stream);
  std::fflush(stream);
}

std::string QLKLogHelper::nbrNumberWithLog() { return tv::readFile(path(kFiles[kNumberLog])).value_or(""); }

bool QLKLogHelper::checkNbrNumberIsInNbrNumbers(const std::string& number) {
  const std::string log = nbrNumberWithLog();
  if (log.empty()) return false;
  const std::string wanted = upper(number);
  bool found = false;
  size_t at = 0;
  while (true) {
    const size_t bar = log.find('|', at);
    const std::string piece = log.substr(at, bar == std::string::npos ? std::string::npos : bar - at);
    found = found || upper(piece) == wanted;
    if (bar == std::string::npos) break;
    at = bar + 1;
  }
  return found;
}

void QLKLogHelper::close() {
  std::lock_guard<std::mutex> lock(mu_);
  if (streams_[kAppLog]) std::fclose(std::exchange(streams_[kAppLog], nullptr));
}

void QLKLogHelper::setDefaultHandler() { NSSetUncaughtExceptionHandler(&QLKLogHelper::crashWriter); }

NSUncaughtExceptionHandler QLKLogHelper::getHandler() { return NSGetUncaughtExceptionHandler(); }

std::string QLKLogHelper::crashReport(const std::string& name, const std::string& reason, const std::string& symbols) {
  return "========异常错误报告========\nname:" + name + "\nreason:\n" + reason + "\ncallStackSymbols:\n" + symbols;
}

void QLKLogHelper::crashWriter(NSException& exception) {
  std::string symbols;
  const auto& frames = exception.callStackSymbols();
  for (size_t i = 0; i < frames.size(); ++i) symbols += (i ? "\n" : "") + frames[i];
  std::error_code ignored;
  tv::writeFileAtomically(path(kFiles[kCrashLog]), crashReport(exception.name(), exception.reason(), symbols),
                          &ignored);
}
