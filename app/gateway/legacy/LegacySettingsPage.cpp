#include "app/gateway/legacy/LegacySettingsPage.h"

#include "app/gateway/legacy/GatewayKeys.h"
#include "app/gateway/legacy/LegacyGatewayUi.h"

namespace gwlegacy {

void fillSettingRows(std::vector<HVSelectAddTypeModelPtr>& rows, const std::string (&titles)[4],
                     const std::string (&details)[4]) {
  rows.clear();
  const uint64_t kinds[] = {2, 3, 5, 2};
  for (int i = 0; i < 4; ++i) {
    auto r = std::make_shared<HVSelectAddTypeModel>();
    r->titleName = T(titles[i]);
    r->detailName = details[i];
    r->type = kinds[i];
    rows.push_back(r);
  }
}

void menuShown() {
  defaults().setBool(true, kShowAlarm);
  defaults().setBool(true, kDelGusterBack);
  defaults().synchronize();
}

void menuHidden() {
  defaults().setBool(false, kDelGusterBack);
  defaults().synchronize();
}

void leaveMenuToRoot(UIViewController& menu) {
  defaults().setBool(false, kShowAlarm);
  defaults().synchronize();
  if (auto nav = menu.navigationController()) nav->popToRootViewControllerAnimated(false);
}

std::shared_ptr<UIView> plainHeader(UITableView& table, double height, const std::shared_ptr<UIColor>& colour) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, table.bounds().size.width, height));
  v->setBackgroundColor(colour);
  return v;
}

std::shared_ptr<GateWaySettingTableViewCell> dequeueSettingCell(UITableView& table) {
  auto cell = std::dynamic_pointer_cast<GateWaySettingTableViewCell>(
      table.dequeueReusableCellWithIdentifier("GateWaySettingTableViewCell"));
  if (!cell) {
    cell = std::make_shared<GateWaySettingTableViewCell>(UITableViewCellStyleDefault, "GateWaySettingTableViewCell");
    cell->selectionStyle = UITableViewCellSelectionStyleNone;
  }
  return cell;
}

}  // namespace gwlegacy
