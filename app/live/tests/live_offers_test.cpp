// The live page's offers and small pop-ups: the cloud button and its free-day dialog with the reward advert,
// the my-cloud page, the video-membership card, the banner advert, the demonstration player and the two
// slider pop-ups.
#include "BizAccSDK/AccountSessionStore.h"
#include "app/live/HVSpeedPopups.h"
#include "app/live/LivePageSupport.h"
#include "app/live/tests/live_rig.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/uikit/HVBackView.h"
#include "platform/foundation/pasteboard.h"
#include "platform/services/stand_ins.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/touch_injector.h"

namespace {
using namespace livetest;

class LiveOffers : public LiveScreen {
 protected:
  void SetUp() override {
    LiveScreen::SetUp();
    tv::services::resetStandIns();
    auto& d = NSUserDefaults::standardUserDefaults();
    const std::string host = "127.0.0.1:" + std::to_string(web.port());
    for (const char* key : {"deviceService", "otherService", "ThirdService"}) d.setObject(host, key);
    AccountSessionStore::setUserSession("S1D");
  }
  void TearDown() override {
    LiveScreen::TearDown();
    tv::services::resetStandIns();
  }
  std::vector<tk::HttpServer::Request> requestsTo(const std::string& path) {
    std::vector<tk::HttpServer::Request> out;
    for (const auto& r : web.requests())
      if (r.path == path) out.push_back(r);
    return out;
  }
  bool waitFor(const std::string& path, size_t count = 1) {
    return runUntil([&] { return requestsTo(path).size() >= count; }, 3000);
  }
  void connected() {
    fromLibrary([&] { screen->ConnectMessageCallBackMath("(P2P)", 1, 1); });
    fromLibrary([&] { screen->OutVideoFrameDataCallBack(1); });
  }
  tk::HttpServer web;
};

TEST_F(LiveOffers, TheCloudButtonFollowsTheServiceAndTheDialogWaitsItsIntervalInEightDigitDates) {
  web.route("GET", "/csManage/csShowBall.do",
            tk::webOk(R"({"url":"https://buy.example/x?a=1","isShow":true,"csAdsInterval":1})"));
  open(device("AB100001", "0"));
  connected();
  screen->getShowCloudView();
  ASSERT_TRUE(runUntil([&] { return bool(screen->CloudAdView); }, 3000));
  ASSERT_TRUE(screen->CloudView);
  EXPECT_FALSE(screen->CloudView->isHidden());
  EXPECT_EQ(screen->cloudBuyUrl, "https://buy.example/x?a=1");
  EXPECT_FALSE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());  // no turning under it
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window(), 2), "live_cloud_dialog"));
  const std::string today = NSUserDefaults::standardUserDefaults().stringForKey("showCloudDialogDate");
  screen->closeCloudAD();
  EXPECT_FALSE(screen->CloudAdView);
  EXPECT_TRUE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
  // Not again the same day. The last showing and today are compared as eight-digit numbers, not as days:
  // today is 20260101 on the test's clock, so the year's last day lies 8870 behind it, not one.
  EXPECT_EQ(today, "20260101");
  const struct {
    const char* last;  // nullptr: never shown
    long interval;
    bool shown;
  } cases[] = {
      {"20260101", 1, false}, {"20260101", 0, true}, {"20251231", 8870, true}, {"20251231", 8871, false},
      {"19990101", 1, true},  {nullptr, 1, true},    {"20260102", 0, false},   {"-9223372036854775808", 1, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.last ? c.last : "(none)") + " " + std::to_string(c.interval));
    if (c.last)
      NSUserDefaults::standardUserDefaults().setObject(c.last, "showCloudDialogDate");
    else
      NSUserDefaults::standardUserDefaults().removeObjectForKey("showCloudDialogDate");
    screen->showCloudAdView(c.interval);
    EXPECT_EQ(bool(screen->CloudAdView), c.shown);
    if (screen->CloudAdView) screen->closeCloudAD();
  }
  // The button opens the device's cloud offer with the purchase address.
  screen->cloudBtnClick();
  auto offer = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(offer);
  EXPECT_EQ(offer->name, "HVCloudOpenViewController");
  EXPECT_EQ(offer->params["buyCloudURL"], "https://buy.example/x?a=1");
}

