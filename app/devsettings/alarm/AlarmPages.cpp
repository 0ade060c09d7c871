#include "app/devsettings/alarm/AlarmPages.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/SettingsPage.h"
#include "app/devsettings/alarm/AlarmSettingsSdk.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/safe_json.h"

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

}  // namespace alarmsettings
