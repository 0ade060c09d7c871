// The playback pages' handlers of outside JSON: a camera's record lists and day lists (both record modes), its
// storage answer, the "playindex" path, the pages' opening parameters and the stored device parameters, and the
// record helpers the remote playback page runs over a classic camera's reply. Each input is a seed reply with
// hostile values (testkit/fuzz/json_fuzz.h) handed to each of them, on the virtual main loop over a recording
// stand-in of the camera; none may fault. Seeds: the world's record replies (corpus) and one of each handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/tests/recording_device.h"
#include "app/playback/HVPlayBackRecords.h"
#include "app/playback/HVPlayBackViewController.h"
#include "app/playback/connect/HVIPCPlayBackViewController.h"
#include "app/playback/connect/QLKHLSPlayerViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/DEMONavigationController.h"
#include "platform/audio/null_device.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/fuzz/json_fuzz.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// A camera page of each record mode open in the key window over the recording device, for the whole run.
struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  std::shared_ptr<RecordingIPCDevice> dev = std::make_shared<RecordingIPCDevice>();
  std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
  std::shared_ptr<HVIPCPlayBackViewController> pages[2];
  std::shared_ptr<DEMONavigationController> navs[2];

  Rig() {
    tv::audio::setDevice(tv::audio::Device::Null);
    NSUserDefaults::standardUserDefaults().setBool(true, "netCon");
    AppDelegate::setShared(app);
    IPCPlaybackDevice::override() = dev;
    for (int accurate = 0; accurate < 2; ++accurate) {
      Json::Value model(Json::objectValue);
      model["deviceGuid"] = "IPC0001";
      model["constyle"] = "1";
      model["timePoint"] = accurate ? "1" : "0";
      Json::Value p(Json::objectValue);
      p["deviceModel"] = model;
      p["selectLocalChannel"] = 2;
      p["haveSDCard"] = true;
      pages[accurate] = HVIPCPlayBackViewController::make(p);
      navs[accurate] = DEMONavigationController::withRoot(pages[accurate]);
      pages[accurate]->view();
    }
    ui.window()->setRootViewController(navs[1]);
    foundation.runUntilIdle();
  }
};

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = tk::fuzz::runRig<Rig>();
  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  TollivaneFuzzReached("playback reply handlers");
  for (bool accurate : {true, false}) {
    const auto entries = playback::classicEntries(v, accurate);
    playback::alarmList(entries, accurate);
    playback::fileNameAt(entries, "00:05:00");
    for (const auto& e : entries) playback::entryTime(e);
  }
  std::vector<std::string> days;
  playback::isDayListReply(v, &days);
  playback::replaysByTime(v);
  HVIPCPlayBackViewController::make(v);
  HVPlayBackViewController::make(v);
  QLKHLSPlayerViewController::make(v);
  for (auto& page : r.pages) {
    page->handleVideos(v, {});
    page->handleStorageAnswer(v);
    page->getNotification(v, false);
  }
  NSNotificationCenter::defaultCenter().postNotificationName("playindex", NotificationObject(v));
  r.foundation.runForMs(300);
  r.dev->clear();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"playback reply handlers"}; }

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (
      const char* s : {
          R"([{"date":"20240305","start":"080000","end":"090000","type":77,"file":"M01080000.mp4","disk":"/progs/rec/00/"},{"date":"20240305","end":"103000","type":78,"file":"N01101000.mp4"}])",
          R"(["20240304","20240305","remoteRecordDate"])",
          R"([{"time":"100000","Type":"N","file":"N01100000.mp4"},{"time":"08:00:00","Type":"M"}])",
          R"({"data":{"nTotalSize":"1024"},"row":1,"section":0,"bReplayByTime":"1"})",
          R"({"deviceGuid":"IPC0001","deviceModel":{"timePoint":"1"},"isFromHome":false,"selectLocalChannel":3,"url":"http://127.0.0.1/a.m3u8","alreadyDownloadFileArr":["a"]})",
      })
    seeds.push_back(tk::fuzz::seedBytes(s));
}
