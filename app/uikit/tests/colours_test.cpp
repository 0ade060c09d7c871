#include <gtest/gtest.h>

#include "app/uikit/QLKRGBHelper.h"

namespace {

TEST(ColourTable, EveryNamedColourIsExact) {
  const struct {
    const char* name;
    int r, g, b;
  } table[] = {
      {"NavBackgroundColor", 0, 122, 255},
      {"kQLKRGBColorMacroNavBackgroundColorNewYear", 222, 0, 0},
      {"orange", 240, 137, 47},
      {"yellow", 245, 193, 50},
      {"skyBlue", 16, 196, 217},
      {"purple", 153, 66, 138},
      {"deepRed", 232, 75, 80},
      {"green", 106, 184, 64},
      {"editDeviceButtonFont", 255, 254, 251},
      {"editDeviceTopBarItemUnselectFontColor", 47, 48, 47},
      {"editDeviceTopBarItemSelectFontColor", 0, 88, 168},
      {"editDeviceTopBarItemSelectUnderlineViewColor", 0, 122, 255},
      {"editTopToolBarBackgroundColor", 239, 239, 239},
      {"editToolBarDropButtonBackgroundColor", 236, 236, 236},
      {"editDropListViewCellTitleFontUnselectedColor", 75, 75, 75},
      {"DeviceListBlue", 56, 143, 229},
      {"DeviceListSkyBlue", 19, 197, 206},
      {"DeviceListGreen", 131, 201, 20},
      {"DeviceListYellow", 243, 182, 19},
      {"DeviceLabelGray", 125, 133, 147},
      {"white", 255, 255, 255},
      {"tabarTitleFontColor", 245, 245, 245},
      {"TabarItemTitleColor", 0, 122, 255},
      {"Red", 217, 34, 38},
      {"Blue", 21, 103, 255},
      {"deviceListWithChannelListLakeBlue", 66, 189, 232},
      {"deviceListWithChannelListMediumYellow", 245, 193, 50},
      {"deviceListWithChannelListGrassGreen", 108, 193, 67},
      {"deviceListWithChannelListWarmOrange", 253, 142, 53},
      {"LoginGray", 143, 143, 143},
      {"LoginBlue", 0, 122, 255},
      {"LoginBottomButtonTitleColor", 247, 246, 240},
      {"kQLKRGBColorMacroNewYearColor", 91, 91, 91},
      {"ViewControllerBackGroundColor", 245, 245, 245},
      {"addDeviceTextColor", 81, 82, 82},
      {"PopBoardColor", 200, 199, 204},
      {"PopBgColor", 86, 86, 86},
      {"kDemoLineColor", 188, 188, 188},
      {"kDemoTitleColor", 125, 125, 125},
      {"kDemoTimerColor", 171, 171, 171},
      {"kPlayBackCellLabelColor", 171, 171, 171},
      {"AlertCellColor", 85, 85, 85},
      {"LickTypeLeftLabelColor", 82, 82, 82},
      {"LickTypeTextFieldColor", 86, 86, 86},
      {"MoreUserLabeTextColor", 37, 133, 229},
      {"VoiceConfigInfo", 64, 63, 65},
      {"VoiceConfigSSID", 0, 122, 255},
      {"VoiceConfigDemo", 0, 122, 255},
      {"VoiceConfigSend", 82, 82, 82},
      {"PlayVideoBottomTitleDefaultFontColor", 96, 103, 114},
      {"KQLKresigDownLabecolor", 67, 102, 160},
  };
  const auto& helper = QLKRGBHelper::shareQLKRGBHelper();
  EXPECT_EQ(std::size(table), 51u);
  EXPECT_EQ(helper.count(), 51u);
  for (const auto& c : table) {
    auto m = helper.modelForKey(c.name);
    ASSERT_TRUE(m) << c.name;
    EXPECT_EQ(m->r, c.r) << c.name;
    EXPECT_EQ(m->g, c.g) << c.name;
    EXPECT_EQ(m->b, c.b) << c.name;
    auto rgba = helper.rgbaForKey(c.name);
    ASSERT_TRUE(rgba);
    EXPECT_DOUBLE_EQ(rgba->red, c.r / 255.0);
    EXPECT_DOUBLE_EQ(rgba->green, c.g / 255.0);
    EXPECT_DOUBLE_EQ(rgba->blue, c.b / 255.0);
    EXPECT_EQ(rgba->alpha, 1.0);
    auto color = helper.rgbColorForKey(c.name);
    ASSERT_TRUE(color) << c.name;
    EXPECT_DOUBLE_EQ(color->red, c.r / 255.0);
    EXPECT_DOUBLE_EQ(color->green, c.g / 255.0);
    EXPECT_DOUBLE_EQ(color->blue, c.b / 255.0);
    EXPECT_EQ(color->alpha, 1.0);
  }
}

TEST(ColourTable, NamesAreCaseSensitiveAndAlphaIsKept) {
  const auto& helper = QLKRGBHelper::shareQLKRGBHelper();
  EXPECT_FALSE(helper.rgbaForKey("loginGray"));
  EXPECT_FALSE(helper.rgbColorForKey("loginGray"));
  EXPECT_FALSE(helper.rgbColorForKey("loginGray", 0.5));
  auto half = helper.rgbColorForKey("NavBackgroundColor", 0.5);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->alpha, 0.5);
  EXPECT_FALSE(helper.rgbaForKey(""));
  auto nav = helper.rgbaForKey("NavBackgroundColor", 0.5);
  ASSERT_TRUE(nav);
  EXPECT_EQ(nav->red, 0.0);
  EXPECT_DOUBLE_EQ(nav->green, 122 / 255.0);
  EXPECT_EQ(nav->blue, 1.0);
  EXPECT_EQ(nav->alpha, 0.5);
}

}  // namespace
