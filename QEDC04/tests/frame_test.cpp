#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "QEDC04/QLD04.h"
#include "testkit/media/codec0_rewriter.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

// Writes codec-0 frames by hand, bit by bit.
class Bits {
 public:
  Bits& u(uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) bit((v >> i) & 1);
    return *this;
  }
  Bits& ue(uint32_t v) {
    int len = 0;
    while (((uint64_t(v) + 1) >> len) > 1) ++len;
    return u(0, len).u(v + 1, len + 1);
  }
  Bits& se(int32_t v) { return ue(v > 0 ? uint32_t(2 * int64_t(v) - 1) : uint32_t(-2 * int64_t(v))); }
  std::vector<uint8_t> bytes() const { return d_; }

 private:
  void bit(int b) {
    if (n_ % 8 == 0) d_.push_back(0);
    if (b) d_.back() |= uint8_t(0x80 >> (n_ % 8));
    ++n_;
  }
  std::vector<uint8_t> d_;
  size_t n_ = 0;
};

// An intra frame whose macroblocks are all Intra 16x16 DC without residual: every sample 128.
std::vector<uint8_t> flatIntraFrame(int mbs, int qpDelta = 0) {
  Bits b;
  b.se(qpDelta);
  for (int i = 0; i < mbs; ++i) b.ue(3).ue(0).u(1, 1);  // I_16x16 DC, chroma DC, luma DC block without coefficients
  return b.bytes();
}

struct Decoder {
  QLD04_DecodeParam param{};
  QLD04_DecodeParam* d = nullptr;
  uint8_t* own = nullptr;
  Decoder(int w, int h) {
    QLD04_DecodeInit();
    param.nWidth = w;
    param.nHeight = h;
    d = QLD04_DecodeOpen(&param);
    if (d != nullptr) own = d->pData;
  }
  ~Decoder() {
    if (d == nullptr) return;
    d->pData = own;
    QLD04_DecodeClose(d);
  }
  void decode(const std::vector<uint8_t>& frame, int kind) {
    d->nFrameType = kind;
    d->pData = const_cast<uint8_t*>(frame.data());
    d->nDataLen = int32_t(frame.size());
    ASSERT_EQ(QLD04_DecodeOneFrame(d), 0);
  }
};

struct Source {
  tk::Codec0Stream stream;
  std::vector<tk::YuvFrame> ref;
};

const Source& source() {
  static Source s = [] {
    Source out;
    std::string path = tk::makeBaselineStream(320, 192, 4, 30, 26, "c0_kinds");
    out.stream = tk::rewriteToCodec0(tk::readFile(path));
    out.ref = tk::ffmpegDecodeYuv(path, 320, 192, {"-threads", "1"});
    return out;
  }();
  return s;
}

bool lumaEquals(const QLD04_DecodeParam* d, const tk::YuvFrame& f) {
  return tk::samePlane(d->pY, d->nYPitch, f.y, f.width, f.height) &&
         tk::samePlane(d->pU, d->nUVPitch, f.u, f.width / 2, f.height / 2) &&
         tk::samePlane(d->pV, d->nUVPitch, f.v, f.width / 2, f.height / 2);
}

TEST(Codec0Frames, OpenFillsTheCallersRecord) {
  Decoder dec(640, 352);
  ASSERT_NE(dec.d, nullptr);
  EXPECT_EQ(dec.param.nYPitch, 672);
  EXPECT_EQ(dec.param.nUVPitch, 672);
  EXPECT_EQ(dec.param.nBufSize, 640 * 352);
  ASSERT_NE(dec.param.pData, nullptr);
  EXPECT_EQ(dec.param.pData, dec.d->pData);
  EXPECT_EQ(dec.param.pData[0], 0);
  EXPECT_EQ(dec.param.pData[640 * 352 - 1], 0);
  ASSERT_NE(dec.param.pY, nullptr);  // picture A, all zero
  EXPECT_EQ(dec.param.pY[0], 0);
  EXPECT_EQ(dec.d->pY, nullptr);  // the decoder's own head has no picture until the first decode
  QLD04_DecodeParam bad{};
  bad.nWidth = 0;
  bad.nHeight = 240;
  EXPECT_EQ(QLD04_DecodeOpen(&bad), nullptr);
  EXPECT_EQ(QLD04_DecodeOpen(nullptr), nullptr);
}

