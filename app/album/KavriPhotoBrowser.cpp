/*
 * Pages a list of photo records in a horizontal scroll view, placing page views just for the
 * indexes whose pictures are on screen and recycling those that leave. Scrolling drives this:
 * scrollViewDidScroll calls showPhotos to retire and place pages, then updatePageState derives the
 * current index and the counter from the offset. Saving, sharing and closing act on that index.
 * Closing goes through the page itself, which shrinks its picture and reports to the browser as
 * its delegate, and the browser then removes its view. Photos and start index belong before the
 * view loads, because createScrollView computes the content width once.
 */
#include "app/album/KavriPhotoBrowser.h"

#include <cmath>

#include "app/album/AlbumSdk.h"
#include "app/album/AlbumUi.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/font.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/window.h"

namespace {
// A page's tag is kPageTag + index, so index 3 has tag 1003. The base keeps page 0 away from tag
// 0, which untagged views have in UIKit.
constexpr long kPageTag = 1000;
// Margin on each side of a page. The scroll view is 2 * kGap wider than the screen, so
// neighbouring pictures are 20 points apart while the page at rest fills the screen's width.
constexpr double kGap = 10;
const char* const kAlbum = "PELLIX_Photos";
}  // namespace

// ---- one page -------------------------------------------------------------------------------------------------

KavriPhotoView::KavriPhotoView(CGRect frame) : UIScrollView(frame) {
  setClassName("KavriPhotoView");
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
  minimumZoomScale = 1;
  maximumZoomScale = 3;
  setBackgroundColor(UIColor::clearColor());
  imageView_ = std::make_shared<UIImageView>(CGRectZero);
  imageView_->setUserInteractionEnabled(true);
  addSubview(imageView_);
}

// Also resets a recycled page: the closing flag and the zoom of the last picture are cleared
// before the new one is laid out, since layoutPicture computes an unzoomed frame.
void KavriPhotoView::setPhoto(const std::shared_ptr<QLKPhotoModel>& photo) {
  photo_ = photo;
  dismissing_ = false;
  setZoomScale(1);
  // This can't be done in the constructor, because shared_from_this needs a shared_ptr that
  // already owns the page. The check keeps a reused page from collecting a second pair of
  // recognizers, which would run each handler twice.
  if (gestureRecognizers().empty()) {
    auto self = std::static_pointer_cast<KavriPhotoView>(shared_from_this());
    delegate = std::static_pointer_cast<UIScrollViewDelegate>(self);
    auto one = std::make_shared<UITapGestureRecognizer>();
    one->addTarget(self, &KavriPhotoView::handleSingleTap);
    auto two = std::make_shared<UITapGestureRecognizer>();
    two->numberOfTapsRequired = 2;
    two->addTarget(self, &KavriPhotoView::handleDoubleTap);
    addGestureRecognizer(one);
    addGestureRecognizer(two);
  }
  imageView_->setImage(photo ? photo->image : nullptr);
  layoutPicture();
}

// The picture fits the page's width, centred vertically.
void KavriPhotoView::layoutPicture() {
  const CGRect b = bounds();
  auto image = imageView_->image();
  // A record without a picture leaves an empty page of normal size. The check also keeps a zero
  // width out of the division below.
  if (!image || image->size().width <= 0 || image->size().height <= 0) {
    imageView_->setFrame(CGRectZero);
    setContentSize(b.size);
    return;
  }
  const double h = image->size().height * b.size.width / image->size().width;
  // On a 375 x 603 page an 800 x 600 picture gets h = 600 * 375 / 800 = 281.25 and y = (603 -
  // 281.25) / 2 = 160.875. A picture taller than the page starts at y = 0 and scrolls, as the
  // content height is then h.
  imageView_->setFrame(CGRectMake(0, h < b.size.height ? (b.size.height - h) / 2 : 0, b.size.width, h));
  setContentSize(CGSizeMake(b.size.width, std::max(h, b.size.height)));
}

void KavriPhotoView::handleSingleTap() { dismiss(); }

// A zoom above 1, a partial pinch included, goes back to 1; otherwise the page zooms to its
// maximum.
void KavriPhotoView::handleDoubleTap() { setZoomScale(zoomScale() > 1 ? 1 : maximumZoomScale, true); }

