/*
 * Turns what devices and the relay service report about their recordings into JSON entries of one
 * shape, and builds the texts asked of them. Replies enter through classicEntries or relayEntries,
 * and the resulting list feeds alarmList, containFileListTime and fileNameAt. Times move between
 * three forms, "HHmmss", "HH:mm:ss" and the number HHmmss, mostly by way of seconds since midnight
 * from secondsOf. JSON values are read as text through textOf, so a number and its text form are
 * treated alike. Nothing is kept between calls.
 */
#include "app/playback/HVPlayBackRecords.h"

#include <algorithm>
#include <cstdio>

#include "platform/foundation/bundle.h"
#include "platform/foundation/safe_json.h"

namespace playback {

// The type test comes first, so an array, object or null ends as empty text. In jsoncpp isIntegral
// also accepts a real number without a fraction, such as 3.0.
std::string textOf(const Json::Value& v) {
  if (!v.isString() && !v.isIntegral() && !v.isBool()) return {};
  return safe::text(v).value_or("");
}

std::string textOf(const Json::Value& dictionary, std::string_view key) {
  return textOf(safe::objectForKey(dictionary, key));
}

// Goes by way of the text, so 77 and "77" give the same number, and true gives 1.
long intOf(const Json::Value& v) { return safe::integer<long>(Json::Value(textOf(v))).value_or(0); }

long intOf(const Json::Value& dictionary, std::string_view key) { return intOf(safe::objectForKey(dictionary, key)); }

bool flagOf(const Json::Value& dictionary, std::string_view key) {
  const Json::Value& v = safe::objectForKey(dictionary, key);
  return v.isBool() && safe::boolean(v).value_or(false);
}

std::string recordTypeText(const std::string& letter) {
  const std::string key = "video_type_" + letter;
  return NSBundle::mainBundle().textForKey(key) ? NSLocalizedString(key) : NSLocalizedString("video_type_N");
}

// Since textOf writes the number 1 as "1", a stored number counts here as well as the text.
bool replaysByTime(const Json::Value& deviceParams) {
  const Json::Value& v = safe::objectForKey(deviceParams, "bReplayByTime");
  if (v.isBool()) return safe::boolean(v).value_or(false);
  const std::string t = textOf(v);
  return t == "1" || t == "true";
}

// A channel given as text, such as "3", falls back to 1 too, unlike in intOf.
int channelOf(const Json::Value& dictionary, std::string_view key) {
  const Json::Value& v = safe::objectForKey(dictionary, key);
  return v.isIntegral() ? safe::integer<int>(v, 1, 16).value_or(1) : 1;
}

namespace {

// False for empty text. Signs and spaces fail as well, so the std::stoi and std::stol calls made
// after this test on two-character pieces cannot throw.
bool allDigits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reading stops once the value reaches 100000000, so the result stays below 1000000000 and fits a
// 32-bit long: "1234567890" gives 123456789. A minus sign is no digit, so "-5" gives 0.
long leadingInt(const std::string& s) {
  long n = 0;
  size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool any = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 100000000; ++i) {
    n = n * 10 + (s[i] - '0');
    any = true;
  }
  return any ? n : 0;
}

std::string two(int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d", n);
  return b;
}

}  // namespace

// The filter runs over the finished text and so removes spaces inside string values too. Values
// passed here must not depend on their spaces.
std::string compactJson(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  std::string s = Json::writeString(w, v);
  std::string out;
  out.reserve(s.size());
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r') out += c;
  return out;
}

// For 5 March 2024 the text is "2024030500000020240305000000", 28 characters. The returned string
// has size 29, its last byte being the zero that ends the buffer.
std::string recordSearchText(int year, int month, int day) {
  char b[64];
  std::snprintf(b, sizeof b, "%04d%02d%02d000000%04d%02d%02d000000", year, month, day, year, month, day);
  std::string out(29, '\0');
  std::copy_n(b, std::min<size_t>(28, std::char_traits<char>::length(b)), out.begin());
  return out;
}

// jsoncpp keeps members sorted by key, so the order of these assignments does not show: the text
// starts with "day" and ends with "year".
std::string remoteSearchRecordJson(int year, int month, int day) {
  Json::Value v(Json::objectValue);
  v["method"] = "remoteSearchRecord";
  v["year"] = year;
  v["month"] = month;
  v["day"] = day;
  v["type"] = 0;
  return compactJson(v);
}

std::string remoteRecordDateJson(int year, int month) {
  Json::Value v(Json::objectValue);
  v["method"] = "remoteRecordDate";
  v["year"] = year;
  v["month"] = month;
  return compactJson(v);
}

std::string accurateCommandJson(bool play, int year, int month, int day, int hour, int minute, int second) {
  Json::Value v(Json::objectValue);
  v["method"] = play ? "remotePlay" : "remoteSeek";
  if (play) v["chn"] = 0;
  v["year"] = year;
  v["month"] = month;
  v["day"] = day;
  v["hour"] = hour;
  v["minute"] = minute;
  v["second"] = second;
  return compactJson(v);
}

