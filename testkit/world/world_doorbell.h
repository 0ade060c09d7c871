// The door bell of the simulated world: "M100007" ("Porch bell", on line, battery 60) with twenty alarms thirty
// seconds apart back from the world's start on the phone's clock (stamped in the phone's zone), newest first: codes
// "34" (moving person, picture and cloud clip), "31" (ring, picture) and "33" (tamper) in turn. Its alarm service
// answers the pages (all and by type), the day's counts, the alarm days, read marks and deletes; the cloud-storage
// service gives each picture's address (URL-safe Base64 of an address with exactly one "%"); the cloud playback service
// answers the cloud player's signed query with object-store credentials, and the object store serves every clip
// as a 10 s H.264 HLS recording. It keeps what it is told: an alarm read or deleted stays so.
#pragma once

#include <json/value.h>

#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::cloud {
class ObjectStore;
}

namespace tk::world {

class DoorbellSide {
 public:
  static constexpr const char* kNumber = "M100007";
  static constexpr const char* kName = "Porch bell";
  static constexpr const char* kSalt = "world-cloud-salt";  // test setting only, written to the servers file

  // `dir` holds the picture and the clip (made with ffmpeg when `clips`); `webHostPort` is where pictures are
  // fetched from (the world's web services); the alarms are dated back from `now` (seconds since 1970).
  DoorbellSide(const std::string& dir, bool clips, const std::string& webHostPort, std::time_t now);
  ~DoorbellSide();
  DoorbellSide(const DoorbellSide&) = delete;
  DoorbellSide& operator=(const DoorbellSide&) = delete;

  // The device-list entry.
  Json::Value record() const;
  // The object store's port (0 when it could not listen).
  int storePort() const;

  using Route = std::function<void(const std::string& method, const std::string& path, HttpServer::Handler handler)>;
  // Installs the paths only the door bell serves.
  void install(const Route& route);
  // A handler for a path the camera's alarm service serves too: the door bell's requests (by device number or
  // picture key) are answered here, the others by `other`.
  HttpServer::Handler share(const std::string& path, HttpServer::Handler other);

  // Lets the cloud playback service answer for another device's cloud clips too: the door bell's clip is stored
  // under each of `playlists` (object keys "<folder>/<name>.m3u8"), its segments beside it.
  void serveCloudClipsOf(const std::string& number, const std::vector<std::string>& playlists);

  // The alarms as they stand (for tests).
  Json::Value alarms() const;

 private:
  HttpServer::Response page(const std::map<std::string, std::string>& q);
  HttpServer::Response counts(const std::map<std::string, std::string>& q);
  HttpServer::Response days(const std::map<std::string, std::string>& q);
  HttpServer::Response readOne(const std::map<std::string, std::string>& q);
  HttpServer::Response remove(const std::map<std::string, std::string>& q);
  HttpServer::Response pictureAddress(const std::map<std::string, std::string>& q);
  HttpServer::Response cloudQuery(const HttpServer::Request& r);

  std::string webHostPort_;
  std::string picture_;  // JPEG bytes
  std::unique_ptr<cloud::ObjectStore> store_;
  mutable std::mutex mu_;
  std::vector<Json::Value> alarms_;                            // guarded by mu_; newest first
  std::vector<std::string> cloudDevices_{kNumber};             // guarded by mu_
  std::string playlist_;                                       // the clip's playlist (empty without clips)
  std::vector<std::pair<std::string, std::string>> segments_;  // and its segments, by name
};

}  // namespace tk::world
