// Remote pushes and account pushes: routing by type and age, the ring-off check against a loopback device
// service, message pages, sound and vibration, and the alarm pop-ups with their holding flags.
#include <tuple>

#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/shell/tests/shell_fixture.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/alert.h"
#include "testkit/account/fake_web_services.h"

using namespace shelltest;

namespace {

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

class PushTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    launchLoggedIn(&AppDelegate::gotoMainViewController);
  }
  void remote(const Json::Value& payload) {
    delegate->applicationDidReceiveRemoteNotification(UIApplication::sharedApplication(), payload);
  }
  void accountPush(int type, const std::string& data) {
    delegate->serverPushCallBack(type, bytes(data));
    runUntilIdle();
  }
  void setFlag(const std::string& flag, bool on = true) { NSUserDefaults::standardUserDefaults().setBool(on, flag); }
};

TEST_F(PushTest, RingsOpenTheirCallScreensWithinTheirWindows) {
  struct Case {
    long atype;
    double age;
    const char* screen;
  } cases[] = {{14, 44, "HVSmartViewController"},    {14, 45, "DEMOHomeViewController"},
               {14, -30, "HVSmartViewController"},   {3102, 29, "HVBellPushAlarmViewController"},
               {3102, 30, "DEMOHomeViewController"}, {15, 1, "DEMOHomeViewController"}};
  for (const auto& c : cases) {
    setFlag("HVSmart", false);
    delegate->gotoMainViewController();
    remote(push(c.atype, c.age));
    runForMs(2000);
    EXPECT_EQ(topName(delegate), c.screen) << c.atype << " " << c.age;
  }
  auto& d = NSUserDefaults::standardUserDefaults();
  EXPECT_EQ(d.stringForKey("guid"), "ABC123");
}

TEST_F(PushTest, CallScreenGetsTheCallDictionary) {
  Json::Value p = push(14, 1, "XY99");
  p["extra"] = "dropped";
  remote(p);
  runForMs(2000);
  auto tabs = mainTabs(delegate);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
  auto screen = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(screen);
  const Json::Value& dict = screen->params["alarmDict"];
  EXPECT_EQ(dict.size(), 4u);
  EXPECT_EQ(dict["dguid"].asString(), "XY99");
  EXPECT_EQ(dict["aguid"].asString(), "g1");
  EXPECT_EQ(screen->params["selectLocalChannel"].asInt(), 1);
  EXPECT_TRUE(screen->hidesBottomBarWhenPushed);
}

TEST_F(PushTest, SecondRingWhileACallIsUp) {
  setFlag("HVSmart");
  remote(push(3101, 1));
  remote(push(14, 1));
  runForMs(2000);
  EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
  // Over live video a cat-eye ring still opens; over the door-bell screen a door-bell ring does too.
  auto tabs = mainTabs(delegate);
  auto nav = std::dynamic_pointer_cast<UINavigationController>(tabs->selectedViewController());
  nav->pushViewController(std::make_shared<ShellNamedScreen>("HVVideoViewController", Json::Value()), false);
  remote(push(14, 1));
  runForMs(2000);
  EXPECT_EQ(topName(delegate), "HVSmartViewController");
  nav->pushViewController(std::make_shared<ShellNamedScreen>("HVDoorbellViewController", Json::Value()), false);
  remote(push(3101, 1));
  runForMs(2000);
  EXPECT_EQ(topName(delegate), "HVBellPushAlarmViewController");
}

TEST_F(PushTest, FreshRingsAreHeldUntilLoginStaleOnesAreNot) {
  setFlag("UserLoginStatus", false);
  remote(push(14, 50));
  EXPECT_FALSE(delegate->needRegetCatRing);
  remote(push(3101, 3));
  EXPECT_TRUE(delegate->needRegetCatRing);
  EXPECT_EQ(delegate->pushDict["atype"].asInt(), 3101);
  runForMs(3000);
  EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
}

