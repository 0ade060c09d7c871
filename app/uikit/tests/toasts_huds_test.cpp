// Toasts and the busy HUD, the shared progress HUD, and the wait indicators.
#include <gtest/gtest.h>

#include <thread>

#include "app/uikit/HVLoadWaitView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/ViewFrame.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/screen.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class ToastTest : public tk::UIKitTest {
 protected:
  QLKAlertHelper& helper() { return QLKAlertHelper::shareAlertHelper(); }
  std::vector<std::shared_ptr<ProgressHUDView>> huds() { return tk::findAll<ProgressHUDView>(window()); }
  // Seconds from now until no toast is left on the window (in 10 ms steps).
  double lifetime() {
    double t = 0;
    // The 10 second cap turns a toast that never leaves into a failed comparison instead of an
    // endless loop.
    while (!huds().empty() && t < 10) {
      runForMs(10);
      t += 0.01;
    }
    return t;
  }
};

TEST_F(ToastTest, DurationFollowsTheTextsByteCount) {
  // From 20 bytes on a toast lasts 0.05 s per byte, at most 3 s: 25 gives 1.25, and 100 would give
  // 5 but is capped. Shorter texts differ by kind: the 10-byte case gets 1.5 s on the main-thread
  // path, longer than a 20-byte text, and 1.0 s on the key-window path.
  struct Case {
    size_t bytes;
    double mainThread, keyWindow;
  } cases[] = {{0, 1.5, 1.0}, {10, 1.5, 1.0}, {20, 1.0, 1.0}, {25, 1.25, 1.25}, {40, 2.0, 2.0}, {100, 3.0, 3.0}};
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(QLKAlertHelper::mainThreadToastDuration(c.bytes), c.mainThread) << c.bytes;
    EXPECT_DOUBLE_EQ(QLKAlertHelper::keyWindowToastDuration(c.bytes), c.keyWindow) << c.bytes;
  }
  // On screen: the toast stays its time plus the hide animation (0.3 s); a Chinese character is 3 bytes.
  for (auto [text, seconds] : {std::pair<std::string, double>{std::string(10, 'a'), 1.5},
                               {std::string(25, 'a'), 1.25},
                               {std::string(100, 'a'), 3.0},
                               {"中文中文中文中", 1.05}}) {
    helper().alertToastMainThreadOnWindow(text);
    runUntilIdle();
    ASSERT_EQ(huds().size(), 1u);
    EXPECT_EQ(huds()[0]->detailsLabel()->text(), text);
    // Seven Chinese characters are 21 bytes, so 21 * 0.05 = 1.05 s. Counting characters would
    // treat the text as short and give 1.5. The tolerance is two of lifetime()'s steps.
    EXPECT_NEAR(lifetime(), seconds + 0.3, 0.02) << text;
  }
}

TEST_F(ToastTest, ToastFromAnotherThreadShowsAtTheNextLoopTurn) {
  std::thread([this] { helper().alertToastMainThreadOnWindow("from a worker"); }).join();
  // The worker has already been joined, so an empty window shows that the call merely posted work
  // for the main loop.
  EXPECT_TRUE(huds().empty());
  runUntilIdle();
  ASSERT_EQ(huds().size(), 1u);
  EXPECT_EQ(huds()[0]->mode(), ProgressHUDModeText);
  // Tag 0 keeps a standard toast apart from the busy HUD, which is found by its own tag.
  EXPECT_EQ(huds()[0]->tag(), 0);
  // Also from the main thread it waits for the loop.
  helper().alertToastMainThreadOnWindow("main");
  EXPECT_EQ(huds().size(), 1u);
  runUntilIdle();
  // Toasts stack: the second does not remove the first.
  EXPECT_EQ(huds().size(), 2u);
}

TEST_F(ToastTest, OneBusyHudWhateverTheRepeats) {
  helper().alertHidenToastOnWindow();  // none shown: nothing happens
  helper().alertShowToastOnWindow();
  // The second call finds the HUD by its tag and adds none. Shows are not counted, so the single
  // hide below is enough.
  helper().alertShowToastOnWindow();
  auto busy = huds();
  ASSERT_EQ(busy.size(), 1u);
  EXPECT_EQ(busy[0]->tag(), QLKAlertHelper::kBusyTag);
  // A standard toast leaves the busy HUD, and hiding the busy HUD leaves the toast.
  helper().alertToastMainThreadOnWindow("toast");
  runUntilIdle();
  EXPECT_EQ(huds().size(), 2u);
  helper().alertHidenToastOnWindow();
  ASSERT_EQ(huds().size(), 1u);
  EXPECT_EQ(huds()[0]->detailsLabel()->text(), "toast");
}

