/*
 * Runs two conversations with the gateway client for one shared operator, a login and a door
 * unlock. A login leaves for a global queue, comes back to the main queue as a number and then
 * waits for the gateway info event or a timer. An unlock goes from the reminder to the PIN prompt
 * to the lock command and ends with a data report or a timer. Both make the operator the client's
 * delegate, and both timeouts and data reports clear the operator's own `delegate`. Prompts
 * answered or replaced here are hidden through ownHide_, which lets dissMiss tell them from
 * prompts hidden elsewhere.
 */
#include "app/gateway/legacy/HVLockOperationController.h"

#include "app/gateway/client/GatewaySettings.h"
#include "app/gateway/client/GatewayWire.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/screen.h"

namespace gwlegacy {

namespace {

// Hands out the slot itself by reference, so that sharedInstance can fill it and deallocShared can
// empty it.
std::shared_ptr<HVLockOperationController>& instance() {
  static std::shared_ptr<HVLockOperationController> shared;
  return shared;
}

// loginResult sends every result not above zero here, so 0 and unlisted negative numbers get the
// general text.
const char* loginFailureKey(int result) {
  switch (result) {
    case -1:
      return "net_error";
    case -2:
      return "userOrPwd_error";
    case -3:
      return "connect_timeout";
    default:
      return "connectResultInfo_4";
  }
}

}  // namespace

std::shared_ptr<HVLockOperationController> HVLockOperationController::sharedInstance() {
  auto& shared = instance();
  if (!shared) shared = std::make_shared<HVLockOperationController>();
  return shared;
}

// Lets a caller such as the lock list's destructor clear the delegate without making an operator
// just for that.
std::shared_ptr<HVLockOperationController> HVLockOperationController::existingInstance() { return instance(); }

void HVLockOperationController::deallocShared() {
  auto& shared = instance();
  if (!shared) return;
  // The timers go first and the slot last: `shared` is the slot itself, so nothing may use it
  // after the reset.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(shared.get());
  if (shared->tipAlert) shared->ownHide_.hide(*shared->tipAlert);
  if (shared->pinAlert) shared->ownHide_.hide(*shared->pinAlert);
  shared.reset();
}

std::shared_ptr<HVLockOperationController> HVLockOperationController::self() {
  return std::static_pointer_cast<HVLockOperationController>(shared_from_this());
}

// The text "123456" gives the bytes 1 to 6. The count of bytes equals the text's length, which the
// six-digit check relies on. A character below '0' wraps round: '*' (0x2A) becomes 0xFA.
std::vector<uint8_t> HVLockOperationController::pinBytes(const std::string& text) {
  std::vector<uint8_t> out;
  out.reserve(text.size());
  for (unsigned char c : text) out.push_back(uint8_t(c - 0x30));
  return out;
}

// ---- login -------------------------------------------------------------------------------------------------------

void HVLockOperationController::loginGateWay(const std::shared_ptr<DeviceInfoModel>& gateway) {
  // Marks an answer as owed; tellDelegate stays silent without it.
  reBack = true;
  const std::string user = gateway ? gateway->deviceUsername() : "";
  const std::string password = gateway ? gateway->devicePassword() : "";
  // The settings, user and password are copied into the block before it leaves this thread, so the
  // worker reads no member of the operator. With the weak pointer, a login still running does not
  // keep a released operator alive, and its result is then dropped.
  const gwclient::ClientSettings s = gwclient::clientSettings();
  std::weak_ptr<HVLockOperationController> weak = self();
  dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0),
                 [weak, user, password, host = s.serverHost, port = s.serverPort] {
                   const int result = gwclient::setServer(host, port)->remoteLogin(user, password);
                   dispatch_async(dispatch_get_main_queue(), [weak, result] {
                     if (auto me = weak.lock()) me->loginResult(result);
                   });
                 });
}

// Answers at most once for each login: reBack is the debt and is cleared by the first answer or by
// the timeout.
void HVLockOperationController::tellDelegate(int result) {
  if (!reBack) return;
  // The strong pointer keeps the waiting object alive through the call, even though the member is
  // reset before it.
  auto waiting = delegate.lock();
  if (!waiting) return;
  // Cleared before the call as well, so a new loginGateWay started from within the answer keeps
  // its own debt.
  reBack = false;
  // Dropped before the call, so a delegate that takes the role again in its answer keeps it.
  delegate.reset();
  waiting->loginGateWay(result);
}

void HVLockOperationController::loginResult(int result) {
  // A positive result is only half of the login. The delegate hears 1 later, when the gateway info
  // event shows that the gateway itself answers.
  if (result <= 0) {
    client()->release();
    toast(T(loginFailureKey(result)));
    tellDelegate(0);
    return;
  }
  std::weak_ptr<HVLockOperationController> weak = self();
  // A timer left from an earlier login would otherwise fire during this one and drop its delegate.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "loginGateTimeout");
  tv::RunLoop::main().performSelector(
      self(), "loginGateTimeout",
      [weak] {
        if (auto me = weak.lock()) me->loginGateTimeout();
      },
      kLoginTimeoutSeconds);
  auto c = client();
  // Set before the two requests, so that their answers find the operator listening.
  c->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  c->requestAllDevices();
  c->requestGatewayInfo();
}