TEST(Codec0Frames, FrameKindsChooseThePictureAndTheReference) {
  const Source& src = source();
  ASSERT_EQ(src.stream.error, "");
  ASSERT_EQ(src.ref.size(), 4u);
  const auto& f = src.stream.frames;
  Decoder dec(320, 192);
  ASSERT_NE(dec.d, nullptr);
  uint8_t* const pictureA = dec.param.pY;

  dec.decode(f[0].data, 1);  // intra: into A, becomes the reference
  EXPECT_EQ(dec.d->pY, pictureA);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[0]));
  EXPECT_EQ(pictureA[-1], pictureA[0]);  // its borders are extended

  dec.decode(f[1].data, 4);  // P not kept: into B, A stays the reference, B's borders untouched
  uint8_t* const pictureB = dec.d->pY;
  EXPECT_NE(pictureB, pictureA);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[1]));
  EXPECT_EQ(pictureB[-1], 0);

  dec.decode(f[1].data, 0);  // the same P again, kept: B again, predicted from A
  EXPECT_EQ(dec.d->pY, pictureB);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[1]));
  EXPECT_EQ(pictureB[-1], pictureB[0]);

  dec.decode(f[2].data, 7);  // any other kind is a kept P: into A, predicted from B
  EXPECT_EQ(dec.d->pY, pictureA);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[2]));

  std::vector<uint8_t> before(pictureA, pictureA + 320);
  dec.d->nFrameType = 3;  // skipped: nothing is read, nothing changes
  dec.d->pData = nullptr;
  dec.d->nDataLen = 1 << 20;
  EXPECT_EQ(QLD04_DecodeOneFrame(dec.d), 0);
  EXPECT_EQ(dec.d->pY, pictureA);
  EXPECT_EQ(std::memcmp(before.data(), pictureA, before.size()), 0);

  dec.decode(f[3].data, 0);  // still predicted from A
  EXPECT_EQ(dec.d->pY, pictureB);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[3]));

  dec.decode(f[0].data, 1);  // intra frames always go to A
  EXPECT_EQ(dec.d->pY, pictureA);
  dec.decode(f[0].data, 1);
  EXPECT_EQ(dec.d->pY, pictureA);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[0]));
}

TEST(Codec0Frames, SkipRunOverTheWholePictureCopiesTheReference) {
  const Source& src = source();
  ASSERT_EQ(src.stream.error, "");
  Decoder dec(320, 192);
  dec.decode(src.stream.frames[0].data, 1);
  const int mbs = 20 * 12;
  // A run longer than the picture ends with the frame; the next frame reads a run of its own.
  for (uint32_t run : {uint32_t(mbs), uint32_t(mbs + 50)}) {
    dec.decode(Bits().se(0).ue(run).bytes(), 0);
    EXPECT_TRUE(lumaEquals(dec.d, src.ref[0])) << "run " << run;
  }
}

TEST(Codec0Frames, VectorFarLeftPredictsFromTheLeftColumn) {
  const Source& src = source();
  ASSERT_EQ(src.stream.error, "");
  Decoder dec(320, 192);
  dec.decode(src.stream.frames[0].data, 1);
  // First macroblock P 16x16 with vector (-200, 0) samples and no residual, the rest skipped.
  dec.decode(Bits().se(-13).ue(0).ue(0).se(-800).se(0).ue(0).ue(20 * 12 - 1).bytes(), 0);  // QP 15: no deblocking
  const tk::YuvFrame& r = src.ref[0];
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(dec.d->pY[y * dec.d->nYPitch + x], r.y[size_t(y) * 320]) << x << "," << y;
}

// The prediction of a 16x16 block from a reference picture, computed here from the standard's formulas with every
// sample position clamped into the picture: luma at quarter samples, chroma at eighth samples.
struct Predicted {
  uint8_t y[16][16], u[8][8], v[8][8];
};

