#include "platform/foundation/user_defaults.h"

#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "platform/base/clock.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/sandbox.h"

namespace {

constexpr const char* kFileName = "user-defaults.json";
constexpr const char* kKeptSuffix = ".kept";

dispatch_queue_t saveQueue() {
  static dispatch_queue_t q = dispatch_queue_create("tollivane.user-defaults", DISPATCH_QUEUE_SERIAL);
  return q;
}

std::string serialise(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  b["emitUTF8"] = true;
  return Json::writeString(b, v);
}

// Equal as stored: the same types all the way down and the same values, zeros of the same sign (jsoncpp's ==
// takes 0.0 for -0.0, which the file writes differently).
bool sameValue(const Json::Value& a, const Json::Value& b) {
  if (a.type() != b.type() || a.size() != b.size()) return false;
  switch (a.type()) {
    case Json::realValue:
      return a == b && std::signbit(safe::number(a).value_or(0)) == std::signbit(safe::number(b).value_or(0));
    case Json::arrayValue:
      for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
        if (!sameValue(*x, *y)) return false;
      return true;
    case Json::objectValue:
      for (auto x = a.begin(); x != a.end(); ++x) {
        const std::string name = x.name();
        const Json::Value* other = b.find(name.data(), name.data() + name.size());
        if (!other || !sameValue(*x, *other)) return false;
      }
      return true;
    default:
      return a == b;
  }
}

}  // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
  static NSUserDefaults defaults;
  return defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
  NSUserDefaults& d = standardUserDefaults();
  d.saveNow(true);
  {
    std::lock_guard<std::mutex> file(d.fileMu_);
    d.keptWritten_.clear();
  }
  std::lock_guard<std::mutex> g(d.mu_);
  d.loaded_ = false;
  d.path_.clear();
  d.values_ = Json::Value(Json::objectValue);
  d.registered_ = Json::Value(Json::objectValue);
  d.bytes_ = 2;
  d.kept_.clear();
  d.version_ = d.savedVersion_ = 0;
}

size_t NSUserDefaults::entryBytes(const std::string& key, const Json::Value& value) {
  return serialise(Json::Value(key)).size() + 1 + serialise(value).size() + 1;
}

NSUserDefaults::~NSUserDefaults() { saveNow(true); }

void NSUserDefaults::loadLocked() {
  if (loaded_) return;
  loaded_ = true;
  path_ = tv::sandbox::preferences() + "/" + kFileName;
  values_ = Json::Value(Json::objectValue);
  std::error_code ec;
  auto text = tv::readFile(path_, kMaxFileBytes, &ec);
  // No file yet: a first start.
  if (!text && ec == std::errc::no_such_file_or_directory) return;
  // The settings hold values the application stored, replies among them (each at most a reply's depth), so the
  // file may nest deeper than a reply by a few levels, never as deep as the reader's own limit.
  safe::ParseRules rules;
  rules.maxBytes = kMaxFileBytes;
  rules.maxDepth = 256;
  // Anything else in the file's place that cannot be read as settings (too large, a folder, a FIFO, a file that
  // cannot be opened) is set aside as a damaged file is: the next save would replace it anyway (or fail on a folder
  // for good), and the kept keys come back.
  std::string errors = text                                ? "not a settings dictionary"
                       : ec == std::errc::file_too_large   ? "larger than " + std::to_string(kMaxFileBytes) + " bytes"
                       : ec == std::errc::invalid_argument ? "not a regular file"
                                                           : "cannot be read: " + ec.message();
  std::optional<Json::Value> root = text ? safe::parseObject(*text, rules, nullptr, &errors) : std::nullopt;
  if (root) {
    values_ = std::move(*root);
    bytes_ = serialise(values_).size();
    return;
  }
  // Keep the damaged file for inspection and start empty; the next save writes a good file.
  std::string aside;
  if (tv::setFileAside(path_, aside)) {
    std::fprintf(stderr, "[NSUserDefaults] damaged settings file moved to %s (%s); starting empty\n", aside.c_str(),
                 errors.c_str());
  } else {
    std::fprintf(stderr, "[NSUserDefaults] damaged settings file %s could not be moved aside (%s); starting empty\n",
                 path_.c_str(), std::strerror(errno));
  }
  // The keys kept through a damaged file (the login) come back, and the next save writes them to a good file.
  const std::string keptPath = path_ + kKeptSuffix;
  safe::ParseRules keptRules;
  keptRules.maxBytes = kMaxKeptBytes;
  keptRules.maxDepth = 64;
  const auto keptText = tv::readFile(keptPath, kMaxKeptBytes);
  const std::optional<Json::Value> keptValues = keptText ? safe::parseObject(*keptText, keptRules) : std::nullopt;
  if (!keptValues || keptValues->empty()) return;
  for (const auto& name : safe::keys(*keptValues)) values_[name] = safe::objectForKey(*keptValues, name);
  bytes_ = serialise(values_).size();
  ++version_;
  scheduleSaveLocked();
  std::fprintf(stderr, "[NSUserDefaults] %u kept settings taken back from %s\n", unsigned(keptValues->size()),
               keptPath.c_str());
}

std::string NSUserDefaults::filePath() {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  return path_;
}

Json::Value NSUserDefaults::objectForKey(const std::string& key) {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  if (const Json::Value* v = values_.find(key.data(), key.data() + key.size())) return *v;
  if (const Json::Value* v = registered_.find(key.data(), key.data() + key.size())) return *v;
  return Json::Value();
}

