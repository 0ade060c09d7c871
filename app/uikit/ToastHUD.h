// The toast HUD: a dark rounded panel centred on the view it is added to, with a spinner (the default mode)
// or text only, a one-line label and a wrapping details label. It zooms in when shown and can hide itself
// after a delay on the main loop's clock, leaving its superview when asked to. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"

enum ToastHUDMode { ToastHUDModeIndeterminate = 0, ToastHUDModeText };
enum ToastHUDAnimation { ToastHUDAnimationFade = 0, ToastHUDAnimationZoom };

class ToastHUD : public UIView {
 public:
  explicit ToastHUD(CGRect frame);
  ~ToastHUD() override;
  // A HUD over `view`'s bounds, added on top of it and shown.
  static std::shared_ptr<ToastHUD> showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated);

  ToastHUDMode mode = ToastHUDModeIndeterminate;
  ToastHUDAnimation animationType = ToastHUDAnimationFade;
  double margin = 20;
  double yOffset = 0;
  bool removeFromSuperViewOnHide = false;
  std::shared_ptr<UILabel> label() const { return label_; }
  std::shared_ptr<UILabel> detailsLabel() const { return detailsLabel_; }

  void show(bool animated);
  void hide(bool animated);
  // Hides after `delay` seconds; a later call replaces the earlier one.
  void hideAfterDelay(bool animated, double delay);
  bool isShown() const { return shown_; }
  // The panel's rectangle in the HUD's space after layout.
  CGRect panelFrame() const { return panel_; }

  void layoutSubviews() override;
  void drawRect(CGRect rect) override;

 private:
  void done();
  std::shared_ptr<UILabel> label_, detailsLabel_;
  std::shared_ptr<UIActivityIndicatorView> spinner_;
  CGRect panel_;
  bool shown_ = false;
  tv::RunLoop::TimerId hideTimer_ = 0;
};
