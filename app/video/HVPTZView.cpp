/*
 * Turns presses on four arrows into pan-tilt commands, and a vertical slider into a speed stored
 * per device. Each arrow sends one code on touch-down and another when the touch ends, and both
 * reach QLKYTCTRTypeClick, which checks the connection, informs ytBtnDelegate and queues the
 * command. The protocol is picked inside the queued block from constyle and isSecond. The slider
 * sends nothing to the device: it only writes the user defaults, from which the next press reads
 * the speed. deviceModel must be set before updateFrame for the slider to show the stored speed.
 */
#include "app/video/HVPTZView.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/uikit/QLKAlertHelper.h"
#include "app/uikit/QLKRGBHelper.h"
#include "app/video/HVLiveDevicePort.h"
#include "app/video/MultiScreenKeys.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

using namespace multiscreen;

namespace {

// The device's guid is part of the key, so each device keeps its own speed.
std::string speedKey(const std::string& number) {
  char key[160];
  std::snprintf(key, sizeof key, kYtSpeedFormat, number.c_str());
  return key;
}

}  // namespace

HVPTZView::HVPTZView(CGRect frame) : UIView("HVPTZView", frame) {}

std::shared_ptr<HVPTZView> HVPTZView::initWithFrame(CGRect frame) {
  std::shared_ptr<HVPTZView> v(new HVPTZView(frame));
  // The queue is serial, so a press and its release are sent in the order in which they happened.
  // It has to exist before the first arrow can be touched.
  v->commands_ = dispatch_queue_create("ptz-panel");
  v->build();
  return v;
}

int HVPTZView::storedSpeed(const std::string& deviceGuid) {
  auto& defaults = NSUserDefaults::standardUserDefaults();
  const std::string key = speedKey(deviceGuid);
  if (defaults.objectForKey(key).isNull()) return 3;
  // The speed is stored as decimal text and parsing stops at the point, so "7.600000" yields 7.
  return static_cast<int>(std::strtol(defaults.stringForKey(key).c_str(), nullptr, 10));
}

void HVPTZView::build() {
  setBackgroundColor(UIColor::whiteColor());
  auto self = std::static_pointer_cast<HVPTZView>(shared_from_this());
  PTZBackView = std::make_shared<UIImageView>(UIImage::imageNamed("bg-ptz"));
  SepLineOne = std::make_shared<UIImageView>(UIImage::imageNamed("bg-ptz-line1"));
  SepLineTwo = std::make_shared<UIImageView>(UIImage::imageNamed("bg-ptz-line2"));
  for (auto& v : {PTZBackView, SepLineOne, SepLineTwo}) addSubview(v);
  // Index i ties together the name, image, member, press handler and release handler, and also
  // sets the tag 101 + i. Reordering one table alone would send the wrong direction.
  const char* names[4] = {"PTZUpBtn", "PTZDownBtn", "PTZLeftBtn", "PTZRightBtn"};
  const char* images[4] = {"btn-ptz-up", "btn-ptz-down", "btn-ptz-left", "btn-ptz-right"};
  std::shared_ptr<UIButton>* arrows[4] = {&PTZUpBtn, &PTZDownBtn, &PTZLeftBtn, &PTZRightBtn};
  void (HVPTZView::*press[4])(const std::shared_ptr<UIButton>&) = {
      &HVPTZView::PTZTouchUpDown, &HVPTZView::PTZTouchDownDown, &HVPTZView::PTZTouchLeftDown,
      &HVPTZView::PTZTouchRightDown};
  void (HVPTZView::*release[4])(const std::shared_ptr<UIButton>&) = {
      &HVPTZView::PTZTouchUp, &HVPTZView::PTZTouchDown, &HVPTZView::PTZTouchLeft, &HVPTZView::PTZTouchRight};
  for (int i = 0; i < 4; ++i) {
    auto b = std::make_shared<UIButton>();
    b->setImage(UIImage::imageNamed(images[i]), UIControlStateNormal);
    // The handlers derive the command from this tag: the up arrow, 101, gives 1 on press and 21 on
    // release; the right arrow, 104, gives 4 and 24.
    b->setTag(101 + i);
    b->setAccessibilityIdentifier(names[i]);
    b->addTarget(self, press[i], UIControlEventTouchDown);
    // Every end of the touch counts as the release, so no press is left running.
    b->addTarget(self, release[i],
                 UIControlEventTouchUpInside | UIControlEventTouchUpOutside | UIControlEventTouchCancel);
    addSubview(b);
    *arrows[i] = b;
  }
  PTZCloseBtn = std::make_shared<UIButton>();
  PTZCloseBtn->setTag(105);
  PTZCloseBtn->setAccessibilityIdentifier("PTZCloseBtn");
  PTZCloseBtn->addTarget(self, &HVPTZView::PTZTouchClose, UIControlEventTouchUpInside);
  addSubview(PTZCloseBtn);
  speedSlider = std::make_shared<UISlider>();
  speedSlider->minimumValue = 1;
  speedSlider->maximumValue = 10;
  speedSlider->setAccessibilityIdentifier("speedSlider");
  speedSlider->addTarget(self, &HVPTZView::SpeedValueChange, UIControlEventValueChanged);
  addSubview(speedSlider);
  speedLabelF = std::make_shared<UILabel>();
  speedLabelL = std::make_shared<UILabel>();
  speedLabelF->setText(NSLocalizedString("YT_fast"));
  speedLabelL->setText(NSLocalizedString("YT_slow"));
  for (auto& l : {speedLabelF, speedLabelL}) {
    l->setTextColor(rgb(80, 84, 88));
    l->setFont(UIFont::systemFontOfSize(12));
    addSubview(l);
  }
}

