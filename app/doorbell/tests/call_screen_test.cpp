// The door-bell call screen on the virtual clock with the facade's calls recorded: the ring, its time-out and
// its end when the page is taken away by another road, live mode, the call state through the connect results, talk with
// listening and the voice changer, the listen button's lock and the warning sound's notice; a ring that comes over the
// group pages in the side menu.
#include "app/doorbell/DoorbellScreens.h"
#include "app/doorbell/tests/call_fixture.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/tests/call_page_checks.h"
#include "platform/foundation/bundle.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/side_menu.h"
#include "testkit/uikit/legibility.h"

namespace {

using namespace calltest;

TEST_F(CallScreen, AnUnansweredRingTicksSixteenTimesTwoSecondsApartAndClosesAtThirtySeconds) {
  show(false);
  runForMs(100);
  EXPECT_EQ(vibrations(), 1u) << "the first tick comes as the screen appears";
  runForMs(28000);
  EXPECT_EQ(vibrations(), 15u);
  EXPECT_TRUE(onTop());
  facade->clear();
  runForMs(2000);
  EXPECT_EQ(vibrations(), 16u);
  EXPECT_FALSE(onTop());
  // Both roles are cleared before the channel closes, so the screen hears nothing of its own disconnect.
  const auto calls = facade->calls();
  const auto at = [&](const std::string& c) { return std::find(calls.begin(), calls.end(), c) - calls.begin(); };
  ASSERT_LT(at("disconnect 1"), long(calls.size()));
  EXPECT_LT(at("nwh none"), at("disconnect 1"));
  EXPECT_LT(at("ntd none"), at("disconnect 1"));
  EXPECT_EQ(status(), 4);
  runForMs(10000);
  EXPECT_EQ(vibrations(), 16u) << "the ring stopped with the screen";
}

TEST_F(CallScreen, LiveModeNeverRingsAndAReturnFromAPushedPageDoesNotRingAgain) {
  show(true);
  runForMs(40000);
  EXPECT_EQ(screen->_timer, nullptr);
  EXPECT_EQ(vibrations(), 0u);
  EXPECT_TRUE(onTop());

  screen.reset();
  nav.reset();
  runUntilIdle();
  show(false);
  runForMs(3000);
  const size_t before = vibrations();
  nav->pushViewController(std::make_shared<UIViewController>(), false);
  runForMs(4000);
  nav->popViewControllerAnimated(false);
  runForMs(100);
  // The ring went on under the pushed page and was not started a second time.
  EXPECT_EQ(vibrations(), before + 2);
  EXPECT_EQ(screen->holdTime, int64_t(before + 2));
}

// The ring sound the bell sound player plays now, or nil.
std::shared_ptr<AVAudioPlayer> ringing() {
  return callcheck::whilePlaying(QLKBellSoundHelper::shareBellSoundHelper().player);
}

// A ringing page that goes by another road than its own buttons takes its ring with it, and only its own: a
// sound the shell started after the page's last tick (an alarm) plays on.
TEST_F(CallScreen, ARingingPageTakenAwayByAnotherRoadEndsOnlyItsOwnRing) {
  auto& sound = QLKBellSoundHelper::shareBellSoundHelper();
  auto page = ringingPage([&] { show(false); }, screen, nav);
  page.ringing = ringing;
  page.playOther = [&] { sound.bellPlaySoundPath(NSBundle::mainBundle().pathForResource("cat", "WAV")); };
  page.stopSound = [&] { sound.stopSound(); };
  page.otherSound = "an alarm sound playing";
  callcheck::expectRingEndsOnEveryRoad(page);
}

// A newer call page pushed over a ringing one: the covered page rings on under it; taken off the stack from
// under the newer page, it ends its ring and leaves the newer page's sound playing.
TEST_F(CallScreen, AnOlderRingingPageTakenFromUnderANewerOneLeavesTheNewerRingPlaying) {
  show(false);
  auto older = screen;
  runForMs(1500);
  callcheck::expectCoveredRingEndsUnderNewer(
      {[&] {
         Json::Value p(Json::objectValue);
         p["alarmDict"]["dguid"] = kBell;
         screen = HVBellPushAlarmViewController::make(p);
         nav->pushViewController(screen, false);
       },
       [&] { return long(older->holdTime); }, [&] { return long(screen->holdTime); },
       [&] {
         nav->setViewControllers({nav->viewControllers().front(), screen}, false);
       },
       [&](int ms) { runForMs(ms); }, 1, ringing});
}

// The pages of a navigation stack, bottom first.
std::vector<UIViewController*> pages(const std::shared_ptr<UINavigationController>& nav) {
  std::vector<UIViewController*> out;
  for (const auto& vc : nav->viewControllers()) out.push_back(vc.get());
  return out;
}

// The ring runs out, or the tile's retry notice comes, while the user has a page open over the ringing call: the
// call ends and leaves the stack, and the page the user opened stays in front.
TEST_F(CallScreen, ARingEndingUnderACoveringPageTakesOnlyTheCallPageAway) {
  for (const char* road : {"the last tick", "bellPopOneViewController"}) {
    SCOPED_TRACE(road);
    show(false);
    runForMs(100);
    auto root = nav->viewControllers().front();
    auto over = std::make_shared<UIViewController>();
    nav->pushViewController(over, false);
    runUntilIdle();
    facade->clear();
    if (road == std::string("the last tick"))
      runForMs(30000);
    else
      NSNotificationCenter::defaultCenter().postNotificationName("bellPopOneViewController");
    runUntilIdle();
    const std::vector<UIViewController*> left = {root.get(), over.get()};
    EXPECT_EQ(pages(nav), left);
    EXPECT_FALSE(screen->isOnNavigationStack());
    EXPECT_EQ(facade->count("disconnect 1"), 1u) << "the call ended";
    const size_t ticks = vibrations();
    runForMs(4000);
    EXPECT_EQ(vibrations(), ticks) << "the ring ended";
    screen.reset();
    nav.reset();
    runUntilIdle();
  }
}

// A call page already popped by another road (its pop still running) that hears the tile's retry notice moves no
// other page: the one that came to the front stays.
TEST_F(CallScreen, ACallPageAlreadyOffItsStackPopsNothing) {
  for (const char* road : {"popped", "stack replaced"}) {
    SCOPED_TRACE(road);
    show(false);
    runForMs(100);
    auto root = nav->viewControllers().front();
    auto under = std::make_shared<UIViewController>();
    nav->setViewControllers({root, under, screen}, false);
    runUntilIdle();
    if (road == std::string("popped"))
      nav->popViewControllerAnimated(true);
    else
      nav->setViewControllers({root, under}, true);
    ASSERT_FALSE(screen->isOnNavigationStack());
    ASSERT_EQ(screen->navigationController(), nav) << "within the pop's animation";
    NSNotificationCenter::defaultCenter().postNotificationName("bellPopOneViewController");
    runForMs(1000);
    const std::vector<UIViewController*> left = {root.get(), under.get()};
    EXPECT_EQ(pages(nav), left);
    screen.reset();
    nav.reset();
    runUntilIdle();
  }
}

// A page opened over the ringing call took the connection and text-data roles: the ring running out under it (or
// the tile's retry notice) ends the call and leaves the roles to that page. A call page that still holds them when
// it leaves (uncovered, by the last tick or a hang-up) gives them up, so no role points at a page that has gone.
TEST_F(CallScreen, ACallLeavingGivesUpOnlyTheRolesItStillHolds) {
  struct CoveringPage : UIViewController, nbrNetWorkHelpDelegate, nbrNetWorkHelpTextDataDelegate {};
  struct Case {
    const char* road;
    bool covered;
  };
  for (const Case c : {Case{"the last tick", true}, Case{"bellPopOneViewController", true},
                       Case{"the last tick", false}, Case{"hang-up", false}}) {
    SCOPED_TRACE(std::string(c.road) + (c.covered ? ", covered" : ", uncovered"));
    show(false);
    runForMs(100);
    ASSERT_EQ(facade->nbrNWHDelegate().get(), static_cast<nbrNetWorkHelpDelegate*>(screen.get()));
    ASSERT_EQ(facade->nbrNWTDDelegate().get(), static_cast<nbrNetWorkHelpTextDataDelegate*>(screen.get()));
    std::shared_ptr<CoveringPage> over;
    if (c.covered) {
      over = std::make_shared<CoveringPage>();
      nav->pushViewController(over, false);
      runUntilIdle();
      facade->setNbrNWHDelegate(over);
      facade->setNbrNWTDDelegate(over);
    }
    facade->clear();
    const std::string road = c.road;
    if (road == "the last tick") runForMs(30000);
    if (road == "bellPopOneViewController")
      NSNotificationCenter::defaultCenter().postNotificationName("bellPopOneViewController");
    if (road == "hang-up") {
      tap(screen->rightBtn);  // answer
      connected();
      tap(screen->closeBellButton);
    }
    runUntilIdle();
    ASSERT_FALSE(screen->isOnNavigationStack());
    EXPECT_EQ(facade->count("disconnect 1"), 1u) << "the call ended";
    if (c.covered) {
      EXPECT_EQ(facade->nbrNWHDelegate(), over);
      EXPECT_EQ(facade->nbrNWTDDelegate(), over);
    } else {
      EXPECT_EQ(facade->nbrNWHDelegate(), nullptr);
      EXPECT_EQ(facade->nbrNWTDDelegate(), nullptr);
    }
    facade->setNbrNWHDelegate({});
    facade->setNbrNWTDDelegate({});
    screen.reset();
    nav.reset();
    runUntilIdle();
  }
}

TEST_F(CallScreen, AConfigurationRecordWithoutTypeAsksForLX4AndSelectsItsDayNightButton) {
  show(true);
  ASSERT_TRUE(foundation().runUntil([&] { return !screen->configMuDic.empty(); }, 5000));
  runUntilIdle();
  std::string query;
  for (const auto& r : web.requests())
    if (r.path == "/ThirdService/doorbell/config4APP") query = r.query;
  EXPECT_NE(query.find("deviceType=LX4"), std::string::npos) << query;
  EXPECT_NE(query.find("deviceGuid=M100001"), std::string::npos) << query;
  // "nDayNightMode" 1 is the day button, tag 301.
  for (long tag : {300, 301, 302})
    EXPECT_EQ(std::dynamic_pointer_cast<UIButton>(screen->moreDetailView->viewWithTag(tag))->isSelected(), tag == 301);
}

TEST_F(CallScreen, TheCallStateFollowsTheConnectResults) {
  struct Case {
    int result;
    long status;       // "bellStatus" after the result (from 2)
    bool retryLeaves;  // the tile's retry leaves instead of reconnecting
  };
  for (const Case c : {Case{2, 2, true}, Case{8, 2, true}, Case{10, 4, false}, Case{4, 4, true}}) {
    show(true);
    EXPECT_EQ(status(), 1);
    screen->ConnectMessageCallBackMath("", 1, 1);
    runUntilIdle();
    EXPECT_EQ(status(), 2);
    screen->ConnectMessageCallBackMath("", 1, c.result);
    runUntilIdle();
    EXPECT_EQ(status(), c.status) << c.result;
    EXPECT_EQ(screen->showVideoView->isLive, c.retryLeaves) << c.result;
    screen.reset();
    nav.reset();
    runUntilIdle();
  }
  show(true);
  connected();
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(screen->showVideoView->videoStatus, 3);
}

TEST_F(CallScreen, TalkOpensOnlyOnTheBellsYesAndTheVoicesCycleThroughUncleGirlAndPlain) {
  show(false);
  tap(screen->rightBtn);  // answer
  connected();
  EXPECT_TRUE(screen->listionBtn->isSelected()) << "an answered call listens from the first picture";
  // Listening is switched from a global queue: its operation has left before the talk's are counted.
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("op 1 3 1") == 1; }, 5000));
  facade->clear();
  tap(screen->chatBtn);
  const auto calls = facade->calls();
  const std::vector<std::string> want = {"isSendSound off", "op 1 3 0", "op 1 3 1", "send 1 1100 2", "voice 1"};
  EXPECT_EQ(calls, want);
  EXPECT_FALSE(screen->chatBtn->isSelected()) << "selected only on the bell's answer";
  reply(1100, 0);
  EXPECT_FALSE(screen->chatBtn->isSelected());
  tap(screen->chatBtn);
  reply(1100, 1);
  EXPECT_TRUE(screen->chatBtn->isSelected());
  EXPECT_NE(screen->chatAnimation, nullptr);
  for (int i = 0; i < 4; ++i) tap(screen->changeSoundBtn);
  const auto tones = facade->tones(3);
  ASSERT_EQ(tones.size(), 4u);
  EXPECT_FLOAT_EQ(float(tones[0]), -4.3f);
  EXPECT_FLOAT_EQ(float(tones[1]), 6.0f);
  EXPECT_FLOAT_EQ(float(tones[2]), 0.0f);
  EXPECT_FLOAT_EQ(float(tones[3]), -4.3f);
  // Ending the talk: close talk, the changer stops, listening stays on as it was before.
  facade->clear();
  tap(screen->chatBtn);
  EXPECT_EQ(facade->count("send 1 1101 2"), 1u);
  EXPECT_EQ(facade->count("op 1 3 0"), 0u);
  EXPECT_TRUE(screen->listionBtn->isSelected());
  EXPECT_EQ(screen->chatAnimation, nullptr);
}

