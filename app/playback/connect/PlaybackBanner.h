// The bottom advert banner of the camera playback page and the cloud player: the advertising network's banner in
// the live-video bottom slot (its placement from the user settings, else the network's bottom-banner placement).
// A slot holds one banner at a time; of the banner's events only its closing matters: the slot lets go of the view,
// which leaves the screen by itself. Adverts are not shown on 640 x 960 screens or on an iPad (`bannerAllowedHere`).
//
// Main thread only.
#pragma once

#include <memory>

#include "platform/services/stand_ins_views.h"

namespace cplayback {

bool bannerAllowedHere();

class BottomBannerSlot {
 public:
  // The banner, made at `frame` in `parent` when the slot holds none.
  std::shared_ptr<tv::services::StandInView> view(const std::shared_ptr<UIView>& parent, CGRect frame);
  const std::shared_ptr<tv::services::StandInView>& current() const { return held_->view; }
  // The banner off the screen and let go; the next use makes a new one.
  void remove();
  // A fresh banner in place of the one held, in front of the page.
  void load(const std::shared_ptr<UIView>& parent, CGRect frame);

 private:
  struct Held {
    std::shared_ptr<tv::services::StandInView> view;
  };
  std::shared_ptr<Held> held_ = std::make_shared<Held>();
};

}  // namespace cplayback
