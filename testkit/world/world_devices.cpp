/*
 * Simulates the device end of three kinds of camera, answering the phone from state held in
 * memory. The classic and connect-library cameras each run a thread that polls for new messages
 * and answers them from a parameter map; the relay camera works inside callbacks that it installs
 * on its device. Classic and relay playback goes through ClipOnce, whose thread sends a clip's
 * frames in step with the clock and is joined by its destructor. The relay side moves such senders
 * out under its lock and destroys them after releasing it. Handlers that may outlive a connect or
 * relay side reach it through a shared gate, which the side's destructor empties first.
 */
#include "testkit/world/world_devices.h"

#include <json/writer.h>
#include <mbedtls/md.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/foundation/safe_json.h"
#include "testkit/channel/fake_device.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/core/reply_filter.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/vtldev/fake_device.h"
#include "testkit/world/world_cplayback.h"
#include "testkit/world/world_devsystem.h"
#include "testkit/world/world_media.h"
#include "testkit/world/world_settings.h"
#include "vtltp.pb.h"

namespace tk::world {

namespace {

// 40 ms a frame is 25 frames a second, the rate that the classic stream headers here announce.
// ClipOnce paces and stamps by it, and the relay side turns seconds into frame numbers with it.
constexpr int kFrameMs = 40;

// Reads four bytes without a check, so callers test the size first.
uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
void putLe32(std::vector<uint8_t>& v, uint32_t x) {
  for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i)));
}
std::vector<uint8_t> bytesOf(const std::string& s) { return {s.begin(), s.end()}; }

// Text up to the first NUL, never past the end.
std::string cText(const uint8_t* p, size_t n) {
  return std::string(reinterpret_cast<const char*>(p), strnlen(reinterpret_cast<const char*>(p), n));
}

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}
// Leaves *out untouched when the text does not parse.
bool parseJson(const std::string& text, Json::Value* out) {
  auto v = safe::parse(text);
  if (v) *out = std::move(*v);
  return v.has_value();
}

std::string md5Hex(const std::string& text) {
  unsigned char d[16] = {};
  mbedtls_md(mbedtls_md_info_from_type(MBEDTLS_MD_MD5), reinterpret_cast<const unsigned char*>(text.data()),
             text.size(), d);
  char out[33] = {};
  // Each call writes two digits and a NUL that the next call overwrites, which is why the buffer
  // has 33 bytes for 32 digits.
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", d[i]);
  return out;
}

// A recording's start as seconds since 1970 when its day and time are read as UTC (the relay service's way
// of carrying a device's wall-clock time).
int64_t wallSeconds(const CardRecording& r) {
  // timegm is used rather than mktime so that the host's time zone does not shift the result. The
  // tm fields count years from 1900 and months from 0: day "20300105" gives tm_year 130, tm_mon 0
  // and tm_mday 5. std::stoi throws on text without digits, so day and start must be well formed.
  std::tm t{};
  t.tm_year = std::stoi(r.day.substr(0, 4)) - 1900;
  t.tm_mon = std::stoi(r.day.substr(4, 2)) - 1;
  t.tm_mday = std::stoi(r.day.substr(6, 2));
  t.tm_hour = std::stoi(r.start.substr(0, 2));
  t.tm_min = std::stoi(r.start.substr(2, 2));
  t.tm_sec = std::stoi(r.start.substr(4, 2));
  return int64_t(timegm(&t));
}

// A device time in seconds since 1970 as the time of day it stands for, "HHMMSS".
std::string timeOfDay(uint64_t seconds) {
  // The date drops out with the remainder: 33300 plus any number of whole days gives "091500".
  // This undoes wallSeconds for the time of day.
  const uint64_t s = seconds % 86400;
  char b[16];
  std::snprintf(b, sizeof b, "%02u%02u%02u", unsigned(s / 3600), unsigned(s / 60 % 60), unsigned(s % 60));
  return b;
}

// The frames from the key frame at or before `index`.
size_t keyAtOrBefore(const std::vector<std::pair<bool, std::vector<uint8_t>>>& frames, size_t index) {
  // An index past the end counts as the last frame, and an empty clip gives 0. With key frames at
  // 0 and 50, index 70 gives 50.
  index = std::min(index, frames.empty() ? 0 : frames.size() - 1);
  while (index > 0 && !frames[index].first) --index;
  return index;
}

}  // namespace

// Trims in blocks, so that a full log does not shift its words at each addition. If the limit were
// 100, the 201st word would drop the oldest 100 and leave 101. The callers hold the lock that
// guards their list.
void keepPlaybackWord(std::vector<PlaybackWord>& words, PlaybackWord word) {
  if (words.size() >= 2 * kDeviceLogKeep) words.erase(words.begin(), words.begin() + long(kDeviceLogKeep));
  words.push_back(std::move(word));
}

// The days are local ones, and "yesterday" is the day of the instant 86400 s earlier. The list
// runs from oldest to newest, and all entries have the same length, which the classic card status
// relies on when it multiplies the first one's seconds.
std::vector<CardRecording> cardRecordings(std::time_t now, int clipSeconds) {
  std::vector<CardRecording> out;
  auto dayOf = [](std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    char b[16];
    std::strftime(b, sizeof b, "%Y%m%d", &tm);
    return std::string(b);
  };
  const std::string today = dayOf(now), yesterday = dayOf(now - 86400);
  for (auto [day, start, type] :
       {std::tuple{yesterday, "091500", 'N'}, std::tuple{yesterday, "203000", 'M'}, std::tuple{today, "000500", 'N'},
        std::tuple{today, "000800", 'M'}, std::tuple{today, "001200", 'N'}})
    out.push_back({day, start, clipSeconds, type});
  return out;
}

// ---- ClipOnce ------------------------------------------------------------------------------------------------

ClipOnce::ClipOnce(std::vector<std::pair<bool, std::vector<uint8_t>>> frames, size_t from, Send send,
                   std::function<void()> done, int delayMs) {
  // Frames are timed from one common start and not from the previous send, so delays do not add
  // up: frame n of this run is due at begin + 40 * n ms, and late frames go out at once until the
  // clip has caught up. The stamp follows the place in the clip instead, so a run from frame 50
  // begins at once with stamp 2000.
  thread_ =
      std::thread([this, frames = std::move(frames), from, send = std::move(send), done = std::move(done), delayMs] {
        const auto begin = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
        for (size_t i = from, n = 0; i < frames.size(); ++i, ++n) {
          {
            std::unique_lock<std::mutex> lk(mu_);
            // A stop during the wait, or a send that returns false, leaves the loop without
            // setting finished_ or calling `done`. `done` therefore means that the last frame was
            // sent.
            if (cv_.wait_until(lk, begin + std::chrono::milliseconds(kFrameMs * n), [this] { return stop_; })) return;
          }
          if (!send(frames[i].first, uint64_t(i) * kFrameMs, frames[i].second)) return;
        }
        finished_ = true;
        // Runs on this very thread, so `done` must not destroy the ClipOnce: the destructor would
        // then join its own thread.
        if (done) done();
      });
}

// Waits for a send or `done` in progress, so nothing of the clip is sent once the destructor has
// returned. The flag is set under the lock so that the thread cannot miss the notice between its
// test and its sleep. A caller must not hold a lock that `send` or `done` takes.
ClipOnce::~ClipOnce() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

// ---- the classic camera ------------------------------------------------------------------------------------

namespace {

// Message types on the classic channel, as the device sees them.
enum : uint8_t {
  kDownload = 0x20,
  kDownloadData = 0x21,
  kDownloadEnd = 0x22,
  kDownloadMissing = 0x23,
  kSearch = 0x10,
  kSearchResult = 0x11,
  kSearchNone = 0x12,
  kPlay = 0x30,
  kPlayData = 0x31,
  kPlayEnd = 0x32,
  kPlayStop = 0x36,
  kPlayFailed = 0x39,
  kChat = 0x40,
  kChatData = 0x41,
  kChatAccept = 0x42,
  kChatStop = 0x43,
  kText = 0x50,
  kTextData = 0x51,
  kTextAccept = 0x52,
  kPtz = 0x60,
  kStreamHeader = 0x08,
  kLive = 0x70,
};

// Keys the camera never sends back (secrets it was given).
bool secretKey(const std::string& key) { return key.find("pwd") != std::string::npos || key == "user_pwd"; }

}  // namespace