TEST_F(CallScreen, ATalkBegunWithListeningOffEndsWithItOffAndTheListenButtonLocksForHalfASecond) {
  show(true);
  connected();
  runForMs(600);
  ASSERT_TRUE(screen->listionBtn->isSelected());
  tap(screen->listionBtn);
  EXPECT_FALSE(screen->listionBtn->isSelected());
  tap(screen->listionBtn);  // within 0.5 s: ignored
  EXPECT_FALSE(screen->listionBtn->isSelected());
  runForMs(600);
  tap(screen->chatBtn);
  EXPECT_TRUE(screen->listionBtn->isSelected()) << "talk listens";
  reply(1100, 1);
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("op 1 3 0") == 1; }, 5000)) << "the listen tap's";
  facade->clear();
  tap(screen->chatBtn);
  EXPECT_FALSE(screen->listionBtn->isSelected());
  EXPECT_EQ(facade->count("op 1 3 0"), 1u);
}

TEST_F(CallScreen, TheFirstConfirmedWarningOfTheProcessShowsTheNoticeAndTheNextOnlyToasts) {
  show(true);
  connected();
  tap(screen->alertBtn);
  EXPECT_EQ(facade->count("send 1 1098 4"), 1u);
  reply(1098, 1);
  EXPECT_TRUE(HVBellPushAlarmViewController::alertNoticeShown());
  EXPECT_NE(tk::findByText(UIApplication::sharedApplication().keyWindow(), "The door bell sounds its warning"),
            nullptr);
  tap(screen->alertBtn);
  reply(1098, 1);
  EXPECT_EQ(facade->count("send 1 1098 4"), 2u);
  EXPECT_NE(tk::findByText(UIApplication::sharedApplication().keyWindow(), "Warning sent"), nullptr);
  // Unanswered, the busy panel goes by itself ten seconds after the ask.
  const auto busy = [] {
    auto h = ProgressHUD::shared();
    return h && h->hud && h->hud->alpha() == 1 && h->window && !h->window->isHidden();
  };
  runForMs(4000);
  tap(screen->alertBtn);
  EXPECT_TRUE(busy());
  runForMs(9800);
  EXPECT_TRUE(busy());
  runForMs(400);
  EXPECT_FALSE(busy());
}

