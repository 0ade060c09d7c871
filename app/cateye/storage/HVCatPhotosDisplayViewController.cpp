/*
 * Shows one stored picture in a zoomable scroll view, taking it from the local file if that
 * decodes and downloading it otherwise. viewDidLoad builds the views and calls loadImage, which
 * goes to display or downloadImage. Each download raises generation_, sets waiting_ and arms a
 * timer. The manager's reports hop to the main queue, where the first valid one, or the timer,
 * claims the end through ended() and leads to display, failed or another download.
 */
#include "app/cateye/storage/HVCatPhotosDisplayViewController.h"

#include "app/uikit/ProgressHUD.h"
#include "app/video/cateye/CatEyeCommon.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/run_loop.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

using namespace cateye;

namespace {
constexpr const char* kFailed = "HVNetError-01";
}  // namespace

HVCatPhotosDisplayViewController::HVCatPhotosDisplayViewController() = default;

HVCatPhotosDisplayViewController::~HVCatPhotosDisplayViewController() {
  // The timers are registered under token_ rather than the page, and their blocks hold the page
  // weakly, so a pending wait doesn't keep it alive.
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
}

std::shared_ptr<HVCatPhotosDisplayViewController> HVCatPhotosDisplayViewController::self() {
  return std::static_pointer_cast<HVCatPhotosDisplayViewController>(shared_from_this());
}

void HVCatPhotosDisplayViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  const CGRect b = view()->bounds();
  view()->setBackgroundColor(UIColor::blackColor());
  // The height of the page's own bar: its top at 44 or 20 plus the button's 44.
  const double top = notchedScreen() ? 88 : 64;
  const double barY = notchedScreen() ? 44 : 20;
  setTitle(text("catStoragePhoto"));
  leftNavBtn = std::make_shared<UIButton>(CGRectMake(unit(30), barY, 44, 44));
  leftNavBtn->setImage(UIImage::imageNamed("btn-nav-back-white"), UIControlStateNormal);
  leftNavBtn->contentHorizontalAlignment = UIControlContentHorizontalAlignmentLeft;
  leftNavBtn->addTarget(self(), &HVCatPhotosDisplayViewController::back, UIControlEventTouchUpInside);
  view()->addSubview(leftNavBtn);
  titleLabel = std::make_shared<UILabel>(CGRectMake(b.size.width / 2 - 100, barY, 200, 44));
  titleLabel->setText(text("catStoragePhoto"));
  titleLabel->setTextColor(UIColor::whiteColor());
  titleLabel->setFont(UIFont::systemFontOfSize(18));
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  view()->addSubview(titleLabel);
  backView = std::make_shared<UIScrollView>(CGRectMake(0, top, b.size.width, b.size.height - top));
  backView->setBackgroundColor(UIColor::blackColor());
  backView->minimumZoomScale = 1;
  backView->maximumZoomScale = 4;
  backView->pagingEnabled = true;
  backView->showsHorizontalScrollIndicator = backView->showsVerticalScrollIndicator = false;
  backView->setContentSize(b.size);
  backView->delegate = std::static_pointer_cast<UIScrollViewDelegate>(self());
  view()->addSubview(backView);
  const double h = b.size.width * 9 / 16;
  // A 16:9 frame centred 66 above the middle of the page; top is taken off because the scroll view
  // starts that far down. On a 375 by 667 page without a notch, h is about 211 and y about 98,
  // which puts the centre at 267.5 in the page.
  image = std::make_shared<UIImageView>(CGRectMake(0, b.size.height / 2 - 66 - h / 2 - top, b.size.width, h));
  backView->addSubview(image);
  auto manager = QLPlayBackManager::sharedInstance();
  manager->selectLocalChannel = selectLocalChannel;
  ProgressHUD::show(text("loading"), false);
  // Last, because a picture already on the phone is displayed within this call, which needs the
  // image view and takes down the loading indicator.
  loadImage();
}

// The page draws its own bar (white back button and title) over the black.
void HVCatPhotosDisplayViewController::viewWillAppear(bool animated) {
  BaseViewController::viewWillAppear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(true);
}

void HVCatPhotosDisplayViewController::viewDidAppear(bool animated) {
  BaseViewController::viewDidAppear(animated);
  // Claimed again at each appearance, since the manager is shared and holds the delegate set last.
  QLPlayBackManager::sharedInstance()->setDelegate(self());
}

void HVCatPhotosDisplayViewController::viewDidDisappear(bool animated) {
  BaseViewController::viewDidDisappear(animated);
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get());
  ProgressHUD::dismiss();
}

void HVCatPhotosDisplayViewController::back() {
  // Popping may release the last other owner of the page, so it is held until the method returns.
  auto keep = self();
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}

void HVCatPhotosDisplayViewController::loadImage() {
  cachePath = item ? item->resLocalPath : "";
  auto manager = QLPlayBackManager::sharedInstance();
  manager->setDelegate(self());
  manager->setDownloadDelegate(self());
  // The file has to decode as an image, not merely exist; otherwise it is downloaded to the same
  // path. A missing item leaves the path empty and ends in failed().
  if (!cachePath.empty() && UIImage::imageWithContentsOfFile(cachePath)) return display();
  downloadImage();
}

