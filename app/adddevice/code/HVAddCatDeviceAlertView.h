// The tips card shown before a cat-eye viewer's code is scanned: three steps in pictures, a note, a
// "never again" box kept in the user setting "isShowAlert" and a button that closes the card.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"

class HVAddCatDeviceAlertView : public UIView {
 public:
  static std::shared_ptr<HVAddCatDeviceAlertView> initWithFrame(CGRect frame);
  std::shared_ptr<UIButton> checkBox;
  std::shared_ptr<UIButton> closeBtn;
  void checkClick();
  void closeClick();

 private:
  explicit HVAddCatDeviceAlertView(CGRect frame) : UIView("HVAddCatDeviceAlertView", frame) {}
  void build();
};
