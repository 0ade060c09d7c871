/*
 * Plays a door bell's web services from memory, so that pages, counts, read marks and deletes
 * agree with each other. The constructor builds the alarm list and fills the object store; the
 * handlers given out by `install` and `share` then parse a request's fields and filter or change
 * that list under `mu_`. Picture, playlist and segments are set only during construction and are
 * therefore read without the lock. The handlers capture `this`, so the object must outlive the
 * server that calls them.
 */
#include "testkit/world/world_doorbell.h"

#include <json/writer.h>
#include <mbedtls/md5.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <set>

#include "platform/foundation/safe_json.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/cloud/cloud_fakes.h"
#include "testkit/cloud/hls_fixture.h"
#include "testkit/world/world_alarms.h"

namespace tk::world {

namespace {

// The store is created with these values and `cloudQuery` hands the same ones to the player, so
// both sides must use these constants.
constexpr const char* kKeyId = "world-kid";
constexpr const char* kSecret = "world-store-secret";
constexpr const char* kBucket = "world-bucket";
constexpr const char* kToken = "world-token";
// Used both for the object keys put in the store and for the alarms' "avd", which must name the
// same object.
constexpr const char* kClipFolder = "bellclips";

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Undoes URL encoding: "a+b%2C" becomes "a b,". A "%" that is not followed by two characters
// strtol can read whole is kept as it stands.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      const std::string hex = s.substr(i + 1, 2);
      char* end = nullptr;
      const long v = std::strtol(hex.c_str(), &end, 16);
      if (end == hex.c_str() + 2) {
        out += char(v);
        i += 2;
        continue;
      }
    }
    out += s[i] == '+' ? ' ' : s[i];
  }
  return out;
}

// Splits at "&" and "=" before decoding, so an escaped separator stays inside its value:
// "a=1&b=x%26y" gives a "1" and b "x&y". A name without "=" gets an empty value, and a repeated
// name keeps its last one.
std::map<std::string, std::string> fieldsOf(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    const size_t amp = text.find('&', at);
    const std::string part = text.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

// A missing field and an empty one look the same to the callers.
std::string get(const std::map<std::string, std::string>& q, const char* k) {
  auto it = q.find(k);
  return it == q.end() ? std::string() : it->second;
}

// URL-safe Base64 without padding, as the cloud-storage service writes addresses.
std::string urlSafeBase64(const std::string& in) {
  // The last two characters are "-" and "_" where ordinary Base64 has "+" and "/".
  static const char* const k = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  unsigned v = 0;
  int bits = 0;
  for (unsigned char c : in) {
    // Old bits fall off the top of `v` without harm: at most 4 bits are left over from the byte
    // before, so only the lowest 12 are ever read.
    v = (v << 8) | c;
    bits += 8;
    while (bits >= 6) {
      out += k[(v >> (bits - 6)) & 63];
      bits -= 6;
    }
  }
  // The 2 or 4 bits left over are filled with zeros on the right. "M" (01001101) gives 010011,
  // "T", then 01 padded to 010000, "Q".
  if (bits > 0) out += k[(v << (6 - bits)) & 63];
  return out;
}

// A time as the phone's zone shows it.
std::string phoneStamp(std::time_t t, const char* format) {
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[32];
  std::strftime(b, sizeof b, format, &tm);
  return b;
}

}  // namespace

