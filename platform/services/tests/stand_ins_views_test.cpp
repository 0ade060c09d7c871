#include "platform/services/stand_ins_views.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikit/window.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using tv::services::StandInView;

class StandInViewsTest : public tk::UIKitTest {
 protected:
  void SetUp() override { tv::services::resetStandIns(); }
  void TearDown() override { tv::services::resetStandIns(); }
  // The listener captures the fixture, so it must not be called after the test ends. It keeps the
  // event name and drops the second argument.
  tv::services::StandInListener recorder() {
    return [this](const std::string& e, const std::string&) { events.push_back(e); };
  }
  std::shared_ptr<UIView> parent() { return window(); }
  std::vector<std::string> events;
};

TEST_F(StandInViewsTest, EachPackageShowsItsViewAtTheCallersFrameAsScripted) {
  // One row per kind of view. The kind is also the label text expected, and the script doubles as
  // the list of events expected.
  struct Case {
    const char* kind;
    std::function<std::shared_ptr<StandInView>(const std::shared_ptr<UIView>&, CGRect, tv::services::StandInListener)>
        present;
    tv::services::StandIn* owner;
    const char* method;
    std::vector<std::string> script;
  } cases[] = {
      {"advert",
       [](auto p, CGRect f, auto l) { return showAdvert(tv::services::firstAdvertising(), p, f, "splash", l); },
       &tv::services::firstAdvertising(),
       "showAd",
       {"loaded", "shown", "closed"}},
      {"native advert",
       [](auto p, CGRect f, auto l) { return showNativeAdvert(tv::services::secondAdvertising(), p, f, "home", l); },
       &tv::services::secondAdvertising(),
       "loadNativeAd",
       {"loaded", "shown", "closed"}},
      {"rewarded video",
       [](auto p, CGRect f, auto l) { return showRewardedVideo(tv::services::secondAdvertising(), p, f, "cloud", l); },
       &tv::services::secondAdvertising(),
       "showRewardedVideo",
       {"loaded", "shown", "reward", "closed"}},
      {"chat",
       [](auto p, CGRect f, auto l) { return showChat(tv::services::customerChat(), p, f, Json::Value("alice"), l); },
       &tv::services::customerChat(),
       "openChat",
       {"opened", "closed"}},
      {"storefront",
       [](auto p, CGRect f, auto l) { return showStorefront(tv::services::storefront(), p, f, "item-1", l); },
       &tv::services::storefront(),
       "openItem",
       {"opened", "success", "closed"}},
  };
  for (auto& c : cases) {
    events.clear();
    c.owner->script(c.script);
    const CGRect frame = CGRectMake(10, 40, 300, 120);
    auto view = c.present(parent(), frame, recorder());
    ASSERT_TRUE(view) << c.kind;
    // The call returns the view before it is attached, since the script has not started to play.
    EXPECT_FALSE(view->superview()) << c.kind;
    EXPECT_EQ(c.owner->callCount(c.method), 1u) << c.kind;
    // Up at the caller's frame until the script closes it.
    ASSERT_TRUE(foundation().runUntil([&] { return view->superview() != nullptr; })) << c.kind;
    EXPECT_EQ(view->frame().origin.y, 40) << c.kind;
    EXPECT_EQ(view->frame().size.width, 300) << c.kind;
    EXPECT_EQ(view->label->text(), c.kind);
    runUntilIdle();
    EXPECT_EQ(events, c.script) << c.kind;
    EXPECT_FALSE(view->superview()) << c.kind;
  }
}

TEST_F(StandInViewsTest, CloseButtonAndClicksReportAndNoScriptShowsNothing) {
  tk::TouchInjector touch(window());
  // No "closed" in the script, so the view stays up and can be tapped.
  tv::services::firstAdvertising().script({"loaded", "shown"});
  auto view =
      showAdvert(tv::services::firstAdvertising(), parent(), CGRectMake(0, 100, 375, 200), "splash", recorder());
  runUntilIdle();
  ASSERT_EQ(view->superview(), parent());
  EXPECT_TRUE(tk::matchesGolden(tv::renderView(window()), "services_stand_in_advert"));
  touch.tap(view->tapArea);
  touch.tap(view->closeButton);
  runUntilIdle();
  EXPECT_EQ(events, (std::vector<std::string>{"loaded", "shown", "clicked", "closed"}));
  EXPECT_FALSE(view->superview());

  // Without a script the package is not available: nothing is shown.
  events.clear();
  auto none =
      showRewardedVideo(tv::services::secondAdvertising(), parent(), CGRectMake(0, 0, 100, 100), "x", recorder());
  runUntilIdle();
  EXPECT_EQ(events, std::vector<std::string>{"failed"});
  EXPECT_FALSE(none->superview());
}

}  // namespace
