#include "app/gateway/HVOneSelfGatewayListViewController.h"

#include "app/gateway/GatewayKeys.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayRequests.h"
#include "app/gateway/HVOneSelfGateIntelligentLockSettingTController.h"
#include "app/gateway/HVOneSelfGateSensorTableViewController.h"
#include "app/gateway/HVOneSelfGatewayAddDeviceViewController.h"
#include "app/gateway/HVOneSelfUpdateTableViewController.h"
#include "app/gateway/HVSwitchProductManagerTableViewController.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLRegularUtils.h"
#include "app/uikit/text_utils.h"
#include "gateway.pb.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

namespace {

std::string textMember(const Json::Value& data, const char* key) {
  const Json::Value& v = safe::objectForKey(data, key);
  return v.isString() ? safe::text(v).value_or("") : "";
}

}  // namespace

std::shared_ptr<HVOneSelfGatewayListViewController> HVOneSelfGatewayListViewController::make(
    const Json::Value& params) {
  auto vc = std::make_shared<HVOneSelfGatewayListViewController>();
  vc->gateWayModel = recordParam(params, "gateWayModel");
  if (!vc->gateWayModel) vc->gateWayModel = std::make_shared<DeviceInfoModel>();
  if (safe::objectForKey(params, "versionString").isString())
    vc->versionString = safe::text(params, "versionString").value_or("");
  return vc;
}

std::shared_ptr<HVOneSelfGatewayListViewController> HVOneSelfGatewayListViewController::me() {
  return std::static_pointer_cast<HVOneSelfGatewayListViewController>(shared_from_this());
}

void HVOneSelfGatewayListViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  setBackAction(*this, [weak] {
    if (auto s = weak.lock()) s->backClick();
  });
  setTitle(L("ProductManagement"));
  view()->setBackgroundColor(UIColor::whiteColor());
  deviceArr.clear();
  swtichDict.clear();
  refresh = false;
  auto setting = std::make_shared<UIButton>(CGRectMake(0, 0, 30, 30));
  setting->setImage(UIImage::imageNamed("demo_home_setting_icon"), UIControlStateNormal);
  setting->setAccessibilityIdentifier("settingButton");
  setting->addTarget(me(), &HVOneSelfGatewayListViewController::settingClick, UIControlEventTouchUpInside);
  navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(setting));
  buildViews();
  headerRefreshingData();
}

