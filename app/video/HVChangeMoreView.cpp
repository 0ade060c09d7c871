#include "app/video/HVChangeMoreView.h"

#include "platform/foundation/bundle.h"
#include "platform/uikit/font.h"
#include "platform/uikit/image.h"

namespace {
const char* const kTitles[3] = {"four_screen", "nine_screen", "sixty_screen"};
}  // namespace

HVChangeMoreView::HVChangeMoreView(CGRect frame) : UIView("HVChangeMoreView", frame) {}

std::shared_ptr<HVChangeMoreView> HVChangeMoreView::initWithFrame(CGRect frame, int index) {
  std::shared_ptr<HVChangeMoreView> v(new HVChangeMoreView(frame));
  v->build(index);
  return v;
}

void HVChangeMoreView::build(int index) {
  selectIndex = index;
  const double w = frame().size.width, h = frame().size.height;
  auto blur = std::make_shared<UIVisualEffectView>(UIBlurEffect::effectWithStyle(UIBlurEffectStyleDark));
  blur->setFrame(CGRectMake(0, 0, w, h + 1));
  addSubview(blur);
  auto self = std::static_pointer_cast<HVChangeMoreView>(shared_from_this());
  for (int i = 0; i < 3; ++i) {
    auto b = std::make_shared<UIButton>(CGRectMake((w - 100) * 0.5, (h - 60) * 0.25 * (i + 1) + 20 * i, 100, 20));
    b->setTitle(NSLocalizedString(kTitles[i]), UIControlStateNormal);
    b->setTitleColor(UIColor::colorWithRed(1, 1, 1, 0.5), UIControlStateHighlighted);
    b->setTag(100 + i);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    b->setAccessibilityIdentifier(kTitles[i]);
    b->addTarget(self, &HVChangeMoreView::tapClick, UIControlEventTouchUpInside);
    addSubview(b);
    auto check = std::make_shared<UIImageView>(CGRectMake(b->frame().origin.x + 100, b->frame().origin.y + 4, 12, 12));
    check->setImage(UIImage::imageNamed("bg-select-stream"));
    check->setTag(200 + i);
    addSubview(check);
    mark(i, i == index - 1);
  }
}

void HVChangeMoreView::mark(int i, bool on) {
  auto b = std::dynamic_pointer_cast<UIButton>(viewWithTag(100 + i));
  auto check = viewWithTag(200 + i);
  if (b)
    b->setTitleColor(on ? UIColor::colorWithRed(33 / 255.0, 201 / 255.0, 184 / 255.0, 1) : UIColor::whiteColor(),
                     UIControlStateNormal);
  if (check) check->setHidden(!on);
}

void HVChangeMoreView::tapClick(const std::shared_ptr<UIButton>& sender) {
  if (!sender) return;
  const long t = sender->tag();
  for (int i = 0; i < 3; ++i) {
    if (100 + i == t) {
      mark(i, true);
      if (auto d = delegate.lock()) d->switchScreenNumber(t == 100 ? 4 : t == 101 ? 9 : 16);
    } else {
      mark(i, false);
    }
  }
}

void HVChangeMoreView::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  (void)touches;
  (void)event;
  if (touchBlock) touchBlock();
}
