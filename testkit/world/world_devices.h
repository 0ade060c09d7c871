// What the world's devices do beyond streaming their clip: the classic camera's text parameters, talk, PTZ and
// card recordings over its channel, and the relay camera's remote configuration, record lists and playback
// streams. Each keeps what it was told, so a set followed by a read answers the new value.
#pragma once

#include <json/value.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testkit/world/world.h"
#include "testkit/world/world_devsystem.h"

namespace tk {
class FakeUdtDevice;
namespace vtldev {
class FakeDevice;
}
namespace hv {
class PlayDevice;
class NewDevice;
}  // namespace hv
}  // namespace tk

namespace tk::world {

// The messages a camera of the world keeps in its log (from this to twice this): its fakes serve every message as
// it comes, and a world may run for hours (the demo's soak), so the log keeps only the newest. A streaming client
// sends a camera a few messages a second: a log of thousands (with a raw copy of each) filled for most of an hour,
// a slope of its own in the soak's memory, twice over in the grid's two classic cameras.
inline constexpr size_t kDeviceLogKeep = 256;

// What a camera was told of the playback of its card or its stored clips, in order: "start" (a recording asked to
// play), "stop" (the phone ended its playback) or "other" (a skip, a pause), with the message as the device took
// it. The explorer holds these against the pages open (a start after the stop a page sent as it left).
struct PlaybackWord {
  std::string what;
  std::string detail;
};
// Keeps the newest words (from kDeviceLogKeep to twice that), as the device logs do.
void keepPlaybackWord(std::vector<PlaybackWord>& words, PlaybackWord word);

// A few recordings on the card of the days around `now` (local time): three today (one of them an alarm
// recording) and two the day before, each one play of the device's clip.
std::vector<CardRecording> cardRecordings(std::time_t now, int clipSeconds);

// Sends the frames of a clip once, 40 ms apart, from a thread of its own, through `send` (which answers
// false when the link is gone), the first after `delayMs`; `done` runs after the last frame unless it was
// stopped. Joined when destroyed.
class ClipOnce {
 public:
  using Send = std::function<bool(bool key, uint64_t stampMs, const std::vector<uint8_t>& frame)>;
  ClipOnce(std::vector<std::pair<bool, std::vector<uint8_t>>> frames, size_t from, Send send,
           std::function<void()> done, int delayMs = 0);
  ~ClipOnce();
  ClipOnce(const ClipOnce&) = delete;
  ClipOnce& operator=(const ClipOnce&) = delete;
  bool finished() const { return finished_.load(); }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::atomic<bool> finished_{false};
  std::thread thread_;
};

// The classic camera's answers over its channel: text chat (0x50 → 0x52) carrying parameter packets (the
// refresh request answers every parameter, extended reads answer their family, sets are kept and acknowledged),
// talk (0x40 → 0x42, talk audio counted, a close 0x43 closed back), PTZ (0x60 kept), the record search of a day
// (0x10 → 0x11 with 10-byte records, or 0x12 when the day has none) and playback of a recording (0x30 → 0x31
// header and frames, then 0x32; 0x39 for a recording it does not hold).
class ClassicDeviceSide {
 public:
  ClassicDeviceSide(FakeUdtDevice& device, const std::string& clip, const std::string& name,
                    std::vector<CardRecording> card);
  ~ClassicDeviceSide();
  ClassicDeviceSide(const ClassicDeviceSide&) = delete;
  ClassicDeviceSide& operator=(const ClassicDeviceSide&) = delete;

