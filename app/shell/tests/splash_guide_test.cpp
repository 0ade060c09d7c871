// The splash screen with scripted advertising SDKs, and the first-launch guide.
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVDefaultViewController.h"
#include "app/shell/HVFirsLaunchViewController.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/QLKImageHelper.h"
#include "app/shell/ShellApplication.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/services/stand_ins.h"
#include "testkit/uikit/touch_injector.h"

using namespace shelltest;

namespace {

// Advertising SDKs that only record what was started; the test raises their events.
struct ScriptedAds : SplashAdvertSdk {
  // Both count calls and never reset themselves, so a test that shows several splashes clears them
  // or expects running totals.
  int first = 0, second = 0;
  void startFirst(const std::shared_ptr<HVDefaultViewController>&) override { ++first; }
  void startSecond(const std::shared_ptr<HVDefaultViewController>&, const std::string&) override { ++second; }
};

class SplashTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    // shared() refers to one slot for the whole process. The previous SDK is kept and put back in
    // TearDown, or later tests would start their adverts on this fixture's fake.
    saved_ = SplashAdvertSdk::shared();
    SplashAdvertSdk::shared() = ads;
    PELLIXIntModel::sharedInstance().setShowScreenAdvertising(true);
  }
  void TearDown() override {
    SplashAdvertSdk::shared() = saved_;
    ShellTest::TearDown();
  }
  // The flag and the callback are set before the view is loaded, because the splash can hand over
  // before this returns. handOvers is shared by all splashes of a test, so expected counts grow
  // with each one shown.
  std::shared_ptr<HVDefaultViewController> show(bool needCheckNet) {
    auto s = std::make_shared<HVDefaultViewController>();
    s->needCheckNet = needCheckNet;
    s->handOver = [this] { ++handOvers; };
    window()->setRootViewController(s);
    s->view();
    runUntilIdle();
    return s;
  }
  // Stores the language, region and network state the splash goes by, so it has to run before
  // show().
  void china(bool online) {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("zh-Hans", "languages");
    d.setBool(true, "isInChina");
    d.setBool(online, "netCon");
  }
  std::shared_ptr<ScriptedAds> ads = std::make_shared<ScriptedAds>();
  int handOvers = 0;

 private:
  std::shared_ptr<SplashAdvertSdk> saved_;
};

TEST_F(SplashTest, LanguagesAndOfflineHandOverWithoutAdverts) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  // A saved advert picture of the language is the launch picture.
  const std::vector<uint8_t> png = tv::renderViewToPNG(std::make_shared<UIView>(CGRectMake(0, 0, 4, 2)), 1);
  ASSERT_EQ(QLKImageHelper::shareQlkImageHelper().writeImageToLocal(png, "Default_en"), 1);
  auto en = show(true);
  EXPECT_EQ(handOvers, 1);
  EXPECT_EQ(en->launchImageName, "Default_en");

  china(false);
  auto offline = show(true);
  EXPECT_EQ(handOvers, 2);
  EXPECT_EQ(ads->first, 0);
  // No picture was saved for this language, so the splash names the resource picture instead of a
  // saved one.
  EXPECT_EQ(offline->launchImageName, "Default_iphone6");

  // Outside China: after three seconds, with the resource picture.
  d.setBool(false, "isInChina");
  // The language is still zh-Hans and the network still off from china(false). Only the region
  // differs, and with it the immediate hand-over turns into a delayed one.
  show(true);
  EXPECT_EQ(handOvers, 2);
  runForMs(3000);
  EXPECT_EQ(handOvers, 3);
}

TEST_F(SplashTest, DeviceWifiHandsOverAndStillStartsTheAdvert) {
  // Set before the launch so that the delegate already sees the device's Wi-Fi name when the
  // splash asks.
  net->ssid = "IPC-5";
  launch();  // the delegate answers the Wi-Fi name
  china(true);
  auto s = show(true);
  EXPECT_EQ(handOvers, 1);
  EXPECT_EQ(ads->first, 1);
  // The splash has already handed over, so the advert's closing events must not raise the count to
  // 2.
  s->firstAdWillClose();
  s->firstAdPageClosed();
  EXPECT_EQ(handOvers, 1);
}

