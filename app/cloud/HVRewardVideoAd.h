// The rewarded-video advert of the advertising client, one per attempt: made with the application's
// advertising app id and a placement, it loads, says when its video is cached, is presented over the key
// window and reports reward, play end, close and failure to its delegate. The events come from the advertising
// package (here its stand-in, scripted by tests and the simulated world).
//
// Threads: main thread; events arrive on the main loop, one per pass.
#pragma once

#include <memory>
#include <string>

#include "platform/services/stand_ins_views.h"

class HVRewardVideoAd;

// Every method is optional. Held weakly: an advert whose page has gone reports to nobody.
class HVRewardVideoAdDelegate {
 public:
  virtual ~HVRewardVideoAdDelegate() = default;
  virtual void rewardVideoAdDidLoad(HVRewardVideoAd&) {}
  virtual void rewardVideoAdVideoDidLoad(HVRewardVideoAd&) {}
  virtual void rewardVideoAdWillVisible(HVRewardVideoAd&) {}
  virtual void rewardVideoAdDidExposed(HVRewardVideoAd&) {}
  virtual void rewardVideoAdDidClicked(HVRewardVideoAd&) {}
  virtual void rewardVideoAdDidRewardEffective(HVRewardVideoAd&) {}
  virtual void rewardVideoAdDidPlayFinish(HVRewardVideoAd&) {}
  virtual void rewardVideoAdDidClose(HVRewardVideoAd&) {}
  virtual void rewardVideoAdDidFailWithError(HVRewardVideoAd&, const std::string&) {}
};

class HVRewardVideoAd : public std::enable_shared_from_this<HVRewardVideoAd> {
 public:
  HVRewardVideoAd(std::string appId, std::string placementId);

  const std::string& appId() const { return appId_; }
  const std::string& placementId() const { return placementId_; }
  std::weak_ptr<HVRewardVideoAdDelegate> delegate;

  // Asks the package for the advert ("loaded", then "cached" or "failed").
  void loadAdData();
  // Presents the video over the key window ("shown", "clicked", "reward", "played", "closed" or "failed").
  void showAdFromRootViewController();
  // The presented video while it is on screen.
  std::shared_ptr<tv::services::StandInView> adView() const { return view_.lock(); }

 private:
  void dispatch(const std::string& event, const std::string& error);
  std::string appId_, placementId_;
  std::weak_ptr<tv::services::StandInView> view_;
};
