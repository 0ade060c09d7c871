#include "app/devsettings/DevSettingsScreens.h"

#include "app/devices/HVDeviceManager.h"
#include "app/devsettings/HVIPCTurnMemeryManagementViewController.h"
#include "app/devsettings/HVIPCTurnOtherViewController.h"
#include "app/devsettings/HVIPCTurnSettingViewController.h"
#include "app/devsettings/HVIPCTurnSystemControlViewController.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/HVOtherViewController.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/HVSystemControlViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/safe_json.h"

namespace {

int intParam(const Json::Value& params, const char* key, int fallback) {
  const Json::Value& v = safe::objectForKey(params, key);
  return v.isInt() || v.isBool() ? safe::integer<int>(v).value_or(fallback) : fallback;
}

}  // namespace

void registerDevSettingsScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVSettingViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->type = intParam(p, "type", 1);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    if (p.isObject() && safe::objectForKey(p, "deviceParams").isObject())
      vc->deviceParams = safe::objectForKey(p, "deviceParams");
    return vc;
  });
  ui.registerScreen("HVIPCTurnSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVIPCTurnSettingViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->type = intParam(p, "type", 1);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    if (p.isObject() && safe::objectForKey(p, "deviceParams").isObject())
      vc->deviceParams = safe::objectForKey(p, "deviceParams");
    return vc;
  });
  ui.registerScreen("HVIPCTurnOtherViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVIPCTurnOtherViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  ui.registerScreen("HVIPCTurnMemeryManagementViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVIPCTurnMemeryManagementViewController>();
                      vc->deviceModel = devSettingsRecord(p);
                      vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
                      vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
                      return vc;
                    });
  ui.registerScreen("HVMemeryManagementViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVMemeryManagementViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    return vc;
  });
  ui.registerScreen("HVOtherViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVOtherViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->type = intParam(p, "type", 0);
    return vc;
  });
  ui.registerScreen("HVSystemControlViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVSystemControlViewController>();
    vc->deviceModel = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    if (p.isObject()) vc->deviceParams = safe::objectForKey(p, "deviceParams");
    return vc;
  });
  ui.registerScreen("HVIPCTurnSystemControlViewController",
                    [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVIPCTurnSystemControlViewController>();
                      vc->deviceModel = devSettingsRecord(p);
                      vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
                      vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
                      if (p.isObject()) vc->deviceParams = safe::objectForKey(p, "deviceParams");
                      return vc;
                    });
}
