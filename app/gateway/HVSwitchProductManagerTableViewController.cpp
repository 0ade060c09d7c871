#include "app/gateway/HVSwitchProductManagerTableViewController.h"

#include "app/gateway/GatewayPush.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/HVOneSelfGateSensorTableViewController.h"
#include "gateway.pb.h"
#include "platform/uikit/font.h"
#include "platform/uikit/view_controller.h"

using namespace gateway;

std::shared_ptr<HVSwitchProductManagerTableViewController> HVSwitchProductManagerTableViewController::me() {
  return std::static_pointer_cast<HVSwitchProductManagerTableViewController>(shared_from_this());
}

void HVSwitchProductManagerTableViewController::viewDidLoad() {
  BaseTableViewController::viewDidLoad();
  setTitle(L("开关产品管理"));
  auto more = std::make_shared<UIButton>(CGRectMake(0, 0, 60, 30));
  more->setTitle(L("更多"), UIControlStateNormal);
  more->setTitleColor(rgb(50, 54, 58), UIControlStateNormal);
  more->titleLabel()->setFont(UIFont::systemFontOfSize(15));
  more->titleLabel()->setTextAlignment(NSTextAlignmentRight);
  more->setAccessibilityIdentifier("moreButton");
  more->addTarget(me(), &HVSwitchProductManagerTableViewController::moreClick, UIControlEventTouchUpInside);
  navigationItem().setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(more));
  view()->setBackgroundColor(UIColor::whiteColor());
  tableView()->separatorStyle = 0;
  getLightStatus();
}

void HVSwitchProductManagerTableViewController::moreClick() {
  auto page = std::make_shared<HVOneSelfGateSensorTableViewController>();
  page->deviceInfo = deviceInfo;
  page->deviceModel = deviceModel;
  if (auto nav = navigationController()) nav->pushViewController(page, true);
}

void HVSwitchProductManagerTableViewController::getLightStatus() {
  const std::string number = deviceModel ? deviceModel->deviceGuid : "";
  for (const auto& e : swtichArr) {
    GatewayAccount::shared()->setSubsystemGatewayDelegate(std::static_pointer_cast<QLKSubsystemGatewayDelegate>(me()));
    gw::DevGetOnOffStateReq request;
    request.set_cmdid(gw::DEV_GET_ONOFF_STATE_REQ);
    auto* to = request.mutable_dstaddress();
    to->set_addresstype(gw::UNICAST);
    to->set_ieeeaddr(e->IEEE_t);
    to->set_endpointid(e->endpointId);
    sendMessage(number, kGatewaySubsystem, request);
  }
}

void HVSwitchProductManagerTableViewController::HVSwitchTableViewCellClick(int row, bool on) {
  changeLightSwitch(row, on);
}

void HVSwitchProductManagerTableViewController::changeLightSwitch(int row, bool on) {
  if (row < 0 || row >= static_cast<int>(swtichArr.size())) return;
  GatewayAccount::shared()->setSubsystemGatewayDelegate(std::static_pointer_cast<QLKSubsystemGatewayDelegate>(me()));
  auto& e = swtichArr[static_cast<size_t>(row)];
  e->deviceState = on ? 1 : 0;
  gw::DevSetOnOffStateReq request;
  request.set_cmdid(gw::DEV_SET_ONOFF_STATE_REQ);
  auto* to = request.mutable_dstaddress();
  to->set_addresstype(gw::UNICAST);
  to->set_ieeeaddr(e->IEEE_t);
  to->set_endpointid(e->endpointId);
  request.set_state(on ? gw::ON_STATE : gw::OFF_STATE);
  sendMessage(deviceModel ? deviceModel->deviceGuid : "", kGatewaySubsystem, request);
}

void HVSwitchProductManagerTableViewController::subsystemGatewayCallBack(int, const std::vector<uint8_t>& frame) {
  std::weak_ptr<HVSwitchProductManagerTableViewController> weak = me();
  deliverOnMain(frame, [weak](int command, const std::string& payload) {
    if (auto s = weak.lock()) s->gatewayReply(command, payload);
  });
}

void HVSwitchProductManagerTableViewController::gatewayReply(int command, const std::string& payload) {
  // An attribute report carries no on/off state: it changes no row.
  if (command != gw::DEV_GET_ONOFF_STATE_RSP_IND) return;
  const auto rsp = parseMessage<gw::DevGetOnOffStateRspInd>(payload);
  const auto& from = rsp.srcaddress();
  // Another device of the same gateway may answer for an endpoint of the same number: the address decides too.
  // An answer without a state of the list (a value outside it is not taken) says nothing about the endpoint.
  if (!from.has_ieeeaddr() || !from.has_endpointid() || !rsp.has_statevalue()) return;
  bool changed = false;
  for (const auto& e : swtichArr) {
    if (e->IEEE_t != from.ieeeaddr() || e->endpointId != from.endpointid()) continue;
    e->deviceState = static_cast<uint8_t>(rsp.statevalue() & 0xFF);
    changed = true;
  }
  if (changed) tableView()->reloadData();
}

std::shared_ptr<UITableViewCell> HVSwitchProductManagerTableViewController::tableViewCellForRowAtIndexPath(
    UITableView& table, NSIndexPath path) {
  auto cell =
      std::dynamic_pointer_cast<HVSwitchTableViewCell>(table.dequeueReusableCellWithIdentifier("cellIndentifiy"));
  if (!cell) cell = std::make_shared<HVSwitchTableViewCell>("cellIndentifiy");
  cell->delegate = std::static_pointer_cast<HVSwitchTableViewCellClickDelegate>(me());
  if (path.row >= 0 && path.row < static_cast<long>(swtichArr.size()))
    cell->initContentCellsWithModel(*swtichArr[static_cast<size_t>(path.row)], view()->bounds().size.width, path.row);
  return cell;
}
