// What the live page's tests share: a facade and a device port that record what the page asks of them (from
// any thread), device records, the page pushed over a root screen as the home list does, and toast checks.
#pragma once

#include <gtest/gtest.h>
#include <json/value.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>

#include "app/devices/HVDeviceManager.h"
#include "app/live/HVLiveFacade.h"
#include "app/live/HVVideoViewController.h"
#include "app/live/LiveKeys.h"
#include "app/live/LiveTileRecord.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/shell/QLKImageHelper.h"
#include "app/uikit/ProgressHUD.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/TwinkleView.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/secure_store.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/image.h"
#include "platform/uikit/progress_hud.h"
#include "platform/uikit/window.h"
#include "testkit/account/fake_web_services.h"
#include "testkit/foundation/http_server.h"
#include "testkit/foundation/off_main_gate.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

#include "testkit/uikit/view_dump.h"

namespace livetest {

// Records what the screen asks of the facade; connects succeed without a device.
class RecordingFacade : public HVLiveFacade {
 public:
  // Hands out a copy made under lock_, so a test can walk the record while background threads keep
  // adding to it. The copy does not grow; a later look needs a new call.
  std::vector<std::string> calls() {
    std::lock_guard<std::mutex> g(lock_);
    return calls_;
  }
  void clear() {
    std::lock_guard<std::mutex> g(lock_);
    calls_.clear();
  }
  // Compares whole entries, not prefixes: "op 1 3 1" does not match "op 1 3 10". It reads through
  // calls(), which takes lock_ itself, so it must not be called with the lock held.
  bool has(const std::string& call) {
    auto c = calls();
    return std::find(c.begin(), c.end(), call) != c.end();
  }
  // The roles are weak pointers, so the recorder does not keep a page alive once the test and the
  // navigation stack have dropped it. set() and releaseRolesHeldBy() write them under lock_.
  std::weak_ptr<nbrNetWorkHelpDelegate> nwh;
  std::weak_ptr<nbrNetWorkHelpTextDataDelegate> nwtd;
  std::weak_ptr<VTLSETDEVICEDelegate> vtl;
  // The answer checknLocalChannelExistConnect() gives for any channel; a test that needs a channel
  // to look open sets it first.
  bool channelStillOpen = false;

