// The language and locale the process starts with when nothing pins them: read from the machine's environment,
// the locale speaking the phone's language as the phone's own locale does.
#include "platform/foundation/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include "platform/foundation/date.h"
#include "platform/foundation/date_formatter.h"

namespace {

// Sets the variables a case names (and clears the other ones read here), and puts all back afterwards.
class ScopedLocaleEnvironment {
 public:
  // The old value is copied into a string before setenv runs, since the pointer getenv returns may
  // not survive a change to the environment. A name in values that is not in kNames is ignored.
  explicit ScopedLocaleEnvironment(const std::map<std::string, std::string>& values) {
    for (const char* name : kNames) {
      const char* v = std::getenv(name);
      saved_[name] = v ? std::optional<std::string>(v) : std::nullopt;
      auto it = values.find(name);
      if (it != values.end())
        setenv(name, it->second.c_str(), 1);
      else
        unsetenv(name);
    }
    // Reset comes after the variables are in place, so that the next question to Environment is
    // answered from them and not from settings made before.
    tv::Environment::reset();
  }
  ~ScopedLocaleEnvironment() {
    for (const auto& [name, v] : saved_) {
      if (v)
        setenv(name.c_str(), v->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // Drops what the test pinned as well, so the next test starts from the restored variables.
    tv::Environment::reset();
  }
  // A copy would put the saved variables back a second time, perhaps in the middle of another
  // case.
  ScopedLocaleEnvironment(const ScopedLocaleEnvironment&) = delete;
  ScopedLocaleEnvironment& operator=(const ScopedLocaleEnvironment&) = delete;

 private:
  static constexpr const char* kNames[] = {"TOLLIVANE_LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME", "LANG"};
  // An empty optional means the variable was not set, which differs from one set to an empty
  // string; the destructor unsets the former.
  std::map<std::string, std::optional<std::string>> saved_;
};

TEST(EnvironmentDefaults, TheLocaleSpeaksThePhonesLanguageInTheMachinesRegion) {
  struct Case {
    std::map<std::string, std::string> env;
    const char* language;
    const char* locale;
  };
  // The region comes from the machine. Where it already implies the phone's script the short form
  // is used (zh_CN); otherwise the script is written out (zh-Hans_US). With no region to be had,
  // as with C.UTF-8, the language's usual one is taken.
  const Case cases[] = {
      {{}, "en", "en_US"},
      {{{"LANG", "en_GB.UTF-8"}}, "en", "en_GB"},
      {{{"LANG", "zh_CN.UTF-8"}}, "zh-Hans", "zh_CN"},
      {{{"LANG", "zh_TW.UTF-8"}}, "zh-Hant", "zh_TW"},
      // The phone set to Chinese on a machine in English: the region stays, the language follows the phone.
      {{{"TOLLIVANE_LANGUAGE", "zh-Hans"}, {"LANG", "en_US.UTF-8"}}, "zh-Hans", "zh-Hans_US"},
      {{{"TOLLIVANE_LANGUAGE", "zh-Hant"}, {"LANG", "zh_CN.UTF-8"}}, "zh-Hant", "zh-Hant_CN"},
      {{{"TOLLIVANE_LANGUAGE", "zh-Hant"}}, "zh-Hant", "zh_TW"},
      {{{"TOLLIVANE_LANGUAGE", "zh-Hans"}, {"LANG", "C.UTF-8"}}, "zh-Hans", "zh_CN"},
      {{{"TOLLIVANE_LANGUAGE", "en"}, {"LC_TIME", "zh_CN.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, "en", "en_CN"},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the en_GB pinned at its end is gone before the next case.
    ScopedLocaleEnvironment env(c.env);
    const std::string what = c.language + std::string(" / ") + c.locale;
    EXPECT_EQ(tv::Environment::language(), c.language) << what;
    EXPECT_EQ(tv::Environment::localeIdentifier(), c.locale) << what;
    tv::Environment::setLocaleIdentifier("en_GB");
    EXPECT_EQ(tv::Environment::localeIdentifier(), "en_GB") << "a pinned locale is kept: " << what;
  }
}

TEST(EnvironmentDefaults, ThePlatformsOwnWordsFollowThePhonesLanguage) {
  ScopedLocaleEnvironment env({});
  // The full stop in the last word tells the Traditional text from the Simplified one, which is
  // otherwise the same. German has no word of its own and gets the English.
  for (const auto& [language, word] : std::map<std::string, std::string>{
           {"en", "Cancel"}, {"zh-Hans", "取消"}, {"zh-Hant", "取消."}, {"de", "Cancel"}}) {
    tv::Environment::setLanguage(language);
    EXPECT_EQ(tv::Environment::inPhoneLanguage("Cancel", "取消", "取消."), word) << language;
  }
}

TEST(EnvironmentDefaults, DatesWrittenWithNamesFollowThePhonesLanguage) {
  ScopedLocaleEnvironment env({{"TOLLIVANE_LANGUAGE", "zh-Hans"}, {"LANG", "en_US.UTF-8"}});
  tv::Environment::setTimeZoneName("Asia/Shanghai");
  // The system zone may already have been read by an earlier test; it is dropped here, after the
  // new name is set, so that the next use picks up Shanghai.
  NSTimeZone::resetSystemTimeZone();
  NSDateFormatter f;
  f.setDateFormat("M月d日 EEE a h:mm");
  EXPECT_EQ(f.stringFromDate(NSDate(1767225600 + 7 * 3600)), "1月1日 周四 下午 3:00");  // 2026-01-01 15:00
  tv::Environment::setLanguage("zh-Hant");
  EXPECT_EQ(f.stringFromDate(NSDate(1767225600 + 7 * 3600)), "1月1日 週四 下午 3:00");
  // The names turn English, but 月 and 日 stay: they are literal text of the pattern and not words
  // of the locale.
  tv::Environment::setLanguage("en");
  EXPECT_EQ(f.stringFromDate(NSDate(1767225600 + 7 * 3600)), "1月1日 Thu PM 3:00");
  NSTimeZone::resetSystemTimeZone();
}

}  // namespace
