// What the home screen's journey needs of the simulated world: the classic camera as the newest device (the
// first row of the list), a LAN search responder that answers for it from its loopback address, and the
// settings the demo phone starts with (diagnostics on, so the list shows the LAN addresses).
#pragma once

#include <json/value.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "testkit/channel/fake_lan_peer.h"
#include "testkit/channel/fake_udt_device.h"
#include "testkit/world/world.h"

namespace tk::world {

// Makes the classic camera ("AB100001") the most recently added device.
void homeRecords(std::vector<WorldDevice>& devices);
// A responder on 127.0.0.1 (a port the kernel picks) answering every classic LAN search request with the
// classic camera's record: group "AB", number 100001, the camera's port.
// More answers to a LAN search request (a device that joined the network later).
using LanAnswer = std::function<std::vector<std::vector<uint8_t>>(const std::vector<uint8_t>& request)>;
std::unique_ptr<FakeLanPeer> homeLanResponder(int classicPort, LanAnswer more = {});
// User settings the demo phone starts with.
Json::Value homeUserSettings();

// The classic camera's text chat: it accepts a text-chat request (0x50) with 0x52 and answers each text
// packet the client sends after that (its parameter reads) with its parameters "bAlarmEnable=1;bMDEnable=0;"
// as a text packet of type 2. Its thread is joined when it is destroyed.
class HomeClassicTexts {
 public:
  explicit HomeClassicTexts(FakeUdtDevice& device);
  ~HomeClassicTexts();
  HomeClassicTexts(const HomeClassicTexts&) = delete;
  HomeClassicTexts& operator=(const HomeClassicTexts&) = delete;

 private:
  void run();
  FakeUdtDevice& device_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;  // guarded by mu_
  std::thread thread_;
};

}  // namespace tk::world
