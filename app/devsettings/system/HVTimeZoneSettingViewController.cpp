#include "app/devsettings/system/HVTimeZoneSettingViewController.h"

#include <algorithm>
#include <cctype>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/devsettings/system/DevSystemSdk.h"
#include "app/devsettings/system/HVTimeViewController.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

std::shared_ptr<HVTimeZoneSettingViewController> HVTimeZoneSettingViewController::me() {
  return std::static_pointer_cast<HVTimeZoneSettingViewController>(shared_from_this());
}

bool HVTimeZoneSettingViewController::isConnect() const {
  return deviceModel && intValue(Json::Value(deviceModel->constyle), 0) == 1;
}
bool HVTimeZoneSettingViewController::isRelay() const { return deviceModel && deviceModel->constyle == "3"; }
bool HVTimeZoneSettingViewController::isCDevice() const { return isCatEyeNumber(deviceModel); }

void HVTimeZoneSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  zoneArray = isRelay() ? relayZones() : homeZones();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("time&&zone"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStyleGrouped, me());
  for (auto& r : zoneSettingRows()) arrayList.push_back(r);
  if (isRelay()) getDevTimeDict();
  NSNotificationCenter::defaultCenter().addObserver(me(), &HVTimeZoneSettingViewController::changeZone, kChangeZone);
  if (deviceModel) streamDict = cachedParams(deviceModel->deviceGuid);
}

void HVTimeZoneSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setSettingShown(true);
}

void HVTimeZoneSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  busyLimit_.disarm();
  ProgressHUD::dismiss();
  setSettingShown(false);
}

std::string HVTimeZoneSettingViewController::zoneText() {
  if (isRelay()) return "UTC" + textValue(member(devTimeDict, "tz"));
  long v = 0;
  if (isConnect())
    v = intValue(member(streamDict, "nTimeZone"), 0);
  else if (deviceModel)
    v = intValue(member(cachedParams(deviceModel->deviceGuid), "timezone"), 0);
  return v >= -12 && v <= 12 ? zoneArray[12 - v] : "";
}

std::shared_ptr<UITableViewCell> HVTimeZoneSettingViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                 NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  const long pos = path.section + path.row;
  if (pos < 0 || pos >= static_cast<long>(arrayList.size())) return cell;
  auto r = arrayList[pos];
  r->detailText = pos == 0 ? zoneText() : "";
  cell->initContentCells(*r, settingsScale() * 112, view()->bounds().size.width);
  return cell;
}

double HVTimeZoneSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 112;
}

void HVTimeZoneSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto nav = navigationController();
  if (!nav) return;
  if (path.row == 0) {
    auto list = std::make_shared<HVTimeZoneViewController>();
    list->zonearray = zoneArray;
    list->deviceModel = deviceModel;
    list->timeZone = "UTC" + textValue(member(devTimeDict, "tz"));
    nav->pushViewController(list, true);
  } else if (path.row == 1) {
    auto page = std::make_shared<HVTimeViewController>();
    page->deviceModel = deviceModel;
    page->selectLocalChannel = selectLocalChannel;
    nav->pushViewController(page, true);
  }
}

void HVTimeZoneSettingViewController::getDevTimeDict() {
  if (!deviceModel) return;
  DevSettingsSdk::shared()->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
  DevSystemSdk::shared()->VTLGetTime(selectLocalChannel, deviceModel->deviceUsername(), deviceModel->devicePassword());
}

void HVTimeZoneSettingViewController::changeZone() {
  if (!deviceModel) return;
  const long chosen = defaults().integerForKey(kZone);
  if (chosen < 0 || chosen >= static_cast<long>(zoneArray.size())) return;
  long current = 0;
  if (isConnect()) {
    streamDict = cachedParams(deviceModel->deviceGuid);
    current = intValue(member(streamDict, "nTimeZone"), 0);
  } else if (isRelay()) {
    const auto it = std::find(zoneArray.begin(), zoneArray.end(), "UTC" + textValue(member(devTimeDict, "tz")));
    current = it == zoneArray.end() ? -1 : static_cast<long>(it - zoneArray.begin());
  } else {
    current = intValue(member(cachedParams(deviceModel->deviceGuid), "timezone"), 0);
  }
  selectIndex = static_cast<int>(chosen);
  if (isRelay() ? selectIndex == current : 12 - selectIndex == current) return;
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  if (isConnect()) {
    ProgressHUD::show(L("Operation_setting"), false);
    sdk->QLKSendOperation(selectLocalChannel, 1037, 12 - selectIndex);
    // A camera that never answers leaves no indicator up for ever.
    busyLimit_.arm();
  } else if (isRelay()) {
    devTimeDict["tz"] = zoneArray[selectIndex].substr(3);
    devTimeDict["tminfo"] = "";
    sdk->setVTLSETDEVICEDelegate(std::static_pointer_cast<VTLSETDEVICEDelegate>(me()));
    DevSystemSdk::shared()->VTLSetTime(selectLocalChannel, devTimeDict, deviceModel->deviceUsername(),
                                       deviceModel->devicePassword());
  } else {
    sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1018, 12 - selectIndex);
  }
}

void HVTimeZoneSettingViewController::updateDeviceInfoDict(const std::string& key, const std::string& value) {
  if (!deviceModel) return;
  streamDict = cachedParams(deviceModel->deviceGuid);
  streamDict[key] = value;
  storeParams(deviceModel->deviceGuid, streamDict);
}

void HVTimeZoneSettingViewController::reload() {
  if (tableView) tableView->reloadData();
}

void HVTimeZoneSettingViewController::VTLSetDevcieCallBack(const Json::Value& reply, int) {
  if (!reply.isObject()) return;
  std::weak_ptr<HVTimeZoneSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, reply] {
    auto s = weak.lock();
    if (!s) return;
    const std::string method = textValue(member(reply, "method"));
    if (method == "dev_gtime") {
      if (member(reply, "result").isObject()) s->devTimeDict = safe::objectForKey(reply, "result");
      ProgressHUD::dismiss();
      s->reload();
    } else if (method == "dev_stime") {
      ProgressHUD::dismiss();
      s->getDevTimeDict();
    }
  });
}

void HVTimeZoneSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  if (type != 1002 || !deviceModel || !payload.isObject()) return;
  storeParams(deviceModel->deviceGuid, payload);
  std::weak_ptr<HVTimeZoneSettingViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak] {
    if (auto s = weak.lock()) {
      ProgressHUD::dismiss();
      s->reload();
    }
  });
}

void HVTimeZoneSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVTimeZoneSettingViewController> weak = me();
  const bool ok = intValue(member(reply, "result"), 0) == 1;
  dispatch_async(dispatch_get_main_queue(), [weak, type, ok] {
    auto s = weak.lock();
    if (!s) return;
    s->busyLimit_.disarm();
    if (!ok) {
      ProgressHUD::dismiss();
      toastKey("error_streamCat");
    } else {
      if (type == 1037)
        s->updateDeviceInfoDict(s->isCDevice() ? "nTimeZone" : "timezone", std::to_string(12 - s->selectIndex));
      ProgressHUD::showSuccess(L("operation_success"));
    }
    s->reload();
  });
}
