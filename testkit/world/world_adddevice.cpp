#include "testkit/world/world_adddevice.h"

#include <json/writer.h>

#include <cctype>

#include "platform/media/capture.h"
#include "platform/media/qr_code.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/connectlib/peers.h"
#include "testkit/world/world_wifi.h"

namespace tk::world {

namespace {

// Test values only: the real ones belong to the maker and live outside the source tree.
constexpr const char* kProductSuffix = "Wq7Lm2Z";
constexpr const char* kNumberPrefix = "T3stPrefix0Only9";
constexpr const char* kFamilyUser = "world-family";
constexpr const char* kFamilyPassword = "world-family-pw";

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += s[i] == '+' ? ' ' : s[i];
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
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    at = amp + 1;
  }
  return out;
}

std::string get(const std::map<std::string, std::string>& q, const char* key) {
  auto it = q.find(key);
  return it == q.end() ? "" : it->second;
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool isNew(const std::string& number) { return number == kNewViewer1 || number == kNewViewer2; }

}  // namespace

AddDeviceService::AddDeviceService(Json::Value list, const ToneListener* ears)
    : list_(std::move(list)), ears_(ears), search_("127.0.0.1", 0) {
  // The cat-eye search's probe; C2 answers it once configured, with its number and private information.
  search_.setHandler([this](const LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    static const std::string kProbe = "10000002cateye";
    if (!heard() || std::string(d.data.begin(), d.data.end()) != kProbe) return {};
    return {tk::hv::catEyeAnswer1(kNewViewer2, "timer_count=1;")};
  });
}

bool AddDeviceService::heard() const { return ears_ && ears_->heardHomeWifi(); }

AddDeviceService::~AddDeviceService() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (camera_.joinable()) camera_.join();
}

Json::Value AddDeviceService::checks() {
  Json::Value c(Json::objectValue);
  c["productSuffix"] = kProductSuffix;
  c["numberPrefix"] = kNumberPrefix;
  c["catEyeUser"] = kFamilyUser;
  c["catEyePassword"] = kFamilyPassword;
  return c;
}

std::vector<std::string> AddDeviceService::bound() const {
  std::lock_guard<std::mutex> g(mu_);
  return {bound_.begin(), bound_.end()};
}

Json::Value AddDeviceService::record(const std::string& number) const {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = number;
  r["deviceName"] = number == kNewViewer1 ? kNewViewer1Name : kNewViewer2Name;
  r["deviceUsername"] = kFamilyUser;
  r["devicePassword"] = kFamilyPassword;
  r["deviceAddTime"] = number == kNewViewer1 ? "2026-02-01 10:00:00" : "2026-02-02 10:00:00";
  r["online"] = "1";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "1";
  r["deviceType"] = "cateye";
  r["csSwitch"] = "0";
  r["cloudStorage"] = "0";
  return r;
}

void AddDeviceService::install(const Route& route) {
  auto on = [this, &route](const char* path, HttpServer::Response (AddDeviceService::*answer)(
                                                 const std::map<std::string, std::string>&)) {
    route(path, [this, answer](const HttpServer::Request& r) { return (this->*answer)(queryOf(r.query)); });
  };
  on("/deviceManage/deviceIsBind.do", &AddDeviceService::isBind);
  on("/deviceManage/deviceOnlineList.do", &AddDeviceService::onlineList);
  on("/deviceManage/deviceInfoList.do", &AddDeviceService::infoList);
  on("/deviceManage/deviceConf_Net.do", &AddDeviceService::confNet);
  on("/deviceManage/deviceuserBind.do", &AddDeviceService::userBind);
  on("/deviceManage/deviceResetBind.do", &AddDeviceService::resetBind);
  route("/deviceManage/deviceShareAdd.do", [](const HttpServer::Request&) { return webOk("{}"); });
  route("/csManage/csFreeOpen.do", [](const HttpServer::Request&) { return webOk(R"({"isOpen": 0})"); });
  route("/group/defaultDevices", [this](const HttpServer::Request&) { return defaultDevices(); });
}

