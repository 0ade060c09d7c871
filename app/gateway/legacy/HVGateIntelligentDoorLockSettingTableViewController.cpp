#include "app/gateway/legacy/HVGateIntelligentDoorLockSettingTableViewController.h"

#include <utility>

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVGateSensorSettingTableViewController.h"
#include "app/gateway/legacy/HVLockBindMangerController.h"
#include "app/gateway/legacy/HVLockOperationController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/gateway/legacy/LegacySettingsPage.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/safe_json.h"

namespace gwlegacy {

namespace {

// The "HH:mm" of a reply's "HH:mm:ss" (a shorter text whole); nothing when it is not text.
std::optional<std::string> minutesOf(const Json::Value& v) {
  if (!v.isString()) return std::nullopt;
  return safe::text(v).value_or("").substr(0, 5);
}

HVSelectAddTypeModelPtr row(const std::string& title, const std::string& desc, const std::string& value,
                            uint64_t kind) {
  auto r = std::make_shared<HVSelectAddTypeModel>();
  r->titleName = T(title);
  r->descStr = desc.empty() ? "" : T(desc);
  r->detailName = value;
  r->type = kind;
  return r;
}

void lockTimeRequest(const std::string& lockId, std::function<void(const Json::Value&)> ok,
                     std::function<void(const HVNetError&)> failed) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = lockId;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(thirdServiceURL(kGetLockTimePath), kGetLockTimePath, p,
                                                          std::move(ok), std::move(failed));
}

}  // namespace

// ---- the settings page -----------------------------------------------------------------------------------------

std::shared_ptr<HVGateIntelligentDoorLockSettingTableViewController>
HVGateIntelligentDoorLockSettingTableViewController::self() {
  return std::static_pointer_cast<HVGateIntelligentDoorLockSettingTableViewController>(shared_from_this());
}

std::string HVGateIntelligentDoorLockSettingTableViewController::windowText() const {
  if (startTime && endTime && *startTime == "00:00" && *endTime == "23:59") return T("protect_time_allday");
  if (startTime && endTime) return *startTime + "-" + *endTime;
  return "";
}

std::vector<HVSelectAddTypeModelPtr>& HVGateIntelligentDoorLockSettingTableViewController::buildArrayList() {
  arrayList.clear();
  arrayList.push_back(row("ProductManagementIntelligentDoorLockSettingAlarmSwich",
                          "ProductManagementIntelligentDoorLockSetting_des1", "", 4));
  if (isAlarmOpen)
    arrayList.push_back(row("protect_time", "ProductManagementIntelligentDoorLockSetting_des2", windowText(), 5));
  arrayList.push_back(row("ProductManagementIntelligentDoorLockSettingBindCat",
                          "ProductManagementIntelligentDoorLockSetting_des3", "", 2));
  arrayList.push_back(row("remote_openLock", "ProductManagementIntelligentDoorLockSetting_des4", "", 2));
  arrayList.push_back(row("title_device_info", "ProductManagementIntelligentDoorLockSetting_des5", "", 2));
  return arrayList;
}

void HVGateIntelligentDoorLockSettingTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(T("ProductManagementIntelligentDoorLockSetting"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  isAlarmOpen = false;
  bindLock(true);
  buildArrayList();
  getAlarmSwitch();
}

void HVGateIntelligentDoorLockSettingTableViewController::bindLock(bool again) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceModel ? deviceModel->deviceGuid : lockId();
  p["username"] = deviceModelT ? deviceModelT->deviceUsername() : "";
  p["password"] = deviceModelT ? deviceModelT->devicePassword() : "";
  p["deviceType"] = "lock";
  p["gwId"] = deviceModelT ? deviceModelT->deviceGuid : "";
  std::weak_ptr<HVGateIntelligentDoorLockSettingTableViewController> weak = self();
  // It carries the gateway's password.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kDeviceBindPath, true), kDeviceBindPath, p, [](const Json::Value&) {},
      [weak, again](const HVNetError&) {
        auto s = weak.lock();
        if (s && again) s->bindLock(false);
      });
}

void HVGateIntelligentDoorLockSettingTableViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
}

void HVGateIntelligentDoorLockSettingTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  // The operator's tip and PIN prompt lie on the window for this page: they leave with it.
  if (std::exchange(lockHandedOver_, false)) HVLockOperationController::sharedInstance()->closePrompts();
  client()->setDelegate({});
}

void HVGateIntelligentDoorLockSettingTableViewController::getAlarmSwitch() {
  ProgressHUD::show("");
  std::weak_ptr<HVGateIntelligentDoorLockSettingTableViewController> weak = self();
  lockTimeRequest(
      lockId(),
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        const Json::Value on = data.isObject() ? safe::objectForKey(data, "alarmSwitch") : Json::Value();
        s->isAlarmOpen = truthOf(on);
        if (data.isObject()) {
          s->startTime = minutesOf(safe::objectForKey(data, "startTime"));
          s->endTime = minutesOf(safe::objectForKey(data, "endTime"));
        }
        s->buildArrayList();
        s->arrayList[0]->switchOpen = s->isAlarmOpen;
        s->tableView()->reloadData();
      },
      [weak](const HVNetError& e) {
        if (weak.lock()) ProgressHUD::showSuccess(e.errormsg);
      });
}