TEST_F(SplashTest, FirstAdvertFailureFallsBackBySplashPlatform) {
  china(true);
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    long platform;
    bool second;
  } cases[] = {{0, false}, {7, false}, {2, true}};
  // One row per fallback: platforms 0 and 7 hand over as soon as the first advert fails, while 2
  // starts the second advert and holds the hand-over back. The counters are cleared because the
  // fixture lives through all rows.
  for (const auto& c : cases) {
    handOvers = 0;
    ads->second = 0;
    d.setInteger(c.platform, "splashPlatform");
    auto s = show(true);
    EXPECT_EQ(handOvers, 0);
    s->firstAdFailed();
    runUntilIdle();
    EXPECT_EQ(ads->second, c.second ? 1 : 0) << c.platform;
    EXPECT_EQ(handOvers, c.second ? 0 : 1) << c.platform;
    if (c.second) {
      // Neither shown nor failed within five seconds: the guard hands over, once.
      runForMs(4900);
      // 4900 ms stays short of the guard and 200 more make 5100 ms, just past it, so the pair pins
      // the delay to about five seconds.
      EXPECT_EQ(handOvers, 0);
      runForMs(200);
      EXPECT_EQ(handOvers, 1);
      // A close arriving after the guard has fired must not hand over again.
      s->secondAdClosed();
      EXPECT_EQ(handOvers, 1);
    }
  }
}

TEST_F(SplashTest, ClickedAdvertWaitsForItsPageAndBackgroundHandsOver) {
  china(true);
  auto s = show(true);
  s->firstAdLoaded();
  s->firstAdClicked();
  // After a click the advert's own closing is not enough, since the page it opened is still in
  // front.
  s->firstAdWillClose();
  EXPECT_EQ(handOvers, 0);
  s->firstAdPageClosed();
  // The page's closing and this direct call together count as one hand-over.
  s->mainLogin();
  EXPECT_EQ(handOvers, 1);

  auto loading = show(true);
  // The first splash may still hear this notification, but it has already handed over. Only the
  // loading one counts, which makes the total 2.
  NSNotificationCenter::defaultCenter().postNotificationName("isBackground");
  EXPECT_EQ(handOvers, 2);
  (void)loading;
}

TEST_F(SplashTest, OfflineFailureWaitsThreeSeconds) {
  china(true);
  auto s = show(false);
  // The network goes away only after show(), so the advert starts online and its failure arrives
  // offline.
  NSUserDefaults::standardUserDefaults().setBool(false, "netCon");
  s->firstAdFailed();
  EXPECT_TRUE(s->showAdSuccess);
  // 2900 ms is just before the three-second delay ends and 3100 ms just after it.
  runForMs(2900);
  EXPECT_EQ(handOvers, 0);
  runForMs(200);
  EXPECT_EQ(handOvers, 1);
}

// --- Guide -----------------------------------------------------------------------------------------------------

class GuideTest : public ShellTest {};

TEST_F(GuideTest, PicturesByScreenAndLanguage) {
  struct Case {
    double w, h;
    bool pad;
    const char* language;
    const char* first;
    const char* third;
  } cases[] = {{2048, 2732, true, "zh-Hant", "pic-1-zh-Hant-640 960", "pic-3-zh-Hant-640 960"},
               {750, 1334, false, "zh-Hans", "pic-720-1280-1", "pic-720-1280-3"},
               {1125, 2436, false, "zh-Hans", "pic-1125 2436-1", "pic-1125 2436-3"},
               {828, 1792, false, "fr", "pic-1-en-1125 2436", "pic-3-en-1125 2436"},
               {640, 960, false, "en", "pic-1-en-640 960", "pic-3-en-640 960"}};
  for (const auto& c : cases) {
    // A language without pictures of its own falls back to English, and a screen size without its
    // own set borrows another's: "fr" at 828 x 1792 gives "pic-1-en-1125 2436". The simplified
    // Chinese names put the size before the page number.
    const auto p = HVFirsLaunchViewController::pictures(c.w, c.h, c.pad, c.language);
    EXPECT_EQ(p[0], c.first) << c.w << " " << c.language;
    EXPECT_EQ(p[2], c.third) << c.w << " " << c.language;
  }
}

