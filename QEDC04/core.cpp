// Reconstruction of one macroblock (intra prediction, motion compensation, inverse transforms) and the
// in-loop deblocking filter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QEDC04/decoder.h"
#include "QEDC04/tables.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qedc04 {
namespace {

// Maps a block's place in coding order (four 4x4 blocks per 8x8 quadrant) to its raster index in
// the macroblock. Coding index 6 gives raster 3, the top right block. The permutation is its own
// inverse: entry 2 is 4 and entry 4 is 2.
constexpr uint8_t kRasterOfBlk[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// Rounds halves up, so 10 and 13 give 12.
inline int avg(int a, int b) { return (a + b + 1) >> 1; }

// Adds a 4x4 residual: nothing, a DC-only term, or the full inverse transform.
void addResidual(uint8_t* dst, int pitch, const int32_t* c) {
#if defined(__SSE2__)
  __m128i r0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c));
  __m128i r1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 4));
  __m128i r2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 8));
  __m128i r3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + 12));
  const __m128i zero = _mm_setzero_si128();
  // Shifting r0 by four bytes drops c[0], so ac is zero exactly when the 15 other coefficients
  // are, and the DC shortcut can be taken.
  const __m128i ac = _mm_or_si128(_mm_or_si128(_mm_srli_si128(r0, 4), r1), _mm_or_si128(r2, r3));
  if (_mm_movemask_epi8(_mm_cmpeq_epi32(ac, zero)) == 0xFFFF) {
    // A block without coefficients leaves the prediction as it stands, so callers may pass an
    // all-zero block.
    if (c[0] == 0) return;
    // Every sample gains the same term; one saturated to 16 bits clips the same.
    const int dc = std::clamp((c[0] + 32) >> 6, -32768, 32767);
    // With c[0] alone both passes only copy it to all 16 places, so one rounded term serves the
    // whole block. A DC of 100 gives (100 + 32) >> 6 = 2; -100 gives -68 >> 6 = -2, since the
    // shift rounds down.
    const __m128i term = _mm_set1_epi16(int16_t(dc));
    for (int i = 0; i < 4; ++i) {
      uint32_t pixels;
      // memcpy moves exactly four samples and needs no alignment, so neighbouring blocks are
      // neither touched nor overwritten.
      std::memcpy(&pixels, dst + i * pitch, 4);
      const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixels)), zero);
      const __m128i sum = _mm_adds_epi16(px, term);
      pixels = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
      std::memcpy(dst + i * pitch, &pixels, 4);
    }
    return;
  }
  // pass works on one coefficient index per register, while the coefficients are stored by rows,
  // so the block is transposed before each pass. The second transpose also leaves the result in
  // row order, ready to be added to the picture.
  auto transpose = [](__m128i& a, __m128i& b, __m128i& c2, __m128i& d) {
    const __m128i ab0 = _mm_unpacklo_epi32(a, b), ab1 = _mm_unpackhi_epi32(a, b);
    const __m128i cd0 = _mm_unpacklo_epi32(c2, d), cd1 = _mm_unpackhi_epi32(c2, d);
    a = _mm_unpacklo_epi64(ab0, cd0);
    b = _mm_unpackhi_epi64(ab0, cd0);
    c2 = _mm_unpacklo_epi64(ab1, cd1);
    d = _mm_unpackhi_epi64(ab1, cd1);
  };
  // One-dimensional inverse transform on four lanes at once: e and f come from the even
  // coefficients, g and h from the odd ones with a halving shift. The shifts drop bits, so the row
  // pass must come before the column pass for the result to match the scalar branch.
  auto pass = [](__m128i& v0, __m128i& v1, __m128i& v2, __m128i& v3) {
    const __m128i e = _mm_add_epi32(v0, v2), f = _mm_sub_epi32(v0, v2);
    const __m128i g = _mm_sub_epi32(_mm_srai_epi32(v1, 1), v3), h = _mm_add_epi32(v1, _mm_srai_epi32(v3, 1));
    v0 = _mm_add_epi32(e, h);
    v1 = _mm_add_epi32(f, g);
    v2 = _mm_sub_epi32(f, g);
    v3 = _mm_sub_epi32(e, h);
  };
  transpose(r0, r1, r2, r3);  // r_k: coefficient k of each row
  pass(r0, r1, r2, r3);       // r_k: the row pass's value k of each row
  transpose(r0, r1, r2, r3);  // r_i: row i
  pass(r0, r1, r2, r3);       // r_i: the result's row i
  const __m128i round = _mm_set1_epi32(32);
  const __m128i res[4] = {r0, r1, r2, r3};
  for (int i = 0; i < 4; ++i) {
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(res[i], round), 6);
    // Packing to 16 bits saturates, and so does the add below; the final pack to bytes then clips
    // to 0..255, as clip255 does in the scalar branch.
    const __m128i words = _mm_packs_epi32(v, v);
    uint32_t pixels;
    std::memcpy(&pixels, dst + i * pitch, 4);
    const __m128i px = _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(pixels)), zero);
    const __m128i sum = _mm_adds_epi16(px, words);
    pixels = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(sum, sum)));
    std::memcpy(dst + i * pitch, &pixels, 4);
  }
#else
  bool acZero = true;
  for (int i = 1; i < 16 && acZero; ++i) acZero = c[i] == 0;
  if (acZero) {
    if (c[0] == 0) return;
    const int dc = (c[0] + 32) >> 6;
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 4; ++x) dst[y * pitch + x] = clip255(dst[y * pitch + x] + dc);
    return;
  }
  int t[16];
  // Rows go first and columns second, the same order as the vector branch; the halving shifts make
  // the order count.
  for (int i = 0; i < 4; ++i) {  // rows
    const int* d = c + i * 4;
    const int e = d[0] + d[2], f = d[0] - d[2], g = (d[1] >> 1) - d[3], h = d[1] + (d[3] >> 1);
    t[i * 4 + 0] = e + h;
    t[i * 4 + 1] = f + g;
    t[i * 4 + 2] = f - g;
    t[i * 4 + 3] = e - h;
  }
  for (int j = 0; j < 4; ++j) {  // columns
    const int e = t[j] + t[8 + j], f = t[j] - t[8 + j], g = (t[4 + j] >> 1) - t[12 + j],
              h = t[4 + j] + (t[12 + j] >> 1);
    // The factor of 64 that the transform carries is taken out here by adding 32 and shifting by
    // 6, once per sample and after both passes.
    const int r[4] = {e + h, f + g, f - g, e - h};
    for (int i = 0; i < 4; ++i) dst[i * pitch + j] = clip255(dst[i * pitch + j] + ((r[i] + 32) >> 6));
  }
#endif
}

// Neighbour samples of a block: top[-1..15] (top[-1] the corner) and left[0..15].
struct Edges {
  // The buffer has one slot more than the 16 samples above, so that top[-1] can address the
  // corner. Because top points into the object itself, a copied Edges would still point at the
  // source's buffer; it is filled in place and passed by reference.
  int topBuf[17], left[16];
  int* top = topBuf + 1;
  bool hasTop = false, hasLeft = false, hasCorner = false;
};

// Predicts a 4x4 luma block from gathered neighbours: 0 vertical, 1 horizontal, 2 DC, 3 to 8 the
// diagonal directions. It needs T[-1..7] and L[0..3] filled; gatherEdges puts 128 where there is
// no neighbour, so every mode reads defined values. The block's own samples are overwritten
// without being read.
void intra4x4(uint8_t* dst, int pitch, int mode, const Edges& e) {
  const int* T = e.top;  // T[-1] is the corner, T[0..7] above and above right
  const int* L = e.left;
  // Joins the left column to the corner, so index -1 continues upwards from L[0]. Modes 4, 5 and 6
  // run their filters round the corner through it.
  auto Lc = [&](int y) { return y < 0 ? T[-1] : L[y]; };
  int p[4][4];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // Stays 128, mid grey, for DC without neighbours and for a mode number outside 0..8.
      int v = 128;
      switch (mode) {
        case 0:
          v = T[x];
          break;
        case 1:
          v = L[y];
          break;
        // DC averages whichever sides exist: eight samples with a shift of 3, or four with a shift
        // of 2. The 128s filled in for a missing side must not enter the mean, so the flags are
        // tested rather than the samples.
        case 2: {
          if (e.hasTop && e.hasLeft)
            v = (T[0] + T[1] + T[2] + T[3] + L[0] + L[1] + L[2] + L[3] + 4) >> 3;
          else if (e.hasLeft)
            v = (L[0] + L[1] + L[2] + L[3] + 2) >> 2;
          else if (e.hasTop)
            v = (T[0] + T[1] + T[2] + T[3] + 2) >> 2;
          break;
        }
        case 3:
          // The last sample would need T[8], one past the eight samples gathered, so T[7] is
          // counted three times there. For x + y = 5 the general form still ends at T[7].
          v = (x == 3 && y == 3) ? (T[6] + 3 * T[7] + 2) >> 2 : (T[x + y] + 2 * T[x + y + 1] + T[x + y + 2] + 2) >> 2;
          break;
        case 4:
          // Follows the diagonal down to the right: above it the samples come from the row above,
          // below it from the left column, and on it from the corner. For x = 1, y = 0 the three
          // taps are T[-1], T[0] and T[1].
          if (x > y)
            v = (T[x - y - 2] + 2 * T[x - y - 1] + T[x - y] + 2) >> 2;
          else if (x < y)
            v = (Lc(y - x - 2) + 2 * Lc(y - x - 1) + Lc(y - x) + 2) >> 2;
          else
            v = (T[0] + 2 * T[-1] + L[0] + 2) >> 2;
          break;
        case 5: {
          // z tells where the sample's direction meets the edge: even values fall between two
          // samples above (two-tap mean), odd ones on a sample (three-tap). Only x = 0, y = 1
          // gives -1, which straddles the corner; -2 and -3 run down the left column.
          const int z = 2 * x - y;
          if (z >= 0 && (z & 1) == 0)
            v = avg(T[x - (y >> 1) - 1], T[x - (y >> 1)]);
          else if (z >= 0)
            v = (T[x - (y >> 1) - 2] + 2 * T[x - (y >> 1) - 1] + T[x - (y >> 1)] + 2) >> 2;
          else if (z == -1)
            v = (L[0] + 2 * T[-1] + T[0] + 2) >> 2;
          else
            v = (Lc(y - 1) + 2 * Lc(y - 2) + Lc(y - 3) + 2) >> 2;
          break;
        }
        case 6: {
          // The mirror image of mode 5 with rows and columns exchanged: z below -1 occurs only in
          // row 0 at x = 2 and 3, and these samples are taken from the row above.
          const int z = 2 * y - x;
          if (z >= 0 && (z & 1) == 0)
            v = avg(Lc(y - (x >> 1) - 1), L[y - (x >> 1)]);
          else if (z >= 0)
            v = (Lc(y - (x >> 1) - 2) + 2 * Lc(y - (x >> 1) - 1) + L[y - (x >> 1)] + 2) >> 2;
          else if (z == -1)
            v = (L[0] + 2 * T[-1] + T[0] + 2) >> 2;
          else
            v = (T[x - 1] + 2 * T[x - 2] + T[x - 3] + 2) >> 2;
          break;
        }
        case 7:
          // Even rows take the mean of two samples and odd rows the three-tap filter, moving one
          // sample right every two rows. The farthest read, x = 3 and y = 3, is T[6], so the
          // samples above right are needed here as in mode 3.
          if ((y & 1) == 0)
            v = avg(T[x + (y >> 1)], T[x + (y >> 1) + 1]);
          else
            v = (T[x + (y >> 1)] + 2 * T[x + (y >> 1) + 1] + T[x + (y >> 1) + 2] + 2) >> 2;
          break;
        case 8: {
          // The tests for z of 5 and more must come first: they keep the general forms from
          // reading below L[3], the last sample gathered for a 4x4 block. For z = 3 the three taps
          // reach at most L[3]; from z = 6 on only L[3] is left to repeat.
          const int z = x + 2 * y;
          if (z > 5)
            v = L[3];
          else if (z == 5)
            v = (L[2] + 3 * L[3] + 2) >> 2;
          else if ((z & 1) == 0)
            v = avg(L[y + (x >> 1)], L[y + (x >> 1) + 1]);
          else
            v = (L[y + (x >> 1)] + 2 * L[y + (x >> 1) + 1] + L[y + (x >> 1) + 2] + 2) >> 2;
          break;
        }
        default:
          break;
      }
      p[y][x] = v;
    }
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) dst[y * pitch + x] = uint8_t(p[y][x]);
}