  // An entry reads "connect 1 AB100001 ch1": family code, device number, channel. Returning true
  // reports nothing back to the page; a test plays the connection's outcome itself through
  // ConnectMessageCallBackMath.
  bool connect(const QLKConnectArgs& a) override {
    add("connect " + std::to_string(a.devType) + " " + a.deviceNbrNumber + " ch" + std::to_string(a.nLocalChannel));
    return true;
  }
  // add() returns nothing, so the comma operator records first and then yields the result. The
  // same form is used below wherever a recorded call has to answer.
  bool disconnect(int ch) override { return add("disconnect " + std::to_string(ch)), true; }
  // While a test holds offMain closed, the entry is not written yet, so "disconnect 1" appears
  // once the gate lets the call through. The second argument is not recorded.
  bool disconnect(int ch, uint64_t) override {
    offMain.pass();  // the exit's disconnections run on a pooled queue
    return disconnect(ch);
  }
  // Answers without an entry, so the page's checks do not disturb tests that compare the complete
  // record.
  bool checknLocalChannelExistConnect(int, const std::string&) override { return channelStillOpen; }
  void setVideoView(const std::shared_ptr<UIView>&, int ch) override { add("setVideoView " + std::to_string(ch)); }
  void hiddenOpenGLView(int ch) override { add("hiddenOpenGLView " + std::to_string(ch)); }
  void RemoteChangeGlViewFrame(CGRect, int ch) override { add("RemoteChangeGlViewFrame " + std::to_string(ch)); }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    add("op " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void RemoteOperationSendDataToDeviceCommand(int ch, int cmd) override {
    add("textChat " + std::to_string(ch) + " " + std::to_string(cmd));
  }
  void getBasicInfoRemoteOperation(int ch, int type) override {
    add("basic " + std::to_string(ch) + " " + std::to_string(type));
  }
  void RemoteOperationSendDataToDevicenLocalChannel(int ch, bool onlyKey) override {
    add("frames " + std::to_string(ch) + (onlyKey ? " key" : " full"));
  }
  void QLKSendOperation(int ch, int type, int cmd) override {
    add("qlk " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd));
  }
  void VTLGetDeviceInfo(int ch, const std::string& user, const std::string&) override {
    // The relay library answers it on the calling thread, up to its time-out: never on the main loop.
    if (tv::RunLoop::main().isMainThread()) ++vtlInfoOnMain;
    add("vtlInfo " + std::to_string(ch) + " " + user);
  }
  // Atomic because VTLGetDeviceInfo raises it on whatever thread calls it while the test thread
  // reads it. It counts instead of failing on the spot, so the test can assert zero after the call
  // has landed.
  std::atomic<int> vtlInfoOnMain{0};
  void VTLSendOnlykeyframeChannel(int ch, int key) override {
    add("vtlKey " + std::to_string(ch) + " " + std::to_string(key));
  }
  void QLKSendOperationText(int ch, int type, const std::string& text, int, const std::string&, const std::string&,
                            const std::string&) override {
    add("qlkText " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
  }
  // The point is read out of the JSON rectangle: x 1021, y 954 and command 192 on channel 1 give
  // "zone 1 1021 954 192". A missing coordinate reads as null, which converts to 0.
  void VTLSet3DTouchChannel(int ch, const std::string&, const std::string&, const Json::Value& rect, int cmd) override {
    add("zone " + std::to_string(ch) + " " + std::to_string(rect["x"].asInt()) + " " +
        std::to_string(rect["y"].asInt()) + " " + std::to_string(cmd));
  }
  void remoteOperationDeviceLocationInfo(int ch, int x, int y, int, int, int, const std::string&,
                                         const std::string&) override {
    add("location " + std::to_string(ch) + " " + std::to_string(x) + " " + std::to_string(y));
  }
  // The three ways to change a device's login have their own words, modifyConnect, modifyRelay and
  // modifyClassic, so an entry shows which route the page chose as well as the name and password
  // it sent.
  bool TurnRemoteSetToModifyDeviceInfo(int ch, const std::string& u, const std::string& p, int, const std::string&,
                                       const std::string&, const std::string&) override {
    return add("modifyConnect " + std::to_string(ch) + " " + u + " " + p), true;
  }
  void VTLModifyDevPwd(int ch, const std::string& u, const std::string&, const std::string& p) override {
    add("modifyRelay " + std::to_string(ch) + " " + u + " " + p);
  }
  bool RemoteSetToModifyDeviceInfo(int ch, const std::string& u, const std::string& p, const std::string&) override {
    return add("modifyClassic " + std::to_string(ch) + " " + u + " " + p), true;
  }
  // Accepted and dropped, like the other empty setters below: the tests call the page's callbacks
  // directly instead of going through a stored delegate.
  void setQlkModifyDeviceInfoDelegate(std::weak_ptr<QLKModifyDeviceInfoDelegate>) override {}
  void VTLDeviceOpenChangeStreamWithChannel(int ch, const std::string&, const std::string&,
                                            const Json::Value& params) override {
    add("vtlQuality " + std::to_string(ch) + " " + params["MobileQuality"].asString());
  }
  int VTLDeviceCloseStreamWithChannel(int ch) override { return add("vtlClose " + std::to_string(ch)), 0; }
  int VTLDeviceOpenStreamWithChannel(int ch, int sub, int) override {
    return add("vtlOpen " + std::to_string(ch) + " " + std::to_string(sub)), 1;
  }
  int VTLOpenChatStreamWithChannel(int ch) override { return add("vtlTalkOpen " + std::to_string(ch)), 1; }
  int VTLCloseChatStreamWithChannel(int ch) override { return add("vtlTalkClose " + std::to_string(ch)), 1; }
  void RemotePTZ(int ch, int cmd, int) override { add("ptz " + std::to_string(ch) + " " + std::to_string(cmd)); }
  void LTVStartPTZ(int ch, int type, int) override {
    add("ltvStart " + std::to_string(ch) + " " + std::to_string(type));
  }
  void LTVStopPTZ(int ch, int type) override { add("ltvStop " + std::to_string(ch) + " " + std::to_string(type)); }
  void setCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate>) override {}
  void setVideoDelegate(std::weak_ptr<nbrNetWorkHelpVideoDelegate>) override {}
  void updateDevicePassword(const std::string& p, int ch) override {
    add("updatePassword " + std::to_string(ch) + " " + p);
  }
  void RemoteOperationSendDataToDeviceStr(int ch, int type, const std::string& text) override {
    add("opText " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
  }
  void getSDInforWith(int ch, int type) override { add("sdInfo " + std::to_string(ch) + " " + std::to_string(type)); }
  void remoteOperationDeviceInfo(int ch, int type, const std::string& text) override {
    add("infoText " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
  }
  void remoteOperationSetSensitivityDevice(int ch, int type, const std::string& text) override {
    add("sensText " + std::to_string(ch) + " " + std::to_string(type) + " " + text);
  }
  void VTLGetDncutImage(int ch, const std::string&, const std::string&) override {
    add("dncutGet " + std::to_string(ch));
  }
  void VTLSetDncutImage(int ch, const Json::Value& params, const std::string&, const std::string&) override {
    add("dncutSet " + std::to_string(ch) + " " + params["LightMode"].asString());
  }
  void startWithCaptureImage(int ch) override { add("capture " + std::to_string(ch)); }
  void operationPlayVideo(bool start, int ch) override {
    add(std::string("record ") + (start ? "start " : "stop ") + std::to_string(ch));
  }
  // The brackets make an empty text visible: the siren's start is recorded as "cat 1 1055 []", not
  // as an entry with a trailing blank.
  void remoteOperationDeviceInfoCat(int ch, int type, const std::string& text) override {
    add("cat " + std::to_string(ch) + " " + std::to_string(type) + " [" + text + "]");
  }
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int cmd, int connectType, const std::string& number,
                                        const std::string&, const std::string&) override {
    add("qlkNoNeed " + std::to_string(ch) + " " + std::to_string(type) + " " + std::to_string(cmd) + " " +
        std::to_string(connectType) + " " + number);
  }
  void VTLSetCloseAlarmLight(int ch, const std::string&, const std::string&, bool open) override {
    add("vtlLightOff " + std::to_string(ch) + (open ? " open" : " close"));
  }
  void VTLGetAlarmLightStatus(int ch, const std::string&, const std::string&) override {
    add("vtlLight " + std::to_string(ch));
  }
  void VTLPrivacyHideGetParam(int ch, const std::string&, const std::string&) override {
    add("maskGet " + std::to_string(ch));
  }
  void VTLPrivacyHideSetParam(int ch, const Json::Value& params, const std::string&, const std::string&) override {
    add("maskSet " + std::to_string(ch) + " " + (params["bEnable"].asBool() ? "on" : "off"));
  }
  // Returns a copy under the lock, because a test may replace the list with setHelpers() while the
  // page's timer is at work.
  Json::Value getHelpNBRNO() override {
    std::lock_guard<std::mutex> g(lock_);
    return helpers;
  }
  void QLKOrderRealtimeMediaData(bool wanted, int ch) override {
    add(std::string("order ") + (wanted ? "on " : "off ") + std::to_string(ch));
  }
  void setVideoManagerIsPlayBackWithChannel(int ch, bool on) override {
    add("playback " + std::to_string(ch) + (on ? " on" : " off"));
  }
  Json::Value helpers{Json::arrayValue};  // guarded by lock_
  void setHelpers(const Json::Value& list) {
    std::lock_guard<std::mutex> g(lock_);
    helpers = list;
  }
  int BizAccSendPush(int type, const std::string& text) override {
    add("push " + std::to_string(type) + " " + text);
    return 0;
  }
  // The second parameter g is the gateway delegate here, not the lock guard that carries this name
  // in the other methods. set() takes the lock for each slot by itself.
  void setAccountGatewayDelegates(std::weak_ptr<QLKOnPushRespDelegate> r,
                                  std::weak_ptr<QLKAccountGatewayDelegate> g) override {
    set(pushResp, r);
    set(gateway, g);
  }
  std::weak_ptr<QLKOnPushRespDelegate> pushResp;
  std::weak_ptr<QLKAccountGatewayDelegate> gateway;
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override { set(nwh, d); }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override { set(nwtd, d); }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override { set(vtl, d); }
  // Closed by a test, it holds a listener named from a pooled thread (bounded): the test decides when it lands.
  tk::OffMainGate offMain;
  // owner_before compares the owning control blocks, so a role and the page can be matched
  // although their pointer types differ, and even after the page has expired, when lock() would
  // give null. Neither ordered before the other means the same owner. A role that another page has
  // taken meanwhile has a different owner and stays.
  void releaseRolesHeldBy(const std::weak_ptr<void>& page) override {
    std::lock_guard<std::mutex> g(lock_);
    const auto held = [&](const auto& role) { return !role.owner_before(page) && !page.owner_before(role); };
    if (held(nwh)) nwh.reset();
    if (held(vtl)) vtl.reset();
  }
  void setQlkAudioDelegate(std::weak_ptr<QLKAudioDelegate>) override {}
  void setQlkVTLAudioDelegate(std::weak_ptr<QLKVTLAudioDelegate>) override {}
  void setQlkVideoDelegate(std::weak_ptr<qlkVideoSaveDelegate>) override {}

 private:
  // The order of the record is the order in which callers get the lock. Tests that compare
  // complete lists therefore rely on the page making those calls one after another.
  void add(const std::string& s) {
    std::lock_guard<std::mutex> g(lock_);
    calls_.push_back(s);
  }
  template <typename T>
  void set(std::weak_ptr<T>& slot, std::weak_ptr<T> d) {
    // The gate comes before the lock. Waiting at a closed gate with lock_ held would block calls()
    // and has() on the test's thread, and the test could not go on to open it.
    offMain.pass();
    std::lock_guard<std::mutex> g(lock_);
    slot = std::move(d);
  }
  // Guards calls_, helpers and the delegate slots. The mutex is not recursive: a method that holds
  // it must not call add(), calls(), has() or set().
  std::mutex lock_;
  std::vector<std::string> calls_;
};

// The tiles and the multi-screen bars reach the device through the port: their calls go to the same record,
// in the facade's words.
class RecordingPort : public HVLiveDevicePort {
 public:
  explicit RecordingPort(std::shared_ptr<RecordingFacade> f) : f_(std::move(f)) {}
  // Writes the view entry before the connect entry, so a tile that connects with a view leaves
  // "setVideoView 1" followed by "connect ...". A connect without a view leaves the second one
  // alone.
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& a) override {
    if (a.showView) f_->setVideoView(a.showView, a.nLocalChannel);
    return f_->connect(a);
  }
  bool disconnect(int ch) override { return f_->disconnect(ch); }
  // Answers success without an entry; this and the empty overrides of the port add nothing to the
  // record.
  bool sendSelfDataOnceFromBC(const uint8_t*, int, const std::string&, int) override { return true; }
  void changeSingleVideoConnectStatus(bool) override {}
  void updateConnectVideoViewFrame(int, CGRect) override {}
  void RemoteChangeGlViewFrame(CGRect r, int ch) override { f_->RemoteChangeGlViewFrame(r, ch); }
  void RemoteOperationSendDataToDevicenLocalChannel(int ch, bool only) override {
    f_->RemoteOperationSendDataToDevicenLocalChannel(ch, only);
  }
  // The facade's method returns nothing while the port's must return a number, hence the comma and
  // the 0.
  int VTLSendOnlykeyframeChannel(int ch, int key) override { return f_->VTLSendOnlykeyframeChannel(ch, key), 0; }
  // The speed is passed on but the facade leaves it out of its entry, so a turn to the right reads
  // "ptz 1 4" whatever its speed. The unnamed argument is dropped here.
  void RemoteYTOperationSendDataToDevice(int ch, int, int command, int speed) override {
    f_->RemotePTZ(ch, command, speed);
  }
  // Leaves no entry. The "qlkNoNeed" entries that tests look for come from the facade's method of
  // the same name.
  void QLKNoNeedConnectSendIPCOperation(int, int, int, int, const std::string&, const std::string&,
                                        const std::string&) override {}
  void LTVStartPTZ(int ch, int type, int speed) override { f_->LTVStartPTZ(ch, type, speed); }
  void LTVStopPTZ(int ch, int type) override { f_->LTVStopPTZ(ch, type); }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    f_->RemoteOperationSendDataToDevice(ch, type, cmd);
  }
  void setQLKNimbrelSDKCaptureDelegate(std::weak_ptr<QLKNimbrelSDKCaptureDelegate>) override {}