void HVLockOperationController::gatewayInfoEvent(const gwclient::GatewayInfoRecord&) {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "loginGateTimeout");
  tellDelegate(1);
}

// With reBack and the delegate cleared, a gateway info event that comes after the timeout tells
// nobody.
void HVLockOperationController::loginGateTimeout() {
  ProgressHUD::dismiss();
  reBack = false;
  delegate.reset();
  toast(T("login_gateWay_timeout"));
}

void HVLockOperationController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  // Runs before the duplicate check, so a repeated announcement stores its identity again while
  // deviceArr keeps the first record.
  storeDeviceIdentity(device);
  const std::string ieee = device.ieeeText();
  for (const auto& d : deviceArr)
    if (d.ieeeText() == ieee) return;
  deviceArr.push_back(device);
}

// An address that is not listed does nothing and shows no progress view.
void HVLockOperationController::delDeviceFromGateWay(const std::string& ieeeText) {
  for (const auto& d : deviceArr) {
    if (d.ieeeText() != ieeeText) continue;
    ProgressHUD::show("");
    client()->deleteDevice(d.ieee, d.networkAddress, d.endpoint);
  }
}

// ---- unlock ------------------------------------------------------------------------------------------------------

void HVLockOperationController::remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock) {
  // Kept because the prompts answer later: the PIN check and sendUnlock look up the lock's stored
  // entry by this record's deviceGuid.
  gateWayMod = lock;
  if (defaults().boolForKey(kIsShowOpenLockTip)) return showPinPrompt();
  if (tipAlert) ownHide_.hide(*tipAlert);
  tipAlert = QLAlertView::initWithUpdate(T("tip_tips"), T("wake_lock_tip"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(self()), "", T("I_know"));
  tipAlert->setIsReminder(true);
  tipAlert->setTag(kReminderTag);
  tipAlert->show();
}

// Makes a new field for each prompt, so no digits of an earlier one are carried over.
void HVLockOperationController::showPinPrompt() {
  auto custom = std::make_shared<UIView>(CGRectMake(0, 0, 280, 50));
  myTextField = std::make_shared<UITextField>(CGRectMake(20, 5, 240, 38));
  myTextField->placeholder = T("please_input_lockPwd");
  myTextField->font = UIFont::systemFontOfSize(15);
  myTextField->textColor = rgb(50, 54, 58);
  myTextField->keyboardType = UIKeyboardTypeNumberPad;
  myTextField->secureTextEntry = true;  // a lock's PIN is never shown
  myTextField->setAccessibilityIdentifier("myTextField");
  myTextField->delegate = std::static_pointer_cast<UITextFieldDelegate>(self());
  custom->addSubview(myTextField);
  auto line = std::make_shared<UIView>(CGRectMake(20, 44, 240, 0.5));
  line->setBackgroundColor(rgb(220, 224, 228));
  custom->addSubview(line);
  // myTextField is already the new field here. Hiding the old prompt through ownHide_ makes
  // dissMiss return early instead of working on that new field.
  if (pinAlert) ownHide_.hide(*pinAlert);
  pinAlert = QLAlertView::initWithCustomStyle(
      4, T("remote_openLock"), custom, std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("sure"));
  pinAlert->setTag(kPinPromptTag);
  pinAlert->show();
  // Comes after show because a field can take the keyboard only once it is in a window.
  myTextField->becomeFirstResponder();
}

void HVLockOperationController::CheckBtnClick(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  const bool was = button->isSelected();
  button->setSelected(!was);
  defaults().setBool(!was, kIsShowOpenLockTip);
  defaults().synchronize();
}

void HVLockOperationController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&, int,
                                                              const std::string&, int) {
  // Any button of the reminder leads on to the PIN prompt; only its check box decides whether the
  // reminder is skipped next time.
  if (alert.tag() == kReminderTag) {
    ownHide_.hide(alert);
    defaults().setBool(alert.checkBtnSelected(), kIsShowOpenLockTip);
    defaults().synchronize();
    showPinPrompt();
    return;
  }
  if (alert.tag() != kPinPromptTag) return;
  // Button 1 takes the typed text; any other button gives an empty PIN, which closes the prompt
  // below and sends nothing. An empty field under button 1 ends the same way.
  const std::string pin = index == 1 && myTextField ? myTextField->text() : "";
  // For example, "12345" gives five bytes: the toast appears and the prompt stays up for another
  // try, unless the lock's stored serial is kPlainPinSerial.
  if (!pin.empty() && pinBytes(pin).size() < 6) {
    // Every lock but one model reads exactly six scrambled bytes: a shorter PIN has no form it could open with.
    const Json::Value entry = defaults().objectForKey(deviceInfoKey(gateWayMod ? gateWayMod->deviceGuid : ""));
    if (!entry.isObject() || textOf(safe::objectForKey(entry, "snid")) != gwclient::kPlainPinSerial) {
      toast(T("lockPwd_six_digits"));
      return;
    }
  }
  turnsOnAgain();
  // `pin` is a copy taken earlier, so sending does not depend on the field once the prompt is
  // hidden.
  ownHide_.hide(alert);
  if (!pin.empty()) sendUnlock(pin);
}