HttpServer::Response AddDeviceService::isBind(const std::map<std::string, std::string>& q) {
  const std::string number = get(q, "deviceGuid");
  std::lock_guard<std::mutex> g(mu_);
  // The camera moves on to its next code once the phone asked about the one it shows.
  if (showing_ < codes_.size() && upper(codes_[showing_]).find(upper(number)) != std::string::npos) ++showing_;
  if (bound_.count(upper(number))) return webError("204", "bound to this account");
  for (const auto& r : list_)
    if (r["deviceGuid"].asString() == number) return webError("204", "bound to this account");
  return webOk("{}");
}

HttpServer::Response AddDeviceService::onlineList(const std::map<std::string, std::string>& q) {
  const std::string asked = get(q, "deviceGuidArr");
  Json::Value out(Json::arrayValue);
  std::lock_guard<std::mutex> g(mu_);
  if (isNew(upper(asked))) {
    Json::Value o(Json::objectValue);
    o["deviceGuid"] = upper(asked);
    o["online"] =
        upper(asked) == kNewViewer1 || bound_.count(upper(asked)) > 0 || (upper(asked) == kNewViewer2 && heard());
    out.append(o);
    return webOk(json(out));
  }
  // The home list asks about all of its devices: every one is online.
  for (const auto& r : list_) {
    Json::Value o(Json::objectValue);
    o["deviceGuid"] = r["deviceGuid"];
    o["online"] = true;
    out.append(o);
  }
  for (const auto& n : bound_) {
    Json::Value o(Json::objectValue);
    o["deviceGuid"] = n;
    o["online"] = true;
    out.append(o);
  }
  return webOk(json(out));
}

HttpServer::Response AddDeviceService::infoList(const std::map<std::string, std::string>& q) {
  const std::string asked = upper(get(q, "deviceGuidArr"));
  Json::Value out(Json::arrayValue);
  if (isNew(asked)) {
    out.append(record(asked));
    return webOk(json(out));
  }
  std::lock_guard<std::mutex> g(mu_);
  for (const auto& r : list_) out.append(r);
  for (const auto& n : bound_) out.append(record(n));
  return webOk(json(out));
}

HttpServer::Response AddDeviceService::confNet(const std::map<std::string, std::string>& q) {
  if (get(q, "deviceGuid") == kNewViewer2) return webOk(R"({"netStyle": 1})");
  return webOk("{}");
}

HttpServer::Response AddDeviceService::userBind(const std::map<std::string, std::string>& q) {
  const std::string number = upper(get(q, "deviceGuid"));
  if (!isNew(number)) return webError("201", "unknown device");
  if (get(q, "deviceUsername") != kFamilyUser || get(q, "devicePassword") != kFamilyPassword)
    return webError("206", "wrong device login");
  std::lock_guard<std::mutex> g(mu_);
  bound_.insert(number);
  return webOk("{}");
}

HttpServer::Response AddDeviceService::resetBind(const std::map<std::string, std::string>& q) {
  const std::string number = upper(get(q, "deviceGuid"));
  if (!isNew(number)) return webError("201", "unknown device");
  std::lock_guard<std::mutex> g(mu_);
  bound_.insert(number);
  return webOk("{}");
}

HttpServer::Response AddDeviceService::defaultDevices() {
  Json::Value out = list_;
  std::lock_guard<std::mutex> g(mu_);
  for (const auto& n : bound_) out.append(record(n));
  return webOk(json(out));
}

void AddDeviceService::startCamera(std::vector<std::string> codes) {
  {
    std::lock_guard<std::mutex> g(mu_);
    codes_ = std::move(codes);
    showing_ = 0;
  }
  tv::media::setCameraSource(true, true);
  camera_ = std::thread([this] { cameraLoop(); });
}

void AddDeviceService::cameraLoop() {
  std::map<std::string, std::shared_ptr<UIImage>> pictures;
  std::unique_lock<std::mutex> lk(mu_);
  while (!cv_.wait_for(lk, std::chrono::milliseconds(200), [this] { return stop_; })) {
    if (showing_ >= codes_.size()) continue;
    const std::string code = codes_[showing_];
    lk.unlock();
    auto& picture = pictures[code];
    if (!picture) picture = tv::media::qrImage(code, 480);
    tv::media::deliverCameraFrame(picture);
    lk.lock();
  }
}

}  // namespace tk::world
