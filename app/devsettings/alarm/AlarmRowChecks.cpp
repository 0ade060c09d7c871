#include "app/devsettings/alarm/AlarmRowChecks.h"

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/DevSettingsUi.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/alarm/AlarmSettingsUtil.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace alarmsettings {

namespace {
NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
}  // namespace

void requestCloudStatus(const std::string& number, std::function<void(int)> done) {
  ProgressHUD::show("", true);
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = number;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kCloudDetailPath), "", params,
      [done](const Json::Value& data) {
        ProgressHUD::dismiss();
        const Json::Value& status = devsettings::member(data, "status");
        if (!status.isNull()) done(static_cast<int>(devsettings::intValue(status, 0)));
      },
      [](const HVNetError& e) {
        ProgressHUD::dismiss();
        devsettings::toast(e.errormsg);
      });
}

void requestThirdAlarmKinds(std::function<void(bool)> done) {
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(kOtherService, kThirdAlarmPath), kThirdAlarmPath, Json::Value(Json::objectValue),
      [done](const Json::Value& data) {
        const Json::Value& kinds = devsettings::member(data, "thirdAlarm");
        if (kinds.isArray())
          defaults().setObject(kinds, kThirdAlarmDevs);
        else
          defaults().removeObjectForKey(kThirdAlarmDevs);
        defaults().synchronize();
        done(true);
      },
      [done](const HVNetError&) { done(false); });
}

bool deviceTakesThirdAlarms(bool* listed) {
  const Json::Value kinds = defaults().objectForKey(kThirdAlarmDevs);
  if (listed) *listed = kinds.isArray();
  if (!kinds.isArray()) return false;
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  auto it = devices.find(defaults().stringForKey(devsettings::kGuid));
  if (it == devices.end() || !it->second || it->second->deviceType.empty()) return false;
  for (const auto& k : safe::elements(kinds))
    if (k.isString() && it->second->deviceType.rfind(safe::text(k).value_or(""), 0) == 0) return true;
  return false;
}

void chooseCloudPage(const std::string& number, std::function<void(const std::string&, Json::Value)> open) {
  Json::Value params(Json::objectValue);
  params["sid"] = AccountSessionStore::userSession();
  params["deviceGuid"] = number;
  HVAFNetWorkingHelp::sharedAFNetWorking().requestWithUrl(
      HVAFNetWorkingHelp::serviceURL(devsettings::kDeviceService, kCloudShowBallPath), kCloudShowBallPath, params,
      [open, number](const Json::Value& data) {
        Json::Value p(Json::objectValue);
        p["deviceGuid"] = number;
        if (devsettings::boolValue(devsettings::member(data, "isShow"))) {
          p["buyCloudURL"] = devsettings::textValue(devsettings::member(data, "url"));
          open("HVCloudOpenViewController", p);
        } else {
          open("HVCloudCenterViewController", p);
        }
      },
      [open, number](const HVNetError&) {
        Json::Value p(Json::objectValue);
        p["deviceGuid"] = number;
        open("HVCloudCenterViewController", p);
      });
}

}  // namespace alarmsettings
