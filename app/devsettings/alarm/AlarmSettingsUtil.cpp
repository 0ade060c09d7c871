/*
 * Converts between volume percentages and device levels, and checks or pads short time and number
 * texts, all as stateless functions.
 */
#include "app/devsettings/alarm/AlarmSettingsUtil.h"

#include <cmath>

#include "app/devices/DevSettingsUi.h"

namespace alarmsettings {

// For example, 2 gives 55, and 3 gives 54.5, which rounds to 55 as well. Only the flag keeps such
// a pair apart.
int volumeLevelForPercent(int percent) {
  if (percent <= 0) return 127;
  // Single precision, halves away from zero: every percentage comes back as chosen with its flag.
  const float level = static_cast<float>(100 - percent) / 100.0f * 50.0f + 6.0f;
  return static_cast<int>(std::lround(level));
}

std::string volumeFlag(int percent) {
  if (percent <= 0) return "0";
  return percent % 2 ? "1" : "2";
}

// Reverses the formula and then adds the odd step: level 55 gives 2, or 3 with flag "1".
int volumePercentForLevel(int level, const std::string& flag) {
  if (level == 127) return 0;
  const float shown = (static_cast<float>(level) - 6.0f) / -50.0f * 100.0f + 100.0f;
  return static_cast<int>(std::lround(shown)) + (flag == "1" ? 1 : 0);
}

std::string changeLowTen(const Json::Value& v) {
  const std::string text = devsettings::textValue(v);
  if (text.size() == 1 && devsettings::intValue(v, 10) <= 9) return "0" + text;
  return text;
}

// The length test must come first, because the lambda indexes without a bounds check. "23:59"
// passes, "24:00" fails on the hour.
bool isClockTime(const std::string& hhmm) {
  auto digit = [&](size_t i) { return hhmm[i] >= '0' && hhmm[i] <= '9'; };
  if (hhmm.size() != 5 || hhmm[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return false;
  return (hhmm[0] - '0') * 10 + (hhmm[1] - '0') <= 23 && (hhmm[3] - '0') * 10 + (hhmm[4] - '0') <= 59;
}

bool flag(const Json::Value& object, const char* key) {
  return devsettings::boolValue(devsettings::member(object, key));
}

}  // namespace alarmsettings
