// The main screen in its side menu, the tab icons' animation, the launch's outside SDKs and the read-alarm
// picture panel.
#include <cairo.h>

#include "app/shell/DEMONavigationController.h"
#include "app/shell/DEMOTableBarViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/PELLIXIntModel.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/foundation/environment.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"
#include "testkit/core/temp_dir.h"

namespace {

using namespace shelltest;

class MainScreenTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    tv::services::resetStandIns();
  }
};

TEST_F(MainScreenTest, TabBarSitsInASideMenuWithTheGroupList) {
  launchLoggedIn(&AppDelegate::gotoMainViewController);
  auto menu = std::dynamic_pointer_cast<SideMenuViewController>(delegate->window->rootViewController());
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu, delegate->sideMenuViewController);
  EXPECT_TRUE(std::dynamic_pointer_cast<DEMOTableBarViewController>(menu->contentViewController()));
  EXPECT_EQ(shellScreenName(menu->leftMenuViewController()), "DEMOGroupViewController");
  EXPECT_EQ(shellScreenName(delegate->getCurrentViewController()), "DEMOHomeViewController");
  // The menu slides in from a quarter of the width to the left over an unscaled white background.
  ASSERT_TRUE(menu->backgroundImage);
  EXPECT_DOUBLE_EQ(menu->menuViewControllerTransformation.tx, -UIScreen::mainScreen().bounds().size.width / 4);
  EXPECT_DOUBLE_EQ(menu->contentViewScaleValue, 1);
  EXPECT_FALSE(menu->scaleBackgroundImageView);

  // The home screen's menu button (on its navigation controller) opens the group list.
  auto home = std::dynamic_pointer_cast<DEMONavigationController>(mainTabs(delegate)->selectedViewController());
  ASSERT_TRUE(home);
  home->showMenu();
  runForMs(1000);
  EXPECT_TRUE(menu->isLeftMenuVisible());

  // An alarm's live video is pushed on the selected tab, and the menu closes for it.
  delegate->QLKAlarmAlarmCallBack(Json::Value(Json::objectValue));
  runForMs(1000);
  EXPECT_FALSE(menu->isLeftMenuVisible());
  EXPECT_EQ(topName(delegate), "HVVideoViewController");
  EXPECT_EQ(shellScreenName(delegate->getCurrentViewController()), "HVVideoViewController");
}

// A bundle holding the tab icons (the build's resources carry none), for one test.
class TabIconBundle {
 public:
  TabIconBundle() : previous_(tv::Environment::bundlePath()) {
    for (const char* name : {"tab_icon_myDevice_n_new0", "tab_icon_myDevice_n_new1", "tab_icon_myDevice_n_new2",
                             "tab_icon_myDevice_s_new", "tab_icon_my_n_new", "tab_icon_my_s_new"}) {
      cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
      cairo_surface_write_to_png(s, (dir_.path() + "/" + name + ".png").c_str());
      cairo_surface_destroy(s);
    }
    tv::Environment::setBundlePath(dir_.path());
  }
  ~TabIconBundle() { tv::Environment::setBundlePath(previous_); }

 private:
  tk::TempDir dir_;
  std::string previous_;
};

TEST_F(MainScreenTest, TabIconAnimatesOnceForEachChangeOfTab) {
  TabIconBundle icons;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject("en", "languages");
  auto tabs = std::make_shared<DEMOTableBarViewController>(
      [](const std::string& name, const Json::Value& p) { return std::make_shared<ShellNamedScreen>(name, p); });
  window()->setRootViewController(tabs);
  tabs->view();
  runUntilIdle();
  auto tap = [&](long i) {
    auto buttons = tabs->tabBar()->buttons();
    ASSERT_LT(static_cast<size_t>(i), buttons.size());
    std::static_pointer_cast<UIControl>(buttons[static_cast<size_t>(i)])
        ->sendActionsForControlEvents(UIControlEventTouchUpInside);
  };
  auto devicesIcon = [&] {
    for (const auto& v : tabs->tabBar()->buttons().front()->subviews())
      if (auto icon = std::dynamic_pointer_cast<UIImageView>(v)) return icon;
    return std::shared_ptr<UIImageView>();
  };

  // Leaving the devices tab: the personal centre's icon pulses, then the devices icon plays its frames.
  tap(1);
  EXPECT_EQ(tabs->index, 1);
  auto icon = devicesIcon();
  ASSERT_TRUE(icon);
  EXPECT_TRUE(icon->animationImages.empty());
  runForMs(250);
  ASSERT_EQ(icon->animationImages.size(), 3u);
  EXPECT_EQ(icon->animationImages[0]->name, "tab_icon_myDevice_n_new0");
  EXPECT_EQ(icon->animationImages[2]->name, "tab_icon_myDevice_n_new2");

  // The tab animated last again: nothing new. Back to the devices tab: no frames.
  icon->animationImages.clear();
  tap(1);
  runForMs(250);
  EXPECT_TRUE(devicesIcon()->animationImages.empty());
  tap(0);
  EXPECT_EQ(tabs->index, 0);
  runForMs(250);
  EXPECT_TRUE(devicesIcon()->animationImages.empty());
}

