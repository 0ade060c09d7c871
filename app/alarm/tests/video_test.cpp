// The alarm video screen against a recording device on the virtual clock: the start of each device family, the
// progress and state reports, pause, go on and seek, the connection results, leaving (with the bounded wait of a
// connect-library leave), the list's opener, the controls' refusals, snapshot, recording and landscape, and the
// screen as a picture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "app/alarm/HVAlarmVideoController.h"
#include "app/alarm/tests/recording_video_device.h"
#include "app/devices/tests/call_over_page.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/tests/capture_popup_checks.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using Role = AlarmVideoDevice::Role;

Json::Value alarmRecord() {
  Json::Value m(Json::objectValue);
  m["aguid"] = "a1";
  m["dguid"] = "A123";
  m["atype"] = "8";
  m["atss"] = "2024-02-29 10:00:00";
  m["dcn"] = "2";
  m["avd"] = "/mnt/sd/rec/20240229/M01100000.mp4";
  return m;
}

Json::Value device(const std::string& constyle) {
  Json::Value d(Json::objectValue);
  d["deviceGuid"] = "A123";
  d["deviceName"] = "Garden";
  d["constyle"] = constyle;
  d["deviceSdcard"] = "1";
  return d;
}

std::shared_ptr<UIImage> solid(int w, int h) {
  std::vector<uint8_t> rgba(size_t(w * h * 4), 0);
  for (size_t i = 0; i < rgba.size(); i += 4) rgba[i] = rgba[i + 3] = 255;
  return UIImage::imageWithRGBA(rgba.data(), w, h, w * 4);
}

