// What the provisioning pages' tests share: a recording stand-in of the facade calls, a UI port that records the
// pages opened by name, a loopback web service, a pinned phone network and a navigation stack on the key window,
// all on the virtual main loop.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/adddevice/wifi/signals/signal_keys.h"
#include "app/adddevice/wifi/tests/home_wifi.h"
#include "app/adddevice/wifi/tests/signal_recorder.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "platform/foundation/network_info.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/controls.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/uikit/uikit_fixture.h"

namespace wifitest {

// The red part of a tip label's text (its characters coloured more red than the label's grey), as text; English
// texts, one byte a character.
inline std::string redPart(const UILabel& label) {
  // When the label gives no attributed text the answer is empty, the same as for a text without
  // red, so an empty result alone does not tell the two apart.
  auto text = label.attributedText();
  if (!text) return "";
  // The attributes are kept by UTF-16 offset, the text is UTF-8: walk it a character at a time.
  const std::string& utf8 = text->string();
  // Separate red runs are joined with nothing between them: "ab" red, "cd" grey and "ef" red give
  // "abef".
  std::string red;
  unsigned long at16 = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells the length of the character: "é" starts with 0xC3, which is below 0xE0,
    // so it takes 2 bytes. This holds only for well-formed UTF-8, as the walk must land on a lead
    // byte each time.
    const size_t bytes = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    const auto a = text->attributesAtIndex(at16);
    auto it = a.find(NSForegroundColorAttributeName);
    // A character without a colour, or whose attribute holds another type, gives a null pointer
    // here; the stored shared_ptr may itself be null, so the next line tests both before reading
    // it.
    auto colour = it == a.end() ? nullptr : std::get_if<std::shared_ptr<UIColor>>(&it->second);
    if (colour && *colour && (*colour)->red > 0.9 && (*colour)->green < 0.5) red += utf8.substr(i, bytes);
    i += bytes;
    // A character of 4 bytes in UTF-8 is a surrogate pair in UTF-16 and moves the offset by 2; the
    // shorter ones move it by 1. Without this, the colours after an emoji would be read one place
    // early.
    at16 += bytes == 4 ? 2 : 1;
  }
  return red;
}

// Turns the recorded calls into text lines, a verb first and then the arguments, which tests match
// by prefix. Nothing here answers by itself: the calls report success at once, and a test plays
// the device by locking one of the kept delegates and calling it.
class RecordingWifiSdk : public WifiDeviceSdk {
 public:
  // Gives a copy made under the lock, so a test can walk it while another thread is still logging.
  std::vector<std::string> calls() {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // Only the start of a line is compared, so the prefix must be long enough: "lan" counts both
  // "lan 1" and "lanAll 1", while "lan " with its space counts just the first. "connect" does not
  // count "disconnect 1".
  long count(const std::string& prefix) {
    long n = 0;
    for (const auto& c : calls()) n += c.rfind(prefix, 0) == 0;
    return n;
  }
  void soundConfig(const std::string& text, int n) override { log("sound " + text + " x" + std::to_string(n)); }
  void stopSendSound() override { log("stopSound"); }
  // Leaves no line in the record, so a test cannot count it.
  void initOpenAL() override {}
  bool runApWifiSSid(const std::string& s, const std::string& p, int ch) override {
    log("ap0 " + s + " " + p + " " + std::to_string(ch));
    return true;
  }
  // The brackets keep an empty `dp` visible in the line, as "[]".
  bool QLKAPSendToDevice(const std::string& n, const std::string& s, const std::string& p, const std::string& u,
                         const std::string& dp, int ch) override {
    log("ap1 " + n + " " + s + " " + p + " " + u + " [" + dp + "] " + std::to_string(ch));
    return true;
  }
  void VTLAPConnectWifi(int ch, const Json::Value& d, const std::string& u, const std::string&) override {
    log("ap3 " + std::to_string(ch) + " " + d["name"].asString() + " " + u);
  }
  bool disconnect(int ch) override {
    log("disconnect " + std::to_string(ch));
    return true;
  }
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& a) override {
    log("connect " + std::to_string(a.devType) + " " + a.deviceIp + ":" + a.devicePort + " " + a.deviceNbrNumber +
        " ap" + std::to_string(a.isAp) + " sub" + std::to_string(a.subStream));
    return true;
  }
  void RemoteOperationSendDataToDeviceCommand(int ch, int cmd) override {
    log("command " + std::to_string(ch) + " " + std::to_string(cmd));
  }
  void RemoteSendDeviceSearchAP(int ch) override { log("searchAP " + std::to_string(ch)); }
  void TurnRemoteGetDeviceWiFiList(int ch, int ct) override {
    log("turnList " + std::to_string(ch) + " " + std::to_string(ct));
  }
  void VTLGetAPWifiList(int ch, const std::string& u, const std::string& p) override {
    log("vtlList " + std::to_string(ch) + " " + u + " [" + p + "]");
  }
  void setOutFrameStaus(bool on, int ch) override { log("outFrame " + std::to_string(on) + " " + std::to_string(ch)); }
  void QLKLanSearchDeviceWithConstyle(int c) override { log("lan " + std::to_string(c)); }
  void QLKLanSearchAllDeviceWithConstyle(int c) override { log("lanAll " + std::to_string(c)); }
  int VTLSearchDeviceWithDeviceType(int t, int ms) override {
    log("vtl " + std::to_string(t) + " " + std::to_string(ms));
    return 0;
  }
  // Only the first id is written, so a list of three reads the same as a list of one; an empty
  // list logs "media " alone.
  int sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids) override {
    log("media " + (ids.empty() ? "" : ids[0]));
    return 0;
  }
  // Each setter replaces the delegate before it and logs nothing. The references are weak, so the
  // record does not keep a page alive, and a test must check what lock() gives once the page may
  // have gone.
  void setLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate> d) override { lan = d; }
  void setCatSearchDelegate(std::weak_ptr<QLKNimbrelCatSearchDelegate> d) override { cat = d; }
  void setVTLSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate> d) override { vtl = d; }
  void setVTLDeviceInfoDelegate(std::weak_ptr<VTLGetDeviceInfoDelegate>) override {}
  void setAPNetModeDelegate(std::weak_ptr<QLKAPNetModeDelegate> d) override { apMode = d; }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override { vtlSet = d; }
  void setConnectionDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override { connection = d; }
  void setTextDataDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { textData = d; }

  // `mu_` does not cover these delegates, only `calls_`.
  std::weak_ptr<QLKLanSearchDelegate> lan;
  std::weak_ptr<QLKNimbrelCatSearchDelegate> cat;
  std::weak_ptr<VTLDeviceSearchDelegate> vtl;
  std::weak_ptr<QLKAPNetModeDelegate> apMode;
  std::weak_ptr<VTLSETDEVICEDelegate> vtlSet;
  std::weak_ptr<nbrNetWorkHelpDelegate> connection;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;

 private:
  void log(const std::string& s) {
    std::lock_guard lock(mu_);
    calls_.push_back(s);
  }
  std::mutex mu_;
  std::vector<std::string> calls_;  // guarded by mu_
};

