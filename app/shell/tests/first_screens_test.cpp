// The first screens a person sees, drawn with the bundle's English texts and placeholder pictures: the
// first-launch guide, the splash screen and the main screen's tabs, each against its golden picture. The
// same run lists every text key those screens (and the shell's alerts) look up with no English text.
#include "app/shell/DEMONavigationController.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/HVDefaultViewController.h"
#include "app/shell/HVFirsLaunchViewController.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/localization.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/legibility.h"

using namespace shelltest;

namespace {

class FirstScreensTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    NSUserDefaults::standardUserDefaults().setObject("en", "languages");
    tv::clearMissingStrings();
    tv::setRecordsMissingStrings(true);
  }
  void TearDown() override {
    tv::setRecordsMissingStrings(false);
    tv::clearMissingStrings();
    ShellTest::TearDown();
  }
  void show(const std::shared_ptr<UIViewController>& root) {
    window()->setRootViewController(root);
    root->view();
    runUntilIdle();
    window()->layoutIfNeeded();
  }
};

TEST_F(FirstScreensTest, GuideSplashAndMainScreenShowTextsAndPictures) {
  auto guide = std::make_shared<HVFirsLaunchViewController>();
  show(DEMONavigationController::withRoot(guide));
  // The third page, where the enter button is.
  const double W = guide->view()->bounds().size.width;
  guide->scrollView->setContentOffset(CGPointMake(2 * W, 0));
  guide->scrollViewDidEndDecelerating(*guide->scrollView);
  runUntilIdle();
  EXPECT_EQ(guide->enterButton->titleLabel()->text(), "Start now");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "shell_first_guide"));

  PELLIXIntModel::sharedInstance().setShowScreenAdvertising(false);
  auto splash = std::make_shared<HVDefaultViewController>();
  splash->handOver = [] {};
  show(splash);
  ASSERT_TRUE(splash->showImageView->image());
  EXPECT_EQ(splash->showImageView->image()->name, "Default_iphone6");
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "shell_first_splash"));
  // The launch picture ends where the brand strip begins (nothing of it is cut off under the strip), and the
  // strip shows the brand: the application's mark stands in its middle, over its name.
  ASSERT_TRUE(splash->brandStrip);
  const CGRect strip = splash->brandStrip->frame();
  EXPECT_NEAR(CGRectGetMaxY(splash->showImageView->frame()), strip.origin.y, 1.0);
  // Above the mark's white camera, in its teal.
  const tk::Rgb middle = tk::meanOver(
      *tv::renderView(window()), CGRectMake(CGRectGetMidX(strip) - 3, strip.origin.y + strip.size.height * 0.24, 6, 6));
  EXPECT_LT(middle.r, 120) << "the strip's middle is " << middle.r << "," << middle.g << "," << middle.b;

  auto tabs = std::make_shared<DEMOTableBarViewController>(
      [](const std::string& name, const Json::Value& p) { return std::make_shared<ShellNamedScreen>(name, p); });
  show(tabs);
  ASSERT_EQ(tabs->viewControllers().size(), 2u);
  EXPECT_EQ(tabs->viewControllers()[0]->tabBarItem().title, "My Devices");
  EXPECT_EQ(tabs->viewControllers()[1]->tabBarItem().title, "Me");
  ASSERT_TRUE(tabs->viewControllers()[0]->tabBarItem().image);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "shell_first_main"));

  // The shell's own alerts over the UI kit: logged in elsewhere, with its countdown.
  auto port = std::make_shared<ShellUiPortImpl>();
  ShellAlert a;
  a.tag = 105;
  a.title = NSLocalizedString("Login_otherSpace");
  a.message = "15" + NSLocalizedString(" ");
  a.cancelTitle = NSLocalizedString("Login_out");
  a.otherTitle = NSLocalizedString("savelogin");
  a.logoutMode = true;
  port->showAlert(a);
  runForMs(1000);
  port->hideAlert(105);
  runUntilIdle();

  EXPECT_EQ(tv::missingStrings(), std::set<std::string>{}) << "keys without an English text";
}

}  // namespace
