// The small cloud notice of the in-window alarm notice: a view from the interface file "HVCloudAlertView" with
// one outlet, the label that shows the days of a cloud-storage notice. It has no behaviour of its own.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"

class HVCloudAlertView : public UIView {
 public:
  explicit HVCloudAlertView(CGRect frame);
  std::weak_ptr<UILabel> dayLabel;  // held by the view's own tree
  // Registers the interface file (once per process; the screens' registration calls it).
  static void registerInterfaceFile();
};
