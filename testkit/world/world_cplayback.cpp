/*
 * Acts as the memory card of a connect-library camera, in two halves. connectPlaybackAnswer turns
 * a request into its JSON reply and keeps no state; ConnectCardSide then sends what the request
 * starts, either frames from a ClipOnce thread or a download in pieces. Both halves find a
 * recording by comparing the full path text, so a change of the path layout has to be made in
 * both. The two engine functions supply a Wire that packs the bytes and register the card as its
 * side's observer. The counter gen_, guarded by mu_, tells a playback's callbacks whether they
 * still belong to the current play.
 */
#include "testkit/world/world_cplayback.h"

#include <json/writer.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>

#include "platform/foundation/safe_json.h"
#include "testkit/connectlib/new_peers.h"
#include "testkit/connectlib/peers.h"
#include "testkit/connectlib/wire.h"
#include "testkit/player/classic_layouts.h"
#include "testkit/world/world_devices.h"
#include "testkit/world/world_media.h"

namespace tk::world {

namespace {

std::string compact(const Json::Value& v) {
  Json::StreamWriterBuilder b;
  b["indentation"] = "";
  return Json::writeString(b, v);
}

// Text that does not parse becomes a null value, which the isObject() test of the record search
// then refuses.
Json::Value parse(const std::string& text) { return safe::parse(text).value_or(Json::Value()); }

// The end is the start plus the length, and the hours are not wrapped at 24: 235950 with 20 s
// gives 86410 s, so "240010". The end of a recording that crosses midnight thus still sorts after
// its start.
std::string endOf(const CardRecording& r) {
  const int s = std::atoi(r.start.substr(0, 2).c_str()) * 3600 + std::atoi(r.start.substr(2, 2).c_str()) * 60 +
                std::atoi(r.start.substr(4, 2).c_str()) + r.seconds;
  char b[16];
  std::snprintf(b, sizeof b, "%02d%02d%02d", s / 3600 % 100, s / 60 % 60, s % 60);
  return b;
}

// An absent member counts as 0, so a search with only year 2030 and month 1 gives "20300100". The
// record-date search relies on this, as it uses just the first six digits.
std::string dayOf(const Json::Value& search) {
  char b[16];
  std::snprintf(b, sizeof b, "%04d%02d%02d", safe::integer<int>(search, "year").value_or(0),
                safe::integer<int>(search, "month").value_or(0), safe::integer<int>(search, "day").value_or(0));
  return b;
}

}  // namespace

// Both cards are built from the same `now` and length, so the cameras hold equal recordings and
// differ in `timePoint`. The engine functions below compare that text with "1" to choose the
// stamps.
void addConnectPlayback(WorldDevice& accurate, WorldDevice& fileMode, std::time_t now, int clipSeconds) {
  accurate.record["timePoint"] = "1";
  fileMode.record["timePoint"] = "0";
  accurate.card = cardRecordings(now, clipSeconds);
  fileMode.card = cardRecordings(now, clipSeconds);
}

void addCloudPlayerSettings(Json::Value& userSettings) { userSettings["csPlayScheme"] = "http"; }

// The reply is first filled in as a success with empty data, and the branches then change what
// differs. True means that the reply is complete, even when its result is 0.
bool connectPlaybackAnswer(const std::vector<CardRecording>& card, int cmd, int packet, const std::string& text,
                           Json::Value& reply) {
  if (cmd != 16 && cmd != 17 && cmd != 18) return false;
  reply["nCmd"] = cmd;
  reply["nPacketType"] = packet;
  reply["nParam"] = 0;
  reply["result"] = 1;
  reply["data"] = "";
  // "TimeRange=" is 10 characters long, so the day is characters 10 to 17. The size test comes
  // first because substr throws when its start lies past the end of the text.
  if (cmd == 18 && (packet == 1 || packet == 2)) {
    // "TimeRange=<day>000000<day>000000"
    const std::string day = text.size() >= 18 ? text.substr(10, 8) : "";
    std::string list;
    for (const auto& r : card) {
      if (packet != 1 || r.day != day) continue;
      char len[8];
      // Minutes and seconds of the length: an 'N' recording at 000500 of 90 s is listed as
      // "AVN010005000130;".
      std::snprintf(len, sizeof len, "%02d%02d", r.seconds / 60 % 100, r.seconds % 60);
      list += std::string("AV") + r.type + "01" + r.start + len + ";";
    }
    reply["data"] = list;
    return true;
  }
  if (cmd == 18 && packet == 16) {
    const Json::Value search = parse(text);
    if (!search.isObject()) {
      reply["result"] = 0;
      return true;
    }
    const std::string method = safe::text(search, "method").value_or("");
    Json::Value out(Json::objectValue);
    out["method"] = method;
    out["list"] = Json::Value(Json::arrayValue);
    if (method == "remoteRecordDate") {
      const std::string month = dayOf(search).substr(0, 6);
      std::vector<std::string> days;
      for (const auto& r : card)
        if (r.day.rfind(month, 0) == 0 && std::find(days.begin(), days.end(), r.day) == days.end())
          days.push_back(r.day);
      for (const auto& d : days) {
        Json::Value e(Json::objectValue);
        e["date"] = d;
        out["list"].append(e);
      }
    } else {
      // Any method other than "remoteRecordDate" is taken as a search of one day. `type` goes out
      // as the letter's character code, 78 for 'N'. Joined as disk, date, "/" and file, the
      // members give the path that playback and download compare.
      const std::string day = dayOf(search);
      for (const auto& r : card) {
        if (r.day != day) continue;
        Json::Value e(Json::objectValue);
        e["date"] = r.day;
        e["start"] = r.start;
        e["end"] = endOf(r);
        e["type"] = static_cast<int>(r.type);
        e["disk"] = "/progs/rec/00/";
        e["file"] = std::string(1, r.type) + "01" + r.start + ".mp4";
        out["list"].append(e);
      }
    }
    reply["data"] = compact(out);
    return true;
  }
  if (cmd == 17) {
    // "filePath=/progs/rec/00/<day>/<type>01<HHmmss>.mp4": a download of a recording the card holds.
    bool held = false;
    for (const auto& r : card)
      held = held || text == "filePath=/progs/rec/00/" + r.day + "/" + std::string(1, r.type) + "01" + r.start + ".mp4";
    reply["result"] = packet == 1 && held ? 1 : 0;
    return true;
  }
  if (cmd == 16 && packet == 1) {
    // "filePath=/progs/rec/00/<day>/<type>01<HHmmss>.mp4": only a recording the card holds plays.
    bool held = false;
    for (const auto& r : card)
      held = held || text == "filePath=/progs/rec/00/" + r.day + "/" + std::string(1, r.type) + "01" + r.start + ".mp4";
    reply["result"] = held ? 1 : 0;
    return true;
  }
  return true;  // remotePlay, remoteSeek, stop, pause, resume, seek and speed are taken
}

}  // namespace tk::world

