// The landscape tool bar: talk by mode (tap, or press and hold for a second), the microphone, a shared device's
// rights, disabling by tag, folding, and its look.
#include <gtest/gtest.h>

#include "app/video/HVRealVideoLandToolBar.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/audio/av_audio_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// Stands for the page on both of the bar's interfaces. A tap may reach it as a tag in reports, as
// a named action in calls, or as both; talk takes the start (1) and end (0) of a hold.
struct Page : HVRealVideoLandClickDelegate, HVLivePageActions {
  std::vector<int> reports, talk;
  std::vector<std::string> calls;
  void HVRealVideoLandClick(int tag) override { reports.push_back(tag); }
  void singleTalkBtnClick(int start) override { talk.push_back(start); }
  void playBackClicked(bool land) override { calls.push_back(land ? "playback land" : "playback"); }
  void onlyClickVideoSaveWithStatus(bool on) override { calls.push_back(on ? "record on" : "record off"); }
  void videoCaptureImage() override { calls.push_back("capture"); }
};

class LandToolBarTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    mstest::resetManager();
    // The audio session is shared by the whole process. It is set here and again in TearDown, so a
    // test that refuses the microphone does not pass that on.
    AVAudioSession::sharedInstance().setRecordPermission(true);
    // The bar lies along a landscape page: a window wide enough for it takes its touches.
    window()->setFrame(CGRectMake(0, 0, 667, 667));
  }
  void TearDown() override {
    AVAudioSession::sharedInstance().setRecordPermission(true);
    mstest::resetManager();
  }
  // Builds a bar over a connected tile. A chatMode of 0 means that no mode is stored for the
  // device.
  std::shared_ptr<HVRealVideoLandToolBar> bar(const std::string& style, int chatMode = 0) {
    auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
    m.deviceModel = device("LB0001", style);
    m.setCloudSDKInit();
    // Work queued by the setup runs out first, so that it cannot overwrite the status set next.
    runUntilIdle();
    tile()->videoStatus = 3;
    auto& defaults = NSUserDefaults::standardUserDefaults();
    if (chatMode) {
      Json::Value cache;
      cache["chatMode"] = chatMode;
      // The key ends in the device's number and must match the LB0001 given to device() above. It
      // is written before the bar exists, so the bar finds the mode whenever it reads it.
      defaults.setObject(cache, "DeviceParamInfo-1-LB0001");
    } else {
      // Defaults outlive a bar, so a mode stored for an earlier one is removed.
      defaults.removeObjectForKey("DeviceParamInfo-1-LB0001");
    }
    // Landscape: the screen's long side is the page's width.
    auto b = HVRealVideoLandToolBar::initWithFrame(CGRectMake(0, 285, 667, 90), true);
    b->delegate = page;
    b->videoVC = page;
    b->deviceModel = m.deviceModel;
    b->updateChatTargetVideoView(tile());
    // holdTalk sends real touches through the window, so the bar has to lie in it.
    window()->addSubview(b);
    return b;
  }
  std::shared_ptr<HVVideoView> tile() {
    return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(1);
  }
  // Calls the button's handler directly, so a toast lying over the bar does not matter, unlike in
  // holdTalk.
  void tapTalk(const std::shared_ptr<HVRealVideoLandToolBar>& b) {
    b->operationBtnClicked(b->button(5));
    runUntilIdle();
  }
  void holdTalk(const std::shared_ptr<HVRealVideoLandToolBar>& b, double seconds) {
    runForMs(3100);  // until earlier toasts, which take the touches, are gone
    tk::TouchInjector touch(window());
    touch.longPress(touch.centerOf(b->button(5)), seconds);
    runUntilIdle();
  }
  std::shared_ptr<Page> page = std::make_shared<Page>();
  mstest::PortScope scope;
};

TEST_F(LandToolBarTest, ClassicHoldToTalkModeOnlyHintsOnATapAndTalksWhileHeld) {
  auto b = bar("0", 1);
  // In this mode a tap neither selects the button nor reaches the page as a report.
  tapTalk(b);
  EXPECT_TRUE(page->reports.empty());
  EXPECT_FALSE(b->button(5)->isSelected());
  holdTalk(b, 0.8);
  EXPECT_TRUE(page->talk.empty()) << "under a second is no hold";
  holdTalk(b, 1.2);
  EXPECT_EQ(page->talk, (std::vector<int>{1, 0}));
}

