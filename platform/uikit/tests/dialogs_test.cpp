#include "platform/uikit/dialogs.h"

#include <gtest/gtest.h>

#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class DialogsTest : public tk::UIKitTest {};

class Answers : public DialogContainerDelegate {
 public:
  std::vector<std::string> heard;
  void dialogButtonTouchUpInside(DialogContainer&, long index) override {
    heard.push_back("button " + std::to_string(index));
  }
};

TEST_F(DialogsTest, TheDialogCoversTheWindowAndReportsItsButtons) {
  auto answers = std::make_shared<Answers>();
  auto dialog = std::make_shared<DialogContainer>();
  dialog->containerView = std::make_shared<UIView>(CGRectMake(0, 0, 260, 120));
  dialog->buttonTitles = {"cancel", "ok"};
  dialog->delegate = answers;
  long closures = -1;
  dialog->onButtonTouchUpInside = [&](DialogContainer& d, long i) {
    closures = i;
    d.close();
  };
  dialog->show();
  EXPECT_EQ(dialog->frame().size.width, window()->bounds().size.width);
  EXPECT_EQ(dialog->dialogView()->frame().size.height, 120 + DialogContainer::kButtonHeight);
  tk::TouchInjector touch;
  touch.tap(CGPointMake(5, 5));  // the dimmed area takes the touch; nothing happens
  EXPECT_TRUE(answers->heard.empty());
  touch.tap(dialog->buttons()[1]);
  EXPECT_EQ(answers->heard, (std::vector<std::string>{"button 1"}));
  EXPECT_EQ(closures, 1);
  EXPECT_EQ(dialog->superview(), nullptr);
}

}  // namespace
