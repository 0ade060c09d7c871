/*
 * Lays out a row of buttons as a strip at the bottom of the screen and passes their taps to a
 * delegate. Callers create it with initWithArray, set the delegate, then use show and dismiss,
 * which call onShow and onCancel so the page can change its mode in step. isShowing_ makes
 * repeated calls harmless and settles a show that comes during the slide out.
 */
#include "app/cateye/storage/HVEditionBar.h"

#include "app/video/cateye/CatEyeCommon.h"
#include "platform/uikit/screen.h"

using namespace cateye;

namespace {

std::shared_ptr<UIColor> lineGrey() { return rgb(236, 238, 240); }

double bottomLift() { return notchedScreen() ? 30 : 0; }

}  // namespace

HVEditionBar::HVEditionBar() : UIControl(CGRectZero) {}

double HVEditionBar::barHeight() { return unit(101); }

std::shared_ptr<HVEditionBar> HVEditionBar::initWithArray(const std::vector<std::shared_ptr<UIButton>>& buttons) {
  // Building is a separate step because it calls shared_from_this, which needs the shared pointer
  // to exist and so can't be done in the constructor.
  auto bar = std::make_shared<HVEditionBar>();
  bar->build(buttons);
  return bar;
}

void HVEditionBar::build(const std::vector<std::shared_ptr<UIButton>>& buttons) {
  const double width = UIScreen::mainScreen().bounds().size.width;
  setFrame(CGRectMake(0, 0, width, barHeight()));
  auto back = std::make_shared<UIView>(CGRectMake(0, 0, width, barHeight()));
  back->setBackgroundColor(UIColor::whiteColor());
  addSubview(back);
  itemCount_ = int64_t(buttons.size());
  // The gaps of unit(1) between cells come off first: two buttons on a width of 375, with unit(1)
  // at 0.5, get 187.25 each. No buttons gives 0 and avoids dividing by zero.
  const double cellWidth = itemCount_ > 0 ? (width - double(itemCount_ - 1) * unit(1)) / double(itemCount_) : 0;
  auto self = std::static_pointer_cast<HVEditionBar>(shared_from_this());
  for (size_t i = 0; i < buttons.size(); ++i) {
    const auto& button = buttons[i];
    // A null entry leaves its slot blank; the others keep their place and index.
    if (!button) continue;
    auto cell = std::make_shared<UIView>(CGRectMake(double(i) * (cellWidth + unit(1)), unit(1), cellWidth, unit(100)));
    cell->addSubview(button);
    button->setTag(long(i));
    button->addTarget(self, &HVEditionBar::buttonClick, UIControlEventTouchUpInside);
    if (i + 1 < buttons.size()) {
      auto line = std::make_shared<UIView>(
          CGRectMake(cellWidth - unit(1), (barHeight() - unit(32)) / 2 - unit(1), unit(1), unit(32)));
      line->setBackgroundColor(lineGrey());
      cell->addSubview(line);
    }
    addSubview(cell);
    // Buttons are recognised by their title, so it must be set before the bar is built. One with
    // another title still reports its taps but isn't dimmed or disabled by setIsEnabel.
    const std::string title = button->titleForState(UIControlStateNormal);
    if (title == text("download"))
      downLoadBtn = button;
    else if (title == text("delete"))
      cancelBtn = button;
  }
  auto hairline = std::make_shared<UIView>(CGRectMake(0, 0, width, unit(1)));
  hairline->setBackgroundColor(lineGrey());
  addSubview(hairline);
  if (itemCount_ > 1) {
    auto centre =
        std::make_shared<UIView>(CGRectMake((width - unit(2)) / 2, (barHeight() - unit(32)) / 2, unit(2), unit(32)));
    centre->setBackgroundColor(lineGrey());
    addSubview(centre);
  }
  setIsEnabel(false);
}

void HVEditionBar::setIsEnabel(bool enabled) {
  isEnabel_ = enabled;
  struct Look {
    std::shared_ptr<UIButton> button;
    int r, g, b;
  };
  // These colours replace the ones the caller gave. A button that wasn't recognised is null here
  // and skipped.
  for (const Look& l : {Look{downLoadBtn, 33, 201, 184}, Look{cancelBtn, 255, 95, 95}}) {
    if (!l.button) continue;
    l.button->setTitleColor(rgb(l.r, l.g, l.b, enabled ? 1 : 0.4), UIControlStateNormal);
    l.button->setTitleColor(rgb(l.r, l.g, l.b, 0.4), UIControlStateHighlighted);
    l.button->setUserInteractionEnabled(enabled);
  }
}

void HVEditionBar::buttonClick(const std::shared_ptr<UIButton>& button) {
  if (!button) return;
  if (auto d = delegate.lock()) d->didItemSelected(int64_t(button->tag()), button);
}

void HVEditionBar::show(const std::shared_ptr<UIViewController>& page) {
  if (!page || isShowing_) return;
  isShowing_ = true;
  page->view()->addSubview(shared_from_this());
  const CGRect screen = UIScreen::mainScreen().bounds();
  CGRect f = frame();
  f.origin.y = screen.size.height - barHeight() - bottomLift();
  // The page's view may start under the bars: the bar sits at the screen's bottom in the page's terms.
  if (auto window = page->view()->window()) {
    // Turns the screen position into the page's own terms. With a screen of 812, a bar of 50.5 and
    // a lift of 30, y is 731.5; if the page's view starts 88 down, it becomes 643.5.
    const CGRect inWindow = page->view()->convertRectToView(page->view()->bounds(), window);
    f.origin.y -= inWindow.origin.y;
  }
  setFrame(f);
  setHidden(false);
  UIView::animateWithDuration(0.3, [this, f] { setFrame(f); });
  if (auto d = delegate.lock()) d->onShow();
}

void HVEditionBar::dismiss() {
  if (!isShowing_) return;
  isShowing_ = false;
  // Told before the slide starts, so the page is back in its normal state while the bar is still
  // leaving.
  if (auto d = delegate.lock()) d->onCancel();
  CGRect f = frame();
  auto self = std::static_pointer_cast<HVEditionBar>(shared_from_this());
  std::weak_ptr<HVEditionBar> weak = self;
  UIView::animateWithDuration(
      0.3,
      [this, f]() mutable {
        f.origin.y += 2 * barHeight();
        setFrame(f);
      },
      [weak](bool) {
        auto s = weak.lock();
        // If show() ran during the 0.3 s slide, the bar is in use again and must not be hidden or
        // removed.
        if (!s || s->isShowing_) return;
        s->setHidden(true);
        s->removeFromSuperview();
      });
}
