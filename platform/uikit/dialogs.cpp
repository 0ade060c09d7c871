#include "platform/uikit/dialogs.h"

#include "platform/uikit/checks.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/window.h"

namespace {
std::shared_ptr<UIButton> textButton(const std::string& title, CGRect frame) {
  auto b = std::make_shared<UIButton>(frame);
  b->setTitle(title, UIControlStateNormal);
  b->setTitleColor(UIColor::colorWithRed(0, 0.478, 1, 1), UIControlStateNormal);
  return b;
}
}  // namespace

// --- Dialog container ----------------------------------------------------------------------------------------

DialogContainer::DialogContainer() : UIView("DialogContainer", CGRectZero) {
  setBackgroundColor(UIColor::colorWithRed(0, 0, 0, 0.4));
  setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
}

void DialogContainer::show() {
  UIKIT_MAIN_THREAD();
  auto window = UIApplication::sharedApplication().keyWindow();
  if (!window) return;
  for (auto& b : buttons_) b->removeFromSuperview();
  buttons_.clear();
  if (box_) box_->removeFromSuperview();
  CGRect bounds = window->bounds();
  setFrame(bounds);
  CGSize content = containerView ? containerView->bounds().size : CGSizeMake(300, 150);
  const double rowH = buttonTitles.empty() ? 0 : kButtonHeight;
  box_ = std::make_shared<UIView>(CGRectMake((bounds.size.width - content.width) / 2,
                                             (bounds.size.height - content.height - rowH) / 2, content.width,
                                             content.height + rowH));
  box_->setBackgroundColor(UIColor::whiteColor());
  box_->layer()->cornerRadius = 7;
  box_->setClipsToBounds(true);
  if (containerView) {
    containerView->setFrame(CGRectMake(0, 0, content.width, content.height));
    box_->addSubview(containerView);
  }
  const double w = buttonTitles.empty() ? 0 : content.width / double(buttonTitles.size());
  std::weak_ptr<DialogContainer> weak = std::static_pointer_cast<DialogContainer>(shared_from_this());
  for (size_t i = 0; i < buttonTitles.size(); ++i) {
    auto b = textButton(buttonTitles[i], CGRectMake(w * double(i), content.height, w, rowH));
    long index = long(i);
    b->addAction(
        [weak, index](UIControl&) {
          if (auto d = weak.lock()) d->pressed(index);
        },
        UIControlEventTouchUpInside);
    box_->addSubview(b);
    buttons_.push_back(b);
  }
  addSubview(box_);
  window->addSubview(shared_from_this());
}

void DialogContainer::pressed(long index) {
  auto keep = shared_from_this();
  if (auto d = delegate.lock()) d->dialogButtonTouchUpInside(*this, index);
  if (onButtonTouchUpInside) onButtonTouchUpInside(*this, index);
}

void DialogContainer::close() {
  UIKIT_MAIN_THREAD();
  removeFromSuperview();
}
