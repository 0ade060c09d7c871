/*
 * Paints linear gradients into images and turns picture names into paths in the main bundle. Both
 * gradient entry points translate a type number into a start and an end point and share one
 * painter. ColorButton paints its two backgrounds once, at creation, from its frame at that
 * moment. The lookups split a name at its single dot and return nothing when no file matches,
 * while getBundleImagePath merely composes a string.
 */
#include "app/uikit/QLKCreatImage.h"

#include "platform/foundation/bundle.h"
#include "platform/uikit/cg_context.h"
#include "platform/uikit/screen.h"

namespace {

std::shared_ptr<UIImage> gradient(const std::vector<std::shared_ptr<UIColor>>& colors, CGSize size, CGPoint start,
                                  CGPoint end) {
  // Returns before a context is opened, so the begin and end calls below stay paired.
  if (colors.empty() || size.width <= 0 || size.height <= 0) return nullptr;
  // Opaque, at scale 1 whatever the screen: a size of 100 x 40 gives 100 x 40 pixels.
  UIGraphicsBeginImageContextWithOptions(size, true, 1.0);
  CGContextRef ctx = UIGraphicsGetCurrentContext();
  CGContextSaveGState(ctx);
  // A gradient without a direction paints nothing.
  if (!(start == end))
    CGContextDrawLinearGradient(ctx, CGGradientCreateWithColors(colors), start, end,
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
  // Has to be read before the context ends, since ending it removes it as the current one.
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  CGContextRestoreGState(ctx);
  UIGraphicsEndImageContext();
  return image;
}

// Splits "name.ext"; nothing unless there is exactly one dot.
std::optional<std::pair<std::string, std::string>> split(const std::string& fileName) {
  // "a.png" gives "a" and "png", while "a.b.png" and "a" give nothing.
  auto dot = fileName.find('.');
  if (dot == std::string::npos || fileName.find('.', dot + 1) != std::string::npos) return std::nullopt;
  return std::make_pair(fileName.substr(0, dot), fileName.substr(dot + 1));
}

// Turns the empty path of a missing resource into nullopt, so callers can try one name after
// another.
std::optional<std::string> find(const std::string& name, const std::string& ext) {
  std::string p = NSBundle::mainBundle().pathForResource(name, ext);
  if (p.empty()) return std::nullopt;
  return p;
}

}  // namespace

// Uses only the frame's size, not its origin. For 100 x 40, type 3 runs from (100, 0) to (0, 40).
std::shared_ptr<UIImage> QLKCreatImage::creatImageFromColors(const std::vector<std::shared_ptr<UIColor>>& colors,
                                                             int gradientType, CGRect frame) {
  double w = frame.size.width, h = frame.size.height;
  switch (gradientType) {
    case 1:
      return gradient(colors, frame.size, {0, 0}, {w, 0});
    case 2:
      return gradient(colors, frame.size, {0, 0}, {w, h});
    case 3:
      return gradient(colors, frame.size, {w, 0}, {0, h});
    default:
      return gradient(colors, frame.size, {0, 0}, {0, h});
  }
}

std::shared_ptr<ColorButton> ColorButton::initWithFrame(CGRect frame,
                                                        const std::vector<std::shared_ptr<UIColor>>& normal,
                                                        const std::vector<std::shared_ptr<UIColor>>& highlight,
                                                        int gradientType, int cornerRadius) {
  auto b = std::make_shared<ColorButton>(frame);
  // The painter reads the button's own frame, so the button must already have its size here.
  b->setBackgroundImage(b->buttonImageFromColors(normal, gradientType), UIControlStateNormal);
  b->setBackgroundImage(b->buttonImageFromColors(highlight, gradientType), UIControlStateHighlighted);
  b->layer()->cornerRadius = cornerRadius;
  // Without clipping, the square background pictures would cover the rounded corners.
  b->setClipsToBounds(true);
  return b;
}

std::shared_ptr<UIImage> ColorButton::buttonImageFromColors(const std::vector<std::shared_ptr<UIColor>>& colors,
                                                            int gradientType) {
  CGSize s = frame().size;
  switch (gradientType) {
    case 0:
      return gradient(colors, s, {0, 0}, {0, s.height});
    case 1:
      return gradient(colors, s, {0, 0}, {s.width, 0});
    case 2:
      return gradient(colors, s, {0, 0}, {s.width, s.height});
    case 3:
      return gradient(colors, s, {s.width, 0}, {0, s.height});
    default:
      // Equal points make the painter skip drawing but still return a picture.
      // creatImageFromColors differs here: it runs an unknown type top to bottom.
      return gradient(colors, s, {0, 0}, {0, 0});
  }
}

namespace BundlePath {

std::optional<std::string> imageBundlePath(const std::string& fileName) {
  auto parts = split(fileName);
  if (!parts) return std::nullopt;
  if (auto p = find(parts->first, parts->second)) return p;
  return find(parts->first + "@2x", parts->second);
}

std::optional<std::string> correctImageName(const std::string& fileName) {
  auto parts = split(fileName);
  if (!parts) return std::nullopt;
  CGSize px = UIScreen::mainScreen().currentMode().size;
  // Compares pixels, not points, and in this order of width and height: 1136 x 640 does not match.
  auto is = [&](double w, double h) { return px.width == w && px.height == h; };
  if (is(640, 1136) || is(750, 1334) || is(1125, 2001) || is(1242, 2208)) {
    std::string name = parts->first + "_iphone5";
    if (auto p = find(name, parts->second)) return p;
    // There is no fall back to the plain name here: if neither "_iphone5" form exists the result
    // is empty, even when "name.ext" does.
    return find(name + "@2x", parts->second);
  }
  return imageBundlePath(fileName);
}

std::string getBundleImagePath(const std::string& fileName, const std::string& bundleName) {
  std::string last = fileName;
  if (auto parts = split(fileName)) last = parts->first + "@2x." + parts->second;
  return NSBundle::mainBundle().resourcePath() + "/" + bundleName + "/" + last;
}

}  // namespace BundlePath
