#include "NPlayer/view/PictureDraw.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nplayer {

const float kPictureCoefficient[16] = {1.164384f, 1.164384f,  1.164384f, 0, 0,          -0.213249f, 2.112402f,  0,
                                       1.792741f, -0.532909f, 0,         0, -0.972945f, 0.301483f,  -1.133402f, 0};

namespace {

// The conversion in fixed point with 13 fraction bits, so that each weight fits 16 bits: an 8-bit channel is
// (the samples times their weights + the offset) >> 13, the offset holding the program's constant and the rounding.
struct Colour {
  int16_t y, cbG, cbB, crR, crG;
  int32_t offR, offG, offB;
};

const Colour& colour() {
  static const Colour c = [] {
    const float* k = kPictureCoefficient;
    auto weight = [](float v) { return int16_t(std::lround(double(v) * 8192.0)); };
    auto offset = [](float v) { return int32_t(std::lround((255.0 * double(v) + 0.5) * 8192.0)); };
    return Colour{weight(k[0]), weight(k[5]),  weight(k[6]),  weight(k[8]),
                  weight(k[9]), offset(k[12]), offset(k[13]), offset(k[14])};
  }();
  return c;
}

static_assert(std::endian::native == std::endian::little, "pixels are written as r | g << 8 | b << 16");

inline uint32_t clampByte(int32_t v) { return uint32_t(v < 0 ? 0 : v > 255 ? 255 : v); }

// The two source rows (each already blended across) that an output row of a plane is blended down from, and the
// weight of the second; weight 0 takes the first as it is.
struct RowPair {
  const uint8_t* top = nullptr;
  const uint8_t* bottom = nullptr;
  int weight = 0;
};

// The down blend of one sample, a + ((b - a) w + 128) >> 8 written as (a (256 - w) + b w + 128) >> 8, which stays
// within 16 unsigned bits.
inline int down(const RowPair& p, int i) {
  return p.weight == 0 ? p.top[i] : (p.top[i] * (256 - p.weight) + p.bottom[i] * p.weight + 128) >> 8;
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TV_PICTURE_AVX2 1
#define TV_AVX2 __attribute__((target("avx2")))
TV_AVX2 inline __m256i samples16(const RowPair& p, int at) {
  const __m256i a = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.top + at)));
  if (p.weight == 0) return a;
  const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p.bottom + at)));
  const __m256i sum = _mm256_add_epi16(_mm256_mullo_epi16(a, _mm256_set1_epi16(int16_t(256 - p.weight))),
                                       _mm256_mullo_epi16(b, _mm256_set1_epi16(int16_t(p.weight))));
  return _mm256_srli_epi16(_mm256_add_epi16(sum, _mm256_set1_epi16(128)), 8);
}

TV_AVX2 inline __m256i channel16(__m256i lo, __m256i hi, __m256i offset) {
  return _mm256_packs_epi32(_mm256_srai_epi32(_mm256_add_epi32(lo, offset), 13),
                            _mm256_srai_epi32(_mm256_add_epi32(hi, offset), 13));
}