// 16x16 luma (n = 16) or 8x8 chroma (n = 8) prediction; luma modes 0 V, 1 H, 2 DC, 3 plane.
void intraSquare(uint8_t* dst, int pitch, int n, int mode, const Edges& e) {
  const int* T = e.top;
  const int* L = e.left;
  if (mode == 0) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) dst[y * pitch + x] = uint8_t(T[x]);
  } else if (mode == 1) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) dst[y * pitch + x] = uint8_t(L[y]);
  } else if (mode == 3) {
    // Plane mode fits a slope across and a slope down from differences of samples mirrored about
    // the edge's centre. The last step, i = half - 1, reaches index -1, the corner, on both axes;
    // the left array has no such slot, so the corner is taken from T[-1].
    const int half = n / 2;
    int H = 0, V = 0;
    for (int i = 0; i < half; ++i) {
      H += (i + 1) * (T[half + i] - T[half - 2 - i]);
      V += (i + 1) * (L[half + i] - (half - 2 - i < 0 ? T[-1] : L[half - 2 - i]));
    }
    const int a = 16 * (L[n - 1] + T[n - 1]);
    // The factors bring both sizes to the same unit, 32 for one step per sample. Along an edge
    // that rises by 1 per sample, H is 408 for n = 16 and 60 for n = 8; 5 * 408 and 34 * 60 are
    // both 2040, and (2040 + 32) >> 6 = 32.
    const int b = n == 16 ? (5 * H + 32) >> 6 : (34 * H + 32) >> 6;
    const int c = n == 16 ? (5 * V + 32) >> 6 : (34 * V + 32) >> 6;
    // The slopes are measured from column and row mid (7 or 3), where only the base a counts. With
    // all neighbours at 100 both slopes are 0, a = 3200, and each sample becomes (3200 + 16) >> 5
    // = 100.
    const int mid = half - 1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) dst[y * pitch + x] = clip255((a + b * (x - mid) + c * (y - mid) + 16) >> 5);
  } else if (n == 16) {
    int v = 128;
    int st = 0, sl = 0;
    // Both sums are always formed, even from filler values; the flags below choose the ones that
    // count. Without either neighbour the block becomes 128.
    for (int i = 0; i < 16; ++i) st += T[i], sl += L[i];
    if (e.hasTop && e.hasLeft)
      v = (st + sl + 16) >> 5;
    else if (e.hasLeft)
      v = (sl + 8) >> 4;
    else if (e.hasTop)
      v = (st + 8) >> 4;
    for (int y = 0; y < 16; ++y) std::memset(dst + y * pitch, v, 16);
  } else {  // chroma DC, per 4x4 block
    // Each 4x4 quarter has its own DC from the four samples above and the four to the left of its
    // position along the edges. The two quarters on the diagonal average both sides; the other two
    // use a single side, the one they touch, while it exists.
    for (int by = 0; by < 2; ++by)
      for (int bx = 0; bx < 2; ++bx) {
        int st = 0, sl = 0;
        for (int i = 0; i < 4; ++i) st += T[bx * 4 + i], sl += L[by * 4 + i];
        int v = 128;
        const bool corner = bx == by;
        if (corner) {
          if (e.hasTop && e.hasLeft)
            v = (st + sl + 4) >> 3;
          else if (e.hasLeft)
            v = (sl + 2) >> 2;
          else if (e.hasTop)
            v = (st + 2) >> 2;
        } else if (bx == 1) {  // upper right block prefers the row above
          if (e.hasTop)
            v = (st + 2) >> 2;
          else if (e.hasLeft)
            v = (sl + 2) >> 2;
        } else {  // lower left block prefers the column on the left
          if (e.hasLeft)
            v = (sl + 2) >> 2;
          else if (e.hasTop)
            v = (st + 2) >> 2;
        }
        for (int y = 0; y < 4; ++y) std::memset(dst + (by * 4 + y) * pitch + bx * 4, v, 4);
      }
  }
}

// Gathers the neighbours of an n-wide block at dst; `topRight` samples beyond n come from the picture
// when available, else repeat the last sample above.
void gatherEdges(const uint8_t* dst, int pitch, int n, int topCount, bool hasLeft, bool hasTop, bool hasCorner,
                 bool hasTopRight, Edges* e) {
  e->hasLeft = hasLeft;
  e->hasTop = hasTop;
  e->hasCorner = hasCorner;
  // Everything is set to 128 before the picture is read, so a prediction mode that uses a missing
  // side still works on defined values. Only n entries of left are written; a 4x4 prediction must
  // not look past left[3].
  for (int i = 0; i < topCount; ++i) e->top[i] = 128;
  for (int i = 0; i < n; ++i) e->left[i] = 128;
  e->top[-1] = 128;
  if (hasTop) {
    // The first n samples have to be read before the extension, which repeats e->top[n - 1]. Above
    // samples 10 20 30 40 with nothing above right become 10 20 30 40 40 40 40 40. Callers with
    // topCount equal to n skip the extension, so hasTopRight has no effect for them.
    for (int i = 0; i < n; ++i) e->top[i] = dst[-pitch + i];
    for (int i = n; i < topCount; ++i) e->top[i] = hasTopRight ? dst[-pitch + i] : e->top[n - 1];
  }
  if (hasLeft)
    for (int i = 0; i < n; ++i) e->left[i] = dst[i * pitch - 1];
  if (hasCorner) e->top[-1] = dst[-pitch - 1];
}

// Six-tap sum (unrounded) of the half sample between s[0] and s[step].
inline int tap6(const uint8_t* s, long step) {
  // The weights add up to 32, so the caller adds 16 and shifts by 5: six samples of 100 sum to
  // 3200 and give 100 back. The sum runs from -2550 to 10710 for byte samples, which fits in 16
  // bits but has to be clipped after the shift.
  return s[-2 * step] - 5 * s[-step] + 20 * s[0] + 20 * s[step] - 5 * s[2 * step] + s[3 * step];
}
inline uint8_t avgByte(int a, int b) { return uint8_t((a + b + 1) >> 1); }

#if defined(__SSE2__)
// Eight samples widened to 16 bits.
inline __m128i widen8(const uint8_t* p) {
  return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128());
}
// a - 5b + 20c + 20d - 5e + f as a + f + 5 (4 (c + d) - (b + e)), whose every partial sum fits in 16 bits.
inline __m128i tap6Sum(__m128i a, __m128i b, __m128i c, __m128i d, __m128i e, __m128i f) {
  const __m128i outer = _mm_add_epi16(a, f), near = _mm_add_epi16(b, e), centre = _mm_add_epi16(c, d);
  // Multiplying the combined term by 5 keeps it between -2550 and 10200, so 16-bit lanes are
  // enough, and one multiplication replaces four.
  return _mm_add_epi16(outer, _mm_mullo_epi16(_mm_sub_epi16(_mm_slli_epi16(centre, 2), near), _mm_set1_epi16(5)));
}
// Six-tap sums (unrounded, 16 bits) of the eight half samples between p[x] and p[x + step].
inline __m128i tap6x8(const uint8_t* p, long step) {
  const __m128i a = widen8(p - 2 * step), b = widen8(p - step), c = widen8(p), d = widen8(p + step);
  const __m128i e = widen8(p + 2 * step), f = widen8(p + 3 * step);
  return tap6Sum(a, b, c, d, e, f);
}
// (sum + 16) >> 5 clipped to bytes, eight of them.
inline void storeRounded8(uint8_t* out, __m128i sum) {
  // The shift is arithmetic because the filter can go below zero; the pack then turns negative
  // values into 0 and values above 255 into 255.
  const __m128i v = _mm_srai_epi16(_mm_add_epi16(sum, _mm_set1_epi16(16)), 5);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
}
#endif

