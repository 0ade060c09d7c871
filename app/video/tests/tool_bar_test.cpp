// The portrait tool bar: a shared device's rights, what each button asks of the live page, and its look.
#include <gtest/gtest.h>

#include "app/video/HVRealTimeVideoToolBar.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// Every action goes into one list as text, so a comparison checks the order across buttons as well
// as that nothing else was asked. The argument of operationStreamView is not recorded.
struct Page : HVLivePageActions {
  std::vector<std::string> calls;
  void gotoAudioMonterWithStatus(int status) override {
    calls.push_back(std::string("sound ") + (status ? "on" : "off"));
  }
  void operationStreamView(bool) override { calls.push_back("stream"); }
  void privacyHideBtnClick(bool on) override { calls.push_back(std::string("privacy ") + (on ? "on" : "off")); }
  void settingBtnClick() override { calls.push_back("settings"); }
  void setControllerOrientation(int o) override { calls.push_back("orientation " + std::to_string(o)); }
};

class ToolBarTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    mstest::resetManager();
    auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
    m.deviceModel = device("TB0001", "0");
    m.setCloudSDKInit();
    runUntilIdle();
    tile()->videoStatus = 3;
    bar = HVRealTimeVideoToolBar::initWithFrame(CGRectMake(0, 194, 375, 375.0 * 120 / 720), "T", nullptr, true);
    bar->operationVC = page;
    window()->addSubview(bar);
  }
  void TearDown() override { mstest::resetManager(); }
  std::shared_ptr<HVVideoView> tile() {
    return QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(1);
  }
  // Calls the click handler directly, past hit testing and the enabled state. A refused tap in
  // these tests is therefore refused by the handler, not by a button that takes no touches.
  void tap(const std::shared_ptr<UIButton>& b) { bar->toolbarBtnClicked(b); }
  std::shared_ptr<Page> page = std::make_shared<Page>();
  std::shared_ptr<HVRealTimeVideoToolBar> bar;
  mstest::PortScope scope;
};

// The middle character of all_switch grants the quality button: "010" opens it and "100" does not.
// Settings and mask stay closed to permission "1" under either string, while permission "0" opens
// them although "100" is still set.
TEST_F(ToolBarTest, SharedDeviceMayChangeQualityButNotSettingsOrMask) {
  bar->all_switch = "010";
  // The rights string is assigned first and setPermission called after it, which is the call that
  // brings the buttons in line with both.
  bar->setPermission("1");
  EXPECT_TRUE(bar->streamBtn->isUserInteractionEnabled());
  EXPECT_DOUBLE_EQ(bar->settingsButton()->alpha(), 0.4);
  EXPECT_DOUBLE_EQ(bar->privacyHideBtn->alpha(), 0.4);
  tap(bar->streamBtn);
  tap(bar->settingsButton());
  tap(bar->privacyHideBtn);
  EXPECT_EQ(page->calls, (std::vector<std::string>{"stream"}));
  // A refused tap must not flip the button either, or it would show a mask that was never
  // requested.
  EXPECT_FALSE(bar->privacyHideBtn->isSelected());
  bar->all_switch = "100";
  bar->setPermission("1");
  EXPECT_FALSE(bar->streamBtn->isUserInteractionEnabled());
  bar->setPermission("0");
  EXPECT_DOUBLE_EQ(bar->settingsButton()->alpha(), 1);
  tap(bar->settingsButton());
  tap(bar->privacyHideBtn);
  EXPECT_EQ(page->calls, (std::vector<std::string>{"stream", "settings", "privacy on"}));
}

// The calls are compared as a whole list at the end, so taps that should do nothing are proven by
// the absence of an entry: the landscape tap during the layout change, the sound tap while talking
// and the settings tap in test mode.
TEST_F(ToolBarTest, ButtonsNeedAConnectedTileButLandscapeWaitsOnlyForLayoutAndHeldTalk) {
  tile()->videoStatus = 2;
  tap(bar->soundButton());
  tap(bar->landscapeButton());
  EXPECT_EQ(page->calls, (std::vector<std::string>{"orientation 1"}));
  auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
  // False means a layout change is still running; landscape has to wait for it, although it
  // ignores the tile's status.
  m.isChangeSingle = false;
  tap(bar->landscapeButton());
  m.isChangeSingle = true;
  tile()->videoStatus = 3;
  tile()->isTalking = true;
  tap(bar->soundButton());
  EXPECT_FALSE(bar->soundButton()->isSelected()) << "no listening while talking";
  tile()->isTalking = false;
  tap(bar->soundButton());
  EXPECT_TRUE(tile()->isAudioing);
  // Ends listening from the page's side: button and tile flag are both reset, and no "sound off"
  // is reported back, as the final list shows.
  bar->closeAudioBtnSingleTalk();
  EXPECT_FALSE(bar->soundButton()->isSelected());
  EXPECT_FALSE(tile()->isAudioing);
  bar->videoTest = true;
  tap(bar->settingsButton());
  EXPECT_EQ(page->calls, (std::vector<std::string>{"orientation 1", "sound on"}));
}

TEST_F(ToolBarTest, BarLooksAsDrawn) { EXPECT_TRUE(tk::matchesGolden(tv::renderView(bar), "multiscreen_tool_bar")); }

}  // namespace