// The notice's card is laid out for the page as it lies when shown: a turn under it cut the card at the window's
// edge. The page stays as it lay until the notice's button, and a page that leaves takes its notice along.
TEST_F(CallScreen, TheWarningNoticeHoldsThePageAsItLiesUntilItsButtonOrTheLeave) {
  auto& device = UIDevice::currentDevice();
  const auto turn = [&](long o) {
    device.deviceDidTurn(o);
    runUntilIdle();
  };
  const auto notice = [] {
    for (auto& v : UIApplication::sharedApplication().keyWindow()->subviews())
      if (auto a = std::dynamic_pointer_cast<QLAlertView>(v); a && a->tag() == 800 && a->isOnShowing()) return a;
    return std::shared_ptr<QLAlertView>();
  };
  show(true);
  connected();
  turn(UIDeviceOrientationLandscapeLeft);
  ASSERT_TRUE(screen->isLand) << "a live bell page turns with the phone";
  turn(UIDeviceOrientationPortrait);
  ASSERT_FALSE(screen->isLand);

  tap(screen->alertBtn);
  reply(1098, 1);
  auto shown = notice();
  ASSERT_NE(shown, nullptr);
  turn(UIDeviceOrientationLandscapeLeft);
  EXPECT_FALSE(screen->isLand) << "turned under the notice laid out upright";
  turn(UIDeviceOrientationPortrait);
  tap(shown->buttonOther);
  EXPECT_EQ(notice(), nullptr);
  turn(UIDeviceOrientationLandscapeLeft);
  EXPECT_TRUE(screen->isLand) << "the notice's button lets the turns come again";
  turn(UIDeviceOrientationPortrait);

  // Shown again in a later process, then the page leaves under it.
  HVBellPushAlarmViewController::alertNoticeShown() = false;
  tap(screen->alertBtn);
  reply(1098, 1);
  ASSERT_NE(notice(), nullptr);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  EXPECT_EQ(notice(), nullptr) << "left over the page below, its button would answer no one";
  EXPECT_TRUE(device.isGeneratingDeviceOrientationNotifications());
}

