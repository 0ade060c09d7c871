#include "platform/uikit/toolbar.h"

#include <algorithm>

#include "platform/uikit/cg_context.h"
#include "platform/uikit/checks.h"
#include "platform/uikit/color.h"

namespace {
constexpr double kBarHeight = 44;
constexpr double kEdgeMargin = 16;  // from the bar's sides to the first and last item
constexpr double kItemGap = 8;      // between two items with no space item between them
}  // namespace

UIToolbar::UIToolbar(CGRect frame) : UIView("UIToolbar", frame) {
  setBackgroundColor(UIColor::colorWithRed(0.97, 0.97, 0.97, 1));
}

void UIToolbar::setItems(const std::vector<std::shared_ptr<UIBarButtonItem>>& items, bool) {
  UIKIT_MAIN_THREAD();
  for (auto& v : views_) v->removeFromSuperview();
  views_.clear();
  items_.clear();
  for (const auto& item : items) {
    if (!item) continue;
    items_.push_back(item);
    if (!item->tintColor && tintColor) item->tintColor = tintColor;
    if (auto v = item->barView()) {
      views_.push_back(v);
      addSubview(v);
    }
  }
  setNeedsLayout();
}

CGSize UIToolbar::sizeThatFits(CGSize size) { return CGSizeMake(size.width, kBarHeight); }

void UIToolbar::layoutSubviews() {
  if (barTintColor) setBackgroundColor(barTintColor);
  const CGRect b = bounds();
  // What the items and fixed spaces take; flexible spaces share the rest.
  double used = 0;
  long flexible = 0;
  bool previousWasItem = false;
  for (const auto& item : items_) {
    if (item->isSpace()) {
      if (item->systemItem == UIBarButtonSystemItemFlexibleSpace)
        ++flexible;
      else
        used += item->width;
      previousWasItem = false;
      continue;
    }
    auto v = item->barView();
    if (!v) continue;
    if (previousWasItem) used += kItemGap;
    used += v->frame().size.width;
    previousWasItem = true;
  }
  const double room = std::max(0.0, b.size.width - 2 * kEdgeMargin - used);
  const double share = flexible > 0 ? room / static_cast<double>(flexible) : 0;
  double x = kEdgeMargin;
  previousWasItem = false;
  for (const auto& item : items_) {
    if (item->isSpace()) {
      x += item->systemItem == UIBarButtonSystemItemFlexibleSpace ? share : item->width;
      previousWasItem = false;
      continue;
    }
    auto v = item->barView();
    if (!v) continue;
    if (previousWasItem) x += kItemGap;
    CGRect f = v->frame();
    // Centred in the top 44 points (a bar over the home indicator is taller).
    v->setFrame(CGRectMake(x, (std::min(b.size.height, kBarHeight) - f.size.height) / 2, f.size.width, f.size.height));
    x += f.size.width;
    previousWasItem = true;
  }
  UIView::layoutSubviews();
}

// The hairline along the top edge.
void UIToolbar::drawRect(CGRect) {
  auto ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  CGContextSetRGBFillColor(ctx, 0, 0, 0, 0.3);
  CGContextFillRect(ctx, CGRectMake(0, 0, bounds().size.width, 0.5));
}