// Sixteen pixels at a time where the processor has AVX2 (the same maths as below, lane by lane); returns how many
// pixels it converted.
TV_AVX2 int convertRowAvx2(const RowPair& yRows, const RowPair& cbRows, const RowPair& crRows, uint8_t* out,
                           int count) {
  const Colour& c = colour();
  const __m256i zero = _mm256_setzero_si256();
  const __m256i wR = _mm256_set1_epi32(int32_t(uint16_t(c.y)) | int32_t(uint32_t(uint16_t(c.crR)) << 16));
  const __m256i wG = _mm256_set1_epi32(int32_t(uint16_t(c.y)) | int32_t(uint32_t(uint16_t(c.cbG)) << 16));
  const __m256i wGcr = _mm256_set1_epi32(int32_t(uint16_t(c.crG)));
  const __m256i wB = _mm256_set1_epi32(int32_t(uint16_t(c.y)) | int32_t(uint32_t(uint16_t(c.cbB)) << 16));
  const __m256i oR = _mm256_set1_epi32(c.offR), oG = _mm256_set1_epi32(c.offG), oB = _mm256_set1_epi32(c.offB);
  int i = 0;
  for (; i + 16 <= count; i += 16) {
    // Samples in order; the unpacks below work within each 128-bit lane, and the packs put the order back.
    const __m256i y = samples16(yRows, i), cb = samples16(cbRows, i), cr = samples16(crRows, i);
    const __m256i ycrLo = _mm256_unpacklo_epi16(y, cr), ycrHi = _mm256_unpackhi_epi16(y, cr);
    const __m256i ycbLo = _mm256_unpacklo_epi16(y, cb), ycbHi = _mm256_unpackhi_epi16(y, cb);
    const __m256i crLo = _mm256_unpacklo_epi16(cr, zero), crHi = _mm256_unpackhi_epi16(cr, zero);
    const __m256i r = channel16(_mm256_madd_epi16(ycrLo, wR), _mm256_madd_epi16(ycrHi, wR), oR);
    const __m256i g = channel16(_mm256_add_epi32(_mm256_madd_epi16(ycbLo, wG), _mm256_madd_epi16(crLo, wGcr)),
                                _mm256_add_epi32(_mm256_madd_epi16(ycbHi, wG), _mm256_madd_epi16(crHi, wGcr)), oG);
    const __m256i b = channel16(_mm256_madd_epi16(ycbLo, wB), _mm256_madd_epi16(ycbHi, wB), oB);
    const __m256i rg = _mm256_packus_epi16(r, g);  // per lane: 8 r, then 8 g
    const __m256i rgPairs = _mm256_unpacklo_epi8(rg, _mm256_srli_si256(rg, 8));
    const __m256i b0Pairs = _mm256_unpacklo_epi8(_mm256_packus_epi16(b, zero), zero);
    const __m256i lo = _mm256_unpacklo_epi16(rgPairs, b0Pairs);  // pixels 0-3 and 8-11
    const __m256i hi = _mm256_unpackhi_epi16(rgPairs, b0Pairs);  // pixels 4-7 and 12-15
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * size_t(i)), _mm256_permute2x128_si256(lo, hi, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 4 * size_t(i) + 32), _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  return i;
}
#endif

// One output row: each plane's samples blended down, then converted to pixels (alpha 0).
void convertRow(const RowPair& yRows, const RowPair& cbRows, const RowPair& crRows, uint8_t* out, int count) {
  const Colour& c = colour();
  int i = 0;
#if defined(TV_PICTURE_AVX2)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = convertRowAvx2(yRows, cbRows, crRows, out, count);
#endif
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128(), half = _mm_set1_epi16(128);
  auto samples = [&](const RowPair& p, int at) {
    const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.top + at)), zero);
    if (p.weight == 0) return a;
    const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.bottom + at)), zero);
    const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, _mm_set1_epi16(int16_t(256 - p.weight))),
                                      _mm_mullo_epi16(b, _mm_set1_epi16(int16_t(p.weight))));
    return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
  };
  const __m128i wR = _mm_set1_epi32(int32_t(uint16_t(c.y)) | int32_t(uint32_t(uint16_t(c.crR)) << 16));
  const __m128i wG = _mm_set1_epi32(int32_t(uint16_t(c.y)) | int32_t(uint32_t(uint16_t(c.cbG)) << 16));
  const __m128i wGcr = _mm_set1_epi32(int32_t(uint16_t(c.crG)));
  const __m128i wB = _mm_set1_epi32(int32_t(uint16_t(c.y)) | int32_t(uint32_t(uint16_t(c.cbB)) << 16));
  const __m128i oR = _mm_set1_epi32(c.offR), oG = _mm_set1_epi32(c.offG), oB = _mm_set1_epi32(c.offB);
  for (; i + 8 <= count; i += 8) {
    const __m128i y = samples(yRows, i), cb = samples(cbRows, i), cr = samples(crRows, i);
    const __m128i ycrLo = _mm_unpacklo_epi16(y, cr), ycrHi = _mm_unpackhi_epi16(y, cr);
    const __m128i ycbLo = _mm_unpacklo_epi16(y, cb), ycbHi = _mm_unpackhi_epi16(y, cb);
    const __m128i crLo = _mm_unpacklo_epi16(cr, zero), crHi = _mm_unpackhi_epi16(cr, zero);
    const __m128i r = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ycrLo, wR), oR), 13),
                                      _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ycrHi, wR), oR), 13));
    const __m128i g = _mm_packs_epi32(
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ycbLo, wG), _mm_madd_epi16(crLo, wGcr)), oG), 13),
        _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(_mm_madd_epi16(ycbHi, wG), _mm_madd_epi16(crHi, wGcr)), oG), 13));
    const __m128i b = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ycbLo, wB), oB), 13),
                                      _mm_srai_epi32(_mm_add_epi32(_mm_madd_epi16(ycbHi, wB), oB), 13));
    const __m128i rg = _mm_packus_epi16(r, g);  // r0..r7 g0..g7, clamped to 0..255
    const __m128i rgPairs = _mm_unpacklo_epi8(rg, _mm_srli_si128(rg, 8));
    const __m128i b0Pairs = _mm_unpacklo_epi8(_mm_packus_epi16(b, zero), zero);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(i)), _mm_unpacklo_epi16(rgPairs, b0Pairs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * size_t(i) + 16), _mm_unpackhi_epi16(rgPairs, b0Pairs));
  }
