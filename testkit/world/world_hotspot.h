// The Wi-Fi road's method 0: a new classic camera H that opens its own Wi-Fi hotspot ("IPC-C-" and its number),
// which the user joins in the phone's Settings. On its hotspot link (the world points the hotspot address at it on
// loopback) it takes the reset login, streams, accepts the text chat (0x50 → 0x52), tells the networks it sees
// when asked for its near access points, and takes the home Wi-Fi it is given; once that is the home Wi-Fi with
// its password, it leaves its hotspot (the phone goes back to the home Wi-Fi), answers the LAN search and is
// online, so the run page finds and binds it.
//
// On the live page it is reached on its hotspot as well: the refresh request (packet type 5, packet id 2) is
// answered with its parameters ("key=value;" text, packet type 5, id 2, extend type 16).
//
// Byte layouts, from the device's side (little-endian): every text message (type 0x51) begins with a 20-byte
// head: a bit field (packet type in bits 0-4, packet count in bits 5-12, packet id in bits 13-20, length in
// bits 21-31), the extend type and three argument words. The phone's near access-point request is packet type 6
// with extend type 3 and no text; the answer is packet type 6, count 2, extend type 3, the number of entries in
// the first argument word, then 64 bytes an entry: name (32, zero-terminated), password (16), quality (i32), key
// state (u32), authentication (i8), encryption (i8), 6 spare. The Wi-Fi setting is packet type 6 with extend
// type 11 and the text "wifi_ssid=NAME;wifi_pwd=PASSWORD;"; the acknowledgement is packet type 6, count 2,
// extend type 11, no text.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testkit/world/world_wifi.h"

namespace tk {
class FakeUdtDevice;
}  // namespace tk

namespace tk::world {

// H, added through its own hotspot (method 0).
inline constexpr NewCamera kHotspotCamera{"AB100021", 100021, "Porch camera", 0, false};

// What H answers on its hotspot, apart from any transport: one message of the phone in, the messages H sends
// back out. Values the phone sends are checked: a short or foreign packet, a setting without both fields, a
// name longer than 32 bytes or a password longer than 64 gets no answer and changes nothing.
class HotspotDevice {
 public:
  struct Network {
    std::string name;
    int32_t quality;
    int8_t auth;
    int8_t enc;
  };

  // `home`/`password`: the network H can join and its password; `sees`: every network it receives.
  HotspotDevice(std::string home, std::string password, std::vector<Network> sees);

  // H's hotspot name: "IPC-C-" and the number.
  static std::string hotspotName() { return std::string("IPC-C-") + kHotspotCamera.number; }
  std::vector<std::vector<uint8_t>> answer(uint8_t type, const std::vector<uint8_t>& payload);

  // Whether it joined the home Wi-Fi, and the last Wi-Fi name it was given ("" before any).
  bool holdsWifi() const;
  std::string toldSsid() const;

 private:
  std::vector<uint8_t> nearList() const;
  bool takeSetting(const std::string& text);

  const std::string home_, password_;
  const std::vector<Network> sees_;
  mutable std::mutex mu_;
  bool holds_ = false;  // guarded by mu_
  std::string told_;    // guarded by mu_
};

// Runs H's answers on its fake's link, on a thread joined by the destructor; `joined` is called (on that thread,
// once) when H takes the home Wi-Fi and leaves its hotspot. The destructor also takes the phone off the hotspot.
class HotspotLink {
 public:
  HotspotLink(FakeUdtDevice& device, HotspotDevice& brain, std::function<void()> joined);
  ~HotspotLink();
  HotspotLink(const HotspotLink&) = delete;
  HotspotLink& operator=(const HotspotLink&) = delete;

 private:
  void run();

  FakeUdtDevice& device_;
  HotspotDevice& brain_;
  std::function<void()> joined_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::thread thread_;
};

// The phone's Wi-Fi as the user moves it: onto H's hotspot (a visit to the phone's Settings; a network with no way
// out, so the phone's reachability reports the move), and back to the home Wi-Fi when H leaves its hotspot.
void joinHotspot();
void leaveHotspot();
// Whether the phone is on H's hotspot (the world's web services are then out of its reach).
bool phoneOnHotspot();

// The networks H sees from where it stands: the home Wi-Fi and two neighbours'.
std::vector<HotspotDevice::Network> hotspotNeighbourhood();

}  // namespace tk::world
