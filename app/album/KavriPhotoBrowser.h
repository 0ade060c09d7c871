// The full-screen paging picture viewer laid over the album page: one zoomable page per picture, a black top
// bar with back, save (into the photo-library album "PELLIX_Photos") and share, and the counter "i/n". A tap
// on the picture, back, or the notification "hiddenImage" closes it with the page's shrink animation.
//
// Threads: main thread; the save result may come on the library's queue and is moved to the main queue.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/album/HVPhotoManagerHelper.h"
#include "app/album/QLKPhotoModel.h"
#include "platform/foundation/notification_center.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view_controller.h"

class KavriPhotoView;

// What a page view tells the browser.
class KavriPhotoViewDelegate {
 public:
  virtual ~KavriPhotoViewDelegate() = default;
  virtual void photoViewSingleTap(KavriPhotoView&) {}
  virtual void photoViewDidEndZoom(KavriPhotoView&) {}
  virtual void photoViewImageFinishLoad(KavriPhotoView&) {}
};

// One page: the picture, zoomable from 1 to 3 times with a pinch or a double tap.
class KavriPhotoView : public UIScrollView, public UIScrollViewDelegate {
 public:
  explicit KavriPhotoView(CGRect frame);
  void setPhoto(const std::shared_ptr<QLKPhotoModel>& photo);
  std::shared_ptr<QLKPhotoModel> photo() const { return photo_; }
  std::shared_ptr<UIImageView> imageView() const { return imageView_; }
  // Waits 0.2 s, tells the single tap, shrinks the picture for 0.25 s, then tells the end of the zoom.
  void dismiss();
  std::weak_ptr<KavriPhotoViewDelegate> photoViewDelegate;

  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return imageView_; }
  void handleSingleTap();
  void handleDoubleTap();

 private:
  void layoutPicture();
  std::shared_ptr<QLKPhotoModel> photo_;
  std::shared_ptr<UIImageView> imageView_;
  bool dismissing_ = false;
};

// The loading and failure view of a page whose picture is fetched.
class KavriPhotoLoadingView : public UIView {
 public:
  KavriPhotoLoadingView();
  void showLoading();
  void setProgress(float p);
  float progress() const { return progress_; }
  void showFailure();
  std::shared_ptr<UILabel> failureLabel;
  std::shared_ptr<UIView> progressView;

 private:
  float progress_ = 0;
};

class KavriPhotoBrowser : public UIViewController,
                          public UIScrollViewDelegate,
                          public KavriPhotoViewDelegate,
                          public saveToAlbumDelegte {
 public:
  ~KavriPhotoBrowser() override;
  void loadView() override;
  void viewDidLoad() override;

  void setPhotos(const std::vector<std::shared_ptr<QLKPhotoModel>>& photos);
  const std::vector<std::shared_ptr<QLKPhotoModel>>& photos() const { return photos_; }
  void setCurrentPhotoIndex(uint64_t index);
  uint64_t currentPhotoIndex() const { return currentPhotoIndex_; }
  void show();
  void close();
  void navLeftAction();
  void saveImage();
  void shareImage();
  void hiddenImage();
  void saveImageToAlbum(bool ok) override;
  bool prefersStatusBarHidden() const override { return true; }

  void scrollViewDidScroll(UIScrollView& scrollView) override;
  void photoViewSingleTap(KavriPhotoView& view) override;
  void photoViewDidEndZoom(KavriPhotoView& view) override;

  // The page views placed now, by index (for tests).
  std::vector<long> placedIndexes() const;
  size_t reusableCount() const { return reusablePhotoViews.size(); }

  std::shared_ptr<UIScrollView> photoScrollView;
  std::set<std::shared_ptr<KavriPhotoView>> visiblePhotoViews;
  std::set<std::shared_ptr<KavriPhotoView>> reusablePhotoViews;
  std::shared_ptr<UIView> navbarView;
  std::shared_ptr<UILabel> photoIndexLabel;
  bool statusBarHiddenInited = false;

 private:
  std::shared_ptr<KavriPhotoBrowser> me();
  void createScrollView();
  void createNavbar();
  void showPhotos();
  void showPhotoViewAtIndex(long index);
  void loadImageNearIndex(long index);
  bool isShowingPhotoViewAtIndex(uint64_t index) const;
  std::shared_ptr<KavriPhotoView> dequeueReusablePhotoView();
  void updatePageState();
  void placeSingle();
  std::vector<std::shared_ptr<QLKPhotoModel>> photos_;
  uint64_t currentPhotoIndex_ = 0;
  bool multiple_ = false;
  std::shared_ptr<KavriPhotoView> single_;
  std::shared_ptr<NSNotificationObserver> hiddenObserver_;
};