// Without `clips` the picture and the playlist stay empty: `pictureAddress` then answers an error
// and `serveCloudClipsOf` stores nothing. The alarms are made either way, with the same picture
// keys and clip paths.
DoorbellSide::DoorbellSide(const std::string& dir, bool clips, const std::string& webHostPort, std::time_t now)
    : webHostPort_(webHostPort), store_(std::make_unique<cloud::ObjectStore>(kKeyId, kSecret, kBucket)) {
  store_->setToken(kToken);
  if (clips) {
    picture_ = alarmPicture(dir);
    const std::string hls = (std::filesystem::path(dir) / "bell-hls").string();
    std::error_code ec;
    std::filesystem::create_directories(hls, ec);
    // A playlist already in the folder is reused, so the recording is made only on the first run
    // with that `dir`.
    if (std::filesystem::exists(hls + "/clip.m3u8", ec) || cloud::makeHlsRecording(hls, "clip", 10)) {
      const std::string playlist = cloud::readFile(hls + "/clip.m3u8");
      std::vector<std::string> segments;
      for (const auto& e : std::filesystem::directory_iterator(hls, ec))
        if (e.path().extension() == ".ts") segments.push_back(e.path().filename().string());
      playlist_ = playlist;
      // Kept in memory as well, because `serveCloudClipsOf` stores the same bytes again under
      // other folders.
      for (const auto& n : segments) segments_.emplace_back(n, cloud::readFile(hls + "/" + n));
      for (int i = 0; i < 20; ++i) {
        // Only alarms 0, 3, ... 18 have a clip, seven in all. The test must match the one that
        // fills "avd" below.
        if (i % 3 != 0) continue;
        const std::string folder = std::string(kClipFolder) + "/" + kNumber;
        char name[16];
        std::snprintf(name, sizeof name, "clip%02d", i);
        store_->put(folder + "/" + name + ".m3u8", playlist);
        // The seven playlists share one folder, so each round writes the segments to the same
        // keys.
        for (const auto& s : segments) store_->put(folder + "/" + s, cloud::readFile(hls + "/" + s));
      }
    }
  }
  // Twenty alarms half a minute apart back from `now`, so the newest lie in the phone's day and none in its future
  // whatever the time; one more on each of the two days before, at 08:00.
  for (int i = 0; i < 20; ++i) {
    // Alarm 0 lies 30 s before `now` and alarm 19 lies 600 s before it, so the list is built
    // newest first. `page` numbers its rows in this order.
    const std::time_t t = now - 30 * std::time_t(i + 1);
    Json::Value a(Json::objectValue);
    const char* codes[] = {"34", "31", "33"};
    char guid[32];
    std::snprintf(guid, sizeof guid, "bell-%02d", i);
    a["aguid"] = guid;
    a["dguid"] = kNumber;
    a["atype"] = codes[i % 3];
    a["atss"] = phoneStamp(t, "%Y-%m-%d %H:%M:%S");
    // The three newest are unread, one of each code.
    a["isread"] = i < 3 ? 0 : 1;
    // The "bellpic-" prefix is what `share` looks for to claim a picture request; another prefix
    // would send it to the other handler.
    a["apic"] = i % 3 == 2 ? "" : std::string("bellpic-") + guid;
    char avd[64];
    std::snprintf(avd, sizeof avd, "%s/%s/clip%02d.m3u8", kClipFolder, kNumber, i);
    // The number is formatted with "%02d" as in the stored key, so alarm 3 points to
    // "clip03.m3u8".
    a["avd"] = i % 3 == 0 ? avd : "";
    alarms_.push_back(a);
  }
  // One day back comes before two, which keeps the list newest first.
  for (int back : {1, 2}) {
    Json::Value a(Json::objectValue);
    a["aguid"] = "bell-old-" + std::to_string(back);
    a["dguid"] = kNumber;
    a["atype"] = "31";
    a["atss"] = phoneStamp(now - back * 86400, "%Y-%m-%d") + " 08:00:00";
    a["isread"] = 1;
    a["apic"] = "bellpic-old-" + std::to_string(back);
    a["avd"] = "";
    alarms_.push_back(a);
  }
}

// Defined here and not in the header, where ObjectStore is only declared: the unique_ptr needs the
// full type to delete it.
DoorbellSide::~DoorbellSide() = default;

int DoorbellSide::storePort() const { return store_ ? store_->port() : 0; }

Json::Value DoorbellSide::record() const {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = kNumber;
  r["deviceName"] = kName;
  r["deviceUsername"] = "admin";
  r["devicePassword"] = "pw";
  r["deviceAddTime"] = "2025-12-01 10:00:00";  // the oldest device: the last row of the list
  r["online"] = "1";
  r["battery"] = "60";
  r["deviceSdcard"] = "0";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "1";
  r["deviceType"] = "bell";
  r["deviceVersion"] = "1.3.2";  // the firmware it runs, shown on its details page
  return r;
}

// Returns a copy made under the lock, so later reads and deletes do not change what the caller
// holds.
Json::Value DoorbellSide::alarms() const {
  std::lock_guard<std::mutex> g(mu_);
  Json::Value out(Json::arrayValue);
  for (const auto& a : alarms_) out.append(a);
  return out;
}

void DoorbellSide::install(const Route& route) {
  // Turns a member function into a handler that passes on the fields of the query. `cloudQuery` is
  // routed by itself because its fields come in the body.
  auto bind = [this](HttpServer::Response (DoorbellSide::*answer)(const std::map<std::string, std::string>&)) {
    return [this, answer](const HttpServer::Request& r) { return (this->*answer)(fieldsOf(r.query)); };
  };
  route("GET", "/alarmManage/alarmListDataByType.do", bind(&DoorbellSide::page));
  route("GET", "/alarmManage/alarmStatisByDate.do", bind(&DoorbellSide::counts));
  route("GET", "/bellPictures/picture.jpg",
        [this](const HttpServer::Request&) { return webRaw(200, "image/jpeg", picture_); });
  // The cloud playback service: the cloud player posts its signed query to the host itself.
  route("POST", "/", [this](const HttpServer::Request& r) { return cloudQuery(r); });
}

