// The continue-playing strip that paused players lay over their video: a play icon and the "goon_playing" text.
// The owner shows, hides and places it and handles the tap. Main thread.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"

class HVGoonPlayView : public UIView {
 public:
  static std::shared_ptr<HVGoonPlayView> initWithFrame(CGRect frame);
  // A new frame with the text centred on its centre line (overlays covering the video).
  void updateFrame(CGRect frame);
  // A new frame with the text 10 points from its top (20-point strips).
  void bellUpdateFrame(CGRect frame);

  std::shared_ptr<UILabel> goonlable;
  std::shared_ptr<UIImageView> imageGoon;

  explicit HVGoonPlayView(CGRect frame) : UIView(frame) {}

 private:
  void place(CGRect frame, bool bell);
};
