// A pop-up for one alarm whose picture and clip lie in cloud storage: a card with the alarm's picture and time and
// a watch button that hands the alarm to the owner to play its clip. A tap outside the card, or the hand-over,
// closes it with a shrinking animation. The owner builds it over its screen (no screen of the application does
// yet).
//
// Threads: main thread only; downloads complete on the main loop, and a result that comes after the pop-up was
// closed only touches the detached view.
#pragma once

#include <json/value.h>

#include <memory>
#include <string>

#include "app/devices/HVAlarmModel.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/layer.h"
#include "platform/uikit/view.h"

class playVideoDelegate {
 public:
  virtual ~playVideoDelegate() = default;
  // The pop-up has closed.
  virtual void qlkCloudStrorageSingleAlarmClickBackGroundCallBack() {}
  // Play this alarm's clip. An owner that does not override it plays no clips: the pop-up then stays open.
  virtual void QLKCloudStroragePlayVideoCallBack(const std::shared_ptr<HVAlarmModel>& /*alarm*/) {
    playsClips_ = false;
  }

 private:
  friend class QLKCloudStorageSignleAlarmDisplayView;
  bool playsClips_ = true;  // cleared by the default hand-over above (main thread)
};

class QLKCloudStorageSignleAlarmDisplayView : public UIView, public CAAnimationDelegate {
 public:
  static constexpr long kWatchButtonTag = 12683;

  explicit QLKCloudStorageSignleAlarmDisplayView(CGRect frame);

  std::shared_ptr<HVAlarmModel> tAlarmModel;
  std::weak_ptr<playVideoDelegate> palyVideoDelegate;
  std::shared_ptr<UIImageView> imageView;
  long countPicNum = 0, countVideoNum = 0;

  // Builds the card for `tAlarmModel` (set with the delegate before).
  void initView();
  void ReloadImageView(const std::shared_ptr<HVAlarmModel>& alarm);
  // Fills the alarm's cloud fields from a cloud-information answer ("cshost", "csid", "cskey", "csspace").
  static void dealWithCLoudAlarmInShowView(HVAlarmModel& alarm, const Json::Value& response);
  // Seconds since the alarm's time (very many when the time does not read).
  double getTimeInterval() const;
  // The watch button's watch state.
  void changeBtnStatus();
  void clickedToGetCloudStroragePlayView();
  void PlayCloudStrorageVideo();
  void downCloudPic();
  void downPlayViewWithFlow();
  void ClickbackGroud();
  void removeWithAnimation();
  void animationDidStop(const std::shared_ptr<CAAnimation>& anim, bool finished) override;

  std::shared_ptr<UIButton> watchButton() const;

 private:
  void afterSeconds(double seconds, void (QLKCloudStorageSignleAlarmDisplayView::*step)());
  std::shared_ptr<QLKCloudStorageSignleAlarmDisplayView> self();
  std::shared_ptr<UIImageView> card_;
};
