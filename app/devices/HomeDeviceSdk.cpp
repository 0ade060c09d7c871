#include "app/devices/HomeDeviceSdk.h"

#include <mutex>

#include "BizAccSDK/AccountSessionStore.h"
#include "BizAccSDK/BizAccApi.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/devices/HomeKeys.h"
#include "platform/foundation/safe_json.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/view.h"
#include "sdk/QLKNimbrelSDK.h"

namespace {

// The real facade; every call goes to the shared instance.
class FacadeHomeDeviceSdk : public HomeDeviceSdk {
 public:
  static QLKNimbrelSDK& f() { return *QLKNimbrelSDK::shareQLKNimbrelSDK(); }

  void setQlkLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate> d) override {
    f().setRole(f().qlkLanSearchDelegate, std::move(d));
  }
  void QLKLanSearchAllDeviceWithConstyle(int c) override { f().QLKLanSearchAllDeviceWithConstyle(c); }
  void setVTLDeviceSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate> d) override {
    f().setRole(f().vTLDeviceSearchDelegate, std::move(d));
  }
  int VTLSearchDeviceWithDeviceType(int type, int timeout) override {
    return f().VTLSearchDeviceWithDeviceType(type, timeout);
  }
  void setNbrBroadDelegate(std::weak_ptr<QLKBCbroadcastDelegate> d) override {
    f().setRole(f().nbrBroadDelegate, std::move(d));
  }
  bool startBroadcastSelfServer(int local, int device) override { return f().startBroadcastSelfServer(local, device); }
  void stopBroadcastSelfServer() override { f().stopBroadcastSelfServer(); }
  bool sendSelfDataOnceFromBC(const uint8_t* data, int length, const std::string& ip, int port) override {
    return f().sendSelfDataOnceFromBC(data, length, ip, port);
  }
  std::vector<std::string> IPCListArr() override { return f().IPCListArr(); }
  int sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids) override {
    return f().sendMediaSteamDeviceIdArray(ids);
  }
  void setDevicesHelper(const std::string& n, const std::string& u, const std::string& p) override {
    f().setDevicesHelper(n, u, p);
  }
  void setNewNbr(const std::vector<std::string>& numbers) override { f().setNewNbr(numbers); }
  void deleteIPCDeviceWithGuid(const std::string& id) override { f().deleteIPCDeviceWithGuid(id); }
  bool disconnect(int channel) override { return f().disconnect(channel); }
  void setNbrNWHDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) override {
    f().setRole(f().nbrNWHDelegate, std::move(d));
  }
  void setNbrNWTDDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) override {
    f().setRole(f().nbrNWTDDelegate, std::move(d));
  }
  void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) override {
    f().setRole(f().vTLSETDEVICEDelegate, std::move(d));
  }
  void setDeviceGuid(const std::string& v) override { f().setDeviceGuid(v); }
  void setDeviceUsername(const std::string& v) override { f().setDeviceUsername(v); }
  void setDevicePassword(const std::string& v) override { f().setDevicePassword(v); }
  void QLKNoNeedConnectSendIPCOperation(int ch, int type, int cmd, int connectType, const std::string& number,
                                        const std::string& user, const std::string& password) override {
    f().QLKNoNeedConnectSendIPCOperation(ch, type, cmd, connectType, number, user, password);
  }
  void QLKSendOperation(int ch, int type, int cmd) override { f().QLKSendOperation(ch, type, cmd); }
  void RemoteOperationSendDataToDevice(int ch, int type, int cmd) override {
    f().RemoteOperationSendDataToDevice(ch, type, cmd);
  }
  void RemoteOperationSendMessage(int ch, int type) override { f().RemoteOperationSendDataToDeviceCommand(ch, type); }
  void remoteOperationDeviceInfoCat(int ch, int type, const std::string& text) override {
    f().remoteOperationDeviceInfoCat(ch, type, text);
  }
  void getBasicInfoRemoteOperation(int ch, int type) override { f().getBasicInfoRemoteOperation(ch, type); }
  void VTLGetMdetect(int ch, const std::string& u, const std::string& p) override { f().VTLGetMdetect(ch, u, p); }
  void VTLSetMdetect(int ch, const Json::Value& params, const std::string& u, const std::string& p) override {
    Json::Value copy = params;
    f().VTLSetMdetect(ch, copy, u, p);
  }
  void setOutFrameStaus(bool on, int ch) override { f().setOutFrameStaus(on, ch); }

  // Local channel 1, remote channel 1, by the device's number, the way the multi-screen manager opens a tile;
  // a LAN address found by the search is used when there is one.
  void connectChannelOne(const std::shared_ptr<DeviceInfoModel>& record) override {
    if (!record) return;
    QLKConnectArgs a;
    const int style = record->constyleValue();
    a.devType = record->constyle == "3" ? 2 : (style == 1 ? 3 : 1);
    a.nLocalChannel = 1;
    a.nRemoteChannel = 1;
    a.deviceUserName = record->deviceUsername();
    a.devicePassword = record->devicePassword();
    a.deviceNbrNumber = record->deviceGuid;
    a.isWithoutIp = 1;
    const Json::Value lan = NSUserDefaults::standardUserDefaults().dictionaryForKey("kSearchLanDict");
    const Json::Value& entry = safe::objectForKey(lan, record->deviceGuid);
    if (safe::objectForKey(entry, "dvip").isString()) {
      a.isWithoutIp = 0;
      a.deviceIp = safe::text(entry, "dvip").value_or("");
      const Json::Value& port = safe::objectForKey(entry, "dvport");
      const auto number = port.isNumeric() ? safe::integer<int>(port, 0, 65535) : std::nullopt;
      a.devicePort = port.isString() ? safe::text(port).value_or("") : number ? std::to_string(*number) : std::string();
    }
    a.turnType = 1;
    a.connectType = 1;
    a.netLibType = 1;
    a.isPlayDirectly = 1;
    // As a tile asks: a relay camera's second stream (the relay library opens no stream numbered 0), else 1.
    a.subStream = record->constyle == "3" ? 2 : 1;
    a.showView = std::make_shared<UIView>(CGRectMake(0, 0, 320, 180));
    f().deviceConnectVideobyDeviceInfoDevType(a);
  }

  void setAccountGatewayDelegates(std::weak_ptr<QLKOnPushRespDelegate> push,
                                  std::weak_ptr<QLKAccountGatewayDelegate> gateway) override {
    Account::sharedAccountHelper().setOnPushRespDelegate(std::move(push));
    Account::sharedAccountHelper().setGatewayDelegate(std::move(gateway));
  }
  int BizAccSendPush(int type, const std::string& text) override {
    return ::BizAccSendPush(type, static_cast<uint32_t>(text.size()), text.data());
  }
  int BizAccExit() override { return Account::sharedAccountHelper().BizAccExit(); }
};

std::mutex& lock() {
  static std::mutex m;
  return m;
}
std::shared_ptr<HomeDeviceSdk>& slot() {
  static std::shared_ptr<HomeDeviceSdk> s;  // guarded by lock()
  return s;
}

}  // namespace

std::shared_ptr<HomeDeviceSdk> HomeDeviceSdk::shared() {
  std::lock_guard<std::mutex> lk(lock());
  if (!slot()) slot() = std::make_shared<FacadeHomeDeviceSdk>();
  return slot();
}

void HomeDeviceSdk::install(std::shared_ptr<HomeDeviceSdk> sdk) {
  std::lock_guard<std::mutex> lk(lock());
  slot() = std::move(sdk);
}

std::string home::sessionId() { return AccountSessionStore::userSession(); }