#endif
  for (; i < count; ++i) {
    const int32_t y = down(yRows, i), cb = down(cbRows, i), cr = down(crRows, i);
    const uint32_t red = clampByte((y * c.y + cr * c.crR + c.offR) >> 13);
    const uint32_t green = clampByte((y * c.y + cb * c.cbG + cr * c.crG + c.offG) >> 13);
    const uint32_t blue = clampByte((y * c.y + cb * c.cbB + c.offB) >> 13);
    const uint32_t pixel = red | green << 8 | blue << 16;  // bytes r, g, b, a on a little-endian machine
    std::memcpy(out + 4 * size_t(i), &pixel, 4);
  }
}

// A chroma row of a picture drawn at its own size, blended across for output columns `from` .. `from + count - 1`
// of the quad: column 2i takes 3/4 of sample i and 1/4 of sample i - 1, column 2i + 1 3/4 of sample i and 1/4 of
// i + 1 (the weights 192 and 64 the sampler finds there, each blend rounded), the edge samples repeated.
void doubleAcross(const uint8_t* src, int size, int from, int count, uint8_t* out) {
  auto at = [&](int i) { return int(src[std::clamp(i, 0, size - 1)]); };
  int j = from;
  const int end = from + count;
  auto one = [&](int k) {
    const int i = k >> 1;
    out[k - from] = uint8_t((k & 1) == 0 ? (at(i - 1) + 3 * at(i) + 2) >> 2 : (3 * at(i) + at(i + 1) + 2) >> 2);
  };
  // Up to an even column with a sample before it, one by one.
  while (j < end && (j < 2 || (j & 1) != 0)) one(j++);
#if defined(__SSE2__)
  // Sixteen columns from eight samples, while the sample after the eighth lies in the row.
  const __m128i zero = _mm_setzero_si128(), two = _mm_set1_epi16(2);
  while (j + 16 <= end && (j >> 1) + 9 <= size) {
    const uint8_t* s = src + (j >> 1);
    const __m128i before = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s - 1)), zero);
    const __m128i here = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s)), zero);
    const __m128i after = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + 1)), zero);
    const __m128i three = _mm_add_epi16(_mm_add_epi16(here, here), here);
    const __m128i even = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(before, three), two), 2);
    const __m128i odd = _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(after, three), two), 2);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + (j - from)),
                     _mm_packus_epi16(_mm_unpacklo_epi16(even, odd), _mm_unpackhi_epi16(even, odd)));
    j += 16;
  }
