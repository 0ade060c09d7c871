// Reader of the tz database's TZif files (RFC 8536) and of the POSIX TZ rule that ends them.
// Zones are immutable once read, so conversions need no lock and never touch the process's TZ.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tv::tz {

struct LocalType {
  int32_t offset = 0;  // seconds east of UTC
  bool dst = false;
  std::string abbreviation;
};

// A POSIX TZ string such as "EST5EDT,M3.2.0,M11.1.0" or "CST-8".
struct PosixRule {
  struct Change {
    char kind = 'M';  // 'J' (1..365, no Feb 29), 'D' (0..365), 'M' (month.week.day)
    int month = 0, week = 0, weekday = 0, day = 0;
    int32_t time = 7200;  // local seconds after midnight
  };
  LocalType standard;
  bool hasDst = false;
  LocalType daylight;
  Change start, end;

  // Parses the rule; nullopt when it is not one.
  static std::optional<PosixRule> parse(const std::string& text);
  const LocalType& typeAt(int64_t utc) const;
};

struct ZoneData {
  std::vector<int64_t> transitions;  // UTC seconds, ascending
  std::vector<uint8_t> typeIndex;    // local type after each transition
  std::vector<LocalType> types;      // at least one
  std::optional<PosixRule> footer;   // for times after the last transition

  const LocalType& typeAt(int64_t utc) const;
};

// Parses a TZif file's bytes; nullptr when they are not one.
std::shared_ptr<const ZoneData> parseTzif(const std::vector<uint8_t>& bytes);
// A zone by name from the tz database (cached, thread-safe); nullptr for an unknown or unsafe name.
std::shared_ptr<const ZoneData> loadZone(const std::string& name);
// A zone with one fixed offset.
std::shared_ptr<const ZoneData> fixedZone(int32_t offset, const std::string& abbreviation);
// The machine's zone name: TZ, else the target of /etc/localtime, else /etc/timezone, else "UTC".
std::string machineZoneName();

}  // namespace tv::tz
