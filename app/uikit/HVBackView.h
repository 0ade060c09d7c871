// The one dimming view shared by the whole application, laid over a screen or the window behind a pop-up.
// A touch on the dimmed area outside every subview closes it unless `isTouchUnEnable`; when it carries the
// device pop-up (`isMoreBtnView`) closing also asks the device SDK to disconnect local channel 1, off the
// main thread. Main thread, but for the creation.
#pragma once

#include <functional>
#include <memory>

#include "platform/uikit/view.h"

class HVBackView : public UIView {
 public:
  // The shared view, made on first use; every call empties it and turns touches on.
  static std::shared_ptr<HVBackView> shareBackView();
  // Frame, alpha 1, and touches on the dimmed area switched off.
  void updateFrame(CGRect frame);
  void disappearView();

  bool isTouchUnEnable = false;
  bool isMoreBtnView = false;

  // How local channel 1 is disconnected: the device SDK's disconnect, installed by the application (runs on
  // a global queue).
  static void setChannelDisconnector(std::function<void(int channel)> disconnect);

  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  explicit HVBackView(CGRect frame);
};
