// The relay cameras' volume rule: percentages on the page, level steps on the camera, and the flag that tells
// two percentages sharing one level apart.
#include <gtest/gtest.h>

#include "app/devsettings/alarm/AlarmSettingsUtil.h"

namespace {

using namespace alarmsettings;

TEST(AlarmVolume, PercentagesMapToLevelsAndBack) {
  struct Case {
    int percent, level;
    const char* flag;
  } cases[] = {{0, 127, "0"}, {100, 6, "2"}, {1, 56, "1"}, {51, 31, "1"}, {50, 31, "2"}, {99, 7, "1"}};
  for (const auto& c : cases) {
    EXPECT_EQ(volumeLevelForPercent(c.percent), c.level) << c.percent;
    EXPECT_EQ(volumeFlag(c.percent), c.flag) << c.percent;
    EXPECT_EQ(volumePercentForLevel(c.level, c.flag), c.percent) << c.percent;
  }
  // Every percentage comes back as chosen.
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(volumePercentForLevel(volumeLevelForPercent(p), volumeFlag(p)), p) << p;
}

TEST(AlarmVolume, SilentLevelShowsZeroWhateverTheFlag) {
  EXPECT_EQ(volumePercentForLevel(127, "1"), 0);
  // Level 31 set from elsewhere (no flag) shows 50 %.
  EXPECT_EQ(volumePercentForLevel(31, ""), 50);
}

TEST(AlarmVolume, OneDigitNumbersGetALeadingZero) {
  EXPECT_EQ(changeLowTen(Json::Value(7)), "07");
  EXPECT_EQ(changeLowTen(Json::Value("7")), "07");
  EXPECT_EQ(changeLowTen(Json::Value(12)), "12");
  EXPECT_EQ(changeLowTen(Json::Value(0)), "00");
}

}  // namespace