// The free-day dialog lies on the window: it goes with its page when the page is covered or left (and the turns
// come back), and an answer that lands after the page was left or covered shows none.
TEST_F(LiveOffers, TheCloudDialogGoesWithItsPageAndALateAnswerShowsNone) {
  for (const bool covered : {true, false}) {
    SCOPED_TRACE(covered ? "covered" : "left");
    open(device("AB100001", "0"));
    NSUserDefaults::standardUserDefaults().removeObjectForKey("showCloudDialogDate");
    screen->showCloudAdView(1);
    auto dialog = screen->CloudAdView;
    ASSERT_TRUE(dialog && dialog->window());
    if (covered)
      nav->pushViewController(std::make_shared<UIViewController>(), false);
    else
      nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_FALSE(dialog->superview());
    EXPECT_FALSE(screen->CloudAdView);
    EXPECT_TRUE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
    NSUserDefaults::standardUserDefaults().removeObjectForKey("showCloudDialogDate");
    screen->showCloudAdView(1);  // the service's answer, landing now
    EXPECT_FALSE(screen->CloudAdView);
    EXPECT_TRUE(UIDevice::currentDevice().isGeneratingDeviceOrientationNotifications());
    TearDown();
    SetUp();
  }
}

TEST_F(LiveOffers, ACatEyeNeverAsksAndAHiddenBallStillGivesItsAddress) {
  web.route("GET", "/csManage/csShowBall.do", tk::webOk(R"({"url":"u2","isShow":false})"));
  open(device("c100005", "1"));
  screen->getShowCloudView();
  runForMs(300);
  EXPECT_TRUE(requestsTo("/csManage/csShowBall.do").empty());
  TearDown();
  SetUp();
  web.route("GET", "/csManage/csShowBall.do", tk::webOk(R"({"url":"u2","isShow":false})"));
  open(device("AB100001", "0"));
  screen->getShowCloudView();
  ASSERT_TRUE(runUntil([&] { return screen->cloudBuyUrl == "u2"; }, 3000));
  EXPECT_FALSE(screen->CloudView);
  EXPECT_FALSE(screen->CloudAdView);
}

TEST_F(LiveOffers, TheFreeDayIsClaimedOnlyAfterTheRewardWasEarned) {
  web.route("GET", "/csManage/csDaysFree.do", tk::webOk("{}"));
  NSUserDefaults::standardUserDefaults().setBool(true, "allreadysShowMissionTip");
  open(device("AB100001", "0"));
  // Closed before the reward: no gift, nothing claimed.
  tv::services::firstAdvertising().script({"loaded", "cached", "shown", "closed"});
  screen->clickDoMission();
  runForMs(300);
  EXPECT_FALSE(screen->freeDayAlert);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(live::kDisconnectNoBack));
  // Watched to the reward: the gift, and its button claims one day.
  tv::services::firstAdvertising().script({"loaded", "cached", "shown", "reward", "finished", "closed"});
  screen->clickDoMission();
  ASSERT_TRUE(runUntil([&] { return bool(screen->freeDayAlert); }, 2000));
  EXPECT_EQ(screen->freeDayAlert->tag(), 600);
  screen->alertViewClickedButtonAtIndex(*screen->freeDayAlert, 1, "", 0, "", 0);
  ASSERT_TRUE(waitFor("/csManage/csDaysFree.do"));
  const auto r = requestsTo("/csManage/csDaysFree.do").front();
  EXPECT_NE(r.query.find("days=1"), std::string::npos);
  EXPECT_NE(r.query.find("deviceGuid=AB100001"), std::string::npos);
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(live::kDisconnectNoBack));
  ASSERT_TRUE(
      runUntil([&] { return shellScreenName(nav->topViewController()) == "HVCloudCenterViewController"; }, 3000));
  // A failed advert says so; the mission page comes first for a user who never saw it.
  tv::services::firstAdvertising().script({"failed"});
  screen->startRewardVideo();
  runForMs(300);
  EXPECT_TRUE(toasted(window(), "cloud_free_get_ad_failed"));
  // The mission page is the cloud pages' own (its start button closes it, then runs the block it was opened
  // with): the registry hands it the live page's block.
  NSUserDefaults::standardUserDefaults().setBool(false, "allreadysShowMissionTip");
  auto ui = std::make_shared<ShellUiPortImpl>();
  std::function<void()> startBlock;
  ui->registerScreen("HVCloudMissionViewController", [&](const Json::Value& p, const ShellUiPort::ScreenObjects& o) {
    startBlock = screenObject<std::function<void()>>(o, "startBlock");
    return std::static_pointer_cast<UIViewController>(
        std::make_shared<ShellNamedScreen>("HVCloudMissionViewController", p));
  });
  auto app = std::make_shared<AppDelegate>(nullptr, nullptr, ui, nullptr, ShellSettings());
  AppDelegate::setShared(app);
  screen->clickDoMission();
  AppDelegate::setShared(nullptr);
  auto mission = nav->topViewController();
  ASSERT_EQ(shellScreenName(mission), "HVCloudMissionViewController");
  const auto events = tv::services::analytics().calls();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().args["name"], "videoDoMission");
  // Its start button closes it and asks for the reward video from the live page.
  tv::services::firstAdvertising().script({"failed"});
  const size_t advertCalls = tv::services::firstAdvertising().calls().size();
  ASSERT_TRUE(startBlock);
  nav->popViewControllerAnimated(false);
  startBlock();
  runForMs(300);
  EXPECT_GT(tv::services::firstAdvertising().calls().size(), advertCalls) << "the reward video was asked for";
  EXPECT_NE(nav->topViewController(), mission);
  EXPECT_TRUE(toasted(window(), "cloud_free_get_ad_failed"));
}

