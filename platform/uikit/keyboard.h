// The on-screen keyboard as the screens see it: its notifications with the frame it takes on the current
// screen profile, its input language (a setting), and text measured in UTF-16 units as the phone counts.
#pragma once

#include <json/value.h>

#include <string>

#include "platform/uikit/geometry.h"

inline constexpr const char* UIKeyboardWillShowNotification = "UIKeyboardWillShowNotification";
inline constexpr const char* UIKeyboardDidShowNotification = "UIKeyboardDidShowNotification";
inline constexpr const char* UIKeyboardWillHideNotification = "UIKeyboardWillHideNotification";
inline constexpr const char* UIKeyboardDidHideNotification = "UIKeyboardDidHideNotification";
inline constexpr const char* UIKeyboardWillChangeFrameNotification = "UIKeyboardWillChangeFrameNotification";
// userInfo keys: the frames as [x, y, width, height] in screen points, the duration in seconds.
inline constexpr const char* UIKeyboardFrameBeginUserInfoKey = "UIKeyboardFrameBeginUserInfoKey";
inline constexpr const char* UIKeyboardFrameEndUserInfoKey = "UIKeyboardFrameEndUserInfoKey";
inline constexpr const char* UIKeyboardAnimationDurationUserInfoKey = "UIKeyboardAnimationDurationUserInfoKey";

namespace tv {

// The keyboard's frame when shown on the current profile and orientation (bottom of the screen).
CGRect keyboardFrame();
bool isKeyboardShown();
// Posts the show or hide notifications (nothing when already in that state).
void setKeyboardShown(bool shown);
// The keyboard's keys, sent to whatever edits text as the first responder (a text field or a text view):
// typed text (returns how many characters were kept), the delete key and the return key (a line break in a
// text view). Nothing happens, and 0 or false comes back, when nothing is editing.
size_t keyboardTypeText(const std::string& text);
bool keyboardDeleteBackward();
bool keyboardReturn();
// The keyboard's language ("en-US", "zh-Hans", ...): $TOLLIVANE_KEYBOARD_LANGUAGE, else "en-US".
std::string keyboardInputLanguage();
void setKeyboardInputLanguage(const std::string& language);  // empty: back to the environment's
Json::Value rectValue(CGRect r);
CGRect rectFromValue(const Json::Value& v);

// Length of UTF-8 text in UTF-16 units (a code point above U+FFFF counts two).
unsigned long utf16Length(const std::string& text);
// `range` cut to the text: the start to its length, the length to what follows; a start or end inside a
// surrogate pair moves out to the whole code point.
NSRange clampUTF16Range(const std::string& text, NSRange range);
// Replaces the UTF-16 range (clamped) of UTF-8 text.
std::string replaceUTF16Range(const std::string& text, NSRange range, const std::string& replacement);

}  // namespace tv
