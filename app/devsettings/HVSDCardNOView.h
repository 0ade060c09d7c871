// A small notice that the device has no storage card, with one button that leaves the storage settings.
// It expects to sit inside a container, which its button removes with it.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVSDCardNOViewDelegate {
 public:
  virtual ~HVSDCardNOViewDelegate() = default;
  virtual void backToHVSettingViewController() = 0;
};

class HVSDCardNOView : public UIView {
 public:
  // Builds the whole notice for `frame`: the head picture, then a white panel with the title, the message and
  // the button 20 points below the message.
  static std::shared_ptr<HVSDCardNOView> initWithFrame(CGRect frame);
  void btnClicked();

  std::weak_ptr<HVSDCardNOViewDelegate> sdCardnoViewControllerDelegate;
  float alertHeight = 0;
  std::shared_ptr<UILabel> titleLabel, messageLabel;
  std::shared_ptr<UIButton> button;

  explicit HVSDCardNOView(CGRect frame) : UIView(frame) {}
};
