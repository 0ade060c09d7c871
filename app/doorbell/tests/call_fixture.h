// What the call screen's tests share: a recorder of the facade's calls (it holds the recording roles and
// reports a stopped recording at once, as the facade does), a device port that connects nothing, and the call
// screen of door bell "M100001" in a navigation controller on the virtual main loop, with a web service for its
// configuration record.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "BizAccSDK/AccountSessionStore.h"
#include "app/devices/HVDeviceManager.h"
#include "app/doorbell/BellCallFacade.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/doorbell/QLKBellSoundHelper.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "app/uikit/QLAlertView.h"
#include "app/video/tests/call_page_checks.h"
#include "app/video/tests/quiet_port.h"
#include "platform/audio/av_audio_session.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/sandbox.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/foundation/url_engine.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace calltest {

inline constexpr const char* kBell = "M100001";

// What the screen asks of the facade, in order ("op 1 3 1", "send 1100 2", "voice 3 -4.3", ...).
class RecordingBellFacade : public BellCallFacade {
 public:
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(mu_);
    return calls_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(mu_);
    calls_.clear();
  }
  size_t count(const std::string& c) {
    auto all = calls();
    return size_t(std::count(all.begin(), all.end(), c));
  }
  std::vector<double> tones(int type) {
    std::lock_guard<std::mutex> g(mu_);
    std::vector<double> out;
    for (const auto& [t, tone] : tones_)
      if (t == type) out.push_back(tone);
    return out;
  }
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    add(d.expired() ? "nwh none" : "nwh set");
    std::lock_guard<std::mutex> g(mu_);
    connection = d;
  }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    add(d.expired() ? "ntd none" : "ntd set");
    std::lock_guard<std::mutex> g(mu_);
    textData = d;
  }
  std::shared_ptr<nbrNetWorkHelpDelegate> nbrNWHDelegate() override {
    std::lock_guard<std::mutex> g(mu_);
    return connection.lock();
  }
  std::shared_ptr<nbrNetWorkHelpTextDataDelegate> nbrNWTDDelegate() override {
    std::lock_guard<std::mutex> g(mu_);
    return textData.lock();
  }
  void setBellDelegate(std::weak_ptr<BellSendSoundDelegate>) override {}
  bool disconnect(int ch) override { return add("disconnect " + std::to_string(ch)), true; }
  void QLKSendOperation(int ch, int type, int cmd) override {
    add("send " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    add("op " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void QLKBellChangeSoundChannel(int, int type, double tone) override {
    std::lock_guard<std::mutex> g(mu_);
    tones_.emplace_back(type, tone);
    calls_.push_back("voice " + std::to_string(type));
  }
  void hiddenOpenGLView(int) override {}
  void RemoteSetGlViewFrame(int) override {}
  void showVideoAfterHiddenStaus(bool hidden, int ch) override {
    add(std::string(hidden ? "video hidden " : "video shown ") + std::to_string(ch));
  }
  // Returns at once without reporting, as the facade does for a file it cannot read.
  void bellStartSendSoundWavPath(const std::string& path, bool closeTalk) override {
    add("wav " + path.substr(path.rfind('/') + 1) + (closeTalk ? " close" : " keep"));
  }
  void bellStopSendSound() override {}
  void setIsSendSound(bool on) override { add(on ? "isSendSound on" : "isSendSound off"); }
  void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate> d) override {
    std::lock_guard<std::mutex> g(mu_);
    capture = d;
  }
  void setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate> d) override {
    std::lock_guard<std::mutex> g(mu_);
    videoSave = d;
  }
  void setVideoDelegate(std::weak_ptr<nbrNetWorkHelpVideoDelegate> d) override {
    std::lock_guard<std::mutex> g(mu_);
    video = d;
  }
  // A start is confirmed on the main queue; a stop reports `recordingFile` (a file the test wrote) before it
  // returns.
  void operationPlayVideo(bool start, int ch) override {
    add(std::string(start ? "record on " : "record off ") + std::to_string(ch));
    std::weak_ptr<nbrNetWorkHelpVideoDelegate> v;
    std::weak_ptr<qlkVideoSaveDelegate> save;
    std::string file;
    {
      std::lock_guard<std::mutex> g(mu_);
      v = video;
      save = videoSave;
      file = recordingFile;
    }
    if (start) {
      dispatch_async(dispatch_get_main_queue(), [v] {
        if (auto d = v.lock()) d->videoStartCallBack();
      });
    } else if (auto d = save.lock()) {
      d->saveLocalVideoPath(file, "");
    }
  }
  void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate> d) override {
    std::lock_guard<std::mutex> g(mu_);
    audio = d;
  }
  std::shared_ptr<QLKAudioDelegate> qlkAudioDelegate() override { return audioRole(); }
  void RemoteOperationSendDataToDeviceCommand(int ch, int cmd) override {
    add("cmd " + std::to_string(ch) + " " + std::to_string(cmd));
  }
  void getBasicInfoRemoteOperation(int ch, int type) override {
    add("basic " + std::to_string(ch) + " " + std::to_string(type));
  }
  std::shared_ptr<QLKNimbrelSDKCaptureDelegate> captureRole() {
    std::lock_guard<std::mutex> g(mu_);
    return capture.lock();
  }
  std::shared_ptr<QLKAudioDelegate> audioRole() {
    std::lock_guard<std::mutex> g(mu_);
    return audio.lock();
  }
  std::shared_ptr<qlkVideoSaveDelegate> videoSaveRole() {
    std::lock_guard<std::mutex> g(mu_);
    return videoSave.lock();
  }
  void setRecordingFile(const std::string& f) {
    std::lock_guard<std::mutex> g(mu_);
    recordingFile = f;
  }

 private:
  void add(const std::string& c) {
    std::lock_guard<std::mutex> g(mu_);
    calls_.push_back(c);
  }
  std::mutex mu_;
  std::vector<std::string> calls_;                         // guarded by mu_
  std::vector<std::pair<int, double>> tones_;              // guarded by mu_
  std::weak_ptr<nbrNetWorkHelpDelegate> connection;        // guarded by mu_
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> textData;  // guarded by mu_
  std::weak_ptr<QLKNimbrelSDKCaptureDelegate> capture;     // guarded by mu_
  std::weak_ptr<qlkVideoSaveDelegate> videoSave;           // guarded by mu_
  std::weak_ptr<nbrNetWorkHelpVideoDelegate> video;        // guarded by mu_
  std::weak_ptr<QLKAudioDelegate> audio;                   // guarded by mu_
  std::string recordingFile;                               // guarded by mu_
};