void KavriPhotoView::dismiss() {
  // A tap, the back button and the notification can all arrive while closing is under way. The
  // flag lets the sequence run once, until setPhoto clears it.
  if (dismissing_) return;
  dismissing_ = true;
  std::weak_ptr<KavriPhotoView> weak = std::static_pointer_cast<KavriPhotoView>(shared_from_this());
  // The delay is in microseconds. The weak pointer means a page released in the meantime skips the
  // whole sequence, delegate calls included.
  tv::RunLoop::main().postAfter(200000, [weak] {
    auto s = weak.lock();
    if (!s) return;
    if (auto d = s->photoViewDelegate.lock()) d->photoViewSingleTap(*s);
    // The zoom is undone first so that the frame read next is the unzoomed one. The animation
    // collapses that frame to its own centre: (0, 160, 375, 280) ends as (187.5, 300, 0, 0).
    s->setZoomScale(1);
    const CGRect f = s->imageView_->frame();
    UIView::animateWithDuration(
        0.25,
        [s, f] {
          s->imageView_->setFrame(CGRectMake(f.origin.x + f.size.width / 2, f.origin.y + f.size.height / 2, 0, 0));
        },
        [weak](bool) {
          auto s2 = weak.lock();
          if (!s2) return;
          // This call makes the browser remove its view, so it waits for the animation to end;
          // earlier, it would cut the shrinking short.
          if (auto d = s2->photoViewDelegate.lock()) d->photoViewDidEndZoom(*s2);
        });
  });
}

// ---- loading view ---------------------------------------------------------------------------------------------

KavriPhotoLoadingView::KavriPhotoLoadingView() : UIView(UIScreen::mainScreen().bounds()) {
  setClassName("KavriPhotoLoadingView");
}

// The loading and failure states exclude each other: each takes out the other's view before adding
// its own. Both views are built on first use and kept for later.
void KavriPhotoLoadingView::showLoading() {
  if (failureLabel) failureLabel->removeFromSuperview();
  if (!progressView) {
    progressView = std::make_shared<UIView>(CGRectMake(0, 0, 60, 60));
    progressView->setCenter(center());
  }
  progress_ = 0.0001f;
  addSubview(progressView);
}

void KavriPhotoLoadingView::setProgress(float p) {
  progress_ = p;
  if (p >= 1 && progressView) progressView->removeFromSuperview();
}

void KavriPhotoLoadingView::showFailure() {
  if (progressView) progressView->removeFromSuperview();
  if (!failureLabel) {
    const CGRect b = bounds();
    failureLabel = std::make_shared<UILabel>(CGRectMake(0, 0, b.size.width, 44));
    failureLabel->setCenter(CGPointMake(b.size.width / 2, b.size.height / 2));
    failureLabel->setText(album::L("album_downloadPhotos_neterror"));
    failureLabel->setTextAlignment(NSTextAlignmentCenter);
    failureLabel->setFont(UIFont::boldSystemFontOfSize(20));
    failureLabel->setTextColor(UIColor::whiteColor());
    failureLabel->setBackgroundColor(UIColor::clearColor());
  }
  addSubview(failureLabel);
}

// ---- browser --------------------------------------------------------------------------------------------------

std::shared_ptr<KavriPhotoBrowser> KavriPhotoBrowser::me() {
  // Needs a browser owned by a shared_ptr, so it can't be used in the constructor or the
  // destructor.
  return std::static_pointer_cast<KavriPhotoBrowser>(shared_from_this());
}

KavriPhotoBrowser::~KavriPhotoBrowser() {
  if (hiddenObserver_) NSNotificationCenter::defaultCenter().removeObserver(hiddenObserver_);
}

void KavriPhotoBrowser::loadView() {
  // Kept so that photoViewSingleTap can put the status bar back as it was before the browser
  // opened.
  statusBarHiddenInited = UIApplication::sharedApplication().statusBarHidden;
  auto v = std::make_shared<UIView>(UIScreen::mainScreen().bounds());
  v->setBackgroundColor(UIColor::blackColor());
  v->setAccessibilityIdentifier("KavriPhotoBrowser");
  setView(v);
}

void KavriPhotoBrowser::viewDidLoad() {
  UIViewController::viewDidLoad();
  // The order matters: the bar is added after the scroll view and so lies above it, and
  // updatePageState reads the scroll view's offset and writes the label made by createNavbar.
  createScrollView();
  createNavbar();
  updatePageState();
  // With a strong capture the notification centre would keep the browser alive, and the destructor
  // that unregisters the observer would not run.
  std::weak_ptr<KavriPhotoBrowser> weak = me();
  hiddenObserver_ =
      NSNotificationCenter::defaultCenter().addObserverForName("hiddenImage", nullptr, [weak](const NSNotification&) {
        if (auto s = weak.lock()) s->hiddenImage();
      });
}

