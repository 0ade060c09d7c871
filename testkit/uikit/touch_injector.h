// Touches for tests, on the main loop's virtual clock: each step is delivered through the window (hit
// testing, recognizers, responder chain) and the loop runs between steps, so timers in between fire as they
// would on the phone. Points are in the window's space.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/window.h"

namespace tk {

class TouchInjector {
 public:
  // The key window when none is given.
  explicit TouchInjector(std::shared_ptr<UIWindow> window = nullptr);

  void tap(CGPoint point, long taps = 1);
  // Taps the middle of `view` (fails the test when it is not on the window).
  void tap(const std::shared_ptr<UIView>& view);
  void longPress(CGPoint point, double seconds);
  // Moves one finger from `from` to `to` in `steps` equal moves over `seconds`, lifting at the end.
  void drag(CGPoint from, CGPoint to, double seconds, int steps = 10);
  // A quick drag that leaves at speed (a fling).
  void fling(CGPoint from, CGPoint to) { drag(from, to, 0.1, 5); }
  void swipe(CGPoint from, CGPoint to) { drag(from, to, 0.15, 6); }
  // Two fingers about `center`, their spread going from `fromSpread` to `toSpread` points.
  void pinch(CGPoint center, double fromSpread, double toSpread, double seconds = 0.3, int steps = 10);
  // Types into the first responder (a text field); returns how many characters it kept.
  size_t type(const std::string& text);
  // The middle of `view` in the window's space.
  CGPoint centerOf(const std::shared_ptr<UIView>& view) const;

  // Single steps, for tests that need their own timing.
  void down(CGPoint p, long finger = 1);
  void move(CGPoint p, long finger = 1);
  void up(CGPoint p, long finger = 1);
  void wait(double seconds);

 private:
  std::shared_ptr<UIWindow> window_;
};

// Finders over a view tree (depth first, in subview order).
std::shared_ptr<UIView> findByTag(const std::shared_ptr<UIView>& root, long tag);
// The view whose accessibility identifier is `identifier`.
std::shared_ptr<UIView> findByIdentifier(const std::shared_ptr<UIView>& root, const std::string& identifier);
std::vector<std::shared_ptr<UIView>> findByClass(const std::shared_ptr<UIView>& root, const std::string& className);
// A view whose dump text (a label's text, a field's text) is `text`.
std::shared_ptr<UIView> findByText(const std::shared_ptr<UIView>& root, const std::string& text);
// A button whose current title is `title`.
std::shared_ptr<UIView> findByTitle(const std::shared_ptr<UIView>& root, const std::string& title);
// Same, typed.
template <class T>
std::vector<std::shared_ptr<T>> findAll(const std::shared_ptr<UIView>& root) {
  std::vector<std::shared_ptr<T>> out;
  std::vector<std::shared_ptr<UIView>> stack{root};
  while (!stack.empty()) {
    auto v = stack.back();
    stack.pop_back();
    if (!v) continue;
    if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    auto& subs = v->subviews();
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) stack.push_back(*it);
  }
  return out;
}

}  // namespace tk
