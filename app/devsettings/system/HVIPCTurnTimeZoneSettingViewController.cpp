#include "app/devsettings/system/HVIPCTurnTimeZoneSettingViewController.h"

#include <cctype>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/devsettings/HVDevSettingRowCell.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/devsettings/system/HVIPCTurnTimeViewController.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/uikit/HVSettingCell.h"
#include "app/uikit/PageTable.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"

using namespace devsettings;
using namespace devsystem;

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

}  // namespace

std::shared_ptr<HVIPCTurnTimeZoneSettingViewController> HVIPCTurnTimeZoneSettingViewController::me() {
  return std::static_pointer_cast<HVIPCTurnTimeZoneSettingViewController>(shared_from_this());
}

bool HVIPCTurnTimeZoneSettingViewController::isConnect() const { return deviceModel && deviceModel->constyle == "1"; }
bool HVIPCTurnTimeZoneSettingViewController::isCDevice() const { return isCatEyeNumber(deviceModel); }

void HVIPCTurnTimeZoneSettingViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setLeftBarItem();
  zoneArray = homeZones();
  view()->setBackgroundColor(UIColor::whiteColor());
  setTitle(L("time&&zone"));
  const CGRect b = view()->bounds();
  tableView = addPageTable(view(), CGRectMake(0, 0, b.size.width, b.size.height), UITableViewStylePlain, me());
  for (auto& r : zoneSettingRows()) arrayList.push_back(r);
  if (deviceModel) streamDict = cachedParams(deviceModel->deviceGuid);
  NSNotificationCenter::defaultCenter().addObserver(me(), &HVIPCTurnTimeZoneSettingViewController::changeZone,
                                                    kChangeZone);
}

void HVIPCTurnTimeZoneSettingViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  setSettingShown(true);
}

void HVIPCTurnTimeZoneSettingViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  busyLimit_.disarm();
  ProgressHUD::dismiss();
  setSettingShown(false);
}

std::string HVIPCTurnTimeZoneSettingViewController::zoneText() {
  const Json::Value& src = isConnect() ? streamDict : cachedParams(deviceModel ? deviceModel->deviceGuid : "");
  currentIndex = static_cast<int>(intValue(member(src, isConnect() && isCDevice() ? "nTimeZone" : "timezone"), 0));
  return currentIndex >= -12 && currentIndex <= 12 ? zoneArray[12 - currentIndex] : "";
}

std::shared_ptr<UITableViewCell> HVIPCTurnTimeZoneSettingViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell = dequeueRowCell(table);
  if (path.row < 0 || path.row >= static_cast<long>(arrayList.size())) return cell;
  auto r = arrayList[path.row];
  r->detailText = path.row == 0 ? zoneText() : "";
  cell->initContentCells(*r, settingsScale() * 112, view()->bounds().size.width);
  return cell;
}

double HVIPCTurnTimeZoneSettingViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return settingsScale() * 112;
}

void HVIPCTurnTimeZoneSettingViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto nav = navigationController();
  if (!nav) return;
  if (path.row == 0) {
    zoneText();
    auto list = std::make_shared<HVIPCTurnTimeZoneViewController>();
    list->zonearray = zoneArray;
    list->currentZone = currentIndex;
    list->deviceModel = deviceModel;
    list->needConnectDev = needConnectDev;
    nav->pushViewController(list, true);
  } else if (path.row == 1) {
    auto page = std::make_shared<HVIPCTurnTimeViewController>();
    page->deviceModel = deviceModel;
    page->needConnectDev = needConnectDev;
    page->selectLocalChannel = selectLocalChannel;
    nav->pushViewController(page, true);
  }
}

void HVIPCTurnTimeZoneSettingViewController::changeZone() {
  if (!deviceModel) return;
  if (isConnect()) streamDict = cachedParams(deviceModel->deviceGuid);
  zoneText();
  const long chosen = defaults().integerForKey(kZone);
  if (chosen < 0 || chosen > 24) return;
  selectIndex = static_cast<int>(chosen);
  if (12 - selectIndex == currentIndex) return;
  auto sdk = DevSettingsSdk::shared();
  sdk->setNbrNWTDDelegate(std::static_pointer_cast<nbrNetWorkHelpTextDataDelegate>(me()));
  if (!isConnect()) return sdk->RemoteOperationSendDataToDevice(selectLocalChannel, 1018, 12 - selectIndex);
  ProgressHUD::show(L("Operation_setting"), false);
  if (isCDevice())
    sdk->QLKSendOperation(selectLocalChannel, 1037, 12 - selectIndex);
  else
    sdk->QLKNoNeedConnectSendIPCOperation(selectLocalChannel, 1037, 12 - selectIndex, needConnectDev ? 1 : 0,
                                          deviceModel->deviceGuid, deviceModel->deviceUsername(),
                                          deviceModel->devicePassword());
  // A camera that never answers leaves no indicator up for ever.
  busyLimit_.arm();
}

void HVIPCTurnTimeZoneSettingViewController::updateDeviceInfoDict(const std::string& key, const std::string& text) {
  if (!deviceModel) return;
  streamDict = cachedParams(deviceModel->deviceGuid);
  streamDict[key] = text;
  storeParams(deviceModel->deviceGuid, streamDict);
}

void HVIPCTurnTimeZoneSettingViewController::reload() {
  if (tableView) tableView->reloadData();
}

void HVIPCTurnTimeZoneSettingViewController::turnNetWorkHelpTextChatCallBack(int, int type, const Json::Value& reply) {
  std::weak_ptr<HVIPCTurnTimeZoneSettingViewController> weak = me();
  const bool ok = intValue(member(reply, "result"), 0) == 1;
  dispatch_async(dispatch_get_main_queue(), [weak, type, ok] {
    auto s = weak.lock();
    if (!s) return;
    s->busyLimit_.disarm();
    if (ok) {
      if (type == 1037)
        s->updateDeviceInfoDict(s->isCDevice() ? "nTimeZone" : "timezone", std::to_string(12 - s->selectIndex));
      ProgressHUD::showSuccess(L("operation_success"));
    } else {
      ProgressHUD::dismiss();
      toastKey("error_streamCat");
    }
    s->reload();
  });
}

void HVIPCTurnTimeZoneSettingViewController::nbrNetWorkHelpTextChatCallBack(int, int type, const Json::Value& payload) {
  std::weak_ptr<HVIPCTurnTimeZoneSettingViewController> weak = me();
  const bool ok = type == 1037 && intValue(member(payload, "result"), 0) == 1;
  dispatch_async(dispatch_get_main_queue(), [weak, ok] {
    auto s = weak.lock();
    if (!s) return;
    s->busyLimit_.disarm();
    if (ok) s->updateDeviceInfoDict("nTimeZone", std::to_string(12 - s->selectIndex));
    ProgressHUD::dismiss();
    s->reload();
  });
}
