#include "app/gateway/client/GatewaySettings.h"

#include <json/value.h>

#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/safe_json.h"

#ifndef TOLLIVANE_GATEWAY_PIN_SCRAMBLE
#error "TOLLIVANE_GATEWAY_PIN_SCRAMBLE (twelve hex digits) comes from the build configuration"
#endif

namespace gwclient {

namespace {

std::mutex g_mu;
ClientSettings g_settings;  // guarded by g_mu

constexpr int hexDigit(char c) {
  return c >= '0' && c <= '9'   ? c - '0'
         : c >= 'a' && c <= 'f' ? c - 'a' + 10
         : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                : -1;
}

constexpr std::array<uint8_t, 6> parseScramble(const char* hex) {
  std::array<uint8_t, 6> out{};
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint8_t(hexDigit(hex[2 * i]) * 16 + hexDigit(hex[2 * i + 1]));
  return out;
}
static_assert(sizeof(TOLLIVANE_GATEWAY_PIN_SCRAMBLE) == 13, "the PIN scramble is twelve hex digits");

// A host name or address: letters, digits, '.', '-', '_' and ':' (IPv6); nothing a resolver would take for more.
bool goodHost(const std::string& h) {
  if (h.empty() || h.size() > 253) return false;
  for (char c : h)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
          c == '_' || c == ':'))
      return false;
  return true;
}

}  // namespace

ClientSettings clientSettings() {
  std::lock_guard lock(g_mu);
  return g_settings;
}

void setClientSettings(const ClientSettings& settings) {
  std::lock_guard lock(g_mu);
  g_settings = settings;
}

const std::array<uint8_t, 6>& pinScramble() {
  static constexpr std::array<uint8_t, 6> kScramble = parseScramble(TOLLIVANE_GATEWAY_PIN_SCRAMBLE);
  return kScramble;
}

bool applySettingsFile(const std::string& path, std::string& error) {
  if (path.empty()) return true;
  // The servers file: a few KB (the launch reads the same file with the same bound).
  std::error_code ec;
  const auto text = tv::readFile(path, size_t(1) << 20, &ec);
  if (!text && ec != std::errc::file_too_large) return true;
  safe::ParseRules rules;
  rules.maxBytes = size_t(1) << 20;
  const std::optional<Json::Value> parsed = text ? safe::parseObject(*text, rules) : std::nullopt;
  if (!parsed) {
    error = path + ": not a JSON object";
    return false;
  }
  const Json::Value& root = *parsed;
  if (!safe::hasKey(root, "gatewayClient")) return true;
  const Json::Value& c = safe::objectForKey(root, "gatewayClient");
  const std::string bad = path + ": \"gatewayClient\" ";
  if (!c.isObject()) {
    error = bad + "wants an object";
    return false;
  }
  ClientSettings next = clientSettings();
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"serverHost", &next.serverHost},
                                  {"defaultHost", &next.defaultHost},
                                  {"secondHost", &next.secondHost}}) {
    if (!safe::hasKey(c, key)) continue;
    const Json::Value& v = safe::objectForKey(c, key);
    const std::string host = v.isString() ? safe::text(v).value_or("") : "";
    if (!v.isString() || !goodHost(host)) {
      error = bad + "\"" + key + "\" wants a host name";
      return false;
    }
    *slot = host;
  }
  for (const auto& [key, slot] : {std::pair<const char*, uint32_t*>{"serverPort", &next.serverPort},
                                  {"defaultPort", &next.defaultPort},
                                  {"secondPort", &next.secondPort}}) {
    if (!safe::hasKey(c, key)) continue;
    const Json::Value& v = safe::objectForKey(c, key);
    const std::optional<int> port = v.isInt() ? safe::integer<int>(v, 1, 65535) : std::nullopt;
    if (!port) {
      error = bad + "\"" + key + "\" wants a port from 1 to 65535";
      return false;
    }
    *slot = uint32_t(*port);
  }
  setClientSettings(next);
  return true;
}

}  // namespace gwclient
