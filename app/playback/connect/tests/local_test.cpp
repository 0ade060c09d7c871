// The local video player and its tool bar: the bar's first look and its play and pause reports; the page in
// landscape playing a file through the album's player container, whose controls act on the player, inset on
// notched screens, saving a copy into "PELLIX_Videos" with one answer per press, and closing by back, by the
// end of the file (0.8 s later), by "backWindow", by going to the background and by coming back, always
// releasing channel 1.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>

#include "app/devices/tests/call_over_page.h"
#include "app/devices/tests/recording_device.h"
#include "app/playback/connect/AVPlayerMedieViewController.h"
#include "app/playback/connect/VideoPlayerToolsView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class PressListener : public VideoPlayerToolsViewDelegate {
 public:
  std::vector<bool> presses;
  void playButtonWithStates(bool paused) override { presses.push_back(paused); }
};

TEST(VideoPlayerToolsView, StartsAtZeroAndReportsEachPress) {
  tk::UIKitScope ui;
  auto bar = VideoPlayerToolsView::initWithFrame(CGRectMake(0, 0, 667, 50));
  EXPECT_EQ(bar->cTime->text(), "00:00");
  EXPECT_EQ(bar->lTime->text(), "00:00");
  EXPECT_FALSE(bar->bCheck->isSelected());
  EXPECT_FALSE(bar->progressSr->continuous);
  auto listener = std::make_shared<PressListener>();
  bar->delegate = listener;
  bar->btnCheckSelect();
  bar->btnCheckSelect();
  EXPECT_EQ(listener->presses, (std::vector<bool>{true, false}));
  bar->delegate.reset();
  bar->btnCheckSelect();  // no listener: the look still changes
  EXPECT_TRUE(bar->bCheck->isSelected());
}

class LocalPlayer : public tk::UIKitTest {
 protected:
  LocalPlayer() {
    app = std::make_shared<AppDelegate>();
    AppDelegate::setShared(app);
    IPCPlaybackDevice::override() = dev;
  }
  ~LocalPlayer() override {
    page.reset();
    nav.reset();
    runUntilIdle();
    tv::media::setPhotoAuthorization(PHAuthorizationStatusNotDetermined);
    IPCPlaybackDevice::override().reset();
    AppDelegate::setShared(nullptr);
  }
  // A four-second clip made for the test, or empty when the encoder is missing.
  static std::string clip() {
    const std::string path = tv::sandbox::tmp() + "/album-clip.mp4";
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x96:rate=5 -t 4 -c:v libx264 "
        "-pix_fmt yuv420p '" +
        path + "' > /dev/null 2>&1";
    return std::system(cmd.c_str()) == 0 ? path : "";
  }
  void open(const std::string& path = "/nonexistent/clip.mp4") {
    Json::Value p(Json::objectValue);
    p["_StrViedoPlay"] = path;
    page = AVPlayerMedieViewController::make(p);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  bool closed() { return nav->topViewController().get() != page.get(); }
  size_t toastsSaying(const char* key) {
    size_t n = 0;
    for (const auto& hud : tk::findAll<ProgressHUDView>(window()))
      if (tk::findByText(hud, NSLocalizedString(key))) ++n;
    return n;
  }

  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<AVPlayerMedieViewController> page;
};

TEST_F(LocalPlayer, PlaysTheFileThroughTheContainerWhoseControlsAct) {
  const std::string path = clip();
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make a test video";
  open(path);
  auto c = page->playerView;
  ASSERT_TRUE(c);
  EXPECT_EQ(c->superview(), page->view());
  const CGRect f = c->frame();
  EXPECT_EQ(f.origin.x, 0);
  EXPECT_GT(f.size.width, f.size.height) << "laid out for landscape";
  EXPECT_TRUE(UIApplication::sharedApplication().idleTimerDisabled);
  auto bar = c->vpToolsView;
  ASSERT_TRUE(foundation().runUntil([&] { return bar->lTime->text() == "00:04"; }));
  EXPECT_GT(c->player->rate(), 0);

  tk::TouchInjector touch(window());
  touch.tap(bar->playButton);
  EXPECT_EQ(c->player->rate(), 0) << "the play button pauses";
  touch.tap(bar->playButton);
  EXPECT_GT(c->player->rate(), 0) << "and resumes";

  // Letting the thumb go at the middle seeks there and plays on.
  bar->progressSr->sendActionsForControlEvents(UIControlEventTouchDown);
  EXPECT_EQ(c->player->rate(), 0);
  bar->progressSr->setValue(0.5);
  bar->progressSr->sendActionsForControlEvents(UIControlEventTouchUpInside);
  ASSERT_TRUE(foundation().runUntil([&] { return c->player->currentTime() >= 2; }));
  EXPECT_GT(c->player->rate(), 0);

  // A tap on the picture hides the controls, the next shows them.
  const CGPoint picture = CGPointMake(f.origin.x + f.size.width / 3, f.size.height / 3);
  touch.tap(picture);
  EXPECT_TRUE(bar->isHidden() && c->backButton->isHidden() && c->saveButton->isHidden());
  touch.tap(picture);
  EXPECT_FALSE(bar->isHidden() || c->backButton->isHidden() || c->saveButton->isHidden());

  touch.tap(c->backButton);
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("disconnect").empty(); }));
  EXPECT_EQ(dev->named("disconnect")[0].channel, 1);
  runForMs(1000);
  EXPECT_TRUE(closed());
  EXPECT_EQ(c->player->rate(), 0);
  EXPECT_FALSE(UIApplication::sharedApplication().idleTimerDisabled);
}