TEST_F(CallScreen, ASharedBellGetsThePresetsAndTheOwnerItsRecordingsFirst) {
  struct Case {
    std::string permission;
    int recordings;
    long rows;
    long sendRow;
    std::string sent;
  };
  for (const Case& c : {Case{"1", 3, 4, 2, "send 1 1098 2"}, Case{"0", 3, 7, 4, "send 1 1098 1"}}) {
    HVDeviceManager::sharedInstance()->devDict[kBell]->permission = c.permission;
    const std::string folder = tv::sandbox::documents() + "/BellAlarmRecordSound";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < c.recordings; ++i) std::ofstream(folder + "/note" + std::to_string(i) + ".wav") << "x";
    show(false);
    tap(screen->rightBtn);
    connected();
    ASSERT_TRUE(
        foundation().runUntil([&] { return screen->soundNameMuArray.size() == size_t(4 + c.recordings); }, 5000));
    tap(screen->replyBtn);
    EXPECT_EQ(screen->tableViewNumberOfRowsInSection(*screen->replyTableView, 0), c.rows) << c.permission;
    // Every name shows whole in its row, the presets' long sentences too.
    for (long row = 0; row < c.rows; ++row) {
      auto cell = screen->tableViewCellForRowAtIndexPath(*screen->replyTableView, {0, row});
      ASSERT_TRUE(cell && !cell->contentView()->subviews().empty());
      auto name = std::dynamic_pointer_cast<UILabel>(cell->contentView()->subviews().front());
      ASSERT_TRUE(name);
      EXPECT_FALSE(name->currentLayout().truncated()) << name->text();
    }
    facade->clear();
    auto send = std::make_shared<UIButton>(CGRectZero);
    send->setTag(c.sendRow + 100);
    screen->sendButtonClick(send);
    runUntilIdle();
    EXPECT_EQ(facade->count(c.sent), 1u) << c.permission;
    EXPECT_EQ(screen->currentReply, c.sent.back() - '0');
    screen.reset();
    nav.reset();
    runUntilIdle();
    std::filesystem::remove_all(folder);
  }
}

