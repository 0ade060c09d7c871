#include "app/gateway/HVOneSelfLockOperationController.h"

#include <cctype>
#include <mutex>

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayPush.h"
#include "app/uikit/ProgressHUD.h"
#include "gateway.pb.h"
#include "platform/uikit/font.h"
#include "platform/uikit/screen.h"

using namespace gateway;

#ifndef TOLLIVANE_GATEWAY_PIN_KEY
#define TOLLIVANE_GATEWAY_PIN_KEY ""
#endif

namespace {

constexpr uint32_t kDoorLockCluster = 257;
constexpr uint32_t kUnlockDoorResponse = 1;

std::mutex& keyLock() {
  static std::mutex m;
  return m;
}

std::optional<HVOneSelfLockOperationController::PinKey> parseKey(const std::string& hex) {
  if (hex.size() != 12) return std::nullopt;
  HVOneSelfLockOperationController::PinKey key{};
  for (size_t i = 0; i < 6; ++i) {
    const char a = hex[2 * i], b = hex[2 * i + 1];
    if (!std::isxdigit(static_cast<unsigned char>(a)) || !std::isxdigit(static_cast<unsigned char>(b)))
      return std::nullopt;
    key[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  }
  return key;
}

std::optional<HVOneSelfLockOperationController::PinKey>& keySlot() {
  static std::optional<HVOneSelfLockOperationController::PinKey> key = parseKey(TOLLIVANE_GATEWAY_PIN_KEY);
  return key;  // guarded by keyLock()
}

}  // namespace

std::shared_ptr<HVOneSelfLockOperationController> HVOneSelfLockOperationController::sharedInstance() {
  static std::shared_ptr<HVOneSelfLockOperationController> one(new HVOneSelfLockOperationController());
  return one;
}

std::shared_ptr<HVOneSelfLockOperationController> HVOneSelfLockOperationController::me() {
  return std::static_pointer_cast<HVOneSelfLockOperationController>(shared_from_this());
}

bool HVOneSelfLockOperationController::setPinKey(const std::string& hex) {
  std::lock_guard<std::mutex> g(keyLock());
  if (hex.empty()) {
    keySlot().reset();
    return true;
  }
  auto key = parseKey(hex);
  if (!key) return false;
  keySlot() = key;
  return true;
}

std::optional<HVOneSelfLockOperationController::PinKey> HVOneSelfLockOperationController::pinKey() {
  std::lock_guard<std::mutex> g(keyLock());
  return keySlot();
}

std::vector<uint8_t> HVOneSelfLockOperationController::scramblePin(const std::string& pin, const PinKey& key) {
  std::vector<uint8_t> out;
  out.reserve(pin.size());
  for (char c : pin) out.push_back(c >= '0' && c <= '9' ? static_cast<uint8_t>(c - '0') : 0);
  for (size_t i = 0; i < out.size() && i < key.size(); ++i) out[i] ^= key[i];
  return out;
}

void HVOneSelfLockOperationController::remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& lock,
                                                                     const std::shared_ptr<DeviceInfoModel>& gw) {
  gateWayMod = lock;
  gateWayModT = gw;
  if (defaults().boolForKey(kIsShowOpenLockTip)) return showPinDialog();
  tipAlert = QLAlertView::initWithUpdate(L("tip_tips"), L("wake_lock_tip"),
                                         std::static_pointer_cast<QLAlertViewDelegate>(me()), "", L("I_know"));
  tipAlert->setIsReminder(true);
  tipAlert->setTag(kTipTag);
  tipAlert->show();
}

void HVOneSelfLockOperationController::showPinDialog() {
  const double w = 260;
  auto custom = std::make_shared<UIView>(CGRectMake(0, 0, w, 60));
  myTextField = std::make_shared<UITextField>(CGRectMake(20, 10, w - 40, 40));
  myTextField->placeholder = L("please_input_lockPwd");
  myTextField->font = UIFont::systemFontOfSize(15);
  myTextField->secureTextEntry = true;
  myTextField->keyboardType = UIKeyboardTypeNumberPad;
  myTextField->delegate = std::static_pointer_cast<UITextFieldDelegate>(me());
  myTextField->setAccessibilityIdentifier("myTextField");
  custom->addSubview(myTextField);
  auto line = std::make_shared<UIView>(CGRectMake(20, 50, w - 40, 0.5));
  line->setBackgroundColor(rgb(220, 224, 228));
  custom->addSubview(line);
  pinAlert = QLAlertView::initWithCustomStyle(
      4, L("remote_openLock"), custom, std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("sure"));
  pinAlert->setTag(kPinTag);
  pinAlert->show();
  myTextField->becomeFirstResponder();
}

