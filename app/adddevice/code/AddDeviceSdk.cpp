#include "app/adddevice/code/AddDeviceSdk.h"

#include "sdk/QLKNimbrelSDK.h"

namespace adddev {

namespace {
SdkCalls facadeCalls() {
  SdkCalls c;
  c.search = [](int constyle) {
    if (auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK()) sdk->QLKLanSearchAllDeviceWithConstyle(constyle);
  };
  c.sendMediaIds = [](const std::vector<std::string>& numbers) {
    if (auto sdk = QLKNimbrelSDK::shareQLKNimbrelSDK()) sdk->sendMediaSteamDeviceIdArray(numbers);
  };
  return c;
}
}  // namespace

SdkCalls& SdkCalls::shared() {
  static SdkCalls c = facadeCalls();
  return c;
}

void SdkCalls::reset() { shared() = facadeCalls(); }

}  // namespace adddev
