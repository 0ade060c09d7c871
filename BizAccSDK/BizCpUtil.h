// Small portable helpers of the account session client: a thread object, a recursive mutex with a scoped
// lock, a condition variable with a timed wait on the process clock, a time value, a reference-counted base
// and the two log-file classes every part of the client writes through.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>

class CBizCpThread {
 public:
  using Entry = void* (*)(void*);
  virtual ~CBizCpThread();
  // Starts a thread on `entry(arg)`; true when it was created.
  virtual bool Create(Entry entry, void* arg);
  virtual bool Stop() { return true; }
  // Starts a thread whose body is Run().
  virtual bool Start();
  virtual void Run() {}
  std::thread::id GetHandle() const { return id_; }
  // Waits for the thread to end (nothing when it never started or when called from the thread itself).
  void Join();
  static std::thread::id CurrentThreadId() { return std::this_thread::get_id(); }

 private:
  std::thread thread_;
  std::thread::id id_;
};

class CBizCpMutex {
 public:
  virtual ~CBizCpMutex() = default;
  virtual int Lock() {
    mu_.lock();
    return 0;
  }
  virtual int Unlock() {
    mu_.unlock();
    return 0;
  }

 private:
  std::recursive_mutex mu_;
};

class CBizCpAutoLock {
 public:
  explicit CBizCpAutoLock(CBizCpMutex& m) : m_(m) { m_.Lock(); }
  ~CBizCpAutoLock() { m_.Unlock(); }
  CBizCpAutoLock(const CBizCpAutoLock&) = delete;
  CBizCpAutoLock& operator=(const CBizCpAutoLock&) = delete;

 private:
  CBizCpMutex& m_;
};

// A condition whose waits run on tv::defaultClock(), so tests move time instead of sleeping.
class CBizCpCond {
 public:
  bool Init() { return true; }
  bool Destroy() { return true; }
  bool Broadcast();
  // The caller holds `mutex` (once). True when woken before `ms` passed, false on time-out.
  bool TimedWait(CBizCpMutex& mutex, int64_t ms);

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  uint64_t generation_ = 0;  // guarded by mu_
};

// Microseconds since 1970-01-01 UTC on the process clock.
class CBizCpTime {
 public:
  CBizCpTime() = default;
  explicit CBizCpTime(int64_t us) : us_(us) {}
  static CBizCpTime Now();
  CBizCpTime operator-(const CBizCpTime& o) const { return CBizCpTime(us_ - o.us_); }
  int64_t Seconds() const { return us_ / 1000000; }
  int64_t Milliseconds() const { return us_ / 1000; }
  int64_t Micro() const { return us_; }

 private:
  int64_t us_ = 0;
};

class CBizCpBase {
 public:
  virtual ~CBizCpBase() = default;
  virtual int64_t AddRef() { return ++count_; }
  virtual bool Release() { return count_.fetch_sub(1) == 1; }
  virtual bool IsLastRef() { return count_.load() == 1; }
  virtual int64_t RefCount() { return count_.load(); }

 private:
  std::atomic<int64_t> count_{0};
};

using LogLineCallback = void (*)(unsigned level, const char* line, void* context);

class CBizCpLogFile {
 public:
  virtual ~CBizCpLogFile();
  virtual std::string GetPath();
  virtual void SetPath(const std::string& path);
  virtual int GetLevel() { return level_.load(); }
  virtual void SetLevel(int level) { level_.store(level); }
  virtual bool Open();
  virtual bool IsOpen() { return file_ != nullptr; }
  virtual bool Close();
  virtual int Lock() { return lock_.Lock(); }
  virtual int Unlock() { return lock_.Unlock(); }
  virtual bool HasCallback() { return hasCallback_; }
  // The callback gets each finished line instead of the file; `context` is handed back to it.
  virtual void SetCallback(LogLineCallback callback, void* context = nullptr);
  virtual size_t WriteBytes(const void* bytes, size_t length);
  virtual void WriteLine(int level, const char* bytes, size_t length);
  virtual void WriteData(int level, const char* bytes, size_t length);
  virtual void WriteString(int level, const char* text);
  virtual void Printf(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

 protected:
  CBizCpMutex lock_;
  std::string path_;          // guarded by lock_
  FILE* file_ = nullptr;      // guarded by lock_
  bool hasCallback_ = false;  // guarded by lock_
  LogLineCallback callback_ = nullptr;
  void* callbackContext_ = nullptr;
  std::atomic<int> level_{3};
};

class CBizCpLogFileEx : public CBizCpLogFile {
 public:
  void SetDir(const std::string& dir);
  void SetPrefix(const std::string& prefix);
  void SetPeriod(int index);
  void WriteData(int level, const char* bytes, size_t length) override;

 private:
  std::string dir_;        // guarded by lock_
  std::string lastStamp_;  // guarded by lock_
  std::string prefix_;     // guarded by lock_
  int period_ = 2;         // guarded by lock_
};