void HVOneSelfGatewayListViewController::buildViews() {
  auto v = view();
  const double W = v->bounds().size.width, H = v->bounds().size.height, u = unit();
  scrollView = std::make_shared<UIScrollView>(CGRectMake(0, 0, W, H));
  scrollView->setBackgroundColor(UIColor::whiteColor());
  v->addSubview(scrollView);

  emptyView = std::make_shared<UIView>(CGRectMake(0, 0, W, H));
  emptyView->setHidden(true);
  auto picture = std::make_shared<UIImageView>(CGRectMake((W - 300 * u) / 2, 200 * u, 300 * u, 300 * u));
  picture->setImage(UIImage::imageNamed("pic_nofindDev"));
  emptyView->addSubview(picture);
  auto text = std::make_shared<UILabel>(CGRectMake(40 * u, 200 * u + 300 * u + 30 * u, W - 80 * u, 40));
  text->setText(L("NoProductManagementInfoText"));
  text->setFont(UIFont::systemFontOfSize(14));
  text->setTextColor(rgb(140, 144, 148));
  text->setTextAlignment(NSTextAlignmentCenter);
  text->setNumberOfLines(0);
  emptyView->addSubview(text);
  emptyAddButton = std::make_shared<UIButton>(CGRectMake(80 * u, 200 * u + 300 * u + 120 * u, W - 160 * u, 88 * u));
  emptyAddButton->setTitle(L("addAdd"), UIControlStateNormal);
  emptyAddButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  emptyAddButton->setBackgroundColor(rgb(33, 201, 184));
  emptyAddButton->layer()->cornerRadius = 44 * u;
  emptyAddButton->addTarget(me(), &HVOneSelfGatewayListViewController::addDeviceClick, UIControlEventTouchUpInside);
  emptyView->addSubview(emptyAddButton);
  scrollView->addSubview(emptyView);

  topBar = std::make_shared<UIView>(CGRectMake(0, 0, W, 68));
  topBar->setBackgroundColor(UIColor::whiteColor());
  addDeviceButton = std::make_shared<UIButton>(CGRectMake(0, 0, W, 68));
  addDeviceButton->setImage(UIImage::imageNamed("gatewayProductManagement_addDevice"), UIControlStateNormal);
  addDeviceButton->setTitle(L("ProductManagementAddDevice"), UIControlStateNormal);
  addDeviceButton->setTitleColor(rgb(33, 201, 184), UIControlStateNormal);
  addDeviceButton->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  // A little air between the plus and its title, the pair still centred together.
  addDeviceButton->setImageEdgeInsets(UIEdgeInsetsMake(0, -3, 0, 3));
  addDeviceButton->setTitleEdgeInsets(UIEdgeInsetsMake(0, 3, 0, -3));
  addDeviceButton->addTarget(me(), &HVOneSelfGatewayListViewController::addDeviceClick, UIControlEventTouchUpInside);
  topBar->addSubview(addDeviceButton);
  auto barLine = std::make_shared<UIView>(CGRectMake(0, 67.5, W, 0.5));
  barLine->setBackgroundColor(rgb(236, 238, 240));
  topBar->addSubview(barLine);
  scrollView->addSubview(topBar);

  tableView = std::make_shared<UITableView>(CGRectMake(0, 68, W, H - 68), UITableViewStylePlain);
  tableView->separatorStyle = 0;
  tableView->showsVerticalScrollIndicator = false;
  tableView->allowsSelection = true;
  tableView->dataSource = std::static_pointer_cast<UITableViewDataSource>(me());
  tableView->delegate = std::static_pointer_cast<UITableViewDelegate>(me());
  tableView->setBackgroundColor(UIColor::whiteColor());
  tableView->setTableFooterView(std::make_shared<UIView>(CGRectZero));
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  header = std::make_shared<PullRefreshHeader>([weak] {
    if (auto s = weak.lock()) s->headerRefreshingData();
  });
  std::vector<std::shared_ptr<UIImage>> idle, refreshing;
  for (int i = 1; i <= 18; ++i) idle.push_back(UIImage::imageNamed(std::string("p") + std::to_string(i)));
  for (int i = 1; i <= 42; ++i) refreshing.push_back(UIImage::imageNamed(std::string("r") + std::to_string(i)));
  header->setImagesForState(idle, PullRefreshStateIdle);
  header->setImagesForState(refreshing, PullRefreshStateRefreshing);
  header->setTitleForState(L("pull_to_refresh"), PullRefreshStatePulling);
  header->setTitleForState(L("refreshing"), PullRefreshStateRefreshing);
  header->setBackgroundColor(UIColor::whiteColor());
  header->attachTo(tableView);
  scrollView->addSubview(tableView);

  auto press = std::make_shared<UILongPressGestureRecognizer>();
  press->minimumPressDuration = 1;
  press->addTarget(me(), &HVOneSelfGatewayListViewController::longPress);
  tableView->addGestureRecognizer(press);
}

void HVOneSelfGatewayListViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  defaults().setBool(true, kShowAlarm);
  defaults().setBool(true, kDelGusterBack);
  if (refresh) headerRefreshingData();
}

void HVOneSelfGatewayListViewController::viewWillDisappear(bool animated) {
  BaseViewController::viewWillDisappear(animated);
  if (editAlert) editAlert->hide();
  defaults().setBool(false, kDelGusterBack);
}

