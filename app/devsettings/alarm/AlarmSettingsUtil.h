// What the alarm settings pages share: their settings keys, the volume rule of relay cameras (percentages on
// the page, level steps on the device) and small text helpers.
#pragma once

#include <json/value.h>

#include <string>

namespace alarmsettings {

inline constexpr const char* kThirdAlarmDevs = "thirdAlarmDevs";
inline constexpr const char* kOtherService = "otherService";
inline constexpr const char* kCloudDetailPath = "/csManage/csDetail.do";
inline constexpr const char* kCloudShowBallPath = "/csManage/csShowBall.do";
inline constexpr const char* kThirdAlarmPath = "/otherManage/getThridPartyAlarm.do";

inline std::string soundfileLevelTypeKey(const std::string& number) { return number + "_soundfileLevelType"; }
inline std::string showUpdateTipKey(const std::string& number) { return "showUpdateTipAlarmSetting-" + number; }

// The device level of a chosen percentage: 0 % silences the sound (127), 1..100 % map onto 56..6 with halves
// rounded up; two neighbouring percentages can share a level, which `volumeFlag` tells apart.
int volumeLevelForPercent(int percent);
// "0" for 0 %, "1" for an odd percentage, "2" for an even one.
std::string volumeFlag(int percent);
// The percentage shown for a device level, corrected by the stored flag ("1": the odd neighbour was chosen).
int volumePercentForLevel(int level, const std::string& flag);

// A number of one digit gets a leading "0"; anything else is returned as text unchanged.
std::string changeLowTen(const Json::Value& v);

// Whether `hhmm` is a time of day as the time pages show it: "HH:MM", hours 00-23 and minutes 00-59. A kept
// protection time that is none ("99:99:99" from a device or a poisoned cache) reads as no protection time.
bool isClockTime(const std::string& hhmm);

// A member read with its boolean meaning: true, a non-zero number or a numeric text; anything else false.
bool flag(const Json::Value& object, const char* key);

}  // namespace alarmsettings
