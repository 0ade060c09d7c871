// The shell's handlers of outside JSON: remote pushes and the account session's pushes of every type (alarms,
// rings, door-bell states, message pages, adverts), the web replies it reads itself (the switch list, the advert
// list, the alarm records it stores and shows), and the servers settings file. Each input is a reply or push with
// hostile values (testkit/fuzz/json_fuzz.h) handed to each handler of a launched application delegate over the
// shell tests' stand-ins, on the virtual main loop; none may fault. Seeds: the world's pushes and replies (corpus)
// and one of each handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/AppDelegate.h"
#include "app/shell/HVDatabaseHelper.h"
#include "app/shell/tests/shell_fixture.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/fuzz/json_fuzz.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

using namespace shelltest;

// The launched delegate over recording ports, logged in and on its main screen, for the whole run.
struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  Log log;
  std::shared_ptr<FakeAccount> account = std::make_shared<FakeAccount>(log);
  std::shared_ptr<FakeSdk> sdk = std::make_shared<FakeSdk>(log);
  std::shared_ptr<FakeUi> fakeUi = std::make_shared<FakeUi>(log);
  std::shared_ptr<FakeNet> net = std::make_shared<FakeNet>();
  std::shared_ptr<AppDelegate> delegate;

  Rig() {
    auto& db = HVDatabaseHelper::sqliteEngine();
    db.closeDB();
    db.openDB();
    auto& d = NSUserDefaults::standardUserDefaults();
    // Web services on a closed loopback port: the requests a handler makes fail at once.
    d.setObject("127.0.0.1:9", "accountService");
    d.setObject("127.0.0.1:9", "deviceService");
    d.setObject("127.0.0.1:9", "otherService");
    d.setBool(true, "everLaunched");
    d.setBool(true, "UserLoginStatus");
    d.setObject("alice", "user");
    ShellCredentials::setPassword("alice", "pw");
    ShellSettings s;
    s.monitorReachability = false;
    delegate = std::make_shared<AppDelegate>(account, sdk, fakeUi, net, s);
    UIApplication::sharedApplication().setDelegate(delegate);
    UIApplication::sharedApplication().launch(Json::Value());
    foundation.runUntilIdle();
    delegate->gotoMainViewController();
    foundation.runUntilIdle();
  }
  ~Rig() { HVDatabaseHelper::sqliteEngine().closeDB(); }
};

Rig& rig() {
  static Rig* r = new Rig;  // lives for the run: the process ends with the driver
  return *r;
}

// What the handlers were handed, kept small so a run does not grow.
void settle(Rig& r) {
  r.foundation.runForMs(20);
  r.log.clear();
  r.fakeUi->alerts.clear();
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = rig();
  const std::vector<uint8_t> text(data, data + size);
  // The account session's pushes arrive on its network thread as bytes; each type is routed by the shell.
  for (int type : {0, 1, 2, 3, 4, 6, 8, 9, 10, 11, 20, 21}) r.delegate->serverPushCallBack(type, text);
  r.delegate->dealWithCurrentAlarm(text, 0);
  settle(r);

  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  TollivaneFuzzReached("push and reply handlers");
  r.delegate->applicationDidReceiveRemoteNotification(UIApplication::sharedApplication(), v);
  r.delegate->setLaunchedByNotificationWithUserInfo(v);
  r.delegate->isGotoSmartVCWithDict(v, false);
  AppDelegate::callDict(v);
  r.delegate->QLKAlarmSmartCallBack(v);
  r.delegate->QLKBellAlarmCallBack(v);
  r.delegate->doorPushBellAlarmCallBack(v);
  r.delegate->QLKK7CallBack(v);
  r.delegate->showAlarmView(v);
  r.delegate->QLKADAlarmCallBack(v, 0);
  r.delegate->QLKAlarmAlarmCallBack(v);
  r.delegate->applySwitchList(v);
  AppDelegate::reorderList(v);
  // The stored alarm record the read-alarm path takes up.
  NSUserDefaults::standardUserDefaults().setObject(v, "alarmDict");
  r.delegate->QLKReadWeChatAlarm(true);
  settle(r);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"push and reply handlers"}; }

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {
           R"({"atype":"1","atime":"2024-01-01 10:00:00","nbr":"AB100001","aguid":"g1","alarmType":1})",
           R"({"atype":"21","atss":"2024-01-01 10:00:00","dguid":"M100007","cmdType":5,"dcn":null})",
           R"({"msg_type":"0","payload":"{\"parm\":{\"url\":\"http://127.0.0.1/p\"}}"})",
           R"([{"hvVisit":{"open":1}},{"getAllAdPower":{"splashPlatform":"x"}},{"hs_link":2},{"pellix_ads_ids":{}}])",
           R"([{"adNo":2,"url":"http://127.0.0.1/a"},{"adNo":1,"url":"http://127.0.0.1/b"}])",
       })
    seeds.push_back(bytes(s));
}