// A path not named here gets `other` back unwrapped. For a known path the choice is made again on
// each request, by its fields.
HttpServer::Handler DoorbellSide::share(const std::string& path, HttpServer::Handler other) {
  HttpServer::Response (DoorbellSide::*mine)(const std::map<std::string, std::string>&) = nullptr;
  if (path == "/alarmManage/alarmListData.do") mine = &DoorbellSide::page;
  if (path == "/alarmManage/alarmtList.do") mine = &DoorbellSide::days;
  if (path == "/alarmManage/alarmUpdateReadstatus.do") mine = &DoorbellSide::readOne;
  if (path == "/alarmManage/alarmDeleteInfo.do") mine = &DoorbellSide::remove;
  if (path == "/csManage/csGetURL.do") mine = &DoorbellSide::pictureAddress;
  if (!mine) return other;
  return [this, mine, other](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    // Picture requests are recognised by their key, so they need no device number; rfind(..., 0)
    // == 0 means "starts with".
    const bool ours = get(q, "deviceGuid") == kNumber || get(q, "key").rfind("bellpic-", 0) == 0;
    return ours ? (this->*mine)(q) : other(r);
  };
}

// Filters first and cuts the page afterwards, so page numbers count only matching alarms. "atime"
// is compared as the beginning of the stamp: a date picks one day, an empty value picks all.
HttpServer::Response DoorbellSide::page(const std::map<std::string, std::string>& q) {
  const std::string kind = get(q, "alarmType");
  const std::string prefix = kind == "4" ? "34" : kind == "1" ? "31" : kind == "3" ? "33" : "";
  // An unknown type must stop here, since an empty prefix would match every alarm.
  if (!kind.empty() && prefix.empty()) return webOk("[]");
  // atol gives 0 for a missing or unreadable number, which ends up as size 1 here and as page 1
  // below.
  const long size = std::clamp(std::atol(get(q, "pageSize").c_str()), 1L, 100L);
  const long pageNum = std::max(1L, std::atol(get(q, "pageNum").c_str()));
  const std::string day = get(q, "atime");
  std::lock_guard<std::mutex> g(mu_);
  std::vector<Json::Value> chosen;
  for (const auto& a : alarms_)
    if (safe::text(a, "atss").value_or("").rfind(day, 0) == 0 &&
        safe::text(a, "atype").value_or("").rfind(prefix, 0) == 0)
      chosen.push_back(a);
  Json::Value out(Json::arrayValue);
  // Page 2 of size 5 takes indexes 5 to 9; a page past the end gives an empty list.
  for (long i = (pageNum - 1) * size; i < pageNum * size && size_t(i) < chosen.size(); ++i) out.append(chosen[i]);
  return webOk(json(out));
}

HttpServer::Response DoorbellSide::counts(const std::map<std::string, std::string>& q) {
  if (get(q, "deviceGuid") != kNumber) return webOk("{}");
  const std::string day = get(q, "alarmDate");
  std::lock_guard<std::mutex> g(mu_);
  int total = 0, move = 0, ring = 0, tamper = 0;
  for (const auto& a : alarms_) {
    if (safe::text(a, "atss").value_or("").rfind(day, 0) != 0) continue;
    ++total;
    const std::string t = safe::text(a, "atype").value_or("");
    // Each comparison adds 0 or 1. An alarm of another code would count in the total only.
    move += t == "34";
    ring += t == "31";
    tamper += t == "33";
  }
  Json::Value data(Json::objectValue);
  data["alarm_total"] = total;
  data["alarm_detail"] = Json::Value(Json::arrayValue);
  // Pairs the type numbers with the stored codes as `page` does (4 with "34", 1 with "31", 3 with
  // "33"). Types without alarms are left out of the detail.
  for (auto [type, n] : {std::pair<int, int>{4, move}, {1, ring}, {3, tamper}}) {
    if (n == 0) continue;
    Json::Value e(Json::objectValue);
    e["alarm_type"] = type;
    e["count"] = n;
    data["alarm_detail"].append(e);
  }
  return webOk(json(data));
}

// The set drops repeated days and sorts them, oldest first. "2025-12-01 08:00:00" becomes
// "20251201".
HttpServer::Response DoorbellSide::days(const std::map<std::string, std::string>&) {
  std::lock_guard<std::mutex> g(mu_);
  std::set<std::string> set;
  for (const auto& a : alarms_) {
    std::string d = safe::text(a, "atss").value_or("").substr(0, 10);
    d.erase(std::remove(d.begin(), d.end(), '-'), d.end());
    set.insert(d);
  }
  Json::Value out(Json::arrayValue);
  for (const auto& d : set) out.append(d);
  return webOk(json(out));
}

