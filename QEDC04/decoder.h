// Internal state of a codec-0 decoder, shared by the frame parser and the reconstruction core.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "QEDC04/QLD04.h"

namespace qedc04 {

enum MbType : uint8_t { kI4x4, kI16x16, kP16x16, kP16x8, kP8x16, kP8x8, kPSkip };

inline bool isIntra(uint8_t t) { return t == kI4x4 || t == kI16x16; }

// One of the decoder's two pictures: three planes of (w + 32) x (h + 32) + 16 bytes whose first sample
// lies 16 rows and 16 bytes in, with margins that border extension fills for motion compensation.
struct Picture {
  std::vector<uint8_t> plane[3];
  uint8_t* origin[3] = {};
};

// The macroblock just parsed. Its coefficient blocks are cleared one by one where the last macroblock wrote them.
struct Macroblock {
  uint8_t type = kI4x4;
  int8_t i4Modes[16] = {};  // by raster 4x4 position in the macroblock
  uint8_t i16Mode = 0, chromaMode = 0;
  uint8_t cbpLuma = 0, cbpChroma = 0;
  int16_t mv[16][2] = {};     // by raster 4x4 position
  int32_t luma[16][16] = {};  // dequantised, raster positions, by raster 4x4 position
  int32_t lumaDc[16] = {};    // Intra 16x16 DC levels as read, raster positions
  int32_t chroma[2][4][16] = {};
  int32_t chromaDc[2][4] = {};
  uint8_t lumaCount[16] = {};  // total coefficients per raster 4x4 block
  // Coefficient blocks written since the last reset: luma by raster position, then lumaDc, chroma[c][b] at
  // 17 + 4c + b, chromaDc at 25.
  uint32_t written = 0;

  // As a new Macroblock{}, clearing only the coefficients that were written.
  void reset() {
    type = kI4x4;
    std::memset(i4Modes, 0, sizeof(i4Modes));
    i16Mode = chromaMode = cbpLuma = cbpChroma = 0;
    std::memset(mv, 0, sizeof(mv));
    std::memset(lumaCount, 0, sizeof(lumaCount));
    for (uint32_t w = written; w != 0; w &= w - 1) {
      const int i = __builtin_ctz(w);
      if (i < 16)
        std::memset(luma[i], 0, sizeof(luma[i]));
      else if (i == 16)
        std::memset(lumaDc, 0, sizeof(lumaDc));
      else if (i < 25)
        std::memset(chroma[(i - 17) >> 2][(i - 17) & 3], 0, sizeof(chroma[0][0]));
      else
        std::memset(chromaDc, 0, sizeof(chromaDc));
    }
    written = 0;
  }
};

struct State {
  int width = 0, height = 0, pitch = 0;
  int mbW = 0, mbH = 0;
  Picture pics[2];
  int current = 0;     // index into pics
  int reference = -1;  // -1: none yet
  // Per 4x4 luma block of the picture (mbW*4 x mbH*4): intra 4x4 mode (-1: not an intra 4x4 block), total
  // coefficients, motion vector; per 4x4 chroma block (mbW*2 x mbH*2) per component: total coefficients.
  std::vector<int8_t> i4Mode;
  std::vector<uint8_t> lumaCount;
  std::vector<uint8_t> chromaCount[2];
  std::vector<int16_t> mv;  // two per 4x4 block
  std::vector<uint8_t> mbType;
  int dequant[52][16] = {};
  int qp = 0, qpc = 0;
  std::vector<uint8_t> input;  // the input buffer handed out at open
  std::vector<uint8_t> frame;  // the frame being decoded and zeros after it; grows to the largest frame
};

// Reconstructs the macroblock at (mbX, mbY) into the current picture.
void reconstruct(State& s, const Macroblock& mb, int mbX, int mbY);
// Deblocks macroblocks first..end-1 of the current picture in raster order, every earlier one done before. A
// macroblock row can be deblocked once the row below it is reconstructed: its filters read and write no sample
// of that row, and that row's intra prediction has read its samples before the filter.
void deblockMacroblocks(State& s, int first, int end);
// Extends the borders of a picture that becomes the reference.
void extendBorders(State& s, Picture& p);

}  // namespace qedc04
