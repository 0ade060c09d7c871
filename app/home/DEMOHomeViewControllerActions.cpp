// What the home screen does for one device of the list without opening its live video: the cell buttons, the
// device pop-up and its items, the cloud pages, the stand-alone gateway login, adding and deleting devices.
#include <algorithm>
#include <cstdio>

#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/Base64Helper.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
void toast(const std::string& key) {
  QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key));
}

// The serialised gateway information request of the network-manager group: its one field, the command id 32.
std::vector<uint8_t> gatewayInfoRequest() { return {0x08, 0x20}; }

Json::Value withModel(const std::shared_ptr<DeviceInfoModel>& r, const char* key = "deviceModel") {
  Json::Value p(Json::objectValue);
  if (r) {
    p[key] = r->dictionary();
    p["deviceGuid"] = r->deviceGuid;
  }
  return p;
}

}  // namespace

std::string DEMOHomeViewController::gatewayPushText(const std::string& number, const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> frame(1 + number.size() + 4 + payload.size());
  size_t at = 0;
  frame[at++] = uint8_t(number.size() & 0xFF);
  for (char c : number) frame[at++] = uint8_t(c);
  frame[at++] = uint8_t(payload.size() & 0xFF);
  frame[at++] = uint8_t((payload.size() >> 8) & 0xFF);
  frame[at++] = 18;
  frame[at++] = 32;
  for (uint8_t b : payload) frame[at++] = b;
  return Base64Helper::base64EncodedStringFrom(frame);
}

void DEMOHomeViewController::deviceCellBtnCallBackAtIndex(int index, NSIndexPath cellIndex) {
  if (defaults().boolForKey(home::kIsDirect)) return toast("APModeNotSupport");
  auto r = rowRecord(cellIndex);
  if (!r) return;
  defaults().setObject(r->deviceGuid, home::kGuid);
  defaults().synchronize();
  auto listed = deviceSourceDic.count(r->deviceGuid) ? deviceSourceDic[r->deviceGuid] : r;
  const bool catEye = !r->deviceGuid.empty() && r->deviceGuid[0] == 'C';
  switch (index) {
    case 0:
      if (r->hasCloudStorage()) push("HVCloudCenterViewController", withModel(listed), true);
      return;
    case 1: {
      Json::Value p = withModel(listed);
      p["permission"] = r->permission;
      push("HVAlarmViewController", p, true);
      return;
    }
    case 2: {
      defaults().setBool(false, home::kGotoSettingFromLanch);
      defaults().synchronize();
      Json::Value p = withModel(listed);
      p["type"] = 1;
      p["selectLocalChannel"] = 1;
      if (catEye) return push("HVCSettingViewController", p, true);
      if (r->constyleValue() == 1) {
        p["needConnectDev"] = false;
        return push("HVIPCTurnSettingViewController", p, true);
      }
      return push("HVSettingViewController", p, true);
    }
    case 3:
      if (!catEye) {
        if (!r->hasSdcard()) return toast("no_sdcard");
        Json::Value p = withModel(r, "deviceInfoModel");
        p["isFromHome"] = true;
        return push(r->constyleValue() == 1 ? "HVIPCPlayBackViewController" : "HVPlayBackViewController", p, true);
      }
      [[fallthrough]];
    case 4: {
      Json::Value p = withModel(r);
      p["deviceNickname"] = r->deviceName();
      push("HVShareDeviceTableViewController", p, true);
      return;
    }
    default:
      return;
  }
}

void DEMOHomeViewController::deviceCellMoreBtnCallBackAtIndex(int, NSIndexPath cellIndex) {
  auto r = rowRecord(cellIndex);
  if (!r || !tableview) return;
  auto back = HVBackView::shareBackView();
  const double backW = view()->bounds().size.width;
  back->updateFrame(CGRectMake(0, 0, backW, UIScreen::mainScreen().bounds().size.height));
  back->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.7));
  back->isTouchUnEnable = false;
  back->isMoreBtnView = true;
  back->setAccessibilityIdentifier("HVBackView");
  if (auto w = view()->window()) w->addSubview(back);
  const CGRect row = tableview->convertRectToView(tableview->rectForRowAtIndexPath(cellIndex), tableview->superview());
  const double y = (isSmallDeviceList ? row.origin.y + row.size.height - 19 : row.origin.y + 20 + 13 + 24) + 64;
  moreBtnView = HVMoreBtnView::initWithFrame(CGRectMake(15, y, backW - 30, 175), r);
  if (y + 175 > view()->bounds().size.height) {
    moreBtnView->setFrame(CGRectMake(15, y - 175 - 10, backW - 30, 175));
    moreBtnView->changeBackView();
  }
  moreBtnView->cellIndex = cellIndex;
  moreBtnView->delegate = std::static_pointer_cast<HVMoreBtnViewButtonClickDelegate>(me());
  back->addSubview(moreBtnView);
}

