/*
 * Runs one shared panel through a cycle of building, sizing, placing, fading in and fading out.
 * The static calls go through showWith into hudMake, which first undoes a pending or running hide,
 * then fills the views and starts the entry animation. hudHide fades the panel, and its completion
 * calls hudDestroy, so the next show builds fresh views. The alpha of the ProgressHUD object
 * itself is the state flag: 0 means nothing is up, 1 means shown or fading out. hiding_ and cycle_
 * let a late completion see that a newer show has overtaken it.
 */
#include "app/uikit/ProgressHUD.h"

#include <algorithm>
#include <mutex>

#include "platform/foundation/safe_json.h"
#include "platform/uikit/keyboard.h"
#include "platform/uikit/screen.h"
#include "platform/uikit/text.h"
#include "platform/uikit/view_controller.h"

namespace {
const char* kSuccessImage = "ProgressHUD.bundle/progresshud-success.png";
const char* kErrorImage = "ProgressHUD.bundle/progresshud-error.png";
const char* kOrientationNotification = "UIApplicationDidChangeStatusBarOrientationNotification";
const char* kNotifications[] = {kOrientationNotification, UIKeyboardWillHideNotification, UIKeyboardDidHideNotification,
                                UIKeyboardWillShowNotification, UIKeyboardDidShowNotification};

void showWith(const std::string& status, bool interaction, const char* picture, bool spin, bool hide) {
  auto hud = ProgressHUD::shared();
  // Set before hudMake, because hudCreate reads it to choose between the cover that lets touches
  // through and the dimmer that blocks them.
  hud->interaction = interaction;
  hud->hudMake(status, true, picture ? UIImage::imageNamed(picture) : nullptr, spin, hide);
}
}  // namespace

ProgressHUD::ProgressHUD(CGRect frame) : UIView(frame) {
  setClassName("ProgressHUD");
  setAlpha(0);
}

ProgressHUD::~ProgressHUD() { cancelTimedHide(); }

std::shared_ptr<ProgressHUD> ProgressHUD::shared() {
  // Lives for the process (never destroyed, so no view outlives the services it unregisters from at exit).
  static std::once_flag once;
  static std::shared_ptr<ProgressHUD>& hud = *new std::shared_ptr<ProgressHUD>();
  std::call_once(once, [] { hud = std::make_shared<ProgressHUD>(UIScreen::mainScreen().bounds()); });
  // The window the HUD was first shown on, for the life of the process; one the application has let go of
  // (torn down) is replaced by the key window.
  auto& app = UIApplication::sharedApplication();
  auto windows = app.windows();
  if (!hud->window || std::find(windows.begin(), windows.end(), hud->window) == windows.end())
    hud->window = app.keyWindow();
  return hud;
}

// A spinner panel has no timer: it stays until dismiss or until a later success or error panel
// runs out. Without the second argument it blocks touches, while success and error panels let them
// through.
void ProgressHUD::show(const std::string& status) { showWith(status, false, nullptr, true, false); }
void ProgressHUD::show(const std::string& status, bool interaction) {
  showWith(status, interaction, nullptr, true, false);
}
void ProgressHUD::showSuccess(const std::string& status) { showWith(status, true, kSuccessImage, false, true); }
void ProgressHUD::showSuccess(const std::string& status, bool interaction) {
  showWith(status, interaction, kSuccessImage, false, true);
}
void ProgressHUD::showError(const std::string& status) { showWith(status, true, kErrorImage, false, true); }
void ProgressHUD::showError(const std::string& status, bool interaction) {
  showWith(status, interaction, kErrorImage, false, true);
}
void ProgressHUD::dismiss() { shared()->hudHide(); }

void ProgressHUD::hudMake(const std::string& status, bool hasStatus, const std::shared_ptr<UIImage>& picture, bool spin,
                          bool hide) {
  // A new show supersedes a pending timed hide and a hide animation in flight.
  cancelTimedHide();
  ++cycle_;
  // A fade-out was under way, so the panel may be shrunk and transparent. hudShow will not repair
  // that, since alpha() is still 1 and it returns early; the panel is put back here by hand.
  if (hiding_) {
    hiding_ = false;
    if (hud) {
      hud->setTransform(CGAffineTransformIdentity);
      hud->setAlpha(1);
    }
    if (background) background->setAlpha(1);
  }
  hudCreate();
  label->setText(hasStatus ? status : "");
  label->setHidden(!hasStatus);
  image->setImage(picture);
  image->setHidden(!picture);
  if (spin)
    spinner->startAnimating();
  else
    spinner->stopAnimating();
  // The size depends on the text and the hidden flag set above, and the position is set before
  // hudShow so that the panel appears in its place.
  hudSize();
  hudPosition(nullptr);
  hudShow();
  if (hide) timedHide(status);
}