ClassicDeviceSide::ClassicDeviceSide(FakeUdtDevice& device, const std::string& clip, const std::string& name,
                                     std::vector<CardRecording> card)
    : device_(device), frames_(clip.empty() ? decltype(frames_){} : clipFrames(clip, false)), card_(std::move(card)) {
  // The parameters are filled in without the lock, which works because the thread that reads them
  // starts at the end of the constructor.
  params_ = {{"bAlarmEnable", "1"},
             {"bMDEnable", "0"},
             {"bAlarmSound", "0"},
             {"nMDSensitivity", "3"},
             {"alarmTime0", "00:00:00-23:59:59"},
             {"timezone", "8"},
             {"bSntp", "1"},
             {"MobileQuality", "1"},
             {"daynightMode", "0"},
             {"effect_flag", "0"},
             {"LedControl", "0"},
             {"bAlarmLight", "0"},
             {"bRedWhiteCtrlEnabled", "0"},
             {"bLDCEnable", "0"},
             {"bRecEnable", "1"},
             {"bRecAlarmEnable", "0"},
             {"storageMode", "1"},
             {"deviceName", name},
             {"Version", "V3.6.2 build 20261201"}};
  devsystemClassicParams(params_);
  thread_ = std::thread([this] { run(); });
}

// The loop looks at stop_ between its waits of about 50 ms, so the join is short. playback_ has no
// lock of its own; it may be reset here because the thread that uses it has ended by then.
ClassicDeviceSide::~ClassicDeviceSide() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  playback_.reset();
}

void ClassicDeviceSide::setParam(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lk(mu_);
  params_[key] = value;
}

// An unknown key gives an empty text, the same as a key whose value is empty.
std::string ClassicDeviceSide::param(const std::string& key) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = params_.find(key);
  return it == params_.end() ? std::string() : it->second;
}

bool ClassicDeviceSide::send(uint8_t type, const std::vector<uint8_t>& payload) {
  return device_.send(Frame(type, payload));
}

// The time limit on the wait lets the loop notice stop_ and drop a finished playback when no
// message arrives. Messages are handled one after another on this thread, and a download holds up
// those behind it until it is sent.
void ClassicDeviceSide::run() {
  size_t seen = 0;
  while (!stop_) {
    device_.waitPast(seen, std::chrono::milliseconds(50));
    for (const auto& m : device_.messagesFrom(seen)) handle(m.type, m.payload);
    if (playback_ && playback_->finished()) playback_.reset();
  }
}

void ClassicDeviceSide::handle(uint8_t type, const std::vector<uint8_t>& payload) {
  switch (type) {
    case kLive:
      // The live stream begins with its header: H.264 640x360 at 25 frames a second, A-law sound.
      send(kStreamHeader, classicStreamHeader(0x10, 640, 360, true, 1, 25, 1, 2, 8000));
      break;
    case kText:
      send(kTextAccept);
      break;
    case kChat:
      send(kChatAccept);
      break;
    case kChatStop:
      // As a camera does: the talk the phone closes is closed back, which ends the phone's wait for it.
      send(kChatStop);
      break;
    case kChatData:
      talkBytes_ += payload.size();
      break;
    case kPtz:
      // Takes the payload as one little-endian word; a payload of another length leaves the last
      // command as it was.
      if (payload.size() == 4) lastPtz_ = int64_t(le32(payload.data()));
      break;
    case kTextData:
      text(payload);
      break;
    case kSearch:
      search(payload);
      break;
    case kPlay:
      // Noted before the path is looked up, so the log also holds plays that fail.
      tell({"start", "0x30 " + cText(payload.data(), payload.size())});
      play(payload);
      break;
    case kPlayStop:
      tell({"stop", "0x36"});
      // Joins the clip's thread. A playback stopped before its last frame sends no kPlayEnd.
      playback_.reset();
      break;
    case kDownload:
      download(payload);
      break;
    default:
      break;
  }
}

// Splits at ";" and then at the first "=", so a value may itself contain "=". Of the items
// "bSntp=0;user_pwd=x;junk", just bSntp is stored: the second is a secret key and the third has no
// "=". Dropping secrets here is what keeps them out of allParams, which returns the whole map.
void ClassicDeviceSide::apply(const std::string& given) {
  const std::string items = withRecordSwitches(given);  // world_settings.h
  std::lock_guard<std::mutex> lk(mu_);
  size_t at = 0;
  while (at < items.size()) {
    size_t end = items.find(';', at);
    if (end == std::string::npos) end = items.size();
    const std::string item = items.substr(at, end - at);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0 && !secretKey(item.substr(0, eq)))
      params_[item.substr(0, eq)] = item.substr(eq + 1);
    at = end + 1;
  }
}

std::string ClassicDeviceSide::allParams() {
  std::lock_guard<std::mutex> lk(mu_);
  std::string out;
  for (const auto& [k, v] : params_) out += k + "=" + v + ";";
  return out;
}

void ClassicDeviceSide::setAccessories(std::function<std::string(int, const std::string&)> answer) {
  std::lock_guard<std::mutex> lock(mu_);
  accessories_ = std::move(answer);
}

// A text packet: the header word (type in bits 0-4, family in bits 5-12, id in bits 13-20), and for an
// extended packet (type 6) the subtype and three words before the text; a plain packet's text follows its word.
void ClassicDeviceSide::text(const std::vector<uint8_t>& p) {
  if (p.size() < 4) return;
  const uint32_t w = le32(p.data());
  // For example, the word 0x86 has type 6 and family 4, and 0x26 has type 6 and family 1, both
  // with id 0.
  const int type = int(w & 0x1F), family = int((w >> 5) & 0xFF), id = int((w >> 13) & 0xFF);
  auto answer = [&](int count, int ext, int32_t e1, int32_t e2, const std::string& t) {
    send(kTextData, textPacket(6, count, 0, ext, e1, e2, 0, bytesOf(t)));
  };
  if (type >= 16 && type <= 19) {
    // The function is copied under mu_ and called after its release, so it may use setParam or
    // param, which take the same lock. Without one set, the request gets no answer.
    std::function<std::string(int, const std::string&)> accessories;
    {
      std::lock_guard<std::mutex> lock(mu_);
      accessories = accessories_;
    }
    if (!accessories) return;
    // The answer: the header word with the same packet type, then the reply's text.
    const std::string reply = accessories(type, cText(p.data() + 4, p.size() - 4));
    // One byte beyond the reply stays zero and ends the text. Only the lowest header byte is set,
    // so family and id are 0.
    std::vector<uint8_t> out(4 + reply.size() + 1, 0);
    out[0] = uint8_t(type);
    std::copy(reply.begin(), reply.end(), out.begin() + 4);
    send(kTextData, out);
    return;
  }
  if (type == 5 && id == 2) {
    // The refresh request: every parameter, the text 16 bytes past the extension word.
    const std::string all = allParams();
    send(kTextData, textPacket(5, 0, 2, 16, 0, 0, 0, bytesOf(all)));
    return;
  }
  // A plain set is applied without an answer, unlike the extended set below.
  if (type == 3) {
    apply(cText(p.data() + 4, p.size() - 4));
    return;
  }
  // The text of an extended packet begins at byte 20: the header word, the subtype and three more
  // words.
  if (type != 6 || p.size() < 20) return;
  const int sub = int(int32_t(le32(p.data() + 4)));
  const std::string given = cText(p.data() + 20, p.size() - 20);
  // Text in any family but 4 makes the packet a set. It is stored and acknowledged here, so the
  // reads below are reached with empty text or with family 4.
  if (!given.empty() && family != 4) {
    apply(given);
    answer(family, sub, 0, 0, "");
    return;
  }
  // These compare the whole header word, so family 1 or 4 counts only with id 0 and the bits above
  // it clear. When the handler returns false, the packet goes on to the general answers.
  if ((w == 0x26 || w == 0x86) &&
      devsystem_.handle(family, sub, p, [&](int c, int e, int32_t a1, int32_t a2) { answer(c, e, a1, a2, ""); }))
    return;
  // The used size is 64 plus 3 for each recording, so five recordings give 79. The record time is
  // their number times the first one's length, and the test for an empty card keeps card_[0] from
  // being read when there is none. This answer and the version's carry the text length in the
  // third argument, the three below in the fourth.
  if (family == 3 && sub == 1) {
    char sd[128];
    std::snprintf(sd, sizeof sd, "nTotalSize=29806;nUsedSize=%zu;nStatus=3;nRecordTime=%zu;bSDExist=1;",
                  64 + card_.size() * 3, card_.size() * (card_.empty() ? 0 : size_t(card_[0].seconds)));
    answer(3, 1, int32_t(std::strlen(sd)), 0, sd);
  } else if (family == 50 && sub == 1) {
    const std::string v = "Version=" + param("Version") + ";BatteryVal=100;";
    answer(50, 1, int32_t(v.size()), 0, v);
  } else if (family == 8 && sub == 5) {
    const std::string v = "effect_flag=" + param("effect_flag") + ";daynightMode=" + param("daynightMode") + ";";
    answer(8, 5, 0, int32_t(v.size()), v);
  } else if (family == 23 && sub == 1) {
    const std::string v = "[CH1]bLDCEnable=" + param("bLDCEnable") + ";";
    answer(23, 1, 0, int32_t(v.size()), v);
  } else if (family == 6 && sub == 3) {
    const std::string v = "nMDSensitivity=" + param("nMDSensitivity") + ";bMDEnable=" + param("bMDEnable") + ";";
    answer(6, 3, 0, int32_t(v.size()), v);
  } else {
    answer(family, sub, 0, 0, "");  // an acknowledgement without text
  }
}

