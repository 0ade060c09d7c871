#include "app/adddevice/wifi/signals/signal_keys.h"

#include <arpa/inet.h>
#include <json/reader.h>
#include <json/value.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>

#include "NPlayer/src/sound_wave.h"
#include "app/uikit/settings_file.h"
#include "platform/foundation/safe_json.h"

namespace wifisig {

namespace {
std::mutex g_mu;
SignalKeys g_keys;  // guarded by g_mu
bool hexBytes(const std::string& text, std::vector<uint8_t>& out) {
  if (text.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < text.size(); i += 2) {
    if (!std::isxdigit(static_cast<unsigned char>(text[i])) || !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
      return false;
    out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  return true;
}
}  // namespace

bool applySettingsFile(const std::string& path, std::string& error) {
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  if (!safe::hasKey(root, "wifiSignals")) return true;
  const Json::Value& c = safe::objectForKey(root, "wifiSignals");
  const std::string bad = path + ": \"wifiSignals\" ";
  if (!c.isObject()) {
    error = bad + "wants an object";
    return false;
  }
  SignalKeys next = signalKeys();
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"smartConnectionKey", &next.smartConnectionKey},
                                  {"qrScrambleKey", &next.qrScrambleKey},
                                  {"hotspotHost", &next.hotspotHost},
                                  {"hotspotUser", &next.hotspotUser},
                                  {"hotspotPassword", &next.hotspotPassword},
                                  {"lengthCodeBindHost", &next.lengthCodeBindHost}}) {
    if (!safe::hasKey(c, key)) continue;
    if (!safe::objectForKey(c, key).isString()) {
      error = bad + "\"" + key + "\" wants a text";
      return false;
    }
    *slot = safe::text(c, key).value_or("");
  }
  for (const auto& [key, slot] : {std::pair<const char*, int*>{"lengthCodeListenPort", &next.lengthCodeListenPort},
                                  {"lengthCodeStatusPort", &next.lengthCodeStatusPort},
                                  {"lengthCodeDevicePort", &next.lengthCodeDevicePort}}) {
    if (!safe::hasKey(c, key)) continue;
    const Json::Value& n = safe::objectForKey(c, key);
    const auto port = n.isIntegral() ? safe::integer<int>(n, 0, 65535) : std::nullopt;
    if (!port) {
      error = bad + "\"" + key + "\" wants a port";
      return false;
    }
    *slot = *port;
  }
  if (safe::hasKey(c, "hotspotPort")) {
    const Json::Value& n = safe::objectForKey(c, "hotspotPort");
    const auto port = n.isIntegral() ? safe::integer<int>(n, 1, 65535) : std::nullopt;
    if (!port) {
      error = bad + "\"hotspotPort\" wants a port from 1 to 65535";
      return false;
    }
    next.hotspotPort = *port;
  }
  in_addr address{};
  if (inet_pton(AF_INET, next.hotspotHost.c_str(), &address) != 1) {
    error = bad + "\"hotspotHost\" wants a dotted IPv4 address";
    return false;
  }
  if (next.smartConnectionKey.size() != 16 || next.qrScrambleKey.size() != 64) {
    error = bad + "keys have the wrong length";
    return false;
  }
  if (safe::hasKey(c, "addressSenderKey")) {
    std::vector<uint8_t> key;
    const Json::Value& hex = safe::objectForKey(c, "addressSenderKey");
    if (!hex.isString() || !hexBytes(safe::text(hex).value_or(""), key) ||
        (key.size() != 16 && key.size() != 24 && key.size() != 32)) {
      error = bad + "\"addressSenderKey\" wants 16, 24 or 32 bytes in hex";
      return false;
    }
    next.addressSenderKey = key;
  }
  SoundConfigKey sound = sound_config_key();
  const bool hasSound = safe::hasKey(c, "soundExponent") || safe::hasKey(c, "soundModulus");
  if (hasSound) {
    for (const auto& [key, slot] :
         {std::pair<const char*, uint32_t*>{"soundExponent", &sound.exponent}, {"soundModulus", &sound.modulus}}) {
      if (!safe::hasKey(c, key)) continue;
      const Json::Value& n = safe::objectForKey(c, key);
      const auto value = n.isIntegral() ? safe::integer<uint32_t>(n) : std::nullopt;
      if (!value) {
        error = bad + "\"" + key + "\" wants a number";
        return false;
      }
      *slot = *value;
    }
    if (!sound_config_set_key(sound)) {
      error = bad + "sound-wave constants are out of range";
      return false;
    }
  }
  setSignalKeys(next);
  return true;
}

SignalKeys signalKeys() {
  std::lock_guard lock(g_mu);
  return g_keys;
}

void setSignalKeys(const SignalKeys& keys) {
  std::lock_guard lock(g_mu);
  g_keys = keys;
}

}  // namespace wifisig