// A key-window toast and the busy HUD share one tag, so each takes the other's place and
// alertHidenToastOnWindow removes whichever is up. A standard toast does not take part in this.
TEST_F(ToastTest, KeyWindowToastCarriesTheBusyTag) {
  helper().alertShowToastOnWindow();
  helper().alertToastWithKeyWindowWithMessage("0123456789");  // replaces the spinner
  ASSERT_EQ(huds().size(), 1u);
  EXPECT_EQ(huds()[0]->label()->text(), "0123456789");
  helper().alertShowToastOnWindow();  // reuses it, text and all
  ASSERT_EQ(huds().size(), 1u);
  EXPECT_EQ(huds()[0]->label()->text(), "0123456789");
  helper().alertHidenToastOnWindow();  // before its time
  EXPECT_TRUE(huds().empty());
  helper().alertToastWithKeyWindowWithMessage("0123456789");
  // Ten bytes would give 0.5 s, which is raised to the 1.0 s minimum, and the hide animation adds
  // 0.3.
  EXPECT_NEAR(lifetime(), 1.0 + 0.3, 0.02);
}

TEST_F(ToastTest, ControllerToastFallsBackToTheFrontController) {
  auto front = std::make_shared<UIViewController>();
  front->view()->setFrame(window()->bounds());
  QLKAlertHelper::setCurrentViewControllerProvider([front] { return front; });
  helper().alertToastWithController(std::shared_ptr<UIViewController>(), "hello");
  EXPECT_EQ(tk::findAll<ProgressHUDView>(front->view()).size(), 1u);
  // The provider is static and holds the controller, so it is cleared to keep it out of later
  // tests. It also leaves the next call without any controller to fall back on.
  QLKAlertHelper::setCurrentViewControllerProvider(nullptr);
  helper().alertToastWithController(std::shared_ptr<UIViewController>(), "nowhere");  // no view: nothing
}

TEST_F(ToastTest, NetworkCheckReadsTheSetting) {
  // With the setting absent the answer is false, and the check itself puts up a toast, so callers
  // need not show their own.
  EXPECT_FALSE(helper().predicateNetWorkState());
  ASSERT_EQ(huds().size(), 1u);
  EXPECT_EQ(huds()[0]->label()->text(), "Network error. Please check your connection.");
  NSUserDefaults::standardUserDefaults().setBool(true, "netCon");
  EXPECT_TRUE(helper().predicateNetWorkState());
}

TEST_F(ToastTest, UpdateConfirmationOpensTheStorePage) {
  // The old system version makes the helper use the alert view that alertViewIos7 exposes, which
  // the test can then dismiss by button index.
  UIDevice::setSystemVersion("7.0");
  NSUserDefaults::standardUserDefaults().setObject(Json::Value("123456"), "storeAppId");
  helper().alertControllerWithTitle("update?", nullptr, {}, {}, "go", "later", QLKAlertHelper::kUpdateAlertTag);
  ASSERT_TRUE(helper().alertViewIos7);
  // With the update tag, button 0 opens the store page built from the storeAppId setting stored
  // above.
  helper().alertViewIos7->dismissWithClickedButtonIndex(0, false);
  ASSERT_EQ(UIApplication::sharedApplication().openedURLs().size(), 1u);
  EXPECT_EQ(UIApplication::sharedApplication().openedURLs()[0], "itms-apps://itunes.apple.com/app/id123456?mt=8");
  helper().closeAlertViewIos7();
}

class ProgressHUDTest : public tk::UIKitTest {
 protected:
  // The HUD is shared between tests. A full second is well past the 0.15 s hide, so the next test
  // starts without a panel.
  void TearDown() override {
    ProgressHUD::dismiss();
    runForMs(1000);
  }
  std::shared_ptr<ProgressHUD> hud() { return ProgressHUD::shared(); }
};

