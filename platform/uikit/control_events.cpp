// What controls do with touches: highlight while pressed, their actions by control event, and typing into a
// text field through its delegate.
#include <algorithm>

#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/text.h"

namespace {
// A finger may stray this far outside a control and still count as inside (as on the phone).
constexpr double kTouchSlop = 70;
}  // namespace

void UIControl::addEntry(const void* key, unsigned events, std::function<void(UIControl&)> action) {
  // Entries are not checked for duplicates, so an action added twice runs twice.
  targets_.push_back({key, events, std::move(action)});
}

void UIControl::removeTarget(const void* target, unsigned events) {
  // A null target matches every entry. Only the given event bits are cleared, and an entry is
  // erased once it has no events left.
  for (auto& t : targets_)
    if (!target || t.key == target) t.events &= ~events;
  targets_.erase(std::remove_if(targets_.begin(), targets_.end(), [](auto& t) { return t.events == 0; }),
                 targets_.end());
}

unsigned UIControl::allControlEvents() const {
  unsigned e = 0;
  for (auto& t : targets_) e |= t.events;
  return e;
}

size_t UIControl::targetCount() const { return targets_.size(); }

void UIControl::sendActionsForControlEvents(unsigned events) {
  // Keeps the control alive if an action drops the last outside reference to it. Because the loop
  // runs over a copy, an entry removed by an earlier action still runs in this send.
  auto keep = shared_from_this();
  auto targets = targets_;  // an action may add or remove targets
  // An entry runs once however many of its events are in the mask, such as touch down together
  // with its repeat.
  for (auto& t : targets)
    if (t.events & events) t.action(*this);
}

bool UIControl::touchInside(const UITouch& touch) {
  CGPoint p = touch.locationInView(shared_from_this());
  // The negative inset widens the bounds: a control 100 wide accepts x from -70 up to 170.
  return CGRectContainsPoint(CGRectInset(bounds(), -kTouchSlop, -kTouchSlop), p);
}

void UIControl::touchesBegan(const UITouchSet& touches, const UIEvent&) {
  // A touch refused here leaves tracking_ unset, and the later touch methods act only while it is
  // set.
  if (!isEnabled() || touches.empty()) return;
  tracking_ = true;
  inside_ = true;
  setHighlighted(true);
  unsigned ev = UIControlEventTouchDown;
  if (touches.front()->tapCount > 1) ev |= UIControlEventTouchDownRepeat;
  sendActionsForControlEvents(ev);
}

void UIControl::touchesMoved(const UITouchSet& touches, const UIEvent&) {
  if (!tracking_ || touches.empty()) return;
  bool inside = touchInside(*touches.front());
  unsigned ev = inside ? UIControlEventTouchDragInside : UIControlEventTouchDragOutside;
  // Enter and exit are added to the drag event only when the finger crosses the widened border, by
  // comparison with the last position kept in inside_.
  if (inside != inside_) ev |= inside ? UIControlEventTouchDragEnter : UIControlEventTouchDragExit;
  inside_ = inside;
  setHighlighted(inside);
  tracked(touches.front()->locationInView(shared_from_this()));
  sendActionsForControlEvents(ev);
}

void UIControl::touchesEnded(const UITouchSet& touches, const UIEvent&) {
  if (!tracking_ || touches.empty()) return;
  // Tracking and highlight end before tapped() and the actions, so both find the control already
  // released.
  tracking_ = false;
  setHighlighted(false);
  auto keep = shared_from_this();
  if (touchInside(*touches.front())) {
    tapped();
    sendActionsForControlEvents(UIControlEventTouchUpInside);
  } else {
    sendActionsForControlEvents(UIControlEventTouchUpOutside);
  }
}

void UIControl::touchesCancelled(const UITouchSet&, const UIEvent&) {
  if (!tracking_) return;
  tracking_ = false;
  setHighlighted(false);
  sendActionsForControlEvents(UIControlEventTouchCancel);
}

// --- Text field ------------------------------------------------------------------------------------------------

bool UITextField::becomeFirstResponder() {
  if (editing_) return true;
  if (!canBecomeFirstResponder()) return false;
  auto self = std::static_pointer_cast<UITextField>(shared_from_this());
  auto d = delegate.lock();
  if (d && !d->textFieldShouldBeginEditing(*this)) return false;
  // Nothing in the field has changed up to here, so a refusal by the delegate or by
  // takeFirstResponder needs no undoing. editing_ must be set before placeSideViews, which shows
  // or removes the side views by it.
  if (!takeFirstResponder(self)) return false;
  editing_ = true;
  placeSideViews();
  tv::setKeyboardShown(true);
  if (d) d->textFieldDidBeginEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidBegin);
  return true;
}

bool UITextField::resignFirstResponder() {
  // A field that is not editing gives up the responder role without asking or telling its
  // delegate.
  if (!editing_) {
    dropFirstResponder();
    return true;
  }
  auto keep = shared_from_this();
  auto d = delegate.lock();
  // A delegate that refuses leaves the field editing, with the keyboard still shown.
  if (d && !d->textFieldShouldEndEditing(*this)) return false;
  editing_ = false;
  placeSideViews();
  dropFirstResponder();
  tv::setKeyboardShown(false);
  if (d) d->textFieldDidEndEditing(*this);
  sendActionsForControlEvents(UIControlEventEditingDidEnd);
  return true;
}

bool UITextField::replaceRange(NSRange range, const std::string& string) {
  UIKIT_MAIN_THREAD();
  auto keep = shared_from_this();
  // Clamped before the delegate is asked, so the range it judges is the one that gets replaced.
  NSRange r = tv::clampUTF16Range(text_, range);
  if (auto d = delegate.lock())
    if (!d->textFieldShouldChangeCharactersInRangeReplacementString(*this, r, string)) return false;
  text_ = tv::replaceUTF16Range(text_, r, string);
  sendActionsForControlEvents(UIControlEventEditingChanged);
  return true;
}

size_t UITextField::insertText(const std::string& text) {
  if (!editing_) return 0;
  size_t kept = 0;
  // Characters are offered singly, so the delegate can refuse some and keep the rest: "ab1" with
  // digits refused returns 2. The end is measured anew each time, since the text may have changed
  // in between.
  for (uint32_t cp : tv::utf8Decode(text)) {
    if (replaceRange(NSMakeRange(tv::utf16Length(text_), 0), tv::utf8Encode({cp}))) ++kept;
  }
  return kept;
}

void UITextField::deleteBackward() {
  if (!editing_ || text_.empty()) return;
  auto cps = tv::utf8Decode(text_);
  // Ranges count UTF-16 units, and a code point above 0xFFFF takes two. Removing one unit would
  // split the pair.
  unsigned long w = cps.back() > 0xFFFF ? 2 : 1;
  replaceRange(NSMakeRange(tv::utf16Length(text_) - w, w), "");
}

void UITextField::pressReturn() {
  if (!editing_) return;
  auto keep = shared_from_this();
  // Without a delegate, return counts as accepted. Editing goes on unless the delegate or an
  // action ends it.
  bool go = true;
  if (auto d = delegate.lock()) go = d->textFieldShouldReturn(*this);
  if (go) sendActionsForControlEvents(UIControlEventEditingDidEndOnExit);
}
