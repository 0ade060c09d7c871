/*
 * Lays pictures side by side in a paged strip and turns them with a main-loop timer. Both setters
 * go through rebuild, which replaces the picture views, lays them out, reports the starting page
 * and starts the timer; the setters then fill the new views by index. The page shown is worked out
 * from the strip's offset instead of being stored, so drags, timer turns and direct calls agree on
 * it. When the strip comes to rest, settled passes the page to the page control and, if it is new,
 * to the delegate.
 */
#include "platform/uikit/cycle_banner.h"

#include <cmath>

#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/web_image.h"

CycleBannerView::CycleBannerView(CGRect frame) : UIView("CycleBannerView", frame) {
  strip_ = std::make_shared<UIScrollView>(bounds());
  strip_->pagingEnabled = true;
  strip_->showsHorizontalScrollIndicator = false;
  pages_ = std::make_shared<UIPageControl>(CGRectMake(0, frame.size.height - 30, frame.size.width, 30));
  pages_->hidesForSinglePage = true;
  pages_->setUserInteractionEnabled(false);
  addSubview(strip_);
  addSubview(pages_);
}

CycleBannerView::~CycleBannerView() { cancelTimer(); }

void CycleBannerView::rebuild(long count) {
  UIKIT_MAIN_THREAD();
  // The strip's delegate and the tap are set here, where this view's shared pointer exists.
  strip_->delegate = std::static_pointer_cast<CycleBannerView>(shared_from_this());
  // Once the strip holds more than two recognizers, later rebuilds skip this step.
  if (strip_->gestureRecognizers().size() <= 2) {
    auto tap = std::make_shared<UITapGestureRecognizer>();
    // Weak, because the banner owns the strip and the strip's recognizer holds this action; a
    // strong capture would close a cycle.
    std::weak_ptr<CycleBannerView> weak = std::static_pointer_cast<CycleBannerView>(shared_from_this());
    tap->addAction([weak](UIGestureRecognizer&) {
      auto self = weak.lock();
      if (!self || self->count_ == 0) return;
      if (auto d = self->delegate.lock()) d->cycleBannerDidSelectItemAtIndex(*self, self->currentIndex());
    });
    strip_->addGestureRecognizer(tap);
  }
  for (auto& p : pictures_) p->removeFromSuperview();
  pictures_.clear();
  count_ = count;
  for (long i = 0; i < count; ++i) {
    auto p = std::make_shared<UIImageView>();
    p->setContentMode(UIViewContentModeScaleAspectFill);
    p->setClipsToBounds(true);
    strip_->addSubview(p);
    pictures_.push_back(p);
  }
  pages_->setNumberOfPages(count);
  // No page has index -1, so settled reports page 0 after a rebuild even if 0 was the last page
  // reported.
  reported_ = -1;
  strip_->setContentOffset(CGPointZero);
  setNeedsLayout();
  layoutIfNeeded();
  settled();
  schedule();
}

void CycleBannerView::setImages(std::vector<std::shared_ptr<UIImage>> images) {
  rebuild(long(images.size()));
  for (size_t i = 0; i < images.size(); ++i) pictures_[i]->setImage(images[i] ? images[i] : placeholderImage);
}

void CycleBannerView::setImageURLs(std::vector<std::string> urls) {
  rebuild(long(urls.size()));
  for (size_t i = 0; i < urls.size(); ++i) tv::setWebImage(pictures_[i], urls[i], placeholderImage);
}

long CycleBannerView::currentIndex() const {
  double w = strip_->bounds().size.width;
  if (count_ == 0 || w <= 0) return 0;
  // Nearest page: with 3 pictures at width 320, offset 500 gives 1.56 and rounds to 2. The clamp
  // covers an offset pulled past either end.
  return std::clamp(std::lround(strip_->contentOffset().x / w), 0L, count_ - 1);
}

void CycleBannerView::scrollToIndex(long index, bool animated) {
  if (count_ == 0) return;
  // Wraps both ways: with 3 pictures, 3 becomes 0 and -1 becomes 2. Adding count_ is needed
  // because % keeps a negative sign.
  index = ((index % count_) + count_) % count_;
  strip_->setContentOffsetAnimated(CGPointMake(index * strip_->bounds().size.width, 0), animated);
  // An animated scroll settles later, in scrollViewDidEndScrollingAnimation.
  if (!animated) settled();
}

void CycleBannerView::layoutSubviews() {
  CGRect b = bounds();
  strip_->setFrame(b);
  for (size_t i = 0; i < pictures_.size(); ++i)
    pictures_[i]->setFrame(CGRectMake(double(i) * b.size.width, 0, b.size.width, b.size.height));
  strip_->setContentSize(CGSizeMake(b.size.width * double(count_), b.size.height));
  pages_->setFrame(CGRectMake(0, b.size.height - 30, b.size.width, 30));
  UIView::layoutSubviews();
}

void CycleBannerView::settled() {
  long i = currentIndex();
  pages_->setCurrentPage(i);
  if (i == reported_ || count_ == 0) return;
  reported_ = i;
  if (auto d = delegate.lock()) d->cycleBannerDidScrollToIndex(*this, i);
}

void CycleBannerView::cancelTimer() {
  if (timer_) tv::RunLoop::main().cancel(timer_);
  timer_ = 0;
}

void CycleBannerView::schedule() {
  // Cancelling first keeps at most one turn pending.
  cancelTimer();
  if (count_ < 2 || autoScrollTimeInterval <= 0 || !std::isfinite(autoScrollTimeInterval)) return;
  std::weak_ptr<CycleBannerView> weak = std::static_pointer_cast<CycleBannerView>(shared_from_this());
  timer_ = tv::RunLoop::main().postAfter(int64_t(autoScrollTimeInterval * 1e6), [weak] {
    auto self = weak.lock();
    if (!self) return;
    // This timer has fired, so its id is dropped before schedule tries to cancel it.
    self->timer_ = 0;
    self->scrollToIndex(self->currentIndex() + 1, true);
    self->schedule();
  });
}

void CycleBannerView::scrollViewWillBeginDragging(UIScrollView&) { cancelTimer(); }

void CycleBannerView::scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool decelerate) {
  // A decelerating strip is still moving; scrollViewDidEndDecelerating finishes that case.
  if (!decelerate) {
    settled();
    schedule();
  }
}

void CycleBannerView::scrollViewDidEndDecelerating(UIScrollView&) {
  settled();
  schedule();
}

void CycleBannerView::scrollViewDidEndScrollingAnimation(UIScrollView&) { settled(); }