// The search text is the day twice, "yyyyMMdd000000yyyyMMdd000000"; each record is the disk letter, the start
// "HHmmss", the type letter and the channel "01".
void ClassicDeviceSide::search(const std::vector<uint8_t>& payload) {
  // Only the first of the two days is compared. A recording at 000500 of type 'N' becomes the ten
  // bytes "C000500N01". A text shorter than a day, or a day without recordings, is answered with
  // kSearchNone.
  const std::string q = cText(payload.data(), payload.size());
  std::vector<uint8_t> records;
  if (q.size() >= 8)
    for (const auto& r : card_) {
      if (r.day != q.substr(0, 8)) continue;
      records.push_back('C');
      records.insert(records.end(), r.start.begin(), r.start.end());
      records.push_back(uint8_t(r.type));
      records.push_back('0');
      records.push_back('1');
    }
  if (records.empty())
    send(kSearchNone);
  else
    send(kSearchResult, records);
}

// The recording is named by its day folder and its file name, whose last six digits before the extension
// are its start.
const CardRecording* ClassicDeviceSide::recordingAt(const std::string& path) const {
  // For a path that ends in "20300105/N01000500.mp4", the six characters before the dot give the
  // start "000500", and the day may stand anywhere in the path. The test that the dot is at 6 or
  // later keeps the substring inside the text. The result points into card_ and is not owned by
  // the caller.
  const size_t dot = path.rfind('.');
  const CardRecording* found = nullptr;
  if (dot != std::string::npos && dot >= 6) {
    const std::string start = path.substr(dot - 6, 6);
    for (const auto& r : card_)
      if (r.start == start && path.find(r.day) != std::string::npos) found = &r;
  }
  return found;
}

std::vector<PlaybackWord> ClassicDeviceSide::playbackWords() {
  std::lock_guard<std::mutex> lk(mu_);
  return playbackWords_;
}

void ClassicDeviceSide::tell(PlaybackWord word) {
  std::lock_guard<std::mutex> lk(mu_);
  keepPlaybackWord(playbackWords_, std::move(word));
}

void ClassicDeviceSide::play(const std::vector<uint8_t>& payload) {
  // The running playback ends before the new path is looked up, so a request that fails stops it
  // too.
  playback_.reset();
  const std::string path = cText(payload.data(), payload.size());
  const CardRecording* found = recordingAt(path);
  if (!found || frames_.empty()) {
    send(kPlayFailed);
    return;
  }
  ++playbacks_;
  // The playback header: the stream header with its total frames; then each frame as kind (1 key, 2 other),
  // length, eight bytes the client skips (the stamp and the frame's number), the frame.
  std::vector<uint8_t> head = classicStreamHeader(0x10, 640, 360, true, 1, 25, 1, 2, 8000);
  const uint32_t total = uint32_t(frames_.size());
  for (int i = 0; i < 4; ++i) head[size_t(62 + i)] = uint8_t(total >> (8 * i));
  // The header is packed like a frame, as a kind byte and a length, but with kind 8 and without
  // the eight skipped bytes.
  std::vector<uint8_t> first{8};
  putLe32(first, uint32_t(head.size()));
  first.insert(first.end(), head.begin(), head.end());
  send(kPlayData, first);
  playback_ = std::make_unique<ClipOnce>(
      frames_, 0,
      [this, n = uint32_t(0)](bool key, uint64_t stamp, const std::vector<uint8_t>& frame) mutable {
        std::vector<uint8_t> m{uint8_t(key ? 1 : 2)};
        putLe32(m, uint32_t(frame.size()));
        putLe32(m, uint32_t(stamp));
        putLe32(m, n++);
        m.insert(m.end(), frame.begin(), frame.end());
        return send(kPlayData, m);
      },
      [this] { send(kPlayEnd); });
}

void ClassicDeviceSide::setCardFile(const std::string& path, std::string bytes) {
  std::lock_guard<std::mutex> lk(mu_);
  files_[path] = std::move(bytes);
}

void ClassicDeviceSide::setRecordingFile(std::string bytes) {
  std::lock_guard<std::mutex> lk(mu_);
  recordingFile_ = std::move(bytes);
}

// Chunks of about 8 KiB. The client takes a chunk as file data only when it is at least 40 bytes long and its
// bytes 36 to 39 add up to more than 7 (a classic recording's header), so a chunk grows until it passes.
void ClassicDeviceSide::download(const std::vector<uint8_t>& payload) {
  const std::string path = cText(payload.data(), payload.size());
  std::string bytes;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // A file set for exactly this path wins over the recordings, and every recording shares the
    // one recordingFile_. Empty contents count as missing. The bytes are copied so that the long
    // sending below runs without the lock.
    auto it = files_.find(path);
    if (it != files_.end())
      bytes = it->second;
    else if (recordingAt(path))
      bytes = recordingFile_;
    if (bytes.empty()) {
      send(kDownloadMissing);
      return;
    }
  }
  auto passes = [&](size_t at, size_t n) {
    if (n < 40) return false;
    int sum = 0;
    for (size_t i = 36; i < 40; ++i) sum += uint8_t(bytes[at + i]);
    return sum > 7;
  };
  size_t at = 0;
  while (at < bytes.size()) {
    // A chunk also grows when fewer than 40 bytes would be left, as the client would not take such
    // a rest as file data: 8200 bytes go as one chunk and not as 8192 and 8.
    size_t n = std::min<size_t>(8192, bytes.size() - at);
    while (at + n < bytes.size() && (!passes(at, n) || bytes.size() - at - n < 40)) ++n;
    // The file's whole length (little-endian), then the chunk.
    std::vector<uint8_t> m(4 + n);
    for (int i = 0; i < 4; ++i) m[size_t(i)] = uint8_t(bytes.size() >> (8 * i));
    std::copy(bytes.begin() + long(at), bytes.begin() + long(at + n), m.begin() + 4);
    if (!send(kDownloadData, m)) return;
    at += n;
  }
  send(kDownloadEnd);
}

// ---- the connect-library cameras ----------------------------------------------------------------------------