TEST_F(CallScreen, ARecordingSentWithTalkOffOpensTalkStreamsAndAnUnreadableFileDoesNotLeaveTalkMuted) {
  const std::string folder = tv::sandbox::documents() + "/BellAlarmRecordSound";
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/hello.wav") << "not a wav";
  show(false);
  tap(screen->rightBtn);
  connected();
  ASSERT_TRUE(foundation().runUntil([&] { return screen->soundNameMuArray.size() == 5u; }, 5000));
  facade->clear();
  auto send = std::make_shared<UIButton>(CGRectZero);
  send->setTag(100);  // row 0: the recording
  screen->sendButtonClick(send);
  runUntilIdle();
  EXPECT_EQ(facade->count("isSendSound on"), 1u);
  EXPECT_EQ(facade->count("send 1 1100 2"), 1u) << "talk opens for the file";
  EXPECT_TRUE(screen->isSendSound);
  reply(1100, 1);
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("wav hello.wav close") == 1; }, 5000));
  // The send returned without its report: the flags are cleared, so the microphone is heard again.
  ASSERT_TRUE(foundation().runUntil([&] { return !screen->isSendConfigSound; }, 5000));
  EXPECT_FALSE(screen->isSendSound);
  EXPECT_EQ(facade->count("isSendSound off"), 1u);
}

