/*
 * Builds three cat-eye pages from the loosely typed parameters a screen is opened with. Each
 * factory passes its parameters through record() and channel(), which turn them into a device
 * record and a channel number. Two pages then receive the results as fields, while the album gets
 * them through its own prepare().
 */
#include "app/cateye/storage/StorageScreens.h"

#include "app/cateye/storage/HVCMemeryManagementViewController.h"
#include "app/cateye/storage/HVCatLocalAlbumViewController.h"
#include "app/cateye/storage/face/HVCMemberOfFamilyViewController.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/ShellUiPortImpl.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/safe_json.h"

namespace {

// The device record the opener names: the device list's record of that number, else one made from the
// dictionary given.
std::shared_ptr<DeviceInfoModel> record(const Json::Value& p) {
  if (!p.isObject()) return nullptr;
  // The first pass already settles a top-level deviceGuid that the device list knows, even when
  // neither dictionary was sent.
  for (const char* key : {"deviceModel", "deviceInfoModel"}) {
    const Json::Value& dict = safe::objectForKey(p, key);
    std::string number = cateye::textOf(safe::objectForKey(p, "deviceGuid"));
    if (number.empty()) number = cateye::textOf(cateye::member(dict, "deviceGuid"));
    auto& devices = HVDeviceManager::sharedInstance()->devDict;
    // The list's own record wins over a copy built from the dictionary. An empty number or a null
    // entry counts as not found.
    if (auto it = devices.find(number); !number.empty() && it != devices.end() && it->second) return it->second;
    if (!dict.isObject()) continue;
    auto r = std::make_shared<DeviceInfoModel>();
    r->setValuesForKeysWithDictionary(dict);
    return r;
  }
  return nullptr;
}

int channel(const Json::Value& p) {
  const long ch = cateye::intOf(cateye::member(p, "selectLocalChannel"));
  // Out-of-range numbers are not clamped to the nearest end: 0 and 17 both give 1.
  return ch >= 1 && ch <= 16 ? int(ch) : 1;
}

}  // namespace

void registerCatStorageScreens(ShellUiPortImpl& ui) {
  // The live page's album button: today's lists are asked for as the album comes up.
  ui.registerScreen("HVCatLocalAlbumViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    return HVCatLocalAlbumViewController::prepare(record(p), channel(p));
  });
  ui.registerScreen("HVCMemeryManagementViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVCMemeryManagementViewController>();
    // Null when the parameters name no device.
    vc->deviceModel = record(p);
    vc->selectLocalChannel = channel(p);
    return vc;
  });
  ui.registerScreen("HVCMemberOfFamilyViewController", [](const Json::Value& p) -> std::shared_ptr<UIViewController> {
    auto vc = std::make_shared<HVCMemberOfFamilyViewController>();
    vc->deviceModel = record(p);
    vc->selectLocalChannel = channel(p);
    return vc;
  });
}
