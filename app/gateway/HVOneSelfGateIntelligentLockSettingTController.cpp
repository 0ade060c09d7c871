#include "app/gateway/HVOneSelfGateIntelligentLockSettingTController.h"

#include <utility>

#include "app/gateway/GateWaySettingTableViewCell.h"
#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayRequests.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/GatewayWeb.h"
#include "app/gateway/HVOneSelfGateSensorTableViewController.h"
#include "app/gateway/HVOneSelfLockBindMangerController.h"
#include "app/gateway/HVOneSelfLockOperationController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

using LockPage = HVOneSelfGateIntelligentLockSettingTController;

std::shared_ptr<LockPage> LockPage::me() { return std::static_pointer_cast<LockPage>(shared_from_this()); }

void LockPage::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  // The operator's tip and PIN prompt lie on the window for this page: they leave with it.
  if (std::exchange(lockHandedOver_, false)) HVOneSelfLockOperationController::sharedInstance()->closePrompts();
}

void LockPage::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(L("ProductManagementIntelligentDoorLockSetting"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  isAlarmOpen = false;
  if (!deviceInfo) deviceInfo = std::make_shared<OneSelfDeviceModel>();
  if (!deviceModel) deviceModel = std::make_shared<DeviceInfoModel>();
  if (!deviceModelT) deviceModelT = std::make_shared<DeviceInfoModel>();
  bindLock(1);
  buildRows();
  tableView()->reloadData();
  getLockTime();
}

void LockPage::bindLock(int attempt) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceModel->deviceGuid;
  p["username"] = deviceModelT->deviceUsername();
  p["password"] = deviceModelT->devicePassword();
  p["deviceType"] = "lock";
  p["gwId"] = deviceModelT->deviceGuid;
  std::weak_ptr<LockPage> weak = me();
  // It carries the gateway's password: never in the clear.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      secureServiceURL(kThirdService, kDeviceBindPath), kDeviceBindPath, p, [](const Json::Value&) {},
      [weak, attempt](const HVNetError&) {
        // One more try; its outcome is not looked at.
        if (auto s = weak.lock(); s && attempt == 1) s->bindLock(2);
      });
}

void LockPage::getLockTime() {
  std::weak_ptr<LockPage> weak = me();
  requestLockTime(deviceInfo->IEEE, [weak](const Json::Value& data) {
    auto s = weak.lock();
    if (!s) return;
    s->isAlarmOpen = flagOf(data, "alarmSwitch");
    s->startTime = optionalText(data, "startTime");
    s->endTime = optionalText(data, "endTime");
    s->buildRows();
    s->tableView()->reloadData();
  });
}

std::string LockPage::protectionText() const {
  if (!startTime || !endTime) return "";
  if (*startTime == "00:00:00" && *endTime == "23:59:59") return L("protect_time_allday");
  return *startTime + "-" + *endTime;
}

void LockPage::buildRows() {
  auto alarm = HVSelectAddTypeModel::make("ProductManagementIntelligentDoorLockSettingAlarmSwich", "", 4);
  alarm->switchOpen = isAlarmOpen;
  arrayList = {alarm};
  if (isAlarmOpen) arrayList.push_back(HVSelectAddTypeModel::make("timeSetting", protectionText(), 5));
  arrayList.push_back(HVSelectAddTypeModel::make("ProductManagementIntelligentDoorLockSettingBindCat", "", 2));
  arrayList.push_back(HVSelectAddTypeModel::make("remote_openLock", "", 2));
  arrayList.push_back(HVSelectAddTypeModel::make("title_device_info", "", 2));
}

long LockPage::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (section == 0) return alarmRowOn() ? 2 : 1;
  return section == 1 ? 2 : 1;
}

HVSelectAddTypeModelPtr LockPage::modelAt(NSIndexPath path) const {
  size_t at = 0;
  if (path.section == 0)
    at = static_cast<size_t>(path.row);
  else if (path.section == 1)
    at = static_cast<size_t>(path.row + (alarmRowOn() ? 2 : 1));
  else
    at = arrayList.empty() ? 0 : arrayList.size() - 1;
  return at < arrayList.size() ? arrayList[at] : nullptr;
}

double LockPage::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) { return rowHeight(); }

std::shared_ptr<UIView> LockPage::tableViewViewForHeaderInSection(UITableView&, long section) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, section == 0 ? 0 : 12));
  v->setBackgroundColor(rgb(246, 247, 248));
  return v;
}

std::shared_ptr<UITableViewCell> LockPage::tableViewCellForRowAtIndexPath(UITableView& table, NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<GateWaySettingTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<GateWaySettingTableViewCell>("cellIndentifiy");
  auto model = modelAt(path);
  if (!model) return cell;
  cell->initContentCells(*model, view()->bounds().size.width, rowHeight(), path.row);
  // A line under the switch row when the time row follows, under the binding row and the information row.
  const bool line =
      (path.section == 0 && path.row == 0 && alarmRowOn()) || (path.section == 1 && path.row == 0) || path.section == 2;
  cell->BlineImageView->setHidden(!line);
  if (path.section == 0 && path.row == 0 && cell->checkBtn)
    cell->checkBtn->addTarget(me(), &LockPage::alarmSwich, UIControlEventTouchUpInside);
  return cell;
}

void LockPage::alarmSwich(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  ProgressHUD::show("");
  const bool turnOn = !sender->isSelected();
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceInfo->IEEE;
  p["switch"] = turnOn ? "1" : "0";
  std::weak_ptr<LockPage> weak = me();
  std::weak_ptr<UIButton> button = sender;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kModifyLockSwitchPath), kModifyLockSwitchPath, p,
      [weak, button, turnOn](const Json::Value&) {
        ProgressHUD::showSuccess(L("settingSuccess"));
        if (auto b = button.lock()) b->setSelected(turnOn);
        auto s = weak.lock();
        if (!s) return;
        s->isAlarmOpen = turnOn;
        s->buildRows();
        s->tableView()->reloadData();
      },
      [](const HVNetError& e) { ProgressHUD::showSuccess(e.errormsg); });
}

void LockPage::HVOneSelfGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(
    const std::string& start, const std::string& end) {
  startTime = start;
  endTime = end;
  buildRows();
  tableView()->reloadData();
}

void LockPage::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  auto nav = navigationController();
  if (path.section == 0 && path.row == 1) {
    auto page = std::make_shared<HVOneSelfGateIntelligentLockSettingAlarmTimeTControllerTableViewController>();
    page->delegate = std::static_pointer_cast<HVOneSelfGateIntelligentLockSettingAlarmTimeTCDelegate>(me());
    page->deviceInfo = deviceInfo;
    if (nav) nav->pushViewController(page, false);
  } else if (path.section == 1 && path.row == 0) {
    auto page = std::make_shared<HVOneSelfLockBindMangerController>();
    page->lockModel = deviceInfo;
    if (nav) nav->pushViewController(page, false);
  } else if (path.section == 1 && path.row == 1) {
    lockHandedOver_ = true;
    HVOneSelfLockOperationController::sharedInstance()->remoteOneSelfOpenLockProgress(deviceModel, deviceModelT);
  } else if (path.section == 2) {
    auto page = std::make_shared<HVOneSelfGateSensorTableViewController>();
    page->deviceInfo = deviceInfo;
    page->deviceModel = deviceModelT;
    if (nav) nav->pushViewController(page, true);
  }
}
