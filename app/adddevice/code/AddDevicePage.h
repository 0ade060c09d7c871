// Small helpers the add-device pages share: opening a page by class name on a navigation stack, the
// text-field edit as a field would apply it, and pointing the base page's back button at the page's own step.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/range.h"

class UIViewController;
class UINavigationController;

namespace adddev {

// Creates the page through the shell's UI port (its placeholder when not built) and pushes it.
std::shared_ptr<UIViewController> pushPage(const std::shared_ptr<UINavigationController>& nav, const std::string& name,
                                           const Json::Value& params, bool animated);
// `text` with `range` (UTF-16 units, clamped to the text) replaced by `string`.
std::string replaced(const std::string& text, NSRange range, const std::string& string);
// Points the back button the base page put in the navigation item at `action`.
void setBackAction(UIViewController& page, std::function<void()> action);
std::string trimWhite(const std::string& text);

}  // namespace adddev
