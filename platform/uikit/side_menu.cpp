/*
 * Slides a content controller aside to uncover a menu controller beneath it, with both as children
 * over a background image. Layout passes, drags and animations all place the views through
 * placeAt, which takes a fraction from 0 (closed) to 1 (open). A drag feeds it fractions directly
 * and calls moveMenu on release only when the state has to change; taps and the public show and
 * hide calls go straight to moveMenu. There menuVisible_ switches to the new state before the
 * animation runs, moving_ marks it as running, and turnBackTo_ keeps a request that arrives
 * meanwhile.
 */
#include "platform/uikit/side_menu.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/screen.h"

namespace {
// The container's pan: it begins only where the container lets it.
class MenuPan : public UIPanGestureRecognizer {
 public:
  // Weak because the container owns this recognizer through pan_; a strong pointer back would keep
  // both alive forever.
  explicit MenuPan(std::weak_ptr<SideMenuViewController> menu) : menu_(std::move(menu)) {}

 protected:
  bool mayBegin(CGPoint start, CGPoint now) const override {
    auto menu = menu_.lock();
    return menu && UIPanGestureRecognizer::mayBegin(start, now) &&
           menu->panMayBegin(start, now.x - start.x, now.y - start.y);
  }

 private:
  std::weak_ptr<SideMenuViewController> menu_;
};

// Blends each matrix element linearly: f = 0 gives a, f = 1 gives b. A scale of 1.5 blended
// halfway to identity gives 1.25. Rotations are not treated apart, so a rotated transform also
// shrinks midway.
CGAffineTransform mix(const CGAffineTransform& a, const CGAffineTransform& b, double f) {
  auto m = [f](double x, double y) { return x + (y - x) * f; };
  return CGAffineTransform{m(a.a, b.a), m(a.b, b.b), m(a.c, b.c), m(a.d, b.d), m(a.tx, b.tx), m(a.ty, b.ty)};
}

// Whether the controller the content shows in front is a stack that can go back (its own pan wins then).
bool frontCanGoBack(std::shared_ptr<UIViewController> c) {
  // Follows at most 16 controllers, so a chain that loops still ends. A stack holding only its
  // root does not settle the answer; the walk goes on into its child.
  for (int depth = 0; c && depth < 16; ++depth, c = c->childForScreen())
    if (auto nav = std::dynamic_pointer_cast<UINavigationController>(c); nav && nav->viewControllers().size() > 1)
      return true;
  return false;
}
}  // namespace

SideMenuViewController::SideMenuViewController(std::shared_ptr<UIViewController> content,
                                               std::shared_ptr<UIViewController> leftMenu)
    : content_(std::move(content)), menu_(std::move(leftMenu)) {}

std::shared_ptr<SideMenuViewController> SideMenuViewController::initWithContentViewControllerLeftMenuViewController(
    std::shared_ptr<UIViewController> content, std::shared_ptr<UIViewController> leftMenu) {
  return std::make_shared<SideMenuViewController>(std::move(content), std::move(leftMenu));
}

std::shared_ptr<SideMenuViewController> SideMenuViewController::of(const std::shared_ptr<UIViewController>& c) {
  // The search starts at c itself, so a container passed in is its own answer, and null gives
  // null.
  for (auto at = c; at; at = at->parentViewController())
    if (auto menu = std::dynamic_pointer_cast<SideMenuViewController>(at)) return menu;
  return nullptr;
}

void SideMenuViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(UIColor::blackColor());
  auto self = shared_from_this();
  // Order matters: background, then menu, then content, so the content covers the closed menu. The
  // background and the button must both exist before placeContent at the end, since placeAt uses
  // them unchecked.
  background_ = std::make_shared<UIImageView>(root->bounds());
  background_->setContentMode(UIViewContentModeScaleAspectFill);
  background_->setClipsToBounds(true);
  root->addSubview(background_);
  if (menu_) {
    addChildViewController(menu_);
    menu_->view()->setFrame(root->bounds());
    menu_->view()->setHidden(true);
    root->addSubview(menu_->view());
    menu_->didMoveToParentViewController(self);
  }
  if (content_) {
    addChildViewController(content_);
    root->addSubview(content_->view());
    content_->didMoveToParentViewController(self);
  }
  hideButton_ = std::make_shared<UIButton>();
  // The button belongs to this controller, so its action holds the controller weakly to avoid a
  // cycle.
  std::weak_ptr<SideMenuViewController> weak = std::static_pointer_cast<SideMenuViewController>(self);
  hideButton_->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->hideMenuViewController();
      },
      UIControlEventTouchUpInside);
  pan_ = std::make_shared<MenuPan>(std::static_pointer_cast<SideMenuViewController>(self));
  pan_->addTarget(std::static_pointer_cast<SideMenuViewController>(self), &SideMenuViewController::panned);
  root->addGestureRecognizer(pan_);
  placeContent();
}

