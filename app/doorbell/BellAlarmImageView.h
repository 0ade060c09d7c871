// The alarm picture over the video area: a picture that zooms from 1x to 4x and pans inside its own scroll
// view. Main thread only.
#pragma once

#include <memory>

#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class BellAlarmImageView : public UIView, public UIScrollViewDelegate {
 public:
  static std::shared_ptr<BellAlarmImageView> initWithFrame(CGRect frame);
  explicit BellAlarmImageView(CGRect frame);

  std::shared_ptr<UIScrollView> videoBackView;
  std::shared_ptr<UIImageView> downImageView;
  std::shared_ptr<UIImage> downImage() const { return downImage_; }
  void setDownImage(const std::shared_ptr<UIImage>& image);
  // Zoom back to 1 and every frame to the view's bounds (after a frame change or a new picture).
  void changeImageViewFrame();
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;

 private:
  std::shared_ptr<UIImage> downImage_;
};
