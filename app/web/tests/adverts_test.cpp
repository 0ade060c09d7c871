// The banner scroller (turning, wrapping, dragging, the right band's taps, the native advert, its timer's end)
// and the promotional pop-up's bold numbers.
#include <gtest/gtest.h>

#include "app/uikit/HVTopAdMapView.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// Puts the banner scroller in a real window at the size the home screen gives it and steers it by
// the clock, by content offsets, by direct calls of its scroll callbacks and by injected taps. A
// Recorder set as the delegate collects the indexes the scroller reports, and the tests compare
// them with the pictures and frames of the left, middle and right slots. Turning depends on the
// run loop, so a test must run it for a step to happen. The last test needs no view: it reads the
// font at single characters of the pop-up's text.
class Recorder : public HVTopAdMapViewDelegate {
 public:
  std::vector<int> scrolled, selected;
  void hVTopAdMapViewDidScrollToIndex(HVTopAdMapView&, int index) override { scrolled.push_back(index); }
  void hVTopAdMapViewDidSelectItemAtIndex(HVTopAdMapView&, int index) override { selected.push_back(index); }
};

class AdvertsTest : public tk::UIKitTest {
 protected:
  AdvertsTest() { window()->makeKeyAndVisible(); }
  std::shared_ptr<HVTopAdMapView> banner(std::vector<std::string> names) {
    auto list = std::make_shared<HVTopAdMapView::ImageArray>();
    for (auto& n : names) list->push_back(n);
    auto v = HVTopAdMapView::initWithFrame(CGRectMake(0, 15, W, H), list);
    v->delegate = recorder;
    window()->addSubview(v);
    return v;
  }
  // A slot without a picture gives an empty string, so a missing image fails a comparison instead
  // of crashing the run.
  static std::string shown(const std::shared_ptr<UIImageView>& slot) {
    return slot->image() ? slot->image()->name : "";
  }
  const double W = 375, H = 146;
  // Shared by the banners that banner() makes, so a test that needs a clean record clears it, or
  // gives its second banner a recorder of its own.
  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

TEST_F(AdvertsTest, TheStripTurnsEveryFiveSecondsAndWraps) {
  auto v = banner({"devAdv_default", "icon_Scene_graph", "icon_cloud_photo"});
  v->setIndex(2);  // as the home screen sets it: the first step follows at once and shows element 0
  runForMs(300);
  EXPECT_EQ(recorder->scrolled, std::vector<int>{0});
  EXPECT_EQ(shown(v->middleImv), "devAdv_default");
  EXPECT_EQ(shown(v->leftImv), "icon_cloud_photo");
  // At rest the strip stands one page in, 375 - 42 = 333, with the left neighbour before it and
  // the right one after.
  EXPECT_EQ(v->scrollView->contentOffset().x, W - 42);
  // Three more periods of five seconds give 1, 2 and then 0 again after the step already recorded.
  runForMs(15000);
  EXPECT_EQ(recorder->scrolled, (std::vector<int>{0, 1, 2, 0}));

  auto one = banner({"icon_Scene_graph"});
  auto own = std::make_shared<Recorder>();
  one->delegate = own;
  // One step at once and one after five seconds. With a single element both land on index 0, and
  // the three slots show the same picture.
  runForMs(5300);
  EXPECT_EQ(own->scrolled, (std::vector<int>{0, 0}));
  for (const auto& slot : {one->leftImv, one->middleImv, one->rightImv}) EXPECT_EQ(shown(slot), "icon_Scene_graph");
}

TEST_F(AdvertsTest, DraggingGrowsTheNeighbourAndShrinksTheMiddleByTheSameAmount) {
  auto v = banner({"devAdv_default", "icon_Scene_graph", "icon_cloud_photo"});
  runUntilIdle();
  // P is the page width, 333, and g the height moved by half a page: 14.6 * 333 / 343, about
  // 14.17. The middle slot shrinks from 146 to about 131.83 while the right one grows from 116.8
  // to about 130.97.
  const double P = W - 42, g = H * 0.1 * P / (W - 32);
  v->scrollView->setContentOffset(CGPointMake(P + P / 2, 0));
  EXPECT_NEAR(v->middleImv->frame().size.height, H - g, 1e-9);
  // Half of the lost height goes above the slot, which keeps it centred vertically.
  EXPECT_NEAR(v->middleImv->frame().origin.y, g / 2, 1e-9);
  EXPECT_NEAR(v->rightImv->frame().size.height, 0.8 * H + g, 1e-9);
  EXPECT_NEAR(v->leftImv->frame().size.height, 0.8 * H, 1e-9);
  // A drag that ends on the middle page changes nothing.
  v->scrollView->setContentOffset(CGPointMake(P, 0));
  recorder->scrolled.clear();
  // The callback is called by hand, since setting the offset in code is not a drag that ends by
  // itself.
  v->scrollViewDidEndDecelerating(*v->scrollView);
  EXPECT_TRUE(recorder->scrolled.empty());
  // One that ends on the left page goes back one, wrapping.
  const int before = v->index();
  v->scrollView->setContentOffset(CGPointMake(0, 0));
  v->scrollViewDidEndDraggingWillDecelerate(*v->scrollView, false);
  // Adding 2 modulo 3 is one step back without a negative number: 0 becomes 2, and 2 becomes 1.
  EXPECT_EQ(v->index(), (before + 2) % 3);
  EXPECT_EQ(v->scrollView->contentOffset().x, P);
  EXPECT_EQ(recorder->scrolled, std::vector<int>{v->index()});
}

TEST_F(AdvertsTest, TheRightBandAndTheMiddleBannerReportTheCurrentIndex) {
  auto v = banner({"devAdv_default", "icon_Scene_graph", "icon_cloud_photo"});
  runUntilIdle();
  tk::TouchInjector touch;
  // The banner starts at y 15, so its middle is at 15 + 73 in the window. W - 21 is the centre of
  // the 42 points to the right of the page.
  touch.tap(CGPointMake(W - 21, 15 + H / 2));
  touch.tap(CGPointMake(W / 2, 15 + H / 2));
  EXPECT_EQ(recorder->selected, (std::vector<int>{v->index(), v->index()}));
}

TEST_F(AdvertsTest, TheNativeAdvertLivesInTheSlotOfItsElement) {
  auto list = std::make_shared<HVTopAdMapView::ImageArray>(HVTopAdMapView::ImageArray{
      std::string("devAdv_default"), std::string("tupian"), std::string("icon_cloud_photo")});
  // Built without banner(), because the native view and the index have to be set before the
  // scroller enters the window.
  auto v = HVTopAdMapView::initWithFrame(CGRectMake(0, 15, W, H), list);
  auto native = std::make_shared<UIView>(CGRectMake(0, 0, 100, 50));
  v->setUnifiedNativeAdView(native);
  v->setIndex(1);
  window()->addSubview(v);
  EXPECT_EQ(native->superview(), v->middleImv);
  EXPECT_TRUE(v->middleImv->isUserInteractionEnabled());
  // The last subview is drawn on top and hit first, so the middle slot must come last where the
  // neighbours meet it.
  EXPECT_EQ(v->scrollView->subviews().back(), v->middleImv);
  // The native view belongs to element 1, not to a slot: with 0 in the middle, element 1 is the
  // right neighbour and the view has to move there.
  v->setIndex(0);
  EXPECT_EQ(native->superview(), v->rightImv);
}

TEST_F(AdvertsTest, TheTimerNeitherKeepsTheScrollerAliveNorTurnsItOffScreen) {
  std::weak_ptr<HVTopAdMapView> weak;
  {
    auto v = banner({"devAdv_default", "icon_Scene_graph"});
    weak = v;
    runForMs(300);
    v->removeFromSuperview();
    // Drops the step made while the banner was on screen. The next 10.3 seconds span two periods
    // and must add nothing.
    recorder->scrolled.clear();
    runForMs(10300);
    EXPECT_TRUE(recorder->scrolled.empty());
  }
  // The test's own pointer ended with the block, so a timer holding a strong reference would show
  // up here.
  EXPECT_TRUE(weak.expired());
  runForMs(5300);  // its timer ends quietly
  EXPECT_TRUE(recorder->scrolled.empty());
}

TEST_F(AdvertsTest, ThePopUpBoldsEachNumbersFirstOccurrence) {
  const std::string detail = "Save 30 now, 3 days";
  auto text = HVADView::boldNumbers(detail);
  auto fontAt = [&](unsigned long i) {
    auto a = text->attributesAtIndex(i);
    auto font = std::get_if<std::shared_ptr<UIFont>>(&a[NSFontAttributeName]);
    return font && *font ? (*font)->pointSize : 0.0;
  };
  EXPECT_EQ(fontAt(5), 23);   // "3" of 30
  EXPECT_EQ(fontAt(6), 23);   // "0" of 30
  EXPECT_EQ(fontAt(13), 16);  // the separate 3 stays plain: the text of 3 first occurs inside 30
  EXPECT_EQ(fontAt(0), 16);
  // Text without digits stays one run of attributes, as nothing splits it.
  EXPECT_EQ(HVADView::boldNumbers("no digits")->runs().size(), 1u);
}

}  // namespace
