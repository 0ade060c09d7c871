/*
 * Plays a door bell towards the phone on two roads: a play server for the connect library, and two
 * web routes that read and write the configuration record. The constructor names the server to
 * both look-up servers and, when a clip is there, attaches a pump that sends the clip's frames
 * through it. The web handlers share the record and the list of writes under one mutex. The side
 * and the pump send through a plain pointer to the server, so both must be gone before it is.
 */
#include "testkit/world/world_ring.h"

#include <json/writer.h>

#include <cstdlib>
#include <filesystem>

#include "testkit/account/fake_web_services.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/rig.h"
#include "testkit/connectlib/wire.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/world/world_bellsettings.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_doorbell.h"
#include "testkit/world/world_media.h"

namespace tk::world {

namespace {

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      // The end pointer tells whether both characters were used: for "%4G" strtol stops after one,
      // so the percent sign is copied unchanged.
      if (end == hex.c_str() + 2) {
        out += char(v);
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

std::map<std::string, std::string> fieldsOf(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t amp = text.find('&', at);
    const std::string part = text.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    // Decoding follows the cut, so "a=1%262" is one field with the value "1&2".
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

}  // namespace

RingSide::RingSide(const std::string& dir, bool clips, hv::LookupServer& lookup, hv::NewLookupServer& newLookup)
    : device_(std::make_unique<hv::PlayDevice>("127.0.0.11")) {
  device_->user = "admin";
  device_->password = "pw";
  const std::string number = DoorbellSide::kNumber;
  // The look-up text is built from the server's own address and port, so the server has to exist
  // first.
  lookup.texts[number] = rig::playAddr(device_->ip(), device_->port());
  newLookup.setType(number, 1);
  device_->keepAtMost(kDeviceLogKeep);
  hv::PlayDevice* d = device_.get();
  side_ = std::make_unique<ConnectDeviceSide>(
      71, 0, ConnectDeviceSide::of(*d), [d](const std::vector<uint8_t>& b) { return d->sendMsg(71, b); },
      DoorbellSide::kName);
  side_->setParam("nChatMode", "2");
  side_->setParam("nMobileQuality", "3");
  // The details page's reads answer the values of the service's details record, each on its own.
  const Json::Value detail = bellDetail();
  const std::pair<int, const char*> infos[] = {
      {4, "IP"}, {6, "nBatteryVal"}, {7, "nNetQuality"}, {8, "GateWay"}, {9, "CloudRecResolution"}};
  for (const auto& [packet, key] : infos) side_->setInfo(packet, detail[key]);
  config_ = Json::Value(Json::objectValue);
  config_["deviceGuid"] = number;
  config_["bEnableWdr"] = 0;
  config_["nDayNightMode"] = 0;
  config_["nRingVolume"] = 5;
  config_["nBellRing"] = 1;
  config_["nBellVolume"] = 60;
  config_["bDismantleAlarmEnable"] = 0;
  // Without clips pump_ stays null and clip_ empty, which makes streams() false; the parameters
  // and the configuration routes work all the same.
  if (!clips) return;
  const std::string clip = (std::filesystem::path(dir) / (number + ".h264")).string();
  std::error_code ec;
  // A clip already in the directory is used again. When one is missing and cannot be made, the
  // bell goes on without a stream.
  if (!std::filesystem::exists(clip, ec) && !makeClip(clip, DoorbellSide::kName, false)) return;
  clip_ = clip;
  pump_ = std::make_unique<ClipPump>(
      clip, false, [d] { return d->count(107); },
      [d](bool key, uint64_t stamp, const std::vector<uint8_t>& frame) {
        // A (re)started stream begins with its header (67): H.264 640x360, 25 frames a second.
        if (stamp == 0) d->sendMsg(67, hv::Out().u64(0).raw(classicStreamHeader(0x10, 640, 360, true, 1)).b);
        // Key frames go out as type 68 with a 32-bit zero ahead of the stamp, other frames as type
        // 69 with the stamp first.
        hv::Out o;
        if (key) o.u32(0);
        o.u64(stamp).raw(frame);
        return d->sendMsg(key ? 68 : 69, o.b);
      });
}

RingSide::~RingSide() {
  pump_.reset();  // its sends use the device
  side_.reset();
}

// Both handlers hold `this`, so the object must outlive their use. A request for another bell
// still gets HTTP status 200; the refusal is in the envelope's result.
void RingSide::install(const Route& route) {
  route("/ThirdService/doorbell/config4APP", [this](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    auto it = q.find("deviceGuid");
    if (it == q.end() || it->second != DoorbellSide::kNumber)
      return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"404","msg":"no such bell"}})");
    // The record is turned into text under the lock, so a write on another thread cannot change it
    // midway.
    std::lock_guard<std::mutex> g(mu_);
    return webOk(json(config_));
  });
  route("/doorbell/modifyConfig", [this](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    auto it = q.find("deviceGuid");
    if (it == q.end() || it->second != DoorbellSide::kNumber)
      return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"404","msg":"no such bell"}})");
    std::lock_guard<std::mutex> g(mu_);
    // The whole decoded query is kept, `sid` and `deviceGuid` included; the loop below leaves
    // those two out of the record.
    writes_.push_back(q);
    for (const auto& [k, v] : q) {
      if (k == "sid" || k == "deviceGuid") continue;
      // Numbers stay numbers, as the record first held them.
      char* end = nullptr;
      const long n = std::strtol(v.c_str(), &end, 10);
      // The test for empty is needed because strtol stops at once on "", right at the terminator,
      // and the value would pass for the number 0. "60" is stored as the number 60, "60a" as text.
      config_[k] = !v.empty() && end && !*end ? Json::Value(Json::Int64(n)) : Json::Value(v);
    }
    return webOk("{}");
  });
}

bool RingSide::streams() const { return pump_ && pump_->ok(); }

std::string RingSide::address() const { return device_->ip() + ":" + std::to_string(device_->port()); }
bool RingSide::talking() const { return side_->talking(); }
std::string RingSide::param(const std::string& key) { return side_->param(key); }
size_t RingSide::count(uint8_t type) const { return device_->count(type); }
// Returns a copy made under the lock, so the caller can walk it while new writes come in.
std::vector<std::map<std::string, std::string>> RingSide::configWrites() const {
  std::lock_guard<std::mutex> g(mu_);
  return writes_;
}
Json::Value RingSide::config() const {
  std::lock_guard<std::mutex> g(mu_);
  return config_;
}

}  // namespace tk::world
