#include "app/doorbell/BellAlarmImageView.h"

#include "platform/uikit/image.h"

std::shared_ptr<BellAlarmImageView> BellAlarmImageView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<BellAlarmImageView>(frame);
  v->videoBackView->delegate = std::weak_ptr<UIScrollViewDelegate>(v);
  return v;
}

BellAlarmImageView::BellAlarmImageView(CGRect frame) : UIView("BellAlarmImageView", frame) {
  videoBackView = std::make_shared<UIScrollView>(bounds());
  videoBackView->setBackgroundColor(UIColor::clearColor());
  videoBackView->bounces = false;
  videoBackView->pagingEnabled = false;
  videoBackView->minimumZoomScale = 1;
  videoBackView->maximumZoomScale = 4;
  videoBackView->scrollEnabled = true;
  videoBackView->showsHorizontalScrollIndicator = true;
  addSubview(videoBackView);
  downImageView = std::make_shared<UIImageView>(videoBackView->bounds());
  // A picture keeps its proportions in the portrait band and turned full screen alike: it fills the area and the
  // overflow is cut, where stretching it would squash a face or turn the placeholder's discs into ellipses.
  downImageView->setContentMode(UIViewContentModeScaleAspectFill);
  downImageView->setClipsToBounds(true);
  videoBackView->addSubview(downImageView);
}

void BellAlarmImageView::setDownImage(const std::shared_ptr<UIImage>& image) {
  downImage_ = image;
  downImageView->setImage(image);
}

void BellAlarmImageView::changeImageViewFrame() {
  videoBackView->setZoomScale(1);
  const CGRect b = bounds();
  videoBackView->setFrame(b);
  videoBackView->setContentSize(b.size);
  downImageView->setFrame(b);
}

std::shared_ptr<UIView> BellAlarmImageView::viewForZoomingInScrollView(UIScrollView&) { return downImageView; }
