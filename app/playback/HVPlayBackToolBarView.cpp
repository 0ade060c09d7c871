/*
 * Lays out a progress slider and five buttons and turns taps into device requests for the selected
 * channel. A tap arrives in toolbarBtnClicked, which flips the button's selected state and passes
 * the new state to the matching action. The actions copy the channel number and go through
 * onRequestQueue, the serial queue that the playback page uses too. Snapshot and recording first
 * hand their delegates to the shared device, while full screen turns the interface and sends the
 * device nothing.
 */
#include "app/playback/HVPlayBackToolBarView.h"

#include "app/playback/HVPlayBackViewController.h"
#include "app/shell/BaseViewController.h"
#include "app/uikit/QLAlertViewHelper.h"
#include "app/uikit/QLKAlertHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/user_defaults.h"
#include "platform/media/photo_library.h"
#include "platform/uikit/color.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
// Off the main thread, on the page's serial request queue: two taps in a row reach the device in their order.
void onRequestQueue(std::function<void(HVPlayBackDevice&)> work) {
  // The device is captured as a shared pointer, so it outlives the queued work even if this view
  // is gone by then.
  auto dev = HVPlayBackViewController::sharedDevice();
  dispatch_async(HVPlayBackViewController::requestQueue(), [dev, work] { work(*dev); });
}
}  // namespace

// Building is a separate step because shared_from_this, which the button targets need, does not
// work inside a constructor.
std::shared_ptr<HVPlayBackToolBarView> HVPlayBackToolBarView::initWithFrame(CGRect frame) {
  auto v = std::make_shared<HVPlayBackToolBarView>(frame);
  v->build();
  return v;
}

void HVPlayBackToolBarView::build() {
  setBackgroundColor(UIColor::whiteColor());
  const double w = frame().size.width, h = frame().size.height;
  // Half of the slider's 20 points lie above the view, which centres it on the top edge.
  slider = std::make_shared<UISlider>(CGRectMake(0, -10, w, 20));
  slider->minimumValue = 0;
  slider->setThumbImage(UIImage::imageNamed("slider_thumb"), UIControlStateNormal);
  slider->minimumTrackTintColor = UIColor::colorWithRed(30 / 255.0, 200 / 255.0, 164 / 255.0, 1);
  slider->maximumTrackTintColor = UIColor::colorWithRed(155 / 255.0, 155 / 255.0, 155 / 255.0, 1);
  addSubview(slider);
  // The fourth member ties the second picture to a state: toggles show it while selected, the
  // snapshot and full-screen buttons while pressed.
  struct Button {
    double x;
    const char* normal;
    const char* second;
    unsigned state;
  } buttons[] = {{5, "playBack_stop", "playBack_playing", UIControlStateSelected},
                 {45, "playBack_capImage", "playBack_capImage_selected", UIControlStateHighlighted},
                 {85, "playback_voice_close", "playback_voice_open", UIControlStateSelected},
                 {125, "playback_video", "playback_video_selected", UIControlStateSelected},
                 {w - 45, "playback_lanchScreen", "playback_lanchScreen_selected", UIControlStateHighlighted}};
  auto me = std::static_pointer_cast<HVPlayBackToolBarView>(shared_from_this());
  for (int i = 0; i < 5; ++i) {
    auto b = UIButton::buttonWithType(UIButtonTypeCustom);
    b->setFrame(CGRectMake(buttons[i].x, 20, 40, 40));
    b->layer()->cornerRadius = 5;
    // Tags 201 to 205 follow the order of the table above. The switch in toolbarBtnClicked and
    // buttonWithTag(204) rely on it, so reordering the table changes what the buttons do.
    b->setTag(201 + i);
    b->setImage(UIImage::imageNamed(buttons[i].normal), UIControlStateNormal);
    b->setImage(UIImage::imageNamed(buttons[i].second), buttons[i].state);
    b->addTarget(me, &HVPlayBackToolBarView::toolbarBtnClicked, UIControlEventTouchUpInside);
    addSubview(b);
  }
  auto line = std::make_shared<UIView>(CGRectMake(0, h - 1, w, 1));
  line->setBackgroundColor(UIColor::colorWithRed(217 / 255.0, 217 / 255.0, 217 / 255.0, 1));
  addSubview(line);
}

