// The anchor of the benches that time a page to its first picture: a bare connection delegate that takes the same
// reports to the main loop as a page would, and notes the first picture.
#pragma once

#include <atomic>
#include <string>

#include "platform/foundation/dispatch.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

namespace tk {

class BareDelegate : public nbrNetWorkHelpDelegate {
 public:
  std::atomic<bool> pictured{false};
  void ConnectMessageCallBackMath(const std::string&, int, int) override {
    dispatch_async(dispatch_get_main_queue(), [] {});
  }
  void OutVideoFrameDataCallBack(int) override {
    dispatch_async(dispatch_get_main_queue(), [this] { pictured = true; });
  }
};

}  // namespace tk