TEST_F(GuideTest, PagesEnterButtonAndLogin) {
  int logins = 0;
  auto guide = std::make_shared<HVFirsLaunchViewController>([&]() -> std::shared_ptr<UIViewController> {
    ++logins;
    return std::make_shared<ShellNamedScreen>("HVLoginViewController", Json::Value());
  });
  auto nav = DEMONavigationController::withRoot(guide);
  window()->setRootViewController(nav);
  guide->view();
  runUntilIdle();
  EXPECT_TRUE(nav->isNavigationBarHidden());
  ASSERT_TRUE(guide->enterButton);
  EXPECT_EQ(guide->enterButton->superview()->tag(), 1003);
  EXPECT_EQ(guide->pageControl->numberOfPages(), 3);
  const double W = guide->view()->bounds().size.width;
  guide->scrollView->setContentOffset(CGPointMake(2 * W, 0));
  // Setting the offset from code does not end a drag, so the test reports the end itself. An
  // offset of 2 * W is the third page, index 2.
  guide->scrollViewDidEndDecelerating(*guide->scrollView);
  EXPECT_EQ(guide->pageControl->currentPage(), 2);
  // Picture dots: the third one is the current one.
  auto dotPicture = [&](size_t i) -> std::string {
    // Gives the name of the first picture found inside a dot, or an empty string when the dot or
    // its picture is missing, so a failed expectation shows the gap instead of crashing.
    auto dots = guide->pageControl->dots();
    if (i >= dots.size()) return "";
    for (const auto& v : tk::findAll<UIImageView>(dots[i]))
      if (v->image()) return v->image()->name;
    return "";
  };
  EXPECT_EQ(dotPicture(0), "new-pellix-point-n");
  EXPECT_EQ(dotPicture(2), "new-pellix-point-s");
  guide->enterButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The ripple over the navigation, one second from the top.
  auto ripple = std::dynamic_pointer_cast<CATransition>(nav->view()->layer()->animationForKey("transition"));
  // Looked up before the loop runs on, because a finished animation is removed from its layer.
  ASSERT_TRUE(ripple);
  EXPECT_EQ(ripple->type, "rippleEffect");
  EXPECT_EQ(ripple->subtype, "fromTop");
  EXPECT_DOUBLE_EQ(ripple->duration, 1);
  runUntilIdle();
  EXPECT_EQ(logins, 1);
  EXPECT_EQ(shellScreenName(nav->topViewController()), "HVLoginViewController");
}

TEST_F(GuideTest, TallScreenPlacesThePageControlHigher) {
  // The profile has to be chosen before the guide is built, since the guide lays itself out for
  // the current screen.
  tk::UIKitTest::ui().useProfile("iPhoneXSMax");
  auto guide = std::make_shared<HVFirsLaunchViewController>();
  window()->setRootViewController(DEMONavigationController::withRoot(guide));
  guide->view();
  runUntilIdle();
  const CGRect page = guide->pageControl->frame();
  const CGRect button = guide->enterButton->frame();
  // With a scroll view 896 points high, the page control starts at 796 and the button's lower edge
  // lies at 757.
  EXPECT_EQ(page.origin.y, guide->scrollView->frame().size.height - 100);
  EXPECT_NEAR(button.origin.y + button.size.height, page.origin.y - 39, 1e-9);
}

TEST_F(SplashTest, AdvertisingStandInsDriveTheSplash) {
  tv::services::resetStandIns();
  // Replaces the scripted fake from SetUp. TearDown still restores the right SDK, because saved_
  // was taken before either of them.
  SplashAdvertSdk::shared() = std::make_shared<ServicesSplashAdvertSdk>("123456789", "1234567890123456");
  china(true);
  // The first SDK's advert is clicked: its close waits for the page it opened.
  tv::services::firstAdvertising().script({"loaded", "clicked", "closed", "pageClosed"});
  // The script must be in place by now, as the splash starts the advert while it is being shown.
  auto s = show(true);
  runUntilIdle();
  EXPECT_TRUE(s->showAdSuccess);
  EXPECT_EQ(handOvers, 1);
  EXPECT_EQ(tv::services::firstAdvertising().calls().at(0).args.asString(), "123456789");

  // Unscripted, the first fails; the fallback platform 2 starts the second, whose close hands over.
  NSUserDefaults::standardUserDefaults().setInteger(2, "splashPlatform");
  tv::services::secondAdvertising().script({"shown", "closed"});
  show(true);
  runUntilIdle();
  // One hand-over from each splash: the first after its page closed, the second through the
  // fallback advert.
  EXPECT_EQ(handOvers, 2);
  EXPECT_EQ(tv::services::secondAdvertising().calls().at(0).args.asString(), "1234567890123456");
}

}  // namespace
