/*
 * Lays out the portrait buttons and turns their taps into calls on the live page. All buttons
 * share one handler, toolbarBtnClicked, which first looks up the current tile by
 * selectLocalChannel, then applies the connection, test mode and sharing checks, and last calls
 * the page. The page is held weakly, so a tap after it is gone reaches nobody. setPermission greys
 * out what a shared device may not use, and the handler checks the stored permission again for
 * privacy and settings.
 */
#include "app/video/HVRealTimeVideoToolBar.h"

#include <algorithm>
#include <cstdlib>

#include "app/uikit/QLKAlertHelper.h"
#include "app/video/QLKAllConnectViewController.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"
#include "platform/uikit/screen.h"

namespace {
// Text without a leading number, the empty string included, gives 0, so an unset permission does
// not count as shared.
long integerOf(const std::string& text) { return std::strtol(text.c_str(), nullptr, 10); }
void toast(const char* key) { QLKAlertHelper::shareAlertHelper().alertToastMainThreadOnWindow(NSLocalizedString(key)); }
// Starts the notifications just when they are off, so repeated landscape taps do not start them
// again.
void orientationNotificationsOn() {
  auto& device = UIDevice::currentDevice();
  if (!device.isGeneratingDeviceOrientationNotifications()) device.beginGeneratingDeviceOrientationNotifications();
}
}  // namespace

HVRealTimeVideoToolBar::HVRealTimeVideoToolBar(CGRect frame) : UIView("HVRealTimeVideoToolBar", frame) {}

// build runs after the shared_ptr exists, because it calls shared_from_this, which cannot work
// inside the constructor. The type and device arguments are ignored.
std::shared_ptr<HVRealTimeVideoToolBar> HVRealTimeVideoToolBar::initWithFrame(CGRect frame, const std::string&,
                                                                              const std::shared_ptr<void>&,
                                                                              bool isSupportPrivacyHide) {
  std::shared_ptr<HVRealTimeVideoToolBar> bar(new HVRealTimeVideoToolBar(frame));
  bar->IsSupportPrivacyHide = isSupportPrivacyHide;
  bar->build(isSupportPrivacyHide);
  return bar;
}

// Sizes are in units of 1/720 of the shorter screen side, so they come out the same in both
// orientations. On a screen 360 points wide u is 0.5, a button is 24 points high and starts 34
// points above the bottom edge.
void HVRealTimeVideoToolBar::build(bool withPrivacy) {
  const CGRect sb = UIScreen::mainScreen().bounds();
  const double u = std::min(sb.size.width, sb.size.height) / 720;
  const double W = frame().size.width, H = frame().size.height;
  auto back = std::make_shared<UIImageView>(CGRectMake(0, 0, W, H));
  back->setImage(UIImage::imageNamed("bg-video-toolBar"));
  back->setUserInteractionEnabled(true);
  addSubview(back);
  auto self = std::static_pointer_cast<HVRealTimeVideoToolBar>(shared_from_this());
  const double top = H - 68 * u, side = 48 * u;
  // Tags follow creation order, so they shift with the privacy button: settings is 103 with it and
  // 102 without. The click handler therefore compares button pointers, not tags.
  long tag = 100;
  // A null picture name leaves that state without a picture of its own.
  auto make = [&](double x, double w, const char* n, const char* p, const char* s, const char* sp) {
    auto b = std::make_shared<UIButton>(CGRectMake(x, top, w, side));
    if (n) b->setImage(UIImage::imageNamed(n), UIControlStateNormal);
    if (p) b->setImage(UIImage::imageNamed(p), UIControlStateHighlighted);
    if (s) b->setImage(UIImage::imageNamed(s), UIControlStateSelected);
    if (sp) b->setImage(UIImage::imageNamed(sp), UIControlStateSelected | UIControlStateHighlighted);
    b->setTag(tag);
    b->setAccessibilityIdentifier("HVRealTimeVideoToolBar." + std::to_string(tag));
    ++tag;
    b->addTarget(self, &HVRealTimeVideoToolBar::toolbarBtnClicked, UIControlEventTouchUpInside);
    addSubview(b);
    return b;
  };
  sound_ = make(30 * u, side, "btn-no-voice-n", "btn-no-voice-p", "btn-voice-n", "btn-voice-p");
  // Without privacy support privacyHideBtn stays null, which dim accepts.
  if (withPrivacy)
    privacyHideBtn = make(120 * u, side, "btn_open_privacyHide_n", "btn_open_privacyHide_p", "btn_close_privacyHide_n",
                          "btn_close_privacyHide_p");
  // This button has no pictures; the label on top is its whole look, so touch down and touch up
  // outside change the label's alpha by hand.
  streamBtn = make(W - 294 * u, 84 * u, nullptr, nullptr, nullptr, nullptr);
  streamBtn->addTarget(self, &HVRealTimeVideoToolBar::changeBtnColor, UIControlEventTouchDown);
  streamBtn->addTarget(self, &HVRealTimeVideoToolBar::changeBtnColorOld, UIControlEventTouchUpOutside);
  // The 40-unit label sits 4 units down to be centred in the 48-unit button, and the radius of 20
  // units makes its ends round.
  streamLable = std::make_shared<UILabel>(CGRectMake(0, 4 * u, 84 * u, 40 * u));
  streamLable->layer()->borderColor = UIColor::whiteColor();
  streamLable->layer()->borderWidth = 1;
  streamLable->layer()->cornerRadius = 20 * u;
  streamLable->setTextAlignment(NSTextAlignmentCenter);
  streamLable->setTextColor(UIColor::whiteColor());
  streamLable->setFont(UIFont::systemFontOfSize(12));
  streamLable->setText(NSLocalizedString("LD"));
  // Lets touches pass through the label to the button beneath.
  streamLable->setUserInteractionEnabled(false);
  streamBtn->addSubview(streamLable);
  settings_ = make(W - 168 * u, side, "btn-setting-video-n", "btn-setting-p", nullptr, nullptr);
  landscape_ = make(W - 78 * u, side, "btn-land-view-n", "btn-land-view-p", nullptr, nullptr);
}

