// A navigation page of full-size pictures read from files, one zoomable page each (pinch and double tap), with
// share buttons; and the placeholder view of an empty media list. Nothing opens them yet; they stand ready.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/album/QLKPhotoModel.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class QLKZoomScrollView : public UIScrollView, public UIScrollViewDelegate {
 public:
  explicit QLKZoomScrollView(CGRect frame);
  static std::shared_ptr<QLKZoomScrollView> initWithFrame(CGRect frame);
  // Fits the picture to the page's width; a missing or empty picture leaves an empty page that does not zoom.
  void initImageView(const std::shared_ptr<UIImage>& image);
  void handleDoubleTap(CGPoint point);
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return imageView; }
  void scrollViewDidZoom(UIScrollView& scrollView) override;
  std::shared_ptr<UIImageView> imageView;
};

class QLKMediaNoDateView : public UIView {
 public:
  QLKMediaNoDateView(CGRect frame, const std::string& title);
  std::shared_ptr<UIImageView> icon;
  std::shared_ptr<UILabel> titleLabel;
};

class HVNLargePhotoViewController : public BaseViewController, public UIScrollViewDelegate {
 public:
  void viewDidLoad() override;
  void changePage(long page);
  void loadScrollViewWithPage(long page);
  void shareImage();
  void gotoBack();
  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;

  std::vector<std::shared_ptr<QLKPhotoModel>> _mArrayPictures;
  long _index = 0;
  std::shared_ptr<UIScrollView> scrView;
  std::vector<std::shared_ptr<QLKZoomScrollView>> controllers;  // nil until a page is made
  bool pageControlUsed = false;
  int iViewHeight = 0;
};
