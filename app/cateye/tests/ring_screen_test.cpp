// The cat-eye's ring screen on the virtual clock with the facade's calls recorded: the ring and its ways out
// (its own and other roads), answering, the parameter read, the read mark, the connect results of both device
// kinds, the door opening through both gateway kinds and the snapshot.
#include <algorithm>
#include <filesystem>

#include "app/cateye/CatEyeKeys.h"
#include "app/cateye/GatewayFrames.h"
#include "app/cateye/HVSmartViewController.h"
#include "app/cateye/tests/cateye_fixture.h"
#include "app/uikit/Base64Helper.h"
#include "app/video/TwinkleView.h"
#include "app/video/tests/call_page_checks.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"

namespace {

using namespace cattest;

class RingScreen : public CatEyeTest {
 protected:
  RingScreen() {
    tv::audio::resetSystemSounds();
    web.route("GET", "/alarmManage/alarmUpdateReadstatus.do", tk::webOk("{}"));
  }
  ~RingScreen() override {
    if (screen) NSNotificationCenter::defaultCenter().removeObserver(screen.get());
    screen.reset();
    tv::audio::resetSystemSounds();
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
  }

  void show(const std::string& number = kStream, int channel = 1, const Json::Value& aguid = "ring-9") {
    Json::Value p(Json::objectValue);
    p["selectLocalChannel"] = channel;
    p["alarmDict"]["dguid"] = number;
    p["alarmDict"]["aguid"] = aguid;
    p["alarmDict"]["atype"] = 14;
    screen = HVSmartViewController::make(p);
    push(screen);
  }
  size_t vibrations() {
    auto s = tv::audio::playedSystemSounds();
    return size_t(std::count(s.begin(), s.end(), kSystemSoundID_Vibrate));
  }
  void tap(const std::shared_ptr<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  // Answers and brings the stream up: the stream information and the first picture.
  void answerAndStream() {
    tap(screen->openBtn);
    screen->sendStreamInfoChannel(1);
    screen->OutVideoFrameDataCallBack(1);
    runUntilIdle();
  }
  void params(const Json::Value& data) {
    Json::Value r = ok();
    r["data"] = data;
    screen->turnNetWorkHelpTextChatCallBack(1, 1001, r);
    runUntilIdle();
  }
  bool shows(const std::shared_ptr<UIView>& v) { return v && !v->isHidden(); }

  std::shared_ptr<HVSmartViewController> screen;
};

TEST_F(RingScreen, AnUnansweredRingTicksEveryTwoSecondsAndClosesOnTheTwentyThirdWithoutAdvertOrReadMark) {
  catEye(kStream, "1");
  NSUserDefaults::standardUserDefaults().setBool(false, cateye::kShowAD);
  show();
  runForMs(10);
  EXPECT_EQ(vibrations(), 1u) << "the first tick comes at once";
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kHVSmart));
  runForMs(43900);
  EXPECT_EQ(vibrations(), 22u);
  EXPECT_TRUE(onTop(screen));
  runForMs(200);
  EXPECT_EQ(vibrations(), 23u);
  EXPECT_FALSE(stacked(screen));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kHVSmart));
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kShowAD)) << "no advertisement";
  EXPECT_TRUE(queries(cateye::kReadMarkPath).empty());
  EXPECT_EQ(sdk->count("disconnect 1"), 0) << "nothing was connected";
  runForMs(10000);
  EXPECT_EQ(vibrations(), 23u) << "the ring went with the screen";
}

TEST_F(RingScreen, EveryWayOutBeforeAnsweringPopsAndOnlyIgnoringShowsTheAdvert) {
  catEye(kStream, "1");
  struct Case {
    const char* way;
    bool advertFlagBefore;
  };
  for (const Case c :
       {Case{"ignore", false}, Case{"ignore", true}, Case{"closeSmart", false}, Case{"background", false}}) {
    NSUserDefaults::standardUserDefaults().setBool(c.advertFlagBefore, cateye::kShowAD);
    show();
    const std::string way = c.way;
    if (way == "ignore") tap(screen->closeBtn);
    if (way == "closeSmart") NSNotificationCenter::defaultCenter().postNotificationName(cateye::kCloseSmart);
    if (way == "background")
      NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    runUntilIdle();
    EXPECT_FALSE(stacked(screen)) << way;
    // Every way sets the flag; only ignoring shows the advert (which needs the flag NO first).
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey(cateye::kShowAD)) << way;
    const size_t ticks = vibrations();
    runForMs(6000);
    EXPECT_EQ(vibrations(), ticks) << way << ": the ring stopped";
    screen.reset();
    runUntilIdle();
  }
}