// Does nothing when notifications are already on. UIDevice counts begin and end calls, so one
// begin may not be enough; the limit of eight keeps the loop finite if the device never reports
// them on.
void HVLockOperationController::turnsOnAgain() {
  // The live page turned the orientation notifications off for the prompt.
  auto& device = UIDevice::currentDevice();
  for (int i = 0; i < 8 && !device.isGeneratingDeviceOrientationNotifications(); ++i)
    device.beginGeneratingDeviceOrientationNotifications();
}

// Called for either prompt. The field is still null when a reminder is hidden before any PIN
// prompt was made.
void HVLockOperationController::dissMiss() {
  if (ownHide_.own()) return;
  turnsOnAgain();
  if (myTextField) {
    myTextField->resignFirstResponder();
    myTextField->setText("");  // the PIN is not kept
  }
}

void HVLockOperationController::closePrompts() {
  // The list holds copies of both pointers, so each alert lives through its hide. A plain hide
  // without ownHide_ is what lets dissMiss do its clean-up.
  for (const auto& a : {tipAlert, pinAlert})
    if (a && a->isOnShowing()) a->hide();
}

// Arms a fresh timeout before the command leaves, after cancelling that of an earlier unlock,
// which would otherwise report a failure during this one.
void HVLockOperationController::sendUnlock(const std::string& pin) {
  ProgressHUD::show("");
  std::weak_ptr<HVLockOperationController> weak = self();
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "showOpenLockTimeout");
  tv::RunLoop::main().performSelector(
      self(), "showOpenLockTimeout",
      [weak] {
        if (auto me = weak.lock()) me->showOpenLockTimeout();
      },
      kOpenLockTimeoutSeconds);
  const std::vector<uint8_t> bytes = pinBytes(pin);
  auto c = client();
  c->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  // The uid and serial come from the entry stored under the lock's address when it was announced.
  // Without such an entry they are 0 and the empty text.
  const Json::Value entry = defaults().objectForKey(deviceInfoKey(gateWayMod ? gateWayMod->deviceGuid : ""));
  const uint32_t uid =
      entry.isObject() ? uint32_t(DeviceInfoModel::textInt(textOf(safe::objectForKey(entry, "uid")))) : 0;
  const std::string serial = entry.isObject() ? textOf(safe::objectForKey(entry, "snid")) : "";
  c->setDoorLockState(uid, 1, bytes, serial);
}

void HVLockOperationController::showOpenLockTimeout() {
  ProgressHUD::dismiss();
  delegate.reset();
  toast(T("remote_openLock") + T("failed"));
}

// ---- lock reports ------------------------------------------------------------------------------------------------

void HVLockOperationController::sensorDataUpdatedEvent(uint32_t, const gwclient::GatewaySensorValue& value,
                                                       uint16_t clusterId, uint16_t attributeId) {
  getDoorReportData(value, clusterId, attributeId);
}

// A number is preferred when a value carries both forms; a value with neither is ignored.
void HVLockOperationController::getDoorReportData(const gwclient::GatewaySensorValue& value, uint16_t clusterId,
                                                  uint16_t attribId) {
  if (value.hasNumber)
    doorLockReportNumber(value.number, clusterId, attribId);
  else if (value.hasData)
    doorLockReportData(value.data, clusterId, attribId);
}

// At most one of the three pairs matches a report. A value of 60 for 0x0001/0x0020 is passed on as
// 6.0.
void HVLockOperationController::doorLockReportNumber(int64_t value, uint16_t cluster, uint16_t attrib) {
  if (cluster == 0x0000 && attrib == 0x0012) doorLockGetControllable(value == 1);
  if (cluster == 0x0001 && attrib == 0x0020) doorLockGetPower(double(value) * 0.1);
  if (cluster == 0x0101 && attrib == 0x0000) doorLockIsOpen(value == 0);
}

void HVLockOperationController::doorLockReportData(const std::vector<uint8_t>& data, uint16_t cluster,
                                                   uint16_t attrib) {
  // These three steps stand before the filter, so a data report of any cluster ends the wait and
  // its timer.
  ProgressHUD::dismiss();
  delegate.reset();
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(this, "showOpenLockTimeout");
  // The lock maker's operation result: a character string, its length first, then operation and status.
  if (cluster != 0x0101 || attrib != 0xF0F5 || data.size() < 3) return;
  // The size check above makes both reads valid. The bytes 2, 1, 0 mean length 2, operation 1,
  // status 0 and show the unlock text with "success"; a status other than 0 shows "failed".
  const uint8_t operation = data[1], status = data[2];
  // Only operations 0 (locking) and 1 (unlocking) have a text; others end without a toast.
  if (operation >= 2) return;
  toast((operation == 1 ? T("remote_openLock") : std::string("关锁")) + T(status == 0 ? "success" : "failed"));
}

}  // namespace gwlegacy
