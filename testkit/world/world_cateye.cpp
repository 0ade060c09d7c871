/*
 * Simulates a door viewer on its media link and in the web services that speak for it. A poll
 * callback on the message side's thread reads arriving data frames, answers storage messages
 * through storage() and hands the rest to ConnectDeviceSide. Lists and acknowledgements go back as
 * JSON, files as a length, chunks and a result. Playback runs on a second thread, play(), which
 * storage() steers through counters under playMu_. The records given to callers are under mu_, and
 * the two locks are not held together. Destruction stops the message side first, then the player.
 */
#include "testkit/world/world_cateye.h"

#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "testkit/account/fake_web_services.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/core/reply_filter.h"
#include "testkit/media/media.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_media.h"

namespace tk::world {

namespace {

// The frame kind for everything sent here. The first byte of such a frame's body is its data type:
// 5 a message, 6 a file's length, 7 a chunk, 8 the file's result, 9 playback, 10 the playback's
// end.
constexpr uint32_t kDataFrame = 0xFFFFFFFFu;
constexpr uint8_t kNormalData = 5;

std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// Undoes URL encoding: "a%20b+c" gives "a b c". A "%" that two hex digits do not follow, as in
// "%zz" or a final "%4", stays as it is.
std::string decode(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size()) {
      char* end = nullptr;
      const std::string hex = s.substr(i + 1, 2);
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

// Splits at "&" and "=" before decoding, so an encoded separator stays inside its value. Empty
// parts are skipped, a name without "=" gets "", and a repeated name keeps its last value:
// "a=1&&b&a=2" gives a "2" and b "".
std::map<std::string, std::string> fieldsOf(const std::string& query) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < query.size()) {
    const size_t amp = query.find('&', at);
    const std::string part = query.substr(at, amp == std::string::npos ? std::string::npos : amp - at);
    const size_t eq = part.find('=');
    if (!part.empty()) out[decode(part.substr(0, eq))] = eq == std::string::npos ? "" : decode(part.substr(eq + 1));
    if (amp == std::string::npos) break;
    at = amp + 1;
  }
  return out;
}

uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A universal message the storage side answers: lists, downloads, playback and the address.
bool storageMessage(const std::vector<uint8_t>& b) {
  // The header takes 14 bytes: the word 1, the command at byte 4, the packet type at 5 and the
  // text's length at 10. storage() reads these without a size check of its own, so this test has
  // to come first, and the commands accepted here must match the ones it handles.
  if (b.size() < 14 || le32(b.data()) != 1) return false;
  const int cmd = b[4], packet = b[5];
  return cmd == 18 || (cmd == 17 && packet == 1) || cmd == 16 || (cmd == 19 && packet == 4);
}

// The phone's day as the device names its folders.
std::string today() {
  const std::time_t now = phoneNow();
  std::tm tm{};
  localtime_r(&now, &tm);
  char b[16];
  std::strftime(b, sizeof b, "%Y%m%d", &tm);
  return b;
}

// A missing field and an empty one read the same, so the routes below test for "" to refuse
// either.
std::string get(const std::map<std::string, std::string>& q, const char* key) {
  auto it = q.find(key);
  return it == q.end() ? "" : it->second;
}

}  // namespace

