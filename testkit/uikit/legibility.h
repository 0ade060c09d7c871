// Whether a person can tell a text or a sign from what lies behind it: colours read from a rendered window and
// compared by their contrast ratio (WCAG 2: 1 for the same luminance up to 21 for black on white; 4.5 is the least
// for small text, 3 for large text and signs).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "platform/uikit/color.h"
#include "platform/uikit/controls.h"
#include "platform/uikit/image.h"
#include "platform/uikit/view.h"

namespace tk {

// An opaque colour, channels 0 to 255.
struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb rgbOf(const UIColor& c) { return {c.red * 255, c.green * 255, c.blue * 255}; }

inline double relativeLuminance(Rgb c) {
  auto linear = [](double v) {
    v /= 255;
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

inline double contrastRatio(Rgb a, Rgb b) {
  double la = relativeLuminance(a), lb = relativeLuminance(b);
  if (la < lb) std::swap(la, lb);
  return (la + 0.05) / (lb + 0.05);
}

// The mean colour of `picture` over the pixels wholly inside a rectangle in points (the picture's own scale turns
// them into pixels), so that an edge's blend with its neighbour does not count.
inline Rgb meanOver(const UIImage& picture, CGRect points) {
  const double s = picture.scale() > 0 ? picture.scale() : 1;
  const int x0 = std::max(0, int(std::ceil(points.origin.x * s - 1e-9)));
  const int y0 = std::max(0, int(std::ceil(points.origin.y * s - 1e-9)));
  const int x1 = std::min(picture.pixelWidth(), int(std::floor(CGRectGetMaxX(points) * s + 1e-9)));
  const int y1 = std::min(picture.pixelHeight(), int(std::floor(CGRectGetMaxY(points) * s + 1e-9)));
  Rgb sum;
  long n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x, ++n) {
      const uint32_t px = picture.pixelRGBA(x, y);
      sum.r += px >> 24;
      sum.g += (px >> 16) & 0xFF;
      sum.b += (px >> 8) & 0xFF;
    }
  if (n == 0) return sum;
  return {sum.r / double(n), sum.g / double(n), sum.b / double(n)};
}

// Where `view` lies in `root`'s coordinates.
inline CGRect frameIn(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& root) {
  return view->convertRectToView(view->bounds(), root);
}

// What a label's text stands on in `picture` (a rendering of `root`): the band along the top of its lines (the
// label centres them in its frame), the line's room above the glyphs, in the middle half of its width (clear of
// rounded corners). That is the label's own background where it has one, else whatever lies behind it.
inline Rgb behindText(const UIImage& picture, const std::shared_ptr<UILabel>& label,
                      const std::shared_ptr<UIView>& root) {
  const CGRect f = frameIn(label, root);
  const double lines = std::min(f.size.height, label->sizeThatFits(CGSizeMake(f.size.width, 0)).height);
  const double top = f.origin.y + (f.size.height - lines) / 2;
  return meanOver(picture, CGRectMake(f.origin.x + f.size.width / 4, top, f.size.width / 2, 1.5));
}

// The contrast of a label's text colour with what it stands on in `picture`.
inline double textContrast(const UIImage& picture, const std::shared_ptr<UILabel>& label,
                           const std::shared_ptr<UIView>& root) {
  return contrastRatio(rgbOf(*label->textColor()), behindText(picture, label, root));
}

}  // namespace tk
