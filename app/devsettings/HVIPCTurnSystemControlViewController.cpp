/*
 * Sends restart (1012), reset (1013) and login changes to the camera and carries out what follows
 * each accepted answer. Replies reach turnNetWorkHelpTextChatCallBack() on a library thread, move
 * to the main queue and are sorted by type in handleReply(). A login change can take two rounds: a
 * 1054 answer brings a power value that is sent back with the same login, and 1055 lets the new
 * login be recorded. The connection choice travels through user defaults, written in viewDidLoad()
 * and beforeRowTap() and read when a command is sent.
 */
#include "app/devsettings/HVIPCTurnSystemControlViewController.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeKeys.h"
#include "app/devsettings/CoveredSettings.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
constexpr const char* kConnectType = "connectType";
constexpr const char* kNeedConnect = "needConnect";

}  // namespace

void HVIPCTurnSystemControlViewController::viewDidLoad() {
  HVSystemControlViewController::viewDidLoad();
  DevSettingsSdk::shared()->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  defaults().setBool(true, kConnectType);
  // restart() and reset() read this key, while sendLogin() reads kConnectType, which
  // beforeRowTap() sets again from needConnectDev.
  defaults().setBool(needConnectDev, kNeedConnect);
  defaults().synchronize();
}

void HVIPCTurnSystemControlViewController::beforeRowTap() {
  defaults().setBool(true, kIPCTurnOperation);
  defaults().setBool(needConnectDev, kConnectType);
  defaults().synchronize();
}

void HVIPCTurnSystemControlViewController::restart() {
  DevSettingsSdk::shared()->QLKNoNeedConnectSendIPCOperation(
      selectLocalChannel, 1012, 0, defaults().boolForKey(kNeedConnect), deviceModel->deviceGuid,
      deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVIPCTurnSystemControlViewController::reset() {
  DevSettingsSdk::shared()->QLKNoNeedConnectSendIPCOperation(
      selectLocalChannel, 1013, 0, defaults().boolForKey(kNeedConnect), deviceModel->deviceGuid,
      deviceModel->deviceUsername(), deviceModel->devicePassword());
}

// The first round goes out with power 0; a 1054 answer repeats it with the camera's own value.
void HVIPCTurnSystemControlViewController::sendLoginChange() { sendLogin(0); }

void HVIPCTurnSystemControlViewController::sendLogin(int power) {
  auto sdk = DevSettingsSdk::shared();
  // The role is taken again for each send, because another page may have held it since
  // viewDidLoad().
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  sdk->TurnRemoteSetToModifyDeviceInfo(selectLocalChannel, deviceUserName, devicePassWord, power,
                                       defaults().boolForKey(kConnectType), deviceModel->deviceUsername(),
                                       deviceModel->deviceGuid, deviceModel->devicePassword());
}

void HVIPCTurnSystemControlViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVIPCTurnSystemControlViewController> weak =
      std::static_pointer_cast<HVIPCTurnSystemControlViewController>(me());
  dispatch_async(dispatch_get_main_queue(), [weak, type, reply] {
    if (auto s = weak.lock()) s->handleReply(type, reply);
  });
}

void HVIPCTurnSystemControlViewController::popToRoot() {
  // The covered case is tried first, and the plain pop runs only when that call reports that it
  // did nothing.
  if (toRootFromUnderCall(*this)) return;
  if (auto nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

namespace {

// The reset's indicator, still up: the ten-second step ends it, and no indicator a page shows since.
bool resetIndicatorShown() {
  // Recognised by its words, since every page shares the one ProgressHUD object and the object
  // alone would not tell whose message is up.
  auto hud = ProgressHUD::shared();
  return hud && hud->window && !hud->window->isHidden() && !hud->isHiding() && hud->label &&
         hud->label->text() == L("camera_reset_loading");
}

}  // namespace

// A reply that reaches the page while a call's page covers it (handed over as the call took the roles) leaves the call
// its busy indicator, its session, its connection role and its place in front.
void HVIPCTurnSystemControlViewController::handleReply(int type, const Json::Value& reply) {
  const bool underCall = coveredpage::underCall(*this);
  if (!underCall) ProgressHUD::dismiss();
  if (!deviceModel) return;
  // A reply without a result reads as 0 and is treated as refused; nothing below runs for it.
  if (intValue(member(reply, "result"), 0) != 1) {
    toastKey("error_streamCat");
    toastKey("device_modify_failed");
    return;
  }
  const bool direct = defaults().boolForKey(kIsDirect);
  switch (type) {
    case 1012:
      // Left for the hub, which reads this key when connection result 2 arrives and then closes.
      // It is set before the channel is stopped so that it is already in place by then.
      defaults().setBool(true, kNeedBack);
      defaults().synchronize();
      // With the live page's channel open, that channel is stopped; without one there is only the
      // connection role to give up, and the page leaves at once.
      if (needConnectDev) {
        stopChannel(*this, selectLocalChannel);
      } else {
        giveUpConnectionRole(*this);
        popToRoot();
      }
      // Shown on the stack and not on this page, which popToRoot() may just have removed.
      toastOnStack("dev_opeartion_reStart_sucess");
      if (direct) popToRoot();
      return;
    case 1013: {
      if (!underCall) ProgressHUD::show(L("camera_reset_loading"), false);
      defaults().setBool(true, kNeedBack);
      defaults().synchronize();
      if (needConnectDev)
        stopChannel(*this, selectLocalChannel);
      else
        popToRoot();
      if (direct) {
        popToRoot();
      } else {
        // Off a direct connection the server's record of the device is changed as well. Both
        // handlers are empty, so its outcome changes nothing here and the step below does not wait
        // for it.
        Json::Value p(Json::objectValue);
        p["sid"] = home::sessionId();
        p["deviceGuid"] = deviceModel->deviceGuid;
        p["deviceUsername"] = "admin";
        p["devicePassword"] = "";
        p["isNull"] = "1";
        HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
            HVAFNetWorkingHelp::serviceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, p,
            [](const Json::Value&) {}, [](const HVNetError&) {});
      }
      // The settling step runs whether or not the page is still shown.
      dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kResetSettleSeconds * 1e9)),
                     dispatch_get_main_queue(), [stack = stack_] {
                       auto& devices = HVDeviceManager::sharedInstance()->devDict;
                       // The record is looked up afresh by the stored GUID, because the device
                       // list may have changed during the ten seconds; a record no longer there is
                       // skipped.
                       auto it = devices.find(defaults().stringForKey(kGuid));
                       if (it != devices.end() && it->second) it->second->setDevicePassword(std::string());
                       if (resetIndicatorShown()) ProgressHUD::dismiss();
                       toastPastCalls(stack.lock(), "dev_opeartion_reBoot_sucess");
                     });
      return;
    }
    case 1054:
      // A missing nPower is sent back as 0.
      sendLogin(static_cast<int>(intValue(member(member(reply, "data"), "nPower"), 0)));
      return;
    case 1055:
      // Through the server, the camera's acceptance is only the first half and the server's record
      // is changed next. On a direct connection no server takes part, so the login is stored at
      // once.
      if (!direct) {
        ProgressHUD::show(L("device_modify_service"));
        modifyOnServerAfterAcceptance(selectLocalChannel, false);
        return;
      }
      storeDirectLogin(true);
      if (deviceModel->isNeedShowAp) toastKey("dev_opeartion_changePwd_sucess");
      return;
    default:
      return;
  }
}
