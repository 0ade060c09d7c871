// Where the older gateway client connects and how long it waits. Hosts and ports are settings (the servers
// settings file's "gatewayClient" section), so a deployment names its servers and the simulated world points
// them at loopback; the waits are the protocol's, settable for tests. The PIN scramble is build configuration.
// Any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace gwclient {

struct ClientSettings {
  // The maker's gateway server, which the application names in "set server" before every login.
  std::string serverHost = "gateway-server.maker.invalid";
  uint32_t serverPort = 8090;
  // The vendor's default server (a client made without "set server"), and its second (English-language) one,
  // where user names beginning with "e" log in.
  std::string defaultHost = "gateway.vendor.invalid";
  uint32_t defaultPort = 8090;
  std::string secondHost = "gateway-en.vendor.invalid";
  uint32_t secondPort = 8090;

  // Connect, send and the login's wait for its status.
  int ioTimeoutMs = 8000;
  // One wait of the writer for a command and of the receiver for data.
  int pollMs = 10;
  // Receiver waits without data (and without a command sent) before the gateway information keep-alive.
  int keepAliveWaits = 3001;
  // Reconnect attempts over the client's life before it gives up; the wait after giving up.
  int reconnectLimit = 11;
  int lossDelayMs = 500;
};

ClientSettings clientSettings();
void setClientSettings(const ClientSettings& settings);

// Reads "gatewayClient" from a servers settings file: "serverHost", "serverPort", "defaultHost",
// "defaultPort", "secondHost", "secondPort". A missing file, section or key leaves that value as it is; a
// malformed one is refused with `error` and changes nothing.
bool applySettingsFile(const std::string& path, std::string& error);

// The six bytes that scramble a door lock's PIN (build configuration TOLLIVANE_GATEWAY_PIN_SCRAMBLE).
const std::array<uint8_t, 6>& pinScramble();

}  // namespace gwclient