class AlarmVideo : public tk::UIKitTest {
 protected:
  AlarmVideo() {
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setBool(true, "netCon");
    d.setObject("u1", "userId");
    app = std::make_shared<AppDelegate>();
    AppDelegate::setShared(app);
    AlarmVideoDevice::override() = dev;
  }
  ~AlarmVideo() override {
    UIApplication::sharedApplication().rotateInterfaceTo(UIInterfaceOrientationPortrait);
    if (page) NSNotificationCenter::defaultCenter().removeObserver(page.get());
    page.reset();
    nav.reset();
    // The screen (and its shutter sound's player) goes before the test's clock does.
    window()->setRootViewController(nullptr);
    ProgressHUD::dismiss();
    runUntilIdle();
    AlarmVideoDevice::override().reset();
    HVAlarmVideoController::deviceConnector() = nullptr;
    AppDelegate::setShared(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(tv::sandbox::documents() + "/u1", ec);
  }

  // The screen of `constyle`'s family (empty: no device record, as the list opens it) in a navigation stack.
  void open(const std::string& constyle, bool isSecond = false, bool weChat = false) {
    Json::Value p(Json::objectValue);
    p["model"] = alarmRecord();
    p["selectLocalChannel"] = 1;
    p["alarmVideo"] = true;
    p["isSecond"] = isSecond;
    p["catStrameVideo"] = constyle == "1";
    p["weChatVideo"] = weChat;
    if (!constyle.empty()) p["deviceInfoModel"] = device(constyle);
    page = HVAlarmVideoController::make(p);
    if (!weChat) page->showView = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  // The device starts playing: state 100 and a first frame of `total`.
  void play(int total = 250) {
    page->remoteplaybackState(100);
    page->playBackvideoDataCallBackMath(1, total);
    runUntilIdle();
    ASSERT_TRUE(page->isPlaying);
  }
  bool onScreen(const std::string& key) { return tk::findByText(window(), alarms::text(key)) != nullptr; }
  bool gone() { return nav->topViewController() != page; }
  void tap(const std::shared_ptr<UIView>& v) {
    tk::TouchInjector(window()).tap(v);
    runUntilIdle();
  }

  std::shared_ptr<RecordingVideoDevice> dev = std::make_shared<RecordingVideoDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVAlarmVideoController> page;
};

TEST_F(AlarmVideo, ARelayFileOpensAtZeroAfterTheLiveStreamClosesAndLeavingClosesItAtOnce) {
  open("3", true);
  EXPECT_EQ(dev->count("relayCloseLive"), 1u);
  EXPECT_EQ(dev->count("relayOpen"), 0u) << "the file opens 0.2 s after the live stream closed";
  EXPECT_EQ(dev->holder(Role::RelayProgress), page);
  runForMs(150);
  EXPECT_EQ(dev->count("relayOpen"), 0u);
  runForMs(60);
  ASSERT_EQ(dev->count("relayOpen"), 1u);
  for (auto& c : dev->calls())
    if (c.name == "relayOpen") {
      EXPECT_EQ(c.channel, 1);
      EXPECT_EQ(c.a, 0);
      EXPECT_EQ(c.text, "/mnt/sd/rec/20240229/M01100000.mp4");
    }
  page->BackClick();
  EXPECT_EQ(dev->count("relayClose"), 1u);
  EXPECT_TRUE(gone()) << "the screen raises the end itself";
  EXPECT_EQ(dev->holder(Role::Connection), nullptr) << "a relay screen gives up its connection role";
}

TEST_F(AlarmVideo, EachFamilyStartsPausesGoesOnAndSeeksWithItsOwnCalls) {
  struct Case {
    const char* constyle;
    bool second;
    const char* start;
    const char* pause;
    const char* goOn;
    const char* seek;
  };
  for (const Case& c : {Case{"0", false, "classicPlay", "cmd55", "cmd56", "op6=12"},
                        Case{"1", false, "catPlay", "cat1028", "cat1029", "cat1030"},
                        Case{"3", true, "relayOpen", "relaySpeed", "relaySpeed", "relaySkip"}}) {
    SCOPED_TRACE(c.constyle);
    dev->clear();
    open(c.constyle, c.second);
    runForMs(300);
    ASSERT_EQ(dev->count(c.start), 1u);
    for (auto& call : dev->calls())
      if (call.name == "classicPlay" || call.name == "catPlay") {
        EXPECT_EQ(call.channel, 2) << "the alarm's channel";
      }
    play();
    dev->clear();
    tap(page->btnPause);
    EXPECT_TRUE(page->btnPause->isSelected());
    EXPECT_FALSE(page->goonPlay->isHidden());
    EXPECT_EQ(dev->order().back(), c.pause);
    tap(page->btnPause);
    EXPECT_FALSE(page->btnPause->isSelected());
    EXPECT_TRUE(page->goonPlay->isHidden());
    EXPECT_EQ(dev->order().back(), c.goOn);
    page->sliderTouchDown();
    page->fastForward(12.9);
    ASSERT_TRUE(foundation().runUntil([&] { return dev->count(c.seek) > 0; }));
    page->BackClick();
    runUntilIdle();
    page.reset();
  }
}

TEST_F(AlarmVideo, ASliderLetGoSeeksToItsWholePartAndNeverBelowOne) {
  for (auto [value, position] : {std::pair{0.0, 1}, {0.4, 1}, {1.0, 1}, {12.9, 12}, {249.99, 249}})
    EXPECT_EQ(HVAlarmVideoController::seekPosition(value), position) << value;
  open("0");
  play(250);
  dev->clear();
  page->sliderPlay->setValue(0);
  page->sliderPlay->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(dev->order(), std::vector<std::string>{"op6=1"});
}

TEST_F(AlarmVideo, SeekingWhilePausedGoesOnFirstOnlyOnAConnectLibraryDevice) {
  open("1");
  play();
  tap(page->btnPause);
  dev->clear();
  page->fastForward(40);
  EXPECT_EQ(dev->order(), (std::vector<std::string>{"cat1029", "cat1030"}));
  EXPECT_FALSE(page->btnPause->isSelected());
  page->BackClick();
  runUntilIdle();

  dev->clear();
  open("3", true);
  runForMs(300);
  play();
  tap(page->btnPause);
  dev->clear();
  dev->holdSkips();
  page->sliderTouchDown();
  page->fastForward(40);
  EXPECT_TRUE(page->goonPlay->isHidden());
  EXPECT_FALSE(page->btnPause->isSelected());
  // Until the skip is done the device's positions do not move the thumb.
  page->VTLGetDeviceVodProgressCallBack(3);
  runUntilIdle();
  EXPECT_NE(page->sliderPlay->value(), 3);
  dev->letSkipsGo();
  ASSERT_TRUE(foundation().runUntil([&] { return !page->isSlider; }));
  EXPECT_EQ(dev->order(), std::vector<std::string>{"relaySkip"});
  page->VTLGetDeviceVodProgressCallBack(41);
  runUntilIdle();
  EXPECT_EQ(page->sliderPlay->value(), 41);
}

// Frames the device sent before it took the pause still arrive after the tap: the page stays paused behind its
// cover until the person goes on.
TEST_F(AlarmVideo, FramesArrivingWhilePausedLeaveTheContinueCoverUp) {
  for (const char* constyle : {"0", "1"}) {
    SCOPED_TRACE(constyle);
    dev->clear();
    open(constyle);
    play();
    tap(page->btnPause);
    ASSERT_FALSE(page->goonPlay->isHidden());
    for (int i = 0; i < 3; ++i) page->playBackvideoDataCallBackMath(1, 250);
    runUntilIdle();
    EXPECT_TRUE(page->btnPause->isSelected());
    EXPECT_FALSE(page->goonPlay->isHidden());
    tap(page->goonPlay);
    EXPECT_FALSE(page->btnPause->isSelected());
    EXPECT_TRUE(page->goonPlay->isHidden());
    page->BackClick();
    page->remoteplaybackState(102);  // a connect-library device's answer to the stop
    runUntilIdle();
    runForMs(11000);  // past the bounded wait of a connect-library leave
    page.reset();
  }
}

TEST_F(AlarmVideo, AClassicEndShowsItsTextStopsTheRecordingTurnsToPortraitAndLeaves) {
  open("0");
  play(250);
  tap(page->btnRecVideo);
  ASSERT_TRUE(page->btnRecVideo->isSelected());
  UIDevice::currentDevice().setOrientation(UIDeviceOrientationLandscapeRight);
  dev->clear();
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_TRUE(onScreen("connectResultInfo_14"));
  EXPECT_EQ(page->sliderPlay->value(), page->sliderPlay->maximumValue);
  EXPECT_FALSE(page->btnRecVideo->isSelected());
  EXPECT_EQ(dev->count("recordStop"), 1u);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), UIDeviceOrientationPortrait);
  EXPECT_TRUE(gone());
  EXPECT_EQ(dev->count("liveView"), 1u) << "the tile goes back to the channel as its live view";
  EXPECT_EQ(dev->count("disconnect"), 0u);
  EXPECT_EQ(dev->holder(Role::RemotePlayback), nullptr);
}

