// What the stand-ins of the published packages present on screen: an advert, a native advert, a rewarded
// video, the customer chat and the outside storefront each show a placeholder view at the frame the caller
// gives (a grey box naming the package's view), with a close button; the events the screens wait for come
// from the test's script (see StandIn::script).
//
// A presentation plays the next script to its listener, one event per main-loop pass: the view goes into
// the caller's parent just before "shown" (or "opened") is reported and leaves it when "closed" is played.
// Tapping the close button removes the view and reports "closed"; tapping the view reports "clicked".
// Without a script the presentation reports "failed" ("not available") and shows nothing.
//
// Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/services/stand_ins.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/view.h"

namespace tv::services {

class StandInView : public UIView {
 public:
  StandInView(CGRect frame, std::string kind);
  const std::string& kind() const { return kind_; }
  std::shared_ptr<UILabel> label;         // names the package's view
  std::shared_ptr<UIButton> tapArea;      // the view's body: a tap is a click
  std::shared_ptr<UIButton> closeButton;  // top right, 30 x 30 points

 private:
  std::string kind_;
};

// Records `method` with `args` on `owner` and presents `kind` in `parent` at `frame` as scripted. Returns
// the view (also before it is shown), nil when `parent` is nil.
std::shared_ptr<StandInView> presentStandIn(StandIn& owner, const std::shared_ptr<UIView>& parent, CGRect frame,
                                            const std::string& kind, const std::string& method, const Json::Value& args,
                                            StandInListener listener);

// The presentations of each package.
std::shared_ptr<StandInView> showAdvert(AdvertisingStandIn& sdk, const std::shared_ptr<UIView>& parent, CGRect frame,
                                        const std::string& placement, StandInListener listener);
std::shared_ptr<StandInView> showNativeAdvert(AdvertisingStandIn& sdk, const std::shared_ptr<UIView>& parent,
                                              CGRect frame, const std::string& placement, StandInListener listener);
std::shared_ptr<StandInView> showRewardedVideo(AdvertisingStandIn& sdk, const std::shared_ptr<UIView>& parent,
                                               CGRect frame, const std::string& placement, StandInListener listener);
std::shared_ptr<StandInView> showChat(CustomerChatStandIn& chat, const std::shared_ptr<UIView>& parent, CGRect frame,
                                      const Json::Value& user, StandInListener listener);
std::shared_ptr<StandInView> showStorefront(StorefrontStandIn& store, const std::shared_ptr<UIView>& parent,
                                            CGRect frame, const std::string& item, StandInListener listener);

}  // namespace tv::services
