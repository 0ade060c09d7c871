// A device's cloud centre: its name, when the service ends, its state and how long recordings are kept, a large
// recording switch and a renew button that opens the purchase page. It asks the cloud service for the state each
// time it appears, and after a purchase fetches and shows the video-site membership card that came with it.
//
// Threads: main thread. Replies that come after the page has gone only hide the busy indicator.
#pragma once

#include <memory>
#include <string>

#include "app/cloud/CloudCommon.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/scroll_view.h"

class HVCloudCenterViewController : public BaseViewController, public QLAlertViewDelegate {
 public:
  HVCloudCenterViewController();
  static std::shared_ptr<HVCloudCenterViewController> make(const Json::Value& params);

  // --- Set by openers ------------------------------------------------------------------------------------------
  std::shared_ptr<DeviceInfoModel> deviceModel;
  bool backToList = false;      // back returns to the navigation root
  bool isJump = false;          // open the purchase page once the page has appeared (once)
  bool isBell = false;          // a door bell: the switch shows only for a device that never had the service
  bool getVideomember = false;  // fetch the membership card on the next appearance (once)

  // --- Kept by the page ------------------------------------------------------------------------------------------
  long cloudStatus = 0;
  long csPay = 0;
  std::string cardStr;
  long cardType = 0;
  std::shared_ptr<QLAlertView> videoCardAlert;
  std::shared_ptr<QLAlertView> copyTipView;

  std::shared_ptr<UILabel> devNameLabel, devInfoLabel, statusLable, saveDadysLabel, dayLable;
  std::shared_ptr<UIButton> switchBtn;
  std::shared_ptr<CALayer> layer;  // the switch's shadow
  std::shared_ptr<UIScrollView> iPhone4BackView;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }
  void back() override;

  void createUI();
  void getCloudStatus();
  void managerClick();
  void switchBtnClick(const std::shared_ptr<UIButton>& sender);
  void getVideoMemeber();
  void gotoMyCloudViewWithURLString(const std::string& url);
  void gotoWebViewWithURL(const std::string& address);
  void setDayLabel(const std::string& days, bool expire);
  void creatVideoCardView(const std::string& kind, const std::string& card, const std::string& usetime);
  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  // The status reply (the data of the detail call).
  void statusArrived(const Json::Value& data);
  // The card reply (the data of the card call).
  void cardArrived(const Json::Value& data);

 private:
  std::weak_ptr<HVCloudCenterViewController> weakSelf();
  std::shared_ptr<UIView> content();  // the scroll view in the compact variant, else the page's view
  void placeBadges(bool lineHasWidth);
  void restack();
  double headerBottom_ = 0;
};
