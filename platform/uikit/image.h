// UIImage: a picture in points at a scale, over a cairo ARGB32 surface (premultiplied), carrying the name it
// was asked for. Pictures from files or data decode PNG (libpng), JPEG (TurboJPEG) and GIF (giflib, every
// frame); any picture larger than the decode limit, or damaged, gives nil.
#pragma once

#include <cairo.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/uikit/geometry.h"

class UIImage : public std::enable_shared_from_this<UIImage> {
 public:
  // Takes ownership of `surface` (an ARGB32 image surface).
  UIImage(cairo_surface_t* surface, double scale);
  // A picture of that many pixels whose surface `draw` makes (owned by the picture; null when it cannot) the
  // first time its pixels are wanted: drawing it, reading a pixel or its surface. Until then it costs no pixels,
  // so a picture handed to a view that is never shown, or shown later, is not drawn at the launch. Any thread.
  UIImage(int pixelWidth, int pixelHeight, double scale, std::function<cairo_surface_t*()> draw);
  ~UIImage();
  UIImage(const UIImage&) = delete;
  UIImage& operator=(const UIImage&) = delete;

  // The bundle's picture of that name: <name>@3x, @2x or plain by the screen's scale (the screen's own
  // first, then the larger, then the smaller), PNG before JPEG at each; an explicit extension is kept.
  // nil when the bundle has none, or when the name would leave the bundle. Decoded once and kept for the
  // process: every caller of a name gets the same picture (treat it as read-only; the resizable forms are
  // copies) until its file changes on disk. Any thread.
  static std::shared_ptr<UIImage> imageNamed(const std::string& name);
  static std::shared_ptr<UIImage> imageWithContentsOfFile(const std::string& path);
  static std::shared_ptr<UIImage> imageWithData(const std::vector<uint8_t>& data, double scale = 1);
  static std::shared_ptr<UIImage> animatedImageWithImages(const std::vector<std::shared_ptr<UIImage>>& images,
                                                          double duration);
  // Pictures over raw pixel buffers (rows `stride` bytes apart): BGR24 from the video decoders, RGBA from
  // the GL views.
  static std::shared_ptr<UIImage> imageWithBGR24(const uint8_t* data, int width, int height, int stride);
  static std::shared_ptr<UIImage> imageWithRGBA(const uint8_t* data, int width, int height, int stride);

  CGSize size() const;
  double scale() const { return scale_; }
  int pixelWidth() const;
  int pixelHeight() const;
  // The pixels (drawn now if the picture was drawn on first use and has not been yet).
  cairo_surface_t* surface() const;
  // Whether the pixels exist yet (false only for a picture drawn on first use that nothing has wanted).
  bool drawn() const;
  // Unpremultiplied RGBA of the pixel at (x, y), for tests; 0 outside.
  uint32_t pixelRGBA(int x, int y) const;

  // A copy drawn with its corners fixed and the middle stretched.
  std::shared_ptr<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets) const;
  std::shared_ptr<UIImage> stretchableImageWithLeftCapWidth(long left, long top) const;
  // Draws into the current graphics context, stretched to `rect` (nine-sliced with cap insets).
  void drawInRect(CGRect rect, double alpha = 1) const;
  void drawAtPoint(CGPoint p) const { drawInRect(CGRectMake(p.x, p.y, size().width, size().height)); }
  // Draws into `cr` directly (the renderer's path).
  void draw(cairo_t* cr, CGRect rect, double alpha = 1) const;
  // The vector drawing that makes this picture, in its own points from (0, 0) to its size. A picture that has one
  // and is drawn stretched (whole, fully opaque in its alpha, over what lies under it) is drawn by it straight at
  // the size it is shown: no picture of its own size is drawn and then resampled. Copies over the same pixels
  // keep it.
  void setRecipe(std::function<void(cairo_t*)> recipe);

  std::string name;  // the name imageNamed: was asked for
  // Every pixel fully opaque, as its maker knows (a picture drawn over a solid fill): drawn at full alpha where
  // it covers whole pixels of the target, it replaces what lies under it rather than blending with it, which
  // leaves the same pixels for less work. Copies keep it.
  bool opaque = false;
  UIEdgeInsets capInsets;
  std::vector<std::shared_ptr<UIImage>> images;  // frames of an animated picture
  double duration = 0;

 private:
  // A copy over the same pixels, drawn when either is.
  std::shared_ptr<UIImage> sharing() const;

  mutable cairo_surface_t* surface_;  // set once: at construction, or by draw_ under drawOnce_
  double scale_;
  int pixelWidth_ = 0, pixelHeight_ = 0;
  mutable std::function<cairo_surface_t*()> draw_;  // emptied once it ran
  mutable std::once_flag drawOnce_;
  mutable std::atomic<bool> drawn_{true};
  std::shared_ptr<const std::function<void(cairo_t*)>> recipe_;  // set before the picture is handed out
};

std::vector<uint8_t> UIImagePNGRepresentation(const std::shared_ptr<UIImage>& image);
// quality 0..1; empty for nil.
std::vector<uint8_t> UIImageJPEGRepresentation(const std::shared_ptr<UIImage>& image, double quality);

namespace tv {
// Largest picture decoded, in pixels (default 40 megapixels, each side at most 16384).
void setImageDecodeLimit(int64_t pixels);
int64_t imageDecodeLimit();
// Frames of a decoded file: one for PNG and JPEG, every frame for GIF. Empty for damaged or oversized data.
struct DecodedFrames {
  std::vector<cairo_surface_t*> frames;  // owned by the caller
  double duration = 0;                   // GIF: sum of frame delays in seconds
};
DecodedFrames decodeImage(const uint8_t* data, size_t size);
// The bundle-relative path imageNamed: resolves `name` to at `scale`, or empty.
std::string resolveImageName(const std::string& name, double scale);
}  // namespace tv
