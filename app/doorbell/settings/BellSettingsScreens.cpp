/*
 * Teaches the shell's UI port to build the door-bell pages from a class name and a JSON parameter
 * object. A template makes the factory for most pages: it creates the page, then fills in its
 * record, device model and channel before handing it over. HVBellSettingViewController takes the
 * whole parameter object through its own make() instead.
 */
#include "app/doorbell/settings/BellSettingsScreens.h"

#include "app/devices/DeviceRecordParams.h"
#include "app/doorbell/settings/BellAlarmSetViewController.h"
#include "app/doorbell/settings/BellDeviceDetailViewController.h"
#include "app/doorbell/settings/BellSetDeviceViewController.h"
#include "app/doorbell/settings/BellSetTableViewController.h"
#include "app/doorbell/settings/BellSmartViewController.h"
#include "app/doorbell/settings/BellTimeViewController.h"
#include "app/doorbell/settings/HVBellSettingViewController.h"
#include "app/doorbell/settings/HVShowSettingViewController.h"
#include "app/shell/ShellUiPortImpl.h"
#include "platform/foundation/safe_json.h"

std::shared_ptr<BellConfigRecord> bellRecordParam(const Json::Value& params) {
  auto record = std::make_shared<BellConfigRecord>();
  // The values are copied, so a change stored by a page opened by name does not reach the caller's
  // dictionary. An empty dictionary still sets loaded.
  if (const Json::Value& values = safe::objectForKey(params, "paramMuDic"); values.isObject()) {
    record->values = values;
    record->loaded = true;
  }
  return record;
}

namespace {

// Page needs a default constructor and the three public fields set below, which BellSettingPage
// declares.
template <class Page>
void registerPage(ShellUiPortImpl& ui, const char* name) {
  ui.registerScreen(name, [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<Page>();
    vc->paramMuDic = bellRecordParam(p);
    vc->deviceModel = devSettingsRecord(p);
    const Json::Value& ch = safe::objectForKey(p, "selectLocalChannel");
    // An absent channel, or one given as text such as "2", becomes channel 1; the integer 2 stays
    // 2.
    vc->selectLocalChannel = ch.isInt() ? safe::integer<int32_t>(ch).value_or(1) : 1;
    return vc;
  });
}

}  // namespace

void registerBellSettingsScreens(ShellUiPortImpl& ui) {
  ui.registerScreen("HVBellSettingViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    return HVBellSettingViewController::make(p);
  });
  registerPage<BellSetTableViewController>(ui, "BellSetTableViewController");
  registerPage<BellAlarmSetViewController>(ui, "BellAlarmSetViewController");
  registerPage<BellDeviceDetailViewController>(ui, "BellDeviceDetailViewController");
  registerPage<BellTimeViewController>(ui, "BellTimeViewController");
  registerPage<BellSetDeviceViewController>(ui, "BellSetDeviceViewController");
  registerPage<BellSmartViewController>(ui, "BellSmartViewController");
  registerPage<HVShowSettingViewController>(ui, "HVShowSettingViewController");
}