TEST_F(LocalPlayer, EachSaveAddsOneCopyAndAnswersOnce) {
  const std::string path = clip();
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make a test video";
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  open(path);
  tk::TouchInjector touch(window());
  for (size_t press = 1; press <= 2; ++press) {
    touch.tap(page->playerView->saveButton);
    ASSERT_TRUE(foundation().runUntil([&] { return toastsSaying("operationDownloadSuccess1") == 1; }));
    EXPECT_EQ(tv::media::assetsInAlbum("PELLIX_Videos").size(), press);
    // The toast lies over the page until it fades.
    ASSERT_TRUE(foundation().runUntil([&] { return tk::findAll<ProgressHUDView>(window()).empty(); }));
  }
  EXPECT_FALSE(closed()) << "the page stays open";
}

TEST_F(LocalPlayer, AFailedSaveSaysSoOnceAndDeniedAccessAsksForIt) {
  tv::media::setPhotoAuthorization(PHAuthorizationStatusAuthorized);
  open();  // a file that is not there cannot be copied
  page->playerView->saveButtonClick();
  ASSERT_TRUE(foundation().runUntil([&] { return toastsSaying("videolibrayError") > 0; }));
  runForMs(100);
  EXPECT_EQ(toastsSaying("videolibrayError"), 1u);

  tv::media::setPhotoAuthorization(PHAuthorizationStatusDenied);
  page->playerView->saveButtonClick();
  runUntilIdle();
  EXPECT_TRUE(tk::findByText(window(), NSLocalizedString("openAlbum")));
  EXPECT_EQ(toastsSaying("videolibrayError"), 1u) << "nothing is tried without access";
  NSNotificationCenter::defaultCenter().postNotificationName(QLAlertView::kHideNotification);
  runForMs(500);
}

TEST_F(LocalPlayer, NotchedScreensInsetThePicture) {
  ui().useProfile("iPhoneX");
  open();
  EXPECT_EQ(page->widthForIphoneX1, 44);
  const CGRect f = page->playerView->frame(), b = page->view()->bounds();
  EXPECT_EQ(f.origin.x, 44);
  EXPECT_EQ(f.size.width, std::max(b.size.width, b.size.height) - 88);
}

TEST_F(LocalPlayer, ClosesByBackByTheEndByBackWindowAndInTheBackground) {
  open();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  window()->layoutIfNeeded();
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "local_player"));
  page->BackClick();
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("disconnect").empty(); }));
  EXPECT_EQ(dev->named("disconnect")[0].channel, 1);
  runForMs(1000);
  EXPECT_TRUE(closed());

  open();
  NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                             page->playerView->player->currentItem());
  runForMs(790);
  EXPECT_FALSE(closed()) << "the container waits 0.8 s";
  runForMs(1000);
  EXPECT_TRUE(closed());

  open();
  NSNotificationCenter::defaultCenter().postNotificationName("backWindow");
  runForMs(1000);
  EXPECT_TRUE(closed());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));

  open();
  EXPECT_TRUE(UIApplication::sharedApplication().idleTimerDisabled);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), 3) << "landscape, home side on the right";
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
  runForMs(1000);
  EXPECT_TRUE(closed());
  EXPECT_FALSE(UIApplication::sharedApplication().idleTimerDisabled);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), 1) << "back in portrait";

  // Coming back to the foreground with the page still on top closes it as well.
  open();
  NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationWillEnterForegroundNotification);
  runForMs(1000);
  EXPECT_TRUE(closed());
  EXPECT_TRUE(foundation().runUntil([&] { return dev->named("disconnect").size() == 5; })) << "one per close";
}

}  // namespace

