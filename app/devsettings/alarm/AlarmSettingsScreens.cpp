#include "app/devsettings/alarm/AlarmSettingsScreens.h"

#include "app/devsettings/DevSettingsScreens.h"
#include "app/devsettings/alarm/HVAlarmSettingViewController.h"
#include "app/devsettings/alarm/HVAlarmTimeViewController.h"
#include "app/devsettings/alarm/HVIPCTurnAlarmSettingViewController.h"
#include "app/devsettings/alarm/HVIPCTurnAlarmTimeViewController.h"
#include "app/devsettings/alarm/HVSecondAlarmSettingViewController.h"
#include "app/devsettings/alarm/HVSetCenterAlarmSetViewController.h"
#include "app/devsettings/alarm/HVSmartAlarmSettingViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/safe_json.h"

namespace {

int intParam(const Json::Value& params, const char* key, int fallback) {
  const Json::Value& v = safe::objectForKey(params, key);
  return v.isInt() || v.isBool() ? safe::integer<int>(v).value_or(fallback) : fallback;
}

}  // namespace

void registerAlarmSettingsScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVSecondAlarmSettingViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVSecondAlarmSettingViewController>();
                      vc->deviceModel = devSettingsRecord(p);
                      vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
                      vc->type = intParam(p, "type", 0);
                      vc->isSupportMoving = intParam(p, "isSupportMoving", 0) != 0;
                      return vc;
                    });
  ui.registerScreen("HVAlarmSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVAlarmSettingViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->isSupportMoving = intParam(p, "isSupportMoving", 0) != 0;
    return vc;
  });
  ui.registerScreen("HVSetCenterAlarmSetViewController", [](const Json::Value&) -> std::shared_ptr<UIViewController> {
    return std::make_shared<HVSetCenterAlarmSetViewController>();
  });
  ui.registerScreen("HVIPCTurnAlarmSettingViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVIPCTurnAlarmSettingViewController>();
                      vc->deviceModel = devSettingsRecord(p);
                      vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
                      vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
                      return vc;
                    });
  ui.registerScreen("HVIPCTurnAlarmTimeViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVIPCTurnAlarmTimeViewController>();
    vc->deviceInfoModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  ui.registerScreen("HVSmartAlarmSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVSmartAlarmSettingViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  ui.registerScreen("HVAlarmTimeViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVAlarmTimeViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    return vc;
  });
}