// The quarter-sample position `pos` (4 * yf + xf) of a W x h block from the integer samples at src (row step
// `stride`, readable from 2 before to 3 after the block on both axes) into dst.
template <int W>
void mcLumaBlock(const uint8_t* src, long stride, uint8_t* dst, int pitch, int h, int pos) {
  // A whole-sample vector needs no filter and reads no sample outside the block, so it is copied
  // directly.
  if (pos == 0) {
    for (int y = 0; y < h; ++y) std::memcpy(dst + long(y) * pitch, src + y * stride, W);
    return;
  }
  const int xf = pos & 3, yf = pos >> 2;
  // Rounded horizontal half samples b for rows 0..h, vertical ones v for columns 0..W, centre ones j.
  alignas(16) uint8_t b[17][W], v[16][W + 8], j[16][W];
  // Positions 9 and 11 lie on the middle row and average a vertical half sample with a centre one,
  // so they do without b. In the same way 6 and 14 lie on the middle column and do without v.
  const bool needB = xf != 0 && pos != 9 && pos != 11;
  const bool needV = yf != 0 && pos != 6 && pos != 14;
  const bool needJ = pos == 6 || pos == 9 || pos == 10 || pos == 11 || pos == 14;
  // The columns of v a position reads: one beyond the block for 7, 11 and 15.
  const int vColumns = (pos == 7 || pos == 11 || pos == 15) ? W + 1 : W;
#if defined(__SSE2__)
  // Row h is filtered as well, because positions 13, 14 and 15 average with the half samples of
  // the row below. This reads one row past the block, within the three the caller guarantees.
  if (needB)
    for (int y = 0; y <= h; ++y)
      for (int x = 0; x < W; x += 8) storeRounded8(&b[y][x], tap6x8(src + y * stride + x, 1));
  if (needV) {
    // Down each eight columns with the six rows the filter spans held widened, one new row a step.
    for (int x = 0; x < W; x += 8) {
      // Sliding the window means one load of eight samples per output row instead of six. Before
      // the loop the registers hold rows -2 to 2; step y brings in row y + 3, the last one the
      // filter needs.
      const uint8_t* col = src + x;
      __m128i r0 = widen8(col - 2 * stride), r1 = widen8(col - stride), r2 = widen8(col), r3 = widen8(col + stride);
      __m128i r4 = widen8(col + 2 * stride);
      for (int y = 0; y < h; ++y) {
        const __m128i r5 = widen8(col + (y + 3) * stride);
        storeRounded8(&v[y][x], tap6Sum(r0, r1, r2, r3, r4, r5));
        r0 = r1;
        r1 = r2;
        r2 = r3;
        r3 = r4;
        r4 = r5;
      }
    }
    // The extra column lies outside the groups of eight, so it is filtered on its own; the row
    // step of W + 8 in v leaves room for it.
    if (vColumns > W)
      for (int y = 0; y < h; ++y) v[y][W] = clip255((tap6(src + y * stride + W, stride) + 16) >> 5);
  }
  if (needJ) {
    // Unrounded horizontal sums for rows -2..h+2, then the vertical tap over them in 32 bits.
    alignas(16) int16_t t[21][W];
    // Row y of t belongs to picture row y - 2, so t[y + 2] and t[y + 3] are the two central taps
    // for output row y. The sums stay unrounded: rounding them here as well as after the vertical
    // pass would change the result. A row of t takes 16 or 32 bytes, which keeps the aligned
    // stores valid.
    for (int y = 0; y < h + 5; ++y)
      for (int x = 0; x < W; x += 8)
        _mm_store_si128(reinterpret_cast<__m128i*>(&t[y][x]), tap6x8(src + (y - 2) * stride + x, 1));
    const __m128i one = _mm_set1_epi16(1), minusFive = _mm_set1_epi16(-5), twenty = _mm_set1_epi16(20);
    const __m128i round = _mm_set1_epi32(512);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < W; x += 8) {
        auto row = [&](int k) { return _mm_load_si128(reinterpret_cast<const __m128i*>(&t[y + k][x])); };
        const __m128i r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3), r4 = row(4), r5 = row(5);
        __m128i sum[2];
        for (int half = 0; half < 2; ++half) {
          // Interleaving two rows puts samples with the same weight next to each other, so one
          // multiply-add yields weight * (m + n) in 32 bits. That width is needed: 20 times a
          // first-pass sum of 10710 is far beyond 16 bits.
          auto pair = [&](__m128i m, __m128i n) {
            return half == 0 ? _mm_unpacklo_epi16(m, n) : _mm_unpackhi_epi16(m, n);
          };
          sum[half] =
              _mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(pair(r0, r5), one), _mm_madd_epi16(pair(r1, r4), minusFive)),
                            _mm_add_epi32(_mm_madd_epi16(pair(r2, r3), twenty), round));
          // Two passes scale by 32 each, hence 1024: on a flat area of 100 the first pass gives
          // 3200, the second 102400, and (102400 + 512) >> 10 is 100 again.
          sum[half] = _mm_srai_epi32(sum[half], 10);
        }
        const __m128i words = _mm_packs_epi32(sum[0], sum[1]);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(&j[y][x]), _mm_packus_epi16(words, words));
      }
  }
#else
  if (needB)
    for (int y = 0; y <= h; ++y) {
      const uint8_t* r = src + y * stride;
      for (int x = 0; x < W; ++x) b[y][x] = clip255((tap6(r + x, 1) + 16) >> 5);
    }
  if (needV)
    for (int y = 0; y < h; ++y) {
      const uint8_t* r = src + y * stride;
      for (int x = 0; x < vColumns; ++x) v[y][x] = clip255((tap6(r + x, stride) + 16) >> 5);
    }
  if (needJ) {
    // Holds the horizontal sums for five more rows than the block, two above and three below,
    // because the vertical tap spans six rows.
    int16_t t[21][W];
    for (int y = 0; y < h + 5; ++y) {
      const uint8_t* r = src + (y - 2) * stride;
      for (int x = 0; x < W; ++x) t[y][x] = int16_t(tap6(r + x, 1));
    }
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < W; ++x) {
        const int sum = t[y][x] - 5 * t[y + 1][x] + 20 * t[y + 2][x] + 20 * t[y + 3][x] - 5 * t[y + 4][x] + t[y + 5][x];
        j[y][x] = clip255((sum + 512) >> 10);
      }
  }
#endif
  // The two planes a position averages (or the one it copies), each with its row step.
  const uint8_t* first;
  const uint8_t* second = nullptr;
  // The default step W suits b and j, whose rows are packed; a case that takes v or the reference
  // as its second plane must set its own step.
  long firstStep, secondStep = W;
  const uint8_t* const bp = &b[0][0];
  const uint8_t* const vp = &v[0][0];
  const uint8_t* const jp = &j[0][0];
  const long g = stride, bs = W, vs = W + 8, js = W;
  // Quarter positions are the rounded mean of the two nearest whole or half samples; 2, 8 and 10
  // are half samples themselves and are copied. A +1 on a plane means the column to the right, +
  // bs or + g the row below. Position 7 (xf 3, yf 1), for example, averages b in its own row with
  // v one column to the right.
  switch (pos) {
    case 1:
      first = src, firstStep = g, second = bp;
      break;
    case 2:
      first = bp, firstStep = bs;
      break;
    case 3:
      first = bp, firstStep = bs, second = src + 1, secondStep = g;
      break;
    case 4:
      first = src, firstStep = g, second = vp, secondStep = vs;
      break;
    case 5:
      first = bp, firstStep = bs, second = vp, secondStep = vs;
      break;
    case 6:
      first = bp, firstStep = bs, second = jp;
      break;
    case 7:
      first = bp, firstStep = bs, second = vp + 1, secondStep = vs;
      break;
    case 8:
      first = vp, firstStep = vs;
      break;
    case 9:
      first = vp, firstStep = vs, second = jp;
      break;
    case 10:
      first = jp, firstStep = js;
      break;
    case 11:
      first = jp, firstStep = js, second = vp + 1, secondStep = vs;
      break;
    case 12:
      first = vp, firstStep = vs, second = src + g, secondStep = g;
      break;
    case 13:
      first = vp, firstStep = vs, second = bp + bs;
      break;
    case 14:
      first = jp, firstStep = js, second = bp + bs;
      break;
    default:
      first = vp + 1, firstStep = vs, second = bp + bs;
      break;
  }
  for (int y = 0; y < h; ++y) {
    uint8_t* out = dst + long(y) * pitch;
    const uint8_t* p = first + y * firstStep;
    if (second == nullptr) {
      std::memcpy(out, p, W);
      continue;
    }
    const uint8_t* q = second + y * secondStep;
#if defined(__SSE2__)
    // The byte average rounds up at halves exactly as avgByte does, so both branches give the same
    // samples.
    if constexpr (W == 16) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_avg_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(q))));
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out),
                       _mm_avg_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)),
                                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(q))));
    }
#else
    for (int x = 0; x < W; ++x) out[x] = avgByte(p[x], q[x]);
#endif
  }
}

// Luma motion compensation of a w x h block at picture position (px, py): the 6-tap filter and the
// quarter-sample averages over a window whose coordinates are clamped into the picture (the nearest edge
// sample stands in for anything outside it). A reference picture's borders repeat its edge samples 16 deep,
// so a window within them is read in place.
void mcLuma(const State& s, const uint8_t* ref, uint8_t* dst, int px, int py, int w, int h, int mvx, int mvy) {
  const int pitch = s.pitch;
  // Vectors count quarter samples; the shift rounds down and the mask gives the matching
  // remainder. A component of -1 becomes one whole sample back plus three quarters forward, so the
  // fraction is never negative.
  const int xi = px + (mvx >> 2), yi = py + (mvy >> 2), xf = mvx & 3, yf = mvy & 3;
  // win holds integer samples from (xi - 2, yi - 2): G(x, y) = win[y + 2][x + 2].
  uint8_t win[21][24];
  const uint8_t* src;
  long stride;
  // The filter reads columns xi - 2 to xi + w + 2 and the same span of rows, so the exclusive
  // limit is xi + w + 3. An 8-wide block at xi = width + 5 just fits the 16-deep border; at width
  // + 6 it goes through win. Both paths read equal samples only once extendBorders has run on the
  // reference.
  if (xi - 2 >= -16 && yi - 2 >= -16 && xi + w + 3 <= s.width + 16 && yi + h + 3 <= s.height + 16) {
    src = ref + long(yi) * pitch + xi;
    stride = pitch;
  } else {
    const int ww = w + 5, wh = h + 5;
    for (int y = 0; y < wh; ++y) {
      // Clamping row and column separately gives the nearest edge sample for any distance, so a
      // vector pointing far outside the picture reads no memory beyond it.
      const uint8_t* row = ref + long(std::clamp(yi + y - 2, 0, s.height - 1)) * pitch;
      for (int x = 0; x < ww; ++x) win[y][x] = row[std::clamp(xi + x - 2, 0, s.width - 1)];
    }
    src = &win[2][2];
    stride = 24;
  }
  // Only widths of 16 and 8 exist here; any other value would be handled as 8.
  if (w == 16)
    mcLumaBlock<16>(src, stride, dst, pitch, h, yf * 4 + xf);
  else
    mcLumaBlock<8>(src, stride, dst, pitch, h, yf * 4 + xf);
}