// Places a square pad left of the centre and the speed column to its right. With W 360, s is 205,
// padX is 37.5, and the arrows measure 145 by 76. Beyond that width s stays at 205, so only the
// margins grow.
void HVPTZView::updateFrame() {
  const double W = bounds().size.width, H = bounds().size.height;
  double s = std::min(W * 410 / 720, 205.0);
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  if ((px.width == 640 && px.height == 960) || UIDevice::currentDevice().model().find("iPad") != std::string::npos)
    s -= 40;
  const double padX = (W - s) / 2 - W * 80 / 720, padY = (H - s) / 2;
  for (auto& v : {PTZBackView, SepLineOne, SepLineTwo}) v->setFrame(CGRectMake(padX, padY, s, s));
  const double longSide = s * 29 / 41, shortSide = s * 152 / 410;
  PTZUpBtn->setFrame(CGRectMake(padX + (s - longSide) / 2, padY, longSide, shortSide));
  PTZDownBtn->setFrame(CGRectMake(padX + (s - longSide) / 2, padY + s - shortSide, longSide, shortSide));
  PTZLeftBtn->setFrame(CGRectMake(padX, padY + (s - longSide) / 2, shortSide, longSide));
  PTZRightBtn->setFrame(CGRectMake(padX + s - shortSide, padY + (s - longSide) / 2, shortSide, longSide));
  const double c = s * 15 / 41;
  PTZCloseBtn->setFrame(CGRectMake(padX + (s - c) / 2, padY + (s - c) / 2, c, c));
  PTZCloseBtn->setTitle(NSLocalizedString("YT_close"), UIControlStateNormal);
  PTZCloseBtn->setTitleColor(rgb(80, 84, 88), UIControlStateNormal);

  const double len = s * 26 / 41, half = s * 13 / 41;
  // The middle of the speed column, chosen to match the labels' centre: with W 360 and s 205 both
  // come to 301.25.
  const double axis = W - (W - s) / 4 - 20;
  // A view's frame is not meaningful while a rotation is applied, so a repeated layout must reset
  // the transform before setting the frame. The slider is laid out horizontally, then turned a
  // quarter counter-clockwise about its centre, which puts the maximum at the top, beside the
  // "YT_fast" label.
  speedSlider->setTransform(CGAffineTransformIdentity);
  speedSlider->setFrame(CGRectMake(axis - len / 2, H / 2 - 10, len, 20));
  speedSlider->setTransform(CGAffineTransformMakeRotation(-M_PI / 2));
  speedSlider->setThumbImage(UIImage::imageNamed("bg-slider-n"), UIControlStateNormal);
  speedSlider->setThumbImage(UIImage::imageNamed("bg-slider-h"), UIControlStateHighlighted);
  // One flat track colour on both sides of the thumb.
  speedSlider->minimumTrackTintColor = rgb(220, 224, 228);
  speedSlider->maximumTrackTintColor = rgb(220, 224, 228);
  // The labels sit 10 points beyond each end of the turned slider, whose half length is half.
  speedLabelF->setFrame(CGRectMake((W + s) / 2 - 20, H / 2 - half - 30, (W - s) / 2, 20));
  speedLabelL->setFrame(CGRectMake((W + s) / 2 - 20, H / 2 + half + 10, (W - s) / 2, 20));
  for (auto& l : {speedLabelF, speedLabelL}) l->setTextAlignment(NSTextAlignmentCenter);
  // Run the layout again after changing deviceModel, or the slider keeps showing the previous
  // device's speed. Without a device it shows 3, the same default as storedSpeed.
  speedSlider->setValue(deviceModel ? storedSpeed(deviceModel->deviceGuid) : 3);
}

