// What the drop-down lists under a text field share (the account list of the login page, the Wi-Fi list of the
// provisioning pages): folding away.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "platform/uikit/view.h"

// Folds `list` away: the list and its table (its `userTableView`) shrink to no height over 0.2 s, then the list
// hides; a list released meanwhile is left alone.
template <class List>
void foldDropDownList(const std::shared_ptr<List>& list) {
  std::weak_ptr<List> weak = list;
  UIView::animateWithDuration(
      0.2,
      [weak] {
        auto self = weak.lock();
        if (!self) return;
        CGRect f = self->frame();
        f.size.height = 0;
        self->setFrame(f);
        self->userTableView->setFrame(CGRectMake(0, 0, f.size.width, 0));
      },
      [weak](bool) {
        if (auto self = weak.lock()) self->setHidden(true);
      });
}
