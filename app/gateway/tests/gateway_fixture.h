// What the gateway pages' tests share: the account session recorded (every push decoded as the gateway would
// read it, the listener roles kept so a test answers as the gateway from another thread), a loopback third and
// device service that records every query, the gateway "R0001" as the opener hands it over, and a navigation
// controller on a fresh key window, on the virtual main loop. Replies are built with the world's own wire coder,
// which shares nothing with the pages.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayPush.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"
#include "testkit/world/world_gateway.h"

namespace gwtest {

using Query = std::map<std::string, std::string>;
using tk::world::Wire;

inline constexpr const char* kGateway = "R0001";
inline constexpr uint64_t kLock = tk::world::GatewaySide::kLock;
inline constexpr uint64_t kSwitch = tk::world::GatewaySide::kSwitch;
inline constexpr uint64_t kSocket = tk::world::GatewaySide::kSocket;
inline constexpr uint64_t kMotion = tk::world::GatewaySide::kMotion;

// A push the page sent, read back from its Base64 text by the world's decoder.
struct Sent {
  int pushType = 0;
  tk::world::GatewayRequest frame;
  std::vector<tk::world::WireField> fields;  // the payload's top-level fields
};

class RecordingAccount : public gateway::GatewayAccount {
 public:
  int BizAccSendPush(int type, const std::string& text) override;
  void setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> listener) override;
  void setSubsystemGatewayDelegate(std::weak_ptr<QLKSubsystemGatewayDelegate> listener) override;
  void setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> listener) override;

  std::vector<Sent> sent();
  // Only the requests of that subsystem and command.
  std::vector<Sent> sent(int subsystem, int command);
  void clear();
  std::shared_ptr<QLKAccountGatewayDelegate> network();
  std::shared_ptr<QLKSubsystemGatewayDelegate> gatewayListener();
  // Delivers a reply frame to the listener of its subsystem from a thread of its own, as the session does;
  // false when nobody holds that role.
  bool reply(int subsystem, int command, const std::string& payload);
  bool deliver(const std::vector<uint8_t>& frame);

  std::atomic<int> result{0};

 private:
  std::mutex mu_;
  std::vector<Sent> sent_;                                // guarded by mu_
  std::weak_ptr<QLKAccountGatewayDelegate> network_;      // guarded by mu_
  std::weak_ptr<QLKSubsystemGatewayDelegate> subsystem_;  // guarded by mu_
  std::weak_ptr<QLKOnPushRespDelegate> pushResp_;         // guarded by mu_
};

// Field helpers over a decoded payload.
uint64_t varintOf(const std::vector<tk::world::WireField>& fields, int number);
std::string bytesOf(const std::vector<tk::world::WireField>& fields, int number);
std::vector<tk::world::WireField> inner(const std::vector<tk::world::WireField>& fields, int number);
bool has(const std::vector<tk::world::WireField>& fields, int number);

// Replies as the gateway writes them.
Wire address(uint64_t ieee, uint32_t endpoint);
// One device of a device list: IEEE address, status and its endpoints' descriptors.
struct ListDevice {
  uint64_t ieee = 0;
  uint32_t status = 1;
  std::vector<uint32_t> endpoints;
  uint32_t profile = 260;
  uint32_t deviceId = 0;
  std::vector<std::pair<uint32_t, uint32_t>> zone;  // (cluster, value) attributes of the first endpoint
  std::optional<std::string> location;
};
ListDevice device(uint64_t ieee, std::vector<uint32_t> endpoints, uint32_t deviceId,
                  std::vector<std::pair<uint32_t, uint32_t>> zone = {},
                  std::optional<std::string> location = std::nullopt, uint32_t profile = 260, uint32_t status = 1);
std::string deviceList(const std::vector<ListDevice>& devices);
// The world's four devices.
std::vector<ListDevice> worldDevices();
std::string departure(uint64_t ieee, uint32_t status = 2);

class GatewayTest : public tk::UIKitTest {
 protected:
  GatewayTest();
  ~GatewayTest() override;

  void show(const std::shared_ptr<UIViewController>& page);
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 5000) {
    return foundation().runUntil(done, limitMs);
  }
  // The queries the services got for `path`.
  std::vector<Query> queries(const std::string& path);
  bool waitForQueries(const std::string& path, size_t count, int64_t limitMs = 5000);
  // Answers `path` with `data` (or a failure with `code` and `msg`).
  void answer(const std::string& path, const std::string& dataJson);
  void fail(const std::string& path, const std::string& code, const std::string& msg = "service busy");
  bool hudShowing();
  bool hudGone();
  // A view of the window shows `key`'s text (or the text itself).
  bool shows(const std::string& key);
  bool showsText(const std::string& text);
  void tapText(const std::string& key);
  // The QLAlertView on screen, if any.
  std::shared_ptr<class QLAlertView> alertOnScreen();
  // Sends a reply and runs the main loop until it is handled.
  void reply(int subsystem, int command, const std::string& payload);

 private:
  // Declared before the server, so they outlive its threads, which read them until it stops.
  std::mutex mu_;
  std::map<std::string, tk::HttpServer::Response> answers_;  // guarded by mu_

 protected:
  tk::HttpServer web;
  std::shared_ptr<RecordingAccount> account;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DeviceInfoModel> gatewayRecord;
};

}  // namespace gwtest
