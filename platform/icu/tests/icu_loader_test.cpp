// ICU stays out of a process until something asks for it; then each function is there, and texts pass between
// UTF-8 and UTF-16 as ICU's own strings pass them.
#include "platform/icu/icu_loader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "testkit/core/process_stats.h"

namespace {

// One test of the real opening: it is once for the process, so the state before it can be seen only once.
TEST(IcuLoader, TheLibrariesOpenOnFirstUseOnceForEveryThreadWithEveryFunction) {
  ASSERT_FALSE(tk::libraryMapped("libicuuc.so")) << "this program must not link ICU";
  EXPECT_FALSE(tk::libraryMapped("libicui18n.so"));
  EXPECT_FALSE(tvicu::loaded());

  std::vector<std::thread> threads;
  std::vector<int> ok(4, 0);
  for (int i = 0; i < 4; ++i) threads.emplace_back([&ok, i] { ok[i] = tvicu::load() ? 1 : 0; });
  for (auto& t : threads) t.join();
  for (int v : ok) EXPECT_EQ(v, 1);
  std::string why;
  ASSERT_TRUE(tvicu::load(&why)) << why;
  EXPECT_TRUE(tvicu::loaded());
  EXPECT_TRUE(tk::libraryMapped("libicuuc.so"));
  EXPECT_TRUE(tk::libraryMapped("libicui18n.so"));

  const tvicu::Table& t = tvicu::table();
#define TV_ICU_FILLED(lib, name) EXPECT_NE(reinterpret_cast<const void*>(t.name), nullptr) << #name;
  TV_ICU_FUNCTIONS(TV_ICU_FILLED)
#undef TV_ICU_FILLED
  // A call goes to each library: a character's property, and an expression found in a text.
  EXPECT_TRUE(tvicu::u_isUWhiteSpace(0x3000));
  UErrorCode status = U_ZERO_ERROR;
  const std::u16string pattern = u"[0-9]+", text = u"ab12";
  tvicu::Regex re(tvicu::uregex_open(pattern.data(), int32_t(pattern.size()), 0, nullptr, &status));
  ASSERT_TRUE(U_SUCCESS(status)) << tvicu::u_errorName(status);
  tvicu::uregex_setText(re.get(), text.data(), int32_t(text.size()), &status);
  EXPECT_TRUE(tvicu::uregex_findNext(re.get(), &status));
  EXPECT_EQ(tvicu::uregex_start(re.get(), 0, &status), 2);
  EXPECT_TRUE(U_SUCCESS(status));
}

// Each ill-formed part of a UTF-8 text is one U+FFFD (the longest start of a well-formed sequence, else one byte),
// and an unpaired surrogate going back is one too.
TEST(IcuLoader, TextsPassBetweenUtf8AndUtf16) {
  const struct {
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"", u""},
      {"a\xE4\xB8\xAD\xF0\x9F\x98\x80", u"a\u4E2D\U0001F600"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"\xF0\x9F\x98", u"\uFFFD"},  // a cut four-byte sequence
      {"\xE4\xB8"
       "a",
       u"\uFFFDa"},                             // a cut three-byte sequence before a letter
      {"\x80\x80", u"\uFFFD\uFFFD"},            // lone continuation bytes
      {"\xC0\xAF", u"\uFFFD\uFFFD"},            // an overlong form
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate written in UTF-8
      {"\xF5\x80", u"\uFFFD\uFFFD"},            // past U+10FFFF
  };
  for (const auto& c : cases) EXPECT_EQ(tvicu::utf16(c.utf8), c.utf16) << c.utf8;
  EXPECT_EQ(tvicu::utf8(u"a\u4E2D\U0001F600"), "a\xE4\xB8\xAD\xF0\x9F\x98\x80");
  EXPECT_EQ(tvicu::utf8(std::u16string(u"\U0001F600").substr(0, 1) + u"b"),
            "\xEF\xBF\xBD"
            "b");
}

}  // namespace