#endif
  while (j < end) one(j++);
}

// The entries of output coordinates `from` .. `to` - 1 of a quad that starts at `start2` and spans `span2`
// (both in half pixels) over a plane `size` texels long. True when every weight is 0 and the texels run on one
// by one, so the samples are the plane's own bytes.
bool buildAxis(AxisEntry* out, int from, int to, int64_t start2, int64_t span2, int size) {
  bool straight = true;
  for (int k = from; k < to; ++k) {
    const int64_t num = 2 * int64_t(k) + 1 - start2;
    const int64_t c = (num * size * 512 + span2) / (2 * span2) - 128;  // num > 0, so the division rounds
    const int64_t whole = c >> 8;
    AxisEntry& e = out[k - from];
    e.first = int32_t(std::clamp<int64_t>(whole, 0, size - 1));
    e.second = int32_t(std::clamp<int64_t>(whole + 1, 0, size - 1));
    e.weight = int32_t(c & 255);
    if (e.weight != 0 || (k > from && e.first != out[k - from - 1].first + 1)) straight = false;
  }
  return straight;
}

inline int blend(int a, int b, int w) { return a + (((b - a) * w + 128) >> 8); }

// One plane's samples for the output rows of a quad, across first, then down; a source row blended across is kept
// while the next output row still needs it.
class PlaneSampler {
 public:
  // `doubledFrom` >= 0: the plane is half the quad's width and the quad's first output column is that column of
  // the doubled row.
  void begin(const uint8_t* plane, int pitch, int size, const AxisEntry* columns, int count, bool straight,
             int doubledFrom, uint8_t* lines) {
    plane_ = plane;
    pitch_ = pitch;
    size_ = size;
    columns_ = columns;
    count_ = count;
    straight_ = straight;
    doubledFrom_ = doubledFrom;
    line_[0] = lines;
    line_[1] = lines + count;
    cached_[0] = cached_[1] = -1;
  }

  // The source rows, blended across, of the output row whose source rows and weight `row` gives.
  RowPair rows(const AxisEntry& row) {
    const uint8_t* top = across(row.first);
    if (row.weight == 0 || row.first == row.second) return {top, top, 0};
    // Refills the slot that does not hold `top`.
    return {top, across(row.second), row.weight};
  }

 private:
  const uint8_t* across(int source) {
    const uint8_t* src = plane_ + size_t(source) * size_t(pitch_);
    if (straight_) return src + columns_[0].first;
    for (int s = 0; s < 2; ++s)
      if (cached_[s] == source) {
        last_ = source;
        return line_[s];
      }
    // Rows are asked in order: the slot not holding the row asked just before is the one to refill.
    const int slot = cached_[0] == last_ ? 1 : 0;
    uint8_t* out = line_[slot];
    if (doubledFrom_ >= 0) {
      doubleAcross(src, size_, doubledFrom_, count_, out);
    } else {
      for (int i = 0; i < count_; ++i) {
        const AxisEntry& c = columns_[i];
        out[i] = uint8_t(blend(src[c.first], src[c.second], c.weight));
      }
    }
    cached_[slot] = source;
    last_ = source;
    return out;
  }

  const uint8_t* plane_ = nullptr;
  int pitch_ = 0;
  int size_ = 0;
  int doubledFrom_ = -1;
  const AxisEntry* columns_ = nullptr;
  int count_ = 0;
  bool straight_ = false;
  uint8_t* line_[2] = {};
  int cached_[2] = {-1, -1};
  int last_ = -1;
};

}  // namespace

bool picturePlanesUsable(const PicturePlanes& pic) {
  const int cw = pic.width / 2, ch = pic.height / 2;
  return pic.y != nullptr && pic.cb != nullptr && pic.cr != nullptr && cw >= 1 && ch >= 1 && pic.yPitch >= pic.width &&
         pic.cbPitch >= cw && pic.crPitch >= cw;
}