 private:
  std::shared_ptr<RecordingFacade> f_;
};

// A device record as the page receives it. constyle picks the family: "0" connects with type 1,
// "3" with 2 and "1" with 3. The permission "0" stands for an own device; tests overwrite it with
// "1" for a shared one. An empty password brings up the default-password prompt after a
// connection.
inline Json::Value device(const std::string& number, const std::string& constyle, const std::string& password = "pw") {
  Json::Value d(Json::objectValue);
  d["deviceGuid"] = number;
  d["deviceName"] = "Front door";
  d["deviceUsername"] = "admin";
  d["devicePassword"] = password;
  d["constyle"] = constyle;
  d["permission"] = "0";
  return d;
}

// SetUp() and TearDown() can also be called in the middle of a test: many tests loop over cases
// and run the pair between them, which gives the next case a new facade, an empty record and a new
// page.
class LiveScreen : public tk::UIKitTest {
 protected:
  void SetUp() override {
    facade = std::make_shared<RecordingFacade>();
    // Facade and port share one recorder, so calls that go through either of them end up in a
    // single ordered list.
    HVLiveFacade::install(facade);
    HVLiveDevicePort::install(std::make_shared<RecordingPort>(facade));
  }
  void TearDown() override {
    // Order matters. The window and the members let go of the page first and the loop then runs
    // out its remaining work, all while the recorder is still installed to take the calls a
    // closing page makes. The shared video manager is emptied next, and the facade and port are
    // removed last. A test that never opened a page has no nav to detach.
    if (nav) window()->setRootViewController(nullptr);
    nav.reset();
    screen.reset();
    runUntilIdle();
    QLKAllConnectViewController::shareAllVideoManageVC()->realeseAllObject();
    HVLiveFacade::install(nullptr);
    HVLiveDevicePort::install(nullptr);
  }
  // Pushes the screen over a root screen, as the home list does.
  void open(const Json::Value& record, Json::Value entries = Json::Value(Json::objectValue)) {
    // entries is passed by value, so the caller's object is not changed. Its other keys, such as
    // isDirect or alarmVideo, reach the page next to the record.
    entries["deviceModel"] = record;
    screen = std::make_shared<HVVideoViewController>(entries);
    auto root = std::make_shared<BaseViewController>();
    // The application's navigation look is set by the first navigation controller that loads: load one
    // first, so every test draws the bars alike whatever ran before it.
    DEMONavigationController::withRoot(nullptr)->view();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    // The root settles before the push, so the page appears over a finished screen. The push is
    // not animated, which puts it on top without a transition to wait for.
    runUntilIdle();
    nav->pushViewController(screen, false);
    runUntilIdle();
    // The tile connects from a background queue: let that call land before a test watches the facade.
    runUntil(
        [&] {
          // A prefix test: rfind with position 0 can match at the start only, so "disconnect 1"
          // does not count. The wait's result is not checked; if no connect comes within two
          // seconds the test goes on and its own checks fail.
          for (const auto& c : facade->calls())
            if (c.rfind("connect ", 0) == 0) return true;
          return false;
        },
        2000);
  }
  bool runUntil(const std::function<bool()>& done, int64_t limitMs = 10000) {
    return foundation().runUntil(done, limitMs);
  }
  // Asks the page afresh at each call, since the tile can be replaced while the page lives. Null
  // without a page; tests that need one check it first.
  std::shared_ptr<HVVideoView> tile() { return screen ? screen->currentTile() : nullptr; }
  std::string setting(const char* key) { return NSUserDefaults::standardUserDefaults().stringForKey(key); }
  // A facade callback from a library thread, then the main loop's share of it.
  void fromLibrary(const std::function<void()>& call) {
    // The thread is joined before the loop runs, so the callback has returned by then and what it
    // posted to the main loop is carried out next. The call must not wait for the main loop
    // itself: this thread is blocked in join() and the two would hang.
    std::thread t(call);
    t.join();
    runUntilIdle();
  }
  // For calls the page makes from a background queue. Where the page calls the facade directly,
  // tests use has() without waiting.
  bool waitCall(const std::string& c) {
    return runUntil([&] { return facade->has(c); }, 2000);
  }

