// The page that shows one just-captured picture on black, 16:9 and as wide as the page, with pinch zoom up to
// 4 times, its own bar (back, the title "catStoragePhoto", share) and the navigation bar hidden while in front.
//
// Threads: main thread.
#pragma once

#include <memory>

#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class HVCaptureDisplayViewController : public BaseViewController, public UIScrollViewDelegate {
 public:
  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewWillDisappear(bool animated) override;
  void navItemClicked();
  void shareImage();
  static void setControllerOrientation(long orientation) { BaseViewController::setControllerOrientation(orientation); }

  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return imageView; }
  void scrollViewDidZoom(UIScrollView& scrollView) override;

  std::shared_ptr<UIImage> image;
  std::shared_ptr<UIImageView> imageView;
  std::shared_ptr<UIScrollView> backView;
  std::shared_ptr<UIButton> leftNavBtn;
  std::shared_ptr<UILabel> titleLabel;
  std::shared_ptr<UIButton> shareButton;

 private:
  void setNavBarItem();
  std::weak_ptr<UINavigationController> nav_;  // the bar is shown again while the page is being popped
};
