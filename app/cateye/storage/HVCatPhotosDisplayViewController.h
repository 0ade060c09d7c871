// One picture of a cat-eye's own storage, full screen with pinch zoom. The picture comes from the phone when it
// was downloaded before, else from the device through the device-playback manager; a picture that arrives too
// small (cut short) is fetched again, four downloads in all, and then shown as it is. A failed transfer, or
// one the manager never reports on within `kWaitBoundSeconds`, ends the wait with a message.
//
// Threads: main thread; the manager reports on its threads and every view change goes to the main queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/devices/QLPlayBackManager.h"
#include "app/shell/BaseViewController.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/scroll_view.h"

class HVCatPhotosDisplayViewController : public BaseViewController,
                                         public QLCatPlayBackManagerDelegate,
                                         public QLPlayBackDownloadDelegate,
                                         public UIScrollViewDelegate {
 public:
  // As the album's: under the 15 s a blocking indicator may stand.
  static constexpr double kWaitBoundSeconds = 12;
  static constexpr int kDownloads = 4;

  HVCatPhotosDisplayViewController();
  ~HVCatPhotosDisplayViewController() override;

  std::shared_ptr<CatStorageItem> item;
  int selectLocalChannel = 1;
  int64_t index = 0;
  bool catStreamDownLoad = false;
  std::string cachePath;
  int32_t repeatCount = 0;
  std::shared_ptr<UIScrollView> backView;
  std::shared_ptr<UIImageView> image;
  std::shared_ptr<UIButton> leftNavBtn;
  std::shared_ptr<UILabel> titleLabel;

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidDisappear(bool animated) override;

  void loadImage();
  void downloadImage();

  void saveImage2Local(long operation) override;
  void error(int status, long operation) override;
  void downloadOver(bool finished) override;

  std::shared_ptr<UIView> viewForZoomingInScrollView(UIScrollView& scrollView) override;
  void scrollViewDidZoom(UIScrollView& scrollView) override;

 private:
  std::shared_ptr<HVCatPhotosDisplayViewController> self();
  void display();
  void failed();
  // The end of the running download, once: the manager reports one end in two ways.
  bool ended();
  void back();
  std::shared_ptr<int> token_ = std::make_shared<int>(0);
  bool waiting_ = false;  // a download of the viewer's is running
  // The download running: a report carries the one it was made for, so the second report of a pair (or one of
  // a download since replaced) finds another and does nothing.
  std::atomic<uint64_t> generation_{0};
};
