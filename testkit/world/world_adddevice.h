// What adding a device needs of the simulated world: two new cat-eye viewers on no account, the device
// service's add-device answers about them (bound, online, provisioning, the records, binds and shares), the
// home list that shows them once bound, test values of the code checks and the family device account for the
// servers settings file, and a camera source that shows their codes in turn.
//
// C1 ("C30000001") is online and still uses the family account; C2 ("C30000002") is offline (its provisioning
// style is 1) until it hears the home Wi-Fi in the phone's tones (ToneListener, world_wifi.h, on the add-device
// road only): then it is online and answers the cat-eye LAN search as a freshly configured device
// ("timer_count=1;"). The camera shows each code of its list until the device service is asked whether that
// code's device is bound, then the next one.
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testkit/channel/fake_lan_peer.h"
#include "testkit/foundation/http_server.h"

namespace tk::world {

class ToneListener;
class DeviceBook;

inline constexpr const char* kNewViewer1 = "C30000001";
inline constexpr const char* kNewViewer1Name = "Porch viewer";
inline constexpr const char* kNewViewer2 = "C30000002";
inline constexpr const char* kNewViewer2Name = "Back door viewer";

class AddDeviceService {
 public:
  // `book`: the accounts' devices (bound viewers join the logged-in account's), which outlives this; `ears`: what
  // C2 hears (null: it hears nothing and stays offline until bound; else it outlives this).
  explicit AddDeviceService(DeviceBook& book, const ToneListener* ears = nullptr);
  ~AddDeviceService();
  AddDeviceService(const AddDeviceService&) = delete;
  AddDeviceService& operator=(const AddDeviceService&) = delete;

  using Route = std::function<void(const std::string& path, HttpServer::Handler handler)>;
  // Answers the add-device paths and the paths of the device list that must show bound viewers.
  void install(const Route& route);
  // The "addDeviceChecks" section of the servers settings file (test values).
  static Json::Value checks();

  // Shows `codes` to the phone's camera in turn, a frame every 200 ms (real time), on a thread joined by the
  // destructor.
  void startCamera(std::vector<std::string> codes);
  // The numbers bound so far (for tests).
  std::vector<std::string> bound() const;
  // Where the cat-eye LAN search reaches C2 (the connect library's search host and port); port 0 when the
  // responder could not listen.
  std::string searchHost() const { return search_.ip(); }
  int searchPort() const { return search_.ok() ? search_.port() : 0; }

 private:
  HttpServer::Response isBind(const std::map<std::string, std::string>& q);
  HttpServer::Response onlineList(const HttpServer::Request& r);
  HttpServer::Response infoList(const HttpServer::Request& r);
  HttpServer::Response confNet(const std::map<std::string, std::string>& q);
  HttpServer::Response userBind(const std::map<std::string, std::string>& q);
  HttpServer::Response resetBind(const std::map<std::string, std::string>& q);
  Json::Value record(const std::string& number) const;
  bool heard() const;
  void cameraLoop();

  DeviceBook& book_;
  const HttpServer::Handler bookOnline_, bookInfo_;
  const ToneListener* ears_;
  FakeLanPeer search_;
  mutable std::mutex mu_;
  std::set<std::string> bound_;     // guarded by mu_
  std::vector<std::string> codes_;  // guarded by mu_
  size_t showing_ = 0;              // guarded by mu_
  bool stop_ = false;               // guarded by mu_
  std::condition_variable cv_;
  std::thread camera_;
};

}  // namespace tk::world