void HVOneSelfGatewayListViewController::backClick() {
  defaults().setBool(false, kShowAlarm);
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

// --- Requests and replies --------------------------------------------------------------------------------------------

void HVOneSelfGatewayListViewController::restartTimeout() {
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  timeout_.schedule(kTimeoutSeconds, [weak] {
    if (auto s = weak.lock()) s->dismissProgress();
  });
}

void HVOneSelfGatewayListViewController::dismissProgress() { ProgressHUD::dismiss(); }

void HVOneSelfGatewayListViewController::headerRefreshingData() {
  GatewayAccount::shared()->setGatewayDelegate(std::static_pointer_cast<QLKAccountGatewayDelegate>(me()));
  nw::NwkGetDeviceListExReq request;
  request.set_cmdid(nw::NWK_GET_DEVICE_LIST_EX_REQ);
  sendMessage(gateWayModel->deviceGuid, kNetworkManager, request);
  restartTimeout();
}

void HVOneSelfGatewayListViewController::getDeviceListPushCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->networkReply(command, payload);
  });
}

void HVOneSelfGatewayListViewController::subsystemGatewayCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->gatewayReply(command, payload);
  });
}

void HVOneSelfGatewayListViewController::networkReply(int command, const std::string& payload) {
  if (command == nw::NWK_GET_DEVICE_LIST_EX_CNF) return takeDeviceList(payload);
  if (command == nw::NWK_ZIGBEE_DEVICE_IND) return deviceLeft(payload);
  // Any other answer leaves the time-out running.
}

void HVOneSelfGatewayListViewController::gatewayReply(int command, const std::string& payload) {
  if (command == gw::GW_WRITE_DEVICE_ATTRIBUTE_RSP_IND) renamed(payload);
}

void HVOneSelfGatewayListViewController::takeDeviceList(const std::string& payload) {
  timeout_.cancel();
  nw::NwkGetDeviceListExCnf cnf;
  // A list that does not parse says nothing about the devices: the rows stay as they were.
  if (cnf.ParsePartialFromString(payload)) {
    resourceArray.clear();
    for (const auto& d : cnf.devicelist()) resourceArray.push_back(std::make_shared<nw::nwkDeviceInfoEx_t>(d));
    return managerDeviceResource();
  }
  ProgressHUD::dismiss();
  if (header) header->endRefreshing();
  tableView->setUserInteractionEnabled(true);
}

void HVOneSelfGatewayListViewController::managerDeviceResource() {
  deviceArr.clear();
  swtichDict.clear();
  for (size_t i = 0; i < resourceArray.size(); ++i) {
    std::vector<OneSelfDeviceModelPtr> endpoints;
    deviceArr.push_back(OneSelfDeviceModel::fromDeviceList(*resourceArray[i], &endpoints));
    if (!endpoints.empty()) swtichDict[std::to_string(i)] = std::move(endpoints);
  }
  ProgressHUD::dismiss();
  tableView->reloadData();
  if (header) header->endRefreshing();
  tableView->setUserInteractionEnabled(true);
  applyEmptyState();
}

void HVOneSelfGatewayListViewController::deviceLeft(const std::string& payload) {
  timeout_.cancel();
  const auto ind = parseMessage<nw::NwkZigbeeDeviceInd>(payload);
  const std::string ieee = OneSelfDeviceModel::ieeeText(ind.deviceinfo().ieeeaddress());
  // The endpoint tables follow their rows: they are filed again under the rows' new positions.
  std::vector<OneSelfDeviceModelPtr> rows;
  std::map<std::string, std::vector<OneSelfDeviceModelPtr>> tables;
  std::vector<std::shared_ptr<nw::nwkDeviceInfoEx_t>> resources;
  for (size_t i = 0; i < deviceArr.size(); ++i) {
    if (deviceArr[i]->IEEE == ieee) continue;
    if (auto it = swtichDict.find(std::to_string(i)); it != swtichDict.end())
      tables[std::to_string(rows.size())] = it->second;
    if (i < resourceArray.size()) resources.push_back(resourceArray[i]);
    rows.push_back(deviceArr[i]);
  }
  deviceArr = std::move(rows);
  swtichDict = std::move(tables);
  if (resources.size() == deviceArr.size()) resourceArray = std::move(resources);
  OneSelfDeviceModel::forgetName(ieee);
  ProgressHUD::dismiss();
  tableView->reloadData();
  if (header) header->endRefreshing();
  tableView->setUserInteractionEnabled(true);
  applyEmptyState();
}

