/*
 * Holds a table of environment variable names, each with a phrase for what it wants and a
 * predicate that tests its value. The one entry point walks the table, reads each variable from
 * the environment and turns a failed predicate into a line of text. The predicates only look: they
 * parse the text or ask the file system about a path, and change nothing. The table is built on
 * first use and kept for the process.
 */
#include "app/shell/launch/setting_checks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <utility>

#include "platform/uikit/screen.h"

namespace launch {

namespace {

// Unlike std::all_of, this refuses an empty string, so callers can split a value and have a
// missing part fail. The cast keeps bytes above 127 from reaching the ctype functions as negative
// numbers, which is undefined.
bool allOf(const std::string& v, const std::function<bool(unsigned char)>& ok) {
  return !v.empty() && std::all_of(v.begin(), v.end(), [&](char c) { return ok(static_cast<unsigned char>(c)); });
}

// Digits joined by single points ("14", "14.0.1").
bool dottedNumbers(const std::string& v) {
  if (v.empty() || v.front() == '.' || v.back() == '.' || v.find("..") != std::string::npos) return false;
  return allOf(v, [](unsigned char c) { return std::isdigit(c) || c == '.'; });
}

bool folder(const std::string& v) {
  struct stat st {};
  return ::stat(v.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool folderOrNothingYet(const std::string& v) {
  struct stat st {};
  // Only ENOENT counts as nothing there yet. Any other failure is refused, such as ENOTDIR for a
  // path that runs through a regular file.
  return ::stat(v.c_str(), &st) != 0 ? errno == ENOENT : S_ISDIR(st.st_mode);
}

bool readableFile(const std::string& v) {
  struct stat st {};
  return ::stat(v.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(v.c_str(), R_OK) == 0;
}

// Hex digits in groups of the lengths given, joined by `joint`.
bool hexGroups(const std::string& v, std::initializer_list<size_t> lengths, char joint) {
  size_t at = 0, i = 0;
  for (const size_t n : lengths) {
    // The joint is expected before every group but the first, and at++ steps over it. Lengths {2,
    // 2} with ':' take "a0:ff": group at 0, joint at 2, group at 3, end at 5.
    if (i++ > 0 && (at >= v.size() || v[at++] != joint)) return false;
    if (at + n > v.size()) return false;
    for (size_t k = 0; k < n; ++k)
      if (!std::isxdigit(static_cast<unsigned char>(v[at + k]))) return false;
    at += n;
  }
  // Anything left after the last group refuses the value.
  return at == v.size();
}

// A language the phone's string tables speak, as a tag or a locale ("en", "zh-Hant", "zh_TW.UTF-8").
bool phoneLanguage(const std::string& v) {
  // "zh_TW.UTF-8" is cut to the tag "zh_TW", then to the language "zh". The match is exact and in
  // lower case, so "english" and "EN" are both refused.
  const std::string tag = v.substr(0, v.find_first_of(".@"));
  const std::string language = tag.substr(0, tag.find_first_of("-_"));
  return (language == "en" || language == "zh") &&
         allOf(tag, [](unsigned char c) { return std::isalnum(c) || c == '-' || c == '_'; });
}

struct Rule {
  const char* name;
  // Completes the sentence "NAME wants ..., not "value"", so it is worded to follow "wants".
  std::string wants;
  std::function<bool(const std::string&)> holds;
};

const std::vector<Rule>& rules() {
  static const std::vector<Rule> all = [] {
    std::string profiles;
    for (const auto& p : UIScreen::profiles()) profiles += (profiles.empty() ? "" : ", ") + p.name;
    std::vector<Rule> r = {
        {"TOLLIVANE_LANGUAGE", "en, zh-Hans or zh-Hant", phoneLanguage},
        {"TOLLIVANE_SCREEN", "a screen profile (" + profiles + ")",
         [](const std::string& v) {
           const auto& all = UIScreen::profiles();
           return std::any_of(all.begin(), all.end(), [&](const UIScreenProfile& p) { return p.name == v; });
         }},
        {"TOLLIVANE_RESOURCES", "a folder that exists", folder},
        {"TOLLIVANE_STEPS_PATIENCE", "a number from 1 to 10",
         [](const std::string& v) {
           // strtod alone would also take "1e1", "0x5" or " 5", so the shape is checked first:
           // digits, or digits on both sides of one point. "2.5" holds; "5.", ".5" and "1.2.3" do
           // not. A misshapen value becomes 0, which the range then refuses.
           const size_t point = v.find('.');
           const bool shaped = point == std::string::npos
                                   ? allOf(v, ::isdigit)
                                   : allOf(v.substr(0, point), ::isdigit) && allOf(v.substr(point + 1), ::isdigit);
           const double f = shaped ? std::strtod(v.c_str(), nullptr) : 0;
           return f >= 1 && f <= 10;
         }},
        {"TOLLIVANE_CAPTURE_REPLIES", "a folder, or a name nothing has yet", folderOrNothingYet},
        {"TOLLIVANE_AUDIO", "null (the clocked null device; unset: OpenAL)",
         [](const std::string& v) { return v == "null"; }},
        {"TOLLIVANE_PICTURE_DRAWING", "gl or processor",
         [](const std::string& v) { return v == "gl" || v == "processor"; }},
        {"TOLLIVANE_KEYBOARD_LANGUAGE", "a language tag such as en-US",
         [](const std::string& v) {
           return std::isalpha(static_cast<unsigned char>(v[0])) &&
                  allOf(v, [](unsigned char c) { return std::isalnum(c) || c == '-'; });
         }},
        {"TOLLIVANE_POWER_SUPPLY_DIR", "a folder that exists", folder},
        {"TOLLIVANE_SYSTEM_VERSION", "a version such as 14.0", dottedNumbers},
        {"TOLLIVANE_VENDOR_ID", "a UUID (8-4-4-4-12 hex digits)",
         [](const std::string& v) {
           return hexGroups(v, {8, 4, 4, 4, 12}, '-');
         }},
        {"TOLLIVANE_WIFI_SSID", "a network name of at most 32 bytes",
         [](const std::string& v) { return v.size() <= 32; }},
        {"TOLLIVANE_WIFI_BSSID", "an access point's address (six hex pairs joined by colons)",
         [](const std::string& v) {
           return hexGroups(v, {2, 2, 2, 2, 2, 2}, ':');
         }},
        {"TOLLIVANE_HOME", "a folder, or a name nothing has yet", folderOrNothingYet},
        {"TOLLIVANE_KEYS", "a folder, or a name nothing has yet", folderOrNothingYet},
        {"TOLLIVANE_SERVERS", "a servers settings file that exists and can be read", readableFile},
        {"TOLLIVANE_SECRET_SERVICE", "off (or 0 or no; on, 1 or yes is the default)",
         [](const std::string& v) {
           return v == "off" || v == "0" || v == "no" || v == "on" || v == "1" || v == "yes";
         }},
    };
    // The names are compared as strings because < on two const char* would compare addresses.
    std::sort(r.begin(), r.end(), [](const Rule& a, const Rule& b) { return std::string(a.name) < b.name; });
    return r;
  }();
  return all;
}

}  // namespace

std::vector<std::string> settingRefusals(const std::set<std::string>& skip) {
  std::vector<std::string> lines;
  for (const Rule& r : rules()) {
    const char* v = std::getenv(r.name);
    // The null test must come before *v, and the empty test keeps empty values from the
    // predicates.
    if (!v || !*v || skip.count(r.name) || r.holds(v)) continue;
    lines.push_back(std::string(r.name) + " wants " + r.wants + ", not \"" + v + "\"");
  }
  return lines;
}

}  // namespace launch
