// Points the shell's back button at a page's own back action (the base page wires it to its plain pop).
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

namespace wifi {

template <class T>
void retargetBack(const std::shared_ptr<T>& page, void (T::*action)()) {
  for (const auto& item : page->navigationItem().leftBarButtonItems) {
    auto button = std::dynamic_pointer_cast<UIButton>(item ? item->customView : nullptr);
    if (!button) continue;
    button->removeTarget(nullptr);
    button->addTarget(page, action, UIControlEventTouchUpInside);
  }
}

}  // namespace wifi
