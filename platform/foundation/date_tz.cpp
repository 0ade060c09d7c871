#include "platform/foundation/date_tz.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unordered_map>

#include "platform/base/byteorder.h"
#include "platform/foundation/date.h"
#include "platform/foundation/file_manager.h"

namespace tv::tz {
namespace {

// ---- POSIX TZ rule text --------------------------------------------------------------------------------

struct Cursor {
  const std::string& s;
  size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
};

bool parseName(Cursor& c, std::string& out) {
  if (c.peek() == '<') {
    size_t close = c.s.find('>', c.i);
    if (close == std::string::npos) return false;
    out = c.s.substr(c.i + 1, close - c.i - 1);
    c.i = close + 1;
    return out.size() >= 1;
  }
  size_t start = c.i;
  while (!c.done() && ((c.peek() >= 'A' && c.peek() <= 'Z') || (c.peek() >= 'a' && c.peek() <= 'z'))) c.i++;
  out = c.s.substr(start, c.i - start);
  return out.size() >= 3;
}

// [+-]hh[:mm[:ss]] in seconds (sign as written).
bool parseClock(Cursor& c, int32_t& out, int maxHours) {
  int sign = 1;
  if (c.peek() == '+' || c.peek() == '-') sign = c.s[c.i++] == '-' ? -1 : 1;
  int parts[3] = {0, 0, 0};
  for (int p = 0; p < 3; p++) {
    if (p > 0) {
      if (c.peek() != ':') break;
      c.i++;
    }
    size_t start = c.i;
    int v = 0;
    while (!c.done() && c.peek() >= '0' && c.peek() <= '9' && c.i - start < 3) v = v * 10 + (c.s[c.i++] - '0');
    if (c.i == start) return false;
    parts[p] = v;
  }
  if (parts[0] > maxHours || parts[1] > 59 || parts[2] > 59) return false;
  out = sign * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
  return true;
}

bool parseNumber(Cursor& c, int& out) {
  size_t start = c.i;
  out = 0;
  while (!c.done() && c.peek() >= '0' && c.peek() <= '9' && c.i - start < 4) out = out * 10 + (c.s[c.i++] - '0');
  return c.i > start;
}

bool parseChange(Cursor& c, PosixRule::Change& ch) {
  if (c.peek() == 'M') {
    c.i++;
    ch.kind = 'M';
    if (!parseNumber(c, ch.month) || c.peek() != '.') return false;
    c.i++;
    if (!parseNumber(c, ch.week) || c.peek() != '.') return false;
    c.i++;
    if (!parseNumber(c, ch.weekday)) return false;
    if (ch.month < 1 || ch.month > 12 || ch.week < 1 || ch.week > 5 || ch.weekday > 6) return false;
  } else if (c.peek() == 'J') {
    c.i++;
    ch.kind = 'J';
    if (!parseNumber(c, ch.day) || ch.day < 1 || ch.day > 365) return false;
  } else {
    ch.kind = 'D';
    if (!parseNumber(c, ch.day) || ch.day > 365) return false;
  }
  ch.time = 7200;
  if (c.peek() == '/') {
    c.i++;
    if (!parseClock(c, ch.time, 167)) return false;
  }
  return true;
}

// Local midnight (seconds since 1970, read as local time) of the rule's day in `year`.
int64_t changeDay(const PosixRule::Change& ch, int64_t year) {
  using namespace tv::date;
  int64_t jan1 = daysFromCivil(year, 1, 1);
  bool leap = daysInMonth(year, 2) == 29;
  int64_t day;
  if (ch.kind == 'J') {
    day = jan1 + ch.day - 1 + ((leap && ch.day >= 60) ? 1 : 0);
  } else if (ch.kind == 'D') {
    day = jan1 + ch.day;
  } else {
    int64_t first = daysFromCivil(year, ch.month, 1);
    int wdFirst = weekdayFromDays(first) - 1;  // 0 = Sunday
    int64_t dom = 1 + (ch.weekday - wdFirst + 7) % 7 + (ch.week - 1) * 7;
    while (dom > daysInMonth(year, ch.month)) dom -= 7;
    day = first + dom - 1;
  }
  return day * 86400;
}

// ---- TZif ----------------------------------------------------------------------------------------------

struct Header {
  uint32_t isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt;
};

bool readHeader(const std::vector<uint8_t>& b, size_t at, Header& h, char& version) {
  if (b.size() < at + 44 || std::string(reinterpret_cast<const char*>(&b[at]), 4) != "TZif") return false;
  version = static_cast<char>(b[at + 4]);
  const uint8_t* p = &b[at + 20];
  h.isutcnt = getBE32(p);
  h.isstdcnt = getBE32(p + 4);
  h.leapcnt = getBE32(p + 8);
  h.timecnt = getBE32(p + 12);
  h.typecnt = getBE32(p + 16);
  h.charcnt = getBE32(p + 20);
  return h.typecnt >= 1 && h.typecnt <= 256 && h.timecnt <= 100000 && h.charcnt <= 65536 && h.leapcnt <= 100000;
}

size_t blockSize(const Header& h, int timeBytes) {
  return size_t(h.timecnt) * timeBytes + h.timecnt + size_t(h.typecnt) * 6 + h.charcnt +
         size_t(h.leapcnt) * (timeBytes + 4) + h.isstdcnt + h.isutcnt;
}

std::mutex g_cacheMu;
std::unordered_map<std::string, std::shared_ptr<const ZoneData>> g_cache;

bool safeZoneName(const std::string& name) {
  if (name.empty() || name.size() > 128 || name[0] == '/' || name.find("..") != std::string::npos) return false;
  for (char ch : name) {
    bool ok = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
              ch == '-' || ch == '+' || ch == '/';
    if (!ok) return false;
  }
  return true;
}

std::string zoneRoot() {
  const char* dir = std::getenv("TZDIR");
  return (dir && *dir) ? dir : "/usr/share/zoneinfo";
}

}  // namespace

std::optional<PosixRule> PosixRule::parse(const std::string& text) {
  Cursor c{text};
  PosixRule r;
  int32_t off = 0;
  if (!parseName(c, r.standard.abbreviation) || !parseClock(c, off, 24)) return std::nullopt;
  r.standard.offset = -off;
  if (c.done()) return r;
  if (!parseName(c, r.daylight.abbreviation)) return std::nullopt;
  r.hasDst = true;
  r.daylight.dst = true;
  r.daylight.offset = r.standard.offset + 3600;
  if (!c.done() && c.peek() != ',') {
    if (!parseClock(c, off, 24)) return std::nullopt;
    r.daylight.offset = -off;
  }
  if (c.done()) {  // no rule written: the usual US one
    r.start = Change{'M', 3, 2, 0, 0, 7200};
    r.end = Change{'M', 11, 1, 0, 0, 7200};
    return r;
  }
  if (c.peek() != ',') return std::nullopt;
  c.i++;
  if (!parseChange(c, r.start) || c.peek() != ',') return std::nullopt;
  c.i++;
  if (!parseChange(c, r.end) || !c.done()) return std::nullopt;
  return r;
}

const LocalType& PosixRule::typeAt(int64_t utc) const {
  if (!hasDst) return standard;
  int64_t year;
  unsigned m, d;
  tv::date::civilFromDays((utc + standard.offset) / 86400 - ((utc + standard.offset) % 86400 < 0 ? 1 : 0), year, m, d);
  int64_t startUtc = changeDay(start, year) + start.time - standard.offset;
  int64_t endUtc = changeDay(end, year) + end.time - daylight.offset;
  if (startUtc < endUtc) return (utc >= startUtc && utc < endUtc) ? daylight : standard;
  return (utc >= endUtc && utc < startUtc) ? standard : daylight;
}

const LocalType& ZoneData::typeAt(int64_t utc) const {
  if (transitions.empty() || utc < transitions.front()) {
    if (transitions.empty() && footer) return footer->typeAt(utc);
    return types.front();
  }
  if (utc >= transitions.back() && footer) return footer->typeAt(utc);
  auto it = std::upper_bound(transitions.begin(), transitions.end(), utc);
  size_t i = size_t(it - transitions.begin()) - 1;
  return types[typeIndex[i]];
}

std::shared_ptr<const ZoneData> parseTzif(const std::vector<uint8_t>& b) {
  Header h{};
  char version = 0;
  if (!readHeader(b, 0, h, version)) return nullptr;
  size_t at = 44;
  int timeBytes = 4;
  if (version >= '2') {
    at += blockSize(h, 4);
    if (!readHeader(b, at, h, version)) return nullptr;
    at += 44;
    timeBytes = 8;
  }
  if (b.size() < at + blockSize(h, timeBytes)) return nullptr;
  auto z = std::make_shared<ZoneData>();
  const uint8_t* p = &b[at];
  for (uint32_t i = 0; i < h.timecnt; i++, p += timeBytes) {
    int64_t t = timeBytes == 8 ? int64_t(getBE64(p)) : int64_t(int32_t(getBE32(p)));
    if (!z->transitions.empty() && t <= z->transitions.back()) return nullptr;
    z->transitions.push_back(t);
  }
  for (uint32_t i = 0; i < h.timecnt; i++, p++) {
    if (*p >= h.typecnt) return nullptr;
    z->typeIndex.push_back(*p);
  }
  const uint8_t* typesAt = p;
  const char* chars = reinterpret_cast<const char*>(typesAt + size_t(h.typecnt) * 6);
  for (uint32_t i = 0; i < h.typecnt; i++) {
    const uint8_t* t = typesAt + i * 6;
    LocalType lt;
    lt.offset = int32_t(getBE32(t));
    lt.dst = t[4] != 0;
    uint8_t idx = t[5];
    if (idx < h.charcnt) lt.abbreviation = std::string(chars + idx, strnlen(chars + idx, h.charcnt - idx));
    if (lt.offset < -26 * 3600 || lt.offset > 26 * 3600) return nullptr;
    z->types.push_back(lt);
  }
  at += blockSize(h, timeBytes);
  if (timeBytes == 8 && at < b.size() && b[at] == '\n') {
    auto nl = std::find(b.begin() + at + 1, b.end(), '\n');
    if (nl != b.end()) {
      std::string text(b.begin() + at + 1, nl);
      if (!text.empty()) z->footer = PosixRule::parse(text);
    }
  }
  return z;
}

std::shared_ptr<const ZoneData> loadZone(const std::string& name) {
  if (!safeZoneName(name)) return nullptr;
  {
    std::lock_guard<std::mutex> lock(g_cacheMu);
    auto it = g_cache.find(name);
    if (it != g_cache.end()) return it->second;
  }
  // A zone's file only: a name may be a folder of the zone tree ("America"), which a stream would throw on.
  const std::optional<std::string> text = tv::readFile(zoneRoot() + "/" + name, 1 << 20);
  if (!text) return nullptr;
  const std::vector<uint8_t> bytes(text->begin(), text->end());
  auto z = parseTzif(bytes);
  if (!z) return nullptr;
  std::lock_guard<std::mutex> lock(g_cacheMu);
  return g_cache.emplace(name, z).first->second;
}

std::shared_ptr<const ZoneData> fixedZone(int32_t offset, const std::string& abbreviation) {
  auto z = std::make_shared<ZoneData>();
  z->types.push_back(LocalType{offset, false, abbreviation});
  return z;
}

std::string machineZoneName() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string s = tz[0] == ':' ? tz + 1 : tz;
    std::string root = zoneRoot() + "/";
    if (s.rfind(root, 0) == 0) s = s.substr(root.size());
    if (!s.empty()) return s;
  }
  char buf[512];
  ssize_t n = readlink("/etc/localtime", buf, sizeof buf - 1);
  if (n > 0) {
    std::string target(buf, size_t(n));
    size_t pos = target.find("zoneinfo/");
    if (pos != std::string::npos) return target.substr(pos + 9);
  }
  std::ifstream in("/etc/timezone");
  std::string line;
  if (in && std::getline(in, line) && !line.empty()) return line;
  return "UTC";
}

}  // namespace tv::tz
