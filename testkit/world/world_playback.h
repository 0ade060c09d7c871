// The playback road's camera (with --playback-road): a second classic camera, "Back yard", whose firmware
// plays its card by time. Its recheck answer says partner mode 0 and time-point playback, so the phone's channel
// hands the link to the legacy channel, which logs in with the password message (0x71) and carries the
// time-point messages. It holds the same card recordings as Front door and answers, over the transport:
// - the password message: 0x72 with a 4-byte reason 0 (accepted) or 0x73 with reason 1 on a link that had its
//   version recheck (0x13); the newer verdict (0x72, result byte, 4-byte value) on a helper's link without one;
// - live video (0x70): the stream header (0x08), then the clip's frames (0x01 key, 0x02 other: stamp, sequence,
//   four bytes, the frame) 25 a second; 0x75 stops them;
// - the JSON requests (0x3F): "remoteSearchRecord" of a day with {"method","list":[{"date","start","end","type",
//   "file","disk"}]} and "remoteRecordDate" of a month with {"method","list":[{"date"}]}, both as check results
//   (0x11);
// - "remotePlay" (0x3C) and "remoteSeek" (0x3E) of a moment: the playback header (0x31, sub-type 8), then the
//   frames from the key frame at or before the moment as time-stamped playback data (0x31, sub-type 0x20), each
//   stamped with the device's time of day as the number HHmmss; the day's next recording follows, and after the
//   last one the end of playback (0x32); a play of a moment past every recording of the day gets 0x39, a seek
//   there leaves the playback as it is;
// - stop (0x3D), end (0x32), pause (0x37) and resume (0x38) of the playback, text chat (0x50 → 0x52);
// - the empty keep-alive (0x96, length 0) of the helper's link with one of its own, so that link stays up.
// Each link whose login was accepted is served on its own, as a camera serves each viewer: its answers, its live
// stream and its playback go to it, so another link logging in meanwhile (the helper's link to the camera, opened
// again after a silence) takes nothing from the link that plays.
// A JSON text that does not parse, or whose values are missing or out of range, is kept but not acted on.
// Everything it was told (but frame and data acknowledgements) is kept in order for the journey's checks.
#pragma once

#include <json/value.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/world/world.h"

namespace tk {
class FakeUdtDevice;
struct DeviceScript;
}  // namespace tk

namespace tk::world {

class PlaybackSide {
 public:
  static constexpr const char* kNumber = "AB100002";
  static constexpr uint32_t kNumberDigits = 100002;
  static constexpr const char* kName = "Back yard";

  // The script of its fake: the version recheck answered (partner mode 0, time-point playback), the password
  // message left to this side.
  static DeviceScript script();
  // The device-list entry of the camera (accurate playback, a card) for the demo account's `user`/`password`.
  static Json::Value record(const std::string& user, const std::string& password);

  // `clip` may be empty (no clips in this world): logins and lists are answered, no video is sent.
  PlaybackSide(FakeUdtDevice& device, const std::string& clip, std::vector<CardRecording> card, std::string user,
               std::string password);
  ~PlaybackSide();
  PlaybackSide(const PlaybackSide&) = delete;
  PlaybackSide& operator=(const PlaybackSide&) = delete;

  // What it was told, in order: {"type": the message type, "connection": the link, "text": the payload as text
  // for the JSON messages (0x3C, 0x3E, 0x3F)}.
  Json::Value told() const;
  // Legacy logins answered and accepted, and playbacks started (play or seek with a recording to show).
  int logins() const;
  int accepted() const;
  int playbacks() const;

 private:
  void run();
  bool pause(int ms);  // true when asked to stop
  struct Live {
    bool on = false;
    uint32_t stamp = 0;
    uint16_t sequence = 0;
    size_t next = 0;
    long sent = 0;
    std::chrono::steady_clock::time_point start;
  };
  struct Card {
    bool on = false;
    bool held = false;
    std::string day;
    std::vector<size_t> order;  // the day's recordings (indices into card_), by start
    size_t at = 0;              // which of them plays
    size_t frame = 0;           // the next frame of the clip
    long sent = 0;              // frames sent since `start`
    uint32_t sequence = 0;
    std::chrono::steady_clock::time_point start;
  };
  // What one logged-in link is sent.
  struct Served {
    Live live;
    Card card;
  };

  void login(int connection, const std::vector<uint8_t>& payload, int32_t userLength, bool rechecked);
  void request(int link, const std::vector<uint8_t>& payload);
  void play(int link, Served& s, const std::string& text, bool seek);
  // Whether the day holds a recording that is not over at `second`.
  bool holds(const std::string& day, int second) const;
  bool startAt(int link, Card& card, const std::string& day, int second);
  void sendLive(int link, Live& live);
  void sendPlayback(int link, Card& card);

  FakeUdtDevice& device_;
  const std::vector<CardRecording> card_;
  const std::string user_, password_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;                   // guarded by mu_
  Json::Value told_{Json::arrayValue};  // guarded by mu_
  int logins_ = 0;                      // guarded by mu_
  int accepted_ = 0;                    // guarded by mu_
  int playbacks_ = 0;                   // guarded by mu_

  // Used on the side's thread only: the links whose login was accepted, by connection.
  std::map<int, Served> served_;
  std::thread thread_;
};

}  // namespace tk::world
