#include "platform/foundation/environment.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>

namespace tv {
namespace {

struct Pinned {
  std::mutex mu;
  std::optional<std::string> sandboxRoot, bundlePath, language, timeZone, locale;
};

Pinned& pinned() {
  static Pinned p;
  return p;
}

std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string firstEnv(std::initializer_list<const char*> names) {
  for (const char* n : names) {
    std::string v = env(n);
    if (!v.empty() && v != "C" && v != "POSIX") return v;
  }
  return {};
}

std::string defaultSandboxRoot() {
  std::string home = env("TOLLIVANE_HOME");
  if (!home.empty()) return home;
  std::string user = env("HOME");
  if (user.empty()) user = "/tmp";
  return user + "/.local/share/tollivane";
}

std::string defaultBundlePath() {
  std::string v = env("TOLLIVANE_RESOURCES");
  if (!v.empty()) return v;
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    std::filesystem::path candidate = exe.parent_path().parent_path() / "resources";
    if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
    candidate = exe.parent_path() / "resources";
    if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
  }
  return "resources";
}

std::string defaultTimeZone() {
  std::string tz = env("TZ");
  if (!tz.empty()) return tz[0] == ':' ? tz.substr(1) : tz;
  std::error_code ec;
  std::filesystem::path target = std::filesystem::read_symlink("/etc/localtime", ec);
  if (!ec) {
    std::string s = target.string();
    auto pos = s.find("zoneinfo/");
    if (pos != std::string::npos) return s.substr(pos + 9);
  }
  return "UTC";
}

// "en_US.UTF-8@euro" -> "en_US"
std::string localePart(std::string v) {
  auto cut = v.find_first_of(".@");
  if (cut != std::string::npos) v.resize(cut);
  return v;
}

}  // namespace

std::string Environment::supportedLanguage(const std::string& tag) {
  std::string t = localePart(tag);
  for (char& c : t)
    if (c == '-') c = '_';
  if (t.rfind("zh", 0) == 0) {
    if (t.find("Hant") != std::string::npos || t.find("TW") != std::string::npos || t.find("HK") != std::string::npos ||
        t.find("MO") != std::string::npos)
      return "zh-Hant";
    return "zh-Hans";
  }
  return "en";
}

std::string Environment::sandboxRoot() {
  std::lock_guard<std::mutex> g(pinned().mu);
  return pinned().sandboxRoot ? *pinned().sandboxRoot : defaultSandboxRoot();
}

void Environment::setSandboxRoot(const std::string& path) {
  std::lock_guard<std::mutex> g(pinned().mu);
  pinned().sandboxRoot = path;
}

std::string Environment::bundlePath() {
  std::lock_guard<std::mutex> g(pinned().mu);
  return pinned().bundlePath ? *pinned().bundlePath : defaultBundlePath();
}

void Environment::setBundlePath(const std::string& path) {
  std::lock_guard<std::mutex> g(pinned().mu);
  pinned().bundlePath = path;
}

// The language with the lock held.
std::string Environment::languageLocked() {
  if (pinned().language) return *pinned().language;
  std::string v = env("TOLLIVANE_LANGUAGE");
  if (!v.empty()) return supportedLanguage(v);
  v = firstEnv({"LC_ALL", "LC_MESSAGES", "LANG"});
  return v.empty() ? "en" : supportedLanguage(v);
}

std::string Environment::language() {
  std::lock_guard<std::mutex> g(pinned().mu);
  return languageLocked();
}

void Environment::setLanguage(const std::string& language) {
  std::lock_guard<std::mutex> g(pinned().mu);
  pinned().language = language;
}

std::string Environment::timeZoneName() {
  std::lock_guard<std::mutex> g(pinned().mu);
  return pinned().timeZone ? *pinned().timeZone : defaultTimeZone();
}

void Environment::setTimeZoneName(const std::string& name) {
  std::lock_guard<std::mutex> g(pinned().mu);
  pinned().timeZone = name;
}

std::string Environment::localeIdentifier() {
  std::lock_guard<std::mutex> g(pinned().mu);
  if (pinned().locale) return *pinned().locale;
  // As on the phone, the locale speaks the phone's language in the machine's region: names of months and
  // weekdays and the AM/PM marks come in the language the screens show.
  const std::string language = languageLocked();
  const std::string machine = localePart(firstEnv({"LC_ALL", "LC_TIME", "LANG"}));
  if (!machine.empty() && supportedLanguage(machine) == language) return machine;
  const size_t cut = machine.find('_');
  const std::string region = cut == std::string::npos ? "" : machine.substr(cut + 1);
  if (language == "zh-Hans") return region.empty() ? "zh_CN" : "zh-Hans_" + region;
  if (language == "zh-Hant") return region.empty() ? "zh_TW" : "zh-Hant_" + region;
  return "en_" + (region.empty() ? std::string("US") : region);
}

void Environment::setLocaleIdentifier(const std::string& identifier) {
  std::lock_guard<std::mutex> g(pinned().mu);
  pinned().locale = identifier;
}

std::string Environment::inPhoneLanguage(const char* english, const char* simplified, const char* traditional) {
  const std::string l = language();
  return l == "zh-Hans" ? simplified : l == "zh-Hant" ? traditional : english;
}

void Environment::reset() {
  std::lock_guard<std::mutex> g(pinned().mu);
  pinned().sandboxRoot.reset();
  pinned().bundlePath.reset();
  pinned().language.reset();
  pinned().timeZone.reset();
  pinned().locale.reset();
}

}  // namespace tv
