/*
 * Builds a fixed set of alarms for one device and answers the alarm and cloud paths about it.
 * Listing, read marks and deletion work on the same alarms_ under mu_, so a change shows in the
 * next list. Each entry carries an inner "type", 0 for device alarms and 1 for cloud ones, by
 * which the handlers select and which list() takes out of its reply. The newest device alarm is
 * tied to the simulated camera: putCardPicture() stores a JPEG under its picture path, and its
 * video is a card recording of the day when there is one.
 */
#include "testkit/world/world_alarms.h"

#include <json/writer.h>
#include <mbedtls/md5.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/media/media.h"
#include "testkit/world/world_devices.h"

namespace tk::world {

namespace {

constexpr int kCloudAlarms = 3;  // cloud alarms 25 minutes apart from two and a half hours before the origin back

// Formats in the phone's local time zone. The result has to fit 64 bytes with its terminator,
// because strftime leaves the buffer undefined otherwise; the longest format used here gives 19
// characters.
std::string stamp(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[64];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Undoes URL encoding: "%41+b" becomes "A b". A '%' without two hex digits after it is kept as it
// stands, so "100%" comes out unchanged.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += char(v);
        // Skips the two digits; the loop's own step skips the '%'.
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

// Splits before decoding, so an encoded '&' or '=' stays inside its value: "a=1&b=x%26y&c" gives a
// = "1", b = "x&y" and c = "". Of a repeated name the last value stays.
std::map<std::string, std::string> queryOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < query.size()) {
    size_t amp = query.find('&', at);
    const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

// Turns three bytes into four characters and pads the rest: "Man" gives "TWFu", "Ma" gives "TWE="
// and "M" gives "TQ==". The casts to uint8_t matter for bytes from 0x80 up, which a signed char
// would extend with one bits into the neighbouring groups.
std::string base64(const std::string& in) {
  static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    for (int s : {18, 12, 6, 0}) out += k[(v >> s) & 63];
  }
  if (i + 1 == in.size()) {
    const unsigned v = uint8_t(in[i]) << 16;
    out += k[(v >> 18) & 63];
    out += k[(v >> 12) & 63];
    out += "==";
  } else if (i + 2 == in.size()) {
    const unsigned v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8);
    for (int s : {18, 12, 6}) out += k[(v >> s) & 63];
    out += "=";
  }
  return out;
}

}  // namespace