void ProgressHUD::registerNotifications() {
  auto self = std::static_pointer_cast<ProgressHUD>(shared_from_this());
  std::weak_ptr<ProgressHUD> weak = self;
  // The blocks hold only a weak reference, and hudDestroy removes them all by the observer's
  // address. Registration happens once per panel, when hudCreate makes a new hud.
  for (const char* name : kNotifications)
    NSNotificationCenter::defaultCenter().addObserver(
        std::weak_ptr<void>(self),
        [weak](const NSNotification& n) {
          if (auto h = weak.lock()) h->hudPosition(&n);
        },
        name);
}

void ProgressHUD::hudCreate() {
  if (!hud) {
    hud = std::make_shared<UIView>(CGRectZero);
    // A translucent toolbar tinted black at 0.1: the platform's frosted light material under that tint, so
    // the page's own texts never show through the panel's.
    hud->setBackgroundColor(UIColor::colorWithRed(0.9, 0.9, 0.91, 0.97));
    hud->layer()->cornerRadius = 10;
    hud->setClipsToBounds(true);
    registerNotifications();
  }
  // A panel that already has a parent keeps it, so a show over a live panel adds no second dimmer
  // or cover.
  if (!hud->superview()) {
    CGRect screen = UIScreen::mainScreen().bounds();
    if (interaction) {
      coverView = std::make_shared<UIView>(CGRectMake(0, 0, screen.size.width, screen.size.height));
      coverView->setUserInteractionEnabled(false);
      coverView->setBackgroundColor(UIColor::clearColor());
      coverView->addSubview(hud);
      if (window) window->addSubview(coverView);
    } else {
      // Taken before dimmerFrame, which reads it. The value then stays for this dimmer's life, so
      // later repositioning uses the same top edge.
      dimmerTop_ = frontBarBottom();
      background = std::make_shared<UIView>(dimmerFrame());
      background->setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.2));
      background->addSubview(hud);
      std::shared_ptr<UIView> host;
      if (window) {
        // The root controller's view is the preferred host. A window without a root controller
        // hosts the dimmer itself, and without a window the delegate's window does.
        auto root = window->rootViewController();
        host = root ? root->view() : std::static_pointer_cast<UIView>(window);
      } else if (auto app = UIApplication::sharedApplication().delegate()) {
        host = app->window;
      }
      if (host) host->addSubview(background);
    }
  }
  if (!spinner) {
    spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhiteLarge);
    spinner->color = UIColor::colorWithRed(19 / 255.0, 206 / 255.0, 167 / 255.0, 1);
    spinner->setHidesWhenStopped(true);
  }
  if (!spinner->superview()) hud->addSubview(spinner);
  if (!image) image = std::make_shared<UIImageView>(CGRectMake(0, 0, 28, 28));
  if (!image->superview()) hud->addSubview(image);
  if (!label) {
    label = std::make_shared<UILabel>();
    label->setFont(UIFont::boldSystemFontOfSize(16));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setNumberOfLines(0);
  }
  if (!label->superview()) hud->addSubview(label);
}

double ProgressHUD::frontBarBottom() const {
  auto root = window ? window->rootViewController() : nullptr;
  auto front = root ? root->visibleController() : nullptr;
  // The front page opts in by deriving from ProgressHUDKeepsBarUsable. Any other page, or a bar
  // that is hidden or in no window, gives 0 and the dimmer covers the full height.
  if (!front || !dynamic_cast<ProgressHUDKeepsBarUsable*>(front.get())) return 0;
  auto nav = front->navigationController();
  if (!nav || nav->isNavigationBarHidden()) return 0;
  auto bar = nav->navigationBar();
  if (!bar || bar->isHidden() || !bar->window()) return 0;
  const CGRect r = bar->convertRectToView(bar->bounds(), window);
  return std::max(0.0, r.origin.y + r.size.height);
}

CGRect ProgressHUD::dimmerFrame() const {
  CGRect f = window ? window->frame() : UIScreen::mainScreen().bounds();
  f.origin.y += dimmerTop_;
  // With a window 667 high and a bar ending at 64, the dimmer starts at 64 and is 603 high.
  f.size.height = std::max(0.0, f.size.height - dimmerTop_);
  return f;
}

void ProgressHUD::hudSize() {
  double w = 100, h = 100;
  CGRect labelRect = CGRectZero;
  if (!label->isHidden()) {
    // The text wraps within 200 by 300 points. Around it come 12 points at each side, 66 above for
    // the spinner or picture and 14 below. A text of 60 by 20 would give a width of 84, so the
    // minimum of 100 applies and the label takes the full width, where its centred alignment keeps
    // the text in the middle.
    CGRect r = boundingRectWithSize(label->text(), CGSizeMake(200, 300), {{NSFontAttributeName, label->font()}});
    double tw = std::ceil(r.size.width), th = std::ceil(std::min(r.size.height, 300.0));
    w = tw + 24;
    h = th + 80;
    labelRect = CGRectMake(12, 66, tw, th);
    if (w < 100) {
      w = 100;
      labelRect.origin.x = 0;
      labelRect.size.width = 100;
    }
  }
  hud->setBounds(CGRectMake(0, 0, w, h));
  label->setFrame(labelRect);
  CGPoint c = label->isHidden() ? CGPointMake(w / 2, h / 2) : CGPointMake(w / 2, 36);
  spinner->setCenter(c);
  image->setCenter(c);
}