// The ring sound the shared sound player plays now, or nil.
constexpr auto ringing = &callcheck::systemRinging;

// A ringing page that goes by another road than its own buttons takes its ring with it, and only its own: a
// sound another page started after the ring's last tick plays on.
TEST_F(RingScreen, ARingingPageTakenAwayByAnotherRoadEndsOnlyItsOwnRing) {
  catEye(kStream, "1");
  callcheck::RingingPage page;
  page.show = [&] {
    show();
    return nav;
  };
  page.stacked = [&] { return stacked(screen); };
  page.release = [&] {
    screen.reset();
    runUntilIdle();
  };
  page.runForMs = [&](int ms) { runForMs(ms); };
  callcheck::expectRingEndsOnEveryRoad(page);
}

// A newer call page pushed over a ringing one: the covered page rings on under it; taken off the stack from
// under the newer page, it ends its ring and leaves the newer page's sound playing.
TEST_F(RingScreen, AnOlderRingingPageTakenFromUnderANewerOneLeavesTheNewerRingPlaying) {
  catEye(kStream, "1");
  show();
  auto older = screen;
  runForMs(1500);
  callcheck::expectCoveredRingEndsUnderNewer({[&] { show(); }, [&] { return long(older->holdTime); },
                                              [&] { return long(screen->holdTime); },
                                              [&] {
                                                nav->setViewControllers({root, screen}, false);
                                              },
                                              [&](int ms) { runForMs(ms); }, 2});
}

// A newer page (the live page, a second ring) took the connection, video-save, talk and capture roles while the
// answered call was open: however the call ends, the newer page keeps them.
TEST_F(RingScreen, AnAnsweredCallLeavingAfterANewerPageTookTheRolesLeavesThemToIt) {
  struct NewerPage : nbrNetWorkHelpDelegate, qlkVideoSaveDelegate, QLKAudioDelegate, QLKNimbrelSDKCaptureDelegate {};
  struct Case {
    const char* road;
    const char* number;
    bool disconnects;
  };
  for (const Case c : {Case{"hang-up", kStream, true}, Case{"hang-up", kClassic, true},
                       Case{"background", kStream, true}, Case{"connect failure 2", kClassic, false}}) {
    SCOPED_TRACE(std::string(c.road) + " " + c.number);
    catEye(c.number, c.number == std::string(kClassic) ? "0" : "1");
    show(c.number);
    answerAndStream();
    ASSERT_EQ(sdk->nbrNWHDelegate(), screen);
    auto newer = std::make_shared<NewerPage>();
    sdk->setNbrNWHDelegate(newer);
    sdk->setQlkVideoDelegate(newer);
    sdk->setQlkAudioDelegate(newer);
    sdk->setCaptureDelegate(newer);
    sdk->clear();
    const std::string road = c.road;
    if (road == "hang-up") tap(screen->hangBtn);
    if (road == "background")
      NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    if (road == "connect failure 2") screen->ConnectMessageCallBackMath("", 1, 2);
    runUntilIdle();
    EXPECT_FALSE(stacked(screen));
    if (c.disconnects) {
      EXPECT_TRUE(runUntil([&] { return sdk->count("disconnect 1") == 1; }));
    }
    EXPECT_EQ(sdk->connection.lock(), newer);
    EXPECT_EQ(sdk->video.lock(), newer);
    EXPECT_EQ(sdk->audio.lock(), newer);
    EXPECT_EQ(sdk->capture.lock(), newer);
    screen.reset();
    runUntilIdle();
  }
}

