/*
 * Connects screen names with functions that build the pages from the opener's JSON parameters.
 * Each device page gets its record through recordFromParams and its numbers through intParam, so
 * missing parameters fall back in one place. Pages that need just the record and channel share the
 * registerPage template; the settings page adds its type and device parameters, and the ring
 * screen parses the JSON itself.
 */
#include "app/cateye/CatEyeScreens.h"

#include "app/cateye/HVCAboutCatViewController.h"
#include "app/cateye/HVCAlarmSettingViewController.h"
#include "app/cateye/HVCBindGateWayViewController.h"
#include "app/cateye/HVCSettingViewController.h"
#include "app/cateye/HVSmartSettingViewController.h"
#include "app/cateye/HVSmartViewController.h"
#include "app/cateye/storage/StorageScreens.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/safe_json.h"

namespace cateye {

// The number at the top level goes before the one inside the dictionary. A record found in devDict
// is returned as the shared object, so changing it changes the list's; a newly made one is not
// added to the list.
std::shared_ptr<DeviceInfoModel> recordFromParams(const Json::Value& params) {
  if (!params.isObject()) return nullptr;
  const Json::Value& dict = safe::objectForKey(params, "deviceModel");
  std::string number = textOf(safe::objectForKey(params, "deviceGuid"));
  if (number.empty()) number = textOf(member(dict, "deviceGuid"));
  auto& devices = HVDeviceManager::sharedInstance()->devDict;
  if (auto it = devices.find(number); it != devices.end() && it->second) return it->second;
  if (!dict.isObject()) return nullptr;
  auto record = std::make_shared<DeviceInfoModel>();
  record->setValuesForKeysWithDictionary(dict);
  return record;
}

// The fallback covers a missing or null value; anything else goes through intOf and is narrowed to
// int.
int intParam(const Json::Value& params, const char* key, int fallback) {
  const Json::Value& v = member(params, key);
  if (v.isNull()) return fallback;
  return int(intOf(v));
}

}  // namespace cateye

namespace {

// A cat-eye settings page: the device record and the local channel from the opener.
template <class Page>
void registerPage(ShellUiPortImpl& ui, const char* name) {
  // deviceModel may be null here, when the parameters name no listed device and carry no
  // dictionary.
  ui.registerScreen(name, [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<Page>();
    vc->deviceModel = cateye::recordFromParams(p);
    vc->selectLocalChannel = cateye::intParam(p, "selectLocalChannel", 1);
    return vc;
  });
}

}  // namespace

void registerCatEyeScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVSmartViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    return HVSmartViewController::make(p);
  });
  ui.registerScreen("HVCSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVCSettingViewController>();
    vc->deviceModel = cateye::recordFromParams(p);
    vc->type = cateye::intParam(p, "type", 1);
    vc->selectLocalChannel = cateye::intParam(p, "selectLocalChannel", 1);
    // Handed on as raw JSON, unlike the converted fields above.
    vc->deviceParams = cateye::member(p, "deviceParams");
    return vc;
  });
  registerPage<HVCAlarmSettingViewController>(ui, "HVCAlarmSettingViewController");
  registerPage<HVSmartSettingViewController>(ui, "HVSmartSettingViewController");
  registerPage<HVCAboutCatViewController>(ui, "HVCAboutCatViewController");
  registerPage<HVCBindGateWayViewController>(ui, "HVCBindGateWayViewController");
  ui.registerScreen("HVCBindGateWayExplainViewController", [](const Json::Value&) -> std::shared_ptr<UIViewController> {
    return std::make_shared<HVCBindGateWayExplainViewController>();
  });
  registerCatStorageScreens(ui);
}
