// The recording player: its time labels and slider on a 10 s file, the 0.8 s inert end, and the page that
// then leaves, turning the host's channel sound off and disconnecting it; the container's controls and sizes.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "app/album/AVRecordMedieViewController.h"
#include "app/album/tests/album_fixture.h"
#include "app/devices/tests/call_over_page.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {

using albumtest::AlbumTest;

class Player : public AlbumTest {};

TEST_F(Player, TimesSliderAndTheEndThatLeavesAndReleasesTheChannel) {
  const std::string path = tenSecondVideo();
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make a test video";
  auto page = playerPausedAt(path, 2 + 5, 3.7);  // the host's local channel 2
  auto view = page->playerView;
  ASSERT_TRUE(view);
  EXPECT_NEAR(view->vpToolsView->progressSr->value(), 0.3, 1e-6);
  EXPECT_EQ(view->vpToolsView->lTime->text(), "00:10");
  EXPECT_EQ(view->vpToolsView->cTime->text(), "00:03");
  EXPECT_TRUE(UIApplication::sharedApplication().idleTimerDisabled);

  NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                             view->player->currentItem());
  EXPECT_EQ(view->vpToolsView->progressSr->value(), 1.0);
  EXPECT_FALSE(view->isUserInteractionEnabled());
  runForMs(790);
  EXPECT_EQ(nav->topViewController(), page) << "inert for 0.8 s first";
  runForMs(20);
  settle([&] { return sdk->calls().size() == 2; });
  EXPECT_NE(nav->topViewController(), page);
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"remote 7 3 0", "disconnect 7"}));
  EXPECT_FALSE(UIApplication::sharedApplication().idleTimerDisabled);
  EXPECT_FALSE(nav->isNavigationBarHidden());
  EXPECT_FALSE(NSUserDefaults::standardUserDefaults().boolForKey(album::kShowAlarm));
}

// Covered by a page pushed over it (a call screen rung while the recording plays), the player that leaves by its
// file's end or the background takes itself off the stack and leaves that page in front: it popped whatever lay
// on top, so the call screen went and the player, its leave spent, stayed in front for good.
TEST_F(Player, CoveredItLeavesFromUnderThePageOnTop) {
  const std::string path = tenSecondVideo();
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make a test video";
  const struct {
    const char* road;
    std::function<void(AVRecordMedieViewController&)> leave;
  } roads[] = {
      {"the end of the file",
       [](AVRecordMedieViewController& p) {
         NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                                    p.playerView->player->currentItem());
       }},
      {"the background",
       [](AVRecordMedieViewController&) {
         NSNotificationCenter::defaultCenter().postNotificationName(UIApplicationDidEnterBackgroundNotification);
       }},
  };
  for (const auto& r : roads) {
    SCOPED_TRACE(r.road);
    auto page = playerPausedAt(path, 2, 3);
    ASSERT_TRUE(page->playerView);
    auto cover = std::make_shared<UIViewController>();
    push(cover);
    r.leave(*page);
    runForMs(1500);
    settle([&] { return !sdk->calls().empty() && sdk->calls().back() == "disconnect 2"; });
    EXPECT_EQ(nav->topViewController(), cover) << "the page on top stays";
    EXPECT_EQ(nav->viewControllers(), (std::vector<std::shared_ptr<UIViewController>>{root, cover}));
    nav->popToRootViewControllerAnimated(false);
    runUntilIdle();
    sdk->clear();
  }
}

// The real facade under the page, with the sound switches it sends to a channel noted (and not sent).
class SoundNotingSdk : public AlbumSdk {
 public:
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    std::lock_guard<std::mutex> l(mu);
    sent.push_back(std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  bool disconnect(int ch, uint64_t issued) override {
    AlbumSdk::disconnect(ch, issued);
    return ++stops, true;
  }
  std::vector<std::string> sounds() {
    std::lock_guard<std::mutex> l(mu);
    return sent;
  }
  std::atomic<int> stops{0};
  std::mutex mu;
  std::vector<std::string> sent;  // guarded by mu
};

// A call screen answered over the recording of live channel 1 connects its device there and takes the facade's
// roles. The recording's end underneath turned the channel's sound off, disconnected the channel and cleared the
// text-data role: the call went black and deaf. Covered, the player leaves the call's channel, sound and roles
// alone; uncovered, it still turns the host's sound off and stops its channel as it leaves.
TEST_F(Player, CoveredItsEndLeavesTheCallOverItItsChannelSoundAndRoles) {
  const std::string path = tenSecondVideo();
  if (path.empty()) GTEST_SKIP() << "ffmpeg could not make a test video";
  auto real = std::make_shared<SoundNotingSdk>();
  AlbumSdk::install(real);
  auto page = playerPausedAt(path, 1, 3);
  ASSERT_TRUE(page->playerView);
  auto call = std::make_shared<callover::CallOverPage>();
  push(call);
  ASSERT_TRUE(QLKNimbrelSDK::shareQLKNimbrelSDK()->channelCarriesLiveConnection(1, callover::kCallDevice));
  NSNotificationCenter::defaultCenter().postNotificationName(AVPlayerItemDidPlayToEndTimeNotification,
                                                             page->playerView->player->currentItem());
  runForMs(1500);
  settle([&] { return real->stops == 1; });
  ASSERT_EQ(nav->topViewController(), call);
  EXPECT_TRUE(real->sounds().empty()) << "the call's sound was switched off";
  call->expectIntact();
  callover::CallOverPage::hangUp();
  nav->popToRootViewControllerAnimated(false);
  runUntilIdle();

  // In front, the leave is as it was.
  page = playerPausedAt(path, 1, 3);
  page->leave();
  settle([&] { return real->stops == 2; });
  EXPECT_EQ(real->sounds(), (std::vector<std::string>{"1 3 0"}));
  AlbumSdk::install(sdk);
}

TEST_F(Player, TimesReadWholeMinutesAndSeconds) {
  EXPECT_EQ(localvideo::playerTimeText(75 * 60 + 3), "75:03");
  EXPECT_EQ(localvideo::playerTimeText(3.7), "00:03");
  EXPECT_EQ(localvideo::playerTimeText(-1), "00:00");
}

TEST_F(Player, TheContainerScalesItsSaveButtonWithTheScreenAndTapsToggleTheControls) {
  auto c = VideoPlayerContainerView::initWithFrame(CGRectMake(0, 0, 600, 300));
  const double s = UIScreen::mainScreen().bounds().size.height * 100 / 720;
  EXPECT_NEAR(c->saveButton->frame().size.width, s, 1e-9);
  EXPECT_EQ(c->backButton->frame().origin.y, 15);
  EXPECT_EQ(c->vpToolsView->frame().origin.y, 240);
  c->showviewTap();
  EXPECT_TRUE(c->backButton->isHidden() && c->saveButton->isHidden() && c->vpToolsView->isHidden());
  c->showviewTap();
  EXPECT_FALSE(c->backButton->isHidden() || c->saveButton->isHidden() || c->vpToolsView->isHidden());
  int saves = 0;
  c->setSaveButtonHandler([&] { ++saves; });
  c->saveButtonClick();
  EXPECT_EQ(saves, 1);
}

}  // namespace
