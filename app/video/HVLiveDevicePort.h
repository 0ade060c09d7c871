// The device operations the tiles, the multi-screen manager and the pan-tilt controls hand to the device
// SDK facade, as one interface. The shipped port forwards each call to the facade singleton; tests install a
// recording port so they see what a control sent, in order, without a device behind it.
//
// Threads: calls arrive on the main thread or on a background queue, as each caller documents; a port must
// take either.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/uikit/geometry.h"
#include "sdk/QLKNimbrelSDK.h"

class HVLiveDevicePort {
 public:
  virtual ~HVLiveDevicePort() = default;

  // The port in use (the facade's unless a test installed another); `install(nullptr)` restores the facade's.
  static std::shared_ptr<HVLiveDevicePort> current();
  static void install(std::shared_ptr<HVLiveDevicePort> port);

  virtual bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& args) = 0;
  virtual bool disconnect(int localChannel) = 0;
  virtual bool sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port) = 0;
  virtual void changeSingleVideoConnectStatus(bool disconnected) = 0;
  virtual void updateConnectVideoViewFrame(int localChannel, CGRect frame) = 0;
  virtual void RemoteChangeGlViewFrame(CGRect frame, int localChannel) = 0;
  virtual void RemoteOperationSendDataToDevicenLocalChannel(int localChannel, bool onlyKeyFrames) = 0;
  virtual int VTLSendOnlykeyframeChannel(int localChannel, int onlyKeyFrame) = 0;
  virtual void RemoteYTOperationSendDataToDevice(int localChannel, int type, int command, int speed) = 0;
  virtual void QLKNoNeedConnectSendIPCOperation(int localChannel, int type, int command, int connectType,
                                                const std::string& number, const std::string& user,
                                                const std::string& password) = 0;
  virtual void LTVStartPTZ(int localChannel, int operationType, int speed) = 0;
  virtual void LTVStopPTZ(int localChannel, int operationType) = 0;
  virtual void RemoteOperationSendDataToDevice(int localChannel, int type, int command) = 0;
  virtual void setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> delegate) = 0;
};
