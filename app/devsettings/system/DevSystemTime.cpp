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
