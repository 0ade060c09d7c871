/*
 * Checks still pictures taken from a video against the frames ffmpeg itself extracts from the same
 * clip. The clip is made once and shared by the tests; each still is compared with its judge by
 * reported time, width and mean colour difference. The failure cases expect a null picture
 * together with an error text.
 */
#include "platform/media/asset_image_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "platform/uikit/image.h"
#include "testkit/media/media.h"
#include "testkit/uikit/uikit_fixture.h"

namespace {

class AssetImageGeneratorTest : public tk::UIKitTest {
 protected:
  // 3 s of a moving test picture at 25 fps, a key frame every second.
  static const std::string& clip() {
    // The static local runs ffmpeg once per process. A failed run is remembered as an empty path,
    // which the first test checks for.
    static std::string path = [] {
      std::string out = tk::mediaDir() + "/still-clip.mp4";
      std::string codec = tk::ffmpegHasEncoder("libx264") ? "libx264" : "mpeg4";
      int rc =
          tk::runProgram({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=3",
                          "-c:v", codec, "-g", "25", "-pix_fmt", "yuv420p", out});
      return rc == 0 ? out : std::string();
    }();
    return path;
  }
  // ffmpeg's own picture of the frame shown at `seconds`, as the judge.
  static std::shared_ptr<UIImage> judge(double seconds) {
    // The milliseconds in the name keep the judges apart: 2.0 s gives still-judge-2000.png.
    std::string out = tk::mediaDir() + "/still-judge-" + std::to_string(int(seconds * 1000)) + ".png";
    // The filter passes frames from `seconds` on and -frames:v 1 keeps the first of them. The
    // backslash stops ffmpeg from reading the comma as the start of another filter.
    int rc = tk::runProgram({"ffmpeg", "-v", "error", "-y", "-i", clip(), "-vf",
                             "select=gte(t\\," + std::to_string(seconds) + ")", "-frames:v", "1", out});
    return rc == 0 ? UIImage::imageWithContentsOfFile(out) : nullptr;
  }
  // Samples every fourth pixel both ways, 80 x 60 of a 320 x 240 picture, and averages three
  // channels, leaving out the lowest byte. The loops follow the size of a, so b must be at least
  // as large.
  static double meanDifference(const UIImage& a, const UIImage& b) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < a.pixelHeight(); y += 4)
      for (int x = 0; x < a.pixelWidth(); x += 4) {
        uint32_t p = a.pixelRGBA(x, y), q = b.pixelRGBA(x, y);
        for (int sh : {24, 16, 8}) sum += std::abs(int((p >> sh) & 255) - int((q >> sh) & 255));
        n += 3;
      }
    return sum / n;
  }
};

TEST_F(AssetImageGeneratorTest, TakesThePictureShownAtATimeFromAnyThread) {
  ASSERT_FALSE(clip().empty());
  auto generator = AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::URLAssetWithURL(clip()));
  struct Case {
    double asked, judged;
  };
  // 0.1 s shows the third picture (0.08 s); 2.03 s lies past a key frame; past the end gives the last one.
  for (Case c : {Case{0.1, 0.08}, Case{2.03, 2.0}, Case{9, 2.96}}) {
    SCOPED_TRACE(c.asked);
    std::shared_ptr<UIImage> still;
    CMTime actual;
    std::string error;
    // Album pages make covers on a background queue.
    std::thread([&] {
      still = generator->copyCGImageAtTime(CMTimeMakeWithSeconds(c.asked, 600), &actual, &error);
    }).join();
    ASSERT_NE(still, nullptr) << error;
    // Frames are 0.04 s apart, so a neighbouring frame fails this tolerance.
    EXPECT_NEAR(CMTimeGetSeconds(actual), c.judged, 0.002);
    auto expected = judge(c.judged);
    ASSERT_NE(expected, nullptr);
    ASSERT_EQ(still->pixelWidth(), 320);
    EXPECT_LT(meanDifference(*still, *expected), 3.0);
  }
  // Halving the width must halve the height too: 320 x 240 becomes 160 x 120.
  generator->maximumWidth = 160;
  auto small = generator->copyCGImageAtTime(CMTimeMake(1, 10));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(small->pixelWidth(), 160);
  EXPECT_EQ(small->pixelHeight(), 120);
}

TEST_F(AssetImageGeneratorTest, MissingDamagedAndInvalidGiveNilWithAReason) {
  std::string damaged = tk::mediaDir() + "/still-damaged.mp4";
  {
    std::ifstream in(clip(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // XOR with a nonzero value changes each byte it touches. The first 64 bytes stay intact, so
    // the file still begins as the clip does.
    for (size_t i = 64; i < bytes.size(); i += 7) bytes[i] = char(bytes[i] ^ 0x5a);
    std::ofstream(damaged, std::ios::binary) << bytes;
  }
  struct Case {
    std::string path;
    CMTime time;
  };
  for (const Case& c :
       {Case{"/nonexistent/x.mp4", CMTimeMake(1, 10)}, Case{damaged, CMTimeMake(1, 10)}, Case{clip(), CMTime{}}}) {
    std::string error;
    auto g = AVAssetImageGenerator::assetImageGeneratorWithAsset(AVURLAsset::URLAssetWithURL(c.path));
    EXPECT_EQ(g->copyCGImageAtTime(c.time, nullptr, &error), nullptr) << c.path;
    EXPECT_FALSE(error.empty());
  }
}

}  // namespace