CatEyeSide::CatEyeSide(hv::CatEyeServer& server, std::string clip) : eye_(&server), clip_(std::move(clip)) {
  hv::CatEyeServer* eye = &server;
  if (!clip_.empty()) dir_ = std::filesystem::path(clip_).parent_path().string();
  // The phone's universal messages ride in data frames of type 5; the answers go back the same way. Storage
  // messages are answered here (on the universal side's thread), the others by the universal side.
  side_ = std::make_unique<ConnectDeviceSide>(
      kNormalData, 0,
      [this, eye, next = size_t(0)]() mutable {
        // The reading position `next` lives in the closure and so lasts from one poll to the next.
        // Storage messages are set aside in `mine` and answered in their order of arrival after
        // the sorting; the other messages reach the universal side once those answers have been
        // sent.
        std::vector<std::pair<uint8_t, std::vector<uint8_t>>> out;
        std::vector<std::vector<uint8_t>> mine;
        for (auto& f : eye->receivedFrom(next)) {
          if (f.kind != kDataFrame || f.body.empty()) continue;
          std::vector<uint8_t> body(f.body.begin() + 1, f.body.end());
          if (f.body[0] == kNormalData && storageMessage(body)) {
            mine.push_back(std::move(body));
            continue;
          }
          // The type byte is taken off the body and passed beside it, so data of types other than
          // 5 goes through too.
          out.emplace_back(f.body[0], std::move(body));
        }
        for (const auto& block : mine) storage(block);
        return out;
      },
      [eye](const std::vector<uint8_t>& b) { return eye->sendFrame(kDataFrame, hv::Out().u8(kNormalData).raw(b).b); },
      "Hall viewer");
  // Starting values, held as text, unlike the screen's numbers below. The storage reads as a
  // quarter full: 7680 used of 30720.
  for (const auto& [k, v] : std::map<std::string, std::string>{{"nChatMode", "2"},
                                                               {"Version", "V2.3.5295"},
                                                               {"bAlarmType", "0"},
                                                               {"bPirEnable", "1"},
                                                               {"PirTime", "0"},
                                                               {"bMDetect", "0"},
                                                               {"bCoverEn", "0"},
                                                               {"bGsensorEnable", "1"},
                                                               {"bFriendAlarmEnable", "0"},
                                                               {"bEnableWdr", "0"},
                                                               {"bAutoSwitch", "1"},
                                                               {"bSupportGatewayLink", "1"},
                                                               {"nBatteryVal", "80"},
                                                               {"nTotalSize", "30720"},
                                                               {"nUsedSize", "7680"},
                                                               {"nRecordTime", "5"},
                                                               {"nStorageResolution", "0"},
                                                               {"bSupportStorageFormat", "1"}})
    side_->setParam(k, v);
  // Its indoor screen: the bell light on, the ring without the screen, the screen on for a minute (numbers, as the
  // display page reads them).
  for (const auto& [k, v] : std::map<std::string, int>{{"bBellLight", 1}, {"nRingAndLCD", 0}, {"nLCDShowTime", 60}})
    side_->setNumber(k, v);
  // Started last, when the members play() uses are set. A playback asked for before the thread
  // runs is not lost, because the request counter then already differs from the thread's served
  // count of 0.
  player_ = std::thread([this] { play(); });
}

CatEyeSide::~CatEyeSide() {
  side_.reset();  // its thread answers no more messages
  {
    // The flag is set under playMu_ so that play() cannot test it, miss the change and then sleep
    // through the notification. The join that follows keeps the members alive until the thread has
    // left them.
    std::lock_guard<std::mutex> g(playMu_);
    stop_ = true;
  }
  playCv_.notify_all();
  if (player_.joinable()) player_.join();
}

// --- The cat-eye's own storage ----------------------------------------------------------------------------------

std::vector<std::string> CatEyeSide::storedToday() {
  // The second letter gives the kind: V is a clip, P a picture. storage() filters the lists by it
  // and fileFor() picks the file's extension by it.
  return {"xPN01093015", "xPN01101200", "xVN01102000", "xPN01113045", "xPA01140510", "xVA01150000", "xPN01152230"};
}

std::vector<std::string> CatEyeSide::downloads() const {
  // Returns a copy, since the message side's thread may add paths while the caller reads.
  std::lock_guard<std::mutex> g(mu_);
  return downloads_;
}

// Sends the reply as type byte 5 followed by bare JSON text, without the 14-byte header a request
// has. The text passes through filterReply last, so what that returns is what the phone gets.
void CatEyeSide::sendReply(int cmd, int packet, int result, const Json::Value& data) {
  Json::Value r(Json::objectValue);
  r["nCmd"] = cmd;
  r["nPacketType"] = packet;
  r["nParam"] = 0;
  r["result"] = result;
  r["data"] = data;
  const std::string text = filterReply("device cateye", json(r));
  eye_->sendFrame(kDataFrame, hv::Out().u8(kNormalData).raw(std::vector<uint8_t>(text.begin(), text.end())).b);
}

