// Opens a ZigBee door lock paired with a stand-alone gateway, from anywhere, with the lock's PIN: an optional
// wake-up tip, the PIN dialog, one door-lock request through the gateway and up to 10 s for the lock's answer,
// shown as a toast. One operator serves the lock settings page, the live-video screen and the cat-eye ring
// screen; it has no screen of its own.
//
// The PIN goes as its digits with the first six scrambled by a six-byte constant the locks read it with; the
// constant is configuration (the build's, or the servers settings file's), the PIN is never logged or kept.
//
// Threads: main thread; the gateway's answer is cut on the session's thread and decided on the main queue.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/uikit/QLAlertOwnHide.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view_controller.h"

class HVOneSelfLockOperationController : public UIViewController,
                                         public QLAlertViewDelegate,
                                         public QLKSubsystemGatewayDelegate,
                                         public UITextFieldDelegate {
 public:
  enum AlertTag : long { kTipTag = 101, kPinTag = 102 };
  static constexpr double kAnswerSeconds = 10;
  static constexpr double kHudSeconds = 30;
  using PinKey = std::array<uint8_t, 6>;

  static std::shared_ptr<HVOneSelfLockOperationController> sharedInstance();

  // The scrambling constant as 12 hexadecimal digits; false (and nothing changed) for anything else. Empty
  // clears it, so no opening is sent.
  static bool setPinKey(const std::string& hex);
  static std::optional<PinKey> pinKey();
  // The PIN's bytes as the lock reads them: a byte per character (its digit value, 0 for a non-digit), the first
  // six XOR the constant's bytes at the same place.
  static std::vector<uint8_t> scramblePin(const std::string& pin, const PinKey& key);

  // Starts one opening: the lock (IEEE_t and endpointId) and its gateway (deviceGuid).
  void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                     const std::shared_ptr<DeviceInfoModel>& gateway);

  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  // A prompt hidden other than by its own buttons (a ring's call screen or a log-in elsewhere hides every open
  // dialog) ends the opening: nothing is sent, and the device's turns, off for the prompt, come again.
  void dissMiss() override;
  // The page the prompts are up for leaves: they are hidden as another screen hides them (dissMiss).
  void closePrompts();
  void subsystemGatewayCallBack(int type, const std::vector<uint8_t>& frame) override;
  void gatewayReply(int command, const std::string& payload);
  void showOpenLockTimeout();
  void dismissProgress();

  // Ends an opening in progress without a word: its dialogs, wait and delayed actions (a process's end, tests).
  void reset();

  std::shared_ptr<DeviceInfoModel> gateWayMod;   // the lock
  std::shared_ptr<DeviceInfoModel> gateWayModT;  // the gateway
  std::shared_ptr<UITextField> myTextField;
  std::shared_ptr<QLAlertView> tipAlert, pinAlert;
  bool waiting() const { return waiting_; }

 private:
  HVOneSelfLockOperationController() = default;
  std::shared_ptr<HVOneSelfLockOperationController> me();
  void showPinDialog();
  void send(const std::string& pin);
  void finish(bool success);
  void turnsOnAgain();

  bool waiting_ = false;
  QLAlertOwnHide ownHide_;  // the prompts' own buttons and reset() hide them
  gateway::DelayedAction answerTimeout_, hudTimeout_;
};
