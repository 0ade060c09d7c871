// What the remote playback page's tests share: a device that records what the page asks of it, from whichever
// thread it asks, and a page opened in a navigation stack on the key window for each device kind.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <functional>
#include <mutex>

#include "app/playback/HVPlayBackViewController.h"
#include "app/playback/tests/page_rig.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "app/uikit/ProgressHUD.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/window.h"
#include "sdk/QLKVTLModels.h"
#include "testkit/uikit/golden.h"
#include "testkit/uikit/touch_injector.h"
#include "testkit/uikit/uikit_fixture.h"

namespace playback_test {

struct Sent {
  std::string name;
  int channel = 0;
  int value = 0;
  std::string data;
  Json::Value when;
};

// Records what the page asks of the device, from whichever thread it asks.
class RecordingDevice : public HVPlayBackDevice {
 public:
  int deviceIdCheck = 1;  // 0: a relay-service device number
  bool connected = true;
  // Run by a download's close (the relay close, or the classic handle's), where the player ends its local file;
  // set before the download starts.
  std::function<void()> closing;

  std::vector<Sent> sent() {
    std::lock_guard<std::mutex> l(mu);
    return calls;
  }
  std::vector<Sent> named(const std::string& name) {
    std::vector<Sent> out;
    for (auto& c : sent())
      if (c.name == name) out.push_back(c);
    return out;
  }
  // The names in order, bare commands written as "cmd<N>".
  std::vector<std::string> order() {
    std::vector<std::string> out;
    for (auto& c : sent()) out.push_back(c.name == "command" ? "cmd" + std::to_string(c.value) : c.name);
    return out;
  }
  void clear() {
    std::lock_guard<std::mutex> l(mu);
    calls.clear();
  }

  int checkDeviceID(const std::string&) override { return deviceIdCheck; }
  void setAccuratePlayback(int ch, int v) override { add("accurate", ch, v); }
  void command(int ch, int c) override { add("command", ch, c); }
  void message(int ch, int type, const std::string& d) override { add("message", ch, type, d); }
  void repeated(int ch, int type, const std::string& d, int count) override {
    add("repeated", ch, type * 100 + count, d);
  }
  void storageQuery(int ch) override { add("storage", ch); }
  void basicInfo(int ch) override { add("basic", ch); }
  void play(int ch, const std::string& j) override { add("play", ch, 60, j); }
  void seek(int ch, const std::string& j) override { add("seek", ch, 62, j); }
  void seekFrame(int ch, int f) override { add("seekFrame", ch, f); }
  void playFile(int ch, const Json::Value& e, int y, int m, int d, int index) override {
    add("playFile", ch, index, std::to_string(y * 10000 + m * 100 + d), e);
  }
  void relayFileList(int ch, const std::string& s, const std::string& e) override {
    add("fileList", ch, 0, s + "|" + e);
  }
  void relayDateList(int ch, const std::string& s) override { add("dateList", ch, 0, s); }
  void vodOpen(int ch, const Json::Value& w) override { add("vodOpen", ch, 0, "", w); }
  void vodSkip(int ch, const Json::Value& w) override { add("vodSkip", ch, 0, "", w); }
  void vodClose(int ch) override { add("vodClose", ch); }
  void vodSpeed(int ch, int s) override { add("vodSpeed", ch, s); }
  void catPlayback(int ch, int type, int c) override { add("catPlayback", ch, c, std::to_string(type)); }
  void relayCloseStream(int ch) override { add("closeStream", ch); }
  void relayOpenStream(int ch) override { add("openStream", ch); }
  void hideLive(int) override {}
  void hidePlayback(int) override {}
  void disconnect(int ch) override { add("disconnect", ch); }
  bool channelConnected(int, const std::string&) override { return connected; }
  void takeConnectionRoles(const std::shared_ptr<void>&) override {}
  void takePlaybackRoles(const std::shared_ptr<void>&) override {}
  void dropPlaybackRoles(const void*) override { add("dropPlayback", 0); }
  void dropConnectionRole(const void*) override {}
  void setPlayBackVideoView(const std::shared_ptr<UIView>&, int ch) override { add("playbackView", ch); }
  void addPlayBackView(int ch) override { add("addPlaybackView", ch); }
  void setVideoView(const std::shared_ptr<UIView>&, int ch) override { add("liveView", ch); }
  void setGlViewFrame(int) override {}
  void orderRealtimeMedia(bool on, int ch) override { add("orderMedia", ch, on); }
  void remoteOperation(int ch, int type, int value) override { add("operation", ch, type * 100 + value); }
  void recordLocal(bool start, int ch) override { add("record", ch, start); }
  bool isMp4(int) override { return false; }
  void download(int ch, const std::string& remote, const std::string& save) override {
    add("download", ch, 0, remote + "|" + save);
  }
  void downloadRecord(int ch, const std::string& save, const Json::Value& e, int, int, int, int index) override {
    add("downloadRecord", ch, index, save, e);
  }
  void relayDownOpen(int ch, const std::string& file, int, const std::string& save) override {
    add("relayDown", ch, 0, file + "|" + save);
  }
  void relayDownClose(int ch) override {
    if (closing) closing();
    add("relayDownClose", ch);
  }
  void closeDownloadHandle(int code) override {
    if (closing) closing();
    add("closeDownload", 0, code);
  }
  void takeCaptureRole(const std::shared_ptr<QLKNimbrelSDKCaptureDelegate>&) override {}
  void takeRecordRoles(const std::shared_ptr<qlkVideoSaveDelegate>&,
                       const std::shared_ptr<nbrNetWorkHelpVideoDelegate>&) override {}
  void clearLiveRoles() override {}
  void takeDownloadRoles(const std::shared_ptr<QLKremoteDownloadDelegate>&,
                         const std::shared_ptr<VTLGetDeviceRecDownloadProgressDelegate>&) override {}
  void dropDownloadRoles(const void*) override {}