TEST_F(LandToolBarTest, TapToTalkModesToggleAndReportFive) {
  // The stored mode alone does not decide: mode 1 is hold to talk for style 0, as in the test
  // above, but tap to talk for style 3.
  for (auto [style, mode] : std::vector<std::pair<std::string, int>>{{"0", 2}, {"3", 1}}) {
    SCOPED_TRACE(style);
    *page = Page();
    auto b = bar(style, mode);
    tapTalk(b);
    EXPECT_TRUE(b->button(5)->isSelected());
    EXPECT_EQ(page->reports, (std::vector<int>{5}));
    holdTalk(b, 1.2);
    EXPECT_TRUE(page->talk.empty()) << "a hold does not talk in tap mode";
    // The next pass adds its bar at the same place, so this one must not stay there to take
    // touches.
    b->removeFromSuperview();
  }
}

TEST_F(LandToolBarTest, RefusedMicrophoneLeavesTalkOff) {
  auto b = bar("0", 2);
  // Refused only after the bar is built, so the tap itself has to find out.
  AVAudioSession::sharedInstance().setRecordPermission(false);
  tapTalk(b);
  EXPECT_FALSE(b->button(5)->isSelected());
  EXPECT_TRUE(page->reports.empty());
}

TEST_F(LandToolBarTest, SharedRightsDisablingAndTheOtherButtons) {
  auto b = bar("0");
  // Set before setPermission, so that the rights are worked out with these switches in place.
  b->all_switch = "001";
  b->setPermission("1");
  EXPECT_DOUBLE_EQ(b->button(1)->alpha(), 1);
  EXPECT_DOUBLE_EQ(b->streamButton()->alpha(), 0.4);
  EXPECT_FALSE(b->privacyHideLandBtn->isUserInteractionEnabled());
  // The two tags are checked differently: 5 is disabled, 1 only shown highlighted. Button 1 still
  // acts when its handler is called below.
  b->changeBtnEnable(false, {"5", "1"});
  EXPECT_FALSE(b->button(5)->isEnabled());
  EXPECT_TRUE(b->button(1)->isHighlighted());
  b->operationBtnClicked(b->button(1));
  b->operationBtnClicked(b->button(3));
  b->operationBtnClicked(b->button(4));
  b->operationBtnClicked(b->button(6));
  b->operationBtnClicked(b->button(7));
  // Button 1 appears in both lists, 3 and 4 only act on the page, and 6 and 7 only report their
  // tags.
  EXPECT_EQ(page->calls, (std::vector<std::string>{"playback land", "record on", "capture"}));
  EXPECT_EQ(page->reports, (std::vector<int>{1, 6, 7}));
  // Any status but 3 would do to show it if the bar wants a connected tile; with 2, button 7 adds
  // nothing and the count stays at the three from before.
  tile()->videoStatus = 2;
  b->operationBtnClicked(b->button(7));
  EXPECT_EQ(page->reports.size(), 3u) << "not connected";
}

TEST_F(LandToolBarTest, FoldingKeepsTheStreamButtonAndUnfoldingKeepsAHiddenPrivacyButton) {
  auto b = bar("0");
  const CGRect stream = b->streamButton()->frame();
  // The same button folds and unfolds. The 500 ms after each press let the change finish before
  // frames and hidden states are read.
  b->operationBtnClicked(b->leadLandBtn);
  runForMs(500);
  EXPECT_TRUE(b->button(3)->isHidden());
  EXPECT_EQ(b->streamButton()->frame(), stream);
  // Changed while folded, so that unfolding must look at this flag and not simply show every
  // button again.
  b->showPrivacyHideLandBtn = false;
  b->operationBtnClicked(b->leadLandBtn);
  runForMs(500);
  EXPECT_FALSE(b->button(3)->isHidden());
  EXPECT_TRUE(b->privacyHideLandBtn->isHidden());
  EXPECT_EQ(b->frame(), CGRectMake(0, 285, 667, 90));
}

TEST_F(LandToolBarTest, BarLooksAsDrawn) {
  auto b = bar("0");
  b->selectStream = 2;
  // The number set above reaches the button through this call, so the order of the two matters for
  // the picture.
  b->updateStream();
  b->setBackgroundColor(UIColor::colorWithRed(0.2, 0.2, 0.2, 1));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(b), "multiscreen_land_tool_bar"));
}

}  // namespace
