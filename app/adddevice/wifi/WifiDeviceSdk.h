// What the provisioning pages ask of the device SDK facade and the sound player, behind one seam so page tests
// can record the calls; the application uses the facade itself.
//
// Threads: any (the facade's own rules apply).
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "sdk/QLKNimbrelSDK.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class WifiDeviceSdk {
 public:
  virtual ~WifiDeviceSdk() = default;
  static std::shared_ptr<WifiDeviceSdk> shared();
  // nullptr restores the facade.
  static void install(std::shared_ptr<WifiDeviceSdk> sdk);

  // Sound wave (blocks until the repetitions have played).
  virtual void soundConfig(const std::string& text, int count) = 0;
  virtual void stopSendSound() = 0;
  virtual void initOpenAL() = 0;

  // Hotspot hand-over on local channel 1.
  virtual bool runApWifiSSid(const std::string& ssid, const std::string& password, int channel) = 0;
  virtual bool QLKAPSendToDevice(const std::string& number, const std::string& ssid, const std::string& password,
                                 const std::string& user, const std::string& devicePassword, int channel) = 0;
  virtual void VTLAPConnectWifi(int channel, const Json::Value& dic, const std::string& user,
                                const std::string& password) = 0;
  virtual bool disconnect(int channel) = 0;
  virtual bool deviceConnectVideobyDeviceInfoDevType(const QLKConnectArgs& args) = 0;
  // The hotspot's Wi-Fi list: text chat (command 80) and the near access-point request for classic devices,
  // the universal-transmit request for the connect library, the relay's configuration request.
  virtual void RemoteOperationSendDataToDeviceCommand(int channel, int command) = 0;
  virtual void RemoteSendDeviceSearchAP(int channel) = 0;
  virtual void TurnRemoteGetDeviceWiFiList(int channel, int connectType) = 0;
  virtual void VTLGetAPWifiList(int channel, const std::string& user, const std::string& password) = 0;
  virtual void setOutFrameStaus(bool on, int channel) = 0;

  // Searches.
  virtual void QLKLanSearchDeviceWithConstyle(int constyle) = 0;
  virtual void QLKLanSearchAllDeviceWithConstyle(int constyle) = 0;
  virtual int VTLSearchDeviceWithDeviceType(int type, int timeout) = 0;
  virtual int sendMediaSteamDeviceIdArray(const std::vector<std::string>& ids) = 0;

  // Delegate roles (empty pointers clear them).
  virtual void setLanSearchDelegate(std::weak_ptr<QLKLanSearchDelegate> d) = 0;
  virtual void setCatSearchDelegate(std::weak_ptr<QLKNimbrelCatSearchDelegate> d) = 0;
  virtual void setVTLSearchDelegate(std::weak_ptr<VTLDeviceSearchDelegate> d) = 0;
  virtual void setVTLDeviceInfoDelegate(std::weak_ptr<VTLGetDeviceInfoDelegate> d) = 0;
  virtual void setAPNetModeDelegate(std::weak_ptr<QLKAPNetModeDelegate> d) = 0;
  virtual void setVTLSETDEVICEDelegate(std::weak_ptr<VTLSETDEVICEDelegate> d) = 0;
  virtual void setConnectionDelegate(std::weak_ptr<nbrNetWorkHelpDelegate> d) = 0;
  virtual void setTextDataDelegate(std::weak_ptr<nbrNetWorkHelpTextDataDelegate> d) = 0;
};