// The platform's readings of a stored value (platform/foundation/safe_json.h): a value of another type, or a
// number beyond the range asked for, reads as a missing one.
std::string NSUserDefaults::stringForKey(const std::string& key) { return safe::text(objectForKey(key)).value_or(""); }

bool NSUserDefaults::boolForKey(const std::string& key) { return safe::boolean(objectForKey(key)).value_or(false); }

long NSUserDefaults::integerForKey(const std::string& key) {
  return safe::integer<long>(objectForKey(key)).value_or(0);
}

float NSUserDefaults::floatForKey(const std::string& key) { return static_cast<float>(doubleForKey(key)); }

double NSUserDefaults::doubleForKey(const std::string& key) { return safe::number(objectForKey(key)).value_or(0); }

Json::Value NSUserDefaults::arrayForKey(const std::string& key) {
  Json::Value v = objectForKey(key);
  return v.isArray() ? v : Json::Value();
}

Json::Value NSUserDefaults::dictionaryForKey(const std::string& key) {
  Json::Value v = objectForKey(key);
  return v.isObject() ? v : Json::Value();
}

void NSUserDefaults::setObject(const Json::Value& value, const std::string& key) {
  if (value.isNull()) {
    removeObjectForKey(key);
    return;
  }
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  // A value set again as it is stored changes nothing in the file, so it costs no write: the launch sets many
  // flags to what the last run left.
  const Json::Value* old = values_.find(key.data(), key.data() + key.size());
  if (old && sameValue(*old, value)) return;
  // The file stays one the next start reads: a value that would make it too large is not stored.
  const size_t adds = entryBytes(key, value), goes = old ? entryBytes(key, *old) : 0;
  if (bytes_ - goes + adds > kMaxFileBytes) {
    std::fprintf(stderr, "[NSUserDefaults] %zu bytes for \"%s\" not stored: the settings file would pass %zu bytes\n",
                 adds, key.size() > 64 ? (key.substr(0, 64) + "...").c_str() : key.c_str(), kMaxFileBytes);
    return;
  }
  values_[key] = value;
  bytes_ = bytes_ - goes + adds;
  ++version_;
  scheduleSaveLocked();
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  if (!safe::hasKey(values_, key)) return;
  bytes_ -= std::min(bytes_ - 2, entryBytes(key, safe::objectForKey(values_, key)));
  safe::safe_removeObjectForKey(values_, key);
  ++version_;
  scheduleSaveLocked();
}

void NSUserDefaults::keepThroughDamage(const std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  for (const auto& k : keys)
    if (std::find(kept_.begin(), kept_.end(), k) == kept_.end()) kept_.push_back(k);
  // The kept file is written with the next save: one now, so it holds the values already stored.
  ++version_;
  scheduleSaveLocked();
}

void NSUserDefaults::registerDefaults(const Json::Value& dictionary) {
  if (!dictionary.isObject()) return;
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  for (const auto& name : safe::keys(dictionary)) registered_[name] = safe::objectForKey(dictionary, name);
}

Json::Value NSUserDefaults::dictionaryRepresentation() {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  Json::Value all = registered_;
  for (const auto& name : safe::keys(values_)) all[name] = safe::objectForKey(values_, name);
  return all;
}

void NSUserDefaults::scheduleSaveLocked() {
  if (saveQueued_) return;  // the queued save will pick up this change too
  saveQueued_ = true;
  dispatch_async(saveQueue(), [this] { saveNow(true); });
}

bool NSUserDefaults::saveNow(bool flush) {
  std::string path;
  {
    std::lock_guard<std::mutex> file(fileMu_);
    std::string text, keptText;
    uint64_t version;
    {
      std::lock_guard<std::mutex> g(mu_);
      saveQueued_ = false;
      if (!loaded_ || version_ == savedVersion_) return true;
      text = serialise(values_);
      path = path_;
      version = version_;
      if (!kept_.empty()) {
        Json::Value kept(Json::objectValue);
        for (const auto& k : kept_)
          if (const Json::Value* v = values_.find(k.data(), k.data() + k.size())) kept[k] = *v;
        keptText = serialise(kept);
      }
    }
    // The kept keys first, so a settings file damaged after this write still finds them; only when they changed.
    if (!keptText.empty() && keptText != keptWritten_ && keptText.size() <= kMaxKeptBytes) {
      std::error_code kec;
      if (tv::replaceFileUnflushed(path + kKeptSuffix, keptText, &kec))
        keptWritten_ = keptText;
      else
        std::fprintf(stderr, "[NSUserDefaults] cannot write %s%s: %s\n", path.c_str(), kKeptSuffix,
                     kec.message().c_str());
    }
    // The file is replaced at once for every reader; the wait for the disk comes after, outside the writers' lock,
    // so a write never queues behind another's flush.
    std::error_code ec;
    if (!tv::replaceFileUnflushed(path, text, &ec)) {
      std::fprintf(stderr, "[NSUserDefaults] cannot write %s: %s; changes kept in memory\n", path.c_str(),
                   ec.message().c_str());
      return false;
    }
    std::lock_guard<std::mutex> g(mu_);
    if (path == path_ && version > savedVersion_) savedVersion_ = version;
  }
  if (flush)
    tv::flushFileToDisk(path);
  else
    dispatch_async(saveQueue(), [path] { tv::flushFileToDisk(path); });
  return true;
}

// On the main thread the file is replaced at once and its flush to the disk left to the save queue: the main loop
// never waits for the disk. Elsewhere the write is flushed before it returns.
bool NSUserDefaults::synchronize() { return saveNow(!tv::RunLoop::main().isMainThread()); }