// Bilinear interpolation in eighths of a sample: each output is the weighted mean of four
// neighbours. For xf = 2 and yf = 4 the weights are 24, 8, 24 and 8, together 64. The column right
// of the block and the row below it are read even when their weight is 0, so they must be
// readable.
template <int W>
void mcChromaBlock(const uint8_t* src, long stride, uint8_t* dst, int pitch, int h, int xf, int yf) {
  const int wa = (8 - xf) * (8 - yf), wb = xf * (8 - yf), wc = (8 - xf) * yf, wd = xf * yf;
#if defined(__SSE2__)
  // Eight lanes of 16 bits: the weights add up to 64, so no sum passes 64 * 255. Each row's samples serve as the
  // lower row of one output row and the upper row of the next.
  const __m128i ka = _mm_set1_epi16(int16_t(wa)), kb = _mm_set1_epi16(int16_t(wb));
  const __m128i kc = _mm_set1_epi16(int16_t(wc)), kd = _mm_set1_epi16(int16_t(wd)), round = _mm_set1_epi16(32);
  // The weighted upper row is carried from one output row to the next; the end of the loop
  // prepares it from samples already loaded, so each source row is loaded once.
  __m128i top = _mm_add_epi16(_mm_mullo_epi16(widen8(src), ka), _mm_mullo_epi16(widen8(src + 1), kb));
  for (int y = 0; y < h; ++y) {
    const uint8_t* r1 = src + (y + 1) * stride;
    const __m128i a = widen8(r1), b = widen8(r1 + 1);
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(top, round), _mm_add_epi16(_mm_mullo_epi16(a, kc), _mm_mullo_epi16(b, kd)));
    const __m128i v = _mm_srli_epi16(sum, 6);
    const __m128i bytes = _mm_packus_epi16(v, v);
    uint8_t* out = dst + long(y) * pitch;
    if constexpr (W == 8) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), bytes);
    } else {
      // For a 4-wide block the eight lanes hold four results too many; only the lower four bytes
      // are stored, so the block to the right is left alone.
      const uint32_t four = uint32_t(_mm_cvtsi128_si32(bytes));
      std::memcpy(out, &four, 4);
    }
    top = _mm_add_epi16(_mm_mullo_epi16(a, ka), _mm_mullo_epi16(b, kb));
  }
#else
  for (int y = 0; y < h; ++y) {
    const uint8_t* r0 = src + y * stride;
    const uint8_t* r1 = r0 + stride;
    uint8_t* out = dst + long(y) * pitch;
    for (int x = 0; x < W; ++x) out[x] = uint8_t((wa * r0[x] + wb * r0[x + 1] + wc * r1[x] + wd * r1[x + 1] + 32) >> 6);
  }
#endif
}

// Fetches a chroma block with the luma vector. Chroma has half the resolution, so a quarter luma
// sample is an eighth of a chroma sample: the vector is split by 8 instead of 4. A component of -3
// gives xi one back and a fraction of 5. The bilinear filter needs one extra column and row, hence
// w + 1 and h + 1.
void mcChroma(const State& s, const uint8_t* ref, uint8_t* dst, int cx, int cy, int w, int h, int mvx, int mvy) {
  const int pitch = s.pitch, cw = s.width / 2, ch = s.height / 2;
  const int xi = cx + (mvx >> 3), yi = cy + (mvy >> 3), xf = mvx & 7, yf = mvy & 7;
  // A chroma reference repeats its edge samples 8 deep.
  uint8_t win[9][16];
  const uint8_t* src;
  long stride;
  if (xi >= -8 && yi >= -8 && xi + w + 1 <= cw + 8 && yi + h + 1 <= ch + 8) {
    src = ref + long(yi) * pitch + xi;
    stride = pitch;
  } else {
    std::memset(win, 0, sizeof(win));  // the eight-wide reads of a 4-wide block see defined samples
    for (int y = 0; y < h + 1; ++y) {
      const uint8_t* row = ref + long(std::clamp(yi + y, 0, ch - 1)) * pitch;
      for (int x = 0; x < w + 1; ++x) win[y][x] = row[std::clamp(xi + x, 0, cw - 1)];
    }
    src = &win[0][0];
    stride = 16;
  }
  if (w == 8)
    mcChromaBlock<8>(src, stride, dst, pitch, h, xf, yf);
  else
    mcChromaBlock<4>(src, stride, dst, pitch, h, xf, yf);
}

// Adds the chroma residual for intra and inter macroblocks alike, so the prediction must already
// be in the picture. The four DC values of each plane are coded apart from the rest: they pass
// through a 2x2 transform, are scaled, and then take place 0 of their blocks.
void chromaResidual(const State& s, const Macroblock& mb, uint8_t* plane[2]) {
  if (mb.cbpChroma == 0) return;
  for (int c = 0; c < 2; ++c) {
    const int32_t* d = mb.chromaDc[c];
    const int f[4] = {d[0] + d[1] + d[2] + d[3], d[0] - d[1] + d[2] - d[3], d[0] + d[1] - d[2] - d[3],
                      d[0] - d[1] - d[2] + d[3]};
    const int scale = s.dequant[s.qpc][0];
    for (int b = 0; b < 4; ++b) {
      int32_t coeff[16];
      std::memcpy(coeff, mb.chroma[c][b], sizeof(coeff));
      // The parsed coeff[0] is replaced, not added to. The product is formed in 64 bits so it
      // cannot overflow before the shift; chroma DC shifts without a rounding term, unlike luma DC
      // in reconstruct.
      coeff[0] = int32_t((int64_t(f[b]) * scale) >> 7);
      addResidual(plane[c] + (b >> 1) * 4 * s.pitch + (b & 1) * 4, s.pitch, coeff);
    }
  }
}

}  // namespace

