// Reconstruction of one macroblock (intra prediction, motion compensation, inverse transforms) and the
// in-loop deblocking filter.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "QEDC04/decoder.h"
#include "QEDC04/tables.h"

namespace qedc04 {
namespace {

constexpr uint8_t kRasterOfBlk[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

inline int avg(int a, int b) { return (a + b + 1) >> 1; }

// Adds a 4x4 residual: nothing, a DC-only term, or the full inverse transform.
void addResidual(uint8_t* dst, int pitch, const int32_t* c) {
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
    const int r[4] = {e + h, f + g, f - g, e - h};
    for (int i = 0; i < 4; ++i) dst[i * pitch + j] = clip255(dst[i * pitch + j] + ((r[i] + 32) >> 6));
  }
}

// Neighbour samples of a block: top[-1..15] (top[-1] the corner) and left[0..15].
struct Edges {
  int topBuf[17], left[16];
  int* top = topBuf + 1;
  bool hasTop = false, hasLeft = false, hasCorner = false;
};

void intra4x4(uint8_t* dst, int pitch, int mode, const Edges& e) {
  const int* T = e.top;  // T[-1] is the corner, T[0..7] above and above right
  const int* L = e.left;
  auto Lc = [&](int y) { return y < 0 ? T[-1] : L[y]; };
  int p[4][4];
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      int v = 128;
      switch (mode) {
        case 0:
          v = T[x];
          break;
        case 1:
          v = L[y];
          break;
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
          v = (x == 3 && y == 3) ? (T[6] + 3 * T[7] + 2) >> 2 : (T[x + y] + 2 * T[x + y + 1] + T[x + y + 2] + 2) >> 2;
          break;
        case 4:
          if (x > y)
            v = (T[x - y - 2] + 2 * T[x - y - 1] + T[x - y] + 2) >> 2;
          else if (x < y)
            v = (Lc(y - x - 2) + 2 * Lc(y - x - 1) + Lc(y - x) + 2) >> 2;
          else
            v = (T[0] + 2 * T[-1] + L[0] + 2) >> 2;
          break;
        case 5: {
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
          if ((y & 1) == 0)
            v = avg(T[x + (y >> 1)], T[x + (y >> 1) + 1]);
          else
            v = (T[x + (y >> 1)] + 2 * T[x + (y >> 1) + 1] + T[x + (y >> 1) + 2] + 2) >> 2;
          break;
        case 8: {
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
    const int half = n / 2;
    int H = 0, V = 0;
    for (int i = 0; i < half; ++i) {
      H += (i + 1) * (T[half + i] - T[half - 2 - i]);
      V += (i + 1) * (L[half + i] - (half - 2 - i < 0 ? T[-1] : L[half - 2 - i]));
    }
    const int a = 16 * (L[n - 1] + T[n - 1]);
    const int b = n == 16 ? (5 * H + 32) >> 6 : (34 * H + 32) >> 6;
    const int c = n == 16 ? (5 * V + 32) >> 6 : (34 * V + 32) >> 6;
    const int mid = half - 1;
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x) dst[y * pitch + x] = clip255((a + b * (x - mid) + c * (y - mid) + 16) >> 5);
  } else if (n == 16) {
    int v = 128;
    int st = 0, sl = 0;
    for (int i = 0; i < 16; ++i) st += T[i], sl += L[i];
    if (e.hasTop && e.hasLeft)
      v = (st + sl + 16) >> 5;
    else if (e.hasLeft)
      v = (sl + 8) >> 4;
    else if (e.hasTop)
      v = (st + 8) >> 4;
    for (int y = 0; y < 16; ++y) std::memset(dst + y * pitch, v, 16);
  } else {  // chroma DC, per 4x4 block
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
  for (int i = 0; i < topCount; ++i) e->top[i] = 128;
  for (int i = 0; i < n; ++i) e->left[i] = 128;
  e->top[-1] = 128;
  if (hasTop) {
    for (int i = 0; i < n; ++i) e->top[i] = dst[-pitch + i];
    for (int i = n; i < topCount; ++i) e->top[i] = hasTopRight ? dst[-pitch + i] : e->top[n - 1];
  }
  if (hasLeft)
    for (int i = 0; i < n; ++i) e->left[i] = dst[i * pitch - 1];
  if (hasCorner) e->top[-1] = dst[-pitch - 1];
}

// Luma motion compensation of a w x h block at picture position (px, py): the 6-tap filter and the
// quarter-sample averages over a window whose coordinates are clamped into the picture (the nearest edge
// sample stands in for anything outside it).
void mcLuma(const State& s, const uint8_t* ref, uint8_t* dst, int px, int py, int w, int h, int mvx, int mvy) {
  const int pitch = s.pitch;
  const int xi = px + (mvx >> 2), yi = py + (mvy >> 2), xf = mvx & 3, yf = mvy & 3;
  // win holds integer samples from (xi - 2, yi - 2): G(x, y) = win[y + 2][x + 2].
  uint8_t win[21][24];
  const int ww = w + 5, wh = h + 5;
  if (xi - 2 >= 0 && yi - 2 >= 0 && xi + w + 3 <= s.width && yi + h + 3 <= s.height) {
    for (int y = 0; y < wh; ++y) std::memcpy(win[y], ref + long(yi + y - 2) * pitch + xi - 2, size_t(ww));
  } else {
    for (int y = 0; y < wh; ++y) {
      const uint8_t* row = ref + long(std::clamp(yi + y - 2, 0, s.height - 1)) * pitch;
      for (int x = 0; x < ww; ++x) win[y][x] = row[std::clamp(xi + x - 2, 0, s.width - 1)];
    }
  }
  if (xf == 0 && yf == 0) {
    for (int y = 0; y < h; ++y) std::memcpy(dst + y * pitch, &win[y + 2][2], size_t(w));
    return;
  }
  auto tap = [](int a, int b, int c, int d, int e, int f) { return a - 5 * b + 20 * c + 20 * d - 5 * e + f; };
  // Unrounded horizontal half samples b1 at (x, y) for y in -2..h+2, x in 0..w; vertical ones h1 for
  // y in 0..h-1, x in 0..w.
  int b1[21][17], h1[16][17];
  const bool needB = xf != 0 || yf != 0, needH = yf != 0 || xf != 0;
  if (needB)
    for (int y = 0; y < wh; ++y) {
      const uint8_t* r = win[y];
      for (int x = 0; x <= w; ++x) b1[y][x] = tap(r[x], r[x + 1], r[x + 2], r[x + 3], r[x + 4], r[x + 5]);
    }
  if (needH)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x <= w; ++x)
        h1[y][x] = tap(win[y][x + 2], win[y + 1][x + 2], win[y + 2][x + 2], win[y + 3][x + 2], win[y + 4][x + 2],
                       win[y + 5][x + 2]);
  auto G = [&](int x, int y) { return int(win[y + 2][x + 2]); };
  auto bH = [&](int x, int y) { return int(clip255((b1[y + 2][x] + 16) >> 5)); };
  auto hV = [&](int x, int y) { return int(clip255((h1[y][x] + 16) >> 5)); };
  auto jC = [&](int x, int y) {
    return int(
        clip255((tap(b1[y][x], b1[y + 1][x], b1[y + 2][x], b1[y + 3][x], b1[y + 4][x], b1[y + 5][x]) + 512) >> 10));
  };
  const int pos = yf * 4 + xf;
  for (int y = 0; y < h; ++y) {
    uint8_t* out = dst + y * pitch;
    for (int x = 0; x < w; ++x) {
      int v;
      switch (pos) {
        case 1:
          v = avg(G(x, y), bH(x, y));
          break;
        case 2:
          v = bH(x, y);
          break;
        case 3:
          v = avg(bH(x, y), G(x + 1, y));
          break;
        case 4:
          v = avg(G(x, y), hV(x, y));
          break;
        case 5:
          v = avg(bH(x, y), hV(x, y));
          break;
        case 6:
          v = avg(bH(x, y), jC(x, y));
          break;
        case 7:
          v = avg(bH(x, y), hV(x + 1, y));
          break;
        case 8:
          v = hV(x, y);
          break;
        case 9:
          v = avg(hV(x, y), jC(x, y));
          break;
        case 10:
          v = jC(x, y);
          break;
        case 11:
          v = avg(jC(x, y), hV(x + 1, y));
          break;
        case 12:
          v = avg(hV(x, y), G(x, y + 1));
          break;
        case 13:
          v = avg(hV(x, y), bH(x, y + 1));
          break;
        case 14:
          v = avg(jC(x, y), bH(x, y + 1));
          break;
        default:
          v = avg(hV(x + 1, y), bH(x, y + 1));
          break;
      }
      out[x] = uint8_t(v);
    }
  }
}

void mcChroma(const State& s, const uint8_t* ref, uint8_t* dst, int cx, int cy, int w, int h, int mvx, int mvy) {
  const int pitch = s.pitch, cw = s.width / 2, ch = s.height / 2;
  const int xi = cx + (mvx >> 3), yi = cy + (mvy >> 3), xf = mvx & 7, yf = mvy & 7;
  int win[9][9];
  for (int y = 0; y < h + 1; ++y) {
    const uint8_t* row = ref + long(std::clamp(yi + y, 0, ch - 1)) * pitch;
    for (int x = 0; x < w + 1; ++x) win[y][x] = row[std::clamp(xi + x, 0, cw - 1)];
  }
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      dst[y * pitch + x] = uint8_t(((8 - xf) * (8 - yf) * win[y][x] + xf * (8 - yf) * win[y][x + 1] +
                                    (8 - xf) * yf * win[y + 1][x] + xf * yf * win[y + 1][x + 1] + 32) >>
                                   6);
}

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
      coeff[0] = int32_t((int64_t(f[b]) * scale) >> 7);
      addResidual(plane[c] + (b >> 1) * 4 * s.pitch + (b & 1) * 4, s.pitch, coeff);
    }
  }
}

}  // namespace

