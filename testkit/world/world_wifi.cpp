#include "testkit/world/world_wifi.h"

#include <json/writer.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <map>
#include <set>
#include <sstream>

#include "platform/audio/null_device.h"
#include "platform/base/crypto.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/platform3/dnssd_responder.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/wifi/air_decoders.h"
#include "testkit/world/world.h"
#include "testkit/world/world_media.h"

namespace tk::world {

namespace {

// The sound-wave transform constants N's firmware shares with the phone in this world (test values).
constexpr uint32_t kSoundExponent = 769;
constexpr uint32_t kSoundModulus = 16777259;
constexpr int kRate = 44100;
constexpr size_t kChord = 882;                    // samples of one chord at 44.1 kHz
constexpr size_t kMaxHeard = size_t(kRate) * 30;  // N keeps the last 30 s it heard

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

std::string queryValue(const std::string& query, const std::string& key) {
  size_t at = 0;
  while (at <= query.size()) {
    size_t amp = query.find('&', at);
    if (amp == std::string::npos) amp = query.size();
    const std::string part = query.substr(at, amp - at);
    const size_t eq = part.find('=');
    if (eq != std::string::npos && decode(part.substr(0, eq)) == key) return decode(part.substr(eq + 1));
    at = amp + 1;
  }
  return "";
}

std::string listOf(const Json::Value& one) {
  Json::Value list(Json::arrayValue);
  list.append(one);
  return json(list);
}

std::string upper(std::string s) {
  for (auto& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The "data" of a web answer of the fake services, or null when it is not one.
Json::Value dataOf(const HttpServer::Response& r) {
  const Json::Value root = safe::parse(r.body).value_or(Json::Value());
  if (!safe::objectForKey(root, "root").isObject()) return Json::Value();
  return safe::at(root, "root", "data");
}

// One signal of the tones within what was heard: the rows tell the signal's length, the decoder then reads
// that stretch alone (the phone plays its signals back to back).
std::string decodeTones(const std::vector<int16_t>& samples) {
  size_t start = 0;
  while (start < samples.size() && samples[start] == 0) ++start;
  if (start >= samples.size()) return "";
  start = start > 0 ? start - 1 : 0;
  const std::vector<int16_t> from(samples.begin() + long(start), samples.end());
  const auto rows = tk::wifi::hearSoundWave(from, kSoundExponent, kSoundModulus).rows;
  if (rows.size() < 8 || rows[0] != 294 || rows[1] != 294) return "";
  for (size_t k = 2; k < 5; ++k)
    if (rows[k] < 48 || rows[k] > 57) return "";
  const size_t count = size_t((rows[2] - 48) * 100 + (rows[3] - 48) * 10 + (rows[4] - 48));
  // Where the signal's last chord ends: each chord begins at its first sound, as the listener walks them.
  size_t end = 0;
  for (size_t k = 0; k < count; ++k) {
    while (end < from.size() && from[end] == 0) ++end;
    if (end >= from.size()) return "";
    end = (end > 0 ? end - 1 : 0) + kChord;
  }
  if (end > from.size()) return "";
  const std::vector<int16_t> one(from.begin(), from.begin() + long(end));
  const auto heard = tk::wifi::hearSoundWave(one, kSoundExponent, kSoundModulus);
  return heard.crcOk ? heard.text : "";
}

}  // namespace

ToneListener::~ToneListener() {
  {
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (listener_.joinable()) listener_.join();
  if (started_) {
    tv::audio::clearNullDeviceHooks();
    tv::NetworkInfo::setWifiSetting("", "");
  }
  if (pinned_) tv::NetworkInfo::unpin();
}

std::string WifiSide::printedCode() const {
  // Cloud code (12, zero-padded number), device type 001, the add method, style 0 (classic).
  const std::string number = camera_.number;
  const std::string head = std::string(12 - number.size(), '0') + number + "001" + std::to_string(camera_.method) + "0";
  return head + "-" + tv::md5Hex(head + productSuffix_).substr(0, 6);
}

Json::Value WifiSide::signalSettings() {
  Json::Value s(Json::objectValue);
  s["soundExponent"] = kSoundExponent;
  s["soundModulus"] = kSoundModulus;
  s["smartConnectionKey"] = "TestSmartKey0001";
  s["addressSenderKey"] = "000102030405060708090a0b0c0d0e0f";
  s["qrScrambleKey"] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789Ab";
  s["hotspotUser"] = "world-hotspot";
  s["hotspotPassword"] = "world-hotspot-pw";
  // The length-code sender's listeners on loopback, on ports of their own.
  s["lengthCodeBindHost"] = "127.0.0.1";
  s["lengthCodeListenPort"] = 0;
  s["lengthCodeStatusPort"] = 0;
  return s;
}

void ToneListener::start(bool wifiInterface) {
  started_ = true;
  // Where the machine tells no Wi-Fi (headless runs), the phone is on the home one.
  tv::NetworkInfo::setWifiSetting(kSsid, "a4:56:2:1b:5:e");
  if (wifiInterface) {
    tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
    tv::NetworkInterface en0;
    en0.name = "en0";
    en0.index = unsigned(net.interfaces.size() + 1);
    en0.up = en0.running = en0.wireless = true;
    en0.ipv4.push_back({"127.0.0.1", "255.0.0.0", ""});
    net.interfaces.push_back(en0);
    net.wifiSSID = kSsid;
    net.wifiBSSID = "a4:56:2:1b:5:e";
    tv::NetworkInfo::pin(net);
    pinned_ = true;
  }
  tv::audio::setDevice(tv::audio::Device::Null);
  tv::audio::NullDeviceHooks hooks;
  hooks.played = [this](const int16_t* s, size_t n, uint32_t rate, int64_t) {
    if (rate != uint32_t(kRate)) return;
    std::lock_guard<std::mutex> g(mu_);
    if (!heard_.empty()) return;
    heardSamples_.insert(heardSamples_.end(), s, s + n);
    if (heardSamples_.size() > kMaxHeard)
      heardSamples_.erase(heardSamples_.begin(), heardSamples_.begin() + long(heardSamples_.size() - kMaxHeard));
  };
  tv::audio::setNullDeviceHooks(std::move(hooks));
  listener_ = std::thread([this] { listen(); });
}

void ToneListener::listen() {
  size_t tried = 0;
  std::unique_lock<std::mutex> lk(mu_);
  while (!cv_.wait_for(lk, std::chrono::milliseconds(500), [this] { return stop_; })) {
    if (!heard_.empty() || heardSamples_.size() == tried) continue;
    tried = heardSamples_.size();
    // Quiet samples at the end: a signal may be complete. A stretch of silence before it is dropped.
    const std::vector<int16_t> samples = heardSamples_;
    lk.unlock();
    const std::string text = decodeTones(samples);
    lk.lock();
    if (!text.empty()) {
      heard_ = text;
      heardSamples_.clear();
    }
  }
}

std::string ToneListener::heardText() const {
  std::lock_guard<std::mutex> g(mu_);
  return heard_;
}

bool ToneListener::heardHomeWifi() const {
  std::lock_guard<std::mutex> g(mu_);
  return heard_ == std::string(kSsid) + ";" + kPassword + ";";
}

WifiSide::WifiSide(std::string productSuffix, const ToneListener& ears, const NewCamera& camera)
    : productSuffix_(std::move(productSuffix)), ears_(ears), camera_(camera) {}

bool WifiSide::bound() const {
  std::lock_guard<std::mutex> g(mu_);
  return bound_;
}

Json::Value WifiSide::record() const {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = camera_.number;
  r["deviceName"] = camera_.name;
  r["deviceUsername"] = "admin";
  r["devicePassword"] = "";
  r["deviceAddTime"] = "2026-03-01 10:00:00";
  r["online"] = "1";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "0";
  r["deviceType"] = "ipc";
  r["csSwitch"] = "0";
  r["cloudStorage"] = "0";
  return r;
}

HttpServer::Handler WifiSide::share(const std::string& path, HttpServer::Handler inner) {
  if (path == "/deviceManage/deviceOnlineList.do") {
    return [this, inner](const HttpServer::Request& r) {
      const std::string asked = upper(queryValue(r.query, "deviceGuidArr"));
      Json::Value me(Json::objectValue);
      me["deviceGuid"] = camera_.number;
      me["online"] = holdsWifi();
      if (asked == camera_.number) return webOk(listOf(me));
      HttpServer::Response out = inner(r);
      Json::Value data = dataOf(out);
      if (!bound() || !data.isArray()) return out;
      data.append(me);
      return webOk(json(data));
    };
  }
  if (path == "/deviceManage/deviceInfoList.do" || path == "/group/defaultDevices") {
    return [this, inner](const HttpServer::Request& r) {
      const std::string asked = upper(queryValue(r.query, "deviceGuidArr"));
      if (asked == camera_.number) return webOk(listOf(record()));
      HttpServer::Response out = inner(r);
      Json::Value data = dataOf(out);
      if (!bound() || !data.isArray()) return out;
      data.append(record());
      return webOk(json(data));
    };
  }
  if (path == "/deviceManage/deviceResetBind.do") {
    return [this, inner](const HttpServer::Request& r) {
      if (upper(queryValue(r.query, "deviceGuid")) != camera_.number) return inner(r);
      std::lock_guard<std::mutex> g(mu_);
      bound_ = true;
      return webOk("{}");
    };
  }
  if (path == "/deviceManage/deviceuserBind.do") {
    // The one-key pages bind the camera with its own login: the reset login it takes on its hotspot.
    return [this, inner](const HttpServer::Request& r) {
      if (upper(queryValue(r.query, "deviceGuid")) != camera_.number) return inner(r);
      if (queryValue(r.query, "sid").empty()) return webError("403", "no session");
      if (queryValue(r.query, "deviceUsername") != "admin" || !queryValue(r.query, "devicePassword").empty())
        return webError("206", "wrong device login");
      std::lock_guard<std::mutex> g(mu_);
      bound_ = true;
      return webOk("{}");
    };
  }
  if (path == "/csManage/csFreeOpen.do" && camera_.trial) {
    // The free cloud trial of a camera bound a moment ago.
    return [this, inner](const HttpServer::Request& r) {
      if (upper(queryValue(r.query, "deviceGuid")) != camera_.number) return inner(r);
      if (queryValue(r.query, "sid").empty()) return webError("403", "no session");
      std::lock_guard<std::mutex> g(mu_);
      if (!bound_) return webOk(R"({"isOpen":0})");
      if (!trialEnds_) trialEnds_ = phoneNow() + kTrialDays * 24 * 3600;
      return webOk(R"({"isOpen":1})");
    };
  }
  if (path == "/csManage/csDetail.do" && camera_.trial) {
    // Once granted, the trial is an open service of its days, as the cloud centre reads it.
    return [this, inner](const HttpServer::Request& r) {
      if (upper(queryValue(r.query, "deviceGuid")) != camera_.number) return inner(r);
      std::time_t ends = 0;
      {
        std::lock_guard<std::mutex> g(mu_);
        ends = trialEnds_;
      }
      if (!ends) return inner(r);
      if (queryValue(r.query, "sid").empty()) return webError("403", "no session");
      std::tm local{};
      localtime_r(&ends, &local);
      char day[16];
      std::strftime(day, sizeof day, "%Y-%m-%d", &local);
      Json::Value d(Json::objectValue);
      d["status"] = 1;
      d["csPay"] = 0;
      d["deadLineDate"] = day;
      d["timeInterval"] = std::to_string(kTrialDays);
      d["saveDuration"] = std::to_string(kTrialSaveDays);
      return webOk(json(d));
    };
  }
  return inner;
}

std::vector<std::vector<uint8_t>> WifiSide::lanAnswer(const std::vector<uint8_t>& request, int port) const {
  // A search request: first word 1 (little-endian); N answers once it is on the home Wi-Fi.
  if (request.size() < 21 || request[0] != 1 || request[1] || request[2] || request[3] || !holdsWifi()) return {};
  LanReply reply;
  reply.number = int32_t(camera_.digits);
  reply.channels = 1;
  reply.port = port;
  reply.group = "AB";
  reply.name = camera_.name;
  return {lanReplyBytes(reply)};
}

DeviceScript LegacyCameraLink::script() {
  DeviceScript s = PartnerModeDevice(kUser, kPassword);
  s.checkPassword = false;
  s.passReply.clear();
  s.answerKeepAlive = true;  // the helper's link to the camera stays up
  return s;
}

LegacyCameraLink::LegacyCameraLink(FakeUdtDevice& device, const std::string& clip, std::string user,
                                   std::string password)
    : device_(device), user_(std::move(user)), password_(std::move(password)) {
  if (!clip.empty()) frames_ = clipFrames(clip, false);
  thread_ = std::thread([this] { run(); });
}

LegacyCameraLink::~LegacyCameraLink() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int LegacyCameraLink::logins() const {
  std::lock_guard<std::mutex> lk(mu_);
  return logins_;
}

int LegacyCameraLink::accepted() const {
  std::lock_guard<std::mutex> lk(mu_);
  return accepted_;
}

bool LegacyCameraLink::pause(int ms) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void LegacyCameraLink::run() {
  // One live stream per link that asked for video, as a camera serves each viewer: a link of the phone opening
  // meanwhile (its status link to the device, say) ends none of them; a stream ends when its link closes.
  struct Stream {
    uint32_t stamp = 0;
    uint16_t sequence = 0;
    size_t next = 0;
    long sent = 0;
    std::chrono::steady_clock::time_point start;
  };
  size_t seen = 0;          // messages looked at
  std::set<int> rechecked;  // links that had their version recheck
  std::set<int> loggedIn;   // links whose login was accepted
  std::map<int, Stream> streams;
  uint32_t stamps = 0;  // the newest stamp given: a link that asks again never sees its stamps go back
  while (!pause(streams.empty() ? 20 : 5)) {
    for (const DeviceMsg& m : device_.messagesFrom(seen)) {
      if (m.type == 0x13) rechecked.insert(m.connection);
      if (m.type == 0x71) {
        // The payload holds the user name (its length in `n`) and then the password.
        const size_t userLength = std::min(m.payload.size(), size_t(std::max(m.n, 0)));
        const std::string user(m.payload.begin(), m.payload.begin() + long(userLength));
        const std::string password(m.payload.begin() + long(userLength), m.payload.end());
        const bool ok = user == user_ && password == password_;
        if (ok)
          loggedIn.insert(m.connection);
        else
          loggedIn.erase(m.connection);
        if (!rechecked.count(m.connection)) {
          device_.sendTo(m.connection, PassAnswer(ok ? 1 : 0, true, ok ? 0 : 1));
          continue;
        }
        {
          std::lock_guard<std::mutex> lk(mu_);
          ++logins_;
          accepted_ += ok;
        }
        device_.sendTo(m.connection, Frame(ok ? 0x72 : 0x73, {ok ? uint8_t(0) : uint8_t(1), 0, 0, 0}));
      } else if (m.type == 0x50 && loggedIn.count(m.connection)) {
        // The text chat, as every classic camera takes it: accepted, and its refresh request (a text packet of
        // type 5, id 2: what the settings pages read first) answered with the camera's parameters, 16 bytes past
        // the extension word.
        device_.sendTo(m.connection, Frame(0x52));
      } else if ((m.type == 0x40 || m.type == 0x43) && loggedIn.count(m.connection)) {
        // A voice chat asked for is accepted and one the phone stops is stopped back, as the world's classic
        // cameras do; the phone's voice between (0x41) is heard by no one here.
        device_.sendTo(m.connection, Frame(m.type == 0x40 ? 0x42 : 0x43));
      } else if (m.type == 0x51 && loggedIn.count(m.connection) && m.payload.size() >= 4) {
        const uint32_t w = uint32_t(m.payload[0]) | uint32_t(m.payload[1]) << 8 | uint32_t(m.payload[2]) << 16 |
                           uint32_t(m.payload[3]) << 24;
        if ((w & 0x1F) != 5 || ((w >> 13) & 0xFF) != 2) continue;
        const std::string params = "bAlarmEnable=1;bMDEnable=0;";
        device_.sendTo(m.connection, Frame(0x51, textPacket(5, 0, 2, 16, 0, 0, 0,
                                                            std::vector<uint8_t>(params.begin(), params.end()))));
      } else if (m.type == 0x10 && loggedIn.count(m.connection)) {
        // A record search of a day: the camera's card holds no recordings, which it says (0x12) as every camera
        // does; a playback page otherwise waits on its "Getting the recordings" for good.
        device_.sendTo(m.connection, Frame(0x12));
      } else if (m.type == 0x70 && loggedIn.count(m.connection) && !frames_.empty()) {
        // The live stream begins with its header: H.264 640x360 at 25 frames a second, A-law sound.
        if (!device_.sendTo(m.connection, Frame(0x08, classicStreamHeader(0x10, 640, 360, true, 1, 25, 1, 2, 8000))))
          continue;
        Stream& st = streams[m.connection];
        st = Stream{};
        st.stamp = stamps += 1000;
        st.start = std::chrono::steady_clock::now();
      }
    }
    for (auto it = streams.begin(); it != streams.end();) {
      Stream& st = it->second;
      const long due =
          long(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - st.start)
                   .count() /
               40) +
          1;
      bool open = true;
      for (; st.sent < due; ++st.sent) {
        const auto& [key, bytes] = frames_[st.next];
        // Frames after a key frame carry its stamp; the sequence counts every frame.
        std::vector<uint8_t> p;
        for (int i = 0; i < 4; ++i) p.push_back(uint8_t(st.stamp >> (8 * i)));
        p.push_back(uint8_t(st.sequence)), p.push_back(uint8_t(st.sequence >> 8));
        p.insert(p.end(), 4, 0);
        p.insert(p.end(), bytes.begin(), bytes.end());
        if (!device_.sendTo(it->first, Frame(key ? 0x01 : 0x02, p))) {
          open = false;  // the link closed
          break;
        }
        ++st.sequence;
        st.next = (st.next + 1) % frames_.size();
        if (frames_[st.next].first) st.stamp = stamps += 1000;
      }
      it = open ? std::next(it) : streams.erase(it);
    }
  }
}

}  // namespace tk::world

namespace tk::world {

struct EasyLinkSide::Impl {
  std::string productSuffix;
  std::function<void(const Json::Value&)> bind;
  HttpServer config;  // the configuration exchange ("/config-read")
  DnsSdResponder dnsSd;
  std::mutex mu;
  bool bound = false;  // guarded by mu
};

EasyLinkSide::EasyLinkSide(std::string productSuffix, std::function<void(const Json::Value& record)> bind)
    : impl_(std::make_unique<Impl>()) {
  impl_->productSuffix = std::move(productSuffix);
  impl_->bind = std::move(bind);
  impl_->config.route("GET", "/config-read", [](const HttpServer::Request&) {
    Json::Value c(Json::objectValue);
    c["T"] = "Current Configuration";
    c["N"] = kName;
    c["MD"] = "EMW3165";
    c["MAC"] = "C8:93:46:00:02:02";
    c["C"] = Json::Value(Json::arrayValue);
    return webRaw(200, "application/json", json(c));
  });
  const std::string number = kNumber;
  DnsSdResponder::Service browse;
  browse.instance = "EasyLink_" + number.substr(number.size() - 6);
  browse.type = "_easylink._tcp";
  browse.host = "bedroom-air";
  browse.port = impl_->config.port();
  browse.address = "127.0.0.1";
  browse.txt = {"MD=EMW3165", "MAC=C8:93:46:00:02:02"};
  impl_->dnsSd.addService(browse);
  DnsSdResponder::Service config = browse;
  config.type = "_easylink_config._tcp";
  config.txt = {"wlan unconfigured=F", "FTC=T"};
  impl_->dnsSd.addService(config);
}

EasyLinkSide::~EasyLinkSide() { impl_->config.stop(); }

bool EasyLinkSide::ok() const { return impl_->dnsSd.port() != 0 && impl_->config.port() != 0; }

int EasyLinkSide::dnsSdPort() const { return impl_->dnsSd.port(); }

std::string EasyLinkSide::printedCode() const {
  // A fresh-air device's code is "NW" and its number, which the scanner takes as add method 8 (its number is no
  // classic or relay number, so a product code of it would be refused).
  return std::string("NW") + kNumber;
}

bool EasyLinkSide::bound() const {
  std::lock_guard<std::mutex> g(impl_->mu);
  return impl_->bound;
}

HttpServer::Handler EasyLinkSide::share(const std::string& path, HttpServer::Handler inner) {
  if (path != "/gateWay/deviceBind") return inner;
  return [this, inner](const HttpServer::Request& r) {
    if (upper(queryValue(r.query, "deviceGuid")) != kNumber) return inner(r);
    if (queryValue(r.query, "sid").empty()) return webError("403", "no session");
    if (queryValue(r.query, "deviceType") != "nw") return webError("490", "The device is a fresh-air device");
    Json::Value record(Json::objectValue);
    record["deviceGuid"] = kNumber;
    record["deviceName"] = kName;
    record["deviceUsername"] = "";
    record["devicePassword"] = "";
    record["deviceAddTime"] = "2026-03-02 10:00:00";
    record["online"] = "1";
    record["permission"] = "0";
    record["groupId"] = "";
    record["constyle"] = "0";
    record["deviceType"] = "nw";
    {
      std::lock_guard<std::mutex> g(impl_->mu);
      impl_->bound = true;
    }
    if (impl_->bind) impl_->bind(record);
    return webOk("{}");
  };
}

}  // namespace tk::world
