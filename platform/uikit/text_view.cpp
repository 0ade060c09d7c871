/*
 * Shows attributed text in a scrolling view, opens tapped links and edits the text while the view
 * is first responder. Sizing, drawing and hit testing each rebuild the layout from the same stored
 * text, font and insets, so a tap is matched against the lines as drawn. A tap tries links first
 * and otherwise starts editing if the view is editable. Typed and deleted characters go through
 * replaceRange, where the delegate may refuse them, and both are ignored until
 * becomeFirstResponder has set editing_.
 */
#include "platform/uikit/text_view.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/checks.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/window.h"

namespace {
// The largest distance between touch down and touch up that still counts as a tap. The limit is
// inclusive: a move of (6, 8) measures exactly 10 and passes.
constexpr double kTapSlop = 10;
constexpr double kSidePadding = UITextView::kLineFragmentPadding;
}  // namespace

UITextView::UITextView(CGRect frame) : UIScrollView("UITextView", frame) { setBackgroundColor(UIColor::whiteColor()); }

const std::string& UITextView::text() const { return attributed_->string(); }

void UITextView::setText(const std::string& text) {
  UIKIT_MAIN_THREAD();
  attributed_ = std::make_shared<NSAttributedString>(text);
  setNeedsLayout();
}

void UITextView::setAttributedText(const std::shared_ptr<NSAttributedString>& text) {
  UIKIT_MAIN_THREAD();
  // Null is stored as an empty string, because text() and the layout code dereference attributed_
  // without a check.
  attributed_ = text ? text : std::make_shared<NSAttributedString>("");
  setNeedsLayout();
}

void UITextView::setFont(const std::shared_ptr<UIFont>& font) {
  font_ = font ? font : UIFont::systemFontOfSize(12);
  setNeedsLayout();
}

void UITextView::setTextColor(const std::shared_ptr<UIColor>& color) { textColor_ = color; }

// Builds the text to lay out, leaving attributed_ untouched. The link look is added in a second
// pass because later runs win, so it overrides a colour the link's own run carries.
NSAttributedString UITextView::shownText() const {
  NSMutableAttributedString out(attributed_->string());
  for (const auto& run : attributed_->runs()) out.addAttributes(run.attributes, run.range);
  NSStringAttributes linkLook = linkTextAttributes;
  if (!linkLook.count(NSForegroundColorAttributeName))
    linkLook[NSForegroundColorAttributeName] = UIColor::colorWithRed(0, 0.478, 1, 1);
  for (const auto& run : attributed_->runs())
    if (run.attributes.count(NSLinkAttributeName)) out.addAttributes(linkLook, run.range);
  return out;
}

// Gives the origin and width of the text only; the height stays 0 and callers that need one take
// it from the layout.
CGRect UITextView::textRect() const {
  CGRect b = bounds();
  double w = std::max(0.0, b.size.width - textContainerInset.left - textContainerInset.right - 2 * kSidePadding);
  return CGRectMake(textContainerInset.left + kSidePadding, textContainerInset.top, w, 0);
}

// Height and line count keep their unlimited defaults, so long text scrolls instead of being cut.
tv::TextLayout UITextView::layout() const {
  tv::TextLayoutSpec spec;
  spec.width = textRect().size.width;
  spec.alignment = textAlignment == NSTextAlignmentNatural ? NSTextAlignmentLeft : textAlignment;
  return tv::TextLayout::make(shownText(), font_, textColor_, spec);
}

void UITextView::layoutSubviews() {
  tv::TextLayout l = layout();
  CGRect r = textRect();
  setContentSize(CGSizeMake(bounds().size.width, r.origin.y + l.size().height + textContainerInset.bottom));
  UIScrollView::layoutSubviews();
}

void UITextView::drawRect(CGRect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx || text().empty()) return;
  tv::TextLayout l = layout();
  CGRect r = textRect();
  // The context is in the view's bounds, so the scroll offset is already applied.
  l.draw(ctx->cairo(), CGRectMake(r.origin.x, r.origin.y, r.size.width, l.size().height));
}

// An empty string in the result means no link was hit. The returned range is that of the whole
// run, in UTF-16 units.
std::pair<std::string, NSRange> UITextView::linkAtPoint(CGPoint point) {
  tv::TextLayout l = layout();
  CGRect r = textRect();
  long at = l.characterIndexAtPoint(point, CGRectMake(r.origin.x, r.origin.y, r.size.width, l.size().height));
  if (at < 0) return {"", NSMakeRange(0, 0)};
  // The last run holding a link at that offset wins, as attributes of later runs do.
  for (auto it = attributed_->runs().rbegin(); it != attributed_->runs().rend(); ++it) {
    const auto& run = *it;
    // The end is exclusive: a run at location 5 with length 3 covers offsets 5, 6 and 7.
    if (static_cast<unsigned long>(at) < run.range.location ||
        static_cast<unsigned long>(at) >= run.range.location + run.range.length)
      continue;
    auto f = run.attributes.find(NSLinkAttributeName);
    if (f == run.attributes.end() || !std::holds_alternative<std::string>(f->second)) continue;
    return {std::get<std::string>(f->second), run.range};
  }
  return {"", NSMakeRange(0, 0)};
}

