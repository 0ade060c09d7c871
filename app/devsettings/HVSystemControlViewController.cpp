#include "app/devsettings/HVSystemControlViewController.h"

#include "app/devices/CoveredPage.h"
#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeKeys.h"
#include "app/devsettings/CoveredSettings.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/SettingsPage.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

void modifyOnServer(const Json::Value& params, HVAFNetWorkingHelp::Success ok, HVAFNetWorkingHelp::Failure fail) {
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kDeviceService, kDeviceModifyPath), kDeviceModifyPath, params, std::move(ok),
      std::move(fail));
}

}  // namespace

std::shared_ptr<HVSystemControlViewController> HVSystemControlViewController::me() {
  return std::static_pointer_cast<HVSystemControlViewController>(shared_from_this());
}

bool HVSystemControlViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }

bool HVSystemControlViewController::channelOpen() const {
  return deviceModel &&
         DevSettingsSdk::shared()->checknLocalChannelExistConnect(selectLocalChannel, deviceModel->deviceGuid);
}

void HVSystemControlViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("setting_device_operation"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  buildRows();
}

void HVSystemControlViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  stack_ = navigationController();
  HVSettingViewController::backToHubIfChannelLost(shared_from_this());
  setSettingShown(true);
}

void HVSystemControlViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (dismissHudOnLeave) ProgressHUD::dismiss();
  setSettingShown(false);
  for (auto* a : {&reStartAlert, &reSetAlert, &reSetPwdAlert})
    if (*a) (*a)->hide();
}

void HVSystemControlViewController::buildRows() {
  if (!arrayList.empty()) return;
  const char* rows[3][3] = {{"reStart_Icon", "restart_device", "restart_device_tip_new"},
                            {"reSet_Icon", "reset_device", "reset_device_tip_new"},
                            {"change_admin_Icon", "modifyDevicePassword", "change_pwd_tip_new"}};
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->iconName = rows[i][0];
    r->itemName = L(rows[i][1]);
    r->operationName = rows[i][1];
    r->infoName = L(rows[i][2]);
    r->type = 2;
    r->operationIndex = i;
    arrayList.push_back(r);
  }
}

long HVSystemControlViewController::numberOfSectionsInTableView(UITableView&) {
  buildRows();
  return static_cast<long>(arrayList.size());
}

std::shared_ptr<UITableViewCell> HVSystemControlViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                               NSIndexPath path) {
  buildRows();
  auto cell = dequeueRowCell(table);
  const auto& r = arrayList.at(static_cast<size_t>(path.section) % arrayList.size());
  cell->initContentCells(*r, settingsScale() * 136, view()->bounds().size.width);
  cell->setAccessibilityIdentifier(r->operationName);
  return cell;
}

double HVSystemControlViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 136;
}

void HVSystemControlViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (!deviceModel) return;
  beforeRowTap();
  auto delegate = std::static_pointer_cast<QLAlertViewDelegate>(me());
  switch (path.section) {
    case 0:
      reStartAlert = QLAlertView::initWithTitle("", L("sure_restart_device"), delegate, L("cancel"), L("confirm"));
      reStartAlert->setTag(kRestartTag);
      reStartAlert->show();
      break;
    case 1:
      reSetAlert = QLAlertView::initWithTitle("", L("sure_reset_device"), delegate, L("cancel"), L("confirm"));
      reSetAlert->setTag(kResetTag);
      reSetAlert->show();
      break;
    case 2:
      defaults().setObject(deviceModel->deviceGuid, kGuid);
      defaults().synchronize();
      reSetPwdAlert = QLAlertView::initWithLoginAndPassword(L("modifyDevicePassword"), "", L("add_dev_username"),
                                                            L("add_dev_password"), delegate, L("cancel"), L("confirm"));
      reSetPwdAlert->setTag(kLoginTag);
      if (reSetPwdAlert->userTextField) reSetPwdAlert->userTextField->setAccessibilityIdentifier("userName");
      if (reSetPwdAlert->pwdTextField) reSetPwdAlert->pwdTextField->setAccessibilityIdentifier("password");
      reSetPwdAlert->show();
      break;
    default:
      break;
  }
}

void HVSystemControlViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                  int, const std::string&, int) {
  if (index != 1) return;
  switch (alert.tag()) {
    case kRestartTag:
      alert.hide();
      restart();
      break;
    case kResetTag:
      alert.hide();
      reset();
      break;
    case kLoginTag:
      changeLogin(alert);
      break;
    default:
      break;
  }
}

void HVSystemControlViewController::toastOnStack(const std::string& key) { toastPastCalls(stack_.lock(), key); }

void HVSystemControlViewController::beforeRowTap() { defaults().setBool(false, kIPCTurnOperation); }

void HVSystemControlViewController::restart() {
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    sdk->VTLReStartDev(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
    return;
  }
  // A command on a channel that is not open goes nowhere: say so instead of reporting success.
  if (!channelOpen()) return toastKey("device_connect_err");
  sdk->RemoteOperationAtTextChatSendDataToDevice(selectLocalChannel, 1073);
  defaults().setBool(true, kNeedBack);
  defaults().synchronize();
  toastOnStack("dev_opeartion_reStart_sucess");
  sdk->disconnect(selectLocalChannel);
}

void HVSystemControlViewController::reset() {
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    sdk->VTLReSetDev(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
    HVDeviceManager::sharedInstance()->reset();
    return;
  }
  if (!channelOpen()) return toastKey("device_connect_err");
  sdk->RemoteOperationAtTextChatSendDataToDevice(selectLocalChannel, 1072);
  HVDeviceManager::sharedInstance()->reset();
  resetCompletion();
}

// A relay device's reply comes seconds after the tap: a call's page may cover the page by then, with its own device
// connected on the same channel. The page's stop is dated to when it went under, so the call's session stays, and
// the busy indicator, which takes every touch and lives only while the page is shown, does not come over the call.
void HVSystemControlViewController::resetCompletion() {
  if (coveredpage::inFront(*this)) ProgressHUD::show(L("camera_reset_loading"));
  defaults().setBool(true, kNeedBack);
  defaults().synchronize();
  stopChannel(*this, selectLocalChannel);
  toastOnStack("dev_opeartion_reBoot_sucess");
  if (defaults().boolForKey(kIsDirect)) return;
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = deviceModel->deviceGuid;
  p["deviceUsername"] = "admin";
  p["devicePassword"] = "";
  p["isNull"] = "1";
  modifyOnServer(
      p, [](const Json::Value&) {}, [](const HVNetError&) {});
  auto& dict = HVDeviceManager::sharedInstance()->devDict;
  auto it = dict.find(defaults().stringForKey(kGuid));
  if (it != dict.end() && it->second) it->second->setDevicePassword(std::string());
}

void HVSystemControlViewController::changeLogin(QLAlertView& alert) {
  const std::string user = alert.userName(), password = alert.password();
  if (!QLRegularUtils::checkoutDevPwd(password)) return toastKey("modifyDevicePassword_error");
  alert.hide();
  ProgressHUD::show(L("device_modify_device"));
  deviceUserName = user;
  devicePassWord = password;
  sendLoginChange();
}

void HVSystemControlViewController::sendLoginChange() {
  const std::string user = deviceUserName, password = devicePassWord;
  auto sdk = DevSettingsSdk::shared();
  if (isRelay()) {
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    sdk->VTLModifyDevPwd(selectLocalChannel, user, deviceModel->devicePassword(), password);
  } else {
    sdk->setQlkModifyDeviceInfoDelegate(std::static_pointer_cast<QLKModifyDeviceInfoDelegate>(me()));
    sdk->RemoteSetToModifyDeviceInfo(selectLocalChannel, user, password, "");
  }
}

void HVSystemControlViewController::VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) {
  onMainWithPage(me(), [reply, localChannel](auto& s) { s.relayReply(reply, localChannel); });
}

