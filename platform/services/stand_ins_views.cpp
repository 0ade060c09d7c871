#include "platform/services/stand_ins_views.h"

#include "platform/uikit/color.h"
#include "platform/uikit/font.h"
#include "platform/uikit/layer.h"

namespace tv::services {

// Subviews added later lie on top, so the close button takes touches in its corner and `tapArea`
// gets the rest. Positions come from the initial bounds: a width of 320 gives a label 304 wide and
// a close button at x = 290.
StandInView::StandInView(CGRect frame, std::string kind) : UIView(frame), kind_(std::move(kind)) {
  setClassName("StandInView");
  setBackgroundColor(UIColor::colorWithRed(0.86, 0.87, 0.88, 1));
  layer()->borderWidth = 2;
  layer()->borderColor = UIColor::colorWithRed(0.2, 0.21, 0.23, 1);
  setClipsToBounds(true);
  const CGRect b = bounds();
  tapArea = std::make_shared<UIButton>(b);
  addSubview(tapArea);
  // A frame narrower than the two 8-point margins would give a negative width: 10 - 16 is raised
  // to 0.
  label = std::make_shared<UILabel>(CGRectMake(8, 0, std::max(0.0, b.size.width - 16), b.size.height));
  label->setText(kind_);
  label->setTextAlignment(NSTextAlignmentCenter);
  label->setFont(UIFont::systemFontOfSize(14));
  label->setTextColor(UIColor::colorWithRed(0.2, 0.21, 0.23, 1));
  // The label covers most of `tapArea`, so it has to let touches through.
  label->setUserInteractionEnabled(false);
  addSubview(label);
  closeButton = std::make_shared<UIButton>(CGRectMake(b.size.width - 30, 0, 30, 30));
  closeButton->setTitle("×", UIControlStateNormal);
  closeButton->setTitleColor(UIColor::whiteColor(), UIControlStateNormal);
  closeButton->setBackgroundColor(UIColor::colorWithRed(0.2, 0.21, 0.23, 1));
  addSubview(closeButton);
}

std::shared_ptr<StandInView> presentStandIn(StandIn& owner, const std::shared_ptr<UIView>& parent, CGRect frame,
                                            const std::string& kind, const std::string& method, const Json::Value& args,
                                            StandInListener listener) {
  // With nowhere to show a view the request is still recorded and its events still reach the
  // listener.
  if (!parent) {
    owner.request(method, args, std::move(listener));
    return nullptr;
  }
  auto view = std::make_shared<StandInView>(frame, kind);
  // The view owns the buttons that hold these actions, so a strong capture there would be a cycle
  // that keeps the view alive.
  std::weak_ptr<StandInView> weakView = view;
  std::weak_ptr<UIView> weakParent = parent;
  // The view is held by its parent once shown; before that only by the script's events.
  auto report = [listener](const std::string& event, const std::string& error) {
    // The wrapper is never empty, so a request with a parent uses up a script even when the caller
    // passed no listener.
    if (listener) listener(event, error);
  };
  view->closeButton->addAction(
      [weakView, report](UIControl&) {
        auto v = weakView.lock();
        // A tap after the view has gone reports nothing, so "closed" is not reported twice for one
        // closing.
        if (!v || !v->superview()) return;
        v->removeFromSuperview();
        report("closed", "");
      },
      UIControlEventTouchUpInside);
  view->tapArea->addAction(
      [weakView, report](UIControl&) {
        if (auto v = weakView.lock(); v && v->superview()) report("clicked", "");
      },
      UIControlEventTouchUpInside);
  owner.request(method, args, [view, weakParent, report](const std::string& event, const std::string& error) {
    if (event == "shown" || event == "opened") {
      // If the parent is gone nothing is shown, but the event is still reported.
      if (auto p = weakParent.lock(); p && !view->superview()) p->addSubview(view);
    } else if (event == "closed") {
      // A "closed" scripted before any "shown" is dropped too: "loaded", "closed" reports only
      // "loaded".
      if (!view->superview()) return;  // already closed by its button
      view->removeFromSuperview();
    }
    report(event, error);
  });
  return view;
}

std::shared_ptr<StandInView> showAdvert(AdvertisingStandIn& sdk, const std::shared_ptr<UIView>& parent, CGRect frame,
                                        const std::string& placement, StandInListener listener) {
  return presentStandIn(sdk, parent, frame, "advert", "showAd", Json::Value(placement), std::move(listener));
}

std::shared_ptr<StandInView> showNativeAdvert(AdvertisingStandIn& sdk, const std::shared_ptr<UIView>& parent,
                                              CGRect frame, const std::string& placement, StandInListener listener) {
  // "loaded" alone does not put the view up; the script needs "shown" or "opened" for that.
  return presentStandIn(sdk, parent, frame, "native advert", "loadNativeAd", Json::Value(placement),
                        std::move(listener));
}

std::shared_ptr<StandInView> showRewardedVideo(AdvertisingStandIn& sdk, const std::shared_ptr<UIView>& parent,
                                               CGRect frame, const std::string& placement, StandInListener listener) {
  return presentStandIn(sdk, parent, frame, "rewarded video", "showRewardedVideo", Json::Value(placement),
                        std::move(listener));
}

std::shared_ptr<StandInView> showChat(CustomerChatStandIn& chat, const std::shared_ptr<UIView>& parent, CGRect frame,
                                      const Json::Value& user, StandInListener listener) {
  // Recorded under the same method name as a direct openChat call, so callCount("openChat") counts
  // both.
  return presentStandIn(chat, parent, frame, "chat", "openChat", user, std::move(listener));
}

std::shared_ptr<StandInView> showStorefront(StorefrontStandIn& store, const std::shared_ptr<UIView>& parent,
                                            CGRect frame, const std::string& item, StandInListener listener) {
  return presentStandIn(store, parent, frame, "storefront", "openItem", Json::Value(item), std::move(listener));
}

}  // namespace tv::services