  std::shared_ptr<RecordingFacade> facade;
  // The test's own reference keeps the page alive after it has been popped, so its state can still
  // be inspected; TearDown() lets go of it.
  std::shared_ptr<HVVideoViewController> screen;
  std::shared_ptr<DEMONavigationController> nav;
};

// Joins the details text and the main text of each HUD in the window. toasted() compares the
// joined string for equality, so it finds a message that stands in one of the two labels while the
// other is empty.
inline std::vector<std::string> toastTexts(const std::shared_ptr<UIWindow>& w) {
  std::vector<std::string> out;
  for (const auto& h : tk::findAll<ProgressHUDView>(w)) out.push_back(h->detailsLabel()->text() + h->label()->text());
  return out;
}
// Looks at the window as it is now and does not wait; run the loop first. The key is looked up in
// the current language, so the check holds in any of them.
inline bool toasted(const std::shared_ptr<UIWindow>& w, const std::string& key) {
  for (const auto& t : toastTexts(w))
    if (t == NSLocalizedString(key)) return true;
  return false;
}

// A relay device's quality steps: the stream it is on, the one chosen, and what reaches the device.
struct QualityStep {
  int from, to;
  std::vector<std::string> sent;
};
// The steps form a ring, each starting where the one before ended. From 1 to 2 the stream stays
// open and a parameter changes. From 2 to 3 it is closed and opened again as stream 2. From 3 to 1
// the change back to stream 1 needs the quality sent after the opening.
inline const QualityStep kRelayQualitySteps[] = {{1, 2, {"vtlQuality 1 MIDDLE"}},
                                                 {2, 3, {"vtlClose 1", "vtlOpen 1 2"}},
                                                 {3, 1, {"vtlClose 1", "vtlOpen 1 1", "vtlQuality 1 HIGH"}}};

}  // namespace livetest
