/*
 * Encodes planar 4:2:0 pictures to JPEG through a YuvToJpeg context, then either has ffmpeg decode
 * the file to compare samples or looks at the context's own fields. An encode returns 1 on success
 * and -1 on failure. The JPEG lies in a buffer that belongs to the context, so the tests that
 * decode it write the bytes to a file before they free the context.
 */
#include <gtest/gtest.h>
#include <turbojpeg.h>

#include <cmath>
#include <string>
#include <vector>

#include "QDEC05/YuvToJpeg.h"
#include "testkit/media/media.h"
#include "testkit/media/video_fixtures.h"

namespace {

// A 4:2:0 picture whose rows are padded to the pitch, as decoders hand them out.
struct PaddedPicture {
  int w, h, pitch;
  std::vector<uint8_t> y, u, v;
  // Chroma rows hold w / 2 samples but use the luma pitch: at width 1280 and pad 32 the pitch is
  // 1312, so a chroma row is 640 samples and 672 bytes of filler. An encoder that took the pitch
  // for the width would pull the filler in.
  PaddedPicture(const tk::YuvFrame& f, int pad) : w(f.width), h(f.height), pitch(f.width + pad) {
    y.assign(size_t(pitch) * h, 0xEE);  // padding that would show as a stripe if it were encoded
    u.assign(size_t(pitch) * h / 2, 0x11);
    v.assign(size_t(pitch) * h / 2, 0xEE);
    for (int r = 0; r < h; ++r) std::copy_n(f.y.begin() + long(r) * w, w, y.begin() + long(r) * pitch);
    for (int r = 0; r < h / 2; ++r) {
      std::copy_n(f.u.begin() + long(r) * (w / 2), w / 2, u.begin() + long(r) * pitch);
      std::copy_n(f.v.begin() + long(r) * (w / 2), w / 2, v.begin() + long(r) * pitch);
    }
  }
};

// Peak signal-to-noise ratio in dB over two planes of equal, non-zero length. A mean squared error
// of 65.025 gives 65025 / 65.025 = 1000, hence 30 dB, the floor used below; identical planes give
// 99 instead of a division by zero.
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double se = 0;
  for (size_t i = 0; i < a.size(); ++i) se += double(int(a[i]) - int(b[i])) * (int(a[i]) - int(b[i]));
  double mse = se / double(a.size());
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

// Gives a default frame when ffmpeg yields no picture, so the caller checks the width before it
// touches the planes.
tk::YuvFrame sourcePicture(int w, int h) {
  std::string path = tk::mediaDir() + "/snap_src_" + std::to_string(w) + ".png";
  tk::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                  "testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h), "-frames:v", "1", path});
  auto frames = tk::ffmpegDecodeYuv(path, w, h);
  return frames.empty() ? tk::YuvFrame{} : frames[0];
}

TEST(Snapshot, PaddedPlanesGiveAJpegFfmpegDecodesAtTheSizeWithGoodLuma) {
  tk::YuvFrame src = sourcePicture(1280, 720);
  ASSERT_EQ(src.width, 1280);
  PaddedPicture pic(src, 32);
  YuvToJpegContext* ctx = YuvToJpeg_Create();
  ASSERT_NE(ctx, nullptr);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(YuvToJpeg_Encode(ctx, 90, pic.y.data(), pic.u.data(), pic.v.data(), pic.pitch, pic.pitch, pic.pitch, 1280,
                             720, 0, &jpeg, &size),
            1);
  ASSERT_GT(size, 1000u);
  std::string path = tk::mediaDir() + "/snap.jpg";
  ASSERT_TRUE(tk::writeFile(path, std::vector<uint8_t>(jpeg, jpeg + size)));
  // yuvj420p is full range like JPEG itself, so no range scaling comes between these samples and
  // the source.
  auto back = tk::ffmpegDecodeYuv(path, 1280, 720, {}, "yuvj420p");
  ASSERT_EQ(back.size(), 1u);
  EXPECT_GE(psnr(back[0].y, src.y), 30.0);
  EXPECT_GE(psnr(back[0].u, src.u), 30.0);  // Cb and Cr not swapped, rows top first
  EXPECT_GE(psnr(back[0].v, src.v), 30.0);

  YuvToJpeg_Free(ctx);
}

TEST(Snapshot, RedAndBlueAreNotSwapped) {
  // Pure red in BT.601 limited range: Y 81, Cb 90, Cr 240.
  const int w = 64, h = 48;
  std::vector<uint8_t> y(size_t(w) * h, 81), cb(size_t(w) * h / 4, 90), cr(size_t(w) * h / 4, 240);
  YuvToJpegContext* ctx = YuvToJpeg_Create();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(YuvToJpeg_Encode(ctx, 90, y.data(), cb.data(), cr.data(), w, w / 2, w / 2, w, h, 0, &jpeg, &size), 1);
  std::string path = tk::mediaDir() + "/red.jpg", rgbPath = tk::mediaDir() + "/red.rgb";
  ASSERT_TRUE(tk::writeFile(path, std::vector<uint8_t>(jpeg, jpeg + size)));
  ASSERT_EQ(tk::runProgram({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", path, "-f", "rawvideo", "-pix_fmt",
                            "rgb24", rgbPath}),
            0);
  auto rgb = tk::readFile(rgbPath);
  ASSERT_EQ(rgb.size(), size_t(w) * h * 3);
  // Byte offset of the centre pixel: (24 * 64 + 32) * 3 = 4704, red first and blue two bytes on.
  size_t mid = (size_t(h / 2) * w + w / 2) * 3;
  // By JPEG's full-range equations red comes to about 238 and blue to about 14; swapped chroma
  // would give about 28 and 255.
  EXPECT_GT(rgb[mid], 200);
  EXPECT_LT(rgb[mid + 2], 60);
  YuvToJpeg_Free(ctx);
}

TEST(Snapshot, BufferFollowsThePictureSize) {
  YuvToJpegContext* ctx = YuvToJpeg_Create();
  std::vector<uint8_t> plane(1312 * 720, 128);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  ASSERT_EQ(
      YuvToJpeg_Encode(ctx, 50, plane.data(), plane.data(), plane.data(), 1312, 1312, 1312, 1280, 720, 0, &jpeg, &size),
      1);
  EXPECT_EQ(ctx->nBufSize, int32_t(tjBufSize(1280, 720, TJSAMP_420)));
  // Kept to show that a second encode at the same size reuses the allocation.
  unsigned char* first = ctx->pJpegBuf;
  ASSERT_EQ(
      YuvToJpeg_Encode(ctx, 50, plane.data(), plane.data(), plane.data(), 1312, 1312, 1312, 1280, 720, 0, &jpeg, &size),
      1);
  EXPECT_EQ(ctx->pJpegBuf, first);
  EXPECT_EQ(jpeg, first);
  ASSERT_EQ(
      YuvToJpeg_Encode(ctx, 50, plane.data(), plane.data(), plane.data(), 640, 320, 320, 640, 360, 0, &jpeg, &size), 1);
  // A smaller picture shrinks the buffer too, so a pointer from an earlier encode must not be
  // relied on after a size change.
  EXPECT_LT(ctx->nBufSize, int32_t(tjBufSize(1280, 720, TJSAMP_420)));
  EXPECT_EQ(ctx->nWidth, 640);
  YuvToJpeg_Free(ctx);
}

TEST(Snapshot, FailuresGiveMinusOneAndTheNextEncodeWorks) {
  YuvToJpegContext* ctx = YuvToJpeg_Create();
  std::vector<uint8_t> plane(320 * 240, 100);
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  const uint8_t* p = plane.data();
  EXPECT_EQ(YuvToJpeg_Encode(ctx, 50, p, p, p, 320, 160, 160, 320, 240, 0, nullptr, &size), -1);
  EXPECT_EQ(YuvToJpeg_Encode(ctx, 50, p, p, p, 320, 160, 160, 320, 240, 0, &jpeg, nullptr), -1);
  EXPECT_EQ(ctx->pJpegBuf, nullptr);  // nothing allocated before the argument check
  EXPECT_EQ(YuvToJpeg_Encode(nullptr, 50, p, p, p, 320, 160, 160, 320, 240, 0, &jpeg, &size), -1);

  EXPECT_EQ(YuvToJpeg_Encode(ctx, 50, p, p, p, 320, 160, 160, 0, 240, 0, &jpeg, &size), -1);
  EXPECT_EQ(ctx->pJpegBuf, nullptr);
  EXPECT_EQ(ctx->nWidth, 0);
  EXPECT_EQ(YuvToJpeg_Encode(ctx, 50, p, p, p, 320, 160, 160, 320, 240, 0, &jpeg, &size), 1);
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);

  // Quality 101 is above TurboJPEG's limit of 100, so it is the compression that fails, with the
  // buffer already in place.
  EXPECT_EQ(YuvToJpeg_Encode(ctx, 101, p, p, p, 320, 160, 160, 320, 240, 0, &jpeg, &size), -1);
  EXPECT_NE(ctx->pJpegBuf, nullptr);  // a failed compression keeps the buffer
  EXPECT_EQ(YuvToJpeg_Encode(ctx, 50, p, p, p, 320, 160, 160, 320, 240, 0, &jpeg, &size), 1);
  YuvToJpeg_Free(ctx);
  YuvToJpeg_Free(nullptr);
}

}  // namespace
