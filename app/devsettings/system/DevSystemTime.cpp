#include "app/devsettings/system/DevSystemTime.h"

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/system/DevSystemKeys.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/date_formatter.h"
#include "platform/foundation/dispatch.h"

namespace devsystem {

namespace {

bool parses(const std::string& text, const char* pattern) {
  NSDateFormatter f;
  f.setDateFormat(pattern);
  return f.dateFromString(text).has_value();
}

}  // namespace

std::vector<HVNMoreSettingPtr> timeSettingRows(int count, bool withOperations) {
  struct Def {
    const char *title, *info, *op;
    uint64_t type;
  } defs[] = {{"network_time_synchronization", "setting_time_sntp_info", "bSntp", 4},
              {"date_formart", "setting_date_formmat_info", "nTimeFormat", 2},
              {"set_time", "setting_time_formmat_info", "nSystime", 2},
              {"zone_set", "setting_time_zone_formmat_info", "timeZone", 2},
              {"nLanguage", "c_setting_nLanguage_info", "nLanguage", 2}};
  std::vector<HVNMoreSettingPtr> rows;
  for (int i = 0; i < count && i < 5; ++i) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->itemName = devsettings::L(defs[i].title);
    r->infoName = devsettings::L(defs[i].info);
    if (withOperations) r->operationName = defs[i].op;
    r->operationIndex = i;
    r->type = defs[i].type;
    if (i == 4) r->dataArr = {devsettings::L("Simplified"), devsettings::L("English")};
    rows.push_back(r);
  }
  return rows;
}

void dropUnsupportedRows(std::vector<HVNMoreSettingPtr>& rows, const Json::Value& params) {
  if (rows.size() < 2) return;
  for (long i = static_cast<long>(rows.size()) - 2; i >= 0; --i) {
    const Json::Value& v = devsettings::member(params, rows[i]->operationName.c_str());
    if (!v.isNull() && devsettings::intValue(v, 0) == -1) rows.erase(rows.begin() + i);
  }
}

long timeRowsInSection(size_t rows, long section) {
  if (rows == 0) return 0;
  return section == 0 ? 1 : static_cast<long>(rows) - 1;
}

std::shared_ptr<QLAlertView> showFormatPicker(const std::shared_ptr<QLAlertViewDelegate>& delegate,
                                              const std::vector<std::string>& formats, long chosen, long tag) {
  auto alert =
      QLAlertView::initWithTableView(devsettings::L("protect_timeFormat"), "", delegate, formats,
                                     static_cast<int>(chosen), devsettings::L("cancel"), devsettings::L("confirm"));
  alert->setTag(tag);
  alert->show();
  return alert;
}

std::shared_ptr<QLAlertView> showTimePicker(const std::shared_ptr<QLAlertViewDelegate>& delegate, long tag) {
  auto alert = QLAlertView::initWithTimePicker(devsettings::L("time_setting"), 0, "", std::nullopt, delegate,
                                               devsettings::L("cancel"), devsettings::L("confirm"));
  alert->setTag(tag);
  alert->show();
  return alert;
}

void storeParam(const std::shared_ptr<DeviceInfoModel>& device, Json::Value& params, const std::string& key,
                const std::string& text) {
  if (!device) return;
  params = devsettings::cachedParams(device->deviceGuid);
  params[key] = text;
  devsettings::storeParams(device->deviceGuid, params);
}

const std::vector<std::string>& dateFormatPatterns() {
  static const std::vector<std::string> p{"MM/dd/yyyy", "yyyy-MM-dd", "dd/MM/yyyy"};
  return p;
}

std::vector<std::string> splitText(const std::string& text, char sep) {
  std::vector<std::string> out;
  size_t at = 0;
  while (true) {
    const size_t end = text.find(sep, at);
    out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

std::string rewriteDate(const std::string& modified, int d) {
  const size_t blank = modified.find(' ');
  const std::string date = modified.substr(0, blank);
  const std::string time = blank == std::string::npos ? "" : modified.substr(blank + 1);
  int form = 2;  // the form the date part is written in
  if (parses(date, "yyyy-MM-dd"))
    form = 1;
  else if (parses(date, "MM/dd/yyyy"))
    form = 0;
  const auto f = splitText(date, form == 1 ? '-' : '/');
  if (f.size() != 3) return modified;
  const std::string year = form == 1 ? f[0] : f[2];
  const std::string month = form == 0 ? f[0] : f[1];
  const std::string day = form == 0 ? f[1] : (form == 1 ? f[2] : f[0]);
  std::string rebuilt;
  if (d == 0)
    rebuilt = month + "/" + day + "/" + year;
  else if (d == 1)
    rebuilt = year + "-" + month + "-" + day;
  else
    rebuilt = day + "/" + month + "/" + year;
  return rebuilt + " " + time;
}

std::vector<HVNMoreSettingPtr> zoneSettingRows() {
  const char* rows[][2] = {{"timezone_Icon", "zone_set"}, {"time_set_Icon", "time_set"}};
  std::vector<HVNMoreSettingPtr> out;
  for (int i = 0; i < 2; ++i) {
    auto r = std::make_shared<HVNMoreSetting>();
    r->iconName = rows[i][0];
    r->itemName = devsettings::L(rows[i][1]);
    r->type = 2;
    r->operationIndex = i;
    out.push_back(r);
  }
  return out;
}

void BusyLimit::arm() {
  const int generation = ++*generation_;
  std::weak_ptr<int> weak = generation_;
  dispatch_after(dispatch_time(DISPATCH_TIME_NOW, static_cast<int64_t>(kBusyLimitSeconds * 1e9)),
                 dispatch_get_main_queue(), [weak, generation] {
                   auto s = weak.lock();
                   if (!s || *s != generation) return;
                   ProgressHUD::dismiss();
                   devsettings::toastKey("error_streamCat");
                 });
}

TimeAnswer timeSettingAnswer(int type, const Json::Value& reply, const TimeSent& sent,
                             std::optional<std::string>& shownTime,
                             const std::function<void(const std::string& key, const std::string& value)>& store) {
  using devsettings::L;
  if (devsettings::intValue(devsettings::member(reply, "result"), 0) != 1) {
    ProgressHUD::dismiss();
    devsettings::toastKey("error_streamCat");
    // A refused time is not the device's time: stop showing it.
    if (type == 1036) shownTime.reset();
    return TimeAnswer::refused;
  }
  switch (type) {
    case 1036:
      ProgressHUD::showSuccess(L("operation_success"));
      return TimeAnswer::taken;
    case 1037:
      ProgressHUD::dismiss();
      devsettings::toastKey("operation_success");
      store(sent.cDevice ? "nTimeZone" : "timezone", std::to_string(12 - sent.zoneIndex));
      return TimeAnswer::taken;
    case 1038:
      ProgressHUD::showSuccess(L("operation_success"));
      store(sent.cDevice ? "nTimeFormat" : "timeFormat", std::to_string(sent.formatIndex));
      return TimeAnswer::taken;
    case 1039:
      ProgressHUD::showSuccess(L("operation_success"));
      store("bSntp", std::to_string(sent.networkTime ? 1 : 0));
      return TimeAnswer::networkTimeTaken;
    default:
      return TimeAnswer::notTimeSetting;
  }
}

}  // namespace devsystem
