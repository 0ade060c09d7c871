// The bottom advert banner of the camera playback page and the cloud player: the advertising network's banner in
// the live-video bottom slot (its placement from the user settings, else the network's bottom-banner placement),
// put into `parent` at `frame`. Only its closing matters to the pages: `closed` runs then, and the view leaves the
// screen by itself. Adverts are not shown on 640 x 960 screens or on an iPad (`bannerAllowedHere`).
//
// Main thread only.
#pragma once

#include <functional>
#include <memory>

#include "platform/services/stand_ins_views.h"

namespace cplayback {

bool bannerAllowedHere();
std::shared_ptr<tv::services::StandInView> showBottomBanner(const std::shared_ptr<UIView>& parent, CGRect frame,
                                                            std::function<void()> closed);

}  // namespace cplayback