void HVGateIntelligentDoorLockSettingTableViewController::alarmSwich(const std::shared_ptr<UIButton>& button) {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = lockId();
  p["switch"] = button->isSelected() ? "0" : "1";
  std::weak_ptr<HVGateIntelligentDoorLockSettingTableViewController> weak = self();
  std::weak_ptr<UIButton> weakButton = button;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kModifyLockSwitchPath), kModifyLockSwitchPath, p,
      [weak, weakButton](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::showSuccess(T("settingSuccess"));
        bool on = !s->isAlarmOpen;
        if (auto b = weakButton.lock()) {
          b->setSelected(!b->isSelected());
          on = b->isSelected();
        }
        s->isAlarmOpen = on;
        s->buildArrayList();
        s->arrayList[0]->switchOpen = s->isAlarmOpen;
        s->tableView()->reloadData();
      },
      [weak](const HVNetError& e) {
        if (weak.lock()) ProgressHUD::showSuccess(e.errormsg);
      });
}

void HVGateIntelligentDoorLockSettingTableViewController::
    HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(const std::string& start,
                                                                                   const std::string& end) {
  startTime = start;
  endTime = end;
  buildArrayList();
  arrayList[0]->switchOpen = isAlarmOpen;
  tableView()->reloadData();
}

void HVGateIntelligentDoorLockSettingTableViewController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  if (device.ieeeText() != lockId()) return;
  defaults().setObject(device.name, device.ieeeText());
  defaults().synchronize();
  deviceInfo = device;
  buildArrayList();
  ProgressHUD::dismiss();
  getAlarmSwitch();
}

long HVGateIntelligentDoorLockSettingTableViewController::entryAt(NSIndexPath path) const {
  const bool on = arrayList.size() == 5;
  if (path.section == 0) return path.row;
  if (path.section == 1) return path.row + (on ? 2 : 1);
  return path.row + (on ? 4 : 3);
}

long HVGateIntelligentDoorLockSettingTableViewController::tableViewNumberOfRowsInSection(UITableView&, long section) {
  if (section == 0) return arrayList.size() == 5 ? 2 : 1;
  return section == 1 ? 2 : 1;
}

double HVGateIntelligentDoorLockSettingTableViewController::tableViewHeightForRowAtIndexPath(UITableView&,
                                                                                             NSIndexPath) {
  return unit() * 136;
}

double HVGateIntelligentDoorLockSettingTableViewController::tableViewHeightForHeaderInSection(UITableView&,
                                                                                              long section) {
  return section == 0 ? 1e-7 : 12;
}

std::shared_ptr<UIView> HVGateIntelligentDoorLockSettingTableViewController::tableViewViewForHeaderInSection(
    UITableView& table, long section) {
  if (section == 0) return nullptr;
  return plainHeader(table, 12, rgb(247, 248, 249));
}

std::shared_ptr<UITableViewCell> HVGateIntelligentDoorLockSettingTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell = dequeueSettingCell(table);
  const long entry = entryAt(path);
  if (entry < 0 || size_t(entry) >= arrayList.size()) return cell;
  const auto& model = *arrayList[size_t(entry)];
  cell->initContentCells(model, table.bounds().size.width, unit() * 136, entry);
  const bool on = arrayList.size() == 5;
  const bool line =
      (path.section == 0 && path.row == 0 && on) || (path.section == 1 && path.row == 0) || path.section == 2;
  cell->BlineImageView->setHidden(!line);
  if (entry == 0 && cell->checkBtn) {
    cell->checkBtn->setSelected(model.switchOpen);
    cell->checkBtn->addTarget(self(), &HVGateIntelligentDoorLockSettingTableViewController::alarmSwich,
                              UIControlEventTouchUpInside);
  }
  return cell;
}

void HVGateIntelligentDoorLockSettingTableViewController::tableViewDidSelectRowAtIndexPath(UITableView&,
                                                                                           NSIndexPath path) {
  const bool on = arrayList.size() == 5;
  const long entry = entryAt(path);
  auto nav = navigationController();
  if (!nav || entry == 0) return;
  if (on && entry == 1) {
    auto page = std::make_shared<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController>();
    page->delegate =
        std::static_pointer_cast<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerDelegate>(self());
    page->deviceInfo = deviceInfo;
    nav->pushViewController(page, false);
    return;
  }
  const long rest = entry - (on ? 2 : 1);  // 0 binding, 1 remote opening, 2 identity
  if (rest == 0) {
    auto page = std::make_shared<HVLockBindMangerController>();
    page->lockModel = deviceInfo;
    nav->pushViewController(page, false);
  } else if (rest == 1) {
    lockHandedOver_ = true;
    HVLockOperationController::sharedInstance()->remoteOpenLockProgress(deviceModel);
  } else if (rest == 2) {
    auto page = std::make_shared<HVGateSensorSettingTableViewController>();
    page->deviceInfo = deviceInfo;
    nav->pushViewController(page, true);
  }
}

