// The strip a video page lays over the bottom of its video for a few seconds after a snapshot or a recording:
// the capture's thumbnail, the tip that it was saved, and a share button. A tap on the thumbnail asks the page
// (its close delegate) to open the capture; share offers the picture or the video file in the share sheet.
// The page hides or removes the strip itself.
//
// Threads: main thread.
#pragma once

#include <memory>
#include <string>

#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

class UIViewController;
class BaseViewController;

class gotoCloseDelegate {
 public:
  virtual ~gotoCloseDelegate() = default;
  // A picture: open the snapshot; nil: open the page's own last recording.
  virtual void closeAudioBtnIsVideo(const std::shared_ptr<UIImage>&) {}
};

class gotoSeeCaptureDelegate {
 public:
  virtual ~gotoSeeCaptureDelegate() = default;
  virtual void closeAudioBtn() {}
};

// What the pop-up needs of the cloud-clip player page, which it drives itself.
class HVCloudClipPage {
 public:
  virtual ~HVCloudClipPage() = default;
  virtual void setSelectLocalChannel(int channel) = 0;
  virtual void closeAudioForViewImage() = 0;
};

class HVCaptureShareView : public UIView {
 public:
  explicit HVCaptureShareView(CGRect frame);
  static std::shared_ptr<HVCaptureShareView> initWithFrame(CGRect frame);

  void setFrame(CGRect frame);
  void setImage(const std::shared_ptr<UIImage>& image);
  std::shared_ptr<UIImage> image() const { return image_; }
  void show(const std::shared_ptr<UIImage>& picture, const std::shared_ptr<UIViewController>& page);
  void hiddenShareButton() {
    if (shareButton) shareButton->setHidden(true);
  }
  void displayImage();
  void shareImage();

  std::shared_ptr<UIButton> captureImageView;
  std::shared_ptr<UIView> bgView;
  std::shared_ptr<UILabel> tiplabel;
  std::shared_ptr<UIButton> shareButton;
  int selectLocalChannel = 0;
  std::weak_ptr<gotoSeeCaptureDelegate> captureDelegate;
  std::weak_ptr<gotoCloseDelegate> closeDelegate;
  // The page that showed the pop-up last; weak, since that page holds the pop-up in its own views.
  std::weak_ptr<UIViewController> controller;
  std::string videoPath;
  std::shared_ptr<UIImage> captureImage;

 private:
  void setUp();
  void layoutFor(CGRect f);
  std::shared_ptr<UIImage> image_;
};
