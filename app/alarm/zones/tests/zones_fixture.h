// What the zones pages' tests share: a recording stand-in of the facade port that keeps the roles the pages
// take (so a test answers as the camera would), a navigation stack on a fresh key window, and small finders.
#pragma once

#include <json/reader.h>
#include <json/writer.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/alarm/zones/ZonesSdk.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/foundation/json_text.h"
#include "testkit/foundation/off_main_gate.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace zt {

inline std::string json(const Json::Value& v) { return tk::compactJsonText(v); }

inline Json::Value parse(const std::string& text) { return tk::parsedJsonText(text); }

struct Call {
  std::string name;
  std::vector<long> ints;
  std::string text;
  Json::Value object;
};

// Every port call, from whatever thread sends it; the roles as the pages set them.
class RecordingZonesSdk : public ZonesSdk {
 public:
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lk(mu_);
    return calls_;
  }
  std::vector<Call> named(const std::string& name) {
    std::vector<Call> out;
    for (auto& c : calls())
      if (c.name == name) out.push_back(c);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.clear();
  }
  std::shared_ptr<VTLSETDEVICEDelegate> relayRole() {
    std::lock_guard<std::mutex> lk(mu_);
    return relay_.lock();
  }
  bool relayRoleTaken() {
    std::lock_guard<std::mutex> lk(mu_);
    return relaySet_;
  }
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> textRole() {
    std::lock_guard<std::mutex> lk(mu_);
    return text_.lock();
  }
  int remoteChannel = 1;

  // Closed by a test, it holds a role taken from a pooled thread (bounded): the test decides when it lands.
  tk::OffMainGate offMain;
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override {
    offMain.pass();
    std::lock_guard<std::mutex> lk(mu_);
    relaySet_ = !d.expired();
    relay_ = d;
  }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    std::lock_guard<std::mutex> lk(mu_);
    text_ = d;
  }
  int secondGetNRemoteChannel(int) override { return remoteChannel; }
  void VTLGetAlarmIvprl(int ch, const std::string&, const std::string&) override {
    log({"ivp_rl_get_param", {ch}, "", {}});
  }
  void VTLSetAlarmIvprl(int ch, Json::Value& dic, const std::string&, const std::string&) override {
    dic["channelid"] = remoteChannel - 1;  // what the facade writes
    log({"ivp_rl_set_param", {ch}, "", dic});
  }
  void VTLGetAlarmRecord(int ch, const std::string&, const std::string&) override {
    log({"alarm_sound_get", {ch}, "", {}});
  }
  void VTLSetAlarmRecord(int ch, const Json::Value& dic, const std::string&, const std::string&) override {
    log({"alarm_sound_set", {ch}, "", dic});
  }
  void RemoteOperationSendDataToDevice(int ch, int type, int command) override {
    log({"op", {ch, type, command}, "", {}});
  }
  void RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text) override {
    log({"opStr", {ch, type}, text, {}});
  }
  bool RemoteEditDeviceAlarm(int ch, int type, int guid, int enable, const std::string& name) override {
    log({"edit", {ch, type, guid, enable}, name, {}});
    return true;
  }
  void RemoteDeleteDeviceAlarm(int ch, int type, int guid) override { log({"delete", {ch, type, guid}, "", {}}); }
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int command, int connectType, const std::string& number,
                                        const std::string&, const std::string&) override {
    log({"ipc", {ch, type, command, connectType}, number, {}});
  }
  bool RemoteMediaEditDeviceAlarm(int ch, int type, int guid, int enable, const std::string& name, int connectType,
                                  const std::string& number, const std::string&, const std::string&) override {
    log({"mediaEdit", {ch, type, guid, enable, connectType}, name + "|" + number, {}});
    return true;
  }
  void RemoteMediaDeleteDeviceAlarm(int ch, int type, int guid, int connectType, const std::string& number,
                                    const std::string&, const std::string&) override {
    log({"mediaDelete", {ch, type, guid, connectType}, number, {}});
  }

 private:
  void log(Call c) {
    std::lock_guard<std::mutex> lk(mu_);
    calls_.push_back(std::move(c));
  }
  std::mutex mu_;
  std::vector<Call> calls_;                             // guarded by mu_
  std::weak_ptr<VTLSETDEVICEDelegate> relay_;           // guarded by mu_
  bool relaySet_ = false;                               // guarded by mu_
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> text_;  // guarded by mu_
};

inline Json::Value reply(const std::string& method, const Json::Value& result, int errorcode = 0) {
  Json::Value r(Json::objectValue);
  r["method"] = method;
  r["error"]["errorcode"] = errorcode;
  r["error"]["message"] = errorcode ? "failed" : "success";
  if (!result.isNull()) r["result"] = result;
  return r;
}

inline std::shared_ptr<DeviceInfoModel> relayCamera(const std::string& number = "VT1") {
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = number;
  m->constyle = '3';
  m->setDeviceUsername(std::string("admin"));
  m->setDevicePassword(std::string("pw"));
  return m;
}

class ZonesTest : public tk::UIKitTest {
 protected:
  ZonesTest() {
    sdk = std::make_shared<RecordingZonesSdk>();
    ZonesSdk::install(sdk);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("en", "languages");
    for (const char* guide :
         {"secondAlarmLineDrive", "secondAlarmShapeDrive", "secondRecordAudio", "secondDeleteRecord"})
      d.setBool(true, guide);
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~ZonesTest() override {
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    ProgressHUD::dismiss();
    nav.reset();
    root.reset();
    settle();
    ZonesSdk::install(nullptr);
  }
  // Runs the main loop until the pages' sends (made from a global queue) have gone out.
  void settle() {
    foundation().runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 1000);
    runUntilIdle();
  }
  void push(const std::shared_ptr<UIViewController>& vc) {
    nav->pushViewController(vc, false);
    settle();
  }
  // The camera's answer through the role the page holds.
  void answer(const Json::Value& r) {
    auto d = sdk->relayRole();
    ASSERT_TRUE(d) << "no page holds the remote-configuration role";
    d->VTLSetDevcieCallBack(r, 1);
    settle();
  }
  bool onTop(const std::shared_ptr<UIViewController>& vc) const { return nav->topViewController() == vc; }
  // A toast (or any label) of the key's text on the window.
  bool shows(const std::string& key) { return tk::findByText(window(), NSLocalizedString(key)) != nullptr; }
  std::shared_ptr<QLAlertView> shownAlert() {
    for (auto& a : tk::findAll<QLAlertView>(window()))
      if (a->isOnShowing()) return a;
    return nullptr;
  }

  std::shared_ptr<RecordingZonesSdk> sdk;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
};

}  // namespace zt