// A call screen rung over the playing recording (it plays on under the call) is the page in front when the
// recording ends or fails there. The screen popped back to itself, which took the call away, and then switched the
// channel's sound off and handed its tile back on it, the call's channel by then. Covered by a call, the screen
// leaves from under it; on a channel the call has taken it leaves the channel alone, on its own channel it ends
// its listening and gives the tile back as before.
TEST_F(AlarmVideo, ItsEndUnderACallLeavesTheCallInFrontAndItsChannelAlone) {
  const struct {
    const char* road;
    int channel;
    int state;
  } rows[] = {
      {"the end on the call's channel", 1, 102},
      {"a failure on the call's channel", 1, 103},
      {"the end on its own channel", 2, 102},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.road);
    open("0");
    page->selectLocalChannel = r.channel;
    play(250);
    page->monitor(page->btnTalk);  // listening on
    ASSERT_TRUE(page->btnTalk->isSelected());
    auto call = std::make_shared<callover::CallOverPage>();
    nav->pushViewController(call, false);
    runUntilIdle();
    dev->clear();
    page->remoteplaybackState(r.state);
    runUntilIdle();
    EXPECT_EQ(nav->topViewController(), call) << "the call stays in front";
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the screen is off the stack";
    const bool own = r.channel != 1;
    EXPECT_EQ(dev->count("op3=0") > 0, own) << "listening ended on its own channel only";
    EXPECT_EQ(dev->count("liveView"), own ? 1u : 0u);
    call->expectIntact();
    callover::CallOverPage::hangUp();
    page.reset();
    nav.reset();
    runUntilIdle();
  }
}