// The four press handlers subtract 100 from the tag, giving 1 to 4.
void HVPTZView::PTZTouchUpDown(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 100);
}
void HVPTZView::PTZTouchDownDown(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 100);
}
void HVPTZView::PTZTouchLeftDown(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 100);
}
void HVPTZView::PTZTouchRightDown(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 100);
}
// The four release handlers subtract 80 instead, giving 21 to 24, so one number carries both the
// arrow and the end of the touch.
void HVPTZView::PTZTouchUp(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 80);
}
void HVPTZView::PTZTouchDown(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 80);
}
void HVPTZView::PTZTouchLeft(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 80);
}
void HVPTZView::PTZTouchRight(const std::shared_ptr<UIButton>& sender) {
  QLKYTCTRTypeClick(static_cast<int>(sender->tag()) - 80);
}

// Closing bypasses the command path and its connection check, so the panel can be closed without a
// connected tile.
void HVPTZView::PTZTouchClose(const std::shared_ptr<UIButton>& sender) {
  if (auto d = delegate.lock()) d->HVPTZViewClick(static_cast<int>(sender->tag()));
}

void HVPTZView::SpeedValueChange(const std::shared_ptr<UISlider>& sender) {
  if (!sender || !deviceModel) return;
  const double v = sender->value();
  char text[64];
  // The slider starts at 1, but values below 3 are stored as 3: 2.4 becomes "3.000000". The thumb
  // stays where the finger left it until the next updateFrame.
  std::snprintf(text, sizeof text, "%f", v < 3 ? 3.0 : v);
  auto& defaults = NSUserDefaults::standardUserDefaults();
  defaults.setObject(Json::Value(text), speedKey(deviceModel->deviceGuid));
  defaults.synchronize();
}

// Expects n from 1 to 4 for a press and from 21 to 24 for a release. Runs on the main thread up to
// the dispatch.
void HVPTZView::QLKYTCTRTypeClick(int n) {
  auto tile = QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
  if (!tile || tile->videoStatus != 3 || !deviceModel) {
    QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString("Operation_video_alert"));
    return;
  }
  // The delegate receives the arrow's index, 1 to 4, in both cases, with the flag telling a
  // release from a press: 23 arrives as 3 and true.
  if (auto yt = ytBtnDelegate.lock()) {
    if (n > 20)
      yt->changeYTAlertViewAtIndex(n - 20, true);
    else
      yt->changeYTAlertViewAtIndex(n, false);
  }
  const int s = storedSpeed(deviceModel->deviceGuid);
  const int channel = selectLocalChannel;
  // The login is read now: the blocks run later, off the main thread.
  struct Login {
    std::string deviceGuid, deviceUsername, devicePassword, constyle;
  };
  const Login r{deviceModel->deviceGuid, deviceModel->deviceUsername(), deviceModel->devicePassword(),
                deviceModel->constyle};
  // Copied like the login, so the block touches no member of the panel and stays valid if the
  // panel goes away first.
  const bool second = isSecond;
  // The block holds this port, so a command already queued still goes to it even if another is
  // installed meanwhile.
  auto port = HVLiveDevicePort::current();
  dispatch_async(commands_, [port, n, s, channel, r, second] {
    // With constyle 1 the command carries the login itself. Presses 1 to 4 become 1059 to 1062
    // with the speed, while any release becomes 1063 with speed 0, whichever arrow it came from.
    if (std::strtol(r.constyle.c_str(), nullptr, 10) == 1) {
      if (n >= 21)
        port->QLKNoNeedConnectSendIPCOperation(channel, 1063, 0, 1, r.deviceGuid, r.deviceUsername, r.devicePassword);
      else if (n >= 1 && n <= 4)
        port->QLKNoNeedConnectSendIPCOperation(channel, 1058 + n, s, 1, r.deviceGuid, r.deviceUsername,
                                               r.devicePassword);
    } else if (second) {
      // Start and stop are separate calls here, and the stop passes on the release code, 21 to 24,
      // unchanged.
      if (n >= 21)
        port->LTVStopPTZ(channel, n);
      else
        port->LTVStartPTZ(channel, n, s);
    } else {
      // A single call serves both press and release; only n tells the device side which one it is.
      port->RemoteYTOperationSendDataToDevice(channel, 0, n, s);
    }
  });
}