// Records the pages opened by name and stands a named placeholder in for each.
class RecordingUi : public ShellUiPort {
 public:
  // The opening is recorded before the factory is asked, so `wasOpened` holds whichever page is
  // made. A factory that returns null for a name falls back to the placeholder, so a factory need
  // handle only the names its test cares about.
  std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) override {
    opened.push_back({name, params});
    if (factory)
      if (auto vc = factory(name, params)) return vc;
    return std::make_shared<ShellNamedScreen>(name, params);
  }
  // Of the properties only "DeviceNum" is kept; without it the line ends in the space after the
  // event name.
  void track(const std::string& event, const Json::Value& props) override {
    tracked.push_back(event + " " + props["DeviceNum"].asString());
  }
  struct Opened {
    std::string name;
    Json::Value params;
  };
  std::vector<Opened> opened;
  std::vector<std::string> tracked;
  // Optional: while it is empty, every name opens a placeholder.
  std::function<std::shared_ptr<UIViewController>(const std::string&, const Json::Value&)> factory;
  bool wasOpened(const std::string& name) const {
    for (const auto& o : opened)
      if (o.name == name) return true;
    return false;
  }
};

class WifiTest : public tk::UIKitTest {
 protected:
  WifiTest() {
    sdk = std::make_shared<RecordingWifiSdk>();
    WifiDeviceSdk::install(sdk);
    ui = std::make_shared<RecordingUi>();
    app = std::make_shared<AppDelegate>(nullptr, nullptr, ui, nullptr);
    AppDelegate::setShared(app);
    auto& d = NSUserDefaults::standardUserDefaults();
    std::string host = web.url("").substr(7);
    if (!host.empty() && host.back() == '/') host.pop_back();
    // The three services share one server, so `requestsTo` counts a path whichever service it was
    // meant for.
    for (const char* k : {"deviceService", "otherService", "ThirdService"}) d.setObject(host, k);
    d.setObject("en", "languages");
    d.setBool(true, "netCon");
    AccountSessionStore::setUserSession("sid-1");
    wifitest::pinHomeWifi();
    wifisig::setDatagramOut(air);
    // Must be read before the change below, or the destructor would give back 0.5 instead of the
    // volume found.
    volume_ = QLKSystemSoundHelper::shareQLKSystemSoundHelper().getVolume();
    // Pages raise the volume; each test starts from the same one, and gives back the one it found.
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolumeWithValue(0.5f);
  }
  ~WifiTest() override {
    if (nav) nav->setViewControllers({}, false);
    nav.reset();
    ProgressHUD::dismiss();
    runUntilIdle();
    wifisig::setDatagramOut(nullptr);
    WifiDeviceSdk::install(nullptr);
    AppDelegate::setShared(nullptr);
    tv::NetworkInfo::unpin();
    HVDeviceManager::deviceManagerDealloc();
    NSNotificationCenter::defaultCenter().removeAllObservers();
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().changeVolumeWithValue(volume_);
  }

  // `page` on a navigation stack on the key window, below a placeholder root.
  void show(const std::shared_ptr<UIViewController>& page) {
    // The root leaves a screen to go back to: once the page is popped, `top` gives
    // "DEMOHomeViewController".
    auto root = std::make_shared<ShellNamedScreen>("DEMOHomeViewController", Json::Value());
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  // Empty until `show` has been called.
  std::string top() const { return nav ? shellScreenName(nav->topViewController()) : ""; }
  long requestsTo(const std::string& path) {
    long n = 0;
    for (const auto& r : web.requests()) n += r.path == path;
    return n;
  }
  // The result must be checked by the caller, since running out of time does not fail the test
  // here.
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) {
    return foundation().runUntil(done, limitMs);
  }
  // Empty for a missing or hidden HUD, and also for one shown without text.
  std::string hudText() {
    auto h = ProgressHUD::shared();
    return h && h->label && !h->isHidden() ? h->label->text() : "";
  }

  float volume_ = 0;
  tk::HttpServer web;
  std::shared_ptr<SignalRecorder> air = std::make_shared<SignalRecorder>();
  std::shared_ptr<RecordingWifiSdk> sdk;
  std::shared_ptr<RecordingUi> ui;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
};

}  // namespace wifitest
