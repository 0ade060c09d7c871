// The multi-screen manager: pages of 4, 9 and 16 windows, which tiles connect and disconnect on a page or
// layout change, key frames for 9 and 16 windows, the double tap between the grid and one window, and the
// layout locks.
#include <gtest/gtest.h>

#include "app/video/EmptyVideoView.h"
#include "app/video/HVChangeMoreView.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "app/video/tests/multiscreen_rig.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using mstest::device;

// Records what the manager tells its two delegates, so that tests can compare whole lists and
// catch an extra call as well as a lacking one.
struct Owner : OperationVideoDelegate, ChangeSingleWindowDelgate {
  std::vector<bool> chooser;
  int pushes = 0;
  std::vector<std::pair<int, int>> titles;
  std::vector<int> selected, released;
  std::vector<std::pair<int, bool>> buttons;
  void showChangeScreenNumber(bool s) override { chooser.push_back(s); }
  void pushDevicesListViewController() override { ++pushes; }
  void changeNavTitleContentChannel(int ch, int n) override { titles.push_back({ch, n}); }
  void changeSingleWindowNlocalChannel(int ch) override { selected.push_back(ch); }
  void slideAndChangeReleaseRecordAndAudioNlocalChannel(int ch) override { released.push_back(ch); }
  void changeOperationButtonStatusChannel(int ch, bool single) override { buttons.push_back({ch, single}); }
};

class ManagerTest : public tk::UIKitTest {
 protected:
  void SetUp() override {
    // Must come before the delegates are set, because resetManager clears both of them.
    mstest::resetManager();
    owner = std::make_shared<Owner>();
    m().operationVideoDelegate = owner;
    m().changeSingleWindowDelgate = owner;
  }
  void TearDown() override { mstest::resetManager(); }
  static QLKAllConnectViewController& m() { return *QLKAllConnectViewController::shareAllVideoManageVC(); }

  // The manager set up on the first of `count` devices, the others appended as the chooser hands them.
  void start(int count, const std::string& style = "0") {
    // The manager starts from this model, so it is set before setCloudSDKInit. It becomes channel
    // 1, and the devices appended below follow from channel 2.
    m().deviceModel = device("AA0001", style);
    m().setCloudSDKInit();
    window()->addSubview(m().videosScrollView);
    window()->addSubview(m().moreVideoView);
    runUntilIdle();
    for (int i = 2; i <= count; ++i) m().deviceInfoModelArray.push_back(device("AA000" + std::to_string(i), style));
    // Settle, then clear: the port is called from pool threads, and a late call from the opening
    // would otherwise be counted in the test. A failed ASSERT here leaves only start(), not the
    // test that called it.
    ASSERT_TRUE(mstest::settleGlobalQueue());
    scope.port->clear();
  }
  // The grid's windows in subview order, which the tests read as slot order from the top left.
  // Other subviews are left out.
  std::vector<std::shared_ptr<UIView>> windowsOnPage() {
    std::vector<std::shared_ptr<UIView>> out;
    for (auto& v : m().moreVideoView->subviews())
      if (std::dynamic_pointer_cast<HVVideoView>(v) || std::dynamic_pointer_cast<EmptyVideoView>(v)) out.push_back(v);
    return out;
  }
  // Sorted, because calls from pool threads arrive in no fixed order. This suits calls whose first
  // number is the channel, such as "disconnect"; for "connect" the first number is the device
  // type.
  std::vector<long> channelsOf(const std::string& name) {
    std::vector<long> out;
    for (auto& c : scope.port->named(name)) out.push_back(c.ints[0]);
    std::sort(out.begin(), out.end());
    return out;
  }
  // Plays a finger's swipe through the scroll delegate in the order UIKit calls it. Pages count
  // from 1, so page 2 lies at an offset of one width.
  void swipeToPage(int page) {
    auto& v = *m().moreVideoView;
    m().scrollViewWillBeginDragging(v);
    v.setContentOffset(CGPointMake(v.bounds().size.width * (page - 1), 0));
    m().scrollViewDidEndDraggingWillDecelerate(v, true);
    m().scrollViewDidEndDecelerating(v);
  }
  std::shared_ptr<Owner> owner;
  mstest::PortScope scope;
};

