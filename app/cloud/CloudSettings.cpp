#include "app/cloud/CloudSettings.h"

#include <json/json.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "app/uikit/settings_file.h"
#include "platform/foundation/safe_json.h"

namespace cloud {

CloudSettings& settings() {
  static CloudSettings s;
  return s;
}

void resetSettings() { settings() = CloudSettings(); }

bool validGateway(const std::string& address) {
  const bool https = address.rfind("https://", 0) == 0;
  const bool http = address.rfind("http://", 0) == 0;
  if (!https && !http) return false;
  const std::string authority = address.substr(https ? 8 : 7);
  if (authority.empty()) return false;
  for (char c : authority) {
    const bool ok = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':';
    if (!ok) return false;
  }
  const std::string host = authority.substr(0, authority.find(':'));
  if (host.empty()) return false;
  if (https) return true;
  // Plain HTTP carries the client secret in the clear: only the machine's own loopback may see it.
  return host == "localhost" || host.rfind("127.", 0) == 0;
}

bool applySettingsFile(const std::string& path, std::string& error) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::exists(path, ec)) return true;
  if (!std::filesystem::is_regular_file(path, ec)) {
    error = path + ": not a file";
    return false;
  }
  Json::Value root;
  if (!tv::uikit::readSettingsFile(path, root, error)) return false;
  if (root.isNull()) return true;
  CloudSettings next = settings();
  for (const auto& [key, slot] : {std::pair<const char*, std::string*>{"storefrontClientId", &next.storefrontClientId},
                                  {"storefrontClientSecret", &next.storefrontClientSecret},
                                  {"storefrontGateway", &next.storefrontGateway},
                                  {"ownPageHost", &next.ownPageHost},
                                  {"rewardVideoPlacementId", &next.rewardVideoPlacementId}}) {
    if (!safe::hasKey(root, key)) continue;
    if (!safe::objectForKey(root, key).isString()) {
      error = path + ": \"" + key + "\" wants a text";
      return false;
    }
    *slot = safe::text(root, key).value_or("");
  }
  if (!validGateway(next.storefrontGateway)) {
    error = path + ": \"storefrontGateway\" wants https://host[:port] (http:// only on a loopback address)";
    return false;
  }
  settings() = std::move(next);
  return true;
}

}  // namespace cloud
