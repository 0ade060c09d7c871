// What the home screen's tests share: a recording stand-in of the device SDK facade and the account push, a
// loopback web service with the demo account's devices, and a fixture that shows the home screen in a
// navigation controller on a fresh key window, on the virtual main loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeDeviceSdk.h"
#include "app/home/DEMOHomeViewController.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/core/call_log.h"
#include "testkit/foundation/http_server.h"
#include "testkit/foundation/off_main_gate.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace hometest {

// Every facade call the home screen, the pop-up and the manager make, as text, from any thread.
class RecordingSdk : public HomeDeviceSdk, public tk::CallLog {
 public:
  std::vector<std::string> ipcList;
  std::vector<std::vector<uint8_t>> replies;  // what sendSelfDataOnceFromBC sent, in order
  std::vector<std::string> pushes;            // BizAccSendPush texts
  std::weak_ptr<QLKLanSearchDelegate> lan;
  std::weak_ptr<VTLDeviceSearchDelegate> relay;
  std::weak_ptr<QLKBCbroadcastDelegate> broadcast;
  std::weak_ptr<nbrNetWorkHelpDelegate> connection;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;
  std::weak_ptr<VTLSETDEVICEDelegate> relaySet;

  void setQlkLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate> d) override { lan = d; }
  void QLKLanSearchAllDeviceWithConstyle(int c) override { log("lanSearch " + std::to_string(c)); }
  void setVTLDeviceSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate> d) override { relay = d; }
  int VTLSearchDeviceWithDeviceType(int t, int ms) override {
    log("vtlSearch " + std::to_string(t) + " " + std::to_string(ms));
    return 0;
  }
  void setNbrBroadDelegate(std::weak_ptr<QLKBCbroadcastDelegate> d) override { broadcast = d; }
  bool startBroadcastSelfServer(int l, int d) override {
    log("bcStart " + std::to_string(l) + " " + std::to_string(d));
    return true;
  }
  void stopBroadcastSelfServer() override { log("bcStop"); }
  bool sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      replies.emplace_back(data, data + length);
    }
    log("bcSend " + ip + " " + std::to_string(port));
    return true;
  }
  std::vector<std::string> IPCListArr() override { return ipcList; }
  int sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids) override {
    log("mediaIds " + join(ids));
    return 0;
  }
  void setDevicesHelper(const std::string& n, const std::string& u, const std::string& p) override {
    log("helper " + n + " " + u + " " + p);
  }
  void setNewNbr(const std::vector<std::string>& n) override { log("newNbr " + join(n)); }
  void deleteIPCDeviceWithGuid(const std::string& id) override { log("deleteIPC " + id); }
  bool disconnect(int ch) override {
    log("disconnect " + std::to_string(ch));
    return true;
  }
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override { connection = d; }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { textData = d; }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override {
    offMain.pass();
    relaySet = d;
  }
  // Closed by a test, it holds a listener named from a pooled thread (bounded): the test decides when it lands.
  tk::OffMainGate offMain;
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int cmd, int ct, const std::string& n, const std::string&,
                                        const std::string&) override {
    log("direct " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd) + " " +
        std::to_string(ct) + " " + n);
  }
  void QLKSendOperation(int ch, int type, int cmd) override {
    log("op " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    log("remote " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void RemoteOperationSendMessage(int ch, int type) override {
    log("message " + std::to_string(ch) + " " + std::to_string(type));
  }
  void remoteOperationDeviceInfoCat(int ch, int type, const std::string& text) override {
    log("cat " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
  }
  void getBasicInfoRemoteOperation(int ch, int type) override {
    log("basic " + std::to_string(ch) + " " + std::to_string(type));
  }
  void VTLGetMdetect(int ch, const std::string&, const std::string&) override { log("mdGet " + std::to_string(ch)); }
  void VTLSetMdetect(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    Json::StreamWriterBuilder w;
    w["indentation"] = "";
    log("mdSet " + std::to_string(ch) + " " + Json::writeString(w, p));
  }
  void connectChannelOne(const std::shared_ptr<DeviceInfoModel>& r) override {
    log("connect " + (r ? r->deviceGuid : std::string()));
  }
  void setAccountGatewayDelegates(std::weak_ptr<QLKOnPushRespDelegate> p,
                                  std::weak_ptr<QLKAccountGatewayDelegate> g) override {
    pushResp = p;
    gateway = g;
  }
  std::weak_ptr<QLKOnPushRespDelegate> pushResp;
  std::weak_ptr<QLKAccountGatewayDelegate> gateway;
  int BizAccExit() override {
    log("exit");
    return 0;
  }
  int BizAccSendPush(int type, const std::string& text) override {
    {
      std::lock_guard<std::mutex> lk(mu_);
      pushes.push_back(text);
    }
    log("push " + std::to_string(type));
    return 0;
  }

 private:
  static std::string join(const std::vector<std::string>& v) {
    std::string out;
    for (const auto& s : v) out += (out.empty() ? "" : ",") + s;
    return out;
  }
  std::mutex mu_;
};

// The view of that accessibility identifier under `root` (depth first), or nil.
inline std::shared_ptr<UIView> findById(const std::shared_ptr<UIView>& root, const std::string& id) {
  for (const auto& v : tk::findAll<UIView>(root))
    if (v->accessibilityIdentifier() == id) return v;
  return nullptr;
}

// A device-list entry as the web services give it.
inline Json::Value device(const std::string& number, const std::string& online, const std::string& added,
                          const std::string& constyle = "0", const std::string& permission = "0") {
  Json::Value d(Json::objectValue);
  d["deviceGuid"] = number;
  d["deviceName"] = "Cam " + number;
  d["online"] = online;
  d["deviceAddTime"] = added;
  d["constyle"] = constyle;
  d["permission"] = permission;
  d["deviceUsername"] = "admin";
  d["devicePassword"] = "pw";
  d["deviceSdcard"] = "1";
  return d;
}

inline std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

// The facade stand-in installed, every web service at `web`, the demo account signed in, a fresh database.
inline void useServices(const std::shared_ptr<RecordingSdk>& sdk, tk::HttpServer& web) {
  HomeDeviceSdk::install(sdk);
  auto& d = NSUserDefaults::standardUserDefaults();
  const std::string host = "127.0.0.1:" + std::to_string(web.port());
  for (const char* k : {"ThirdService", "deviceService", "otherService", "alarmService", "accountService"})
    d.setObject(host, k);
  d.setObject("demo", "user");
  AccountSessionStore::setUserSession("sid-1");
  HVDatabaseHelper::sqliteEngine().closeDB();
  HVDatabaseHelper::sqliteEngine().openDB();
}

class HomeTest : public tk::UIKitTest {
 protected:
  HomeTest() {
    sdk = std::make_shared<RecordingSdk>();
    useServices(sdk, web);
    for (const char* path : {"/group/allGroups", "/deviceManage/deviceSharedStatus.do"})
      web.route("GET", path, tk::webOk("[]"));
  }
  ~HomeTest() override {
    DEMOHomeViewController::DEMOHomeVCDealloc();
    HVBackView::shareBackView()->removeFromSuperview();
    ProgressHUD::dismiss();
    runUntilIdle();
    HomeDeviceSdk::install(nullptr);
    tv::NetworkInfo::unpin();
    HVDatabaseHelper::sqliteEngine().closeDB();
  }

  // Serves `list` as the ungrouped devices, and their information and online state as given.
  void serveDevices(const Json::Value& list) {
    web.route("GET", "/group/defaultDevices", tk::webOk(json(list)));
    web.route("GET", "/deviceManage/deviceInfoList.do", tk::webOk(json(list)));
    Json::Value online(Json::arrayValue);
    for (const auto& d : list) {
      Json::Value o(Json::objectValue);
      o["deviceGuid"] = d["deviceGuid"];
      o["online"] = d["online"];
      online.append(o);
    }
    web.route("GET", "/deviceManage/deviceOnlineList.do", tk::webOk(json(online)));
  }

  // The home screen in a navigation controller on the key window, its list loaded.
  std::shared_ptr<DEMOHomeViewController> showHome() {
    home = DEMOHomeViewController::shareDEMOHomeVC();
    nav = DEMONavigationController::withRoot(home);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    EXPECT_TRUE(runUntil([&] { return HVDeviceManager::sharedInstance()->hasLoadInfo; }));
    runForMs(1500);
    // The list's follow-up requests (details, on-line states) come back and the table's refresh after them has
    // run before the test goes on: an answer that landed later would refresh the table in the middle of what the
    // test times. Each pass runs what the answers posted, which may ask for one more refresh.
    for (int pass = 0; pass < 10; ++pass) {
      EXPECT_TRUE(runUntil([&] { return foundation().loop().externalWork() == 0 && !home->isRefreshing; }));
      if (runUntilIdle() == 0) break;
    }
    return home;
  }
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) {
    return foundation().runUntil(done, limitMs);
  }
  // A toast (or HUD text) with this text is on the window.
  bool toastShown(const std::string& text) {
    for (const auto& h : tk::findAll<ProgressHUDView>(window()))
      if ((h->detailsLabel() && h->detailsLabel()->text() == text) || (h->label() && h->label()->text() == text))
        return true;
    return false;
  }
  // The queries of the requests to `path`, in order.
  std::vector<std::string> queriesTo(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : web.requests())
      if (r.path == path) out.push_back(r.query);
    return out;
  }
  long requestsTo(const std::string& path) {
    long n = 0;
    for (const auto& r : web.requests()) n += r.path == path;
    return n;
  }

  tk::HttpServer web;
  std::shared_ptr<RecordingSdk> sdk;
  std::shared_ptr<DEMOHomeViewController> home;
  std::shared_ptr<DEMONavigationController> nav;
};

}  // namespace hometest
