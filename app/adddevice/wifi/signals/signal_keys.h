// The secrets the provisioning signals share with the devices' firmware. They are settings, never built into
// the code: a deployment sets the values of its device families (from its servers settings), tests set test
// values. Nothing logs them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wifisig {

struct SignalKeys {
  // The smart-connection sender's default key: 16 printable characters.
  std::string smartConnectionKey = "0000000000000000";
  // The key under which the address sender enciphers its message key (AES-CBC, 16, 24 or 32 bytes).
  std::vector<uint8_t> addressSenderKey = std::vector<uint8_t>(16, 0);
  // The 64 letters and digits that scramble the password of the Wi-Fi QR code.
  std::string qrScrambleKey = std::string(64, '0');
  // Where a device in hotspot mode answers on its own Wi-Fi (the classic port; the other libraries keep their
  // own ports), and the login of that hotspot; the password is the devices' fixed one.
  std::string hotspotHost = "10.10.0.1";
  int hotspotPort = 9101;
  std::string hotspotUser = "qwifiApuser";
  std::string hotspotPassword;
  // Where the broadcast length-code sender listens for the devices it configured (its TCP listener and UDP
  // status socket; empty host: every address) and the devices' UDP source port.
  std::string lengthCodeBindHost;
  int lengthCodeListenPort = 8000;
  int lengthCodeStatusPort = 65123;
  int lengthCodeDevicePort = 65126;
};

SignalKeys signalKeys();
void setSignalKeys(const SignalKeys& keys);

// Reads "wifiSignals" from a servers settings file: "soundExponent" and "soundModulus" (the sound-wave
// transform constants, numbers), "smartConnectionKey", "addressSenderKey" (hex), "qrScrambleKey", "hotspotHost"
// (a dotted IPv4 address), "hotspotUser" and "hotspotPassword" (texts), "hotspotPort" (1 to 65535),
// "lengthCodeBindHost" (text), "lengthCodeListenPort", "lengthCodeStatusPort" and "lengthCodeDevicePort" (0 to 65535).
// A missing file, section or key leaves that value as it is; a malformed one is refused with `error` and changes
// nothing.
bool applySettingsFile(const std::string& path, std::string& error);

}  // namespace wifisig
