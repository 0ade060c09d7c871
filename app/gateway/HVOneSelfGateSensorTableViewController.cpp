#include "app/gateway/HVOneSelfGateSensorTableViewController.h"

#include "app/gateway/GateWaySettingTableViewCell.h"
#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayRequests.h"
#include "app/uikit/ProgressHUD.h"
#include "gateway.pb.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

std::shared_ptr<HVOneSelfGateSensorTableViewController> HVOneSelfGateSensorTableViewController::me() {
  return std::static_pointer_cast<HVOneSelfGateSensorTableViewController>(shared_from_this());
}

void HVOneSelfGateSensorTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  if (!deviceInfo) deviceInfo = std::make_shared<OneSelfDeviceModel>();
  std::string titleKey = "unknown", kindKey = "unknown";
  for (const char* key : {"ProductManagementIntelligentDoor", "ProductManagementWaterImmersion",
                          "ProductManagementHumanInfrared", "ProductManagementCarbonMonoxideAlarm",
                          "ProductManagementSmokeAlarm", "ProductManagementCombustibleGasAlarm"}) {
    if (deviceInfo->typeIs(key)) {
      titleKey = kindKey = key;
      break;
    }
  }
  if (titleKey == "unknown" && deviceInfo->isLock()) titleKey = "title_device_info", kindKey = "smart_lock";
  setTitle(L(titleKey));
  deviceTypeS = L(kindKey);
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  buildRows();
}

void HVOneSelfGateSensorTableViewController::buildRows() {
  const std::string saved = OneSelfDeviceModel::savedName(deviceInfo->IEEE);
  arrayList = {
      HVSelectAddTypeModel::make("ProductManagementIntelligentSensorsSettingDeviceType", deviceTypeS, 3),
      HVSelectAddTypeModel::make("device_modify_nickName", saved.empty() ? deviceInfo->deviceName.value_or("") : saved,
                                 5),
      HVSelectAddTypeModel::make("ProductManagementIntelligentSensorsSettingDeviceUniqueIdentifier", deviceInfo->IEEE,
                                 3),
  };
}

void HVOneSelfGateSensorTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  // A rename answer that comes after the user left is not received.
  GatewayAccount::shared()->setSubsystemGatewayDelegate({});
}

std::shared_ptr<UIView> HVOneSelfGateSensorTableViewController::tableViewViewForHeaderInSection(UITableView&, long) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, view()->bounds().size.width, 12));
  v->setBackgroundColor(UIColor::whiteColor());
  return v;
}

std::shared_ptr<UITableViewCell> HVOneSelfGateSensorTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<GateWaySettingTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<GateWaySettingTableViewCell>("cellIndentifiy");
  if (path.row >= 0 && path.row < static_cast<long>(arrayList.size()))
    cell->initContentCells(*arrayList[static_cast<size_t>(path.row)], view()->bounds().size.width, rowHeight(),
                           path.row);
  return cell;
}

void HVOneSelfGateSensorTableViewController::tableViewDidSelectRowAtIndexPath(UITableView& table, NSIndexPath path) {
  table.deselectRowAtIndexPath(path, false);
  if (path.row != 1) return;
  auto page = std::make_shared<HVChangeGateWayNickNameController>();
  page->nickName = deviceInfo->displayName();
  page->isSensor = true;
  page->delegate = std::static_pointer_cast<changeNicknameDelegte>(me());
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVOneSelfGateSensorTableViewController::changNickname(const std::string& name) {
  GatewayAccount::shared()->setSubsystemGatewayDelegate(std::static_pointer_cast<QLKSubsystemGatewayDelegate>(me()));
  ProgressHUD::show("");
  sendDeviceName(deviceModel ? deviceModel->deviceGuid : "", deviceInfo->IEEE_t, deviceInfo->endpointId, name);
  deviceInfo->deviceName = name;
  std::weak_ptr<HVOneSelfGateSensorTableViewController> weak = me();
  timeout_.schedule(kTimeoutSeconds, [weak] {
    if (auto s = weak.lock()) s->dismissProgress();
  });
}

void HVOneSelfGateSensorTableViewController::dismissProgress() { ProgressHUD::dismiss(); }

void HVOneSelfGateSensorTableViewController::subsystemGatewayCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<HVOneSelfGateSensorTableViewController> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->gatewayReply(command, payload);
  });
}

void HVOneSelfGateSensorTableViewController::gatewayReply(int command, const std::string& payload) {
  if (command != gw::GW_WRITE_DEVICE_ATTRIBUTE_RSP_IND) return;
  const auto rsp = parseMessage<gw::GwWriteDeviceAttributeRspInd>(payload);
  if (rsp.attributewriteerrorlist_size() == 0 || rsp.attributewriteerrorlist(0).status() != 0) return;
  timeout_.cancel();
  GatewayAccount::shared()->setSubsystemGatewayDelegate({});
  OneSelfDeviceModel::saveName(deviceInfo->IEEE, deviceInfo->deviceName.value_or(""));
  buildRows();
  ProgressHUD::dismiss();
  tableView()->reloadData();
}
