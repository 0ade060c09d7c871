// The add-flow page where the user gives the home Wi-Fi name and password the new device is to join: it shows the
// phone's Wi-Fi name, warns about networks the device cannot use, remembers the password typed for each name,
// checks the entries and opens the page of the device's add method with them.
//
// Threads: main thread.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/adddevice/wifi/HVWiFiListView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/text_view.h"
#include "sdk/QLKNimbrelSDK.h"

class HVAddDeviceNetSettingViewController : public BaseViewController,
                                            public nbrNetWorkHelpDelegate,
                                            public QLKAPNetModeDelegate,
                                            public VTLSETDEVICEDelegate,
                                            public QLAlertViewDelegate,
                                            public UITextFieldDelegate,
                                            public UITextViewDelegate,
                                            public wifiListDelegate {
 public:
  static std::shared_ptr<HVAddDeviceNetSettingViewController> make(const Json::Value& params);
  ~HVAddDeviceNetSettingViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;

  void loadUI();
  void loadWiFiLable();
  void next();
  void BackClick() override;
  void lookPassWordClick();
  void delUserClick();
  void showUserList();
  void playSound();
  void applicationWillEnterForeground();
  void applicationDidBecomeActive();
  void applicationDidEnterBackground();

  // The phone's current Wi-Fi name ("" when none).
  static std::string getWifiName();
  bool isFiveGWiFi() const;
  // Which page and properties `next` hands to ("" when it refuses).
  std::string nextPageName() const;
  Json::Value nextPageParams() const;

  void didSelectItem(const std::string& name) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  bool textViewShouldInteractWithURLInRange(UITextView& textView, const std::string& url, NSRange range) override;

  // The hotspot exchange (add method 0): connect to the device at its hotspot address (a setting, 10.10.0.1 by default)
  // and ask for the Wi-Fi it sees. The connection style as the hotspot's name tells it: "IPC-T-" relay (3), "IPC-C-"
  // classic (0), else 1.
  static int constlyFromHotspotName(const std::string& ssid);
  // The facade's connect arguments for the hotspot of `style`.
  static QLKConnectArgs hotspotConnectArgs(int style, const std::string& number);
  void connectDevice();
  void connectDeviceLink();
  void cancelTimers();
  void scheduleListTimer();
  void getWifiListErr();
  void ConnectTimeout();
  void fallBack(bool fromConnectResult);
  void buildListView();
  void showResetAlert();
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatCallback(int window, int deviceType, bool isNvr) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void sendStreamInfoChannel(int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int textDataType, const Json::Value& payload) override;
  void QLKGetWiFiList(const Json::Value& accessPoints) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void setLog(const std::string& text);

  int addDeviceType = 1;
  int deviceType = 0;
  int deviceConstly = 0;
  std::string deviceGuid;
  bool isWithoutQR = false;
  bool isAgainLink = false;
  bool oldApProcess = false;
  bool reConfig = false;
  bool isCatDevice = false;
  bool connect = false;
  bool isShow = false;

  std::shared_ptr<UITextField> WiFiNameTF;
  std::shared_ptr<UITextField> WiFiTF;
  std::shared_ptr<UITextView> WiFiAlermLable;
  std::shared_ptr<UIButton> WiFiNextBtn;
  std::shared_ptr<UIButton> lookPassWord;
  std::shared_ptr<UIButton> delUser;
  std::shared_ptr<UIButton> showList;
  std::shared_ptr<UIButton> changeWifiBtn;
  std::shared_ptr<HVWiFiListView> wifiListView;
  std::vector<std::string> WiFiListArr;
  std::shared_ptr<UILabel> topLable;
  std::shared_ptr<UILabel> loglabel;
  std::shared_ptr<QLAlertView> tipAlert;
  std::shared_ptr<NSTimer> connectTimer, listTimer;

 private:
  std::shared_ptr<HVAddDeviceNetSettingViewController> self();
  bool usesOwnWifi() const;  // add methods 1, 2, 4, 6 and 9
  void setNextLook(bool warningHidden);
  std::string phoneSsid_;  // the phone's Wi-Fi name at the last refresh
};