bool CatEyeSide::storage(const std::vector<uint8_t>& b) {
  const int cmd = b[4], packet = b[5];
  // The stated length is cut to the bytes present: a block of 20 bytes that claims 100 gives 6.
  // The subtraction relies on the 14 bytes storageMessage() checked, as a shorter block would wrap
  // it round.
  const uint32_t len = std::min<uint32_t>(le32(b.data() + 10), uint32_t(b.size() - 14));
  std::string text(reinterpret_cast<const char*>(b.data() + 14), len);
  // The text may carry a terminating zero within its length; without one the whole text is kept.
  text = text.substr(0, text.find('\0'));
  if (cmd == 18) {
    // "TimeRange=<day>000000<day>000000": today's names of the kind, each ended by ";".
    const std::string day = text.size() >= 18 ? text.substr(10, 8) : "";
    // "TimeRange=" is 10 characters, so the first day sits at 10 to 17 and a shorter text gives no
    // day. The second day is not read. Another day than today gets an empty list, still with
    // result 1. Packet 1 lists clips, any other packet pictures.
    std::string list;
    if (day == today())
      for (const auto& name : storedToday())
        if ((packet == 1) == (name[1] == 'V')) list += name + ";";
    sendReply(cmd, packet, 1, list);
    return true;
  }
  if (cmd == 17 && packet == 1) {
    // "filePath=" is 9 characters. A text without it becomes an empty path, which fileFor()
    // refuses.
    const std::string path = text.rfind("filePath=", 0) == 0 ? text.substr(9) : "";
    sendFile(path);
    return true;
  }
  if (cmd == 16) {
    // The word is kept before the request is judged, so refused playbacks are recorded too. The
    // lock ends with this block, before playMu_ is taken below.
    std::lock_guard<std::mutex> lk(mu_);
    keepPlaybackWord(playbackWords_, {packet == 1   ? "start"
                                      : packet == 6 ? "stop"
                                                    : "other",
                                      "16/" + std::to_string(packet) + " " + text});
  }
  if (cmd == 16 && packet == 1) {
    const std::string path = text.rfind("filePath=", 0) == 0 ? text.substr(9) : "";
    const bool held = fileFor(path) == "clip";
    // The answer goes out before the counter moves, so it precedes the first playback frame. A
    // path that is not a clip of today gets result 0 and leaves a running playback alone.
    sendReply(cmd, packet, held ? 1 : 0, "");
    if (held) {
      {
        std::lock_guard<std::mutex> g(playMu_);
        // A counter, not a flag, lets play() notice a second request while the first still runs.
        // The path is not handed on, because all stored clips play the same clip_.
        ++playRequests_;
      }
      playCv_.notify_all();
    }
    return true;
  }
  if (cmd == 16) {  // stop (6), pause, resume, seek: the playback ends with any of them
    {
      std::lock_guard<std::mutex> g(playMu_);
      // A stop takes a number of its own, which breaks off the running playback, and playStopped_
      // marks that number as one not to play. If request 1 plays, a stop makes both counters 2,
      // and the next start is 3, differs from 2 and plays. The reply below and the end frame from
      // play() come from different threads, so either may arrive first.
      ++playRequests_;
      playStopped_ = playRequests_;
      stopReportsEnd_ = packet == 6;
    }
    playCv_.notify_all();
    sendReply(cmd, packet, 1, "");
    return true;
  }
  if (cmd == 19 && packet == 4) {
    sendReply(cmd, packet, 1, "192.168.1.45");
    return true;
  }
  return false;
}

// "thumb", "picture" or "clip" for a path of today's storage, else "".
std::string CatEyeSide::fileFor(const std::string& path) {
  // The folder is worked out anew on each call, so a path listed before midnight is refused after
  // it.
  const std::string folder = std::string("/mnt/misc/") + today() + "/";
  if (path.rfind(folder, 0) != 0) return "";
  const std::string file = path.substr(folder.size());
  for (const auto& name : storedToday()) {
    // A thumbnail keeps the full resource name, while the file itself drops its first two letters:
    // "xVN01102000" has the thumbnail "xVN01102000.jpg" and the clip "N01102000.mp4".
    if (file == name + ".jpg") return "thumb";
    if (file == name.substr(2) + (name[1] == 'V' ? ".mp4" : ".jpg")) return name[1] == 'V' ? "clip" : "picture";
  }
  return "";
}

