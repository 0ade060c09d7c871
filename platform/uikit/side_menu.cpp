#include "platform/uikit/side_menu.h"

#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"

SideMenuViewController::SideMenuViewController(std::shared_ptr<UIViewController> content,
                                               std::shared_ptr<UIViewController> leftMenu)
    : content_(std::move(content)), menu_(std::move(leftMenu)) {}

std::shared_ptr<SideMenuViewController> SideMenuViewController::initWithContentViewControllerLeftMenuViewController(
    std::shared_ptr<UIViewController> content, std::shared_ptr<UIViewController> leftMenu) {
  return std::make_shared<SideMenuViewController>(std::move(content), std::move(leftMenu));
}

std::shared_ptr<SideMenuViewController> SideMenuViewController::of(const std::shared_ptr<UIViewController>& c) {
  for (auto at = c; at; at = at->parentViewController())
    if (auto menu = std::dynamic_pointer_cast<SideMenuViewController>(at)) return menu;
  return nullptr;
}

void SideMenuViewController::viewDidLoad() {
  auto root = view();
  root->setBackgroundColor(UIColor::blackColor());
  auto self = shared_from_this();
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
  std::weak_ptr<SideMenuViewController> weak = std::static_pointer_cast<SideMenuViewController>(self);
  hideButton_->addAction(
      [weak](UIControl&) {
        if (auto s = weak.lock()) s->hideMenuViewController();
      },
      UIControlEventTouchUpInside);
  placeContent();
}

void SideMenuViewController::viewDidLayoutSubviews() { placeContent(); }

void SideMenuViewController::placeContent() {
  if (!isViewLoaded()) return;
  CGRect b = view()->bounds();
  if (menu_) menu_->view()->setFrame(b);
  if (!content_) return;
  double x = menuVisible_ ? b.size.width * kContentOffsetFraction : 0;
  content_->view()->setFrame(CGRectMake(x, 0, b.size.width, b.size.height));
  if (menuVisible_) {
    hideButton_->setFrame(CGRectMake(x, 0, b.size.width - x, b.size.height));
    if (hideButton_->superview() != view()) view()->addSubview(hideButton_);
  } else {
    hideButton_->removeFromSuperview();
  }
}

void SideMenuViewController::setContentViewController(const std::shared_ptr<UIViewController>& content, bool) {
  UIKIT_MAIN_THREAD();
  if (!content || content == content_) return;
  auto old = content_;
  content_ = content;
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
  if (!menu_ || menuVisible_ == show || moving_ || !isViewLoaded()) return;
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
  menuVisible_ = show;
  std::weak_ptr<SideMenuViewController> weak = keep;
  UIView::animateWithDuration(
      kAnimationSeconds, [keep] { keep->placeContent(); },
      [weak, show](bool) {
        auto s = weak.lock();
        if (!s) return;
        s->moving_ = false;
        if (!show) s->menu_->view()->setHidden(true);
        s->menu_->endAppearanceTransition();
        if (auto d = s->delegate.lock()) {
          if (show)
            d->sideMenuDidShowMenuViewController(*s, *s->menu_);
          else
            d->sideMenuDidHideMenuViewController(*s, *s->menu_);
        }
      });
}

std::vector<std::shared_ptr<UIViewController>> SideMenuViewController::appearanceChildren() const {
  std::vector<std::shared_ptr<UIViewController>> out;
  if (content_) out.push_back(content_);
  if (menu_ && menuVisible_ && !moving_) out.push_back(menu_);
  return out;
}
