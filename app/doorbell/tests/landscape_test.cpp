// The landscape layout: entering and leaving it, the list panel, and the landscape share's busy HUD.
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/tests/doorbell_fixture.h"
#include "app/uikit/AlarmLayout.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/golden.h"

namespace belltest {
namespace {

class BellLandscape : public BellTest {
 protected:
  BellLandscape() { UIDevice::currentDevice().beginGeneratingDeviceOrientationNotifications(); }
  ~BellLandscape() override {
    if (screen && screen->isLandscape) screen->gotoLandscape(false);
    runForMs(300);
    UIDevice::currentDevice().endGeneratingDeviceOrientationNotifications();
  }
  bool hudShown() {
    auto h = ProgressHUD::shared();
    return h && h->hud && h->hud->alpha() == 1 && h->window && !h->window->isHidden();
  }
};

TEST_F(BellLandscape, TheFullScreenButtonTurnsTheVideoFullScreenButNotInEditMode) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("m1", stamp(100), "34", 1));
  serveAlarms(all);
  show();
  screen->cellLongPress(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  ASSERT_TRUE(screen->isEdit);
  EXPECT_FALSE(screen->shouldAutorotate());
  screen->allScreenButton();
  runForMs(300);
  EXPECT_FALSE(screen->isLandscape);
  screen->cancelButton();

  screen->allScreenButton();
  ASSERT_TRUE(runUntil([&] { return screen->isLandscape; }, 2000));
  runForMs(300);
  const CGSize s = UIScreen::mainScreen().bounds().size;
  EXPECT_DOUBLE_EQ(screen->videoView->frame().size.width, std::max(s.width, s.height));
  EXPECT_DOUBLE_EQ(screen->videoView->frame().size.height, std::min(s.width, s.height));
  EXPECT_TRUE(screen->centerView->isHidden());
  EXPECT_TRUE(screen->backScrollView->isHidden());
  EXPECT_FALSE(screen->headLandView->isHidden());
  EXPECT_TRUE(screen->changeScreenButton->isHidden());
  EXPECT_TRUE(screen->batteryImageView->isHidden());
  // A long press in landscape does nothing.
  screen->cellLongPress(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
  EXPECT_FALSE(screen->isEdit);
}

TEST_F(BellLandscape, TurningBackWithTheListPanelOpenPutsTheTableBackInItsPage) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("r1", stamp(100), "31", 1));
  serveAlarms(all);
  show();
  screen->scrollViewButtonClick(screen->threeButton);
  screen->gotoLandscape(true);
  ASSERT_TRUE(runUntil([&] { return screen->isLandscape; }, 2000));
  screen->alarmListButtonClick();
  runForMs(400);
  EXPECT_FALSE(screen->landBackView->isHidden());
  EXPECT_EQ(screen->threeTableView->superview(), screen->view());
  EXPECT_TRUE(std::dynamic_pointer_cast<HVBellLandTableViewCell>(
      screen->threeTableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))));
  screen->landButtonBackClick();
  ASSERT_TRUE(runUntil([&] { return !screen->isLandscape; }, 2000));
  runForMs(300);
  EXPECT_TRUE(screen->landBackView->isHidden());
  EXPECT_FALSE(screen->alarmListButton->isSelected());
  EXPECT_EQ(screen->threeTableView->superview(), screen->backScrollView);
  EXPECT_DOUBLE_EQ(screen->threeTableView->frame().origin.x, 2 * screen->view()->bounds().size.width);
  EXPECT_FALSE(screen->centerView->isHidden());
  EXPECT_TRUE(std::dynamic_pointer_cast<HVBellAlarmTableViewCell>(
      screen->threeTableView->cellForRowAtIndexPath(NSIndexPath::indexPathForRow(0, 0))));
}