std::string relayDayStart(int year, int month, int day) {
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d 00:00:00", year, month, day);
  return b;
}

std::string relayDayEnd(int year, int month, int day) {
  char b[48];
  std::snprintf(b, sizeof b, "%04d-%02d-%02d 23:59:59", year, month, day);
  return b;
}

std::string changeLowTen(int n) {
  std::string s = n < 10 ? "0" : "";
  s += std::to_string(n);
  return s;
}

// Carries seconds into minutes and minutes into hours, returning at the first level without a
// carry. "10:59:50" with 20000 ms: 70 s leaves 10, minute 60 leaves 00, hour 11, so "110010".
std::string relayEnd(const std::string& startTime, long long durationMs) {
  if (startTime.size() != 8 || startTime[2] != ':' || startTime[5] != ':') return {};
  const std::string hs = startTime.substr(0, 2), ms = startTime.substr(3, 2), ss = startTime.substr(6, 2);
  if (!allDigits(hs) || !allDigits(ms) || !allDigits(ss)) return {};
  const long long h = std::stoi(hs), m = std::stoi(ms), s = std::stoi(ss);
  // A negative duration counts as zero, and a part of a second is dropped.
  const long long d = std::max<long long>(0, durationMs) / 1000;
  const long long s2 = s + d;
  if (s2 < 60) return hs + ms + changeLowTen(static_cast<int>(s2));
  const std::string sec = changeLowTen(static_cast<int>(s2 % 60));
  const long long m2 = m + s2 / 60;
  if (m2 < 60) return hs + changeLowTen(static_cast<int>(m2)) + sec;
  const std::string min = changeLowTen(static_cast<int>(m2 % 60));
  const long long h2 = h + m2 / 60;
  if (h2 < 24) return changeLowTen(static_cast<int>(h2)) + min + sec;
  // "23:50:00" with 900000 ms gives "000500". As this end is smaller than the start,
  // containFileListTime finds no time inside such an entry, and addSeconds does not stop at it.
  return "00" + min + "00";
}

std::vector<Json::Value> relayEntries(const std::vector<RelayFile>& files, const std::string& onlyDate) {
  // The dashes go, since dayOfDate reads an entry's date as eight digits.
  std::string date;
  for (char c : onlyDate)
    if (c != '-') date += c;
  std::vector<Json::Value> out;
  for (const auto& f : files) {
    const std::string end = relayEnd(f.startTime, f.duration);
    // An empty end means a malformed start, so this test must stay ahead of the substr calls
    // below.
    if (end.empty()) continue;
    Json::Value e(Json::objectValue);
    e["start"] = f.startTime.substr(0, 2) + f.startTime.substr(3, 2) + f.startTime.substr(6, 2);
    e["end"] = end;
    e["type"] = std::to_string(f.recType);
    e["date"] = date;
    e["file"] = f.filePath;
    out.push_back(e);
  }
  return out;
}

std::vector<Json::Value> classicEntries(const Json::Value& reply, bool accurate) {
  std::vector<Json::Value> out;
  if (!reply.isArray()) return out;
  for (const auto& el : reply) {
    if (!el.isObject()) continue;
    Json::Value e = el;
    if (accurate) {
      if (textOf(e, "start").empty()) {
        const std::string file = textOf(e, "file");
        // Without a dot, find returns npos and the whole name is the stem.
        const std::string stem = file.substr(0, file.find('.'));
        // A name with nothing after its three-character prefix yields no time and cannot be placed.
        if (stem.size() <= 3) continue;
        e["start"] = stem.substr(3);
      }
    } else if (const std::string t = textOf(e, "time"); t.size() == 6 && !timeOfStart(t).empty()) {
      // The device lists a file's time as six digits; the page and the file request read it as "HH:mm:ss".
      e["time"] = timeOfStart(t);
    }
    out.push_back(e);
  }
  const char* key = accurate ? "start" : "time";
  // Comparing as text gives time order because the times are zero-padded to one width. Entries
  // without the key sort first, and equal ones keep the device's order.
  std::stable_sort(out.begin(), out.end(),
                   [key](const Json::Value& a, const Json::Value& b) { return textOf(a, key) < textOf(b, key); });
  return out;
}

// The last element is checked but not listed, so a list holding just the marker is a day list with
// no days. `days` may be null when only the answer matters.
bool isDayListReply(const Json::Value& reply, std::vector<std::string>* days) {
  if (!reply.isArray() || reply.empty() || !reply[reply.size() - 1].isString()) return false;
  if (days) {
    days->clear();
    for (Json::ArrayIndex i = 0; i + 1 < reply.size(); ++i) {
      const auto& d = reply[i];
      if (d.isString())
        days->push_back(textOf(d));
      else if (d.isObject())
        days->push_back(textOf(d, "date"));
    }
  }
  return true;
}

bool isAlarmType(const Json::Value& entry) {
  if (!safe::hasKey(entry, "type")) return false;
  const long t = leadingInt(textOf(entry, "type"));
  return t == 77 || t == 73;
}

