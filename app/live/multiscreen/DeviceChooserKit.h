// What the two device choosers of the multi-screen page (the list page and the sliding chooser) keep alike: the
// sections of the devices they offer, with a row of counts per section, the record at a table position, and the
// records marked for adding.
//
// Threads: main thread only (the device manager's lists belong to it).
#pragma once

#include <json/value.h>

#include <functional>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "platform/uikit/table_view.h"

namespace multiscreen {

using DeviceSections = std::vector<std::vector<DeviceInfoModelPtr>>;

// The sections as they are collected: the records `offers` lets through, each marked `mark`, and a row of
// `infos` per section ("name", "onlineCount", "sumCount"); with `keepEmpty` a section offering none still shows.
struct OfferedSections {
  explicit OfferedSections(bool (*offersRecord)(DeviceInfoModel&), bool markOffered = true,
                           bool keepEmptySections = true)
      : offers(offersRecord), mark(markOffered), keepEmpty(keepEmptySections) {}

  bool (*offers)(DeviceInfoModel&);
  bool mark;
  bool keepEmpty;
  DeviceSections sections;
  Json::Value infos = Json::Value(Json::arrayValue);

  void add(const std::vector<DeviceInfoModelPtr>& records, const std::string& name);
};

// Each well-formed group of the device manager's group list: its id and its name (empty when not a text).
void forEachDeviceGroup(const Json::Value& groups,
                        const std::function<void(const std::string& id, const std::string& name)>& visit);

// The record at `indexPath`, or null outside the sections.
DeviceInfoModelPtr recordAt(const DeviceSections& sections, NSIndexPath indexPath);

// The records marked for adding, in section order.
std::vector<DeviceInfoModelPtr> markedRecords(const DeviceSections& sections);

}  // namespace multiscreen
