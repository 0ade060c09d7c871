// The view port's drawing of a YUV 4:2:0 picture done on the processor, for machines whose GL renderer is itself a
// software rasteriser (where the GL costs several times the conversion it stands in for). It gives what the GL
// program gives: each quad fills its part of the viewport, the three planes are sampled bilinearly with clamped
// edges (8-bit weights from coordinates in 1/256 texel, each of the two blends rounded, across first), converted
// with the program's coefficients and rounded to 8 bits, alpha 0; pixels outside the viewport keep what they had.
#pragma once

#include <cstdint>
#include <vector>

namespace nplayer {

// A render buffer: `width` x `height` pixels of r, g, b, a bytes, top row first.
struct PixelTarget {
  uint8_t* pixels = nullptr;
  int width = 0, height = 0;
};

// A GL viewport: pixels of the target, counted from its bottom left as GL counts them.
struct PixelViewport {
  int x = 0, y = 0, width = 0, height = 0;
};

struct PicturePlanes {
  const uint8_t* y = nullptr;
  int yPitch = 0;
  const uint8_t* cb = nullptr;
  int cbPitch = 0;
  const uint8_t* cr = nullptr;
  int crPitch = 0;
  int width = 0, height = 0;  // of the luma plane; each chroma plane is width / 2 x height / 2
};

// The program's colour conversion: the weights of Y, Cb and Cr and the offset, four values (r, g, b, a) each.
extern const float kPictureCoefficient[16];

// One output coordinate's two texels and weight along an axis, as the GL's sampler finds them: the coordinate of
// the pixel's centre in 1/256 texel, less half a texel, rounded; its whole part and the next texel (each clamped
// to the plane), its fraction the weight.
struct AxisEntry {
  int32_t first = 0, second = 0, weight = 0;
};

// What a drawing keeps between pictures so that it allocates nothing once sizes settle.
struct PictureScratch {
  std::vector<AxisEntry> columns;  // per output column, luma then chroma
  std::vector<AxisEntry> rows;     // per output row, luma then chroma
  std::vector<uint8_t> lines;      // per plane: two source rows blended across
};

// Whether drawPictureOnProcessor can draw the picture: it has its planes, its rows are at least its width long and
// it is at least 2 x 2.
bool picturePlanesUsable(const PicturePlanes& picture);

// Draws the picture once (`viewCount` 1) or twice side by side (2) into the viewport. False, drawing nothing, for a
// picture without planes, with rows shorter than its width or smaller than 2 x 2.
bool drawPictureOnProcessor(const PixelTarget& target, const PixelViewport& viewport, const PicturePlanes& picture,
                            int viewCount, PictureScratch& scratch);

}  // namespace nplayer
