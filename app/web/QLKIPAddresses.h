// The phone's interface addresses for the log viewer's device information: the table of every address of an
// interface that is up ("en0/ipv4" -> "192.168.1.20"), the address to show (a VPN tunnel's IPv4 first, then
// Wi-Fi's, then cellular's), and the public address an outside echo service sees.
//
// Threads: no state; any thread. The plain getPublicIPAddress blocks its caller for the whole request (at most its
// short time-out), so it is never called on the main thread; the main thread asks with a completion.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

class QLKIPAddresses {
 public:
  using Table = std::map<std::string, std::string>;
  static constexpr double kPublicTimeoutSeconds = 5;

  // Nothing when no address was found.
  static std::optional<Table> getIPAddresses();
  // A whole IPv4 dotted quad of numbers 0 to 255 (leading zeros allowed up to three digits).
  static bool isValidatIP(const std::string& text);
  // The first valid address of the preference's order, else the last candidate, else "0.0.0.0".
  static std::string getIPAddress(bool preferIPv4);
  static std::string chooseIPAddress(const std::optional<Table>& table, bool preferIPv4);
  // The body of the echo service's "/json" answer; nothing when the request fails or times out, or no
  // service is configured.
  static std::optional<std::string> getPublicIPAddress();
  // The same without blocking: `done` runs on the main queue (nothing on failure or after the time-out).
  static void getPublicIPAddress(std::function<void(const std::optional<std::string>& body)> done);

  // Tests: where the address table comes from (nil: the system's interfaces).
  static void setTableSource(std::function<std::optional<Table>()> source);
};
