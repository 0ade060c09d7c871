// The MTU dialog: the choice it starts with, the order of the facade calls on "sure", and "cancel".
#include <gtest/gtest.h>

#include "app/devsettings/HVSetMTUView.h"
#include "app/devsettings/tests/devsettings_fixture.h"

namespace {

using settingstest::SettingsTest;

class MtuView : public SettingsTest {
 protected:
  // Puts the dialog in a fresh container on the window, because closing is checked by whether that
  // container has left its superview. A second call overwrites both members.
  std::shared_ptr<HVSetMTUView> open() {
    container = std::make_shared<UIView>(window()->bounds());
    window()->addSubview(container);
    view = HVSetMTUView::initWithFrame(CGRectMake(20, 100, 280, 260), "MTU");
    container->addSubview(view);
    return view;
  }
  std::shared_ptr<UIView> container;
  std::shared_ptr<HVSetMTUView> view;
};

TEST_F(MtuView, TheSavedValuePicksTheStartingChoice) {
  struct Case {
    const char* saved;
    // Only a saved "700" starts on choice 0; a missing value and the unlisted "9000" both fall to
    // choice 1.
    int index;
  } cases[] = {{nullptr, 1}, {"700", 0}, {"1400", 1}, {"9000", 1}};
  for (const auto& c : cases) {
    auto& d = NSUserDefaults::standardUserDefaults();
    if (c.saved)
      d.setObject(c.saved, HVSetMTUView::kMtuValue);
    else
      d.removeObjectForKey(HVSetMTUView::kMtuValue);
    open();
    EXPECT_EQ(view->selectedIndex, c.index) << (c.saved ? c.saved : "none");
    EXPECT_TRUE(view->choiceButtons[c.index]->isSelected());
    // With two choices, 1 - index is the other button: index 0 checks button 1.
    EXPECT_FALSE(view->choiceButtons[1 - c.index]->isSelected());
  }
}

TEST_F(MtuView, SureStopsSetsAndRestartsTheHelperThenSaves) {
  open();
  view->choiceButtons[0]->sendActionsForControlEvents(UIControlEventTouchUpInside);
  view->sureButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The whole list is compared, so an extra call, even one made on opening, fails as a wrong order
  // does.
  EXPECT_EQ(sdk->calls(), (std::vector<std::string>{"stopHelp", "mtu 700", "enableHelp"}));
  // The key is spelled out here, so changing the constant's text fails this test.
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("kMtuValue"), "700");
  EXPECT_FALSE(container->superview());
}

TEST_F(MtuView, ARefusedValueIsNotSavedAndCancelSendsNothing) {
  NSUserDefaults::standardUserDefaults().setObject("1400", HVSetMTUView::kMtuValue);
  sdk->mtuResult = -1;
  open();
  view->choiceButtons[0]->sendActionsForControlEvents(UIControlEventTouchUpInside);
  view->sureButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  // The helper has to be started again even when the value is refused.
  EXPECT_EQ(sdk->count("enableHelp"), 1);
  EXPECT_EQ(NSUserDefaults::standardUserDefaults().stringForKey("kMtuValue"), "1400");
  // Drops the first dialog's calls, so the empty list below speaks for cancel alone.
  sdk->clear();
  open();
  view->cancelButton->sendActionsForControlEvents(UIControlEventTouchUpInside);
  EXPECT_TRUE(sdk->calls().empty());
  EXPECT_FALSE(container->superview());
}

}  // namespace
