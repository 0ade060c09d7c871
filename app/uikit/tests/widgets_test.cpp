// The ring HUD, the settings prompt, the hour picker, the panel alerts, and the store, orientation, back
// button, side-stretch and volume-view calls.
#include <gtest/gtest.h>

#include "app/uikit/HVAlertViewController.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/HVPanelAlerts.h"
#include "app/uikit/LSProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKCustomDatePickerView.h"
#include "app/uikit/ViewFrame.h"
#include "app/uikit/store_links.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/value_controls.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class WidgetTest : public tk::UIKitTest {
 protected:
  // Built from the fixture's window along with the test object, so the base class must have that
  // window ready before the test body starts.
  tk::TouchInjector touch{window()};
};

// More windows on screen mean smaller tiles and a smaller font: 14 points for one or two, then 12,
// 10 and 9 for 4, 9 and 16. The content stays 20 points high and centred, at (100, 60) in a tile
// of 200 x 120.
TEST_F(WidgetTest, RingHudSizesByWindowCountAndStacksOnePerCall) {
  struct Case {
    long n;
    double font;
  } cases[] = {{1, 14}, {4, 12}, {9, 10}, {16, 9}, {2, 14}};
  auto tile = std::make_shared<UIView>(CGRectMake(0, 0, 200, 120));
  window()->addSubview(tile);
  for (const auto& c : cases) {
    auto hud = LSProgressHUD::showToView(tile, "Connecting", c.n);
    EXPECT_DOUBLE_EQ(hud->messageLabel->font()->pointSize, c.font) << c.n;
    EXPECT_EQ(hud->frame(), tile->bounds());
    EXPECT_DOUBLE_EQ(ViewFrame::height(*hud->contentView), 20);
    EXPECT_EQ(hud->contentView->center(), CGPointMake(100, 60));
    double h = hud->circleLayer->bounds.size.height;
    EXPECT_DOUBLE_EQ(ViewFrame::left(*hud->messageLabel), h + 5) << "text 5 points right of the ring";
    LSProgressHUD::hideForView(tile);
    EXPECT_FALSE(LSProgressHUD::existFromView(tile));
  }
  // A second call doesn't replace the first HUD but lies on top of it. Hiding takes away the
  // newest one, so calls to show and hide have to be paired.
  auto a = LSProgressHUD::showToView(tile, "a", 1);
  auto b = LSProgressHUD::showToView(tile, "b", 1);
  LSProgressHUD::hideFromView(tile);
  EXPECT_TRUE(a->superview());
  EXPECT_FALSE(b->superview());
  LSProgressHUD::hideFromView(tile);
  LSProgressHUD::hideFromView(tile);  // none left: nothing
  EXPECT_FALSE(LSProgressHUD::existFromView(tile));
}

// With no text the ring moves to the middle of the content: half of 49 x 20 is (24.5, 10).
TEST_F(WidgetTest, RingHudWithoutTextShowsTheRingAloneCentred) {
  auto tile = std::make_shared<UIView>(CGRectMake(0, 0, 200, 120));
  auto hud = LSProgressHUD::showToView(tile, "", 1);
  EXPECT_EQ(hud->contentView->bounds().size, CGSizeMake(49, 20));
  EXPECT_EQ(hud->circleLayer->position, CGPointMake(24.5, 10));
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(tile), "uikit_views_ring_hud_empty"));
  // The first HUD has to go, or it would show through in the second picture.
  LSProgressHUD::hideFromView(tile);
  LSProgressHUD::showToView(tile, "Searching", 4);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(tile), "uikit_views_ring_hud_text"));
  // The ring keeps turning, 30 degrees each tenth of a second.
  auto ring = LSProgressHUD::showToView(tile, "Spinning", 1)->circleLayer;
  auto spin = std::dynamic_pointer_cast<CABasicAnimation>(ring->animationForKey("ss"));
  ASSERT_TRUE(spin);
  // Cumulative means that each repeat starts from the angle the last one ended at. Without it the
  // ring would jump back to zero after every 30 degrees.
  EXPECT_TRUE(spin->cumulative);
  // The advances add up: the checks fall at 50, 100, 700 and 10000 ms after the ring appeared.
  struct Step {
    int64_t advanceMs;
    int tenths;  // since the ring appeared
  } steps[] = {{50, 0}, {50, 1}, {600, 7}, {9300, 100}};
  for (const auto& s : steps) {
    runForMs(s.advanceMs);
    // At 50 ms the ring is half way through its first 30 degrees, hence 15, or pi / 12. Later
    // values are whole steps of pi / 6 and aren't wrapped at a full circle: 100 steps give about
    // 52.36.
    double want = s.tenths == 0 ? M_PI / 12 : s.tenths * M_PI / 6;  // half way through the first turn
    EXPECT_NEAR(*ring->presentationValueForKey("ss"), want, 1e-5) << s.tenths;
  }
  auto colours = LSGraintCircleLayer::graintFromColor(UIColor::colorWithWhite(1, 0.3), UIColor::whiteColor(), 4);
  // Four steps need five colours, as both end colours are included. The middle one has the mean
  // alpha, (0.3 + 1) / 2 = 0.65. The size is asserted first because the next line indexes the
  // list.
  ASSERT_EQ(colours.size(), 5u);
  EXPECT_NEAR(colours[2]->alpha, 0.65, 1e-12);
}