ConnectDeviceSide::ConnectDeviceSide(uint8_t normalType, size_t bodySkip, Messages messages,
                                     std::function<bool(const std::vector<uint8_t>&)> sendNormal,
                                     const std::string& name)
    : normalType_(normalType),
      bodySkip_(bodySkip),
      messages_(std::move(messages)),
      sendNormal_(std::move(sendNormal)),
      gate_(std::make_shared<Gate>()) {
  // The gate is shared with the functions that directAnswers hands out, which can outlive this
  // object. It and the parameters are set before the thread starts at the end.
  gate_->side = this;
  params_ = {{"bAlarmEnable", "1"},
             {"bMDEnable", "0"},
             {"bAlarmSound", "0"},
             {"nMDSensitivity", "3"},
             {"alarmTime0SE", "00:00-23:59"},
             {"bAlarmLight", "0"},
             {"bMoveTrackEn", "0"},
             {"mtrack_sens", "2"},
             {"mtrack_track_sec", "10"},
             {"timezone", "8"},
             {"bSntp", "1"},
             {"nMobileQuality", "1"},
             {"deviceName", name},
             {"Version", "V4.1.0 build 20261201"}};
  thread_ = std::thread([this] { run(); });
}

// Emptying the gate first waits for a direct answer in progress and turns later ones away. Only
// then is the thread stopped and joined, with mu_ released, since its handling of messages takes
// that lock.
ConnectDeviceSide::~ConnectDeviceSide() {
  {
    std::lock_guard<std::mutex> lk(gate_->mu);
    gate_->side = nullptr;
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void ConnectDeviceSide::setParam(const std::string& key, const std::string& value) {
  std::lock_guard<std::mutex> lk(mu_);
  params_[key] = value;
}

// A key set here stays a number in the JSON replies, and later sets from the phone are checked as
// numbers in answer().
void ConnectDeviceSide::setNumber(const std::string& key, int value) {
  std::lock_guard<std::mutex> lk(mu_);
  numbers_[key] = value;
}

// Replaces the whole answer to command 19 for this packet type.
void ConnectDeviceSide::setInfo(int packet, Json::Value value) {
  std::lock_guard<std::mutex> lk(mu_);
  infos_[packet] = std::move(value);
}

void ConnectDeviceSide::setFirmware(Firmware firmware) {
  std::lock_guard<std::mutex> lk(mu_);
  firmware_ = std::move(firmware);
}

std::string ConnectDeviceSide::param(const std::string& key) {
  std::lock_guard<std::mutex> lk(mu_);
  auto it = params_.find(key);
  return it == params_.end() ? std::string() : it->second;
}

void ConnectDeviceSide::setCard(std::vector<CardRecording> card) {
  std::lock_guard<std::mutex> lk(mu_);
  card_ = std::move(card);
}

std::string ConnectDeviceSide::lastPtz() {
  std::lock_guard<std::mutex> lk(mu_);
  return lastPtz_;
}

void ConnectDeviceSide::setCancelType(uint8_t type) { cancelType_ = type; }

std::vector<ConnectDeviceSide::CardMessage> ConnectDeviceSide::cardMessages() {
  std::lock_guard<std::mutex> lk(mu_);
  return cardMessages_;
}

namespace {

// Each call hands the messages the device received since the last.
template <class Device>
ConnectDeviceSide::Messages asTheyCome(Device& device) {
  // `next` is the reading position and belongs to the lambda, so a copy of the function would read
  // on from its own place. The device is held by a bare pointer and must outlive the function.
  return [d = &device, next = size_t(0)]() mutable {
    std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
    for (auto& g : d->receivedFrom(next)) out.emplace_back(g.m.type, std::move(g.m.body));
    return out;
  };
}

}  // namespace

ConnectDeviceSide::Messages ConnectDeviceSide::of(hv::PlayDevice& device) { return asTheyCome(device); }

ConnectDeviceSide::Messages ConnectDeviceSide::of(hv::NewDevice& device) { return asTheyCome(device); }

// The lock is held for the wait and released for the messages, because universal() takes mu_ again
// on the same thread and would otherwise block itself.
void ConnectDeviceSide::run() {
  std::unique_lock<std::mutex> lk(mu_);
  while (!cv_.wait_for(lk, std::chrono::milliseconds(20), [this] { return stop_; })) {
    lk.unlock();
    for (const auto& [type, body] : messages_()) {
      // bodySkip_ bytes precede the universal message, whose own header takes 14; a shorter body
      // is passed over.
      if (type == normalType_ && body.size() >= bodySkip_ + 14)
        universal(std::vector<uint8_t>(body.begin() + long(bodySkip_), body.end()));
      if (int(type) == cancelType_.load()) {
        std::lock_guard<std::mutex> g(mu_);
        cardMessages_.push_back({0, 0, "cancel", true});
      }
    }
    lk.lock();
  }
}

void ConnectDeviceSide::setCardObserver(std::function<void(int, int, const std::string&)> observer) {
  std::lock_guard<std::mutex> lk(mu_);
  cardObserver_ = std::move(observer);
}

// The gate's lock is held while the side answers, so the destructor cannot finish in the middle of
// it. After that the function gives an empty answer. This route returns the bytes to its caller
// and does not tell the card observer.
ConnectDeviceSide::DirectAnswer ConnectDeviceSide::directAnswers() {
  return [gate = gate_](const std::vector<uint8_t>& data) {
    std::string answer;
    {
      std::lock_guard<std::mutex> lk(gate->mu);
      if (!gate->side) return std::vector<uint8_t>();
      answer = gate->side->answer(data);
    }
    return bytesOf(answer.empty() ? answer : filterReply("device connect", answer));
  };
}

void ConnectDeviceSide::universal(const std::vector<uint8_t>& b) {
  const std::string a = answer(b);
  if (!a.empty()) sendNormal_(bytesOf(filterReply("device connect", a)));
  // What a card message starts (playback frames, a file) follows its answer.
  std::function<void(int, int, const std::string&)> observer;
  {
    // Copied under the lock and called outside it, since an observer may send a whole file before
    // it returns and setters would wait for all that time.
    std::lock_guard<std::mutex> lk(mu_);
    observer = cardObserver_;
  }
  if (!observer || b.size() < 14 || le32(b.data()) != 1) return;
  // The stated length is cut to what is there: a message of 20 bytes that states 100 gives 6 bytes
  // of text.
  const uint32_t len = std::min<uint32_t>(le32(b.data() + 10), uint32_t(b.size() - 14));
  observer(b[4], b[5], cText(b.data() + 14, len));
}

namespace {

// The "key=value" items of a set's text, split at ";" (a later key wins; items without a key are left out).
std::map<std::string, std::string> textItems(const std::string& text) {
  // For example, "a=1;b;=2;a=3" gives the single item a with the value "3".
  std::map<std::string, std::string> items;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(';', at);
    if (end == std::string::npos) end = text.size();
    const std::string item = text.substr(at, end - at);
    const size_t eq = item.find('=');
    if (eq != std::string::npos && eq > 0) items[item.substr(0, eq)] = item.substr(eq + 1);
    at = end + 1;
  }
  return items;
}

}  // namespace

// Works on a message with the word 1 at byte 0, the command at 4, the packet type at 5, the text
// length at 10 and the text from 14. Anything else gives an empty string, which universal() takes
// as nothing to send. It takes mu_ itself, so it must be called without it.
std::string ConnectDeviceSide::answer(const std::vector<uint8_t>& b) {
  if (b.size() < 14 || le32(b.data()) != 1) return "";
  const int cmd = b[4], packet = b[5];
  const uint32_t len = std::min<uint32_t>(le32(b.data() + 10), uint32_t(b.size() - 14));
  const std::string text = cText(b.data() + 14, len);
  std::vector<CardRecording> card;
  {
    std::lock_guard<std::mutex> lk(mu_);
    card = card_;
    // Card messages are noted before they are answered, so refused ones and those to a camera
    // without a card are in the list too.
    if (cmd >= 16 && cmd <= 18) cardMessages_.push_back({cmd, packet, text});
  }
  // Works on the copy of the card, so the lock is not held here. With a card, commands 16 to 18
  // end at this point; without one they go on to the general reply.
  if (Json::Value answer(Json::objectValue); !card.empty() && connectPlaybackAnswer(card, cmd, packet, text, answer))
    return json(answer);
  Json::Value reply(Json::objectValue);
  reply["nCmd"] = cmd;
  reply["nPacketType"] = packet;
  reply["nParam"] = 0;
  reply["result"] = 1;
  Json::Value data(Json::objectValue);
  std::function<void()> installed;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // This answer carries `data` as a JSON value, whereas the reply at the end carries it as a
    // text that itself holds JSON.
    if (auto info = infos_.find(packet); cmd == 19 && info != infos_.end()) {
      reply["data"] = info->second;
      return json(reply);
    }
    // What the card holds (read 6/1, also in the basic information 2/1): in use, its size and used share in MB,
    // the record mode and the frame-extraction interval it keeps.
    auto cardData = [&] {
      data["nStatus"] = 3;
      data["nTotalSize"] = 29806;
      data["nUsedSize"] = used_;
      data["nRecordType"] = recordType_;
      data["chFrameSec"] = frameSec_;
    };
    // Each question with packet type 4 moves the download on by 34, so the phone reads 34, 68, 100
    // and then 100 again. Types 2 and 3 start it from 0.
    if (cmd == 5 && firmware_) {
      // The firmware steps.
      if (packet == 1 && !firmware_->accepts) {
        reply["result"] = 0;
        reply["reason"] = firmware_->reason;
      } else if (packet == 2 || packet == 3) {
        downloaded_ = 0;
      } else if (packet == 4) {
        downloaded_ = std::min(100, downloaded_ + 34);
        reply["nParam"] = downloaded_;
      } else if (packet == 6) {
        // Only copied here; it is called after the lock is released, so that it may use the
        // setters of this object.
        installed = firmware_->installed;
      }
    } else if (cmd == 6 && !card.empty()) {
      // The card: 5 formats it, 6 and 7 set the record mode (0 to 3) and the interval (4, 20 or 60 s) as
      // "nRecordType=..;chFrameSec=..;"; a value out of range is refused and nothing of the set kept.
      if (packet == 5) used_ = 0;
      if (packet == 6 || packet == 7) {
        const auto items = textItems(text);
        // An absent key gives the value now kept, so "chFrameSec=20;" leaves the record mode
        // alone. A value that is empty or not wholly a number gives -1, which the range test
        // refuses: "chFrameSec=20s;" changes nothing. Both values are checked before either is
        // stored.
        auto number = [&items](const char* key, int fallback) {
          auto it = items.find(key);
          char* stop = nullptr;
          const long n = it == items.end() ? fallback : std::strtol(it->second.c_str(), &stop, 10);
          return it != items.end() && (it->second.empty() || !stop || *stop) ? -1L : n;
        };
        const long type = number("nRecordType", recordType_), sec = number("chFrameSec", frameSec_);
        if (type < 0 || type > 3 || (sec != 4 && sec != 20 && sec != 60)) {
          reply["result"] = 0;
        } else {
          recordType_ = int(type);
          frameSec_ = int(sec);
        }
      }
      // Comes after the changes, so the reply shows what the card now keeps; after a refused set
      // these are the old values.
      cardData();
    } else if (cmd == 22 && packet >= 1 && packet <= 5) {
      lastPtz_ = std::to_string(packet) + ":" + text;
    } else if (cmd == 4) {
      // Packet type 1 of command 4 starts the talk and any other type ends it.
      talking_ = packet == 1;
    } else if (!text.empty() && !(cmd == 3 && packet == 1)) {
      // "key=value", or several "key=value;" items; a key the camera keeps as a number stays one.
      for (const auto& [key, v] : textItems(text)) {
        if (secretKey(key)) continue;
        char* stop = nullptr;
        // A numeric key takes the new value only if all of the text is a number that fits 32 bits.
        // For a kept 5, "12" gives 12, while "12x" or an empty text leaves 5.
        const long n = std::strtol(v.c_str(), &stop, 10);
        if (numbers_.count(key))
          numbers_[key] = !v.empty() && stop && !*stop && n >= INT32_MIN && n <= INT32_MAX ? int(n) : numbers_[key];
        else
          params_[key] = v;
      }
    }
    // Chooses what the reply's data holds. A card's own answer and the firmware steps are excluded
    // from the last case, so they do not carry the parameters as well. Numbers are written after
    // the texts and win when both maps have a key.
    if (cmd == 6 && packet == 1 && card.empty()) {
      data["nTotalSize"] = 29806;
      data["nUsedSize"] = 64;
    } else if (cmd == 3 && packet == 1) {
      data["timezone"] = params_["timezone"];
      data["time"] = Json::Int64(phoneNow());
    } else if (!(cmd == 6 && !card.empty()) && !(cmd == 5 && firmware_)) {
      for (const auto& [k, v] : params_) data[k] = v;
      for (const auto& [k, v] : numbers_) data[k] = v;
      if (cmd == 2 && packet == 1 && !card.empty()) cardData();  // basic information: the card
    }
  }
  // Called with mu_ released but before the reply is returned, so the phone learns of the
  // installation after its effects are in place.
  if (installed) installed();
  reply["data"] = json(data);
  return json(reply);
}