void ProgressHUD::hudPosition(const NSNotification* notification) {
  if (!hud) return;
  double k = 0, t = 0;
  if (notification) {
    const std::string& name = notification->name;
    // Only the two show notifications carry a height to make room for. The hide and orientation
    // ones leave k at 0, which brings the panel back to the middle.
    if (name == UIKeyboardWillShowNotification || name == UIKeyboardDidShowNotification)
      k = tv::rectFromValue(safe::objectForKey(notification->userInfo, UIKeyboardFrameEndUserInfoKey)).size.height;
    t = safe::number(notification->userInfo, UIKeyboardAnimationDurationUserInfoKey).value_or(0);
  } else {
    k = keyboardHeight();
  }
  CGRect wb = window ? window->bounds() : UIScreen::mainScreen().bounds();
  auto panel = hud;
  // The panel stands at the same place in the window whether its dimmer starts below a bar or not.
  const double top = background && panel->superview() == background ? dimmerTop_ : 0;
  UIView::animateWithDurationDelayOptions(t, 0, UIViewAnimationOptionAllowUserInteraction, [panel, wb, k, top] {
    // In a window 667 high the centre lies at (667 - 64) / 2 = 301.5, or at 193.5 over a keyboard
    // of 216. Inside a dimmer that starts at 64 the same spot is 237.5, hence the subtraction.
    panel->setCenter(CGPointMake(wb.size.width / 2, (wb.size.height - k - 64) / 2 - top));
  });
  if (background && window) background->setFrame(dimmerFrame());
}

void ProgressHUD::hudShow() {
  // Only the first show of a cycle plays the entry animation; a later one just changes the
  // content.
  if (alpha() != 0) return;
  setAlpha(1);
  hud->setAlpha(0);
  hud->setTransform(CGAffineTransformMakeScale(1.4, 1.4));
  auto panel = hud;
  UIView::animateWithDurationDelayOptions(0.15, 0, UIViewAnimationOptionAllowUserInteraction, [panel] {
    panel->setTransform(CGAffineTransformIdentity);
    panel->setAlpha(1);
  });
}

void ProgressHUD::cancelTimedHide() {
  if (hideTimer_) tv::RunLoop::main().cancel(hideTimer_);
  hideTimer_ = 0;
}

void ProgressHUD::timedHide(const std::string& status) {
  // A text of 10 units stays for 1.5 + 0.4 = 1.9 s, passed on as 1900000.
  double seconds = 1.5 + 0.04 * static_cast<double>(tv::utf16Length(status));
  std::weak_ptr<UIView> weak = shared_from_this();
  hideTimer_ = tv::RunLoop::main().postAfter(static_cast<int64_t>(seconds * 1e6), [weak] {
    if (auto self = std::static_pointer_cast<ProgressHUD>(weak.lock())) {
      // The timer has already fired, so its id is cleared before hudHide, which would otherwise
      // cancel it again.
      self->hideTimer_ = 0;
      self->hudHide();
    }
  });
}

void ProgressHUD::hudHide() {
  // Does nothing when no panel is up or a fade-out is already running, so repeated dismiss calls
  // do no harm.
  if (alpha() != 1 || hiding_ || !hud) return;
  cancelTimedHide();
  hiding_ = true;
  uint64_t cycle = cycle_;
  auto panel = hud;
  auto dimmer = background;
  std::weak_ptr<UIView> weak = shared_from_this();
  // The dimmer fades with its panel: left full while the panel fades, it dimmed and took the touches of
  // whatever came in front meanwhile (a call's page over the page that raised the panel).
  UIView::animateWithDurationDelayOptions(
      0.15, 0, UIViewAnimationOptionAllowUserInteraction | UIViewAnimationOptionLayoutSubviews,
      [panel, dimmer] {
        panel->setTransform(CGAffineTransformMakeScale(0.7, 0.7));
        panel->setAlpha(0);
        if (dimmer) dimmer->setAlpha(0);
      },
      [weak, cycle](bool) {
        auto self = std::static_pointer_cast<ProgressHUD>(weak.lock());
        if (!self || self->cycle_ != cycle || !self->hiding_) return;  // a show came in meanwhile
        self->hiding_ = false;
        self->hudDestroy();
        // Back to 0 only after the views are gone, so the next hudShow animates again.
        self->setAlpha(0);
      });
}

void ProgressHUD::hudDestroy() {
  // The observers go together with the panel. Setting hud to null below is what makes hudCreate
  // register them again for the next one.
  NSNotificationCenter::defaultCenter().removeObserver(this);
  for (const std::shared_ptr<UIView>& v :
       std::initializer_list<std::shared_ptr<UIView>>{label, image, spinner, hud, background, coverView})
    if (v) v->removeFromSuperview();
  label = nullptr;
  image = nullptr;
  spinner = nullptr;
  hud = nullptr;
  background = nullptr;
  coverView = nullptr;
}