// ---- the cards' frames and downloads ------------------------------------------------------------------------

namespace tk::world {

namespace {

// Gives -1 for text that is not six digits; "091500" gives 33300.
int secondsOfDay(const std::string& hhmmss) {
  if (hhmmss.size() != 6) return -1;
  for (char c : hhmmss)
    if (c < '0' || c > '9') return -1;
  return std::atoi(hhmmss.substr(0, 2).c_str()) * 3600 + std::atoi(hhmmss.substr(2, 2).c_str()) * 60 +
         std::atoi(hhmmss.substr(4, 2).c_str());
}

// The stamp is a plain number, so leading zeros vanish: 33300 s gives 91500. Seconds past midnight
// wrap, so 86410 gives 10.
uint64_t hhmmssNumber(int seconds) {
  seconds %= 86400;
  return uint64_t(seconds / 3600 * 10000 + seconds / 60 % 60 * 100 + seconds % 60);
}

std::string fileOf(const CardRecording& r) { return std::string(1, r.type) + "01" + r.start + ".mp4"; }

// The value of a JSON text's member as a number, -1 when absent.
int member(const Json::Value& v, const char* key) { return safe::integer<int>(v, key).value_or(-1); }

}  // namespace

ConnectCardSide::ConnectCardSide(std::vector<CardRecording> card, const std::string& clip, bool hevc,
                                 bool stampsAreTimes, Wire wire)
    : card_(std::move(card)), stampsAreTimes_(stampsAreTimes), wire_(std::move(wire)) {
  if (!clip.empty()) frames_ = clipFrames(clip, hevc);
  header_ = classicStreamHeader(0x10, 640, 360, true, hevc ? 2 : 1);
  // The header tells the recording's frame total, as a playback header does.
  const uint32_t total = uint32_t(frames_.size());
  // Bytes 62 to 65 take the total, lowest byte first: 300 frames are written as 2C 01 00 00. A
  // shorter header is left as it is.
  for (int i = 0; i < 4 && header_.size() >= 66; ++i) header_[size_t(62 + i)] = uint8_t(total >> (8 * i));
  for (const auto& f : frames_) fileBytes_.insert(fileBytes_.end(), f.second.begin(), f.second.end());
}

// The playback is moved out under the lock but joined after its release, because its callbacks
// take mu_ and a join under the lock could wait forever. Raising gen_ and notifying first frees a
// held frame, which could otherwise delay the join by up to 60 s.
ConnectCardSide::~ConnectCardSide() {
  std::unique_ptr<ClipOnce> last;
  {
    std::lock_guard<std::mutex> lk(mu_);
    last = std::move(playing_);
    ++gen_;
  }
  pauseCv_.notify_all();
}

size_t ConnectCardSide::plays() const {
  std::lock_guard<std::mutex> lk(mu_);
  return plays_;
}

size_t ConnectCardSide::downloads() const {
  std::lock_guard<std::mutex> lk(mu_);
  return downloads_;
}

void ConnectCardSide::message(int cmd, int packet, const std::string& text) {
  if (card_.empty()) return;
  if (cmd == 17 && packet == 1) {
    for (const auto& r : card_)
      if (text == "filePath=/progs/rec/00/" + r.day + "/" + fileOf(r)) return download(r);
    return;
  }
  if (cmd != 16) return;
  if (packet == 1) {
    for (const auto& r : card_)
      if (text == "filePath=/progs/rec/00/" + r.day + "/" + fileOf(r)) return play(r, 0);
    return;
  }
  // Picks the earliest recording of the day that is not over at the instant. With 60 s recordings
  // at 000500 and 000800, 000510 plays the first from its second 10, while 000630 plays the next
  // from its beginning. An absent member reads as -1, so a request without a day matches no
  // recording.
  if (packet == 16 || packet == 17) {
    const Json::Value at = parse(text);
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", member(at, "year"), member(at, "month"), member(at, "day"));
    const int t = member(at, "hour") * 3600 + member(at, "minute") * 60 + member(at, "second");
    const CardRecording* pick = nullptr;
    for (const auto& r : card_) {
      if (r.day != day) continue;
      const int start = secondsOfDay(r.start);
      if (start + r.seconds <= t) continue;  // over before the instant
      if (!pick || start < secondsOfDay(pick->start)) pick = &r;
    }
    if (pick) play(*pick, std::max(0, t - secondsOfDay(pick->start)));
    return;
  }
  std::unique_ptr<ClipOnce> stopped;
  bool endReport = false;
  {
    std::lock_guard<std::mutex> lk(mu_);
    if (packet == 6) {
      // A stopped playback reports its end, as the recording's own end does (the phone waits for that report
      // before it leaves or plays on); one that already ran out has reported it.
      endReport = playing_ && !ended_;
      stopped = std::move(playing_);
      ++gen_;
    } else if (packet == 7) {
      paused_ = true;
    } else if (packet == 8) {
      paused_ = false;
    }
  }
  // Wakes a held frame so that it sees the new paused_ or gen_; without this the join below could
  // last until the hold's time limit.
  pauseCv_.notify_all();
  stopped.reset();  // joined outside the lock, before the report that follows its last frame
  if (endReport) wire_.record('E', 0, {});
}

// Replaces whatever is playing. gen_ is raised before the old clip is joined, so the old clip can
// no longer report its end. The header is sent before the new clip's thread exists, which keeps
// frames from overtaking it.
void ConnectCardSide::play(const CardRecording& r, int fromSecond) {
  std::unique_ptr<ClipOnce> old;
  unsigned gen = 0;
  {
    std::lock_guard<std::mutex> lk(mu_);
    old = std::move(playing_);
    paused_ = false;
    ended_ = false;
    gen = ++gen_;
  }
  pauseCv_.notify_all();
  old.reset();  // joined outside the lock: its sends take ours only for a moment
  if (frames_.empty()) return;
  // Frames are 40 ms apart, hence 25 to a second. Second 10 means frame 250, or the last frame of
  // a shorter clip, then back to a key frame, where decoding can begin. If that is frame 240, the
  // header's stamp uses 240 / 25, which is second 9.
  size_t from = std::min(frames_.size() - 1, size_t(fromSecond) * 25);
  while (from > 0 && !frames_[from].first) --from;
  const int start = secondsOfDay(r.start);
  if (!wire_.record('H', stampsAreTimes_ ? hhmmssNumber(start + int(from / 25)) : 0, header_)) return;
  auto next = std::make_unique<ClipOnce>(
      frames_, from,
      [this, start, gen](bool key, uint64_t stampMs, const std::vector<uint8_t>& frame) {
        // A held playback sends nothing until it is resumed; a stop or another play ends the wait.
        {
          std::unique_lock<std::mutex> lk(mu_);
          pauseCv_.wait_for(lk, std::chrono::seconds(60), [&] { return !paused_ || gen_ != gen; });
          if (gen_ != gen) return false;
        }
        // stampMs counts from the clip's beginning and not from `from`, so adding it to the
        // recording's start gives the right time after a jump too.
        const uint64_t stamp = stampsAreTimes_ ? hhmmssNumber(start + int(stampMs / 1000)) : stampMs;
        return wire_.record(key ? 'K' : 'P', stamp, frame);
      },
      [this, gen] {
        // The end of the recording, unless a stop or another play came first (a stop reports it itself).
        {
          std::lock_guard<std::mutex> lk(mu_);
          if (gen_ != gen) return;
          // Set under the same lock that a stop takes, so either this callback or the stop reports
          // the end, but not both.
          ended_ = true;
        }
        wire_.record('E', 0, {});
      });
  std::lock_guard<std::mutex> lk(mu_);
  playing_ = std::move(next);
  ++plays_;
}

// Runs to its end on the caller's thread, without holding mu_ while sending. 70000 bytes go as
// pieces of 32768, 32768 and 4464. A send that fails ends the download without a tail.
void ConnectCardSide::download(const CardRecording& r) {
  {
    std::lock_guard<std::mutex> lk(mu_);
    ++downloads_;
  }
  if (!wire_.fileHead(fileOf(r), uint32_t(fileBytes_.size()))) return;
  constexpr size_t kPiece = 32 * 1024;
  for (size_t at = 0; at < fileBytes_.size(); at += kPiece) {
    const size_t n = std::min(kPiece, fileBytes_.size() - at);
    if (!wire_.fileData(std::vector<uint8_t>(fileBytes_.begin() + long(at), fileBytes_.begin() + long(at + n)))) return;
  }
  wire_.fileTail(0);
}

// The caller owns the returned card, while the side's observer and the wire functions hold bare
// pointers. The device must therefore outlive the card, and the card must stay alive for as long
// as the side can call its observer.
std::unique_ptr<ConnectCardSide> oldEngineCard(ConnectDeviceSide& side, hv::PlayDevice& device, const WorldDevice& d) {
  hv::PlayDevice* dev = &device;
  ConnectCardSide::Wire wire;
  wire.record = [dev](char kind, uint64_t stamp, const std::vector<uint8_t>& bytes) {
    const uint8_t inner = kind == 'H' ? 67 : kind == 'K' ? 68 : kind == 'P' ? 69 : 10;
    // A record message's body is longer than its inner type and stamp: the end mark carries one empty byte.
    const std::vector<uint8_t> body = bytes.empty() ? std::vector<uint8_t>{0} : bytes;
    return dev->sendMsg(72, hv::Out().u8(inner).u64(stamp).raw(body).b);
  };
  wire.fileHead = [dev](const std::string& name, uint32_t length) {
    return dev->sendMsg(73, hv::Out().text(name).u32(length).u32(0).u32(0).b);
  };
  wire.fileData = [dev](const std::vector<uint8_t>& bytes) { return dev->sendMsg(74, bytes); };
  wire.fileTail = [dev](uint32_t status) { return dev->sendMsg(75, hv::Out().u32(0).u32(status).b); };
  const bool accurate = safe::text(d.record, "timePoint").value_or("") == "1";
  auto card = std::make_unique<ConnectCardSide>(d.card, d.clip, d.codec == "h265", accurate, std::move(wire));
  ConnectCardSide* c = card.get();
  side.setCardObserver([c](int cmd, int packet, const std::string& text) { c->message(cmd, packet, text); });
  return card;
}

std::unique_ptr<ConnectCardSide> newEngineCard(ConnectDeviceSide& side, hv::NewDevice& device, const WorldDevice& d) {
  hv::NewDevice* dev = &device;
  // Puts the length before the bytes. An end mark's empty block is thus still four bytes long and
  // needs no filler byte, unlike on the old engine.
  auto block = [](hv::Out& o, const std::vector<uint8_t>& bytes) { o.u32(uint32_t(bytes.size())).raw(bytes); };
  ConnectCardSide::Wire wire;
  wire.record = [dev, block](char kind, uint64_t stamp, const std::vector<uint8_t>& bytes) {
    const uint8_t inner = kind == 'H' ? 'S' : kind == 'K' ? 'T' : kind == 'P' ? 'U' : 10;
    hv::Out o;
    o.u8(inner).u64(stamp);
    block(o, bytes);
    return dev->sendMsg('X', o.b);
  };
  wire.fileHead = [dev](const std::string& name, uint32_t length) {
    return dev->sendMsg('Y', hv::Out().text(name).u32(length).u32(0).u32(0).b);
  };
  wire.fileData = [dev, block](const std::vector<uint8_t>& bytes) {
    hv::Out o;
    o.u32(0);
    block(o, bytes);
    return dev->sendMsg('Z', o.b);
  };
  wire.fileTail = [dev](uint32_t status) { return dev->sendMsg('[', hv::Out().u32(0).u32(status).b); };
  const bool accurate = safe::text(d.record, "timePoint").value_or("") == "1";
  auto card = std::make_unique<ConnectCardSide>(d.card, d.clip, d.codec == "h265", accurate, std::move(wire));
  ConnectCardSide* c = card.get();
  side.setCardObserver([c](int cmd, int packet, const std::string& text) { c->message(cmd, packet, text); });
  return card;
}

}  // namespace tk::world
