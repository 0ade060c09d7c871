#include "testkit/world/world_playback.h"

#include <json/writer.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>

#include "platform/foundation/safe_json.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/core/reply_filter.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/world/world_media.h"

namespace tk::world {

namespace {

// Message types of the classic channel, as the device sees them.
constexpr uint8_t kStreamHeader = 0x08;
constexpr uint8_t kCheckResult = 0x11;
constexpr uint8_t kRecheck = 0x13;
constexpr uint8_t kPlayData = 0x31;
constexpr uint8_t kPlayEnd = 0x32;
constexpr uint8_t kPlayPause = 0x37;
constexpr uint8_t kPlayResume = 0x38;
constexpr uint8_t kPlayMissing = 0x39;
constexpr uint8_t kTimePlay = 0x3C;
constexpr uint8_t kTimeStop = 0x3D;
constexpr uint8_t kTimeSeek = 0x3E;
constexpr uint8_t kJsonRequest = 0x3F;
constexpr uint8_t kText = 0x50;
constexpr uint8_t kTextAccept = 0x52;
constexpr uint8_t kLive = 0x70;
constexpr uint8_t kPassword = 0x71;
constexpr uint8_t kLiveStop = 0x75;
constexpr uint8_t kKeepAlive = 0x96;

constexpr int kFps = 25;
constexpr size_t kLongestText = 4096;  // a request longer than this is no request of the phone's

void putLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

void putLe64(std::vector<uint8_t>& out, uint64_t v) {
  for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

// The payload as text, up to a terminating zero if it has one.
std::string textOf(const std::vector<uint8_t>& payload) {
  const size_t n = std::min(payload.size(), kLongestText);
  std::string s(payload.begin(), payload.begin() + long(n));
  return s.substr(0, s.find('\0'));
}

Json::Value parseObject(const std::string& text) { return safe::parseObject(text).value_or(Json::Value()); }

// A member that is a whole number within [low, high]; -1 otherwise.
int member(const Json::Value& v, const char* key, int low, int high) {
  if (!safe::objectForKey(v, key).isIntegral()) return -1;
  return safe::integer<int>(v, key, low, high).value_or(-1);
}

int secondsOfDay(const std::string& hhmmss) {
  if (hhmmss.size() != 6) return -1;
  return std::atoi(hhmmss.substr(0, 2).c_str()) * 3600 + std::atoi(hhmmss.substr(2, 2).c_str()) * 60 +
         std::atoi(hhmmss.substr(4, 2).c_str());
}

std::string hhmmss(int seconds) {
  char b[16];
  std::snprintf(b, sizeof b, "%02d%02d%02d", seconds / 3600 % 100, seconds / 60 % 60, seconds % 60);
  return b;
}

// The device's time of day as the playback data carries it: the number HHmmss.
uint64_t stampOf(int seconds) { return uint64_t(seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60); }

std::string fileOf(const CardRecording& r) { return std::string(1, r.type) + "01" + r.start + ".mp4"; }

}  // namespace

DeviceScript PlaybackSide::script() {
  const int16_t version[4] = {2, 0, 0, 22};
  DeviceScript s;
  // Accepted, partner mode 0 (not a partner-mode device), time-point playback, the newer protocol.
  s.recheckReplies = {RecheckAnswer(1, version, 0, 0, 25, 1, 0, 20170518)};
  s.checkPassword = false;
  return s;
}

Json::Value PlaybackSide::record(const std::string& user, const std::string& password) {
  Json::Value r(Json::objectValue);
  r["deviceGuid"] = kNumber;
  r["deviceName"] = kName;
  r["deviceUsername"] = user;
  r["devicePassword"] = password;
  r["deviceAddTime"] = "2026-01-10 10:00:00";  // the newest: the home list shows it first
  r["online"] = "1";
  r["deviceSdcard"] = "1";
  r["permission"] = "0";
  r["groupId"] = "";
  r["constyle"] = "0";
  r["deviceType"] = "ipc";
  r["timePoint"] = "1";
  return r;
}

PlaybackSide::PlaybackSide(FakeUdtDevice& device, const std::string& clip, std::vector<CardRecording> card,
                           std::string user, std::string password)
    : device_(device), card_(std::move(card)), user_(std::move(user)), password_(std::move(password)) {
  if (!clip.empty()) frames_ = clipFrames(clip, false);
  thread_ = std::thread([this] { run(); });
}

PlaybackSide::~PlaybackSide() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

Json::Value PlaybackSide::told() const {
  std::lock_guard<std::mutex> lk(mu_);
  return told_;
}

int PlaybackSide::logins() const {
  std::lock_guard<std::mutex> lk(mu_);
  return logins_;
}

int PlaybackSide::accepted() const {
  std::lock_guard<std::mutex> lk(mu_);
  return accepted_;
}

int PlaybackSide::playbacks() const {
  std::lock_guard<std::mutex> lk(mu_);
  return playbacks_;
}

bool PlaybackSide::pause(int ms) {
  std::unique_lock<std::mutex> lk(mu_);
  return cv_.wait_for(lk, std::chrono::milliseconds(ms), [this] { return stop_; });
}

void PlaybackSide::run() {
  size_t seen = 0;
  std::set<int> rechecked;  // links that had their version recheck
  const auto streaming = [this] {
    for (const auto& [link, s] : served_)
      if (s.live.on || s.card.on) return true;
    return false;
  };
  while (!pause(streaming() ? 5 : 20)) {
    for (const DeviceMsg& m : device_.messagesFrom(seen)) {
      if (m.type != 0x06 && m.type != 0x07) {
        Json::Value t(Json::objectValue);
        t["type"] = m.type;
        t["connection"] = m.connection;
        if (m.type == kTimePlay || m.type == kTimeSeek || m.type == kJsonRequest) t["text"] = textOf(m.payload);
        std::lock_guard<std::mutex> lk(mu_);
        told_.append(t);
      }
      if (m.type == kRecheck) rechecked.insert(m.connection);
      if (m.type == kPassword) {
        login(m.connection, m.payload, m.n, rechecked.count(m.connection) != 0);
        continue;
      }
      // Each link that logged in is served on its own, and its answers and streams go to it; another link's
      // messages are that link's business.
      const auto it = served_.find(m.connection);
      if (it == served_.end()) continue;
      const int link = it->first;
      Served& s = it->second;
      switch (m.type) {
        case kLive:
          if (frames_.empty()) break;
          // The live stream begins with its header: H.264 640x360 at 25 frames a second, A-law sound.
          s.live.on = device_.sendTo(
              link, Frame(kStreamHeader, classicStreamHeader(0x10, 640, 360, true, 1, kFps, 1, 2, 8000)));
          s.live.next = 0, s.live.sent = 0, s.live.sequence = 0;
          s.live.stamp += 1000;
          s.live.start = std::chrono::steady_clock::now();
          s.card.on = false;
          break;
        case kLiveStop:
          s.live.on = false;
          break;
        case kText:
          device_.sendTo(link, Frame(kTextAccept));
          break;
        case kKeepAlive:
          // The helper's link to the camera sends an empty keep-alive every few seconds and gives the link up
          // after a silence of the camera's: the camera answers each with its own.
          if (m.payload.empty()) device_.sendTo(link, Frame(kKeepAlive));
          break;
        case kJsonRequest:
          request(link, m.payload);
          break;
        case kTimePlay:
        case kTimeSeek:
          play(link, s, textOf(m.payload), m.type == kTimeSeek);
          break;
        case kTimeStop:
        case kPlayEnd:
          s.card.on = false;
          break;
        case kPlayPause:
        case kPlayResume:
          if (s.card.on && s.card.held != (m.type == kPlayPause)) {
            s.card.held = m.type == kPlayPause;
            // Resumed: the frames go on from where they stopped.
            s.card.sent = 0;
            s.card.start = std::chrono::steady_clock::now();
          }
          break;
        default:
          break;
      }
    }
    for (auto& [link, s] : served_) {
      if (s.live.on) sendLive(link, s.live);
      if (s.card.on && !s.card.held) sendPlayback(link, s.card);
    }
  }
}

void PlaybackSide::login(int connection, const std::vector<uint8_t>& payload, int32_t userLength, bool rechecked) {
  // The payload holds the user name (its length in the message's first word) and then the password.
  const size_t n = std::min(payload.size(), size_t(std::max(userLength, 0)));
  const std::string user(payload.begin(), payload.begin() + long(n));
  const std::string password(payload.begin() + long(n), payload.end());
  const bool ok = user == user_ && password == password_;
  if (ok)
    served_.try_emplace(connection);
  else
    served_.erase(connection);
  if (!rechecked) {
    device_.sendTo(connection, PassAnswer(ok ? 1 : 0, true, ok ? 0 : 1));
    return;
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    ++logins_;
    accepted_ += ok;
  }
  device_.sendTo(connection, Frame(ok ? 0x72 : 0x73, {ok ? uint8_t(0) : uint8_t(1), 0, 0, 0}));
}

void PlaybackSide::request(int link, const std::vector<uint8_t>& payload) {
  const Json::Value asked = parseObject(textOf(payload));
  if (!safe::objectForKey(asked, "method").isString()) return;
  const std::string method = safe::text(asked, "method").value_or("");
  const int year = member(asked, "year", 1970, 9999), month = member(asked, "month", 1, 12);
  if (year < 0 || month < 0) return;
  Json::Value reply(Json::objectValue);
  reply["method"] = method;
  reply["list"] = Json::Value(Json::arrayValue);
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "%04d%02d", year, month);
  if (method == "remoteRecordDate") {
    std::set<std::string> days;
    for (const auto& r : card_)
      if (r.day.rfind(prefix, 0) == 0) days.insert(r.day);
    for (const auto& d : days) {
      Json::Value e(Json::objectValue);
      e["date"] = d;
      reply["list"].append(e);
    }
  } else if (method == "remoteSearchRecord") {
    const int day = member(asked, "day", 1, 31);
    if (day < 0) return;
    char date[16];
    std::snprintf(date, sizeof date, "%s%02d", prefix, day);
    for (const auto& r : card_) {
      if (r.day != date) continue;
      Json::Value e(Json::objectValue);
      e["date"] = r.day;
      e["start"] = r.start;
      e["end"] = hhmmss(secondsOfDay(r.start) + r.seconds);
      e["type"] = int(r.type);
      e["file"] = fileOf(r);
      e["disk"] = "disk1";
      reply["list"].append(e);
    }
  } else {
    return;
  }
  const std::string text = filterReply("device classic", compact(reply));
  device_.sendTo(link, Frame(kCheckResult, std::vector<uint8_t>(text.begin(), text.end())));
}

void PlaybackSide::play(int link, Served& s, const std::string& text, bool seek) {
  const Json::Value at = parseObject(text);
  if (!at.isObject()) return;
  const int year = member(at, "year", 1970, 9999), month = member(at, "month", 1, 12), day = member(at, "day", 1, 31);
  const int hour = member(at, "hour", 0, 23), minute = member(at, "minute", 0, 59),
            second = member(at, "second", 0, 59);
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return;
  char date[16];
  std::snprintf(date, sizeof date, "%04d%02d%02d", year, month, day);
  const int moment = hour * 3600 + minute * 60 + second;
  // A seek to a moment with nothing after it leaves the playback as it is.
  if (seek && s.card.on && !holds(date, moment)) return;
  s.live.on = false;  // the link carries the card now
  if (!startAt(link, s.card, date, moment)) {
    s.card.on = false;
    device_.sendTo(link, Frame(kPlayMissing));
  }
}

bool PlaybackSide::holds(const std::string& day, int second) const {
  for (const auto& r : card_)
    if (r.day == day && secondsOfDay(r.start) + r.seconds > second) return true;
  return false;
}

// Plays the day from `second`: the recording holding it, or the first one after it.
bool PlaybackSide::startAt(int link, Card& card, const std::string& day, int second) {
  std::vector<size_t> order;
  for (size_t i = 0; i < card_.size(); ++i)
    if (card_[i].day == day) order.push_back(i);
  std::sort(order.begin(), order.end(),
            [this](size_t a, size_t b) { return secondsOfDay(card_[a].start) < secondsOfDay(card_[b].start); });
  size_t at = order.size();
  for (size_t k = 0; k < order.size(); ++k) {
    const CardRecording& r = card_[order[k]];
    if (secondsOfDay(r.start) + r.seconds > second) {
      at = k;
      break;
    }
  }
  if (at == order.size() || frames_.empty()) return false;
  const CardRecording& r = card_[order[at]];
  const int into = std::max(0, second - secondsOfDay(r.start));
  size_t frame = std::min(frames_.size() - 1, size_t(into) * kFps);
  while (frame > 0 && !frames_[frame].first) --frame;  // a picture starts at a key frame
  // The playback header: the stream header with the recording's frame total.
  std::vector<uint8_t> head = classicStreamHeader(0x10, 640, 360, true, 1, kFps, 1, 2, 8000);
  const uint32_t total = uint32_t(frames_.size());
  for (int i = 0; i < 4 && head.size() >= 66; ++i) head[size_t(62 + i)] = uint8_t(total >> (8 * i));
  std::vector<uint8_t> first{8};
  putLe32(first, uint32_t(head.size()));
  first.insert(first.end(), head.begin(), head.end());
  if (!device_.sendTo(link, Frame(kPlayData, first))) return false;
  card = Card{};
  card.on = true;
  card.day = day;
  card.order = std::move(order);
  card.at = at;
  card.frame = frame;
  card.start = std::chrono::steady_clock::now();
  std::lock_guard<std::mutex> lk(mu_);
  ++playbacks_;
  return true;
}

void PlaybackSide::sendLive(int link, Live& live) {
  const long due =
      long(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - live.start).count() /
          (1000 / kFps)) +
      1;
  for (; live.sent < due; ++live.sent) {
    const auto& [key, bytes] = frames_[live.next];
    // Frames after a key frame carry its stamp; the sequence counts every frame.
    std::vector<uint8_t> p;
    putLe32(p, live.stamp);
    p.push_back(uint8_t(live.sequence)), p.push_back(uint8_t(live.sequence >> 8));
    p.insert(p.end(), 4, 0);
    p.insert(p.end(), bytes.begin(), bytes.end());
    if (!device_.sendTo(link, Frame(key ? 0x01 : 0x02, p))) {
      live.on = false;
      return;
    }
    ++live.sequence;
    live.next = (live.next + 1) % frames_.size();
    if (frames_[live.next].first) live.stamp += 1000;
  }
}