  std::string param(const std::string& key);
  // Sets a parameter the camera reports (for the journeys' starting state).
  void setParam(const std::string& key, const std::string& value);
  // The last PTZ word (command in the low byte, speed in the high byte), -1 before any.
  int64_t lastPtz() const { return lastPtz_.load(); }
  size_t talkBytes() const { return talkBytes_.load(); }
  size_t playbacks() const { return playbacks_.load(); }
  // A file the card holds for download (the alarm pictures): a download request (0x20) of its path is answered
  // with its bytes in 0x21 chunks, each led by the file's length, then 0x22; a path it does not hold gets 0x23.
  void setCardFile(const std::string& path, std::string bytes);
  // What a download of one of its card recordings (a path naming the recording's day and ending in its start
  // before the extension, as a playback names it) is answered with, in the same chunks: the recording as the
  // card keeps it. Without it such a download gets 0x23 too.
  void setRecordingFile(std::string bytes);
  // Answers the text-chat accessory commands (packet types 16 to 19) with the reply's text (world_accessories.h);
  // without it they go unanswered. Called on the side's thread, under no lock of this side.
  void setAccessories(std::function<std::string(int packetType, const std::string& text)> answer);
  // The playbacks of its card it was asked for (0x30 with the recording's path) and told to stop (0x36).
  std::vector<PlaybackWord> playbackWords();
  // The firmware upgrade, restart and account change it was sent.
  const DevsystemClassicSide& devsystem() const { return devsystem_; }
  DevsystemClassicSide& devsystem() { return devsystem_; }

 private:
  void run();
  void handle(uint8_t type, const std::vector<uint8_t>& payload);
  void text(const std::vector<uint8_t>& packet);
  void search(const std::vector<uint8_t>& payload);
  void play(const std::vector<uint8_t>& payload);
  void tell(PlaybackWord word);  // keeps a playback word
  void download(const std::vector<uint8_t>& payload);
  // The card recording a playback or download path names, nil when none.
  const CardRecording* recordingAt(const std::string& path) const;
  void apply(const std::string& items);
  std::string allParams();
  bool send(uint8_t type, const std::vector<uint8_t>& payload = {});

  FakeUdtDevice& device_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;
  std::vector<CardRecording> card_;
  DevsystemClassicSide devsystem_;
  std::mutex mu_;
  std::map<std::string, std::string> params_;                        // guarded by mu_
  std::map<std::string, std::string> files_;                         // guarded by mu_
  std::string recordingFile_;                                        // guarded by mu_
  std::function<std::string(int, const std::string&)> accessories_;  // guarded by mu_
  std::vector<PlaybackWord> playbackWords_;                          // guarded by mu_
  std::atomic<int64_t> lastPtz_{-1};
  std::atomic<size_t> talkBytes_{0}, playbacks_{0};
  std::unique_ptr<ClipOnce> playback_;  // used on the responder's thread only
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A connect-library camera's answers to the universal messages that come as normal data (a 1024-byte block:
// u32 1, command, packet type, u32 parameter, u32 text length, the text): the parameter read (2/1) answers
// every parameter, a set ("key=value") is kept and answered with the new parameters, talk open and close
// (4/1, 4/2) and PTZ (22/1-5) are kept and acknowledged. A camera with a card tells it in its basic information
// and its storage read (6/1: state 3 "in use", size and used share in MB, record mode and frame-extraction
// interval), keeps a record mode (6/6) and interval (6/7) it is given and empties the card on a format (6/5).
// Answers are normal data with a JSON object {"nCmd", "nPacketType", "nParam", "result", "data"}. `messages`
// gives the camera's messages (type, body) received since it was last called, in order (called on the side's
// thread every 20 ms, so it hands each message once); `sendNormal` sends a normal-data answer. A direct
// transmission (the same block, sent without a channel) gets the same answer through `directAnswers`.
class ConnectDeviceSide {
 public:
  using Messages = std::function<std::vector<std::pair<uint8_t, std::vector<uint8_t>>>()>;
  ConnectDeviceSide(uint8_t normalType, size_t bodySkip, Messages messages,
                    std::function<bool(const std::vector<uint8_t>&)> sendNormal, const std::string& name);
  ~ConnectDeviceSide();
  ConnectDeviceSide(const ConnectDeviceSide&) = delete;
  ConnectDeviceSide& operator=(const ConnectDeviceSide&) = delete;
  // The messages of a connect-library camera of either engine, read as they come (the device outlives them).
  static Messages of(hv::PlayDevice& device);
  static Messages of(hv::NewDevice& device);