TEST_F(RingScreen, AnsweringConnectsTheTileReadsTheParametersAndMarksTheAlarmRead) {
  catEye(kStream, "1");
  show(kStream, 3);  // the cache is keyed by channel 1 whatever the screen's channel
  tap(screen->openBtn);
  EXPECT_TRUE(screen->openSmart);
  EXPECT_TRUE(shows(screen->pressSayBtn) && shows(screen->captureBtn) && shows(screen->hangBtn));
  EXPECT_FALSE(shows(screen->openBtn) || shows(screen->closeBtn) || shows(screen->tipLabelOne));
  EXPECT_EQ(screen->showView->frame().size.width, screen->width);
  EXPECT_DOUBLE_EQ(screen->showView->frame().size.height, screen->width / 720 * 488);
  ASSERT_TRUE(runUntil([&] { return queries(cateye::kReadMarkPath).size() == 1; }));
  const std::string q = queries(cateye::kReadMarkPath)[0];
  for (const char* part : {"sid=sid-1", "deviceGuid=C100005", "alarmGuid=ring-9"})
    EXPECT_NE(q.find(part), std::string::npos) << q;
  sdk->clear();
  screen->sendStreamInfoChannel(3);
  ASSERT_TRUE(runUntil([&] { return sdk->count("send 3 1001 0") == 1; }));
  EXPECT_LT(sdk->at("op 3 8 -1"), sdk->at("send 3 1001 0")) << "the scene picture is asked for first";
  EXPECT_TRUE(screen->videoPlaying);
  Json::Value data(Json::objectValue);
  data["nChatMode"] = 2;
  params(data);
  EXPECT_EQ(cateye::cachedParams(kStream)["nChatMode"].asInt(), 2);
  EXPECT_EQ(screen->pressBtnLabel->text(), NSLocalizedString("click_start_talk"));
  // A reply without parameters takes the cache entry away.
  screen->turnNetWorkHelpTextChatCallBack(3, 1001, ok());
  runUntilIdle();
  EXPECT_TRUE(cateye::cachedParams(kStream).isNull());
}

TEST_F(RingScreen, AnAlarmIdBeyondSixtyFourBitsIsMarkedReadAsItsTextWhenAnswered) {
  catEye(kStream, "1");
  show(kStream, 1, Json::Value(1e19));
  tap(screen->openBtn);
  ASSERT_TRUE(runUntil([&] { return queries(cateye::kReadMarkPath).size() == 1; }));
  EXPECT_NE(queries(cateye::kReadMarkPath)[0].find("alarmGuid=1e%2B19"), std::string::npos)
      << queries(cateye::kReadMarkPath)[0];
}

TEST_F(RingScreen, ClassicResultsWriteTheSettingsAndOnlyResultsOneToTenActOnTheTile) {
  catEye(kClassic, "0");
  auto& d = NSUserDefaults::standardUserDefaults();
  show(kClassic);
  tap(screen->openBtn);
  screen->ConnectMessageCallBackMath("19", 1, 4);
  runUntilIdle();
  EXPECT_EQ(d.stringForKey(cateye::kErrorCode), "4");
  EXPECT_EQ(d.stringForKey(cateye::kStatus), "0");
  EXPECT_EQ(d.stringForKey(cateye::kErrorInfo), "Passwords is wrong");
  EXPECT_EQ(screen->showView->videoStatus, 1);
  d.setObject("kept", cateye::kErrorInfo);
  d.setObject("1", cateye::kStatus);
  screen->showView->videoStatus = 3;
  for (int type : {11, 0, -2}) {
    screen->ConnectMessageCallBackMath("3", 1, type);
    runUntilIdle();
    EXPECT_EQ(d.stringForKey(cateye::kErrorCode), std::to_string(type));
  }
  EXPECT_EQ(d.stringForKey(cateye::kErrorInfo), "kept");
  EXPECT_EQ(d.stringForKey(cateye::kStatus), "1");
  EXPECT_EQ(screen->showView->videoStatus, 3);
  EXPECT_TRUE(stacked(screen));
  // Result 2 leaves the call.
  screen->ConnectMessageCallBackMath("", 1, 2);
  runUntilIdle();
  EXPECT_FALSE(stacked(screen));
}

