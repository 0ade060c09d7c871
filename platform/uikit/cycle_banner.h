// The cycling banner, as the published package the screens use gives it: pictures (or addresses of
// pictures, loaded through the image cache with a placeholder) in a paged strip that turns to the next one
// every `autoScrollTimeInterval` seconds on the main loop, back to the first after the last, with a page
// control; a drag pauses the turning, a tap reports the picture shown.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/run_loop.h"
#include "platform/uikit/scroll_view.h"
#include "platform/uikit/value_controls.h"

class CycleBannerView;

class CycleBannerViewDelegate {
 public:
  virtual ~CycleBannerViewDelegate() = default;
  virtual void cycleBannerDidSelectItemAtIndex(CycleBannerView& banner, long index) {
    (void)banner;
    (void)index;
  }
  virtual void cycleBannerDidScrollToIndex(CycleBannerView& banner, long index) {
    (void)banner;
    (void)index;
  }
};

class CycleBannerView : public UIView, public UIScrollViewDelegate {
 public:
  explicit CycleBannerView(CGRect frame);
  ~CycleBannerView() override;

  std::weak_ptr<CycleBannerViewDelegate> delegate;
  double autoScrollTimeInterval = 2.0;  // <= 0: no turning
  std::shared_ptr<UIImage> placeholderImage;
  void setImages(std::vector<std::shared_ptr<UIImage>> images);
  void setImageURLs(std::vector<std::string> urls);
  long numberOfItems() const { return count_; }
  long currentIndex() const;
  void scrollToIndex(long index, bool animated);
  std::shared_ptr<UIPageControl> pageControl() const { return pages_; }

  void layoutSubviews() override;
  // The strip's own delegate calls.
  void scrollViewWillBeginDragging(UIScrollView& scrollView) override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  void scrollViewDidEndScrollingAnimation(UIScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;

 private:
  void rebuild(long count);
  void settled();
  void schedule();
  void cancelTimer();
  std::shared_ptr<UIScrollView> strip_;
  std::shared_ptr<UIPageControl> pages_;
  std::vector<std::shared_ptr<UIImageView>> pictures_;
  long count_ = 0;
  long reported_ = -1;
  tv::RunLoop::TimerId timer_ = 0;
};