void PlaybackSide::sendPlayback(int link, Card& card) {
  const long due =
      long(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - card.start).count() /
          (1000 / kFps)) +
      1;
  for (; card.sent < due; ++card.sent) {
    if (card.frame >= frames_.size()) {
      // The recording is over: the day's next one follows, or the playback ends.
      if (++card.at >= card.order.size()) {
        card.on = false;
        device_.sendTo(link, Frame(kPlayEnd));
        return;
      }
      card.frame = 0;
    }
    const CardRecording& r = card_[card.order[card.at]];
    const auto& [key, bytes] = frames_[card.frame];
    const int second = secondsOfDay(r.start) + int(card.frame / kFps);
    // Sub-type 0x20: three bytes, the time, the sequence, the frame's type and length, width, height, the frame.
    std::vector<uint8_t> p{0x20, 0, 0, 0};
    putLe64(p, stampOf(second));
    putLe32(p, card.sequence);
    p.push_back(key ? 1 : 2);
    putLe32(p, uint32_t(bytes.size()));
    putLe32(p, 640);
    putLe32(p, 360);
    p.insert(p.end(), bytes.begin(), bytes.end());
    if (!device_.sendTo(link, Frame(kPlayData, p))) {
      card.on = false;
      return;
    }
    ++card.sequence;
    ++card.frame;
  }
}

}  // namespace tk::world
