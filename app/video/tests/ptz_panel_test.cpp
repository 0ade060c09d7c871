// The pan-tilt panel: the command path by connection style, the stored speed, the order of press and
// release, and what happens while the tile is not connected.
#include <gtest/gtest.h>

#include "app/video/HVPTZView.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// The fixture puts the manager's first tile into the connected state (status 3), because the panel
// looks at the tile of its channel before it sends anything. What the panel sends is then read
// back from scope.port.
class PTZPanelTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    mstest::resetManager();
    auto& m = *QLKAllConnectViewController::shareAllVideoManageVC();
    m.deviceModel = device("AA0001", "0");
    m.setCloudSDKInit();
    runUntilIdle();
    m.videosArray[0]->videoStatus = 3;
    // Connecting the tiles makes port calls of its own from a background queue. They have to be
    // through before the log is cleared, or a late one would be counted among the calls of the
    // test.
    ASSERT_TRUE(mstest::settleGlobalQueue());
    scope.port->clear();
  }
  void TearDown() override { mstest::resetManager(); }

  // updateFrame comes after the fields because it reads the stored speed under the device's own
  // key. Channel 1 is the tile that SetUp marked as connected.
  std::shared_ptr<HVPTZView> panel(const std::shared_ptr<DeviceInfoModel>& d) {
    auto p = HVPTZView::initWithFrame(CGRectMake(0, 300, 375, 300));
    p->deviceModel = d;
    p->selectLocalChannel = 1;
    p->isSecond = d->constyle == "3";
    p->updateFrame();
    window()->addSubview(p);
    return p;
  }
  // Holds an arrow and lets it go, as a finger does.
  void hold(const std::shared_ptr<UIButton>& arrow) {
    tk::TouchInjector touch(window());
    const CGPoint c = touch.centerOf(arrow);
    touch.down(c);
    touch.wait(0.3);
    touch.up(c);
  }
  mstest::PortScope scope;
};

// The third and second integers of the classic and relay calls carry the command: the arrow's
// index plus 1 on press, and 20 more on release. Right is index 3, so classic sends 4 and then 24;
// left is index 2, so relay sends 3 and then 23. The last classic integer is the speed, 3 when
// none is stored; a relay stop carries no speed.
TEST_F(PTZPanelTest, PressAndReleaseByStyle) {
  struct Case {
    std::string style;
    int arrow;  // 0 up .. 3 right
    std::vector<std::string> names;
    std::vector<std::vector<long>> ints;
  } cases[] = {
      {"0", 3, {"classicPTZ", "classicPTZ"}, {{1, 0, 4, 3}, {1, 0, 24, 3}}},
      {"3", 2, {"relayStart", "relayStop"}, {{1, 3, 3}, {1, 23}}},
      {"1", 0, {"ipcOperation", "ipcOperation"}, {{1, 1059, 3, 1}, {1, 1063, 0, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.style);
    scope.port->clear();
    auto p = panel(device("PT0" + c.style, c.style));
    std::shared_ptr<UIButton> arrows[4] = {p->PTZUpBtn, p->PTZDownBtn, p->PTZLeftBtn, p->PTZRightBtn};
    hold(arrows[c.arrow]);
    // Waiting for two calls covers a slow queue, and settling afterwards lets a surplus third call
    // show up, so the size check below is exact.
    ASSERT_TRUE(scope.port->waitForCalls(2));
    ASSERT_TRUE(mstest::settleGlobalQueue());
    auto calls = scope.port->calls();
    ASSERT_EQ(calls.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
      EXPECT_EQ(calls[i].name, c.names[i]);
      EXPECT_EQ(calls[i].ints, c.ints[i]);
    }
    p->removeFromSuperview();
  }
}

// The floor of 3 applies to what is stored, not to the slider: 1.4 stays on the slider while
// "3.000000" is saved. Fractions are kept in storage but cut when used, so 7.25 is sent as 7 and a
// stored 5.5 comes back as 5.
TEST_F(PTZPanelTest, SpeedIsStoredPerDeviceAndNeverBelowThree) {
  auto d = device("PT10", "0");
  auto p = panel(d);
  EXPECT_EQ(p->speedSlider->value(), 3) << "no stored speed";
  p->speedSlider->setValue(1.4);
  p->SpeedValueChange(p->speedSlider);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("PT10_ytSpeed"), "3.000000");
  EXPECT_DOUBLE_EQ(p->speedSlider->value(), 1.4);
  p->speedSlider->setValue(7.25);
  p->SpeedValueChange(p->speedSlider);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("PT10_ytSpeed"), "7.250000");
  p->QLKYTCTRTypeClick(1);
  ASSERT_TRUE(scope.port->waitForCalls(1));
  EXPECT_EQ(scope.port->calls()[0].ints, (std::vector<long>{1, 0, 1, 7}));
  // Written past the panel, so the slider can show 5 only if updateFrame reads the defaults again.
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("5.500000"), "PT10_ytSpeed");
  p->updateFrame();
  EXPECT_EQ(p->speedSlider->value(), 5);
}

// A release that arrived before its press would leave the camera turning. Each pair uses matching
// commands, so a swap is visible: for i = 5 the press is command 2 at index 10 and the release is
// 22 at index 11.
TEST_F(PTZPanelTest, ReleasesNeverOvertakeTheirPresses) {
  auto p = panel(device("PT20", "0"));
  for (int i = 0; i < 50; ++i) {
    p->QLKYTCTRTypeClick(1 + i % 4);
    p->QLKYTCTRTypeClick(21 + i % 4);
  }
  ASSERT_TRUE(scope.port->waitForCalls(100));
  auto calls = scope.port->calls();
  for (int i = 0; i < 50; ++i) {
    EXPECT_EQ(calls[2 * i].ints[2], 1 + i % 4);
    EXPECT_EQ(calls[2 * i + 1].ints[2], 21 + i % 4);
  }
}

TEST_F(PTZPanelTest, NotConnectedSendsNothingAndCloseOnlyTellsTheDelegate) {
  struct Hints : HVYTBtnClickDelegate, HVPTZViewClickDelegate {
    int hints = 0;
    std::vector<int> closed;
    void changeYTAlertViewAtIndex(int, bool) override { ++hints; }
    void HVPTZViewClick(int tag) override { closed.push_back(tag); }
  };
  auto h = std::make_shared<Hints>();
  auto p = panel(device("PT30", "0"));
  p->ytBtnDelegate = h;
  p->delegate = h;
  QLKAllConnectViewController::shareAllVideoManageVC()->videosArray[0]->videoStatus = 2;
  tk::TouchInjector(window()).tap(p->PTZCloseBtn);
  hold(p->PTZLeftBtn);  // the toast it shows then covers the window
  runUntilIdle();
  // No call is expected, so there is no count to wait for; the queue has to be drained before an
  // empty log means anything.
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_TRUE(scope.port->calls().empty());
  EXPECT_EQ(h->hints, 0);
  EXPECT_EQ(h->closed, (std::vector<int>{105}));
}

TEST_F(PTZPanelTest, PanelLooksAsDrawn) {
  auto p = panel(device("PT40", "0"));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(p), "multiscreen_ptz_panel"));
}

}  // namespace
