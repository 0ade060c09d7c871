// A plain direction view: four arrows and a speed button whose actions do nothing. The pan-tilt panel
// (HVPTZView) is what the live page shows; no page builds this one.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVYTView : public UIView {
 public:
  static std::shared_ptr<HVYTView> initWithFrame(CGRect frame);

  std::weak_ptr<UIButton> ytUpBtn, ytDownBtn, ytLeftBtn, ytRightBtn, ytSpeedBtn;

  void ytUpBtnClicked(const std::shared_ptr<UIButton>&) {}
  void ytDownBtnClicked(const std::shared_ptr<UIButton>&) {}
  void ytLeftBtnClicekd(const std::shared_ptr<UIButton>&) {}
  void ytRightBrnClicked(const std::shared_ptr<UIButton>&) {}
  void ytSpeedClicked(const std::shared_ptr<UIButton>&) {}

 private:
  explicit HVYTView(CGRect frame);
  void build();
  std::shared_ptr<UIButton> buttons_[5];
};