void CatEyeSide::sendFile(const std::string& path) {
  const std::string kind = fileFor(path);
  // The closing frame of a download, type 8, with 1 for a complete file and 0 for a refusal.
  auto end = [this](uint8_t result) { eye_->sendFrame(kDataFrame, hv::Out().u8(8).u8(result).b); };
  // Without a clip there is no folder to make the pictures in, so then nothing can be sent.
  if (kind.empty() || dir_.empty()) return end(0);
  {
    std::lock_guard<std::mutex> g(mu_);
    // The flag is set before the programs run, so they are tried once; if they leave no file, the
    // read below finds nothing and the download ends with 0. The lock is held meanwhile, so
    // downloads() and the other users of mu_ wait for the pictures.
    if (!pictures_) {
      pictures_ = true;
      // A thumbnail of the device's size and a picture of the stream's, made once beside the clip.
      runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=155x93:rate=1",
                  "-frames:v", "1", (std::filesystem::path(dir_) / "cat-thumb.jpg").string()});
      runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=640x360:rate=1",
                  "-frames:v", "1", (std::filesystem::path(dir_) / "cat-picture.jpg").string()});
    }
    // Noted before the file is read, so a path whose file turns out empty is listed as well.
    downloads_.push_back(path);
  }
  const std::string source = kind == "clip"    ? clip_
                             : kind == "thumb" ? (std::filesystem::path(dir_) / "cat-thumb.jpg").string()
                                               : (std::filesystem::path(dir_) / "cat-picture.jpg").string();
  std::ifstream in(source, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A clip is cut to 256 KiB, 262144 bytes, before its length is announced, so the length matches
  // the chunks that follow: 16 of 16384 bytes.
  if (kind == "clip" && bytes.size() > (256u << 10)) bytes.resize(256u << 10);
  if (bytes.empty()) return end(0);
  eye_->sendFrame(kDataFrame, hv::Out().u8(6).u32(uint32_t(bytes.size())).b);
  // The last chunk holds what is left: 20000 bytes go as 16384 and 3616.
  for (size_t at = 0; at < bytes.size(); at += 16384) {
    const size_t n = std::min<size_t>(16384, bytes.size() - at);
    eye_->sendFrame(
        kDataFrame,
        hv::Out().u8(7).raw(std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + n))).b);
  }
  end(1);
}

// Playback frames (9, the frame's type, its stamp, the frame) of the world's clip, 40 ms apart, from each
// request until its end, the next request or a stop; the end and a stop are reported (10).
void CatEyeSide::play() {
  // The clip is read at the first playback and kept for the thread's life. No other thread touches
  // this list, so it needs no lock.
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames;
  uint64_t served = 0;
  std::unique_lock<std::mutex> lk(playMu_);
  while (true) {
    playCv_.wait(lk, [&] { return stop_ || playRequests_ != served; });
    if (stop_) return;
    // Takes the newest number, so requests that came while the thread was busy fold into one
    // playback. If the newest is a stop, there is nothing to play and no end to report.
    served = playRequests_;
    if (playStopped_ == served) continue;
    // Reading the clip and sending run without the lock, so storage() can register a stop or a new
    // start meanwhile.
    lk.unlock();
    if (frames.empty() && !clip_.empty()) frames = clipFrames(clip_, false);
    if (!frames.empty()) {
      // The playback header names the recording's frame total, as a device's does: the player page shows the
      // clip once frames of a known total arrive.
      std::vector<uint8_t> head = classicStreamHeader(0x10, 640, 360, true, 1);
      const uint32_t total = uint32_t(frames.size());
      // The total is written little-endian into bytes 62 to 65 and left out when the header is
      // shorter than 66. A total of 300 becomes 2C 01 00 00 in hex.
      for (int i = 0; i < 4 && head.size() >= 66; ++i) head[size_t(62 + i)] = uint8_t(total >> (8 * i));
      eye_->sendFrame(kDataFrame, hv::Out().u8(9).u8(3).u64(0).raw(head).b);
    }
    lk.lock();
    bool ended = !frames.empty();
    for (size_t i = 0; i < frames.size(); ++i) {
      // The first frame goes at once and the others after 40 ms, but a new request or the shutdown
      // ends the wait early. The outer loop then finds the changed counter and starts again from
      // the first frame, unless it was a stop.
      if (playCv_.wait_for(lk, std::chrono::milliseconds(i == 0 ? 0 : 40),
                           [&] { return stop_ || playRequests_ != served; })) {
        // The end is reported for packet 6 while it is still the newest request; a pause, a seek,
        // a newer start or the shutdown ends the playback silently.
        ended = !stop_ && playStopped_ == playRequests_ && stopReportsEnd_;
        break;
      }
      lk.unlock();
      // The stamp counts milliseconds from the clip's start: frame 25 carries 1000.
      const bool ok = eye_->sendFrame(
          kDataFrame, hv::Out().u8(9).u8(frames[i].first ? 1 : 2).u64(uint64_t(i) * 40).raw(frames[i].second).b);
      lk.lock();
      // A failed send gives up this playback without an end report, and the thread waits for the
      // next request.
      if (!ok) {
        ended = false;
        break;
      }
    }
    if (ended) {
      // The end of the playback (data type 10), at the recording's end and as the answer to a stop: the phone's
      // player page leaves on it.
      lk.unlock();
      eye_->sendFrame(kDataFrame, hv::Out().u8(10).b);
      lk.lock();
    }
  }
}

