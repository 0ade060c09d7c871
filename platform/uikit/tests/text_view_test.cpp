/*
 * Drives a text view with window touches and simulated typing, and checks what its delegate is
 * asked and told. The delegate double records link questions and answers from plain fields that a
 * test changes between touches. Ranges count UTF-16 units throughout. The view must be in the
 * window and laid out before link places are looked up.
 */
#include "platform/uikit/text_view.h"

#include <gtest/gtest.h>

#include "platform/uikit/keyboard.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class TextViewTest : public tk::UIKitTest {};

class Links : public UITextViewDelegate {
 public:
  std::vector<std::string> asked;
  std::vector<NSRange> ranges;
  bool follow = false;
  // Limit on the whole text after an edit, in UTF-16 units, not on the typed piece.
  long allowedUnits = 1000;
  int changes = 0;
  bool textViewShouldInteractWithURLInRange(UITextView&, const std::string& url, NSRange range) override {
    asked.push_back(url);
    ranges.push_back(range);
    return follow;
  }
  bool textViewShouldChangeTextInRangeReplacementText(UITextView& v, NSRange range, const std::string& text) override {
    return static_cast<long>(tv::utf16Length(v.text()) - range.length + tv::utf16Length(text)) <= allowedUnits;
  }
  void textViewDidChange(UITextView&) override { ++changes; }
};

// "I agree to the 用户协议 and 😀 Privacy": two links, the second after a surrogate pair.
std::shared_ptr<NSAttributedString> agreement() {
  // In UTF-16 units the first link covers 15 to 18 and the emoji takes 24 and 25, so Privacy
  // starts at 27; counted in code points it would be 26.
  auto s = std::make_shared<NSMutableAttributedString>("I agree to the 用户协议 and 😀 Privacy");
  s->addAttribute(NSLinkAttributeName, std::string("firstPerson://"), NSMakeRange(15, 4));
  s->addAttribute(NSLinkAttributeName, std::string("secondPerson://x"), NSMakeRange(27, 7));
  return s;
}

TEST_F(TextViewTest, LinkTapsAskTheDelegateWithTheirRangeAndOnlyAllowedOnesOpen) {
  auto view = std::make_shared<UITextView>(CGRectMake(0, 100, 375, 60));
  view->editable = false;
  view->setAttributedText(agreement());
  auto links = std::make_shared<Links>();
  view->delegate = links;
  window()->addSubview(view);
  view->layoutIfNeeded();

  // Find each link's place by the layout, then tap there through the window.
  auto pointOf = [&](const std::string& url) {
    // The layout takes view coordinates and the tap window ones: y 16 in a view at y 100 is 116.
    // The first match lies within 2 points of the link's left edge, so 3 more lands inside it.
    for (double x = 0; x < 375; x += 2)
      if (view->linkAtPoint(CGPointMake(x, 16)).first == url) return CGPointMake(x + 3, 116);
    ADD_FAILURE() << "no " << url;
    return CGPointZero;
  };
  tk::TouchInjector touch;
  size_t opened = UIApplication::sharedApplication().openedURLs().size();
  touch.tap(pointOf("firstPerson://"));
  links->follow = true;
  touch.tap(pointOf("secondPerson://x"));
  touch.tap(CGPointMake(4, 116));  // plain text: no question
  ASSERT_EQ(links->asked, (std::vector<std::string>{"firstPerson://", "secondPerson://x"}));
  EXPECT_EQ(links->ranges[0].location, 15u);
  EXPECT_EQ(links->ranges[1].location, 27u);
  const auto& urls = UIApplication::sharedApplication().openedURLs();
  ASSERT_EQ(urls.size(), opened + 1);  // the refused link opened nothing
  EXPECT_EQ(urls.back(), "secondPerson://x");
  EXPECT_FALSE(view->isEditing());  // a read-only view never edits

  // A drag over a link is a scroll, not a tap.
  touch.drag(pointOf("firstPerson://"), CGPointMake(200, 150), 0.2, 4);
  EXPECT_EQ(links->asked.size(), 2u);
}

TEST_F(TextViewTest, TypingOffersEachCharacterWithUTF16Ranges) {
  auto view = std::make_shared<UITextView>(CGRectMake(0, 100, 300, 100));
  auto links = std::make_shared<Links>();
  links->allowedUnits = 4;
  view->delegate = links;
  window()->addSubview(view);
  tk::TouchInjector touch;
  touch.tap(view);
  ASSERT_TRUE(view->isEditing());
  // The first three characters make 3 units; the emoji needs 2 more, 5 against a limit of 4, so it
  // is refused whole and reports no change.
  EXPECT_EQ(touch.type("ab好😀"), 3u);
  EXPECT_EQ(view->text(), "ab好");
  EXPECT_EQ(links->changes, 3);
  view->deleteBackward();
  EXPECT_EQ(view->text(), "ab");
  // An out-of-range edit is clamped to the text.
  EXPECT_TRUE(view->replaceRange(NSMakeRange(7, 9), "c"));
  EXPECT_EQ(view->text(), "abc");
  EXPECT_TRUE(view->resignFirstResponder());
  // "abcz" would be 4 units, within the limit, so the refusal comes from the view no longer
  // editing.
  EXPECT_EQ(view->insertText("z"), 0u);
}

}  // namespace
