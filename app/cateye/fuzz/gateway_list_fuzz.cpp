// The stand-alone gateway's device-list answer as it reaches the ring screen from an account push: any bytes.
#include "app/cateye/GatewayFrames.h"
#include "testkit/fuzz/fuzz_driver.h"

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  // Command id, status, one device with its address and an endpoint.
  seeds.push_back({0x08, 29, 0x10, 0, 0x1A, 17, 0x08, 1, 0x11, 1, 2, 3, 4, 5, 6, 7, 8, 0x2A, 4, 0x08, 8, 0x10, 4});
  seeds.push_back({0x1A, 0x7F, 0x11});
  seeds.push_back({0x0B, 0x0C});
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<cateye::GatewayDevice> devices;
  if (cateye::parseDeviceListExCnf(data, size, devices)) {
    TollivaneFuzzReached("device list");
    for (const auto& d : devices) (void)cateye::ieeeText(d.ieeeAddress);
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"device list"}; }