// The tile connects nothing in these tests.
using QuietPort = QuietLivePort;

// What the doorbell call pages' fixtures share: the web server the services answer from, the shell, the recording
// facade and the quiet port, and the sound device the test plays on.
class CallRig : public tk::UIKitTest {
 protected:
  // The URL engine on this thread, the stand-ins installed; sounds (ring, shutter, previews) play on the clocked
  // null device of this test.
  void installRig() {
    tk::startUrlEngine(foundation(), web);
    BellCallFacade::install(facade);
    HVLiveDevicePort::install(std::make_shared<QuietPort>());
    savedDevice_ = tv::audio::device();
    tv::audio::setDevice(tv::audio::Device::Null);
    tv::audio::resetSystemSounds();
  }
  // The page's last work runs out, then the stand-ins, the device `guid`'s record and the shell go, and the sound
  // device is the one the test found.
  void releaseRig(const std::string& guid) {
    runUntilIdle();
    runForMs(20);
    runUntilIdle();
    BellCallFacade::install(nullptr);
    HVLiveDevicePort::install(nullptr);
    HVDeviceManager::sharedInstance()->devDict.erase(guid);
    AppDelegate::setShared(nullptr);
    tv::audio::resetSystemSounds();
    tv::audio::setDevice(savedDevice_);
  }