TEST_F(CallScreen, DayAndNightIsWrittenToTheServiceThenToAPlayingBellAndTheStreamFollowsTheBellsReplies) {
  web.route("GET", "/doorbell/modifyConfig", tk::webOk("{}"));
  show(true);
  ASSERT_TRUE(foundation().runUntil([&] { return !screen->configMuDic.empty(); }, 5000));
  auto button = [&](long tag) { return std::dynamic_pointer_cast<UIButton>(screen->moreDetailView->viewWithTag(tag)); };
  // No video: the web write alone, the pressed button selected at once.
  tap(button(300));
  ASSERT_TRUE(foundation().runUntil([&] { return button(300)->isSelected(); }, 5000));
  EXPECT_FALSE(button(301)->isSelected());
  EXPECT_EQ(facade->count("send 1 1086 2"), 0u);
  std::string query;
  for (const auto& r : web.requests())
    if (r.path == "/doorbell/modifyConfig") query = r.query;
  EXPECT_NE(query.find("nDayNightMode=2"), std::string::npos) << query;
  EXPECT_NE(query.find("deviceGuid=M100001"), std::string::npos) << query;
  // Playing: the bell is told after the web write and its yes selects the button.
  connected();
  tap(button(302));
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("send 1 1086 0") == 1; }, 5000));
  EXPECT_TRUE(button(300)->isSelected()) << "unchanged until the bell answers";
  reply(1086, 1);
  EXPECT_TRUE(button(302)->isSelected());
  EXPECT_FALSE(button(300)->isSelected());
  // The parameter read's quality selects the stream button; a refused change keeps the selection.
  Json::Value params(Json::objectValue);
  params["result"] = 1;
  params["data"]["nMobileQuality"] = 1;
  screen->turnNetWorkHelpTextChatCallBack(1, 1001, params);
  runUntilIdle();
  EXPECT_TRUE(button(200)->isSelected());
  EXPECT_EQ(screen->currentStream, 1);
  tap(button(201));
  ASSERT_TRUE(foundation().runUntil([&] { return facade->count("send 1 1040 3") == 1; }, 5000));
  reply(1040, 0);
  EXPECT_TRUE(button(200)->isSelected());
  tap(button(201));
  reply(1040, 1);
  EXPECT_TRUE(button(201)->isSelected());
  EXPECT_EQ(
      NSUserDefaults::standardUserDefaults().objectForKey("DeviceParamInfo-1-M100001")["nMobileQuality"].asString(),
      "3");
}

TEST_F(CallScreen, TheRingAndAnsweredPagesInEnglish) {
  show(false);
  runForMs(100);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_call_ring"));
  tap(screen->rightBtn);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_call_answered"));
}