TEST_F(ProgressHUDTest, PanelWidthFollowsTheText) {
  ProgressHUD::show("");
  EXPECT_EQ(hud()->hud->bounds().size, CGSizeMake(100, 80)) << "an empty text is still a text: 0 + 80 high";
  // The third hudMake argument from the end is the image and the second one the spinner flag; the
  // false after the text marks it as absent, which is why the same empty string now gives the
  // square.
  hud()->hudMake("", false, nullptr, true, false);
  EXPECT_EQ(hud()->hud->bounds().size, CGSizeMake(100, 100)) << "no text: the square";
  EXPECT_EQ(hud()->spinner->center(), CGPointMake(50, 50));
  ProgressHUD::show("ok");
  EXPECT_DOUBLE_EQ(hud()->hud->bounds().size.width, 100);
  EXPECT_DOUBLE_EQ(hud()->label->frame().size.width, 100);
  ProgressHUD::show(std::string(60, 'W') + " " + std::string(60, 'W'));
  EXPECT_LE(hud()->hud->bounds().size.width, 224);
  EXPECT_GT(hud()->hud->bounds().size.width, 200);
  EXPECT_LE(hud()->label->frame().size.height, 300);
  // With a text the spinner moves up to 36 to leave room for the label. Without one it sat in the
  // middle of the square, at 50.
  EXPECT_EQ(hud()->spinner->center().y, 36);
}

TEST_F(ProgressHUDTest, TwoShowsMakeOnePanelAndTheDimmerStays) {
  ProgressHUD::show("one");
  auto panel = hud()->hud;
  auto dimmer = hud()->background;
  ASSERT_TRUE(dimmer);
  ProgressHUD::show("two");
  EXPECT_EQ(hud()->hud, panel);
  EXPECT_EQ(hud()->label->text(), "two");
  ProgressHUD::showSuccess("done");
  EXPECT_EQ(hud()->background, dimmer) << "interaction takes effect from the next cycle";
  EXPECT_FALSE(hud()->image->isHidden());
  EXPECT_FALSE(hud()->spinner->isAnimating());
  // 1.5 s + 0.04 s for each of the 4 characters, then the 0.15 s hide.
  runForMs(1650);
  EXPECT_TRUE(hud()->hud);
  // The timed hide starts at 1500 + 4 * 40 = 1660 ms and ends at 1810. The checks fall at 1650,
  // just before it, at 1670, during it, and at 1830, after it.
  runForMs(20);
  EXPECT_DOUBLE_EQ(hud()->alpha(), 1) << "hiding";
  runForMs(160);
  EXPECT_FALSE(hud()->hud);
  EXPECT_DOUBLE_EQ(hud()->alpha(), 0);
  EXPECT_FALSE(dimmer->superview());
}

TEST_F(ProgressHUDTest, ShowCancelsAPendingTimedHideAndSurvivesAHideInFlight) {
  ProgressHUD::showError("x");
  runForMs(1000);
  // The error's own hide was due at 1540 ms. This show comes at 1000 ms, and the 5 s run goes far
  // past the old deadline.
  ProgressHUD::show("busy");
  runForMs(5000);
  ASSERT_TRUE(hud()->hud) << "the earlier timed hide must not hide the new panel";
  EXPECT_EQ(hud()->label->text(), "busy");
  ProgressHUD::dismiss();
  runForMs(50);
  // The hide begun 50 ms ago has yet to finish. Its completion must not remove the panel that this
  // call has brought back, hence the check that the panel still has a superview.
  ProgressHUD::show("again");  // during the 0.15 s hide
  runForMs(1000);
  ASSERT_TRUE(hud()->hud);
  EXPECT_DOUBLE_EQ(hud()->hud->alpha(), 1);
  EXPECT_TRUE(hud()->hud->superview());
  ProgressHUD::dismiss();
  // A second dismiss during the hide must neither restart it nor fail.
  ProgressHUD::dismiss();
  runForMs(200);
  EXPECT_FALSE(hud()->hud);
  ProgressHUD::dismiss();  // while hidden: nothing
}

