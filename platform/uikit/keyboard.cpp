/*
 * Holds one shown flag and one language for the whole process, announces the keyboard through
 * notifications, and sends key presses to the first responder. Showing or hiding flips the flag
 * and then posts frames computed from the screen profile. The text helpers decode UTF-8 to code
 * points and count UTF-16 units, so a caller can edit by UTF-16 ranges without splitting a
 * character.
 */
#include "platform/uikit/keyboard.h"

#include <cstdlib>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/text_view.h"

namespace tv {

namespace {
bool g_shown = false;    // main thread only
std::string g_language;  // main thread only
}  // namespace

CGRect keyboardFrame() {
  CGRect s = UIScreen::mainScreen().bounds();
  bool landscape = s.size.width > s.size.height;
  // The bottom inset is added to the keys' height: a 390 by 844 portrait screen with an inset of
  // 34 gives a height of 250 and a top edge at 594.
  double h = landscape ? 162 : 216;
  h += UIScreen::profile().safeArea.bottom;
  return CGRectMake(0, s.size.height - h, s.size.width, h);
}

bool isKeyboardShown() { return g_shown; }

Json::Value rectValue(CGRect r) {
  Json::Value v(Json::arrayValue);
  v.append(r.origin.x);
  v.append(r.origin.y);
  v.append(r.size.width);
  v.append(r.size.height);
  return v;
}

CGRect rectFromValue(const Json::Value& v) {
  if (!v.isArray() || v.size() != 4) return CGRectZero;
  // Only a wrong shape gives CGRectZero as a whole; an element that is not a number becomes 0 on
  // its own.
  auto at = [&](unsigned i) { return safe::number(safe::objectAtIndex(v, i)).value_or(0); };
  return CGRectMake(at(0), at(1), at(2), at(3));
}

void setKeyboardShown(bool shown) {
  if (shown == g_shown) return;
  // The flag changes before the posts, so an observer that asks isKeyboardShown() gets the new
  // state, and one that repeats the same call returns early.
  g_shown = shown;
  CGRect on = keyboardFrame();
  CGRect off = CGRectOffset(on, 0, on.size.height);
  Json::Value info;
  info[UIKeyboardFrameBeginUserInfoKey] = rectValue(shown ? off : on);
  info[UIKeyboardFrameEndUserInfoKey] = rectValue(shown ? on : off);
  info[UIKeyboardAnimationDurationUserInfoKey] = 0.25;
  auto& c = NSNotificationCenter::defaultCenter();
  c.postNotificationName(UIKeyboardWillChangeFrameNotification, nullptr, info);
  c.postNotificationName(shown ? UIKeyboardWillShowNotification : UIKeyboardWillHideNotification, nullptr, info);
  c.postNotificationName(shown ? UIKeyboardDidShowNotification : UIKeyboardDidHideNotification, nullptr, info);
}

std::string keyboardInputLanguage() {
  if (!g_language.empty()) return g_language;
  const char* env = std::getenv("TOLLIVANE_KEYBOARD_LANGUAGE");
  // A variable that is set but empty counts as unset.
  return env && *env ? env : "en-US";
}

void setKeyboardInputLanguage(const std::string& language) { g_language = language; }

unsigned long utf16Length(const std::string& text) {
  unsigned long n = 0;
  for (uint32_t cp : utf8Decode(text)) n += cp > 0xFFFF ? 2 : 1;
  return n;
}

NSRange clampUTF16Range(const std::string& text, NSRange range) {
  auto cps = utf8Decode(text);
  unsigned long len = 0;
  for (uint32_t cp : cps) len += cp > 0xFFFF ? 2 : 1;
  unsigned long start = std::min(range.location, len);
  // Comparing with what is left avoids adding a huge length to start, which could wrap around;
  // start is already at most len, so the subtraction cannot.
  unsigned long end = range.length > len - start ? len : start + range.length;
  // Move the ends off the middle of a pair: the start back, the end forward.
  unsigned long pos = 0, s2 = start, e2 = end;
  for (uint32_t cp : cps) {
    unsigned long w = cp > 0xFFFF ? 2 : 1;
    // For "a", an emoji and "b", the range {2, 1} starts inside the pair and becomes {1, 2}. An
    // empty range there, {2, 0}, also grows to {1, 2}.
    if (w == 2 && start == pos + 1) s2 = pos;
    if (w == 2 && end == pos + 1) e2 = pos + 2;
    pos += w;
  }
  return NSMakeRange(s2, e2 - s2);
}

std::string replaceUTF16Range(const std::string& text, NSRange range, const std::string& replacement) {
  NSRange r = clampUTF16Range(text, range);
  auto cps = utf8Decode(text);
  std::vector<uint32_t> before, after;
  unsigned long pos = 0;
  for (uint32_t cp : cps) {
    // The clamped range never cuts a code point, so each one falls wholly before, inside or after
    // it. Those inside are dropped, and an empty range makes this a plain insertion.
    if (pos < r.location)
      before.push_back(cp);
    else if (pos >= r.location + r.length)
      after.push_back(cp);
    pos += cp > 0xFFFF ? 2 : 1;
  }
  return utf8Encode(before) + replacement + utf8Encode(after);
}

size_t keyboardTypeText(const std::string& text) {
  auto responder = UIResponder::currentFirstResponder();
  if (auto view = std::dynamic_pointer_cast<UITextView>(responder)) return view->insertText(text);
  if (auto field = std::dynamic_pointer_cast<UITextField>(responder)) return field->insertText(text);
  return 0;
}

bool keyboardDeleteBackward() {
  auto responder = UIResponder::currentFirstResponder();
  if (auto view = std::dynamic_pointer_cast<UITextView>(responder)) {
    view->deleteBackward();
    return true;
  }
  if (auto field = std::dynamic_pointer_cast<UITextField>(responder)) {
    field->deleteBackward();
    return true;
  }
  return false;
}

bool keyboardReturn() {
  auto responder = UIResponder::currentFirstResponder();
  // True only when the view reports that it kept the line break.
  if (auto view = std::dynamic_pointer_cast<UITextView>(responder)) return view->insertText("\n") == 1;
  if (auto field = std::dynamic_pointer_cast<UITextField>(responder)) {
    field->pressReturn();
    return true;
  }
  return false;
}

}  // namespace tv