void UITextView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  touchDown_ = !touches.empty();
  if (touchDown_) touchStart_ = touches.front()->locationInView(shared_from_this());
  (void)event;  // the text view handles its taps itself
}

void UITextView::touchesCancelled(const UITouchSet& touches, const UIEvent& event) {
  (void)touches;
  (void)event;
  touchDown_ = false;
}

void UITextView::touchesEnded(const UITouchSet& touches, const UIEvent&) {
  if (!touchDown_ || touches.empty()) return;
  touchDown_ = false;
  CGPoint p = touches.front()->locationInView(shared_from_this());
  if (std::hypot(p.x - touchStart_.x, p.y - touchStart_.y) > kTapSlop) return;
  // Holds a reference so the view outlives delegate calls that might release its last owner.
  auto keep = shared_from_this();
  // Links answer taps in a selectable view that is not being edited, as on the phone.
  if (selectable && !editing_) {
    auto [url, range] = linkAtPoint(p);
    if (!url.empty()) {
      bool open = true;
      if (auto d = delegate.lock()) open = d->textViewShouldInteractWithURLInRange(*this, url, range);
      if (open) UIApplication::sharedApplication().openURL(url);
      // A tap on a link ends here even when the delegate declines to open it, so it never starts
      // editing.
      return;
    }
  }
  if (editable) becomeFirstResponder();
}

bool UITextView::becomeFirstResponder() {
  if (editing_) return true;
  if (!canBecomeFirstResponder()) return false;
  auto self = std::static_pointer_cast<UITextView>(shared_from_this());
  auto d = delegate.lock();
  if (d && !d->textViewShouldBeginEditing(*this)) return false;
  if (!takeFirstResponder(self)) return false;
  // Set before the delegate hears that editing began, so text it inserts from that callback is
  // accepted.
  editing_ = true;
  tv::setKeyboardShown(true);
  if (d) d->textViewDidBeginEditing(*this);
  return true;
}

bool UITextView::resignFirstResponder() {
  if (!editing_) {
    dropFirstResponder();
    return true;
  }
  auto keep = shared_from_this();
  auto d = delegate.lock();
  // A refusal leaves editing_, the responder status and the keyboard as they were.
  if (d && !d->textViewShouldEndEditing(*this)) return false;
  editing_ = false;
  dropFirstResponder();
  tv::setKeyboardShown(false);
  if (d) d->textViewDidEndEditing(*this);
  return true;
}

bool UITextView::replaceRange(NSRange range, const std::string& string) {
  UIKIT_MAIN_THREAD();
  auto keep = shared_from_this();
  // The delegate is asked about the clamped range, the same one that is then replaced.
  NSRange r = tv::clampUTF16Range(text(), range);
  auto d = delegate.lock();
  if (d && !d->textViewShouldChangeTextInRangeReplacementText(*this, r, string)) return false;
  // Typing takes the plain text's look; links and styles before the edit do not carry over.
  attributed_ = std::make_shared<NSAttributedString>(tv::replaceUTF16Range(text(), r, string));
  setNeedsLayout();
  if (d) d->textViewDidChange(*this);
  return true;
}

size_t UITextView::insertText(const std::string& text) {
  if (!editing_) return 0;
  size_t kept = 0;
  // Each code point is a separate replacement, so the delegate can refuse one and accept the next.
  // The end is measured anew each time because the text may have grown.
  for (uint32_t cp : tv::utf8Decode(text)) {
    if (replaceRange(NSMakeRange(tv::utf16Length(this->text()), 0), tv::utf8Encode({cp}))) ++kept;
  }
  return kept;
}

void UITextView::deleteBackward() {
  if (!editing_ || text().empty()) return;
  auto cps = tv::utf8Decode(text());
  // Code points above U+FFFF take two UTF-16 units. For "a😀" the length is 3 and w is 2, so the
  // range (1, 2) is removed and "a" remains.
  unsigned long w = cps.back() > 0xFFFF ? 2 : 1;
  replaceRange(NSMakeRange(tv::utf16Length(text()) - w, w), "");
}