void HVSystemControlViewController::relayReply(const Json::Value& reply, int localChannel) {
  if (!reply.isObject() || !deviceModel) return;
  const std::string method = textValue(member(reply, "method"));
  if (method == "dev_reboot") {
    toastOnStack("dev_opeartion_reStart_sucess");
    defaults().setBool(true, kNeedBack);
    defaults().synchronize();
    stopChannel(*this, selectLocalChannel);  // dated, as the reset's below
  } else if (method == "dev_factory_default") {
    resetCompletion();
  } else if (method == "account_modify_user") {
    if (intValue(member(member(reply, "error"), "errorcode"), 0) != 0) {
      ProgressHUD::dismiss();
      toastKey("changeFaild");
      return;
    }
    loginAccepted(localChannel);
  }
}

void HVSystemControlViewController::modifyDeviceInfoSuccessCallBack() {
  onMainWithPage(me(), [](auto& s) { s.loginAccepted(s.selectLocalChannel); });
}

Json::Value HVSystemControlViewController::apDeviceDic() {
  Json::Value dic = defaults().dictionaryForKey(kApDeviceDic);
  if (!dic.isObject()) return Json::Value(Json::objectValue);
  for (const auto& number : safe::keys(dic)) {
    Json::Value& entry = dic[number];
    if (!entry.isObject()) continue;
    if (auto secret = tv::SecureStore::passwordForService(kApDeviceDic, number)) entry["devicePassword"] = *secret;
  }
  return dic;
}

void HVSystemControlViewController::loginAccepted(int localChannel) {
  if (!deviceModel) return;
  if (defaults().boolForKey(kIsDirect)) {
    storeDirectLogin(false);
    ProgressHUD::dismiss();
    toastKey("dev_opeartion_changePwd_sucess");
    return;
  }
  modifyOnServerAfterAcceptance(localChannel, isRelay());
}

void HVSystemControlViewController::storeDirectLogin(bool updateRecord) {
  if (deviceModel->isNeedShowAp) {
    Json::Value dic = defaults().dictionaryForKey(kApDeviceDic);
    if (!dic.isObject()) dic = Json::Value(Json::objectValue);
    // The entry stays in the settings; its password goes to the secure store only.
    Json::Value entry(Json::objectValue);
    entry["deviceGuid"] = deviceModel->deviceGuid;
    entry["deviceUsername"] = deviceModel->deviceUsername();
    entry["constyle"] = deviceModel->constyle;
    dic[deviceModel->deviceGuid] = entry;
    tv::SecureStore::setPassword(devicePassWord, kApDeviceDic, deviceModel->deviceGuid);
    defaults().setObject(dic, kApDeviceDic);
    if (updateRecord) {
      auto& devices = HVDeviceManager::sharedInstance()->devDict;
      auto it = devices.find(deviceModel->deviceGuid);
      if (it != devices.end() && it->second) {
        it->second->setDeviceUsername(deviceUserName);
        it->second->setDevicePassword(devicePassWord);
      }
    }
  }
  tv::SecureStore::setPassword(devicePassWord, kDirectPwd, kDirectPwd);
  defaults().removeObjectForKey(kDirectPwd);
  defaults().synchronize();
}

void HVSystemControlViewController::modifyOnServerAfterAcceptance(int localChannel, bool updateChannelPassword) {
  auto& dict = HVDeviceManager::sharedInstance()->devDict;
  auto it = dict.find(defaults().stringForKey(kGuid));
  std::shared_ptr<DeviceInfoModel> record = it != dict.end() ? it->second : nullptr;
  if (record) {
    record->setDeviceUsername(deviceUserName);
    record->setDevicePassword(devicePassWord);
  }
  Json::Value p(Json::objectValue);
  p["sid"] = home::sessionId();
  p["deviceGuid"] = deviceModel->deviceGuid;
  p["deviceUsername"] = record ? record->deviceUsername() : deviceUserName;
  p["devicePassword"] = record ? record->devicePassword() : devicePassWord;
  std::weak_ptr<HVSystemControlViewController> weak = me();
  const bool relay = updateChannelPassword;
  const std::string typed = devicePassWord;
  modifyOnServer(
      p,
      [weak, relay, typed, localChannel](const Json::Value&) {
        ProgressHUD::dismiss();
        NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList);
        toastKey("dev_opeartion_changePwd_sucess");
        if (relay) DevSettingsSdk::shared()->updateDevicePassword(typed, localChannel);
        (void)weak;
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        toast(e.errormsg);
      });
}
