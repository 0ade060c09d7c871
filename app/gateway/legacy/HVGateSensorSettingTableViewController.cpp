#include "app/gateway/legacy/HVGateSensorSettingTableViewController.h"

#include "app/gateway/legacy/GateWaySettingTableViewCell.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"
#include "app/uikit/ProgressHUD.h"

namespace gwlegacy {

std::string HVGateSensorSettingTableViewController::titleKeyFor(const std::string& kind) {
  if (kind == "门磁") return "ProductManagementIntelligentDoor";
  if (kind == "水位传感器") return "ProductManagementWaterImmersion";
  if (kind == "人体传感器") return "ProductManagementHumanInfrared";
  if (kind == "一氧化碳传感器") return "ProductManagementCarbonMonoxideAlarm";
  if (kind == "烟雾传感器") return "ProductManagementSmokeAlarm";
  if (kind == "气体传感器") return "ProductManagementCombustibleGasAlarm";
  if (kind == "门锁") return "title_device_info";
  return "";
}

std::shared_ptr<HVGateSensorSettingTableViewController> HVGateSensorSettingTableViewController::self() {
  return std::static_pointer_cast<HVGateSensorSettingTableViewController>(shared_from_this());
}

std::vector<HVSelectAddTypeModelPtr>& HVGateSensorSettingTableViewController::buildArrayList() {
  arrayList.clear();
  const std::string ieee = deviceInfo.ieeeText();
  const std::string titles[] = {"ProductManagementIntelligentSensorsSettingDeviceType", "device_modify_nickName",
                                "ProductManagementIntelligentSensorsSettingDeviceUniqueIdentifier"};
  const std::string values[] = {kindText(deviceInfo.type), shownName(deviceInfo), ieee};
  const uint64_t kinds[] = {3, 5, 3};
  for (int i = 0; i < 3; ++i) {
    auto row = std::make_shared<HVSelectAddTypeModel>();
    row->titleName = T(titles[i]);
    row->detailName = values[i];
    row->type = kinds[i];
    arrayList.push_back(row);
  }
  return arrayList;
}

void HVGateSensorSettingTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  const std::string key = titleKeyFor(deviceInfo.type);
  if (!key.empty()) setTitle(T(key));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  buildArrayList();
}

void HVGateSensorSettingTableViewController::viewWillAppear(bool animated) {
  BaseTableViewController::viewWillAppear(animated);
  client()->setDelegate(std::static_pointer_cast<gwclient::GatewayClientDelegate>(self()));
}

void HVGateSensorSettingTableViewController::viewWillDisappear(bool animated) {
  BaseTableViewController::viewWillDisappear(animated);
  client()->setDelegate({});
}

double HVGateSensorSettingTableViewController::tableViewHeightForRowAtIndexPath(UITableView&, NSIndexPath) {
  return unit() * 112;
}

std::shared_ptr<UITableViewCell> HVGateSensorSettingTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(
      table.dequeueReusableCellWithIdentifier("GateWaySettingTableViewCell"));
  if (!cell) {
    cell = std::make_shared<GateWaySettingTableViewCell>(UITableViewCellStyleDefault, "GateWaySettingTableViewCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  if (path.row >= 0 && size_t(path.row) < arrayList.size())
    cell->initContentCells(*arrayList[size_t(path.row)], table.bounds().size.width, unit() * 112, path.row);
  return cell;
}

void HVGateSensorSettingTableViewController::tableViewDidSelectRowAtIndexPath(UITableView&, NSIndexPath path) {
  if (path.row != 1 || arrayList.size() < 2) return;
  auto page = std::make_shared<HVChangeGateWayNickNameController>();
  page->nickName = arrayList[1]->detailName;
  page->isSensor = true;
  page->delegate = std::static_pointer_cast<changeNicknameDelegte>(self());
  if (auto nav = navigationController()) nav->pushViewController(page, false);
}

void HVGateSensorSettingTableViewController::changNickname(const std::string& name) {
  ProgressHUD::show("");
  auto c = client();
  c->renameDevice(deviceInfo.networkAddress, deviceInfo.endpoint, name);
  c->requestGatewayInfo();
  c->requestAllDevices();
}

void HVGateSensorSettingTableViewController::newDeviceEvent(const gwclient::GatewayDeviceRecord& device) {
  if (device.ieeeText() != deviceInfo.ieeeText()) return;
  defaults().setObject(device.name, device.ieeeText());
  defaults().synchronize();
  deviceInfo = device;
  buildArrayList();
  ProgressHUD::dismiss();
  tableView()->reloadData();
}

}  // namespace gwlegacy
