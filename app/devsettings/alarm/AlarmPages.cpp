#include "app/devsettings/alarm/AlarmPages.h"

#include <algorithm>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "app/uikit/HVSettingCell.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/color.h"

namespace alarmsettings {

using devsettings::L;

std::vector<HVNMoreSettingPtr> protectTimeRows() {
  const char* defs[3][3] = {{"setting_protect_info", "setting_protect_info_info", "protect_time"},
                            {"startTime", "", "startTime"},
                            {"endTime", "", "endTime"}};
  std::vector<HVNMoreSettingPtr> rows;
  for (int i = 0; i < 3; ++i) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->itemName = L(defs[i][0]);
    r->infoName = *defs[i][1] ? L(defs[i][1]) : "";
    r->operationName = defs[i][2];
    r->type = 2;
    r->operationIndex = i;
    rows.push_back(r);
  }
  return rows;
}

void alarmPageShown(const std::shared_ptr<nbrNetWorkHelpTextDataDelegate>& page) {
  AlarmSettingsSdk::shared()->setNbrNWTDDelegate(page);
  devsettings::setSettingShown(true);
}

std::shared_ptr<QLAlertView> showBoundPicker(const std::shared_ptr<QLAlertViewDelegate>& delegate,
                                             const std::string& current, long tag) {
  NSDateFormatter f;
  f.setDateFormat("HH:mm");
  std::optional<NSDate> date = f.dateFromString(current);
  if (!date) date = NSDate::date();
  auto alert =
      QLAlertView::initWithTimePicker(L("protect_timeSetting"), 1, "", date, delegate, L("cancel"), L("confirm"));
  alert->setTag(tag);
  alert->show();
  return alert;
}

std::shared_ptr<HVAlarmSettingCell> dequeueAlarmCell(UITableView& table,
                                                     const std::shared_ptr<CheckButtonDelegate>& delegate) {
  auto cell = std::dynamic_pointer_cast<HVAlarmSettingCell>(
      table.dequeueReusableCellWithIdentifier(HVAlarmSettingCell::kReuseIdentifier));
  if (!cell) {
    cell = std::make_shared<HVAlarmSettingCell>();
    cell->checkBtnDelegate = delegate;
  }
  return cell;
}

std::optional<std::string> relayMethodOf(const Json::Value& reply) {
  if (!reply.isObject() || !devsettings::member(reply, "method").isString()) return std::nullopt;
  return safe::text(reply, "method").value_or("");
}

HVNMoreSettingPtr makeAlarmRow(const char* title, const char* info, const char* op, uint64_t type, bool open) {
  auto r = std::make_shared<HVNMoreSetting>();
  r->itemName = L(title);
  r->infoName = L(info);
  r->operationName = op;
  r->type = type;
  r->isOpen = open;
  return r;
}

void removeAlarmRow(std::vector<HVNMoreSettingPtr>& list, const std::string& key) {
  auto it =
      std::find_if(list.begin(), list.end(), [&key](const HVNMoreSettingPtr& r) { return r->operationName == key; });
  if (it != list.end()) list.erase(it);
}

HVNMoreSettingPtr toggleTouchedRow(std::vector<HVNMoreSettingPtr>& list, NSIndexPath path) {
  const long at = path.section + path.row;
  if (at < 0 || at >= static_cast<long>(list.size())) return nullptr;
  auto row = list[static_cast<size_t>(at)];
  row->isOpen = !row->isOpen;
  return row;
}

namespace {

bool startsGroup(const std::string& op) { return op == "setting_select_type" || op == "isSupportingThirdAlarm"; }

}  // namespace

double alarmHeaderHeight(const std::vector<HVNMoreSettingPtr>& list, long section) {
  if (section < 0 || section >= static_cast<long>(list.size())) return 0.0000001;
  return startsGroup(list[static_cast<size_t>(section)]->operationName) ? settingsScale() * 24 : 0.0000001;
}

std::shared_ptr<UIView> alarmHeaderView(UITableView& table, double height) {
  auto v = std::make_shared<UIView>(CGRectMake(0, 0, table.frame().size.width, height));
  v->setBackgroundColor(UIColor::colorWithRed(249 / 255.0, 249 / 255.0, 249 / 255.0, 1));
  return v;
}

void layOutAlarmCell(HVAlarmSettingCell& cell, const std::vector<HVNMoreSettingPtr>& list, const HVNMoreSetting& row,
                     NSIndexPath path, double height, double width, const std::string& valueText) {
  cell.indexPath = path;
  cell.initContentCells(row, height, width);
  cell.HeadlineImageView->setHidden(true);
  if (path.section + 1 < static_cast<long>(list.size()) &&
      startsGroup(list[static_cast<size_t>(path.section + 1)]->operationName))
    cell.BlineImageView->setHidden(true);
  cell.setValueText(valueText);
}

std::string protectSpanText(const std::string& t, bool exactForm) {
  if (t.empty() || t == "00:00:00-23:59:59") return L("protect_time_allday");
  const size_t dash = t.find('-');
  if (exactForm ? (dash != 8 || t.size() != 17) : (dash == std::string::npos || dash < 5 || t.size() < dash + 6))
    return t;
  return t.substr(0, 5) + "-" + t.substr(dash + 1, 5);
}

std::shared_ptr<QLAlertView> showPushOffAlert(const std::shared_ptr<QLAlertViewDelegate>& delegate, long tag) {
  auto alert = QLAlertView::initWithTitle("", L("open_system_alarmPush_tip_info"), delegate, L("cancel"),
                                          L("new_wind_system_device_start"));
  alert->setTag(tag);
  alert->show();
  return alert;
}

}  // namespace alarmsettings
