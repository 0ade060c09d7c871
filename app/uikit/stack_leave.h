// What a page takes off its navigation stack when it decides now to leave later (after a delay, or once a
// device's report of its own disconnection comes): the pages that lay there when it decided. A page pushed in
// front meanwhile (a ring's or a call's screen) is not one of them: it stays in front, and the pages the leave
// meant go from under it.
// Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "platform/uikit/view_controller.h"

class StackLeave {
 public:
  StackLeave() = default;
  // `page` and the pages above it now; with `keepPage`, the pages above it alone (an unwind back to it).
  static StackLeave of(const std::shared_ptr<UIViewController>& page, bool keepPage = false);
  // Every page above the root of the stack `page` is on, as it lies now (a way back to the root).
  static StackLeave toRoot(const std::shared_ptr<UIViewController>& page);

  bool empty() const { return pages_.empty(); }
  // Takes off those of the marked pages still on the stack (never its root). When they lie on top, the stack
  // goes back to the page under them (animated as asked); when a page pushed since lies over them, they go from
  // under it and it stays in front.
  void complete(bool animated) const;

 private:
  std::weak_ptr<UINavigationController> nav_;
  std::vector<std::weak_ptr<UIViewController>> pages_;
};