// A view that has the tag but is no button is passed over; null when nothing fits.
std::shared_ptr<UIButton> HVPlayBackToolBarView::buttonWithTag(long tag) const {
  for (const auto& v : subviews())
    if (v->tag() == tag)
      if (auto b = std::dynamic_pointer_cast<UIButton>(v)) return b;
  return nullptr;
}

void HVPlayBackToolBarView::toolbarBtnClicked(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  // Checked before the flip, so a refused tap leaves the button's look unchanged.
  if (!isPlaying) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("Operation_video_alert"));
    return;
  }
  // The cases below read the state after the flip: a tap on an unselected 203 passes true.
  button->setSelected(!button->isSelected());
  switch (button->tag()) {
    case 201:
      if (button->isSelected())
        gotoPlayBackContiune();
      else
        stopPlayBackVideo();
      return;
    case 202:
      CaptureTouchUpInside();
      return;
    case 203:
      gotoAudioMonterWithStatus(button->isSelected());
      return;
    case 204:
      videoSaveWithStatus(button->isSelected());
      return;
    case 205:
      gotoChangeVideoViewWithType(4);
      return;
    default:
      return;
  }
}

void HVPlayBackToolBarView::gotoPlayBackContiune() {
  // Copied now, since the work runs later and selectLocalChannel may have changed by then.
  const int ch = selectLocalChannel;
  onRequestQueue([ch](HVPlayBackDevice& d) { d.command(ch, 56); });
}

void HVPlayBackToolBarView::stopPlayBackVideo() {
  const int ch = selectLocalChannel;
  onRequestQueue([ch](HVPlayBackDevice& d) { d.command(ch, 55); });
}

void HVPlayBackToolBarView::CaptureTouchUpInside() {
  // With access to the photo library refused, the hint is shown and no snapshot is asked for.
  if (HVPlayBackViewController::photoLibraryRefused()) {
    QLAlertViewHelper::sharedInstance()->showAuthorizationTitle(
        NSLocalizedString("Tip"), NSLocalizedString("openAlbum"), NSLocalizedString("nextTime"),
        NSLocalizedString("goSoon"));
    return;
  }
  // The receiver is in place before the request is queued, so the picture finds it.
  HVPlayBackViewController::sharedDevice()->takeCaptureRole(qlkCaptureDelegate);
  const int ch = selectLocalChannel;
  onRequestQueue([ch](HVPlayBackDevice& d) { d.remoteOperation(ch, 1, -1); });
}

void HVPlayBackToolBarView::gotoAudioMonterWithStatus(bool on) {
  const int ch = selectLocalChannel;
  onRequestQueue([ch, on](HVPlayBackDevice& d) { d.remoteOperation(ch, 3, on ? 1 : 0); });
}

void HVPlayBackToolBarView::videoSaveWithStatus(bool start) {
  // Sets the button here too, for calls that do not come from a tap on it.
  if (auto b = buttonWithTag(204)) b->setSelected(start);
  if (!start) {
    NSUserDefaults::standardUserDefaults().setBool(true, "showSaveVideoSuccess");
    NSUserDefaults::standardUserDefaults().synchronize();
  }
  const auto& tiles = QLKAllConnectViewController::shareAllVideoManageVC()->videosArray;
  // Channels count from 1 and tiles from 0. A channel without a tile marks none, yet the recording
  // request still goes out.
  if (selectLocalChannel >= 1 && static_cast<size_t>(selectLocalChannel) <= tiles.size())
    tiles[static_cast<size_t>(selectLocalChannel - 1)]->setIsRecordingVideo(start);
  HVPlayBackViewController::sharedDevice()->takeRecordRoles(qlkVideoSaveDelegate, videoDelegate);
  const int ch = selectLocalChannel;
  onRequestQueue([ch, start](HVPlayBackDevice& d) { d.recordLocal(start, ch); });
}

// The type is ignored. The turn happens only while operationVC is alive.
void HVPlayBackToolBarView::gotoChangeVideoViewWithType(int) {
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
  if (operationVC.lock()) BaseViewController::setControllerOrientation(1);
}

bool HVPlayBackToolBarView::constyleIsYes() const { return devicemodel && devicemodel->constyle == "1"; }