Predicted predict(const tk::YuvFrame& r, int mvx, int mvy) {
  const auto G = [&](int x, int y) {
    return int(r.y[size_t(std::clamp(y, 0, r.height - 1)) * r.width + std::clamp(x, 0, r.width - 1)]);
  };
  const auto clip = [](int v) { return std::clamp(v, 0, 255); };
  const auto b1 = [&](int x, int y) {  // horizontal half sample between (x, y) and (x + 1, y), unrounded
    return G(x - 2, y) - 5 * G(x - 1, y) + 20 * G(x, y) + 20 * G(x + 1, y) - 5 * G(x + 2, y) + G(x + 3, y);
  };
  const auto h1 = [&](int x, int y) {
    return G(x, y - 2) - 5 * G(x, y - 1) + 20 * G(x, y) + 20 * G(x, y + 1) - 5 * G(x, y + 2) + G(x, y + 3);
  };
  const auto b = [&](int x, int y) { return clip((b1(x, y) + 16) >> 5); };
  const auto h = [&](int x, int y) { return clip((h1(x, y) + 16) >> 5); };
  const auto j = [&](int x, int y) {
    const int s = b1(x, y - 2) - 5 * b1(x, y - 1) + 20 * b1(x, y) + 20 * b1(x, y + 1) - 5 * b1(x, y + 2) + b1(x, y + 3);
    return clip((s + 512) >> 10);
  };
  const auto avg = [](int a, int c) { return (a + c + 1) >> 1; };
  Predicted p{};
  const int fx = mvx & 3, fy = mvy & 3;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      const int X = x + (mvx >> 2), Y = y + (mvy >> 2);
      int v = 0;
      switch (fy * 4 + fx) {
        case 0:
          v = G(X, Y);
          break;
        case 1:
          v = avg(G(X, Y), b(X, Y));
          break;
        case 2:
          v = b(X, Y);
          break;
        case 3:
          v = avg(b(X, Y), G(X + 1, Y));
          break;
        case 4:
          v = avg(G(X, Y), h(X, Y));
          break;
        case 5:
          v = avg(b(X, Y), h(X, Y));
          break;
        case 6:
          v = avg(b(X, Y), j(X, Y));
          break;
        case 7:
          v = avg(b(X, Y), h(X + 1, Y));
          break;
        case 8:
          v = h(X, Y);
          break;
        case 9:
          v = avg(h(X, Y), j(X, Y));
          break;
        case 10:
          v = j(X, Y);
          break;
        case 11:
          v = avg(j(X, Y), h(X + 1, Y));
          break;
        case 12:
          v = avg(h(X, Y), G(X, Y + 1));
          break;
        case 13:
          v = avg(h(X, Y), b(X, Y + 1));
          break;
        case 14:
          v = avg(j(X, Y), b(X, Y + 1));
          break;
        default:
          v = avg(h(X + 1, Y), b(X, Y + 1));
          break;
      }
      p.y[y][x] = uint8_t(v);
    }
  const int cw = r.width / 2, ch = r.height / 2, cx = mvx & 7, cy = mvy & 7;
  for (int plane = 0; plane < 2; ++plane) {
    const std::vector<uint8_t>& c = plane == 0 ? r.u : r.v;
    const auto C = [&](int x, int y) {
      return int(c[size_t(std::clamp(y, 0, ch - 1)) * cw + std::clamp(x, 0, cw - 1)]);
    };
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const int X = x + (mvx >> 3), Y = y + (mvy >> 3);
        const int v = ((8 - cx) * (8 - cy) * C(X, Y) + cx * (8 - cy) * C(X + 1, Y) + (8 - cx) * cy * C(X, Y + 1) +
                       cx * cy * C(X + 1, Y + 1) + 32) >>
                      6;
        (plane == 0 ? p.u : p.v)[y][x] = uint8_t(v);
      }
  }
  return p;
}

