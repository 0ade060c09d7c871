// The free cloud-storage offer of one device: a free day earned by watching a rewarded video to its end (the
// mission), or a paid plan bought on the purchase page; three benefits below. A granted day replaces the page
// with the device's cloud centre. The congratulation alert, and with it the grant, comes only after the advert
// has reported its reward.
//
// Threads: main thread; advert events and replies arrive on the main loop.
#pragma once

#include <memory>
#include <string>

#include "app/cloud/HVRewardVideoAd.h"
#include "app/devices/DeviceInfoModel.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertView.h"
#include "platform/uikit/scroll_view.h"

class HVCloudOpenViewController : public BaseViewController,
                                  public QLAlertViewDelegate,
                                  public HVRewardVideoAdDelegate {
 public:
  static constexpr long kCongratulationTag = 101;
  static std::shared_ptr<HVCloudOpenViewController> make(const Json::Value& params);

  std::string deviceGuid;
  std::shared_ptr<DeviceInfoModel> deviceModel;
  std::string buyCloudURL;
  std::shared_ptr<HVRewardVideoAd> rewardVideoAd;
  bool canBuyCloud = false;
  std::shared_ptr<UIScrollView> iPhone4BackView;
  std::shared_ptr<UIImageView> freeCard, payCard;
  std::shared_ptr<QLAlertView> congratulationAlert;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  UIStatusBarStyle preferredStatusBarStyle() const override { return UIStatusBarStyleLightContent; }
  void back() override;

  void createUI();
  void clickDoMission();
  void clickBuyCloud();
  // Makes a new advert for this attempt and asks it to load.
  void startRewardVideo();
  // The placement of the rewarded video: the stored one when there is one, else the built-in one.
  static std::string rewardPlacement();

  void alertViewClickedButtonAtIndex(QLAlertView& alert, long index, const std::string& editText, int selectIndex,
                                     const std::string& time, int value) override;

  void rewardVideoAdVideoDidLoad(HVRewardVideoAd& ad) override;
  void rewardVideoAdDidRewardEffective(HVRewardVideoAd& ad) override;
  void rewardVideoAdDidPlayFinish(HVRewardVideoAd& ad) override;
  void rewardVideoAdDidClose(HVRewardVideoAd& ad) override;
  void rewardVideoAdDidFailWithError(HVRewardVideoAd& ad, const std::string& error) override;

 private:
  std::shared_ptr<UIView> makeCard(CGRect frame, bool free, double textScale, bool narrow);
  void requestFreeDay();
};
