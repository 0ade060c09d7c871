#include "app/devices/DeviceTimeZones.h"

#include "app/devices/DevSettingsUi.h"

namespace devsystem {

const std::vector<std::string>& relayZones() {
  static const std::vector<std::string> zones = {
      "UTC-12:00", "UTC-11:00", "UTC-10:00", "UTC-09:30", "UTC-09:00", "UTC-08:00", "UTC-07:00", "UTC-06:00",
      "UTC-05:00", "UTC-04:00", "UTC-03:30", "UTC-03:00", "UTC-02:00", "UTC-01:00", "UTC+00:00", "UTC+01:00",
      "UTC+02:00", "UTC+03:00", "UTC+03:30", "UTC+04:00", "UTC+04:30", "UTC+05:00", "UTC+05:30", "UTC+05:45",
      "UTC+06:00", "UTC+06:30", "UTC+07:00", "UTC+08:00", "UTC+08:30", "UTC+08:45", "UTC+09:00", "UTC+09:30",
      "UTC+10:00", "UTC+10:30", "UTC+11:00", "UTC+12:00", "UTC+12:45", "UTC+13:00", "UTC+14:00"};
  return zones;
}

std::vector<std::string> homeZones() {
  std::vector<std::string> zones;
  for (int i = 1; i <= 25; ++i) zones.push_back(devsettings::L("HomeTimeZone_" + std::to_string(i)));
  return zones;
}

}  // namespace devsystem