// Motion vectors at every quarter-sample position beside the picture's corner, and whole blocks reaching into and
// past the picture's borders on each side (a reference repeats its edge samples 16 deep around it, 8 for chroma):
// the first macroblock predicts what the clamped reference gives.
TEST(Codec0Frames, VectorsAtAndBeyondThePictureBordersPredictFromTheClampedReference) {
  const Source& src = source();
  ASSERT_EQ(src.stream.error, "");
  std::vector<std::pair<int, int>> vectors;  // quarter samples
  for (int fy = 0; fy < 4; ++fy)
    for (int fx = 0; fx < 4; ++fx) vectors.push_back({-6 * 4 + fx, -5 * 4 + fy});
  vectors.insert(vectors.end(), {{-14 * 4 + 1, -14 * 4 + 3},  // the window's last column and row inside the border
                                 {-15 * 4 + 2, -15 * 4 + 2},  // one past it
                                 {-40 * 4 + 3, -3 * 4 + 1},   // far past the left border
                                 {313 * 4 + 1, 5 * 4 + 2},    // the right border's last inside
                                 {314 * 4 + 3, 5 * 4 + 3},    // one past it
                                 {100 * 4 + 2, 173 * 4 + 1},  // the bottom border's last inside
                                 {100 * 4 + 1, 174 * 4 + 2},  // one past it
                                 {400 * 4 + 3, 300 * 4 + 3}});
  for (const auto& [mvx, mvy] : vectors) {
    Decoder dec(320, 192);
    dec.decode(src.stream.frames[0].data, 1);
    // First macroblock P 16x16 with the vector and no residual, the rest skipped, QP 15 (no deblocking).
    dec.decode(Bits().se(-13).ue(0).ue(0).se(mvx).se(mvy).ue(0).ue(20 * 12 - 1).bytes(), 0);
    const Predicted want = predict(src.ref[0], mvx, mvy);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) wrong += dec.d->pY[y * dec.d->nYPitch + x] != want.y[y][x];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        wrong +=
            (dec.d->pU[y * dec.d->nUVPitch + x] != want.u[y][x]) + (dec.d->pV[y * dec.d->nUVPitch + x] != want.v[y][x]);
    EXPECT_EQ(wrong, 0) << "vector (" << mvx << ", " << mvy << ") in quarter samples";
  }
}

// Two 8x16 partitions with their own vectors at and beyond the picture's borders: each half predicts what the
// clamped reference gives, luma eight wide and chroma four wide, from in place or through the clamped window.
TEST(Codec0Frames, EightWidePartitionsAtAndBeyondTheBordersPredictFromTheClampedReference) {
  const Source& src = source();
  ASSERT_EQ(src.stream.error, "");
  struct Case {
    int mv[2][2];  // quarter samples, left and right partition
  };
  const Case cases[] = {
      {{{-6 * 4 + 1, -5 * 4 + 2}, {-6 * 4 + 3, -5 * 4 + 3}}},      // both beside the corner, inside the border
      {{{-14 * 4 + 1, -14 * 4 + 3}, {-15 * 4 + 2, -15 * 4 + 2}}},  // the window's last column and row, one past it
      {{{-40 * 4 + 3, -3 * 4 + 1}, {2 * 4 + 1, 3 * 4 + 2}}},       // far past the left border, inside
      {{{313 * 4 + 1, 5 * 4 + 2}, {306 * 4 + 3, 5 * 4 + 3}}},      // the right border: past it, its last inside
      {{{100 * 4 + 2, 173 * 4 + 1}, {100 * 4 + 1, 174 * 4 + 2}}},  // the bottom border's last inside, past it
      {{{5, 7}, {-3, 6}}},                                         // fractions of a sample, inside
  };
  for (const Case& c : cases) {
    Decoder dec(320, 192);
    dec.decode(src.stream.frames[0].data, 1);
    // First macroblock P 8x16 (the right partition's vector predicted from the left one), no residual, the rest
    // skipped, QP 15 (no deblocking).
    const int(&m)[2][2] = c.mv;
    dec.decode(Bits()
                   .se(-13)
                   .ue(0)
                   .ue(2)
                   .se(m[0][0])
                   .se(m[0][1])
                   .se(m[1][0] - m[0][0])
                   .se(m[1][1] - m[0][1])
                   .ue(0)
                   .ue(20 * 12 - 1)
                   .bytes(),
               0);
    const Predicted left = predict(src.ref[0], m[0][0], m[0][1]), right = predict(src.ref[0], m[1][0], m[1][1]);
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) wrong += dec.d->pY[y * dec.d->nYPitch + x] != (x < 8 ? left : right).y[y][x];
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x) {
        const Predicted& p = x < 4 ? left : right;
        wrong += (dec.d->pU[y * dec.d->nUVPitch + x] != p.u[y][x]) + (dec.d->pV[y * dec.d->nUVPitch + x] != p.v[y][x]);
      }
    EXPECT_EQ(wrong, 0) << "vectors (" << m[0][0] << ", " << m[0][1] << ") and (" << m[1][0] << ", " << m[1][1]
                        << ") in quarter samples";
  }
}

