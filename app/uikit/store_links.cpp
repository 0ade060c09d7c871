/*
 * Builds store addresses from user defaults and opens them, makes a back button, redraws a picture
 * for a wider container and drives the slider inside a volume view. The volume calls share one
 * stored view: hideVolume works on it, while changeVolume and maximumVolume work on the view they
 * are given.
 */
#include "app/uikit/store_links.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

#include "platform/foundation/bundle.h"
#include "platform/foundation/user_defaults.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/value_controls.h"
#include "platform/uikit/window.h"

namespace QLKStoreLinks {
namespace {
std::string setting(const char* key, const char* fallback) {
  std::string v = NSUserDefaults::standardUserDefaults().stringForKey(key);
  // A setting stored as empty text counts as absent.
  return v.empty() ? fallback : v;
}
std::string host() {
  // atof stops at the second dot, so "5.1.1" reads as 5.1 and takes the legacy host; text that is
  // no number reads as 0 and does too.
  double version = std::atof(UIDevice::currentDevice().systemVersion().c_str());
  return version < 6.0 ? setting(kStoreLegacyHostKey, kDefaultStoreLegacyHost)
                       : setting(kStoreHostKey, kDefaultStoreHost);
}
std::string appId() { return setting(kStoreAppIdKey, kDefaultStoreAppId); }
}  // namespace

std::string reviewPageURL() {
  return "itms-apps://" + host() + "/WebObjects/MZStore.woa/wa/viewContentsUserReviews" +
         "?type=Purple+Software&id=" + appId();
}

std::string updatePageURL() { return "itms-apps://" + host() + "/app/id" + appId() + "?mt=8"; }

void openItunsCommet() { UIApplication::sharedApplication().openURL(reviewPageURL()); }
void openItunsUpdate() { UIApplication::sharedApplication().openURL(updatePageURL()); }
}  // namespace QLKStoreLinks

std::shared_ptr<UIBarButtonItem> navicationBarWithTouchEvent(std::function<void()> action) {
  auto image = UIImage::imageNamed("nav_back.png");
  if (!image) image = UIImage::imageNamed("nav_back@2x.png");
  CGSize size = image ? image->size() : CGSizeZero;
  auto button = UIButton::buttonWithType(UIButtonTypeCustom);
  button->setFrame(CGRectMake(0, 0, size.width, size.height));
  button->setBackgroundImage(image, UIControlStateNormal);
  // Calling an empty std::function throws, so without an action the button gets no handler.
  if (action) button->addAction([action](UIControl&) { action(); }, UIControlEventTouchUpInside);
  return UIBarButtonItem::itemWithCustomView(button);
}

namespace QLKOrientation {

void changeOrientation(long orientation) { UIDevice::currentDevice().setOrientation(orientation); }

std::shared_ptr<UIImage> yt_stretchLeftAndRightWithContainerSize(CGSize container,
                                                                 const std::shared_ptr<UIImage>& image) {
  if (!image) return nullptr;
  double w = image->size().width, h = image->size().height;
  auto stretchable =
      image->stretchableImageWithLeftCapWidth(static_cast<long>(std::floor(w * 0.8)), static_cast<long>(h * 0.5));
  // The first pass adds half of the extra width at 0.8 w. For a picture 100 wide and a container
  // of 300, tw is 150 + 50 = 200.
  double tw = std::trunc(container.width * 0.5 + w * 0.5), th = std::trunc(container.height);
  if (tw <= 0 || th <= 0) return nullptr;
  UIGraphicsBeginImageContextWithOptions(CGSizeMake(tw, th), false, UIScreen::mainScreen().scale());
  stretchable->drawInRect(CGRectMake(0, 0, tw, th));
  auto drawn = UIGraphicsGetImageFromCurrentImageContext();
  // Closes the context before the null check, so that each begin has its end on either way out.
  UIGraphicsEndImageContext();
  if (!drawn) return nullptr;
  // The second cap at 0.2 w takes the other half when the result is drawn. In the example column
  // 20 takes 100 more points, and the middle lies from 120 to 180, centred in 300.
  return drawn->stretchableImageWithLeftCapWidth(static_cast<long>(std::floor(w * 0.2)), static_cast<long>(h * 0.5));
}

}  // namespace QLKOrientation

namespace QLKVolumeView {
namespace {
std::shared_ptr<UIView>& shared() {  // main thread only
  static std::shared_ptr<UIView> v;
  return v;
}
void drive(const std::shared_ptr<UIView>& volumeView, double floor, double to) {
  if (!volumeView) return;
  volumeView->setFrame(CGRectMake(-1000, -100, 100, 100));
  auto slider = std::dynamic_pointer_cast<UISlider>(volumeSlider(volumeView));
  if (!slider) return;
  // With floor 0.5 and target 0.6, a slider at 0.3 moves to 0.6 and one at 0.8 stays; the actions
  // below are sent in both cases.
  if (slider->value() < floor) slider->setValue(to, false);
  slider->sendActionsForControlEvents(UIControlEventTouchUpInside);
}
}  // namespace

std::shared_ptr<UIView> volumeSlider(const std::shared_ptr<UIView>& volumeView) {
  if (!volumeView) return nullptr;
  // The name picks out the system's class, and the cast makes sure that drive() can use it as a
  // slider.
  for (auto& s : volumeView->subviews())
    if (s->className() == "MPVolumeSlider" && std::dynamic_pointer_cast<UISlider>(s)) return s;
  return nullptr;
}

void changeVolume(const std::shared_ptr<UIView>& volumeView) { drive(volumeView, 0.5, 0.6); }
void maximumVolume(const std::shared_ptr<UIView>& volumeView) { drive(volumeView, 1.0, 1.0); }
void setSharedVolumeView(const std::shared_ptr<UIView>& volumeView) { shared() = volumeView; }
std::shared_ptr<UIView> sharedVolumeView() { return shared(); }
void hideVolume() {
  if (shared()) shared()->setFrame(CGRectZero);
}
}  // namespace QLKVolumeView
