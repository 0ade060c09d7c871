// What the cat-eye screens' tests share: recording stand-ins of the facade, the account session and the lock
// operators that keep the delegates the screens set (so a test answers as the device or the server would), a
// quiet device port for the tiles, a loopback web service, and a fixture that shows a page in a navigation
// controller above a plain root page, on the virtual main loop.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/uikit/QLKSystemSoundHelper.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "app/video/cateye/CatEyeSdk.h"
#include "app/video/cateye/CatEyeServices.h"
#include "app/video/tests/quiet_port.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/progress_hud.h"
#include "sdk/QLKNimbrelSDK.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/core/call_log.h"
#include "testkit/foundation/http_server.h"
#include "testkit/foundation/json_text.h"
#include "testkit/foundation/off_main_gate.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace cattest {

inline constexpr const char* kStream = "C100005";   // a connect-library cat-eye
inline constexpr const char* kClassic = "C200006";  // a classic cat-eye

inline std::string json(const Json::Value& v) { return tk::compactJsonText(v); }

inline Json::Value parse(const std::string& text) { return tk::parsedJsonText(text); }

using tk::CallLog;

// Every facade call as text ("op 1 3 1", "send 1 1100 2", "cat 1 1045 bPirEnable=1", ...).
class RecordingSdk : public CatEyeSdk, public CallLog {
 public:
  std::weak_ptr<nbrNetWorkHelpDelegate> connection;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;
  std::weak_ptr<QLKAudioDelegate> audio;
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> capture;
  std::weak_ptr<QLKNimbrelIPCUpdateDelegate> update;
  std::weak_ptr<qlkVideoSaveDelegate> video;
  bool connected = true;
  bool acceptLogin = true;

  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    log(d.expired() ? "nwh none" : "nwh set");
    connection = d;
  }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    log(d.expired() ? "ntd none" : "ntd set");
    textData = d;
  }
  void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d) override { audio = d; }
  void setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d) override { video = d; }
  void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) override {
    log(d.expired() ? "capture none" : "capture set");
    capture = d;
  }
  // Closed by a test, it holds a listener named from a pooled thread (bounded): the test decides when it lands.
  tk::OffMainGate offMain;
  void setQlkNimbrelIPCUpdateDelegate(std::weak_ptr<QLKNimbrelIPCUpdateDelegate> d) override {
    offMain.pass();
    log(d.expired() ? "update none" : "update set");
    update = d;
  }
  std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate() override { return connection.lock(); }
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate() override { return textData.lock(); }
  std::shared_ptr<QLKAudioDelegate> qlkAudioDelegate() override { return audio.lock(); }
  std::shared_ptr<QLKNimbrelSDKCaptureDelegate> captureDelegate() override { return capture.lock(); }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    log("op " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void RemoteOperationSendDataToDeviceCommand(int ch, int cmd) override {
    log("command " + std::to_string(ch) + " " + std::to_string(cmd));
  }
  void QLKSendOperation(int ch, int type, int cmd) override {
    log("send " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
    if (answerAtOnce) answerAtOnce(ch, type);
  }
  // A device that answers a request before the call that sent it has returned (set: called after each send).
  std::function<void(int ch, int type)> answerAtOnce;
  void remoteOperationDeviceInfoCat(int ch, int type, const std::string& text) override {
    log("cat " + std::to_string(ch) + " " + std::to_string(type) + (text.empty() ? "" : " " + text));
  }
  void getBasicInfoRemoteOperation(int ch, int type) override {
    log("basic " + std::to_string(ch) + " " + std::to_string(type));
  }
  void RemoteOperationAtTextChatSendDataToDevice(int ch, int type) override {
    log("textChat " + std::to_string(ch) + " " + std::to_string(type));
  }
  bool TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& user, const std::string& password, int connectType,
                                       const std::string& loginUser, const std::string& number,
                                       const std::string& oldPassword) override {
    log("login " + std::to_string(ch) + " " + user + " " + password + " " + std::to_string(connectType) + " " +
        loginUser + " " + number + " " + oldPassword);
    return acceptLogin;
  }
  void singleAudioListeningOperationLocalChannel(int ch, int status) override {
    log("listen " + std::to_string(ch) + " " + std::to_string(status));
  }
  void QLKOrderRealtimeMediaData(bool wanted, int ch) override {
    log("realtime " + std::to_string(wanted) + " " + std::to_string(ch));
  }
  void setOutFrameStaus(bool on, int ch) override { log("outFrame " + std::to_string(on) + " " + std::to_string(ch)); }
  bool checknLocalChannelExistConnect(int, const std::string&) override { return connected; }
  bool channelCarriesLiveConnection(int, const std::string&) override { return connected; }
  bool disconnect(int ch) override {
    log("disconnect " + std::to_string(ch));
    return true;
  }
  bool disconnect(int ch, uint64_t) override {
    log("disconnect " + std::to_string(ch));
    return true;
  }
  void deviceUpdateAlready(const std::string& number) override { log("updateAlready " + number); }

  // Answers as the device would, on the calling thread (the screens move to the main queue themselves).
  void reply(int type, const Json::Value& dict, int ch = 1) {
    if (auto d = textData.lock()) d->turnNetWorkHelpTextChatCallBack(ch, type, dict);
  }
  void result(int type, int result) {
    Json::Value d(Json::objectValue);
    d["result"] = result;
    reply(type, d);
  }
  void text(int type, const Json::Value& dict, int ch = 1) {
    if (auto d = textData.lock()) d->nbrNetWorkHelpTextChatCallBack(ch, type, dict);
  }
  void connect(int resultType, const std::string& message = "", int ch = 1) {
    if (auto d = connection.lock()) d->ConnectMessageCallBackMath(message, ch, resultType);
  }
};

