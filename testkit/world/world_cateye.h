// The cat-eye viewer's call and settings side in the simulated world: cat-eye "C100005" answers the universal
// messages that come in data frames of type 5 on its media link, with its chat mode (double talk), its alarm,
// smart, firmware, storage, battery, recording and indoor-screen parameters (bell light, ring with the screen on,
// screen time), keeps what it is told and acknowledges talk open
// and close with result 1; the third service binds a ZigBee lock on a stand-alone gateway to it and links its
// alarms to a gateway's sensors, and the alarm service takes the read mark of its rings.
//
// Its own storage holds today's pictures and clips under "/mnt/misc/{yyyyMMdd}/": it answers the day's video
// and picture lists (18/1, 18/2) with their resource names, sends a thumbnail, picture or clip asked for by path
// (17/1) as download frames (its length, its chunks, its end), plays a clip by path (16/1) as playback frames of
// the world's clip, and tells its address (19/4).
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testkit/foundation/http_server.h"
#include "testkit/world/world_devices.h"

namespace tk::hv {
class CatEyeServer;
}  // namespace tk::hv

namespace tk::world {

class CatEyeSide {
 public:
  static constexpr const char* kNumber = "C100005";
  static constexpr const char* kLock = "00124b0001a2b3c4";
  // The world's stand-alone gateway (GatewaySide::kNumber), whose device list holds this lock: a gateway the
  // world does not have left every door opening waiting out its 30 s behind the busy panel.
  static constexpr const char* kGateway = "R0001";

  // `clip` (the cat-eye's Annex-B clip, may be empty) is what its stored clips play; pictures are made beside it.
  CatEyeSide(hv::CatEyeServer& server, std::string clip);
  ~CatEyeSide();
  CatEyeSide(const CatEyeSide&) = delete;
  CatEyeSide& operator=(const CatEyeSide&) = delete;

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // The lock binding of "/gateWay/binderDevice", and the sensor-alarm link to a gateway ("/gateWay/gcBinder",
  // "/gateWay/gcBind", "/gateWay/gcRelease").
  void install(const Route& route);
  // The alarm service's read mark: the cat-eye's are answered here, every other goes to `other`.
  HttpServer::Handler share(const std::string& path, HttpServer::Handler other);

  // How it takes a firmware upgrade by the numbered steps (world_devices.h), and a parameter it holds from then on.
  void setFirmware(const ConnectDeviceSide::Firmware& firmware);
  void setParam(const std::string& key, const std::string& value);
  // A parameter the cat-eye holds ("" when never told), whether talk is open, the rings marked read.
  std::string param(const std::string& key);
  bool talking() const;
  std::set<std::string> readMarks() const;
  // Today's resource names ("xPN01HHmmss" pictures, "xVN01HHmmss" clips) and the device paths sent so far.
  static std::vector<std::string> storedToday();
  std::vector<std::string> downloads() const;
  // The playbacks of its stored clips it was asked for (16/1 with the clip's path), told to stop (16/6) and the
  // other playback words (pause, resume, seek), in order.
  std::vector<PlaybackWord> playbackWords() const;

 private:
  // Answers a storage or address message itself (true), or leaves it to the universal answers (false).
  bool storage(const std::vector<uint8_t>& block);
  void sendReply(int cmd, int packet, int result, const Json::Value& data);
  void sendFile(const std::string& path);
  std::string fileFor(const std::string& path);
  void play();

  hv::CatEyeServer* eye_;
  std::string clip_, dir_;
  mutable std::mutex mu_;
  std::set<std::string> read_;               // guarded by mu_
  std::vector<std::string> downloads_;       // guarded by mu_
  std::vector<PlaybackWord> playbackWords_;  // guarded by mu_
  std::string linkedGateway_;                // the gateway its sensor alarms are linked to; guarded by mu_
  bool pictures_ = false;                    // made beside the clip; guarded by mu_
  // The playback of a stored clip: each request starts it again, a stop or the end ends it.
  std::mutex playMu_;
  std::condition_variable playCv_;
  uint64_t playRequests_ = 0;    // guarded by playMu_
  uint64_t playStopped_ = 0;     // the request that stopped it; guarded by playMu_
  bool stopReportsEnd_ = false;  // that request was a stop proper, which the end report answers; guarded by playMu_
  bool stop_ = false;            // guarded by playMu_
  std::thread player_;
  std::unique_ptr<ConnectDeviceSide> side_;
};

}  // namespace tk::world
