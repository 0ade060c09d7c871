// The local video player and its tool bar: the bar's first look and its play and pause reports, the page in
// landscape closing by back, by the end of the file (0.8 s later) and by "backWindow", always releasing
// channel 1.
#include <gtest/gtest.h>

#include "app/devices/tests/recording_device.h"
#include "app/playback/connect/AVPlayerMedieViewController.h"
#include "app/playback/connect/VideoPlayerToolsView.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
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
    IPCPlaybackDevice::override().reset();
    AppDelegate::setShared(nullptr);
  }
  void open() {
    Json::Value p(Json::objectValue);
    p["_StrViedoPlay"] = "/nonexistent/clip.mp4";
    page = AVPlayerMedieViewController::make(p);
    nav = DEMONavigationController::withRoot(std::make_shared<UIViewController>());
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  bool closed() { return nav->topViewController().get() != page.get(); }

  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<AVPlayerMedieViewController> page;
};

TEST_F(LocalPlayer, ClosesByBackByTheEndAndByBackWindow) {
  open();
  EXPECT_TRUE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "local_player"));
  page->BackClick();
  ASSERT_TRUE(foundation().runUntil([&] { return !dev->named("disconnect").empty(); }));
  EXPECT_EQ(dev->named("disconnect")[0].channel, 1);
  runForMs(1000);
  EXPECT_TRUE(closed());

  open();
  NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification);
  runForMs(AVPlayerMedieViewController::kCloseAfterEndMs - 100);
  EXPECT_FALSE(closed());
  runForMs(1000);
  EXPECT_TRUE(closed());

  open();
  NSNotificationCenter::defaultCenter().postNotificationName("backWindow");
  runForMs(1000);
  EXPECT_TRUE(closed());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey("ShowAlarm"));
}

}  // namespace