void HVRealTimeVideoToolBar::dim(const std::shared_ptr<UIView>& v, bool dimmed) {
  if (!v) return;
  v->setUserInteractionEnabled(!dimmed);
  v->setAlpha(dimmed ? 0.4 : 1);
}

// Reads all_switch at this moment, so set all_switch first and call this again after changing it.
// The second character is the stream right: with permission "1", "01" keeps the stream button
// usable, while "00" or a one-character text dims it.
void HVRealTimeVideoToolBar::setPermission(const std::string& permission) {
  permission_ = permission;
  const bool shared = integerOf(permission) == 1;
  const std::string rights = all_switch.value_or("");
  const bool qualityRight = rights.size() > 1 && integerOf(rights.substr(1, 1)) == 1;
  dim(privacyHideBtn, shared);
  dim(streamBtn, shared && !qualityRight);
  dim(settings_, shared);
}

void HVRealTimeVideoToolBar::toolbarBtnClicked(const std::shared_ptr<UIButton>& sender) {
  auto tile = QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
  const bool landscapeBtn = sender == landscape_;
  // Past this line, outside test mode, every button but landscape has a connected tile, so the
  // sound branch may use tile without a null check.
  if (!(tile && tile->videoStatus == 3) && !landscapeBtn && !videoTest) return toast("Operation_video_alert");
  auto page = operationVC.lock();
  // In test mode landscape still turns the page; the other buttons just show the hint.
  if (videoTest) {
    if (landscapeBtn) {
      orientationNotificationsOn();
      if (page) page->setControllerOrientation(1);
      return;
    }
    if (sender == streamBtn) streamLable->setAlpha(1);
    return toast("testDevice_tip");
  }
  const bool shared = integerOf(permission_) == 1;
  if (sender == sound_) {
    // While talk is running the tap is dropped before the selected state changes, so button, tile
    // and page stay in step.
    if (tile->isTalking) return;
    sender->setSelected(!sender->isSelected());
    tile->isAudioing = sender->isSelected();
    if (page) page->gotoAudioMonterWithStatus(sender->isSelected());
  } else if (sender == privacyHideBtn) {
    if (shared) return toast("share_noPermission_now");
    sender->setSelected(!sender->isSelected());
    if (page) page->privacyHideBtnClick(sender->isSelected());
  } else if (sender == streamBtn) {
    streamLable->setAlpha(1);
    if (page) page->operationStreamView(true);
  } else if (sender == settings_) {
    if (shared) return toast("share_noPermission_now");
    if (page) page->settingBtnClick();
  } else if (landscapeBtn) {
    // The tile may be null here, since landscape skips the connection check. A running talk blocks
    // the turn when the stored long-press flag is set.
    if (tile && tile->isTalking && NSUserDefaults::standardUserDefaults().boolForKey("isLongPressedStartTalk")) return;
    auto manager = QLKAllConnectViewController::shareAllVideoManageVC();
    // Both flags must be true, otherwise the tap is dropped without a message.
    if (!manager->isChnageMore || !manager->isChangeSingle) return;
    orientationNotificationsOn();
    if (page) page->setControllerOrientation(1);
  }
}

void HVRealTimeVideoToolBar::changeBtnColor() { streamLable->setAlpha(0.5); }
void HVRealTimeVideoToolBar::changeBtnColorOld() { streamLable->setAlpha(1); }

// Changes the button alone; the tile's isAudioing flag stays as it is, unlike in
// closeAudioBtnSingleTalk.
void HVRealTimeVideoToolBar::changeAudioBtnWhenDoubleTalk() { sound_->setSelected(false); }

// Also clears the tile's flag, so the next tap on the button turns sound on. The page is not
// called.
void HVRealTimeVideoToolBar::closeAudioBtnSingleTalk() {
  sound_->setSelected(false);
  auto tile = QLKAllConnectViewController::shareAllVideoManageVC()->getCurrentVideoView(selectLocalChannel);
  if (tile && tile->isAudioing) tile->isAudioing = false;
}
