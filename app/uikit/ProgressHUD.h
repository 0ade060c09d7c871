// The application's one centred progress panel: a rounded translucent box with a spinner, or a success or
// error picture, and a status text. Showing again while it is up changes the content in place. Success
// and error panels hide themselves after 1.5 s + 0.04 s per UTF-16 unit of the text (a main-loop timer).
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/window.h"

// A page whose navigation bar, and its back button with it, stays usable while the touch-blocking panel is up
// over it (it waits for a device and may be left meanwhile): the dimmer then starts below the bar.
class ProgressHUDKeepsBarUsable {
 public:
  virtual ~ProgressHUDKeepsBarUsable() = default;
};

class ProgressHUD : public UIView {
 public:
  static std::shared_ptr<ProgressHUD> shared();

  static void show(const std::string& status);
  static void show(const std::string& status, bool interaction);
  static void showSuccess(const std::string& status);
  static void showSuccess(const std::string& status, bool interaction);
  static void showError(const std::string& status);
  static void showError(const std::string& status, bool interaction);
  static void dismiss();

  std::shared_ptr<UIWindow> window;
  std::shared_ptr<UIView> background;  // blocks touches while interaction is off
  std::shared_ptr<UIView> hud;         // the panel
  std::shared_ptr<UIActivityIndicatorView> spinner;
  std::shared_ptr<UIImageView> image;
  std::shared_ptr<UILabel> label;
  std::shared_ptr<UIView> coverView;  // lets touches through while interaction is on
  bool interaction = true;
  bool isLand = false;

  // `hasStatus` false: no text (the label hides).
  void hudMake(const std::string& status, bool hasStatus, const std::shared_ptr<UIImage>& picture, bool spin,
               bool hide);
  void hudCreate();
  void hudSize();
  void hudPosition(const NSNotification* notification);
  void hudShow();
  void timedHide(const std::string& status);
  void hudHide();
  void hudDestroy();
  double keyboardHeight() const { return 0; }
  bool isHiding() const { return hiding_; }

  explicit ProgressHUD(CGRect frame);
  ~ProgressHUD() override;

 private:
  void registerNotifications();
  // Where the dimmer's top lies in the window: the bottom of the front page's shown navigation bar when the page
  // keeps it usable, else 0.
  double frontBarBottom() const;
  CGRect dimmerFrame() const;
  void cancelTimedHide();
  bool hiding_ = false;
  double dimmerTop_ = 0;  // of this cycle's dimmer, in the window
  uint64_t cycle_ = 0;    // moves on with every show, so a hide that a show overtook leaves the panel alone
  tv::RunLoop::TimerId hideTimer_ = 0;
};
