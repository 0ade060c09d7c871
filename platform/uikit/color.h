// UIColor: an RGBA colour (components 0..1, not premultiplied) or a pattern of a tiled picture. Layers take
// the same objects where the platform takes CGColor values.
#pragma once

#include <memory>

class UIImage;

class UIColor : public std::enable_shared_from_this<UIColor> {
 public:
  UIColor(double r, double g, double b, double a) : red(r), green(g), blue(b), alpha(a) {}

  static std::shared_ptr<UIColor> colorWithRed(double r, double g, double b, double a);
  static std::shared_ptr<UIColor> colorWithWhite(double white, double a);
  static std::shared_ptr<UIColor> colorWithPatternImage(const std::shared_ptr<UIImage>& image);
  static std::shared_ptr<UIColor> blackColor();
  static std::shared_ptr<UIColor> whiteColor();
  static std::shared_ptr<UIColor> clearColor();
  static std::shared_ptr<UIColor> redColor();
  static std::shared_ptr<UIColor> greenColor();
  static std::shared_ptr<UIColor> blueColor();
  static std::shared_ptr<UIColor> grayColor();
  static std::shared_ptr<UIColor> lightGrayColor();
  static std::shared_ptr<UIColor> darkGrayColor();
  static std::shared_ptr<UIColor> yellowColor();
  static std::shared_ptr<UIColor> orangeColor();

  std::shared_ptr<UIColor> colorWithAlphaComponent(double a) const;
  // The same object stands for the CGColor of the colour.
  std::shared_ptr<UIColor> CGColor() { return shared_from_this(); }

  double red, green, blue, alpha;
  std::shared_ptr<UIImage> patternImage;  // set for pattern colours
};

using CGColorRef = std::shared_ptr<UIColor>;
