#include "app/gateway/legacy/HVGatewayProductManagementViewController.h"

#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/HVGateIntelligentDoorLockSettingTableViewController.h"
#include "app/gateway/legacy/HVGateSensorSettingTableViewController.h"
#include "app/gateway/legacy/HVGatewayAddDeviceSelectDeviceTypeViewController.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/image.h"
#include "platform/uikit/layer.h"

namespace gwlegacy {
using gwclient::GatewayDeviceRecord;

// ---- the row -----------------------------------------------------------------------------------------------------

std::string HVGatewayProductManagementTableViewCell::iconFor(const std::string& kind) {
  if (kind == "门锁") return "icon-door";
  if (kind == "门磁") return "IntelligentDoor";
  if (kind == "水位传感器") return "WaterImmersion";
  if (kind == "人体传感器") return "HumanInfrared";
  if (kind == "一氧化碳传感器") return "CarbonMonoxideAlarm";
  if (kind == "烟雾传感器") return "SmokeAlarm";
  if (kind == "气体传感器") return "CombustibleGasAlarm";
  return "";
}

void HVGatewayProductManagementTableViewCell::initContentCellsWithModel(const GatewayDeviceRecord& record, double width,
                                                                        long index) {
  auto content = contentView();
  for (auto& v : std::vector<std::shared_ptr<UIView>>(content->subviews())) v->removeFromSuperview();
  const double h = 70;
  const std::string icon = iconFor(record.type);
  iconView = std::make_shared<UIImageView>(CGRectMake(20, (h - 40) / 2, 40, 40));
  if (!icon.empty()) iconView->setImage(UIImage::imageNamed(icon));
  content->addSubview(iconView);

  const double left = 72;
  alarmButton = std::make_shared<UIButton>(CGRectMake(width - 60, 0, 60, h));
  alarmButton->setTag(1000 + index);
  alarmButton->setBackgroundColor(UIColor::clearColor());
  alarmButton->setAccessibilityIdentifier("alarmButton");
  auto picture = std::make_shared<UIImageView>(UIImage::imageNamed("ProductManagementAlarm"));
  const CGSize ps = picture->image() ? picture->image()->size() : CGSizeMake(24, 24);
  picture->setFrame(CGRectMake(width - 20 - ps.width, (h - ps.height) / 2, ps.width, ps.height));
  content->addSubview(picture);

  nameLabel = std::make_shared<UILabel>(CGRectMake(left, 14, width - left, 20));
  nameLabel->setFont(UIFont::systemFontOfSize(15));
  nameLabel->setTextColor(rgb(50, 54, 58));
  nameLabel->setText(shownName(record));
  nameLabel->sizeToFit();
  // A long name ends just before the alarm picture.
  const double nameMax = picture->frame().origin.x - 8 - left;
  nameLabel->setFrame(CGRectMake(left, 14, std::min(nameLabel->frame().size.width, nameMax), 20));
  content->addSubview(nameLabel);

  kindLabel = std::make_shared<UILabel>(CGRectMake(left, 40, 0, 16));
  kindLabel->setFont(UIFont::systemFontOfSize(12));
  kindLabel->setTextColor(rgb(140, 144, 148));
  kindLabel->setText(kindText(record.type));
  kindLabel->sizeToFit();
  kindLabel->setFrame(CGRectMake(left, 40, std::min(kindLabel->frame().size.width, nameMax - 80), 16));
  content->addSubview(kindLabel);

  stateLabel = std::make_shared<UILabel>(
      CGRectMake(kindLabel->frame().origin.x + kindLabel->frame().size.width + 10, 40, 100, 16));
  stateLabel->setFont(UIFont::systemFontOfSize(12));
  const bool online = record.deviceStatus != 0;
  stateLabel->setTextColor(online ? accent() : rgb(140, 144, 148));
  stateLabel->setText(T(online ? "ProductManagementOnline" : "ProductManagementOffline"));
  content->addSubview(stateLabel);

  auto me = std::static_pointer_cast<HVGatewayProductManagementTableViewCell>(shared_from_this());
  alarmButton->addTarget(me, &HVGatewayProductManagementTableViewCell::alarmClick, UIControlEventTouchUpInside);
  content->addSubview(alarmButton);

  auto line = std::make_shared<UIView>(CGRectMake(20, h - 0.5, width - 40, 0.5));
  line->setBackgroundColor(rgb(236, 238, 240));
  content->addSubview(line);
}

void HVGatewayProductManagementTableViewCell::alarmClick(const std::shared_ptr<UIButton>& button) {
  if (auto d = delegate.lock()) d->HVGatewayProductManagementTableViewCellAlarmClick(int32_t(button->tag() - 1000));
}

// ---- the page ----------------------------------------------------------------------------------------------------

std::shared_ptr<HVGatewayProductManagementViewController> HVGatewayProductManagementViewController::make(
    const Json::Value& params) {
  auto vc = std::make_shared<HVGatewayProductManagementViewController>();
  vc->gateWayModel = modelFromJson(safe::objectForKey(params, "gateWayModel"));
  return vc;
}

std::shared_ptr<HVGatewayProductManagementViewController> HVGatewayProductManagementViewController::self() {
  return std::static_pointer_cast<HVGatewayProductManagementViewController>(shared_from_this());
}

void HVGatewayProductManagementViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVGatewayProductManagementViewController> weak = self();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->BackClick();
  });
  setTitle(T("ProductManagement"));
  view()->setBackgroundColor(UIColor::whiteColor());
  deviceArr.clear();
  deviceInfoArr.clear();
  deviceSum = 0;
  refresh = true;
  isEditNickName = false;
  searchTime = 0;
  loadUI();
  auto c = client();
  c->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  c->requestGatewayInfo();
  c->requestAllDevices();
}