// An unknown id, or one already deleted, is reported in the JSON body while the HTTP status stays
// 200.
HttpServer::Response DoorbellSide::readOne(const std::map<std::string, std::string>& q) {
  std::lock_guard<std::mutex> g(mu_);
  for (auto& a : alarms_)
    if (safe::text(a, "aguid").value_or("") == get(q, "alarmGuid")) {
      a["isread"] = 1;
      return webOk("{}");
    }
  return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"404","msg":"no such alarm"}})");
}

HttpServer::Response DoorbellSide::remove(const std::map<std::string, std::string>& q) {
  // Any other mode leaves the list unchanged and is still answered as a success.
  if (get(q, "deleteType") != "include") return webOk("{}");
  std::set<std::string> named;
  const std::string list = get(q, "aguids");
  size_t at = 0;
  while (at < list.size()) {
    const size_t comma = list.find(',', at);
    const std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    // Drops what follows the last "_", so "bell-03_x" names "bell-03". An item without "_" is
    // taken whole, because rfind then gives npos.
    named.insert(item.substr(0, item.rfind('_')));
    if (comma == std::string::npos) break;
    at = comma + 1;
  }
  std::lock_guard<std::mutex> g(mu_);
  // remove_if keeps the order of the rest, so the list stays newest first. Ids that match no alarm
  // are ignored.
  alarms_.erase(
      std::remove_if(alarms_.begin(), alarms_.end(),
                     [&](const Json::Value& a) { return named.count(safe::text(a, "aguid").value_or("")) != 0; }),
      alarms_.end());
  return webOk("{}");
}

HttpServer::Response DoorbellSide::pictureAddress(const std::map<std::string, std::string>& q) {
  if (picture_.empty()) return webRaw(200, "application/json", R"({"root":{"result":"false","errorCode":"500"}})");
  Json::Value data(Json::objectValue);
  // Exactly one "%" in the address (its query), as the service's addresses have.
  data["info"] = urlSafeBase64("http://" + webHostPort_ + "/bellPictures/picture.jpg?k=" + get(q, "key") + "%25");
  return webOk(json(data));
}

// The number is registered even without clips, so `cloudQuery` accepts the device either way. The
// lock covers only that list and is released before the store is filled.
void DoorbellSide::serveCloudClipsOf(const std::string& number, const std::vector<std::string>& playlists) {
  {
    std::lock_guard<std::mutex> g(mu_);
    cloudDevices_.push_back(number);
  }
  if (playlist_.empty()) return;
  for (const auto& key : playlists) {
    store_->put(key, playlist_);
    // "a/b.m3u8" gives "a/". A key without a slash gives an empty folder, since npos + 1 wraps to
    // 0.
    const std::string folder = key.substr(0, key.rfind('/') + 1);
    for (const auto& [name, bytes] : segments_) store_->put(folder + name, bytes);
  }
}

// The signature is the lower-case hex MD5 of salt, device number and type, joined in that order.
// The answer carries the host without a port; that comes from `storePort`.
HttpServer::Response DoorbellSide::cloudQuery(const HttpServer::Request& r) {
  const auto form = fieldsOf(r.body);
  const std::string text = std::string(kSalt) + get(form, "deviceGuid") + get(form, "type");
  unsigned char d[16];
  mbedtls_md5_ret(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
  char hex[33];
  // Each round writes two digits and a terminator that the next round overwrites; the last
  // terminator lands at index 32, the end of the buffer.
  for (int i = 0; i < 16; ++i) std::snprintf(hex + 2 * i, 3, "%02x", d[i]);
  Json::Value root(Json::objectValue);
  bool served = false;
  {
    std::lock_guard<std::mutex> g(mu_);
    served = std::find(cloudDevices_.begin(), cloudDevices_.end(), get(form, "deviceGuid")) != cloudDevices_.end();
  }
  // A wrong signature and an unregistered device get the same answer, so a failing test cannot
  // tell them apart by it.
  if (get(form, "sign") != hex || !served) {
    root["result"] = "false";
  } else {
    root["result"] = "true";
    root["data"]["endpoint"] = "127.0.0.1";
    root["data"]["keyId"] = kKeyId;
    root["data"]["keySecret"] = kSecret;
    root["data"]["bucketName"] = kBucket;
    root["data"]["token"] = kToken;
  }
  return webRaw(200, "application/json", json(root));
}

}  // namespace tk::world
