// The one lock operator of the older gateway family: it logs in to a gateway through the gateway client and
// tells one waiting object (its delegate) once the gateway has answered, keeps every announced sub-device's
// serial number and uid in user settings, opens a door lock with the PIN the user types (ten seconds for the
// lock's answer) and shows that answer as a toast.
//
// Threads: main thread. The login's blocking call runs on a high-priority global queue and its result comes back
// to the main queue; the gateway client's events arrive on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/client/GatewayClientIf.h"
#include "app/uikit/QLAlertOwnHide.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

namespace gwlegacy {

// The object waiting for a login: 1 the gateway connection is usable, 0 the login failed.
class HVGateWayOperationDelegate {
 public:
  virtual ~HVGateWayOperationDelegate() = default;
  virtual void loginGateWay(int result) = 0;
};

class HVLockOperationController : public UIViewController,
                                  public UITextFieldDelegate,
                                  public QLAlertViewDelegate,
                                  public gwclient::GatewayClientDelegate {
 public:
  static constexpr long kReminderTag = 101;
  static constexpr long kPinPromptTag = 102;
  static constexpr double kLoginTimeoutSeconds = 15;
  static constexpr double kOpenLockTimeoutSeconds = 10;

  // The one operator, made on first use.
  static std::shared_ptr<HVLockOperationController> sharedInstance();
  // The operator if it was made, else null.
  static std::shared_ptr<HVLockOperationController> existingInstance();
  // Forgets the operator (tests): the next sharedInstance makes a fresh one.
  static void deallocShared();

  std::weak_ptr<HVGateWayOperationDelegate> delegate;
  std::vector<gwclient::GatewayDeviceRecord> deviceArr;  // each announced sub-device once, first seen first
  bool reBack = false;                                   // a login result is still owed to the delegate
  std::shared_ptr<DeviceInfoModel> gateWayMod;           // the lock of the unlock under way
  std::shared_ptr<UITextField> myTextField;              // the PIN field of the open prompt
  std::shared_ptr<QLAlertView> tipAlert, pinAlert;

  // Starts a remote login with the record's `deviceUsername` and `devicePassword`; the result reaches the
  // delegate once.
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>& gateway);
  // Asks for the PIN of the lock whose IEEE address text is the record's `deviceGuid`, then opens it.
  void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock);
  // Deletes every listed sub-device with that IEEE address text from the gateway.
  void delDeviceFromGateWay(const std::string& ieeeText);
  // One attribute report, as the sensor data event brings it.
  void getDoorReportData(const gwclient::GatewaySensorValue& value, uint16_t clusterId, uint16_t attribId);
  void doorLockReportNumber(int64_t value, uint16_t cluster, uint16_t attrib);
  void doorLockReportData(const std::vector<uint8_t>& data, uint16_t cluster, uint16_t attrib);
  void doorLockGetControllable(bool) {}
  void doorLockIsOpen(bool) {}
  void doorLockGetPower(double) {}
  void CheckBtnClick(const std::shared_ptr<UIButton>& button);
  void loginGateTimeout();
  void showOpenLockTimeout();

  // The PIN's bytes as they leave the application: each UTF-8 byte of the text reduced by 0x30.
  static std::vector<uint8_t> pinBytes(const std::string& text);

  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // A prompt hidden other than by its own buttons (a ring's call screen or a log-in elsewhere hides every open
  // dialog) ends the unlock: nothing is sent, and the device's turns, off for the prompt, come again.
  void dissMiss() override;
  // The page the prompts are up for leaves: they are hidden as another screen hides them (dissMiss).
  void closePrompts();
  void gatewayInfoEvent(const gwclient::GatewayInfoRecord& info) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;
  void sensorDataUpdatedEvent(uint32_t uid, const gwclient::GatewaySensorValue& value, uint16_t clusterId,
                              uint16_t attributeId) override;

  HVLockOperationController() = default;

 private:
  std::shared_ptr<HVLockOperationController> self();
  void loginResult(int result);
  void showPinPrompt();
  void sendUnlock(const std::string& pin);
  void tellDelegate(int result);
  void turnsOnAgain();

  QLAlertOwnHide ownHide_;  // the prompts' own buttons, a new prompt in place of an old one, the release
};

}  // namespace gwlegacy