// Cancel closes the prompt without opening anything. With an empty cancel title a single button
// remains, and it is the "other" one, so pressing it opens the settings too and raises the count
// to 2.
TEST_F(WidgetTest, SettingsPromptOpensSettingsOnlyFromTheOtherButton) {
  auto helper = QLAlertViewHelper::sharedInstance();
  helper->showAuthorizationTitle("Tip", "openAv", "nextTime", "goSoon");
  auto first = helper->alert;
  touch.tap(first->buttonCancel);
  EXPECT_TRUE(UIApplication::sharedApplication().openedURLs().empty());
  helper->showAuthorizationTitle("Tip", "openAv", "nextTime", "goSoon");
  touch.tap(helper->alert->buttonOther);
  // The press must also close the prompt, not just open the link.
  EXPECT_FALSE(helper->alert->isOnShowing());
  ASSERT_EQ(UIApplication::sharedApplication().openedURLs().size(), 1u);
  EXPECT_EQ(UIApplication::sharedApplication().openedURLs()[0], QLAlertViewHelper::kOpenSettingsURLString);
  helper->showAuthorizationTitle("Tip", "plain", "", "isee");  // the lone button leads there too
  touch.tap(helper->alert->buttonOther);
  EXPECT_EQ(UIApplication::sharedApplication().openedURLs().size(), 2u);
}

// Keeps each callback in order, so a test can check both how often the picker reported and with
// what.
struct TimeRecorder : QLKCustomDatePickerViewDelegate {
  std::vector<std::pair<std::string, int>> calls;
  void QLKCustomDatePickerViewSelectedFinshedCallBack(const std::string& time, int index) override {
    calls.emplace_back(time, index);
  }
};

// Confirming and cancelling both report the time; the index alone tells them apart, 1 for confirm
// and 0 for cancel. A delegate that ignores the index would take a cancelled time as chosen.
TEST_F(WidgetTest, HourPickerReportsItsTime) {
  auto picker = QLKCustomDatePickerView::initWithFrame(window()->bounds(), "07:30");
  auto rec = std::make_shared<TimeRecorder>();
  picker->selectedFinshedTimeClick();  // no delegate: nothing
  picker->qlkCustomDatePickerViewDelegate = rec;
  picker->selectedFinshedTimeClick();
  picker->cancelClick();
  ASSERT_EQ(rec->calls.size(), 2u);
  EXPECT_EQ(rec->calls[0], std::make_pair(std::string("07:30"), 1));
  EXPECT_EQ(rec->calls[1], std::make_pair(std::string("07:30"), 0));
  EXPECT_EQ(picker->datePickerView->datePickerMode(), UIDatePickerModeCountDownTimer);
  // A start time that can't be read as hours and minutes must not stop the picker from reporting.
  // The test counts the call and leaves open which time it carries.
  auto bad = QLKCustomDatePickerView::initWithFrame(window()->bounds(), "7h30");
  bad->qlkCustomDatePickerViewDelegate = rec;
  bad->selectedFinshedTimeClick();
  EXPECT_EQ(rec->calls.size(), 3u);
}