TEST_F(AlarmVideo, APopUpScreenDisconnectsAtTheEndButNotOnAFailure) {
  auto tile = HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  int connects = 0;
  HVAlarmVideoController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>& d) {
    ++connects;
    EXPECT_EQ(d->deviceGuid, "A123");
    return tile;
  };
  open("0", false, true);
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(page->showView, tile);
  EXPECT_FALSE(window()->isUserInteractionEnabled()) << "no touches until the connection answers";
  EXPECT_EQ(dev->count("classicPlay"), 0u);
  page->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_TRUE(window()->isUserInteractionEnabled());
  EXPECT_EQ(dev->count("classicPlay"), 1u);
  page->remoteplaybackState(103);
  runUntilIdle();
  EXPECT_TRUE(gone());
  EXPECT_TRUE(onScreen("playbackerror"));
  EXPECT_EQ(dev->count("disconnect"), 0u);

  dev->clear();
  open("0", false, true);
  page->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  play();
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_TRUE(gone());
  EXPECT_EQ(dev->count("disconnect"), 1u);
  EXPECT_EQ(tile->videoStatus, 1);
}

TEST_F(AlarmVideo, ResultsAfterASuccessfulConnectionWaitASecond) {
  HVAlarmVideoController::deviceConnector() = [](const std::shared_ptr<DeviceInfoModel>&) {
    return HVVideoView::initWithFrame(CGRectMake(0, 0, 375, 254));
  };
  open("0", false, true);
  page->ConnectMessageCallBackMath("", 1, 1);
  page->ConnectMessageCallBackMath("", 1, 8);
  runUntilIdle();
  EXPECT_EQ(page->connectStatus, 1);
  runForMs(900);
  EXPECT_EQ(page->connectStatus, 1);
  runForMs(200);
  EXPECT_EQ(page->connectStatus, 8);
  EXPECT_TRUE(onScreen("connectResultInfo_8"));
}

TEST_F(AlarmVideo, ConnectionResultsByFamily) {
  // A classic break: the list's block, the recording stopped, back to the root.
  bool blocked = false;
  open("0");
  page->secondAbnormityBlock = [&] { blocked = true; };
  play();
  tap(page->btnRecVideo);
  page->ConnectMessageCallBackMath("", 1, 6);
  runUntilIdle();
  EXPECT_TRUE(blocked);
  EXPECT_EQ(dev->count("recordStop"), 1u);
  EXPECT_EQ(nav->viewControllers().size(), 1u);

  // A relay device's own result ends the playback as the back button does; it needs the device record.
  for (int type : {50, 26}) {
    blocked = false;
    dev->clear();
    open("3", true);
    page->secondAbnormityBlock = [&] { blocked = true; };
    page->ConnectMessageCallBackMath("", 1, type);
    runUntilIdle();
    EXPECT_TRUE(blocked) << type;
    EXPECT_EQ(dev->count("relayClose"), 1u) << type;
    EXPECT_TRUE(gone()) << type;
  }

  // A device that takes no further client, then a connect-library break.
  open("0");
  page->ConnectMessageCallBackMath("Client count limit", 1, 30);
  runUntilIdle();
  EXPECT_TRUE(onScreen("connectResultInfo_11"));
  EXPECT_FALSE(gone());
  for (int type : {6, 9, 13}) {
    dev->clear();
    open("1");
    page->ConnectMessageCallBackMath("", 1, type);
    runUntilIdle();
    EXPECT_EQ(dev->count("disconnect"), 1u) << type;
    EXPECT_TRUE(onScreen("connectResultInfo_abortiveDisConnect")) << type;
    EXPECT_EQ(nav->viewControllers().size(), 1u) << type;
  }
}

TEST_F(AlarmVideo, GoingOnWithALostClassicChannelConnectsAgain) {
  int connects = 0;
  HVAlarmVideoController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) {
    ++connects;
    return page->showView;
  };
  open("0");
  play();
  tap(page->btnPause);
  dev->connected = false;
  dev->clear();
  tap(page->btnPause);
  EXPECT_EQ(connects, 1);
  EXPECT_EQ(dev->count("cmd56"), 0u);
  for (auto& c : dev->calls())
    if (c.name == "isConnected") {
      EXPECT_EQ(c.text, "A123");
    }
  EXPECT_EQ(dev->holder(Role::Connection), page);
}