void SideMenuViewController::viewDidLayoutSubviews() { placeContent(); }

void SideMenuViewController::placeContent() { placeAt(menuVisible_ ? 1 : 0); }

// Where the content's centre is while the menu shows.
namespace {
double openCentreX(const SideMenuViewController& c, double w, double scale) {
  const auto& offset =
      UIScreen::isInterfaceLandscape() ? c.contentViewInLandscapeOffsetCenterX : c.contentViewInPortraitOffsetCenterX;
  // A set offset counts from the container's right edge to the content's centre; otherwise the
  // fraction of the width places the content's left edge, and half the scaled width is added to
  // reach the centre.
  return offset ? w + *offset : w * SideMenuViewController::kContentOffsetFraction + w * scale / 2;
}
}  // namespace

// How far the content's left edge travels when the menu opens. With width 400, scale 0.7 and
// offset 30, the centre is at 430 and the edge at 430 - 140 = 290. Before the view loads it is 0.
double SideMenuViewController::openWidth() {
  if (!isViewLoaded()) return 0;
  const double w = view()->bounds().size.width;
  return openCentreX(*this, w, contentViewScaleValue) - w * contentViewScaleValue / 2;
}

void SideMenuViewController::placeAt(double open) {
  if (!isViewLoaded()) return;
  open = std::clamp(open, 0.0, 1.0);
  const CGRect b = view()->bounds();
  const double w = b.size.width, h = b.size.height;
  const CGPoint mid = CGPointMake(b.origin.x + w / 2, b.origin.y + h / 2);
  background_->setImage(backgroundImage);
  background_->setHidden(!backgroundImage);
  // The transform is reset before the frame is set, because a frame is not meaningful under a
  // non-identity transform. The menu and content views below follow the same order.
  background_->setTransform(CGAffineTransformIdentity);
  background_->setFrame(b);
  const double bgScale = scaleBackgroundImageView ? 1.7 - 0.7 * open : 1;
  background_->setTransform(CGAffineTransformMakeScale(bgScale, bgScale));
  if (menu_) {
    auto v = menu_->view();
    v->setTransform(CGAffineTransformIdentity);
    v->setFrame(b);
    v->setTransform(mix(menuViewControllerTransformation, CGAffineTransformIdentity, open));
  }
  if (!content_) return;
  // Scale and centre both change linearly with open, so the left edge does too. With a final scale
  // of 0.7, open = 0.5 gives 0.85.
  const double scale = 1 + (contentViewScaleValue - 1) * open;
  const double cx = mid.x + (openCentreX(*this, w, contentViewScaleValue) - mid.x) * open;
  auto v = content_->view();
  v->setTransform(CGAffineTransformIdentity);
  v->setBounds(CGRectMake(0, 0, w, h));
  v->setCenter(CGPointMake(cx, mid.y));
  v->setTransform(CGAffineTransformMakeScale(scale, scale));
  // The button covers the visible content only when fully open, so a tap there closes the menu.
  // During a drag or once closed it is taken out, leaving touches to the content.
  if (menuVisible_ && open >= 1) {
    const double left = cx - w * scale / 2, top = mid.y - h * scale / 2;
    hideButton_->setFrame(CGRectMake(std::max(0.0, left), top, w * scale, h * scale));
    if (hideButton_->superview() != view()) view()->addSubview(hideButton_);
  } else {
    hideButton_->removeFromSuperview();
  }
}

UIStatusBarStyle SideMenuViewController::preferredStatusBarStyle() const {
  if (menuVisible_) return menuPreferredStatusBarStyle;
  return UIViewController::preferredStatusBarStyle();
}

bool SideMenuViewController::panMayBegin(CGPoint start, double dx, double dy) const {
  // The drag must be more horizontal than vertical; an exact diagonal is refused. An open menu
  // accepts only leftward drags, a closed one only rightward drags, from the edge strip if
  // panFromEdge is set, and not while the content can go back.
  if (!panGestureEnabled || !menu_ || moving_ || std::fabs(dy) >= std::fabs(dx)) return false;
  if (menuVisible_) return dx < 0;
  if (dx <= 0 || (panFromEdge && start.x > kPanEdgeWidth)) return false;
  return !frontCanGoBack(content_);
}

