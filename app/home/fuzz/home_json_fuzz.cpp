// The home screen's and the device manager's handlers of outside JSON: the web services' group and device
// lists, device details, online states, alarm switches and unread counts (served over loopback to the manager's
// own requests), the records they fill (device, alarm, storage items), the LAN searches' results and the device
// broadcasts, the home list's adverts, a door bell row's overview and share state, and the device pop-up's
// alarm-switch replies. Each input is a reply with hostile values (testkit/fuzz/json_fuzz.h) handed to every
// handler on the virtual main loop; none may fault. Seeds: the world's replies (corpus) and one of each handler.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/devices/CatStorageItem.h"
#include "app/devices/DeviceRecordParams.h"
#include "app/devices/HVAlarmModel.h"
#include "app/devices/IPCStorageItem.h"
#include "app/home/HVDeviceListTableViewCell.h"
#include "app/home/HVMoreBtnView.h"
#include "app/home/tests/home_fixture.h"
#include "app/shell/HVAFNetWorkingHelp.h"
#include "platform/foundation/safe_json.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/fuzz/json_fuzz.h"

namespace {

// The paths whose replies the device manager reads, every one answered with the current input as it stands (a
// captured reply carries the services' envelope).
const char* const kPaths[] = {"/group/allGroups",
                              "/group/devicesOfGroup",
                              "/group/defaultDevices",
                              "/deviceManage/deviceInfoList.do",
                              "/deviceManage/deviceOnlineList.do",
                              "/deviceManage/deviceSharedStatus.do",
                              "/deviceManage/deviceUnreadAlarmNum.do",
                              "/ThirdService/doorbell/detail4APP"};

struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  tk::HttpServer web;
  std::shared_ptr<hometest::RecordingSdk> sdk = std::make_shared<hometest::RecordingSdk>();
  std::shared_ptr<DEMOHomeViewController> home;
  std::shared_ptr<HVDeviceListTableViewCell> cell;
  std::shared_ptr<HVMoreBtnView> relayPopup, cameraPopup;
  std::mutex mu;
  std::string reply = "[]";  // guarded by mu

  Rig() {
    hometest::useServices(sdk, web);
    NSUserDefaults::standardUserDefaults().setBool(true, "logDebug");  // the rows show the LAN addresses too
    for (const char* path : kPaths)
      web.route("GET", path, [this](const tk::HttpServer::Request&) {
        std::lock_guard<std::mutex> lk(mu);
        return tk::webRaw(200, "application/json", reply);
      });
    home = DEMOHomeViewController::shareDEMOHomeVC();
    home->view();
    cell = std::make_shared<HVDeviceListTableViewCell>("deviceCell");
    cell->initDeviceListCellWithWidth(375, record("M100007"), false, std::nullopt, std::nullopt, true);
    relayPopup = HVMoreBtnView::initWithFrame(CGRectMake(15, 100, 345, 175), record("V100001", "1"));
    cameraPopup = HVMoreBtnView::initWithFrame(CGRectMake(15, 100, 345, 175), record("AB100001"));
    foundation.runUntilIdle();
  }
  static std::shared_ptr<DeviceInfoModel> record(const std::string& number, const std::string& constyle = "0") {
    auto r = std::make_shared<DeviceInfoModel>();
    r->deviceGuid = number;
    r->constyle = constyle;
    r->online = "1";
    return r;
  }
  // Runs what the manager's requests brought back, bounded.
  void settle() {
    foundation.runUntil([] { return HVAFNetWorkingHelp::sharedAFNetWorking().requestDict().empty(); }, 2000);
    foundation.runUntilIdle();
  }
};

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& r = tk::fuzz::runRig<Rig>();
  {
    std::lock_guard<std::mutex> lk(r.mu);
    r.reply = tk::fuzz::textInput(data, size);
  }
  // The manager's own requests read the input as each list and detail reply.
  auto manager = HVDeviceManager::sharedInstance();
  manager->refreshInfo(true);
  manager->refreshDeviceGroupInfo();
  manager->refreshAlarmSwitch();
  manager->refreshUnReadAlarm("AB100001");
  manager->getBellDetail("M100007");
  r.settle();

  Json::Value input;
  if (!tk::fuzz::jsonInput(data, size, input)) return 0;
  TollivaneFuzzReached("home and device handlers");
  // A captured reply comes in the services' envelope; the handlers below take what it carries.
  const Json::Value& envelope = safe::objectForKey(input, "root");
  const Json::Value& v = safe::hasKey(envelope, "data") ? safe::objectForKey(envelope, "data") : input;
  manager->handleDevicesInfo(v, "");
  manager->handleDevicesInfo(v, "g1");
  for (const Json::Value* entry : {&v, &safe::objectAtIndex(v, 0)}) {
    DeviceInfoModel d;
    d.setValuesForKeysWithDictionary(*entry);
    HVAlarmModel a;
    a.setValuesForKeysWithDictionary(*entry);
    IPCStorageItem::initWithDictionary(*entry);
    CatStorageItem::initWithDictionary(*entry);
    CatStorageItem::faceItem(*entry);
    devSettingsRecord(*entry);
  }
  r.home->QLKLancSearchDeviceCallBack(v);
  r.home->VTLSearchDeviceCallback(v);
  r.home->broadCast(v);
  r.home->nativeAdsLoaded(v, false);
  r.cell->applyAlarmOverview(v, 375);
  r.cell->applyShareState(v, 375);
  r.relayPopup->VTLSetDevcieCallBack(v, 0);
  for (int type : {1001, 1002, 1011, 1040, 1050}) {
    r.cameraPopup->turnNetWorkHelpTextChatCallBack(0, type, v);
    r.cameraPopup->nbrNetWorkHelpTextChatCallBack(0, type, v);
  }
  r.foundation.runUntilIdle();
  r.sdk->clear();
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) { decoders = {"home and device handlers"}; }

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (
      const char* s : {
          R"([{"deviceGuid":"AB100001","deviceName":"Cam","online":"1","deviceAddTime":"2023-01-01 00:00:00",)"
          R"("constyle":"0","permission":"0","unreadAlarm":"2","alarmSwitch":"1"}])",
          R"([{"groupId":"g1","groupName":"Garden","sendSwitch":"1"}])",
          R"([{"device_guid":"AB100001","all_switch":"1111"}])",
          R"({"deviceGuid":"AB100001","unreadAlarm":3})",
          R"([{"dguid":"AB100001","dvip":"192.168.1.5","dvport":34567},{"eid":"V100001","ip":"192.168.1.6","trans_port":6000}])",
          R"({"newtype":7,"ip":"127.0.0.9","port":9108,"nbrNum":"AB100001"})",
          R"({"alarm_total":5,"alarm_detail":[{"alarm_type":1,"count":5},{"alarm_type":4,"count":2}],"isShared":1})",
          R"({"method":"mdetect_get_param","error":{"errorcode":0},"result":{"bEnable":true,"task":{"bsos":1}}})",
          R"({"data":{"bAlarmEnable":1,"bMDEnable":1,"bPirEnable":0}})",
          R"({"time":"12:00:01","disk":"sd","Type":"A","catImgType":"B","catResType":"C","remoteChannel":"1"})",
          R"([{"pic":"http://127.0.0.1/a.png","link":"http://127.0.0.1/a","sid":1,"video":0}])",
      })
    seeds.push_back(tk::fuzz::seedBytes(s));
}