// Opened over a channel a door bell's call page took and disconnected before, the page connects its camera again
// and asks for the recording only after the connection's report; over a channel that carries the camera it asks at
// once and connects nothing.
TEST_F(AlarmVideo, OpenedOverAChannelThatNoLongerCarriesItsCameraItConnectsFirst) {
  int connects = 0;
  HVAlarmVideoController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) {
    ++connects;
    return page->showView;
  };
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "channel lost" : "channel kept");
    connects = 0;
    dev->connected = !lost;
    dev->clear();
    open("0");
    EXPECT_EQ(connects, lost ? 1 : 0);
    EXPECT_EQ(dev->count("classicPlay"), lost ? 0u : 1u);
    if (!lost) continue;
    dev->connected = true;
    page->ConnectMessageCallBackMath("", 1, 1);
    runUntilIdle();
    EXPECT_EQ(dev->count("classicPlay"), 1u);
  }
}

// Left before its camera's connection answers (a back at once after "Watch video"): the page's leave tells the
// camera to stop, and the connection's report that comes after must not start the recording the page has left.
TEST_F(AlarmVideo, LeftBeforeTheConnectionAnswersItStartsNoRecordingAfterItsStop) {
  HVAlarmVideoController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) { return page->showView; };
  dev->connected = false;
  dev->clear();
  open("0");
  EXPECT_EQ(dev->count("classicPlay"), 0u);
  page->BackClick();
  runUntilIdle();
  EXPECT_TRUE(gone());
  dev->connected = true;
  page->ConnectMessageCallBackMath("", 1, 1);
  runUntilIdle();
  EXPECT_EQ(dev->count("classicPlay"), 0u) << "a start after the page's stop";
}

// A door bell's call page answered over the page connects the bell on the page's channel and disconnects it as it
// goes: the recording stood black under its pause button, its end never coming. Shown again over a channel that no
// longer carries its device, the page shows itself paused without telling the channel anything, and going on
// connects again; the manager's new tile takes the old one's place on screen, or the pictures went nowhere.
TEST_F(AlarmVideo, ShownAgainOverALostChannelItHoldsPausedAndGoingOnConnectsANewTileInTheOldOnesPlace) {
  std::shared_ptr<HVVideoView> fresh;
  HVAlarmVideoController::deviceConnector() = [&](const std::shared_ptr<DeviceInfoModel>&) {
    fresh = HVVideoView::initWithFrame(CGRectMake(0, 0, 10, 10));
    return fresh;
  };
  for (const bool lost : {false, true}) {
    SCOPED_TRACE(lost ? "channel lost" : "channel kept");
    open("0");
    play();
    nav->pushViewController(std::make_shared<UIViewController>(), false);
    runUntilIdle();
    dev->connected = !lost;
    dev->clear();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(page->btnPause->isSelected(), lost);
    EXPECT_EQ(!page->goonPlay->isHidden(), lost);
    EXPECT_EQ(dev->count("cmd55"), 0u) << "nothing is sent to the channel";
  }
  auto old = page->showView;
  const CGRect place = old->frame();
  tap(page->btnPause);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(page->showView, fresh);
  EXPECT_EQ(fresh->superview(), page->view());
  EXPECT_EQ(fresh->frame(), place);
  EXPECT_FALSE(old->superview());
  EXPECT_EQ(page->goonPlay->superview(), fresh);
  EXPECT_EQ(dev->holder(Role::Connection), page);
}

TEST_F(AlarmVideo, LeavingABrokenConnectionPopsAtOnceAndTheTileWaitsForTheScreenBelow) {
  open("0");
  page->ConnectMessageCallBackMath("", 1, 6);
  runUntilIdle();
  // Back at the root already; a screen still on top when the break comes leaves by its button.
  open("0");
  page->connectStatus = 6;
  page->BackClick();
  runUntilIdle();
  EXPECT_TRUE(gone());
  EXPECT_EQ(dev->count("cmd54"), 0u);
  EXPECT_EQ(page->showView->tipString, alarms::text("video_connecting"));
}