 private:
  void add(const std::string& name, int ch, int value = 0, const std::string& data = {},
           const Json::Value& when = Json::Value()) {
    std::lock_guard<std::mutex> l(mu);
    calls.push_back(Sent{name, ch, value, data, when});
  }
  std::mutex mu;
  std::vector<Sent> calls;
};

using playback_rig::parse;

enum class Kind { Accurate, FileMode, Relay };

class PlaybackPage : public playback_rig::PageTest {
 protected:
  PlaybackPage() {
    startPageTest(app);
    HVPlayBackViewController::deviceOverride() = dev;
  }
  ~PlaybackPage() override {
    endPageTest(page, nav);
    HVPlayBackViewController::deviceOverride().reset();
    AppDelegate::setShared(nullptr);
  }

  std::shared_ptr<HVPlayBackViewController> open(Kind kind, bool fromHome = false) {
    Json::Value model(Json::objectValue);
    model["deviceGuid"] = kind == Kind::Relay ? "VTL0001" : "A123";
    model["deviceName"] = "Garden";
    model["constyle"] = kind == Kind::Relay ? "3" : "0";
    model["timePoint"] = kind == Kind::Accurate ? "1" : "0";
    if (kind == Kind::Relay) dev->deviceIdCheck = 0;
    Json::Value p(Json::objectValue);
    p["deviceGuid"] = model["deviceGuid"];
    p["deviceModel"] = model;
    p["isFromHome"] = fromHome;
    p["selectLocalChannel"] = 1;
    page = HVPlayBackViewController::make(p);
    auto root = std::make_shared<UIViewController>();
    nav = DEMONavigationController::withRoot(root);
    window()->setRootViewController(nav);
    window()->makeKeyAndVisible();
    nav->pushViewController(page, false);
    runUntilIdle();
    return page;
  }
  bool runUntil(const std::function<bool()>& done) { return foundation().runUntil(done, 10000); }
  // The page opened for `kind` with `before` done and settled; then, the device's record cleared, `due`.
  void openThenCue(Kind kind, const std::function<void()>& before, const std::function<void()>& due) {
    open(kind);
    before();
    runUntilIdle();
    dev->clear();
    due();
  }
  // The page's requests queued so far have all gone out to the device.
  bool requestsSent() {
    auto sent = std::make_shared<std::atomic<bool>>(false);
    dispatch_async(HVPlayBackViewController::requestQueue(), [sent] { *sent = true; });
    return runUntil([&] { return sent->load(); });
  }
  bool waitFor(const std::string& name, size_t count = 1) {
    return runUntil([&] { return dev->named(name).size() >= count; });
  }
  // A classic accurate day: two ordinary recordings and one alarm recording of 5 March 2024.
  static Json::Value classicDay() {
    return parse(R"([
      {"date":"20240305","start":"101000","end":"103000","type":77,"file":"N01101000.mp4","disk":"disk1"},
      {"date":"20240305","start":"080000","end":"090000","type":78,"file":"N01080000.mp4","disk":"disk1"},
      {"date":"20240305","start":"120000","end":"130000","type":78,"file":"N01120000.mp4","disk":"disk1"}])");
  }
  void deliverClassicDay() {
    page->remoteplaybackSearchFileListInfoCallBack(classicDay());
    ASSERT_TRUE(waitFor("play"));
  }
  // A relay camera's day with one hour of alarm recording from 08:00.
  void deliverRelayDay() {
    auto list = std::make_shared<QLKVTLGetDeviceRecFileModel>();
    auto f = std::make_shared<QLKVTLGetDeviceRecFileInfoModel>();
    f->startTime = "08:00:00";
    f->duration = 3600000;
    f->recType = 78;
    f->filePath = "/rec/x.mp4";
    list->fileList.push_back(f);
    page->VTLGetDeviceRecFileListCallBack(list);
  }
  // A file-mode day of two files, the later one first.
  void deliverTwoFiles() {
    page->remoteplaybackSearchFileListInfoCallBack(
        parse(R"([{"time":"10:10:00","Type":"M"},{"time":"08:00:00","Type":"N"}])"));
  }
  // The month reply marks the calendar's today as a day with recordings; its day key ("yyyyMMdd").
  std::string markTodayRecorded() {
    const NSDate today = page->hVCalendarView->today();
    char key[9];
    std::snprintf(key, sizeof key, "%04ld%02ld%02ld", HVCalendarView::year(today), HVCalendarView::month(today),
                  HVCalendarView::day(today));
    page->remoteplaybackSearchFileListInfoCallBack(parse(std::string("[\"") + key + "\",\"remoteRecordDate\"]"));
    return key;
  }
  std::string statusText() const { return page->statusText; }

  std::shared_ptr<RecordingDevice> dev = std::make_shared<RecordingDevice>();
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVPlayBackViewController> page;
};

}  // namespace playback_test
