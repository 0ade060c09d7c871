// A device port that sends nothing: every call is taken and answered as done. Screen tests whose tiles must not
// reach a device install it, and a test that wants to see or answer one call overrides just that call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/video/HVLiveDevicePort.h"

class QuietLivePort : public HVLiveDevicePort {
 public:
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs&) override { return true; }
  bool disconnect(int) override { return true; }
  bool sendSelfDataOnceFromBC(const uint8_t*, int, const std::string&, int) override { return true; }
  void changeSingleVideoConnectStatus(bool) override {}
  void updateConnectVideoViewFrame(int, CGRect) override {}
  void RemoteChangeGlViewFrame(CGRect, int) override {}
  void RemoteOperationSendDataToDevicenLocalChannel(int, bool) override {}
  int VTLSendOnlykeyframeChannel(int, int) override { return 0; }
  void RemoteYTOperationSendDataToDevice(int, int, int, int) override {}
  void QLKNoNeedConnectSendIPCOperation(int, int, int, int, const std::string&, const std::string&,
                                        const std::string&) override {}
  void LTVStartPTZ(int, int, int) override {}
  void LTVStopPTZ(int, int) override {}
  void RemoteOperationSendDataToDevice(int, int, int) override {}
  void setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate>) override {}
};
