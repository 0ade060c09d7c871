/*
 * Answers two web requests about device firmware from a table of versions per device and the fixed
 * newest version per type. The constructor fills the table from each device's type, `installed`
 * moves an entry on, and `version` reads it for `versionInfo`, both under mu_. `update` keeps to
 * the constants: it compares the version asked about with the newest of the type and looks at no
 * device or session.
 */
#include "testkit/world/world_firmware.h"

#include <cstdlib>
#include <vector>

#include "testkit/account/fake_web_services.h"

namespace tk::world {

namespace {

// The dotted numbers of a version ("2.1.0" -> {2, 1, 0}); empty when it is not one.
std::vector<long> partsOf(const std::string& v) {
  std::vector<long> parts;
  size_t at = 0;
  // `<=` lets a trailing dot give one last empty part, so "2." and "" are refused, as "V2.1.0" is
  // for its letter.
  while (at <= v.size()) {
    size_t dot = v.find('.', at);
    if (dot == std::string::npos) dot = v.size();
    const std::string part = v.substr(at, dot - at);
    if (part.empty() || part.size() > 6 || part.find_first_not_of("0123456789") != std::string::npos) return {};
    parts.push_back(std::strtol(part.c_str(), nullptr, 10));
    at = dot + 1;
  }
  return parts;
}

}  // namespace

FirmwareService::FirmwareService(Holds holds, std::map<std::string, std::string> typeOf)
    : holds_(std::move(holds)), typeOf_(std::move(typeOf)) {
  for (const auto& [number, type] : typeOf_)
    versions_[number] = type == "cateye" ? kCatEyeVersion : type == "bell" ? kBellVersion : kCameraVersion;
}

void FirmwareService::install(const Route& route) {
  route("/deviceManage/deviceVersionInfo.do",
        [this](const HttpServer::Request& r) { return versionInfo(queryOf(r.query)); });
  route("/otherManage/getDeviceUpdate.do", [](const HttpServer::Request& r) { return update(queryOf(r.query)); });
}

void FirmwareService::installed(const std::string& number) {
  // typeOf_ is const, so it is read before the lock; its keys must be in upper case to be found.
  auto it = typeOf_.find(upperText(number));
  if (it == typeOf_.end()) return;
  std::lock_guard<std::mutex> g(mu_);
  versions_[it->first] = std::string("V") + (it->second == "cateye" ? kCatEyeNewest : kCameraNewest);
}

std::string FirmwareService::version(const std::string& number) const {
  std::lock_guard<std::mutex> g(mu_);
  auto it = versions_.find(upperText(number));
  return it == versions_.end() ? "" : it->second;
}

HttpServer::Response FirmwareService::versionInfo(const Query& q) const {
  if (!WorldSession::valid(valueOf(q, "sid"))) return webError("403", "not logged in");
  const std::string number = upperText(valueOf(q, "deviceGuid"));
  if (!holds_ || !holds_(number)) return webError("470", "The device is not on this account");
  const std::string v = version(number);
  if (v.empty()) return webOk("{}");  // a device the firmware service knows nothing of
  Json::Value d(Json::objectValue);
  d["deviceVersion"] = v;
  return webOk(compactJson(d));
}

HttpServer::Response FirmwareService::update(const Query& q) {
  const std::string type = valueOf(q, "deviceType");
  const std::vector<long> asked = partsOf(valueOf(q, "version"));
  if (asked.empty()) return webError("471", "The version is not one");
  const char* newest = type == "cateye" ? kCatEyeNewest : type == "bell" ? kBellVersion : kCameraNewest;
  Json::Value d(Json::objectValue);
  // Vectors compare number by number, so 2.10.0 is newer than 2.2.0, which text order would get
  // wrong. A shorter version that matches so far is older: 2.2 < 2.2.0.
  d["refresh"] = asked < partsOf(newest);
  d["version"] = newest;
  d["log"] = newest;
  return webOk(compactJson(d));
}

}  // namespace tk::world
