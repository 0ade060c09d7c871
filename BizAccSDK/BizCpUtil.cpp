#include "BizAccSDK/BizCpUtil.h"

#include <cstring>
#include <ctime>
#include <sstream>
#include <vector>

#include "platform/base/clock.h"

CBizCpThread::~CBizCpThread() { Join(); }

bool CBizCpThread::Create(Entry entry, void* arg) {
  if (thread_.joinable()) return false;
  try {
    thread_ = std::thread([entry, arg] { entry(arg); });
  } catch (const std::system_error&) {
    return false;
  }
  id_ = thread_.get_id();
  return true;
}

bool CBizCpThread::Start() {
  return Create(
      [](void* self) -> void* {
        static_cast<CBizCpThread*>(self)->Run();
        return nullptr;
      },
      this);
}

void CBizCpThread::Join() {
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool CBizCpCond::Broadcast() {
  {
    std::lock_guard<std::mutex> g(mu_);
    ++generation_;
  }
  cv_.notify_all();
  return true;
}

bool CBizCpCond::TimedWait(CBizCpMutex& mutex, int64_t ms) {
  tv::Clock& clock = tv::defaultClock();
  int64_t deadline = clock.steadyUs() + ms * 1000;
  std::unique_lock<std::mutex> lk(mu_);
  uint64_t gen = generation_;
  // A broadcaster takes `mutex` first and mu_ second, so it cannot slip between these two steps.
  mutex.Unlock();
  bool woken = false;
  while (true) {
    if (generation_ != gen) {
      woken = true;
      break;
    }
    if (clock.steadyUs() >= deadline) break;
    clock.waitUntil(cv_, lk, deadline);
  }
  lk.unlock();
  mutex.Lock();
  return woken;
}

CBizCpTime CBizCpTime::Now() { return CBizCpTime(tv::defaultClock().nowUs()); }

namespace {
const char* LevelName(int level) {
  static const char* names[] = {"NOLOG", "ERROR", "WARN", "DEBUG"};
  return level >= 0 && level <= 3 ? names[level] : "DEBUG";
}

std::string LocalStamp(const char* format) {
  time_t t = static_cast<time_t>(tv::defaultClock().nowUs() / 1000000);
  struct tm tm {};
  localtime_r(&t, &tm);
  char buf[32] = {0};
  strftime(buf, sizeof buf, format, &tm);
  return buf;
}
}  // namespace

CBizCpLogFile::~CBizCpLogFile() { CBizCpLogFile::Close(); }

std::string CBizCpLogFile::GetPath() {
  CBizCpAutoLock g(lock_);
  return path_;
}

void CBizCpLogFile::SetPath(const std::string& path) {
  CBizCpAutoLock g(lock_);
  Close();
  path_ = path;
}

bool CBizCpLogFile::Open() {
  if (file_) return true;
  file_ = fopen(path_.c_str(), "ab+");
  if (!file_) {
    printf("Biz log file [%s] error\n", path_.c_str());
    return false;
  }
  printf("Biz log file [%s] OK\n", path_.c_str());
  return IsOpen();
}

bool CBizCpLogFile::Close() {
  if (!file_) return false;
  int r = fclose(file_);
  file_ = nullptr;
  return r == 0;
}

void CBizCpLogFile::SetCallback(LogLineCallback callback, void* context) {
  CBizCpAutoLock g(lock_);
  callback_ = callback;
  callbackContext_ = context;
  hasCallback_ = true;
}

size_t CBizCpLogFile::WriteBytes(const void* bytes, size_t length) {
  if (!file_) return 0;
  return fwrite(bytes, 1, length, file_);
}

void CBizCpLogFile::WriteLine(int level, const char* bytes, size_t length) {
  std::ostringstream header;
  header << LocalStamp("[%Y-%m-%d %H:%M:%S]") << "[0x" << std::hex
         << std::hash<std::thread::id>()(std::this_thread::get_id()) << "][" << LevelName(level) << "]";
  if (HasCallback()) {
    if (!callback_) return;
    std::string line = header.str();
    line.append(bytes, strnlen(bytes, length));
    callback_(static_cast<unsigned>(level), line.c_str(), callbackContext_);
    return;
  }
  if (!file_) return;
  std::string h = header.str();
  WriteBytes(h.data(), h.size());
  WriteBytes(bytes, length);
  WriteBytes("\n", 1);
  fflush(file_);
}

void CBizCpLogFile::WriteData(int level, const char* bytes, size_t length) {
  if (level > GetLevel()) return;
  CBizCpAutoLock g(lock_);
  if (HasCallback() || Open()) WriteLine(level, bytes, length);
}

void CBizCpLogFile::WriteString(int level, const char* text) {
  if (level > GetLevel()) return;
  WriteData(level, text, strlen(text));
}

void CBizCpLogFile::Printf(int level, const char* format, ...) {
  if (level > GetLevel()) return;
  char buf[1025] = {0};
  va_list ap;
  va_start(ap, format);
  vsnprintf(buf, 1024, format, ap);
  va_end(ap);
  WriteString(level, buf);
}

void CBizCpLogFileEx::SetDir(const std::string& dir) {
  CBizCpAutoLock g(lock_);
  dir_ = dir;
}

void CBizCpLogFileEx::SetPrefix(const std::string& prefix) {
  CBizCpAutoLock g(lock_);
  prefix_ = prefix;
}

void CBizCpLogFileEx::SetPeriod(int index) {
  CBizCpAutoLock g(lock_);
  period_ = index;
}

void CBizCpLogFileEx::WriteData(int level, const char* bytes, size_t length) {
  static const char* formats[] = {"%Y", "%Y-%m", "%Y%m%d", "%Y%m%d%H"};
  CBizCpAutoLock g(lock_);
  if (!HasCallback()) {
    // Without a folder there is no file to write (never the file-system root).
    if (dir_.empty()) return;
    std::string stamp = LocalStamp(formats[period_ >= 0 && period_ <= 3 ? period_ : 2]);
    if (stamp != lastStamp_) {
      path_ = dir_ + "/" + prefix_ + stamp + ".log";
      lastStamp_ = stamp;
      Close();
    }
    if (!Open()) return;
  }
  WriteLine(level, bytes, length);
}