void reconstruct(State& s, const Macroblock& mb, int mbX, int mbY) {
  Picture& cur = s.pics[s.current];
  const int pitch = s.pitch;
  uint8_t* Y = cur.origin[0] + long(mbY) * 16 * pitch + mbX * 16;
  uint8_t* C[2] = {cur.origin[1] + long(mbY) * 8 * pitch + mbX * 8, cur.origin[2] + long(mbY) * 8 * pitch + mbX * 8};
  const bool left = mbX > 0, top = mbY > 0;
  if (isIntra(mb.type)) {
    for (int c = 0; c < 2; ++c) {
      Edges e;
      gatherEdges(C[c], pitch, 8, 8, left, top, left && top, false, &e);
      static constexpr int kChromaMode[4] = {2, 1, 0, 3};  // DC, horizontal, vertical, plane
      intraSquare(C[c], pitch, 8, kChromaMode[mb.chromaMode & 3], e);
    }
    if (mb.type == kI4x4) {
      for (int blk = 0; blk < 16; ++blk) {
        const int r = kRasterOfBlk[blk], bx = r & 3, by = r >> 2;
        uint8_t* dst = Y + by * 4 * pitch + bx * 4;
        const bool l = bx > 0 || left, t = by > 0 || top;
        bool tr;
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
        coeff[0] = int32_t((int64_t(f[r]) * scale + 128) >> 8);
        addResidual(Y + (r >> 2) * 4 * pitch + (r & 3) * 4, pitch, coeff);
      }
    }
  } else {
    const int refIdx = s.reference >= 0 ? s.reference : 1 - s.current;
    const Picture& ref = s.pics[refIdx];
    // Partitions as (x, y, w, h) in 4x4 units; every 4x4 block of a partition shares its vector.
    static constexpr int kParts[4][4][4] = {{{0, 0, 4, 4}},
                                            {{0, 0, 4, 2}, {0, 2, 4, 2}},
                                            {{0, 0, 2, 4}, {2, 0, 2, 4}},
                                            {{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 2, 2}}};
    const int kind = mb.type == kP16x8 ? 1 : mb.type == kP8x16 ? 2 : mb.type == kP8x8 ? 3 : 0;
    const int count = kind == 0 ? 1 : kind == 3 ? 4 : 2;
    for (int p = 0; p < count; ++p) {
      const int* q = kParts[kind][p];
      const int mvx = mb.mv[q[1] * 4 + q[0]][0], mvy = mb.mv[q[1] * 4 + q[0]][1];
      mcLuma(s, ref.origin[0], Y + q[1] * 4 * pitch + q[0] * 4, mbX * 16 + q[0] * 4, mbY * 16 + q[1] * 4, q[2] * 4,
             q[3] * 4, mvx, mvy);
      for (int c = 0; c < 2; ++c)
        mcChroma(s, ref.origin[1 + c], C[c] + q[1] * 2 * pitch + q[0] * 2, mbX * 8 + q[0] * 2, mbY * 8 + q[1] * 2,
                 q[2] * 2, q[3] * 2, mvx, mvy);
    }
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
  if (!(std::abs(p0 - q0) < alpha && std::abs(p1 - p0) < beta && std::abs(q1 - q0) < beta)) return;
  if (chroma) {
    if (bS < 4) {
      const int tc = tc0 + 1;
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
    const int tc = tc0 + (ap < beta) + (aq < beta);
    const int d = std::clamp((((q0 - p0) << 2) + (p1 - q1) + 4) >> 3, -tc, tc);
    P[0] = clip255(p0 + d);
    q0p[0] = clip255(q0 - d);
    if (ap < beta) P[-step] = uint8_t(p1 + std::clamp((p2 + ((p0 + q0 + 1) >> 1) - (p1 << 1)) >> 1, -tc0, tc0));
    if (aq < beta) q0p[step] = uint8_t(q1 + std::clamp((q2 + ((p0 + q0 + 1) >> 1) - (q1 << 1)) >> 1, -tc0, tc0));
    return;
  }
  const int p3 = P[-3 * step], q3 = q0p[3 * step];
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

int strength(const State& s, int pbx, int pby, int qbx, int qby, bool mbEdge) {
  const int bw = s.mbW * 4;
  const uint8_t tp = s.mbType[size_t(pby / 4) * s.mbW + pbx / 4], tq = s.mbType[size_t(qby / 4) * s.mbW + qbx / 4];
  if (isIntra(tp) || isIntra(tq)) return mbEdge ? 4 : 3;
  const size_t ip = size_t(pby) * bw + pbx, iq = size_t(qby) * bw + qbx;
  if (s.lumaCount[ip] != 0 || s.lumaCount[iq] != 0) return 2;
  if (std::abs(s.mv[ip * 2] - s.mv[iq * 2]) >= 4 || std::abs(s.mv[ip * 2 + 1] - s.mv[iq * 2 + 1]) >= 4) return 1;
  return 0;
}

}  // namespace

void deblockPicture(State& s, int count) {
  Picture& cur = s.pics[s.current];
  const int pitch = s.pitch;
  const int ia = std::min(51, s.qp + 4), ic = std::min(51, s.qpc + 4);
  for (int addr = 0; addr < count; ++addr) {
    const int mx = addr % s.mbW, my = addr / s.mbW;
    const bool intraMb = isIntra(s.mbType[size_t(addr)]);
    for (int dir = 0; dir < 2; ++dir) {  // vertical edges, then horizontal edges
      for (int e = 0; e < 4; ++e) {
        if (e == 0 && (dir == 0 ? mx == 0 : my == 0)) continue;
        int bS[4];
        bool any = false;
        for (int k = 0; k < 4; ++k) {
          if (intraMb) {  // every edge of an intra macroblock: 4 on its border, 3 inside
            bS[k] = e == 0 ? 4 : 3;
            any = true;
            continue;
          }
          const int qbx = mx * 4 + (dir == 0 ? e : k), qby = my * 4 + (dir == 0 ? k : e);
          const int pbx = dir == 0 ? qbx - 1 : qbx, pby = dir == 0 ? qby : qby - 1;
          bS[k] = strength(s, pbx, pby, qbx, qby, e == 0);
          any |= bS[k] != 0;
        }
        if (!any) continue;
        // Luma: 16 lines across the edge.
        const int alpha = kAlpha[ia], beta = kBeta[ia];
        uint8_t* base = cur.origin[0] + long(my) * 16 * pitch + mx * 16;
        for (int i = 0; i < 16; ++i) {
          const int b = bS[i >> 2];
          if (b == 0) continue;
          uint8_t* q0 = dir == 0 ? base + long(i) * pitch + e * 4 : base + long(e) * 4 * pitch + i;
          filterLine(q0, dir == 0 ? 1 : pitch, b, alpha, beta, b < 4 ? kTc0[ia][b - 1] : 0, false);
        }
        if (e & 1) continue;  // chroma edges follow luma edges 0 and 8
        const int ca = kAlpha[ic], cb = kBeta[ic];
        for (int c = 1; c < 3; ++c) {
          uint8_t* cbase = cur.origin[c] + long(my) * 8 * pitch + mx * 8;
          for (int i = 0; i < 8; ++i) {
            const int b = bS[i >> 1];
            if (b == 0) continue;
            uint8_t* q0 = dir == 0 ? cbase + long(i) * pitch + e * 2 : cbase + long(e) * 2 * pitch + i;
            filterLine(q0, dir == 0 ? 1 : pitch, b, ca, cb, b < 4 ? kTc0[ic][b - 1] : 0, true);
          }
        }
      }
    }
  }
}

void extendBorders(State& s, Picture& p) {
  const int pitch = s.pitch;
  for (int c = 0; c < 3; ++c) {
    const int w = c == 0 ? s.width : s.width / 2, h = c == 0 ? s.height : s.height / 2, m = c == 0 ? 16 : 8;
    uint8_t* o = p.origin[c];
    for (int y = 0; y < h; ++y) {
      uint8_t* row = o + long(y) * pitch;
      std::memset(row - m, row[0], size_t(m));
      std::memset(row + w, row[w - 1], size_t(m));
    }
    for (int y = 1; y <= m; ++y) {
      std::memcpy(o - long(y) * pitch - m, o - m, size_t(w + 2 * m));
      std::memcpy(o + long(h - 1 + y) * pitch - m, o + long(h - 1) * pitch - m, size_t(w + 2 * m));
    }
  }
}

}  // namespace qedc04
