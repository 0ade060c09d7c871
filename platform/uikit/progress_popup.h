// The progress bar with a pop-up label, as the published package the screens use gives it: a progress view
// whose value also shows in a small label riding above the end of the bar ("42%" unless the data source
// gives another text).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/uikit/controls.h"

class ProgressPopUpView : public UIProgressView {
 public:
  explicit ProgressPopUpView(CGRect frame);
  // The label's text for a progress (0..1); empty: the percentage.
  std::function<std::string(double progress)> textForProgress;
  void setProgress(double progress, bool animated = false);
  void showPopUpViewAnimated(bool animated);
  void hidePopUpViewAnimated(bool animated);
  bool isPopUpShown() const { return !popUp_->isHidden(); }
  std::shared_ptr<UILabel> popUpLabel() const { return popUp_; }
  void layoutSubviews() override;

 private:
  void refresh();
  std::shared_ptr<UILabel> popUp_;
};
