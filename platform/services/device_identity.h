// What the application asks about the phone itself: the hardware model identifier, the cellular carrier,
// and interface names as the phone's (its Wi-Fi, or else the default route's interface, answers to "en0").
#pragma once

#include <string>

namespace tv::services {

// The `machine` field of uname, unless the setting pins one ("iPhone12,1").
std::string deviceModelIdentifier();
void setDeviceModelIdentifier(const std::string& model);  // empty: back to uname
// The cellular carrier's name; a setting, empty (no carrier) by default.
std::string carrierName();
void setCarrierName(const std::string& name);

// The Linux interface that the phone would call "en0": the first running wireless interface with an IPv4
// address, else the default route's interface; empty when there is neither.
std::string wifiInterfaceName();
// A phone interface name to the Linux one ("en0" -> wifiInterfaceName()); other names are kept.
std::string linuxInterfaceName(const std::string& phoneName);
// A Linux interface name to the phone's ("wlan0" -> "en0" when it is the Wi-Fi one); others are kept.
std::string phoneInterfaceName(const std::string& linuxName);

}  // namespace tv::services
