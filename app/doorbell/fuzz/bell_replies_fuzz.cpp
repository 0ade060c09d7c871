// The door-bell folder's handlers of outside JSON: the alarm service's day counts and alarm days on the door-bell
// screen, the account pushes both the door-bell screen and the call screen take in (stored, then "refreshList"),
// the call screen's device replies (parameters, stream, wide dynamic range, day and night, warnings, talk) and the
// opener parameters of every door-bell page. Each input is a reply or push with hostile values
// (testkit/fuzz/json_fuzz.h) handed to each handler on the virtual main loop, over a facade and a device port
// that record nothing and connect nothing; none may fault. Seeds: the world's replies (corpus) and one of each
// handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/doorbell/BellRecordSoundViewController.h"
#include "app/doorbell/DoorbellKeys.h"
#include "app/doorbell/HVBellAlarmRecordListViewController.h"
#include "app/doorbell/HVBellPushAlarmViewController.h"
#include "app/doorbell/HVDoorbellViewController.h"
#include "app/doorbell/tests/call_fixture.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/url_session.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/fuzz/json_fuzz.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

constexpr const char* kBell = "M100001";

// The door-bell screen with the call screen over it, for the whole run; web services on a closed loopback port,
// so the requests a handler makes fail at once.
struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  std::shared_ptr<AppDelegate> app = std::make_shared<AppDelegate>();
  std::shared_ptr<DEMONavigationController> nav;
  std::shared_ptr<HVDoorbellViewController> bell;
  std::shared_ptr<HVBellPushAlarmViewController> call;

  Rig() {
    auto& d = NSUserDefaults::standardUserDefaults();
    for (const char* k : {bell::kAlarmService, bell::kDeviceService, "ThirdService"}) d.setObject("127.0.0.1:9", k);
    d.setBool(true, bell::kNetCon);
    AppDelegate::setShared(app);
    // The URL engine starts on the main thread, as in the application, before the screens' requests leave from
    // global queues (the TLS library keeps per-thread state of the thread that starts it).
    auto warm = NSURLSession::sharedSession()->dataTaskWithURL(
        "http://127.0.0.1:9/warm",
        [](const std::vector<uint8_t>&, const std::shared_ptr<NSHTTPURLResponse>&, const std::shared_ptr<NSError>&) {});
    warm->resume();
    foundation.runUntil([&] { return warm->state() == NSURLSessionTaskStateCompleted; }, 5000);
    BellCallFacade::install(std::make_shared<calltest::RecordingBellFacade>());
    HVLiveDevicePort::install(std::make_shared<calltest::QuietPort>());
    auto record = std::make_shared<DeviceInfoModel>();
    record->deviceGuid = kBell;
    record->constyle = "1";
    HVDeviceManager::sharedInstance()->devDict[kBell] = record;
    Json::Value p(Json::objectValue);
    p["deviceModel"] = record->dictionary();
    bell = HVDoorbellViewController::make(p);
    nav = DEMONavigationController::withRoot(bell);
    ui.window()->setRootViewController(nav);
    foundation.runUntilIdle();
    Json::Value c(Json::objectValue);
    c["isLive"] = true;
    c["alarmDict"]["dguid"] = kBell;
    call = HVBellPushAlarmViewController::make(c);
    nav->pushViewController(call, false);
    foundation.runUntilIdle();
  }
};

Rig& rig() {
  static Rig* r = new Rig;  // lives for the run: the process ends with the driver
  return *r;
}

void settle(Rig& r) { r.foundation.runForMs(20); }

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = rig();
  // An account push's bytes, as the shell stores and announces them.
  r.app->dealWithCurrentAlarm(std::vector<uint8_t>(data, data + size), 0);
  settle(r);

  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  TollivaneFuzzReached("door-bell reply handlers");
  r.bell->takeCounts(v);
  r.bell->takeDays(v);
  // A stored push of either kind, whatever it holds.
  auto& d = NSUserDefaults::standardUserDefaults();
  for (auto [key, guid] :
       {std::pair{bell::kAlarmDict, bell::kRefreshGuid}, std::pair{bell::kBellAlarmDict, bell::kBellRefreshGuid}}) {
    d.setObject(v, key);
    d.setObject(kBell, guid);
    NSNotificationCenter::defaultCenter().postNotificationName(bell::kRefreshList);
    d.removeObjectForKey(bell::kBellAlarmDict);
  }
  for (int code : {1001, 1040, 1067, 1086, 1098, 1100, 1101, 1102}) r.call->turnNetWorkHelpTextChatCallBack(1, code, v);
  (void)HVDoorbellViewController::make(v);
  (void)HVBellPushAlarmViewController::make(v);
  (void)HVBellAlarmRecordListViewController::make(v);
  (void)BellRecordSoundViewController::make(v);
  settle(r);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"door-bell reply handlers"}; }

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (
      const char* s : {
          R"({"alarm_total":3,"alarm_detail":[{"alarm_type":"4","count":1},{"alarm_type":1,"count":"2"}]})",
          R"(["2024-02-28","2024-02-29"])",
          R"({"dguid":"M100001","aguid":"r9","atype":"3102","atss":"2024-02-29 10:00:00","apic":"p","avd":"a/b.m3u8"})",
          R"({"dguid":"M100001","atype":"999999","other":"BellOffline"})",
          R"({"result":1,"data":{"nMobileQuality":1,"bEnableWdr":1,"nDayNightMode":2,"nChatMode":1}})",
          R"({"isLive":true,"alarmDict":{"dguid":"M100001"},"deviceModel":{"deviceGuid":"M100001"},"nameArray":["a"]})",
      })
    seeds.push_back(std::vector<uint8_t>(s, s + std::char_traits<char>::length(s)));
}
