/*
 * Lays one zooming page per photo side by side in a paged strip and works out the current photo
 * from the strip's offset. Swipes and programmatic jumps both end in settled(), which updates the
 * index, zoom, title and delegate. An index set before the view loads is just stored, and loading
 * applies it. Loading takes shared_from_this(), so a shared_ptr must own the browser by then.
 */
#include "platform/uikit/photo_browser.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/controls.h"
#include "platform/uikit/gesture.h"
#include "platform/uikit/web_image.h"

// One photo: a zooming scroll view around its picture.
class PhotoBrowser::Page : public UIScrollViewDelegate {
 public:
  std::shared_ptr<UIScrollView> scroll = std::make_shared<UIScrollView>();
  std::shared_ptr<UIImageView> picture = std::make_shared<UIImageView>();
  Page() {
    // Scale 1 is the whole picture; layout relies on this to tell whether a page is zoomed.
    scroll->minimumZoomScale = 1;
    scroll->maximumZoomScale = PhotoBrowser::kMaximumZoom;
    picture->setContentMode(UIViewContentModeScaleAspectFit);
    scroll->addSubview(picture);
  }
  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView&) override { return picture; }
};

PhotoBrowser::PhotoBrowser(std::vector<std::shared_ptr<UIImage>> photos) : photos_(std::move(photos)) {}

PhotoBrowser::PhotoBrowser(std::vector<std::string> urls, std::shared_ptr<UIImage> placeholder)
    : urls_(std::move(urls)), placeholder_(std::move(placeholder)) {}

PhotoBrowser::~PhotoBrowser() = default;

// Addresses win when there are some; otherwise the ready pictures are counted, and with neither
// the count is 0.
long PhotoBrowser::numberOfPhotos() const { return long(urls_.empty() ? photos_.size() : urls_.size()); }

void PhotoBrowser::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(UIColor::blackColor());
  strip_ = std::make_shared<UIScrollView>(root->bounds());
  strip_->pagingEnabled = true;
  strip_->delegate = std::static_pointer_cast<PhotoBrowser>(shared_from_this());
  root->addSubview(strip_);
  for (long i = 0; i < numberOfPhotos(); ++i) {
    auto page = std::make_shared<Page>();
    page->scroll->delegate = page;
    if (urls_.empty())
      page->picture->setImage(photos_[size_t(i)]);
    else
      tv::setWebImage(page->picture, urls_[size_t(i)], placeholder_);
    strip_->addSubview(page->scroll);
    pages_.push_back(page);
  }
  auto tap = std::make_shared<UITapGestureRecognizer>();
  // Weak, so the tap's closure does not itself keep the browser alive.
  std::weak_ptr<PhotoBrowser> weak = std::static_pointer_cast<PhotoBrowser>(shared_from_this());
  tap->addAction([weak](UIGestureRecognizer&) {
    if (auto self = weak.lock()) self->close();
  });
  strip_->addGestureRecognizer(tap);
  // The strip needs its frame and content size first, since the next call turns the index into an
  // offset by the page width.
  viewDidLayoutSubviews();
  setCurrentPhotoIndex(current_);
}

void PhotoBrowser::viewDidLayoutSubviews() {
  if (!strip_) return;
  CGRect b = view()->bounds();
  strip_->setFrame(b);
  for (size_t i = 0; i < pages_.size(); ++i) {
    pages_[i]->scroll->setFrame(CGRectMake(double(i) * b.size.width, 0, b.size.width, b.size.height));
    // A zoomed page keeps its picture frame and content size, so a new layout does not undo the
    // zoom.
    if (pages_[i]->scroll->zoomScale() == 1) {
      pages_[i]->picture->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
      pages_[i]->scroll->setContentSize(b.size);
    }
  }
  strip_->setContentSize(CGSizeMake(b.size.width * double(pages_.size()), b.size.height));
  // The offset follows the index, so a width change stays on the same photo: index 2 moves from
  // 640 to 960 when the width goes from 320 to 480.
  strip_->setContentOffset(CGPointMake(double(current_) * b.size.width, 0));
}

void PhotoBrowser::setCurrentPhotoIndex(long index) {
  long n = numberOfPhotos();
  // With 3 photos, 7 becomes 2 and -1 becomes 0; without photos the index is 0, as clamp needs a
  // range that is not empty.
  long to = n > 0 ? std::clamp(index, 0L, n - 1) : 0;
  if (!strip_) {
    current_ = to;
    return;
  }
  strip_->setContentOffset(CGPointMake(double(to) * strip_->bounds().size.width, 0));
  settled();
}

std::shared_ptr<UIScrollView> PhotoBrowser::pageAtIndex(long index) const {
  return index >= 0 && index < long(pages_.size()) ? pages_[size_t(index)]->scroll : nullptr;
}

void PhotoBrowser::settled() {
  double w = strip_->bounds().size.width;
  long n = numberOfPhotos();
  if (n == 0 || w <= 0) return;
  // Rounds to the nearest page: offset 650 at width 320 is 2.03, so index 2, titled "3 / n".
  // Clamping covers offsets beyond either end.
  long now = std::clamp(std::lround(strip_->contentOffset().x / w), 0L, n - 1);
  if (now != current_)
    for (auto& p : pages_) p->scroll->setZoomScale(1);  // the page left goes back to its whole picture
  current_ = now;
  setTitle(std::to_string(current_ + 1) + " / " + std::to_string(n));
  // reported_ starts at -1, so the first photo is reported too, while settling again on the same
  // one is not.
  if (current_ == reported_) return;
  reported_ = current_;
  if (auto d = delegate.lock()) d->photoBrowserDidDisplayPhotoAtIndex(*this, current_);
}

void PhotoBrowser::scrollViewDidEndDecelerating(UIScrollView&) { settled(); }

void PhotoBrowser::scrollViewDidEndDraggingWillDecelerate(UIScrollView&, bool decelerate) {
  // When the strip still glides, its offset is not final, so scrollViewDidEndDecelerating settles
  // instead.
  if (!decelerate) settled();
}

void PhotoBrowser::close() {
  // Dismissing or popping may drop the last other reference; this one keeps the browser valid for
  // the delegate call below.
  auto keep = std::static_pointer_cast<PhotoBrowser>(shared_from_this());
  if (presentingViewController())
    dismissViewControllerAnimated(true);
  else if (auto nav = navigationController(); nav && nav->topViewController() == keep)
    nav->popViewControllerAnimated(true);
  if (auto d = delegate.lock()) d->photoBrowserDidClose(*this);
}
