/*
 * Supplies the process-wide device port: an adapter without state of its own that forwards each
 * operation to the SDK singleton, and a slot, guarded by a lock, that holds the port in use. The
 * slot is filled on first demand. The lock covers the slot alone, not the calls made through a
 * port.
 */
#include "app/video/HVLiveDevicePort.h"

#include <mutex>

namespace {

class FacadePort : public HVLiveDevicePort {
 public:
  // Fetched anew for each call, so the adapter keeps no SDK pointer.
  static QLKNimbrelSDK& sdk() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& args) override {
    return sdk().deviceConnectVideobyDeviceInfoDevType(args);
  }
  bool disconnect(int localChannel) override { return sdk().disconnect(localChannel); }
  bool sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port) override {
    return sdk().sendSelfDataOnceFromBC(data, length, ip, port);
  }
  void changeSingleVideoConnectStatus(bool disconnected) override {
    sdk().changeSingleVideoConnectStatus(disconnected);
  }
  void updateConnectVideoViewFrame(int localChannel, CGRect frame) override {
    sdk().updateConnectVideoViewFrame(localChannel, frame);
  }
  void RemoteChangeGlViewFrame(CGRect frame, int localChannel) override {
    sdk().RemoteChangeGlViewFrame(frame, localChannel);
  }
  void RemoteOperationSendDataToDevicenLocalChannel(int localChannel, bool onlyKeyFrames) override {
    sdk().RemoteOperationSendDataToDevicenLocalChannel(localChannel, onlyKeyFrames);
  }
  int VTLSendOnlykeyframeChannel(int localChannel, int onlyKeyFrame) override {
    return sdk().VTLSendOnlykeyframeChannel(localChannel, onlyKeyFrame);
  }
  void RemoteYTOperationSendDataToDevice(int localChannel, int type, int command, int speed) override {
    sdk().RemoteYTOperationSendDataToDevice(localChannel, type, command, speed);
  }
  void QLKNoNeedConnectSendIPCOperation(int localChannel, int type, int command, int connectType,
                                        const std::string& number, const std::string& user,
                                        const std::string& password) override {
    sdk().QLKNoNeedConnectSendIPCOperation(localChannel, type, command, connectType, number, user, password);
  }
  void LTVStartPTZ(int localChannel, int operationType, int speed) override {
    sdk().LTVStartPTZ(localChannel, operationType, speed);
  }
  void LTVStopPTZ(int localChannel, int operationType) override { sdk().LTVStopPTZ(localChannel, operationType); }
  void RemoteOperationSendDataToDevice(int localChannel, int type, int command) override {
    sdk().RemoteOperationSendDataToDevice(localChannel, type, command);
  }
  void setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> delegate) override {
    sdk().setRole(sdk().QLKNimbrelSDKCaptureDelegate_, std::move(delegate));
  }
};

// A function-local static is built on first use and its initialisation is thread-safe, so the
// order in which files initialise their globals does not matter.
std::mutex& portLock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<HVLiveDevicePort>& installed() {
  static std::shared_ptr<HVLiveDevicePort> p;  // guarded by portLock()
  return p;
}

}  // namespace

// The test and the creation sit under one lock, so two threads that ask first at the same moment
// get the same port.
std::shared_ptr<HVLiveDevicePort> HVLiveDevicePort::current() {
  std::lock_guard<std::mutex> lock(portLock());
  if (!installed()) installed() = std::make_shared<FacadePort>();
  return installed();
}

// Null merely empties the slot, and the next current() builds a new facade port. A caller that
// already holds the earlier port keeps it alive and goes on using it.
void HVLiveDevicePort::install(std::shared_ptr<HVLiveDevicePort> port) {
  std::lock_guard<std::mutex> lock(portLock());
  installed() = std::move(port);
}