TEST_F(PushTest, MessagePushNamesAWebPage) {
  struct Case {
    Json::Value kind;
    const char* payload;
    bool named;
  } cases[] = {{"0", R"({"parm":{"url":"https://example.org/p"}})", true},
               {0, R"({"parm":{"url":"HTTPS://example.org/p?q=1"}})", true},
               {"1", R"({"parm":{"url":"https://example.org/p"}})", false},
               {Json::Value(), R"({"parm":{"url":"https://example.org/p"}})", false},
               {"0", R"({"parm":{"url":""}})", false},
               {"0", R"({"url":"https://example.org/p"})", false},
               {"0", "not json", false},
               {"0", R"x({"parm":{"url":"javascript:alert(1)"}})x", false},
               // The web view opens the page at once: a plain http page (anyone on the way may change it), an
               // address without a host or with blanks, or any other scheme is not opened.
               {0, R"({"parm":{"url":"http://example.org/p"}})", false},
               {0, R"({"parm":{"url":"https://"}})", false},
               {0, R"({"parm":{"url":"https:///etc/passwd"}})", false},
               {0, R"({"parm":{"url":"https://user@/p"}})", false},
               {0, R"({"parm":{"url":"https://exa mple.org/p"}})", false},
               {0, R"({"parm":{"url":"file:///etc/passwd"}})", false}};
  for (const auto& c : cases) {
    Json::Value p;
    if (!c.kind.isNull()) p["msg_type"] = c.kind;
    p["payload"] = c.payload;
    delegate->setLaunchedByNotificationWithUserInfo(p);
    EXPECT_EQ(delegate->isLaunchedByNotification, c.named) << c.payload << " " << c.kind;
  }
  // A payload text nested past the JSON reader's own limit (2 KB of brackets) names no page and ends nothing.
  Json::Value deep;
  deep["msg_type"] = 0;
  deep["payload"] = "{\"parm\":" + std::string(1001, '[') + std::string(1001, ']') + "}";
  remote(deep);
  EXPECT_FALSE(delegate->isLaunchedByNotification);
  EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
  // A push while running opens the page on the main screen.
  Json::Value p;
  p["msg_type"] = 0;
  p["payload"] = R"({"parm":{"url":"https://example.org/news"}})";
  remote(p);
  EXPECT_EQ(topName(delegate), "HVWebViewController");
}

// A ring names the device it rings for: one with an empty, blank or missing number, or with no text there, has
// no call screen to open, whichever road it takes (a remote push, a push held for the login, an account push).
TEST_F(PushTest, ARingThatNamesNoDeviceOpensNoCallScreen) {
  for (const Json::Value& number : {Json::Value(""), Json::Value(" "), Json::Value(Json::arrayValue), Json::Value(),
                                    Json::Value(std::string(65, 'A'))}) {
    for (long atype : {14L, 3102L}) {
      SCOPED_TRACE(std::to_string(atype) + " " + number.toStyledString());
      setFlag("HVSmart", false);
      delegate->gotoMainViewController();
      Json::Value p = push(atype, 1);
      if (number.isNull())
        p.removeMember("nbr");
      else
        p["nbr"] = number;
      remote(p);
      runForMs(3000);
      EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
      EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("HVSmart"));
    }
  }
  for (const char* record : {R"({"atype":"14","dguid":""})", R"({"atype":"3101","dguid":" "})",
                             R"({"atype":"20","dguid":[1]})", R"({"atype":"14"})"}) {
    SCOPED_TRACE(record);
    accountPush(0, record);
    runForMs(3000);
    EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
  }
  // With a number the same ring opens its screen.
  remote(push(14, 1, "CAT1"));
  runForMs(3000);
  EXPECT_EQ(topName(delegate), "HVSmartViewController");
}

class RingOffTest : public PushTest {
 protected:
  void SetUp() override {
    PushTest::SetUp();
    pointServiceAt(server, "deviceService");
  }
  void answer(const std::string& ringOff) {
    server.route("GET", "/deviceManage/deviceRingOffTime.do", tk::webOk(R"({"ringOffTime":")" + ringOff + "\"}"));
  }
  tk::HttpServer server;
};

TEST_F(RingOffTest, ModelK7CallOpensOnlyWhileStillRinging) {
  // The ring-off time is one second before the alarm (still ringing), or the alarm's own time (ended).
  for (double before : {1.0, 0.0}) {
    const Json::Value p = push(20, 58, "K7A1");
    answer(timeAgo(58 + before));
    setFlag("HVSmart", false);
    delegate->gotoMainViewController();
    const size_t sent = server.requests().size();
    remote(p);
    ASSERT_TRUE(foundation().runUntil([&] { return server.requests().size() > sent; })) << before;
    // The reply has been handled once the helper forgets the request; the call opens 1 s later.
    ASSERT_TRUE(foundation().runUntil([] { return HVAFNetWorkingHelp::sharedAFNetWorking().requestDict().empty(); }));
    runForMs(1000);
    EXPECT_EQ(topName(delegate), before > 0 ? "HVIPCK7ViewController" : "DEMOHomeViewController") << before;
  }
  const auto r = server.requests().back();
  EXPECT_NE(r.target.find("deviceGuid=K7A1"), std::string::npos) << r.target;
}

TEST_F(RingOffTest, ACallScreenTakesDownTheDialogsOfThePageItCovers) {
  // A cat-eye ring and a door bell's call straight from the push, a K7 call after its ring-off check.
  answer(timeAgo(2));
  for (long atype : {14L, 3102L, 20L}) {
    SCOPED_TRACE(atype);
    setFlag("HVSmart", false);
    delegate->gotoMainViewController();
    auto tip = QLAlertView::initWithTitle("Tip", "Touch the keypad to wake the lock", {}, "", "Got it");
    tip->show();
    ASSERT_TRUE(tip->isOnShowing());
    // An action sheet the page presented (the profile photo's choice) is dismissed, not left presented with its
    // view taken off the window, where it kept every later alert of the application from being presented.
    auto tabs = mainTabs(delegate);
    ASSERT_TRUE(tabs);
    auto sheet = UIAlertController::alertControllerWithTitle("", "", UIAlertControllerStyleActionSheet);
    sheet->addAction(UIAlertAction::actionWithTitle("Cancel", UIAlertActionStyleCancel, nullptr));
    tabs->presentViewController(sheet, false);
    auto root = delegate->window->rootViewController();
    ASSERT_EQ(root->presentedViewController(), sheet);
    remote(push(atype, 1, "K7A1"));
    ASSERT_TRUE(foundation().runUntil([&] { return topName(delegate) != "DEMOHomeViewController"; }));
    EXPECT_FALSE(tip->isOnShowing()) << topName(delegate);
    EXPECT_FALSE(root->presentedViewController()) << topName(delegate);
    EXPECT_FALSE(sheet->presentingViewController());
    tip->hide();
    root->dismissViewControllerAnimated(false);
  }
}

// What the covered page put on the window itself (a first download's photo tip, a first-use guide, a busy
// indicator) lay over the call screen pushed under it: the first tap on Answer only took the tip away and the ring
// ended unanswered. The call screen comes with nothing of the page's over it, and a tip asked for while it is in
// front does not show.
TEST_F(RingOffTest, ACallScreenComesWithNothingTheCoveredPageLeftOnTheWindowOverIt) {
  answer(timeAgo(2));
  auto hudShown = [] {
    auto hud = ProgressHUD::shared();
    return hud && hud->hud && hud->hud->superview() && !hud->hud->isHidden() && hud->hud->alpha() > 0.01;
  };
  for (long atype : {14L, 3102L, 20L}) {
    SCOPED_TRACE(atype);
    setFlag("HVSmart", false);
    setFlag("UserLoginStatus");
    delegate->gotoMainViewController();
    runUntilIdle();
    auto window = delegate->window;
    ASSERT_TRUE(window);
    delegate->showVideoTip();
    auto tip = delegate->PhotoTipView;
    ASSERT_TRUE(tip && tip->superview() == window);
    auto guide = std::make_shared<UIView>(window->bounds());
    guide->setAccessibilityIdentifier("firstUseGuide");
    window->addSubview(guide);
    ProgressHUD::show("", false);
    runForMs(100);
    ASSERT_TRUE(hudShown());
    remote(push(atype, 1, "K7A1"));
    ASSERT_TRUE(foundation().runUntil([&] { return topName(delegate) != "DEMOHomeViewController"; }));
    runForMs(1000);
    EXPECT_FALSE(tip->superview());
    EXPECT_FALSE(guide->superview());
    EXPECT_FALSE(hudShown());
    auto nav = std::dynamic_pointer_cast<UINavigationController>(mainTabs(delegate)->selectedViewController());
    ASSERT_TRUE(nav);
    auto call = nav->topViewController();
    const CGRect b = window->bounds();
    auto hit = window->hitTest(CGPointMake(b.size.width / 2, b.size.height * 0.8));
    EXPECT_TRUE(hit && hit->isDescendantOfView(call->view())) << (hit ? hit->className() : "nothing");
    delegate->showVideoTip();
    EXPECT_FALSE(delegate->PhotoTipView && delegate->PhotoTipView->superview()) << "a tip asked for under the call";
  }
}

// An alert the page presented over the full screen lies on the window too, but is taken down as a presentation:
// its view pulled off the window while it stayed presented, nothing could be presented any more (the next alert
// was dropped) and the unseen alert still counted as the front.
TEST_F(RingOffTest, ACallScreenDismissesAnAlertThePagePresented) {
  answer(timeAgo(2));
  auto& alerts = QLKAlertHelper::shareAlertHelper();
  for (long atype : {14L, 3102L, 20L}) {
    SCOPED_TRACE(atype);
    setFlag("HVSmart", false);
    delegate->gotoMainViewController();
    runUntilIdle();
    auto window = delegate->window;
    ASSERT_TRUE(window);
    auto root = window->rootViewController();
    alerts.alertControllerWithTitle("Delete the record?", delegate->getCurrentViewController(), {}, {}, "OK", "Cancel",
                                    0);
    runForMs(1000);
    auto alert = root->presentedViewController();
    ASSERT_TRUE(alert && alert->view()->superview() == window);
    remote(push(atype, 1, "K7A1"));
    ASSERT_TRUE(foundation().runUntil([&] { return topName(delegate) != "DEMOHomeViewController"; }));
    runForMs(1000);
    EXPECT_FALSE(alert->view()->superview());
    EXPECT_FALSE(root->presentedViewController()) << "still presented, unseen";
    EXPECT_FALSE(alert->presentingViewController());
    auto call = delegate->getCurrentViewController();
    EXPECT_EQ(shellScreenName(call), topName(delegate));
    alerts.alertControllerWithTitle("Hang up?", call, {}, {}, "OK", "Cancel", 0);
    runForMs(1000);
    auto next = root->presentedViewController();
    EXPECT_TRUE(next && next != alert && next->view()->superview() == window) << "a new alert over the call";
    if (next) root->dismissViewControllerAnimated(false);
  }
}

TEST_F(RingOffTest, LaunchFormShowsTheAdvertWindowWhenTheCallEnded) {
  NSUserDefaults::standardUserDefaults().setObject("zh-Hans", "languages");
  const Json::Value p = push(20, 5);
  answer(p["atime"].asString());
  delegate->isGotoSmartVCWithDict(p, false);
  ASSERT_TRUE(foundation().runUntil([&] { return delegate->windowForAD != nullptr; }));
  EXPECT_TRUE(delegate->needRegetCatRing);
  EXPECT_TRUE(delegate->SHOWADViewInApp);
}

TEST_F(PushTest, AccountAlarmSoundAndVibration) {
  foundation().useScratchBundle();
  foundation().writeBundleFile("Alarm.mp3", "ID3");
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.addRecordToUserInfoTable("alice");
  db.setUserInfo("alice", "voice", "1");
  db.setUserInfo("alice", "vibration", "1");
  struct Case {
    int type;
    const char* record;
    bool sounds;
  } cases[] = {{0, R"({"atype":"5","dguid":"A1"})", true},
               {5, R"({"atype":999999,"dguid":"A1","other":"x"})", false},
               {0, R"({"atype":21})", false},
               {7, "[1,2]", true}};
  for (const auto& c : cases) {
    log.clear();
    accountPush(c.type, c.record);
    EXPECT_EQ(has(log, "sound Alarm.mp3"), c.sounds) << c.record;
    EXPECT_EQ(has(log, "vibrate"), c.sounds) << c.record;
  }
  // Nothing plays while a call screen is up; the alarm is still stored.
  setFlag("HVSmart");
  log.clear();
  accountPush(0, R"({"atype":"5","dguid":"B2"})");
  EXPECT_FALSE(has(log, "vibrate"));
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("refreshDeviceGuid"), "B2");
}

TEST_F(PushTest, OtherAccountPushTypes) {
  accountPush(6, R"({"atype":"200"})");
  EXPECT_TRUE(log.empty());
  // An advert push in China: the tip view comes up over everything in the window, and nothing is stored.
  NSUserDefaults::standardUserDefaults().setObject("zh-Hans", "languages");
  NSUserDefaults::standardUserDefaults().setBool(true, "isInChina");
  delegate->window->addSubview(std::make_shared<UIView>(CGRectMake(0, 0, 10, 10)));
  accountPush(6, R"({"atype":"200"})");
  ASSERT_TRUE(delegate->alarmTipView);
  EXPECT_EQ(delegate->alarmTipView->superview(), delegate->window);
  EXPECT_EQ(delegate->window->subviews().back(), delegate->alarmTipView);
  EXPECT_FALSE(delegate->alarmTipView->isHidden());
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().dictionaryForKey("alarmDict").isNull());
  NSUserDefaults::standardUserDefaults().setObject("en", "languages");
  accountPush(2, "");
  EXPECT_TRUE(has(log, "hud.success The device is no longer shared with you"));
  EXPECT_TRUE(has(log, "post reloadMyDeviceList"));
  ui->devices["AB12"]["groupId"] = "g7";
  accountPush(3, "AB12");
  EXPECT_TRUE(has(log, "dm.online AB12 g7"));
  log.clear();
  accountPush(4, std::string("\xff\xfe", 2));
  accountPush(1, "x");
  accountPush(9, "x");
  EXPECT_TRUE(log.empty());
}

TEST_F(PushTest, SetSettingFillsOnlyMissingPreferences) {
  auto& db = HVDatabaseHelper::sqliteEngine();
  db.addRecordToUserInfoTable("alice");
  db.setUserInfo("alice", "voice", "0");
  delegate->setSetting();
  EXPECT_EQ(db.queryRecords("voice", "alice").value_or(""), "0");
  EXPECT_EQ(db.queryRecords("vibration", "alice").value_or(""), "1");
  EXPECT_EQ(db.queryRecords("networkMonitoring", "alice").value_or(""), "1");
}

TEST_F(PushTest, ConnectionEvents) {
  struct Case {
    int event;
    const char* expect;
  } cases[] = {{1, "home.hiddenErrorTip"}, {2, "post showErrorTip"}, {3, "acc.status 0"}, {4, "post showErrorTip"}};
  for (const auto& c : cases) {
    log.clear();
    delegate->QLKAccountSaveStatus(c.event);
    runUntilIdle();
    EXPECT_TRUE(has(log, c.expect)) << c.event;
  }
  log.clear();
  delegate->QLKAccountSaveStatus(5);
  runUntilIdle();
  EXPECT_TRUE(log.empty());
}

// --- Alarm pop-ups -------------------------------------------------------------------------------------------

TEST_F(PushTest, AlertTitlesAndTagsByType) {
  ui->devices["D1"]["deviceName"] = "Porch";
  struct Case {
    const char* record;
    long tag;
    const char* title;
  } cases[] = {{R"({"atype":"5","dguid":"D1"})", 101, "Device Porch"},
               {R"({"atype":11,"dguid":"D1","dname":"door"})", 101, "Device Porch-door"},
               {R"({"atype":"305","dguid":"D9"})", 101, "Device D9"},
               {R"({"atype":"250","dguid":"D1"})", 107, "Device D1"}};
  for (const auto& c : cases) {
    ui->alerts.clear();
    accountPush(0, c.record);
    ASSERT_EQ(ui->alerts.size(), 1u) << c.record;
    EXPECT_EQ(ui->alerts[0].tag, c.tag) << c.record;
    EXPECT_EQ(ui->alerts[0].title, c.title) << c.record;
    EXPECT_EQ(ui->alerts[0].cancelTitle.empty(), c.tag == 107) << c.record;
  }
  // "read" opens the alarm's live video.
  delegate->alertViewClickedButtonAtIndex(101, 1);
  EXPECT_EQ(topName(delegate), "HVVideoViewController");
}

TEST_F(PushTest, TheVideoPageStopsItsVideoWhileAnAlarmAlertCoversItAndGoesOnOnceItIsAnswered) {
  struct Page : AppDelegateVideoDelegate {
    std::vector<std::string> told;
    void appDelegateStopVideo() override { told.push_back("stop"); }
    void appDelegateContinueVideo() override { told.push_back("continue"); }
  };
  auto page = std::make_shared<Page>();
  delegate->setAppDelegateVideoDelegate(page);
  EXPECT_EQ(delegate->appDelegateVideoDelegate(), page);
  for (auto [record, tag, button] : std::initializer_list<std::tuple<const char*, long, long>>{
           {R"({"atype":"5","dguid":"D1"})", 101, 0}, {R"({"atype":"250","dguid":"D1"})", 107, 1}}) {
    SCOPED_TRACE(record);
    page->told.clear();
    accountPush(0, record);
    ASSERT_EQ(ui->alerts.size(), 1u);
    ui->alerts.clear();
    EXPECT_EQ(page->told, std::vector<std::string>{"stop"});
    delegate->alertViewClickedButtonAtIndex(tag, button);
    EXPECT_EQ(page->told, (std::vector<std::string>{"stop", "continue"}));
  }
  // A held-back alarm shows no alert and stops nothing; a page that went is not told.
  setFlag("HVSmart");
  page->told.clear();
  accountPush(0, R"({"atype":"5","dguid":"D1"})");
  EXPECT_TRUE(page->told.empty());
  setFlag("HVSmart", false);
  page.reset();
  accountPush(0, R"({"atype":"5","dguid":"D1"})");
  delegate->alertViewClickedButtonAtIndex(101, 0);
  EXPECT_EQ(delegate->appDelegateVideoDelegate(), nullptr);
}

TEST_F(PushTest, EachHoldingFlagHoldsPopUpsBack) {
  const char* holding[] = {"ShowAlarm", "searchDevice", "HVPlayBack", "HVLand",           "HVAlarm",        "HVSetting",
                           "PlayList",  "CreatHVVideo", "HVSmart",    "HVCloudAlarmPlay", "HVNewWindSystem"};
  for (const char* flag : holding) {
    setFlag(flag);
    ui->alerts.clear();
    log.clear();
    accountPush(0, R"({"atype":"7","dguid":"D1"})");
    EXPECT_TRUE(ui->alerts.empty()) << flag;
    EXPECT_TRUE(has(log, "post getLightAlarmStatus")) << flag;
    EXPECT_TRUE(has(log, "post refreshList")) << flag;
    setFlag(flag, false);
  }
  setFlag("HVPlayBackLand");
  ui->alerts.clear();
  accountPush(0, R"({"atype":"7","dguid":"D1"})");
  EXPECT_EQ(ui->alerts.size(), 1u);
}

TEST_F(PushTest, RecordsAreStoredAndRingsRouted) {
  auto& d = NSUserDefaults::standardUserDefaults();
  accountPush(0, R"({"atype":"3102","dguid":"BELL1","dcn":null})");
  runForMs(10);
  EXPECT_EQ(topName(delegate), "HVBellPushAlarmViewController");
  const Json::Value stored = d.dictionaryForKey("alarmDict");
  EXPECT_EQ(stored["cmdType"].asString(), "0");
  EXPECT_FALSE(stored.isMember("dcn"));
  // A gated type-21 record still closes the call and refreshes no list.
  setFlag("HVAlarm");
  log.clear();
  accountPush(5, R"({"atype":21,"dguid":"K1"})");
  EXPECT_TRUE(has(log, "post CloseK7Video"));
  EXPECT_FALSE(has(log, "post refreshList"));
}

TEST_F(PushTest, DoorBellLineStates) {
  auto& d = NSUserDefaults::standardUserDefaults();
  auto line = [&](const char* guid, const char* other) {
    accountPush(0, std::string(R"({"atype":"999999","dguid":")") + guid + R"(","other":")" + other + "\"}");
  };
  line("B1", "BellOnline");
  line("B2", "BellOnline");
  line("B1", "BellOnline");
  EXPECT_EQ(d.arrayForKey("bellGuidArray").size(), 2u);
  EXPECT_TRUE(d.boolForKey("bellLineStaus_B1"));
  line("B3", "BellOffline");
  EXPECT_EQ(d.arrayForKey("bellGuidArray").size(), 2u);
  EXPECT_FALSE(d.boolForKey("bellLineStaus_B3"));
  line("B1", "BellOffline");
  EXPECT_EQ(d.arrayForKey("bellGuidArray").size(), 1u);
  EXPECT_FALSE(d.boolForKey("bellLineStaus_B1"));
  EXPECT_EQ(d.stringForKey("BellrefreshDeviceGuid"), "B1");
  EXPECT_TRUE(has(log, "post bellLionStatusNotification"));
  EXPECT_TRUE(ui->alerts.empty());
  // A normal alarm removes the stored door-bell record.
  accountPush(0, R"({"atype":"5","dguid":"C1"})");
  EXPECT_TRUE(d.objectForKey("BellalarmDict").isNull());
}

// Line states of numbers without end (each push a new one, online or off) keep the settings bounded: the bells
// listed online are at most 128, the longest listed leaving first with its flag, and an offline report stores no
// flag. A record with no number, or one no device has, is no line state at all.
TEST_F(PushTest, DoorBellLineStatesOfEndlessNumbersKeepTheSettingsBounded) {
  auto& d = NSUserDefaults::standardUserDefaults();
  auto line = [&](const std::string& guid, const char* other) {
    accountPush(0, R"({"atype":"999999","dguid":")" + guid + R"(","other":")" + other + "\"}");
  };
  auto numbered = [](const char* prefix, int i) {
    std::string guid = prefix;
    guid += std::to_string(i);
    return guid;
  };
  for (int i = 0; i < 300; ++i) line(numbered("B", i), i % 2 ? "BellOffline" : "BellOnline");
  for (int i = 0; i < 300; ++i) line(numbered("N", i), "BellOnline");
  line("", "BellOnline");
  line(" ", "BellOnline");
  size_t flags = 0;
  for (const auto& key : safe::keys(d.dictionaryRepresentation())) flags += key.rfind("bellLineStaus_", 0) == 0;
  const Json::Value listed = d.arrayForKey("bellGuidArray");
  EXPECT_EQ(listed.size(), 128u);
  EXPECT_EQ(flags, 128u);
  EXPECT_EQ(listed[0].asString(), "N172");  // the 128 listed last
  EXPECT_TRUE(d.boolForKey("bellLineStaus_N299"));
  EXPECT_FALSE(d.boolForKey("bellLineStaus_N0"));
  EXPECT_TRUE(d.objectForKey("bellLineStaus_").isNull());
}

TEST_F(PushTest, ReadAlarmPopUpGetsItsDelegateFifteenSecondsAfterTheAlarm) {
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    double age;
    const char* avd;
    long atype;
    int64_t waitMs;
    bool delegated;
  } cases[] = {{5, "v1", 120, 9900, false},
               {5, "v1", 120, 10100, true},
               {20, "v1", 120, 0, true},
               {5, "v1", 90, 0, true},
               {5, "", 120, 20000, false}};
  for (const auto& c : cases) {
    Json::Value model;
    model["atss"] = timeAgo(c.age);
    model["alarmPic"] = "";
    model["avd"] = c.avd;
    model["atype"] = Json::Int64(c.atype);
    d.setObject(model, "readAlarmModel");
    ui->alerts.clear();
    ui->delegated.clear();
    NSNotificationCenter::defaultCenter().postNotificationName("readAlarmView");
    runUntilIdle();
    if (c.waitMs) runForMs(c.waitMs);
    EXPECT_EQ(!ui->delegated.empty(), c.delegated) << c.age << " " << c.avd << " " << c.atype << " " << c.waitMs;
    runForMs(20000);
  }
  EXPECT_EQ(delegate->alarmPictureName, "alarm_image_Icon_new");
  // Shown twice: one pop-up.
  NSNotificationCenter::defaultCenter().postNotificationName("readAlarmView");
  EXPECT_EQ(ui->alerts.size(), 1u);
  EXPECT_TRUE(d.boolForKey("showAlarmViewForRead"));
}

TEST_F(PushTest, TimeHelpers) {
  EXPECT_NEAR(std::stod(AppDelegate::intervalSinceNow(timeAgo(30) + ".123")), 30, 0.001);
  EXPECT_GT(std::stod(AppDelegate::intervalSinceNow("garbage")), 1e9);
  const NSDate a(1000.2), b(1000.7), c(1001.0);
  EXPECT_EQ(AppDelegate::compareOneDay(a, b), 0);
  EXPECT_EQ(AppDelegate::compareOneDay(c, a), 1);
  EXPECT_EQ(AppDelegate::compareOneDay(a, c), -1);
}

// --- Alert answers and overlays -----------------------------------------------------------------------------

TEST_F(PushTest, TipViewVideoAndAdvertEntries) {
  auto& d = NSUserDefaults::standardUserDefaults();
  ui->devices["S0"]["deviceSdcard"] = "0";
  ui->devices["S1"]["deviceSdcard"] = "1";
  ui->devices["S1"]["constyle"] = "2";
  Json::Value alarm;
  alarm["dguid"] = "S0";
  d.setObject(alarm, "alarmDict");
  delegate->QLKReadWeChatAlarm(true);
  EXPECT_TRUE(has(log, "toast S0 has no memory card"));
  EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
  alarm["dguid"] = "S1";
  d.setObject(alarm, "alarmDict");
  delegate->QLKReadWeChatAlarm(false);
  runForMs(1000);
  EXPECT_EQ(topName(delegate), "HVAlarmVideoController");
  EXPECT_EQ(d.stringForKey("guid"), "S1");
  auto nav = std::dynamic_pointer_cast<UINavigationController>(mainTabs(delegate)->selectedViewController());
  ASSERT_TRUE(nav);
  auto video = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
  ASSERT_TRUE(video);
  EXPECT_TRUE(video->params["weChatVideo"].asBool());
  EXPECT_TRUE(video->params["catStrameVideo"].asBool());
  EXPECT_EQ(video->params["selectLocalChannel"].asInt(), 1);
  EXPECT_EQ(video->params["titleStr"].asString(), "Alarm video");

  // An advert address without a scheme is taken as http.
  struct Case {
    const char* url;
    const char* page;
  } cases[] = {{"example.com/sale", "http://example.com/sale"}, {"https://example.com/a", "https://example.com/a"}};
  for (const auto& c : cases) {
    Json::Value advert;
    advert["url"] = c.url;
    delegate->QLKADAlarmCallBack(advert, 3);
    auto page = std::dynamic_pointer_cast<ShellNamedScreen>(nav->topViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->name, "HVWebViewController");
    EXPECT_EQ(page->params["indexUrl"].asString(), c.page);
    EXPECT_EQ(page->params["link"].asString(), c.page);
  }
}

TEST_F(PushTest, AlarmAlertReadOpensByType) {
  auto& d = NSUserDefaults::standardUserDefaults();
  ui->devices["S0"]["deviceSdcard"] = "0";
  ui->devices["S1"]["deviceSdcard"] = "1";
  struct Case {
    Json::Value atype;
    const char* dguid;
    const char* screen;
  } cases[] = {{"17", "S0", "DEMOHomeViewController"},
               {"17", "S1", "HVAlarmVideoController"},
               {31, "S1", "HVVideoViewController"},
               {"310", "S1", "HVDoorbellViewController"}};
  for (const auto& c : cases) {
    delegate->gotoMainViewController();
    Json::Value alarm;
    alarm["atype"] = c.atype;
    alarm["dguid"] = c.dguid;
    d.setObject(alarm, "alarmDict");
    d.removeObjectForKey("guid");
    delegate->alertViewClickedButtonAtIndex(101, 0);
    EXPECT_EQ(topName(delegate), "DEMOHomeViewController");
    delegate->alertViewClickedButtonAtIndex(101, 1);
    EXPECT_EQ(topName(delegate), c.screen) << c.atype << " " << c.dguid;
  }
  EXPECT_TRUE(has(log, "toast S0 has no memory card"));
  EXPECT_EQ(d.stringForKey("guid"), "S1");
}

TEST_F(PushTest, AlarmVideoAlertAnswers) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "showAlarmViewForRead");
  delegate->alertViewClickedButtonAtIndex(106, 0);
  EXPECT_FALSE(d.boolForKey("showAlarmViewForRead"));
  EXPECT_TRUE(has(log, "hud.dismiss"));
  EXPECT_TRUE(has(log, "post setUserInteractionEnabled"));
  EXPECT_FALSE(has(log, "post playvideo"));
  delegate->alertViewClickedButtonAtIndex(106, 1);
  EXPECT_TRUE(has(log, "post playvideo"));
}

TEST_F(PushTest, OverlaysAndHints) {
  auto& d = NSUserDefaults::standardUserDefaults();
  // Start-up armed both firmware hints; a stored "NO" is left alone.
  EXPECT_EQ(d.stringForKey("showUpdateTipSetting"), "YES");
  d.setObject("NO", "showUpdateTipDevList");
  d.setObject("NO", "showUpdateTipSetting");
  delegate->updateTip();
  EXPECT_EQ(d.stringForKey("showUpdateTipSetting"), "NO");

  ASSERT_TRUE(delegate->loadView);
  NSNotificationCenter::defaultCenter().postNotificationName("showWait");
  EXPECT_FALSE(delegate->loadView->isHidden());
  EXPECT_EQ(delegate->window->subviews().back(), delegate->loadView);
  NSNotificationCenter::defaultCenter().postNotificationName("hiddenWait");
  EXPECT_TRUE(delegate->loadView->isHidden());

  d.setObject("en", "languages");
  delegate->showVideoTip();
  ASSERT_TRUE(delegate->PhotoTipView);
  EXPECT_EQ(delegate->photoTipImageName, "pic-photo-tip-en");
  EXPECT_EQ(delegate->PhotoTipView->accessibilityIdentifier(), "PhotoTipView");
  // The window turns (as the application lays it out for landscape and back): the tip still covers it.
  const CGRect portrait = delegate->window->frame();
  for (const CGRect turned : {CGRectMake(0, 0, portrait.size.height, portrait.size.width), portrait}) {
    delegate->window->setFrame(turned);
    EXPECT_EQ(delegate->PhotoTipView->frame().size.width, turned.size.width);
    EXPECT_EQ(delegate->PhotoTipView->frame().size.height, turned.size.height);
  }
  delegate->removeTipView();
  EXPECT_FALSE(delegate->PhotoTipView->superview());
  d.setBool(false, "UserLoginStatus");
  delegate->PhotoTipView.reset();
  delegate->showVideoTip();
  EXPECT_FALSE(delegate->PhotoTipView);
}

// Two snapshots or downloads before the tip is tapped: one tap (the tip covers the window) takes the tip away,
// so no tip is left over every page, keeping every touch from the app.
TEST_F(PushTest, ASecondPhotoTipReplacesTheFirstAndOneTapClearsTheWindow) {
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setBool(true, "UserLoginStatus");
  d.setObject("en", "languages");
  const auto tips = [&] {
    int n = 0;
    for (const auto& v : delegate->window->subviews()) n += v->accessibilityIdentifier() == "PhotoTipView";
    return n;
  };
  delegate->showVideoTip();
  delegate->showVideoTip();
  EXPECT_EQ(tips(), 1);
  EXPECT_EQ(delegate->window->subviews().back(), delegate->PhotoTipView);
  delegate->removeTipView();  // what the tip's tap runs
  EXPECT_EQ(tips(), 0);
}

}  // namespace
