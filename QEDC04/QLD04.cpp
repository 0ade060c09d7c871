#include "QEDC04/QLD04.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "QEDC04/decoder.h"
#include "QEDC04/tables.h"

namespace qedc04 {
namespace {

// Reads bits most significant first from a frame followed by at least kPadding zero bytes; past the end of the
// frame it reads zeros and tells that it ran out.
class BitReader {
 public:
  static constexpr size_t kPadding = 8;
  BitReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t peek32() const {
    // Past the end every byte read is padding, so the position is held at the end instead of being checked.
    const size_t byte = std::min(pos_ >> 3, size_);
    uint64_t v;
    std::memcpy(&v, data_ + byte, 8);
    v = __builtin_bswap64(v);
    return uint32_t(v >> (32 - (pos_ & 7)));
  }
  uint32_t peek(int n) const { return n == 0 ? 0 : peek32() >> (32 - n); }
  void skip(int n) { pos_ += size_t(n); }
  uint32_t read(int n) {
    uint32_t v = peek(n);
    skip(n);
    return v;
  }
  uint32_t ue() {
    uint32_t v = peek32();
    if (v == 0) {  // 32 or more leading zeros: no valid code
      invalid_ = true;
      skip(32);
      return 0;
    }
    int zeros = __builtin_clz(v);
    if (zeros < 16) {  // the whole code is among the 32 bits seen
      skip(2 * zeros + 1);
      return (v >> (31 - 2 * zeros)) - 1;
    }
    skip(zeros + 1);
    return ((1u << zeros) | read(zeros)) - 1;
  }
  int32_t se() {
    uint32_t k = ue();
    return (k & 1) ? int32_t((k + 1) >> 1) : -int32_t(k >> 1);
  }
  void invalidate() { invalid_ = true; }
  // True once a read went past the end of the frame or met a code that cannot be.
  bool overrun() const { return invalid_ || pos_ > size_ * 8; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool invalid_ = false;
};

// Raster 4x4 position of luma4x4BlkIdx.
constexpr uint8_t kBlkToRaster[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};
constexpr uint8_t kRasterToBlk[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// residual_block_cavlc: the block's non-zero coefficients as levels and their scan positions (from `start`), in
// no particular order. Returns the total coefficient count from coeff_token; `ok` is false when the block was
// abandoned (nothing given).
int readBlock(BitReader& br, int nC, int start, int maxCoeff, int32_t* levels, uint8_t* positions, bool* ok) {
  *ok = true;
  // The code table by nC from -1 (chroma DC) to 16.
  static constexpr uint8_t kTableOfNc[18] = {4, 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3, 3};
  const TokenTable& table = gTables.coeffToken[kTableOfNc[nC + 1]];
  // coeff_token (at most 16 bits) and the trailing ones' signs (at most 3) from one look ahead.
  const uint32_t head = br.peek32(), bits = head >> 16;
  TokenEntry tok = table.first[bits >> 8];
  if (tok.len == 0 && table.sub[bits >> 8] != 0) tok = table.second[table.sub[bits >> 8] - 1][bits & 0xFF];
  if (tok.len == 0) {
    *ok = false;
    br.skip(16);
    return 0;
  }
  const int total = tok.totalCoeff, t1 = tok.trailingOnes;
  if (total == 0 || total > maxCoeff) {
    br.skip(tok.len);
    *ok = total == 0;
    return total;
  }
  int32_t level[16];
  int suffixLength = (total > 10 && t1 < 3) ? 1 : 0;
  if (t1 > 0) {  // their signs, one bit each
    const uint32_t signs = (head << tok.len) >> (32 - t1);
    for (int i = 0; i < t1; ++i) level[i] = (signs >> (t1 - 1 - i)) & 1 ? -1 : 1;
  }
  br.skip(tok.len + t1);
  for (int i = t1; i < total; ++i) {
    // level_prefix, the zeros before the next one bit (at most 15), and its suffix (at most 12 bits) from one look
    // ahead.
    const uint32_t ahead = br.peek32();
    const int zeros = ahead == 0 ? 32 : __builtin_clz(ahead);
    if (zeros > 15) {
      br.skip(16);
      *ok = false;
      return total;
    }
    const int prefix = zeros;
    int levelCode = (prefix << suffixLength);
    int suffixSize = 0;
    if (suffixLength > 0 || prefix >= 14)
      suffixSize = (prefix == 14 && suffixLength == 0) ? 4 : prefix >= 15 ? prefix - 3 : suffixLength;
    if (suffixSize > 0) levelCode += int((ahead << (zeros + 1)) >> (32 - suffixSize));
    br.skip(zeros + 1 + suffixSize);
    if (prefix >= 15 && suffixLength == 0) levelCode += 15;
    if (i == t1 && t1 < 3) levelCode += 2;
    level[i] = (levelCode % 2 == 0) ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
    if (suffixLength == 0) suffixLength = 1;
    if (std::abs(level[i]) > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  }
  // total_zeros (at most 9 bits) and the run_before codes (at most 11 each) through a 32-bit window that is moved
  // on when fewer than 11 bits of it are left.
  uint32_t window = br.peek32();
  int used = 0;
  int zerosLeft = 0;
  if (total < maxCoeff) {
    uint8_t e = maxCoeff == 4 ? gTables.totalZerosDc[total][window >> 29] : gTables.totalZeros[total][window >> 23];
    if (e == 0) {
      *ok = false;
      return total;
    }
    used = e >> 4;
    zerosLeft = e & 15;
  }
  if (zerosLeft + total > maxCoeff) {
    br.skip(used);
    *ok = false;
    return total;
  }
  // Coefficient i lies run_before(i) + 1 scan positions below coefficient i - 1; the first one as high as the
  // zeros allow. The last takes the zeros left.
  int pos = start + total + zerosLeft - 1;
  int i = 0;
  for (; i < total - 1 && zerosLeft > 0; ++i) {
    positions[i] = uint8_t(pos);
    levels[i] = level[i];
    if (used > 21) {
      br.skip(used);
      window = br.peek32();
      used = 0;
    }
    const uint32_t ahead = window << used;
    int run;
    if (zerosLeft <= 6) {  // every 3-bit look-up is a code
      const uint8_t e = gTables.runBeforeShort[zerosLeft][ahead >> 29];
      used += e >> 4;
      run = e & 15;
    } else {
      const uint16_t e = gTables.runBefore[7][ahead >> 21];
      if (e == 0 || (e & 15) > zerosLeft) {
        br.skip(used);
        *ok = false;
        return total;
      }
      used += e >> 4;
      run = e & 15;
    }
    zerosLeft -= run;
    pos -= run + 1;
  }
  br.skip(used);
  for (; i < total; ++i) {  // no zeros between the rest
    positions[i] = uint8_t(pos--);
    levels[i] = level[i];
  }
  return total;
}

struct Decoder {
  QLD04_DecodeParam head;  // first: the caller sees the decoder as its record
  State* state;
};

class FrameParser {
 public:
  FrameParser(State& s, BitReader& br, bool intraFrame) : s_(s), br_(br), intra_(intraFrame) {}

  // Parses macroblock (x, y) into mb; false when the frame cannot go on.
  bool parse(Macroblock& mb, int x, int y) {
    mbX_ = x;
    mbY_ = y;
    mbAddr_ = y * s_.mbW + x;
    mb.reset();
    if (!intra_) {
      if (skipRun_ < 0) {
        uint32_t run = br_.ue();
        if (br_.overrun()) return false;
        skipRun_ = run > uint32_t(s_.mbW * s_.mbH) ? s_.mbW * s_.mbH : int(run);
      }
      if (skipRun_ > 0) {
        --skipRun_;
        mb.type = kPSkip;
        predictSkip(mb);
        finish(mb);
        return true;
      }
      skipRun_ = -1;  // this macroblock is coded; a new run follows it
    }
    uint32_t type = br_.ue();
    if (!intra_) {
      if (type < 4) return parseInter(mb, int(type));
      type -= 4;
    }
    if (type > 24) return false;
    if (!parseIntra(mb, int(type))) return false;
    return !br_.overrun();
  }

 private:
  bool parseIntra(Macroblock& mb, int type) {
    if (type == 0) {
      mb.type = kI4x4;
      for (int blk = 0; blk < 16; ++blk) {
        const int r = kBlkToRaster[blk], bx = mbX_ * 4 + (r & 3), by = mbY_ * 4 + (r >> 2);
        const int bw = s_.mbW * 4;
        int pred;
        auto modeOf = [&](int nx, int ny) -> int {  // neighbour's mode, DC when it is not an intra 4x4 block
          int m = s_.i4Mode[size_t(ny) * bw + nx];
          return m < 0 ? 2 : m;
        };
        if (bx == 0 || by == 0)
          pred = 2;
        else
          pred = std::min(modeOf(bx - 1, by), modeOf(bx, by - 1));
        int mode = pred;
        if (br_.read(1) == 0) {
          int rem = int(br_.read(3));
          mode = rem < pred ? rem : rem + 1;
        }
        mb.i4Modes[r] = int8_t(mode);
        s_.i4Mode[size_t(by) * bw + bx] = int8_t(mode);  // later blocks of this macroblock predict from it
      }
    } else {
      mb.type = kI16x16;
      const int t = type - 1;
      mb.i16Mode = uint8_t(t % 4);
      mb.cbpChroma = uint8_t((t / 4) % 3);
      mb.cbpLuma = t >= 12 ? 15 : 0;
    }
    uint32_t chroma = br_.ue();
    if (chroma > 3) return false;
    mb.chromaMode = uint8_t(chroma);
    if (mb.type == kI4x4) {
      uint32_t code = br_.ue();
      if (code > 47) return false;
      int cbp = kCbpFromCode[code][0];
      mb.cbpLuma = uint8_t(cbp & 15);
      mb.cbpChroma = uint8_t(cbp >> 4);
    }
    for (int i = 0; i < 16; ++i) mb.mv[i][0] = mb.mv[i][1] = 0;
    return parseResidual(mb);
  }

  bool parseInter(Macroblock& mb, int type) {
    static constexpr uint8_t kTypes[4] = {kP16x16, kP16x8, kP8x16, kP8x8};
    mb.type = kTypes[type];
    // Partitions as (x, y, w, h) in 4x4 units within the macroblock.
    static constexpr int kParts[4][4][4] = {{{0, 0, 4, 4}},
                                            {{0, 0, 4, 2}, {0, 2, 4, 2}},
                                            {{0, 0, 2, 4}, {2, 0, 2, 4}},
                                            {{0, 0, 2, 2}, {2, 0, 2, 2}, {0, 2, 2, 2}, {2, 2, 2, 2}}};
    static constexpr int kCount[4] = {1, 2, 2, 4};
    for (int p = 0; p < kCount[type]; ++p) {
      const int* part = kParts[type][p];
      int mvp[2];
      predictMv(part[0], part[1], part[2], type, p, mvp);
      int dx = br_.se(), dy = br_.se();
      // Kept as 16 bits without a range limit; unsigned sums wrap instead of overflowing.
      int16_t mvx = int16_t(uint16_t(uint32_t(mvp[0]) + uint32_t(dx)));
      int16_t mvy = int16_t(uint16_t(uint32_t(mvp[1]) + uint32_t(dy)));
      setMv(mb, part, mvx, mvy);
    }
    uint32_t code = br_.ue();
    if (code > 47) return false;
    int cbp = kCbpFromCode[code][1];
    mb.cbpLuma = uint8_t(cbp & 15);
    mb.cbpChroma = uint8_t(cbp >> 4);
    if (!parseResidual(mb)) return false;
    finish(mb);
    return !br_.overrun();
  }

  void setMv(Macroblock& mb, const int* part, int16_t mvx, int16_t mvy) {
    const int bw = s_.mbW * 4;
    for (int y = part[1]; y < part[1] + part[3]; ++y)
      for (int x = part[0]; x < part[0] + part[2]; ++x) {
        mb.mv[y * 4 + x][0] = mvx;
        mb.mv[y * 4 + x][1] = mvy;
        size_t at = (size_t(mbY_ * 4 + y) * bw + mbX_ * 4 + x) * 2;
        s_.mv[at] = mvx;
        s_.mv[at + 1] = mvy;
        done_[y * 4 + x] = true;
      }
  }

  // A neighbouring 4x4 block at picture block coordinates: -2 not available, -1 intra (available), 0 inter.
  int neighbour(int bx, int by, int mv[2]) const {
    mv[0] = mv[1] = 0;
    const int bw = s_.mbW * 4;
    if (bx < 0 || by < 0 || bx >= bw || by >= s_.mbH * 4) return -2;
    const int addr = (by / 4) * s_.mbW + bx / 4;
    if (addr > mbAddr_) return -2;
    if (addr == mbAddr_ && !done_[(by & 3) * 4 + (bx & 3)]) return -2;
    if (addr != mbAddr_ && isIntra(s_.mbType[size_t(addr)])) return -1;
    size_t at = (size_t(by) * bw + bx) * 2;
    mv[0] = s_.mv[at];
    mv[1] = s_.mv[at + 1];
    return 0;
  }

  // Motion vector prediction for a partition at (px, py) of width pw (4x4 units in the macroblock).
  void predictMv(int px, int py, int pw, int type, int part, int out[2]) {
    const int bx = mbX_ * 4 + px, by = mbY_ * 4 + py;
    int mvA[2], mvB[2], mvC[2];
    int refA = neighbour(bx - 1, by, mvA);
    int refB = neighbour(bx, by - 1, mvB);
    int refC = neighbour(bx + pw, by - 1, mvC);
    if (refC == -2) refC = neighbour(bx - 1, by - 1, mvC);
    // Directional rules of 16x8 and 8x16 partitions.
    if (type == 1) {
      if (part == 0 && refB == 0) return copy(mvB, out);
      if (part == 1 && refA == 0) return copy(mvA, out);
    } else if (type == 2) {
      if (part == 0 && refA == 0) return copy(mvA, out);
      if (part == 1 && refC == 0) return copy(mvC, out);
    }
    median(refA, mvA, refB, mvB, refC, mvC, out);
  }

  static void copy(const int in[2], int out[2]) {
    out[0] = in[0];
    out[1] = in[1];
  }

  static void median(int refA, int* mvA, int refB, int* mvB, int refC, int* mvC, int out[2]) {
    if (refB == -2 && refC == -2 && refA != -2) {
      mvB = mvC = mvA;
      refB = refC = refA;
    }
    const int matches = (refA == 0) + (refB == 0) + (refC == 0);
    if (matches == 1) {
      const int* m = refA == 0 ? mvA : refB == 0 ? mvB : mvC;
      out[0] = m[0];
      out[1] = m[1];
      return;
    }
    for (int c = 0; c < 2; ++c) {
      int a = mvA[c], b = mvB[c], d = mvC[c];
      out[c] = std::max(std::min(a, b), std::min(std::max(a, b), d));
    }
  }

  void predictSkip(Macroblock& mb) {
    const int bx = mbX_ * 4, by = mbY_ * 4;
    int mvA[2], mvB[2], mvC[2];
    int refA = neighbour(bx - 1, by, mvA);
    int refB = neighbour(bx, by - 1, mvB);
    int out[2] = {0, 0};
    const bool zero = refA == -2 || refB == -2 || (refA == 0 && mvA[0] == 0 && mvA[1] == 0) ||
                      (refB == 0 && mvB[0] == 0 && mvB[1] == 0);
    if (!zero) {
      int refC = neighbour(bx + 4, by - 1, mvC);
      if (refC == -2) refC = neighbour(bx - 1, by - 1, mvC);
      median(refA, mvA, refB, mvB, refC, mvC, out);
    }
    static constexpr int kWhole[4] = {0, 0, 4, 4};
    setMv(mb, kWhole, int16_t(out[0]), int16_t(out[1]));
  }

  // Records what later macroblocks and the deblocking read of this one.
  void finish(Macroblock& mb) {
    if (mb.type == kPSkip) {  // no residual: clear the counts a previous frame left here
      clearCounts();
    }
    std::memset(done_, 0, sizeof(done_));
  }

  // The coefficient counts of this macroblock's blocks, 0.
  void clearCounts() {
    const int bw = s_.mbW * 4;
    for (int r = 0; r < 4; ++r) std::memset(&s_.lumaCount[size_t(mbY_ * 4 + r) * bw + mbX_ * 4], 0, 4);
    for (int c = 0; c < 2; ++c)
      for (int r = 0; r < 2; ++r) std::memset(&s_.chromaCount[c][size_t(mbY_ * 2 + r) * (bw / 2) + mbX_ * 2], 0, 2);
  }

  int lumaNc(int bx, int by) const {
    const int bw = s_.mbW * 4;
    const bool a = bx > 0, b = by > 0;
    const int na = a ? s_.lumaCount[size_t(by) * bw + bx - 1] : 0;
    const int nb = b ? s_.lumaCount[size_t(by - 1) * bw + bx] : 0;
    return a && b ? (na + nb + 1) >> 1 : a ? na : b ? nb : 0;
  }

  int chromaNc(int c, int bx, int by) const {
    const int bw = s_.mbW * 2;
    const bool a = bx > 0, b = by > 0;
    const int na = a ? s_.chromaCount[c][size_t(by) * bw + bx - 1] : 0;
    const int nb = b ? s_.chromaCount[c][size_t(by - 1) * bw + bx] : 0;
    return a && b ? (na + nb + 1) >> 1 : a ? na : b ? nb : 0;
  }

  // The block's coefficients into raster places, dequantised; `out` holds zeros before.
  void dequantBlock(const int32_t* levels, const uint8_t* positions, int count, int qp, int32_t* out) {
    const int* dq = s_.dequant[qp];
    for (int i = 0; i < count; ++i) {
      const int r = kZigzag4x4[positions[i]];
      out[r] = (levels[i] * dq[r] + 32) >> 6;
    }
  }

  bool parseResidual(Macroblock& mb) {
    const int bw = s_.mbW * 4;
    clearCounts();
    const bool i16 = mb.type == kI16x16;
    if (mb.cbpLuma == 0 && mb.cbpChroma == 0 && !i16) return true;
    bool ok;
    int32_t levels[16];
    uint8_t positions[16];
    if (i16) {
      const int n = readBlock(br_, lumaNc(mbX_ * 4, mbY_ * 4), 0, 16, levels, positions, &ok);
      if (ok)
        for (int i = 0; i < n; ++i) mb.lumaDc[kZigzag4x4[positions[i]]] = levels[i];
      mb.written |= 1u << 16;
    }
    for (int blk = 0; blk < 16; ++blk) {
      if (!(mb.cbpLuma & (1 << (blk >> 2)))) continue;
      const int r = kBlkToRaster[blk], bx = mbX_ * 4 + (r & 3), by = mbY_ * 4 + (r >> 2);
      int total = readBlock(br_, lumaNc(bx, by), i16 ? 1 : 0, i16 ? 15 : 16, levels, positions, &ok);
      s_.lumaCount[size_t(by) * bw + bx] = uint8_t(std::min(total, 16));
      mb.lumaCount[r] = uint8_t(std::min(total, 16));
      if (ok) dequantBlock(levels, positions, total, s_.qp, mb.luma[r]);
      mb.written |= 1u << r;
      if (br_.overrun()) return false;
    }
    if (mb.cbpChroma != 0) {
      for (int c = 0; c < 2; ++c) {
        const int n = readBlock(br_, -1, 0, 4, levels, positions, &ok);
        if (ok)
          for (int i = 0; i < n; ++i) mb.chromaDc[c][positions[i]] = levels[i];
        mb.written |= 1u << 25;
      }
    }
    if (mb.cbpChroma == 2) {
      for (int c = 0; c < 2; ++c)
        for (int b = 0; b < 4; ++b) {
          const int bx = mbX_ * 2 + (b & 1), by = mbY_ * 2 + (b >> 1);
          int total = readBlock(br_, chromaNc(c, bx, by), 1, 15, levels, positions, &ok);
          s_.chromaCount[c][size_t(by) * (bw / 2) + bx] = uint8_t(std::min(total, 16));
          if (ok) dequantBlock(levels, positions, total, s_.qpc, mb.chroma[c][b]);
          mb.written |= 1u << (17 + 4 * c + b);
          if (br_.overrun()) return false;
        }
    }
    return !br_.overrun();
  }

  State& s_;
  BitReader& br_;
  bool intra_;
  int skipRun_ = -1;  // -1: no run pending
  int mbX_ = 0, mbY_ = 0, mbAddr_ = 0;
  bool done_[16] = {};  // 4x4 blocks of the current macroblock whose vectors are known
};

void decodeFrame(Decoder* d) {
  State& s = *d->state;
  QLD04_DecodeParam& h = d->head;
  const int kind = h.nFrameType;
  if (kind == 3) return;
  const bool intra = kind == 1;
  s.current = intra ? 0 : (s.reference == 0 ? 1 : 0);
  Picture& cur = s.pics[s.current];
  h.pY = cur.origin[0];
  h.pU = cur.origin[1];
  h.pV = cur.origin[2];

  size_t length = (h.pData != nullptr && h.nDataLen > 0) ? size_t(h.nDataLen) : 0;
  if (h.pData == s.input.data()) length = std::min(length, s.input.size());  // never past our own buffer
  // The reader runs over a copy followed by zeros, so that it never needs to check where the frame ends. A frame
  // larger than any before whose copy cannot be had decodes as an empty one.
  if (s.frame.size() < length + BitReader::kPadding) {
    try {
      s.frame.resize(length + BitReader::kPadding);
    } catch (const std::bad_alloc&) {
      length = 0;
    }
  }
  if (length > 0) std::memcpy(s.frame.data(), h.pData, length);
  std::memset(s.frame.data() + length, 0, BitReader::kPadding);
  BitReader br(s.frame.data(), length);
  const int qp = 28 + br.se();
  int decoded = 0;
  if (!br.overrun() && qp >= 0 && qp <= 51) {
    s.qp = qp;
    s.qpc = kChromaQp[qp];
    std::fill(s.i4Mode.begin(), s.i4Mode.end(), int8_t(-1));
    FrameParser parser(s, br, intra);
    Macroblock mb;
    const bool deblock = qp > 15;
    int deblocked = 0;
    for (int y = 0; y < s.mbH; ++y) {
      for (int x = 0; x < s.mbW; ++x) {
        if (!parser.parse(mb, x, y)) goto done;  // a damaged frame stops here; the rest keeps old samples
        s.mbType[size_t(y) * s.mbW + x] = mb.type;
        if (!isIntra(mb.type)) {
          const int bw = s.mbW * 4;
          for (int r = 0; r < 16; ++r) s.i4Mode[size_t(y * 4 + (r >> 2)) * bw + x * 4 + (r & 3)] = -1;
        }
        reconstruct(s, mb, x, y);
        ++decoded;
      }
      // The row above is final now; filtered while its samples are still in the cache.
      if (deblock && y > 0) {
        deblockMacroblocks(s, deblocked, y * s.mbW);
        deblocked = y * s.mbW;
      }
    }
  done:
    if (deblock) deblockMacroblocks(s, deblocked, decoded);
  }
  if (kind != 4) {
    s.reference = s.current;
    extendBorders(s, cur);
  }
}

}  // namespace
}  // namespace qedc04

using qedc04::Decoder;
using qedc04::State;

extern "C" {

int QLD04_DecodeInit() { return qedc04::buildTables(); }

QLD04_DecodeParam* QLD04_DecodeOpen(QLD04_DecodeParam* param) {
  // The tables are normally built by QLD04_DecodeInit; a caller that skipped it gets them here.
  if (param == nullptr || qedc04::buildTables() != 0) return nullptr;
  const int w = param->nWidth, h = param->nHeight;
  if (w < 16 || h < 16 || w > 8192 || h > 8192) return nullptr;
  auto* d = new (std::nothrow) Decoder{};
  if (d == nullptr) return nullptr;
  d->state = new (std::nothrow) State;
  if (d->state == nullptr) {
    delete d;
    return nullptr;
  }
  State& s = *d->state;
  try {
    s.width = w;
    s.height = h;
    s.pitch = w + 32;
    s.mbW = w / 16;
    s.mbH = h / 16;
    const size_t planeSize = size_t(w + 32) * (h + 32) + 16;
    for (auto& p : s.pics)
      for (int c = 0; c < 3; ++c) {
        p.plane[c].assign(planeSize, 0);
        p.origin[c] = p.plane[c].data() + 16 * size_t(s.pitch) + 16;
      }
    const size_t blocks = size_t(s.mbW) * 4 * s.mbH * 4;
    s.i4Mode.assign(blocks, -1);
    s.lumaCount.assign(blocks, 0);
    s.mv.assign(blocks * 2, 0);
    for (auto& c : s.chromaCount) c.assign(blocks / 4, 0);
    s.mbType.assign(size_t(s.mbW) * s.mbH, qedc04::kPSkip);
    s.input.assign(size_t(w) * h, 0);
    s.frame.assign(s.input.size() + qedc04::BitReader::kPadding, 0);
  } catch (const std::bad_alloc&) {
    delete d->state;
    delete d;
    return nullptr;
  }
  for (int qp = 0; qp < 52; ++qp)
    for (int r = 0; r < 16; ++r) {
      const int i = r >> 2, j = r & 3;
      const int cls = (i % 2 == 0 && j % 2 == 0) ? 0 : (i % 2 == 1 && j % 2 == 1) ? 1 : 2;
      s.dequant[qp][r] = (16 * qedc04::kNormAdjust[qp % 6][cls]) << (qp / 6 + 2);
    }
  param->nYPitch = param->nUVPitch = w + 32;
  param->nBufSize = w * h;
  param->pData = s.input.data();
  param->pY = s.pics[0].origin[0];
  param->pU = s.pics[0].origin[1];
  param->pV = s.pics[0].origin[2];
  d->head = *param;
  d->head.pY = d->head.pU = d->head.pV = nullptr;
  return &d->head;
}

int QLD04_DecodeOneFrame(QLD04_DecodeParam* decoder) {
  if (decoder == nullptr) return 0;
  qedc04::decodeFrame(reinterpret_cast<Decoder*>(decoder));
  return 0;
}

void QLD04_DecodeClose(QLD04_DecodeParam* decoder) {
  if (decoder == nullptr) return;
  auto* d = reinterpret_cast<Decoder*>(decoder);
  // Only the decoder's own input buffer is released, never memory the caller pointed pData at.
  delete d->state;
  delete d;
}

}  // extern "C"
