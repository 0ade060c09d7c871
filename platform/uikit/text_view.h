// UITextView: scrolling multi-line text, editable or read-only, whose attributed text may carry links
// (NSLinkAttributeName). A tap on a link asks the delegate, which may take it; a link the delegate lets
// through is opened as the application opens URLs (recorded, never started). Typing offers each character to
// the delegate with its UTF-16 range, as text fields do.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/text.h"

class UITextView;

class UITextViewDelegate : public UIScrollViewDelegate {
 public:
  virtual bool textViewShouldBeginEditing(UITextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidBeginEditing(UITextView& textView) { (void)textView; }
  virtual bool textViewShouldEndEditing(UITextView& textView) {
    (void)textView;
    return true;
  }
  virtual void textViewDidEndEditing(UITextView& textView) { (void)textView; }
  // textView:shouldChangeTextInRange:replacementText: — `range` in UTF-16 units of the text.
  virtual bool textViewShouldChangeTextInRangeReplacementText(UITextView& textView, NSRange range,
                                                              const std::string& text) {
    (void)textView;
    (void)range;
    (void)text;
    return true;
  }
  virtual void textViewDidChange(UITextView& textView) { (void)textView; }
  // textView:shouldInteractWithURL:inRange: — the link's URL and its UTF-16 range. True lets the text view
  // open it.
  virtual bool textViewShouldInteractWithURLInRange(UITextView& textView, const std::string& url, NSRange range) {
    (void)textView;
    (void)url;
    (void)range;
    return true;
  }
};

class UITextView : public UIScrollView {
 public:
  explicit UITextView(CGRect frame = CGRectZero);

  std::weak_ptr<UITextViewDelegate> delegate;  // also the scroll view's delegate
  bool editable = true;
  bool selectable = true;
  UIEdgeInsets textContainerInset = UIEdgeInsetsMake(8, 0, 8, 0);
  // The text container's padding at each side of a line, inside the inset.
  static constexpr double kLineFragmentPadding = 5;
  std::shared_ptr<UIFont> font() const { return font_; }
  void setFont(const std::shared_ptr<UIFont>& font);
  std::shared_ptr<UIColor> textColor() const { return textColor_; }
  void setTextColor(const std::shared_ptr<UIColor>& color);
  NSTextAlignment textAlignment = NSTextAlignmentLeft;
  // Attributes of the links (their colour); a link shows blue by default.
  NSStringAttributes linkTextAttributes;

  // The plain text; setting it drops the attributes.
  const std::string& text() const;
  void setText(const std::string& text);
  std::shared_ptr<NSAttributedString> attributedText() const { return attributed_; }
  void setAttributedText(const std::shared_ptr<NSAttributedString>& text);

  bool isEditing() const { return editing_; }
  bool canBecomeFirstResponder() const override { return editable && !isHidden(); }
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // Typing while editing: each code point is offered at the end of the text; returns how many were kept.
  size_t insertText(const std::string& text);
  void deleteBackward();
  // Replaces `range` (UTF-16 units, clamped to the text) if the delegate agrees.
  bool replaceRange(NSRange range, const std::string& string);

  // The link under a point of the view's space: its URL and UTF-16 range (empty URL when none).
  std::pair<std::string, NSRange> linkAtPoint(CGPoint point);

  void layoutSubviews() override;
  void drawRect(CGRect rect) override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void touchesEnded(const UITouchSet& touches, const UIEvent& event) override;
  void touchesCancelled(const UITouchSet& touches, const UIEvent& event) override;
  std::string dumpText() const override { return text(); }

 protected:
  std::shared_ptr<UIScrollViewDelegate> scrollDelegate() const override { return delegate.lock(); }

 private:
  tv::TextLayout layout() const;
  CGRect textRect() const;
  // The text as drawn: links coloured.
  NSAttributedString shownText() const;

  std::shared_ptr<NSAttributedString> attributed_ = std::make_shared<NSAttributedString>("");
  std::shared_ptr<UIFont> font_ = UIFont::systemFontOfSize(12);
  std::shared_ptr<UIColor> textColor_ = UIColor::blackColor();
  bool editing_ = false;
  bool touchDown_ = false;
  CGPoint touchStart_{};
};
