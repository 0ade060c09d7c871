#include "app/gateway/OneSelfDeviceModel.h"

#include <cstdio>

#include "gateway.pb.h"
#include "nwkmgr.pb.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"

namespace {

constexpr uint32_t kHomeAutomation = 260;
constexpr uint32_t kIasZoneDevice = 1026;
constexpr uint32_t kIasZoneCluster = 1280;
constexpr uint32_t kDoorLock = 10;
constexpr uint32_t kOnOffSwitch = 2;
constexpr uint32_t kSmartPlug = 9;

std::string L(const char* key) { return NSLocalizedString(key); }

// Whether `bytes` are well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool validUtf8(const std::string& bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    size_t n = 0;
    uint32_t cp = 0, min = 0;
    if (c < 0x80) {
      ++i;
      continue;
    }
    if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (n >= bytes.size() - i) return false;
    for (size_t k = 1; k <= n; ++k) {
      const auto cc = static_cast<unsigned char>(bytes[i + k]);
      if ((cc & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

}  // namespace

void OneSelfDeviceModel::setIEEE(uint64_t address) {
  IEEE_t = address;
  IEEE = ieeeText(address);
}

std::string OneSelfDeviceModel::ieeeText(uint64_t address) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llX", static_cast<unsigned long long>(address));
  return text;
}

std::string OneSelfDeviceModel::savedName(const std::string& ieee) {
  if (ieee.empty()) return "";
  const Json::Value v = NSUserDefaults::standardUserDefaults().objectForKey(ieee);
  return v.isString() ? safe::text(v).value_or("") : "";
}

void OneSelfDeviceModel::saveName(const std::string& ieee, const std::string& name) {
  if (ieee.empty()) return;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.setObject(name, ieee);
  d.synchronize();
}

void OneSelfDeviceModel::forgetName(const std::string& ieee) {
  if (ieee.empty()) return;
  auto& d = NSUserDefaults::standardUserDefaults();
  d.removeObjectForKey(ieee);
  d.synchronize();
}

std::string OneSelfDeviceModel::displayName() const {
  const std::string saved = savedName(IEEE);
  return saved.empty() ? deviceName.value_or("") : saved;
}

bool OneSelfDeviceModel::typeIs(const char* key) const { return type && *type == L(key); }

bool OneSelfDeviceModel::isLock() const { return typeIs("smart_lock"); }

std::string OneSelfDeviceModel::kindIcon() const {
  static const std::pair<const char*, const char*> kByType[] = {
      {"ProductManagementIntelligentDoor", "IntelligentDoor"},
      {"ProductManagementWaterImmersion", "WaterImmersion"},
      {"ProductManagementHumanInfrared", "HumanInfrared"},
      {"ProductManagementCarbonMonoxideAlarm", "CarbonMonoxideAlarm"},
      {"ProductManagementSmokeAlarm", "SmokeAlarm"},
      {"ProductManagementCombustibleGasAlarm", "CombustibleGasAlarm"},
      {"smart_lock", "icon-door"},
  };
  for (const auto& [key, icon] : kByType)
    if (typeIs(key)) return icon;
  if (deviceId == kOnOffSwitch) return "icon-switch";
  if (deviceId == kSmartPlug) return "icon-Socket";
  if (deviceId == kIasZoneDevice) return "InstancyBtnIcon";
  return "CombustibleGasAlarm";
}

const char* OneSelfDeviceModel::zoneKey(uint32_t zoneType) {
  switch (zoneType) {
    case 13:
      return "ProductManagementHumanInfrared";
    case 21:
      return "ProductManagementIntelligentDoor";
    case 40:
      return "ProductManagementSmokeAlarm";
    case 42:
      return "ProductManagementWaterImmersion";
    case 43:
      return "ProductManagementCombustibleGasAlarm";
    case 32769:
      return "ProductManagementCarbonMonoxideAlarm";
    default:
      return nullptr;
  }
}

std::shared_ptr<OneSelfDeviceModel> OneSelfDeviceModel::fromDeviceList(
    const nw::nwkDeviceInfoEx_t& device, std::vector<std::shared_ptr<OneSelfDeviceModel>>* endpoints) {
  auto r = std::make_shared<OneSelfDeviceModel>();
  r->setIEEE(device.ieeeaddress());
  r->deviceStatus = static_cast<uint8_t>(device.devicestatus() & 0xFF);
  if (device.simpledesclist_size() > 0) {
    const auto& s = device.simpledesclist(0);
    r->ProfileId = static_cast<uint16_t>(s.profileid());
    r->deviceId = static_cast<uint16_t>(s.deviceid());
    r->endpointId = s.endpointid();
    if (s.profileid() == kHomeAutomation && s.deviceid() == kIasZoneDevice) {
      for (const auto& a : s.zclattributelist()) {
        if (a.clusterid() != kIasZoneCluster) continue;
        r->clusterId = static_cast<uint16_t>(kIasZoneCluster);
        r->attribID = static_cast<uint16_t>(a.attributeid());
        if (const char* key = zoneKey(a.attributevalue())) r->type = r->deviceName = L(key);
        break;
      }
    } else if (s.deviceid() == kDoorLock) {
      r->type = r->deviceName = L("smart_lock");
    } else if (s.deviceid() == kOnOffSwitch) {
      r->type = L("智能开关");
    } else if (s.deviceid() == kSmartPlug) {
      r->type = L("智能插座");
    }
    if (device.simpledesclist_size() >= 2 && endpoints) {
      endpoints->clear();
      endpoints->push_back(r);
      for (int i = 1; i < device.simpledesclist_size(); ++i) {
        const auto& e = device.simpledesclist(i);
        auto more = std::make_shared<OneSelfDeviceModel>();
        more->setIEEE(r->IEEE_t);
        more->deviceStatus = r->deviceStatus;
        more->ProfileId = static_cast<uint16_t>(e.profileid());
        more->deviceId = static_cast<uint16_t>(e.deviceid());
        more->endpointId = e.endpointid();
        endpoints->push_back(more);
      }
    }
  }
  if (device.has_deviceattribute() && device.deviceattribute().has_locationdesc()) {
    const std::string& name = device.deviceattribute().locationdesc();
    if (validUtf8(name))
      r->deviceName = name;
    else
      r->deviceName.reset();  // undecodable bytes give no name, not the kind's
  }
  if (!r->deviceName) r->deviceName = L("unknown");
  if (!r->type) r->type = L("unknown");
  return r;
}

std::shared_ptr<OneSelfDeviceModel> OneSelfDeviceModel::fromAnnouncement(const nw::nwkDeviceInfo_t& device) {
  auto r = std::make_shared<OneSelfDeviceModel>();
  r->setIEEE(device.ieeeaddress());
  r->deviceStatus = static_cast<uint8_t>(device.devicestatus() & 0xFF);
  if (device.simpledesclist_size() > 0 && device.simpledesclist(0).deviceid() == kDoorLock) {
    const auto& s = device.simpledesclist(0);
    r->ProfileId = static_cast<uint16_t>(s.profileid());
    r->deviceId = static_cast<uint16_t>(s.deviceid());
    r->endpointId = s.endpointid();
  }
  return r;
}

void OneSelfDeviceModel::takeAttributeReport(const gw::GwDeviceAttributeInd& report) {
  setIEEE(report.srcaddress().ieeeaddr());
  clusterId = static_cast<uint16_t>(report.clusterid() & 0xFFFF);
  endpointId = report.srcaddress().endpointid();
  if (report.attributerecordlist_size() == 0) return;
  const auto& first = report.attributerecordlist(0);
  if (report.clusterid() != kIasZoneCluster || first.attributevalue().empty()) return;
  // One byte holds the zone type's low byte only, so a carbon monoxide alarm (32769) gets no kind here.
  const auto zone = static_cast<int8_t>(first.attributevalue()[0]);
  if (zone > 0)
    if (const char* key = zoneKey(static_cast<uint32_t>(zone))) type = deviceName = L(key);
  attribID = static_cast<uint16_t>(first.attributeid() & 0xFFFF);
}
