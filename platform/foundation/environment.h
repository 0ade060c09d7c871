// Process-wide settings of the platform layer: where the sandbox lives, where the bundle is, and the
// language, time zone and locale the application runs in. Each starts from the machine's environment
// and can be pinned (tests pin all of them so that results do not depend on the machine).
#pragma once

#include <string>

namespace tv {

class Environment {
 public:
  // Root of the application's sandbox: $TOLLIVANE_HOME, else ~/.local/share/tollivane.
  static std::string sandboxRoot();
  static void setSandboxRoot(const std::string& path);

  // The install's resource folder: $TOLLIVANE_RESOURCES, else resources/ beside the executable's folder
  // (<prefix>/bin/tollivane -> <prefix>/resources), else ./resources.
  static std::string bundlePath();
  static void setBundlePath(const std::string& path);

  // Language of the string tables: "en", "zh-Hans" or "zh-Hant". Default from $TOLLIVANE_LANGUAGE,
  // else from $LC_ALL / $LC_MESSAGES / $LANG (zh_CN -> zh-Hans, zh_TW / zh_HK / zh_MO -> zh-Hant), else "en".
  static std::string language();
  static void setLanguage(const std::string& language);

  // IANA time zone name ("Asia/Shanghai"). Default from $TZ, else the machine's /etc/localtime, else "UTC".
  static std::string timeZoneName();
  static void setTimeZoneName(const std::string& name);

  // Locale identifier in the platform's form ("en_US", "zh_CN"). Default from $LC_ALL / $LC_TIME / $LANG when
  // that locale speaks language(); otherwise language() in that locale's region ("zh-Hans_US"), or "en_US",
  // "zh_CN" or "zh_TW" when the machine names no region.
  static std::string localeIdentifier();
  static void setLocaleIdentifier(const std::string& identifier);

  // Forgets every pinned value, so each setting is read from the machine's environment again.
  static void reset();

  // One of three texts by language(): for the platform's own words (system sheets, the published packages'
  // texts), which come in the phone's language as the phone's own do.
  static std::string inPhoneLanguage(const char* english, const char* simplified, const char* traditional);

  // The language a locale or language tag maps to among the supported ones ("zh_TW" -> "zh-Hant").
  static std::string supportedLanguage(const std::string& tag);

 private:
  static std::string languageLocked();
};

}  // namespace tv