void HVGatewayProductManagementViewController::loadUI() {
  const double u = unit();
  const CGRect b = view()->bounds();
  const double W = b.size.width, H = pageHeight();
  scrollView = std::make_shared<UIScrollView>(b);
  scrollView->pagingEnabled = false;
  scrollView->showsHorizontalScrollIndicator = false;
  scrollView->setBackgroundColor(UIColor::clearColor());
  view()->addSubview(scrollView);

  // The empty state.
  imv = std::make_shared<UIImageView>(UIImage::imageNamed("pic_nofindDev"));
  const CGSize is = imv->image() ? imv->image()->size() : CGSizeMake(160, 120);
  imv->setFrame(CGRectMake((W - is.width) / 2, 200 * u, is.width, is.height));
  imv->setHidden(true);
  scrollView->addSubview(imv);
  infoTextLable = std::make_shared<UILabel>(CGRectMake(60 * u, 200 * u + is.height + 30 * u, W - 120 * u, 60));
  infoTextLable->setNumberOfLines(0);
  infoTextLable->setTextAlignment(NSTextAlignmentCenter);
  infoTextLable->setFont(UIFont::systemFontOfSize(14));
  infoTextLable->setTextColor(rgb(140, 144, 148));
  infoTextLable->setText(T("NoProductManagementInfoText"));
  infoTextLable->setHidden(true);
  scrollView->addSubview(infoTextLable);
  addBtn = std::make_shared<UIButton>(
      CGRectMake(80 * u, infoTextLable->frame().origin.y + 60 + 60 * u, W - 160 * u, 80 * u));
  addBtn->setTitle(T("addAdd"), UIControlStateNormal);
  addBtn->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  addBtn->setBackgroundColor(accent());
  addBtn->layer()->cornerRadius = 40 * u;
  addBtn->setClipsToBounds(true);
  addBtn->setHidden(true);
  addBtn->addTarget(self(), &HVGatewayProductManagementViewController::addDevice, UIControlEventTouchUpInside);
  scrollView->addSubview(addBtn);

  // The top bar with its add button, and the list under it.
  const double barH = 110 * u;
  topAddBtnBgView = std::make_shared<UIView>(CGRectMake(0, 0, W, barH));
  topAddBtnBgView->setBackgroundColor(UIColor::whiteColor());
  scrollView->addSubview(topAddBtnBgView);
  topAddBtn = std::make_shared<UIButton>(CGRectMake(40 * u, 20 * u, W - 80 * u, barH - 40 * u));
  topAddBtn->setTitle(T("ProductManagementAddDevice"), UIControlStateNormal);
  topAddBtn->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  topAddBtn->titleLabel()->setFont(UIFont::systemFontOfSize(14));
  topAddBtn->setImage(UIImage::imageNamed("gatewayProductManagement_addDevice"), UIControlStateNormal);
  topAddBtn->setTitleEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 0));
  topAddBtn->layer()->borderWidth = 0.5;
  topAddBtn->layer()->borderColor = rgb(220, 224, 228);
  topAddBtn->layer()->cornerRadius = 5;
  topAddBtn->addTarget(self(), &HVGatewayProductManagementViewController::addDevice, UIControlEventTouchUpInside);
  topAddBtnBgView->addSubview(topAddBtn);

  tableView = std::make_shared<UITableView>(CGRectMake(0, barH, W, H - barH), UITableViewStylePlain);
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->separatorStyle = 0;
  tableView->showsVerticalScrollIndicator = false;
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self());
  scrollView->addSubview(tableView);
  addTableViewHeadView();
  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1;
  press->addTarget(self(), &HVGatewayProductManagementViewController::longPressToDo);
  tableView->addGestureRecognizer(press);
}

