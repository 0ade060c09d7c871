// One ZigBee device behind a stand-alone gateway (a sensor, switch, socket or door lock), rebuilt from the
// gateway's answers each time a page asks: identified by its IEEE address (`IEEE_t`, and `IEEE` as 16 upper-case
// hexadecimal digits), addressed by that address and `endpointId`, and of the kind its first endpoint tells
// (the kind rule below). Records are never stored; the page that built them owns them and hands them on.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nw {
class nwkDeviceInfoEx_t;
class nwkDeviceInfo_t;
}  // namespace nw
namespace gw {
class GwDeviceAttributeInd;
}  // namespace gw

class OneSelfDeviceModel {
 public:
  int64_t ResourceConsumption = 0;
  int64_t SKConsumption = 0;
  int64_t SKcurrentPower = 0;
  std::optional<std::string> deviceName;  // absent until the gateway, the kind rule or a rename names it
  uint8_t deviceStatus = 0;               // 0 offline, anything else online
  uint8_t deviceState = 0;                // a switch endpoint: 0 off, 1 on
  uint8_t deviceLevel = 0;
  uint16_t huesat = 0;
  uint16_t colorTemprtature = 0;
  uint32_t uId = 0;
  uint16_t shortAdr = 0;
  uint8_t endPoint = 0;
  std::vector<uint8_t> deviceSNID;
  uint16_t deviceId = 0;
  uint16_t ProfileId = 0;
  uint32_t endpointId = 0;
  std::optional<std::string> type;  // the kind's display text
  uint32_t Sensordata = 0;
  bool isLastReport_1 = false;
  bool permitSensorLinkAlert = false;
  bool permitAlert1_H = false;
  bool permitAlert1_L = false;
  bool permitAlert2_H = false;
  bool permitAlert2_L = false;
  bool permitTamperAlert = false;
  bool permitLowEnergyAlert = false;
  uint16_t clusterId = 0;
  uint16_t attribID = 0;
  uint8_t hasColourable = 0;
  uint8_t hasDimmable = 0;
  uint8_t hasSwitchable = 0;
  uint8_t hasThermometer = 0;
  uint8_t hasPowerUsage = 0;
  uint8_t hasOutSwitch = 0;
  uint8_t hasOutLeveL = 0;
  uint8_t hasOutColor = 0;
  uint8_t hasOutScene = 0;
  uint8_t hasOutGroup = 0;
  uint8_t hasSensor = 0;
  uint8_t issmartplug = 0;
  std::string IEEE;
  uint64_t IEEE_t = 0;
  Json::Value timerArray{Json::arrayValue};
  Json::Value sensorLinkedTaskArray{Json::arrayValue};
  uint16_t zoneType = 0;
  uint8_t smartPlugNumber = 0;

  // Sets both forms of the address.
  void setIEEE(uint64_t address);
  // The 16 upper-case hexadecimal digits of an address, zero-padded on the left.
  static std::string ieeeText(uint64_t address);

  // The name the user sees: the one saved under `IEEE` by a confirmed rename, else `deviceName`.
  std::string displayName() const;
  static std::string savedName(const std::string& ieee);
  static void saveName(const std::string& ieee, const std::string& name);
  static void forgetName(const std::string& ieee);

  // The kind by the shared vocabulary: `type` against the kinds' translated texts.
  bool isLock() const;
  bool typeIs(const char* key) const;
  // The device-list picture of the kind.
  std::string kindIcon() const;

  // A device of the extended device list, by the kind rule of its first endpoint. When it has two or more
  // endpoints, `endpoints` gets one record per endpoint, the first being the returned record.
  static std::shared_ptr<OneSelfDeviceModel> fromDeviceList(
      const nw::nwkDeviceInfoEx_t& device, std::vector<std::shared_ptr<OneSelfDeviceModel>>* endpoints);
  // A device announcement: address and status, and the first endpoint only when it is a door lock.
  static std::shared_ptr<OneSelfDeviceModel> fromAnnouncement(const nw::nwkDeviceInfo_t& device);
  // An attribute report recorded into this record: address, cluster, endpoint and, for an IAS zone report, the
  // kind of its zone byte and the attribute id.
  void takeAttributeReport(const gw::GwDeviceAttributeInd& report);

  // The kind key of an IAS zone type (nothing for a type outside the table).
  static const char* zoneKey(uint32_t zoneType);
};

using OneSelfDeviceModelPtr = std::shared_ptr<OneSelfDeviceModel>;
