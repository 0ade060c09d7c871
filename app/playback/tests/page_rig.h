// What the tests of both playback pages set up and take down alike around their own page and device: the shutter
// sound on the clocked null device, the network up, the shared application delegate, and at the end the page, its
// observers, its navigation stack and the busy indicator gone with the main loop settled.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>
#include <string>

#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/HVCalendarView.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/json_text.h"
#include "testkit/uikit/legibility.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace playback_rig {

// A JSON text the test writes (null when it is not JSON).
inline Json::Value parse(const std::string& text) { return tk::parsedJsonText(text); }

class PageTest : public tk::UIKitTest {
 protected:
  // `app` becomes the shared application delegate.
  void startPageTest(std::shared_ptr<AppDelegate>& app) {
    // The shutter sound plays on the clocked null device, never on the machine's.
    tv::audio::setDevice(tv::audio::Device::Null);
    NSUserDefaults::standardUserDefaults().setBool(true, "netCon");
    app = std::make_shared<AppDelegate>();
    AppDelegate::setShared(app);
  }
  // Three rounds: a tap on `title` opens the month calendar inside the window, a tap on day `item` closes it.
  void calendarOpensAgainAfterADay(const std::shared_ptr<UIView>& title,
                                   const std::shared_ptr<HVCalendarView>& calendar, long item) {
    tk::TouchInjector touch;
    for (int round = 1; round <= 3; ++round) {
      SCOPED_TRACE(round);
      touch.tap(title);
      runForMs(1000);
      ASSERT_TRUE(calendar->isShow);
      const CGRect shown = calendar->convertRectToView(calendar->bounds(), window());
      EXPECT_GE(shown.origin.y, 0);
      EXPECT_LE(CGRectGetMaxY(shown), window()->bounds().size.height);
      touch.tap(calendar->collectionView()->cellForItemAtIndexPath({1, item}));
      runForMs(1000);
      EXPECT_FALSE(calendar->isShow);
      EXPECT_FALSE(calendar->superview());
    }
  }
  // The landscape top bar over `shot`: its white title ("playbacktitle") and its back sign (tag 5) read against what
  // they stand on. Returns the title.
  std::shared_ptr<UILabel> topBarReads(const UIImage& shot, const std::shared_ptr<UIView>& topBar) {
    std::shared_ptr<UILabel> title;
    for (const auto& sub : topBar->subviews())
      if (auto l = std::dynamic_pointer_cast<UILabel>(sub)) title = l;
    EXPECT_TRUE(title);
    if (!title) return nullptr;
    EXPECT_EQ(title->text(), NSLocalizedString("playbacktitle"));
    const tk::Rgb colour = tk::rgbOf(*title->textColor());
    EXPECT_EQ(colour.r + colour.g + colour.b, 3 * 255) << "white";
    EXPECT_GE(tk::textContrast(shot, title, window()), 4.5);
    auto back = std::dynamic_pointer_cast<UIButton>(topBar->viewWithTag(5));
    EXPECT_TRUE(back);
    if (!back) return title;
    const CGRect bf = tk::frameIn(back, window());
    const tk::Rgb corner = tk::meanOver(shot, CGRectMake(bf.origin.x + 1, bf.origin.y + 1, 3, 3));
    EXPECT_GE(tk::contrastRatio(tk::Rgb{255, 255, 255}, corner), 3) << "the back sign";
    return title;
  }
  // The pause cover stands above the tile's own text, inside the tile and centred on it.
  static void coverStandsAboveText(const std::shared_ptr<UIView>& cover, const std::shared_ptr<UIView>& label,
                                   const std::shared_ptr<UIView>& tileView) {
    const CGRect c = cover->convertRectToView(cover->bounds(), nullptr);
    const CGRect t = label->convertRectToView(label->bounds(), nullptr);
    const CGRect tile = tileView->convertRectToView(tileView->bounds(), nullptr);
    EXPECT_LE(CGRectGetMaxY(c), t.origin.y) << "the cover reaches into the tile's text";
    EXPECT_GE(c.origin.y, tile.origin.y);
    EXPECT_NEAR(c.origin.x + c.size.width / 2, tile.origin.x + tile.size.width / 2, 0.5);
  }
  // A fling on `axis` stops where the finger lifts: nothing glides on after it.
  void flingStopsWhereLifted(const std::shared_ptr<UIScrollView>& axis) {
    tk::TouchInjector touch(window());
    const CGPoint from = touch.centerOf(axis);
    touch.fling(from, CGPointMake(from.x - 60, from.y));
    const double lifted = axis->contentOffset().x;
    runForMs(1500);
    EXPECT_FALSE(axis->isDecelerating());
    EXPECT_NEAR(axis->contentOffset().x, lifted, 1);
  }
  // A tap on the page's back control (the accurate page's own, else the navigation bar's), settled for 1.5 s.
  template <class Page>
  void tapBack(Page& page, bool accurate) {
    std::shared_ptr<UIView> back = page.AccuratePlaybackBackBtn;
    if (!accurate)
      for (const auto& item : page.navigationItem().leftBarButtonItems)
        if (item && item->customView) back = item->customView;
    ASSERT_TRUE(back && back->window());
    tk::TouchInjector touch;
    touch.tap(back);
    runForMs(1500);
  }
  template <class Page>
  void endPageTest(std::shared_ptr<Page>& page, std::shared_ptr<DEMONavigationController>& nav) {
    if (page) NSNotificationCenter::defaultCenter().removeObserver(page.get());
    page.reset();
    // The page (and its shutter sound's queue) goes with the test, not with the process's key window.
    window()->setRootViewController(nullptr);
    nav.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
  }
};

}  // namespace playback_rig
