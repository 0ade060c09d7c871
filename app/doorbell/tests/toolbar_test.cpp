// The door bell's landscape tool bar: what it does while the tile is not connected, folding, and talk that waits
// for the microphone.
#include "app/doorbell/HVBellLandToolView.h"
#include "app/video/HVVideoView.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/bundle.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class Owner : public HVBellLandToolOwner {
 public:
  void landOnlyClickVideoSaveWithStatus(bool) override { ++calls; }
  void lisionStatus(bool) override { ++calls; }
  void repyButtonClick() override { ++calls; }
  void alertSoundStatus(bool) override { ++calls; }
  void changeSoundButtonClick() override { ++calls; }
  int calls = 0;
};

class Talk : public HVRealVideoLandClickDelegate {
 public:
  void HVRealVideoLandClick(int tag) override { tags.push_back(tag); }
  std::vector<int> tags;
};

class BellToolBar : public tk::UIKitTest {
 protected:
  BellToolBar() {
    bar = HVBellLandToolView::initWithFrame(CGRectMake(0, 200, 600, 80));
    window()->addSubview(bar);
    bar->videoVC = owner;
    bar->delegate = talk;
    // The bar's tile is the first of the shared manager's tiles: a tile of the test's own stands there.
    auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
    savedTiles = tiles;
    tile = HVVideoView::initWithFrame(CGRectMake(0, 0, 300, 200));
    tiles.assign(1, tile);
  }
  ~BellToolBar() override {
    QLKAllConnectViewController::shareAllVideoManageVC()->videosArray = savedTiles;
    AVAudioSession::sharedInstance().reset();
    bar->videoVC.reset();
    bar->removeFromSuperview();
    runForMs(600);
  }
  bool toastShows(const char* key) { return tk::findByText(window(), NSLocalizedString(key)) != nullptr; }

  std::shared_ptr<HVBellLandToolView> bar;
  std::shared_ptr<Owner> owner = std::make_shared<Owner>();
  std::shared_ptr<Talk> talk = std::make_shared<Talk>();
  std::shared_ptr<HVVideoView> tile;
  std::vector<std::shared_ptr<HVVideoView>> savedTiles;
};

TEST_F(BellToolBar, EveryButtonButFoldOnlyTellsTheVideoIsNotConnectedAndFoldStillFolds) {
  ASSERT_TRUE(tile);
  tile->videoStatus = 1;
  for (long tag = 1; tag <= 7; ++tag) {
    bar->operationBtnClicked(bar->button(tag));
    runUntilIdle();
    EXPECT_FALSE(bar->button(tag)->isSelected()) << tag;
  }
  EXPECT_TRUE(toastShows("Operation_video_alert"));
  EXPECT_EQ(owner->calls, 0);
  EXPECT_TRUE(talk->tags.empty());
  const CGRect talkFrame = bar->button(7)->frame();
  bar->operationBtnClicked(bar->button(0));
  runForMs(600);
  EXPECT_TRUE(bar->button(0)->isSelected());
  EXPECT_TRUE(bar->button(7)->isHidden());
  bar->operationBtnClicked(bar->button(0));
  runForMs(600);
  EXPECT_FALSE(bar->button(7)->isHidden());
  EXPECT_EQ(bar->button(7)->frame(), talkFrame);
  EXPECT_EQ(bar->frame(), bar->selfFrame());
}

TEST_F(BellToolBar, TalkTurnsOnlyOnceTheMicrophoneIsGranted) {
  ASSERT_TRUE(tile);
  tile->videoStatus = 3;
  AVAudioSession::sharedInstance().setRecordPermission(false);
  bar->operationBtnClicked(bar->button(7));
  runForMs(50);
  EXPECT_FALSE(bar->button(7)->isSelected());
  EXPECT_TRUE(talk->tags.empty());
  AVAudioSession::sharedInstance().setRecordPermission(true);
  bar->operationBtnClicked(bar->button(7));
  runForMs(50);
  EXPECT_TRUE(bar->button(7)->isSelected());
  EXPECT_EQ(talk->tags, std::vector<int>{7});
  // Listening and the warning sound reach the owner.
  bar->operationBtnClicked(bar->button(3));
  bar->operationBtnClicked(bar->button(5));
  EXPECT_EQ(owner->calls, 2);
}

}  // namespace