  // `page` pushed on `nav`; over a new stack on `root` (the window's root) when a root is given.
  void pushPage(std::shared_ptr<DEMONavigationController>& nav, const std::shared_ptr<UIViewController>& page,
                const std::shared_ptr<UIViewController>& root) {
    if (root) {
      nav = DEMONavigationController::withRoot(root);
      window()->setRootViewController(nav);
      window()->makeKeyAndVisible();
    }
    nav->pushViewController(page, false);
    runUntilIdle();
  }
  static size_t vibrations() { return callcheck::vibrations(); }
  // A ringing page `show` puts on top of `nav`; the page and its stack go after each case.
  template <class Page>
  callcheck::RingingPage ringingPage(std::function<void()> show, std::shared_ptr<Page>& screen,
                                     std::shared_ptr<DEMONavigationController>& nav) {
    callcheck::RingingPage page;
    page.show = [show, &nav]() -> std::shared_ptr<UINavigationController> {
      show();
      return nav;
    };
    page.stacked = [&screen] { return screen->isOnNavigationStack(); };
    page.release = [this, &screen, &nav] {
      screen.reset();
      nav.reset();
      runUntilIdle();
    };
    page.runForMs = [this](int ms) { runForMs(ms); };
    return page;
  }

  tk::HttpServer web;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<RecordingBellFacade> facade = std::make_shared<RecordingBellFacade>();
  tv::audio::Device savedDevice_ = tv::audio::Device::OpenAL;
};

class CallScreen : public CallRig {
 public:
  CallScreen() {
    auto& d = NSUserDefaults::standardUserDefaults();
    AccountSessionStore::setUserSession("sid-1");
    d.setObject("en", "languages");
    d.setObject("127.0.0.1:" + std::to_string(web.port()), "ThirdService");
    app = std::make_shared<AppDelegate>();
    app->settings().bellConfigHost = "127.0.0.1:" + std::to_string(web.port());
    AppDelegate::setShared(app);
    Json::Value config(Json::objectValue);
    config["bEnableWdr"] = 0;
    config["nDayNightMode"] = 1;
    web.route("GET", "/ThirdService/doorbell/config4APP", tk::webOk(Json::FastWriter().write(config)));
    // The URL engine starts on the main thread, as in the application, before the configuration request leaves
    // from a global queue (the TLS library keeps per-thread state of the thread that starts it).
    installRig();
    HVBellPushAlarmViewController::alertNoticeShown() = false;
    auto record = std::make_shared<DeviceInfoModel>();
    record->deviceGuid = kBell;
    record->setDeviceName(std::string("Porch bell"));
    record->battery = "60";
    record->constyle = "1";
    record->permission = "0";
    HVDeviceManager::sharedInstance()->devDict[kBell] = record;
  }
  ~CallScreen() override {
    if (screen) NSNotificationCenter::defaultCenter().removeObserver(screen.get());
    screen.reset();
    nav.reset();
    // The screen (and the sounds it holds) goes with this test, whoever still holds the window.
    window()->setRootViewController(nullptr);
    ProgressHUD::dismiss();
    QLKBellSoundHelper::shareBellSoundHelper().stopSound();
    releaseRig(kBell);
    std::error_code ec;
    std::filesystem::remove_all(tv::sandbox::documents() + "/BellAlarmRecordSound", ec);
  }

  void show(bool live) {
    Json::Value p(Json::objectValue);
    p["isLive"] = live;
    p["alarmDict"]["dguid"] = kBell;
    screen = HVBellPushAlarmViewController::make(p);
    pushPage(nav, screen, std::make_shared<UIViewController>());
  }
  bool onTop() const { return nav && nav->topViewController() == screen; }
  void connected() {
    screen->ConnectMessageCallBackMath("", 1, 1);
    screen->OutVideoFrameDataCallBack(1);
    runUntilIdle();
  }
  void reply(int code, int result) {
    Json::Value d(Json::objectValue);
    d["result"] = result;
    screen->turnNetWorkHelpTextChatCallBack(1, code, d);
    runUntilIdle();
  }
  void tap(const std::shared_ptr<UIButton>& b) {
    b->sendActionsForControlEvents(UIControlEventTouchUpInside);
    runUntilIdle();
  }
  long status() { return long(NSUserDefaults::standardUserDefaults().objectForKey("bellStatus").asInt64()); }

  std::shared_ptr<HVBellPushAlarmViewController> screen;
  std::shared_ptr<DEMONavigationController> nav;
};

}  // namespace calltest
