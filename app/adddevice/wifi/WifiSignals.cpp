#include "app/adddevice/wifi/WifiSignals.h"

#include "app/adddevice/wifi/WifiLayout.h"
#include "app/adddevice/wifi/signals/address_sender.h"
#include "app/uikit/HVNetInfoHelper.h"
#include "platform/foundation/dispatch.h"

namespace wifi {

bool buildHiSiliconMessage(const std::string& ssid, const std::string& password) {
  HiSiliconNetworkRecord r;
  r.ssid = ssid;
  r.password = password;
  r.security = password.empty() ? 0 : 2;
  // Each BSSID part zero-padded to two hex digits: a one-digit part is a byte below 16, not a decimal. Without a
  // BSSID the device name stays "0000"; the device then ignores the name.
  r.deviceName = deviceNameFromBssid(HVNetInfoHelper::getWifiMAC().value_or(""));
  r.ip = NetworkManagerByReachability::sharedInstance().getLocalIPAddress("en0").value_or("");
  r.port = 13590;
  r.onlineProtocol = 1;
  return HiSiliconAddressSender::shared().buildMessage(r);
}

void startHiSiliconSending() {
  dispatch_async(dispatch_get_global_queue(0, 0), [] { HiSiliconAddressSender::shared().startSending(true, 3516); });
}

}  // namespace wifi