// Both callbacks write into the same list, so a confirm that reaches the two of them leaves two
// entries.
struct ChoiceRecorder : HVAlertSureButtonClickDelegate {
  std::vector<int> indexes;
  void alertSureCallBackWithIndex(int index) override { indexes.push_back(index); }
  void alertListView(HVAlertListView&, int index) override { indexes.push_back(index); }
};

// An index outside the rows falls back to the last row: with five rows, -1, 5 and 9 all become 4.
TEST_F(WidgetTest, ListPanelChoosesOneRowAndFallsBackToTheLast) {
  std::vector<std::string> rows{"a", "b", "c", "d", "e"};
  for (auto [given, chosen] : {std::pair<int, int>{2, 2}, {-1, 4}, {5, 4}, {9, 4}}) {
    auto list = HVAlertListView::initWithFrame(CGRectMake(0, 0, 280, 360), "Pick", rows, given);
    EXPECT_EQ(list->selectedIndex, chosen) << given;
    auto rec = std::make_shared<ChoiceRecorder>();
    list->alertSureClickDelegate = rec;
    auto container = std::make_shared<UIView>(window()->bounds());
    container->addSubview(list);
    window()->addSubview(container);
    // 102 is the tag of the confirming button in the panel. Pressing it informs the delegate
    // through both callbacks and then removes the panel's superview, so a panel has to sit in a
    // container of its own.
    list->btnClicked(std::static_pointer_cast<UIButton>(list->panel->viewWithTag(102)));
    EXPECT_EQ(rec->indexes, (std::vector<int>{chosen, chosen}));
    EXPECT_FALSE(container->superview());
  }
  auto list = HVAlertListView::initWithFrame(CGRectMake(0, 0, 280, 360), "Pick", rows, 0);
  // Row buttons are tagged from 301 up, so the tag minus 301 is the row: 303 stands for row 2.
  auto b3 = std::static_pointer_cast<UIButton>(list->scrollView->viewWithTag(303));
  list->buttonClicked(b3);
  // A second press on the chosen row keeps it chosen; the buttons act as a radio group, not as
  // switches. The row chosen at the start, 301, loses its mark.
  list->buttonClicked(b3);
  EXPECT_EQ(list->selectedIndex, 2);
  EXPECT_TRUE(b3->isSelected());
  EXPECT_FALSE(std::static_pointer_cast<UIButton>(list->scrollView->viewWithTag(301))->isSelected());
  // With no rows there is no last one to fall back to, and the index becomes 0 rather than -1.
  // Callers must check the row list before using it.
  auto empty = HVAlertListView::initWithFrame(CGRectMake(0, 0, 280, 360), "Pick", {}, 3);
  EXPECT_EQ(empty->selectedIndex, 0);
  EXPECT_DOUBLE_EQ(empty->scrollView->contentSize().height, 20);
}

// The counter runs through the whole test, so each expected value includes the earlier presses.
TEST_F(WidgetTest, PanelButtonsActOnlyWhereTheyShould) {
  int acted = 0;
  auto one = HVAlertView::initWithFrame(CGRectMake(0, 0, 280, 300), "T", std::make_shared<UIView>(), 1);
  one->action = [&] { ++acted; };
  auto box = std::make_shared<UIView>(window()->bounds());
  box->addSubview(one);
  window()->addSubview(box);
  // Button 101 closes the panel, together with the view around it, and doesn't run the action.
  // Button 102 below does run it.
  one->btnClicked(std::static_pointer_cast<UIButton>(one->panel->viewWithTag(101)));
  EXPECT_EQ(acted, 0);
  EXPECT_FALSE(box->superview());
  auto two = HVAlertView::initWithFrame(CGRectMake(0, 0, 280, 300), "T", std::make_shared<UIView>(), 0);
  two->action = [&] { ++acted; };
  two->btnClicked(std::static_pointer_cast<UIButton>(two->panel->viewWithTag(102)));
  EXPECT_EQ(acted, 1);
  auto sheet = HVBottomAlertView::initWithFrame(CGRectMake(0, 0, 375, 143.5), "Delete this device?");
  sheet->action = [&] { ++acted; };
  // On the bottom sheet the cancel button leaves the count at 1, and the delete button raises it
  // to 2.
  sheet->btnClicked(sheet->cancelButton);
  EXPECT_EQ(acted, 1);
  sheet->btnClicked(sheet->deleteButton);
  EXPECT_EQ(acted, 2);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(sheet), "uikit_views_bottom_sheet"));
  auto list = HVAlertListView::initWithFrame(CGRectMake(0, 0, 280, 300), "Pick", {"one", "two"}, 1);
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(list), "uikit_views_list_panel"));
}

