// What the settings pages' tests share: a recording stand-in of the facade port that keeps the delegates the
// pages set (so a test answers as the device would), a loopback device web service, and a fixture that shows
// a page in a navigation controller above a plain root page, on the virtual main loop.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/devices/HomeDeviceSdk.h"
#include "app/devsettings/DevSettingsKeys.h"
#include "app/devsettings/DevSettingsSdk.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/HVBackView.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/bundle.h"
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

namespace settingstest {

inline std::string json(const Json::Value& v) {
  Json::StreamWriterBuilder w;
  w["indentation"] = "";
  return Json::writeString(w, v);
}

inline Json::Value parse(const std::string& text) {
  Json::Value v;
  Json::CharReaderBuilder b;
  std::string errors;
  std::unique_ptr<Json::CharReader> r(b.newCharReader());
  r->parse(text.data(), text.data() + text.size(), &v, &errors);
  return v;
}

// Every facade call the pages make, as text, from any thread; the delegates they set, to answer through.
class RecordingSdk : public DevSettingsSdk, public tk::CallLog {
 public:
  std::weak_ptr<nbrNetWorkHelpDelegate> connection;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;
  std::weak_ptr<VTLSETDEVICEDelegate> relay;
  std::weak_ptr<QLKModifyDeviceInfoDelegate> modify;
  std::weak_ptr<QLKNimbrelIPCUpdateDelegate> update;
  bool connected = true;

  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    offMain.pass();
    connection = d;
  }
  // Closed by a test, it holds a listener named from a pooled thread (bounded): the test decides when it lands.
  tk::OffMainGate offMain;
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { textData = d; }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override {
    offMain.pass();
    relay = d;
  }
  void setQlkModifyDeviceInfoDelegate(std::weak_ptr<QLKModifyDeviceInfoDelegate> d) override { modify = d; }
  void setQlkNimbrelIPCUpdateDelegate(std::weak_ptr<QLKNimbrelIPCUpdateDelegate> d) override { update = d; }
  void VTLDevUpdate(int ch, const Json::Value& param, const std::string&, const std::string&) override {
    log("dev_update " + std::to_string(ch) + " " + json(param));
  }
  void VTLDevUpdateGetProgress(int ch, const Json::Value& param, const std::string&, const std::string&) override {
    log("dev_update_get_progress " + std::to_string(ch) + " " + json(param));
  }
  void connectChannelOne(const std::shared_ptr<DeviceInfoModel>& r) override {
    log("connect " + (r ? r->deviceGuid : std::string()));
  }
  bool disconnect(int ch) override {
    log("disconnect " + std::to_string(ch));
    return true;
  }
  // Noted as the plain stop is: in front a dated stop ends what the channel carries, as the plain one does.
  bool disconnect(int ch, uint64_t) override { return RecordingSdk::disconnect(ch); }
  void dropNbrNWHDelegate(const void* holder) override { dropIf(connection, holder); }
  void dropNbrNWTDDelegate(const void* holder) override { dropIf(textData, holder); }
  bool holdsNbrNWTDDelegate(const void* holder) override {
    auto held = textData.lock();
    return held && dynamic_cast<const void*>(held.get()) == holder;
  }
  bool checknLocalChannelExistConnect(int, const std::string&) override { return connected; }
  // The channel names the device but its connection went down (a disconnect keeps both).
  bool down = false;
  bool channelCarriesLiveConnection(int, const std::string&) override { return connected && !down; }
  void setOutFrameStaus(bool on, int ch) override { log("outFrame " + std::to_string(on) + " " + std::to_string(ch)); }
  int VTLDeviceOpenStreamWithChannel(int ch, int sub, int key) override {
    log("openStream " + std::to_string(ch) + " " + std::to_string(sub) + " " + std::to_string(key));
    return 0;
  }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    log("remote " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void RemoteOperationSendDataToDeviceCommand(int ch, int cmd) override {
    log("command " + std::to_string(ch) + " " + std::to_string(cmd));
  }
  void getBasicInfoRemoteOperation(int ch, int type) override {
    log("basic " + std::to_string(ch) + " " + std::to_string(type));
  }
  void getSDInforWith(int ch, int type) override { log("sdInfo " + std::to_string(ch) + " " + std::to_string(type)); }
  void changeVedioWith(int ch, int type, int sec) override {
    log("record " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(sec));
  }
  void FormatSDWith(int ch, int type) override { log("format " + std::to_string(ch) + " " + std::to_string(type)); }
  void RemoteOperationAtTextChatSendDataToDevice(int ch, int type) override {
    log("textChat " + std::to_string(ch) + " " + std::to_string(type));
  }
  bool RemoteSetToModifyDeviceInfo(int ch, const std::string& u, const std::string& p, const std::string&) override {
    log("modifyLogin " + std::to_string(ch) + " " + u + " " + p);
    return true;
  }
  void VTLGetDeviceInfo(int ch, const std::string& u, const std::string& p) override {
    // The relay library answers it on the calling thread, up to its time-out: never on the main loop.
    if (tv::RunLoop::main().isMainThread()) ++hwinfoOnMain;
    log("dev_get_hwinfo " + std::to_string(ch) + " " + u + " " + p);
  }
  std::atomic<int> hwinfoOnMain{0};
  void VTLGetStorageInfo(int ch, const std::string&, const std::string&) override {
    log("storage_get_info " + std::to_string(ch));
  }
  void VTLGetRecordInfo(int ch, const std::string&, const std::string&) override {
    log("record_get " + std::to_string(ch));
  }
  void VTLSetRecordInfo(int ch, const Json::Value& param, const std::string&, const std::string&) override {
    log("record_set " + std::to_string(ch) + " " + json(param));
  }
  void VTLFormmat(int ch, const Json::Value& param, const std::string&, const std::string&) override {
    log("storage_format " + std::to_string(ch) + " " + json(param));
  }
  void VTLFormmatGetProgress(int ch, const Json::Value& param, const std::string&, const std::string&) override {
    log("storage_format_get_progress " + std::to_string(ch) + " " + json(param));
  }
  void VTLReStartDev(int ch, const std::string&, const std::string&) override {
    log("dev_reboot " + std::to_string(ch));
  }
  void VTLReSetDev(int ch, const std::string&, const std::string&) override {
    log("dev_factory_default " + std::to_string(ch));
  }
  void VTLModifyDevPwd(int ch, const std::string& u, const std::string& p, const std::string& n) override {
    log("account_modify_user " + std::to_string(ch) + " " + u + " " + p + " " + n);
  }
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int cmd, int ct, const std::string& n, const std::string&,
                                        const std::string&) override {
    log("direct " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd) + " " +
        std::to_string(ct) + " " + n);
  }
  bool TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& u, const std::string& p, int power, int ct,
                                       const std::string& loginUser, const std::string& n,
                                       const std::string& old) override {
    log("turnLogin " + std::to_string(ch) + " " + u + " " + p + " " + std::to_string(power) + " " + std::to_string(ct) +
        " " + loginUser + " " + n + " " + old);
    return true;
  }
  void QLKSendOperation(int ch, int type, int cmd) override {
    log("op " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void QLKOrderRealtimeMediaData(bool wanted, int ch) override {
    log("realtime " + std::to_string(wanted) + " " + std::to_string(ch));
  }
  void setCurrentDevice(const std::string& n, const std::string& u, const std::string& p) override {
    log("current " + n + " " + u + " " + p);
  }
  void VTLImageGetAbility(int ch, const std::string&, const std::string&) override {
    log("image_get_ability " + std::to_string(ch));
  }
  void VTLImageGetParam(int ch, const std::string&, const std::string&) override {
    log("image_get_param " + std::to_string(ch));
  }
  void VTLImageSetParam(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    log("image_set_param " + std::to_string(ch) + " " + json(p));
  }
  void VTLGetDncutImage(int ch, const std::string&, const std::string&) override {
    log("image_get_dncut_param " + std::to_string(ch));
  }
  void VTLSetDncutImage(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    log("image_set_dncut_param " + std::to_string(ch) + " " + json(p));
  }
  void VTLSetIndicatorled(int ch, const Json::Value& p, const std::string&, const std::string&) override {
    log("dev_set_indicatorled " + std::to_string(ch) + " " + json(p));
  }
  void deviceUpdateAlready(const std::string& n) override { log("updateAlready " + n); }
  int mtuResult = 0;
  void stopHelp() override { log("stopHelp"); }
  int setMTUWithValue(int mtu) override {
    log("mtu " + std::to_string(mtu));
    return mtuResult;
  }
  void enableHelp() override { log("enableHelp"); }
  void updateDevicePassword(const std::string& p, int ch) override {
    log("updatePassword " + p + " " + std::to_string(ch));
  }

 private:
  template <typename T>
  static void dropIf(std::weak_ptr<T>& role, const void* holder) {
    if (auto held = role.lock(); held && dynamic_cast<const void*>(held.get()) == holder) role.reset();
  }
};

// The recording port whose stops and roles also reach the real facade, where a call's page pushed over the settings
// (app/devices/tests/call_over_page.h) holds its session on channel 1 and both roles: a test asks the call whether
// the page's own end left them alone.
class ForwardingSdk : public RecordingSdk {
 public:
  bool disconnect(int ch) override { return RecordingSdk::disconnect(ch), DevSettingsSdk::disconnect(ch); }
  bool disconnect(int ch, uint64_t issued) override {
    return RecordingSdk::disconnect(ch, issued), DevSettingsSdk::disconnect(ch, issued);
  }
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    RecordingSdk::setNbrNWHDelegate(d);
    DevSettingsSdk::setNbrNWHDelegate(d);
  }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    RecordingSdk::setNbrNWTDDelegate(d);
    DevSettingsSdk::setNbrNWTDDelegate(d);
  }
  void dropNbrNWHDelegate(const void* holder) override {
    RecordingSdk::dropNbrNWHDelegate(holder);
    DevSettingsSdk::dropNbrNWHDelegate(holder);
  }
  void dropNbrNWTDDelegate(const void* holder) override {
    RecordingSdk::dropNbrNWTDDelegate(holder);
    DevSettingsSdk::dropNbrNWTDDelegate(holder);
  }
};

