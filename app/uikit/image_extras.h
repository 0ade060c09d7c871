// Small image makers the screens share: a one-point picture of a colour (button backgrounds), a picture
// fitted into a box keeping its proportions, and JPEG data held under a byte size (uploaded pictures).
// They draw into image contexts: main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/uikit/color.h"
#include "platform/uikit/geometry.h"
#include "platform/uikit/image.h"

namespace tv::uikit {

// A 1 x 1 picture (scale 1) filled with `color`; nil for a nil colour.
std::shared_ptr<UIImage> imageWithColor(const std::shared_ptr<UIColor>& color);

// `image` drawn into a new picture of exactly `target` points (scale 1), scaled to fit and centred along
// the longer side; what it does not cover stays transparent. Nil for a nil picture or an empty target.
std::shared_ptr<UIImage> imageByScalingToSize(const std::shared_ptr<UIImage>& image, CGSize target);

// `image` in one colour: its shape (alpha) filled with `color`, at its own size and scale, under its own name
// (a dark glyph shown white on a dark page). Nil for a nil picture or colour.
std::shared_ptr<UIImage> imageTintedWithColor(const std::shared_ptr<UIImage>& image,
                                              const std::shared_ptr<UIColor>& color);

// JPEG of `image` no longer than `maxLength` bytes when a lower quality, then smaller sizes, get it there;
// otherwise the shortest encoding reached once a pass no longer shrinks it. `encodings`, when given,
// receives the number of JPEG encodings made.
std::vector<uint8_t> compressToJPEG(const std::shared_ptr<UIImage>& image, int64_t maxLength, int* encodings = nullptr);

}  // namespace tv::uikit
