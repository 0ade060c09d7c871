// The photo browser, as the published package the screens use gives it: full-screen pictures (or addresses
// of pictures, through the image cache) side by side in a paged strip, each zoomable from 1 to 3 times with
// a pinch; the title says "i / n"; a tap closes the browser (dismissed when presented, popped when pushed).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/uikit/scroll_view.h"
#include "platform/uikit/view_controller.h"

class PhotoBrowser;

class PhotoBrowserDelegate {
 public:
  virtual ~PhotoBrowserDelegate() = default;
  virtual void photoBrowserDidDisplayPhotoAtIndex(PhotoBrowser& browser, long index) {
    (void)browser;
    (void)index;
  }
  virtual void photoBrowserDidClose(PhotoBrowser& browser) { (void)browser; }
};

class PhotoBrowser : public UIViewController, public UIScrollViewDelegate {
 public:
  static constexpr double kMaximumZoom = 3;
  explicit PhotoBrowser(std::vector<std::shared_ptr<UIImage>> photos);
  PhotoBrowser(std::vector<std::string> urls, std::shared_ptr<UIImage> placeholder);
  ~PhotoBrowser() override;

  std::weak_ptr<PhotoBrowserDelegate> delegate;
  long numberOfPhotos() const;
  long currentIndex() const { return current_; }
  // Clamped to the photos; shows it at once.
  void setCurrentPhotoIndex(long index);
  // The page showing a photo (its zooming scroll view), once loaded.
  std::shared_ptr<UIScrollView> pageAtIndex(long index) const;
  void close();

  void viewDidLoad() override;
  void viewDidLayoutSubviews() override;
  void scrollViewDidEndDecelerating(UIScrollView& scrollView) override;
  void scrollViewDidEndDraggingWillDecelerate(UIScrollView& scrollView, bool decelerate) override;

 private:
  class Page;
  void settled();
  std::vector<std::shared_ptr<UIImage>> photos_;
  std::vector<std::string> urls_;
  std::shared_ptr<UIImage> placeholder_;
  std::shared_ptr<UIScrollView> strip_;
  std::vector<std::shared_ptr<Page>> pages_;
  long current_ = 0;
  long reported_ = -1;
};