// ---- the relay camera --------------------------------------------------------------------------------------

namespace {
// Services 2 and 5 are both playback: the first names a recording by path, the second by an
// instant. The answers to them share one code path.
enum { kStreamLive = 1, kStreamVod = 2, kStreamDown = 3, kStreamChat = 4, kStreamVod2 = 5 };
// The playback notice that moves a time-based playback to another instant.
constexpr int kNotifySkipTo = 514;
// A download stream's packages go out this long after its open, once the open's answer is on its way.
constexpr int kDownloadFirstMs = 200;
enum { kRpcRecordList = 258, kRpcRemoteConfig = 259, kRpcDateList = 260 };

// The topic a method reads or writes, and whether it writes: the method's words less "get", "set" and "param"
// ("mdetect_get_param" and "mdetect_set_param" share "mdetect", "image_set_dncut_param" is "image_dncut";
// "dev_gtime" and "dev_stime" share "dev_time").
std::pair<std::string, bool> topicOf(const std::string& method) {
  std::string topic;
  bool writes = false;
  size_t at = 0;
  while (at <= method.size()) {
    size_t end = method.find('_', at);
    if (end == std::string::npos) end = method.size();
    std::string word = method.substr(at, end - at);
    // Tested before the next line turns "stime" into "time"; in the other order "dev_stime" would
    // count as a read.
    if (word == "set" || word == "stime") writes = true;
    if (word == "gtime" || word == "stime") word = "time";
    if (!word.empty() && word != "get" && word != "set" && word != "param") topic += (topic.empty() ? "" : "_") + word;
    at = end + 1;
  }
  return {topic, writes};
}
}  // namespace