// The full-screen button lies on the video's bottom-right corner: its white sign keeps a backing of its own that
// reads over the brightest picture, in the place and size the page gives it.
TEST_F(CallScreen, TheFullScreenSignReadsOverAWhitePicture) {
  show(true);
  connected();
  auto button = screen->changeLandBtn;
  ASSERT_TRUE(button && !button->isHidden() && screen->showVideoView);
  const CGRect f = tk::frameIn(button, window());
  EXPECT_EQ(f.size.width, 24);
  EXPECT_EQ(f.size.height, 24);
  auto white = std::make_shared<UIView>(screen->showVideoView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  screen->showVideoView->addSubview(white);
  const auto shot = tv::renderView(window());
  // Beside the sign's strokes (its left edge, clear of the glyph) lies what the sign stands on.
  const tk::Rgb behind = tk::meanOver(*shot, CGRectMake(f.origin.x + 1, f.origin.y + 9, 2, 6));
  EXPECT_GE(tk::contrastRatio({255, 255, 255}, behind), 3.0);
}

TEST_F(CallScreen, AnAccountPushWithNumbersBeyondSixtyFourBitsNeitherEndsTheCallNorTheProgram) {
  show(true);
  const long before = status();
  for (const std::string body : {R"({"dguid":"M100001","atype":18446744073709551615,"other":"BellOffline"})",
                                 R"({"dguid":"M100001","atype":1e19,"atss":1e19})"}) {
    SCOPED_TRACE(body);
    app->dealWithCurrentAlarm(std::vector<uint8_t>(body.begin(), body.end()), 0);
    runUntilIdle();
    EXPECT_TRUE(onTop());
    EXPECT_EQ(status(), before);
  }
}

}  // namespace

namespace {

using namespace calltest;

// The call screen hides the navigation bar; answered and hung up, or left live by its back button, it gives the
// bar back to the page under it (the home list's title, side-menu and add buttons).
TEST_F(CallScreen, AHungUpCallGivesThePageUnderItItsNavigationBarBack) {
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live, left by its back" : "answered, hung up");
    show(live);
    ASSERT_TRUE(nav->isNavigationBarHidden());
    if (!live) tap(screen->rightBtn);  // answer
    connected();
    tap(live ? screen->backButton : screen->closeBellButton);
    ASSERT_TRUE(foundation().runUntil([&] { return !onTop(); }, 5000));
    runUntilIdle();
    EXPECT_FALSE(nav->isNavigationBarHidden());
    EXPECT_FALSE(nav->navigationBar()->isHidden());
    screen.reset();
    nav.reset();
    runUntilIdle();
  }
}

// A ring that comes while the live page is turned: the call page comes upright and laid out for it, its answer and
// hang-up inside the window, where a tap answers and hangs up. A live view opened over a turned page comes upright
// the same way (it turns only once it shows). Back in front, the live page hears the interface is upright again.
TEST_F(CallScreen, ARingOverATurnedLivePageComesUprightWithItsCallButtonsInTheWindow) {
  class TurnedLivePage : public ShellNamedScreen {
   public:
    TurnedLivePage() : ShellNamedScreen("HVVideoViewController", Json::Value()) {}
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
    bool shouldAutorotate() const override { return true; }
    void willRotateToInterfaceOrientation(UIInterfaceOrientation to, double) override { laidOutFor = to; }
    long laidOutFor = UIInterfaceOrientationPortrait;
  };
  auto& application = UIApplication::sharedApplication();
  for (const bool live : {false, true}) {
    SCOPED_TRACE(live ? "live view" : "ring");
    auto player = std::make_shared<TurnedLivePage>();
    nav = DEMONavigationController::withRoot(player);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    runUntilIdle();
    ASSERT_TRUE(application.rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
    ASSERT_EQ(player->laidOutFor, UIInterfaceOrientationLandscapeRight);
    Json::Value p(Json::objectValue);
    p["isLive"] = live;
    p["alarmDict"]["dguid"] = kBell;
    screen = HVBellPushAlarmViewController::make(p);
    nav->pushViewController(screen, true);  // as every opener pushes it
    runForMs(500);
    EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
    const CGRect shown = window()->bounds();
    EXPECT_LT(shown.size.width, shown.size.height);
    EXPECT_FALSE(screen->isLand);
    auto inWindow = [&](const std::shared_ptr<UIButton>& b) {
      const CGRect f = b->convertRectToView(b->bounds(), window());
      SCOPED_TRACE(b->accessibilityIdentifier());
      EXPECT_FALSE(b->isHidden());
      EXPECT_GE(f.origin.x, 0);
      EXPECT_GE(f.origin.y, 0);
      EXPECT_LE(f.origin.x + f.size.width, shown.size.width);
      EXPECT_LE(f.origin.y + f.size.height, shown.size.height);
    };
    tk::TouchInjector touch(window());
    if (live) {
      inWindow(screen->chatBtn);
      inWindow(screen->backButton);
      touch.tap(screen->backButton);
    } else {
      inWindow(screen->rightBtn);
      inWindow(screen->leftBtn);
      // A page that turns, opened over the ring and turned there, then left: the ring comes back upright as it was.
      const CGRect picture = screen->showVideoView->convertRectToView(screen->showVideoView->bounds(), window());
      auto over = std::make_shared<TurnedLivePage>();
      nav->pushViewController(over, false);
      ASSERT_TRUE(application.rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft));
      nav->popViewControllerAnimated(false);
      runForMs(500);
      EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
      EXPECT_EQ(screen->showVideoView->convertRectToView(screen->showVideoView->bounds(), window()), picture);
      inWindow(screen->rightBtn);
      inWindow(screen->leftBtn);
      touch.tap(screen->rightBtn);
      runUntilIdle();
      EXPECT_TRUE(screen->rightBtn->isHidden()) << "the tap did not answer";
      connected();
      inWindow(screen->closeBellButton);
      touch.tap(screen->closeBellButton);
    }
    EXPECT_TRUE(foundation().runUntil([&] { return !onTop(); }, 5000));
    runForMs(500);
    EXPECT_EQ(player->laidOutFor, UIInterfaceOrientationPortrait) << "the live page kept its landscape layout";
    screen.reset();
    nav.reset();
    window()->setRootViewController(nullptr);
    runUntilIdle();
  }
}

}  // namespace

