// The last page of adding a device: gives the home Wi-Fi to the device by the signal of its add method, shows a
// progress ring of about two minutes, looks for the device on the LAN and at the device service, binds it when
// found and ends on its live page, the cloud offer or the device list; on time-out it opens the retry page.
//
// Threads: main thread; device-library callbacks move their work to the main queue.
#pragma once

#include <json/value.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "app/adddevice/wifi/HVAddDeviceCheckWiFiViewController.h"
#include "app/adddevice/wifi/signals/broadcast_sender.h"
#include "app/adddevice/wifi/signals/length_sender.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/foundation/timer.h"
#include "platform/services/net_service.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/layer.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

// The progress ring: a background arc, the finished arc and the percentage in the middle.
class HVConnectProgressRing : public UIView {
 public:
  explicit HVConnectProgressRing(CGRect frame);
  void setProgress(double fraction);
  double progress() const { return progress_; }
  std::shared_ptr<UILabel> title;

 private:
  std::shared_ptr<CAShapeLayer> back_, done_;
  double progress_ = 0;
};

class HVAddDeviceConnectWiFiViewController : public BaseViewController,
                                             public QLKNimbrelCatSearchDelegate,
                                             public QLKLanSearchDelegate,
                                             public QLKAPNetModeDelegate,
                                             public nbrNetWorkHelpDelegate,
                                             public VTLDeviceSearchDelegate,
                                             public VTLGetDeviceInfoDelegate,
                                             public VTLSETDEVICEDelegate,
                                             public NSNetServiceBrowserDelegate,
                                             public BroadcastLengthSenderDelegate,
                                             public AddDeviceCheckWiFiAgainLink {
 public:
  static std::shared_ptr<HVAddDeviceConnectWiFiViewController> make(const Json::Value& params);
  ~HVAddDeviceConnectWiFiViewController() override;
  // Takes the properties the opener hands over ("addDeviceType", "deviceType", "deviceConstly", "strSSID",
  // "strPassword", "deviceGuid", "wifi", "reConfig").
  virtual void takeParams(const Json::Value& params);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loadData();
  virtual void loadUI();
  void loadTimer();
  void loadProgressView();
  void playSearchSound();
  void setProgressViewPersent(long percent);
  virtual void connectDevice();
  void startHisiConnect();
  void startSmartAndTwoStream();
  void startGetCurrentEWifi();
  void connectDeviceLink();
  void searchDevice();
  void searchDeviceAllTime();
  void getDeviceOnlineStatus();
  void getCurrentWifiname();
  void wifiChanged();
  virtual void goToConnectAgainVC();
  void handleSingleFingerEvent();
  void stopRoundAndTimer();
  void stopSenders();
  // The HiSilicon group-address sender stops, when this page started it.
  void stopHiSiliconSending();
  // The devices a LAN search found (number, address, port): the one this page adds is taken while the search
  // runs; found by the relay search, that search ends, else the HiSilicon sender stops.
  void takeFoundDevices(const std::vector<std::array<std::string, 3>>& found, bool relaySearch);
  void BackClick() override;
  void pop();
  virtual void applicationDidEnterForeground();
  virtual void applicationDidEnterBackground();
  void backToRootView();

  // The phone is back on the home Wi-Fi: take the values back and search again.
  void addDeviceAgainAPLinkWithDeviceGuid(const std::string& number, const std::string& ssid,
                                          const std::string& password, const std::string& constly) override;

  // Binding the found device.
  virtual void addDeviceConnect(const std::string& number);
  void getFreeCloud();
  void gatewayBind();
  void openLivePage(const Json::Value& record, const std::string& permission);
  void doorBellEnd(const std::string& number);
  // "13812345678" -> "138****5678"; "abcdef@x" -> "ab**ef@x".
  static std::string maskOwner(const std::string& owner);

  // Method 8: the device announces itself by DNS-SD once it is on the home network.
  void netServiceBrowserDidFindServiceMoreComing(NSNetServiceBrowser& browser,
                                                 const std::shared_ptr<NSNetService>& service,
                                                 bool moreComing) override;
  void netServiceBrowserDidRemoveServiceMoreComing(NSNetServiceBrowser& browser,
                                                   const std::shared_ptr<NSNetService>& service,
                                                   bool moreComing) override;
  // The broadcast sender's own reports are not used: the browse above finds the device.
  void onFound(int, const std::string&, const Json::Value&) override {}
  void onFoundByFTC(int, const Json::Value&) override {}

  // Facade callbacks.
  void QLKSearchCat(const std::string& number, const std::string& identify, int isEnd) override;
  void QLKLancSearchDeviceCallBack(const Json::Value& devices) override;
  void VTLSearchDeviceCallback(const Json::Value& devices) override;
  void QLKAPSendWifiStatus(int status) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  // The text-data acknowledgement of a style-0 hotspot (type 1004).
  void nbrNetWorkHelpTextChatCallBack(int channel, int textDataType, const Json::Value& payload) override;

  int addDeviceType = 2;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string strSSID;
  std::string strPassword;
  std::string deviceGuid;
  std::string wifi;
  bool reConfig = false;

  long second = 0;
  int addTime = 0;
  bool add = false;
  bool sendSuccess = false;
  bool needStopBroadcast = false;
  bool pushToCheckVC = false;
  int initRet = 1, startRet = 1;
  std::shared_ptr<NSTimer> timer, soundTimer, netTimer, onlineStatusTimer, searchTimer;
  std::shared_ptr<MontageLengthSender> configSender;
  std::shared_ptr<BroadcastLengthSender> broadcastSender;
  int senderMode = 2;
  Json::Value deviceIPConfig;  // method 8: "DHCP", "IP", "NetMask", "GateWay", "DnsServer"
  std::shared_ptr<NSNetServiceBrowser> netServiceBrowser;
  std::vector<std::string> services;  // names seen by the browse, each once
  std::shared_ptr<HVConnectProgressRing> progress;
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UILabel> infoLabel;
  std::shared_ptr<UILabel> stopSearchLable;
  std::shared_ptr<UIView> volumeView;

 protected:
  // A device whose number begins with "M" (a door bell) ends on the door-bell page, not on its live page.
  virtual bool endsOnDoorBell(const std::string& number) const;
  void after(double seconds, std::function<void(HVAddDeviceConnectWiFiViewController&)> block);
  static void drop(std::shared_ptr<NSTimer>& t);
  void debugHud(const std::string& text);
  std::string currentWifi() const;
  void clearSearchDelegates();
  // The page leaves: the screen may dim again and the search's timers and its count stop.
  void stopSearchOnLeave();
  // The device record's login (already set) goes to the device service.
  static void sendDeviceLogin(DeviceInfoModel& record);
  // Done on the device's own hotspot: success shown, the round stops, the list reloads and a second later the
  // stack goes back to its first page.
  void finishOnHotspot();
  bool observing_ = false;

 private:
  std::shared_ptr<HVAddDeviceConnectWiFiViewController> self();
  std::weak_ptr<HVAddDeviceConnectWiFiViewController> weakSelf() { return self(); }
  void storeLanAddress(const std::string& number, const std::string& ip, const std::string& port);
};