class RecordingAccount : public cateye::CatEyeAccount, public CallLog {
 public:
  std::weak_ptr<QLKPushSwitchDelegate> pushSwitch;
  std::weak_ptr<QLKOnPushRespDelegate> pushResp;
  std::weak_ptr<QLKAccountGatewayDelegate> gateway;
  void setPushSwitchDelegate(std::weak_ptr<QLKPushSwitchDelegate> d) override { pushSwitch = d; }
  int updateAlarmPushOn(bool on) override {
    log(on ? "alarm push on" : "alarm push off");
    return 0;
  }
  void setOnPushRespDelegate(std::weak_ptr<QLKOnPushRespDelegate> d) override {
    log(d.expired() ? "resp none" : "resp set");
    pushResp = d;
  }
  void setGatewayDelegate(std::weak_ptr<QLKAccountGatewayDelegate> d) override {
    log(d.expired() ? "gateway none" : "gateway set");
    gateway = d;
  }
  int sendPush(int type, const std::string& text) override {
    log("push " + std::to_string(type) + " " + text);
    return 0;
  }
};

class RecordingLocks : public cateye::CatEyeLocks, public CallLog {
 public:
  std::weak_ptr<cateye::HVGateWayOperationDelegate> delegate() const { return delegate_; }
  std::shared_ptr<DeviceInfoModel> lock, gateway;
  void loginGateWay(const std::shared_ptr<DeviceInfoModel>& l) override {
    lock = l;
    log("login " + (l ? l->deviceUsername() : std::string()));
  }
  void remoteOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& l) override {
    lock = l;
    log("open " + (l ? l->deviceGuid : std::string()));
  }
  void remoteOneSelfOpenLockProgress(const std::shared_ptr<DeviceInfoModel>& l,
                                     const std::shared_ptr<DeviceInfoModel>& g) override {
    lock = l;
    gateway = g;
    log("oneself " + (l ? l->deviceGuid : std::string()) + " " + (g ? g->deviceGuid : std::string()));
  }
  void closePrompts() override { log("close prompts"); }
};

// The tiles connect nothing in these tests.
using QuietPort = QuietLivePort;