// Builds one macroblock in the current picture: prediction from neighbours (intra) or from the
// reference (inter), then the residual on top. Intra prediction reads finished samples to the left
// and above, so macroblocks must be rebuilt in raster order. It expects mb to hold parsed data
// with vectors and block arrays in raster order.
void reconstruct(State& s, const Macroblock& mb, int mbX, int mbY) {
  Picture& cur = s.pics[s.current];
  const int pitch = s.pitch;
  uint8_t* Y = cur.origin[0] + long(mbY) * 16 * pitch + mbX * 16;
  uint8_t* C[2] = {cur.origin[1] + long(mbY) * 8 * pitch + mbX * 8, cur.origin[2] + long(mbY) * 8 * pitch + mbX * 8};
  // Neighbours count as present whenever they lie inside the picture; their own type is not looked
  // at.
  const bool left = mbX > 0, top = mbY > 0;
  if (isIntra(mb.type)) {
    for (int c = 0; c < 2; ++c) {
      Edges e;
      gatherEdges(C[c], pitch, 8, 8, left, top, left && top, false, &e);
      // The coded chroma mode numbers the predictors differently from intraSquare, which uses the
      // luma order: coded 0 is DC, which is mode 2 there. The mask keeps the index inside the
      // table.
      static constexpr int kChromaMode[4] = {2, 1, 0, 3};  // DC, horizontal, vertical, plane
      intraSquare(C[c], pitch, 8, kChromaMode[mb.chromaMode & 3], e);
    }
    if (mb.type == kI4x4) {
      // Blocks go in coding order, and each gets its residual before the next is predicted, since
      // later blocks take their neighbours from the finished samples of earlier ones. Predicting
      // all 16 first would give wrong edges.
      for (int blk = 0; blk < 16; ++blk) {
        const int r = kRasterOfBlk[blk], bx = r & 3, by = r >> 2;
        uint8_t* dst = Y + by * 4 * pitch + bx * 4;
        const bool l = bx > 0 || left, t = by > 0 || top;
        bool tr;
        // On the top row the samples above right belong to the macroblocks above, already rebuilt;
        // the last block needs the macroblock above and to the right, which does not exist in the
        // last column. Lower down, the right column would need the next macroblock, not rebuilt
        // yet.
        if (by == 0)
          tr = bx < 3 ? top : (top && mbX + 1 < s.mbW);
        else if (bx == 3)
          tr = false;
        else
          tr = kRasterOfBlk[0] == 0 && [&] {
            const int rr = (by - 1) * 4 + bx + 1;  // raster index of the block above right, inside this macroblock
            int blkOf = 0;
            for (int i = 0; i < 16; ++i)
              if (kRasterOfBlk[i] == rr) blkOf = i;
            // Inside the macroblock the block above right is usable only if it comes earlier in
            // coding order. Raster block 4 (coding index 2) finds raster 1, index 1, so yes;
            // raster block 5 (index 3) finds raster 2, index 4, so no, and gatherEdges repeats the
            // last sample above.
            return blkOf < blk;
          }();
        Edges e;
        gatherEdges(dst, pitch, 4, 8, l, t, l && t, tr, &e);
        intra4x4(dst, pitch, mb.i4Modes[r], e);
        addResidual(dst, pitch, mb.luma[r]);
      }
    } else {
      Edges e;
      gatherEdges(Y, pitch, 16, 16, left, top, left && top, false, &e);
      intraSquare(Y, pitch, 16, mb.i16Mode, e);
      // The 16 DC values form a 4x4 array, one per block, and go through a transform with weights
      // of 1 and -1, rows then columns. The result f is in raster order, so f[r] belongs to block
      // r.
      const int32_t* c = mb.lumaDc;
      int t[16], f[16];
      for (int i = 0; i < 4; ++i) {
        const int* r = c + i * 4;
        t[i * 4 + 0] = r[0] + r[1] + r[2] + r[3];
        t[i * 4 + 1] = r[0] + r[1] - r[2] - r[3];
        t[i * 4 + 2] = r[0] - r[1] - r[2] + r[3];
        t[i * 4 + 3] = r[0] - r[1] + r[2] - r[3];
      }
      for (int j = 0; j < 4; ++j) {
        const int a = t[j], b = t[4 + j], d = t[8 + j], g = t[12 + j];
        f[0 + j] = a + b + d + g;
        f[4 + j] = a + b - d - g;
        f[8 + j] = a - b - d + g;
        f[12 + j] = a - b + d - g;
      }
      const int scale = s.dequant[s.qp][0];
      for (int r = 0; r < 16; ++r) {
        int32_t coeff[16];
        std::memcpy(coeff, mb.luma[r], sizeof(coeff));
        // As with chroma, the transformed DC replaces the block's own coefficient 0. Blocks with
        // no other coefficients still pass through addResidual, whose DC shortcut handles them.
        coeff[0] = int32_t((int64_t(f[r]) * scale + 128) >> 8);
        addResidual(Y + (r >> 2) * 4 * pitch + (r & 3) * 4, pitch, coeff);
      }
    }
  } else {
    // A negative reference index means none is set; the picture numbered 1 - current then serves
    // as the source.
    const int refIdx = s.reference >= 0 ? s.reference : 1 - s.current;
    const Picture& ref = s.pics[refIdx];
    // Partitions as (x, y, w, h) in 4x4 units; every 4x4 block of a partition shares its vector.
    static constexpr int kParts[4][4][4] = {{{0, 0, 4, 4}},
                                            {{0, 0, 4, 2}, {0, 2, 4, 2}},
                                            {{0, 0, 2, 4}, {2, 0, 2, 4}},
                                            {{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 2, 2}}};
    // Types other than the three split ones, whatever they are, are predicted as a single 16x16
    // partition. The unused entries of kParts are zero, and count keeps the loop away from them.
    const int kind = mb.type == kP16x8 ? 1 : mb.type == kP8x16 ? 2 : mb.type == kP8x8 ? 3 : 0;
    const int count = kind == 0 ? 1 : kind == 3 ? 4 : 2;
    for (int p = 0; p < count; ++p) {
      const int* q = kParts[kind][p];
      // The vector is read at the partition's upper left 4x4 block. Partition 1 of a 16x8 split
      // starts at row 2, so its vector is mv[8].
      const int mvx = mb.mv[q[1] * 4 + q[0]][0], mvy = mb.mv[q[1] * 4 + q[0]][1];
      // Units of 4x4 blocks become luma samples times 4 and chroma samples times 2, so an 8x8
      // partition moves a 4x4 block in each chroma plane.
      mcLuma(s, ref.origin[0], Y + q[1] * 4 * pitch + q[0] * 4, mbX * 16 + q[0] * 4, mbY * 16 + q[1] * 4, q[2] * 4,
             q[3] * 4, mvx, mvy);
      for (int c = 0; c < 2; ++c)
        mcChroma(s, ref.origin[1 + c], C[c] + q[1] * 2 * pitch + q[0] * 2, mbX * 8 + q[0] * 2, mbY * 8 + q[1] * 2,
                 q[2] * 2, q[3] * 2, mvx, mvy);
    }
    // The residual follows after all partitions are predicted, since motion compensation
    // overwrites the samples. A block's coefficients are looked at only when its count is nonzero.
    for (int r = 0; r < 16; ++r)
      if (mb.lumaCount[r] != 0) addResidual(Y + (r >> 2) * 4 * pitch + (r & 3) * 4, pitch, mb.luma[r]);
  }
  chromaResidual(s, mb, C);
}

namespace {

// Filters one line of samples across an edge; p[-k] are p(k-1) samples, q[k] are q(k) samples, `step`
// the distance between neighbouring samples across the edge.
inline void filterLine(uint8_t* q0p, int step, int bS, int alpha, int beta, int tc0, bool chroma) {
  uint8_t* P = q0p - step;  // p0
  const int p0 = P[0], p1 = P[-step], q0 = q0p[0], q1 = q0p[step];
  // Large steps are taken for real picture edges and left alone; only small differences on both
  // sides and across are smoothed. A limit of 0 switches the filter off, because no difference is
  // below 0.
  if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
  if (chroma) {
    if (bS < 4) {
      const int tc = tc0 + 1;
      // The correction moves p0 and q0 towards each other by at most tc. With p1 = p0 = 100 and q0
      // = q1 = 108, d is (32 - 8 + 4) >> 3 = 3; a tc of 2 cuts that to 2, giving 102 and 106.
      // Chroma changes only these two samples and always has a tc of at least 1.
      const int d = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
      P[0] = clip255(p0 + d);
      q0p[0] = clip255(q0 - d);
    } else {
      P[0] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
      q0p[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
    }
    return;
  }
  const int p2 = P[-2 * step], q2 = q0p[2 * step];
  const int ap = std::abs(p2 - p0), aq = std::abs(q2 - q0);
  if (bS < 4) {
    // Each side that is smooth up to its third sample widens the limit by one and also has its
    // second sample corrected below. With tc0 = 0 and neither side smooth, d is 0 and nothing
    // changes.
    const int tc = tc0 + (ap < beta) + (aq < beta);
    const int d = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
    P[0] = clip255(p0 + d);
    q0p[0] = clip255(q0 - d);
    // Uses p0 and q0 as they were before filtering, which is why they were copied at the start. No
    // byte clip is needed: the result lies between p1 and the mean of p2 and the edge average.
    if (ap < beta) P[-step] = uint8_t(p1 + std::clamp((p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1, -tc0, tc0));
    if (aq < beta) q0p[step] = uint8_t(q1 + std::clamp((q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1, -tc0, tc0));
    return;
  }
  const int p3 = P[-3 * step], q3 = q0p[3 * step];
  // Decides between the long and the short filter: for alpha 40 the step across the edge must be
  // under 12. The long filter changes three samples on a side and reads a fourth; each side
  // chooses by its own smoothness.
  const bool small = std::abs(p0 - q0) < ((alpha >> 2) + 2);
  if (ap < beta && small) {
    P[0] = uint8_t((p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
    P[-step] = uint8_t((p2 + p1 + p0 + q0 + 2) >> 2);
    P[-2 * step] = uint8_t((2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
  } else {
    P[0] = uint8_t((2 * p1 + p0 + q1 + 2) >> 2);
  }
  if (aq < beta && small) {
    q0p[0] = uint8_t((p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3);
    q0p[step] = uint8_t((p0 + q0 + q1 + q2 + 2) >> 2);
    q0p[2 * step] = uint8_t((2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
  } else {
    q0p[0] = uint8_t((2 * q1 + q0 + p1 + 2) >> 2);
  }
}

// Boundary strengths of the macroblock at (mx, my): bS[dir][edge][k] for its vertical (dir 0) and horizontal
// (dir 1) edges, k the 4x4 block along the edge; edges on the picture's border get 0. Returns a bit per
// (dir, edge) with any strength above 0.
unsigned macroblockStrengths(const State& s, int mx, int my, uint8_t bS[2][4][4]) {
  const int bw = s.mbW * 4;
  unsigned any = 0;
  // The type alone settles the strengths here, so vectors and coefficient counts are not read for
  // an intra macroblock.
  if (isIntra(s.mbType[size_t(my) * s.mbW + mx])) {  // every edge of an intra macroblock: 4 on its border, 3 inside
    for (int dir = 0; dir < 2; ++dir)
      for (int e = 0; e < 4; ++e) {
        const bool border = e == 0 && (dir == 0 ? mx == 0 : my == 0);
        std::memset(bS[dir][e], border ? 0 : e == 0 ? 4 : 3, 4);
        any |= unsigned(!border) << (dir * 4 + e);
      }
    return any;
  }
  const uint8_t* nz = s.lumaCount.data();
  const int16_t* mv = s.mv.data();
  // Inside a picture of inter blocks: 2 where either side has coefficients, 1 where the vectors differ by a
  // whole sample or more, else 0.
  auto inter = [&](size_t p, size_t q) -> unsigned {  // without branches: either outcome is as likely
    // Vectors are in quarter samples, so a difference of 4 in either component is a whole sample.
    // Coefficients outrank motion: the result is 2 even if the vectors also differ.
    const unsigned coded = (nz[p] | nz[q]) != 0;
    const unsigned moved =
        unsigned(std::abs(mv[2 * p] - mv[2 * q]) >= 4) | unsigned(std::abs(mv[2 * p + 1] - mv[2 * q + 1]) >= 4);
    return std::max(coded * 2, moved);
  };
  // Index of the macroblock's upper left block in the picture-wide arrays of 4x4 blocks, bw to a
  // row. Vectors are stored in pairs, so block i has its components at 2 * i and 2 * i + 1.
  const size_t base = size_t(my) * 4 * bw + size_t(mx) * 4;
  // Four blocks from q on against the four from p on, into out[0], out[step], ...
  auto four = [&](size_t q, size_t p, uint8_t* out, int step) {
#if defined(__SSE2__)
    const __m128i mq = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mv + 2 * q));
    const __m128i mp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mv + 2 * p));
    // A saturated difference is 4 or more, or -4 or less, exactly where the true one is.
    const __m128i d = _mm_subs_epi16(mq, mp);
    // With whole numbers, above 3 or below -3 is the same as an absolute difference of at least 4.
    __m128i moved = _mm_or_si128(_mm_cmpgt_epi16(d, _mm_set1_epi16(3)), _mm_cmplt_epi16(d, _mm_set1_epi16(-3)));
    // Swapping the two halves of each 32-bit pair and combining them sets both as soon as one
    // component moved. The packs then shrink each pair to one byte, lined up with the coefficient
    // counts.
    moved = _mm_or_si128(moved, _mm_shufflehi_epi16(_mm_shufflelo_epi16(moved, 0xB1), 0xB1));  // x or y
    moved = _mm_packs_epi16(_mm_packs_epi32(moved, moved), _mm_setzero_si128());
    uint32_t nq, np;
    std::memcpy(&nq, nz + q, 4);
    std::memcpy(&np, nz + p, 4);
    const __m128i uncoded = _mm_cmpeq_epi8(_mm_cvtsi32_si128(int(nq | np)), _mm_setzero_si128());
    // Coded blocks get 2; only uncoded ones can get 1 from motion, the same result as the maximum
    // in inter.
    const __m128i result = _mm_or_si128(_mm_andnot_si128(uncoded, _mm_set1_epi8(2)),
                                        _mm_and_si128(_mm_and_si128(uncoded, moved), _mm_set1_epi8(1)));
    const uint32_t r = uint32_t(_mm_cvtsi128_si32(result));
    for (int i = 0; i < 4; ++i) out[i * step] = uint8_t(r >> (8 * i));
#else
    for (int i = 0; i < 4; ++i) out[i * step] = uint8_t(inter(p + i, q + i));
#endif
  };
  // Vertical edges a row of blocks at a time; a macroblock on the picture's left has no block left of it to read.
  for (int k = 0; k < 4; ++k) {
    const size_t q = base + size_t(k) * bw;
    if (mx > 0) {
      // Comparing blocks q..q+3 with q-1..q+2 covers all four vertical edges in this row of blocks
      // at once. The step of 4 spreads the results over bS[0][0..3][k].
      four(q, q - 1, &bS[0][0][k], 4);
    } else {
      bS[0][0][k] = 0;
      for (int e = 1; e < 4; ++e) bS[0][e][k] = uint8_t(inter(q + e - 1, q + e));
    }
  }
  // Horizontal edges, each a row of blocks against the one above.
  for (int e = my > 0 ? 0 : 1; e < 4; ++e) four(base + size_t(e) * bw, base + size_t(e) * bw - bw, bS[1][e], 1);
  for (int dir = 0; dir < 2; ++dir) {
    if (dir == 0 ? mx == 0 : my == 0) {
      // For the top macroblock row this entry has not been written yet, as the loop above starts
      // at edge 1.
      std::memset(bS[dir][0], 0, 4);
    } else {
      const size_t pAddr = dir == 0 ? size_t(my) * s.mbW + mx - 1 : size_t(my - 1) * s.mbW + mx;
      // An intra neighbour overrides what the block comparison gave, so this has to come after it.
      // Only the macroblock's outer edge is affected; its inner edges keep their values.
      if (isIntra(s.mbType[pAddr])) std::memset(bS[dir][0], 4, 4);
    }
    for (int e = 0; e < 4; ++e) {
      uint32_t edge;
      // Reads the four strengths as one word, so a single comparison tells whether the edge needs
      // any work.
      std::memcpy(&edge, bS[dir][e], 4);
      any |= unsigned(edge != 0) << (dir * 4 + e);
    }
  }
  return any;
}

}  // namespace

namespace {

// The samples across one edge with one lane per line: rows p3 p2 p1 p0 q0 q1 q2 q3. The filters run over whole
// rows of lanes without branches, so the compiler can run them over many lines at once.
struct EdgeLanes {
  // Row r holds the samples r - 4 steps from q0, so rows 3 and 4 meet at the edge. The alignment
  // is required by the aligned loads and stores of the filters.
  alignas(16) uint8_t row[8][16];
};

// The 16 lines across a vertical edge, line i's eight samples p3..q3 starting at line[i]: each sample column
// of the lines becomes a row of lanes, and back.
void gatherColumns(EdgeLanes& e, uint8_t* const* line) {
#if defined(__SSE2__)
  // A byte transpose by repeated interleaving: pairs of lines first, then groups of four, then
  // eight. Each result register holds two sample columns of eight lines, and its halves go to two
  // successive rows.
  __m128i t[8];
  for (int i = 0; i < 8; ++i)
    t[i] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line[2 * i])),
                             _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line[2 * i + 1])));
  __m128i u[8];  // u[2k]: columns 0-3 of lines 4k..4k+3, u[2k+1]: columns 4-7
  for (int k = 0; k < 4; ++k) {
    u[2 * k] = _mm_unpacklo_epi16(t[2 * k], t[2 * k + 1]);
    u[2 * k + 1] = _mm_unpackhi_epi16(t[2 * k], t[2 * k + 1]);
  }
  for (int half = 0; half < 2; ++half) {  // lines 0-7, then 8-15
    const __m128i* q = u + 4 * half;
    const __m128i v01 = _mm_unpacklo_epi32(q[0], q[2]), v23 = _mm_unpackhi_epi32(q[0], q[2]);
    const __m128i v45 = _mm_unpacklo_epi32(q[1], q[3]), v67 = _mm_unpackhi_epi32(q[1], q[3]);
    const __m128i v[4] = {v01, v23, v45, v67};
    for (int c = 0; c < 4; ++c) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&e.row[2 * c][8 * half]), v[c]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(&e.row[2 * c + 1][8 * half]), _mm_srli_si128(v[c], 8));
    }
  }
