// The live page's handlers of outside JSON: the connect library's and the classic devices' parameter and result
// replies, the relay devices' named-method replies, the cached device parameters the talk mode and the buttons
// are read from, the alarm-light push and the talk button's notification. Each input is a reply with hostile
// values (testkit/fuzz/json_fuzz.h) handed to the page of each device family, open over the live tests'
// recording facade on the virtual main loop; none may fault. Seeds: the world's device replies (corpus) and one
// of each handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/live/tests/live_rig.h"
#include "app/video/HVRealVideoLandToolBar.h"
#include "testkit/fuzz/json_fuzz.h"

namespace {

using namespace livetest;

// The page open on one tile for the whole run; the tile's family (classic, connect library, relay) changes
// per handler round, as the page's handlers branch on it.
struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  std::shared_ptr<RecordingFacade> facade = std::make_shared<RecordingFacade>();
  std::shared_ptr<HVVideoViewController> page;
  std::shared_ptr<DEMONavigationController> nav;

  Rig() {
    HVLiveFacade::install(facade);
    HVLiveDevicePort::install(std::make_shared<RecordingPort>(facade));
    nav = DEMONavigationController::withRoot(std::make_shared<BaseViewController>());
    ui.window()->setRootViewController(nav);
    foundation.runUntilIdle();
    Json::Value entries(Json::objectValue);
    entries["deviceModel"] = device("AB100001", "0");
    page = std::make_shared<HVVideoViewController>(entries);
    nav->pushViewController(page, false);
    foundation.runUntilIdle();
  }
};

Rig& rig() {
  static Rig* r = new Rig;  // lives for the run: the process ends with the driver
  return *r;
}

void settle(Rig& r) {
  r.foundation.runForMs(20);
  r.facade->clear();
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = rig();
  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  TollivaneFuzzReached("live reply handlers");
  auto& d = NSUserDefaults::standardUserDefaults();
  auto& page = r.page;
  auto tile = page->currentTile();
  if (!tile || !tile->deviceModel) return 0;
  for (const char* style : {"0", "1", "3"}) {
    tile->deviceModel->constyle = style;
    tile->videoStatus = 3;
    tile->isStreamMediaBack = true;
    for (int type : {1001, 1040, 1049, 1055, 1100, 1101}) page->turnNetWorkHelpTextChatCallBack(1, type, v);
    for (int type : {1002, 1024, 1048, 1122}) page->nbrNetWorkHelpTextChatCallBack(1, type, v);
    page->VTLSetDevcieCallBack(v, 1);
    page->getRefreshLightStatusForAlarm(v);
    NSNotification n;
    n.userInfo = v;
    page->changeTalkButtonStatus(n);
    // The same value as the device's cached parameters, which the talk mode and the buttons are read from.
    d.setObject(v, "DeviceParamInfo-1-AB100001");
    d.setObject(v, "SecondDeviceInfo_AB100001");
    tile->paramDict = v;
    HVVideoViewController::talkMode(tile);
    HVOperationView::talkMode(tile);
    HVRealVideoLandToolBar::talkMode(tile->deviceModel);
    page->changeOperationButtonStatusVideoView(tile);
    page->changeOperationButtonStatusChannel(1, true);
    page->getBoolSupportWhiteLight();
    r.foundation.runUntilIdle();
  }
  settle(r);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"live reply handlers"}; }

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {
           R"({"result":1,"data":{"PtzSpeed":6,"nMobileQuality":2,"nTotalSize":0,"softptzsupport":0,"chatmode":4,)"
           R"("bSupportAlarmLight":true,"alarmLightStatus":"1","bSupportRedWhiteCtrl":1,"bRedWhiteCtrlEnabled":0}})",
           R"({"MobileQuality":"1","moveSpeed":"4","chatMode":2,"alarmLightStatus":"1","nChatMode":1})",
           R"({"method":"dev_get_hwinfo","error":{"errorcode":0,"message":""},"result":{"bSupportPrivacyHide":true,)"
           R"("bDualLightSupport":true,"bPtzSupport":true,"bChatSupport":true,"bSupportMotionTrack":false}})",
           R"({"method":"privacy_hide_get_param","error":{"errorcode":0},"result":{"bEnable":true}})",
           R"({"method":"image_get_dncut_param","error":{"errorcode":0},"result":{"LightMode":"AutoWhite"}})",
           R"({"method":"ptz_move_stat_get","error":{"errorcode":0},"result":{"movespeed":5}})",
           R"({"dguid":"AB100001","TalkButtonStatus":true})",
       })
    seeds.push_back(bytes(s));
}