TEST_F(RingScreen, WithDebugOnAClassicResultWithATextShowsHowTheVideoConnected) {
  auto& d = NSUserDefaults::standardUserDefaults();
  struct Case {
    const char* number;
    bool debug;
    const char* text;
    bool notice;
  } cases[] = {{kClassic, true, "P2P", true},
               {kClassic, true, "", false},
               {kClassic, false, "P2P", false},
               {kStream, true, "P2P", false}};  // the connect library's results carry no such notice
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.number) + " " + c.text + (c.debug ? " debug" : ""));
    catEye(c.number, c.number == std::string(kClassic) ? "0" : "1");
    d.setBool(c.debug, cateye::kLogDebug);
    show(c.number);
    tap(screen->openBtn);
    ProgressHUD::dismiss();
    runUntilIdle();
    screen->ConnectMessageCallBackMath(c.text, 1, 5);
    runUntilIdle();
    EXPECT_EQ(hudShows() && hudText() == std::string("视频连接方式:") + c.text, c.notice) << hudText();
    ProgressHUD::dismiss();
    nav->popToRootViewControllerAnimated(false);
    NSNotificationCenter::defaultCenter().removeObserver(screen.get());
    screen.reset();
    runUntilIdle();
  }
  d.setBool(false, cateye::kLogDebug);
}

TEST_F(RingScreen, ConnectLibraryFailuresShowTheirTextOnTheTileAndCloseTheCall) {
  catEye(kStream, "1");
  struct Case {
    int type;
    const char* key;  // null: the call stays
  };
  for (const Case c : {Case{8, "connectErr30"}, Case{13, "device_online_false"}, Case{4, "connectResultInfo_4"},
                       Case{3, nullptr}, Case{1, nullptr}}) {
    show();
    tap(screen->openBtn);
    sdk->clear();
    auto tile = screen->showView;
    const int before = tile->videoStatus;
    screen->ConnectMessageCallBackMath("", 1, c.type);
    runUntilIdle();
    if (!c.key) {
      EXPECT_TRUE(stacked(screen)) << c.type;
      EXPECT_EQ(tile->videoStatus, c.type == 1 ? 3 : before) << c.type;
    } else {
      EXPECT_FALSE(stacked(screen)) << c.type;
      EXPECT_NE(tk::findByText(tile, NSLocalizedString(c.key)), nullptr) << c.type;
      EXPECT_TRUE(runUntil([&] { return sdk->count("disconnect 1") == 1; })) << c.type;
      EXPECT_LT(sdk->at("nwh none"), sdk->at("disconnect 1")) << "the role goes first";
    }
    screen.reset();
    runUntilIdle();
  }
}

TEST_F(RingScreen, ASharedCatEyeIsNeverLookedUpForALockAndGetsNoOpenDoorButton) {
  web.route("GET", cateye::kBinderDevicePath, tk::webOk(R"({"deviceGuid":"00124b0001a2b3c4","deviceUsername":"R1"})"));
  catEye(kStream, "1", "1");
  show();
  runForMs(500);
  EXPECT_TRUE(queries(cateye::kBinderDevicePath).empty());
  tap(screen->openBtn);
  EXPECT_EQ(screen->openLockBtn, nullptr);
  screen.reset();
  runUntilIdle();
  catEye(kStream, "1", "0");
  show();
  ASSERT_TRUE(runUntil([&] { return !screen->bindDeviceDict.isNull(); }));
  EXPECT_NE(queries(cateye::kBinderDevicePath)[0].find("deviceType=cat"), std::string::npos);
  tap(screen->openBtn);
  ASSERT_NE(screen->openLockBtn, nullptr);
  EXPECT_EQ(screen->openLockBtn->tag(), 105);
}

