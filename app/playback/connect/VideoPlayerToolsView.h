// The control bar of the local video players: play and pause (selected = paused), the elapsed time, the position
// slider (reports once, when let go) and the total time. It plays nothing itself: its owner sets the texts and the
// slider and hears play and pause through the delegate. Main thread.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/value_controls.h"

class VideoPlayerToolsViewDelegate {
 public:
  virtual ~VideoPlayerToolsViewDelegate() = default;
  // YES: the user just paused; NO: the user just resumed.
  virtual void playButtonWithStates(bool /*paused*/) {}
};

class VideoPlayerToolsView : public UIImageView {
 public:
  static std::shared_ptr<VideoPlayerToolsView> initWithFrame(CGRect frame);
  explicit VideoPlayerToolsView(CGRect frame) : UIImageView(frame) {}

  std::shared_ptr<UIButton> bCheck;
  std::shared_ptr<UILabel> cTime, lTime;
  std::shared_ptr<UISlider> progressSr;
  std::weak_ptr<VideoPlayerToolsViewDelegate> delegate;

  void btnCheckSelect();
  void layoutSubviews() override;

 private:
  void createUI();
};
