/*
 * Reads the alert on top or taps one of its buttons. Alert views come first, the last in the list
 * counting as the top; presented controllers are searched only when no view shows, so a view
 * lacking the wanted title fails even if a controller has it.
 */
#include "testkit/uikit/alerts.h"

#include <gtest/gtest.h>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/window.h"

namespace tk {

namespace {
std::shared_ptr<UIAlertController> topAlertController() {
  auto key = UIApplication::sharedApplication().keyWindow();
  auto root = key ? key->rootViewController() : nullptr;
  std::shared_ptr<UIAlertController> found;
  // Keeps the deepest alert in the presentation chain, even when another kind of controller is
  // presented over it.
  for (auto c = root; c; c = c->presentedViewController())
    if (auto a = std::dynamic_pointer_cast<UIAlertController>(c)) found = a;
  return found;
}
}  // namespace

ShownAlert topAlert() {
  ShownAlert out;
  auto views = UIAlertView::visibleAlerts();
  if (!views.empty()) {
    auto& a = views.back();
    out = {a->title, a->message, {}, true};
    for (long i = 0; i < a->numberOfButtons(); ++i) out.buttons.push_back(a->buttonTitleAtIndex(i));
    return out;
  }
  if (auto c = topAlertController()) {
    out = {c->title(), c->message, {}, true};
    for (auto& a : c->actions()) out.buttons.push_back(a->title);
  }
  return out;
}

bool answerAlert(const std::string& buttonTitle) {
  auto views = UIAlertView::visibleAlerts();
  bool ok = false;
  if (!views.empty()) {
    auto a = views.back();
    // Stops at the first match, so of two buttons with equal titles the lower index is tapped.
    for (long i = 0; i < a->numberOfButtons() && !ok; ++i)
      if (a->buttonTitleAtIndex(i) == buttonTitle) {
        a->dismissWithClickedButtonIndex(i, true);
        ok = true;
      }
  } else if (auto c = topAlertController()) {
    ok = c->tapButtonWithTitle(buttonTitle);
  }
  if (!ok) ADD_FAILURE() << "no alert shows a button \"" << buttonTitle << "\"";
  tv::RunLoop::main().runUntilIdle();
  return ok;
}

}  // namespace tk