TEST_F(LiveOffers, TheSessionGoesOnlyToOurOwnServicesOverHTTPS) {
  NSUserDefaults::standardUserDefaults().setObject("cloud.example.com", "otherService");
  open(device("AB100001", "0"));
  struct Case {
    const char* given;
    const char* opened;
  } cases[] = {{"https://cloud.example.com/my?x=1", "https://cloud.example.com/my?x=1&sid=S1D&version=new"},
               {"http://cloud.example.com/my?x=1", "http://cloud.example.com/my?x=1&version=new"},
               {"https://elsewhere.example/my?x=1", "https://elsewhere.example/my?x=1&version=new"},
               {"https://cloud.example.com/my", "https://cloud.example.com/my?sid=S1D&version=new"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.given);
    screen->gotoMyCloudViewWithURLString(c.given);
    runForMs(600);  // an animated push
    auto page = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name, "HVWebViewController");
    EXPECT_EQ(page->params["link"], c.opened);
    EXPECT_EQ(page->params["cloudDeviceguid"], "AB100001");
    nav->popViewControllerAnimated(false);
    runForMs(600);
  }
}

TEST_F(LiveOffers, TheMyCloudAddressComesFromTheServiceAndAFailureSaysSo) {
  web.route("GET", "/csManage/csMyOwnHttps.do", tk::webError("500", "no"));
  open(device("AB100001", "0"));
  screen->getCloudURL();
  ASSERT_TRUE(waitFor("/csManage/csMyOwnHttps.do"));
  runUntil([&] {
    const auto t = toastTexts(window());
    return std::find(t.begin(), t.end(), "获取我的云存储失败") != t.end();
  });
  EXPECT_EQ(nav->topViewController(), screen);
}

TEST_F(LiveOffers, AVideoCardIsShownCopiedAndReportedUsed) {
  web.route("GET", "/csManage/csVideoCard.do",
            tk::webOk(R"({"videocard":"CARD-77","videotype":"5","usetime":"30 days"})"));
  web.route("GET", "/csManage/csVideoCardUse.do", tk::webOk("{}"));
  open(device("AB100001", "0"));
  NSNotificationCenter::defaultCenter().postNotificationName("getVideoCard");
  ASSERT_TRUE(runUntil([&] { return bool(screen->videoCardAlert); }, 3000));
  EXPECT_EQ(screen->videoCardAlert->tag(), 10000);
  EXPECT_EQ(screen->cardType, 5);
  ASSERT_TRUE(waitFor("/csManage/csVideoCardUse.do"));
  EXPECT_NE(requestsTo("/csManage/csVideoCardUse.do").front().query.find("videocard=CARD-77"), std::string::npos);
  EXPECT_NE(requestsTo("/csManage/csVideoCard.do").front().query.find("deviceGuid=AB100001"), std::string::npos);
  screen->alertViewClickedButtonAtIndex(*screen->videoCardAlert, 0, "", 0, "", 0);
  EXPECT_EQ(UIPasteboard::generalPasteboard().string(), "CARD-77");
  ASSERT_TRUE(screen->copyTipView);
  EXPECT_EQ(screen->copyTipView->tag(), 10001);
  {
    // The heading stands clear of the white card's top edge, as on the home page's same tip.
    auto heading = tk::findByText(window(), NSLocalizedString("videoCard_copy_success1"));
    ASSERT_TRUE(heading && screen->copyTipView->contentBg);
    const CGRect card = tk::frameIn(screen->copyTipView->contentBg, window());
    const double w = std::min(window()->bounds().size.width, window()->bounds().size.height) * 540 / 720;
    EXPECT_NEAR(tk::frameIn(heading, window()).origin.y - card.origin.y, w * 17 / 54 - 40, 0.5);
  }
  screen->alertViewClickedButtonAtIndex(*screen->copyTipView, 0, "", 0, "", 0);  // nothing further
  // No card for this purchase: no alert.
  TearDown();
  SetUp();
  web.route("GET", "/csManage/csVideoCard.do", tk::webOk("{}"));
  open(device("AB100001", "0"));
  screen->getVideoCard();
  ASSERT_TRUE(waitFor("/csManage/csVideoCard.do"));
  runForMs(200);
  EXPECT_FALSE(screen->videoCardAlert);
}