#else
  for (int i = 0; i < 16; ++i)
    for (int r = 0; r < 8; ++r) e.row[r][i] = line[i][r];
#endif
}

// The inverse of gatherColumns, with the same line pointers. All eight samples of each line are
// written, p3 and q3 included; the filters leave those two unchanged.
void scatterColumns(const EdgeLanes& e, uint8_t* const* line) {
#if defined(__SSE2__)
  __m128i row[8];
  for (int r = 0; r < 8; ++r) row[r] = _mm_load_si128(reinterpret_cast<const __m128i*>(e.row[r]));
  for (int half = 0; half < 2; ++half) {
    auto interleave = [&](__m128i a, __m128i b) {
      return half == 0 ? _mm_unpacklo_epi8(a, b) : _mm_unpackhi_epi8(a, b);
    };
    const __m128i a0 = interleave(row[0], row[1]), a1 = interleave(row[2], row[3]);
    const __m128i a2 = interleave(row[4], row[5]), a3 = interleave(row[6], row[7]);
    const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
    const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
    const __m128i c[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                          _mm_unpackhi_epi32(b1, b3)};
    for (int k = 0; k < 4; ++k) {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(line[8 * half + 2 * k]), c[k]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(line[8 * half + 2 * k + 1]), _mm_srli_si128(c[k], 8));
    }
  }
#else
  for (int i = 0; i < 16; ++i)
    for (int r = 0; r < 8; ++r) line[i][r] = e.row[r][i];
#endif
}

// The rows across a horizontal edge, lanes `lane0`.. from the row whose q0 samples start at q0 (`step` the row
// step), and back (rows `first` to `last`: p2 is 1, q2 is 6).
void gatherRows(EdgeLanes& e, const uint8_t* q0, int step, int lanes, int lane0) {
  // Row r - 4 puts p3 four rows above the edge and q3 three rows below it. Chroma calls this twice
  // with 8 lanes, at lane 0 and lane 8, to fill all 16.
  for (int r = 0; r < 8; ++r) std::memcpy(&e.row[r][lane0], q0 + long(r - 4) * step, size_t(lanes));
}
void scatterRows(const EdgeLanes& e, uint8_t* q0, int step, int lanes, int lane0, int first, int last) {
  for (int r = first; r <= last; ++r) std::memcpy(q0 + long(r - 4) * step, &e.row[r][lane0], size_t(lanes));
}

inline int absInt(int v) { return v < 0 ? -v : v; }
inline int clampInt(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }
inline int clipByte(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

#if defined(__SSE2__)
// Eight lanes of 16-bit samples at a time, as the scalar forms below compute them.
inline __m128i absDiff16(__m128i a, __m128i b) { return _mm_max_epi16(_mm_sub_epi16(a, b), _mm_sub_epi16(b, a)); }
inline __m128i select16(__m128i mask, __m128i yes, __m128i no) {
  return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
}
inline __m128i clamp16(__m128i v, __m128i lo, __m128i hi) { return _mm_min_epi16(_mm_max_epi16(v, lo), hi); }
inline __m128i low16(const uint8_t* row) {
  return _mm_unpacklo_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row)), _mm_setzero_si128());
}
inline __m128i high16(const uint8_t* row) {
  return _mm_unpackhi_epi8(_mm_load_si128(reinterpret_cast<const __m128i*>(row)), _mm_setzero_si128());
}
inline void store16(uint8_t* row, __m128i lo, __m128i hi) {
  // Packing saturates to 0..255, which is where the vector filters get their clipping.
  _mm_store_si128(reinterpret_cast<__m128i*>(row), _mm_packus_epi16(lo, hi));
}
#endif

// The lanes whose samples pass the filter's tests, |p0 - q0| < alpha, |p1 - p0| < beta and |q1 - q0| < beta, a
// bit each: the filters change no other lane.
inline unsigned lanesToFilter(const EdgeLanes& e, int alpha, int beta) {
  // Needed for the vector branch: a limit of 0 would turn limit - 1 into 255 as a byte, and every
  // lane would pass.
  if (alpha == 0 || beta == 0) return 0;
#if defined(__SSE2__)
  auto row = [&](int r) { return _mm_load_si128(reinterpret_cast<const __m128i*>(e.row[r])); };
  // One of the two saturating subtractions is 0, so their union is the absolute difference without
  // leaving bytes.
  auto absDiff8 = [](__m128i a, __m128i b) { return _mm_or_si128(_mm_subs_epu8(a, b), _mm_subs_epu8(b, a)); };
  // x < limit as x - (limit - 1) saturating to 0.
  auto below = [](__m128i x, int limit) {
    return _mm_cmpeq_epi8(_mm_subs_epu8(x, _mm_set1_epi8(char(limit - 1))), _mm_setzero_si128());
  };
  const __m128i p1 = row(2), p0 = row(3), q0 = row(4), q1 = row(5);
  const __m128i pass = _mm_and_si128(below(absDiff8(p0, q0), alpha),
                                     _mm_and_si128(below(absDiff8(p1, p0), beta), below(absDiff8(q1, q0), beta)));
  // Bit i stands for lane i, the order in which deblockMacroblocks clears the bits of blocks with
  // strength 0.
  return unsigned(_mm_movemask_epi8(pass));
#else
  unsigned mask = 0;
  for (int i = 0; i < 16; ++i) {
    const int p1 = e.row[2][i], p0 = e.row[3][i], q0 = e.row[4][i], q1 = e.row[5][i];
    if (absInt(p0 - q0) < alpha && absInt(p1 - p0) < beta && absInt(q1 - q0) < beta) mask |= 1u << i;
  }
  return mask;
#endif
}