void HVGatewayProductManagementViewController::addTableViewHeadView() {
  std::weak_ptr<HVGatewayProductManagementViewController> weak = self();
  header = std::make_shared<PullRefreshHeader>([weak] {
    if (auto s = weak.lock()) s->headerRefreshingData();
  });
  std::vector<std::shared_ptr<UIImage>> idle, busy;
  for (int i = 1; i <= 18; ++i) idle.push_back(UIImage::imageNamed(std::string("p") + std::to_string(i)));
  for (int i = 1; i <= 42; ++i) busy.push_back(UIImage::imageNamed(std::string("r") + std::to_string(i)));
  header->setImagesForState(idle, PullRefreshStateIdle);
  header->setImagesForState(idle, PullRefreshStatePulling);
  header->setImagesForState(busy, PullRefreshStateRefreshing);
  header->setTitleForState(T("pull_to_refresh"), PullRefreshStatePulling);
  header->setTitleForState(T("refreshing"), PullRefreshStateRefreshing);
  header->setBackgroundColor(UIColor::whiteColor());
  header->attachTo(tableView);
}

void HVGatewayProductManagementViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);  // the home list hides it
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(self());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(self());
  defaults().setBool(true, kShowAlarm);
  defaults().synchronize();
  if (refresh) headerRefreshingData();
}

void HVGatewayProductManagementViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  client()->setDelegate({});
  if (dialog) dialog->hide();
  if (editAlert) editAlert->hide();
}

