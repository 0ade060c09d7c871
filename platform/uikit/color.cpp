/*
 * Makes the colour objects used by views and layers: the solid-colour factories all end in
 * colorWithRed, which clamps each component to 0..1. A call returns a new object, so two colours
 * with equal components still differ as pointers.
 */
#include "platform/uikit/color.h"

#include <algorithm>

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

std::shared_ptr<UIColor> UIColor::colorWithRed(double r, double g, double b, double a) {
  return std::make_shared<UIColor>(clamp01(r), clamp01(g), clamp01(b), clamp01(a));
}
std::shared_ptr<UIColor> UIColor::colorWithWhite(double w, double a) { return colorWithRed(w, w, w, a); }
// The picture carries the colour here. The components are opaque black, so code that reads red,
// green and blue without looking at patternImage sees black.
std::shared_ptr<UIColor> UIColor::colorWithPatternImage(const std::shared_ptr<UIImage>& image) {
  auto c = std::make_shared<UIColor>(0, 0, 0, 1);
  c->patternImage = image;
  return c;
}
std::shared_ptr<UIColor> UIColor::blackColor() { return colorWithWhite(0, 1); }
std::shared_ptr<UIColor> UIColor::whiteColor() { return colorWithWhite(1, 1); }
std::shared_ptr<UIColor> UIColor::clearColor() { return colorWithWhite(0, 0); }
std::shared_ptr<UIColor> UIColor::redColor() { return colorWithRed(1, 0, 0, 1); }
std::shared_ptr<UIColor> UIColor::greenColor() { return colorWithRed(0, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::blueColor() { return colorWithRed(0, 0, 1, 1); }
std::shared_ptr<UIColor> UIColor::grayColor() { return colorWithWhite(0.5, 1); }
std::shared_ptr<UIColor> UIColor::lightGrayColor() { return colorWithWhite(2.0 / 3, 1); }
std::shared_ptr<UIColor> UIColor::darkGrayColor() { return colorWithWhite(1.0 / 3, 1); }
std::shared_ptr<UIColor> UIColor::yellowColor() { return colorWithRed(1, 1, 0, 1); }
std::shared_ptr<UIColor> UIColor::orangeColor() { return colorWithRed(1, 0.5, 0, 1); }

// The receiver is left as it was. The picture is carried over too, as a pattern colour would
// otherwise turn into its plain black components.
std::shared_ptr<UIColor> UIColor::colorWithAlphaComponent(double a) const {
  auto c = std::make_shared<UIColor>(red, green, blue, clamp01(a));
  c->patternImage = patternImage;
  return c;
}
