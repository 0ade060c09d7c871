// The home screen's LAN address table: the classic and relay-service searches (at once, then every 180 s)
// and the device broadcast listener, all writing `kSearchLanDict` (device number -> {"dvip", "dvport"}).
#include <cstdio>

#include "app/devices/HomeDeviceSdk.h"
#include "app/devices/HomeKeys.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }

// A text or a whole number of a search result as text; "" for anything else.
std::string textOf(const Json::Value& d, const char* key) {
  const Json::Value& v = safe::objectForKey(d, key);
  return v.isString() || v.isIntegral() ? safe::text(v).value_or("") : "";
}

// A port as the table keeps it from a search: decimal text; one that is no port reads as none, "0".
std::string portText(const Json::Value& d, const char* key) {
  return std::to_string(safe::integer<int>(d, key, 0, 65535).value_or(0));
}

// An address found by a search: [ip, port text].
Json::Value address(const std::string& ip, const std::string& port) {
  Json::Value a(Json::arrayValue);
  a.append(ip);
  a.append(port);
  return a;
}

}  // namespace

void DEMOHomeViewController::startLanSearchDeviceTimer() {
  stopTimer();
  std::weak_ptr<DEMOHomeViewController> weak = me();
  lanSerchtimer =
      NSTimer::scheduledTimerWithTimeInterval(home::kLanSearchSeconds, true, [weak](const std::shared_ptr<NSTimer>&) {
        if (auto s = weak.lock()) s->StartLANSerchAllDevice();
      });
  lanSerchtimer->fire();
}

void DEMOHomeViewController::stopTimer() {
  if (lanSerchtimer && lanSerchtimer->isValid()) lanSerchtimer->invalidate();
  lanSerchtimer.reset();
}

void DEMOHomeViewController::StartLANSerchAllDevice() {
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_global_queue(0, 0), [weak] {
    if (auto s = weak.lock()) s->setLanSearch();
  });
}

void DEMOHomeViewController::setLanSearch() {
  auto sdk = HomeDeviceSdk::shared();
  auto self = me();
  sdk->setQlkLanSearchDelegate(std::static_pointer_cast<QLKLanSearchDelegate>(self));
  sdk->QLKLanSearchAllDeviceWithConstyle(0);
  sdk->setVTLDeviceSearchDelegate(std::static_pointer_cast<VTLDeviceSearchDelegate>(self));
  sdk->VTLSearchDeviceWithDeviceType(0, 1000);
}

void DEMOHomeViewController::startBCBroadcast() {
  auto sdk = HomeDeviceSdk::shared();
  sdk->setNbrBroadDelegate(std::static_pointer_cast<QLKBCbroadcastDelegate>(me()));
  sdk->startBroadcastSelfServer(home::kBroadcastLocalPort, home::kBroadcastDevicePort);
}

void DEMOHomeViewController::stopBCBroadcast() {
  auto sdk = HomeDeviceSdk::shared();
  sdk->setNbrBroadDelegate({});
  sdk->stopBroadcastSelfServer();
}

void DEMOHomeViewController::QLKLancSearchDeviceCallBack(const Json::Value& devices) {
  std::vector<std::pair<std::string, Json::Value>> found;
  if (devices.isArray())
    for (const auto& d : devices)
      if (d.isObject()) found.push_back({textOf(d, "dguid"), address(textOf(d, "dvip"), portText(d, "dvport"))});
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, found] {
    if (auto s = weak.lock()) s->storeSearchResults(found);
  });
}

void DEMOHomeViewController::VTLSearchDeviceCallback(const Json::Value& devices) {
  std::vector<std::pair<std::string, Json::Value>> found;
  if (devices.isArray())
    for (const auto& d : devices)
      if (d.isObject()) found.push_back({textOf(d, "eid"), address(textOf(d, "ip"), portText(d, "trans_port"))});
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, found] {
    if (auto s = weak.lock()) s->storeSearchResults(found);
  });
}

// All writers of the table run here, on the main queue, one after the other, so none overwrites what another
// has just added. A search that finds nothing forgets the whole table (the other search's and the broadcasts'
// entries too); the next search or broadcast fills it again.
void DEMOHomeViewController::storeSearchResults(const std::vector<std::pair<std::string, Json::Value>>& found) {
  auto& d = defaults();
  if (found.empty()) {
    d.removeObjectForKey(home::kSearchLanDict);
    d.synchronize();
    return;
  }
  Json::Value table = d.dictionaryForKey(home::kSearchLanDict);
  if (!table.isObject()) table = Json::Value(Json::objectValue);
  if (HVNetInfoHelper::getWifiName().value_or("").rfind("IPC-", 0) == 0) return;
  const auto records = HVDeviceManager::sharedInstance()->devDict;
  const bool debug = d.boolForKey(home::kLogDebug);
  for (const auto& [number, address] : found) {
    if (!records.count(number)) continue;
    if (debug) {
      char text[128];
      std::snprintf(text, sizeof text, "广播到%s", number.c_str());
      ProgressHUD::showSuccess(text);
    }
    Json::Value entry(Json::objectValue);
    entry["dvip"] = address[0];
    entry["dvport"] = address[1];
    table[number] = entry;
  }
  d.setObject(table, home::kSearchLanDict);
  d.synchronize();
  // The rows show the addresses in diagnostic mode: show the new ones now rather than at the next list report.
  if (debug && tableview) tableview->reloadData();
}

void DEMOHomeViewController::broadCast(const Json::Value& message) {
  if (!message.isObject()) return;
  const long type =
      safe::objectForKey(message, "newtype").isNumeric() ? safe::integer<long>(message, "newtype").value_or(0) : 0;
  if (type == home::kCatWakeUpType) {
    const bool showToast = defaults().boolForKey(home::kShowSetHelp);
    dispatch_async(dispatch_get_main_queue(), [showToast] {
      if (showToast) ProgressHUD::showSuccess(NSLocalizedString("catwakeup"));
      NSNotificationCenter::defaultCenter().postNotificationName(home::kCatCallback);
    });
    return;
  }
  const std::string ip = safe::objectForKey(message, "ip").isString() ? safe::text(message, "ip").value_or("") : "";
  const Json::Value port = safe::objectForKey(message, "port");
  const int portNumber = port.isNumeric() ? safe::integer<int>(port, 0, 65535).value_or(0) : 0;
  static const uint8_t kAnswer[1] = {'0'};
  HomeDeviceSdk::shared()->sendSelfDataOnceFromBC(kAnswer, 1, ip, portNumber);
  const std::string number =
      safe::objectForKey(message, "nbrNum").isString() ? safe::text(message, "nbrNum").value_or("") : "";
  if (number.empty()) return;
  std::weak_ptr<DEMOHomeViewController> weak = me();
  dispatch_async(dispatch_get_main_queue(), [weak, number, ip, port] {
    auto s = weak.lock();
    if (!s) return;
    // Only the user's own devices get an address: a broadcast naming any other number is answered, not stored.
    if (!HVDeviceManager::sharedInstance()->devDict.count(number)) return;
    auto& d = defaults();
    Json::Value table = d.dictionaryForKey(home::kSearchLanDict);
    if (!table.isObject()) table = Json::Value(Json::objectValue);
    Json::Value entry(Json::objectValue);
    entry["dvip"] = ip;
    entry["dvport"] = port;
    table[number] = entry;
    d.setObject(table, home::kSearchLanDict);
    d.synchronize();
  });
}