void HVGatewayProductManagementViewController::BackClick() {
  defaults().setBool(false, kShowAlarm);
  defaults().synchronize();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVGatewayProductManagementViewController::headerRefreshingData() {
  auto c = client();
  c->requestGatewayInfo();
  c->requestAllDevices();
}

// ---- the gateway's answers -----------------------------------------------------------------------------------------

void HVGatewayProductManagementViewController::showEmpty(bool empty) {
  imv->setHidden(!empty);
  infoTextLable->setHidden(!empty);
  addBtn->setHidden(!empty);
  topAddBtnBgView->setHidden(empty);
  tableView->setHidden(empty);
}

void HVGatewayProductManagementViewController::listFinished() {
  ProgressHUD::dismiss();
  tableView->reloadData();
  header->endRefreshing();
  tableView->setUserInteractionEnabled(true);
}

void HVGatewayProductManagementViewController::gatewayInfoEvent(const gwclient::GatewayInfoRecord& info) {
  deviceSum = info.deviceCount;
  searchTime = 0;
  if (deviceSum > 0) {
    showEmpty(false);
    return;
  }
  listFinished();
  showEmpty(true);
}

void HVGatewayProductManagementViewController::newDeviceEvent(const GatewayDeviceRecord& device) {
  ++searchTime;
  storeDeviceIdentity(device);
  const std::string ieee = device.ieeeText();
  auto at = std::find(deviceArr.begin(), deviceArr.end(), ieee);
  if (at != deviceArr.end()) {
    deviceInfoArr[size_t(at - deviceArr.begin())] = device;
  } else {
    deviceArr.push_back(ieee);
    deviceInfoArr.push_back(device);
  }
  if (searchTime != deviceSum) return;
  if (isEditNickName) {
    isEditNickName = false;
    if (selectIndex >= 0 && size_t(selectIndex) < deviceInfoArr.size()) {
      const auto& r = deviceInfoArr[size_t(selectIndex)];
      defaults().setObject(r.name, r.ieeeText());
      defaults().synchronize();
    }
  }
  listFinished();
}

// ---- the list ----------------------------------------------------------------------------------------------------

long HVGatewayProductManagementViewController::tableViewNumberOfRowsInSection(UITableView&, long) {
  return long(deviceInfoArr.size());
}

std::shared_ptr<UITableViewCell> HVGatewayProductManagementViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVGatewayProductManagementTableViewCell>(
      table.dequeueReusableCellWithIdentifier("HVGatewayProductManagementTableViewCell"));
  if (!cell) {
    cell = std::make_shared<HVGatewayProductManagementTableViewCell>(UITableViewCellStyleDefault,
                                                                     "HVGatewayProductManagementTableViewCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  cell->delegate = std::static_pointer_cast<HVGatewayProductManagementTableViewCellAlarmClickDelegate>(self());
  if (path.row >= 0 && size_t(path.row) < deviceInfoArr.size())
    cell->initContentCellsWithModel(deviceInfoArr[size_t(path.row)], view()->bounds().size.width, path.row);
  return cell;
}

void HVGatewayProductManagementViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row < 0 || size_t(path.row) >= deviceInfoArr.size()) return;
  const GatewayDeviceRecord& r = deviceInfoArr[size_t(path.row)];
  auto nav = navigationController();
  if (!nav) return;
  refresh = true;
  if (r.type == kDoorLock) {
    auto page = std::make_shared<HVGateIntelligentDoorLockSettingTableViewController>();
    page->deviceInfo = r;
    page->deviceModel = std::make_shared<DeviceInfoModel>();
    page->deviceModel->deviceGuid = r.ieeeText();
    if (gateWayModel) {
      page->deviceModel->setDeviceUsername(gateWayModel->deviceUsername());
      page->deviceModel->setDevicePassword(gateWayModel->devicePassword());
    }
    page->deviceModelT = gateWayModel;
    page->hidesBottomBarWhenPushed = true;
    nav->pushViewController(page, true);
    return;
  }
  auto page = std::make_shared<HVGateSensorSettingTableViewController>();
  page->deviceInfo = r;
  page->hidesBottomBarWhenPushed = true;
  nav->pushViewController(page, true);
}

void HVGatewayProductManagementViewController::HVGatewayProductManagementTableViewCellAlarmClick(int32_t row) {
  if (row < 0 || size_t(row) >= deviceInfoArr.size()) return;
  const GatewayDeviceRecord& r = deviceInfoArr[size_t(row)];
  DeviceInfoModel m;
  m.deviceGuid = r.ieeeText();
  m.deviceType = r.type == kDoorLock ? "lock" : "gateWay";
  m.setDeviceName(r.name);
  m.permission = "0";
  m.type = r.type;
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = r.ieeeText();
  p["gateWayModel"] = m.dictionary();
  p["permission"] = "0";
  p["isGateWayDevice"] = true;
  refresh = false;
  // The alarm list makes itself the application's list in front as it is made.
  pushScreen(*this, "HVAlarmViewController", p, true);
}