TEST_F(RingScreen, TheStandAloneGatewayGetsItsDeviceListRequestAndTheMatchingLockIsOpened) {
  // The frame of gateway R0001: number, message length, subsystem 18, command 28, the request message.
  const std::vector<uint8_t> want = {5, 82, 48, 48, 48, 49, 2, 0, 18, 28, 8, 28};
  EXPECT_EQ(cateye::gatewayPushFrame("R0001", 18, 28, cateye::deviceListExRequest()), want);
  web.route("GET", cateye::kBinderDevicePath,
            tk::webOk(R"({"deviceGuid":"00000000000ABCDE","deviceUsername":"r0001","devicePassword":"pw"})"));
  catEye(kStream, "1");
  show();
  ASSERT_TRUE(runUntil([&] { return !screen->bindDeviceDict.isNull(); }));
  answerAndStream();
  tap(screen->openLockBtn);
  ASSERT_EQ(account->count("push 5 " + Base64Helper::base64EncodedStringFrom(
                                           cateye::gatewayPushFrame("r0001", 18, 28, cateye::deviceListExRequest()))),
            1)
      << "a lower-case r is a stand-alone gateway too";
  EXPECT_TRUE(hudShows());
  auto reply = [&](uint8_t command, const std::vector<uint8_t>& message) {
    std::vector<uint8_t> frame(4 + message.size());
    frame[2] = 18;
    frame[3] = command;
    std::copy(message.begin(), message.end(), frame.begin() + 4);
    account->gateway.lock()->getDeviceListPushCallBack(7, frame);
    runUntilIdle();
  };
  // An unrelated report neither dismisses the HUD nor cancels its 30 s dismissal.
  reply(21, {8, 21});
  runForMs(20000);
  EXPECT_TRUE(hudShows());
  // The list: another device, then the lock (its address 0xABCDE, 16 digits once padded, upper case in the
  // binding) with two endpoints.
  auto device = [](uint64_t ieee, std::vector<uint8_t> endpoints) {
    std::vector<uint8_t> d = {0x11};
    for (int i = 0; i < 8; ++i) d.push_back(uint8_t(ieee >> (8 * i)));
    for (uint8_t e : endpoints) {
      d.push_back(0x2A);
      d.push_back(2);
      d.push_back(0x08);
      d.push_back(e);
    }
    std::vector<uint8_t> entry(2 + d.size());
    entry[0] = 0x1A;
    entry[1] = uint8_t(d.size());
    std::copy(d.begin(), d.end(), entry.begin() + 2);
    return entry;
  };
  std::vector<uint8_t> cnf = {0x08, 29, 0x10, 0};
  for (auto& e : {device(0x1234, {1}), device(0xABCDE, {8, 9})}) cnf.insert(cnf.end(), e.begin(), e.end());
  reply(29, cnf);
  EXPECT_FALSE(hudShows());
  EXPECT_EQ(locks->count("oneself 00000000000ABCDE r0001"), 1);
  ASSERT_NE(locks->lock, nullptr);
  EXPECT_EQ(locks->lock->IEEE_t, 0xABCDEu);
  EXPECT_EQ(locks->lock->endpointId, 8u);
  EXPECT_EQ(account->count("gateway none"), 1);
  runForMs(12000);
  EXPECT_FALSE(hudShows());
}

// The call leaves while the stand-alone gateway's answer to a door opening is still awaited: the busy panel, over
// the whole window, goes with the page rather than staying over the page that comes to the front (the page's
// time-out went with its other delayed work, and the answer reaches no page).
TEST_F(RingScreen, ACallLeavingWhileTheDoorOpeningWaitsTakesItsBusyPanelAlong) {
  for (const char* road : {"hang-up", "background"}) {
    SCOPED_TRACE(road);
    web.route("GET", cateye::kBinderDevicePath,
              tk::webOk(R"({"deviceGuid":"00000000000ABCDE","deviceUsername":"R0001","devicePassword":"pw"})"));
    catEye(kStream, "1");
    show();
    ASSERT_TRUE(runUntil([&] { return !screen->bindDeviceDict.isNull(); }));
    answerAndStream();
    tap(screen->openLockBtn);
    ASSERT_TRUE(hudShows()) << "the opening waits for the gateway";
    if (road == std::string("hang-up"))
      tap(screen->hangBtn);
    else
      NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
    runUntilIdle();
    EXPECT_FALSE(stacked(screen));
    EXPECT_FALSE(hudShows());
    screen.reset();
    runUntilIdle();
  }
}

