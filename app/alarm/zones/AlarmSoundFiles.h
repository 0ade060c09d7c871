// Where a relay camera's alarm sounds live: the camera plays 8 kHz sounds when its cached capability
// "b8KAacSampleRate" (in the user setting "SecondDeviceInfo_<number>") reads as true, 16 kHz sounds otherwise;
// recorded sounds are kept in Documents/NimbrelAlarmRecord or Documents/NimbrelAlarmRecord16k accordingly, and
// the three built-in sounds ship in the bundle in both rates ("警戒音 1.aac" at 8 kHz, "警戒音 12.aac" at 16 kHz).
//
// Threads: any (reads the user settings and the bundle only).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace alarmsound {

// The list's three built-in rows, in order.
inline const std::vector<std::string>& builtIn() {
  static const std::vector<std::string> names = {"警戒音 1.aac", "警戒音 2.aac", "警戒音 3.aac"};
  return names;
}

bool is8k(const std::string& number);
// The folder of recorded sounds (Documents + its name).
std::string folder(const std::string& number);
// The bundle path of a built-in sound by its name without extension: the 8 kHz file, or the 16 kHz one (the
// name with "2" appended) when `sixteen`; empty when the bundle lacks it.
std::string builtInPath(const std::string& name, bool sixteen);
// The whole file, or nothing when it cannot be read.
bool readFile(const std::string& path, std::vector<uint8_t>& out);
// A name without its last four characters (the extension), counted in characters.
std::string withoutExtension(const std::string& entry);

}  // namespace alarmsound
