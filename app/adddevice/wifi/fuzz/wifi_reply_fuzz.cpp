// The provisioning pages' handlers of outside JSON: the run page's LAN, relay and hotspot replies, the Wi-Fi entry
// and one-key pages' hotspot network lists, the device service's online list, configuration and owner readers, and
// the page parameters. Each input is a reply with hostile values (testkit/fuzz/json_fuzz.h) handed to each handler
// of pages loaded over a facade seam that does nothing, on the virtual main loop; none may fault. Seeds: the
// world's device-service replies (corpus: the online list, the network style, the cloud trial) and one of each
// handler. On the shared test machine, 20 s each: 660 inputs a second, 89 % of them reaching the handlers, against
// 3352 a second and 15 % for the driver's plain byte mutations (--byte-mutations) run beside it.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/adddevice/code/AddDeviceWeb.h"
#include "app/adddevice/wifi/HVAddDeviceConnectWiFiViewController.h"
#include "app/adddevice/wifi/HVAddDeviceNetSettingViewController.h"
#include "app/adddevice/wifi/HVKeyConfigNetSettingViewController.h"
#include "app/adddevice/wifi/WifiDeviceSdk.h"
#include "app/shell/AppDelegate.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "testkit/foundation/foundation_fixture.h"
#include "testkit/fuzz/json_fuzz.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

// The facade seam answering nothing: the handlers' follow-up calls go nowhere.
class QuietSdk : public WifiDeviceSdk {
 public:
  void soundConfig(const std::string&, int) override {}
  void stopSendSound() override {}
  void initOpenAL() override {}
  bool runApWifiSSid(const std::string&, const std::string&, int) override { return true; }
  bool QLKAPSendToDevice(const std::string&, const std::string&, const std::string&, const std::string&,
                         const std::string&, int) override {
    return true;
  }
  void VTLAPConnectWifi(int, const Json::Value&, const std::string&, const std::string&) override {}
  bool disconnect(int) override { return true; }
  bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs&) override { return true; }
  void RemoteOperationSendDataToDeviceCommand(int, int) override {}
  void RemoteSendDeviceSearchAP(int) override {}
  void TurnRemoteGetDeviceWiFiList(int, int) override {}
  void VTLGetAPWifiList(int, const std::string&, const std::string&) override {}
  void setOutFrameStaus(bool, int) override {}
  void QLKLanSearchDeviceWithConstyle(int) override {}
  void QLKLanSearchAllDeviceWithConstyle(int) override {}
  int VTLSearchDeviceWithDeviceType(int, int) override { return 0; }
  int sendMediaSteamDeviceIdArray(const std::vector<std::string>&) override { return 0; }
  void setLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate>) override {}
  void setCatSearchDelegate(std::weak_ptr<QLKNimbrelCatSearchDelegate>) override {}
  void setVTLSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate>) override {}
  void setVTLDeviceInfoDelegate(std::weak_ptr<VTLGetDeviceInfoDelegate>) override {}
  void setAPNetModeDelegate(std::weak_ptr<QLKAPNetModeDelegate>) override {}
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate>) override {}
  void setConnectionDelegate(std::weak_ptr<nbrNetWorkHelpDelegate>) override {}
  void setTextDataDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate>) override {}
};

class NoScreens : public ShellUiPort {
 public:
  std::shared_ptr<UIViewController> makeScreen(const std::string& name, const Json::Value& params) override {
    return std::make_shared<ShellNamedScreen>(name, params);
  }
};

Json::Value params(int method, const std::string& number) {
  Json::Value p(Json::objectValue);
  p["addDeviceType"] = method;
  p["deviceGuid"] = number;
  p["strSSID"] = "HomeNet";
  p["strPassword"] = "secret12";
  p["wifi"] = "IPC-T-" + number;
  return p;
}

struct Rig {
  tk::FoundationScope foundation;
  tk::UIKitScope ui;
  std::shared_ptr<AppDelegate> app;
  std::shared_ptr<HVAddDeviceConnectWiFiViewController> run;
  std::shared_ptr<HVAddDeviceNetSettingViewController> entry;
  std::shared_ptr<HVKeyConfigNetSettingViewController> keyConfig;

