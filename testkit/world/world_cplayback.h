// The connect-library cameras' card playback in the simulated world: the first one plays back by time (its record
// says `timePoint` 1), the second file by file; both hold today's recordings (one an alarm recording) and answer
// the playback messages that come as universal messages: the day's video list (18/1, "TimeRange=" of the day,
// answered with the card's entries "AV<type>01<HHmmss><mmss>;"), the picture list (18/2, none), the JSON record
// search and record days (18/16), and playback (16/1 by path, 16/16 and 16/17 by time, 16/6..9 stop, pause,
// resume, seek, 16/18 speed).
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/world/world.h"

namespace tk::hv {
class PlayDevice;
class NewDevice;
}  // namespace tk::hv

namespace tk::world {

class ClipOnce;
class ConnectDeviceSide;

// Gives the two connect-library cameras (`accurate`, `fileMode`) their modes and card recordings.
void addConnectPlayback(WorldDevice& accurate, WorldDevice& fileMode, std::time_t now, int clipSeconds);

// The phone settings the cloud clip player needs here: the world's cloud playback host speaks plain HTTP.
void addCloudPlayerSettings(Json::Value& userSettings);

// The camera's answer to a playback message: fills `reply` (nCmd, nPacketType, nParam, result, data) and answers
// true, or false for a message that is not about the card.
bool connectPlaybackAnswer(const std::vector<CardRecording>& card, int cmd, int packet, const std::string& text,
                           Json::Value& reply);

// What a connect-library camera sends of its card after answering a playback message: the recording's frames as
// record data (its stream header, then each frame 40 ms apart, then the end mark) for a play by path (16/1) or by
// time (16/16, 16/17: from the instant within the recording that holds it, or the next one), stopped by 16/6 (with
// the end mark of a playback that had not ended) and held by 16/7 until 16/8; and a download (17/1, "filePath=")
// as a file head, the recording's bytes in pieces and a file tail. In accurate mode (`stampsAreTimes`) each
// frame's stamp is its device time as the number HHmmss. The engine's own message layouts are given by `Wire`.
class ConnectCardSide {
 public:
  struct Wire {
    // Record data of kind 'H' (stream header), 'K' (key frame), 'P' (other frame) or 'E' (end of the recording).
    std::function<bool(char kind, uint64_t stamp, const std::vector<uint8_t>& bytes)> record;
    std::function<bool(const std::string& name, uint32_t length)> fileHead;
    std::function<bool(const std::vector<uint8_t>& bytes)> fileData;
    std::function<bool(uint32_t status)> fileTail;
  };
  ConnectCardSide(std::vector<CardRecording> card, const std::string& clip, bool hevc, bool stampsAreTimes, Wire wire);
  ~ConnectCardSide();
  ConnectCardSide(const ConnectCardSide&) = delete;
  ConnectCardSide& operator=(const ConnectCardSide&) = delete;

  // A universal message the camera got (on the camera side's thread).
  void message(int cmd, int packet, const std::string& text);
  size_t plays() const;
  size_t downloads() const;

 private:
  void play(const CardRecording& r, int fromSecond);
  void download(const CardRecording& r);

  std::vector<CardRecording> card_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;
  std::vector<uint8_t> header_, fileBytes_;
  bool stampsAreTimes_;
  Wire wire_;
  mutable std::mutex mu_;
  std::condition_variable pauseCv_;
  std::unique_ptr<ClipOnce> playing_;  // guarded by mu_
  bool paused_ = false;                // guarded by mu_
  bool ended_ = false;                 // guarded by mu_: the current play ran to its end and reported it
  unsigned gen_ = 0;                   // guarded by mu_: the play the sending frames belong to
  size_t plays_ = 0, downloads_ = 0;   // guarded by mu_
};

// The two connect-library cameras' cards on their engines' wires (old engine: record data 72, file head 73, data 74,
// tail 75; new engine: 'X', 'Y', 'Z', '['), told of each universal message their sides get.
std::unique_ptr<ConnectCardSide> oldEngineCard(ConnectDeviceSide& side, hv::PlayDevice& device, const WorldDevice& d);
std::unique_ptr<ConnectCardSide> newEngineCard(ConnectDeviceSide& side, hv::NewDevice& device, const WorldDevice& d);

}  // namespace tk::world