// Turned, the page keeps its pictures' proportions, and the clip's bars say what each button does: the list
// panel's button is a list of clips, the share button a share, and the tool row's sound button a bare glyph like the
// pause and download beside it.
TEST_F(BellLandscape, TheTurnedBarsDrawWhatTheirButtonsDo) {
  Json::Value all(Json::arrayValue);
  all.append(alarm("m1", stamp(100), "34", 1));
  serveAlarms(all);
  show();
  screen->gotoLandscape(true);
  ASSERT_TRUE(runUntil([&] { return screen->isLandscape; }, 2000));
  runForMs(300);
  // Before a clip plays the bell's placeholder fills the turned screen in its own proportions: its discs stay round.
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_alarms_landscape_placeholder"));
  // A clip's picture in place of the bell's placeholder: a mid grey, so every sign shows against it.
  screen->bellAlarmImageView->setHidden(true);
  auto picture = std::make_shared<UIView>(screen->videoView->bounds());
  picture->setBackgroundColor(UIColor::colorWithRed(0.45, 0.5, 0.55, 1));
  screen->videoView->addSubview(picture);
  ASSERT_FALSE(screen->toolView->isHidden());
  ASSERT_FALSE(screen->soundButton->isSelected()) << "the clip starts muted";
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "doorbell_alarms_landscape"));
}

// A portrait-only page pushed over the turned page (its settings) brings the interface back to portrait, and only
// the page in front hears of it: back on top, the page lays itself out in portrait again, not in landscape inside
// a portrait window.
TEST_F(BellLandscape, BackOnTopAfterAPortraitPageTurnedTheInterfaceItIsLaidOutInPortrait) {
  class PortraitPage : public UIViewController {
   public:
    unsigned supportedInterfaceOrientations() const override { return UIInterfaceOrientationMaskPortrait; }
  };
  show();
  const double portraitWidth = screen->videoView->frame().size.width;
  screen->gotoLandscape(true);
  ASSERT_TRUE(runUntil([&] { return screen->isLandscape; }, 2000));
  nav->pushViewController(std::make_shared<PortraitPage>(), false);
  ASSERT_TRUE(runUntil([] { return !UIScreen::isInterfaceLandscape(); }, 2000));
  nav->popViewControllerAnimated(false);
  runForMs(300);
  EXPECT_FALSE(screen->isLandscape);
  EXPECT_DOUBLE_EQ(screen->videoView->frame().size.width, portraitWidth);
  EXPECT_FALSE(screen->centerView->isHidden());
  EXPECT_FALSE(screen->backScrollView->isHidden());
  EXPECT_FALSE(nav->isNavigationBarHidden());
}

TEST_F(BellLandscape, ALandscapeShareWithoutALoadedPlayerEndsItsBusyHudAfterTenSeconds) {
  show();
  screen->clickModel = HVAlarmModel::fromDictionary(alarm("m1", stamp(100), "34", 1, "a/b/c.m3u8"));
  screen->shareButtonClick();
  runForMs(300);
  EXPECT_TRUE(hudShown());
  EXPECT_TRUE(screen->isLandShare);
  runForMs(9000);
  EXPECT_TRUE(hudShown());
  runForMs(1500);
  EXPECT_FALSE(hudShown());
}

// Leaving by the back button while the page's busy HUD waits for a report: the leave disconnects the player, so
// no report comes, and the page that would end the HUD is gone; the HUD must not stand over the page beneath.
TEST_F(BellLandscape, TheBackButtonTakesDownTheBusyHudThePageLeftWaiting) {
  struct Road {
    const char* name;
    std::function<void()> begin;
  };
  const std::vector<Road> roads = {
      {"landscape share of a clip without a loaded player",
       [&] {
         screen->clickModel = HVAlarmModel::fromDictionary(alarm("m1", stamp(100), "34", 1, "a/b/c.m3u8"));
         screen->shareButtonClick();
       }},
      {"a clip alarm tapped whose first frame has not come",
       [&] {
         screen->allAlarmArr.insert(screen->allAlarmArr.begin(),
                                    HVAlarmModel::fromDictionary(alarm("m2", stamp(60), "34", 1, "x/y/clip02.m3u8")));
         screen->oneTableView->reloadData();
         screen->tableViewDidSelectRowAtIndexPath(*screen->oneTableView, NSIndexPath::indexPathForRow(0, 0));
         runUntil([&] { return !starts.empty(); });
       }},
  };
  for (const auto& road : roads) {
    SCOPED_TRACE(road.name);
    starts.clear();
    show();
    road.begin();
    ASSERT_TRUE(runUntil([&] { return hudShown(); }, 2000));
    screen->BackClick();
    ASSERT_TRUE(runUntil([&] { return nav->topViewController() != screen; }, 2000));
    settle();
    EXPECT_FALSE(hudShown());
    ProgressHUD::dismiss();
    settle();
  }
}

}  // namespace
}  // namespace belltest
