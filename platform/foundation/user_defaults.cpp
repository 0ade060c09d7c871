#include "platform/foundation/user_defaults.h"

#include <json/reader.h>
#include <json/writer.h>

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
#include "platform/foundation/sandbox.h"

namespace {

constexpr const char* kFileName = "user-defaults.json";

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

// The leading decimal number of a text, as the platform reads numbers from texts (" 12abc" -> 12);
// hexadecimal, "inf" and "nan" are not numbers there.
bool parseNumberText(const std::string& s, double& out) {
  size_t i = 0, n = s.size();
  while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  size_t start = i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < n && (s[i] == 'e' || s[i] == 'E')) {
    size_t j = i + 1;
    if (j < n && (s[j] == '+' || s[j] == '-')) ++j;
    if (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) {
      while (j < n && std::isdigit(static_cast<unsigned char>(s[j]))) ++j;
      i = j;
    }
  }
  out = std::strtod(s.substr(start, i - start).c_str(), nullptr);
  return true;
}

}  // namespace

NSUserDefaults& NSUserDefaults::standardUserDefaults() {
  static NSUserDefaults defaults;
  return defaults;
}

void NSUserDefaults::resetStandardUserDefaults() {
  NSUserDefaults& d = standardUserDefaults();
  d.synchronize();
  std::lock_guard<std::mutex> g(d.mu_);
  d.loaded_ = false;
  d.path_.clear();
  d.values_ = Json::Value(Json::objectValue);
  d.registered_ = Json::Value(Json::objectValue);
  d.version_ = d.savedVersion_ = 0;
}

NSUserDefaults::~NSUserDefaults() { synchronize(); }

void NSUserDefaults::loadLocked() {
  if (loaded_) return;
  loaded_ = true;
  path_ = tv::sandbox::preferences() + "/" + kFileName;
  values_ = Json::Value(Json::objectValue);
  std::error_code ec;
  auto text = tv::readFile(path_, &ec);
  if (!text) {
    if (ec != std::errc::no_such_file_or_directory)
      std::fprintf(stderr, "[NSUserDefaults] cannot read %s: %s; starting empty\n", path_.c_str(),
                   ec.message().c_str());
    return;
  }
  Json::CharReaderBuilder b;
  Json::CharReaderBuilder::strictMode(&b.settings_);
  std::unique_ptr<Json::CharReader> reader(b.newCharReader());
  Json::Value root;
  std::string errors;
  bool ok = reader->parse(text->data(), text->data() + text->size(), &root, &errors) && root.isObject();
  if (ok) {
    values_ = root;
    return;
  }
  // Keep the damaged file for inspection and start empty; the next save writes a good file.
  std::string aside = path_ + ".damaged-" + std::to_string(tv::systemClock().nowMs());
  if (::rename(path_.c_str(), aside.c_str()) == 0) {
    std::fprintf(stderr, "[NSUserDefaults] damaged settings file moved to %s (%s); starting empty\n", aside.c_str(),
                 errors.empty() ? "not a dictionary" : errors.c_str());
  } else {
    std::fprintf(stderr, "[NSUserDefaults] damaged settings file %s could not be moved aside (%s); starting empty\n",
                 path_.c_str(), std::strerror(errno));
  }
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

std::string NSUserDefaults::stringForKey(const std::string& key) {
  Json::Value v = objectForKey(key);
  if (v.isString()) return v.asString();
  if (v.isBool()) return v.asBool() ? "1" : "0";
  if (v.isInt64()) return std::to_string(v.asInt64());
  if (v.isUInt64()) return std::to_string(v.asUInt64());
  if (v.isDouble()) {
    // Shortest text that reads back as the same number, as the platform prints numbers.
    char buf[32];
    for (int digits = 15; digits <= 17; ++digits) {
      std::snprintf(buf, sizeof buf, "%.*g", digits, v.asDouble());
      if (std::strtod(buf, nullptr) == v.asDouble()) break;
    }
    return buf;
  }
  return {};
}

bool NSUserDefaults::boolForKey(const std::string& key) {
  Json::Value v = objectForKey(key);
  if (v.isBool()) return v.asBool();
  if (v.isNumeric()) return v.asDouble() != 0;
  if (v.isString()) {
    // The platform's text-to-bool rule: after blanks, a sign and leading zeros, Y, y, T, t or 1-9 is YES.
    std::string s = v.asString();
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    while (i < s.size() && s[i] == '0') ++i;
    return i < s.size() && std::strchr("YyTt123456789", s[i]) != nullptr;
  }
  return false;
}

long NSUserDefaults::integerForKey(const std::string& key) {
  Json::Value v = objectForKey(key);
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isInt64()) return static_cast<long>(v.asInt64());
  double d = 0;
  if (v.isNumeric()) {
    d = v.asDouble();
  } else if (v.isString()) {
    // Texts give their leading whole number (" 12.7" -> 12, "1e3" -> 1).
    const std::string& s = v.asString();
    size_t i = s.find_first_not_of(" \t\n\r");
    if (i == std::string::npos) return 0;
    size_t j = i + ((s[i] == '+' || s[i] == '-') ? 1 : 0);
    size_t k = j;
    while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
    if (k == j) return 0;
    errno = 0;
    long long n = std::strtoll(s.substr(i, k - i).c_str(), nullptr, 10);
    return static_cast<long>(n);  // out of range: clamped by strtoll, as the platform clamps
  }
  if (!std::isfinite(d)) return 0;
  if (d >= 9.2e18) return std::numeric_limits<long>::max();
  if (d <= -9.2e18) return std::numeric_limits<long>::min();
  return static_cast<long>(d);
}

