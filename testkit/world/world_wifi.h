// What giving a new camera the home Wi-Fi needs of the simulated world: the phone joined to the home Wi-Fi
// "HomeNet" and a listener that hears the phone's speaker as a device beside it does, decoding the sound-wave
// tones with the world's test transform constants (ToneListener; the add-device road's new viewer hears with
// it too), a new camera on no account, offline, with the printed code of its add method (style 0): N ("AB100009",
// sound wave, method 2) or K ("AB100014", sound wave with the smart-connection signals, method 1), and the camera's
// side of the road: once it holds "HomeNet" with its password, it answers the LAN search and is online. The device
// service binds it on a reset bind and lists it afterwards; K is given a free cloud trial.
//
// The phone's sound goes to the clocked null audio device (on the process's real clock), whose played samples
// the listener hears. Test values only: the real shared secrets belong to the makers and live outside the tree.
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/foundation/http_server.h"

namespace tk {
class FakeUdtDevice;
struct DeviceScript;
}  // namespace tk

namespace tk::world {

// The phone on the home Wi-Fi and what a device beside it hears: the first sound-wave signal that decodes whole
// is kept, and nothing after it.
class ToneListener {
 public:
  static constexpr const char* kSsid = "HomeNet";
  static constexpr const char* kPassword = "secret12";

  ToneListener() = default;
  ~ToneListener();
  ToneListener(const ToneListener&) = delete;
  ToneListener& operator=(const ToneListener&) = delete;

  // Puts the phone on the home Wi-Fi and its sound on the null audio device, and starts listening on a thread
  // joined by the destructor (which also gives the sound and the Wi-Fi setting back). With `wifiInterface` the
  // phone's network also shows its Wi-Fi interface "en0" with an address (on loopback), as the smart-connection
  // signals want.
  void start(bool wifiInterface = false);
  // The text heard ("" before a whole signal decoded), and whether it is the home Wi-Fi with its password.
  std::string heardText() const;
  bool heardHomeWifi() const;

 private:
  void listen();

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<int16_t> heardSamples_;  // guarded by mu_; what the phone played at 44.1 kHz, in order
  std::string heard_;                  // guarded by mu_
  bool stop_ = false;                  // guarded by mu_
  bool started_ = false;
  bool pinned_ = false;
  std::thread listener_;
};

// A new camera of the Wi-Fi road: its number (and the number's digits, which its LAN answer and the online servers
// go by), its name once listed, the add method its printed code names, and whether the device service gives it a
// free cloud trial once it is bound.
struct NewCamera {
  const char* number;
  uint32_t digits;
  const char* name;
  int method;
  bool trial;
};
// N, added by sound wave (method 2).
inline constexpr NewCamera kSoundWaveCamera{"AB100009", 100009, "Hall camera", 2, false};
// K, added by the sound wave with the smart-connection and chip makers' signals beside it (method 1), with a free
// cloud trial.
inline constexpr NewCamera kSmartCamera{"AB100014", 100014, "Kitchen camera", 1, true};

class WifiSide {
 public:
  // The free cloud trial of a camera that has one: its days, and the days its recordings are kept.
  static constexpr int kTrialDays = 7;
  static constexpr int kTrialSaveDays = 3;
  static constexpr const char* kNumber = kSoundWaveCamera.number;
  static constexpr uint32_t kNumberDigits = kSoundWaveCamera.digits;
  static constexpr const char* kName = kSoundWaveCamera.name;
  static constexpr const char* kSsid = ToneListener::kSsid;
  static constexpr const char* kPassword = ToneListener::kPassword;

  // `productSuffix`: the product check's test suffix (the add-device checks of the servers settings); `ears`:
  // what the camera hears (outlives this).
  WifiSide(std::string productSuffix, const ToneListener& ears, const NewCamera& camera = kSoundWaveCamera);
  WifiSide(const WifiSide&) = delete;
  WifiSide& operator=(const WifiSide&) = delete;

  const NewCamera& camera() const { return camera_; }
  // The code printed on the camera: 24 characters, the product check after the "-".
  std::string printedCode() const;
  // The "wifiSignals" section of the servers settings file (test values).
  static Json::Value signalSettings();
  // Wraps the device service's answer on `path` so that N gets its own answers (its online state, record, binds
  // by reset and, with its own reset login "admin" and no password, by the one-key pages); others go to `inner`.
  HttpServer::Handler share(const std::string& path, HttpServer::Handler inner);
  // N's answer to a classic LAN search request (empty until it holds the home Wi-Fi).
  std::vector<std::vector<uint8_t>> lanAnswer(const std::vector<uint8_t>& request, int port) const;

