/*
 * Requests a rewarded video from the advertising service and turns the string events it sends back
 * into delegate calls. Loading and showing hand over the same kind of callback, and both callbacks
 * end in dispatch, which chooses the delegate method by event name. The object must already be
 * owned by a shared_ptr when either is called, because both use shared_from_this.
 */
#include "app/cloud/HVRewardVideoAd.h"

#include <json/value.h>

#include "platform/uikit/window.h"

HVRewardVideoAd::HVRewardVideoAd(std::string appId, std::string placementId)
    : appId_(std::move(appId)), placementId_(std::move(placementId)) {}

void HVRewardVideoAd::loadAdData() {
  Json::Value args(Json::objectValue);
  args["appId"] = appId_;
  args["placementId"] = placementId_;
  // The callback holds the advert weakly, so a pending request does not keep it alive: the owner
  // must hold it until the last event it wants.
  std::weak_ptr<HVRewardVideoAd> weak = shared_from_this();
  tv::services::secondAdvertising().request("loadRewardVideoAd", args,
                                            [weak](const std::string& event, const std::string& error) {
                                              if (auto s = weak.lock()) s->dispatch(event, error);
                                            });
}

void HVRewardVideoAd::showAdFromRootViewController() {
  auto window = UIApplication::sharedApplication().keyWindow();
  // Without a key window the request still goes out, with a zero frame.
  const CGRect frame = window ? window->bounds() : CGRectZero;
  std::weak_ptr<HVRewardVideoAd> weak = shared_from_this();
  view_ = tv::services::showRewardedVideo(tv::services::secondAdvertising(), window, frame, placementId_,
                                          [weak](const std::string& event, const std::string& error) {
                                            if (auto s = weak.lock()) s->dispatch(event, error);
                                          });
}

// An event name outside this list is ignored. "shown" makes two calls, will-visible before
// exposed.
void HVRewardVideoAd::dispatch(const std::string& event, const std::string& error) {
  auto d = delegate.lock();
  if (!d) return;
  if (event == "loaded") {
    d->rewardVideoAdDidLoad(*this);
  } else if (event == "cached") {
    d->rewardVideoAdVideoDidLoad(*this);
  } else if (event == "shown") {
    d->rewardVideoAdWillVisible(*this);
    d->rewardVideoAdDidExposed(*this);
  } else if (event == "clicked") {
    d->rewardVideoAdDidClicked(*this);
  } else if (event == "reward") {
    d->rewardVideoAdDidRewardEffective(*this);
  } else if (event == "played") {
    d->rewardVideoAdDidPlayFinish(*this);
  } else if (event == "closed") {
    d->rewardVideoAdDidClose(*this);
  } else if (event == "failed") {
    d->rewardVideoAdDidFailWithError(*this, error);
  }
}