void DEMOHomeViewController::HVMoreBtnViewButtonClickDelegateClickDelegate(NSIndexPath cellIndex, int index, int) {
  if (defaults().boolForKey(home::kIsDirect)) return toast("APModeNotSupport");
  auto r = rowRecord(cellIndex);
  if (!r) return;
  defaults().setObject(r->deviceGuid, home::kGuid);
  defaults().synchronize();
  auto listed = deviceSourceDic.count(r->deviceGuid) ? deviceSourceDic[r->deviceGuid] : r;
  const bool catEye = !r->deviceGuid.empty() && r->deviceGuid[0] == 'C';
  const bool bell = r->isDoorBell();
  switch (index) {
    case 0: {
      auto app = AppDelegate::shared();
      if (app && app->currentNetStatus == 2) return toast("net_error");
      if (moreBtnView) {
        if (moreBtnView->connectBackView) moreBtnView->connectBackView->removeFromSuperview();
        if (moreBtnView->settingBackView) moreBtnView->settingBackView->removeFromSuperview();
        if (auto back = moreBtnView->superview()) back->removeFromSuperview();
      }
      isOneSelfUpdate = true;
      loginOneSelfGateway(r);
      return;
    }
    case 1: {
      Json::Value p = withModel(listed);
      p["permission"] = r->permission;
      return push("HVAlarmViewController", p, true);
    }
    case 2: {
      if (!r->hasSdcard()) return toast("no_sdcard");
      Json::Value p = withModel(r, "deviceInfoModel");
      p["isFromHome"] = true;
      return push(r->constyleValue() == 1 ? "HVIPCPlayBackViewController" : "HVPlayBackViewController", p, true);
    }
    case 3:
      if (bell) {
        Json::Value p = withModel(r);
        p["isBell"] = true;
        return push("HVCloudCenterViewController", p, true);
      }
      if (r->hasCloudStorage()) getShowCloudView(r);
      return;
    case 4: {
      Json::Value p = withModel(r);
      p["deviceNickname"] = r->deviceName();
      return push("HVShareDeviceTableViewController", p, true);
    }
    case 5: {
      defaults().setBool(false, home::kGotoSettingFromLanch);
      defaults().synchronize();
      Json::Value p = withModel(listed);
      p["type"] = 1;
      if (catEye) return push("HVCSettingViewController", p, true);
      if (bell) {
        Json::Value b = withModel(r);
        b["isLion"] = r->isOnline();
        b["selectLocalChannel"] = 1;
        return push("HVBellSettingViewController", b, false);
      }
      if (r->constyleValue() == 1) {
        p["needConnectDev"] = false;
        return push("HVIPCTurnSettingViewController", p, true);
      }
      return push("HVSettingViewController", p, true);
    }
    default:
      return;
  }
}

void DEMOHomeViewController::loginOneSelfGateway(const std::shared_ptr<DeviceInfoModel>& r) {
  auto app = AppDelegate::shared();
  if (app && app->currentNetStatus == 2) return toast("net_error");
  selectModel = r;
  ProgressHUD::show(NSLocalizedString("loginIng_gateWay"));
  HomeDeviceSdk::shared()->setAccountGatewayDelegates(std::static_pointer_cast<QLKOnPushRespDelegate>(me()),
                                                      std::static_pointer_cast<QLKAccountGatewayDelegate>(me()));
  HomeDeviceSdk::shared()->BizAccSendPush(5, gatewayPushText(r->deviceGuid, gatewayInfoRequest()));
  if (gatewayTimer_) gatewayTimer_->invalidate();
  std::weak_ptr<DEMOHomeViewController> weak = me();
  gatewayTimer_ = NSTimer::scheduledTimerWithTimeInterval(10, false, [weak](const std::shared_ptr<NSTimer>&) {
    if (auto s = weak.lock()) s->dismissProgress();
  });
}

void DEMOHomeViewController::dismissProgress() {
  gatewayTimer_.reset();
  ProgressHUD::dismiss();
  toast("login_gateWay_timeout");
}