// The filter of a boundary strength below 4: `bs` 0 leaves a lane alone, `tc0` its clipping value.
template <bool kChroma>
void filterNormal(EdgeLanes& e, const uint8_t* bs, const uint8_t* tc0, int alpha, int beta) {
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi16(int16_t(alpha)), b = _mm_set1_epi16(int16_t(beta)), zero = _mm_setzero_si128();
  const __m128i one = _mm_set1_epi16(1), four = _mm_set1_epi16(4);
  __m128i out[4][2];  // p1 p0 q0 q1, each low and high half
  for (int h = 0; h < 2; ++h) {
    auto load = [&](const uint8_t* row) { return h == 0 ? low16(row) : high16(row); };
    const __m128i p2 = load(e.row[1]), p1 = load(e.row[2]), p0 = load(e.row[3]);
    const __m128i q0 = load(e.row[4]), q1 = load(e.row[5]), q2 = load(e.row[6]);
    const __m128i bsv = load(bs), t0 = load(tc0);
    // The sample tests are repeated lane by lane: the mask from lanesToFilter only tells the
    // caller whether to filter at all, and lanes that fail must come out unchanged.
    __m128i on = _mm_andnot_si128(_mm_cmpeq_epi16(bsv, zero), _mm_cmplt_epi16(absDiff16(p0, q0), a));
    on = _mm_and_si128(on, _mm_and_si128(_mm_cmplt_epi16(absDiff16(p1, p0), b), _mm_cmplt_epi16(absDiff16(q1, q0), b)));
    __m128i tc;
    __m128i ap = zero, aq = zero;
    if (kChroma) {
      tc = _mm_add_epi16(t0, one);
    } else {
      ap = _mm_cmplt_epi16(absDiff16(p2, p0), b);
      aq = _mm_cmplt_epi16(absDiff16(q2, q0), b);
      // A true comparison is -1 in each lane, so subtracting it adds one to the limit for each
      // smooth side.
      tc = _mm_sub_epi16(_mm_sub_epi16(t0, ap), aq);  // masks are -1
    }
    __m128i d = _mm_add_epi16(_mm_slli_epi16(_mm_sub_epi16(q0, p0), 2), _mm_sub_epi16(p1, q1));
    d = _mm_srai_epi16(_mm_add_epi16(d, four), 3);
    d = clamp16(d, _mm_sub_epi16(zero, tc), tc);
    // The pack to bytes clips to 0..255.
    out[1][h] = select16(on, _mm_add_epi16(p0, d), p0);
    out[2][h] = select16(on, _mm_sub_epi16(q0, d), q0);
    if (!kChroma) {
      const __m128i avg0 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(p0, q0), one), 1);
      const __m128i nt0 = _mm_sub_epi16(zero, t0);
      const __m128i np1 = _mm_add_epi16(
          p1, clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(p2, avg0), _mm_slli_epi16(p1, 1)), 1), nt0, t0));
      const __m128i nq1 = _mm_add_epi16(
          q1, clamp16(_mm_srai_epi16(_mm_sub_epi16(_mm_add_epi16(q2, avg0), _mm_slli_epi16(q1, 1)), 1), nt0, t0));
      // The second sample changes only in lanes that are filtered and smooth on that side. np1 and
      // nq1 are built from the original p0 and q0, not from the values just put in out.
      out[0][h] = select16(_mm_and_si128(on, ap), np1, p1);
      out[3][h] = select16(_mm_and_si128(on, aq), nq1, q1);
    }
  }
  // Rows are stored only after both halves have been computed, because the second half still loads
  // from the same rows.
  store16(e.row[3], out[1][0], out[1][1]);
  store16(e.row[4], out[2][0], out[2][1]);
  if (!kChroma) {
    store16(e.row[2], out[0][0], out[0][1]);
    store16(e.row[5], out[3][0], out[3][1]);
  }
#else
  for (int i = 0; i < 16; ++i) {
    const int p2 = e.row[1][i], p1 = e.row[2][i], p0 = e.row[3][i];
    const int q0 = e.row[4][i], q1 = e.row[5][i], q2 = e.row[6][i];
    const int t0 = tc0[i];
    const bool on = bs[i] != 0 && absInt(p0 - q0) < alpha && absInt(p1 - p0) < beta && absInt(q1 - q0) < beta;
    const bool ap = !kChroma && absInt(p2 - p0) < beta, aq = !kChroma && absInt(q2 - q0) < beta;
    // Chroma has a fixed extra 1 in place of the smoothness terms, and its second samples are left
    // alone.
    const int tc = kChroma ? t0 + 1 : t0 + int(ap) + int(aq);
    const int d = clampInt(((q0 - p0) * 4 + (p1 - q1) + 4) >> 3, -tc, tc);
    e.row[3][i] = uint8_t(on ? clipByte(p0 + d) : p0);
    e.row[4][i] = uint8_t(on ? clipByte(q0 - d) : q0);
    if (!kChroma) {
      const int avg0 = (p0 + q0 + 1) >> 1;
      const int np1 = p1 + clampInt((p2 + avg0 - p1 * 2) >> 1, -t0, t0);
      const int nq1 = q1 + clampInt((q2 + avg0 - q1 * 2) >> 1, -t0, t0);
      e.row[2][i] = uint8_t(on && ap ? np1 : p1);
      e.row[5][i] = uint8_t(on && aq ? nq1 : q1);
    }
  }
#endif
}

// The filter of boundary strength 4 on every lane.
template <bool kChroma>
void filterStrong(EdgeLanes& e, int alpha, int beta) {
#if defined(__SSE2__)
  const __m128i a = _mm_set1_epi16(int16_t(alpha)), b = _mm_set1_epi16(int16_t(beta));
  const __m128i two = _mm_set1_epi16(2), four = _mm_set1_epi16(4);
  // The long filter applies only where the step across the edge is below this limit, which is
  // stricter than alpha once alpha exceeds 2.
  const __m128i smallLimit = _mm_set1_epi16(int16_t((alpha >> 2) + 2));
  __m128i out[6][2];  // p2 p1 p0 q0 q1 q2
  for (int h = 0; h < 2; ++h) {
    auto load = [&](const uint8_t* row) { return h == 0 ? low16(row) : high16(row); };
    const __m128i p3 = load(e.row[0]), p2 = load(e.row[1]), p1 = load(e.row[2]), p0 = load(e.row[3]);
    const __m128i q0 = load(e.row[4]), q1 = load(e.row[5]), q2 = load(e.row[6]), q3 = load(e.row[7]);
    const __m128i pq = absDiff16(p0, q0);
    __m128i on = _mm_cmplt_epi16(pq, a);
    on = _mm_and_si128(on, _mm_and_si128(_mm_cmplt_epi16(absDiff16(p1, p0), b), _mm_cmplt_epi16(absDiff16(q1, q0), b)));
    // The short filter, (2 * p1 + p0 + q1 + 2) >> 2, serves chroma and the luma sides that are not
    // smooth enough for the long one.
    const __m128i weakP0 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p1, 1), p0), _mm_add_epi16(q1, two)), 2);
    const __m128i weakQ0 =
        _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q1, 1), q0), _mm_add_epi16(p1, two)), 2);
    if (kChroma) {
      out[2][h] = select16(on, weakP0, p0);
      out[3][h] = select16(on, weakQ0, q0);
      continue;
    }
    const __m128i small = _mm_and_si128(on, _mm_cmplt_epi16(pq, smallLimit));
    // Each side qualifies separately, so a line can get the long filter on one side and the short
    // one on the other.
    const __m128i sp = _mm_and_si128(small, _mm_cmplt_epi16(absDiff16(p2, p0), b));
    const __m128i sq = _mm_and_si128(small, _mm_cmplt_epi16(absDiff16(q2, q0), b));
    const __m128i pq0 = _mm_add_epi16(p0, q0);
    // p side
    const __m128i sP0 = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(p2, _mm_slli_epi16(_mm_add_epi16(p1, pq0), 1)), q1), four), 3);
    const __m128i sP1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(p2, p1), pq0), two), 2);
    const __m128i sP2 = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(p3, 1), _mm_add_epi16(_mm_slli_epi16(p2, 1), p2)),
                                    _mm_add_epi16(p1, pq0)),
                      four),
        3);
    const __m128i sQ0 = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(q2, _mm_slli_epi16(_mm_add_epi16(q1, pq0), 1)), p1), four), 3);
    const __m128i sQ1 = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(_mm_add_epi16(q2, q1), pq0), two), 2);
    const __m128i sQ2 = _mm_srli_epi16(
        _mm_add_epi16(_mm_add_epi16(_mm_add_epi16(_mm_slli_epi16(q3, 1), _mm_add_epi16(_mm_slli_epi16(q2, 1), q2)),
                                    _mm_add_epi16(q1, pq0)),
                      four),
        3);
    // Three outcomes per lane, strongest first: long filter, short filter, or the old sample where
    // the edge tests failed.
    out[2][h] = select16(sp, sP0, select16(on, weakP0, p0));
    out[1][h] = select16(sp, sP1, p1);
    out[0][h] = select16(sp, sP2, p2);
    out[3][h] = select16(sq, sQ0, select16(on, weakQ0, q0));
    out[4][h] = select16(sq, sQ1, q1);
    out[5][h] = select16(sq, sQ2, q2);
  }
  if (kChroma) {
    store16(e.row[3], out[2][0], out[2][1]);
    store16(e.row[4], out[3][0], out[3][1]);
    return;
  }
  // out starts at p2, which is row 1; rows 0 and 7 (p3, q3) are only read.
  for (int r = 0; r < 6; ++r) store16(e.row[1 + r], out[r][0], out[r][1]);