TEST_F(AlarmVideo, AConnectLibraryLeaveWaitsForTheDeviceAtMostTenSeconds) {
  open("1");
  play();
  dev->clear();
  page->BackClick();
  EXPECT_EQ(dev->count("hidePlayback"), 1u);
  EXPECT_EQ(dev->count("cat1027"), 1u);
  EXPECT_FALSE(gone()) << "the device's end report removes the screen";
  runForMs(9000);
  EXPECT_FALSE(gone());
  runForMs(1100);
  EXPECT_TRUE(gone());
  EXPECT_EQ(dev->count("realtime"), 1u) << "live media is ordered again";

  // Answered in time: the end report leaves.
  dev->clear();
  open("1");
  play();
  page->BackClick();
  page->remoteplaybackState(102);
  runUntilIdle();
  EXPECT_TRUE(gone());
  runForMs(11000);
  EXPECT_EQ(dev->count("realtime"), 1u) << "the time-out does nothing after the answer";

  // Never connected: the stop goes from a global queue and the screen pops.
  dev->clear();
  open("1");
  page->connectStatus = 0;
  page->BackClick();
  ASSERT_TRUE(foundation().runUntil([&] { return gone(); }));
  EXPECT_EQ(dev->count("cat1027"), 1u);
}

// A library thread's delegate call locks the screen's role and can hold its last reference when the screen has
// left meanwhile: the screen then goes on that thread, and its continue cover, on the tile that outlives it, must
// leave the tile on the main queue (the view tree is the main thread's; the test build aborts otherwise).
TEST_F(AlarmVideo, ReleasedLastOnALibraryThreadItsCoverLeavesTheTileOnTheMainQueue) {
  open("1");
  play();
  const auto tile = page->showView;
  const std::weak_ptr<UIView> cover = page->goonPlay;
  ASSERT_EQ(cover.lock()->superview(), tile);
  nav->popViewControllerAnimated(false);
  runUntilIdle();
  ASSERT_EQ(page.use_count(), 1) << "only the library thread's call holds the screen now";
  std::thread([last = std::move(page)]() mutable { last.reset(); }).join();
  runUntilIdle();
  EXPECT_TRUE(cover.expired()) << "the cover is off the tile";
  for (const auto& v : tile->subviews()) EXPECT_NE(v->accessibilityIdentifier(), "goonPlay");
}

TEST_F(AlarmVideo, ThePushOpenersConnectionStyleDecidesTheFamily) {
  // The push opener marks every style but "0" as connect-library; the record's style wins.
  Json::Value p(Json::objectValue);
  p["model"] = alarmRecord();
  p["weChatVideo"] = true;
  p["catStrameVideo"] = true;
  p["deviceInfoModel"] = device("3");
  auto vc = HVAlarmVideoController::make(p);
  EXPECT_FALSE(vc->catStrameVideo);
  EXPECT_TRUE(vc->isSecond);
  p["deviceInfoModel"] = device("1");
  vc = HVAlarmVideoController::make(p);
  EXPECT_TRUE(vc->catStrameVideo);
  EXPECT_FALSE(vc->isSecond);
}

TEST_F(AlarmVideo, ControlsRefuseWhileNothingPlaysOrWhilePaused) {
  open("0");
  for (const auto& b : {page->btnTalk, page->btnCapture, page->btnRecVideo, page->btnPause}) {
    tap(b);
    EXPECT_TRUE(onScreen("Operation_video_alert"));
    runForMs(3500);
  }
  play();
  tap(page->btnPause);
  dev->clear();
  for (const auto& b : {page->btnTalk, page->btnCapture, page->btnRecVideo}) {
    tap(b);
    EXPECT_TRUE(onScreen("playbackdisenable"));
    EXPECT_FALSE(b->isSelected());
    runForMs(3500);
  }
  EXPECT_EQ(dev->order(), std::vector<std::string>{}) << "nothing reaches the device";
  // Full screen needs a connection in portrait.
  page->connectStatus = 0;
  tap(page->btnFullScreen);
  EXPECT_FALSE(page->isLandscape);
}

TEST_F(AlarmVideo, ListeningGoesOffWhenPausedAndAtTheEnd) {
  open("0");
  play();
  tap(page->btnTalk);
  EXPECT_TRUE(page->btnTalk->isSelected());
  EXPECT_EQ(dev->order().back(), "op3=1");
  tap(page->btnPause);
  EXPECT_FALSE(page->btnTalk->isSelected());
  EXPECT_EQ(dev->count("op3=0"), 1u);
}