// The reply message's fields are read as the protocol-buffer wire format: the version is its first
// length-delimited field.
std::string DEMOHomeViewController::gatewayVersion(const std::vector<uint8_t>& payload) {
  size_t at = 0;
  auto varint = [&](uint64_t& out) {
    out = 0;
    for (int shift = 0; shift < 64 && at < payload.size(); shift += 7) {
      const uint8_t b = payload[at++];
      out |= uint64_t(b & 0x7F) << shift;
      if (!(b & 0x80)) return true;
    }
    return false;
  };
  std::string version;
  while (at < payload.size()) {
    uint64_t key = 0, value = 0;
    if (!varint(key)) return "";
    switch (key & 7) {
      case 0:
        if (!varint(value)) return "";
        break;
      case 1:
        at += 8;
        break;
      case 5:
        at += 4;
        break;
      case 2:
        if (!varint(value) || value > payload.size() - std::min(at, payload.size())) return "";
        if (version.empty()) version.assign(payload.begin() + long(at), payload.begin() + long(at + value));
        at += value;
        break;
      default:
        return "";
    }
  }
  if (at > payload.size()) return "";
  std::string clean;
  for (char c : version)
    if (c != '\'' && c != '\n' && c != 'V') clean += c;
  return clean;
}

void DEMOHomeViewController::getDeviceListPushCallBack(int, const std::vector<uint8_t>& data) {
  if (data.size() < 4) return;
  const int command = data[3];
  const std::vector<uint8_t> payload(data.begin() + 4, data.end());
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, command, payload] {
    auto s = weak.lock();
    if (!s || command != 33) return;
    if (s->gatewayTimer_) s->gatewayTimer_->invalidate();
    s->gatewayTimer_.reset();
    ProgressHUD::dismiss();
    HomeDeviceSdk::shared()->setAccountGatewayDelegates({}, {});
    Json::Value p(Json::objectValue);
    p["versionString"] = gatewayVersion(payload);
    if (s->isOneSelfUpdate) {
      p["deviceModel"] = s->selectModel ? s->selectModel->dictionary() : Json::Value();
      p["isHomeCome"] = true;
      return s->push("HVOneSelfUpdateTableViewController", p, true);
    }
    p["gateWayModel"] = s->selectModel ? s->selectModel->dictionary() : Json::Value();
    s->push("HVOneSelfGatewayListViewController", p, true);
  });
}

void DEMOHomeViewController::onPushRespCallBackStatus(int status) {
  if (status == 0) return;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    auto s = weak.lock();
    if (!s) return;
    auto nav = s->navigationController();
    if (!nav || nav->topViewController().get() != s.get()) return;
    if (s->gatewayTimer_) s->gatewayTimer_->invalidate();
    s->gatewayTimer_.reset();
    HomeDeviceSdk::shared()->setAccountGatewayDelegates({}, {});
    ProgressHUD::dismiss();
    toast("gateLinkOutTime");
  });
}

void DEMOHomeViewController::getShowCloudView(const std::shared_ptr<DeviceInfoModel>& r) {
  Json::Value params(Json::objectValue);
  params["sid"] = home::sessionId();
  params["deviceGuid"] = r->deviceGuid;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(home::kDeviceService, "/csManage/csShowBall.do"), "/csManage/csShowBall.do",
      params,
      [weak, r](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const Json::Value& show = safe::objectForKey(data, "isShow");
        const bool isShow = show.isBool()
                                ? safe::boolean(show).value_or(false)
                                : (show.isString() && DeviceInfoModel::textIsTrue(safe::text(show).value_or("")));
        Json::Value p = withModel(r);
        if (isShow) {
          p["buyCloudURL"] = safe::objectForKey(data, "url").isString() ? safe::text(data, "url").value_or("") : "";
          return s->push("HVCloudOpenViewController", p, true);
        }
        s->push("HVCloudCenterViewController", p, true);
      },
      [weak, r](const HVNetError&) {
        if (auto s = weak.lock()) s->push("HVCloudCenterViewController", withModel(r), true);
      });
}

void DEMOHomeViewController::jumpCloudViewController(const std::string& number) {
  if (defaults().boolForKey(home::kIsDirect)) return toast("apConnectTip");
  auto it = deviceSourceDic.find(number);
  if (it == deviceSourceDic.end() || !it->second || DeviceInfoModel::textInt(it->second->permission) != 0) return;
  Json::Value p = withModel(it->second);
  p["isJump"] = true;
  push("HVCloudCenterViewController", p, true);
}

void DEMOHomeViewController::addDeviceClick() {
  Json::Value p(Json::objectValue);
  Json::Value rows(Json::arrayValue);
  for (const auto& r : deviceSourceArray) rows.append(r->dictionary());
  p["deviceSouceArr"] = rows;
  push("HVAddDeviceQRCoderViewController", p, true);
}