// Draws the picture once per directory and reuses the file on later calls. If ffmpeg makes no
// file, the stream doesn't open and the result is empty, which putCardPicture() takes as nothing
// to store.
std::string alarmPicture(const std::string& dir) {
  const std::string jpeg = (std::filesystem::path(dir) / "alarm-picture.jpg").string();
  std::error_code ec;
  if (!std::filesystem::exists(jpeg, ec))
    runProgram(
        {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x180:rate=1", "-frames:v", "1", jpeg});
  std::ifstream in(jpeg, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Clips are numbered from 1 while the vector starts at 0, so "cloud-1" uses element 0, which ends
// in "clip1.m3u8".
std::vector<std::string> AlarmService::cloudClips(const std::string& number) {
  std::vector<std::string> keys;
  for (int i = 1; i <= kCloudAlarms; ++i) keys.push_back("records/" + number + "/clip" + std::to_string(i) + ".m3u8");
  return keys;
}

AlarmService::AlarmService(std::string number, std::time_t now, std::string pictureUrl, std::string salt)
    : number_(std::move(number)), pictureUrl_(std::move(pictureUrl)), salt_(std::move(salt)) {
  // Twenty device alarms 47 minutes apart, all before `now` (the phone's clock, so none lies in the phone's future
  // whatever the time of day): twelve from ten minutes before it back, eight from a day and twenty minutes before
  // it back. The later eight begin ten minutes further back, so that no time of day stands twice.
  auto at = [&](int dayBack, int minutesBack) { return now - std::time_t(dayBack) * 86400 - minutesBack * 60; };
  // The newest alarm's video is the card's alarm recording of today (the camera plays what its card holds).
  std::string alarmRecording;
  // Takes the first 'M' recording of today. If the card has none, the string stays empty and the
  // newest alarm gets a path made from its own time, like the others.
  for (const auto& r : cardRecordings(now, 10))
    if (r.type == 'M' && alarmRecording.empty() && r.day == stamp(now, "%Y%m%d"))
      alarmRecording = "/mnt/sd/rec/" + r.day + "/M01" + r.start + ".mp4";
  // Runs on through both days, so the guids go from "alarm-1" to "alarm-20". The entry with n == 0
  // is the newest, and it alone starts unread and has a picture path.
  int n = 0;
  for (int dayBack : {0, 1}) {
    const int count = dayBack == 0 ? 12 : 8;
    for (int i = 0; i < count; ++i, ++n) {
      // The first group ends 10 + 11 * 47 = 527 minutes back, the second 20 + 7 * 47 = 349 minutes
      // beyond a day. The offsets leave different remainders by 47 (10 and 20), so the groups
      // share no time of day.
      const std::time_t t = at(dayBack, (dayBack == 0 ? 10 : 20) + i * 47);
      Json::Value a(Json::objectValue);
      a["aguid"] = "alarm-" + std::to_string(n + 1);
      a["dguid"] = number_;
      a["atype"] = i % 3 == 0 ? "0" : (i % 3 == 1 ? "8" : "6");
      a["atss"] = stamp(t, "%Y-%m-%d %H:%M:%S");
      a["dcn"] = "1";
      a["isread"] = n == 0 ? 0 : 1;
      a["apic"] = n == 0 ? "/mnt/sd/alarm/" + stamp(t, "%Y%m%d%H%M%S") + ".jpg" : "";
      a["avd"] = n == 0 && !alarmRecording.empty()
                     ? alarmRecording
                     : "/mnt/sd/rec/" + stamp(t, "%Y%m%d") + "/A01" + stamp(t, "%H%M%S") + ".mp4";
      a["type"] = 0;
      alarms_.push_back(a);
    }
  }
  for (int i = 0; i < kCloudAlarms; ++i) {
    const std::time_t t = at(0, 150 + i * 25);
    Json::Value a(Json::objectValue);
    a["aguid"] = "cloud-" + std::to_string(i + 1);
    a["dguid"] = number_;
    a["atype"] = "101";
    a["atss"] = stamp(t, "%Y-%m-%d %H:%M:%S");
    a["isread"] = 1;
    a["apic"] = "cloud-picture-" + std::to_string(i + 1);
    a["avd"] = cloudClips(number_)[size_t(i)];
    a["type"] = 1;
    // Within each kind the entries are added newest first. list() doesn't sort, so its pages
    // depend on this order.
    alarms_.push_back(a);
  }
}

void AlarmService::install(const Route& route) {
  // The handlers keep `this`, so the service must outlive the use of its routes. The query is
  // parsed afresh for each request.
  auto bind = [this](HttpServer::Response (AlarmService::*answer)(const std::map<std::string, std::string>&)) {
    return [this, answer](const HttpServer::Request& r) { return (this->*answer)(queryOf(r.query)); };
  };
  route("/alarmManage/alarmListData.do", bind(&AlarmService::list));
  route("/alarmManage/alarmtList.do", bind(&AlarmService::days));
  route("/alarmManage/alarmUpdateReadstatus.do", bind(&AlarmService::readOne));
  route("/alarmManage/alarmAllRead.do", bind(&AlarmService::readAll));
  route("/alarmManage/alarmDeleteInfo.do", bind(&AlarmService::remove));
  route("/csManage/csGetURL.do", bind(&AlarmService::pictureAddress));
  route("/csManage/csManage/csGetObjTokenInfo.do", bind(&AlarmService::token));
}

// A copy for the caller, with the inner "type" still in each entry.
Json::Value AlarmService::alarms() const {
  std::lock_guard<std::mutex> g(mu_);
  Json::Value out(Json::arrayValue);
  for (const auto& a : alarms_) out.append(a);
  return out;
}

// The name stays the same after the alarm was marked read. It takes no lock, so cardPicturePath()
// can call it while holding mu_.
std::string AlarmService::unreadAlarmGuid() const { return "alarm-1"; }

// Empty once the alarm has been deleted through remove().
std::string AlarmService::cardPicturePath() const {
  std::lock_guard<std::mutex> g(mu_);
  for (const auto& a : alarms_)
    if (safe::text(a, "aguid").value_or("") == unreadAlarmGuid()) return safe::text(a, "apic").value_or("");
  return {};
}

void AlarmService::putCardPicture(ClassicDeviceSide& camera, const std::string& jpeg) const {
  if (!jpeg.empty()) camera.setCardFile(cardPicturePath(), jpeg);
}

HttpServer::Response AlarmService::list(const std::map<std::string, std::string>& q) {
  auto get = [&](const char* k) {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };
  // Another device's number gets an empty list, not an error.
  if (get("deviceGuid") != number_) return webOk("[]");
  const int type = get("type") == "1" ? 1 : 0;
  // atol gives 0 for a missing or unreadable number, which the limits raise to 1: without pageSize
  // a page holds one alarm, and without pageNum the first page is meant.
  const long size = std::clamp(std::atol(get("pageSize").c_str()), 1L, 100L);
  const long page = std::max(1L, std::atol(get("pageNum").c_str()));
  // Matched as a prefix of "atss", so it has to be written like "2026-02-01"; when empty, alarms
  // of all days count.
  const std::string day = get("atime");
  std::lock_guard<std::mutex> g(mu_);
  std::vector<Json::Value> kind;
  for (const auto& a : alarms_)
    if (safe::integer<int>(a, "type").value_or(0) == type &&
        (day.empty() || safe::text(a, "atss").value_or("").rfind(day, 0) == 0))
      kind.push_back(a);
  Json::Value out(Json::arrayValue);
  // With 20 device alarms and a page size of 8, page 3 covers indexes 16 to 23 and returns the
  // last four; page 4 is an empty list.
  for (long i = (page - 1) * size; i < page * size && size_t(i) < kind.size(); ++i) {
    // A copy, so that removing "type" leaves the stored alarm as the other handlers need it.
    Json::Value a = kind[size_t(i)];
    safe::safe_removeObjectForKey(a, "type");
    out.append(a);
  }
  return webOk(json(out));
}

HttpServer::Response AlarmService::days(const std::map<std::string, std::string>&) {
  std::lock_guard<std::mutex> g(mu_);
  // The set drops repeated days and sorts them, oldest first. Alarms of both kinds count.
  std::set<std::string> set;
  for (const auto& a : alarms_) {
    // "2026-02-01 10:00:00" is cut to its date and becomes "20260201", not the dashed form that
    // list() takes in `atime`.
    std::string d = safe::text(a, "atss").value_or("").substr(0, 10);
    d.erase(std::remove(d.begin(), d.end(), '-'), d.end());
    set.insert(d);
  }
  Json::Value out(Json::arrayValue);
  for (const auto& d : set) out.append(d);
  return webOk(json(out));
}

HttpServer::Response AlarmService::readOne(const std::map<std::string, std::string>& q) {
  auto it = q.find("alarmGuid");
  std::lock_guard<std::mutex> g(mu_);
  for (auto& a : alarms_)
    if (it != q.end() && safe::text(a, "aguid").value_or("") == it->second) {
      a["isread"] = 1;
      return webOk("{}");
    }
  // An unknown or missing guid is reported inside the body; the HTTP status remains 200.
  return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"404","msg":"no such alarm"}})");
}

HttpServer::Response AlarmService::readAll(const std::map<std::string, std::string>& q) {
  auto it = q.find("type");
  // Only "1" means cloud alarms; a missing or different value marks the device alarms. The other
  // kind keeps its read marks.
  const int type = it != q.end() && it->second == "1" ? 1 : 0;
  std::lock_guard<std::mutex> g(mu_);
  for (auto& a : alarms_)
    if (safe::integer<int>(a, "type").value_or(0) == type) a["isread"] = 1;
  return webOk("{}");
}

HttpServer::Response AlarmService::remove(const std::map<std::string, std::string>& q) {
  auto get = [&](const char* k) {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };
  const int type = get("type") == "1" ? 1 : 0;
  const std::string kind = get("deleteType");
  std::set<std::string> named;
  const std::string list = get("aguids");
  size_t at = 0;
  while (at < list.size()) {
    size_t comma = list.find(',', at);
    std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Cuts a suffix from the last underscore on: "alarm-3_x" names "alarm-3". Without an
    // underscore rfind gives npos and the whole item is kept.
    named.insert(item.substr(0, item.rfind('_')));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  std::lock_guard<std::mutex> g(mu_);
  alarms_.erase(std::remove_if(alarms_.begin(), alarms_.end(),
                               [&](const Json::Value& a) {
                                 // Alarms of the other type stay whatever the request lists. For
                                 // the chosen type "all" removes everything, "include" the named
                                 // ones and "exclude" the rest; a different deleteType removes
                                 // nothing.
                                 if (safe::integer<int>(a, "type").value_or(0) != type) return false;
                                 const bool listed = named.count(safe::text(a, "aguid").value_or("")) != 0;
                                 return kind == "all" || (kind == "include" && listed) ||
                                        (kind == "exclude" && !listed);
                               }),
                alarms_.end());
  return webOk("{}");
}

HttpServer::Response AlarmService::pictureAddress(const std::map<std::string, std::string>&) {
  if (pictureUrl_.empty()) return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"500"}})");
  Json::Value data(Json::objectValue);
  // The address goes out in base64, so the receiver has to decode "info" before using it.
  data["info"] = base64(pictureUrl_);
  return webOk(json(data));
}

HttpServer::Response AlarmService::token(const std::map<std::string, std::string>& q) {
  auto get = [&](const char* k) {
    auto it = q.find(k);
    return it == q.end() ? std::string() : it->second;
  };
  // The sign is the lower-case MD5 hex of salt, device number and type joined in this order
  // without separators.
  const std::string text = salt_ + get("deviceGuid") + get("type");
  unsigned char d[16];
  mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  char hex[33];
  // Each call writes two digits and a terminator that the next one overwrites; the last lands in
  // hex[32], hence 33 bytes.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  // Without a salt every request is refused, even one whose sign fits the empty salt.
  if (salt_.empty() || get("sign") != hex || get("deviceGuid") != number_)
    return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"403","msg":"bad sign"}})");
  Json::Value data(Json::objectValue);
  data["endpoint"] = "127.0.0.1";
  data["keyId"] = "world-key";
  data["keySecret"] = "world-secret";
  data["bucketName"] = "world-bucket";
  data["token"] = "world-token";
  return webOk(json(data));
}

}  // namespace tk::world