TEST_F(AlarmVideo, ASnapshotIsSavedAndShownOnceWithThePhotoTipTheFirstTime) {
  open("0");
  play();
  tap(page->btnCapture);
  ASSERT_TRUE(foundation().runUntil([&] { return dev->count("op1=-1") == 1; }));
  ASSERT_EQ(dev->holder(Role::Capture), page);
  auto picture = solid(64, 36);
  page->captureImageCallBack(picture);
  ASSERT_TRUE(foundation().runUntil([&] { return page->saveImage != nullptr; }));
  EXPECT_EQ(dev->holder(Role::Capture), nullptr);
  const std::string folder = tv::sandbox::documents() + "/u1/PELLIX_Capture";
  ASSERT_TRUE(std::filesystem::exists(folder));
  size_t files = 0;
  for (auto& day : std::filesystem::directory_iterator(folder))
    for (auto& f : std::filesystem::directory_iterator(day)) files += f.path().extension() == ".jpg";
  EXPECT_EQ(files, 1u);
  EXPECT_EQ(page->captureShareView->superview() != nullptr, true);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("alarm-capture-showPhotoTip"));
  // A picture nobody asked for is not shown.
  page->needShowShareView = false;
  page->saveImage.reset();
  page->captureImageCallBack(picture);
  runForMs(500);
  EXPECT_EQ(page->saveImage, nullptr);
}

TEST_F(AlarmVideo, ARecordingOfFourSecondsIsDeletedAndALongerOneShowsItsPopUp) {
  const std::string dir = tv::sandbox::documents() + "/u1";
  std::filesystem::create_directories(dir);
  open("0");
  play();
  struct Case {
    int64_t ms;
    bool kept;
  };
  for (const Case& c : {Case{4000, false}, Case{4100, true}}) {
    SCOPED_TRACE(c.ms);
    const std::string file = dir + "/take" + std::to_string(c.ms) + ".mp4";
    std::ofstream(file) << "not a video";
    // Pressed without a touch's own time, so the take lasts exactly as long as the clock is moved.
    page->btnClick(page->btnRecVideo);
    EXPECT_EQ(dev->order().back(), "recordStart");
    EXPECT_TRUE(page->showView->isRecordingVideo());
    runForMs(c.ms);
    page->btnClick(page->btnRecVideo);
    EXPECT_EQ(dev->order().back(), "recordStop");
    page->saveLocalVideoPath(file, "PELLIX_Video");
    runUntilIdle();
    EXPECT_EQ(std::filesystem::exists(file), c.kept);
    if (c.kept) {
      EXPECT_EQ(page->recordVideoPath, file);
      EXPECT_EQ(page->captureShareView->videoPath, file);
      // No picture can be read from it: the share button hides and the last scene picture stands in.
      EXPECT_TRUE(page->captureShareView->shareButton->isHidden());
    } else {
      EXPECT_TRUE(onScreen("Operation_video_short_error"));
    }
    runForMs(3500);
  }
  EXPECT_TRUE(HVAlarmVideoController::hideShareButton(25u << 20, 10, true));
  EXPECT_FALSE(HVAlarmVideoController::hideShareButton((25u << 20) - 1, 299, true));
  EXPECT_TRUE(HVAlarmVideoController::hideShareButton(1000, 310, true));
}

TEST_F(AlarmVideo, FullScreenTurnsToLandscapeWithItsBarsAndBack) {
  open("0");
  play();
  tap(page->btnFullScreen);
  ASSERT_TRUE(page->isLandscape);
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("HVLand"));
  EXPECT_FALSE(page->landOperationView->isHidden());
  EXPECT_TRUE(page->operationView->isHidden());
  EXPECT_EQ(page->showView->frame().size.width, page->height);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_video_landscape"));
  // The bars slide away on a tap of the picture and come back on the next.
  page->showviewTap();
  EXPECT_LT(page->landscapeTopView->frame().origin.y, 0);
  page->showviewTap();
  EXPECT_EQ(page->landscapeTopView->frame().origin.y, 0);
  // A snapshot in landscape is a small bordered thumbnail beside the side bar, never the portrait pop-up.
  page->needShowShareView = true;
  page->saveImage = solid(64, 36);
  page->saveImageToAlbum(true);
  runForMs(600);
  ASSERT_TRUE(page->landCaptureView);
  EXPECT_EQ(page->landCaptureView->frame().size.width, 65);
  EXPECT_EQ(page->captureShareView->superview(), nullptr);
  tap(page->landBackBtn);
  EXPECT_FALSE(page->isLandscape);
  EXPECT_FALSE(page->operationView->isHidden());
}