  std::string param(const std::string& key);
  // The card it plays back from (world_cplayback.h); none before this is called.
  void setCard(std::vector<CardRecording> card);
  // A value the camera holds from the start (answered by the parameter read), as text or as a number (a set of
  // the key keeps a number).
  void setParam(const std::string& key, const std::string& value);
  void setNumber(const std::string& key, int value);
  // The one value a device-information read (universal command 19: packet 4 the address, 6 the battery, 7 the
  // network quality, 8 the gateway, 9 the cloud recording's resolution) answers as its data; a read without one
  // answers the parameters.
  void setInfo(int packet, Json::Value value);
  // Told of every universal message after it is answered, on the side's thread (world_cplayback.h: the card's
  // playback frames and downloads).
  void setCardObserver(std::function<void(int cmd, int packet, const std::string& text)> observer);
  // The last PTZ command ("<packet type>:<text>"), empty before any.
  std::string lastPtz();
  // Every card message it was told (record search, playback, download: universal commands 16 to 18), in order,
  // and among them each cancel of the phone's play request (the message `setCancelType` names), which ends what
  // the request played: a channel disconnected without a stop (16/6) ends its card playback all the same.
  struct CardMessage {
    int cmd = 0;
    int packet = 0;
    std::string text;
    bool cancel = false;  // a cancel of the play request, not a universal message (cmd and packet 0)
  };
  void setCancelType(uint8_t type);
  std::vector<CardMessage> cardMessages();
  bool talking() const { return talking_.load(); }
  // How it takes a firmware upgrade by the numbered steps (universal command 5: 1 query, 2 start the download, 3
  // cancel, 4 its progress, 5 confirm, 6 write): accepted, the download's progress grows by a third at each
  // question and the write tells `installed` (on the side's thread, under no lock of this side); refused, the
  // query is answered with result 0 and `reason`. Without it every step is acknowledged.
  struct Firmware {
    bool accepts = true;
    std::string reason;
    std::function<void()> installed;
  };
  void setFirmware(Firmware firmware);
  // Answers the data of a direct transmission (a universal block) with the JSON text the channel would carry (empty
  // for data that is none). Called on the device's thread; once this side is gone it answers nothing.
  using DirectAnswer = std::function<std::vector<uint8_t>(const std::vector<uint8_t>& data)>;
  DirectAnswer directAnswers();

 private:
  void run();
  void universal(const std::vector<uint8_t>& block);
  std::string answer(const std::vector<uint8_t>& block);

  uint8_t normalType_;
  std::atomic<int> cancelType_{-1};  // none until set
  size_t bodySkip_;
  Messages messages_;
  std::function<bool(const std::vector<uint8_t>&)> sendNormal_;
  std::mutex mu_;
  std::map<std::string, std::string> params_;                       // guarded by mu_
  std::map<std::string, int> numbers_;                              // guarded by mu_
  std::map<int, Json::Value> infos_;                                // by packet of command 19; guarded by mu_
  int recordType_ = 1, frameSec_ = 4, used_ = 64;                   // the card's; guarded by mu_
  std::string lastPtz_;                                             // guarded by mu_
  std::vector<CardMessage> cardMessages_;                           // guarded by mu_
  std::vector<CardRecording> card_;                                 // guarded by mu_
  std::function<void(int, int, const std::string&)> cardObserver_;  // guarded by mu_
  std::optional<Firmware> firmware_;                                // guarded by mu_
  int downloaded_ = 0;                                              // guarded by mu_
  std::atomic<bool> talking_{false};
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  struct Gate {
    std::mutex mu;
    ConnectDeviceSide* side = nullptr;  // guarded by mu
  };
  std::shared_ptr<Gate> gate_;
  std::thread thread_;
};

// The relay camera's answers: remote configuration (JSON methods checked against the user's digest; a "set"
// is kept and the matching "get" answers it), the record list and day list of the card, talk streams accepted,
// playback streams (by path or by time) that send the recording's frames, and downloads of a recording by its
// path; a skip on a playback by time sends the frames of the recording that holds the new instant from there (or
// of the next one that day), and leaves the playback as it is when no recording of the day comes after it.
class RelayDeviceSide {
 public:
  RelayDeviceSide(vtldev::FakeDevice& device, const std::string& clip, const std::string& name, const std::string& user,
                  const std::string& password, std::vector<CardRecording> card);
  ~RelayDeviceSide();
  RelayDeviceSide(const RelayDeviceSide&) = delete;
  RelayDeviceSide& operator=(const RelayDeviceSide&) = delete;