// An intra frame of flat Intra 16x16 macroblocks at QP 40 whose DC levels, 8 where x + y is even and -8 where it is
// odd, undo their DC prediction from the left and above: a checkerboard of 160 and 128 whose every macroblock edge
// is filtered. Only its first `count` macroblocks are written.
std::vector<uint8_t> checkeredIntraFrame(int mbW, int count) {
  Bits b;
  b.se(12);
  for (int i = 0; i < count; ++i) {
    b.ue(3).ue(0);     // Intra 16x16 DC, chroma DC
    b.u(0b000101, 6);  // coeff_token: one coefficient, no trailing one
    if ((i % mbW + i / mbW) % 2 == 0)
      b.u(1, 13);  // level_prefix 12: 8
    else
      b.u(1, 14);  // level_prefix 13: -8
    b.u(1, 1);     // total_zeros 0
  }
  return b.bytes();
}

// A frame that ends inside the picture is deblocked up to its last macroblock: every row of macroblocks before the
// one it ends in equals the whole frame's (but for the three lines the next row's filter reaches), and so do the
// macroblocks of that row before its end (but for the three columns the next macroblock's filter reaches).
TEST(Codec0Frames, FrameEndingInsideThePictureIsDeblockedUpToItsLastMacroblock) {
  const int mbW = 5, mbH = 4, w = mbW * 16, h = mbH * 16;
  Decoder whole(w, h);
  ASSERT_NE(whole.d, nullptr);
  const std::vector<uint8_t> full = checkeredIntraFrame(mbW, mbW * mbH);
  whole.decode(full, 1);
  const int pitch = whole.d->nYPitch;
  ASSERT_NE(whole.d->pY[0], whole.d->pY[16]);   // the checkers are there
  ASSERT_NE(whole.d->pY[13], whole.d->pY[14]);  // and filtered across their edges
  for (int count : {1, 4, 5, 7, 10, 13, 15, 19}) {
    Decoder cut(w, h);
    cut.decode(checkeredIntraFrame(mbW, count), 1);
    const int rows = count / mbW, rest = count % mbW;
    int wrong = 0;
    for (int y = 0; y < rows * 16 - 3; ++y)
      for (int x = 0; x < w; ++x) wrong += cut.d->pY[y * pitch + x] != whole.d->pY[y * pitch + x];
    for (int y = rows * 16; y < rows * 16 + 13 && rest > 0; ++y)
      for (int x = 0; x < rest * 16 - 3; ++x) wrong += cut.d->pY[y * pitch + x] != whole.d->pY[y * pitch + x];
    for (int y = (rows + 1) * 16; y < h; ++y)  // nothing below the macroblock row it ends in is written
      for (int x = 0; x < w; ++x) wrong += cut.d->pY[y * pitch + x] != 0;
    EXPECT_EQ(wrong, 0) << count << " macroblocks";
  }
}