// A relay reply as the facade hands it over.
inline Json::Value relayReply(const std::string& method, const Json::Value& result, int errorcode = 0,
                              const std::string& message = "") {
  Json::Value r(Json::objectValue);
  r["method"] = method;
  r["error"]["errorcode"] = errorcode;
  r["error"]["message"] = message;
  if (!result.isNull()) r["result"] = result;
  return r;
}

// A camera record of that number and connection style, with the pages' test login.
inline std::shared_ptr<DeviceInfoModel> testCamera(const std::string& number, const std::string& constyle) {
  auto m = std::make_shared<DeviceInfoModel>();
  m->deviceGuid = number;
  m->constyle = constyle;
  m->deviceVersion = "V1.2.3";
  m->setDeviceUsername(std::string("admin"));
  m->setDevicePassword(std::string("old1"));
  return m;
}

class SettingsTest : public tk::UIKitTest {
 protected:
  SettingsTest() {
    sdk = std::make_shared<RecordingSdk>();
    DevSettingsSdk::install(sdk);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("127.0.0.1:" + std::to_string(web.port()), devsettings::kDeviceService);
    d.setBool(true, devsettings::kNetCon);
    AccountSessionStore::setUserSession("sid-1");
    web.route("GET", devsettings::kDeviceModifyPath, tk::webOk("\"true\""));
    // The application's bar look reaches bars made after the first navigation controller loads: load one
    // first, so every test's bar looks the same whatever ran before it in the process.
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  ~SettingsTest() override {
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    nav.reset();
    root.reset();
    HVBackView::shareBackView()->removeFromSuperview();
    ProgressHUD::dismiss();
    runUntilIdle();
    HVDeviceManager::deviceManagerDealloc();
    DevSettingsSdk::install(nullptr);
  }

  static std::shared_ptr<DeviceInfoModel> camera(const std::string& number, const std::string& constyle) {
    return testCamera(number, constyle);
  }

  void push(const std::shared_ptr<UIViewController>& vc) {
    nav->pushViewController(vc, false);
    runUntilIdle();
  }

  // The pooled queues have run what was queued on them so far: a packet a page sent from there is counted before a
  // test reads that nothing was sent. The clock does not move meanwhile (the loop waits in real time, bounded).
  void settlePooledWork() {
    const int64_t at = tv::RunLoop::main().nowUs();
    foundation().runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 1);
    ASSERT_EQ(tv::RunLoop::main().externalWork(), 0) << "the pooled queues are still busy";
    ASSERT_EQ(tv::RunLoop::main().nowUs(), at) << "the clock moved";
  }

  std::vector<std::string> toasts() {
    std::vector<std::string> out;
    for (auto& h : tk::findAll<ProgressHUDView>(window()))
      if (h->detailsLabel() && !h->detailsLabel()->text().empty()) out.push_back(h->detailsLabel()->text());
    return out;
  }
  bool toasted(const std::string& key) {
    auto t = toasts();
    return std::find(t.begin(), t.end(), NSLocalizedString(key)) != t.end();
  }
  std::shared_ptr<QLAlertView> alertWithTag(long tag) {
    for (auto& a : tk::findAll<QLAlertView>(window()))
      if (a->tag() == tag && a->isOnShowing()) return a;
    return nullptr;
  }
  long requestsTo(const std::string& path) {
    long n = 0;
    for (const auto& r : web.requests()) n += r.path == path;
    return n;
  }

  tk::HttpServer web;
  std::shared_ptr<RecordingSdk> sdk;
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;
};

}  // namespace settingstest