  // A camera that takes the home Wi-Fi by another road than the tones holds it when `holds` says so.
  void holdsBy(std::function<bool()> holds) { holds_ = std::move(holds); }
  // Whether N holds the home Wi-Fi and is bound (for tests).
  bool holdsWifi() const { return holds_ ? holds_() : ears_.heardHomeWifi(); }
  bool bound() const;

 private:
  Json::Value record() const;

  const std::string productSuffix_;
  const ToneListener& ears_;
  const NewCamera camera_;
  std::function<bool()> holds_;  // set before the world serves
  mutable std::mutex mu_;
  bool bound_ = false;         // guarded by mu_
  std::time_t trialEnds_ = 0;  // guarded by mu_; the free trial's end once granted, else 0
};

// N's classic links and their logins ("admin", no password: a reset camera). The phone sends the same password
// message (0x71: user and password lengths, then both) on two kinds of transport link, which want their verdicts
// in two forms: a channel that had its version recheck (0x13) on the link checks it as the legacy channel does,
// so N answers with 'r' (0x72) and a 4-byte reason 0, or 's' (0x73) with reason 1; the helper's pre-connection
// sends it without a recheck and reads the newer answer, 0x72 with the result byte (1 accepted) and a 4-byte
// value. A video request (0x70) on a link whose login was accepted gets the stream header (0x08) and then the
// clip's frames as frame messages (0x01 key frame, 0x02 other: stamp, sequence and four bytes, then the frame), 25
// a second on the real clock, looped, on that link until it closes: each link that asks has a stream of its own, and
// a link that opens meanwhile (the phone's status link to the device) ends none. On a link whose login was accepted
// it takes the text chat (0x50 → 0x52) and answers its refresh request (a text packet 0x51 of type 5, id 2) with its
// parameters "bAlarmEnable=1;bMDEnable=0;"; other text packets go unanswered. Its card holds no recordings: a record
// search of a day (0x10) is answered with none (0x12). Answers go to the link that asked.
// Its thread is joined when it is destroyed.
class LegacyCameraLink {
 public:
  static constexpr const char* kUser = "admin";
  static constexpr const char* kPassword = "";

  // The script of N's fake: the version recheck answered, the password message left to this side.
  static DeviceScript script();
  // `clip` may be empty (no clips in this world): the login is still answered, no video is sent. The login it takes
  // is kUser and kPassword unless given.
  LegacyCameraLink(FakeUdtDevice& device, const std::string& clip, std::string user = kUser,
                   std::string password = kPassword);
  ~LegacyCameraLink();
  LegacyCameraLink(const LegacyCameraLink&) = delete;
  LegacyCameraLink& operator=(const LegacyCameraLink&) = delete;

  // Legacy logins (after a recheck) answered so far, and how many were accepted (for tests).
  int logins() const;
  int accepted() const;

 private:
  void run();
  bool pause(int ms);  // true when asked to stop

  FakeUdtDevice& device_;
  const std::string user_, password_;
  std::vector<std::pair<bool, std::vector<uint8_t>>> frames_;
  mutable std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  int logins_ = 0;     // guarded by mu_
  int accepted_ = 0;   // guarded by mu_
  std::thread thread_;
};

// The fresh-air device F ("NW0002", on no account) of the Wi-Fi road's method 8: its printed code ("NW" and the
// number) names add method 8; in pairing mode it announces itself by DNS-SD on loopback as "EasyLink_NW0002" of
// "_easylink._tcp" (the run page matches the last six characters of the number) and as an EasyLink configuration
// service ("_easylink_config._tcp", configured, taking the exchange) whose "/config-read" tells its current
// configuration.
// The gateway service binds it ("/gateWay/deviceBind" with the type "nw") to the logged-in account.
class EasyLinkSide {
 public:
  static constexpr const char* kNumber = "NW0002";
  static constexpr const char* kName = "Bedroom air";

  // `bind`: puts the device's record on the logged-in account.
  EasyLinkSide(std::string productSuffix, std::function<void(const Json::Value& record)> bind);
  ~EasyLinkSide();
  EasyLinkSide(const EasyLinkSide&) = delete;
  EasyLinkSide& operator=(const EasyLinkSide&) = delete;

  bool ok() const;
  std::string printedCode() const;
  // Where the DNS-SD responder answers (a unicast address the querier is pointed at).
  std::string dnsSdHost() const { return "127.0.0.1"; }
  int dnsSdPort() const;
  // Wraps the gateway service's bind so that F is bound here; others go to `inner`.
  HttpServer::Handler share(const std::string& path, HttpServer::Handler inner);
  bool bound() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tk::world
