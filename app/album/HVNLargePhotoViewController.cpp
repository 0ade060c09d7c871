/*
 * Lays pictures side by side in a horizontal paging scroll view, each inside its own zooming
 * scroll view. Pages are made on demand, the current one and its neighbours, from `changePage`
 * when code picks the page and from `scrollViewDidScroll` when the user does. Both keep `_index`
 * current, which sharing relies on, and `pageControlUsed` stops the second from interfering with
 * the first. The picture list and `_index` must be set before the view loads.
 */
#include "app/album/HVNLargePhotoViewController.h"

#include <cmath>

#include "app/album/AlbumUi.h"
#include "app/uikit/HVShareSDKHandler.h"
#include "app/uikit/QLKRGBHelper.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/image.h"

QLKZoomScrollView::QLKZoomScrollView(CGRect frame) : UIScrollView(frame) {
  setClassName("QLKZoomScrollView");
  showsHorizontalScrollIndicator = false;
  showsVerticalScrollIndicator = false;
}

// The view is its own delegate, which needs a shared pointer to it, so that step is done here and
// not in the constructor. A view made by the constructor alone would not answer zoom callbacks.
std::shared_ptr<QLKZoomScrollView> QLKZoomScrollView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<QLKZoomScrollView>(frame);
  v->setContentSize(frame.size);
  v->delegate = std::static_pointer_cast<UIScrollViewDelegate>(v);
  return v;
}

// Adds the picture at its natural size and then zooms out to fit. Each call adds another image
// view without removing an earlier one, so call it once per view, as `loadScrollViewWithPage`
// does.
void QLKZoomScrollView::initImageView(const std::shared_ptr<UIImage>& image) {
  const CGRect f = frame();
  const CGSize s = image ? image->size() : CGSizeMake(0, 0);
  imageView = std::make_shared<UIImageView>(
      CGRectMake((f.size.width - s.width) / 2, (f.size.height - s.height) / 2, s.width, s.height));
  // Image views ignore touches by default, and the double tap below would never arrive.
  imageView->setUserInteractionEnabled(true);
  imageView->setImage(image);
  imageView->setContentMode(UIViewContentModeCenter);
  addSubview(imageView);
  // An unreadable picture has no width to fit: the page stays empty and does not zoom.
  if (s.width <= 0 || s.height <= 0) {
    minimumZoomScale = maximumZoomScale = 1;
    return;
  }
  auto self = std::static_pointer_cast<QLKZoomScrollView>(shared_from_this());
  auto twice = std::make_shared<UITapGestureRecognizer>();
  twice->numberOfTapsRequired = 2;
  // The recogniser belongs to the image view, which this view owns; a strong capture would form a
  // cycle and neither would be freed.
  std::weak_ptr<QLKZoomScrollView> weak = self;
  twice->addAction([weak](UIGestureRecognizer& g) {
    auto s2 = weak.lock();
    if (!s2) return;
    auto* tap = dynamic_cast<UITapGestureRecognizer*>(&g);
    s2->handleDoubleTap(tap ? tap->locationInView(s2) : CGPointMake(0, 0));
  });
  imageView->addGestureRecognizer(twice);
  // The scale at which the picture is as wide as the page: a 1440-wide picture on a 360-wide page
  // gives 0.25. Both limits are set before `setZoomScale`, because a scroll view holds its scale
  // within the limits it has at that time.
  minimumZoomScale = static_cast<float>(f.size.width / s.width);
  maximumZoomScale = 2;
  setZoomScale(minimumZoomScale);
}