void HVOneSelfGatewayListViewController::applyEmptyState() {
  const bool empty = deviceArr.empty();
  emptyView->setHidden(!empty);
  topBar->setHidden(empty);
  tableView->setHidden(empty);
}

OneSelfDeviceModelPtr HVOneSelfGatewayListViewController::rowAt(long row) const {
  return row >= 0 && row < static_cast<long>(deviceArr.size()) ? deviceArr[static_cast<size_t>(row)] : nullptr;
}

// --- Rename
// ------------------------------------------------------------------------------------------------------------

void HVOneSelfGatewayListViewController::longPress(UILongPressGestureRecognizer& recognizer) {
  if (recognizer.state() != UIGestureRecognizerStateBegan) return;
  const NSIndexPath path = tableView->indexPathForRowAtPoint(recognizer.locationInView(tableView));
  if (!rowAt(path.row) || path.section != 0) return;
  selectIndex = static_cast<int>(path.row);
  editAlert = QLAlertView::initWithEdit(L("changeNickname"), L("changeNickname"),
                                        std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"), L("confirm"));
  editAlert->setTag(kRenameTag);
  editAlert->show();
}

void HVOneSelfGatewayListViewController::rename(const std::string& name) {
  auto row = rowAt(selectIndex);
  if (!row) return;
  GatewayAccount::shared()->setSubsystemGatewayDelegate(std::static_pointer_cast<QLKSubsystemGatewayDelegate>(me()));
  ProgressHUD::show("");
  sendDeviceName(gateWayModel->deviceGuid, row->IEEE_t, row->endpointId, name);
  row->deviceName = name;
  restartTimeout();
}

void HVOneSelfGatewayListViewController::renamed(const std::string& payload) {
  const auto rsp = parseMessage<gw::GwWriteDeviceAttributeRspInd>(payload);
  // An empty error list is no confirmation.
  if (rsp.attributewriteerrorlist_size() == 0 || rsp.attributewriteerrorlist(0).status() != 0) return;
  GatewayAccount::shared()->setSubsystemGatewayDelegate({});
  if (auto row = rowAt(selectIndex)) OneSelfDeviceModel::saveName(row->IEEE, row->deviceName.value_or(""));
  headerRefreshingData();
}

// --- Removal
// -----------------------------------------------------------------------------------------------------------

std::vector<std::shared_ptr<UITableViewRowAction>>
HVOneSelfGatewayListViewController::tableViewEditActionsForRowAtIndexPath(UITableView&, NSIndexPath) {
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  rowActions_ = {UITableViewRowAction::rowActionWithStyleTitleHandler(
      0, L("unbundling"), [weak](const std::shared_ptr<UITableViewRowAction>&, NSIndexPath path) {
        if (auto s = weak.lock()) s->deleteBind(path.row);
      })};
  return rowActions_;
}

void HVOneSelfGatewayListViewController::deleteBind(long row) {
  auto r = rowAt(row);
  if (!r) return;
  selectIndex = static_cast<int>(row);
  if (!r->isLock()) return showRemoveDialog(false, "");
  Json::Value p(Json::objectValue);
  p["sid"] = sessionId();
  p["deviceGuid"] = r->IEEE;
  p["deviceType"] = "lock";
  std::weak_ptr<HVOneSelfGatewayListViewController> weak = me();
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      serviceURL(kThirdService, kBinderDevicePath), kBinderDevicePath, p,
      [weak](const Json::Value& data) {
        if (auto s = weak.lock()) s->showRemoveDialog(true, textMember(data, "deviceGuid"));
      },
      [weak](const HVNetError&) {
        if (auto s = weak.lock()) s->showRemoveDialog(true, "");
      });
}

