#include "app/gateway/legacy/HVGateWayTableViewController.h"

#include <algorithm>

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVConfigLockViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/gateway/legacy/LegacySettingsPage.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace gwlegacy {

// ---- the device manager's row ------------------------------------------------------------------------------------

void HVGateWayDevMangerTableViewCell::initContentCells(const std::string& title, double width, double height,
                                                       int32_t index) {
  auto content = contentView();
  for (auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  delIndex = index;
  setClipsToBounds(true);
  const double m = unit() * 40;
  HeadlineImageView = std::make_shared<UIView>(CGRectMake(0, 0, width, 0.5));
  HeadlineImageView->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(HeadlineImageView);
  BlineImageView = std::make_shared<UIView>(CGRectMake(0, height - 0.5, width, 0.5));
  BlineImageView->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(BlineImageView);
  auto icon = std::make_shared<UIImageView>(CGRectMake(m, (height - 30) / 2, 30, 30));
  icon->setImage(UIImage::imageNamed("icon_doorLock_offline"));
  content->addSubview(icon);
  labelTitle = std::make_shared<UILabel>(CGRectMake(m + 40, 0, width - m - 40 - 80 - m, height));
  labelTitle->setFont(UIFont::systemFontOfSize(15));
  labelTitle->setTextColor(rgb(140, 144, 148));
  labelTitle->adjustsFontSizeToFitWidth = true;
  labelTitle->setText(title);
  content->addSubview(labelTitle);
  unBindBtn = std::make_shared<UIButton>(CGRectMake(width - m - 70, (height - 30) / 2, 70, 30));
  unBindBtn->setTitle(T("unbundling"), UIControlStateNormal);
  unBindBtn->setTitleColor(rgb(250, 101, 103), UIControlStateNormal);
  unBindBtn->setBackgroundColor(UIColor::clearColor());
  unBindBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  auto me = std::static_pointer_cast<HVGateWayDevMangerTableViewCell>(shared_from_this());
  unBindBtn->addTarget(me, &HVGateWayDevMangerTableViewCell::btnClick, UIControlEventTouchUpInside);
  content->addSubview(unBindBtn);
}

void HVGateWayDevMangerTableViewCell::btnClick(const std::shared_ptr<UIButton>&) {
  if (auto d = delegate.lock()) d->deleteBind(delIndex);
}

// ---- the device manager ------------------------------------------------------------------------------------------

std::shared_ptr<HVGateWayDeviceMangerController> HVGateWayDeviceMangerController::self() {
  return std::static_pointer_cast<HVGateWayDeviceMangerController>(shared_from_this());
}

void HVGateWayDeviceMangerController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(T("devcie_manager"));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  creatNoDataTip();
}

void HVGateWayDeviceMangerController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  if (dialog) dialog->hide();
}

void HVGateWayDeviceMangerController::creatNoDataTip() {
  auto table = tableView();
  const double W = table->bounds().size.width;
  const double bottom = UIScreen::mainScreen().bounds().size.height - 200 - (tallScreen() ? 88 : 64);
  noDataView = std::make_shared<UIView>(CGRectMake(0, 0, W, std::max(0.0, bottom)));
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("pic_nofindDev"));
  const CGSize ps = picture->image() ? picture->image()->size() : CGSizeMake(160, 120);
  picture->setFrame(CGRectMake((W - ps.width) / 2, std::max(0.0, bottom - ps.height - 60), ps.width, ps.height));
  noDataView->addSubview(picture);
  auto text = std::make_shared<UILabel>(CGRectMake(0, picture->frame().origin.y + ps.height + 15, W, 20));
  text->setText(T("no_findDev"));
  text->setTextAlignment(NSTextAlignmentCenter);
  text->setFont(UIFont::systemFontOfSize(14));
  text->setTextColor(rgb(140, 144, 148));
  noDataView->addSubview(text);
  noDataView->setHidden(!deviceArr->empty());
  table->addSubview(noDataView);
}

std::string HVGateWayDeviceMangerController::titleAt(size_t row) const {
  const auto& r = (*deviceInfoArr)[row];
  if (r.deviceId == 10) {
    if (!gateWayInfoModel || gateWayInfoModel->deviceName() == gateWayInfoModel->deviceGuid)
      return T("devices_list") + T("smart_lock");
    return T("devices_list") + gateWayInfoModel->deviceName();
  }
  return T("devices_list") + shownName(r);
}

double HVGateWayDeviceMangerController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return unit() * 112;
}

