// One alarm message of the alarm web service, as every screen holds it: filled key by key from a reply object
// or a push's alarm dictionary (each JSON key is the field's own name; other keys are ignored, a missing or
// null one leaves the field as it was). `isSelected` and `alarmPic` are the list's own and never come from
// the service.
//
// Threads: main thread only.
#pragma once

#include <json/value.h>

#include <string>

#include "app/shell/HVBaseModel.h"

class HVAlarmModel : public HVBaseModel {
 public:
  HVAlarmModel() = default;
  // A record filled from one reply object (or push dictionary).
  static std::shared_ptr<HVAlarmModel> fromDictionary(const Json::Value& dictionary);

  std::string aguid, amsg, dguid, apic, amt, avd, atype, dcn, atss, dname, alarmPic, other, days, dltime;
  std::string strcshost, strcsid, strcskey, strsspace, strsbucket, cloudSavePicUrl, cloudSaveVideoUrl;
  std::string strAlarmLocalVideoUrl, strAlarmLocalPicURL;
  long isread = 0;  // 0 unread, 1 read
  bool isSelected = false;

  // The integer value of `atype` (text that is not a number reads as 0).
  long atypeValue() const;
  // Cloud alarms: types 100 to 199 and 300 to 399 (their picture and video lie in the cloud stores).
  bool isCloudAlarm() const;
  // The date part of `atss` (before its first blank) and the clock part (the second blank-separated part).
  std::string dateText() const;
  std::string clockText() const;

  // The date part of an alarm time text.
  static std::string dateOf(const std::string& atss);

 protected:
  const HVFieldTable& fields() const override;
};
