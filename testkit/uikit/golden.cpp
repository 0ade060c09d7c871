/*
 * Checks a rendered picture against a stored PNG and reports the outcome as a gtest assertion
 * result. matchesGolden either records or compares, as the environment says; when comparing,
 * differingShare gives the verdict, and the output folder is touched only once the share is over
 * the limit. The count and the red marks both rely on differs, so they agree on which pixels are
 * bad.
 */
#include "testkit/uikit/golden.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "platform/uikit/image.h"

namespace tk {

namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  // A path that cannot be opened leaves the stream failed, so the write does nothing and the
  // function returns false.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string outDir() {
  const char* env = std::getenv("TOLLIVANE_GOLDEN_OUT");
  // A variable set to an empty string counts as unset.
  std::string dir = env && *env ? env : TK_GOLDEN_OUT_DIR;
  ::mkdir(dir.c_str(), 0755);
  return dir;
}

// Compares the four bytes one at a time, alpha included. The limit is inclusive: with tol 8, 100
// against 108 passes and 100 against 109 differs.
bool differs(uint32_t a, uint32_t b, int tol) {
  for (int shift = 0; shift < 32; shift += 8) {
    int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(ca - cb) > tol) return true;
  }
  return false;
}

}  // namespace

double differingShare(const UIImage& a, const UIImage& b, int channelTolerance) {
  // Equal sizes also let the loop below use one pair of coordinates for both pictures.
  if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return 1.0;
  int64_t total = int64_t(a.pixelWidth()) * a.pixelHeight(), bad = 0;
  if (total == 0) return 0;
  for (int y = 0; y < a.pixelHeight(); ++y)
    for (int x = 0; x < a.pixelWidth(); ++x)
      if (differs(a.pixelRGBA(x, y), b.pixelRGBA(x, y), channelTolerance)) ++bad;
  return double(bad) / double(total);
}

::testing::AssertionResult matchesGolden(const std::shared_ptr<UIImage>& actual, const std::string& name,
                                         GoldenTolerance tol) {
  if (!actual) return ::testing::AssertionFailure() << "no picture to compare with golden " << name;
  std::string golden = std::string(TK_GOLDEN_DIR) + "/" + name + ".png";
  const char* record = std::getenv("TOLLIVANE_RECORD_GOLDENS");
  // Unset, empty or exactly "0" means compare; any other value, even "false", records.
  if (record && *record && std::string(record) != "0") {
    if (!writeFile(golden, UIImagePNGRepresentation(actual)))
      return ::testing::AssertionFailure() << "cannot record golden " << golden;
    return ::testing::AssertionSuccess() << "recorded " << golden;
  }
  auto expected = UIImage::imageWithContentsOfFile(golden);
  if (!expected)
    return ::testing::AssertionFailure() << "golden " << golden
                                         << " is missing; record it with TOLLIVANE_RECORD_GOLDENS=1";
  double share = differingShare(*actual, *expected, tol.channelTolerance);
  // At the default 0.002, a 100 x 100 picture passes with 20 differing pixels and fails with 21.
  if (share <= tol.maxDifferingShare) return ::testing::AssertionSuccess();

  std::string dir = outDir();
  writeFile(dir + "/" + name + ".actual.png", UIImagePNGRepresentation(actual));
  int w = actual->pixelWidth(), h = actual->pixelHeight();
  std::vector<uint8_t> diff(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t a = actual->pixelRGBA(x, y), e = expected->pixelRGBA(x, y);
      uint8_t* p = &diff[(static_cast<size_t>(y) * w + x) * 4];
      if (differs(a, e, tol.channelTolerance)) {
        p[0] = 255;
        p[1] = 0;
        p[2] = 0;
        p[3] = 255;
      } else {
        // The channel sum, 0 to 765, divided by 12 gives 0 to 63, so black becomes 192 and white
        // 255 without overflowing the byte.
        uint8_t grey = static_cast<uint8_t>(192 + (((a >> 24) & 0xFF) + ((a >> 16) & 0xFF) + ((a >> 8) & 0xFF)) / 12);
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
      }
    }
  if (auto d = UIImage::imageWithRGBA(diff.data(), w, h, w * 4))
    writeFile(dir + "/" + name + ".diff.png", UIImagePNGRepresentation(d));
  return ::testing::AssertionFailure() << name << ": " << share * 100 << " % of the pixels differ (allowed "
                                       << tol.maxDifferingShare * 100 << " %); actual and diff written to " << dir;
}

}  // namespace tk
