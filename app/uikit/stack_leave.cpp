/*
 * Marks controllers by weak reference, then compares the marks with the stack as it is when the
 * leave happens. of() and toRoot() change nothing; complete() alone touches the navigation
 * controller.
 */
#include "app/uikit/stack_leave.h"

#include <algorithm>

StackLeave StackLeave::of(const std::shared_ptr<UIViewController>& page, bool keepPage) {
  StackLeave leave;
  auto nav = page ? page->navigationController() : nullptr;
  if (!nav) return leave;
  const auto& stack = nav->viewControllers();
  auto it = std::find(stack.begin(), stack.end(), page);
  if (it == stack.end()) return leave;
  // The root is stepped over even without keepPage, so it is not marked.
  if (keepPage || it == stack.begin()) ++it;
  leave.nav_ = nav;
  leave.pages_.assign(it, stack.end());
  return leave;
}

StackLeave StackLeave::toRoot(const std::shared_ptr<UIViewController>& page) {
  StackLeave leave;
  auto nav = page ? page->navigationController() : nullptr;
  if (!nav || nav->viewControllers().empty()) return leave;
  return of(nav->viewControllers().front(), true);
}

void StackLeave::complete(bool animated) const {
  auto nav = nav_.lock();
  if (!nav) return;
  const std::vector<std::shared_ptr<UIViewController>> stack = nav->viewControllers();
  auto marked = [this](const std::shared_ptr<UIViewController>& vc) {
    // A page already destroyed locks to null and matches nothing on the stack.
    return std::any_of(pages_.begin(), pages_.end(), [&vc](const auto& p) { return p.lock() == vc; });
  };
  std::vector<std::shared_ptr<UIViewController>> rest;
  for (size_t i = 0; i < stack.size(); ++i)
    if (i == 0 || !marked(stack[i])) rest.push_back(stack[i]);
  if (rest.size() == stack.size()) return;
  // From [root, A, B], marking B leaves the prefix [root, A], so a pop does it; marking A leaves
  // [root, B], which needs the stack set anew.
  if (std::equal(rest.begin(), rest.end(), stack.begin()))
    nav->popToViewController(rest.back(), animated);
  else
    nav->setViewControllers(rest, false);
}
