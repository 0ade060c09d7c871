/*
 * Checks the text helpers behind sizes, bandwidths, cloud plan labels, string-table formats and
 * trimmed text, each mostly through a table of inputs and expected results. The tests on Formats
 * share a fixture that writes a small English string table first, so localized answers depend on
 * that table and not on the app's own strings. The size tests cover three ways of writing a byte
 * count, which differ in spacing, rounding and the moment the unit is chosen, and one way of
 * reading such texts back. Plain TEST cases need no string table.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/uikit/QBTools.h"
#include "app/uikit/text_utils.h"
#include "platform/foundation/bundle.h"
#include "testkit/uikitutil/uikitutil_fixture.h"

namespace {

class Formats : public tk::UikitUtilTest {
 protected:
  // The scratch bundle has to exist before the file is written into it, and the main bundle is
  // reset last so that lookups made by a test meet the new table.
  void SetUp() override {
    foundation().useScratchBundle();
    foundation().writeBundleFile("en.lproj/Localizable.strings",
                                 "\"0 KB\" = \"0 KB\"; \"0\" = \"0\"; \"cloud_month\" = \"Month\";"
                                 "\"cloud_quarter\" = \"Quarter\"; \"cloud_year\" = \"Year\";"
                                 "\"cloud_Storage_seasony\" = \"Quarterly\";");
    NSBundle::mainBundle().reset();
  }
};

// The unit is picked from the raw count and the rounding comes after, so 1048575, one byte short
// of a megabyte, reads "1024.00KB". GB is the largest unit, hence 5120.00GB for 5 * 2^40 bytes.
// The second result is 7 for plain byte counts and 2 for the rest, zero included.
TEST_F(Formats, FileSizes) {
  const struct {
    uint64_t n;
    const char* text;
    long unit;
  } cases[] = {
      {0, "0 KB", 2},         {1, "1bytes", 7},          {1023, "1023bytes", 7},
      {1024, "1.00KB", 2},    {1536, "1.50KB", 2},       {1048575, "1024.00KB", 2},
      {1048576, "1.00MB", 2}, {1073741824, "1.00GB", 2}, {5497558138880ULL, "5120.00GB", 2},
  };
  for (const auto& c : cases) {
    // Starting from -1, which no row expects, makes a call that leaves the unit unwritten fail.
    long unit = -1;
    EXPECT_EQ(QBTools::formattedFileSize(c.n, &unit), c.text) << c.n;
    EXPECT_EQ(unit, c.unit) << c.n;
    // The unit pointer may be left out, and the text must not change because of it.
    EXPECT_EQ(QBTools::formattedFileSize(c.n), c.text);
  }
}

// These sizes are cut, not rounded: 1048575 / 1024 is 1023.99 and gives 1023KB.
TEST_F(Formats, WholeUnitSizes) {
  const struct {
    uint64_t n;
    const char* text;
  } cases[] = {
      {0, "0 KB"},      {1023, "1023bytes"},    {1024, "1KB"},          {1048575, "1023KB"},
      {1048576, "1MB"}, {1073741823, "1023MB"}, {3221225472ULL, "3GB"},
  };
  for (const auto& c : cases) EXPECT_EQ(QBTools::formattedBandWidth(c.n), c.text) << c.n;
}

// Input is bytes and output is bits: 127 * 8 = 1016 stays plain, 128 * 8 = 1024 becomes 1K. An
// exact half goes down, so 192 bytes (1.5K) read 1K and 193 read 2K. As with file sizes, the unit
// is fixed before rounding, which gives 1024K for 131071.
TEST_F(Formats, Bandwidths) {
  const struct {
    uint64_t bytesPerSecond;
    const char* text;
    int megabits;
  } cases[] = {
      {0, "0", 0},       {1, "8", 0},       {127, "1016", 0},           {128, "1K", 0},       {191, "1K", 0},
      {192, "1K", 0},    {193, "2K", 0},    {65536, "512K", 0},         {131071, "1024K", 0}, {131072, "1M", 1},
      {196608, "1M", 1}, {196609, "2M", 2}, {134217727, "1024M", 1024}, {134217728, "1G", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QBTools::formatBandWidth(c.bytesPerSecond), c.text) << c.bytesPerSecond;
    // The integer form carries a number only while the text is in M; below that, and again from 1G
    // on, it is 0.
    EXPECT_EQ(QBTools::formatBandWidthInt(c.bytesPerSecond), c.megabits) << c.bytesPerSecond;
  }
}

// A number without a unit, a unit without a number and a negative size all read as 0, so a caller
// cannot tell bad text from a true zero.
TEST_F(Formats, SizeTextsReadBack) {
  const struct {
    const char* text;
    uint64_t n;
  } cases[] = {
      {"0 KB", 0}, {"1023bytes", 1023}, {"1.5KB", 1536}, {"1.00MB", 1048576}, {"2GB", 2147483648ULL},
      {"1536", 0}, {"abcKB", 0},        {"-3KB", 0},     {"bytes", 0},        {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(QBTools::antiFormatBandWith(c.text), c.n) << c.text;
  // The round trip holds only for sizes that two decimals express exactly. 1048575 would not
  // survive, since its text "1024.00KB" stands for one byte more.
  for (uint64_t n : {1ULL, 1023ULL, 1024ULL, 1048576ULL})
    EXPECT_EQ(QBTools::antiFormatBandWith(QBTools::formattedFileSize(n)), n);
}

TEST_F(Formats, CloudPlanTexts) {
  // A level is accepted with or without the "level" prefix; an unknown or missing number gives an
  // empty text.
  const std::pair<const char*, const char*> days[] = {{"level0", "3"}, {"0", "3"},  {"level1", "7"}, {"2", "30"},
                                                      {"level3", "2"}, {"4", "15"}, {"5", ""},       {"level", ""}};
  for (const auto& [level, want] : days) EXPECT_EQ(QLKTools::cloudDayStringFrom(level), want) << level;
  EXPECT_EQ(QLKTools::cloudMonthOrDayTitle("1"), "Month");
  EXPECT_EQ(QLKTools::cloudMonthOrDayTitle("12"), "Year");
  EXPECT_EQ(QLKTools::cloudMonthOrDayTitle("6"), "");
  EXPECT_EQ(QLKTools::cloudSubscriptionMonthTitle("3", "0"), "Quarterly");
  // This key is absent from the fixture's table, and a missing entry comes back as the key itself.
  EXPECT_EQ(QLKTools::cloudSubscriptionMonthTitle("1", "1"), "cloud_Storage_Continuous_monthly_subscription");
  // The lifetime text does not come from the table, and it exists only for the second argument
  // "0".
  EXPECT_EQ(QLKTools::cloudSubscriptionMonthTitle("120", "0"), "永久");
  EXPECT_EQ(QLKTools::cloudSubscriptionMonthTitle("120", "1"), "");
  EXPECT_EQ(QLKTools::cloudSubscriptionMonthTitle("6", "0"), "");
  // True needs a digit with a letter after it; a lone digit or the reverse order is not enough.
  EXPECT_TRUE(QLKTools::numberLetter("1a"));
  EXPECT_FALSE(QLKTools::numberLetter("1"));
  EXPECT_FALSE(QLKTools::numberLetter("a1"));
}

// A string-table format's first "%@" takes the text; a format without one stays, or is followed by the joint and
// the text when the caller asks for it.
TEST(StringTableFormat, TheFirstPlaceholderTakesTheText) {
  // A null joint and an empty one differ: null leaves "No place" alone, while "" appends the text
  // directly. With a placeholder present the joint goes unused.
  const struct {
    const char* format;
    const char* joint;
    const char* filled;
  } cases[] = {{"Bound to %@.", nullptr, "Bound to C100001."},
               {"%@ and %@", nullptr, "C100001 and %@"},
               {"%@", nullptr, "C100001"},
               {"No place", nullptr, "No place"},
               {"No place", "", "No placeC100001"},
               {"Speed", " ", "Speed C100001"},
               {"Speed %@", " ", "Speed C100001"},
               {"", nullptr, ""}};
  for (const auto& c : cases)
    EXPECT_EQ(tv::uikit::fillFirst(c.format, "C100001", c.joint), c.filled)
        << c.format << " / " << (c.joint ? c.joint : "-");
}

// Blanks and line ends go from both ends of a text, by Unicode's white space (a line's end of any kind included),
// and texts count in UTF-16 units, each ill-formed part of the UTF-8 one unit.
TEST(TextUtils, TrimmedTextsAndUtf16Counts) {
  const struct {
    std::string text, trimmed;
    unsigned long units;
  } cases[] = {
      {" \t\n a b \r\n", "a b", 10},
      {"\xC2\x85\xC2\xA0x\xE2\x80\xA8", "x", 4},                      // next line, no-break space, line separator
      {"\xE3\x80\x80\xE4\xB8\xAD\xE3\x80\x80", "\xE4\xB8\xAD", 3},    // ideographic spaces
      {"\xE2\x80\x8Bx\xE2\x80\x8B", "\xE2\x80\x8Bx\xE2\x80\x8B", 3},  // a zero-width space is no blank
      {" \xF0\x9F\x98\x80 ", "\xF0\x9F\x98\x80", 4},
      {" \xF0\x9F\x98 ", "\xEF\xBF\xBD", 3},  // a cut sequence reads as one U+FFFD
      {" \t ", "", 3},
      {"", "", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tv::uikit::trimWhitespaceAndNewlines(c.text), c.trimmed) << c.text;
    // The count is taken on the untrimmed text: a space, a surrogate pair and a space make 4.
    EXPECT_EQ(tv::uikit::utf16Length(c.text), c.units) << c.text;
  }
}

// Sizes on the pages read as a person writes them: a space before the unit, the unit the size reaches (never
// "1024.00 KB"), at most two decimals without trailing zeros; nothing readable is 0 B.
TEST_F(Formats, SizesAsAPersonReadsThem) {
  // Here the unit is settled after rounding: 1048575 bytes would round to 1024 KB, so they move up
  // to 1 MB. 1100 / 1024 = 1.074 keeps two decimals, and 1536 drops its trailing zero.
  const struct {
    double bytes;
    const char* text;
  } cases[] = {{0, "0 B"},
               {-5, "0 B"},
               {std::nan(""), "0 B"},
               {1, "1 B"},
               {1023, "1023 B"},
               {1024, "1 KB"},
               {1536, "1.5 KB"},
               {1100, "1.07 KB"},
               {1048575, "1 MB"},
               {5.5 * 1048576, "5.5 MB"},
               {29.11 * 1073741824.0, "29.11 GB"},
               {30.0 * 1073741824.0, "30 GB"},
               {3000000000.0 * 1048576, "2.79 PB"}};
  for (const auto& c : cases) EXPECT_EQ(tv::uikit::byteSizeText(c.bytes), c.text) << c.bytes;
  // This entry point takes megabytes, so 30720 / 1024 gives 30 GB.
  EXPECT_EQ(tv::uikit::megabyteSizeText(30720), "30 GB");
  EXPECT_EQ(tv::uikit::megabyteSizeText(29808.64), "29.11 GB");
}

}  // namespace