void HVGatewayProductManagementViewController::addDevice() {
  auto page = std::make_shared<HVGatewayAddDeviceSelectDeviceTypeViewController>();
  page->gateWayModel = gateWayModel;
  page->hidesBottomBarWhenPushed = true;
  refresh = true;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

// ---- renaming and deleting -----------------------------------------------------------------------------------------

std::string HVGatewayProductManagementViewController::nameOf(const GatewayDeviceRecord& r) const {
  return shownName(r);
}

void HVGatewayProductManagementViewController::showDialog(long tag, const std::string& title,
                                                          const std::string& message, const std::string& cancel,
                                                          const std::string& other) {
  if (dialog) dialog->hide();
  dialog =
      QLAlertView::initWithTitle(title, message, std::static_pointer_cast<QLAlertViewDelegate>(self()), cancel, other);
  dialog->setTag(tag);
  dialog->show();
}

void HVGatewayProductManagementViewController::longPressToDo(UILongPressGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateBegan) return;
  const NSIndexPath path = tableView->indexPathForRowAtPoint(recognizer.locationInView(tableView));
  if (path.row < 0) return;
  deviceCellLeftSwipeAtCellIndex(path);
}

void HVGatewayProductManagementViewController::deviceCellLeftSwipeAtCellIndex(NSIndexPath path) {
  selectIndex = int32_t(path.row);
  if (editAlert) editAlert->hide();
  editAlert =
      QLAlertView::initWithEdit(T("changeNickname"), T("changeNickname"),
                                std::static_pointer_cast<QLAlertViewDelegate>(self()), T("cancel"), T("confirm"));
  editAlert->setTag(kRenameTag);
  editAlert->show();
}

void HVGatewayProductManagementViewController::hVDeviceMdifyViewSureButtonClickDelegate(const std::string& name) {
  if (deviceArr.empty() || selectIndex < 0 || size_t(selectIndex) >= deviceInfoArr.size()) return;
  ProgressHUD::show("");
  isEditNickName = true;
  const auto& r = deviceInfoArr[size_t(selectIndex)];
  client()->renameDevice(r.networkAddress, r.endpoint, name);
  headerRefreshingData();
}

std::vector<std::shared_ptr<UITableViewRowAction>>
HVGatewayProductManagementViewController::tableViewEditActionsForRowAtIndexPath(UITableView&, NSIndexPath) {
  std::weak_ptr<HVGatewayProductManagementViewController> weak = self();
  auto action = UITableViewRowAction::rowActionWithStyleTitleHandler(
      0, T("unbundling"), [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath path) {
        if (auto s = weak.lock()) {
          s->tableView->hideSwipeButtons();
          s->deleteBind(int32_t(path.row));
        }
      });
  return {action};
}

void HVGatewayProductManagementViewController::deleteBind(int32_t row) {
  if (row < 0 || size_t(row) >= deviceInfoArr.size()) return;
  selectIndex = row;
  const GatewayDeviceRecord& r = deviceInfoArr[size_t(row)];
  if (r.type != kDoorLock) {
    showDialog(kDeleteTag, T("mydev_delete_title"), T("unbind_sensor_info"), T("cancel"), T("delete"));
    return;
  }
  auto lock = std::make_shared<DeviceInfoModel>();
  lock->deviceGuid = r.ieeeText();
  lock->permission = gateWayModel ? gateWayModel->permission : "";
  getBindCat(lock);
}

