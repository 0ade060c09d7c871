// What the older gateway client hands the application: the record of one ZigBee sub-device, the record of the
// gateway itself, and the value of one attribute report. Plain values; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gwclient {

// One sub-device, as a new-device message announced it.
struct GatewayDeviceRecord {
  uint16_t networkAddress = 0;
  uint8_t endpoint = 0;
  uint16_t profileId = 0;  // 0x0104 Home Automation, 0xC05E Light Link
  uint16_t deviceId = 0;
  uint32_t uid = 0;  // endpoint x 65536 + network address
  std::array<uint8_t, 8> ieee{};
  std::vector<uint8_t> serial;  // 1 to 63 bytes, or none
  std::string name;             // the gateway's name, else the kind text
  std::string type;             // the kind text ("门锁", "门磁", ...)
  uint8_t deviceStatus = 0;     // not 0 while the sub-device is online
  uint8_t deviceState = 0;
  uint16_t zoneType = 0;
  uint32_t sensorData = 0;

  // The IEEE address as 16 lower-case hexadecimal digits, two per byte in the order received.
  std::string ieeeText() const;
  // The serial number bytes read as text.
  std::string serialText() const { return std::string(serial.begin(), serial.end()); }
  bool online() const { return deviceStatus != 0; }
};

// The gateway, as a gateway information message described it.
struct GatewayInfoRecord {
  std::string version;   // up to 5 characters
  std::string serial;    // 8 lower-case hexadecimal digits
  std::string userName;  // up to 20 characters
  std::string password;  // up to 20 characters; never shown or logged
  uint8_t deviceCount = 0;
  uint8_t groupCount = 0;
  uint8_t timerCount = 0;
  uint8_t sceneCount = 0;
  uint8_t taskCount = 0;
};

// One attribute of a sensor report: either a number or the bytes of a character string (its length byte first).
struct GatewaySensorValue {
  bool hasNumber = false;
  int64_t number = 0;
  bool hasData = false;
  std::vector<uint8_t> data;

  static GatewaySensorValue ofNumber(int64_t n) {
    GatewaySensorValue v;
    v.hasNumber = true;
    v.number = n;
    return v;
  }
  static GatewaySensorValue ofData(std::vector<uint8_t> d) {
    GatewaySensorValue v;
    v.hasData = true;
    v.data = std::move(d);
    return v;
  }
};

struct GatewaySensorEvent {
  uint32_t uid = 0;
  GatewaySensorValue value;
  uint16_t clusterId = 0;
  uint16_t attributeId = 0;
};

}  // namespace gwclient