TEST_F(LiveOffers, ThePageDoesNotTurnUnderItsVideoCardOrItsCopyTip) {
  // Each card is laid out for the window as it lies when shown: a turn under it left it cut at the edge.
  web.route("GET", "/csManage/csVideoCard.do",
            tk::webOk(R"({"videocard":"CARD-77","videotype":"1","usetime":"30 days"})"));
  web.route("GET", "/csManage/csVideoCardUse.do", tk::webOk("{}"));
  open(device("AB100001", "0"));
  auto& device = UIDevice::currentDevice();
  live::orientationNotificationsOn();
  screen->getVideoCard();
  ASSERT_TRUE(runUntil([&] { return screen->videoCardAlert && screen->videoCardAlert->isOnShowing(); }, 3000));
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
  tk::TouchInjector().tap(screen->videoCardAlert->buttonCancel);  // copy
  runForMs(600);
  ASSERT_TRUE(screen->copyTipView && screen->copyTipView->isOnShowing());
  EXPECT_FALSE(device.isGeneratingDeviceOrientationNotifications());
  tk::TouchInjector().tap(screen->copyTipView->buttonCancel);
  runForMs(600);
  EXPECT_FALSE(screen->copyTipView->isOnShowing());
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications()) << "the turns come back with the last card";
}

TEST_F(LiveOffers, HostileCloudButtonAndVideoCardRepliesReadAsMissingValues) {
  // The ball's flag and interval past 64 bits: no ball, no dialog; an address of another type is none.
  web.route("GET", "/csManage/csShowBall.do",
            tk::webOk(R"({"url":["x"],"isShow":18446744073709551615,"csAdsInterval":9223372036854775808})"));
  open(device("AB100001", "0"));
  connected();
  screen->getShowCloudView();
  ASSERT_TRUE(waitFor("/csManage/csShowBall.do"));
  runForMs(200);
  EXPECT_EQ(screen->cloudBuyUrl, "");
  EXPECT_FALSE(screen->CloudView);
  EXPECT_FALSE(screen->CloudAdView);
  // A card type past 64 bits is no type; the card's texts of other types are empty.
  TearDown();
  SetUp();
  web.route("GET", "/csManage/csVideoCard.do",
            tk::webOk(R"({"videocard":{"a":1},"videotype":9223372036854775808,"usetime":[1]})"));
  web.route("GET", "/csManage/csVideoCardUse.do", tk::webOk("{}"));
  open(device("AB100001", "0"));
  screen->getVideoCard();
  ASSERT_TRUE(runUntil([&] { return bool(screen->videoCardAlert); }, 3000));
  EXPECT_EQ(screen->cardType, 0);
  EXPECT_EQ(screen->cardStr, "");
}

TEST_F(LiveOffers, TheBannerAdvertKeepsOffSmallScreensAndTabletsAndUsesItsPlacement) {
  NSUserDefaults::standardUserDefaults().setBool(true, live::kBoolShowBannerAd);
  open(device("AB100001", "0"));
  ASSERT_TRUE(screen->bannerView);
  ASSERT_FALSE(tv::services::secondAdvertising().calls().empty());
  EXPECT_EQ(tv::services::secondAdvertising().calls().back().args, "live-bottom-banner");
  // With adverts turned off meanwhile, the banner goes when the page shows again.
  NSUserDefaults::standardUserDefaults().setBool(false, live::kBoolShowBannerAd);
  screen->viewWillAppear(false);
  EXPECT_FALSE(screen->bannerView);
  for (const char* profile : {"iPad", "iPhone4"}) {
    SCOPED_TRACE(profile);
    TearDown();
    SetUp();
    ui().useProfile(profile);
    NSUserDefaults::standardUserDefaults().setBool(true, live::kBoolShowBannerAd);
    open(device("AB100001", "0"));
    EXPECT_FALSE(screen->bannerView);
  }
}

