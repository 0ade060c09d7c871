// The panel in which the user picks the playback speed: the seven speed texts from the slowest to the fastest,
// the current one highlighted with a marker beside it; a tap reports the speed factor of the text's position.
// Portrait: two rows on white with a cancel button; landscape: one column over a dark ground.
//
// Threads: main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"

class HVSpeedPlaySettingViewClickDelegate {
 public:
  virtual ~HVSpeedPlaySettingViewClickDelegate() = default;
  virtual void hVSpeedPlaySettingViewClick(float speed) = 0;
};

class HVSpeedPlaySettingView : public UIView {
 public:
  static std::shared_ptr<HVSpeedPlaySettingView> initWithFrame(CGRect frame, const std::vector<std::string>& speedArr,
                                                               const std::string& speed, bool isLand);
  explicit HVSpeedPlaySettingView(CGRect frame) : UIView(frame) {}

  // The speed factor reported for the text at `index`; 0 past the seventh.
  static float speedAt(size_t index);

  std::vector<std::shared_ptr<UILabel>> speedLabelArr;
  std::vector<std::string> speedsArr;
  std::shared_ptr<UIImageView> selectImv;
  std::shared_ptr<UIButton> cancelBtn;
  bool isLandSpace = false;
  bool isShow = false;
  std::weak_ptr<HVSpeedPlaySettingViewClickDelegate> delegate;
  const std::string& speed() const { return speed_; }
  void setSpeed(const std::string& speed);

  void tapClick(UITapGestureRecognizer& tap);
  void tapIndex(size_t index);
  void cancelBtnClicked();

 private:
  void build();
  std::string speed_;
};
