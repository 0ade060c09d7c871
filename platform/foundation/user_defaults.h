// NSUserDefaults: the application's small settings, as JSON values, kept in
// Library/Preferences/user-defaults.json of the sandbox. A change is visible at once and is written to the
// file soon after on a background queue; synchronize() writes it before returning (on the main thread the write does
// not wait for the disk: the flush follows on the background queue). Every write replaces the file atomically
// (owner-only). A file that cannot be read as a settings dictionary (larger than kMaxFileBytes,
// nested past 256, no JSON dictionary, not a regular file such as a folder or a FIFO, or not readable) is moved
// aside (and logged) and the store starts empty, so a damaged file never stops the start and the next write lands in
// a good file; the keys the application asked to keep through that (its login and what a restart needs) come back
// from a small file written beside it. A value that would make the file larger than
// kMaxFileBytes is not stored (and logged), so the store never writes a file the next start cannot read.
#pragma once

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSUserDefaults {
 public:
  // The largest settings file read; a larger one counts as damaged.
  static constexpr size_t kMaxFileBytes = 16 << 20;

  static NSUserDefaults& standardUserDefaults();
  // Writes pending changes and forgets what is in memory, so the next use reads the file of the current
  // sandbox again (what a restart of the process does).
  static void resetStandardUserDefaults();

  NSUserDefaults() = default;
  ~NSUserDefaults();
  NSUserDefaults(const NSUserDefaults&) = delete;
  NSUserDefaults& operator=(const NSUserDefaults&) = delete;

  // objectForKey: — the stored value, else the registered default, else null (nil).
  Json::Value objectForKey(const std::string& key);
  Json::Value valueForKey(const std::string& key) { return objectForKey(key); }
  // The typed getters convert as the phone does; anything absent or unconvertible gives the platform's
  // default (empty text, NO, 0, null).
  std::string stringForKey(const std::string& key);  // texts, and numbers as their text
  bool boolForKey(const std::string& key);           // YES for true, non-zero numbers, "YES"/"true"/non-zero texts
  long integerForKey(const std::string& key);
  float floatForKey(const std::string& key);
  double doubleForKey(const std::string& key);
  Json::Value arrayForKey(const std::string& key);       // null unless an array
  Json::Value dictionaryForKey(const std::string& key);  // null unless a dictionary

  // setObject:forKey: — a null value removes the key (as setting nil does).
  void setObject(const Json::Value& value, const std::string& key);
  void setValue(const Json::Value& value, const std::string& key) { setObject(value, key); }
  void setBool(bool value, const std::string& key) { setObject(Json::Value(value), key); }
  void setInteger(long value, const std::string& key) { setObject(Json::Value(Json::Int64(value)), key); }
  void setFloat(float value, const std::string& key) { setObject(Json::Value(static_cast<double>(value)), key); }
  void setDouble(double value, const std::string& key) { setObject(Json::Value(value), key); }
  void removeObjectForKey(const std::string& key);
  // registerDefaults: — values returned for keys that hold nothing; never written to the file.
  void registerDefaults(const Json::Value& dictionary);
  // Keys whose values are also written to a small file beside the settings (at most kMaxKeptBytes), from which
  // they come back when the settings file is damaged or too large and set aside. Forgotten by a restart.
  static constexpr size_t kMaxKeptBytes = 64 << 10;
  void keepThroughDamage(const std::vector<std::string>& keys);
  // dictionaryRepresentation — registered defaults overlaid with the stored values.
  Json::Value dictionaryRepresentation();

  // Writes the store to its file now; false (and a log line) when it could not be written, in which case
  // the changes stay pending and the next write tries again.
  bool synchronize();

  // The file behind the store (of the current sandbox when nothing is loaded yet).
  std::string filePath();

 private:
  void loadLocked();
  void scheduleSaveLocked();
  // `flush`: the write reaches the disk before it returns; otherwise the flush is left to the background queue.
  bool saveNow(bool flush);

  // What `key` holding `value` adds to the file as written (the key, its value, the separators).
  static size_t entryBytes(const std::string& key, const Json::Value& value);

  std::mutex mu_;
  bool loaded_ = false;
  std::string path_;
  Json::Value values_{Json::objectValue};
  size_t bytes_ = 2;               // guarded by mu_; the file's size as the store would write it now
  std::vector<std::string> kept_;  // guarded by mu_
  std::string keptWritten_;        // guarded by fileMu_; the kept file's text as last written
  Json::Value registered_{Json::objectValue};
  uint64_t version_ = 0;       // bumped by every change
  uint64_t savedVersion_ = 0;  // version that is on disk
  bool saveQueued_ = false;
  std::mutex fileMu_;  // one writer of the file at a time
};