// The records are shared with the caller, so index and firstShow are written into the caller's
// objects. Both this method and setCurrentPhotoIndex recompute firstShow, so they may be called in
// either order. multiple_ decides whether pages live in the two sets or in single_.
void KavriPhotoBrowser::setPhotos(const std::vector<std::shared_ptr<QLKPhotoModel>>& photos) {
  photos_ = photos;
  multiple_ = photos_.size() > 1;
  for (size_t i = 0; i < photos_.size(); ++i) {
    photos_[i]->index = static_cast<long>(i);
    photos_[i]->firstShow = i == currentPhotoIndex_;
  }
}

// Before the view loads this just stores the index, which createScrollView applies later.
// Afterwards it moves the scroll view, and showPhotos fills in the pages at the new offset.
void KavriPhotoBrowser::setCurrentPhotoIndex(uint64_t index) {
  currentPhotoIndex_ = index;
  for (size_t i = 0; i < photos_.size(); ++i) photos_[i]->firstShow = i == index;
  if (isViewLoaded() && photoScrollView) {
    photoScrollView->setContentOffset(CGPointMake(photoScrollView->frame().size.width * double(index), 0));
    showPhotos();
  }
}

void KavriPhotoBrowser::createScrollView() {
  const CGRect b = view()->bounds();
  const double W = b.size.width, H = b.size.height;
  // On a 375 point wide screen this runs from x = -10 with a width of 395. Page i then starts at
  // 395 * i and its picture area at 395 * i + 10, which is the screen's left edge when the page is
  // at rest.
  photoScrollView = std::make_shared<UIScrollView>(CGRectMake(b.origin.x - kGap, 64, W + 2 * kGap, H - 64));
  photoScrollView->setAccessibilityIdentifier("photoScrollView");
  photoScrollView->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
  photoScrollView->pagingEnabled = true;
  photoScrollView->showsHorizontalScrollIndicator = false;
  photoScrollView->showsVerticalScrollIndicator = false;
  photoScrollView->setBackgroundColor(UIColor::clearColor());
  // A content height of 0 leaves the pager nothing to scroll vertically; tall pictures scroll
  // inside their own page.
  photoScrollView->setContentSize(CGSizeMake((W + 2 * kGap) * double(photos_.size()), 0));
  view()->addSubview(photoScrollView);
  photoScrollView->delegate = std::static_pointer_cast<UIScrollViewDelegate>(me());
  photoScrollView->setContentOffset(CGPointMake((W + 2 * kGap) * double(currentPhotoIndex_), 0));
  // A start index other than 0 is placed here, after the offset is set, because showPhotos derives
  // the pages from the bounds. Index 0 waits for show().
  if (currentPhotoIndex_ != 0) showPhotos();
}

void KavriPhotoBrowser::createNavbar() {
  if (navbarView) return;
  const bool tall = album::tallScreen();
  const double W = view()->bounds().size.width;
  // Tall screens move everything down by 24 points: the bar grows from 64 to 88, the buttons go
  // from 27 to 51 and the label from 20 to 44.
  const double y = tall ? 51 : 27;
  navbarView = std::make_shared<UIView>(CGRectMake(0, 0, W, tall ? 88 : 64));
  navbarView->setBackgroundColor(UIColor::blackColor());
  view()->addSubview(navbarView);
  view()->bringSubviewToFront(navbarView);
  auto self = me();
  auto back = std::make_shared<UIButton>(CGRectMake(15, y, 30, 30));
  back->setImage(UIImage::imageNamed("btn-nav-back-white"), UIControlStateNormal);
  back->setAccessibilityIdentifier("navLeftAction");
  back->addTarget(self, &KavriPhotoBrowser::navLeftAction, UIControlEventTouchUpInside);
  navbarView->addSubview(back);
  photoIndexLabel = std::make_shared<UILabel>(CGRectMake(0, tall ? 44 : 20, W, 44));
  photoIndexLabel->setTextAlignment(NSTextAlignmentCenter);
  photoIndexLabel->setTextColor(UIColor::whiteColor());
  photoIndexLabel->setBackgroundColor(UIColor::clearColor());
  navbarView->addSubview(photoIndexLabel);
  auto save = std::make_shared<UIButton>(CGRectMake(W - 80, y, 30, 30));
  save->setImage(UIImage::imageNamed("btn-nav-download-pic"), UIControlStateNormal);
  save->setAccessibilityIdentifier("saveImage:");
  save->addTarget(self, &KavriPhotoBrowser::saveImage, UIControlEventTouchUpInside);
  navbarView->addSubview(save);
  auto share = std::make_shared<UIButton>(CGRectMake(W - 40, y, 30, 30));
  share->setImage(UIImage::imageNamed("btn-nav-share-pic"), UIControlStateNormal);
  share->setAccessibilityIdentifier("shareImage:");
  share->addTarget(self, &KavriPhotoBrowser::shareImage, UIControlEventTouchUpInside);
  navbarView->addSubview(share);
}

