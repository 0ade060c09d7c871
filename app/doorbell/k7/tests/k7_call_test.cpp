// The K7 call screen on the virtual clock, the facade's calls recorded and the device and alarm services on
// loopback: the ring, its time-out and its end when the page is taken away by another road, the ring-off
// check, the signed stop-ring call and who sends it, talk as the camera's mode gives it, the bounded wait of a
// remote close, captures, and the ring and call pages.
#include <gtest/gtest.h>
#include <json/json.h>

#include <filesystem>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/doorbell/k7/HVIPCK7ViewController.h"
#include "app/doorbell/tests/call_fixture.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/video/HVPhotoOperationHelper.h"
#include "app/video/TwinkleView.h"
#include "app/video/tests/call_page_checks.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/date_formatter.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/screen.h"
#include "testkit/foundation/url_engine.h"

namespace {

using calltest::QuietPort;
using calltest::RecordingBellFacade;

constexpr const char* kK7 = "HV100009";
constexpr const char* kSalt = "Qa7Zx3Lp9";

std::string timeText(double seconds) {
  NSDateFormatter f;
  f.setDateFormat("yyyy-MM-dd HH:mm:ss");
  return f.stringFromDate(NSDate(seconds));
}

std::string decoded(const std::string& v) {
  std::string out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] == '%' && i + 2 < v.size()) {
      out += char(std::stoi(v.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += v[i] == '+' ? ' ' : v[i];
    }
  }
  return out;
}