float NSUserDefaults::floatForKey(const std::string& key) { return static_cast<float>(doubleForKey(key)); }

double NSUserDefaults::doubleForKey(const std::string& key) {
  Json::Value v = objectForKey(key);
  if (v.isBool()) return v.asBool() ? 1 : 0;
  if (v.isNumeric()) return v.asDouble();
  if (v.isString()) {
    double d;
    return parseNumberText(v.asString(), d) ? d : 0;
  }
  return 0;
}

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
  values_[key] = value;
  ++version_;
  scheduleSaveLocked();
}

void NSUserDefaults::removeObjectForKey(const std::string& key) {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  if (!values_.isMember(key)) return;
  values_.removeMember(key);
  ++version_;
  scheduleSaveLocked();
}

void NSUserDefaults::registerDefaults(const Json::Value& dictionary) {
  if (!dictionary.isObject()) return;
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  for (const auto& name : dictionary.getMemberNames()) registered_[name] = dictionary[name];
}

Json::Value NSUserDefaults::dictionaryRepresentation() {
  std::lock_guard<std::mutex> g(mu_);
  loadLocked();
  Json::Value all = registered_;
  for (const auto& name : values_.getMemberNames()) all[name] = values_[name];
  return all;
}

void NSUserDefaults::scheduleSaveLocked() {
  if (saveQueued_) return;  // the queued save will pick up this change too
  saveQueued_ = true;
  dispatch_async(saveQueue(), [this] { saveNow(); });
}

bool NSUserDefaults::saveNow() {
  std::lock_guard<std::mutex> file(fileMu_);
  std::string text, path;
  uint64_t version;
  {
    std::lock_guard<std::mutex> g(mu_);
    saveQueued_ = false;
    if (!loaded_ || version_ == savedVersion_) return true;
    text = serialise(values_);
    path = path_;
    version = version_;
  }
  std::error_code ec;
  if (!tv::writeFileAtomically(path, text, &ec)) {
    std::fprintf(stderr, "[NSUserDefaults] cannot write %s: %s; changes kept in memory\n", path.c_str(),
                 ec.message().c_str());
    return false;
  }
  std::lock_guard<std::mutex> g(mu_);
  if (path == path_ && version > savedVersion_) savedVersion_ = version;
  return true;
}

bool NSUserDefaults::synchronize() { return saveNow(); }
