/*
 * Plays a camera on its own Wi-Fi hotspot, and the phone's moves onto and off that hotspot.
 * HotspotLink's thread polls the fake device every 20 ms, hands each message to
 * HotspotDevice::answer and sends back what that returns. A setting with the right name and
 * password sets holds_, which the thread sees after sending the answers and reports once through
 * joined_. The phone's side works through NetworkInfo alone: joinHotspot pins a changed snapshot,
 * leaveHotspot unpins it. HotspotDevice's mutex guards the two fields a setting writes, the link's
 * own mutex its stop flag.
 */
#include "testkit/world/world_hotspot.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "platform/foundation/network_info.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/player/classic_layouts.h"

namespace tk::world {

namespace {

constexpr uint8_t kTextChat = 0x50;
constexpr uint8_t kTextChatYes = 0x52;
constexpr uint8_t kText = 0x51;
constexpr uint32_t kExtended = 6;
constexpr uint32_t kRefresh = 5;  // with packet id 2: every parameter
constexpr uint32_t kNearAps = 3;
constexpr uint32_t kWifiSetting = 11;
constexpr size_t kHead = 20;
constexpr size_t kEntry = 64;
constexpr size_t kNameBytes = 32;
constexpr size_t kPasswordBytes = 64;

// The caller makes sure that four bytes exist from `at` on. Each byte is widened before its shift,
// so a top byte of 0x80 or more does not reach an int's sign bit.
uint32_t get32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// An extended text packet of H: the head (packet type 6, count 2, id 0, the text's length), then the text.
std::vector<uint8_t> extended(uint32_t extendType, uint32_t arg1, const std::vector<uint8_t>& text) {
  std::vector<uint8_t> b(kHead + text.size(), 0);
  // The length field has 11 bits, so it can state 2047 bytes at most: 31 entries of 64 bytes
  // (1984) still fit. Three entries are 192 bytes and give the head 6 | 2 << 5 | 192 << 21 =
  // 0x18000046.
  put32(b, 0, kExtended | (2u << 5) | (uint32_t(text.size() & 0x7FF) << 21));
  put32(b, 4, extendType);
  put32(b, 8, arg1);
  std::copy(text.begin(), text.end(), b.begin() + long(kHead));
  return b;
}

}  // namespace

HotspotDevice::HotspotDevice(std::string home, std::string password, std::vector<Network> sees)
    : home_(std::move(home)), password_(std::move(password)), sees_(std::move(sees)) {}

bool HotspotDevice::holdsWifi() const {
  std::lock_guard<std::mutex> g(mu_);
  return holds_;
}

std::string HotspotDevice::toldSsid() const {
  std::lock_guard<std::mutex> g(mu_);
  return told_;
}

std::vector<uint8_t> HotspotDevice::nearList() const {
  std::vector<uint8_t> entries(sees_.size() * kEntry, 0);
  for (size_t i = 0; i < sees_.size(); ++i) {
    uint8_t* e = entries.data() + i * kEntry;
    // At most 31 bytes go into the zeroed entry, so a longer name is cut and byte 31 stays its
    // terminator. Bytes 32 to 47, the password, stay zero.
    std::memcpy(e, sees_[i].name.data(), std::min(sees_[i].name.size(), kNameBytes - 1));
    std::vector<uint8_t> word(4);
    put32(word, 0, uint32_t(sees_[i].quality));
    std::memcpy(e + 48, word.data(), 4);
    put32(word, 0, 1);  // a key is set
    std::memcpy(e + 52, word.data(), 4);
    e[56] = uint8_t(sees_[i].auth);
    e[57] = uint8_t(sees_[i].enc);
  }
  return extended(kNearAps, uint32_t(sees_.size()), entries);
}

bool HotspotDevice::takeSetting(const std::string& text) {
  // "wifi_ssid=NAME;wifi_pwd=PASSWORD;": both fields, in that order, each ended by ";".
  const std::string ssidKey = "wifi_ssid=", pwdKey = ";wifi_pwd=";
  if (text.rfind(ssidKey, 0) != 0 || text.empty() || text.back() != ';') return false;
  const size_t pwdAt = text.find(pwdKey, ssidKey.size());
  if (pwdAt == std::string::npos) return false;
  const std::string ssid = text.substr(ssidKey.size(), pwdAt - ssidKey.size());
  const size_t pwdStart = pwdAt + pwdKey.size();
  // In "wifi_ssid=Home;wifi_pwd=abc;" (28 bytes) pwdAt is 14 and pwdStart 24, which leaves 28 - 1
  // - 24 = 3 bytes, "abc". The key ends in "=" and the text in ";", so the length cannot fall
  // below zero.
  const std::string password = text.substr(pwdStart, text.size() - 1 - pwdStart);
  // The name may hold a ";", as it runs to the first ";wifi_pwd=", but the password may not. An
  // empty password passes, an empty name does not.
  if (ssid.empty() || ssid.size() > kNameBytes || password.size() > kPasswordBytes ||
      password.find(';') != std::string::npos)
    return false;
  std::lock_guard<std::mutex> g(mu_);
  // Set before the password is compared, so toldSsid also shows a name that came with a wrong
  // password. holds_ is never cleared: a later wrong setting does not undo the join.
  told_ = ssid;
  // H joins only a network it receives, with the right password; it acknowledges every well-formed setting.
  if (ssid == home_ && password == password_) holds_ = true;
  return true;
}

std::vector<std::vector<uint8_t>> HotspotDevice::answer(uint8_t type, const std::vector<uint8_t>& payload) {
  if (type == kTextChat) return {Frame(kTextChatYes)};
  if (type != kText || payload.size() < 4) return {};
  const uint32_t head = get32(payload, 0);
  // Tested before the 20-byte check below because the first word is enough here: type 5 with id 2
  // is 0x4005 when count and length are zero.
  if ((head & 0x1F) == kRefresh && ((head >> 13) & 0xFF) == 2) {
    // The live page's refresh: H's parameters, the text 16 bytes past the extension word.
    const std::string all = "MobileQuality=1;timezone=8;bSntp=1;daynightMode=0;";
    return {Frame(kText, tk::textPacket(5, 0, 2, 16, 0, 0, 0, std::vector<uint8_t>(all.begin(), all.end())))};
  }
  if (payload.size() < kHead || (head & 0x1F) != kExtended) return {};
  const uint32_t extendType = get32(payload, 4);
  if (extendType == kNearAps) return {Frame(kText, nearList())};
  if (extendType != kWifiSetting) return {};
  // The text runs to the end of the message or to its first zero byte.
  const auto end = std::find(payload.begin() + long(kHead), payload.end(), uint8_t(0));
  if (!takeSetting(std::string(payload.begin() + long(kHead), end))) return {};
  return {Frame(kText, extended(kWifiSetting, 0, {}))};
}

std::vector<HotspotDevice::Network> hotspotNeighbourhood() {
  return {{ToneListener::kSsid, 86, 4, 3}, {"Neighbour", 41, 4, 3}, {"Corner-cafe", 23, 0, 0}};
}

void joinHotspot() {
  // The camera's own Wi-Fi: the phone keeps its links (the world is on loopback) but has no way out.
  tv::NetworkSnapshot net = tv::NetworkInfo::snapshot();
  // Without a gateway the snapshot has no way out; the fields not set here keep the values they
  // had when it was taken.
  net.gateway.clear();
  net.gatewayInterface.clear();
  net.wifiSSID = HotspotDevice::hotspotName();
  net.wifiBSSID = "c8:93:46:10:00:21";
  tv::NetworkInfo::pin(net);
}

void leaveHotspot() { tv::NetworkInfo::unpin(); }

bool phoneOnHotspot() { return tv::NetworkInfo::wifiSSID() == HotspotDevice::hotspotName(); }

HotspotLink::HotspotLink(FakeUdtDevice& device, HotspotDevice& brain, std::function<void()> joined)
    : device_(device), brain_(brain), joined_(std::move(joined)) {
  thread_ = std::thread([this] { run(); });
}

HotspotLink::~HotspotLink() {
  {
    // Set under the mutex, so the change cannot fall between the thread's test of stop_ and its
    // sleep and go unnoticed for a whole wait.
    std::lock_guard<std::mutex> g(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
  leaveHotspot();  // the phone leaves with the world
}

void HotspotLink::run() {
  size_t seen = 0;
  bool left = false;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(mu_);
      if (cv_.wait_for(lk, std::chrono::milliseconds(20), [this] { return stop_; })) return;
    }
    // mu_ is free while messages are answered and sent, so the destructor can set stop_ meanwhile;
    // the round in progress is still finished.
    for (const DeviceMsg& m : device_.messagesFrom(seen))
      for (const auto& out : brain_.answer(m.type, m.payload)) device_.send(out);
    // Checked after the round's answers went out, so the acknowledgement is sent before joined_
    // runs. joined_ must not destroy this link, as the thread would then join itself.
    if (!left && brain_.holdsWifi()) {
      left = true;
      if (joined_) joined_();
    }
  }
}

}  // namespace tk::world
