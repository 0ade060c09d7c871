// Adding a smart lock to an older gateway: the configuration page keeps the gateway open for joining (at once and
// every 60 seconds), offers the first door lock the gateway reports and binds it under the gateway in the third
// web service; the instruction page leads to it.
//
// Threads: main thread; the renewal is a delayed call on the main loop, cancelled on every way out.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/gateway/client/GatewayClientIf.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/text_view.h"

namespace gwlegacy {

class HVConfigLockViewController : public BaseViewController,
                                   public QLAlertViewDelegate,
                                   public UITextViewDelegate,
                                   public gwclient::GatewayClientDelegate {
 public:
  enum AlertTag : long { kFoundTag = 101, kExitTag = 102, kDetailsTag = 104 };
  static constexpr double kRenewSeconds = 60;

  std::string deviceGuid;  // the gateway's number
  std::string gateWayAcc;  // its login
  std::string gateWayPwd;

  std::optional<gwclient::GatewayDeviceRecord> lockModel;
  bool alertShow = false;
  std::shared_ptr<QLAlertView> tipAlert, exitAlert, detailsAlert;
  std::shared_ptr<UITextView> textView;

  // The link range of the instruction text, in UTF-16 units, for the language setting.
  static NSRange linkRange(bool english);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void viewDidDisappear(bool animated) override;
  void sendToGateWayAllowInterNet();
  void exit();
  void backToRootView();
  void BackClick() override;
  void backBtnClick();
  bool textViewShouldInteractWithURLInRange(UITextView& textView, const std::string& url, NSRange range) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  void newDeviceEvent(const gwclient::GatewayDeviceRecord& device) override;

 private:
  std::shared_ptr<HVConfigLockViewController> self();
  void scheduleRenewal();
  void bindLock();
  void hideAlerts();
};

class HVAddLockViewController : public BaseViewController {
 public:
  std::string deviceGuid, gateWayAcc, gateWayPwd;
  void viewDidLoad() override;
  void nextClick();
  void handleSingleFingerEvent();
  void BackClick() override;

 private:
  std::shared_ptr<HVAddLockViewController> self();
};

}  // namespace gwlegacy
