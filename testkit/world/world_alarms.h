// The demo account's alarm service in the simulated world: the alarms of the classic camera (device alarms over
// two days, the newest unread with a picture on the card and the card's alarm recording as its video, and cloud alarms
// whose clips lie at the cloud host), their day list, read state, all-read and delete, the cloud picture address and
// the object-storage token (given only to a call signed with the world's cloud salt). It keeps what it is told: an
// alarm read or deleted stays so.
#pragma once

#include <json/value.h>

#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk::world {

class ClassicDeviceSide;

// A JPEG for the alarms' cloud picture, made once with ffmpeg in `dir` (empty when it could not be made).
std::string alarmPicture(const std::string& dir);

class AlarmService {
 public:
  // Alarms of device `number` stamped back from `now` (the phone's time, stamped in its zone). `pictureUrl` is the
  // address the cloud picture call hands out (empty: none). The token call must be signed with `salt`.
  AlarmService(std::string number, std::time_t now, std::string pictureUrl, std::string salt);

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // Answers the alarm service's paths through `route`.
  void install(const Route& route);

  // The object keys of the cloud alarms' clips of device `number` ("records/<number>/clip<n>.m3u8").
  static std::vector<std::string> cloudClips(const std::string& number);

  // The alarms as they stand (for tests): every record as the list gives it.
  Json::Value alarms() const;
  // The newest device alarm: unread, with a picture and a video on the card.
  std::string unreadAlarmGuid() const;
  // Where that picture lies on the camera's card, and the picture put there for the camera to send.
  std::string cardPicturePath() const;
  void putCardPicture(ClassicDeviceSide& camera, const std::string& jpeg) const;

 private:
  HttpServer::Response list(const std::map<std::string, std::string>& q);
  HttpServer::Response days(const std::map<std::string, std::string>& q);
  HttpServer::Response readOne(const std::map<std::string, std::string>& q);
  HttpServer::Response readAll(const std::map<std::string, std::string>& q);
  HttpServer::Response remove(const std::map<std::string, std::string>& q);
  HttpServer::Response pictureAddress(const std::map<std::string, std::string>& q);
  HttpServer::Response token(const std::map<std::string, std::string>& q);

  const std::string number_;
  const std::string pictureUrl_;
  const std::string salt_;
  mutable std::mutex mu_;
  std::vector<Json::Value> alarms_;  // guarded by mu_; newest first, each with its "type" (0 device, 1 cloud)
};

}  // namespace tk::world
