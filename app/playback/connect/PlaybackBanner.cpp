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

bool bannerAllowedHere() {
  const CGSize px = UIScreen::mainScreen().currentMode().size;
  const bool small = px.width == 640 && px.height == 960;
  return !small && UIDevice::currentDevice().model().find("iPad") == std::string::npos;
}

std::shared_ptr<tv::services::StandInView> showBottomBanner(const std::shared_ptr<UIView>& parent, CGRect frame,
                                                            std::function<void()> closed) {
  std::string placement = NSUserDefaults::standardUserDefaults().stringForKey(kLiveBannerPlacementKey);
  if (placement.empty()) placement = kDefaultBottomBannerPlacement;
  return tv::services::showAdvert(tv::services::secondAdvertising(), parent, frame, placement,
                                  [closed](const std::string& event, const std::string&) {
                                    if (event == "closed" && closed) closed();
                                  });
}

}  // namespace cplayback