void QLKZoomScrollView::handleDoubleTap(CGPoint point) {
  // Equal limits mark a page whose picture could not be read, so there is nothing to zoom.
  if (!imageView || minimumZoomScale == maximumZoomScale) return;
  // Any scale short of the maximum, including one left by a pinch, goes up to it; only a tap at
  // the maximum goes back to the fitted size.
  if (zoomScale() != maximumZoomScale) {
    setZoomScale(maximumZoomScale, true);
    const CGRect b = bounds();
    setContentOffset(
        CGPointMake(std::max(0.0, point.x * maximumZoomScale / std::max(zoomScale(), 1e-9) - b.size.width / 2),
                    std::max(0.0, point.y - b.size.height / 2)));
  } else {
    setZoomScale(minimumZoomScale, true);
  }
}

// Keeps the picture centred when it is smaller than the page in a direction, by adding half of the
// spare space. Bounds of 360 x 600 with content of 360 x 200 give iy = 200 and a centre of (180,
// 300), the middle of the page. In a direction where the content is larger nothing is added, so
// scrolling reaches both ends.
void QLKZoomScrollView::scrollViewDidZoom(UIScrollView&) {
  if (!imageView) return;
  const CGRect b = bounds();
  const CGSize c = contentSize();
  const double ix = b.size.width > c.width ? (b.size.width - c.width) / 2 : 0;
  const double iy = b.size.height > c.height ? (b.size.height - c.height) / 2 : 0;
  imageView->setCenter(CGPointMake(c.width / 2 + ix, c.height / 2 + iy));
}

QLKMediaNoDateView::QLKMediaNoDateView(CGRect frame, const std::string& title) : UIView(frame) {
  setClassName("QLKMediaNoDateView");
  auto picture = UIImage::imageNamed("retip_Icon.png");
  const CGSize s = picture ? picture->size() : CGSizeMake(0, 0);
  icon = std::make_shared<UIImageView>(
      CGRectMake((frame.size.width - s.width) / 2, frame.size.height / 2 - s.height - 30, s.width, s.height));
  icon->setImage(picture);
  addSubview(icon);
  titleLabel = std::make_shared<UILabel>(CGRectMake(0, CGRectGetMaxY(icon->frame()) + 10, frame.size.width, 30));
  titleLabel->setBackgroundColor(UIColor::clearColor());
  titleLabel->setTextAlignment(NSTextAlignmentCenter);
  titleLabel->setText(title);
  // Without that colour key the label keeps its default colour.
  if (auto grey = QLKRGBHelper::shareQLKRGBHelper().rgbColorForKey("LoginGray")) titleLabel->setTextColor(grey);
  addSubview(titleLabel);
}

void HVNLargePhotoViewController::viewDidLoad() {
  BaseViewController::viewDidLoad();
  setTitle(album::L("photos"));
  const CGRect b = view()->bounds();
  double navH = 0;
  if (auto nav = navigationController(); nav && nav->navigationBar()) navH = nav->navigationBar()->frame().size.height;
  // The height given to each picture page, so it must be known before `changePage` makes the first
  // ones. A 667-high view with a 44-high bar gives 573; without a navigation bar nothing is taken
  // off for it.
  iViewHeight = static_cast<int>(b.size.height - navH - 50);
  view()->setBackgroundColor(UIColor::whiteColor());
  const double n = static_cast<double>(_mArrayPictures.size());
  scrView = std::make_shared<UIScrollView>(CGRectMake(0, 10, b.size.width, b.size.height - 74));
  scrView->pagingEnabled = true;
  scrView->bounces = false;
  scrView->directionalLockEnabled = true;
  scrView->showsHorizontalScrollIndicator = true;
  scrView->showsVerticalScrollIndicator = false;
  scrView->delegate = std::dynamic_pointer_cast<UIScrollViewDelegate>(shared_from_this());
  // One page width per picture and exactly the scroll view's own height, so the strip moves only
  // sideways.
  scrView->setContentSize(CGSizeMake(b.size.width * n, b.size.height - 74));
  view()->addSubview(scrView);
  // One empty slot per picture, made before the first page is loaded. Pages are looked up here by
  // picture index, so the list must not grow after this point without the slots growing too.
  controllers.assign(_mArrayPictures.size(), nullptr);
  changePage(_index);
  auto self = std::static_pointer_cast<HVNLargePhotoViewController>(shared_from_this());
  std::vector<std::shared_ptr<UIBarButtonItem>> items;
  for (const char* image : {"btn-local-nav-download", "img_share_Icon"}) {
    auto button = std::make_shared<UIButton>(CGRectMake(0, 0, 35, 35));
    button->setImage(UIImage::imageNamed(image), UIControlStateNormal);
    button->addTarget(self, &HVNLargePhotoViewController::shareImage, UIControlEventTouchUpInside);
    items.push_back(UIBarButtonItem::itemWithCustomView(button));
  }
  navigationItem().rightBarButtonItems = items;
}

