#include "testkit/world/world_gwclient.h"

#include <json/writer.h>

#include <cctype>
#include <cstdio>
#include <map>

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/gateway/fake_gateway.h"

namespace tk::world {

namespace {

std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%' && i + 2 < s.size()) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

std::map<std::string, std::string> queryOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(at, amp - at);
    const size_t eq = part.find('=');
    if (eq != std::string::npos) out[decode(part.substr(0, eq))] = decode(part.substr(eq + 1));
    at = amp + 1;
  }
  return out;
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

Json::Value dataOf(const HttpServer::Response& r) {
  return safe::at(safe::parseObject(r.body).value_or(Json::Value()), "root", "data");
}

gw::FakeSubDevice lock() {
  gw::FakeSubDevice d;
  d.address = 0x1A2B;
  d.endpoint = 1;
  d.deviceId = 0x000A;
  d.ieee = {0x00, 0x12, 0x4B, 0x00, 0x1A, 0x2B, 0x3C, 0x01};
  const std::string serial = "FB56-LOCK01";
  d.serial.assign(serial.begin(), serial.end());
  d.pin = {1, 2, 3, 4, 5, 6};
  return d;
}

gw::FakeSubDevice contact() {
  gw::FakeSubDevice d;
  d.address = 0x2C3D;
  d.endpoint = 1;
  d.deviceId = 0x0402;
  d.zone = 0x0015;
  d.ieee = {0x00, 0x12, 0x4B, 0x00, 0x2C, 0x3D, 0x4E, 0x02};
  return d;
}

gw::FakeSubDevice presence() {
  gw::FakeSubDevice d;
  d.address = 0x3E4F;
  d.endpoint = 1;
  d.deviceId = 0x0107;
  d.ieee = {0x00, 0x12, 0x4B, 0x00, 0x3E, 0x4F, 0x5A, 0x03};
  return d;
}

}  // namespace

LegacyGatewaySide::LegacyGatewaySide() : server_(std::make_unique<gw::FakeGatewayServer>(kHost)) {
  gw::FakeGatewayServer::Behaviour b;
  b.model = true;
  b.acceptedLogin = std::string(kAccount) + " " + kPassword;
  server_->setBehaviour(b);
  server_->setDevices({lock(), contact()});
  server_->setJoining({presence()});
}

LegacyGatewaySide::~LegacyGatewaySide() = default;

bool LegacyGatewaySide::ok() const { return server_->ok(); }
gw::FakeGatewayServer& LegacyGatewaySide::server() { return *server_; }

Json::Value LegacyGatewaySide::settings() const {
  Json::Value s(Json::objectValue);
  s["serverHost"] = kHost;
  s["serverPort"] = server_->port();
  return s;
}

bool LegacyGatewaySide::bound() const {
  std::lock_guard lock(mu_);
  return bound_;
}

std::vector<std::string> LegacyGatewaySide::calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

void LegacyGatewaySide::note(const HttpServer::Request& r) {
  std::lock_guard lock(mu_);
  calls_.push_back(r.path + "?" + r.query);
}

Json::Value LegacyGatewaySide::record() const {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = kAccount;
  r["deviceName"] = kName;
  r["deviceType"] = "gateWay";
  r["deviceUsername"] = kAccount;
  r["devicePassword"] = kPassword;
  r["deviceAddTime"] = "2026-02-01 10:00:00";
  r["online"] = "1";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "0";
  return r;
}

bool LegacyGatewaySide::mine(const HttpServer::Request& r) {
  const auto q = queryOf(r.query);
  for (const char* k : {"deviceGuid", "gwId"}) {
    auto it = q.find(k);
    if (it == q.end()) continue;
    std::string id = it->second;
    for (auto& c : id) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (id == kAccount) return true;
    for (const auto& d : {lock(), contact(), presence()}) {
      std::string hex;
      for (const auto b : d.ieee) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", unsigned(b) & 0xFF);
        hex += two;
      }
      if (id == hex) return true;
    }
  }
  return false;
}

void LegacyGatewaySide::install(const Route& routeTo) {
  // Kept by path, so that the stand-alone gateway's answers on the same paths can be shared (see share()).
  auto route = [this, &routeTo](const std::string& path, HttpServer::Handler h) {
    own_[path] = h;
    routeTo(path, std::move(h));
  };
  route("/gateWay/gateWayBind", [this](const HttpServer::Request& r) {
    note(r);
    const auto q = queryOf(r.query);
    auto value = [&](const char* k) { return q.count(k) ? q.at(k) : std::string(); };
    if (value("username") != kAccount || value("password") != kPassword) return webError("500", "bind refused");
    std::lock_guard lock(mu_);
    bound_ = true;
    return webOk("{}");
  });
  for (const char* path : {"/gateWay/deviceBind", "/gateWay/releaseBind", "/gateWay/lcBind", "/gateWay/lcRelease",
                           "/gateWay/deviceModify.do"})
    route(path, [this](const HttpServer::Request& r) {
      note(r);
      return webOk("{}");
    });
  route("/gateWay/binderDevice", [this](const HttpServer::Request& r) {
    note(r);
    return webOk("{}");
  });
  route("/gateWay/GetLockTime", [this](const HttpServer::Request& r) {
    note(r);
    std::lock_guard lock(mu_);
    Json::Value d(Json::objectValue);
    d["alarmSwitch"] = alarmSwitch_;
    d["startTime"] = start_;
    d["endTime"] = end_;
    return webOk(json(d));
  });
  route("/gateWay/modifyLockSwitch", [this](const HttpServer::Request& r) {
    note(r);
    const auto q = queryOf(r.query);
    std::lock_guard lock(mu_);
    alarmSwitch_ = q.count("switch") && q.at("switch") == "1";
    return webOk("{}");
  });
  route("/gateWay/modifyLockTime", [this](const HttpServer::Request& r) {
    note(r);
    const auto q = queryOf(r.query);
    std::lock_guard lock(mu_);
    if (q.count("startTime")) start_ = q.at("startTime");
    if (q.count("endTime")) end_ = q.at("endTime");
    return webOk("{}");
  });
}

HttpServer::Handler LegacyGatewaySide::share(const std::string& path, HttpServer::Handler inner) {
  if (auto it = own_.find(path); it != own_.end()) {
    return
        [mineHandler = it->second, inner](const HttpServer::Request& r) { return mine(r) ? mineHandler(r) : inner(r); };
  }
  const bool online = path == "/deviceManage/deviceOnlineList.do";
  if (!online && path != "/deviceManage/deviceInfoList.do" && path != "/group/defaultDevices") return inner;
  return [this, inner, online](const HttpServer::Request& r) {
    HttpServer::Response out = inner(r);
    Json::Value data = dataOf(out);
    if (!bound() || !data.isArray()) return out;
    const auto q = queryOf(r.query);
    // A question about other numbers only is answered as it was.
    if (q.count("deviceGuidArr") && !q.at("deviceGuidArr").empty() &&
        q.at("deviceGuidArr").find(kAccount) == std::string::npos)
      return out;
    if (online) {
      Json::Value me(Json::objectValue);
      me["deviceGuid"] = kAccount;
      me["online"] = true;
      data.append(me);
    } else {
      data.append(record());
    }
    return webOk(json(data));
  };
}

}  // namespace tk::world
