// NSBundle: the application's resources (Environment::bundlePath(): the install's resources/ folder),
// its info dictionary (Info.json: CFBundleShortVersionString, CFBundleVersion, CFBundleDisplayName,
// CFBundleName, CFBundleIdentifier, CFBundleURLTypes/CFBundleURLSchemes, as the phone names them) and its
// string tables (<language>.lproj/<table>.strings).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <json/value.h>

class NSBundle {
 public:
  static NSBundle& mainBundle();

  NSBundle() = default;
  NSBundle(const NSBundle&) = delete;
  NSBundle& operator=(const NSBundle&) = delete;

  std::string bundlePath();
  std::string resourcePath() { return bundlePath(); }
  // pathForResource:ofType: / pathForResource:ofType:inDirectory: — the file's path, or empty when the
  // bundle has no such resource. Looks in the bundle's top (or `directory`) first, then in the current
  // language's .lproj folder. Names that would leave the bundle find nothing.
  std::string pathForResource(const std::string& name, const std::string& type, const std::string& directory = "");

  // The info dictionary (an empty dictionary when Info.json is missing or damaged; the latter is logged).
  Json::Value infoDictionary();
  Json::Value objectForInfoDictionaryKey(const std::string& key);
  std::string bundleIdentifier();
  // Every scheme listed under CFBundleURLTypes.
  std::vector<std::string> urlSchemes();

  // localizedStringForKey:value:table: — the text of `key` in the current language's table `table`
  // (empty: "Localizable"); when the table has no such key: `value` when it is not empty, else the key.
  std::string localizedStringForKey(const std::string& key, const std::string& value = "",
                                    const std::string& table = "");
  // The text of `key` in the current language's table, or nothing when the table has no such key. Unlike the
  // look-up above it is not noted as a missing text: for code that asks whether a table holds a key.
  std::optional<std::string> textForKey(const std::string& key, const std::string& table = "");
  // The languages the bundle has tables for (names of its .lproj folders), sorted.
  std::vector<std::string> localizations();

  // Forgets what was read (info dictionary and tables), so the next use reads the bundle again (tests that
  // change the bundle path, or the files).
  void reset();

 private:
  std::string languageFolderLocked(const std::string& root);
  std::optional<std::string> lookUp(const std::string& key, const std::string& table, bool noteMissing);
  const std::map<std::string, std::string>& tableLocked(const std::string& root, const std::string& language,
                                                        const std::string& table);

  std::mutex mu_;
  std::string infoRoot_;
  Json::Value info_;
  bool infoLoaded_ = false;
  // (root, language, table) -> entries
  std::map<std::string, std::map<std::string, std::string>> tables_;
};

// NSLocalizedString(key, comment): the key's text in the current language's Localizable table, or the key.
std::string NSLocalizedString(const std::string& key, const std::string& comment = "");
// NSLocalizedStringFromTable(key, table, comment)
std::string NSLocalizedStringFromTable(const std::string& key, const std::string& table,
                                       const std::string& comment = "");