namespace {

// A portrait page pushed over the player (a call screen rung while the video plays): the player is covered and
// the interface upright for the page on top.
class PortraitCover : public ShellNamedScreen {
 public:
  PortraitCover() : ShellNamedScreen("HVIPCK7ViewController", Json::Value()) {}
};

// Covered, the player that leaves by any of its roads (its file's end, "backWindow", the background) takes itself
// off the stack and leaves the page over it in front, upright: it popped whatever lay on top, so the call screen
// went and the player, its leave spent, stayed in front for good with the phone turned back upright.
TEST_F(LocalPlayer, CoveredItLeavesFromUnderThePageOnTopAndLeavesThatPageInFront) {
  auto& application = UIApplication::sharedApplication();
  application.setDelegate(app);  // the window's orientations by the page in front
  const struct {
    const char* road;
    std::function<void(AVPlayerMedieViewController&)> leave;
  } roads[] = {
      {"the end of the file",
       [](AVPlayerMedieViewController& p) {
         NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                                    p.playerView->player->currentItem());
       }},
      {"backWindow",
       [](AVPlayerMedieViewController&) { NSNotificationCenter::defaultCenter().postNotificationName("backWindow"); }},
      {"the background",
       [](AVPlayerMedieViewController&) {
         NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    open();
    ASSERT_EQ(application.statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    auto cover = std::make_shared<PortraitCover>();
    nav->pushViewController(cover, true);
    runForMs(1000);
    ASSERT_EQ(nav->topViewController(), cover);
    ASSERT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
    r.leave(*page);
    runForMs(1500);
    EXPECT_EQ(nav->topViewController(), cover) << "the page on top stays";
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the player is off the stack";
    EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
    EXPECT_EQ(window()->bounds().size, CGSizeMake(375, 667));
    EXPECT_FALSE(application.idleTimerDisabled);
    nav->popViewControllerAnimated(false);
    runUntilIdle();
    EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait) << "the page under it, upright";
  }
  EXPECT_TRUE(foundation().runUntil([&] { return dev->named("disconnect").size() == 3; })) << "one per leave";
  application.setDelegate(nullptr);
}

// A call screen rung and answered over the turned player connects its device on channel 1 and takes the facade's
// connection and text-data roles. The player's file ending underneath (or "backWindow") closed the player with its
// own leave, which cleared the text-data role and disconnected channel 1: the call's picture went black for good
// while its clock and buttons stayed. Covered, the player leaves the call its session, its roles and its talk.
TEST_F(LocalPlayer, CoveredItsEndLeavesTheCallOverItItsChannelAndRoles) {
  IPCPlaybackDevice::override().reset();  // the real facade, on which the call holds its session
  const struct {
    const char* road;
    std::function<void(AVPlayerMedieViewController&)> end;
  } roads[] = {
      {"the end of the file",
       [](AVPlayerMedieViewController& p) {
         NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                                    p.playerView->player->currentItem());
       }},
      {"backWindow",
       [](AVPlayerMedieViewController&) { NSNotificationCenter::defaultCenter().postNotificationName("backWindow"); }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    open();
    auto call = std::make_shared<callover::CallOverPage>();
    nav->pushViewController(call, true);
    runForMs(1000);
    ASSERT_TRUE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, callover::kCallDevice));
    r.end(*page);
    runForMs(1500);
    // Set on the request queue's worker, read here: shared, so a late block never writes a gone frame.
    auto sent = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(IPCPlaybackDevice::requestQueue(), [sent] { *sent = true; });
    ASSERT_TRUE(foundation().runUntil([&] { return sent->load(); })) << "the player's stop has gone out";
    EXPECT_EQ(nav->topViewController(), call);
    EXPECT_EQ(nav->viewControllers().size(), 2u) << "the player left from under the call";
    call->expectIntact();
    callover::CallOverPage::hangUp();
    nav->popViewControllerAnimated(false);
    runUntilIdle();
  }
}

// Uncovered by a back from the page over it, the player is shown turned from the moment it is on top again, not
// only once the pop's animation has run: the upright window showed it laid out 667 points wide until then,
// whichever way the phone was turned meanwhile.
TEST_F(LocalPlayer, UncoveredItIsShownTurnedAsSoonAsItIsOnTopAgain) {
  auto& application = UIApplication::sharedApplication();
  application.setDelegate(app);
  for (const long held : {long(UIDeviceOrientationPortrait), long(UIDeviceOrientationLandscapeLeft)}) {
    SCOPED_TRACE("the phone held " + std::to_string(held));
    open();
    nav->pushViewController(std::make_shared<PortraitCover>(), true);
    runForMs(1000);
    ASSERT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
    UIDevice::currentDevice().deviceDidTurn(held);
    nav->popViewControllerAnimated(true);
    ASSERT_EQ(nav->topViewController(), page);
    EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationLandscapeRight) << "while the cover slides";
    EXPECT_EQ(window()->bounds().size, CGSizeMake(667, 375));
    runForMs(1000);
    EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationLandscapeRight);
    const CGRect f = page->playerView->convertRectToView(page->playerView->bounds(), window());
    EXPECT_TRUE(f.origin.x >= 0 && f.origin.y >= 0 && CGRectGetMaxX(f) <= 667 && CGRectGetMaxY(f) <= 375)
        << "the picture and its bar lie in the window";
    page->BackClick();
    runForMs(1000);
    EXPECT_EQ(application.statusBarOrientation(), UIInterfaceOrientationPortrait);
  }
  application.setDelegate(nullptr);
}

}  // namespace