void SideMenuViewController::panned(UIPanGestureRecognizer& pan) {
  auto v = view();
  const double tx = pan.translationInView(v).x;
  // Dividing by the open width keeps the content's edge under the finger: 145 points of 290 is
  // half open. The minimum of 1 prevents division by zero.
  const double width = std::max(1.0, openWidth());
  const double from = menuVisible_ ? 1 : 0;
  switch (pan.state()) {
    case UIGestureRecognizerStateBegan:
      if (menu_) menu_->view()->setHidden(false);
      [[fallthrough]];
    case UIGestureRecognizerStateChanged:
      placeAt(from + tx / width);
      break;
    case UIGestureRecognizerStateEnded:
    case UIGestureRecognizerStateCancelled: {
      // A cancelled or too short drag keeps the current state. Otherwise direction at release
      // decides: with a threshold of 60, a closed menu pulled 80 right opens, but flicking back
      // left at the end leaves it closed.
      bool show = menuVisible_;
      if (pan.state() == UIGestureRecognizerStateEnded && std::fabs(tx) >= panMinimumOpenThreshold)
        show = pan.velocityInView(v).x >= 0 ? tx > 0 : false;
      if (show != menuVisible_) {
        moveMenu(show);
      } else {
        // Returns to the resting place without animation, and hides again the menu that the drag's
        // start revealed.
        placeContent();
        if (!menuVisible_ && menu_) menu_->view()->setHidden(true);
      }
      break;
    }
    default:
      break;
  }
}

void SideMenuViewController::setContentViewController(const std::shared_ptr<UIViewController>& content, bool) {
  UIKIT_MAIN_THREAD();
  if (!content || content == content_) return;
  auto old = content_;
  content_ = content;
  // Before the view loads, storing the controller is enough, as viewDidLoad adopts it.
  if (!isViewLoaded()) return;
  const bool onScreen = isVisible();
  if (old) {
    old->willMoveToParentViewController(nullptr);
    if (onScreen) old->beginAppearanceTransition(false, false);
    old->view()->removeFromSuperview();
    if (onScreen) old->endAppearanceTransition();
    old->removeFromParentViewController();
  }
  addChildViewController(content);
  if (onScreen) content->beginAppearanceTransition(true, false);
  // Directly above the menu means still below the hide button, so an open menu can be closed by
  // tapping the new content.
  if (menu_)
    view()->insertSubviewAboveSubview(content->view(), menu_->view());
  else
    view()->insertSubviewAtIndex(content->view(), 0);
  placeContent();
  if (onScreen) content->endAppearanceTransition();
  content->didMoveToParentViewController(shared_from_this());
}

void SideMenuViewController::presentLeftMenuViewController() { moveMenu(true); }

void SideMenuViewController::hideMenuViewController() { moveMenu(false); }

void SideMenuViewController::moveMenu(bool show) {
  UIKIT_MAIN_THREAD();
  if (!menu_ || !isViewLoaded()) return;
  // Only the latest request made during an animation is kept; the completion replays it, and it
  // does nothing if that state is already reached.
  if (moving_) {
    turnBackTo_ = show;
    return;
  }
  if (menuVisible_ == show) return;
  auto keep = std::static_pointer_cast<SideMenuViewController>(shared_from_this());
  moving_ = true;
  if (auto d = delegate.lock()) {
    if (show)
      d->sideMenuWillShowMenuViewController(*this, *menu_);
    else
      d->sideMenuWillHideMenuViewController(*this, *menu_);
  }
  if (show) menu_->view()->setHidden(false);
  menu_->beginAppearanceTransition(show, true);
  // Set before animating, because placeContent reads it to choose the end position.
  menuVisible_ = show;
  std::weak_ptr<SideMenuViewController> weak = keep;
  UIView::animateWithDuration(
      kAnimationSeconds, [keep] { keep->placeContent(); },
      [weak, show](bool) {
        auto s = weak.lock();
        if (!s) return;
        // Cleared before the delegate is told, so a call to show or hide from there starts at once
        // instead of being queued.
        s->moving_ = false;
        if (!show) s->menu_->view()->setHidden(true);
        s->menu_->endAppearanceTransition();
        if (auto d = s->delegate.lock()) {
          if (show)
            d->sideMenuDidShowMenuViewController(*s, *s->menu_);
          else
            d->sideMenuDidHideMenuViewController(*s, *s->menu_);
        }
        if (const auto then = std::exchange(s->turnBackTo_, std::nullopt)) s->moveMenu(*then);
      });
}

std::vector<std::shared_ptr<UIViewController>> SideMenuViewController::appearanceChildren() const {
  std::vector<std::shared_ptr<UIViewController>> out;
  if (content_) out.push_back(content_);
  // While moving, the menu is left out because moveMenu sends its begin and end appearance calls
  // itself.
  if (menu_ && menuVisible_ && !moving_) out.push_back(menu_);
  return out;
}
