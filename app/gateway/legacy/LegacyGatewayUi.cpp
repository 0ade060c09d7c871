#include "app/gateway/legacy/LegacyGatewayUi.h"

#include <algorithm>
#include <cstdio>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/gateway/client/GatewayWire.h"
#include "app/gateway/legacy/GatewayKeys.h"
#include "app/shell/AppDelegate.h"
#include "app/uikit/QLKAlertHelper.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"

namespace gwlegacy {

NSUserDefaults& defaults() { return NSUserDefaults::standardUserDefaults(); }
std::string T(const std::string& key) { return NSLocalizedString(key); }
void toast(const std::string& text) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(text); }

double unit() {
  const CGSize s = UIScreen::mainScreen().bounds().size;
  return std::min(s.width, s.height) / 720;
}

bool tallScreen() {
  const CGSize s = UIScreen::profile().pixels;
  auto is = [&](double w, double h) { return s.width == w && s.height == h; };
  return is(1125, 2436) || is(828, 1792) || is(1242, 2688);
}

double pageHeight() { return UIScreen::mainScreen().bounds().size.height - (tallScreen() ? 88 : 64); }

std::string sessionId() { return AccountSessionStore::userSession(); }

std::string thirdServiceURL(const std::string& path, bool carriesPassword) {
  const std::string host = defaults().stringForKey(kThirdService);
  const std::string name = host.substr(0, host.rfind(':') == std::string::npos ? host.size() : host.rfind(':'));
  const bool local = name == "localhost" || name.rfind("127.", 0) == 0 || name == "[::1]";
  if (carriesPassword && !local) return "https://" + host + path;
  return (defaults().boolForKey("webServiceHTTPS") ? "https://" : "http://") + host + path;
}

void setBackAction(UIViewController& page, std::function<void()> action) {
  for (const auto& item : page.navigationItem().leftBarButtonItems) {
    auto button = item ? std::dynamic_pointer_cast<UIControl>(item->customView) : nullptr;
    if (!button) continue;
    button->removeTarget(nullptr);
    button->addAction([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
  }
}

void pushScreen(UIViewController& from, const std::string& name, const Json::Value& params, bool animated) {
  std::shared_ptr<UIViewController> vc;
  if (auto app = AppDelegate::shared()) vc = app->ui().makeScreen(name, params);
  if (!vc) vc = std::make_shared<ShellNamedScreen>(name, params);
  vc->hidesBottomBarWhenPushed = true;
  if (auto nav = from.navigationController()) nav->pushViewController(vc, animated);
}

std::shared_ptr<gwclient::GatewayClientIf> client() { return gwclient::sharedClient(); }

void storeDeviceIdentity(const GatewayDeviceRecord& record) {
  Json::Value entry(Json::objectValue);
  const auto& s = record.serial;
  entry["snid"] = gwclient::validUtf8(s.data(), s.size());
  entry["uid"] = std::to_string(int32_t(record.uid));
  defaults().setObject(entry, deviceInfoKey(record.ieeeText()));
  defaults().synchronize();
}

std::optional<std::string> storedName(const std::string& ieeeText) {
  const Json::Value v = defaults().objectForKey(ieeeText);
  if (!v.isString()) return std::nullopt;
  return safe::text(v);
}

std::string kindText(const std::string& kind) { return kind.empty() ? kind : T(kind); }

std::string shownName(const GatewayDeviceRecord& r) {
  const std::string name = storedName(r.ieeeText()).value_or(r.name);
  return !name.empty() && name == r.type ? kindText(name) : name;
}

Json::Value recordJson(const GatewayDeviceRecord& r) {
  Json::Value v(Json::objectValue);
  v["networkAddress"] = r.networkAddress;
  v["endpoint"] = r.endpoint;
  v["profileId"] = r.profileId;
  v["deviceId"] = r.deviceId;
  v["uid"] = r.uid;
  v["ieee"] = r.ieeeText();
  v["serial"] = r.serialText();
  v["name"] = r.name;
  v["type"] = r.type;
  v["deviceStatus"] = r.deviceStatus;
  v["deviceState"] = r.deviceState;
  v["zoneType"] = r.zoneType;
  v["sensorData"] = r.sensorData;
  return v;
}

std::optional<GatewayDeviceRecord> recordFromJson(const Json::Value& v) {
  const Json::Value& ieeeValue = safe::objectForKey(v, "ieee");
  const std::string ieee = ieeeValue.isString() ? safe::text(ieeeValue).value_or("") : "";
  if (ieee.size() != 16) return std::nullopt;
  auto num = [&](const char* key, uint32_t max) -> uint32_t {
    const Json::Value& n = safe::objectForKey(v, key);
    return n.isUInt() ? safe::integer<uint32_t>(n, 0, max).value_or(0) : 0;
  };
  GatewayDeviceRecord r;
  for (size_t i = 0; i < 8; ++i) {
    unsigned byte = 0;
    if (std::sscanf(ieee.c_str() + 2 * i, "%2x", &byte) != 1) return std::nullopt;
    r.ieee[i] = uint8_t(byte);
  }
  r.networkAddress = uint16_t(num("networkAddress", 0xFFFF));
  r.endpoint = uint8_t(num("endpoint", 0xFF));
  r.profileId = uint16_t(num("profileId", 0xFFFF));
  r.deviceId = uint16_t(num("deviceId", 0xFFFF));
  r.uid = num("uid", 0xFFFFFFFF);
  const std::string serial = textOf(safe::objectForKey(v, "serial"));
  r.serial.assign(serial.begin(), serial.end());
  r.name = textOf(safe::objectForKey(v, "name"));
  r.type = textOf(safe::objectForKey(v, "type"));
  r.deviceStatus = uint8_t(num("deviceStatus", 0xFF));
  r.deviceState = uint8_t(num("deviceState", 0xFF));
  r.zoneType = uint16_t(num("zoneType", 0xFFFF));
  r.sensorData = num("sensorData", 0xFFFFFFFF);
  return r;
}

std::shared_ptr<DeviceInfoModel> modelFromJson(const Json::Value& value) {
  if (!value.isObject()) return nullptr;
  auto m = std::make_shared<DeviceInfoModel>();
  m->setValuesForKeysWithDictionary(value);
  return m;
}

std::string formatText(const std::string& format, const std::string& arg) {
  size_t at = format.find("%@");
  if (at == std::string::npos) at = format.find("%d");
  if (at == std::string::npos) return format + arg;
  return format.substr(0, at) + arg + format.substr(at + 2);
}

std::string textOf(const Json::Value& v) {
  if (v.isString() || v.isIntegral()) return safe::text(v).value_or("");
  return "";
}

bool truthOf(const Json::Value& v) {
  if (v.isBool() || v.isNumeric()) return safe::number(v).value_or(0) != 0;
  if (v.isString()) return DeviceInfoModel::textIsTrue(safe::text(v).value_or(""));
  return false;
}

}  // namespace gwlegacy
