// A small pop-up with the application's fixed QR picture, a title, a line of description and one button. It
// expects to sit inside a container, which its button removes with it.
//
// Threads: main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class HVEQView : public UIView {
 public:
  // Builds the whole pop-up for `frame`: the head picture, then a white panel holding the title, the QR
  // picture, the description and the button.
  static std::shared_ptr<HVEQView> initWithFrame(CGRect frame);
  void btnClicked();

  std::shared_ptr<UIImageView> headImageView;
  std::shared_ptr<UIView> panel;
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UIImageView> qrImageView;
  std::shared_ptr<UILabel> descripeLabel;
  std::shared_ptr<UIButton> sureButton;

  explicit HVEQView(CGRect frame) : UIView(frame) {}
};