// Builds new objects, so changing a mark in the alarm list leaves the record list as it was.
std::vector<Json::Value> alarmList(const std::vector<Json::Value>& entries, bool classic) {
  std::vector<Json::Value> out;
  for (const auto& e : entries) {
    if (!isAlarmType(e)) continue;
    Json::Value a(Json::objectValue);
    for (const char* k : {"date", "end", "file", "start", "type"}) a[k] = safe::objectForKey(e, k);
    if (classic) a["disk"] = safe::objectForKey(e, "disk");
    a["isRead"] = "0";
    a["isPlaying"] = "0";
    out.push_back(a);
  }
  return out;
}

// "08:30:05" is 30605 s and becomes 83005; such numbers sort in time order.
long hhmmssOf(const std::string& time) {
  const long s = secondsOf(time);
  if (s < 0) return -1;
  return (s / 3600) * 10000 + (s / 60 % 60) * 100 + s % 60;
}

long entryInt(const Json::Value& entry, const char* key) { return leadingInt(textOf(entry, key)); }

// Where entries overlap, the earlier one in the list wins.
int containFileListTime(const std::vector<Json::Value>& entries, const std::string& time) {
  const long t = hhmmssOf(time);
  if (t < 0) return 1000;
  for (size_t i = 0; i < entries.size(); ++i)
    if (entryInt(entries[i], "start") <= t && entryInt(entries[i], "end") >= t) return static_cast<int>(i);
  return 1000;
}

std::string fileNameAt(const std::vector<Json::Value>& entries, const std::string& time) {
  const int i = containFileListTime(entries, time);
  return i == 1000 ? std::string() : textOf(entries[static_cast<size_t>(i)], "file");
}

std::string progressText(long long n) {
  std::string d = std::to_string(n < 0 ? 0 : n);
  if (d.size() < 6) d = std::string(6 - d.size(), '0') + d;
  return d.substr(0, 2) + ":" + d.substr(2, 2) + ":" + d.substr(4, 2);
}

// Checks the shape, not the range: "996161" gives "99:61:61".
std::string timeOfStart(const std::string& hhmmss) {
  if (hhmmss.size() != 6 || !allDigits(hhmmss)) return {};
  return hhmmss.substr(0, 2) + ":" + hhmmss.substr(2, 2) + ":" + hhmmss.substr(4, 2);
}

std::string dayOfDate(const std::string& yyyymmdd) {
  if (yyyymmdd.size() != 8 || !allDigits(yyyymmdd)) return {};
  return yyyymmdd.substr(0, 4) + "-" + yyyymmdd.substr(4, 2) + "-" + yyyymmdd.substr(6, 2);
}

// The remainder of a negative number is negative in C++, so a day is added: -1 gives "23:59:59".
std::string timeOfSeconds(long long seconds) {
  long long s = seconds % 86400;
  if (s < 0) s += 86400;
  return two(static_cast<int>(s / 3600)) + ":" + two(static_cast<int>(s / 60 % 60)) + ":" +
         two(static_cast<int>(s % 60));
}

long secondsOf(const std::string& time) {
  if (time.size() != 8 || time[2] != ':' || time[5] != ':') return -1;
  const std::string h = time.substr(0, 2), m = time.substr(3, 2), s = time.substr(6, 2);
  if (!allDigits(h) || !allDigits(m) || !allDigits(s)) return -1;
  const long hh = std::stol(h), mm = std::stol(m), ss = std::stol(s);
  if (hh > 23 || mm > 59 || ss > 59) return -1;
  return hh * 3600 + mm * 60 + ss;
}

std::string axisTimeAt(double offset, double range) {
  if (range <= 0) return "00:00:00";
  const float seconds = static_cast<float>(offset / range * 86400.0);
  std::string t = timeOfSeconds(static_cast<long long>(seconds));
  // With a range of 1440, offset 1440.5 is 86430 s and wraps to "00:00:30", which is set to
  // "00:00:00".
  if (offset > 1000 && t.compare(0, 5, "00:00") == 0) t = "00:00:00";
  return t;
}

// Works in seconds, because adding to HHmmss directly would not carry. With an end that wrapped
// past midnight the day's last second is the limit: 235950 plus 30 gives 235959.
long addSeconds(long start, long seconds, long end) {
  auto secs = [](long v) { return (v / 10000) * 3600 + (v / 100 % 100) * 60 + v % 100; };
  long total = secs(start) + std::max(0L, seconds);
  if (end > start && total > secs(end)) total = secs(end);
  total = std::min(total, 86399L);
  return (total / 3600) * 10000 + (total / 60 % 60) * 100 + total % 60;
}

// A time sent as a JSON number gives empty text, as only strings are read.
std::string entryTime(const Json::Value& entry) {
  const Json::Value& time = safe::objectForKey(entry, "time");
  if (!time.isString()) return {};
  const std::string t = textOf(time);
  if (t.size() == 8 && secondsOf(t) >= 0) return t;
  return timeOfStart(t);
}

}  // namespace playback