std::map<std::string, std::string> fields(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at <= query.size()) {
    const size_t amp = query.find('&', at);
    const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    if (eq != std::string::npos) out[part.substr(0, eq)] = decoded(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

class K7Call : public calltest::CallRig {
 public:
  using tk::UIKitTest::runUntilIdle;
  K7Call() {
    auto& d = NSUserDefaults::standardUserDefaults();
    AccountSessionStore::setUserSession("sid-7");
    d.setObject("en", "languages");
    d.setObject("u7", "userId");
    const std::string host = "127.0.0.1:" + std::to_string(web.port());
    d.setObject(host, "deviceService");
    d.setObject(host, "alarmService");
    d.setBool(true, "showAD");  // no splash advert in these tests
    app = std::make_shared<AppDelegate>();
    app->settings().k7StopRingSalt = kSalt;
    AppDelegate::setShared(app);
    ringOffTime = timeText(now() - 3600);
    web.route("GET", "/deviceManage/deviceRingOffTime.do", [this](const tk::HttpServer::Request&) {
      Json::Value data(Json::objectValue);
      data["ringOffTime"] = ringOffTime;
      return tk::webOk(Json::FastWriter().write(data));
    });
    web.route("GET", "/deviceManage/deviceK7Push.do", tk::webOk("{}"));
    web.route("GET", "/alarmManage/alarmUpdateReadstatus.do", tk::webOk("{}"));
    installRig();
    camera = std::make_shared<DeviceInfoModel>();
    camera->deviceGuid = kK7;
    camera->setDeviceName(std::string("Gate"));
    camera->constyle = "1";
    camera->permission = "0";
    HVDeviceManager::sharedInstance()->devDict[kK7] = camera;
  }
  ~K7Call() override {
    TwinkleView::sharedInstance()->hide();
    if (screen) NSNotificationCenter::defaultCenter().removeObserver(screen.get());
    screen.reset();
    nav.reset();
    window()->setRootViewController(nullptr);
    ProgressHUD::dismiss();
    // The ring's player is the process's: stopped here, so no sound outlives the test.
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
    releaseRig(kK7);
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  }

  static double now() { return double(tv::defaultClock().nowUs()) / 1e6; }

  void show(const Json::Value& extra = Json::Value(), std::shared_ptr<UIViewController> under = nullptr) {
    Json::Value p(Json::objectValue);
    p["selectLocalChannel"] = 1;
    p["alarmDict"]["dguid"] = kK7;
    p["alarmDict"]["atype"] = "20";
    p["alarmDict"]["aguid"] = "call-1";
    p["alarmDict"]["atime"] = timeText(now());
    for (const auto& k : extra.getMemberNames()) p["alarmDict"][k] = extra[k];
    screen = HVIPCK7ViewController::make(p);
    // Over `under` on the stack it is in; on a new stack without it.
    pushPage(nav, screen, under && nav ? nullptr : under ? under : std::make_shared<UIViewController>());
  }
  bool onTop() const { return nav && nav->topViewController() == screen; }
  std::vector<std::map<std::string, std::string>> asked(const std::string& path) {
    std::vector<std::map<std::string, std::string>> out;
    const auto all = web.requests();
    for (size_t i = seen; i < all.size(); ++i)
      if (all[i].path == path) out.push_back(fields(all[i].query));
    return out;
  }
  void tap(const std::shared_ptr<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  // Answers, passes the ring-off check and lets the stream start.
  void answer() {
    tap(screen->rightBtn);
    ASSERT_TRUE(foundation().runUntil([&] { return screen->openSmart || !onTop(); }, 5000));
    ASSERT_TRUE(screen->openSmart);
    screen->ConnectMessageCallBackMath("", 1, 1);
    screen->sendStreamInfoChannel(1);
    runUntilIdle();
  }
  void reply(int code, int result, const Json::Value& data = Json::Value()) {
    Json::Value d(Json::objectValue);
    d["result"] = result;
    if (!data.isNull()) d["data"] = data;
    screen->turnNetWorkHelpTextChatCallBack(1, code, d);
    runUntilIdle();
  }
  void paramsWithMode(int chatMode) {
    Json::Value data(Json::objectValue);
    data["nChatMode"] = chatMode;
    reply(1001, 1, data);
  }

  std::shared_ptr<DeviceInfoModel> camera;
  std::shared_ptr<HVIPCK7ViewController> screen;
  std::shared_ptr<DEMONavigationController> nav;
  std::string ringOffTime;
  size_t seen = 0;  // requests before this index belong to earlier cases
};

TEST_F(K7Call, UnansweredItRingsEveryTwoSecondsAndLeavesAtTheThirtySixthTickWithoutAStopRing) {
  show();
  runForMs(100);
  EXPECT_EQ(vibrations(), 1u) << "the first tick comes as the screen appears";
  runForMs(68000);
  EXPECT_EQ(vibrations(), 35u);
  EXPECT_TRUE(onTop());
  runForMs(2000);
  EXPECT_EQ(vibrations(), 36u);
  EXPECT_FALSE(onTop());
  runForMs(500);
  EXPECT_TRUE(asked("/deviceManage/deviceK7Push.do").empty());
}

// The ring sound the shared sound player plays now, or nil.
constexpr auto ringing = &callcheck::systemRinging;

// A ringing page that goes by another road than its own buttons takes its ring with it, and only its own: a
// sound another page started after the ring's last tick plays on.
TEST_F(K7Call, ARingingPageTakenAwayByAnotherRoadEndsOnlyItsOwnRing) {
  callcheck::expectRingEndsOnEveryRoad(ringingPage([&] { show(); }, screen, nav));
}

// A newer call page pushed over a ringing one: the covered page rings on under it; taken off the stack from
// under the newer page, it ends its ring and leaves the newer page's sound playing.
TEST_F(K7Call, AnOlderRingingPageTakenFromUnderANewerOneLeavesTheNewerRingPlaying) {
  show();
  auto older = screen;
  runForMs(1500);
  callcheck::expectCoveredRingEndsUnderNewer(
      {[&] { show(Json::Value(), nav->viewControllers().front()); }, [&] { return long(older->holdTime); },
       [&] { return long(screen->holdTime); },
       [&] {
         nav->setViewControllers({nav->viewControllers().front(), screen}, false);
       },
       [&](int ms) { runForMs(ms); }, 2});
}

TEST_F(K7Call, TheStopRingIsSignedWithTheSaltSettingAndCarriesTheSession) {
  EXPECT_EQ(HVIPCK7ViewController::md5HexDigest("abc"), "900150983cd24fb0d6963f7d28e17f72");
  show();
  tap(screen->leftBtn);  // ignore
  EXPECT_FALSE(onTop());
  ASSERT_TRUE(foundation().runUntil([&] { return asked("/deviceManage/deviceK7Push.do").size() == 1; }, 5000));
  auto q = asked("/deviceManage/deviceK7Push.do")[0];
  EXPECT_EQ(q["deviceGuid"], kK7);
  EXPECT_EQ(q["status"], "0");
  EXPECT_EQ(q["cmd"], "4");
  EXPECT_EQ(q["sid"], "sid-7");
  const std::string ts = q["domain"];
  ASSERT_NE(ts.find('.'), std::string::npos) << "milliseconds with six decimals: " << ts;
  EXPECT_EQ(ts.size() - ts.find('.') - 1, 6u);
  EXPECT_NEAR(std::stod(ts), now() * 1000, 5000);
  EXPECT_EQ(q["signure"], HVIPCK7ViewController::md5HexDigest(std::string(kSalt) + kK7 + "04" + ts));
  EXPECT_NE(q["signure"], HVIPCK7ViewController::stopRingSignature(ShellSettings{}.k7StopRingSalt, kK7, ts))
      << "the setting, not the built-in default, signs";
}

TEST_F(K7Call, WhoSendsTheStopRing) {
  struct Case {
    const char* name;
    std::string permission;
    std::function<void(K7Call&)> act;
    size_t stopRings;
    bool leaves;
  };
  const Case cases[] = {
      {"a shared camera ignored", "1", [](K7Call& t) { t.tap(t.screen->leftBtn); }, 0, true},
      {"a shared camera hung up", "1",
       [](K7Call& t) {
         t.answer();
         t.tap(t.screen->rightRightBtn);
       },
       0, true},
      {"a shared camera's remote close is ignored", "1",
       [](K7Call& t) {
         NSNotificationCenter::defaultCenter().postNotificationName("CloseK7Video");
         t.runUntilIdle();
       },
       0, false},
      {"a shared camera in the background", "1",
       [](K7Call& t) {
         NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
         t.runUntilIdle();
       },
       1, true},
      {"an owner hanging up before talk", "0",
       [](K7Call& t) {
         t.answer();
         t.tap(t.screen->rightRightBtn);
       },
       1, true},
      {"an owner hanging up after talk was accepted", "0",
       [](K7Call& t) {
         t.answer();
         t.paramsWithMode(2);
         t.reply(1100, 1);
         t.tap(t.screen->rightRightBtn);
       },
       0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    camera->permission = c.permission;
    seen = web.requests().size();
    show();
    c.act(*this);
    runForMs(300);
    ASSERT_TRUE(
        foundation().runUntil([&] { return asked("/deviceManage/deviceK7Push.do").size() >= c.stopRings; }, 3000));
    EXPECT_EQ(asked("/deviceManage/deviceK7Push.do").size(), c.stopRings);
    EXPECT_EQ(!onTop(), c.leaves);
    screen.reset();
    nav.reset();
    window()->setRootViewController(nullptr);
    runUntilIdle();
  }
}

TEST_F(K7Call, TheRingOffCheckOpensTheVideoOnlyWhileTheCallWasNotStoppedAfterItsAlarm) {
  struct Case {
    const char* name;
    double ringOffFromAlarm;  // seconds; NAN: the service fails
    bool withAlarmTime;
    bool opens;
  };
  const Case cases[] = {
      {"stopped long before this call", -3600, true, true},
      {"stopped at the alarm's second", 0, true, false},
      {"stopped after the alarm", 30, true, false},
      {"no alarm time to compare", 30, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double alarm = now() - 5;
    ringOffTime = timeText(alarm + c.ringOffFromAlarm);
    Json::Value extra(Json::objectValue);
    extra["atime"] = c.withAlarmTime ? timeText(alarm) : "";
    show(extra);
    tap(screen->rightBtn);
    ASSERT_TRUE(foundation().runUntil([&] { return screen->openSmart || !onTop(); }, 5000));
    EXPECT_EQ(screen->openSmart, c.opens);
    EXPECT_EQ(onTop(), c.opens);
    if (c.opens) {
      EXPECT_FALSE(screen->leftLeftBtn->isHidden());
      ASSERT_TRUE(foundation().runUntil([&] { return !asked("/alarmManage/alarmUpdateReadstatus.do").empty(); }, 3000));
      EXPECT_EQ(asked("/alarmManage/alarmUpdateReadstatus.do").back()["alarmGuid"], "call-1");
    }
    screen.reset();
    nav.reset();
    window()->setRootViewController(nullptr);
    seen = web.requests().size();
    runUntilIdle();
  }
}

TEST_F(K7Call, AnAnsweredCallHidesItsPictureUnderTheShellsAlarmAlertAndShowsItOnceTheAlertIsAnswered) {
  show();
  // Ringing: the call is not the shell's video page yet.
  EXPECT_EQ(app->appDelegateVideoDelegate(), nullptr);
  answer();
  ASSERT_EQ(app->appDelegateVideoDelegate(), screen);
  // The shell is free to show an alarm alert once the call no longer holds pop-ups back.
  NSUserDefaults::standardUserDefaults().setBool(false, "HVSmart");
  facade->clear();
  const std::string alarm = R"({"atype":"5","dguid":"HV100009"})";
  app->dealWithCurrentAlarm(std::vector<uint8_t>(alarm.begin(), alarm.end()), 0);
  runUntilIdle();
  EXPECT_EQ(facade->count("video hidden 1"), 1u);
  app->alertViewClickedButtonAtIndex(107, 0);  // an answer to another alert leaves the picture hidden
  EXPECT_EQ(facade->count("video shown 1"), 0u);
  app->alertViewClickedButtonAtIndex(101, 0);
  EXPECT_EQ(facade->count("video shown 1"), 1u);
  app->alertViewClickedButtonAtIndex(101, 0);  // shown once
  EXPECT_EQ(facade->count("video shown 1"), 1u);
}

TEST_F(K7Call, AnOwnedTwoWayCameraTalksOnItsParametersAndASharedOneOnlyListens) {
  show();
  answer();
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("send 1 1001 0") == 1; }, 5000));
  EXPECT_EQ(facade->count("op 1 8 -1"), 1u) << "the scene picture first";
  facade->clear();
  paramsWithMode(2);
  runUntilIdle();
  EXPECT_TRUE(screen->pressSayBtn->isSelected());
  EXPECT_EQ(screen->pressBtnLabel->text(), "Tap to stop talking");
  EXPECT_EQ(facade->count("op 1 3 1"), 1u);
  EXPECT_EQ(facade->count("send 1 1100 2"), 1u);
  EXPECT_TRUE(screen->talking);
  reply(1100, 1);
  EXPECT_TRUE(screen->talkSuccess);
  EXPECT_TRUE(screen->showView->isTalking);
  EXPECT_FALSE(screen->isOpenTalking);

  screen.reset();
  nav.reset();
  window()->setRootViewController(nullptr);
  runUntilIdle();
  camera->permission = "1";
  show();
  answer();
  facade->clear();
  paramsWithMode(2);
  EXPECT_EQ(facade->count("send 1 1100 2"), 0u);
  EXPECT_EQ(facade->count("op 1 3 1"), 1u) << "a shared camera only listens";
}

TEST_F(K7Call, ARemoteCloseWaitsForAPendingTalkStartAtMostTenSeconds) {
  show();
  answer();
  paramsWithMode(1);  // single direction: the start sends nothing and no reply ever comes
  ASSERT_TRUE(screen->isOpenTalking);
  NSNotificationCenter::defaultCenter().postNotificationName("CloseK7Video");
  runForMs(9900);
  EXPECT_TRUE(onTop()) << "still waiting";
  runForMs(200);
  EXPECT_FALSE(onTop()) << "the wait is bounded";

  screen.reset();
  nav.reset();
  window()->setRootViewController(nullptr);
  runUntilIdle();
  show();
  answer();
  paramsWithMode(1);
  NSNotificationCenter::defaultCenter().postNotificationName("CloseK7Video");
  runForMs(1000);
  EXPECT_TRUE(onTop());
  reply(1100, 0);  // the reply ends the wait at once
  EXPECT_FALSE(onTop());
}

TEST_F(K7Call, ACapturePlaysOnlyWithVideoAndWithTheAlbumAllowed) {
  show();
  tap(screen->leftLeftBtn);
  EXPECT_EQ(facade->count("op 1 1 -1"), 0u);
  answer();
  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  tap(screen->leftLeftBtn);
  EXPECT_EQ(facade->count("op 1 1 -1"), 0u);
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  tap(screen->leftLeftBtn);
  EXPECT_EQ(facade->count("op 1 1 -1"), 1u);
  std::vector<uint8_t> px(32 * 24 * 4, 128);
  screen->captureImageCallBack(UIImage::imageWithRGBA(px.data(), 32, 24, 32 * 4));
  runUntilIdle();
  const std::string day =
      tv::sandbox::documents() + "/u7/PELLIX_Capture/" + HVPhotoOperationHelper::dayFolderName(now());
  ASSERT_TRUE(std::filesystem::is_directory(day));
  EXPECT_FALSE(std::filesystem::is_empty(day));
}

TEST_F(K7Call, AClassicCameraStartsItsVoiceChatWithListeningOffWhenItsTextChatAnswers) {
  camera->constyle = "0";
  show();
  answer();
  EXPECT_EQ(facade->count("cmd 1 80"), 2u) << "the text-chat channel, asked twice";
  facade->clear();
  screen->RequestTextChatStatusCallBack(1, 1);
  runUntilIdle();
  const auto calls = facade->calls();
  const std::vector<std::string> want = {"ntd set", "basic 1 1027", "op 1 3 0", "op 1 4 64"};
  EXPECT_EQ(calls, want);
}

TEST_F(K7Call, AConnectedClassicCameraLeavesOnItsDisconnectReportOrAtTheLatestTenSecondsAfterTheHangUp) {
  camera->constyle = "0";
  for (const bool reported : {true, false}) {
    SCOPED_TRACE(reported ? "reported" : "never reported");
    show();
    answer();
    ASSERT_EQ(screen->showView->videoStatus, 3);
    tap(screen->rightRightBtn);
    runForMs(1000);
    EXPECT_TRUE(onTop()) << "the connection is still up";
    if (reported) {
      screen->ConnectMessageCallBackMath("", 1, 2);
      runUntilIdle();
      EXPECT_FALSE(onTop());
    } else {
      runForMs(8900);
      EXPECT_TRUE(onTop());
      runForMs(200);
      EXPECT_FALSE(onTop());
    }
    screen.reset();
    nav.reset();
    window()->setRootViewController(nullptr);
    runUntilIdle();
  }
}

TEST_F(K7Call, TheCallTimeIsThePlainCentredClockUnderTheVideoAndTheBadgeGetsItsOwnLookBackOnHangUp) {
  show();
  answer();
  runForMs(1100);
  // The time a person reads stands centred on the tip's centre (the page's middle), in the 20 rows under its top.
  ASSERT_NO_FATAL_FAILURE(callcheck::expectPlainClockCentredOn(
      screen->view(), window(), screen->view()->bounds().size.width, 20, screen->tipLabel->center().x));
  screen->closeSmart();
  runUntilIdle();
  callcheck::expectRecordingLookBack();
}

// A ring that comes while a player is turned (the live page in landscape) shows the call page upright, laid out
// as over an upright page: the page takes portrait alone and builds its picture and texts once, as it loads.
TEST_F(K7Call, ARingOverATurnedPlayerShowsThePageUprightAndLaidOutForIt) {
  // The live page as the shell knows it, which lets it turn.
  class TurnedPlayer : public ShellNamedScreen {
   public:
    TurnedPlayer() : ShellNamedScreen("HVVideoViewController", Json::Value()) {}
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
    bool shouldAutorotate() const override { return true; }
  };
  auto player = std::make_shared<TurnedPlayer>();
  nav = DEMONavigationController::withRoot(player);
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  runUntilIdle();
  auto& application = UIApplication::sharedApplication();
  ASSERT_TRUE(application.rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
  show(Json::Value(), player);
  runForMs(100);
  EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
  const CGRect picture = screen->image->frame(), title = screen->tipLabel->frame();
  EXPECT_LE(CGRectGetMaxY(picture), title.origin.y) << "the title lies over the camera's picture";
  EXPECT_NEAR(picture.origin.x + picture.size.width / 2, window()->bounds().size.width / 2, 0.5);
  EXPECT_NEAR(title.origin.x + title.size.width / 2, window()->bounds().size.width / 2, 0.5);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "k7_call_ring"));
  tap(screen->leftBtn);  // ignored: the ring stops and the page leaves
  EXPECT_FALSE(onTop());
}

TEST_F(K7Call, TheRingAndCallPagesInEnglish) {
  show();
  runForMs(100);
  // The title's caller line is large and white, the rest grey, each run ending where its line does.
  auto title = screen->tipLabel->attributedText();
  ASSERT_TRUE(title);
  const std::string text = title->string();
  const unsigned long head = static_cast<unsigned long>(text.find('\n'));
  ASSERT_NE(text.find('\n'), std::string::npos);
  auto colourAt = [&](unsigned long i) {
    auto v = title->attributesAtIndex(i)[NSForegroundColorAttributeName];
    return std::get<std::shared_ptr<UIColor>>(v)->red;
  };
  EXPECT_EQ(colourAt(0), 1.0);
  EXPECT_EQ(colourAt(head - 1), 1.0);
  EXPECT_NEAR(colourAt(head + 1), 165 / 255.0, 1e-9);
  EXPECT_NEAR(colourAt(title->length() - 1), 165 / 255.0, 1e-9) << "the last word keeps the line's colour";
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "k7_call_ring"));
  answer();
  screen->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "k7_call_answered"));
}

}  // namespace