void DEMOHomeViewController::getBindLock(const std::shared_ptr<DeviceInfoModel>& r) {
  Json::Value params(Json::objectValue);
  params["sid"] = home::sessionId();
  params["deviceGuid"] = r->deviceGuid;
  params["deviceType"] = "cat";
  std::weak_ptr<DEMOHomeViewController> weak = me();
  const bool shared = r->isShared();
  auto confirm = [weak, shared] {
    auto s = weak.lock();
    if (!s) return;
    s->deleteAlert = QLAlertView::initWithTitle(
        "", NSLocalizedString(shared ? "mydev_delete_msg_new" : "mydev_unbund_msg_new"),
        std::static_pointer_cast<QLAlertViewDelegate>(s), NSLocalizedString("cancel"), NSLocalizedString("confirm"));
    s->deleteAlert->show();
  };
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(home::kThirdService, "/gateWay/binderDevice"), "/gateWay/binderDevice", params,
      [confirm](const Json::Value&) { confirm(); }, [confirm](const HVNetError&) { confirm(); });
}

void DEMOHomeViewController::deleteDevice() {
  auto r = rowRecord(deleteIndex);
  if (!r) return;
  ProgressHUD::show(NSLocalizedString("holdon_please"));
  const bool gateway = r->isGatewayType() || r->deviceType == "nw" || r->isOneSelfGateway();
  std::string name;
  if (gateway) {
    const std::string word = NSLocalizedString(r->isGatewayType() || r->isOneSelfGateway() ? "gateWay" : "new_wind");
    name = r->deviceName() == r->deviceGuid ? word : r->deviceName();
  } else {
    name = r->deviceName().empty() ? r->deviceGuid : r->deviceName();
  }
  if (!defaults().boolForKey(home::kNetCon)) {
    ProgressHUD::dismiss();
    return toast("netErr");
  }
  const bool shared = r->isShared();
  const char* hostKey = gateway ? home::kThirdService : home::kDeviceService;
  const char* path = gateway ? "/gateWay/releaseBind"
                             : (shared ? "/deviceManage/deviceshareeRelease.do" : "/deviceManage/devicereleaseBind.do");
  Json::Value params(Json::objectValue);
  params["sid"] = home::sessionId();
  params["deviceGuid"] = r->deviceGuid;
  auto result = [shared, name](bool ok) {
    return NSLocalizedString("device") + ":" + name + "\n" +
           NSLocalizedString(ok ? (shared ? "deleteSuccess" : "unbundlingSuccess")
                                : (shared ? "deleteFaild" : "unbundlingFaild"));
  };
  std::weak_ptr<DEMOHomeViewController> weak = me();
  const std::string number = r->deviceGuid;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(hostKey, path), path, params,
      [weak, gateway, number, result](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::showSuccess(result(true));
        const std::string group = defaults().stringForKey(home::kSelectGroup);
        auto manager = HVDeviceManager::sharedInstance();
        if (gateway) {
          manager->deleteThirdSeverDevice(number, group);
          manager->getGroupDevices(s->selectGroupId);
        } else {
          manager->deleteDevice(number, group);
        }
      },
      [weak, gateway, result](const HVNetError&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        if (defaults().boolForKey(home::kNetCon))
          QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(result(false));
        if (!gateway) s->devicesInfoRefresh({}, true);
      });
}

void DEMOHomeViewController::addGesture() {
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1;
  press->addTarget(me(), &DEMOHomeViewController::longPressToDo);
  tableview->addGestureRecognizer(press);
}

void DEMOHomeViewController::longPressToDo(UILongPressGestureRecognizer& press) {
  const auto state = press.state();
  if (state == UIGestureRecognizerStateBegan) {
    if (HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0) return;
    longPressCellPath = tableview->indexPathForRowAtPoint(press.locationInView(tableview));
    if (longPressCellPath.row < 0) return;
    if (auto cell = tableview->cellForRowAtIndexPath(longPressCellPath))
      cell->setBackgroundColor(UIColor::colorWithRed(240 / 255.0, 241 / 255.0, 242 / 255.0, 1));
    deviceCellLeftSwipeAtCellIndex(longPressCellPath);
  } else if (state == UIGestureRecognizerStateEnded || state == UIGestureRecognizerStateCancelled) {
    const NSIndexPath at = tableview->indexPathForRowAtPoint(press.locationInView(tableview));
    if (at.row < 0) return;
    longPressCellPath = at;
    if (auto cell = tableview->cellForRowAtIndexPath(at)) cell->setBackgroundColor(UIColor::whiteColor());
  }
}