TEST(LiveDemo, RandomNumbersStayInTheirBoundsAndTheSignatureIsStable) {
  EXPECT_EQ(HVVideoViewController::getRandomNumber(5, 5), 5);
  for (int i = 0; i < 200; ++i) {
    const int32_t r = HVVideoViewController::getRandomNumber(1000000, 9999999);
    EXPECT_GE(r, 1000000);
    EXPECT_LE(r, 9999999);
  }
  const std::string a = HVVideoViewController::visitSignature("1", 1234567);
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a, HVVideoViewController::visitSignature("1", 1234567));
  EXPECT_NE(a, HVVideoViewController::visitSignature("00", 1234567));
}

TEST_F(LiveOffers, TheDemonstrationPageReportsItsVisitAndShowsAFailedStreamAddress) {
  web.route("GET", "/otherManage/hvVisitClick.do", tk::webOk("{}"));
  web.route("GET", "/ThirdService/device/smUrl", tk::webError("1", "no"));
  Json::Value entries(Json::objectValue);
  entries["videoTest"] = true;
  entries["deviceModel"] = Json::Value(Json::objectValue);
  screen = std::make_shared<HVVideoViewController>(entries);
  auto root = std::make_shared<BaseViewController>();
  nav = DEMONavigationController::withRoot(root);
  window()->setRootViewController(nav);
  runUntilIdle();
  nav->pushViewController(screen, false);
  runUntilIdle();
  ASSERT_TRUE(waitFor("/otherManage/hvVisitClick.do"));
  const auto visit = requestsTo("/otherManage/hvVisitClick.do").front();
  EXPECT_NE(visit.query.find("appType=1"), std::string::npos);
  EXPECT_NE(visit.query.find("sig="), std::string::npos);
  ASSERT_TRUE(screen->ZerviaVideoView);
  EXPECT_EQ(screen->title(), NSLocalizedString("device_experience"));
  if (!screen->openGLView) GTEST_SKIP() << "no GL context for the second brand's player on this machine";
  ASSERT_TRUE(waitFor("/ThirdService/device/smUrl"));
  ASSERT_TRUE(runUntil(
      [&] { return screen->ZerviaVideoView->connectInfoLabel()->text() == NSLocalizedString("connectResultInfo_4"); },
      3000));
  EXPECT_TRUE(screen->videoTestUrl.empty());
  // Every operation-bar tap only explains the demonstration.
  screen->HVOperationViewClick(100);
  runUntilIdle();
  EXPECT_TRUE(toasted(window(), "testDevice_tip"));
}

TEST_F(LiveScreen, TheSliderPopUpsSaveByTheirType) {
  auto popup = HVTurnSpeedShowView::initWithFrame(CGRectMake(0, 0, 300, 160));
  popup->deviceInfoModel = live::recordFromDictionary(device("PH100004", "1"));
  auto back = HVBackView::shareBackView();
  window()->addSubview(back);
  back->addSubview(popup);
  popup->setSpeedValue("");
  EXPECT_EQ(popup->valueText(), "3");  // an empty text keeps the layout's value
  EXPECT_EQ(popup->cancleButton.lock()->currentTitle(), NSLocalizedString("cancel"));
  auto slider = popup->speedSlider.lock();
  slider->setValue(4.7);
  slider->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(popup->valueText(), "4");
  popup->type = 2;  // no such use: nothing, and it stays
  popup->saveButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(back->superview());
  popup->type = 0;
  popup->saveButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(setting("PH100004_ytSpeed"), "4");
  EXPECT_FALSE(back->superview());
  // The sensitivity goes straight to the device by its number and is reported to the owner.
  struct Owner : QLKSendValueDelegate {
    std::string got;
    void QLKSendValue(const std::string& v) override { got = v; }
  };
  auto owner = std::make_shared<Owner>();
  popup->delegate = owner;
  popup->type = 1;
  popup->needConnectDev = false;
  window()->addSubview(back);
  popup->saveButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(facade->has("qlkNoNeed 1 1053 4 0 PH100004"));
  EXPECT_EQ(owner->got, "4");

  // The live page's sensitivity pop-up sends the text operation twice, and only for its type 1.
  auto yt = HVYTSpeedShowView::initWithFrame(CGRectMake(0, 0, 300, 160));
  yt->setSpeedValue("7");
  auto ytSlider = yt->speedSlider.lock();
  ytSlider->setValue(7.9);
  ytSlider->sendActionsForControlEvents(UIControlEventValueChanged);
  EXPECT_EQ(yt->valueText(), "7");
  facade->clear();
  yt->type = 0;
  yt->saveButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(facade->calls().empty());
  yt->type = 1;
  yt->saveButton.lock()->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(facade->has("infoText 1 1088 nMDSensitivity=7;"));
  EXPECT_TRUE(facade->has("sensText 1 1088 nMDSensitivity=7;"));
  ProgressHUD::dismiss();
}

}  // namespace