// A newer page pushed over the call took the connection, text-data and voice-chat roles as it appeared: the K7
// page leaving (covered, hung up, sent to the background, or on a classic camera's failure result) leaves them to
// that page. A K7 page that still holds a role when it leaves by the same road gives it up, so no role points at a
// page that has gone. The video-save role, which the page never takes, stays with its holder on every road (the
// live page the call was answered over).
TEST_F(K7Call, LeavingGivesUpOnlyTheRolesThePageStillHolds) {
  struct NewerPage : UIViewController,
                     nbrNetWorkHelpDelegate,
                     nbrNetWorkHelpTextDataDelegate,
                     QLKAudioDelegate,
                     qlkVideoSaveDelegate {
    std::shared_ptr<RecordingBellFacade> facade;
    bool takesRoles = false;
    void viewWillAppear(bool animated) override {
      UIViewController::viewWillAppear(animated);
      if (!takesRoles) return;
      auto me = std::dynamic_pointer_cast<NewerPage>(shared_from_this());
      facade->setNbrNWHDelegate(me);
      facade->setNbrNWTDDelegate(me);
      facade->setQlkAudioDelegate(me);
      facade->setQlkVideoDelegate(me);
    }
  };
  struct Case {
    const char* road;
    const char* constyle;
    bool clearsConnection;
    bool clearsTextData;
    bool clearsAudio;
    bool leaves;  // off its stack afterwards
  };
  const Case cases[] = {
      {"covered", "1", false, true, false, false},
      {"hang-up", "1", true, true, false, true},
      {"background", "1", true, true, false, true},
      {"classic failure result", "0", true, false, true, false},
  };
  struct SavesVideo : qlkVideoSaveDelegate {};
  auto liveBelow = std::make_shared<SavesVideo>();
  for (const Case& c : cases) {
    for (const bool newerTakesRoles : {true, false}) {
      SCOPED_TRACE(std::string(c.road) + (newerTakesRoles ? ", the newer page took the roles" : ", roles held"));
      camera->constyle = c.constyle;
      show();
      answer();
      auto* asConnection = static_cast<nbrNetWorkHelpDelegate*>(screen.get());
      auto* asTextData = static_cast<nbrNetWorkHelpTextDataDelegate*>(screen.get());
      ASSERT_EQ(facade->nbrNWHDelegate().get(), asConnection);
      ASSERT_EQ(facade->nbrNWTDDelegate().get(), asTextData);
      auto* asAudio = static_cast<QLKAudioDelegate*>(screen.get());
      screen->changeAudioStatusWithStatus(1);  // listening takes the voice-chat role
      ASSERT_EQ(facade->qlkAudioDelegate().get(), asAudio);
      facade->setQlkVideoDelegate(liveBelow);
      const std::string road = c.road;
      // Holding its roles, the page leaves from the top, save when being covered is the road.
      auto newer = std::make_shared<NewerPage>();
      newer->facade = facade;
      newer->takesRoles = newerTakesRoles;
      if (newerTakesRoles || road == "covered") nav->pushViewController(newer, false);
      runUntilIdle();
      if (road == "hang-up") tap(screen->rightRightBtn);
      if (road == "background")
        NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
      if (road == "classic failure result") screen->ConnectMessageCallBackMath("", 1, 6);
      runUntilIdle();
      EXPECT_EQ(screen->isOnNavigationStack(), !c.leaves);
      if (newerTakesRoles) {
        EXPECT_EQ(facade->nbrNWHDelegate(), newer);
        EXPECT_EQ(facade->nbrNWTDDelegate(), newer);
        EXPECT_EQ(facade->qlkAudioDelegate(), newer);
        EXPECT_EQ(facade->videoSaveRole(), newer);
      } else {
        EXPECT_EQ(facade->nbrNWHDelegate().get(), c.clearsConnection ? nullptr : asConnection);
        EXPECT_EQ(facade->nbrNWTDDelegate().get(), c.clearsTextData ? nullptr : asTextData);
        EXPECT_EQ(facade->qlkAudioDelegate().get(), c.clearsAudio ? nullptr : asAudio);
        EXPECT_EQ(facade->videoSaveRole(), liveBelow);
      }
      facade->setNbrNWHDelegate({});
      facade->setNbrNWTDDelegate({});
      facade->setQlkAudioDelegate({});
      facade->setQlkVideoDelegate({});
      screen.reset();
      nav.reset();
      window()->setRootViewController(nullptr);
      runUntilIdle();
    }
  }
}
