#include "testkit/world/world_home.h"

#include <chrono>
#include <cstring>
#include <string>

#include "testkit/channel/fake_device.h"
#include "testkit/player/classic_layouts.h"

namespace tk::world {

void homeRecords(std::vector<WorldDevice>& devices) {
  for (auto& d : devices)
    if (d.number == "AB100001") {
      d.record["deviceAddTime"] = "2026-01-09 10:00:00";
    }
}

std::unique_ptr<FakeLanPeer> homeLanResponder(int classicPort, LanAnswer more) {
  auto peer = std::make_unique<FakeLanPeer>("127.0.0.1", 0);
  if (!peer->ok()) return nullptr;
  peer->setHandler([classicPort, more](const LanDatagram& d) -> std::vector<std::vector<uint8_t>> {
    // A search request: first word 1 (little-endian).
    if (d.data.size() < 21 || d.data[0] != 1 || d.data[1] || d.data[2] || d.data[3]) return {};
    LanReply r;
    r.number = 100001;
    r.channels = 1;
    r.port = classicPort;
    r.group = "AB";
    r.name = "Front door";
    std::vector<std::vector<uint8_t>> out{lanReplyBytes(r)};
    if (more)
      for (auto& answer : more(d.data)) out.push_back(std::move(answer));
    return out;
  });
  return peer;
}

Json::Value homeUserSettings() {
  // Diagnostics (logDebug) stay off, as a user has them; the demo's --debug turns them on.
  return Json::Value(Json::objectValue);
}

HomeClassicTexts::HomeClassicTexts(FakeUdtDevice& device) : device_(device) {
  thread_ = std::thread([this] { run(); });
}

HomeClassicTexts::~HomeClassicTexts() {
  {
    std::lock_guard<std::mutex> lk(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void HomeClassicTexts::run() {
  size_t seen = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lk(mu_);
      if (cv_.wait_for(lk, std::chrono::milliseconds(50), [this] { return stop_; })) return;
    }
    for (const DeviceMsg& m : device_.messagesFrom(seen)) {
      if (m.type == 0x50) {
        device_.send(Frame(0x52));
      } else if (m.type == 0x51) {
        const std::string params = "bAlarmEnable=1;bMDEnable=0;";
        device_.send(Frame(0x51, textPacket(2, 0, 0, 0, 0, 0, 0, std::vector<uint8_t>(params.begin(), params.end()))));
      }
    }
  }
}

}  // namespace tk::world
