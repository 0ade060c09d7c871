// The display-mode card: two large choices, picture upright and picture inverted, the current one drawn in
// teal. A tap shows the tapped choice and tells the delegate.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

// Adopted by the picture settings pages: the one call that changes the device's display mode.
class changeCameraStatus {
 public:
  virtual ~changeCameraStatus() = default;
  virtual void changCameraStatus(bool inverted) = 0;
};

class HVCameraSetView : public UIView {
 public:
  static constexpr long kUprightTag = 1000, kToppleTag = 1001;

  // Lays the card out for `frame`; the choices keep their places from the left edge, whatever the width.
  static std::shared_ptr<HVCameraSetView> initWithFrame(CGRect frame);
  // Shows `inverted` as the selected choice.
  void settingBtnStatus(bool inverted);
  // The action of both buttons; any tag but the two choices' is ignored.
  void btnClicked(const std::shared_ptr<UIButton>& sender);

  std::weak_ptr<changeCameraStatus> delegate;  // not kept alive by the card
  std::shared_ptr<UILabel> promptLabel;
  std::shared_ptr<UIImageView> rightImage, toppleImage;
  std::shared_ptr<UILabel> rightlabel, topplelabel;
  std::shared_ptr<UIButton> rightBtn, toppleBtn;

  explicit HVCameraSetView(CGRect frame) : UIView(frame) {}
};
