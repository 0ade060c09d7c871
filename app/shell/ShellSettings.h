// Build settings of the shell: the outside SDKs' ids, probe hosts and the program's own hosts. Tests point
// the hosts at loopback. Every built-in host is under ".invalid", so it resolves nowhere until a deployment's
// servers file names the real one, and no key or salt is built in. The storefront secret is never logged; with
// an empty client id or secret no token call is made.
#pragma once

#include <string>

struct ShellSettings {
  // Reachability probes: a widely reachable public web host, then the maker's download host.
  std::string publicProbeHost = "public-probe.invalid";
  std::string makerProbeHost = "maker-probe.invalid";
  // The program's own web-page host (storefront token and logout calls) and its device-link scheme host.
  std::string ownPageHost = "own-pages.invalid";
  std::string deviceLinkHost = "tollivane";
  // The third-service host that serves the door bells' configuration records to the call screen.
  std::string bellConfigHost = "bell-config.invalid";
  // The salt the K7 call screen signs its stop-ring call with, shared with the device service (never logged).
  // No built-in value: without one no stop-ring call is made.
  std::string k7StopRingSalt;
  // The salt the alarm list signs its object-storage token call with: the cloud player's signing salt, since both
  // services sign the same text for the same cloud clips. No built-in value: without one no token call is made.
  std::string cloudSignSalt;
  // Outside SDKs (advertising, analytics, storefront); empty values leave the SDK out.
  std::string advertAppId;              // 7 digits
  std::string secondAdvertAppId;        // 10 digits
  std::string advertSlotId;             // the first SDK's splash slot, 9 digits
  std::string secondAdvertPlacementId;  // the second SDK's splash placement when none is stored, 16 digits
  std::string analyticsAppKey;          // 12 upper-case letters and digits
  std::string crashReporterAppId;
  std::string storefrontClientId;
  std::string storefrontClientSecret;
  // Watch the network with the platform's monitor (tests feed the reports themselves).
  bool monitorReachability = true;
  // Delays that give the launch screens time to settle (seconds).
  double ringRouteDelay = 2;
  double ringOffRouteDelay = 1;
};

// The account password lives in the secure credential store under the account's name, never in plain
// settings. The login screens write it; the shell only reads it.
namespace ShellCredentials {
std::string password(const std::string& user);
void setPassword(const std::string& user, const std::string& password);
}  // namespace ShellCredentials