std::shared_ptr<UIView> HVGateWayDeviceMangerController::tableViewViewForHeaderInSection(UITableView& table, long) {
  return plainHeader(table, 20, UIColor::whiteColor());
}

std::shared_ptr<UITableViewCell> HVGateWayDeviceMangerController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                 NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVGateWayDevMangerTableViewCell>(
      table.dequeueReusableCellWithIdentifier("HVGateWayDevMangerTableViewCell"));
  if (!cell) {
    cell = std::make_shared<HVGateWayDevMangerTableViewCell>(UITableViewCellStyleDefault,
                                                             "HVGateWayDevMangerTableViewCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  cell->delegate = std::static_pointer_cast<HVGateWayDevMangerDelegate>(self());
  if (size_t(path.row) >= deviceInfoArr->size()) return cell;
  cell->initContentCells(titleAt(size_t(path.row)), table.bounds().size.width, unit() * 112, int32_t(path.row));
  cell->BlineImageView->setHidden(size_t(path.row) + 1 != deviceArr->size());
  return cell;
}

void HVGateWayDeviceMangerController::deleteBind(int32_t row) {
  if (row < 0 || size_t(row) >= deviceInfoArr->size()) return;
  selectIndex = row;
  const auto& r = (*deviceInfoArr)[size_t(row)];
  // A lock's binding is asked for by the lock's own address; a sensor has none in the web service.
  if (!gateWayInfoModel || r.type != kDoorLock) return delGateWayDev();
  auto lock = std::make_shared<DeviceInfoModel>();
  lock->deviceGuid = r.ieeeText();
  lock->permission = gateWayInfoModel->permission;
  getBindCat(lock);
}

void HVGateWayDeviceMangerController::getBindCat(const std::shared_ptr<DeviceInfoModel>& record) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = record->deviceGuid;
  p["deviceType"] = "lock";
  const bool owner = DeviceInfoModel::textInt(record->permission) == 1;
  std::weak_ptr<HVGateWayDeviceMangerController> weak = self();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kBinderDevicePath), kBinderDevicePath, p,
      [weak, owner](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const std::string cat = data.isObject() ? textOf(safe::objectForKey(data, "deviceGuid")) : "";
        if (cat.empty()) return s->delGateWayDev();
        if (s->dialog) s->dialog->hide();
        s->dialog = QLAlertView::initWithTitle(
            T(owner ? "mydev_delete_title" : "mydev_unbunld_title"), formatText(T("del_tip_lock"), cat),
            std::static_pointer_cast<QLAlertViewDelegate>(s), T(owner ? "delete" : "sure"), T("cancel"));
        s->dialog->setTag(kBoundCatTag);
        s->dialog->show();
      },
      [weak](const HVNetError&) {
        if (auto s = weak.lock()) s->delGateWayDev();
      });
}

void HVGateWayDeviceMangerController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string&,
                                                                    int, const std::string&, int) {
  if (alert.tag() != kBoundCatTag) return;
  alert.hide();
  if (index == 0) delGateWayDev();
}

void HVGateWayDeviceMangerController::delGateWayDev() {
  if (deviceInfoArr->empty() || selectIndex < 0 || size_t(selectIndex) >= deviceArr->size()) return;
  const std::string ieee = (*deviceArr)[size_t(selectIndex)];
  auto it = std::find_if(deviceInfoArr->begin(), deviceInfoArr->end(),
                         [&](const gwclient::GatewayDeviceRecord& r) { return r.ieeeText() == ieee; });
  if (it == deviceInfoArr->end()) return;
  const gwclient::GatewayDeviceRecord r = *it;
  ProgressHUD::show("");
  client()->deleteDevice(r.ieee, r.networkAddress, r.endpoint);
  if (gateWayInfoModel && r.type == kDoorLock) delDeviceFromSever();
  deviceArr->erase(deviceArr->begin() + selectIndex);
  deviceInfoArr->erase(it);
  tableView()->reloadData();
  client()->requestGatewayInfo();
}

void HVGateWayDeviceMangerController::delDeviceFromSever() {
  if (size_t(selectIndex) >= deviceArr->size()) return;
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = (*deviceArr)[size_t(selectIndex)];
  // The home list's device list is read again once the web binding is gone.
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kReleaseBindPath), kReleaseBindPath, p,
      [](const Json::Value&) { NSNotificationCenter::defaultCenter().postNotificationName(kReloadMyDeviceList); },
      [](const HVNetError&) {});
}