void KavriPhotoBrowser::show() {
  if (currentPhotoIndex_ == 0) showPhotos();
}

// A lone page is held in single_ and takes no part in recycling. The check makes the repeated
// calls during scrolling do nothing.
void KavriPhotoBrowser::placeSingle() {
  if (!single_) showPhotoViewAtIndex(0);
}

void KavriPhotoBrowser::showPhotos() {
  if (!photoScrollView || photos_.empty()) return;
  if (photos_.size() == 1) return placeSingle();
  const CGRect visible = photoScrollView->bounds();
  const double P = visible.size.width;
  if (P <= 0) return;
  const long n = static_cast<long>(photos_.size());
  // A page counts as long as part of its picture is on screen, gaps left out. With P = 395 and
  // offset 0, first = floor(20 / 395) = 0 and last = floor(374 / 395) = 0. At offset 100, first =
  // floor(120 / 395) = 0 and last = floor(474 / 395) = 1, so two pages are placed.
  long first = static_cast<long>(std::floor((CGRectGetMinX(visible) + 2 * kGap) / P));
  long last = static_cast<long>(std::floor((CGRectGetMaxX(visible) - 2 * kGap - 1) / P));
  // Bouncing past an end can give -1 or n. Clamping keeps the end page placed and the index into
  // photos_ valid.
  if (first < 0) first = 0;
  if (first >= n) first = n - 1;
  if (last < 0) last = 0;
  if (last >= n) last = n - 1;
  // Pages are retired before new ones are placed, so one that has just left can be reused below.
  // It enters the spare set before leaving the visible one and so keeps an owner throughout.
  for (auto it = visiblePhotoViews.begin(); it != visiblePhotoViews.end();) {
    const long i = (*it)->tag() - kPageTag;
    if (i < first || i > last) {
      reusablePhotoViews.insert(*it);
      (*it)->removeFromSuperview();
      it = visiblePhotoViews.erase(it);
    } else {
      ++it;
    }
  }
  while (reusablePhotoViews.size() > 2) reusablePhotoViews.erase(reusablePhotoViews.begin());
  for (long i = first; i <= last; ++i)
    if (!isShowingPhotoViewAtIndex(static_cast<uint64_t>(i))) showPhotoViewAtIndex(i);
}

bool KavriPhotoBrowser::isShowingPhotoViewAtIndex(uint64_t index) const {
  for (const auto& v : visiblePhotoViews)
    if (static_cast<uint64_t>(v->tag() - kPageTag) == index) return true;
  return false;
}

// The set is ordered by pointer, so which spare page comes back is arbitrary. The caller
// overwrites its frame, tag and photo.
std::shared_ptr<KavriPhotoView> KavriPhotoBrowser::dequeueReusablePhotoView() {
  if (reusablePhotoViews.empty()) return nullptr;
  auto v = *reusablePhotoViews.begin();
  reusablePhotoViews.erase(reusablePhotoViews.begin());
  return v;
}

void KavriPhotoBrowser::showPhotoViewAtIndex(long index) {
  auto page = dequeueReusablePhotoView();
  if (!page) {
    page = std::make_shared<KavriPhotoView>(CGRectZero);
    page->photoViewDelegate = std::static_pointer_cast<KavriPhotoViewDelegate>(me());
  }
  const CGRect b = photoScrollView->bounds();
  const double P = b.size.width;
  // The frame must be set before setPhoto, which lays the picture out from the page's bounds. With
  // P = 395, index 2 lands at x = 800 with a width of 375.
  page->setFrame(CGRectMake(P * double(index) + kGap, 0, P - 2 * kGap, photoScrollView->frame().size.height));
  page->setTag(kPageTag + index);
  page->setPhoto(photos_[static_cast<size_t>(index)]);
  if (multiple_)
    visiblePhotoViews.insert(page);
  else
    single_ = page;
  photoScrollView->addSubview(page);
  loadImageNearIndex(index);
}

