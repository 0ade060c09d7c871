/*
 * Keeps one dimming view for the process and closes it when a touch lands on its bare area. Each
 * fetch empties the view but leaves its two flags, alpha and frame as the last user set them, so a
 * caller sets these after fetching. updateFrame blocks closing by touch; a caller that wants it
 * clears isTouchUnEnable afterwards.
 */
#include "app/uikit/HVBackView.h"

#include <mutex>

#include "platform/foundation/dispatch.h"
#include "platform/uikit/screen.h"

namespace {
std::mutex& disconnectorLock() {
  static std::mutex m;
  return m;
}
std::function<void(int)>& disconnector() {  // guarded by disconnectorLock()
  static std::function<void(int)> f;
  return f;
}
}  // namespace

HVBackView::HVBackView(CGRect frame) : UIView(frame) { setClassName("HVBackView"); }

std::shared_ptr<HVBackView> HVBackView::shareBackView() {
  static std::mutex lock;
  static std::shared_ptr<HVBackView>& shared = *new std::shared_ptr<HVBackView>();  // for the process
  std::shared_ptr<HVBackView> view;
  {
    std::lock_guard<std::mutex> guard(lock);
    if (!shared) {
      shared = std::make_shared<HVBackView>(UIScreen::mainScreen().bounds());
      shared->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.5));
    }
    view = shared;
  }
  // Loops over its own copy of the list, since removing a subview changes the view's.
  auto subviews = view->subviews();
  for (auto& s : subviews) s->removeFromSuperview();
  view->setUserInteractionEnabled(true);
  return view;
}

void HVBackView::setChannelDisconnector(std::function<void(int channel)> disconnect) {
  std::lock_guard<std::mutex> guard(disconnectorLock());
  disconnector() = std::move(disconnect);
}

void HVBackView::updateFrame(CGRect frame) {
  setFrame(frame);
  setAlpha(1);
  isTouchUnEnable = true;
}

void HVBackView::disappearView() { removeFromSuperview(); }

void HVBackView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  (void)event;
  if (isTouchUnEnable || touches.empty()) return;
  auto self = shared_from_this();
  CGPoint p = touches.front()->locationInView(self);
  for (auto& sub : subviews())
    if (CGRectContainsPoint(sub->frame(), p)) return;
  if (isMoreBtnView) {
    // Copied under the lock and called after its release, so a slow disconnect does not hold up
    // setChannelDisconnector.
    std::function<void(int)> disconnect;
    {
      std::lock_guard<std::mutex> guard(disconnectorLock());
      disconnect = disconnector();
    }
    if (disconnect) dispatch_async(dispatch_get_global_queue(0, 0), [disconnect] { disconnect(1); });
  }
  disappearView();
}
