/*
 * Checks how the bundle answers for texts, Info.json values and resource paths, and how the
 * strings-table parser reads and refuses input. The fixture writes a small bundle before each
 * test; the tests then choose a language and ask through NSLocalizedString and NSBundle. The
 * StringsTable tests need no bundle and hand their text straight to the parser and the placeholder
 * finder. The list of missing texts outlives a single lookup, so the test that reads it clears it
 * before and after.
 */
#include "platform/foundation/bundle.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/foundation/localization.h"
#include "testkit/foundation/foundation_fixture.h"

namespace {

class BundleTest : public tk::FoundationTest {
 protected:
  // Tip stands in the English table alone, so a lookup under another language shows whether
  // English text leaks in.
  void SetUp() override {
    foundation().writeBundleFile("Info.json", R"({
      "CFBundleIdentifier": "com.tollivane.app",
      "CFBundleShortVersionString": "3.2.1",
      "CFBundleVersion": "321",
      "CFBundleDisplayName": "Tollivane",
      "CFBundleURLTypes": [{"CFBundleURLSchemes": ["tollivane", "tvwx"]}, {"CFBundleURLSchemes": ["tvqq"]}]
    })");
    foundation().writeBundleFile("en.lproj/Localizable.strings",
                                 "/* shown while saving */\n\"Operation_setting\" = \"Setting...\";\n"
                                 "\"Tip\" = \"Tip\";\n");
    foundation().writeBundleFile("zh-Hans.lproj/Localizable.strings",
                                 "\"Operation_setting\" = \"\xE8\xAE\xBE\xE7\xBD\xAE\xE4\xB8\xAD...\";\n");
    // The phone's own tools write tables in UTF-16 with a byte-order mark.
    std::string utf16 = "\xFF\xFE";
    // An ASCII character followed by a zero byte is its UTF-16 little-endian form, as the mark FF
    // FE announces. The two Chinese characters stay \U escapes, so the lookup has to decode the
    // file and then the escapes.
    for (char c : std::string("\"Operation_setting\" = \"\\U8a2d\\U5b9a\";\n")) {
      utf16 += c;
      utf16 += '\0';
    }
    foundation().writeBundleFile("zh-Hant.lproj/Localizable.strings", utf16);
    foundation().writeBundleFile("sounds/ring.aac", "aac");
    foundation().writeBundleFile("en.lproj/pic_line_en.png", "png");
  }
};

TEST_F(BundleTest, LooksUpTheCurrentLanguagesTableAndSwitchesWithTheSetting) {
  struct Case {
    const char* language;
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"en", "Operation_setting", "Setting..."},
      {"en", "missing_key", "missing_key"},
      {"zh-Hans", "Operation_setting", "\xE8\xAE\xBE\xE7\xBD\xAE\xE4\xB8\xAD..."},
      {"zh-Hans", "Tip", "Tip"},  // not in this table: the key itself, no fall-back to another language
      {"zh-Hant", "Operation_setting", "\xE8\xA8\xAD\xE5\xAE\x9A"},
      {"de", "Operation_setting", "Setting..."},  // no table for it: the development region's
      {"en", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.key);
    foundation().setLanguage(c.language);
    EXPECT_EQ(NSLocalizedString(c.key), c.expected);
  }
  // The last case left the language at en, whose table lacks this key: the given fallback comes
  // back in place of the key.
  EXPECT_EQ(NSBundle::mainBundle().localizedStringForKey("missing_key", "fallback"), "fallback");
  // No table named Other was written, so the key comes back although Localizable holds it.
  EXPECT_EQ(NSLocalizedStringFromTable("Tip", "Other"), "Tip");
}

// Missing texts are noted for the checks of the test build; asking whether a table holds a key is not one.
TEST_F(BundleTest, MissingTextsAreNotedButAskingForAKeyIsNot) {
  tv::clearMissingStrings();
  tv::setRecordsMissingStrings(true);
  foundation().setLanguage("zh-Hans");
  EXPECT_EQ(NSLocalizedString("Tip"), "Tip");
  EXPECT_EQ(NSLocalizedString(""), "");
  EXPECT_EQ(NSBundle::mainBundle().textForKey("Operation_setting"), "\xE8\xAE\xBE\xE7\xBD\xAE\xE4\xB8\xAD...");
  EXPECT_EQ(NSBundle::mainBundle().textForKey("HVNetError-01"), std::nullopt);
  tv::setRecordsMissingStrings(false);
  EXPECT_EQ(NSLocalizedString("not_recorded_now"), "not_recorded_now");
  // The whole set is compared, so an entry for the empty key, the textForKey question or the
  // lookup made after recording stopped would fail here.
  EXPECT_EQ(tv::missingStrings(), std::set<std::string>{"zh-Hans/Localizable: Tip"});
  tv::clearMissingStrings();
}