#else
  for (int i = 0; i < 16; ++i) {
    const int p3 = e.row[0][i], p2 = e.row[1][i], p1 = e.row[2][i], p0 = e.row[3][i];
    const int q0 = e.row[4][i], q1 = e.row[5][i], q2 = e.row[6][i], q3 = e.row[7][i];
    const bool on = absInt(p0 - q0) < alpha && absInt(p1 - p0) < beta && absInt(q1 - q0) < beta;
    if (kChroma) {
      e.row[3][i] = uint8_t(on ? (2 * p1 + p0 + q1 + 2) >> 2 : p0);
      e.row[4][i] = uint8_t(on ? (2 * q1 + q0 + p1 + 2) >> 2 : q0);
      continue;
    }
    const bool small = absInt(p0 - q0) < ((alpha >> 2) + 2);
    const bool sp = on && small && absInt(p2 - p0) < beta, sq = on && small && absInt(q2 - q0) < beta;
    const int weakP0 = (2 * p1 + p0 + q1 + 2) >> 2, weakQ0 = (2 * q1 + q0 + p1 + 2) >> 2;
    e.row[3][i] = uint8_t(sp ? (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3 : on ? weakP0 : p0);
    e.row[2][i] = uint8_t(sp ? (p2 + p1 + p0 + q0 + 2) >> 2 : p1);
    e.row[1][i] = uint8_t(sp ? (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3 : p2);
    e.row[4][i] = uint8_t(sq ? (p1 + 2 * p0 + 2 * q0 + 2 * q1 + q2 + 4) >> 3 : on ? weakQ0 : q0);
    e.row[5][i] = uint8_t(sq ? (p0 + q0 + q1 + q2 + 2) >> 2 : q1);
    e.row[6][i] = uint8_t(sq ? (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3 : q2);
  }
#endif
}

}  // namespace

// Filters the macroblocks with raster addresses first to end - 1 in place. Each one handles its
// left and top edges and its inner ones, changing up to three luma samples inside the neighbours
// to the left and above. Later edges read samples changed by earlier ones, so macroblocks must be
// filtered in ascending order, and the types, vectors and counts of the whole picture area
// involved must be in place before.
void deblockMacroblocks(State& s, int first, int end) {
  Picture& cur = s.pics[s.current];
  const int pitch = s.pitch;
  // One quantizer for luma and one for chroma serve every macroblock of the call. The table index
  // is raised by 4 and held at 51: a qp of 30 looks up entry 34, a qp of 50 entry 51.
  const int ia = std::min(51, s.qp + 4), ic = std::min(51, s.qpc + 4);
  const int alpha = kAlpha[ia], beta = kBeta[ia], ca = kAlpha[ic], cb = kBeta[ic];
  EdgeLanes lanes;
  alignas(16) uint8_t bsLane[16], tcLane[16];
  // tc0 by boundary strength 0..3 (0 where nothing is filtered).
  const uint8_t tcOf[4] = {0, kTc0[ia][0], kTc0[ia][1], kTc0[ia][2]};
  const uint8_t tcOfChroma[4] = {0, kTc0[ic][0], kTc0[ic][1], kTc0[ic][2]};
  for (int addr = first; addr < end; ++addr) {
    const int mx = addr % s.mbW, my = addr / s.mbW;
    uint8_t strengths[2][4][4];
    const unsigned edges = macroblockStrengths(s, mx, my, strengths);
    // The order affects the result: horizontal edges are filtered on samples that the vertical
    // edges have already changed.
    for (int dir = 0; dir < 2; ++dir) {  // vertical edges, then horizontal edges
      for (int e = 0; e < 4; ++e) {
        // Skips edges without any strength, among them the picture's left and top borders, where
        // no samples exist on the p side.
        if (!(edges & (1u << (dir * 4 + e)))) continue;
        const uint8_t* bS = strengths[dir][e];
        // Strength 4 comes only on a macroblock edge beside an intra macroblock, where every line has it.
        const bool strong = bS[0] == 4;
        // The lane filters handle either strength 4 throughout or strengths below 4 throughout. A
        // mixture goes line by line through filterLine, which takes the strength for each line.
        bool uniform = true;
        for (int k = 1; k < 4; ++k) uniform = uniform && (bS[k] == 4) == strong;
        // Luma: 16 lines across the edge.
        uint8_t* base = cur.origin[0] + long(my) * 16 * pitch + mx * 16;
        uint8_t* q0 = dir == 0 ? base + e * 4 : base + long(e) * 4 * pitch;
        const int lineStep = dir == 0 ? pitch : 1, step = dir == 0 ? 1 : pitch;
        if (!uniform) {
          for (int i = 0; i < 16; ++i) {
            const int b = bS[i >> 2];
            if (b != 0) filterLine(q0 + long(i) * lineStep, step, b, alpha, beta, b < 4 ? kTc0[ia][b - 1] : 0, false);
          }
        } else {
          uint8_t* line[16];
          if (dir == 0) {
            for (int i = 0; i < 16; ++i) line[i] = q0 + long(i) * pitch - 4;
            gatherColumns(lanes, line);
          } else {
            gatherRows(lanes, q0, pitch, 16, 0);
          }
          // Lanes of strength 0 and lanes that fail the tests keep their samples: with none left, nothing is
          // filtered or written back.
          unsigned filtered = lanesToFilter(lanes, alpha, beta);
          if (!strong)
            for (int k = 0; k < 4; ++k)
              if (bS[k] == 0) filtered &= ~(0xFu << (4 * k));
          if (filtered != 0) {
            if (strong) {
              filterStrong<false>(lanes, alpha, beta);
            } else {
              for (int k = 0; k < 4; ++k) {
                // Strength and clipping value are spread from blocks to lanes, as filterNormal
                // reads one of each per line.
                std::memset(bsLane + 4 * k, bS[k], 4);
                std::memset(tcLane + 4 * k, tcOf[bS[k]], 4);
              }
              filterNormal<false>(lanes, bsLane, tcLane, alpha, beta);
            }
            // Only rows the filter can change go back: p2 to q2 for the strong filter, p1 to q1
            // for the normal one. Columns are transposed back whole, so there the range makes no
            // difference.
            if (dir == 0)
              scatterColumns(lanes, line);
            else
              scatterRows(lanes, q0, pitch, 16, 0, strong ? 1 : 2, strong ? 6 : 5);
          }
        }
        if (e & 1) continue;  // chroma edges follow luma edges 0 and 8
        // Chroma: 8 lines of each plane, Cb in lanes 0-7 and Cr in lanes 8-15.
        uint8_t* cq0[2];
        for (int c = 0; c < 2; ++c) {
          uint8_t* cbase = cur.origin[1 + c] + long(my) * 8 * pitch + mx * 8;
          // Edge 2 is at luma sample 8, which is chroma sample 4, hence the factor 2. Chroma has
          // no strengths of its own and uses those of the luma edge.
          cq0[c] = dir == 0 ? cbase + e * 2 : cbase + long(e) * 2 * pitch;
        }
        if (!uniform) {
          for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 8; ++i) {
              // Eight chroma lines share four strengths, two lines to each.
              const int b = bS[i >> 1];
              if (b != 0) filterLine(cq0[c] + long(i) * lineStep, step, b, ca, cb, b < 4 ? kTc0[ic][b - 1] : 0, true);
            }
          continue;
        }
        uint8_t* cline[16];
        if (dir == 0) {
          // Lanes 0 to 7 take the lines of the first plane and 8 to 15 those of the second, so one
          // filter call serves both.
          for (int i = 0; i < 16; ++i) cline[i] = cq0[i >> 3] + long(i & 7) * pitch - 4;
          gatherColumns(lanes, cline);
        } else {
          for (int c = 0; c < 2; ++c) gatherRows(lanes, cq0[c], pitch, 8, c * 8);
        }
        unsigned filtered = lanesToFilter(lanes, ca, cb);
        if (!strong)
          for (int k = 0; k < 4; ++k)
            if (bS[k] == 0) filtered &= ~(0x0303u << (2 * k));
        if (filtered == 0) continue;
        if (strong) {
          filterStrong<true>(lanes, ca, cb);
        } else {
          for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 2; ++c) {
              std::memset(bsLane + 8 * c + 2 * k, bS[k], 2);
              std::memset(tcLane + 8 * c + 2 * k, tcOfChroma[bS[k]], 2);
            }
          filterNormal<true>(lanes, bsLane, tcLane, ca, cb);
        }
        if (dir == 0)
          scatterColumns(lanes, cline);
        else
          for (int c = 0; c < 2; ++c) scatterRows(lanes, cq0[c], pitch, 8, c * 8, 3, 4);
      }
    }
  }
}

// Repeats the edge samples around all three planes, 16 deep for luma and 8 for chroma, so mcLuma
// and mcChroma can read slightly outside the picture in place. It must run after the last change
// to the picture, deblocking included, and before the picture serves as reference; otherwise the
// border differs from the edge it repeats.
void extendBorders(State& s, Picture& p) {
  const int pitch = s.pitch;
  for (int c = 0; c < 3; ++c) {
    const int w = c == 0 ? s.width : s.width / 2, h = c == 0 ? s.height : s.height / 2, m = c == 0 ? 16 : 8;
    uint8_t* o = p.origin[c];
    for (int y = 0; y < h; ++y) {
      uint8_t* row = o + long(y) * pitch;
      // The sides are filled before the rows above and below are made, since those are copied at
      // full width from the first and last row. The corners thus get the corner samples without a
      // step of their own.
      std::memset(row - m, row[0], size_t(m));
      std::memset(row + w, row[w - 1], size_t(m));
    }
    for (int y = 1; y <= m; ++y) {
      std::memcpy(o - long(y) * pitch - m, o - m, size_t(w + 2 * m));
      // Row h - 1 + y for y from 1 to m lies just below the picture; source and target rows never
      // overlap as long as the pitch covers w + 2 * m.
      std::memcpy(o + long(h - 1 + y) * pitch - m, o + long(h - 1) * pitch - m, size_t(w + 2 * m));
    }
  }
}

}  // namespace qedc04
