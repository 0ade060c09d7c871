#include <gtest/gtest.h>

#include "app/uikit/QLKRGBHelper.h"

namespace {

// A few colours the screens name, through each accessor: the 0-255 components of the model become
// fractions of one, opaque unless asked otherwise.
TEST(ColourTable, EachAccessorGivesTheNamedColour) {
  const struct {
    const char* name;
    int r, g, b;
  } table[] = {
      {"NavBackgroundColor", 0, 122, 255},
      {"white", 255, 255, 255},
      {"LoginGray", 143, 143, 143},
      {"PlayVideoBottomTitleDefaultFontColor", 96, 103, 114},
  };
  const auto& helper = QLKRGBHelper::shareQLKRGBHelper();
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

// The pages' colours given as numbers are the same colour objects the table makes from the same components.
TEST(ColourOfComponents, IsTheTablesColourWithTheAlphaAsked) {
  const auto& helper = QLKRGBHelper::shareQLKRGBHelper();
  for (const char* name : {"NavBackgroundColor", "LoginGray", "PlayVideoBottomTitleDefaultFontColor"}) {
    const auto m = helper.modelForKey(name);
    ASSERT_TRUE(m) << name;
    for (double alpha : {1.0, 0.5, 0.0}) {
      const auto made = rgb(m->r, m->g, m->b, alpha);
      const auto named = helper.rgbColorForKey(name, alpha);
      ASSERT_TRUE(made && named);
      EXPECT_EQ(made->red, named->red) << name;
      EXPECT_EQ(made->green, named->green) << name;
      EXPECT_EQ(made->blue, named->blue) << name;
      EXPECT_EQ(made->alpha, alpha) << name;
    }
  }
  EXPECT_EQ(rgb(33, 201, 184)->alpha, 1.0);
}

}  // namespace