bool drawPictureOnProcessor(const PixelTarget& target, const PixelViewport& vp, const PicturePlanes& pic, int viewCount,
                            PictureScratch& scratch) {
  if (!picturePlanesUsable(pic)) return false;
  const int cw = pic.width / 2, ch = pic.height / 2;
  if (target.pixels == nullptr || vp.width <= 0 || vp.height <= 0) return true;
  // Rows of the target the viewport covers (GL counts them from the bottom), and their rows within it from the top.
  const int64_t rowFrom = std::max<int64_t>(vp.y, 0),
                rowTo = std::min<int64_t>(int64_t(vp.y) + vp.height, target.height);
  if (rowFrom >= rowTo) return true;
  const int rows = int(rowTo - rowFrom);
  const int topInViewport = int(int64_t(vp.y) + vp.height - rowTo);  // the first covered row, counted from the top
  const int layerTop = int(target.height - rowTo);
  scratch.rows.resize(size_t(rows) * 2);
  AxisEntry* lumaRows = scratch.rows.data();
  AxisEntry* chromaRows = lumaRows + rows;
  buildAxis(lumaRows, topInViewport, topInViewport + rows, 0, 2 * int64_t(vp.height), pic.height);
  buildAxis(chromaRows, topInViewport, topInViewport + rows, 0, 2 * int64_t(vp.height), ch);

  const int quads = viewCount == 2 ? 2 : 1;
  for (int q = 0; q < quads; ++q) {
    // The quad's left and right edges in half pixels: the whole viewport, or its left or right half. A pixel is
    // covered when its centre lies on the left edge or inside.
    const int64_t left2 = 2 * int64_t(vp.x) + (quads == 2 && q == 1 ? vp.width : 0);
    const int64_t right2 = 2 * int64_t(vp.x) + (quads == 2 && q == 0 ? vp.width : 2 * int64_t(vp.width));
    // Pixel k is covered when left2 <= 2k + 1 < right2.
    auto firstCovered = [](int64_t edge2) {
      // The least k with 2k + 1 >= edge2.
      const int64_t n = edge2 - 1;
      return n >= 0 ? (n + 1) / 2 : -((-n) / 2);
    };
    const int64_t colFrom = std::max<int64_t>(firstCovered(left2), 0);
    const int64_t colTo = std::min<int64_t>(firstCovered(right2), target.width);
    if (colFrom >= colTo) continue;
    const int count = int(colTo - colFrom);
    scratch.columns.resize(size_t(count) * 2);
    AxisEntry* lumaCols = scratch.columns.data();
    AxisEntry* chromaCols = lumaCols + count;
    const int64_t span2 = right2 - left2;
    const bool lumaStraight = buildAxis(lumaCols, int(colFrom), int(colTo), left2, span2, pic.width);
    const bool chromaStraight = buildAxis(chromaCols, int(colFrom), int(colTo), left2, span2, cw);
    // A picture drawn at its own size (a quad as wide as the picture, on whole pixels) doubles its chroma rows.
    const int doubledFrom = span2 == 4 * int64_t(cw) && left2 % 2 == 0 ? int(colFrom - left2 / 2) : -1;
    scratch.lines.resize(size_t(count) * 6);
    PlaneSampler y, cb, cr;
    y.begin(pic.y, pic.yPitch, pic.width, lumaCols, count, lumaStraight, -1, scratch.lines.data());
    cb.begin(pic.cb, pic.cbPitch, cw, chromaCols, count, chromaStraight, doubledFrom,
             scratch.lines.data() + 2 * size_t(count));
    cr.begin(pic.cr, pic.crPitch, cw, chromaCols, count, chromaStraight, doubledFrom,
             scratch.lines.data() + 4 * size_t(count));
    for (int r = 0; r < rows; ++r) {
      const RowPair ys = y.rows(lumaRows[r]), cbs = cb.rows(chromaRows[r]), crs = cr.rows(chromaRows[r]);
      convertRow(ys, cbs, crs, target.pixels + 4 * (size_t(layerTop + r) * size_t(target.width) + size_t(colFrom)),
                 count);
    }
  }
  return true;
}

}  // namespace nplayer
