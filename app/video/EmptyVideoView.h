// A window of a multi-window page without a device: blank (style 0), or the window for adding a channel
// (any other style), which shows the add-device picture; the manager attaches the tap that opens the chooser.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"

class EmptyVideoView : public UIView {
 public:
  static std::shared_ptr<EmptyVideoView> initWithFrame(CGRect frame, int style);
  int style() const { return style_; }

 private:
  EmptyVideoView(CGRect frame, int style);
  int style_ = 0;
};