TEST(Codec0Frames, IntraMacroblockInAPFrameTakesTypeMinusFour) {
  Decoder dec(64, 48);
  dec.decode(flatIntraFrame(4 * 3), 1);
  ASSERT_EQ(dec.d->pY[0], 128);
  // QP 15 (no deblocking): the first row skipped, then P mb_type 5 = Intra 16x16 vertical without coded
  // block pattern, whose luma DC block is still read: one level of 8 at DC, which lifts the block by 2.
  Bits b;
  b.se(-13).ue(4).ue(5).ue(0);
  b.u(0b000101, 6).u(1, 13).u(1, 1);  // coeff_token (1 coefficient, no trailing one), level_prefix 12, total_zeros 0
  b.ue(7);                            // the rest skipped
  dec.decode(b.bytes(), 0);
  const int pitch = dec.d->nYPitch;
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 64; ++x) {
      const bool inside = y >= 16 && y < 32 && x < 16;
      ASSERT_EQ(dec.d->pY[y * pitch + x], inside ? 130 : 128) << x << "," << y;
    }
  EXPECT_EQ(dec.d->pU[10 * pitch + 4], 128);
}

TEST(Codec0Frames, FlatIntraAndPartialMacroblockRows) {
  // 1080 lines are 67 macroblock rows: the last 8 lines are never written and the bottom border repeats
  // line 1079.
  Decoder dec(1920, 1080);
  ASSERT_NE(dec.d, nullptr);
  dec.decode(flatIntraFrame(120 * 67), 1);
  const int pitch = dec.d->nYPitch;
  EXPECT_EQ(dec.d->pY[0], 128);
  EXPECT_EQ(dec.d->pY[1071 * pitch + 1919], 128);
  EXPECT_EQ(dec.d->pY[1072 * pitch], 0);
  EXPECT_EQ(dec.d->pY[1079 * pitch + 5], 0);
  EXPECT_EQ(dec.d->pY[1095 * pitch + 5], 0);  // border below copies line 1079
  EXPECT_EQ(dec.d->pY[-16 * pitch - 16], 128);
  EXPECT_EQ(dec.d->pU[0], 128);
  EXPECT_EQ(dec.d->pV[535 * pitch + 959], 128);
}

TEST(Codec0Frames, SizesOffTheMacroblockGridDecodeWholeMacroblocks) {
  Decoder dec(100, 70);  // 6 x 4 macroblocks; the rest of the picture stays as it was
  ASSERT_NE(dec.d, nullptr);
  dec.decode(flatIntraFrame(6 * 4), 1);
  const int pitch = dec.d->nYPitch;
  EXPECT_EQ(pitch, 132);
  EXPECT_EQ(dec.d->pY[63 * pitch + 95], 128);
  EXPECT_EQ(dec.d->pY[64 * pitch + 95], 0);
  EXPECT_EQ(dec.d->pY[10 * pitch + 99], 0);
  EXPECT_EQ(dec.d->pY[10 * pitch + 115], 0);  // right border repeats column 99
  dec.decode(Bits().se(0).ue(0).ue(0).se(3000).se(-3000).ue(0).ue(23).bytes(), 0);
}

TEST(Codec0Frames, DamagedFramesStayInsideTheirBuffers) {
  const Source& src = source();
  ASSERT_EQ(src.stream.error, "");
  Decoder dec(320, 192);
  // Every prefix of a real frame, each in a buffer of exactly its size (AddressSanitizer guards the end).
  const auto& intra = src.stream.frames[0].data;
  for (size_t n = 0; n < intra.size(); n += 1 + n / 8) {
    std::vector<uint8_t> cut(intra.begin(), intra.begin() + long(n));
    dec.decode(cut, 1);
    std::vector<uint8_t> p(src.stream.frames[1].data.begin(),
                           src.stream.frames[1].data.begin() + long(std::min(n, src.stream.frames[1].data.size())));
    dec.decode(p, 0);
  }
  // Out-of-range values: QP outside 0..51, an I mb_type past 24, a chroma mode past 3, a huge vector.
  dec.decode(Bits().se(40).ue(3).ue(0).u(1, 1).bytes(), 1);
  dec.decode(Bits().se(0).ue(25).bytes(), 1);
  dec.decode(Bits().se(0).ue(3).ue(9).bytes(), 1);
  dec.decode(Bits().se(0).ue(0).ue(0).se(1 << 30).se(-(1 << 30)).ue(0).bytes(), 0);
  // After all that a good intra frame decodes exactly again.
  dec.decode(intra, 1);
  EXPECT_TRUE(lumaEquals(dec.d, src.ref[0]));
}

}  // namespace