// One download on its stream: the file's packages from the position asked, paced, then the camera's close of the
// stream; a stop (the phone's close, a newer download, the side's end) ends the sending where it is. Joined when
// destroyed.
class RelayDeviceSide::DownloadSend {
 public:
  // The thread holds the device by reference and calls `ended` from its own side, so both must
  // stay usable until the destructor has joined it.
  DownloadSend(vtldev::FakeDevice& device, int stream, std::string file, uint64_t from, std::function<void()> ended)
      : stream_(stream) {
    thread_ = std::thread([this, &device, stream, file = std::move(file), from, ended = std::move(ended)] {
      const uint64_t total = file.size();
      // The piece is rounded up so that the number of packages stays within the limit: with 8
      // packages, 1000 bytes give pieces of 125 and 1001 give 126. The lower bound of 1 keeps the
      // loop below moving. The size comes from the whole file, so a download from a later position
      // sends fewer packages of the same size.
      const uint64_t piece = std::max<uint64_t>(1, (total + kDownloadPackages - 1) / kDownloadPackages);
      auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDownloadFirstMs);
      // The camera sends on the newest connection: once another came, this download's stream is not there.
      const int connection = device.connections();
      uint32_t id = 1;
      for (uint64_t at = from; at < total; at += piece, ++id) {
        // stopped() is also the pause between packages: it sleeps until `next` and returns true
        // only if a stop came first. Leaving here skips ended() and the close, so a stream number
        // is not closed on a newer connection.
        if (stopped(next) || device.connections() != connection) return;
        device.sendDownPackage(stream, id, file.substr(size_t(at), size_t(std::min(piece, total - at))), total, at);
        next += std::chrono::milliseconds(kDownloadPaceMs);
      }
      // Set before the stream is closed, because the onClose handler notes a "cancel" for a
      // download that is not finished.
      finished_ = true;
      ended();
      device.closeStream(stream);  // the end of the file: the camera stops the stream
    });
  }
  // May wait for ended(), which takes the relay side's mu_ to note the end. The object must
  // therefore not be destroyed while that lock is held.
  ~DownloadSend() {
    {
      std::lock_guard<std::mutex> lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  DownloadSend(const DownloadSend&) = delete;
  DownloadSend& operator=(const DownloadSend&) = delete;
  int stream() const { return stream_; }
  // Sent whole (the close may still be on its way).
  bool finished() const { return finished_.load(); }

 private:
  bool stopped(std::chrono::steady_clock::time_point until) {
    std::unique_lock<std::mutex> lk(mu_);
    return cv_.wait_until(lk, until, [this] { return stop_; });
  }

  const int stream_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

RelayDeviceSide::RelayDeviceSide(vtldev::FakeDevice& device, const std::string& clip, const std::string& name,
                                 const std::string& user, const std::string& password, std::vector<CardRecording> card)
    : device_(device),
      frames_(clip.empty() ? decltype(frames_){} : clipFrames(clip, false)),
      name_(name),
      user_(user),
      password_(password),
      card_(std::move(card)),
      config_(Json::objectValue),
      gate_(std::make_shared<Gate>()) {
  // Set before the handlers are installed, as they take an empty gate to mean that the side is
  // gone.
  gate_->side = this;
  Json::Value md(Json::objectValue);
  md["bEnable"] = true;
  md["nSensitivity"] = 3;
  md["task"]["bsos"] = true;
  // The members of config_ bear the names that topicOf makes: "mdetect_get_param" reads "mdetect",
  // and "image_get_dncut_param" reads "image_dncut". A topic under another name would not be found
  // by the phone's methods.
  config_["mdetect"] = md;
  Json::Value image(Json::objectValue);
  for (const char* k : {"contrast", "brightness", "saturation", "sharpen"}) image[k] = 128;
  config_["image"] = image;
  config_["image_dncut"]["LightMode"] = "Auto";
  config_["privacy_hide"]["bEnable"] = false;
  config_["dev_ntp"]["bEnable"] = true;
  config_["dev_ntp"]["server"] = "pool.ntp.invalid";
  devsystemRelayConfig(config_);
  settingsRelayConfig(config_, card_.size());
  config_["move_track"]["bEnable"] = false;

  // The handlers run on the device's connection threads; they reach this object through a gate that its
  // destructor closes, so a late request finds nothing.
  auto gate = gate_;
  // The handler already on the device is kept and still serves live streams, so it has to be in
  // place before this constructor runs.
  auto live = device_.onOpen;
  device_.onOpen = [gate, live](int stream, int service, const std::string& request) {
    std::lock_guard<std::mutex> lk(gate->mu);
    if (gate->side && (service == kStreamVod || service == kStreamVod2))
      return vtldev::OpenReply{0, gate->side->openPlayback(stream, service, request)};
    if (gate->side && service == kStreamDown) return vtldev::OpenReply{0, gate->side->openDownload(stream, request)};
    if (gate->side && service == kStreamLive && live) return live(stream, service, request);
    VtlVtltpStreamStartResponse r;  // talk: accepted (the same first field as its own answer)
    // Once the side is gone, an open is refused with -1 instead of being left without an answer.
    r.set_err_code(gate->side ? 0 : -1);
    return vtldev::OpenReply{0, r.SerializeAsString()};
  };
  device_.onNotify = [gate](int stream, int command, const std::string& data) {
    std::lock_guard<std::mutex> lk(gate->mu);
    if (gate->side && command == kNotifySkipTo) gate->side->skip(stream, data);
  };
  device_.onClose = [gate](int stream) {
    std::lock_guard<std::mutex> lk(gate->mu);
    if (!gate->side) return;
    RelayDeviceSide& side = *gate->side;
    // Joined outside the side's lock: a download's sending takes that lock at its end.
    std::unique_ptr<DownloadSend> ended;
    std::unique_ptr<ClipOnce> stopped;
    {
      std::lock_guard<std::mutex> g(side.mu_);
      // erase() tells whether the stream was a playback, so closing a live or talk stream is not
      // noted as a stop, and a second close of the same stream is not either.
      if (side.playbackStreams_.erase(stream))
        keepPlaybackWord(side.words_, {"stop", "close " + std::to_string(stream)});
      // A stream the phone closed gets no more of its frames, nor a close of it later from the camera (which the
      // phone takes for a fault of the whole connection).
      if (side.playback_ && side.playbackStream_ == stream) stopped = std::move(side.playback_);
      if (side.download_ && side.download_->stream() == stream) {
        // A finished download notes "end" through its own callback; just one that is cut short is
        // noted as "cancel".
        if (!side.download_->finished()) side.downloads_.push_back("cancel");
        ended = std::move(side.download_);
      }
    }
  };
  device_.onRpc = [gate](int command, uint32_t, const std::string& param) {
    std::lock_guard<std::mutex> lk(gate->mu);
    if (!gate->side) return vtldev::RpcReply{true, -1, {}};
    switch (command) {
      case kRpcRemoteConfig:
        return vtldev::RpcReply{true, 0, gate->side->remoteConfig(param)};
      case kRpcRecordList:
        return vtldev::RpcReply{true, 0, gate->side->recordList(param)};
      case kRpcDateList:
        return vtldev::RpcReply{true, 0, gate->side->dateList(param)};
      default:
        return vtldev::RpcReply{true, 0, {}};  // PTZ and the other commands: accepted
    }
  };
}

// With the gate empty, no handler can start another playback or download. The last ones are then
// moved out and joined when the function ends, after mu_ is released: a download at its end waits
// for that lock in tellDownload.
RelayDeviceSide::~RelayDeviceSide() {
  {
    std::lock_guard<std::mutex> lk(gate_->mu);
    gate_->side = nullptr;
  }
  std::unique_ptr<ClipOnce> last;
  std::unique_ptr<DownloadSend> download;
  {
    std::lock_guard<std::mutex> lk(mu_);
    last = std::move(playback_);
    download = std::move(download_);
  }
}

void RelayDeviceSide::setRecordingFile(std::string bytes) {
  std::lock_guard<std::mutex> lk(mu_);
  recordingFile_ = std::move(bytes);
}

Json::Value RelayDeviceSide::config(const std::string& topic) {
  std::lock_guard<std::mutex> lk(mu_);
  return safe::objectForKey(config_, topic);
}

// Merges by member, so the topic's other members keep their values.
void RelayDeviceSide::setConfig(const std::string& topic, const Json::Value& members) {
  std::lock_guard<std::mutex> lk(mu_);
  for (const auto& k : safe::keys(members)) config_[topic][k] = safe::objectForKey(members, k);
}

void RelayDeviceSide::setInstalled(std::function<void()> installed) {
  std::lock_guard<std::mutex> lk(mu_);
  installed_ = std::move(installed);
}

std::string RelayDeviceSide::remoteConfig(const std::string& packed) {
  VtlVtltpAppCmdRemoteConfigRequest q;
  VtlVtltpAppCmdRemoteConfigResponse r;
  Json::Value req, reply(Json::objectValue);
  // Errors travel inside the JSON of an ordinary response. The method is included once it has been
  // read, so a request that cannot be parsed gets an error without one.
  auto fail = [&](int code, const char* message) {
    reply["error"]["errorcode"] = code;
    reply["error"]["message"] = message;
    r.set_data(filterReply("device relay", json(reply)));
    return r.SerializeAsString();
  };
  if (!q.ParseFromString(packed)) return fail(-1, "bad request");
  std::string text = q.data();
  text = text.substr(0, strnlen(text.c_str(), text.size()));  // the request may end with its NUL
  if (!parseJson(text, &req) || !safe::objectForKey(req, "method").isString()) return fail(-1, "bad request");
  const std::string method = *safe::text(req, "method");
  reply["method"] = method;
  const Json::Value& user = safe::objectForKey(req, "user");
  const std::string name = safe::objectForKey(user, "name").isString() ? *safe::text(user, "name") : "";
  const std::string digest = safe::objectForKey(user, "digest").isString() ? *safe::text(user, "digest") : "";
  // The digest covers the method as well as the name and password, so a digest made for one method
  // is refused for another.
  if (name != user_ || digest != md5Hex(name + method + password_)) return fail(-2, "unauthorized");

  const Json::Value& param = safe::objectForKey(req, "param");
  Json::Value result(Json::objectValue);
  if (method == "dev_get_hwinfo") {
    result["devName"] = name_;
    result["version"] = "V2.8.0 build 20261201";
    result["bSupportPrivacyHide"] = true;
    result["bDualLightSupport"] = false;
    result["bPtzSupport"] = true;
    result["bChatSupport"] = true;
    result["bSupportMotionTrack"] = true;
    result["bSupportRecordIndex"] = false;
    std::lock_guard<std::mutex> lk(mu_);
    // Members of the "hwinfo" topic are copied last, so setConfig can replace any of the values
    // above or add new ones.
    const Json::Value& extra = safe::objectForKey(config_, "hwinfo");
    for (const auto& k : safe::keys(extra)) result[k] = safe::objectForKey(extra, k);
  } else if (method == "dev_gtime") {
    std::lock_guard<std::mutex> lk(mu_);
    result["tmsec"] = Json::Int64(phoneNow());
    // "dev_stime" writes the same topic, so a zone set by the phone is read back here; until then
    // it is 8.
    const Json::Value& time = safe::objectForKey(config_, "dev_time");
    result["timezone"] = safe::hasKey(time, "timezone") ? safe::objectForKey(time, "timezone") : Json::Value(8);
    devsystemTimeAnswer(time, result);
  } else if (method == "storage_get_info" || method == "storage_format" || method == "storage_format_get_progress") {
    int error = 0;
    {
      std::lock_guard<std::mutex> lk(mu_);
      settingsRelayAnswer(method, param, config_, result, error);
    }
    if (error) return fail(error, "no such disk");
  } else if (method.rfind("ptz_", 0) == 0) {
    // Keeps just the latest movement command, which config("ptz") then shows with its parameters.
    std::lock_guard<std::mutex> lk(mu_);
    config_["ptz"]["method"] = method;
    config_["ptz"]["param"] = param;
  } else if (method == "dev_update" || method == "dev_update_get_progress") {
    // The firmware upgrade: started once, then each question moves it on through the download and the write.
    struct Step {
      const char* phase;
      int progress;
      bool finished;
    };
    static constexpr Step kSteps[] = {{"download", 30, false},
                                      {"download", 65, false},
                                      {"download", 100, false},
                                      {"write", 50, false},
                                      {"write", 100, true}};
    // A request without a type is refused as well, since an absent value does not equal the text.
    if (safe::text(param, "type") != "sctrl") return fail(-1, "bad request");
    std::function<void()> installed;
    {
      std::lock_guard<std::mutex> lk(mu_);
      if (method == "dev_update") {
        updateStep_ = 0;
      } else if (updateStep_ < 0) {
        return fail(-3, "no upgrade is running");
      } else {
        // The first question reads "download" 30 and the fifth "write" 100, finished. At the fifth
        // updateStep_ is 4, so the callback is taken; it then becomes 5 and stays there, and later
        // questions repeat the last step without calling it again. Another "dev_update" starts
        // from the first step.
        const Step& step = kSteps[std::min<size_t>(size_t(updateStep_), std::size(kSteps) - 1)];
        result["phase"] = step.phase;
        result["progress"] = step.progress;
        result["finished"] = step.finished;
        if (size_t(updateStep_) == std::size(kSteps) - 1) installed = installed_;  // once
        if (size_t(updateStep_) < std::size(kSteps)) ++updateStep_;
      }
    }
    // Called after mu_ is released, so that it may change this side's configuration.
    if (installed) installed();
  } else if (method == "account_modify_user" || method == "dev_reboot" || method == "dev_factory_default" ||
             method == "manual_set_alarmlight") {
    // Accepted; nothing the world keeps (its login does not change).
  } else {
    auto [topic, writes] = topicOf(method);
    std::lock_guard<std::mutex> lk(mu_);
    if (writes) {
      Json::Value given = param.isObject() ? param : Json::Value(Json::objectValue);
      safe::safe_removeObjectForKey(given, "channelid");
      // A set that nests its values under one member ("md", "attr") keeps that member's object.
      const auto members = safe::keys(given);
      // A set of {"md": {"nSensitivity": 5}} is stored as nSensitivity of "mdetect", where the
      // read looks for it. Only a sole member that is an object is unwrapped. It is copied first
      // because it is part of the value being replaced.
      if (members.size() == 1 && safe::objectForKey(given, members[0]).isObject()) {
        const Json::Value inner = safe::objectForKey(given, members[0]);
        given = inner;
      }
      for (const auto& k : safe::keys(given)) config_[topic][k] = safe::objectForKey(given, k);
    } else if (safe::hasKey(config_, topic)) {
      result = safe::objectForKey(config_, topic);
    }
  }
  // A read of a topic that config_ does not have also ends here, with an empty result and success.
  reply["error"]["errorcode"] = 0;
  reply["error"]["message"] = "success";
  reply["result"] = result;
  r.set_data(filterReply("device relay", json(reply)));
  return r.SerializeAsString();
}

std::string RelayDeviceSide::recordList(const std::string& packed) {
  VtlVtltpAppCmdGetRecFileListRequest q;
  VtlVtltpAppCmdGetRecFileListResponse r;
  if (!q.ParseFromString(packed)) return r.SerializeAsString();
  for (const auto& c : card_) {
    const int64_t at = wallSeconds(c);
    // Only the start is compared, with both limits included: a recording that began a second
    // before start_time is left out even if it runs on into the range.
    if (at < int64_t(q.start_time()) || at > int64_t(q.end_time())) continue;
    auto* f = r.add_file_list();
    f->set_name(c.start + ".mp4");
    // openPlayback and openDownload rebuild this path to find the recording, so the three places
    // must agree.
    f->set_path("/mnt/sd/rec/" + c.day + "/" + c.start + ".mp4");
    // The size is reckoned as 50000 bytes a second, so 60 s are listed as 3000000 bytes, whatever
    // the length of recordingFile_. The duration is in milliseconds.
    f->set_file_size(uint64_t(c.seconds) * 50000);
    f->set_start_time(uint64_t(at));
    f->set_duration(uint32_t(c.seconds) * 1000);
    f->set_rec_type(c.type == 'M' ? 77 : 0);
  }
  return r.SerializeAsString();
}

std::string RelayDeviceSide::dateList(const std::string& packed) {
  VtlVtltpAppCmdGetRecFileDateListRequest q;
  VtlVtltpAppCmdGetRecFileDateListResponse r;
  if (!q.ParseFromString(packed)) return r.SerializeAsString();
  // Each day is kept once, in the order of the card. A request that does not parse gets an empty
  // list.
  std::vector<std::string> days;
  for (const auto& c : card_) {
    const int64_t at = wallSeconds(c);
    if (at >= int64_t(q.start_time()) && at <= int64_t(q.end_time()) &&
        std::find(days.begin(), days.end(), c.day) == days.end())
      days.push_back(c.day);
  }
  for (const auto& d : days) {
    auto* e = r.add_file_date_list();
    e->set_year(std::stoi(d.substr(0, 4)));
    e->set_month(std::stoi(d.substr(4, 2)));
    e->set_day(std::stoi(d.substr(6, 2)));
  }
  return r.SerializeAsString();
}

// The lock is taken twice so that it is not held while the device is asked for its notices; the
// lists can therefore stem from slightly different moments. The skips come from the device's own
// record and include those for which no recording was found.
Json::Value RelayDeviceSide::playbackTold() {
  Json::Value out(Json::objectValue);
  out["opens"] = Json::Value(Json::arrayValue);
  out["skips"] = Json::Value(Json::arrayValue);
  out["played"] = Json::Value(Json::arrayValue);
  {
    std::lock_guard<std::mutex> lk(mu_);
    for (const auto& o : opens_) out["opens"].append(o);
    for (const auto& p : played_) out["played"].append(p);
  }
  for (const auto& n : device_.notifies()) {
    VtlVtltpVod2CmdSkipTo skip;
    if (n.command == kNotifySkipTo && skip.ParseFromString(n.data)) out["skips"].append(timeOfDay(skip.pos()));
  }
  out["downloads"] = Json::Value(Json::arrayValue);
  std::lock_guard<std::mutex> lk(mu_);
  for (const auto& d : downloads_) out["downloads"].append(d);
  return out;
}

void RelayDeviceSide::tellDownload(const std::string& word) {
  std::lock_guard<std::mutex> lk(mu_);
  downloads_.push_back(word);
}

// A recording by its path, sent as the card keeps it (an MP4) from the position asked; anything else is refused.
std::string RelayDeviceSide::openDownload(int stream, const std::string& request) {
  VtlVtltpDownStartRequest q;
  const bool parsed = q.ParseFromString(request);
  const CardRecording* found = nullptr;
  if (parsed)
    for (const auto& c : card_)
      if (q.path() == "/mnt/sd/rec/" + c.day + "/" + c.start + ".mp4") found = &c;
  VtlVtltpDownStartResponse r;
  std::unique_ptr<DownloadSend> before;  // a download this one takes the place of, joined outside the lock
  {
    std::lock_guard<std::mutex> lk(mu_);
    const std::string path = parsed ? q.path() : std::string();
    // The position must lie inside the file: of 1000 bytes, 999 sends the last one and 1000 is
    // refused. A refusal leaves a running download alone.
    if (!found || recordingFile_.empty() || q.start_pos() >= recordingFile_.size()) {
      downloads_.push_back("refused " + path);
      r.set_err_code(-1);
      return r.SerializeAsString();
    }
    // Noted under the same lock that the new download needs to note its end, so "open" comes
    // before "end" in the list.
    downloads_.push_back("open " + path);
    before = std::move(download_);
    download_ =
        std::make_unique<DownloadSend>(device_, stream, recordingFile_, q.start_pos(), [this] { tellDownload("end"); });
  }
  r.set_err_code(0);
  return r.SerializeAsString();
}

// Playback by path (the record list's path) or by time (the recording that holds the instant, from the frame
// nearest it); the frames go as on the live stream and the device closes the stream after the last.
std::string RelayDeviceSide::openPlayback(int stream, int service, const std::string& request) {
  const CardRecording* found = nullptr;
  size_t from = 0;
  if (service == kStreamVod) {
    VtlVtltpVodStartRequest q;
    if (q.ParseFromString(request))
      for (const auto& c : card_)
        if (q.path() == "/mnt/sd/rec/" + c.day + "/" + c.start + ".mp4") found = &c;
  } else {
    VtlVtltpVod2StartRequest q;
    if (q.ParseFromString(request)) found = recordingAt(int64_t(q.start_pos()), from);
  }
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (service == kStreamVod) {
      VtlVtltpVodStartRequest q;
      opens_.push_back("vod " + (q.ParseFromString(request) ? q.path() : std::string()));
    } else {
      VtlVtltpVod2StartRequest q;
      opens_.push_back("vod2 " + (q.ParseFromString(request) ? timeOfDay(q.start_pos()) : std::string()));
    }
    // Refused openings are noted too, and their stream is remembered, so closing it later adds a
    // "stop".
    keepPlaybackWord(words_, {"start", opens_.back()});
    playbackStreams_.insert(stream);
  }
  VtlVtltpVodStartResponse r;  // the time-based answer has the same single field
  if (!found || frames_.empty()) {
    r.set_err_code(-1);
    return r.SerializeAsString();
  }
  r.set_err_code(0);
  // Only starts the sending; the first frame waits 200 ms so that the answer returned below can
  // reach the phone first.
  play(stream, service, *found, from, true);
  return r.SerializeAsString();
}

const CardRecording* RelayDeviceSide::recordingAt(int64_t pos, size_t& frame) const {
  const CardRecording* found = nullptr;
  frame = 0;
  for (const auto& c : card_) {
    const int64_t at = wallSeconds(c);
    if (pos >= at && pos < at + c.seconds) {
      // Ten seconds into a recording is frame 10 * 25 = 250. The play starts from the key frame at
      // or before it.
      frame = size_t(pos - at) * (1000 / kFrameMs);
      return &c;
    }
    // An instant in a gap takes the nearest later start less than a day away, from its first
    // frame: with 60 s recordings at 000500 and 000800, 000630 gives the second. If there is none,
    // the result is null.
    if (pos < at && at - pos < 86400 && (!found || at < wallSeconds(*found))) found = &c;  // the next one after it
  }
  return found;
}

std::vector<PlaybackWord> RelayDeviceSide::playbackWords() {
  std::lock_guard<std::mutex> lk(mu_);
  return words_;
}

void RelayDeviceSide::skip(int stream, const std::string& data) {
  VtlVtltpVod2CmdSkipTo q;
  size_t from = 0;
  const CardRecording* found = q.ParseFromString(data) ? recordingAt(int64_t(q.pos()), from) : nullptr;
  {
    std::lock_guard<std::mutex> lk(mu_);
    // A skip that finds no recording is noted without a time, and the running playback goes on.
    keepPlaybackWord(words_, {"other", "skip " + (found ? timeOfDay(q.pos()) : std::string())});
  }
  if (!found || frames_.empty()) return;
  play(stream, kStreamVod2, *found, from, false);
}

// Serves both an opening and a skip within an open stream. A skip passes `opening` as false, which
// leaves out the metadata and the 200 ms delay.
void RelayDeviceSide::play(int stream, int service, const CardRecording& found, size_t from, bool opening) {
  ++playbacks_;
  vtldev::FakeDevice* dev = &device_;
  // A frame is stamped with the device's time of it, in milliseconds since 1970: the recording's start plus the
  // frame's place in the clip.
  const uint64_t startMs = uint64_t(wallSeconds(found)) * 1000;
  // The camera sends on the newest connection: once another came, this playback's stream is not there.
  const int connection = dev->connections();
  auto next = std::make_unique<ClipOnce>(
      frames_, keyAtOrBefore(frames_, from),
      [dev, stream, service, startMs, connection, first = opening](bool key, uint64_t stamp,
                                                                   const std::vector<uint8_t>& frame) mutable {
        // Returning false ends the clip without its last callback, so the stream number is not
        // closed on the newer connection.
        if (dev->connections() != connection) return false;
        if (first) dev->sendMetadata(stream, service, 1, 640, 360, 250000, 1);
        first = false;
        VtlVtltpStreamFrame f;
        f.mutable_video()->set_type(key ? 1 : 2);
        f.mutable_video()->set_playload(uint32_t(frame.size()));
        f.mutable_video()->set_timestamp(startMs + stamp);
        const std::string head = f.SerializeAsString();
        std::string msg;
        // The length of the frame's head goes first, highest byte first, unlike the classic
        // channel: 300 is sent as 00 00 01 2C. The head and the frame's bytes follow.
        for (int shift : {24, 16, 8, 0}) msg += char((head.size() >> shift) & 0xFF);
        msg += head;
        msg.append(reinterpret_cast<const char*>(frame.data()), frame.size());
        dev->sendStreamMessage(stream, service, msg);
        return true;
      },
      [dev, stream] { dev->closeStream(stream); }, opening ? 200 : 0);  // after the open's answer
  // Declared outside the block so that the replaced clip is joined after mu_ is released.
  std::unique_ptr<ClipOnce> old;
  {
    std::lock_guard<std::mutex> lk(mu_);
    old = std::move(playback_);
    playback_ = std::move(next);
    playbackStream_ = stream;
    played_.push_back(found.start);
  }
}

}  // namespace tk::world