// ---- the protection time -----------------------------------------------------------------------------------------

std::shared_ptr<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController>
HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::self() {
  return std::static_pointer_cast<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController>(
      shared_from_this());
}

std::vector<HVSelectAddTypeModelPtr>&
HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::buildArrayList() {
  arrayList = {row("setting_protect_info", "setting_protect_info_info", "", 5), row("startTime", "", startTime, 5),
               row("endTime", "", endTime, 5)};
  return arrayList;
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(T("protect_time"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  selectedIndex = 0;
  startTime = "00:00";
  endTime = "23:59";
  buildArrayList();
  getAlarmTime();
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (showTimeAlert) showTimeAlert->hide();
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::getAlarmTime() {
  ProgressHUD::show("");
  std::weak_ptr<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController> weak = self();
  lockTimeRequest(
      deviceInfo.ieeeText(),
      [weak](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::dismiss();
        const auto start = data.isObject() ? minutesOf(safe::objectForKey(data, "startTime")) : std::nullopt;
        const auto end = data.isObject() ? minutesOf(safe::objectForKey(data, "endTime")) : std::nullopt;
        s->startTime = start && !start->empty() ? *start : "00:00";
        s->endTime = end && !end->empty() ? *end : "23:59";
        s->buildArrayList();
        s->tableView()->reloadData();
      },
      [weak](const HVNetError& e) {
        if (weak.lock()) ProgressHUD::showSuccess(e.errormsg);
      });
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::submitBtnClick() {
  ProgressHUD::show("");
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = deviceInfo.ieeeText();
  p["startTime"] = startTime + ":00";
  p["endTime"] = endTime + ":59";  // to the last second of the end minute
  std::weak_ptr<HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController> weak = self();
  const std::string start = startTime, end = endTime;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kModifyLockTimePath), kModifyLockTimePath, p,
      [weak, start, end](const Json::Value&) {
        auto s = weak.lock();
        if (!s) return;
        ProgressHUD::showSuccess(T("settingSuccess"));
        if (auto d = s->delegate.lock())
          d->HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerClickWithStartTime(start, end);
      },
      [weak](const HVNetError& e) {
        if (weak.lock()) ProgressHUD::showSuccess(e.errormsg);
      });
}

double
HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::tableViewHeightForRowAtIndexPath(
    UITableView&, NSIndexPath path) {
  return unit() * (path.section == 0 ? 136 : 112);
}

std::shared_ptr<UIView>
HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::tableViewViewForHeaderInSection(
    UITableView& table, long section) {
  if (section == 0) return nullptr;
  return plainHeader(table, 12, UIColor::whiteColor());
}

std::shared_ptr<UITableViewCell>
HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell = dequeueSettingCell(table);
  const long entry = path.section == 0 ? 0 : path.row + 1;
  if (size_t(entry) < arrayList.size())
    cell->initContentCells(*arrayList[size_t(entry)], table.bounds().size.width,
                           unit() * (path.section == 0 ? 136 : 112), entry);
  return cell;
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::tableViewDidSelectRowAtIndexPath(
    UITableView&, NSIndexPath path) {
  if (path.section == 0) {
    startTime = "00:00";
    endTime = "23:59";
    buildArrayList();
    submitBtnClick();
    tableView()->reloadData();
    return;
  }
  showTimerPickerWithIndex(int(path.row));
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::showTimerPickerWithIndex(
    int index) {
  selectedIndex = index;
  NSDateFormatter f;
  f.setDateFormat("HH:mm");
  std::optional<NSDate> date = f.dateFromString(index == 0 ? startTime : endTime);
  if (showTimeAlert) showTimeAlert->hide();
  showTimeAlert =
      QLAlertView::initWithTimePicker(T("protect_timeSetting"), 1, "", date,
                                      std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("confirm"));
  showTimeAlert->setTag(kPickerTag);
  showTimeAlert->show();
}

void HVGateIntelligentDoorLockSettingAlarmTimeTableViewControllerTableViewController::alertViewClickedButtonAtIndex(
    QLAlertView& alert, long index, const std::string&, int, const std::string& time, int) {
  if (index != 1 || alert.tag() != kPickerTag) return;
  alert.hide();
  if (time.size() != 5) return;
  (selectedIndex == 0 ? startTime : endTime) = time;
  buildArrayList();
  submitBtnClick();
  tableView()->reloadData();
}

}  // namespace gwlegacy
