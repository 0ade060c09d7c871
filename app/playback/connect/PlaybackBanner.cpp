/*
 * Decides whether a banner may appear on this device and keeps at most one banner per slot. The
 * slot's view is created on demand, reused while held, and let go by remove or by the advert's own
 * "closed" event.
 */
#include "app/playback/connect/PlaybackBanner.h"

#include "platform/foundation/user_defaults.h"
#include "platform/uikit/screen.h"

namespace cplayback {

namespace {

// The user setting under which the shell keeps the live-video bottom banner's placement, and the network's own
// bottom-banner placement when that setting is empty.
constexpr const char* kLiveBannerPlacementKey = "adPlaceLive";
constexpr const char* kDefaultBottomBannerPlacement = "bottom-banner";

}  // namespace

// Refuses a 640 by 960 screen and any iPad; a 640 by 1136 phone is allowed.
bool bannerAllowedHere() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  const bool small = px.width == 640 && px.height == 960;
  return !small && UIDevice::currentDevice().model().find("iPad") == std::string::npos;
}

std::shared_ptr<tv::services::StandInView> BottomBannerSlot::view(const std::shared_ptr<UIView>& parent, CGRect frame) {
  // A held banner is returned as it is, and the new parent and frame are ignored.
  if (held_->view) return held_->view;
  std::string placement = NSUserDefaults::standardUserDefaults().stringForKey(kLiveBannerPlacementKey);
  if (placement.empty()) placement = kDefaultBottomBannerPlacement;
  // Held weakly, so a late event does nothing once the slot is gone.
  std::weak_ptr<Held> weak = held_;
  held_->view = tv::services::showAdvert(tv::services::secondAdvertising(), parent, frame, placement,
                                         [weak](const std::string& event, const std::string&) {
                                           auto held = weak.lock();
                                           if (held && event == "closed") held->view.reset();
                                         });
  return held_->view;
}

void BottomBannerSlot::remove() {
  if (held_->view) held_->view->removeFromSuperview();
  held_->view.reset();
}

void BottomBannerSlot::load(const std::shared_ptr<UIView>& parent, CGRect frame) {
  // Without this, view would return the old banner in its old place.
  remove();
  if (auto banner = view(parent, frame); banner && parent) parent->bringSubviewToFront(banner);
}

}  // namespace cplayback