// The dimmer goes with its panel: once a hide starts, what lies under it (a call's page pushed meanwhile) shows
// undimmed and takes a tap at once; a show during the hide brings the dimmer back over it.
TEST_F(ProgressHUDTest, TheDimmerFadesWithItsPanelAndLetsTouchesThrough) {
  auto page = std::make_shared<UIViewController>();
  window()->setRootViewController(page);
  window()->makeKeyAndVisible();
  int taps = 0;
  auto answer = std::make_shared<UIButton>(CGRectMake(40, 500, 100, 60));
  answer->addAction([&](UIControl&) { ++taps; }, UIControlEventTouchUpInside);
  page->view()->addSubview(answer);
  tk::TouchInjector touch(window());
  ProgressHUD::show("busy", false);
  runForMs(300);
  auto dimmer = hud()->background;
  ASSERT_TRUE(dimmer);
  touch.tap(answer);
  EXPECT_EQ(taps, 0) << "the dimmer takes the page's touches while the panel is up";

  ProgressHUD::dismiss();
  runForMs(50);  // within the 0.15 s hide
  // UIKit leaves a view with an alpha below 0.01 out of hit testing, so a dimmer whose alpha drops
  // as soon as the hide starts no longer catches taps, even while the fade is still being drawn.
  EXPECT_LE(dimmer->alpha(), 0.01) << "the panel is fading: so is its dimmer";
  touch.tap(answer);
  EXPECT_EQ(taps, 1) << "a fading dimmer lets the touch through";

  ProgressHUD::show("again", false);  // during the hide
  // The full alpha is back at once, without waiting for an animation, so the tap that follows is
  // blocked and the count stays at 1.
  EXPECT_DOUBLE_EQ(dimmer->alpha(), 1);
  touch.tap(answer);
  EXPECT_EQ(taps, 1);
  ProgressHUD::dismiss();
  runForMs(200);
  EXPECT_FALSE(dimmer->superview());
}

TEST_F(ProgressHUDTest, KeyboardLiftsThePanelByHalfItsHeight) {
  ProgressHUD::show("x", true);
  double y0 = hud()->hud->center().y;
  tv::setKeyboardShown(true);
  runForMs(500);
  double k = tv::keyboardFrame().size.height;
  // The panel is centred in the area above the keyboard. Losing k points at the bottom moves that
  // centre up by k / 2.
  EXPECT_NEAR(hud()->hud->center().y, y0 - k / 2, 1e-9);
  tv::setKeyboardShown(false);
  runForMs(500);
  EXPECT_NEAR(hud()->hud->center().y, y0, 1e-9);
  EXPECT_FALSE(hud()->coverView->isUserInteractionEnabled()) << "touches fall through while interaction is on";
}

class WaitViewTest : public tk::UIKitTest {};

TEST_F(WaitViewTest, NotificationsSwitchTheSquareWithoutCounting) {
  auto wait = std::make_shared<HVLoadWaitView>(CGRectMake(0, 0, 90, 90));
  EXPECT_TRUE(wait->isHidden());
  EXPECT_TRUE(wait->spinner()->isAnimating());
  // The application delegate's observers, as the shell installs them.
  auto& center = NSNotificationCenter::defaultCenter();
  auto show = center.addObserverForName("showWait", nullptr, [&](const NSNotification&) { wait->setHidden(false); });
  auto hide = center.addObserverForName("hiddenWait", nullptr, [&](const NSNotification&) { wait->setHidden(true); });
  HVLoadWaitView::showWaitView();
  HVLoadWaitView::showWaitView();
  EXPECT_FALSE(wait->isHidden());
  HVLoadWaitView::hiddenWaitView();
  // Two shows and one hide leave the square hidden: the notifications set a state and are not
  // balanced against each other.
  EXPECT_TRUE(wait->isHidden());
  // Both observers refer to the local view, so they are removed before it goes out of scope.
  center.removeObserver(show.get());
  center.removeObserver(hide.get());
}

TEST_F(WaitViewTest, RingStaysHiddenWhenStoppedBeforeStarting) {
  auto ring = std::make_shared<HVActivityIndicicator>();
  EXPECT_EQ(ring->bounds().size, CGSizeMake(100, 100));
  // Stopping a ring that never started must leave it hidden, and start() must still work
  // afterwards.
  ring->stop();
  EXPECT_TRUE(ring->isHidden());
  ring->start();
  EXPECT_FALSE(ring->isHidden());
  // The mask limits the indicator layer to the ring's shape. Without it the whole layer would be
  // drawn.
  EXPECT_EQ(ring->indicatorLayer()->mask, ring->shapeLayer());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(ring), "uikit_views_ring_indicator"));
  ring->stop();
  EXPECT_TRUE(ring->isHidden());
}

}  // namespace
