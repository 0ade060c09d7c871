/*
 * Checks that the safe-area inset, status bar and navigation bar heights follow the simulated
 * device and system version, with and without a key window.
 */
#include <gtest/gtest.h>

#include "app/uikit/QBTools.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

class ScreenMetrics : public ::testing::Test {
 protected:
  // Profile, version and application are process-wide, so they are restored here, even after a
  // failed assertion, to keep later tests unaffected.
  void TearDown() override {
    UIApplication::sharedApplication().reset();
    UIScreen::resetProfile();
    UIDevice::resetSystemVersion();
  }
};

TEST_F(ScreenMetrics, InsetsAndBarHeightsFollowTheProfile) {
  const struct {
    const char* profile;
    const char* version;
    bool keyWindow;
    double bottom, statusBar;
  } cases[] = {
      {"iPhoneX", "14.0", true, 34, 44},   // 1125 x 2436: a home-indicator area
      {"iPhoneX", "14.0", false, 34, 44},  // before any window, the screen's own inset
      {"iPhone6", "14.0", true, 0, 20},    // the default profile
      {"iPhoneXR", "11.0", true, 34, 44}, {"iPhoneX", "10.3", true, 0, 44},  // no safe area before system 11
  };
  // The device and version are set before the application is reset and the window made, so each
  // row starts clean under its own profile.
  for (const auto& c : cases) {
    ASSERT_TRUE(UIScreen::setProfile(c.profile));
    UIDevice::setSystemVersion(c.version);
    UIApplication::sharedApplication().reset();
    std::shared_ptr<UIWindow> window;
    if (c.keyWindow) {
      window = std::make_shared<UIWindow>();
      window->makeKeyAndVisible();
    }
    SCOPED_TRACE(std::string(c.profile) + " " + c.version);
    EXPECT_EQ(QLKTools::getBottomSafeH(), c.bottom);
    // The answer follows the bottom inset, not the model: an iPhoneX on 10.3 has inset 0 and
    // counts as false.
    EXPECT_EQ(QLKTools::isIPhoneX(), c.bottom > 0);
    EXPECT_EQ(QLKTools::statusBarH(), c.statusBar);
    // The bar adds 44 below the status bar: 20 + 44 = 64, or 44 + 44 = 88.
    EXPECT_EQ(QLKTools::navH(), c.statusBar + 44);
  }
}

}  // namespace
