// The settings pages' handlers of device JSON: the relay camera's replies (every page that takes the relay role),
// the classic camera's text-chat dictionaries, the connect-library camera's replies, and the device parameter
// cache entry the pages read when they open (what an earlier reply stored). Each input is a reply with hostile
// values (testkit/fuzz/json_fuzz.h) handed to each page shown in a navigation controller on the virtual main loop,
// over the recording facade port of the pages' tests; none may fault. Seeds: the world's relay replies (corpus)
// and one reply of each handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/devices/DevSettingsUi.h"
#include "app/devsettings/HVIPCTurnMemeryManagementViewController.h"
#include "app/devsettings/HVMemeryManagementViewController.h"
#include "app/devsettings/HVOtherViewController.h"
#include "app/devsettings/HVSettingViewController.h"
#include "app/devsettings/HVSystemControlViewController.h"
#include "app/devsettings/tests/devsettings_fixture.h"
#include "testkit/fuzz/json_fuzz.h"

namespace {

using settingstest::RecordingSdk;

// The pages' world for the whole run: the recording port, a navigation controller above a plain root page.
struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  std::shared_ptr<RecordingSdk> sdk = std::make_shared<RecordingSdk>();
  std::shared_ptr<UIViewController> root = std::make_shared<UIViewController>();
  std::shared_ptr<DEMONavigationController> nav;

  Rig() {
    DevSettingsSdk::install(sdk);
    auto& d = NSUserDefaults::standardUserDefaults();
    d.setObject("127.0.0.1:9", devsettings::kDeviceService);  // nothing listens: requests fail at once
    d.setBool(true, devsettings::kNetCon);
    nav = DEMONavigationController::withRoot(root);
    ui.window()->setRootViewController(nav);
    ui.window()->makeKeyAndVisible();
  }
};

Rig& rig() {
  static Rig* r = new Rig;  // lives for the run: the process ends with the driver
  return *r;
}

template <class Page>
std::shared_ptr<Page> show(Rig& r, const std::string& number, const std::string& constyle) {
  auto page = std::make_shared<Page>();
  page->deviceModel = settingstest::testCamera(number, constyle);
  r.nav->pushViewController(page, false);
  r.foundation.runUntilIdle();
  return page;
}

void leave(Rig& r) {
  r.nav->popToRootViewControllerAnimated(false);
  for (auto& a : tk::findAll<QLAlertView>(r.ui.window())) a->hide();
  ProgressHUD::dismiss();
  r.foundation.runForMs(50);
  r.sdk->clear();
}

// The classic text-data types the pages answer (parameters, flags, storage, the connect library's replies).
const int kClassicTypes[] = {1002, 1025, 1058, 1062, 1005, 1016, 1018, 1019, 1020, 1046, 1047, 1048};

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  Rig& r = rig();

  TollivaneFuzzReached("relay replies");
  for (const char* constyle : {"3", "0"}) {
    const std::string number = *constyle == '3' ? "13435GARAGEW" : "AB100001";
    devsettings::storeParams(number, Json::Value(Json::objectValue));
    auto hub = show<HVSettingViewController>(r, number, constyle);
    hub->VTLSetDevcieCallBack(v, 1);
    hub->nbrNetWorkHelpTextChatCallBack(1, 1002, v);
    r.foundation.runUntilIdle();
    auto storage = show<HVMemeryManagementViewController>(r, number, constyle);
    storage->VTLSetDevcieCallBack(v, 1);
    storage->nbrNetWorkHelpTextChatCallBack(1, 1025, v);
    r.foundation.runUntilIdle();
    auto picture = show<HVOtherViewController>(r, number, constyle);
    picture->VTLSetDevcieCallBack(v, 1);
    for (int type : kClassicTypes) picture->nbrNetWorkHelpTextChatCallBack(1, type, v);
    r.foundation.runUntilIdle();
    auto system = show<HVSystemControlViewController>(r, number, constyle);
    system->VTLSetDevcieCallBack(v, 1);
    r.foundation.runUntilIdle();
    leave(r);
  }

  TollivaneFuzzReached("connect-library replies");
  {
    auto storage = show<HVIPCTurnMemeryManagementViewController>(r, "PH100004", "1");
    for (int type : kClassicTypes) storage->turnNetWorkHelpTextChatCallBack(1, type, v);
    r.foundation.runUntilIdle();
    leave(r);
  }

  // What a page stored from a reply is what the next page opening reads.
  if (v.isObject()) {
    TollivaneFuzzReached("parameter cache");
    for (const char* constyle : {"0", "3"}) {
      const std::string number = *constyle == '3' ? "13435GARAGEW" : "AB100001";
      devsettings::storeParams(number, v);
      auto storage = show<HVMemeryManagementViewController>(r, number, constyle);
      auto picture = show<HVOtherViewController>(r, number, constyle);
      picture->tableView->reloadData();
      r.foundation.runUntilIdle();
      leave(r);
    }
    devsettings::storeParams("PH100004", v);
    auto storage = show<HVIPCTurnMemeryManagementViewController>(r, "PH100004", "1");
    storage->tableView->reloadData();
    r.foundation.runUntilIdle();
    leave(r);
  }
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"relay replies", "connect-library replies", "parameter cache"};
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {
           R"({"method":"dev_get_hwinfo","error":{"errorcode":0,"message":""},)"
           R"("result":{"bDualLightSupport":true,"bLedSupport":true,"IndicatorLedMode":1}})",
           R"({"method":"image_get_ability","error":{"errorcode":0},"result":{"bSTSup":true,"bMISup":true,)"
           R"("bDistCorSup":true}})",
           R"({"method":"image_get_param","error":{"errorcode":0},"result":{"bEnableST":false,)"
           R"("daynightMode":"auto"}})",
           R"({"method":"storage_get_info","error":{"errorcode":0},"result":{"disk":[{"status":"using",)"
           R"("sizeMB":64000,"usedMB":16000,"diskNum":1,"devName":"mmcblk0"}]}})",
           R"({"method":"record_get","error":{"errorcode":0},"result":{"record_params":[{"disconnect_record":false,)"
           R"("normal_record":false,"alarm_record":true,"extract_record":false,"extract_sec":20}]}})",
           R"({"method":"storage_format_get_progress","error":{"errorcode":0},)"
           R"("result":{"status":"normal","finished":true}})",
           R"({"result":1,"data":{"nStatus":3,"nTotalSize":32000,"nUsedSize":8000,"nRecordType":3,"chFrameSec":20},)"
           R"("nParam":40})",
           R"({"nTotalSize":"32000","nUsedSize":"8000","nStatus":"3","effect_flag":"6","daynightMode":"0",)"
           R"("bLDCEnable":"1","bSupportRedWhiteCtrl":"1","LedControl":"1","bRecChFrameEnable":"0"})",
       })
    seeds.push_back(bytes(s));
}