TEST_F(WidgetTest, TableChooserSelectsTheRowsButtonOverTheBackView) {
  // Done before the chooser's table exists, because the table asks for its cells as soon as it is
  // laid out.
  registerHVAlertTableViewCell();
  auto chooser = HVAlertViewController::shareAlertVC();
  EXPECT_EQ(chooser, HVAlertViewController::shareAlertVC());
  // The chooser is one shared object, so its rows stay set after this test. They are filled in
  // before the view is shown, which is when the table counts them.
  chooser->sourceArray = {"Low", "Middle", "High"};
  auto nav = UINavigationController::initWithRootViewController(chooser);
  window()->setRootViewController(nav);
  runUntilIdle();
  // A table returns a cell only for a row that is on screen, so layout has to be finished before
  // cellForRowAtIndexPath is asked.
  window()->layoutIfNeeded();
  EXPECT_EQ(HVBackView::shareBackView()->superview(), window());
  auto& table = *chooser->tableView;
  EXPECT_EQ(table.numberOfRowsInSection(0), 3);
  EXPECT_DOUBLE_EQ(table.rectForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)).size.height, 30);
  auto cell =
      std::dynamic_pointer_cast<HVAlertTableViewCell>(table.cellForRowAtIndexPath(NSIndexPath::indexPathForRow(1, 0)));
  ASSERT_TRUE(cell);
  EXPECT_EQ(cell->titleLabel.lock()->text(), "Middle");
  // The delegate methods are called directly. They switch the button inside the row's cell, which
  // is why the same cell is looked at before and after.
  chooser->tableViewDidSelectRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0));
  EXPECT_TRUE(cell->selectButton.lock()->isSelected());
  chooser->tableViewDidDeselectRowAtIndexPath(table, NSIndexPath::indexPathForRow(1, 0));
  EXPECT_FALSE(cell->selectButton.lock()->isSelected());
  // The back view is shared and sits in the window, so it is taken down here and not left over
  // other content.
  HVBackView::shareBackView()->disappearView();
}

// Host and app id come from the user defaults, so they are stored before a link is built. On
// system version 5.1 the update page switches to the legacy host while its path stays the same.
TEST_F(WidgetTest, StoreLinksFollowTheSettingsAndTheSystemVersion) {
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setObject(Json::Value("store.test"), QLKStoreLinks::kStoreHostKey);
  defaults.setObject(Json::Value("legacy.test"), QLKStoreLinks::kStoreLegacyHostKey);
  defaults.setObject(Json::Value("42"), QLKStoreLinks::kStoreAppIdKey);
  EXPECT_EQ(QLKStoreLinks::updatePageURL(), "itms-apps://store.test/app/id42?mt=8");
  EXPECT_EQ(QLKStoreLinks::reviewPageURL(),
            "itms-apps://store.test/WebObjects/MZStore.woa/wa/viewContentsUserReviews?type=Purple+Software&id=42");
  UIDevice::setSystemVersion("5.1");
  EXPECT_EQ(QLKStoreLinks::updatePageURL(), "itms-apps://legacy.test/app/id42?mt=8");
  // Opens exactly one link; the test checks the count and not the address.
  QLKStoreLinks::openItunsCommet();
  ASSERT_EQ(UIApplication::sharedApplication().openedURLs().size(), 1u);
}

TEST_F(WidgetTest, BackButtonShowsItsPictureAndRunsItsAction) {
  int taps = 0;
  auto item = navicationBarWithTouchEvent([&] { ++taps; });
  auto button = std::dynamic_pointer_cast<UIButton>(item->customView);
  ASSERT_TRUE(button);
  EXPECT_EQ(button->frame().size, CGSizeMake(12, 21));
  EXPECT_EQ(button->backgroundImageForState(UIControlStateNormal)->name, "nav_back.png");
  // Sends the event without a touch, since the item isn't in any window here.
  button->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_EQ(taps, 1);
}

