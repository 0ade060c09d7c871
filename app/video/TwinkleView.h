// The one recording badge of the process: a red dot and the time since the recording began ("00:00:00") on
// a background picture, shown over a video while a local recording runs. The recording pages also ask it how
// long the recording has run. Main thread only (its first creation is guarded); time from the platform's
// clock, so a virtual clock in tests moves it.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class NSTimer;

class TwinkleView : public UIView {
 public:
  static std::shared_ptr<TwinkleView> sharedInstance();

  // Seconds since 1970 when the running recording began.
  double startDate = 0;
  std::shared_ptr<UIImageView> backgroundView;
  std::shared_ptr<UIView> dot;
  std::shared_ptr<UILabel> timeLabel;
  // Where the badge goes when it is shown without a view.
  std::weak_ptr<UIView> window;
  std::shared_ptr<NSTimer> TwinkleTimer;
  bool isAnimating() const { return isAnimating_; }

  // Moves the badge to `point` of `view` (nil: the window) and starts counting.
  void showAtLocation(CGPoint point, const std::shared_ptr<UIView>& view);
  void startAnimation();
  void resetTime();
  void hide();
  // Restarts the time and pauses the count without hiding the badge.
  void reset();
  // The plainer look of the cat-eye pages: no dot, no background, a larger centred time.
  void userForCat();
  // The recording look: the dot, the pill and the small left-aligned time.
  void recordingLook();
  // YES once strictly more than 4 seconds have passed since `startDate`.
  bool beforeSaveJudge() const;
  // "HH:MM:SS" of a number of seconds (the fraction dropped, hours modulo 60).
  static std::string convertTime(double seconds);
  void layoutSubviews() override;

  TwinkleView();  // use sharedInstance()

 private:
  void setUpView();
  void ensureTimer();
  bool isAnimating_ = false;
};