// The storefront's token and logout calls carry the client secret over HTTPS and in the body only: neither
// URL names it (the own-page host is a closed loopback port, so both calls fail at once).
TEST_F(MainScreenTest, StorefrontCallsKeepTheClientSecretOutOfUrls) {
  const std::string host = "127.0.0.1:9";
  ShellSettings s;
  s.storefrontClientId = "0123456789abcdef0123456789abcde";
  s.storefrontClientSecret = "feedc0defeedc0defeedc0defeedc0de";
  s.ownPageHost = host;
  auto& web = HVAFNetWorkingHelp::sharedAFNetWorking();
  auto inFlight = [&](const std::string& path) {
    for (const auto& [command, url] : web.requestDict())
      if (command.find(path) != std::string::npos) return url;
    return std::string();
  };
  // Each call's URL as it goes out (its entry leaves once its failure is told on the main queue).
  make(s);
  UIApplication::sharedApplication().launch(Json::Value());
  const std::string token = inFlight("/tavrin/initToken");
  delegate->reloginUser(false);
  const std::string logout = inFlight("/tavrin/logout");
  for (const std::string& url : {token, logout}) {
    EXPECT_EQ(url.rfind("https://" + host + "/tavrin/", 0), 0u) << url;
    EXPECT_EQ(url.find(s.storefrontClientSecret), std::string::npos) << url;
  }
  ASSERT_TRUE(foundation().runUntil([&] { return inFlight("/tavrin/").empty(); }));
}

TEST_F(MainScreenTest, LaunchStartsTheOutsideSdksThatHaveIds) {
  ShellSettings s;
  s.advertAppId = "1234567";
  s.secondAdvertAppId = "1234567890";
  s.analyticsAppKey = "ABCDEF123456";
  s.crashReporterAppId = "crash1";
  s.storefrontClientId = "0123456789abcdef0123456789abcde";
  s.storefrontClientSecret = "secret";
  launchWith(s);
  auto first = tv::services::firstAdvertising().calls();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].args["appId"].asString(), "1234567");
  EXPECT_EQ(first[0].args["logLevel"].asInt(), 2);
  EXPECT_FALSE(first[0].args["paid"].asBool());
  EXPECT_EQ(tv::services::secondAdvertising().calls().at(0).args.asString(), "1234567890");
  EXPECT_EQ(tv::services::analytics().calls().at(0).method, "startWithAppKey");
  EXPECT_EQ(tv::services::crashReporter().callCount("startWithAppId"), 1u);
  auto store = tv::services::storefront().calls();
  ASSERT_EQ(store.size(), 1u);
  EXPECT_EQ(store[0].args["clientId"].asString(), s.storefrontClientId);
  // The secret goes only to the token call, never to the package.
  EXPECT_FALSE(store[0].args.isMember("clientSecret"));

  // Without ids none of them is started.
  tv::services::resetStandIns();
  launch();
  EXPECT_TRUE(tv::services::firstAdvertising().calls().empty());
  EXPECT_TRUE(tv::services::secondAdvertising().calls().empty());
  EXPECT_TRUE(tv::services::analytics().calls().empty());
  EXPECT_TRUE(tv::services::crashReporter().calls().empty());
  EXPECT_TRUE(tv::services::storefront().calls().empty());
}

TEST_F(MainScreenTest, ReadAlarmPopUpShowsThePicturePanelWithItsSpinner) {
  launchLoggedIn(&AppDelegate::gotoMainViewController);
  ASSERT_TRUE(delegate->alarmBgView);
  EXPECT_EQ(delegate->alarmBgView->frame().size.height, 170);
  EXPECT_EQ(delegate->alarmVideoView->superview(), delegate->alarmBgView);
  ASSERT_TRUE(delegate->activity);
  EXPECT_EQ(delegate->activity->tag(), 123);
  EXPECT_EQ(delegate->activity->superview(), delegate->alarmVideoView);

  auto& d = NSUserDefaults::standardUserDefaults();
  for (int loading : {1, 0}) {
    Json::Value model;
    model["atss"] = timeAgo(60);
    model["alarmPic"] = "";
    model["avd"] = "";
    model["showLoading"] = loading;
    d.setObject(model, "readAlarmModel");
    NSNotificationCenter::defaultCenter().postNotificationName("readAlarmView");
    runUntilIdle();
    EXPECT_EQ(delegate->activity->isAnimating(), loading == 1);
  }
  ASSERT_EQ(ui->alerts.size(), 1u);
  EXPECT_EQ(ui->alerts[0].custom, delegate->alarmBgView);
}

}  // namespace
