/*
 * Finds resource files, reads the info dictionary and looks up localized strings under a root
 * folder that is asked of the environment again on each use. What has been read is cached under
 * mu_ and tied to the root it came from, so a changed root does not get the old root's answers. A
 * string look-up loads the info dictionary first, because the language choice may need its
 * development region, then picks the language folder, then the table. Helpers whose names end in
 * Locked expect the caller to hold mu_.
 */
#include "platform/foundation/bundle.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/foundation/environment.h"
#include "platform/foundation/file_manager.h"
#include "platform/foundation/localization.h"
#include "platform/foundation/safe_json.h"

namespace fs = std::filesystem;

namespace {

// A resource name or folder must stay inside the bundle.
bool staysInside(const std::string& relative) {
  // Empty counts as inside, since pathForResource passes an empty directory for the top of the
  // bundle.
  if (relative.empty()) return true;
  if (relative[0] == '/') return false;
  // Whole path components are compared, so "a/../b" is refused while a file called "a..b" is
  // accepted.
  for (const auto& part : fs::path(relative))
    if (part == "..") return false;
  return true;
}

bool isFile(const fs::path& p) {
  // The error_code overload makes a missing path read as false instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

}  // namespace

NSBundle& NSBundle::mainBundle() {
  static NSBundle bundle;
  return bundle;
}

std::string NSBundle::bundlePath() { return tv::Environment::bundlePath(); }

void NSBundle::reset() {
  std::lock_guard<std::mutex> g(mu_);
  infoLoaded_ = false;
  info_ = Json::Value();
  // This ends the life of the references tableLocked hands out, so they may be used only while mu_
  // is held.
  tables_.clear();
}

std::string NSBundle::languageFolderLocked(const std::string& root) {
  // The current language's folder; a language the bundle has no table for falls back to the
  // development region, as on the phone.
  std::string lang = tv::Environment::language();
  std::error_code ec;
  if (!lang.empty() && staysInside(lang) && fs::is_directory(fs::path(root) / (lang + ".lproj"), ec)) return lang;
  std::string dev = "en";
  // info_ is consulted only when it was read for this same root; otherwise the region stays "en".
  if (infoRoot_ == root && safe::objectForKey(info_, "CFBundleDevelopmentRegion").isString())
    dev = *safe::text(info_, "CFBundleDevelopmentRegion");
  return dev;
}

std::string NSBundle::pathForResource(const std::string& name, const std::string& type, const std::string& directory) {
  if (name.empty()) return {};
  // The type may come with or without its dot: "logo" with "png" or ".png" gives "logo.png".
  std::string file = type.empty() ? name : name + "." + (type[0] == '.' ? type.substr(1) : type);
  if (!staysInside(file) || !staysInside(directory)) return {};
  std::string root = bundlePath();
  fs::path top = fs::path(root) / directory / file;
  if (isFile(top)) return top.string();
  std::string lang;
  {
    std::lock_guard<std::mutex> g(mu_);
    lang = languageFolderLocked(root);
  }
  fs::path localized = fs::path(root) / (lang + ".lproj") / directory / file;
  if (isFile(localized)) return localized.string();
  return {};
}

Json::Value NSBundle::infoDictionary() {
  std::string root = bundlePath();
  std::lock_guard<std::mutex> g(mu_);
  if (infoLoaded_ && infoRoot_ == root) return info_;
  // Set before reading, so a missing or damaged file is remembered as an empty dictionary and not
  // tried again until reset() or a new root.
  infoLoaded_ = true;
  infoRoot_ = root;
  info_ = Json::Value(Json::objectValue);
  std::string path = root + "/Info.json";
  auto text = tv::readFile(path, size_t(1) << 20);
  if (!text) {
    // The build writes the application's own information beside its program, as the phone keeps it in the
    // application's folder; a bundle's own Info.json comes first.
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
      path = (exe.parent_path() / "Info.json").string();
      text = tv::readFile(path, size_t(1) << 20);
    }
  }
  if (!text) return info_;
  std::string errors;
  if (auto v = safe::parseObject(*text, {}, nullptr, &errors)) {
    info_ = std::move(*v);
  } else {
    std::fprintf(stderr, "[NSBundle] %s is not a dictionary: %s\n", path.c_str(), errors.c_str());
  }
  return info_;
}