void CatEyeSide::install(const Route& route) {
  // Another device or type gets an empty object, the same form as a device without a lock.
  route("/gateWay/binderDevice", [](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    if (get(q, "deviceGuid") != kNumber || get(q, "deviceType") != "cat") return webOk("{}");
    Json::Value lock(Json::objectValue);
    lock["deviceGuid"] = kLock;
    lock["deviceUsername"] = kGateway;
    lock["devicePassword"] = "gw-secret";
    return webOk(json(lock));
  });
  // The sensor-alarm link to a gateway: the gateway bound to the cat-eye, kept from a bind to its release.
  route("/gateWay/gcBinder", [this](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    if (get(q, "deviceGuid") != kNumber || get(q, "deviceType") != "cat") return webOk("{}");
    Json::Value bound(Json::objectValue);
    std::lock_guard<std::mutex> g(mu_);
    if (!linkedGateway_.empty()) bound["deviceGuid"] = linkedGateway_;
    return webOk(json(bound));
  });
  route("/gateWay/gcBind", [this](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    if (get(q, "catId") != kNumber || get(q, "gwId").empty()) return webError("1", "no such cat-eye");
    std::lock_guard<std::mutex> g(mu_);
    // A second bind replaces the gateway held before.
    linkedGateway_ = get(q, "gwId");
    return webOk("{}");
  });
  route("/gateWay/gcRelease", [this](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    std::lock_guard<std::mutex> g(mu_);
    // The release must name the gateway that is linked. The test for an empty link is needed as
    // well, because a request without gwId would otherwise match it.
    if (get(q, "catId") != kNumber || get(q, "gwId") != linkedGateway_ || linkedGateway_.empty())
      return webError("1", "not bound");
    linkedGateway_.clear();
    return webOk("{}");
  });
}

HttpServer::Handler CatEyeSide::share(const std::string& path, HttpServer::Handler other) {
  // Other paths get their own handler back unwrapped, so the caller can pass any route through
  // here.
  if (path != "/alarmManage/alarmUpdateReadstatus.do") return other;
  return [this, other](const HttpServer::Request& r) {
    const auto q = fieldsOf(r.query);
    if (get(q, "deviceGuid") != kNumber) return other(r);
    std::lock_guard<std::mutex> g(mu_);
    // A set, so a ring marked twice counts once. The mark stops here and `other` does not see it.
    read_.insert(get(q, "alarmGuid"));
    return webOk("{}");
  };
}

void CatEyeSide::setFirmware(const ConnectDeviceSide::Firmware& firmware) { side_->setFirmware(firmware); }

void CatEyeSide::setParam(const std::string& key, const std::string& value) { side_->setParam(key, value); }

std::string CatEyeSide::param(const std::string& key) { return side_->param(key); }
std::vector<PlaybackWord> CatEyeSide::playbackWords() const {
  std::lock_guard<std::mutex> lk(mu_);
  return playbackWords_;
}
bool CatEyeSide::talking() const { return side_->talking(); }
std::set<std::string> CatEyeSide::readMarks() const {
  std::lock_guard<std::mutex> g(mu_);
  return read_;
}

}  // namespace tk::world
