// Binding a smart-home gateway to the account: the account page (the gateway's account and password, typed),
// the prepare page that binds it in the third web service, and the gateway-added page that leads on to the
// first sub-device: an older-family gateway logs in through the lock operator and opens the kind choice; a
// stand-alone gateway asks its device list over the account session and opens its own add page.
//
// Threads: main thread; the account session's answers come on its network thread and are handed to the main
// queue.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/legacy/HVLockOperationController.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

namespace gwlegacy {

// What the pages hand on, page to page.
struct GatewayAddValues {
  std::string deviceGuid, gateWayAcc, gateWayPwd;
  bool isOneselfGW = false;
  std::string type, configType, webConfigType, passWordString, guidString;
  static GatewayAddValues fromJson(const Json::Value& params);
};

class HVAddGateWayViewController : public BaseViewController, public UITextFieldDelegate {
 public:
  static std::shared_ptr<HVAddGateWayViewController> make(const Json::Value& params);
  std::string deviceGuid, gateWayAcc, gateWayPwd;
  std::shared_ptr<UIScrollView> scrollView;
  std::shared_ptr<UITextField> gateWayUser, gateWayPassword;
  std::shared_ptr<UIView> backView, line;
  std::shared_ptr<UIButton> NextBtn;

  void viewDidLoad() override;
  void loadUI();
  void next();
  bool textFieldShouldReturn(UITextField& field) override;
  void touchesBegan(const UITouchSet& touches, const UIEvent& event) override;
  void applicationDidEnterForeground() {}
  void applicationDidEnterBackground();
  ~HVAddGateWayViewController() override;

 private:
  std::shared_ptr<HVAddGateWayViewController> self();
};

class HVPrepareGatewayViewController : public BaseViewController {
 public:
  static std::shared_ptr<HVPrepareGatewayViewController> make(const Json::Value& params);
  GatewayAddValues values;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void creatUI();
  void nextClick();
  void BackClick() override;
  void backBtnClick() { BackClick(); }

  // The other account of a "bound to another user" answer, masked: a phone number as its first three digits,
  // "****" and the rest from the eighth on; a mail name as its first and last third around asterisks; else
  // the user name.
  static std::string maskedAccount(const Json::Value& data);

 private:
  std::shared_ptr<HVPrepareGatewayViewController> self();
};

class HVAddGatewaySuccessViewController : public BaseViewController,
                                          public HVGateWayOperationDelegate,
                                          public QLKOnPushRespDelegate,
                                          public QLKAccountGatewayDelegate {
 public:
  GatewayAddValues values;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool getGateWayInfo = false;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void creatUI();
  void btnClick(const std::shared_ptr<UIButton>& button);
  void backBtnClick();
  void BackClick() override { backBtnClick(); }
  void loginGateWay(int result) override;
  void onPushRespCallBackStatus(int status) override;
  void getDeviceListPushCallBack(int value, const std::vector<uint8_t>& data) override;

  static std::vector<uint8_t> dataByOneInt(long value);
  static std::vector<uint8_t> dataBySecondInt(long value);
  // The stand-alone gateway's device list request, Base64: the number's length and bytes, the message length
  // (two bytes, least significant first), subsystem 18, command 28, the message (command id 28 only).
  static std::string deviceListRequestText(const std::string& gatewayNumber);

 private:
  std::shared_ptr<HVAddGatewaySuccessViewController> self();
};

}  // namespace gwlegacy
