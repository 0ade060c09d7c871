/*
 * Draws and runs the switch, the slider and the page control, painting their shapes through
 * fillRounded() on the current graphics context. User input changes the stored value first and
 * then sends UIControlEventValueChanged, so a handler reads the new value; the setters change it
 * silently. The slider's touch mapping and its drawing rest on the same thumbWidth() geometry and
 * must change together.
 */
#include "platform/uikit/value_controls.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kThumb = 28;

// The three numbers are an opaque fallback for when no colour is set. The path is cleared first,
// so nothing left on the context is filled along with this shape.
void fillRounded(cairo_t* cr, CGRect r, double radius, const std::shared_ptr<UIColor>& color, double fr, double fg,
                 double fb) {
  CGPath p;
  p.roundedRect(r, radius);
  cairo_new_path(cr);
  p.replay(cr);
  if (color) {
    cairo_set_source_rgba(cr, color->red, color->green, color->blue, color->alpha);
  } else {
    cairo_set_source_rgb(cr, fr, fg, fb);
  }
  cairo_fill(cr);
}
}  // namespace

UISwitch::UISwitch(CGRect frame) : UIControl("UISwitch", CGRectMake(frame.origin.x, frame.origin.y, 51, 31)) {
  setOpaque(false);
}

void UISwitch::setOn(bool on, bool) { on_ = on; }

void UISwitch::tapped() {
  on_ = !on_;
  sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISwitch::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  fillRounded(cr, rect, rect.size.height / 2, on_ ? onTintColor : nullptr, on_ ? 0.3 : 0.9, on_ ? 0.85 : 0.9,
              on_ ? 0.39 : 0.9);
  // The knob keeps 2 points of margin: at a height of 31 it is 27 wide and starts at x = 2 when
  // off, or at 51 - 27 - 2 = 22 when on.
  double d = rect.size.height - 4;
  fillRounded(cr, CGRectMake(on_ ? rect.size.width - d - 2 : 2, 2, d, d), d / 2, nullptr, 1, 1, 1);
}

UISlider::UISlider(CGRect frame) : UISlider("UISlider", frame) {}

UISlider::UISlider(const std::string& className, CGRect frame) : UIControl(className, frame) { setOpaque(false); }

void UISlider::setValue(double v, bool) {
  // The inner max keeps std::clamp's bounds in order, as a lower bound above the upper one is
  // undefined behaviour. NaN and infinities become the minimum.
  value_ = std::isfinite(v) ? std::clamp(v, minimumValue, std::max(minimumValue, maximumValue)) : minimumValue;
}

void UISlider::setThumbImage(const std::shared_ptr<UIImage>& image, unsigned state) {
  if (image)
    thumbImages_[state] = image;
  else
    thumbImages_.erase(state);
}

std::shared_ptr<UIImage> UISlider::thumbImageForState(unsigned state) const {
  auto it = thumbImages_.find(state);
  if (it == thumbImages_.end()) it = thumbImages_.find(UIControlStateNormal);
  return it == thumbImages_.end() ? nullptr : it->second;
}

std::string UISlider::dumpImageName() const {
  auto img = currentThumbImage();
  return img ? (img->name.empty() ? "(unnamed)" : img->name) : "";
}

double UISlider::thumbWidth() const {
  auto img = currentThumbImage();
  return img ? img->size().width : kThumb;
}

// Measures along the travel of the thumb's centre. With a width of 228 and a thumb of 28 the
// travel is 200, so x = 64 gives (64 - 14) / 200 = 0.25 of the range. A slider no wider than its
// thumb yields the minimum.
double UISlider::valueAt(CGPoint p) const {
  double thumb = thumbWidth();
  double w = bounds().size.width - thumb;
  double f = w > 0 ? std::clamp((p.x - thumb / 2) / w, 0.0, 1.0) : 0;
  return minimumValue + f * (maximumValue - minimumValue);
}

