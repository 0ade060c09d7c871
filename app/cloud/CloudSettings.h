// The cloud screens' part of the servers settings file: the storefront's client id and secret and the address
// of the application server's storefront gateway (HTTPS; plain HTTP only on a loopback address, for the
// simulated world), the web-page host whose pages may carry the session, and the rewarded video's built-in
// placement. The secret is never logged. An empty client id or secret leaves the storefront login out.
//
// Threads: read on the main thread; applySettingsFile runs before the launch.
#pragma once

#include <string>

namespace cloud {

struct CloudSettings {
  std::string storefrontClientId;
  std::string storefrontClientSecret;
  std::string storefrontGateway = "https://storefront-gateway.invalid";
  std::string ownPageHost = "own-pages.invalid";
  // The placement used while the switch list has stored none under `ad_id_reward_video`.
  std::string rewardVideoPlacementId = "9040641358700021";
};

CloudSettings& settings();
// Back to the defaults (tests).
void resetSettings();

// "https://host[:port]", or "http://host[:port]" for 127.0.0.0/8 and "localhost"; nothing after the authority.
bool validGateway(const std::string& address);

// Reads `storefrontClientId`, `storefrontClientSecret`, `storefrontGateway`, `ownPageHost` and
// `rewardVideoPlacementId` from the file; a missing file or key keeps the default. False with `error` (and
// nothing changed) when one is malformed.
bool applySettingsFile(const std::string& path, std::string& error);

}  // namespace cloud