Json::Value NSBundle::objectForInfoDictionaryKey(const std::string& key) {
  Json::Value info = infoDictionary();
  // The pointer refers into the local copy, so the value is copied out on return; an absent key
  // gives a JSON null.
  const Json::Value* v = info.find(key.data(), key.data() + key.size());
  return v ? *v : Json::Value();
}

std::string NSBundle::bundleIdentifier() {
  Json::Value v = objectForInfoDictionaryKey("CFBundleIdentifier");
  return v.isString() ? *safe::text(v) : std::string();
}

std::vector<std::string> NSBundle::urlSchemes() {
  std::vector<std::string> out;
  Json::Value types = objectForInfoDictionaryKey("CFBundleURLTypes");
  if (!types.isArray()) return out;
  for (const auto& t : safe::elements(types))
    for (const auto& s : safe::elements(safe::objectForKey(t, "CFBundleURLSchemes")))
      if (s.isString()) out.push_back(*safe::text(s));
  return out;
}

std::vector<std::string> NSBundle::localizations() {
  std::vector<std::string> out;
  std::error_code ec;
  for (auto it = fs::directory_iterator(bundlePath(), ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    std::string n = it->path().filename().string();
    // The name must be longer than the suffix: "en.lproj" gives "en", and a folder called just
    // ".lproj" is skipped.
    if (n.size() > 6 && n.compare(n.size() - 6, 6, ".lproj") == 0 && it->is_directory(ec))
      out.push_back(n.substr(0, n.size() - 6));
  }
  std::sort(out.begin(), out.end());
  return out;
}

const std::map<std::string, std::string>& NSBundle::tableLocked(const std::string& root, const std::string& language,
                                                                const std::string& table) {
  std::string id = root + '\n' + language + '\n' + table;
  auto it = tables_.find(id);
  if (it != tables_.end()) return it->second;
  // The entry is created before the file is read, so a missing table is cached as empty and not
  // looked for again. References into a std::map stay valid when other tables are added.
  auto& entries = tables_[id];
  if (!staysInside(table)) return entries;
  std::string path = root + "/" + language + ".lproj/" + table + ".strings";
  std::error_code ec;
  auto text = tv::readFile(path, &ec);
  if (!text) return entries;  // no table: every key shows as itself
  std::string error;
  if (!tv::parseStringsTable(*text, entries, &error))
    std::fprintf(stderr, "[NSBundle] string table %s is damaged at %s; keeping the %zu entries before it\n",
                 path.c_str(), error.c_str(), entries.size());
  return entries;
}

std::optional<std::string> NSBundle::lookUp(const std::string& key, const std::string& table, bool noteMissing) {
  std::string root = bundlePath();
  // This has to run before the lock below, because infoDictionary() takes mu_ itself and a
  // std::mutex cannot be locked twice by one thread.
  infoDictionary();  // for the development region
  std::lock_guard<std::mutex> g(mu_);
  const std::string language = languageFolderLocked(root), name = table.empty() ? "Localizable" : table;
  const auto& entries = tableLocked(root, language, name);
  auto it = entries.find(key);
  // The text is copied into the result while the lock is still held.
  if (it != entries.end()) return it->second;
  if (noteMissing && !key.empty()) tv::noteMissingString(language, name, key);  // "" is no key a table lacks
  return std::nullopt;
}

std::string NSBundle::localizedStringForKey(const std::string& key, const std::string& value,
                                            const std::string& table) {
  // A key whose stored text is empty still counts as found, so neither value nor key replaces it.
  if (auto text = lookUp(key, table, true)) return *text;
  return value.empty() ? key : value;
}

std::optional<std::string> NSBundle::textForKey(const std::string& key, const std::string& table) {
  return lookUp(key, table, false);
}

std::string NSLocalizedString(const std::string& key, const std::string&) {
  return NSBundle::mainBundle().localizedStringForKey(key, "", "");
}

std::string NSLocalizedStringFromTable(const std::string& key, const std::string& table, const std::string&) {
  return NSBundle::mainBundle().localizedStringForKey(key, "", table);
}
