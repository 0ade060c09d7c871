// Windows, the key window, and rendering any view tree to pixels or a PNG file at the screen's scale.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

class UIViewController;

class UIWindow : public UIView {
 public:
  // A window the size of the screen.
  UIWindow();
  explicit UIWindow(CGRect frame);
  ~UIWindow() override;

  bool isWindow() const override { return true; }
  void makeKeyAndVisible();
  void makeKeyWindow();
  bool isKeyWindow() const;
  double windowLevel = 0;  // UIWindowLevelNormal
  // The root controller's view fills the window; it appears when the window is visible.
  std::shared_ptr<UIViewController> rootViewController() const { return root_; }
  void setRootViewController(const std::shared_ptr<UIViewController>& controller);
  void layoutSubviews() override;

  // Delivers one touch (by its finger's id) at a point in the window's space: hit testing on Began, the
  // gesture recognizers of the touched view and its ancestors, then the view itself through the responder
  // chain unless a recognizer took the sequence.
  void sendTouch(long finger, UITouchPhase phase, CGPoint point);
  // Touches now down.
  size_t activeTouchCount() const { return touches_.size(); }

 private:
  void deliver(const std::shared_ptr<UITouch>& touch, UITouchPhase phase);
  std::vector<std::shared_ptr<UITouch>> touches_;
  std::vector<std::shared_ptr<UIGestureRecognizer>> sequence_;  // recognizers watching this sequence
  std::vector<std::shared_ptr<UIView>> cancelled_;              // views whose touches a recognizer took
  std::shared_ptr<UIViewController> root_;
};

constexpr double UIWindowLevelNormal = 0;
constexpr double UIWindowLevelStatusBar = 1000;
constexpr double UIWindowLevelAlert = 2000;

// What the UI kit needs of the application object: its windows and the key window.
class UIApplication {
 public:
  static UIApplication& sharedApplication();
  std::shared_ptr<UIWindow> keyWindow() const;
  std::vector<std::shared_ptr<UIWindow>> windows() const;
  // Forgets every window (a fresh start for each test).
  void reset();

 private:
  friend class UIWindow;
  // Stops the process, naming the missing package, when a font file is missing.
  UIApplication();
  std::vector<std::weak_ptr<UIWindow>> windows_;
  std::weak_ptr<UIWindow> key_;
};

namespace tv {
// Lays every window out on the main loop's next pass (once, however often it is asked).
void scheduleLayoutPass();
// Forgets a pass posted to a run loop that was reset since (tests start each from an empty loop).
void forgetLayoutPass();
// Lays `view`'s tree out and draws it at `scale` pixels per point (0: the screen's), its frame's size.
std::shared_ptr<UIImage> renderView(const std::shared_ptr<UIView>& view, double scale = 0);
// The same as PNG bytes, or written to a file (false when it cannot be written).
std::vector<uint8_t> renderViewToPNG(const std::shared_ptr<UIView>& view, double scale = 0);
bool renderViewToPNGFile(const std::shared_ptr<UIView>& view, const std::string& path, double scale = 0);
// The key window at the screen's scale.
bool renderKeyWindowToPNGFile(const std::string& path);
}  // namespace tv
