// The one-key Wi-Fi page: moves a device the phone already reaches (over the device's own hotspot, from the live
// page) onto the home Wi-Fi. It asks the device, on the channel already open on local channel 1, for the networks
// the device sees, lets the user pick one and type its password, and hands both to the one-key run page.
//
// A list request that gets no list is given up after 10 seconds (the channel is closed and the page falls back to
// the remembered or the phone's own Wi-Fi name); a list reply the facade hands over twice is taken once.
//
// Threads: main thread; facade callbacks arrive on device-library threads and move to the main queue.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>
#include <vector>

#include "app/adddevice/wifi/HVWiFiListView.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/timer.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/text_view.h"
#include "sdk/QLKNimbrelSDKProtocols.h"

class HVKeyConfigNetSettingViewController : public BaseViewController,
                                            public nbrNetWorkHelpDelegate,
                                            public QLKAPNetModeDelegate,
                                            public VTLSETDEVICEDelegate,
                                            public QLAlertViewDelegate,
                                            public UITextFieldDelegate,
                                            public UITextViewDelegate,
                                            public wifiListDelegate {
 public:
  // Parameters: "model" (the device record), "keyConfig", "addDeviceType", "deviceGuid", "deviceConstly",
  // "reConfig", "isAgainLink", "deviceType", "isWithoutQR", "isCatDevice".
  static std::shared_ptr<HVKeyConfigNetSettingViewController> make(const Json::Value& params);
  ~HVKeyConfigNetSettingViewController() override;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;

  void loadUI();
  void loadWiFiLable();
  // The phone's current Wi-Fi name ("" when none).
  static std::string getWifiName();
  static bool isFiveGWiFi();
  // The connection style a hotspot's name tells: "IPC-T-" relay (3), "IPC-C-" classic (0), else 1.
  static int constlyFromHotspotName(const std::string& ssid);
  void disConnnectDevice();
  void next();
  // The run page's properties `next` hands over.
  Json::Value nextPageParams() const;
  void showUserList();
  void showUserListT();
  void lookPassWordClick();
  void delUserClick();
  void backBtnClick();
  void BackClick() override;
  void changeWiFi();
  void run(const std::string& channel);
  void getWifiListErr();
  void failureRecovery();
  void fallBack();
  void applicationDidEnterForeground();
  void applicationDidEnterBackground();
  void keyboardWillChangeFrame(const NSNotification& note);

  void didSelectItem(const std::string& name) override;
  void ConnectMessageCallBackMath(const std::string& message, int localChannel, int resultType) override;
  void RequestTextChatCallback(int window, int deviceType, bool isNvr) override;
  void RequestTextChatStatusCallBack(int window, int status) override;
  void sendStreamInfoChannel(int localChannel) override;
  void nbrNetWorkHelpTextChatCallBack(int channel, int textDataType, const Json::Value& payload) override;
  void turnNetWorkHelpTextChatCallBack(int channel, int textDataType, const Json::Value& payload) override;
  void QLKGetWiFiList(const Json::Value& accessPoints) override;
  void VTLSetDevcieCallBack(const Json::Value& reply, int localChannel) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void textFieldDidBeginEditing(UITextField& field) override;
  void textFieldDidEndEditing(UITextField& field) override;
  bool textFieldShouldReturn(UITextField& field) override;
  bool textFieldShouldChangeCharactersInRangeReplacementString(UITextField& field, NSRange range,
                                                               const std::string& string) override;
  bool textViewShouldInteractWithURLInRange(UITextView& textView, const std::string& url, NSRange range) override;

  Json::Value model{Json::objectValue};
  bool keyConfig = false;
  int addDeviceType = 0;
  std::string deviceGuid;
  int deviceConstly = 0;
  bool reConfig = false;
  bool isAgainLink = false;
  bool oldApProcess = false;
  int deviceType = 0;
  bool isWithoutQR = false;
  bool isCatDevice = false;
  bool isShow = false;

  std::vector<std::string> WiFiListArr;
  std::shared_ptr<QLAlertView> tipAlert;
  std::shared_ptr<UILabel> topLable;
  std::shared_ptr<UITextView> WiFiAlermLable;
  std::shared_ptr<UITextField> WiFiNameTF;
  std::shared_ptr<UIButton> changeWifiBtn;
  std::shared_ptr<UIButton> showList;
  std::shared_ptr<UITextField> WiFiTF;
  std::shared_ptr<UIButton> lookPassWord;
  std::shared_ptr<UIButton> delUser;
  std::shared_ptr<UIButton> WiFiNextBtn;
  std::shared_ptr<HVWiFiListView> wifiListView;
  std::shared_ptr<UILabel> loglabel;
  std::shared_ptr<NSTimer> listTimer;  // getWifiListErr, 10 s

 private:
  std::shared_ptr<HVKeyConfigNetSettingViewController> self();
  void requestList();
  void scheduleListTimer();
  void cancelListTimer();
  void takeList(const std::vector<std::string>& names);
  void buildListView();
  void showResetAlert();
  void setNextLook(bool warningHidden);
  void setLog(const std::string& text);
  std::string textOfModel(const char* key) const;
  double restingTop_ = 0;
  std::vector<std::string> lastApList_;  // the last list handed over as access points, until its copy arrives
};