void HVNLargePhotoViewController::changePage(long page) {
  _index = page;
  // The neighbours are made ahead, so a swipe does not uncover an empty page. At either end the
  // one out of range is dropped by `loadScrollViewWithPage`.
  for (long p : {page - 1, page, page + 1}) loadScrollViewWithPage(p);
  const CGRect f = scrView->frame();
  scrView->scrollRectToVisible(CGRectMake(f.size.width * double(page), 0, f.size.width, f.size.height), true);
  // While set, `scrollViewDidScroll` ignores movement, so pages passed during the animated scroll
  // do not overwrite `_index`.
  pageControlUsed = true;
}

// Makes the page on first use and keeps it, so coming back does not read the file again, but every
// page visited stays in memory.
void HVNLargePhotoViewController::loadScrollViewWithPage(long page) {
  if (page < 0 || page >= static_cast<long>(_mArrayPictures.size()) || controllers.empty()) return;
  auto& slot = controllers[static_cast<size_t>(page)];
  if (!slot) {
    const double w = view()->bounds().size.width;
    // The page is inset by 3 on each side, which leaves a gap of 6 between pictures. For w = 375,
    // page 2 starts at 753 and is 369 wide.
    slot = QLKZoomScrollView::initWithFrame(CGRectMake(w * double(page) + 3, 0, w - 6, iViewHeight));
    slot->initImageView(UIImage::imageWithContentsOfFile(_mArrayPictures[static_cast<size_t>(page)]->imgBigPath));
  }
  if (slot->superview()) slot->removeFromSuperview();
  scrView->addSubview(slot);
}

void HVNLargePhotoViewController::scrollViewDidScroll(UIScrollView& s) {
  if (&s != scrView.get() || pageControlUsed) return;
  const double w = s.frame().size.width;
  if (w <= 0) return;
  // The page changes when the strip passes the halfway point. With w = 375, an offset of 187 still
  // gives page 0 and 188 gives page 1.
  const long page = static_cast<long>(std::floor((s.contentOffset().x - w / 2) / w)) + 1;
  for (long p : {page - 1, page, page + 1}) loadScrollViewWithPage(p);
  _index = page;
}

// The user has taken over, so scrolling decides the page again. An animated scroll started by code
// does not end in deceleration, so after `changePage` it is usually this call that clears the
// flag.
void HVNLargePhotoViewController::scrollViewWillBeginDragging(UIScrollView&) { pageControlUsed = false; }
void HVNLargePhotoViewController::scrollViewDidEndDecelerating(UIScrollView&) { pageControlUsed = false; }

void HVNLargePhotoViewController::shareImage() {
  // Covers an empty list as well as an index that `changePage` took without checking.
  if (_index < 0 || _index >= static_cast<long>(_mArrayPictures.size())) return;
  // The picture is loaded again from its file, so sharing does not depend on the page's own view.
  HVShareSDKHandler::shareImage(
      UIImage::imageWithContentsOfFile(_mArrayPictures[static_cast<size_t>(_index)]->imgBigPath), shared_from_this());
}

void HVNLargePhotoViewController::gotoBack() {
  if (auto nav = navigationController()) nav->popViewControllerAnimated(false);
}
