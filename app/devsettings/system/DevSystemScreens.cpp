#include "app/devsettings/system/DevSystemScreens.h"

#include "app/devsettings/DevSettingsScreens.h"
#include "app/devsettings/system/HVIPCTurnTimeViewController.h"
#include "app/devsettings/system/HVIPCTurnTimeZoneSettingViewController.h"
#include "app/devsettings/system/HVIPCTurnVersionViewController.h"
#include "app/devsettings/system/HVTimeViewController.h"
#include "app/devsettings/system/HVTimeZoneSettingViewController.h"
#include "app/devsettings/system/HVTimeZoneViewController.h"
#include "app/devsettings/system/HVVersionViewController.h"
#include "app/shell/ShellUiPortImpl.h"

namespace {

int intParam(const Json::Value& params, const char* key, int fallback) {
  const Json::Value& v = params.isObject() ? params[key] : Json::Value::nullSingleton();
  return v.isInt() ? v.asInt() : (v.isBool() ? v.asBool() : fallback);
}

}  // namespace

void registerDevSystemScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVTimeViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVTimeViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    return vc;
  });
  ui.registerScreen("HVIPCTurnTimeViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVIPCTurnTimeViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  ui.registerScreen("HVIPCTurnVersionViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVIPCTurnVersionViewController>();
    vc->model = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  // The zone list as a door bell's time page opens it: the zone texts, the bell's zone value and text, its record.
  ui.registerScreen("HVTimeZoneViewController",
                    [](const Json::Value& p, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVTimeZoneViewController>();
                      const Json::Value& params = p.isObject() ? p : Json::Value::nullSingleton();
                      for (const auto& zone : params["zonearray"])
                        if (zone.isString()) vc->zonearray.push_back(zone.asString());
                      vc->deviceModel = screenObject<std::shared_ptr<DeviceInfoModel>>(o, "deviceModel");
                      vc->isBell = params["isBell"].isBool() && params["isBell"].asBool();
                      vc->selectIndex = params["selectIndex"].isInt() ? params["selectIndex"].asInt() : 0;
                      vc->timeZone = params["timeZone"].isString() ? params["timeZone"].asString() : "";
                      return vc;
                    });
  ui.registerScreen("HVTimeZoneSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVTimeZoneSettingViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    return vc;
  });
  ui.registerScreen("HVIPCTurnTimeZoneSettingViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVIPCTurnTimeZoneSettingViewController>();
                      vc->deviceModel = devSettingsRecord(p);
                      vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
                      vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
                      return vc;
                    });
  ui.registerScreen("HVVersionViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVVersionViewController>();
    vc->model = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    return vc;
  });
}
