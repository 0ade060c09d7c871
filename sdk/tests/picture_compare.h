// Pictures drawn by the GL views compared with ffmpeg's decode, in RGB as the views' shaders make it.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/gles/eagl.h"
#include "testkit/media/video_fixtures.h"

namespace ftest {

// A half-size chroma plane sampled at a full-size pixel's centre with linear filtering, as the GL
// textures are.
inline double chromaAt(const std::vector<uint8_t>& plane, int w, int h, int x, int y) {
  const double fx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, double(w - 1));
  const double fy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, double(h - 1));
  const int x0 = int(fx), y0 = int(fy);
  const int x1 = std::min(x0 + 1, w - 1), y1 = std::min(y0 + 1, h - 1);
  const double ax = fx - x0, ay = fy - y0;
  auto at = [&](int cx, int cy) { return double(plane[size_t(cy) * w + cx]); };
  return (at(x0, y0) * (1 - ax) + at(x1, y0) * ax) * (1 - ay) + (at(x0, y1) * (1 - ax) + at(x1, y1) * ax) * ay;
}

// A picture read back from a GL view against the RGB `toRgb` makes of each reference pixel's Y, Cb and Cr
// (0 to 1, chroma sampled as the textures filter it), in dB.
template <typename ToRgb>
double psnrOf(const EAGLLayerContents& c, const tk::YuvFrame& ref, ToRgb toRgb) {
  double se = 0;
  size_t n = 0;
  for (int y = 0; y < ref.height; ++y)
    for (int x = 0; x < ref.width; ++x) {
      const double Y = ref.y[size_t(y) * ref.width + x] / 255.0;
      const double cb = chromaAt(ref.u, ref.width / 2, ref.height / 2, x, y) / 255.0;
      const double cr = chromaAt(ref.v, ref.width / 2, ref.height / 2, x, y) / 255.0;
      double rgb[3];
      toRgb(Y, cb, cr, rgb);
      const uint8_t* got = c.pixel(x, y);
      for (int k = 0; k < 3; ++k) {
        const double want = std::clamp(rgb[k], 0.0, 1.0) * 255.0;
        se += (got[k] - want) * (got[k] - want);
        ++n;
      }
    }
  const double mse = se / double(n);
  return mse <= 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A picture read back from a GL view against ffmpeg's decode of it (video range), in dB.
inline double psnrAgainst(const EAGLLayerContents& c, const tk::YuvFrame& ref) {
  return psnrOf(c, ref, [](double Y, double cb, double cr, double* rgb) {
    rgb[0] = Y * 1.164384 + cr * 1.792741 - 0.972945;
    rgb[1] = Y * 1.164384 - cb * 0.213249 - cr * 0.532909 + 0.301483;
    rgb[2] = Y * 1.164384 + cb * 2.112402 - 1.133402;
  });
}

}  // namespace ftest