void HVGatewayProductManagementViewController::getBindCat(const std::shared_ptr<DeviceInfoModel>& lock) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = lock->deviceGuid;
  p["deviceType"] = "lock";
  const bool owner = DeviceInfoModel::textInt(lock->permission) == 1;
  std::weak_ptr<HVGatewayProductManagementViewController> weak = self();
  const std::string ieee = lock->deviceGuid;
  auto unbindDialog = [weak, ieee] {
    auto s = weak.lock();
    if (!s) return;
    const auto at = std::find(s->deviceArr.begin(), s->deviceArr.end(), ieee);
    const std::string name =
        at == s->deviceArr.end() ? "" : s->nameOf(s->deviceInfoArr[size_t(at - s->deviceArr.begin())]);
    s->showDialog(kDeleteTag, T("mydev_unbunld_title"), T("mydev_unbunld_msg") + name, T("cancel"), T("unbundling"));
  };
  auto task = HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kBinderDevicePath), kBinderDevicePath, p,
      [weak, owner, unbindDialog](const Json::Value& data) {
        auto s = weak.lock();
        if (!s) return;
        const std::string cat = data.isObject() ? textOf(safe::objectForKey(data, "deviceGuid")) : "";
        if (cat.empty()) return unbindDialog();
        s->showDialog(kBoundCatTag, T(owner ? "mydev_delete_title" : "mydev_unbunld_title"),
                      formatText(T("del_tip_lock"), cat), T(owner ? "delete" : "sure"), T("cancel"));
      },
      [unbindDialog](const HVNetError&) { unbindDialog(); });
  addSessionDataTask(task);
}

void HVGatewayProductManagementViewController::delDeviceFromSever(const std::string& ieeeText) {
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = ieeeText;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      thirdServiceURL(kReleaseBindPath), kReleaseBindPath, p, [](const Json::Value&) {}, [](const HVNetError&) {});
}

void HVGatewayProductManagementViewController::deleteSelected() {
  if (deviceArr.empty() || selectIndex < 0 || size_t(selectIndex) >= deviceInfoArr.size()) return;
  const std::string ieee = deviceArr[size_t(selectIndex)];
  const GatewayDeviceRecord r = deviceInfoArr[size_t(selectIndex)];
  ProgressHUD::show("");
  client()->deleteDevice(r.ieee, r.networkAddress, r.endpoint);
  if (r.type == kDoorLock) delDeviceFromSever(r.ieeeText());
  deviceArr.erase(deviceArr.begin() + selectIndex);
  deviceInfoArr.erase(deviceInfoArr.begin() + selectIndex);
  defaults().removeObjectForKey(ieee);
  defaults().synchronize();
  tableView->reloadData();
  headerRefreshingData();
}

void HVGatewayProductManagementViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                             const std::string& editText, int,
                                                                             const std::string&, int) {
  switch (alert.tag()) {
    case kBoundCatTag: {
      alert.hide();
      if (index != 0) return;
      std::string name;
      if (selectIndex >= 0 && size_t(selectIndex) < deviceInfoArr.size())
        name = nameOf(deviceInfoArr[size_t(selectIndex)]);
      showDialog(kUnbindTag, T("mydev_unbunld_title"), T("mydev_unbunld_msg") + name, T("cancel"), T("unbundling"));
      return;
    }
    case kDeleteTag:
    case kUnbindTag:
      alert.hide();
      if (index == 1) deleteSelected();
      return;
    case kRenameTag: {
      if (index != 1) return;
      if (deviceArr.empty()) return alert.hide();
      if (!QLRegularUtils::judgeNickname(editText)) return toast(T("nickNameErr"));
      if (!defaults().boolForKey(kNetCon)) return toast(T("netErr"));
      ProgressHUD::show("");
      alert.hide();
      isEditNickName = true;
      if (selectIndex >= 0 && size_t(selectIndex) < deviceInfoArr.size()) {
        const auto& r = deviceInfoArr[size_t(selectIndex)];
        client()->renameDevice(r.networkAddress, r.endpoint, editText);
      }
      headerRefreshingData();
      return;
    }
    default:
      return;
  }
}

}  // namespace gwlegacy