void UISlider::touchesBegan(const UITouchSet& touches, const UIEvent& event) {
  moved_ = false;
  UIControl::touchesBegan(touches, event);
}

void UISlider::tracked(CGPoint p) {
  double v = valueAt(p);
  // A finger dragged past either end keeps giving the same clamped value, which sends nothing.
  if (v == value_) return;
  value_ = v;
  moved_ = true;
  if (continuous) sendActionsForControlEvents(UIControlEventValueChanged);
}

void UISlider::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
  if (moved_ && !continuous) sendActionsForControlEvents(UIControlEventValueChanged);
  UIControl::touchesEnded(touches, event);
}

void UISlider::drawRect(CGRect rect) {
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  double span = maximumValue - minimumValue;
  double f = span > 0 ? (value_ - minimumValue) / span : 0;
  auto image = currentThumbImage();
  double thumb = thumbWidth();
  double w = rect.size.width - thumb, mid = rect.size.height / 2;
  // The inverse of valueAt(): at a width of 228, a thumb of 28 and f = 0.25, the centre lies at 14
  // + 50 = 64.
  double x = thumb / 2 + f * w;
  fillRounded(cr, CGRectMake(thumb / 2, mid - 1, x - thumb / 2, 2), 1, minimumTrackTintColor, 0, 0.48, 1);
  fillRounded(cr, CGRectMake(x, mid - 1, rect.size.width - thumb / 2 - x, 2), 1, maximumTrackTintColor, 0.8, 0.8, 0.8);
  if (image) {
    CGSize s = image->size();
    image->draw(cr, CGRectMake(x - s.width / 2, mid - s.height / 2, s.width, s.height));
    return;
  }
  fillRounded(cr, CGRectMake(x - kThumb / 2, mid - kThumb / 2, kThumb, kThumb), kThumb / 2, nullptr, 1, 1, 1);
}

UIPageControl::UIPageControl(CGRect frame) : UIControl("UIPageControl", frame) { setOpaque(false); }

void UIPageControl::setNumberOfPages(long n) {
  pages_ = std::max(0L, n);
  // Clamps the current page again: on page 4 of 5, a change to 3 pages moves it to page 2.
  setCurrentPage(current_);
}

void UIPageControl::setCurrentPage(long page) { current_ = std::clamp(page, 0L, std::max(0L, pages_ - 1)); }

void UIPageControl::touchesEnded(const UITouchSet& touches, const UIEvent& event) {
  if (!touches.empty() && isEnabled() && pages_ > 1) {
    double x = touches.front()->locationInView(shared_from_this()).x;
    long before = current_;
    // The half of the control that was touched decides the direction, wherever the current dot is.
    // At the first or last page the clamp leaves the page as it was, and no event is sent.
    setCurrentPage(current_ + (x < bounds().size.width / 2 ? -1 : 1));
    if (current_ != before) sendActionsForControlEvents(UIControlEventValueChanged);
  }
  UIControl::touchesEnded(touches, event);
}

void UIPageControl::drawRect(CGRect rect) {
  if (pages_ == 0 || (hidesForSinglePage && pages_ == 1)) return;
  CGContext* ctx = UIGraphicsGetCurrentContext();
  if (!ctx) return;
  cairo_t* cr = ctx->cairo();
  double step = 16, d = 7;
  // Centres the row of dots: three dots in a width of 100 start at (100 - 32 - 7) / 2 = 30.5.
  double x0 = (rect.size.width - step * (pages_ - 1) - d) / 2, y = (rect.size.height - d) / 2;
  for (long i = 0; i < pages_; ++i) {
    bool cur = i == current_;
    fillRounded(cr, CGRectMake(x0 + i * step, y, d, d), d / 2,
                cur ? currentPageIndicatorTintColor : pageIndicatorTintColor, cur ? 1 : 0.6, cur ? 1 : 0.6,
                cur ? 1 : 0.6);
  }
}