TEST_F(RingScreen, TheOlderGatewayLogsInFirstAndOpensOnlyAfterASuccessfulLogin) {
  web.route("GET", cateye::kBinderDevicePath, tk::webOk(R"({"deviceGuid":"ABC","deviceUsername":"G77"})"));
  catEye(kStream, "1");
  show();
  ASSERT_TRUE(runUntil([&] { return !screen->bindDeviceDict.isNull(); }));
  tap(screen->openBtn);
  tap(screen->openLockBtn);
  EXPECT_TRUE(toasted("Operation_video_alert")) << "no door opening before the picture";
  EXPECT_EQ(locks->count("login G77"), 0);
  screen->sendStreamInfoChannel(1);
  screen->OutVideoFrameDataCallBack(1);
  runUntilIdle();
  tap(screen->openLockBtn);
  EXPECT_EQ(locks->count("login G77"), 1);
  locks->delegate().lock()->loginGateWay(0);
  runUntilIdle();
  EXPECT_EQ(locks->count("open ABC"), 0);
  locks->delegate().lock()->loginGateWay(1);
  runUntilIdle();
  EXPECT_EQ(locks->count("open ABC"), 1);
  EXPECT_EQ(locks->count("close prompts"), 0);
  // The operator's prompt lies on the window for this page: the hang-up takes it along.
  tap(screen->hangBtn);
  runUntilIdle();
  EXPECT_EQ(locks->count("close prompts"), 1);
}

// A call that handed no lock over closes no prompt another page may have up.
TEST_F(RingScreen, ACallThatOpenedNoLockClosesNoPromptWhenItLeaves) {
  catEye(kStream, "1");
  show();
  answerAndStream();
  tap(screen->hangBtn);
  runUntilIdle();
  EXPECT_FALSE(stacked(screen));
  EXPECT_EQ(locks->count("close prompts"), 0);
}

TEST_F(RingScreen, TwoSnapshotsWithinOneTickOfTheClockMakeTwoFilesInTodaysCaptureFolder) {
  catEye(kStream, "1");
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  show();
  tap(screen->captureBtn);
  EXPECT_TRUE(toasted("Operation_video_alert")) << "no snapshot before the stream";
  answerAndStream();
  tap(screen->captureBtn);
  EXPECT_EQ(sdk->count("op 1 1 -1"), 1);
  EXPECT_EQ(sdk->count("capture set"), 1);
  auto picture = UIImage::imageNamed("btn_openVideo_n");
  ASSERT_NE(picture, nullptr);
  screen->captureImageCallBack(picture);
  screen->captureImageCallBack(picture);
  runUntilIdle();
  EXPECT_TRUE(toasted("saveImage_success"));
  const std::string folder =
      tv::sandbox::documents() + "/" + HVSmartViewController::captureFolder("user-7", NSDate().timeIntervalSince1970());
  size_t files = 0;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) files += e.path().extension() == ".jpg";
  EXPECT_EQ(files, 2u) << folder;
  // A user id that would leave the documents folder stores nothing.
  EXPECT_EQ(HVSmartViewController::captureFolder("../x", 0), "");
  NSUserDefaults::standardUserDefaults().setObject("..", cateye::kUserId);
  screen->captureImageCallBack(picture);
  runUntilIdle();
  EXPECT_TRUE(toasted("saveImage_field"));
}

TEST_F(RingScreen, TheCallTimeIsThePlainCentredClockUnderTheVideoAndTheBadgeGetsItsOwnLookBackOnHangUp) {
  catEye(kStream, "1");
  show();
  answerAndStream();
  runForMs(1100);
  // The time a person reads stands centred on the tip's centre (the page's middle), in the clock's own rows.
  ASSERT_NO_FATAL_FAILURE(callcheck::expectPlainClockCentredOn(screen->view(), window(), screen->width,
                                                               TwinkleView::sharedInstance()->frame().size.height,
                                                               screen->tipLabelOne->center().x));
  tap(screen->hangBtn);
  callcheck::expectRecordingLookBack();
}

TEST_F(RingScreen, TheRingAndTheCallInEnglish) {
  catEye(kStream, "1");
  show();
  runForMs(100);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_ring"));
  tap(screen->openBtn);
  screen->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "cateye_call"));
}

}  // namespace
