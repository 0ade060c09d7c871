#include "app/adddevice/code/AddDevicePage.h"

#include <algorithm>

#include "app/shell/AppDelegate.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

namespace adddev {

std::shared_ptr<UIViewController> pushPage(const std::shared_ptr<UINavigationController>& nav, const std::string& name,
                                           const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  if (nav) nav->pushViewController(vc, animated);
  return vc;
}

namespace {
// Byte offset of the UTF-16 unit `units` in `text` (the end when past it).
size_t offsetOf(const std::string& text, unsigned long units) {
  size_t i = 0;
  unsigned long n = 0;
  while (i < text.size() && n < units) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    n += len == 4 ? 2 : 1;
    i = std::min(text.size(), i + len);
  }
  return i;
}
}  // namespace

std::string replaced(const std::string& text, NSRange range, const std::string& string) {
  const size_t from = offsetOf(text, range.location);
  const size_t to = offsetOf(text, range.location + range.length);
  return text.substr(0, from) + string + text.substr(to);
}

void setBackAction(UIViewController& page, std::function<void()> action) {
  for (const auto& item : page.navigationItem().leftBarButtonItems) {
    auto button = item ? std::dynamic_pointer_cast<UIControl>(item->customView) : nullptr;
    if (!button) continue;
    button->removeTarget(nullptr);
    button->addAction([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
  }
}

std::string trimWhite(const std::string& text) {
  const char* ws = " \t\r\n";
  const size_t b = text.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  return text.substr(b, text.find_last_not_of(ws) - b + 1);
}

}  // namespace adddev
