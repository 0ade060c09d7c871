// Code tables and constants shared by every decoder; built once by QLD04_DecodeInit.
#pragma once

#include <cstdint>

namespace qedc04 {

// coeff_token entry: code length (0 = no such code), trailing ones and total coefficient count.
struct TokenEntry {
  uint8_t len, trailingOnes, totalCoeff;
};

// coeff_token look-up for one nC class in two levels: the next 8 bits give a code of up to 8 bits, or
// (len 0, sub > 0) the second-level table that the following 8 bits index.
struct TokenTable {
  static constexpr int kMaxSub = 8;
  TokenEntry first[256];
  uint8_t sub[256];  // 1-based second-level table for codes longer than 8 bits with this prefix
  TokenEntry second[kMaxSub][256];
  int subCount;
};

struct Tables {
  TokenTable coeffToken[5] = {};  // nC 0-1, 2-3, 4-7, 8+, chroma DC (nC -1)
  // total_zeros for 4x4 blocks by TotalCoeff 1..15 and for chroma DC by TotalCoeff 1..3: 9-bit look-ups
  // of (length << 4 | value), 0 = no code.
  uint8_t totalZeros[16][512] = {};
  uint8_t totalZerosDc[4][8] = {};
  // run_before by zerosLeft 1..7 (7 = more than 6): 11-bit look-ups of (length << 4 | run).
  uint16_t runBefore[8][2048] = {};
  uint8_t runBeforeShort[7][8] = {};  // the same for zerosLeft 1..6, whose codes fit in 3 bits
  uint8_t clip[256 + 2 * 1024] = {};  // clip[1024 + v] = v limited to 0..255
};

extern Tables gTables;
// Builds what is missing (once; later calls return at once). 0, or -1 when memory cannot be had.
int buildTables();

inline uint8_t clip255(int v) { return v < 0 ? 0 : v > 255 ? 255 : uint8_t(v); }

extern const uint8_t kZigzag4x4[16];  // scan position -> raster index in a 4x4 block
extern const uint8_t kChromaQp[52];
extern const uint8_t kNormAdjust[6][3];
extern const uint8_t kAlpha[52];
extern const uint8_t kBeta[52];
extern const uint8_t kTc0[52][3];
// Coded block pattern from its me(v) code number: [code][0] intra 4x4, [code][1] inter.
extern const uint8_t kCbpFromCode[48][2];

}  // namespace qedc04