// Album records carry their pictures, so there is nothing to fetch ahead for them.
void KavriPhotoBrowser::loadImageNearIndex(long) {}

std::vector<long> KavriPhotoBrowser::placedIndexes() const {
  std::vector<long> out;
  if (single_) out.push_back(single_->tag() - kPageTag);
  for (const auto& v : visiblePhotoViews) out.push_back(v->tag() - kPageTag);
  // The set iterates in pointer order, so the indexes need sorting to come out in page order.
  std::sort(out.begin(), out.end());
  return out;
}

void KavriPhotoBrowser::scrollViewDidScroll(UIScrollView& scrollView) {
  if (&scrollView != photoScrollView.get()) return;
  showPhotos();
  updatePageState();
}

// The index is the number of whole page widths scrolled: with w = 395, offset 394 is still index 0
// and 395 is index 1. A negative offset during a bounce gives 0. With no photos the index 0 equals
// the count, which the range checks in saveImage and shareImage catch.
void KavriPhotoBrowser::updatePageState() {
  if (!photoScrollView) return;
  const double w = photoScrollView->frame().size.width;
  const double q = w > 0 ? photoScrollView->contentOffset().x / w : 0;
  currentPhotoIndex_ = q > 0 ? static_cast<uint64_t>(q) : 0;
  if (photoIndexLabel)
    photoIndexLabel->setText(std::to_string(currentPhotoIndex_ + 1) + "/" + std::to_string(photos_.size()));
}

void KavriPhotoBrowser::close() { navLeftAction(); }
void KavriPhotoBrowser::hiddenImage() { navLeftAction(); }

// Finds the current page by its tag and starts the same closing sequence as a tap. The browser's
// view goes away later, in photoViewDidEndZoom; with no page placed at this index nothing happens.
void KavriPhotoBrowser::navLeftAction() {
  if (!photoScrollView) return;
  if (auto page = std::dynamic_pointer_cast<KavriPhotoView>(
          photoScrollView->viewWithTag(kPageTag + static_cast<long>(currentPhotoIndex_))))
    page->dismiss();
}

// Runs before the shrink animation. The clear background lets what lies beneath show through while
// the picture shrinks.
void KavriPhotoBrowser::photoViewSingleTap(KavriPhotoView&) {
  UIApplication::sharedApplication().statusBarHidden = statusBarHiddenInited;
  view()->setBackgroundColor(UIColor::clearColor());
}

void KavriPhotoBrowser::photoViewDidEndZoom(KavriPhotoView&) {
  // Removing the view and leaving the parent may drop the last references to the browser, so this
  // one holds it until the method returns.
  auto keep = me();
  view()->removeFromSuperview();
  removeFromParentViewController();
}

void KavriPhotoBrowser::saveImage() {
  if (!HVPhotoManagerHelper::judgeIsHavePhotoAblumAuthority()) {
    QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(album::L("Tip"), album::L("openAlbum"),
                                                                album::L("nextTime"), album::L("goSoon"));
    return;
  }
  if (currentPhotoIndex_ >= photos_.size()) return;
  auto photo = photos_[currentPhotoIndex_];
  AlbumSdk::shared()->creatPhotoAlbum(kAlbum);
  auto& helper = HVPhotoManagerHelper::sharePhotoTool();
  // The delegate is set before the save starts, so that the result reaches saveImageToAlbum.
  helper.setDelegate(std::static_pointer_cast<saveToAlbumDelegte>(me()));
  helper.saveImageToPhoneAlbum(photo->image, kAlbum);
}

void KavriPhotoBrowser::saveImageToAlbum(bool ok) { album::toastKey(ok ? "saveImage_success" : "saveImage_field"); }

void KavriPhotoBrowser::shareImage() {
  if (currentPhotoIndex_ >= photos_.size()) return;
  HVShareSDKHandler::shareImage(photos_[currentPhotoIndex_]->image, me());
}