void HVOneSelfGatewayListViewController::showRemoveDialog(bool lock, const std::string& boundCat) {
  auto row = rowAt(selectIndex);
  if (!row) return;
  auto self = std::static_pointer_cast<QLAlertViewDelegate>(me());
  if (!lock) {
    removeAlert =
        QLAlertView::initWithTitle(L("mydev_delete_title"), L("unbind_sensor_info"), self, L("cancel"), L("delete"));
    removeAlert->setTag(kRemoveTag);
  } else if (!boundCat.empty()) {
    const bool shared = gateWayModel->isShared();
    removeAlert = QLAlertView::initWithTitle(L(shared ? "mydev_delete_title" : "mydev_unbunld_title"),
                                             tv::uikit::fillFirst(L("del_tip_lock"), boundCat, ""), self,
                                             L(shared ? "delete" : "sure"), L("cancel"));
    removeAlert->setTag(kBoundLockTag);
  } else {
    removeAlert = QLAlertView::initWithTitle(L("mydev_unbunld_title"), L("mydev_unbunld_msg") + row->displayName(),
                                             self, L("cancel"), L("unbundling"));
    removeAlert->setTag(kRemoveTag);
  }
  removeAlert->show();
}

void HVOneSelfGatewayListViewController::alertViewClickedButtonAtIndex(QLAlertView& alert, long index,
                                                                       const std::string& editText, int,
                                                                       const std::string&, int) {
  switch (alert.tag()) {
    case kRenameTag:
      if (index != 1) return;
      if (!QLRegularUtils::judgeNickname(editText)) return toastKey("nickNameErr");
      if (!defaults().boolForKey(kNetCon)) return toastKey("netErr");
      alert.hide();
      return rename(editText);
    case kBoundLockTag:
      if (index == 0) {
        // The first button asks once more, as for a lock bound to nothing.
        auto row = rowAt(selectIndex);
        if (!row) return;
        removeAlert = QLAlertView::initWithTitle(L("mydev_unbunld_title"), L("mydev_unbunld_msg") + row->displayName(),
                                                 std::static_pointer_cast<QLAlertViewDelegate>(me()), L("cancel"),
                                                 L("unbundling"));
        removeAlert->setTag(kRemoveBoundLockTag);
        removeAlert->show();
      } else {
        alert.hide();
      }
      return;
    case kRemoveTag:
    case kRemoveBoundLockTag:
      if (index != 1) return;
      alert.hide();
      return removeRow();
    default:
      return;
  }
}

void HVOneSelfGatewayListViewController::removeRow() {
  auto row = rowAt(selectIndex);
  if (!row) return;
  ProgressHUD::show("");
  if (row->isLock()) {
    Json::Value p(Json::objectValue);
    p["sid"] = sessionId();
    p["deviceGuid"] = row->IEEE;
    // The release's outcome is not shown: the gateway removal goes ahead in any case.
    HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
        serviceURL(kThirdService, kReleaseBindPath), kReleaseBindPath, p, [](const Json::Value&) {},
        [](const HVNetError&) {});
  }
  GatewayAccount::shared()->setGatewayDelegate(std::static_pointer_cast<QLKAccountGatewayDelegate>(me()));
  nw::NwkRemoveDeviceReq request;
  request.set_cmdid(nw::NWK_REMOVE_DEVICE_REQ);
  auto* to = request.mutable_dstaddr();
  to->set_addresstype(nw::UNICAST);
  to->set_ieeeaddr(row->IEEE_t);
  to->set_endpointid(row->endpointId);
  request.set_leavemode(nw::LEAVE);
  sendMessage(gateWayModel->deviceGuid, kNetworkManager, request);
  restartTimeout();
}

// --- Table and navigation
// ----------------------------------------------------------------------------------------------