void HVOneSelfLockOperationController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                     int, const std::string&, int) {
  if (alert.tag() == kTipTag) {
    if (index != 1) return;
    ownHide_.hide(alert);
    defaults().setBool(alert.checkBtnSelected(), kIsShowOpenLockTip);
    defaults().synchronize();
    return showPinDialog();
  }
  if (alert.tag() != kPinTag) return;
  turnsOnAgain();
  ownHide_.hide(alert);
  const std::string pin = myTextField ? myTextField->text() : "";
  if (myTextField) {
    myTextField->resignFirstResponder();
    myTextField->setText("");  // the PIN is not kept
  }
  if (index != 1 || pin.empty()) return;
  send(pin);
}

void HVOneSelfLockOperationController::turnsOnAgain() {
  // The page that handed its lock over stopped turning for the prompt.
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
}

void HVOneSelfLockOperationController::dissMiss() {
  if (ownHide_.own()) return;
  turnsOnAgain();
  if (myTextField) {
    myTextField->resignFirstResponder();
    myTextField->setText("");  // the PIN is not kept
  }
}

void HVOneSelfLockOperationController::closePrompts() {
  for (const auto& a : {tipAlert, pinAlert})
    if (a && a->isOnShowing()) a->hide();
}

void HVOneSelfLockOperationController::send(const std::string& pin) {
  const auto key = pinKey();
  if (!key || !gateWayMod || !gateWayModT) {
    // Without the constant the lock could not read the PIN: nothing goes out.
    return toast(L("remote_openLock") + L("failed"));
  }
  ProgressHUD::show("");
  std::weak_ptr<HVOneSelfLockOperationController> weak = me();
  answerTimeout_.schedule(kAnswerSeconds, [weak] {
    if (auto s = weak.lock()) s->showOpenLockTimeout();
  });
  waiting_ = true;
  GatewayAccount::shared()->setSubsystemGatewayDelegate(std::static_pointer_cast<QLKSubsystemGatewayDelegate>(me()));
  const std::vector<uint8_t> bytes = scramblePin(pin, *key);
  gw::DevSetDoorLockReq request;
  request.set_cmdid(gw::DEV_SET_DOOR_LOCK_REQ);
  auto* to = request.mutable_dstaddress();
  to->set_addresstype(gw::UNICAST);
  to->set_ieeeaddr(gateWayMod->IEEE_t);
  to->set_endpointid(gateWayMod->endpointId);
  request.set_lockmode(gw::LOCK_MODE_UNLOCK);
  request.set_pincodevalue(std::string(bytes.begin(), bytes.end()));
  sendMessage(gateWayModT->deviceGuid, kGatewaySubsystem, request);
  hudTimeout_.schedule(kHudSeconds, [weak] {
    if (auto s = weak.lock()) s->dismissProgress();
  });
}

void HVOneSelfLockOperationController::subsystemGatewayCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<HVOneSelfLockOperationController> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->gatewayReply(command, payload);
  });
}

void HVOneSelfLockOperationController::gatewayReply(int command, const std::string& payload) {
  if (command != gw::GW_ZCL_FRAME_RECEIVE_IND || !waiting_ || !gateWayMod) return;
  const auto ind = parseMessage<gw::GwZclFrameReceiveInd>(payload);
  // Only the lock's own answer decides; a frame of another device or endpoint leaves the wait running.
  const auto& from = ind.srcaddress();
  if (!from.has_ieeeaddr() || from.ieeeaddr() != gateWayMod->IEEE_t || !from.has_endpointid() ||
      from.endpointid() != gateWayMod->endpointId)
    return;
  hudTimeout_.cancel();
  answerTimeout_.cancel();
  GatewayAccount::shared()->setSubsystemGatewayDelegate({});
  finish(ind.clusterid() == kDoorLockCluster && ind.commandid() == kUnlockDoorResponse && !ind.payload().empty() &&
         ind.payload()[0] == 0);
}

void HVOneSelfLockOperationController::finish(bool success) {
  waiting_ = false;
  ProgressHUD::dismiss();
  toast(L("remote_openLock") + L(success ? "success" : "failed"));
}

void HVOneSelfLockOperationController::showOpenLockTimeout() {
  if (!waiting_) return;
  // A late answer is not taken: the wait is over.
  GatewayAccount::shared()->setSubsystemGatewayDelegate({});
  finish(false);
}

void HVOneSelfLockOperationController::dismissProgress() { ProgressHUD::dismiss(); }

void HVOneSelfLockOperationController::reset() {
  waiting_ = false;
  answerTimeout_.cancel();
  hudTimeout_.cancel();
  for (auto* a : {&tipAlert, &pinAlert}) {
    if (*a && (*a)->isOnShowing()) ownHide_.hide(**a);
    a->reset();
  }
  if (myTextField) myTextField->setText("");
  myTextField.reset();
  gateWayMod.reset();
  gateWayModT.reset();
}
