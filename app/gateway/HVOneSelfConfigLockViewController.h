// Adds a ZigBee door lock to a stand-alone gateway and binds it to the account: while it searches it keeps the
// gateway's network open for joining (a permit-join request at once and every 30 s); when the gateway announces
// a door lock the page offers to bind it, and on the user's word binds it to the gateway on the third service.
//
// Threads: main thread; gateway replies are cut on the session's thread and handled on the main queue.
#pragma once

#include <memory>
#include <string>

#include "BizAccSDK/Account.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/gateway/GatewayUi.h"
#include "app/gateway/OneSelfDeviceModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/text_view.h"

namespace nw {
class NwkZigbeeDeviceInd;
}  // namespace nw

class HVOneSelfConfigLockViewController : public BaseViewController,
                                          public QLAlertViewDelegate,
                                          public UITextViewDelegate,
                                          public QLKAccountGatewayDelegate {
 public:
  enum AlertTag : long { kOfferTag = 101, kExitTag = 102, kDetailsTag = 104 };
  static constexpr double kPermitSeconds = 30;
  static constexpr double kFailureToastDelay = 1;

  std::shared_ptr<DeviceInfoModel> model;  // the gateway
  OneSelfDeviceModelPtr lockModel;         // the lock offered for binding
  bool alertShow = false;
  std::shared_ptr<QLAlertView> tipAlert, exitAlert, detailsAlert;
  std::shared_ptr<UITextView> textView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void allowDeviceAdd();
  void getDeviceListPushCallBack(int type, const std::vector<uint8_t>& frame) override;
  void networkReply(int command, const std::string& payload);
  void managerDeviceResource(const nw::NwkZigbeeDeviceInd& announcement);
  void bindLock();
  void backBtnClick();
  void exit();
  void back() override;  // "backToRootView"
  bool textViewShouldInteractWithURLInRange(UITextView& view, const std::string& url, NSRange range) override;
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;
  bool searching() const { return timer_.running(); }
  // Where the details link lies in the text: location 66, length 31 in English, 11 and 7 otherwise.
  static NSRange linkRange(const std::string& language);

 private:
  std::shared_ptr<HVOneSelfConfigLockViewController> me();
  void observe();
  void hideAll();
  gateway::RepeatingTimer timer_;
  gateway::NavigationBarHider bar_;
  gateway::DelayedAction failureToast_;
};
