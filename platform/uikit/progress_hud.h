// Progress HUDs and toasts, as the published package the screens use gives them: a rounded dark box in the
// middle of a view (the key window for toasts) with a spinner, a progress ring, a custom view or text only,
// and a title and detail text. While shown it covers its view, so touches do not reach what is below.
// Hiding can wait a delay; a hidden HUD leaves its view and runs its completion, on the main loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/controls.h"

enum ProgressHUDMode {
  ProgressHUDModeIndeterminate = 0,  // a spinner
  ProgressHUDModeDeterminate,        // a ring filled by `progress`
  ProgressHUDModeCustomView,         // `customView` (a tick or cross picture)
  ProgressHUDModeText                // the texts only (a toast)
};

class ProgressHUDBezel;

class ProgressHUDView : public UIView {
 public:
  static constexpr double kFadeSeconds = 0.3;
  explicit ProgressHUDView(CGRect frame);
  ~ProgressHUDView() override;

  // A HUD over `view` (its bounds), shown at once.
  static std::shared_ptr<ProgressHUDView> showHUDAddedTo(const std::shared_ptr<UIView>& view, bool animated);
  // The HUD on top of `view`, or nil.
  static std::shared_ptr<ProgressHUDView> HUDForView(const std::shared_ptr<UIView>& view);
  // Hides the HUD on top of `view`; false when there is none.
  static bool hideHUDForView(const std::shared_ptr<UIView>& view, bool animated);
  // A text-only HUD on the key window that hides itself after `seconds`; nil without a key window.
  static std::shared_ptr<ProgressHUDView> showToast(const std::string& text, double seconds = 2);

  ProgressHUDMode mode() const { return mode_; }
  void setMode(ProgressHUDMode mode);
  std::shared_ptr<UILabel> label() const { return label_; }
  std::shared_ptr<UILabel> detailsLabel() const { return details_; }
  std::shared_ptr<UIView> customView() const { return custom_; }
  void setCustomView(const std::shared_ptr<UIView>& view);
  // 0..1 (clamped) for the determinate ring.
  double progress() const { return progress_; }
  void setProgress(double progress);
  std::function<void()> completionBlock;

  bool isShown() const { return shown_; }
  void showAnimated(bool animated);
  // Hides after `delay` seconds (a later call replaces an earlier pending one); leaves the view and runs the
  // completion when gone (after the fade when animated).
  void hideAnimated(bool animated, double delay = 0);

  void layoutSubviews() override;
  std::string dumpText() const override { return label_->text(); }

 private:
  void finishHide();
  CGRect boxRect() const;
  ProgressHUDMode mode_ = ProgressHUDModeIndeterminate;
  std::shared_ptr<ProgressHUDBezel> bezel_;  // the box
  std::shared_ptr<UILabel> label_, details_;
  std::shared_ptr<UIActivityIndicatorView> spinner_;
  std::shared_ptr<UIView> custom_;
  double progress_ = 0;
  bool shown_ = false;
  tv::RunLoop::TimerId hideTimer_ = 0;
};