void HVGateWayDeviceMangerController::gatewayInfoEvent(const gwclient::GatewayInfoRecord& info) {
  deviceSum = info.deviceCount;
  searchTime = 0;
  if (deviceSum <= 0) {
    ProgressHUD::dismiss();
    if (deviceArr->empty()) noDataView->setHidden(false);
    tableView()->reloadData();
    return;
  }
  client()->requestAllDevices();
}

void HVGateWayDeviceMangerController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  ++searchTime;
  const std::string ieee = device.ieeeText();
  if (std::find(deviceArr->begin(), deviceArr->end(), ieee) == deviceArr->end()) {
    deviceArr->push_back(ieee);
    deviceInfoArr->push_back(device);
  }
  noDataView->setHidden(true);
  if (searchTime == deviceSum) ProgressHUD::dismiss();
  tableView()->reloadData();
}

// ---- the settings menu -------------------------------------------------------------------------------------------

std::shared_ptr<HVGateWayTableViewController> HVGateWayTableViewController::self() {
  return std::static_pointer_cast<HVGateWayTableViewController>(shared_from_this());
}

std::string HVGateWayTableViewController::shownName() const {
  if (!gateWayModel) return T("gateWay");
  return gateWayModel->deviceName() == gateWayModel->deviceGuid ? T("gateWay") : gateWayModel->deviceName();
}

std::vector<HVSelectAddTypeModelPtr>& HVGateWayTableViewController::buildArrayList() {
  const std::string titles[] = {"add_lock", "deviceNum", "nick_name", "devcie_manager"};
  const std::string details[] = {"", gateWayModel ? gateWayModel->deviceGuid : "", shownName(), ""};
  fillSettingRows(arrayList, titles, details);
  return arrayList;
}

void HVGateWayTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  std::weak_ptr<HVGateWayTableViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  setTitle(T("gateWay_setting"));
  view()->setBackgroundColor(UIColor::whiteColor());
  deviceArr = std::make_shared<std::vector<std::string>>();
  deviceInfoArr = std::make_shared<std::vector<gwclient::GatewayDeviceRecord>>();
  tableView()->separatorStyle = 0;
  buildArrayList();
  auto c = client();
  c->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  c->requestAllDevices();
}

void HVGateWayTableViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  menuShown();
}

void HVGateWayTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  menuHidden();
}

void HVGateWayTableViewController::BackClick() { leaveMenuToRoot(*this); }

std::shared_ptr<UIView> HVGateWayTableViewController::tableViewViewForHeaderInSection(UITableView& table, long) {
  return plainHeader(table, 20, rgb(249, 249, 249));
}

std::shared_ptr<UITableViewCell> HVGateWayTableViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                              NSIndexPath path) {
  auto cell = dequeueSettingCell(table);
  const size_t entry = size_t(path.section + path.row);
  if (entry >= arrayList.size()) return cell;
  const double w = table.bounds().size.width;
  cell->initContentCells(*arrayList[entry], w, 50, long(entry));
  cell->BlineImageView->setFrame(CGRectMake(0, 49, w, 0.5));
  return cell;
}

void HVGateWayTableViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  auto nav = navigationController();
  if (!nav) return;
  const long entry = path.section + path.row;
  if (entry == 0) {
    auto page = std::make_shared<HVAddLockViewController>();
    page->deviceGuid = gateWayModel ? gateWayModel->deviceGuid : "";
    page->gateWayAcc = gateWayModel ? gateWayModel->deviceUsername() : "";
    page->gateWayPwd = gateWayModel ? gateWayModel->devicePassword() : "";
    nav->pushViewController(page, false);
  } else if (entry == 2) {
    auto page = std::make_shared<HVChangeGateWayNickNameController>();
    page->nickName = shownName();
    page->gateWayInfoModel = gateWayModel;
    page->delegate = std::static_pointer_cast<changeNicknameDelegte>(self());
    nav->pushViewController(page, false);
  } else if (entry == 3) {
    auto page = std::make_shared<HVGateWayDeviceMangerController>();
    page->deviceArr = deviceArr;
    page->deviceInfoArr = deviceInfoArr;
    page->gateWayInfoModel = gateWayModel;
    nav->pushViewController(page, false);
  }
}

void HVGateWayTableViewController::changNickname(const std::string& name) {
  if (gateWayModel) gateWayModel->setDeviceName(name);
  buildArrayList();
  tableView()->reloadData();
}

void HVGateWayTableViewController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  const std::string ieee = device.ieeeText();
  if (std::find(deviceArr->begin(), deviceArr->end(), ieee) != deviceArr->end()) return;
  deviceArr->push_back(ieee);
  deviceInfoArr->push_back(device);
}

}  // namespace gwlegacy