TEST_F(ManagerTest, PageCounts) {
  // Four devices on four tiles give 2, the second page being there for the add window, and either
  // flag takes it away again. Twelve devices with only four tiles give 12 / 4 = 3 with no such
  // page. Twenty in sixteen windows need 2 anyway, and the add window fits on the last.
  struct Case {
    int devices, tiles, n;
    bool lessFour, allSelect;
    int pages;
  } cases[] = {
      {5, 5, 4, false, false, 2},    {4, 4, 4, false, false, 2},  {4, 4, 4, true, false, 1},
      {4, 4, 4, false, true, 1},     {12, 4, 4, false, false, 3}, {9, 9, 9, false, false, 2},
      {20, 20, 16, false, false, 2}, {1, 1, 9, false, false, 1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(QLKAllConnectViewController::pageCount(c.devices, c.tiles, c.n, c.lessFour, c.allSelect), c.pages)
        << c.devices << " devices, " << c.tiles << " tiles, " << c.n << " windows";
}

TEST_F(ManagerTest, SecondPageOfFiveHoldsTheFifthDeviceTheAddWindowAndBlanks) {
  start(5);
  // Page and selection are set before the layout call, which builds the page it finds here. With
  // four windows, page 2 starts at channel 5.
  m().moreVideoCurrentPage = 2;
  m().selectedChannel = 5;
  m().setMoreVideoViewWithWindowNumber(4);
  runUntilIdle();
  auto w = windowsOnPage();
  ASSERT_EQ(w.size(), 4u);
  auto fifth = std::dynamic_pointer_cast<HVVideoView>(w[0]);
  ASSERT_TRUE(fifth);
  EXPECT_EQ(fifth->nLocalChannelNumber, 5);
  EXPECT_EQ(fifth->deviceModel->deviceGuid, "AA0005");
  auto add = std::dynamic_pointer_cast<EmptyVideoView>(w[1]);
  ASSERT_TRUE(add);
  // Style 1 is the add window, which follows the last device once; style 0 is a blank that fills
  // the page.
  EXPECT_EQ(add->style(), 1);
  EXPECT_EQ(std::dynamic_pointer_cast<EmptyVideoView>(w[2])->style(), 0);
  EXPECT_EQ(std::dynamic_pointer_cast<EmptyVideoView>(w[3])->style(), 0);
  const double W = m().moreVideoView->bounds().size.width, H = m().moreVideoView->bounds().size.height;
  const CGRect last = w[3]->frame();
  // Frames are in the scroll view's content, so the second page starts at W. The last slot is the
  // right one of the lower row, half a page further across and down.
  EXPECT_NEAR(last.origin.x, W + W / 2, 1e-9);
  EXPECT_NEAR(last.origin.y, H / 2, 1e-9);
  EXPECT_NEAR(last.size.width, W / 2, 1e-9);
  EXPECT_NEAR(last.size.height, H / 2, 1e-9);
  EXPECT_EQ(m().moreVideoView->contentSize().width, 2 * W);
  EXPECT_EQ(fifth->layer()->borderWidth, 1) << "the selected window";
}

TEST_F(ManagerTest, SwipingToPageTwoDisconnectsPageOneAndConnectsPageTwo) {
  start(8);
  m().setMoreVideoViewWithWindowNumber(4);
  runUntilIdle();
  for (auto& t : m().videosArray) t->videoStatus = 3;  // page 1 connected
  ASSERT_TRUE(mstest::settleGlobalQueue());
  // The layout call above connects tiles of its own, and those calls must not count as the
  // swipe's.
  scope.port->clear();
  swipeToPage(2);
  runUntilIdle();
  ASSERT_TRUE(mstest::settleGlobalQueue());
  EXPECT_EQ(channelsOf("disconnect"), (std::vector<long>{1, 2, 3, 4}));
  std::vector<long> connected;
  // The channel of a connect is in its arguments, not in the first number as channelsOf expects.
  for (auto& c : scope.port->named("connect")) connected.push_back(c.connect.nLocalChannel);
  std::sort(connected.begin(), connected.end());
  EXPECT_EQ(connected, (std::vector<long>{5, 6, 7, 8}));
  // The selection moves to the first channel of the new page: (2 - 1) * 4 + 1 = 5.
  EXPECT_EQ(m().selectedChannel, 5);
  EXPECT_EQ(m().moreVideoCurrentPage, 2);
  // False means locked. The pass has run by now, but the lock is released only by the timer.
  EXPECT_FALSE(m().isChangeSingle);
  runForMs(500);
  EXPECT_TRUE(m().isChangeSingle) << "the lock comes back 0.5 s after the pass";
}

TEST_F(ManagerTest, TwentyDevicesInSixteenWindowsKeepTheSlotsThePageShares) {
  start(20);
  m().setMoreVideoViewWithWindowNumber(16);
  runUntilIdle();
  ASSERT_TRUE(mstest::settleGlobalQueue());
  scope.port->clear();
  swipeToPage(2);
  runUntilIdle();
  ASSERT_TRUE(mstest::settleGlobalQueue());
  std::vector<long> want;
  // Page 2 holds devices 17 to 20 in the four slots that channels 1 to 4 had. Those four are not
  // disconnected, so only 5 to 16 are expected.
  for (int ch = 5; ch <= 16; ++ch) want.push_back(ch);
  EXPECT_EQ(channelsOf("disconnect"), want);
}

TEST_F(ManagerTest, AddWindowOnlyPageGivesTheLockBack) {
  start(4);
  m().setMoreVideoViewWithWindowNumber(4);
  runUntilIdle();
  // Lets the lock of the layout call run out, so that the one seen after the swipe is the swipe's
  // own.
  runForMs(500);
  // Four devices fill page 1, so no tile connects here and the lock's release cannot depend on
  // one.
  swipeToPage(2);  // only the add window and blanks
  runUntilIdle();
  EXPECT_FALSE(m().isChangeSingle);
  runForMs(500);
  EXPECT_TRUE(m().isChangeSingle) << "back and retry would otherwise wait for ever";
}

TEST_F(ManagerTest, DoubleTapOnWindowSixOfNineOpensItAlone) {
  start(9);
  m().setMoreVideoViewWithWindowNumber(9);
  runUntilIdle();
  runForMs(500);
  // Channels count from 1, so index 5 is window 6.
  auto six = m().videosArray[5];
  // Marks the tile as live with its text channel up, the state in which a request for key frames
  // or the full stream is sent.
  six->videoStatus = 3;
  six->isShowVideoView = 3;
  six->isReqTextChatBack = true;
  ASSERT_TRUE(mstest::settleGlobalQueue());
  scope.port->clear();
  UITapGestureRecognizer tap;
  tap.attach(six);
  m().twoTap(tap);
  runUntilIdle();
  ASSERT_TRUE(mstest::settleGlobalQueue());
  std::vector<long> want;
  // The disconnects go through all sixteen channels, not just the nine in use, and spare only the
  // opened one.
  for (int ch = 1; ch <= 16; ++ch)
    if (ch != 6) want.push_back(ch);
  EXPECT_EQ(channelsOf("disconnect"), want);
  auto full = scope.port->named("classicKeyFrames");
  ASSERT_EQ(full.size(), 1u);
  // The second number is the key-frame flag: 0 asks for the full stream, 1 for key frames only.
  EXPECT_EQ(full[0].ints, (std::vector<long>{6, 0})) << "the full stream again";
  EXPECT_EQ(m().selectedChannel, 6);
  EXPECT_FALSE(m().videosScrollView->isHidden());
  EXPECT_TRUE(m().moreVideoView->isHidden());

  // A second double tap within 0.5 s does nothing; after it, one goes back to page 1 of nine.
  scope.port->clear();
  // The recogniser is still attached to window six, so this is the same double tap again, inside
  // the lock of the first.
  m().twoTap(tap);
  runUntilIdle();
  EXPECT_TRUE(m().videosScrollView->isHidden() == false);
  runForMs(500);
  m().twoTap(tap);
  runUntilIdle();
  EXPECT_FALSE(m().moreVideoView->isHidden());
  // Channel 6 in pages of nine falls on page 1; in pages of four it would be page 2.
  EXPECT_EQ(m().moreVideoCurrentPage, 1);
}

TEST_F(ManagerTest, KeyFramesOnlyInNineAndSixteenWindows) {
  start(4);
  // A reference, so it also sees the tiles that the next call adds.
  auto& tiles = m().videosArray;
  m().setMoreVideoViewWithWindowNumber(4);  // builds tiles 2-4
  runUntilIdle();
  // Style 0 goes through the classic call and 3 through the relay call, while tile 3 with style 1
  // gets neither.
  const char* styles[4] = {"0", "3", "1", "0"};
  for (size_t i = 0; i < 4; ++i) {
    tiles[i]->deviceModel->constyle = styles[i];
    tiles[i]->videoStatus = 3;
    tiles[i]->isShowVideoView = 3;
    tiles[i]->isReqTextChatBack = i != 3;  // tile 4's text channel is not up
  }
  // Nine comes first because the grid already shows four, so each pass is a real change of layout.
  // The flag expected is n > 4, first 1 and then 0.
  for (int n : {9, 4}) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(mstest::settleGlobalQueue());
    scope.port->clear();
    // The lock of the previous layout has to run out before the next change.
    runForMs(500);
    m().setMoreVideoViewWithWindowNumber(n);
    runUntilIdle();
    ASSERT_TRUE(mstest::settleGlobalQueue());
    auto classic = scope.port->named("classicKeyFrames");
    // Just one call, for channel 1: tile 4 has the same style, but without its text channel
    // nothing is sent to it.
    ASSERT_EQ(classic.size(), 1u);
    EXPECT_EQ(classic[0].ints, (std::vector<long>{1, n > 4}));
    auto relay = scope.port->named("relayKeyFrames");
    ASSERT_EQ(relay.size(), 1u);
    EXPECT_EQ(relay[0].ints, (std::vector<long>{2, n > 4}));
  }
}

TEST_F(ManagerTest, AddWindowAndDoubleTapInOneWindowReachTheOwner) {
  start(1);
  UITapGestureRecognizer tap;
  tap.attach(m().videosArray[0]);
  // With a single window there is no grid to go back to, so the double tap asks the owner for the
  // layout chooser.
  m().twoTap(tap);
  EXPECT_EQ(owner->chooser, (std::vector<bool>{true}));
  m().setMoreVideoViewWithWindowNumber(4);
  runUntilIdle();
  // One device takes the first slot, so the add window is the second.
  auto add = std::dynamic_pointer_cast<EmptyVideoView>(windowsOnPage()[1]);
  ASSERT_TRUE(add);
  EXPECT_EQ(add->accessibilityIdentifier(), "add_window");
  // Called directly, so this checks the way from the manager to the owner, not the touch on the
  // add window.
  m().pushDevicesList();
  EXPECT_EQ(owner->pushes, 1);
}

TEST_F(ManagerTest, GridsLookAsDrawn) {
  start(5);
  for (auto n : {4, 9}) {
    m().setMoreVideoViewWithWindowNumber(n);
    runUntilIdle();
    // One window of each look: failed with its retry icon, connecting, and live (drawn black here).
    auto& tiles = m().videosArray;
    // The looks are set by hand after the layout has settled, so the picture does not depend on
    // how far a connection got.
    tiles[0]->showConnectERR("7");
    tiles[1]->changeConnectionStatue(1);
    tiles[1]->dismissStatusLabel();
    for (size_t i = 2; i < tiles.size(); ++i) tiles[i]->changeStatusLabel(NSLocalizedString("video_connecting"));
    runUntilIdle();
    EXPECT_TRUE(tk::matchesGolden(tv::renderView(m().moreVideoView), "multiscreen_grid" + std::to_string(n)));
    // Gives the layout lock time to open before the next pass asks for nine windows.
    runForMs(500);
  }
}

TEST_F(ManagerTest, LayoutChooserMarksAndReports) {
  struct Receiver : HVChangeScreenClickDelegate {
    std::vector<int> got;
    void switchScreenNumber(int n) override { got.push_back(n); }
  };
  auto r = std::make_shared<Receiver>();
  // The last argument is the number of windows to mark; 0 fits no layout, so all three marks stay
  // hidden.
  auto chooser = HVChangeMoreView::initWithFrame(CGRectMake(0, 0, 375, 254), 0);
  window()->addSubview(chooser);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(chooser->viewWithTag(200 + i)->isHidden());
  // Buttons 100, 101 and 102 stand for 4, 9 and 16 windows, and each one's mark has its tag plus
  // 100.
  auto nine = std::dynamic_pointer_cast<UIButton>(chooser->viewWithTag(101));
  chooser->tapClick(nine);  // no delegate: the mark still moves
  EXPECT_FALSE(chooser->viewWithTag(201)->isHidden());
  chooser->delegate = r;
  chooser->tapClick(std::dynamic_pointer_cast<UIButton>(chooser->viewWithTag(102)));
  chooser->tapClick(std::dynamic_pointer_cast<UIButton>(chooser->viewWithTag(100)));
  // The tap on nine is not in the list because no delegate was set then. The last tap, on four,
  // leaves only that mark of the two checked below.
  EXPECT_EQ(r->got, (std::vector<int>{16, 4}));
  EXPECT_TRUE(chooser->viewWithTag(201)->isHidden());
  EXPECT_FALSE(chooser->viewWithTag(200)->isHidden());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(chooser), "multiscreen_layout_chooser"));
}

}  // namespace
