/*
 * Makes new pictures from a colour or an existing picture and leaves the source as it is. Filling,
 * scaling and shrinking draw through drawnImage(), which opens and closes a bitmap context around
 * the drawing; tinting works on a cairo surface directly. compressToJPEG() encodes repeatedly,
 * lowering quality first and dimensions second. A missing picture gives null, or empty data from
 * the encoder.
 */
#include "app/uikit/image_extras.h"

#include <algorithm>
#include <cmath>

#include "platform/uikit/cg_context.h"

namespace tv::uikit {

namespace {

// Draws into a fresh bitmap context of `size` points at scale 1 and takes the picture (nil when the size
// opens no context).
template <typename Draw>
std::shared_ptr<UIImage> drawnImage(CGSize size, Draw&& draw) {
  // The sizes the platform opens no context for; ending one then would close the caller's.
  if (!(size.width > 0 && size.height > 0) || size.width > 16384 || size.height > 16384) return nullptr;
  // Not opaque, so parts left undrawn stay transparent. `draw` finds this context as the current
  // one, and the picture must be taken before the context ends.
  UIGraphicsBeginImageContextWithOptions(size, false, 1);
  draw();
  auto image = UIGraphicsGetImageFromCurrentImageContext();
  UIGraphicsEndImageContext();
  return image;
}

}  // namespace

std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color) {
  if (!color) return nullptr;
  return drawnImage(CGSizeMake(1, 1), [&] {
    CGContextRef c = UIGraphicsGetCurrentContext();
    CGContextSetFillColorWithColor(c, color);
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
  });
}

std::shared_ptr<UIImage> imageTintedWithColor(const std::shared_ptr<UIImage>& image,
                                              const std::shared_ptr<UIColor>& color) {
  if (!image || !color || !image->surface()) return nullptr;
  // Measured in pixels, not points; passing on the scale below keeps the size in points.
  const int w = image->pixelWidth(), h = image->pixelHeight();
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  if (cairo_surface_status(out) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(out);
    return nullptr;
  }
  cairo_t* cr = cairo_create(out);
  tv::setSourceColor(cr, color);
  // Paints the colour through the picture's alpha: its shape and soft edges stay, its own colours
  // do not.
  cairo_mask_surface(cr, image->surface(), 0, 0);
  cairo_destroy(cr);
  cairo_surface_flush(out);
  auto tinted = std::make_shared<UIImage>(out, image->scale());
  tinted->name = image->name;
  return tinted;
}

std::shared_ptr<UIImage> imageByScalingToSize(const std::shared_ptr<UIImage>& image, CGSize target) {
  if (!image) return nullptr;
  const CGSize own = image->size();
  if (own.width <= 0 || own.height <= 0) return nullptr;
  CGRect rect = CGRectMake(0, 0, target.width, target.height);
  if (own.width != target.width || own.height != target.height) {
    const double fx = target.width / own.width;
    const double fy = target.height / own.height;
    const double f = std::min(fx, fy);
    rect.size = CGSizeMake(own.width * f, own.height * f);
    if (fx < fy) rect.origin.y = (target.height - own.height * f) / 2;
    if (fx > fy) rect.origin.x = (target.width - own.width * f) / 2;
  }
  return drawnImage(target, [&] { image->drawInRect(rect); });
}

std::vector<uint8_t> compressToJPEG(const std::shared_ptr<UIImage>& image, int64_t maxLength, int* encodings) {
  int count = 0;
  auto encode = [&](const std::shared_ptr<UIImage>& picture, double quality) {
    ++count;
    return UIImageJPEGRepresentation(picture, quality);
  };
  // All returns pass through here, so the caller's count is set even for a null picture, to 0.
  auto done = [&](std::vector<uint8_t> data) {
    if (encodings) *encodings = count;
    return data;
  };
  if (!image) return done({});
  const auto limit = static_cast<size_t>(std::max<int64_t>(maxLength, 0));

  std::vector<uint8_t> data = encode(image, 1.0);
  if (data.size() < limit || data.empty()) return done(std::move(data));

  // Halve the quality range until an encoding lands between 90 % of the limit and the limit.
  double low = 0, high = 1, quality = 1;
  // For a limit of 102,400 bytes the search stops between 92,160 and 102,400. It tries 0.5 first,
  // and the sixth step moves the quality by 1/64.
  for (int step = 0; step < 6; ++step) {
    quality = (low + high) / 2;
    data = encode(image, quality);
    if (static_cast<double>(data.size()) < 0.9 * static_cast<double>(limit)) {
      low = quality;
    } else {
      high = quality;
      if (data.size() <= limit) break;
    }
  }
  if (data.size() < limit) return done(std::move(data));

  // Then shrink the picture by the square root of the excess until it fits or stops shrinking.
  std::shared_ptr<UIImage> current = UIImage::imageWithData(data);
  while (current && data.size() > limit) {
    const size_t before = data.size();
    // Bytes go roughly with area, so each side takes the root: four times the limit gives 0.5, and
    // 1280 x 720 becomes 640 x 360.
    const double ratio = std::sqrt(static_cast<double>(limit) / static_cast<double>(before));
    const CGSize own = current->size();
    const double w = std::floor(own.width * ratio);
    const double h = std::floor(own.height * ratio);
    if (w < 1 || h < 1) break;  // nothing left to draw
    auto smaller = drawnImage(CGSizeMake(w, h), [&] { current->drawInRect(CGRectMake(0, 0, w, h)); });
    if (!smaller) break;
    current = smaller;
    data = encode(current, quality);
    // An unchanged size ends the loop, so the data returned can still exceed the limit.
    if (data.size() == before) break;
  }
  return done(std::move(data));
}

}  // namespace tv::uikit