class CatEyeTest : public tk::UIKitTest {
 protected:
  CatEyeTest() {
    // The ring and the shutter play on the clocked null device, not the machine's sound.
    tv::audio::setDevice(tv::audio::Device::Null);
    CatEyeSdk::install(sdk);
    cateye::CatEyeAccount::install(account);
    cateye::CatEyeLocks::install(locks);
    HVLiveDevicePort::install(std::make_shared<QuietPort>());
    auto& d = NSUserDefaults::standardUserDefaults();
    AccountSessionStore::setUserSession("sid-1");
    d.setObject("en", "languages");
    d.setObject("user-7", "userId");
    const std::string host = "127.0.0.1:" + std::to_string(web.port());
    for (const char* key : {"ThirdService", "alarmService", "deviceService", "otherService"}) d.setObject(host, key);
    DEMONavigationController::withRoot(std::make_shared<UIViewController>())->view();
    root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
  }
  // Whether the firmware download's dialog shows anywhere on the window, once the main loop has settled.
  bool downloadDialogShown() {
    runUntilIdle();
    return tk::findByText(window(), NSLocalizedString("qlk_downVideo_titile")) != nullptr;
  }
  // A firmware download's dialog through a page pushed over its page (at once or sliding in), the page shown again
  // and the page left, the download going on throughout: `progress(p)` answers the page's poll with p %,
  // `percent()` reads the dialog's figure and `downloading()` the page's own flag.
  void checkTheDownloadDialogFollowsItsPage(bool sliding, const std::function<void(int)>& progress,
                                            const std::function<std::string()>& percent,
                                            const std::function<bool()>& downloading) {
    nav->pushViewController(std::make_shared<UIViewController>(), sliding);
    progress(55);  // the poll's answer, as the cover comes in
    runForMs(1000);
    EXPECT_FALSE(downloadDialogShown()) << "covered, the page takes it along";
    EXPECT_TRUE(downloading()) << "the download goes on";
    nav->popViewControllerAnimated(sliding);
    runForMs(1000);
    EXPECT_TRUE(downloadDialogShown()) << "shown again during the download";
    EXPECT_EQ(percent(), "55%");

    nav->popViewControllerAnimated(sliding);
    progress(60);
    runForMs(1000);
    EXPECT_FALSE(downloadDialogShown()) << "left, nothing of it stays over the pages after";
  }
  ~CatEyeTest() override {
    for (auto& a : tk::findAll<QLAlertView>(window())) a->hide();
    // The pages go while the test's clock is still there: their sound players' threads run on it.
    window()->setRootViewController(nullptr);
    nav.reset();
    root.reset();
    // The ring's sound player is the process's: stopped here, its thread ends before the test's clock does.
    QLKSystemSoundHelper::shareQLKSystemSoundHelper().stopSound();
    ProgressHUD::dismiss();
    runUntilIdle();
    // Web replies still on their way are taken in here, so no page's work outlives the test.
    foundation().runUntil([] { return tv::RunLoop::main().externalWork() == 0; }, 3000);
    runUntilIdle();
    HVDeviceManager::deviceManagerDealloc();
    CatEyeSdk::install(nullptr);
    cateye::CatEyeAccount::install(nullptr);
    cateye::CatEyeLocks::install(nullptr);
    HVLiveDevicePort::install(nullptr);
    tv::audio::setDevice(audioDevice_);
  }

  // A cat-eye record in the device list.
  static std::shared_ptr<DeviceInfoModel> catEye(const std::string& number, const std::string& constyle,
                                                 const std::string& permission = "0") {
    auto m = std::make_shared<DeviceInfoModel>();
    m->deviceGuid = number;
    m->constyle = constyle;
    m->permission = permission;
    m->deviceType = "cateye";
    m->deviceVersion = "V2.3.5295";
    m->setDeviceName(std::string("Hall viewer"));
    m->setDeviceUsername(std::string("admin"));
    m->setDevicePassword(std::string("old1"));
    HVDeviceManager::sharedInstance()->devDict[number] = m;
    return m;
  }

  void push(const std::shared_ptr<UIViewController>& vc) {
    nav->pushViewController(vc, false);
    runUntilIdle();
  }
  bool onTop(const std::shared_ptr<UIViewController>& vc) const { return nav && nav->topViewController() == vc; }
  bool stacked(const std::shared_ptr<UIViewController>& vc) const {
    for (const auto& v : nav->viewControllers())
      if (v == vc) return true;
    return false;
  }
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 5000) {
    return foundation().runUntil(done, limitMs);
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
  // The shared HUD shows (a spinner or a success picture) with this text ("" for none).
  bool hudShows() {
    auto hud = ProgressHUD::shared();
    return hud && hud->window && !hud->window->isHidden() && hud->hud && !hud->hud->isHidden() &&
           hud->hud->alpha() > 0.01;
  }
  std::string hudText() {
    auto hud = ProgressHUD::shared();
    return hud && hud->label ? hud->label->text() : "";
  }
  std::shared_ptr<QLAlertView> alertWithTag(long tag) {
    for (auto& a : tk::findAll<QLAlertView>(window()))
      if (a->tag() == tag && a->isOnShowing()) return a;
    return nullptr;
  }
  std::vector<std::string> queries(const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : web.requests())
      if (r.path == path) out.push_back(r.query);
    return out;
  }
  static Json::Value ok(int result = 1) {
    Json::Value d(Json::objectValue);
    d["result"] = result;
    return d;
  }

  tk::HttpServer web;
  std::shared_ptr<RecordingSdk> sdk = std::make_shared<RecordingSdk>();
  std::shared_ptr<RecordingAccount> account = std::make_shared<RecordingAccount>();
  std::shared_ptr<RecordingLocks> locks = std::make_shared<RecordingLocks>();
  std::shared_ptr<UIViewController> root;
  std::shared_ptr<DEMONavigationController> nav;

 private:
  tv::audio::Device audioDevice_ = tv::audio::device();
};

}  // namespace cattest