TEST_F(BundleTest, InfoDictionaryAndResources) {
  NSBundle& b = NSBundle::mainBundle();
  EXPECT_EQ(b.bundleIdentifier(), "com.tollivane.app");
  EXPECT_EQ(b.objectForInfoDictionaryKey("CFBundleShortVersionString").asString(), "3.2.1");
  EXPECT_EQ(b.infoDictionary()["CFBundleVersion"].asString(), "321");
  EXPECT_EQ(b.infoDictionary()["CFBundleDisplayName"].asString(), "Tollivane");
  EXPECT_EQ(b.urlSchemes(), (std::vector<std::string>{"tollivane", "tvwx", "tvqq"}));
  EXPECT_EQ(b.localizations(), (std::vector<std::string>{"en", "zh-Hans", "zh-Hant"}));

  EXPECT_EQ(b.pathForResource("ring", "aac", "sounds"), b.bundlePath() + "/sounds/ring.aac");
  // Asked for without a folder, the picture is found in en.lproj; ring.aac below is not, since a
  // plain subfolder has to be named.
  EXPECT_EQ(b.pathForResource("pic_line_en", "png"), b.bundlePath() + "/en.lproj/pic_line_en.png");
  EXPECT_EQ(b.pathForResource("ring", "aac"), "");
  EXPECT_EQ(b.pathForResource("../bundle/sounds/ring", "aac", "sounds"), "") << "never leaves the bundle";
  EXPECT_EQ(b.pathForResource("ring", "aac", "../bundle/sounds"), "");
}

TEST(StringsTable, ParsesThePhonesFormat) {
  std::map<std::string, std::string> t;
  std::string error;
  ASSERT_TRUE(
      tv::parseStringsTable("// line comment\n"
                            "\"a\" = \"x \\\"quoted\\\" \\\\ \\n end\";\n"
                            "/* block\n comment */ bare_key = bare.value;\n"
                            "\"same\";\n"
                            "\"pair\" = \"\\UD83D\\UDE00\";\n"
                            "\"a\" = \"later wins\";",
                            t, &error))
      << error;
  // The later entry hides how the escapes of the first one were read; the parse of "q" below
  // checks those.
  EXPECT_EQ(t["a"], "later wins");
  EXPECT_EQ(t["bare_key"], "bare.value");
  EXPECT_EQ(t["same"], "same");
  // The surrogate pair joins into one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four
  // bytes in UTF-8.
  EXPECT_EQ(t["pair"], "\xF0\x9F\x98\x80");

  t.clear();
  ASSERT_TRUE(tv::parseStringsTable("\"q\" = \"x \\\"y\\\" \\\\ \\n\";", t));
  EXPECT_EQ(t["q"], "x \"y\" \\ \n");

  // In order: no semicolon between entries, no value, an unclosed string, an unclosed comment, no
  // equals sign.
  for (const char* bad : {"\"a\" = \"b\"\n\"c\" = \"d\";", "\"a\" = ;", "\"a\" = \"open", "/* open", "\"a\" \"b\";"}) {
    SCOPED_TRACE(bad);
    t.clear();
    EXPECT_FALSE(tv::parseStringsTable(bad, t, &error));
    EXPECT_EQ(error.rfind("line ", 0), 0u) << error;
  }
  t.clear();
  EXPECT_FALSE(tv::parseStringsTable("\"ok\" = \"1\";\n\"broken\" = ", t, &error));
  EXPECT_EQ(t["ok"], "1") << "entries before the fault are kept";
  EXPECT_EQ(error, "line 2: expected a value");
}

TEST(StringsTable, PlaceholdersOfAFormatText) {
  auto of = [](const std::string& text) {
    std::vector<std::string> out;
    for (const auto& p : tv::formatPlaceholders(text)) out.push_back(text.substr(p.at, p.length));
    return out;
  };
  using V = std::vector<std::string>;
  EXPECT_EQ(of("%ld files, %@"), (V{"%ld", "%@"}));
  EXPECT_EQ(of("%d秒后重新发送"), (V{"%d"}));
  EXPECT_EQ(of("Speed %.1fX, %lld bytes, %s %zd %u"), (V{"%.1f", "%lld", "%s", "%zd", "%u"}));
  EXPECT_EQ(of("%2$@ and %1$@"), (V{"%2$@", "%1$@"}));
  // "% o" would be a valid printf conversion (space flag, octal), yet in running text it must not
  // count as one.
  EXPECT_EQ(of("100%% sure, 5% off, %"), V{}) << "a literal per cent is no placeholder";
  EXPECT_EQ(of(""), V{});
}

}  // namespace
