// The simulated world the demo program and end-to-end tests run the application in, all on loopback: the
// account session server and web services of the demo account, whose device list holds one device of each
// family the libraries serve, and the servers and fake devices behind them. Each device has a test clip of
// its own (made at start with ffmpeg, its name drawn into the picture). Every address it uses is written to
// one servers settings file (the keys the application reads at start), so the application finds the world
// the way a deployment finds its servers. The cameras answer parameter, talk and PTZ requests and keep what
// they are told, and the classic and relay cameras hold card recordings (world_devices.h).
#pragma once

#include <json/value.h>

#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tk {

class FakeAccountServer;
namespace vtldev {
class FakeDevice;
}  // namespace vtldev
namespace world {
class ClassicDeviceSide;
class RelayDeviceSide;
class ConnectDeviceSide;
class RingSide;
class GatewaySide;
class LegacyGatewaySide;
class PlaybackSide;

// The phone's time in seconds since 1970: the world's devices and services keep the phone's clock (the process's
// clock, which the demo can set to another time than the machine's), so what they date lies where the phone
// expects it.
std::time_t phoneNow();
}  // namespace world

// One recording on a device's card: its day ("yyyyMMdd"), start ("HHmmss", the device's wall clock), length
// and record type letter ('N' ordinary, 'M' alarm).
struct CardRecording {
  std::string day;
  std::string start;
  int seconds = 0;
  char type = 'N';
};

struct WorldDevice {
  std::string number;               // device number, as the list gives it
  std::string name;                 // the name the list shows (and the clip shows)
  std::string kind;                 // "camera" or "cateye"
  std::string library;              // "classic", "relay", "connect-old", "connect-new", "second-brand"
  std::string route;                // how the application reaches it
  std::string codec;                // "h264" or "h265"
  std::string clip;                 // the Annex-B clip it streams
  std::string address;              // where its fake listens ("host:port")
  bool streams = false;             // its fake sends the clip when asked to play
  Json::Value record;               // the device-list entry the web services give for it
  std::vector<CardRecording> card;  // recordings its card holds (empty: no card recordings)
  bool listed = true;               // on the demo account's device list
};

struct WorldOptions {
  std::string dir;    // clips and the settings file (made when missing)
  bool clips = true;  // false: no ffmpeg run (the clip paths stay empty)
  // The Wi-Fi road (world_wifi.h): the phone on the home Wi-Fi, its sound heard by the new camera N, and the
  // phone's camera showing N's printed code first.
  bool wifiRoad = false;
  // The add method of the Wi-Fi road's new device: 2 the sound-wave camera N, 1 the smart-connection camera K, 8 the
  // fresh-air device F found by DNS-SD (world_wifi.h), 0 the camera H joined through its own hotspot
  // (world_hotspot.h), 6 the camera Q that reads the phone's Wi-Fi QR code (world_qrcamera.h).
  int wifiMethod = 2;
  // The add-device road (world_adddevice.h): the phone on the home Wi-Fi and its sound heard by viewer C2.
  bool addRoad = false;
  // The older gateway's road (world_gwclient.h): the phone's camera shows no code, so the number entry and the
  // gateway's account page are reached by hand.
  bool gatewayRoad = false;
  // The playback road (world_playback.h): a second classic camera, "Back yard", whose card plays by time over
  // the legacy channel.
  bool playbackRoad = false;
  // A phone in China: its language Simplified Chinese (`language()`), `languages` "zh-Hans" and `isInChina` in
  // its settings, and the store's start address (`mall`), so the tab bar carries the store.
  bool inChina = false;
};

class World {
 public:
  // Starts everything; ok() tells whether it all came up, error() why not.
  explicit World(WorldOptions options);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  bool ok() const;
  const std::string& error() const;
  const std::vector<WorldDevice>& devices() const;
  const WorldOptions& options() const;
  // The servers settings file (JSON) pointing every library at this world, and its contents.
  const std::string& serversFile() const;
  const Json::Value& servers() const;
  // The account service-address list the web services hand out (the session client reads it at start).
  const std::string& addressList() const;
  FakeAccountServer& account();
  // "host:port" of the web services.
  std::string webHostPort() const;
  // Method and path of every web request so far that no route of the world serves (answered 404).
  std::vector<std::string> unservedRequests() const;
  // What the classic and relay cameras were told (parameters, PTZ, talk, playbacks); null before they started.
  world::ClassicDeviceSide* classicSide();
  world::RelayDeviceSide* relaySide();
  // The relay camera's device end: its handlers are what a connection calls with the phone's requests.
  vtldev::FakeDevice* relayCamera();
  // The connect-library camera of the old engine or (true) of the new one.
  world::ConnectDeviceSide* connectSide(bool newEngine);
  // The door bell's live side (world_ring.h); null before it started.
  world::RingSide* ringSide();
  // The stand-alone ZigBee gateway behind the account server (world_gateway.h); null before it started.
  world::GatewaySide* gatewaySide();
  // The older gateway family's server and gateway (world_gwclient.h).
  world::LegacyGatewaySide* legacyGatewaySide();
  // The playback road's camera (world_playback.h); null without the road.
  world::PlaybackSide* playbackSide();
  // Takes the camera of that number off the network (true) or brings it back (false), as one unplugged and plugged in
  // again: while away the classic camera ("AB100001") ends its links and answers no handshake, the relay camera
  // ("13435GARAGEW") reads and answers nothing on its connections; back, each takes connections again. Any thread.
  // False with the reason for a number the world cannot take away.
  bool setDeviceAway(const std::string& number, bool away, std::string& why);
  // What the user does on a visit to the phone's Settings in this world (joins the new camera's hotspot), or
  // nothing when the world has nothing to do there.
  std::function<void()> settingsVisit() const;
  // Seconds from the start of the constructor to everything listening.
  double startSeconds() const;
  // The phone's time when the world began, down to the whole minute (seconds since 1970): its records are dated from
  // it (the classic camera's and the door bell's alarms back from it, the cards' recordings on its day).
  std::time_t origin() const;
  // User settings the demo phone starts with (name -> value), written before the launch.
  Json::Value userSettings() const;
  // The language the demo phone runs in ("en", or "zh-Hans" for a phone in China).
  std::string language() const;
  // Files the demo phone's Documents folder holds at the launch (relative path -> contents).
  std::map<std::string, std::string> phoneDocuments() const;
  // One JSON line per device of the world, the door bell, the gateway and the devices behind it included: number,
  // name, kind, library, route, clip (and codec, address, streams, card recordings).
  std::string deviceLines() const;
  // What the connect-library cameras were told of their cards so far, by device number: for each an array of
  // {"cmd", "packet", "text"} in the order they came (see ConnectDeviceSide::cardMessages).
  Json::Value connectCardMessages() const;
  // What the playback road's camera was told, by its device number (see PlaybackSide::told); empty without the
  // road.
  Json::Value playbackMessages() const;
  // What the classic and relay cameras and the cat-eye were told of the playback of their recordings, by device
  // number: for each an array of {"what": "start", "stop" or "other", "detail"} in order (world_devices.h's
  // PlaybackWord).
  Json::Value playbackWords() const;
  // The alarm accessories the classic camera holds, by its device number: an array of {"guid", "type", "name",
  // "enable"} in its order (world_accessories.h).
  Json::Value accessoriesHeld() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tk