void HVCatPhotosDisplayViewController::downloadImage() {
  if (!item) return failed();
  ++repeatCount;
  // Raised before the request goes out, so reports of this download carry the new number and late
  // ones of the previous download no longer match.
  ++generation_;
  waiting_ = true;
  ProgressHUD::show(text("loading"), false);
  auto weak = std::weak_ptr<HVCatPhotosDisplayViewController>(self());
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get(), "waitBound");
  tv::RunLoop::main().performSelector(
      token_, "waitBound",
      [weak] {
        // Going through ended() makes the timer one more claimant: if a report came first it does
        // nothing, and if the timer wins, a later report is ignored.
        if (auto s = weak.lock(); s && s->ended()) s->failed();
      },
      kWaitBoundSeconds);
  QLPlayBackManager::sharedInstance()->downloadFiles(item->disk, cachePath, 1, selectLocalChannel);
}

void HVCatPhotosDisplayViewController::display() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get(), "waitBound");
  ProgressHUD::dismiss();
  auto picture = cachePath.empty() ? nullptr : UIImage::imageWithContentsOfFile(cachePath);
  if (!picture) return toast(kFailed);
  const CGSize s = picture->size();
  // A picture of 160 by 90 is fetched again while repeatCount is under four and shown as it is
  // after the fourth download; one of 320 by 180 passes at once. Nothing was downloaded for a
  // picture found on the phone, so its count starts at zero.
  if ((s.width > 620.0 / 3 && s.height > 124) || repeatCount >= kDownloads) {
    image->setImage(picture);
    return;
  }
  // Cut short: fetched again, a bounded number of times.
  downloadImage();
}

void HVCatPhotosDisplayViewController::failed() {
  tv::RunLoop::main().cancelPreviousPerformRequestsWithTarget(token_.get(), "waitBound");
  ProgressHUD::dismiss();
  toast(kFailed);
}

void HVCatPhotosDisplayViewController::saveImage2Local(long op) {
  auto weak = std::weak_ptr<HVCatPhotosDisplayViewController>(self());
  // Read when the report arrives, on the manager's thread, hence the atomic; the other state is
  // used on the main queue.
  const uint64_t g = generation_;
  dispatch_async(dispatch_get_main_queue(), [weak, op, g] {
    auto s = weak.lock();
    // The order of tests matters, as ended() clears waiting_. An operation other than 0 or 1, or a
    // report of an older download, must be turned away first, or it would use up the wait of the
    // running one.
    if (!s || (op != 0 && op != 1) || g != s->generation_ || !s->ended()) return;
    if (op == 1) return s->display();
    s->downloadImage();
  });
}

void HVCatPhotosDisplayViewController::downloadOver(bool finished) {
  auto weak = std::weak_ptr<HVCatPhotosDisplayViewController>(self());
  const uint64_t g = generation_;
  dispatch_async(dispatch_get_main_queue(), [weak, finished, g] {
    auto s = weak.lock();
    // If saveImage2Local has already handled this download, waiting_ is false, or the number has
    // moved on because display() fetched again. With both reports made at 3 and a new download at
    // 4, the second is dropped.
    if (!s || g != s->generation_ || !s->ended()) return;
    if (finished) return s->display();
    s->failed();
  });
}

// A failed transfer ends the wait too (the manager reports it here, not as a finished download).
void HVCatPhotosDisplayViewController::error(int, long) {
  auto weak = std::weak_ptr<HVCatPhotosDisplayViewController>(self());
  const uint64_t g = generation_;
  dispatch_async(dispatch_get_main_queue(), [weak, g] {
    if (auto s = weak.lock(); s && g == s->generation_ && s->ended()) s->failed();
  });
}

// Tests and clears in one go, so a single caller gets true per download. It needs no lock because
// the callers run on the main thread.
bool HVCatPhotosDisplayViewController::ended() {
  if (!waiting_) return false;
  waiting_ = false;
  return true;
}

std::shared_ptr<UIView> HVCatPhotosDisplayViewController::viewForZoomingInScrollView(UIScrollView&) { return image; }

void HVCatPhotosDisplayViewController::scrollViewDidZoom(UIScrollView& scrollView) {
  if (!image) return;
  CGRect f = image->frame();
  const CGSize box = scrollView.bounds().size;
  // Zooming changes the image's frame, so it is placed anew. In a box of 375 by 603, a 375 by 211
  // image gets y = 196; at zoom 4 it is 1500 by 844, fills the box both ways and goes to the
  // origin, so that scrolling reaches its edges.
  if (f.size.width >= box.width && f.size.height >= box.height) {
    f.origin = CGPointMake(0, 0);
  } else if (f.size.height < box.height) {
    f.origin.y = (box.height - f.size.height) / 2;
  }
  image->setFrame(f);
}