void DEMOHomeViewController::deviceCellLeftSwipeAtCellIndex(NSIndexPath path) {
  auto r = rowRecord(path);
  if (r && DeviceInfoModel::textInt(r->permission) == 0) {
    editAlert = QLAlertView::initWithEdit(
        NSLocalizedString("mydev_edit_msg_new"), NSLocalizedString("mydev_edit_placeHolder_new"),
        std::static_pointer_cast<QLAlertViewDelegate>(me()), NSLocalizedString("cancel"), NSLocalizedString("confirm"));
    const bool gateway = r->isGatewayType() || r->isOneSelfGateway() || r->deviceType == "nw";
    editAlert->setTag(gateway ? 104 : 105);
    editAlert->show();
  }
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, 1000000000LL), dispatch_get_main_queue(), [weak, path] {
    auto s = weak.lock();
    if (!s || !s->tableview) return;
    if (auto cell = s->tableview->cellForRowAtIndexPath(path)) cell->setBackgroundColor(UIColor::whiteColor());
  });
}

// The new name of the long-pressed row's device, on the service first; the list reloads after.
void DEMOHomeViewController::rename(QLAlertView& alert, const std::string& name) {
  auto r = rowRecord(longPressCellPath);
  if (!r) return;
  if (!QLRegularUtils::judgeNickname(name)) return toast("nickNameErr");
  if (!defaults().boolForKey(home::kNetCon)) return toast("netErr");
  alert.hide();
  const bool hadName = !r->deviceName().empty();
  if (hadName) toast("device_modify_nickname_service");
  const bool gateway = alert.tag() == 104;
  const char* path = gateway ? "/gateWay/deviceModify.do" : "/deviceManage/deviceModifyNickname.do";
  Json::Value params(Json::objectValue);
  params["sid"] = home::sessionId();
  params[gateway ? "nickName" : "deviceName"] = name;
  params["deviceGuid"] = r->deviceGuid;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(gateway ? home::kThirdService : home::kDeviceService, path), path, params,
      [r, gateway, hadName, name](const Json::Value&) {
        if (hadName) {
          ProgressHUD::showSuccess(NSLocalizedString("device_modify_success"));
        } else {
          ProgressHUD::dismiss();
        }
        if (gateway) {
          r->setDeviceName(name);
        } else {
          auto m = HVDeviceManager::sharedInstance();
          auto it = m->devDict.find(r->deviceGuid);
          if (it != m->devDict.end() && it->second) it->second->setDeviceName(name);
        }
        NSNotificationCenter::defaultCenter().postNotificationName(home::kRefreshTableView);
        NSNotificationCenter::defaultCenter().postNotificationName(home::kReloadMyDeviceList);
      },
      [hadName](const HVNetError&) {
        ProgressHUD::dismiss();
        if (hadName) toast("deviceName_modify_failed");
      });
}

void DEMOHomeViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText,
                                                           int, const std::string&, int) {
  switch (alert.tag()) {
    case 100:
      if (index == 0) {
        removeApDeviceDic();
        defaults().removeObjectForKey(home::kApWifiDeviceDic);
        defaults().setBool(false, home::kShowAlarm);
        defaults().synchronize();
        APDeviceSourceArray.clear();
        HVDeviceManager::sharedInstance()->refreshInfo(true);
        if (tableview) tableview->reloadData();
      } else if (!APDeviceArr.empty()) {
        AddFailDeviceArr = Json::Value(Json::arrayValue);
        addDevice(0);
      } else {
        toast("please_Select_dev");
      }
      return;
    case 101:
      alert.hide();
      if (alert.checkBtnSelected()) {
        defaults().setBool(true, "NotShowHelpTip");
        defaults().synchronize();
      }
      return;
    case 102:
    case 103:
      alert.hide();
      return;
    case 104:
    case 105:
      if (index == 1) rename(alert, editText);
      return;
    case 106:
      if (index == 1) {
        alert.hide();
        const bool forced = defaults().stringForKey(home::kUpdateDeviceVersion) == "1";
        QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(NSLocalizedString("Tip"),
                                                                    NSLocalizedString("DEMOHOME_go_upload_tip"), "",
                                                                    forced ? "" : NSLocalizedString("isee"));
      }
      return;
    case 107:
      alert.hide();
      if (index == 1) bellAutoUpdate();
      return;
    case 10000:
      copyVideoCard();
      return;
    default:
      if (index == 1) {
        alert.hide();
        if (deleteAlert && &alert == deleteAlert.get()) deleteDevice();
      }
      return;
  }
}
