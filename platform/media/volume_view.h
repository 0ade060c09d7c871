// MPVolumeView: the system volume view. Its one slider (class name "MPVolumeSlider", the name screens look
// it up by) shows the system output volume and hands a new value to the system when its value changes or
// its touch-up-inside actions are sent, which is how screens set the volume; a change of the system
// volume from elsewhere moves the slider on the main loop.
#pragma once

#include <memory>

#include "platform/uikit/value_controls.h"

class MPVolumeSlider : public UISlider {
 public:
  explicit MPVolumeSlider(CGRect frame = CGRectZero);
};

class MPVolumeView : public UIView {
 public:
  explicit MPVolumeView(CGRect frame = CGRectZero);
  ~MPVolumeView() override;

  bool showsVolumeSlider() const { return showsVolumeSlider_; }
  void setShowsVolumeSlider(bool shows);
  bool showsRouteButton = true;
  // The slider (also found among the subviews by its class name).
  std::shared_ptr<MPVolumeSlider> volumeSlider() const { return slider_; }
  void layoutSubviews() override;

 private:
  std::shared_ptr<MPVolumeSlider> slider_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // observes the volume while the view lives
  bool showsVolumeSlider_ = true;
};
