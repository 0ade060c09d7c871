// What the door-bell settings tests share: a loopback third service and device service that record every query,
// the facade's calls recorded (and the reply receiver kept, so a test answers as the bell), the door bell
// "M100001" in the device list, and a navigation controller on a fresh key window, on the virtual main loop.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/doorbell/settings/BellSettingPage.h"
#include "app/doorbell/settings/BellSettingsFacade.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/video/tests/quiet_port.h"
#include "testkit/foundation/http_server.h"
#include "testkit/foundation/off_main_gate.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace bellsettest {

inline constexpr const char* kBell = "M100001";

using Query = std::map<std::string, std::string>;
Query queryOf(const std::string& query);

// The facade's calls in order: "send <ch> <code> <value>", "op <ch> <type> <cmd>", "cat <ch> <code> <text>",
// "frames <ch>", "account <ch> <user> <password> <connect type>", "disconnect <ch>", "td set" / "td none",
// "wh set" / "wh none". Calls may come from any thread.
class RecordingFacade : public BellSettingsFacade {
 public:
  std::vector<std::string> calls();
  // Only the calls beginning with `prefix`.
  std::vector<std::string> calls(const std::string& prefix);
  void clear();
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> receiver();
  std::shared_ptr<nbrNetWorkHelpDelegate> connection();
  std::atomic<bool> acceptAccount{true};
  // Closed by a test, it holds a listener named from a pooled thread (bounded): the test decides when it lands.
  tk::OffMainGate offMain;

  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override;
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override;
  // "wh drop" / "td drop"; the role goes when the holder still holds it.
  void dropNbrNWHDelegate(const void* holder) override;
  void dropNbrNWTDDelegate(const void* holder) override;
  bool disconnect(int localChannel) override;
  // Noted as the plain stop is: in front it ends what the channel carries, as the plain one does.
  bool disconnect(int localChannel, uint64_t) override { return RecordingFacade::disconnect(localChannel); }
  void QLKSendOperation(int localChannel, int type, int command) override;
  void RemoteOperationSendDataToDevice(int localChannel, int type, int command) override;
  void remoteOperationDeviceInfoCat(int localChannel, int type, const std::string& text) override;
  void setOutFrameStaus(bool on, int localChannel) override;
  bool TurnRemoteSetToModifyDeviceInfo(int localChannel, const std::string& user, const std::string& password,
                                       int connectType, const std::string& loginUser, const std::string& number,
                                       const std::string& oldPassword) override;

 private:
  void add(const std::string& c);
  std::mutex mu_;
  std::vector<std::string> calls_;                          // guarded by mu_
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> receiver_;  // guarded by mu_
  std::weak_ptr<nbrNetWorkHelpDelegate> connection_;        // guarded by mu_
};

// The tiles connect nothing here; the port counts the connects it was asked for.
class ConnectPort : public QuietLivePort {
 public:
  std::atomic<int> connects{0};
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs&) override { return ++connects, true; }
};

class BellSettingsTest : public tk::UIKitTest {
 protected:
  BellSettingsTest();
  ~BellSettingsTest() override;

  // A record as the service gives it (loaded).
  static BellConfigPtr record(const Json::Value& values);
  // The service's usual record: ring tone 1, volume 60, tamper off, WDR off and a key no page knows.
  static Json::Value serviceRecord();
  // Pushes `page` (animation off) and lets it settle.
  void show(const std::shared_ptr<UIViewController>& page);
  void setConnected(bool on);
  // Answers the last request of the facade's receiver as the bell does, then lets the main loop run.
  void reply(int code, int result, const Json::Value& data = Json::Value());
  // The queries of every configuration write so far.
  std::vector<Query> writes();
  // Waits until the facade holds `count` calls beginning with `prefix`.
  bool waitForCalls(const std::string& prefix, size_t count, int64_t limitMs = 5000);
  bool waitForWrites(size_t count, int64_t limitMs = 5000);
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 5000) {
    return foundation().runUntil(done, limitMs);
  }
  // The busy panel shows `key`'s text (an empty key: a panel without text).
  bool hudShowing(const std::string& key = "");
  bool hudGone();
  // A toast (or any view of the window) shows `key`'s text.
  bool shows(const std::string& key);
  void tapText(const std::string& key);

  tk::HttpServer web;
  std::shared_ptr<RecordingFacade> facade;
  std::shared_ptr<ConnectPort> port;
  void setServiceRecord(const Json::Value& values);
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DeviceInfoModel> bell;
  std::atomic<bool> failWrites{false};
  std::atomic<int> writeDelayMs{0};
  std::atomic<bool> failConfig{false};
  std::atomic<int> configDelayMs{0};
  std::atomic<bool> failDeviceModify{false};

 private:
  std::mutex mu_;
  std::string config_;  // guarded by mu_: the record the service gives
};

}  // namespace bellsettest