// The picture is widened to half the container plus half its own width. Without a picture the
// answer is null, so callers have to check the result.
TEST_F(WidgetTest, SideStretchKeepsTheMiddleAndNilGivesNil) {
  EXPECT_FALSE(QLKOrientation::yt_stretchLeftAndRightWithContainerSize({300, 40}, nullptr));
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(100, 40), false, 2);
  CGContextSetRGBFillColor(UIGraphicsGetCurrentContext(), 1, 0, 0, 1);
  CGContextFillRect(UIGraphicsGetCurrentContext(), CGRectMake(20, 0, 60, 40));
  // Has to be taken before the context is ended, because ending it removes the context the image
  // is read from.
  auto picture = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  auto stretched = QLKOrientation::yt_stretchLeftAndRightWithContainerSize({300, 40}, picture);
  ASSERT_TRUE(stretched);
  EXPECT_EQ(stretched->size(), CGSizeMake(200, 40));  // 300 / 2 + 100 / 2
  // The cap inset is the strip at the left edge that keeps its width when the image is stretched.
  EXPECT_DOUBLE_EQ(stretched->capInsets.left, 20);
}

TEST_F(WidgetTest, OrientationIsForcedThroughTheDevice) {
  QLKOrientation::changeOrientation(3);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), 3);
  // Turning back shows that a forced orientation can be replaced by another, and leaves the shared
  // device at 1.
  QLKOrientation::changeOrientation(1);
  EXPECT_EQ(UIDevice::currentDevice().orientation(), 1);
}

// The slider is found by its class name among the subviews. A plain UISlider is passed over even
// though it is the first one in the view.
TEST_F(WidgetTest, VolumeCallsDriveTheGivenViewsSlider) {
  auto volumeView = std::make_shared<UIView>(CGRectMake(0, 0, 200, 40));
  auto slider = std::make_shared<UISlider>(CGRectMake(0, 0, 200, 40));
  int handed = 0;
  slider->addAction([&](UIControl&) { ++handed; }, UIControlEventTouchUpInside);
  volumeView->addSubview(slider);
  QLKVolumeView::changeVolume(volumeView);  // a plain slider is not the volume slider
  EXPECT_EQ(handed, 0);
  // Takes on the class name the lookup compares with, so the test needs no real system volume
  // view.
  struct MPVolumeSliderStandIn : UISlider {
    MPVolumeSliderStandIn() : UISlider(CGRectMake(0, 0, 200, 40)) { setClassName("MPVolumeSlider"); }
  };
  auto volume = std::make_shared<MPVolumeSliderStandIn>();
  volume->addAction([&](UIControl&) { ++handed; }, UIControlEventTouchUpInside);
  volumeView->addSubview(volume);
  // A volume below one half is lifted to 0.6, and one of exactly 0.5 is left alone. The touch
  // event is sent in both cases, which makes two.
  for (auto [start, want] : {std::pair<double, double>{0.49, 0.6}, {0.5, 0.5}}) {
    volume->setValue(start);
    QLKVolumeView::changeVolume(volumeView);
    EXPECT_DOUBLE_EQ(volume->value(), want);
  }
  EXPECT_EQ(handed, 2) << "the value is handed on either way";
  // changeVolume also moves the view far outside the screen, so it stays in place without being
  // seen.
  EXPECT_EQ(volumeView->frame(), CGRectMake(-1000, -100, 100, 100));
  QLKVolumeView::maximumVolume(volumeView);
  EXPECT_DOUBLE_EQ(volume->value(), 1);
  // hideVolume takes no argument and works on the view stored here, which it shrinks to an empty
  // frame.
  QLKVolumeView::setSharedVolumeView(volumeView);
  QLKVolumeView::hideVolume();
  EXPECT_EQ(volumeView->frame(), CGRectZero);
  // Clears the stored view so that it doesn't outlast the test; hiding with none stored must do
  // nothing.
  QLKVolumeView::setSharedVolumeView(nullptr);
  QLKVolumeView::hideVolume();
}

}  // namespace