// A snapshot's pop-up still up when the page turns by its full-screen button and back lies on the picture, whole
// and over none of the page's controls, for the rest of its time.
TEST_F(AlarmVideo, ASnapshotPopUpStaysInPlaceOverAFullScreenAndBack) {
  open("0");
  play();
  page->needShowShareView = true;
  page->saveImage = solid(64, 36);
  page->saveImageToAlbum(true);
  runForMs(300);
  ASSERT_TRUE(page->captureShareView->window());
  EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->showView, page->view(), window()), "");
  tap(page->btnFullScreen);
  ASSERT_TRUE(page->isLandscape);
  tap(page->landBackBtn);
  ASSERT_FALSE(page->isLandscape);
  runForMs(300);
  EXPECT_EQ(capturecheck::popUpOutOfPlace(page->captureShareView, page->showView, page->view(), window()), "");
  runForMs(3000);
}

// The continue strip lies on the video: its white text keeps a backing of its own that reads over the brightest
// picture.
TEST_F(AlarmVideo, TheContinueTextReadsOverAWhitePicture) {
  open("0");
  play();
  tap(page->btnPause);
  ASSERT_FALSE(page->goonPlay->isHidden());
  auto white = std::make_shared<UIView>(page->showView->bounds());
  white->setBackgroundColor(UIColor::whiteColor());
  page->showView->insertSubviewBelowSubview(white, page->goonPlay);
  const auto shot = tv::renderView(window());
  const auto text = page->goonPlay->goonlable;
  EXPECT_EQ(text->text(), alarms::text("goon_playing"));
  const tk::Rgb colour = tk::rgbOf(*text->textColor());
  EXPECT_EQ(colour.r + colour.g + colour.b, 3 * 255) << "white";
  EXPECT_EQ(text->font()->pointSize, 14);
  EXPECT_GE(tk::textContrast(*shot, text, window()), 4.5);
}

TEST_F(AlarmVideo, ThePortraitScreenAsAPicture) {
  open("0");
  play();
  runForMs(500);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_video"));
  tap(page->btnPause);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "alarm_video_paused"));
}

// An alarm's video opened from a push while the page in front is turned (the live page in landscape): the page
// comes upright, laid out for it, its controls inside the window.
TEST_F(AlarmVideo, OpenedOverATurnedPageItComesUprightWithItsControlsInTheWindow) {
  class TurnedLivePage : public ShellNamedScreen {
   public:
    TurnedLivePage() : ShellNamedScreen("HVVideoViewController", Json::Value()) {}
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskAllButUpsideDown; }
    bool shouldAutorotate() const override { return true; }
  };
  nav = DEMONavigationController::withRoot(std::make_shared<TurnedLivePage>());
  window()->setRootViewController(nav);
  window()->makeKeyAndVisible();
  runUntilIdle();
  auto& application = UIApplication::sharedApplication();
  ASSERT_TRUE(application.rotateInterfaceTo(UIInterfaceOrientationLandscapeRight));
  Json::Value p(Json::objectValue);
  p["model"] = alarmRecord();
  p["selectLocalChannel"] = 1;
  p["alarmVideo"] = true;
  p["weChatVideo"] = true;
  p["deviceInfoModel"] = device("0");
  page = HVAlarmVideoController::make(p);
  nav->pushViewController(page, true);  // as the push's road opens it
  runForMs(1000);
  EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
  const CGRect shown = window()->bounds();
  EXPECT_LT(shown.size.width, shown.size.height);
  for (const auto& b : {page->btnPause, page->btnFullScreen, page->btnCapture, page->btnRecVideo}) {
    ASSERT_TRUE(b);
    const CGRect f = b->convertRectToView(b->bounds(), window());
    EXPECT_GE(f.origin.x, 0);
    EXPECT_GE(f.origin.y, 0);
    EXPECT_LE(f.origin.x + f.size.width, shown.size.width);
    EXPECT_LE(f.origin.y + f.size.height, shown.size.height);
  }
  EXPECT_TRUE(application.rotateInterfaceTo(UIInterfaceOrientationLandscapeLeft)) << "it turns once it shows";
}

}  // namespace
