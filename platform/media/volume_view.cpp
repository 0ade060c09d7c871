#include "platform/media/volume_view.h"

#include "platform/audio/av_audio_session.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/notification_center.h"
#include "platform/foundation/run_loop.h"

MPVolumeSlider::MPVolumeSlider(CGRect frame) : UISlider("MPVolumeSlider", frame) {
  minimumValue = 0;
  maximumValue = 1;
  setValue(AVAudioSession::sharedInstance().outputVolume());
  // The value reaches the system as the finger moves it and as the touch ends; screens send the
  // touch-up-inside actions themselves after setting a value in code.
  addAction(
      [](UIControl& sender) {
        AVAudioSession::sharedInstance().setSystemVolume(static_cast<float>(static_cast<UISlider&>(sender).value()));
      },
      UIControlEventValueChanged | UIControlEventTouchUpInside);
}

MPVolumeView::MPVolumeView(CGRect frame) : UIView("MPVolumeView", frame) {
  setBackgroundColor(nullptr);
  setOpaque(false);
  slider_ = std::make_shared<MPVolumeSlider>(CGRectMake(0, 0, frame.size.width, frame.size.height));
  addSubview(slider_);
  std::weak_ptr<MPVolumeSlider> weak = slider_;
  auto follow = [weak] {
    if (auto s = weak.lock()) s->setValue(AVAudioSession::sharedInstance().outputVolume());
  };
  NSNotificationCenter::defaultCenter().addObserver(
      std::weak_ptr<void>(alive_),
      [follow](const NSNotification&) {
        // The notification comes on the thread that changed the volume; views change on the main loop.
        if (tv::RunLoop::main().isMainThread())
          follow();
        else
          dispatch_async(dispatch_get_main_queue(), follow);
      },
      AVSystemController_SystemVolumeDidChangeNotification);
}

MPVolumeView::~MPVolumeView() { NSNotificationCenter::defaultCenter().removeObserver(alive_.get()); }

void MPVolumeView::setShowsVolumeSlider(bool shows) {
  showsVolumeSlider_ = shows;
  slider_->setHidden(!shows);
}

void MPVolumeView::layoutSubviews() {
  slider_->setFrame(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
  UIView::layoutSubviews();
}
