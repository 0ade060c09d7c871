/*
 * Registers builders for the time, time-zone and version pages under their screen names, so that a
 * page can be opened from a name and a JSON parameter object. Each builder makes a new controller,
 * fills its public fields from the parameters and returns it as a plain UIViewController; it
 * neither shows the page nor keeps a reference to it. Six of the seven take the device record from
 * devSettingsRecord and their numbers through intParam. The door bell's zone list is the
 * exception: it also receives live objects, and takes its record from those.
 */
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
#include "platform/foundation/safe_json.h"

namespace {

// The fallback covers an absent key, a value of another type and a failed conversion. Text is not
// parsed, so "2" for selectLocalChannel gives the fallback 1, while a passed 0 is kept as 0.
int intParam(const Json::Value& params, const char* key, int fallback) {
  const Json::Value& v = safe::objectForKey(params, key);
  return v.isInt() || v.isBool() ? safe::integer<int>(v).value_or(fallback) : fallback;
}

}  // namespace

// The lambdas capture nothing, so they do not depend on this call's locals when they run later.
// The name strings are the lookup keys and must match what callers ask for.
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
    // An absent key reads as 0 and so gives false; any nonzero integer gives true.
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  ui.registerScreen("HVIPCTurnVersionViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVIPCTurnVersionViewController>();
    // The version pages hold their record in model, where the time pages use deviceModel.
    vc->model = devSettingsRecord(p);
    vc->selectLocalChannel = intParam(p, "selectLocalChannel", 1);
    vc->needConnectDev = intParam(p, "needConnectDev", 0) != 0;
    return vc;
  });
  // The zone list as a door bell's time page opens it: the zone texts, the bell's zone value and text, its record.
  ui.registerScreen("HVTimeZoneViewController",
                    [](const Json::Value& p, const ShellUiPort::ScreenObjects& o) -> std::shared_ptr<UIViewController> {
                      auto vc = std::make_shared<HVTimeZoneViewController>();
                      // Parameters that are not an object are read as null, so every field below
                      // takes its default. Both choices are const lvalues, so the reference binds
                      // without a copy.
                      const Json::Value& params = p.isObject() ? p : Json::Value::nullSingleton();
                      // Entries that are not text are dropped and later ones move up: ["A", 5,
                      // "B"] becomes "A", "B".
                      for (const auto& zone : safe::elements(safe::objectForKey(params, "zonearray")))
                        if (zone.isString()) vc->zonearray.push_back(safe::text(zone).value_or(""));
                      vc->deviceModel = screenObject<std::shared_ptr<DeviceInfoModel>>(o, "deviceModel");
                      const Json::Value& bell = safe::objectForKey(params, "isBell");
                      // Only a JSON boolean counts here: the number 1 gives false, unlike
                      // needConnectDev on the other pages.
                      vc->isBell = bell.isBool() && safe::boolean(bell).value_or(false);
                      const Json::Value& index = safe::objectForKey(params, "selectIndex");
                      vc->selectIndex = index.isInt() ? safe::integer<int>(index).value_or(0) : 0;
                      const Json::Value& zone = safe::objectForKey(params, "timeZone");
                      vc->timeZone = zone.isString() ? safe::text(zone).value_or("") : "";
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