  // The stored answer of a configuration topic ("mdetect", "image", ...).
  Json::Value config(const std::string& topic);
  // Merges `members` into a topic's stored parameters ("hwinfo": members added to the hardware answer).
  void setConfig(const std::string& topic, const Json::Value& members);
  size_t playbacks() const { return playbacks_.load(); }
  // Told (on the connection's thread, under no lock of this side) when a firmware upgrade ("dev_update", then
  // "dev_update_get_progress": the download at 30, 65 and 100, the write at 50, then finished) has written the
  // new firmware.
  void setInstalled(std::function<void()> installed);
  // Its card keeps each recording as this MP4, which a download of the recording's path (the record list's) sends
  // from the position asked, in kDownloadPackages packages kDownloadPaceMs apart, each naming the file's size and
  // its own place in it; the camera closes the stream after the last. A path it does not hold, a position past the
  // file's end or a card without the file refuses the start (error -1). A close from the phone ends the sending.
  void setRecordingFile(std::string bytes);
  static constexpr int kDownloadPackages = 40;
  static constexpr int kDownloadPaceMs = 150;
  // What the camera was asked of its card's playback and what it sent, for the journeys' checks: {"opens":
  // ["vod2 HHMMSS" or "vod PATH", ...], "skips": ["HHMMSS", ...], "played": [the start "HHMMSS" of each recording
  // it began to send, ...], "downloads": ["open PATH", "refused PATH", "cancel" (closed by the phone before its
  // end), "end" (sent whole and closed), ...]} in the order they came (times of day as the device keeps them).
  Json::Value playbackTold();
  // The same as words: each playback stream it opened ("vod PATH", "vod2 HHMMSS") a start, the phone's close of
  // one a stop, a skip another word.
  std::vector<PlaybackWord> playbackWords();

 private:
  std::string remoteConfig(const std::string& request);
  std::string recordList(const std::string& param);
  std::string dateList(const std::string& param);
  std::string openPlayback(int stream, int service, const std::string& request);
  // The recording that holds the instant (seconds since 1970) and the frame of it there, or else the day's next one
  // from its start; nil when there is neither.
  const CardRecording* recordingAt(int64_t pos, size_t& frame) const;
  // Sends `found`'s frames from `from` on the stream (the metadata first when `opening`), in place of the playback
  // it sent before.
  void play(int stream, int service, const CardRecording& found, size_t from, bool opening);
  void skip(int stream, const std::string& data);
  std::string openDownload(int stream, const std::string& request);
  void tellDownload(const std::string& word);
  class DownloadSend;

  vtldev::FakeDevice& device_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;
  std::string name_, user_, password_;
  std::vector<CardRecording> card_;
  std::mutex mu_;
  Json::Value config_;                  // guarded by mu_: topic to stored parameters
  std::unique_ptr<ClipOnce> playback_;  // guarded by mu_
  int playbackStream_ = -1;             // the stream playback_ sends on; guarded by mu_
  std::atomic<size_t> playbacks_{0};
  std::vector<std::string> opens_;          // guarded by mu_
  std::vector<std::string> played_;         // guarded by mu_
  std::vector<PlaybackWord> words_;         // guarded by mu_
  std::set<int> playbackStreams_;           // the playback streams open; guarded by mu_
  std::string recordingFile_;               // guarded by mu_
  std::unique_ptr<DownloadSend> download_;  // the download being sent; guarded by mu_
  std::vector<std::string> downloads_;      // guarded by mu_
  int updateStep_ = -1;                     // guarded by mu_: the firmware upgrade's next progress answer
  std::function<void()> installed_;
  struct Gate {
    std::mutex mu;
    RelayDeviceSide* side = nullptr;  // guarded by mu
  };
  std::shared_ptr<Gate> gate_;
};

}  // namespace tk::world