namespace {

using namespace calltest;

// The group pages stand in for the main tabs as the side menu's content; a ring that comes while the new
// group's device picker is open goes on their stack: answered it plays, and the hang-up leaves to the picker
// with its navigation bar, the side menu still the window's root.
TEST_F(CallScreen, ARingOverTheGroupPagesIsPushedOnTheirStackAndItsHangUpLeavesToThePicker) {
  auto ui = std::make_shared<ShellUiPortImpl>();
  registerDoorbellScreens(*ui);
  ShellSettings settings;
  settings.bellConfigHost = app->settings().bellConfigHost;
  app = std::make_shared<AppDelegate>(nullptr, nullptr, ui, nullptr, settings);
  AppDelegate::setShared(app);
  auto picker = std::make_shared<UIViewController>();
  nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
  nav->pushViewController(picker, false);
  auto menu = SideMenuViewController::initWithContentViewControllerLeftMenuViewController(
      nav, std::make_shared<UIViewController>());
  app->window = window();
  window()->setRootViewController(menu);
  window()->makeKeyAndVisible();
  runUntilIdle();

  Json::Value ring(Json::objectValue);
  ring["dguid"] = kBell;
  ring["atype"] = "3101";
  app->QLKBellAlarmCallBack(ring);
  ASSERT_TRUE(foundation().runUntil(
      [&] {
        return (screen = std::dynamic_pointer_cast<HVBellPushAlarmViewController>(nav->topViewController())) != nullptr;
      },
      5000));
  runUntilIdle();
  EXPECT_EQ(window()->rootViewController(), menu);
  EXPECT_EQ(menu->contentViewController(), nav);
  tap(screen->rightBtn);  // answer
  connected();
  EXPECT_EQ(status(), 3);
  EXPECT_EQ(screen->showVideoView->videoStatus, 3);

  tap(screen->closeBellButton);
  ASSERT_TRUE(foundation().runUntil([&] { return nav->topViewController() == picker; }, 5000));
  runUntilIdle();
  EXPECT_EQ(window()->rootViewController(), menu);
  EXPECT_FALSE(nav->isNavigationBarHidden());
  EXPECT_FALSE(nav->navigationBar()->isHidden());
}

}  // namespace
