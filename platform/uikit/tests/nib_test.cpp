/*
 * Checks that views, screens and table cells registered in code under a name can be loaded back by
 * that name. A registered builder receives the owner, binds its outlets and action, and returns
 * the top-level views. Storyboard scenes and a cell prototype are looked up the same way, and
 * unknown names must give an empty or null result.
 */
#include "platform/uikit/nib.h"

#include <gtest/gtest.h>

#include "platform/uikit/table_view.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class NibTest : public tk::UIKitTest {
 protected:
  // The fixture is built anew for each test, so this runs after each one, even when an ASSERT ends
  // it early, and names registered by one test do not carry over to the next.
  ~NibTest() override { tv::resetInterfaceFiles(); }
};

// A screen with outlets and an action the interface file binds.
class PlayBackController : public UIViewController {
 public:
  std::shared_ptr<UILabel> timeLabel;
  std::shared_ptr<UIButton> playButton;
  int plays = 0;
  void play() { ++plays; }
};

TEST_F(NibTest, FileBindsOutletsAndActionsOfItsOwner) {
  tv::registerNib("PlayBackView", [](const std::shared_ptr<UIResponder>& owner) {
    auto root = std::make_shared<UIView>(CGRectMake(0, 0, 375, 200));
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 100, 20));
    auto button = std::make_shared<UIButton>(CGRectMake(10, 50, 100, 44));
    root->addSubview(label);
    root->addSubview(button);
    // With an owner of another type, or none, the cast gives null and the views are still built,
    // only unbound.
    if (auto c = std::dynamic_pointer_cast<PlayBackController>(owner)) {
      c->timeLabel = label;
      c->playButton = button;
      button->addTarget(c, &PlayBackController::play, UIControlEventTouchUpInside);
    }
    // The plain view comes first so that the load below has to pick the last object; the height of
    // 200 tells root from it.
    return std::vector<std::shared_ptr<UIView>>{std::make_shared<UIView>(), root};
  });
  auto owner = std::make_shared<PlayBackController>();
  auto root = tv::loadLastNibObject<UIView>("PlayBackView", owner);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->bounds().size.height, 200);
  ASSERT_TRUE(owner->timeLabel && owner->playButton);
  // The tree joins the window before the tap, which then has to travel from the button to play()
  // through the bound action.
  window()->addSubview(root);
  tk::TouchInjector().tap(owner->playButton);
  EXPECT_EQ(owner->plays, 1);

  EXPECT_TRUE(tv::loadNibNamed("Missing", owner).empty());
  EXPECT_FALSE(UINib::nibWithNibName("Missing"));
}

class ProtoCell : public UITableViewCell {
 public:
  ProtoCell() : UITableViewCell(UITableViewCellStyleDefault, "") {}
};

TEST_F(NibTest, StoryboardScenesAndPrototypeCells) {
  // The trailing true makes Login the scene that instantiateInitialViewController returns;
  // Settings is registered without it and is reached by identifier only.
  tv::registerStoryboardScene(
      "Main", "Login", [] { return std::make_shared<PlayBackController>(); }, true);
  tv::registerStoryboardScene("Main", "Settings", [] { return std::make_shared<UIViewController>(); });
  auto board = UIStoryboard::storyboardWithName("Main");
  ASSERT_TRUE(board);
  EXPECT_EQ(board->instantiateInitialViewController()->className(), "PlayBackController");
  EXPECT_EQ(board->instantiateViewControllerWithIdentifier("Settings")->className(), "UIViewController");
  EXPECT_FALSE(board->instantiateViewControllerWithIdentifier("Nope"));
  EXPECT_FALSE(UIStoryboard::storyboardWithName("Other"));

  tv::registerNib("ProtoCell", [](const std::shared_ptr<UIResponder>&) {
    return std::vector<std::shared_ptr<UIView>>{std::make_shared<ProtoCell>()};
  });
  UITableView table(CGRectMake(0, 0, 320, 480));
  tv::registerNibForCellReuseIdentifier(table, UINib::nibWithNibName("ProtoCell"), "proto");
  // No cell has been queued yet, so this one has to come from the registered nib, which the cast
  // to ProtoCell confirms.
  auto cell = table.dequeueReusableCellWithIdentifierForIndexPath("proto", {0, 0});
  ASSERT_TRUE(std::dynamic_pointer_cast<ProtoCell>(cell));
  // ProtoCell never mentions "proto", so the identifier has to come from the registration or the
  // dequeue.
  EXPECT_EQ(cell->reuseIdentifier(), "proto");
}

}  // namespace
