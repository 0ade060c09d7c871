// Side signals more than one Wi-Fi page sends while a device looks for the home network.
//
// Threads: main thread; the sending runs on a global queue.
#pragma once

#include <string>

namespace wifi {

// Builds the HiSilicon group-address message for the network `ssid` (`password`, open when empty) from the phone's
// BSSID and address; false when the message is refused.
bool buildHiSiliconMessage(const std::string& ssid, const std::string& password);
// Sends the message built last, off the main thread, until the sender is stopped.
void startHiSiliconSending();

}  // namespace wifi
