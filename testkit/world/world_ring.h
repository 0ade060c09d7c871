// The door bell's call side in the simulated world: door bell "M100007" answers the connect library as an
// old-engine play server of its own (127.0.0.11) that streams its clip once asked to play, reads its parameters
// (nChatMode 2, nMobileQuality 3), keeps what it is told, acknowledges talk open and close and the quick replies
// (the warning sound among them) with result 1; the third service serves its configuration record (with one key
// the application does not know, "nRingVolume") and keeps every configuration write.
#pragma once

#include <json/value.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::hv {
class LookupServer;
class NewLookupServer;
class PlayDevice;
}  // namespace tk::hv

namespace tk::world {

class ConnectDeviceSide;
class ClipPump;

class RingSide {
 public:
  // Makes the bell's clip in `dir` when `clips`, starts its play server and names it to the look-up servers.
  RingSide(const std::string& dir, bool clips, hv::LookupServer& lookup, hv::NewLookupServer& newLookup);
  ~RingSide();
  RingSide(const RingSide&) = delete;
  RingSide& operator=(const RingSide&) = delete;

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // The configuration record and its write.
  void install(const Route& route);

  bool streams() const;
  // Where the bell's play server listens ("host:port") and the clip it streams (empty without clips).
  std::string address() const;
  const std::string& clip() const { return clip_; }
  bool talking() const;
  // A parameter the bell holds ("" when never told).
  std::string param(const std::string& key);
  // Messages of a type the phone sent the bell (talk audio among them).
  size_t count(uint8_t type) const;
  Json::Value config() const;
  // The query of every configuration write, in order.
  std::vector<std::map<std::string, std::string>> configWrites() const;

 private:
  std::string clip_;
  std::unique_ptr<hv::PlayDevice> device_;
  std::unique_ptr<ConnectDeviceSide> side_;
  std::unique_ptr<ClipPump> pump_;
  mutable std::mutex mu_;
  Json::Value config_;                                      // guarded by mu_
  std::vector<std::map<std::string, std::string>> writes_;  // guarded by mu_
};

}  // namespace tk::world
