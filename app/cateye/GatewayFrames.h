// The stand-alone gateway's messages that the ring screen sends and reads to open a door: the request frame
// carried Base64 in an account push of type 5, the device-list request of the network manager (command 28)
// and its answer (command 29), written and read by the protobuf wire rules of their fields.
//
// Threads: plain functions on values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cateye {

inline constexpr uint8_t kNetworkManager = 18;  // the gateway's subsystem of these messages
inline constexpr uint8_t kDeviceListExReq = 28;
inline constexpr uint8_t kDeviceListExCnf = 29;

// The request frame: the number's length (one byte) and UTF-8 bytes, the message's length (two bytes, least
// significant first), the subsystem, the command id, the message. Empty when the number or the message does
// not fit its length field.
std::vector<uint8_t> gatewayPushFrame(const std::string& number, uint8_t subsystem, uint8_t command,
                                      const std::vector<uint8_t>& message);
// NwkGetDeviceListExReq: its command id (field 1) alone.
std::vector<uint8_t> deviceListExRequest();

// One joined device of the answer: its IEEE address and the endpoints of its simple descriptors in order.
struct GatewayDevice {
  uint64_t ieeeAddress = 0;
  std::vector<uint32_t> endpointIds;
};
// NwkGetDeviceListExCnf's device list; false (and `out` empty) when the message does not parse, a device has
// no IEEE address, or the list is longer than the gateway can hold.
bool parseDeviceListExCnf(const uint8_t* data, size_t size, std::vector<GatewayDevice>& out);
// The address as the lock bindings write it: 16 lower-case hexadecimal digits.
std::string ieeeText(uint64_t address);

}  // namespace cateye