  Rig() {
    WifiDeviceSdk::install(std::make_shared<QuietSdk>());
    app = std::make_shared<AppDelegate>(nullptr, nullptr, std::make_shared<NoScreens>(), nullptr);
    AppDelegate::setShared(app);
    auto& d = NSUserDefaults::standardUserDefaults();
    // Web services on a closed loopback port: the requests a handler makes fail at once.
    for (const char* k : {"deviceService", "otherService", "ThirdService"}) d.setObject("127.0.0.1:9", k);
    run = HVAddDeviceConnectWiFiViewController::make(params(2, "N1"));
    entry = HVAddDeviceNetSettingViewController::make(params(0, "N1"));
    keyConfig = HVKeyConfigNetSettingViewController::make(params(0, "N1"));
    for (const std::shared_ptr<UIViewController>& page :
         std::vector<std::shared_ptr<UIViewController>>{run, entry, keyConfig})
      page->view();
    foundation.runUntilIdle();
  }
};

Rig& rig() {
  static Rig* r = new Rig;  // lives for the run: the process ends with the driver
  return *r;
}

std::vector<uint8_t> bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace

TK_FUZZ_JSON_MUTATOR()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Json::Value v;
  if (!tk::fuzz::jsonInput(data, size, v)) return 0;
  Rig& r = rig();
  TollivaneFuzzReached("provisioning reply handlers");
  // A found device binds once a page: each input meets a page that has not bound yet.
  r.run->add = false;
  r.run->QLKLancSearchDeviceCallBack(v);
  r.run->VTLSearchDeviceCallback(v);
  r.run->VTLSetDevcieCallBack(v, 1);
  r.run->nbrNetWorkHelpTextChatCallBack(1, 1004, v);
  r.entry->nbrNetWorkHelpTextChatCallBack(1, 1056, v);
  r.entry->QLKGetWiFiList(v);
  r.entry->VTLSetDevcieCallBack(v, 1);
  r.keyConfig->nbrNetWorkHelpTextChatCallBack(1, 1056, v);
  r.keyConfig->turnNetWorkHelpTextChatCallBack(1, 1056, v);
  r.keyConfig->QLKGetWiFiList(v);
  r.keyConfig->VTLSetDevcieCallBack(v, 1);
  // The device service's replies come in their envelope: its readers take the data inside.
  for (const Json::Value* d : {static_cast<const Json::Value*>(&v), &safe::at(v, "root", "data")}) {
    (void)adddev::firstOnline(*d);
    (void)adddev::readNetConf(*d);
    (void)adddev::ownerFromObject(*d);
    (void)adddev::text(*d, "isOpen");
  }
  (void)HVAddDeviceConnectWiFiViewController::make(v);
  r.foundation.runForMs(20);
  return 0;
}

extern "C" void TollivaneFuzzDecoders(std::vector<const char*>& decoders) {
  decoders = {"provisioning reply handlers"};
}

extern "C" void TollivaneFuzzSeeds(std::vector<std::vector<uint8_t>>& seeds) {
  for (const char* s : {
           R"([{"dguid":"N1","dvip":"127.0.0.9","dvport":9001},{"eid":"N1","ip":"127.0.0.9","transPort":9002}])",
           R"({"method":"ifconfig_wifi_apconfig","error":{"errorcode":0}})",
           R"({"method":"ifconfig_wifi_list_ap","error":{"errorcode":0},"result":{"apList":[{"name":"HomeNet"}]}})",
           R"({"data":{"ap_list":[{"ssid":"HomeNet"}]}})",
           R"([{"wifiUserName":"HomeNet"},{"ssid":"Other"}])",
           R"([{"deviceGuid":"N1","online":true}])",
           R"({"confStyle":1,"netStyle":0,"type":2,"phone":"13812345678","mail":"ab@x.com"})",
           R"({"addDeviceType":8,"deviceConstly":1,"deviceGuid":"NW0002","reConfig":true})",
       })
    seeds.push_back(bytes(s));
}