std::shared_ptr<UITableViewCell> HVOneSelfGatewayListViewController::tableViewCellForRowAtIndexPath(UITableView& table,
                                                                                                    NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<HVOneSelfGatewayManagementTableViewCell>(
      table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVOneSelfGatewayManagementTableViewCell>("cellIndentifiy");
  cell->delegate = std::static_pointer_cast<HVOneSelfGatewayManagementTableViewCellAlarmClickDelegate>(me());
  if (auto row = rowAt(path.row)) cell->initContentCellsWithModel(*row, view()->bounds().size.width, path.row);
  return cell;
}

double HVOneSelfGatewayListViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return HVOneSelfGatewayManagementTableViewCell::height();
}

void HVOneSelfGatewayListViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  openRow(path.row);
}

void HVOneSelfGatewayListViewController::openRow(long index) {
  auto row = rowAt(index);
  auto nav = navigationController();
  if (!row || !nav) return;
  refresh = true;
  if (row->isLock()) {
    auto page = std::make_shared<HVOneSelfGateIntelligentLockSettingTController>();
    page->deviceInfo = row;
    auto lock = std::make_shared<DeviceInfoModel>();
    lock->deviceGuid = row->IEEE;
    lock->endpointId = row->endpointId;
    lock->IEEE_t = row->IEEE_t;
    lock->setDeviceUsername(gateWayModel->deviceUsername());
    lock->setDevicePassword(gateWayModel->devicePassword());
    page->deviceModel = lock;
    page->deviceModelT = gateWayModel;
    nav->pushViewController(page, true);
  } else if (row->deviceId == 2 || row->deviceId == 9) {
    auto page = std::make_shared<HVSwitchProductManagerTableViewController>();
    page->deviceInfo = row;
    page->deviceModel = gateWayModel;
    if (row->deviceId == 9) {
      page->swtichArr = {row};
    } else if (auto it = swtichDict.find(std::to_string(index)); it != swtichDict.end()) {
      page->swtichArr = it->second;
    }
    nav->pushViewController(page, true);
  } else {
    auto page = std::make_shared<HVOneSelfGateSensorTableViewController>();
    page->deviceInfo = row;
    page->deviceModel = gateWayModel;
    nav->pushViewController(page, true);
  }
}

void HVOneSelfGatewayListViewController::addDeviceClick() {
  auto nav = navigationController();
  if (!nav) return;
  refresh = true;
  auto page = std::make_shared<HVOneSelfGatewayAddDeviceViewController>();
  page->gateWayModel = gateWayModel;
  nav->pushViewController(page, true);
}

void HVOneSelfGatewayListViewController::HVOneSelfGatewayManagementTableViewCellAlarmClick(int index) {
  auto row = rowAt(index);
  auto nav = navigationController();
  if (!row || !nav) return;
  refresh = false;
  Json::Value model(Json::objectValue);
  model["deviceGuid"] = row->IEEE;
  model["deviceType"] = row->isLock() ? "lock" : "gateWay";
  model["deviceName"] = row->deviceName.value_or("");
  model["type"] = row->type.value_or("");
  model["permission"] = "0";
  Json::Value p(Json::objectValue);
  p["deviceGuid"] = row->IEEE;
  p["gateWayModel"] = model;
  p["permission"] = "0";
  p["isGateWayDevice"] = true;
  pushScreen(nav, "HVAlarmViewController", p, true);
}

void HVOneSelfGatewayListViewController::settingClick() {
  auto nav = navigationController();
  if (!nav) return;
  GatewayAccount::shared()->setOnPushRespDelegate({});
  GatewayAccount::shared()->setGatewayDelegate({});
  auto page = std::make_shared<HVOneSelfUpdateTableViewController>();
  page->deviceModel = gateWayModel;
  page->versionString = versionString;
  page->isHomeCome = false;
  page->hidesBottomBarWhenPushed = true;
  nav->pushViewController(page, true);
}
